// The requests that store or change something at the back end, each declared once in the book of doubts
// (core/DoubtBook): how its answer is read, and what is done when that answer is lost. A request with a
// look-up is kept in the book before it goes out and settled by its answer: a program stopped while it
// is on its way looks it up at the next send about its subject.
//
// | Request                                   | Judgement of the answer                              | When the answer is lost                                                |
// |-------------------------------------------|------------------------------------------------------|------------------------------------------------------------------------|
// | AddOrderItem                              | the order's lines named, the newest first            | look-up, per order (0: a first add): the order reloaded (a first add:  |
// |                                           |                                                      | the desk's carts made after the send, none of the lines it did not     |
// |                                           |                                                      | send); a load of the order settles it; see uDmMainOrderAdd.cpp         |
// | CommitOrder                               | core/ExchangeOutcome, the commit's words             | look-up, per order: the order's state before any commit, drop or book  |
// |                                           |                                                      | back, against its status when sent and what it asked for; the cashier  |
// |                                           |                                                      | asked where the state does not tell (uDmMainCommit.cpp)                |
// | BookbackOrderItems                        | the commit's words                                   | look-up, per order: the lines in doubt read from the order before a    |
// |                                           |                                                      | second book back or a rebook of them (uDmMainBookback.cpp)             |
// | UpdateSeriesDiscount                      | the order's lines named                              | look-up: the order reloaded onto the desk, per order                   |
// | SaveCashbook                              | the book's id named                                  | look-up: a new book: the till's books of the period, new ones only; an |
// |                                           |                                                      | overwrite (per book id): that book read again and compared with the    |
// |                                           |                                                      | one sent (cash book)                                                   |
// | SaveHorecaTable                           | the booking's transaction named                      | look-up: the table's bookings, new ones only (table booking)           |
// | SetCapacities                             | the schema named                                     | look-up: the show's schema read again and compared with the one sent   |
// |                                           |                                                      | and the one before; a schema changed otherwise settles it too (the     |
// |                                           |                                                      | editor takes it) (per show; programme/uCapacitySchema.cpp)             |
// | UpdateVisitor                             | the visitor named                                    | look-up: an edit names its visitor; a new one is sought by the name,   |
// |                                           |                                                      | e-mail and postcode sent, never one that matched before the save (the  |
// |                                           |                                                      | matches are listed before it goes out; per person; VisitorSave.cpp)    |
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

