#pragma once
// A one-line label that fits any width: a text longer than the room it has ends in "…", and then the
// whole text shows as its tooltip. Its text is set as on any label (QLabel::setText) and shows as it
// stands, never as markup.
#include <QLabel>

// Every label the program makes shows its text as it stands. Qt reads a label left at its automatic
// format as HTML when the text looks like markup, and already when a layout asks its size it loads
// the files an "<img src=…>" names (a name holding "/dev/zero" ends the program). So a label still at
// the automatic format turns plain when it is polished, which Qt does before it first sizes or shows
// it. A label that shows the program's own markup asks for it (setTextFormat(Qt::RichText)) and
// escapes outside text inside it (toHtmlEscaped). Installed when the application starts; calling it
// again does nothing.
void InstallPlainLabels();

// A tooltip that shows the text as it stands. Qt reads a tooltip that looks like markup as rich text
// (an "<img src=…>" in a name would load a file), so such a text is handed over escaped.
QString PlainToolTip(const QString& text);

class TElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* parent = nullptr);
    explicit TElidedLabel(const QString& text, QWidget* parent = nullptr);

    // The text as it shows at the current width, and whether it had to be cut.
    QString ShownText() const;
    bool IsElided() const { return ShownText() != text(); }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
