#pragma once
// A one-line label that fits any width: a text longer than the room it has ends in "…", and then the
// whole text shows as its tooltip. Its text is set as on any label (QLabel::setText) and shows as it
// stands, never as markup.
#include <QLabel>

#include <optional>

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

// A text that does not fit its room ends in "…" keeping its start, and its whole text is the
// tooltip of what the pointer rests on: the control itself, or the key, tile or line that carries it
// where the text lets the pointer through. A tooltip of the carrier's own goes first. The rule runs
// for every tooltip request in the program (installed with InstallPlainLabels); a control tells it
// what it cut in one of two ways:
//  - a control that cuts as it paints answers CutWhole (TElidedLabel, TElidedComboBox, and so the
//    program's keys, TTQButton, by their IsElided and Caption);
//  - a control whose text is cut where it is set (a fitted caption, a tile's painted title) marks it
//    with SetCutWhole, and clears the mark (an empty text) when the text fits again.
class TCutText
{
public:
    virtual ~TCutText() = default;
    // The whole text when the control shows it cut at its current size; empty when it shows whole.
    virtual QString CutWhole() const = 0;
    // The same for the part of the control at `pos` (a tab of a bar), in its own coordinates.
    virtual QString CutWholeOf(QPoint pos) const
    {
        Q_UNUSED(pos);
        return CutWhole();
    }
};

void SetCutWhole(QWidget* widget, const QString& whole);
// The whole of the text the widget shows cut (at `pos` in its own coordinates, for a control of
// several texts), by either way above; empty when it shows whole.
QString CutWhole(const QWidget* widget, std::optional<QPoint> pos = std::nullopt);
// The whole texts of what is cut where the pointer rests at `pos` on `widget`: the widget's own, and
// that of every text on it that lets the pointer through. One text a line.
QString CutWholeAt(const QWidget* widget, QPoint pos);

class TElidedLabel : public QLabel, public TCutText
{
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* parent = nullptr);
    explicit TElidedLabel(const QString& text, QWidget* parent = nullptr);

    // The text as it shows at the current width, and whether it had to be cut.
    QString ShownText() const;
    bool IsElided() const { return ShownText() != text(); }

    QSize minimumSizeHint() const override;
    QString CutWhole() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
