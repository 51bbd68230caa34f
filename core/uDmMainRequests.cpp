// The requests that store or change something at the back end, each declared once in the book of doubts
// (core/DoubtBook): how its answer is read, and what is done when that answer is lost.
//
// | Request                                   | Judgement of the answer                              | When the answer is lost                                                |
// |-------------------------------------------|------------------------------------------------------|------------------------------------------------------------------------|
// | AddOrderItem                              | the order's lines named, the newest first            | look-up: the order reloaded (a first add: the desk's carts made after  |
// |                                           |                                                      | the send, none of the lines it did not send); see uDmMainOrderAdd.cpp  |
// | CommitOrder                               | core/ExchangeOutcome, the commit's words             | the order's state looked up before any commit, drop or book back       |
// |                                           |                                                      | (uDmMainCommit.cpp, its own doubt per order)                           |
// | BookbackOrderItems                        | the commit's words                                   | the order looked up before a second book back (uDmMainBookback.cpp)    |
// | UpdateSeriesDiscount                      | the order's lines named                              | look-up: the order reloaded onto the desk, per order                   |
// | SaveCashbook                              | the book's id named                                  | look-up: the till's books of the period, new ones only (cash book)     |
// | SaveHorecaTable                           | the booking's transaction named                      | look-up: the table's bookings, new ones only (table booking)           |
// | SetCapacities                             | the schema named                                     | look-up: the capacities read again and compared with what was sent     |
// | UpdateVisitor                             | the visitor named                                    | look-up: the visitor sought by what was sent                           |
// | DiscardOrder                              | the discard's words                                  | safe to send again: below                                              |
// | DiscardOrderItems                         | the discard's words                                  | safe to send again: below                                              |
// | TicketUpdate                              | no error                                             | safe to send again: below                                              |
// | OrderItemUpdateTicketType                 | no error                                             | safe to send again: below                                              |
// | DeleteOrderFromHorecaTableOrders          | no error                                             | safe to send again: below                                              |
// | DeleteCashbook                            | no error                                             | safe to send again: below                                              |
// | SetNoteOrder                              | no error                                             | safe to send again: below                                              |
// | SetVisitorImage                           | no error                                             | safe to send again: below                                              |
// | UpdatePass                                | no error                                             | safe to send again: below                                              |
// | BlockadeSeatmapSeats                      | no error                                             | safe to send again: below                                              |
// | DeleteAllReservationsOrWaitingListFromShow| not read                                             | safe to send again: below                                              |
// | DeleteAllNotTakenCinevilleTicketsFromShow | not read                                             | safe to send again: below                                              |
//
// Card charges, voucher redemptions, card sales and terminal payments move money: they are kept as
// records of their own (the kept charges), not here.
#include "core/uDmMain.h"

#include "core/DoubtBook.h"
#include "core/ExchangeOutcome.h"

#include <QPointer>

QString TdmMain::DoubtMember() const
{
    if (RESTClientMain)
        if (const TRESTRequestParameter* m = RESTClientMain->Params().Find(QStringLiteral("m")))
            return m->Value.trimmed();
    return {};
}

void TdmMain::DeclareRequests()
{
    TDoubtBook& book = Doubts();
    // A series discount whose answer was lost may have changed the order's prices: the order is loaded
    // again, so the desk shows the prices the back end holds. Only its own order: a discount for another
    // order goes out without it. Found done means the desk holds the order as it stands now, with or
    // without the discount (the cashier sees which, and presses again when it is missing).
    QPointer<TdmMain> self(this);
    book.Declare(TRequestDeclaration{
        QStringLiteral("UpdateSeriesDiscount"), QStringLiteral("the order's lines named"),
        [self](const TDoubt& doubt, std::function<void(const TLookUpFind&)> found) {
            const std::optional<qint64> orderId = StrictWholeNumber(doubt.Subject.Keys, u"order");
            if (!self || !orderId || *orderId <= 0) {
                found(TLookUpFind{TLookUpFound::NotKnown, {}, {}, {}});
                return;
            }
            const int id = static_cast<int>(*orderId);
            self->OrderLoad(id, [self, id, found](const TServerResult& result) {
                const bool loaded = self && !result.HasError() && self->OrderLoadFound() && self->TableOrderId() == id;
                TLookUpFind find;
                find.Found = loaded ? TLookUpFound::Done : TLookUpFound::NotKnown;
                find.Named = QStringLiteral("bestelling %1").arg(id);
                found(find);
            });
        },
        // Whatever the discount sent, the look-up's reload shows the order as it stands: nothing is sent
        // on top of it, the cashier decides.
        [](const QJsonObject&, const QJsonObject&) { return true; }, {}});
    const auto safe = [&book](const char* request, const char* judgement, const char* why) {
        book.Declare(TRequestDeclaration{QString::fromLatin1(request), QString::fromUtf8(judgement), {}, {},
                                         QString::fromUtf8(why)});
    };
    // A discard ends in a state (the order or its lines gone); a second one of the same order or the same
    // line ids finds them gone and changes nothing, and the desk reloads the order after it either way.
    safe("DiscardOrder", "the discard's words",
         "sets the order's end state; a second discard of a discarded order changes nothing");
    safe("DiscardOrderItems", "the discard's words",
         "removes the lines named by id; lines already gone are not removed twice");
    // Setting a state: the second send sets the same state again.
    safe("TicketUpdate", "no error", "sets the named tickets' status; the same status set twice is the same");
    safe("OrderItemUpdateTicketType", "no error",
         "sets one line's ticket type and price by the line's id; set twice, the line is the same");
    safe("DeleteOrderFromHorecaTableOrders", "no error",
         "takes the order off its tables by the order's id; taken off twice, it is off");
    safe("DeleteCashbook", "no error", "removes the book by its id; a removed book is not removed twice");
    safe("SetNoteOrder", "no error", "replaces the order's note with the text sent; the same text twice is the same note");
    safe("SetVisitorImage", "no error", "replaces the visitor's image with the one sent");
    // The pass editor sends the whole pass by its id: barcode, valid or not, unlimited, both dates and the
    // notes, each as a value to hold, never as a change to make (no count raised, no day added). It makes
    // no pass and moves no money. A second send of the same form leaves the pass as the first left it; a
    // form changed meanwhile sets the cashier's newer values, as it would have without the lost answer.
    safe("UpdatePass", "no error",
         "sets every field of one pass, by its id, to the value sent; sent twice, the pass holds the same values");
    safe("BlockadeSeatmapSeats", "no error",
         "sets the named seats blocked or free; the same state set twice is the same");
    safe("DeleteAllReservationsOrWaitingListFromShow", "not read",
         "lets every reservation (or the waiting list) of the show lapse, as the cashier confirmed: what lapsed "
         "already is not there to lapse again, and the lists are read again after it");
    safe("DeleteAllNotTakenCinevilleTicketsFromShow", "not read",
         "the same for the show's Cineville tickets not taken");
}
