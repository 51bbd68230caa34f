#pragma once
// TfrmProfile: the cashier's preferences on this workstation: the theme, how ticket-type categories are
// offered, how many hours back the programme list reaches and how large the visitor summary shows.
// Every choice is saved at once and takes effect at once; "Sluiten" only closes.
//
// The main window opens it directly:  auto* p = new TfrmProfile(mainWindow); p->OnProfileChange = ...; p->show();
#include "ui/uFormDialogBase.h"

#include <functional>

class QButtonGroup;
class QFrame;
class QSpinBox;
class QToolButton;
struct TStyleBook;

class TfrmProfile : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmProfile(QWidget* parent = nullptr);

    std::function<void()> OnProfileChange;                  // after a category choice
    std::function<void(const TStyleBook&)> OnStyleChange;   // kept for the opener; not called here

    void SpeedButtonWaikaLightClick(QToolButton* sender);   // both theme toggles
    void btnCatPositionLeftClick(QToolButton* sender);      // both category toggles
    void nbHoursPastShowChange();
    void BOButtonVisitorHistoryUnDockedClick();
    void BOButtonVisitorHistoryDockedClick();
    void ChangeApplicationStyle(const TStyleBook& styleBook);
    void SaveDockingModeVisitorSummary(bool undocked);

    QToolButton* SpeedButtonWaikaDark;
    QToolButton* SpeedButtonWaikaLight;
    QFrame* RowCategory;
    QToolButton* btnCatPositionLeft;
    QToolButton* btnCatPositionAsButton;
    QSpinBox* nbHoursPastShow;
    QToolButton* BOButtonVisitorHistoryUnDocked;
    QToolButton* BOButtonVisitorHistoryDocked;

private:
    void FormCreate();
    bool fCreating = false;
};