#include "core/MessageBus.h"
#include "core/Messages.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <limits>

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
            // A discount sent for no order has no order to change: nothing to look up, nothing to hold.
            if (orderId && *orderId <= 0) {
                found(TLookUpFind{TLookUpFound::Done, {}, {}, {}});
                return;
            }
            if (!self || !orderId) {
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
    // An add whose answer was lost: its order is loaded again and read strictly; a first add (order 0)
    // seeks the cart it made among the account's carts not listed just before it (uDmMainOrderAdd.cpp). Found done, the
    // desk shows the order as the back end holds it and nothing is sent on top of it: the cashier taps
    // again for what is still missing.
    book.Declare(TRequestDeclaration{
        QStringLiteral("AddOrderItem"), QStringLiteral("the order's lines named, the newest first"),
        [self](const TDoubt& doubt, std::function<void(const TLookUpFind&)> found) {
            const std::optional<qint64> orderId = StrictWholeNumber(doubt.Subject.Keys, u"order");
            if (!self || !orderId || *orderId < 0 || *orderId > std::numeric_limits<int>::max()) {
                found(TLookUpFind{TLookUpFound::NotKnown, {}, {}, {}});
                return;
            }
            TSentAdd sent;
            sent.OrderId = static_cast<int>(*orderId);
            sent.SentAt = doubt.SentAt;
            sent.TicketTypeId = static_cast<int>(StrictWholeNumber(doubt.Carried, u"ticketTypeId").value_or(0));
            sent.Ticketname = doubt.Carried.value(QStringLiteral("ticketname")).toString();
            // The lines the order held before the add: without them every line would look new.
            const QJsonValue known = doubt.Carried.value(QStringLiteral("knownLines"));
            if (!known.isArray()) {
                found(TLookUpFind{TLookUpFound::NotKnown, {}, {}, {}});
                return;
            }
            for (const QJsonValue& line : known.toArray())
                sent.KnownLines.insert(line.toInteger());
            if (sent.OrderId == 0)
                sent.CartsBefore = TDoubtBook::BeforeIds(doubt.Before, QStringLiteral("carts"));
            self->LookUpLostAdd(sent, [self, doubt, found](TLookUpFound settled) {
                // A first add that could not be settled: the cashier was told to find the order in the
                // history or start again with Reset, which then lets it go (ResetTillora).
                if (self && settled == TLookUpFound::NotKnown && doubt.Subject.Keys.value(QStringLiteral("order")).toInteger() == 0
                    && !doubt.Carried.value(QStringLiteral("told")).toBool()) {
                    TDoubt told = doubt;
                    told.Carried.insert(QStringLiteral("told"), true);
                    told.UnderWay = false;
                    self->Doubts().Settle(doubt.Id);
                    self->Doubts().Keep(told);
                }
                found(TLookUpFind{settled, {}, {}, {}});
            });
        },
        [](const QJsonObject&, const QJsonObject&) { return true; }, {}});
    // A load of an order the cashier asked for shows what the back end holds: an add of that order in
    // doubt is settled by it. Not the add's own look-up, which settles the doubt itself (its subject is
    // under way meanwhile).
    if (!fAddLoadSubscription)
        fAddLoadSubscription = TMsg::Subscribe<TOrderIsLoaded>([self](const TOrderIsLoaded&) {
            // A load whose state (or a part) could not be read settles nothing.
            if (!self || !self->OrderLoadFound() || self->TableOrderId() <= 0
                || self->LoadedOrderState() == TOrderState::NotKnown)
                return;
            const QString request = QStringLiteral("AddOrderItem");
            const TDoubtSubject subject =
                TDoubtSubject::Of({{QStringLiteral("order"), self->TableOrderId()}}, self->DoubtMember());
            TDoubtBook& doubts = self->Doubts();
            if (doubts.UnderWay(request, subject))
                return;
            while (const std::optional<TDoubt> doubt = doubts.Find(request, subject)) {
                self->WriteLog(QStringLiteral("Bestelling %1 is opnieuw opgehaald: de kassa toont wat de server heeft; het "
                                              "toevoegen waarvan het antwoord niet aankwam, is daarmee afgehandeld.")
                                   .arg(self->TableOrderId()),
                               TLogType::Warning);
                doubts.Settle(doubt->Id);
            }
        });
    // A commit and a book back are kept per order before they go out; their roads look the order up
    // before anything else of it goes (uDmMainCommit.cpp, uDmMainBookback.cpp) and ask the cashier where
    // its state does not tell. Declared here with the same reading of the order's state, for the table.
    // The look-up of a doubt about an order: the order read strictly (CheckOrderAfterLostAnswer) and judged.
    using TJudgeOrder = std::function<TLookUpFound(const TDoubt& doubt, int orderId, const std::optional<QJsonObject>& order)>;
    const auto orderLookUp = [self](TJudgeOrder judge) -> TDoubtLookUp {
        return [self, judge](const TDoubt& doubt, std::function<void(const TLookUpFind&)> found) {
            const std::optional<qint64> orderId = StrictWholeNumber(doubt.Subject.Keys, u"order");
            if (!self || !orderId || *orderId <= 0 || *orderId > std::numeric_limits<int>::max()) {
                found(TLookUpFind{TLookUpFound::NotKnown, {}, {}, {}});
                return;
            }
            const int id = static_cast<int>(*orderId);
            self->CheckOrderAfterLostAnswer(id, [doubt, found, id, judge](const std::optional<QJsonObject>& order,
                                                                          const TServerResult&) {
                found(TLookUpFind{judge(doubt, id, order), {}, QStringLiteral("bestelling %1").arg(id), {}});
            });
        };
    };
    book.Declare(TRequestDeclaration{
        QStringLiteral("CommitOrder"), QStringLiteral("core/ExchangeOutcome, the commit's words"),
        orderLookUp([](const TDoubt& doubt, int, const std::optional<QJsonObject>& order) {
            const std::optional<bool> done = order ? CommittedNow(*order, CommitDoubtOf(doubt)) : std::nullopt;
            return !done ? TLookUpFound::NotKnown : *done ? TLookUpFound::Done : TLookUpFound::NotDone;
        }),
        {}, {}});
    book.Declare(TRequestDeclaration{
        QStringLiteral("BookbackOrderItems"), QStringLiteral("the commit's words"),
        orderLookUp([self](const TDoubt&, int id, const std::optional<QJsonObject>& order) {
            const std::optional<TLostBookback> lost = self ? self->BookbackInDoubt(id) : std::nullopt;
            const std::optional<QHash<int, bool>> now = order && lost ? BookedBackNow(*order, *lost) : std::nullopt;
            // Every line in doubt booked back, or none: anything between is for the book back's own road.
            if (!now || now->isEmpty())
                return TLookUpFound::NotKnown;
            const qsizetype booked = std::count(now->cbegin(), now->cend(), true);
            return booked == now->size() ? TLookUpFound::Done : booked == 0 ? TLookUpFound::NotDone : TLookUpFound::NotKnown;
        }),
        {}, {}});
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
