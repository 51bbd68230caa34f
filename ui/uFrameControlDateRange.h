#pragma once
// TControlDateRange: a from-date and a to-date on two calendars inside a pop-up; hands back the
// range with its display text. The caller owns the frame and shows it again for every choice.
#include <QDate>
#include <QFrame>
#include <QPointer>
#include <functional>

class QCalendarWidget;
class QLabel;
class TTQButton;
class TTQButtonBottomBar;
class TTQToolbar;

class TControlDateRange : public QFrame
{
    Q_OBJECT
public:
    explicit TControlDateRange(QWidget* owner = nullptr);

    QPointer<QWidget> HotPopup;
    std::function<void(const QString& text, QDate from, QDate to)> OnOkay;
    std::function<void()> OnCancel;
    bool UseDefaultLastMonth = true;
    int MaxDaysDifference = -1;   // 0 or less: no limit

    QString GetDateRangeText() const;

    void btnDateRangeOkClick();
    void btnDateRangeCancelClick();
    void CalendarFromDateSelected();
    void CalendarToDateSelected();

    QFrame* pnlDateRange;
    TTQToolbar* ToolbarDateRange;
    QLabel* lblDateRangeExplain;
    QCalendarWidget* CalendarFrom;
    QCalendarWidget* CalendarTo;
    TTQButtonBottomBar* BottomBarDateRange;
    TTQButton* btnDateRangeCancel;
    TTQButton* btnDateRangeOk;

private:
    void ClosePopup();
    bool fAdjusting = false;
};

// Shows the frame in the pop-up (a widget with the Qt::Popup flag, normally).
void ShowDateRange(TControlDateRange* frame, QWidget* popup,
                   std::function<void(const QString& text, QDate from, QDate to)> onOkay,
                   std::function<void()> onCancel);
