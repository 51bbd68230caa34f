#pragma once
// A one-line label that fits any width: a text longer than the room it has ends in "…", and then the
// whole text shows as its tooltip. Its text is set as on any label (QLabel::setText).
#include <QLabel>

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
