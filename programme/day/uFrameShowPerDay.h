#pragma once
// TframeOneDay: the shows of one play day, as a matrix of halls by time slots or as a timeline per
// hall. It owns its own shows module, so the day view and the programme list never disturb each
// other's rows or filters.
#include "core/Helpers.h"
#include "programme/day/OneDayType.h"
#include "ui/uFrameBase.h"

#include <QDateTime>
#include <functional>

class QDateTimeEdit;
class QLabel;
class QHBoxLayout;
class QToolButton;
class QPushButton;
class TdmShows;
class TframeMatrix;
class TframeSchedule;

class TframeOneDay : public TframeBase
{
    Q_OBJECT
public:
    // hasMatrix, hasSchedule: the venue's switches; without them read from the member record.
    explicit TframeOneDay(QObject* owner = nullptr, QWidget* parent = nullptr);
    TframeOneDay(QObject* owner, QWidget* parent, bool hasMatrix, bool hasSchedule);
    ~TframeOneDay() override;

    void CreateViews();
    void FreeViews();
    // The chosen day back to the play day now lies in; nothing is loaded.
    void Reset();
    void SetDate(const QDateTime& dateTime);
    QDateTime ChosenDateTime() const;
    // Loads the play day the chosen date names (03:00 to 03:00) behind the owner's busy mask, then calls proc.
    void Load(std::function<void()> proc = {});
    void Bind(TOneDayType kind);
    void ReloadAndBind();

    TdmShows* dmShowsPerDay;
    TframeMatrix* FrameMatrix() const { return fFrameMatrix; }
    TframeSchedule* FrameSchedule() const { return fFrameSchedule; }
    TOneDayType CurrentOneDayType() const { return fCurrentOneDayType; }
    // The window the last Load asked for.
    const TShowFilter& LastFilter() const { return fLastFilter; }
    // The timeline's zoom bar as the toolbar shows it; null without a timeline.
    QWidget* ZoomBar() const;

    QWidget* TQToolbarDaySelection;
    QPushButton* bntToday;
    QToolButton* bntPrevDay;
    QToolButton* bntNextDay;
    QDateTimeEdit* cmbToday;
    QToolButton* btnRefresh;
    QWidget* LayoutFrame;
    QLabel* lblNothingFound;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();
    // The zoom bar beside the date edit where the toolbar holds it, else on a row of its own below.
    void PlaceZoomBar();

    bool fHasMatrix;
    bool fHasSchedule;
    TframeMatrix* fFrameMatrix = nullptr;
    TframeSchedule* fFrameSchedule = nullptr;
    TOneDayType fCurrentOneDayType = TOneDayType::odtMatrix;
    bool fZoomBarInToolbar = false;
    QHBoxLayout* fToolbarLayout = nullptr;
    QHBoxLayout* fZoomRow = nullptr;
    TShowFilter fLastFilter;
};
