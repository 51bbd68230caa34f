/*
 * Edits the note of the loaded order in a dialog. The memo's text goes into the order row's Note
 * field when the memo loses focus or OK is pressed, and the memo starts from that field. OK then
 * posts the row, puts orderId and note into the SetNoteOrder request and closes once the
 * asynchronous answer comes in. Cancel and the close key cancel an edit still open on the order
 * row. Every way out announces TEditOrderNoteMessage, and fSending turns OK, cancel and close into
 * no-ops while the request runs.
 */
#include "orders/uFormOrderNote.h"

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmMain.h"
#include "ui/TQComponents.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// True only when the order table exists, is open and holds a row; every read or write of Note
// checks this first, so the dialog also works with no order loaded.
bool OrderRowPresent()
{
    return dmMain && dmMain->TableOrder && dmMain->TableOrder->Active() && !dmMain->TableOrder->IsEmpty();
}

// An edit or insert is pending; Edit is skipped and Post or Cancel is called only in that case.
bool Editing(MemTable* table)
{
    return table->State() == TDataSetState::dsEdit || table->State() == TDataSetState::dsInsert;
}

} // namespace

TfrmOrderNote::TfrmOrderNote(QWidget* parent) : TDialogBase(parent)
{
    setWindowTitle(QStringLiteral("Memo bij deze transactie"));
    resize(484, 415);

    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(LayoutContent);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    content->addWidget(Memo1);
    Memo1->installEventFilter(this);

    TableSetOrderNote = new TZKRestFDMemTable(this);
    TableSetOrderNote->setObjectName(QStringLiteral("TableSetOrderNote"));
    TableSetOrderNote->RestRequest()->Resource = QStringLiteral("SetNoteOrder");
    if (dmMain)
        TableSetOrderNote->RestRequest()->SetClient(dmMain->RESTClientMain);
    // Both headers are declared here; DoOk sets their values from the posted order row right
    // before each send.
    TableSetOrderNote->RestRequestParams().AddHeader(QStringLiteral("orderId"), QStringLiteral("0"));
    TableSetOrderNote->RestRequestParams().AddHeader(QStringLiteral("note"));

    // The memo starts from the Note of the order row current at construction; without a row it
    // starts empty.
    if (OrderRowPresent())
        Memo1->setPlainText(dmMain->TableOrder->Current().AsString(QStringLiteral("Note")));
}

void TfrmOrderNote::FormShow()
{
    setWindowTitle(QStringLiteral("Memo bij deze transactie"));
    TDialogBase::FormShow();
    Memo1->setFocus(Qt::OtherFocusReason);
}

// Leaving the memo writes its text into the row, so Note follows the memo before OK is pressed.
bool TfrmOrderNote::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Memo1 && event->type() == QEvent::FocusOut)
        MemoToField();
    return TDialogBase::eventFilter(watched, event);
}

void TfrmOrderNote::MemoToField()
{
    if (!OrderRowPresent())
        return;
    MemTable* order = dmMain->TableOrder;
    // An unchanged text leaves the row alone, so merely entering and leaving the memo puts no edit
    // on the order.
    if (order->Current().AsString(QStringLiteral("Note")) == Memo1->toPlainText())
        return;
    if (!Editing(order))
        order->Edit();
    order->FieldByName(QStringLiteral("Note")).SetAsString(Memo1->toPlainText());
}

// Without an order row it only announces and closes; otherwise it locks both buttons and Escape,
// posts the row and sends the note, and closes when the answer arrives.
void TfrmOrderNote::DoOk()
{
    if (fSending)
        return;
    // The OK button does not take the focus, so the memo hands its text over here.
    MemoToField();
    if (!OrderRowPresent()) {
        TMsg::Send(TEditOrderNoteMessage{});
        TDialogBase::DoOk();
        return;
    }
    fSending = true;
    btnYes->setEnabled(false);
    btnNo->setEnabled(false);
    EscapeKeyCanClose = false;
    ShowBusyMask(true, QString());
    MemTable* order = dmMain->TableOrder;
    // Posting first makes the row hold the note that is read into the request below.
    if (Editing(order))
        order->Post();
    auto& p = TableSetOrderNote->RestRequestParams();
    p.ParameterByName(QStringLiteral("orderId")).Value = order->Current().AsString(QStringLiteral("Id"));
    p.ParameterByName(QStringLiteral("note")).Value = order->Current().AsString(QStringLiteral("Note"));
    // The answer may come after the dialog is gone; the guarded pointer turns that into a no-op.
    QPointer<TfrmOrderNote> self(this);
    // Whatever the answer, the dialog closes; a failure is reported by the request layer.
    TableSetOrderNote->RestRequestExecuteAsync([self](const TServerResult&) {
        if (!self)
            return;
        self->HideBusyMask();
        TMsg::Send(TEditOrderNoteMessage{});
        self->TDialogBase::DoOk();
    });
}

void TfrmOrderNote::DoCancel()
{
    if (fSending)
        return;
    // Cancel drops the pending edit on the order row, including text handed over when the memo
    // lost focus.
    if (OrderRowPresent() && Editing(dmMain->TableOrder))
        dmMain->TableOrder->Cancel();
    TMsg::Send(TEditOrderNoteMessage{});
    TDialogBase::DoCancel();
}

void TfrmOrderNote::btnCloseClick()
{
    if (fSending)
        return;
    // The close key runs the OnCancel hook, when set, and then cancels exactly as DoCancel does.
    if (OnCancel)
        OnCancel();
    DoCancel();
}
