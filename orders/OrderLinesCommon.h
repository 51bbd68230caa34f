#pragma once
// Small pieces the current-order panel and its line frames share: a label that can be made
// clickable, a vertical stack that places its children by their heights, money and date texts,
// styles and the fade-in.
#include "core/Currency.h"
#include "ui/ElidedLabel.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

// Lengths of the panel's animations; tests shorten them.
struct TOrderPanelTimings
{
    int FadeMs = 200;         // a line, the list or the payments block fading in
    int FadeDelayMs = 200;
    int NoItemsFadeMs = 1000; // "Sla een kaart of een product aan."
    int PickPanelFadeMs = 200;
    int BlinkMs = 800;        // the pick message's opacity between 0.2 and 1
};
inline TOrderPanelTimings OrderPanelTimings;

class QPushButton;

namespace OrderLines {
// Money as the panel shows it: the currency of the program with two decimals.
QString MoneyText(Currency value);
// A date-time in one of the program's Dutch forms ("ddd d-mmm h:nn", "ddd ddddd t", "t ").
QString DateText(const QString& format, const QDateTime& value);
// Gives the widget a style of the style book (again, when it had another).
void SetStyle(QWidget* widget, const QString& styleLookup);
// A flat push button drawn as a link ("_linkbuttonstyle").
QPushButton* LinkButton(QWidget* parent, const char* name, const QString& text);
// The hidden row of a line's links: "Teruggeboekt in", "Omgeboekt naar", "Terugboeking van". Each
// sends its message with the id the line holds when it is clicked (the ids live in the line frame,
// which owns the row).
struct TLinkRow
{
    QWidget* Row;
    QPushButton* BookedBackIn;
    QPushButton* RebookBy;
    QPushButton* BookbackBy;
};
TLinkRow NewLinkRow(QWidget* parent, const int& bookedbackInDetailId, const int& rebookOrderId, const int& orderItemId);
// The width a label needs for its text, with a small margin.
int TextWidth(const QWidget* w, const QString& text);
QString Style(const QWidget* widget);
// Makes the widget transparent and fades it to opacity 1; the effect goes when the fade ends.
void FadeIn(QWidget* widget, int durationMs, int delayMs);
// Ends a fade of FadeIn at once, the widget fully shown.
void StopFade(QWidget* widget);
// True while a fade of FadeIn runs (or waits for its delay) on the widget.
bool IsFading(const QWidget* widget);
} // namespace OrderLines

// A label whose clicks count only while it is hit-testable (otherwise clicks go to what lies below).
class TClickLabel : public TElidedLabel
{
    Q_OBJECT
public:
    explicit TClickLabel(QWidget* parent = nullptr);
    void SetHitTest(bool on);
    bool HitTest() const { return fHitTest; }
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool fHitTest = true;
};

// A container that stacks its visible children from the top, each as wide as the container less
// its margins (TQLayout margins), in the order of `Items`, and takes the height of the stack.
class TOrderStack : public QWidget
{
    Q_OBJECT
public:
    explicit TOrderStack(QWidget* parent = nullptr);
    QList<QPointer<QWidget>> Items;
    void Add(QWidget* widget);
    // Places the children and sets the container's own height; returns it.
    int Restack();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceWidths();
};
