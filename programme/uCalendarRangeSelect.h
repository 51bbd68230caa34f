#pragma once
// A month calendar on which the cashier clicks one date or drags over a range of dates. It reports
// the first and the last selected date and whether any is selected, and marks the days that have
// events in bold.
#include <QCalendarWidget>
#include <QDate>
#include <QSet>

class QAbstractItemView;

class TCalendarRangeSelect : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit TCalendarRangeSelect(QWidget* parent = nullptr);

    bool HasSelection() const { return fFirst.isValid(); }
    QDate FirstDate() const { return fFirst; }
    QDate LastDate() const { return fLast; }
    // Selects first to last (either order); an invalid date clears the selection.
    void SelectRange(const QDate& first, const QDate& last);
    void ClearSelection();

    // Days drawn in bold; MarkEventDays switches the marking on or off.
    void SetEventDays(const QSet<QDate>& days);
    void SetMarkEventDays(bool on);
    bool MarkEventDays() const { return fMarkEventDays; }

signals:
    void RangeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSelectionChanged();
    void Repaint();
    QDate DateAt(const QPoint& pos) const;

    QAbstractItemView* fView = nullptr;
    QDate fFirst;
    QDate fLast;
    QDate fAnchor;   // where the mouse went down
    bool fReleasing = false;
    bool fSetting = false;
    bool fMarkEventDays = true;
    QSet<QDate> fEventDays;
};
