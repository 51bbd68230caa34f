#pragma once
// TframeOrderDetailActions: the pop-up of actions on the lines selected in the order panel: select the
// first N lines, set the selected tickets' scan or collect state, or start rebooking them.
#include "core/ZKClasses.h"
#include "ui/uFrameBase.h"

#include <functional>

class QLabel;
class QSpinBox;
class TTQButton;
class TTQToolbar;

class TframeOrderDetailActions : public TframeBase
{
    Q_OBJECT
public:
    explicit TframeOrderDetailActions(QObject* owner = nullptr, QWidget* parent = nullptr);

    std::function<void()> DoClose;                       // closes the pop-up
    std::function<void()> DoUpdateOrderDetailSelection;   // rebuilds the order panel after a selection
    std::function<void()> DoAfterMutate;                  // reloads the order after a status change

    // Count back to 1; the rebook button shows with the venue's rebook payment type and the book-back
    // role, and is enabled unless the order is a reservation. Called before the pop-up opens.
    void Init();

    QWidget* Panel1;
    TTQToolbar* TQToolbar1;
    TTQButton* btnClose;
    QLabel* Label1;
    QSpinBox* nbCountTickets;
    TTQButton* btnDoSelectNumberInDetail;
    TTQButton* btnSetTicketsScanned;
    TTQButton* btnSetTicketsNotScanned;
    TTQButton* btnActionSetTicketsNotTaken;
    TTQButton* btnRebook;

    void btnDoSelectNumberInDetailClick();
    void btnRebookClick();
    void SetStatus(TTicketSetStatusType status);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Call(const std::function<void()>& f) const
    {
        if (f)
            f();
    }
};
