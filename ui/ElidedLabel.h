#pragma once
// A one-line label that fits any width: a text longer than the room it has ends in "…", and then the
// whole text shows as its tooltip. Its text is set as on any label (QLabel::setText) and shows as it
// stands, never as markup.
#include <QLabel>

// Every label and every tooltip the program shows, shows its text as it stands. Qt reads a label left
// at its automatic format as HTML when the text looks like markup, and already when a layout asks its
// size it loads the files an "<img src=…>" names (a name holding "/dev/zero" ends the program). So a
// label still at the automatic format turns plain when it is polished, which Qt does before it first
// sizes or shows it. A label that shows the program's own markup asks for it (setTextFormat(
// Qt::RichText)) and escapes outside text inside it (toHtmlEscaped).
// Tooltips go the same way, whatever shows them (a widget's own tooltip, a tab's, a cell's or a
// header's ToolTipRole, an action's, QToolTip::showText): the label Qt shows every tooltip in is plain
// text, except for a widget that carries the program's own markup (SetOwnMarkupToolTip).
// Installed when the application starts; calling it again does nothing.
void InstallPlainLabels();

// The program's own rich tooltip: the widget shows `html` as markup. Outside text inside it is
// escaped by the caller (toHtmlEscaped). Every other tooltip shows as typed.
void SetOwnMarkupToolTip(QWidget* widget, const QString& html);
bool HasOwnMarkupToolTip(const QWidget* widget);

// For a control that cuts its text: a tooltip request, where the control has no tooltip of its own,
// shows the whole text when it is cut and none when it is not. True when it took the event.
bool ShowWholeTextAsToolTip(QWidget* widget, QEvent* event, bool cut, const QString& whole);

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
