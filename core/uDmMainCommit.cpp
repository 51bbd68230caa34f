// TdmMain: committing the current order: headers, the ticket manager, the lists, the log lines.
#include "core/uDmMain.h"

#include "core/Clock.h"
#include "core/ExchangeOutcome.h"
#include "core/Helpers.h"
#include "core/Logging.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

namespace {

const QString kCommitOrder = QStringLiteral("CommitOrder");

QString Flag(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

int SettingsInt(const char* name)
{
    if (!dmHelper || !dmHelper->TableSettings.Active() || dmHelper->TableSettings.IsEmpty())
        return 0;
    return dmHelper->TableSettings.Current().AsInteger(QString::fromLatin1(name));
}

// The ticket manager a printer type stands for; clears the hard-copy flag where nothing prints.
TTicketManagerType TicketManagerFor(int printerType, bool& needHardcopy)
{
    switch (printerType) {
    case 1: return TTicketManagerType::ETicket;
    case 2: return TTicketManagerType::Bon;
    case 3:
    case 4: return TTicketManagerType::Boca;
    case 5: return TTicketManagerType::HorecaBon;
    case 6: return TTicketManagerType::AdyenHoreca;
    case 7: return TTicketManagerType::AdyenBon;
    default:
        needHardcopy = false;
        return TTicketManagerType::NoPrinter;
    }
}

// The answer's documents (base64 PDFs) are named by their size only.
QString WithoutDocuments(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return text;
    QJsonObject o = doc.object();
    bool changed = false;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key().toLower();
        if ((key == u"clientdoc" || key == u"clientprocessbytearray") && it.value().isString()
            && !it.value().toString().isEmpty()) {
            it.value() = QStringLiteral("[document, %1 tekens]").arg(it.value().toString().size());
            changed = true;
        }
    }
    return changed ? QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) : text;
}

// What a look-up named as a value, for the log: as it came, cut short (it is the back end's text).
QString LookedUpValueText(const QJsonValue& value)
{
    if (value.isUndefined())
        return QStringLiteral("niet genoemd");
    const QString text = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return text.mid(1, text.size() - 2).left(40);
}

// A payment as the commit's look-up compares it: its type, its amount and, for a card, the last four of
// its code (all a commit in doubt keeps of it). `Name` and `Charged` only say it to the cashier.
struct TSeenPayment
{
    int Type = 0;
    Currency Amount;
    QString Four;
    QString Name;
    bool Charged = false;
};

QString LastFour(const QString& code)
{
    return code.trimmed().right(4);
}

// The payments of a JSON array (the look-up's, or what a commit carried), read strictly: nothing when one
// of them cannot be read.
std::optional<QList<TSeenPayment>> SeenPayments(const QJsonValue& rows)
{
    if (!rows.isArray())
        return std::nullopt;
    QList<TSeenPayment> out;
    for (const QJsonValue& v : rows.toArray()) {
        if (!v.isObject())
            return std::nullopt;
        const QJsonObject o = v.toObject();
        const std::optional<qint64> type = StrictWholeNumber(o, u"PaymentTypeId");
        const std::optional<Currency> amount = StrictAmount(o, u"Amount");
        if (!type || !amount)
            return std::nullopt;
        const QJsonValue ref = JsonMember(o, u"ExternalRef1");
        out << TSeenPayment{int(*type), *amount, ref.isString() ? LastFour(ref.toString()) : QString(),
                            JsonString(o, u"Name"), false};
    }
    return out;
}

// The same payment: its type and amount, and the same card where both name one.
bool SamePayment(const TSeenPayment& a, const TSeenPayment& b)
{
    return a.Type == b.Type && a.Amount == b.Amount && (a.Four.isEmpty() || b.Four.isEmpty() || a.Four == b.Four);
}

// The payments of `of` that `in` does not hold, each of `in` matched once.
QList<TSeenPayment> NotIn(const QList<TSeenPayment>& of, const QList<TSeenPayment>& in)
{
    QList<bool> used(in.size(), false);
    QList<TSeenPayment> out;
    for (const TSeenPayment& p : of) {
        bool found = false;
        for (qsizetype i = 0; !found && i < in.size(); ++i)
            if (!used[i] && SamePayment(p, in[i]))
                used[i] = found = true;
        if (!found)
            out << p;
    }
    return out;
}

// The payments named for the cashier: "Contant € 8,00, Cadeaubon (kaart ***0001, afgewaardeerd) € 12,50".
QString PaymentsText(const QList<TSeenPayment>& payments, const MemTable* types)
{
    QStringList out;
    for (const TSeenPayment& p : payments) {
        QString name = p.Name.trimmed().left(60);
        for (int i = 0; name.isEmpty() && types && types->Active() && i < types->RecordCount(); ++i)
            if (types->Record(i).AsInteger(QStringLiteral("id")) == p.Type)
                name = types->Record(i).AsString(QStringLiteral("name")).trimmed().left(60);
        if (name.isEmpty())
            name = QStringLiteral("betaalwijze %1").arg(p.Type);
        if (!p.Four.isEmpty())
            name += p.Charged ? QStringLiteral(" (kaart ***%1, afgewaardeerd)").arg(p.Four)
                              : QStringLiteral(" (kaart ***%1)").arg(p.Four);
        out << name + u' ' + p.Amount.ToDutch(true);
    }
    return out.join(QStringLiteral(", "));
}

// A sale or a reservation's pay-off with an amount due and no payment on the till: it does not go out.
// (The reservation and waiting-list keys ask for no payment.) Empty when it may; otherwise the line that
// says why.
QString AmountDueWithoutPayment(TdmMain& dm)
{
    const bool pays = dm.CurrentTilloraMode == TTilloraMode::VerkopenNormaal
                      || dm.CurrentTilloraMode == TTilloraMode::VerkopenOpNaam
                      || dm.CurrentTilloraMode == TTilloraMode::AfhalenReservering;
    const int hot = dm.HotPaymentTypeId();
    if (!pays || hot == uCommon::RESERVATION_ID || hot == uCommon::WAITINGLIST_ID || dm.IsRebookActive()
        || HasRow(dm.TableOrderPaymentTypes) || dm.DeskOrderState() == TOrderState::Committed)
        return {};
    dm.OrderCalcTotals();
    if (dm.CurrentSumSelectedOrderDetails <= Currency())
        return {};
    return QStringLiteral("Bestelling %1 heeft nog %2 te betalen, maar er staat geen betaling bij: er is niets verstuurd. "
                          "Kies een betaalwijze en druk opnieuw op afrekenen.")
        .arg(dm.TableOrderId())
        .arg(dm.CurrentSumSelectedOrderDetails.ToDutch(true));
}

} // namespace

QString TdmMain::CommittedFoundText(int OrderId, const QJsonObject& Order, const TCommitInDoubt& Doubt,
                                    bool LostOneDone, TCommitAim AimNow)
{
    QList<TSeenPayment> desk;
    for (int i = 0; HasRow(TableOrderPaymentTypes) && i < TableOrderPaymentTypes->RecordCount(); ++i) {
        const TRecordView row = TableOrderPaymentTypes->Record(i);
        const bool card = row.AsInteger(QStringLiteral("ExternalTypeId")) > 0;
        desk << TSeenPayment{row.AsInteger(QStringLiteral("PaymentTypeId")), row.AsCurrency(QStringLiteral("Amount")),
                             card ? LastFour(row.AsString(QStringLiteral("ExternalRef1"))) : QString(),
                             row.AsString(QStringLiteral("PaymentName")),
                             card && row.AsBoolean(QStringLiteral("ExtenalIsComplete"))};
    }
    const QString done = QStringLiteral("De bestelling %1 was al afgerond; ze is betaald en er is niets dubbel "
                                        "afgerekend.\n\nDe kaarten kunt u opnieuw afdrukken via \"Opnieuw afhalen\".")
                             .arg(OrderId);
    const std::optional<QList<TSeenPayment>> onOrder = SeenPayments(JsonMember(Order, u"paymentDetails"));
    if (!onOrder) {
        // The look-up does not name the order's payments: the payments on the till went with it only when
        // the lost commit was this one, with these payments. None on the till leaves nothing to settle.
        const bool samePayments =
            desk.isEmpty() || !Doubt.Aim
            || (*Doubt.Aim == TCommitAim::Pay && LostOneDone && AimNow == TCommitAim::Pay
                && Doubt.Payments == RedactSecrets(QString::fromUtf8(GetSelectedPaymentTypesJson())));
        return samePayments ? done
                            : QStringLiteral("Bestelling %1 is al afgerond en betaald, maar niet met de betalingen die "
                                             "nu op de kassa staan: die zijn niet verstuurd en horen niet bij de "
                                             "bestelling. Verreken ze met de klant; een afgewaardeerde kaart staat bij "
                                             "de niet-bevestigde kaartafwaarderingen.")
                                  .arg(OrderId);
    }
    // The look-up names the order's payments: those on the till that are among them are the order's own
    // (also when the till shows the order as loaded after a restart), the others are not.
    const QList<TSeenPayment> notOnOrder = NotIn(desk, *onOrder);
    // What the lost commit carried, when it is known; else what the till holds.
    const std::optional<QList<TSeenPayment>> sent =
        Doubt.Payments.trimmed().isEmpty()
            ? std::optional<QList<TSeenPayment>>(desk)
            : SeenPayments(QJsonDocument::fromJson(Doubt.Payments.toUtf8()).array());
    const QList<TSeenPayment> notSent = NotIn(*onOrder, sent.value_or(desk));
    if (notOnOrder.isEmpty() && notSent.isEmpty())
        return done;
    QString text = (notSent.isEmpty() ? QStringLiteral("Bestelling %1 was al afgerond; ze is betaald met wat deze kassa "
                                                       "eerder heeft verstuurd. Er is niets opnieuw verstuurd.")
                                      : QStringLiteral("Bestelling %1 is al afgerond en betaald, maar niet met de "
                                                       "betalingen die deze kassa heeft verstuurd. Er is niets opnieuw "
                                                       "verstuurd."))
                       .arg(OrderId);
    if (!notSent.isEmpty())
        text += QStringLiteral("\n\nBij de bestelling staan betalingen die deze kassa niet heeft verstuurd: %1.")
                    .arg(PaymentsText(notSent, TablePaymentTypes));
    if (!notOnOrder.isEmpty()) {
        const bool charged = std::any_of(notOnOrder.begin(), notOnOrder.end(), [](const TSeenPayment& p) { return p.Charged; });
        text += QStringLiteral("\n\nNiet bij de bestelling: %1. Die betalingen zijn niet verstuurd en horen niet bij de "
                               "bestelling: verreken ze met de klant.%2")
                    .arg(PaymentsText(notOnOrder, TablePaymentTypes),
                         charged ? QStringLiteral(" Het afgewaardeerde bedrag van de kaart is geen deel van de bestelling; "
                                                  "de afwaardering staat bij de niet-bevestigde kaartafwaarderingen.")
                                 : QString());
    } else {
        text += QStringLiteral("\n\nDe betalingen op de kassa horen bij de bestelling; controleer de andere in Zelkora.");
    }
    return text;
}

QString TdmMain::CommitLogText(const QString& text)
{
    QString out = RedactSecrets(WithoutDocuments(text));
    if (out.size() > CommitLogMaxChars) {
        const qsizetype total = out.size();
        out.truncate(CommitLogMaxChars);
        out += QStringLiteral(" ... [afgekapt, %1 tekens]").arg(total);
    }
    return out;
}

void TdmMain::OrderCommit(bool NeedHardcopy, bool NeedAddressHardCopy, bool SendMail, bool IsTestOrder,
                          TRestCallback Callback, std::optional<TOrderState> CheckedAt)
{
    ++fOrderCommitDepth;
    const auto left = qScopeGuard([this] { --fOrderCommitDepth; });
    if (TableOrderId() == 0 && !HasRow(TableOrderDetails)) {
        if (Callback)
            Callback(TServerResult());
        return;
    }
    // One commit at a time: a second press while the first (or a look-up of the order) is under way
    // would sell the order twice. The refusal is logged as every held-back change is.
    if (fCommitInFlight) {
        if (Callback) {
            TServerResult busy;
            busy.SetNotificationType(TNotificationType::Error);
            busy.Message = OrderChangeHeldBack(TableOrderId(), QStringLiteral("CommitOrder"));
            Callback(busy);
        }
        return;
    }
    fCommitFoundDone = false;
    fCommitFoundText.clear();
    fCommitFoundCaption.clear();
    fCommitNeedsCashier = false;
    // A restored card payment goes out with its card's code, as any other: until the card is scanned
    // again the commit waits.
    if (const QString waits = PaymentAwaitingCardScan(); !waits.isEmpty()) {
        if (Callback)
            Callback(TServerResult::Refused(waits));
        return;
    }
    // The answer to the last commit of this order was lost: the back end may have committed it. Its
    // state decides; a commit goes out only while the order is still open.
    if (CommitOutcomeUnknown()) {
        const int orderId = TableOrderId();
        fCommitInFlight = true;
        WriteLog(QStringLiteral("Commit: het antwoord op de vorige afronding van bestelling %1 is niet aangekomen; "
                                "de bestelling wordt eerst opgevraagd.")
                     .arg(orderId),
                 TLogType::Warning);
        TableOrderDetails->DisableControls();
        const TCommitInDoubt doubt = CommitInDoubt(orderId).value_or(TCommitInDoubt{});
        const auto decide = [=, this](const std::optional<QJsonObject>& order, const TServerResult& checked) {
            fCommitInFlight = false;
            TableOrderDetails->EnableControls();
            if (!order) {
                // No answer that is the back end's own: nothing is known, nothing goes.
                const TServerResult unknown =
                    OutcomeStillUnknown(QStringLiteral("de bestelling al is afgerond"), checked);
                Helpers::PushStandardNotification(unknown.Message, TNotificationType::Error);
                if (Callback)
                    Callback(unknown);
                return;
            }
            const TOrderState found = ReadOrderState(*order);
            const std::optional<bool> done = CommittedNow(*order, doubt);
            if (!done) {
                // The order answered, but its state does not tell what became of the commit: the cashier
                // checks in Zelkora.
                fCommitNeedsCashier = true;
                const QJsonValue status = JsonMember(*order, u"orderStatus");
                WriteLog(QStringLiteral("Commit: de stand van bestelling %1 (status %2) zegt niet of de vorige afronding is "
                                        "uitgevoerd. De kassier controleert in Zelkora.")
                             .arg(orderId)
                             .arg(LookedUpValueText(status)),
                         TLogType::Warning);
                TServerResult ask;
                ask.SetNotificationType(TNotificationType::Error);
                ask.Message = QStringLiteral("Het is niet bekend of bestelling %1 al is afgerond: de server kan dat aan "
                                             "de stand van de bestelling niet laten zien. Controleer in Zelkora of de "
                                             "bestelling al is betaald.")
                                  .arg(orderId);
                if (Callback)
                    Callback(ask);
                return;
            }
            CommitAfterLookUp(orderId, *order, doubt, found, *done, NeedHardcopy, NeedAddressHardCopy, SendMail,
                              IsTestOrder, Callback, CheckedAt);
        };
        // The look-up taken just before the checks that move money answers for this commit too, but only
        // when it was taken for this very doubt: one taken for an earlier send of the order says nothing
        // of a later one.
        const std::optional<TCommitLookUp> taken = std::exchange(fCommitLookUp, std::nullopt);
        if (taken && taken->OrderId == orderId && taken->ForDoubt == doubt.Id && taken->At.isValid()
            && taken->At.secsTo(TClock::Now()) <= kCommitLookUpFreshSecs) {
            decide(taken->Order, taken->Checked);
            return;
        }
        CheckOrderAfterLostAnswer(orderId, decide);
        return;
    }

    ReqCommitOrder->Close();
    auto& p = ReqCommitOrder->RestRequestParams();
    const bool visitor = VisitorIsLoaded();
    const TRecordView till = TableTilloras->Current();
    const bool hasTill = HasRow(TableTilloras);
    p.ParameterByName(QStringLiteral("orderId")).Value = QString::number(TableOrderId());
    p.ParameterByName(QStringLiteral("activeShowId")).Value = QString::number(uCommon::CurrentShowId);
    p.ParameterByName(QStringLiteral("VisitorId")).Value =
        QString::number(visitor ? TableVisitor->Current().AsInteger(QStringLiteral("Id")) : 0);
    p.ParameterByName(QStringLiteral("visitorName")).Value =
        visitor ? TableVisitor->Current().AsString(QStringLiteral("Lastname")) : QString();
    p.ParameterByName(QStringLiteral("tilloraName")).Value = hasTill ? till.AsString(QStringLiteral("name")) : QString();
    p.ParameterByName(QStringLiteral("accountName")).Value =
        HasRow(TableAccount) ? TableAccount->Current().AsString(QStringLiteral("name")) : QString();
    p.ParameterByName(QStringLiteral("tilloraMode")).Value = EnumName(CurrentTilloraMode);
    p.ParameterByName(QStringLiteral("needHardcopy")).Value = Flag(NeedHardcopy);
    p.ParameterByName(QStringLiteral("needAddressHardCopy")).Value = Flag(NeedAddressHardCopy);
    p.ParameterByName(QStringLiteral("sendMail")).Value = Flag(SendMail);
    p.ParameterByName(QStringLiteral("isTestOrder")).Value = Flag(IsTestOrder);
    p.ParameterByName(QStringLiteral("eTicketCulture")).Value = uCommon::EmailCultureTemplate;

    const int ticketPrinter = SettingsInt("PrinterTicketTypeId");
    const int horecaPrinter = SettingsInt("PrinterHorecaTypeId");
    bool needHardcopy = NeedHardcopy;
    TTicketManagerType manager;
    if (hasTill && till.AsInteger(QStringLiteral("tilloraType")) == int(TTilloraTypes::ExclusiveHoreca)) {
        if (horecaPrinter == 5)
            manager = TTicketManagerType::HorecaBon;
        else if (horecaPrinter == 6)
            manager = TTicketManagerType::AdyenHoreca;
        else {
            manager = TTicketManagerType::NoPrinter;
            needHardcopy = false;
        }
    } else {
        manager = TicketManagerFor(SendMail ? 1 : ticketPrinter, needHardcopy);
    }
    p.ParameterByName(QStringLiteral("needHardcopy")).Value = Flag(needHardcopy);
    p.ParameterByName(QStringLiteral("ticketManagerType")).Value = EnumName(manager);

    p.ParameterByName(QStringLiteral("includedOrderDetails")).Value = QString::fromUtf8(GetSelectedOrderItemsJson());
    p.ParameterByName(QStringLiteral("orderPayments")).Value = QString::fromUtf8(GetSelectedPaymentTypesJson());

    QString dump;
    for (const auto& param : p)
        dump += param.Name + u':' + param.Value + u'\n';
    WriteLog(QStringLiteral("Commit params: ") + CommitLogText(dump), TLogType::Info);

    const int orderId = TableOrderId();
    if (const QString held = OrderChangeHeldBack(orderId, QStringLiteral("CommitOrder")); !held.isEmpty()) {
        if (Callback)
            Callback(TServerResult::Refused(held));
        return;
    }
    // A sale or a pay-off with an amount due goes out with the payments the till shows, never without
    // any: tickets would be issued with nothing paid.
    if (const QString unpaid = AmountDueWithoutPayment(*this); !unpaid.isEmpty()) {
        WriteLog(QStringLiteral("Commit van bestelling %1 gaat niet uit: %2").arg(orderId).arg(unpaid), TLogType::Warning);
        if (Callback)
            Callback(TServerResult::Refused(unpaid));
        return;
    }
    fCommitInFlight = true;
    TableOrderDetails->DisableControls();
    // Kept in the book before it goes out, with what it asks for: a lost answer, or a program stopped while
    // it is on its way, leaves the doubt for the next commit, drop or book back of the order.
    const std::optional<QString> kept = KeepCommitSending(
        orderId, TCommitInDoubt{OrderStatus(), CommitAimOfPayments(),
                                RedactSecrets(p.ParameterByName(QStringLiteral("orderPayments")).Value), {}});
    if (!kept) {
        // Written first or not at all: a commit the book does not hold would go out blind after a restart.
        fCommitInFlight = false;
        TableOrderDetails->EnableControls();
        if (Callback)
            Callback(TServerResult::Refused(Doubts().NotWrittenText()));
        return;
    }
    const QString doubtId = *kept;
    ReqCommitOrder->RestRequestExecuteAsync(
        [this, Callback, orderId, doubtId](const TServerResult& result) {
            fCommitInFlight = false;
            TableOrderDetails->EnableControls();
            // Only the back end's own confirmation or refusal settles the commit; after anything else it may
            // have committed the order, and the next press asks before it sends again. The result handed
            // on is made from that reading.
            const bool settled = ReqCommitOrder->ExchangeOutcome() != TExchangeOutcome::Unknown;
            // Its own doubt by its id, and any other of the order under the subject it was sent for (the
            // session's member may have changed meanwhile): the back end's answer is about that order.
            if (settled) {
                const std::optional<TDoubt> own = Doubts().Doubt(doubtId);
                Doubts().Settle(doubtId);
                if (own)
                    SettleDoubtsOf(kCommitOrder, own->Subject);
            } else {
                Doubts().Lost(doubtId);
            }
            // The print data holds each ticket's barcode in the printer's own text: only the last four stay,
            // those of the order lines and those the answer itself hands out and marks for printing.
            const QString answer = ReqCommitOrder->RestResponse().Content();
            QStringList barcodes;
            for (int r = 0, field = TableOrderDetails->FieldIndex(QStringLiteral("Barcode"));
                 field >= 0 && r < TableOrderDetails->RecordCount(); ++r)
                barcodes << TableOrderDetails->ValueAt(r, field).toString();
            WriteLog(QStringLiteral("Commit response: ") + CommitLogText(RedactCodes(answer, barcodes)), TLogType::Info);
            // The committed message follows the callback, also when the callback fails.
            try {
                if (Callback)
                    Callback(settled ? result : CommitNotConfirmed(result));
            } catch (...) {
                TMsg::Send(TOrderIsCommitedMessage{});
                throw;
            }
            TMsg::Send(TOrderIsCommitedMessage{});
        },
        true);
}

void TdmMain::CommitDoubtAnsweredByCashier(int orderId, bool committed)
{
    fCommitNeedsCashier = false;
    if (!CommitInDoubt(orderId))
        return;
    SettleCommitInDoubt(orderId);
    WriteLog(QStringLiteral("Commit: de kassier heeft in Zelkora gecontroleerd dat bestelling %1 %2.")
                 .arg(orderId)
                 .arg(committed ? QStringLiteral("al is afgerond") : QStringLiteral("nog niet is afgerond")),
             TLogType::Info);
    if (committed)
        LastCommitedOrderId = orderId;
}

void TdmMain::CommitAfterLookUp(int OrderId, const QJsonObject& Order, const TCommitInDoubt& Doubt, TOrderState Found,
                                bool LostOneDone, bool NeedHardcopy, bool NeedAddressHardCopy, bool SendMail,
                                bool IsTestOrder, const TRestCallback& Callback, std::optional<TOrderState> CheckedAt)
{
    // A state not known settles nothing: nothing goes, the doubt stays.
    if (Found == TOrderState::NotKnown) {
        if (Callback)
            Callback(OutcomeStillUnknown(QStringLiteral("bestelling %1 al is afgerond").arg(OrderId), TServerResult()));
        return;
    }
    // The back end's answer settles the doubt. What goes now is what the cashier asks for now, at the
    // order's state now: the commit that was lost is not sent again in its place.
    SettleCommitInDoubt(OrderId);
    // Another order opened while the look-up ran: the payments on the till are not this order's.
    if (!HasRow(TableOrder) || TableOrderId() != OrderId) {
        const QString text = QStringLiteral("Bestelling %1 is %2. De kassa toont nu een andere bestelling; er is "
                                            "niets verstuurd.")
                                 .arg(OrderId)
                                 .arg(OrderStateText(Found));
        WriteLog(QStringLiteral("Commit: %1").arg(text), TLogType::Warning);
        // Decided after the look-up, so the commit's road no longer shows it: said here.
        Helpers::PushStandardNotification(text, TNotificationType::ErrorPopup);
        if (Callback)
            Callback(TServerResult::Refused(text));
        return;
    }
    const TCommitAim aimNow = CommitAimOfPayments();
    WriteLog(QStringLiteral("Commit: bestelling %1 is nu %2 (bij het versturen status %3); de vorige afronding is %4.")
                 .arg(OrderId)
                 .arg(OrderStateText(Found))
                 .arg(Doubt.StatusAtSending.value_or(-1))
                 .arg(LostOneDone ? QStringLiteral("uitgevoerd") : QStringLiteral("niet uitgevoerd")),
             TLogType::Info);
    const auto foundDone = [&](const QString& caption, const QString& text) {
        fCommitFoundDone = true;
        fCommitFoundCaption = caption;
        fCommitFoundText = text;
        LastCommitedOrderId = OrderId;
        WriteLog(QStringLiteral("Commit: er gaat niets uit voor bestelling %1. %2").arg(OrderId).arg(text), TLogType::Info);
        TServerResult done;
        done.StatusCode = 200;
        done.SetNotificationType(TNotificationType::Information);
        done.Message = text;
        if (Callback)
            Callback(done);
    };
    // A commit goes out now only when the checks before it (the cards charged, the payment added when
    // none, the totals) ran for the state found: checks that ran for another state, or none (the press
    // found the order paid or not known and went straight on, then waited), send nothing. The doubt is
    // settled, so the next press runs every check and sends.
    const auto sendChecked = [&] {
        if (CheckedAt == Found) {
            // A refusal decided before the commit leaves (a change held back, an amount due without a
            // payment, a doubt that could not be written) reaches the press's road while that press still
            // waits (the look-up answered at once); after a look-up that answered later it is said here.
            TRestCallback answered = Callback;
            const auto atOnce = std::make_shared<bool>(true);
            if (fOrderCommitDepth == 0)
                answered = [Callback, atOnce](const TServerResult& result) {
                    if (*atOnce && result.HasError() && !result.Message.isEmpty())
                        Helpers::PushStandardNotification(result.Message, TNotificationType::ErrorPopup);
                    if (Callback)
                        Callback(result);
                };
            OrderCommit(NeedHardcopy, NeedAddressHardCopy, SendMail, IsTestOrder, answered, CheckedAt);
            *atOnce = false;
            return;
        }
        const QString text = QStringLiteral("Bestelling %1 is %2%3 Er is niets verstuurd.\n\nDruk opnieuw op afrekenen: "
                                            "eerst worden de kaarten, de betalingen en het totaal gecontroleerd, daarna "
                                            "wordt de bestelling afgerond.")
                                 .arg(OrderId)
                                 .arg(OrderStateText(Found))
                                 .arg(LostOneDone ? QStringLiteral(".")
                                                  : QStringLiteral(": de vorige afronding is niet uitgevoerd."));
        WriteLog(QStringLiteral("Commit: bestelling %1 is %2, maar de controles voor het afrekenen zijn %3; er gaat niets "
                                "uit.")
                     .arg(OrderId)
                     .arg(OrderStateText(Found))
                     .arg(CheckedAt ? QStringLiteral("gedaan voor de stand %1").arg(OrderStateText(*CheckedAt))
                                    : QStringLiteral("niet gedaan")),
                 TLogType::Warning);
        // Decided after the look-up, so the commit's road no longer shows it: said here.
        Helpers::PushStandardNotification(text, TNotificationType::ErrorPopup);
        if (Callback)
            Callback(TServerResult::Refused(text));
    };
    switch (Found) {
    case TOrderState::Open:
        sendChecked();
        return;
    case TOrderState::Committed:
        // Paid: nothing goes.
        foundDone(QStringLiteral("Bestelling afgerond"), CommittedFoundText(OrderId, Order, Doubt, LostOneDone, aimNow));
        return;
    case TOrderState::Reservation:
    case TOrderState::WaitingList: {
        const bool asked = (Found == TOrderState::Reservation && aimNow == TCommitAim::Reserve)
                           || (Found == TOrderState::WaitingList && aimNow == TCommitAim::WaitingList);
        if (asked) {
            foundDone(Found == TOrderState::Reservation ? QStringLiteral("Bestelling gereserveerd")
                                                        : QStringLiteral("Bestelling op de wachtlijst"),
                      (Found == TOrderState::Reservation
                           ? QStringLiteral("Bestelling %1 was al gereserveerd, niet betaald; er is niets opnieuw verstuurd.")
                           : QStringLiteral("Bestelling %1 stond al op de wachtlijst, niet betaald; er is niets opnieuw "
                                            "verstuurd."))
                          .arg(OrderId));
            return;
        }
        // A pay-off asked for now (the lost commit made the order a reservation, or a lost pay-off left it
        // one): a commit of its own, sent once at the order's state now.
        TableOrder->Edit();
        TableOrder->FieldByName(QStringLiteral("Status")).SetAsInteger(StatusOfOrderState(Found));
        TableOrder->FieldByName(QStringLiteral("IsPayed")).SetAsBoolean(false);
        TableOrder->Post();
        fLoadedStateOrderId = OrderId;
        fLoadedOrderState = Found;
        AutomaticallyDetermineTilloraMode();
        WriteLog(QStringLiteral("Commit: bestelling %1 is %2; de afronding gaat nu uit als %3.")
                     .arg(OrderId)
                     .arg(OrderStateText(Found))
                     .arg(EnumName(CurrentTilloraMode)),
                 TLogType::Info);
        sendChecked();
        return;
    }
    case TOrderState::NotKnown: break;
    }
}

QString TdmMain::PaymentAwaitingCardScan() const
{
    if (!HasRow(TableOrderPaymentTypes))
        return {};
    QStringList codes;
    QList<Currency> amounts;
    for (int i = 0; i < TableOrderPaymentTypes->RecordCount(); ++i) {
        const TRecordView row = TableOrderPaymentTypes->Record(i);
        const QString code = row.AsString(QStringLiteral("ExternalRef1")).trimmed();
        if (row.AsInteger(QStringLiteral("ExternalTypeId")) > 0 && code.startsWith(QLatin1String("***"))) {
            codes << code;
            amounts << row.AsCurrency(QStringLiteral("Amount"));
        }
    }
    if (codes.isEmpty())
        return {};
    // Two cards that end alike are told apart by their amounts.
    QStringList cards;
    for (int i = 0; i < codes.size(); ++i)
        cards << (codes.count(codes[i]) > 1 ? QStringLiteral("%1 (%2)").arg(codes[i], amounts[i].ToDutch(true)) : codes[i]);
    return QStringLiteral("Bestelling %1 wacht op de kaart: scan kaart %2 opnieuw. De afronding stuurt de kaartcode mee, "
                          "en na het opnieuw opstarten is alleen het einde ervan bewaard.")
        .arg(TableOrderId())
        .arg(cards.join(QStringLiteral(", ")));
}

QString TdmMain::OrderChangeHeldBack(int OrderId, const QString& What)
{
    QString why;
    if (fCommitInFlight)
        why = QStringLiteral("De bestelling wordt al afgerond. Een ogenblik geduld.");
    else if (OrderId > 0 && CommitInDoubt(OrderId))
        why = QStringLiteral("Het is nog niet bekend of bestelling %1 al is afgerond: er is niets verstuurd. Probeer het "
                             "opnieuw; eerst wordt gecontroleerd of de bestelling al is afgerond.")
                  .arg(OrderId);
    else if (OrderId > 0 && OrderAddInDoubtFor(OrderId))
        why = QStringLiteral("Het is nog niet bekend of de laatst toegevoegde regel in bestelling %1 staat: er is niets "
                             "verstuurd. Haal de bestelling opnieuw op (zoek op haar nummer) en kijk of de regels kloppen.")
                  .arg(OrderId);
    if (!why.isEmpty())
        WriteLog(QStringLiteral("%1 van bestelling %2 gaat niet uit: %3").arg(What).arg(OrderId).arg(why), TLogType::Warning);
    return why;
}

// ------------------------------------------------------------------ a drop while the commit is in doubt

void TdmMain::LookUpCommitInDoubt(std::function<void(TOrderState)> Then)
{
    fCommitLookUp.reset();
    const int orderId = TableOrderId();
    if (fCommitInFlight || !CommitOutcomeUnknown()) {
        if (Then)
            Then(fCommitInFlight ? TOrderState::NotKnown : DeskOrderState());
        return;
    }
    WriteLog(QStringLiteral("Commit: het antwoord op de vorige afronding van bestelling %1 is niet aangekomen; de "
                            "bestelling wordt opgevraagd voordat er iets wordt afgerekend.")
                 .arg(orderId),
             TLogType::Warning);
    fCommitInFlight = true;
    TableOrderDetails->DisableControls();
    const QString doubtId = CommitInDoubt(orderId).value_or(TCommitInDoubt{}).Id;
    CheckOrderAfterLostAnswer(orderId, [this, orderId, doubtId, Then](const std::optional<QJsonObject>& order,
                                                                      const TServerResult& checked) {
        fCommitInFlight = false;
        TableOrderDetails->EnableControls();
        fCommitLookUp = TCommitLookUp{orderId, doubtId, TClock::Now(), order, checked};
        if (Then)
            Then(order ? ReadOrderState(*order) : TOrderState::NotKnown);
    });
}

void TdmMain::LookUpOrderBeforeDrop(std::function<void(TDropLookUp)> Then, bool LeavingOrder)
{
    const auto answer = [Then](TDropLookUp found) {
        if (Then)
            Then(found);
    };
    // While a commit or its look-up is under way nothing of the order is dropped, doubt or none: the
    // commit's answer decides first.
    if (fCommitInFlight) {
        Helpers::PushStandardNotification(QStringLiteral("De bestelling wordt al afgerond. Een ogenblik geduld."),
                                          TNotificationType::Error);
        return answer(TDropLookUp::NotKnown);
    }
    if (!CommitOutcomeUnknown())
        return answer(TDropLookUp::StillOpen);
    const int orderId = TableOrderId();
    const TCommitInDoubt doubt = CommitInDoubt(orderId).value_or(TCommitInDoubt{});
    WriteLog(QStringLiteral("Verwijderen: het antwoord op de afronding van bestelling %1 is niet aangekomen; de "
                            "bestelling wordt eerst opgevraagd.")
                 .arg(orderId),
             TLogType::Warning);
    // No commit goes out while the order is looked up.
    fCommitInFlight = true;
    TableOrderDetails->DisableControls();
    CheckOrderAfterLostAnswer(orderId, [=, this](const std::optional<QJsonObject>& order, const TServerResult& checked) {
        fCommitInFlight = false;
        TableOrderDetails->EnableControls();
        const TOrderState found = order ? ReadOrderState(*order) : TOrderState::NotKnown;
        std::optional<bool> committed = order ? CommittedNow(*order, doubt) : std::nullopt;
        // A paid order is never dropped, whatever the lost commit asked for.
        if (found == TOrderState::Committed)
            committed = true;
        if (committed) {
            DropLookUpSettled(orderId, *committed, Then, found, LeavingOrder);
            return;
        }
        if (!order || !AskCashier) {
            const TServerResult unknown = OutcomeStillUnknown(QStringLiteral("bestelling %1 al is afgerond").arg(orderId), checked);
            WriteLog(QStringLiteral("Verwijderen: niet bekend of bestelling %1 al is afgerond; er is niets verwijderd.")
                         .arg(orderId),
                     TLogType::Warning);
            Helpers::PushStandardNotification(unknown.Message + QStringLiteral(" Er is niets verwijderd."),
                                              TNotificationType::ErrorPopup);
            if (Then)
                Then(TDropLookUp::NotKnown);
            return;
        }
        // The order answered, but its state does not tell: the cashier checks in Zelkora. Only "Ja" to
        // "still open" lets the drop go; "Nee" (or closing) keeps the order and the doubt.
        WriteLog(QStringLiteral("Verwijderen: de stand van bestelling %1 zegt niet of ze al is afgerond; de kassier "
                                "controleert in Zelkora.")
                     .arg(orderId),
                 TLogType::Warning);
        AskCashier(QStringLiteral("Het is niet bekend of bestelling %1 al is afgerond: de server kan dat aan de stand van "
                                  "de bestelling niet laten zien. Controleer in Zelkora of de bestelling al is betaald.\n\n"
                                  "Kiest u Nee, dan blijft de bestelling staan. Is ze al betaald, druk dan op afrekenen: er "
                                  "wordt niets dubbel afgerekend.\n\n"
                                  "Is bestelling %1 in Zelkora nog open (niet betaald)?")
                       .arg(orderId),
                   QStringLiteral("Afronding onbekend"), [this, orderId, Then](bool stillOpen) {
                       if (!stillOpen) {
                           WriteLog(QStringLiteral("Verwijderen: bestelling %1 blijft staan.").arg(orderId), TLogType::Info);
                           if (Then)
                               Then(TDropLookUp::NotKnown);
                           return;
                       }
                       CommitDoubtAnsweredByCashier(orderId, false);
                       DropLookUpSettled(orderId, false, Then);
                   });
    });
}

void TdmMain::DropLookUpSettled(int OrderId, bool Committed, const std::function<void(TDropLookUp)>& Then,
                                TOrderState Found, bool LeavingOrder)
{
    // The answer (the back end's or the cashier's) is about this order: its doubt is settled by it. What
    // the road drops is the open order, so the road goes on only while the till still holds this one.
    SettleCommitInDoubt(OrderId);
    const bool stillHeld = TableOrderId() == OrderId;
    if (!Committed) {
        if (!stillHeld) {
            WriteLog(QStringLiteral("Verwijderen: bestelling %1 is nog open, maar de kassa heeft nu bestelling %2 open; "
                                    "er wordt niets verwijderd.")
                         .arg(OrderId)
                         .arg(TableOrderId()),
                     TLogType::Warning);
            Helpers::PushStandardNotification(
                QStringLiteral("Bestelling %1 is nog open, maar de kassa heeft nu een andere bestelling open: er is niets "
                               "verwijderd. Open bestelling %1 opnieuw om haar te verwijderen.")
                    .arg(OrderId),
                TNotificationType::ErrorPopup);
            if (Then)
                Then(TDropLookUp::NotKnown);
            return;
        }
        WriteLog(QStringLiteral("Verwijderen: bestelling %1 is nog open; het verwijderen gaat door.").arg(OrderId),
                 TLogType::Info);
        if (Then)
            Then(TDropLookUp::StillOpen);
        return;
    }
    // A reservation (or waiting list) the lost commit made is not paid: it is said as what it is.
    const bool paid = Found != TOrderState::Reservation && Found != TOrderState::WaitingList;
    if (paid)
        LastCommitedOrderId = OrderId;
    WriteLog(QStringLiteral("Verwijderen: bestelling %1 is al %2; ze wordt niet verwijderd maar opnieuw geopend.")
                 .arg(OrderId)
                 .arg(paid ? QStringLiteral("afgerond") : OrderStateText(Found)),
             TLogType::Warning);
    // The order is paid: it leaves the till as after a confirmed commit. Nothing of it stays to be paid
    // or dropped, also when opening it again fails; what it was paid with is what the back end holds.
    if (stillHeld)
        OrderRemoveAllOrderInfo(false);
    if (Then)
        Then(TDropLookUp::Committed);
    const QString made = Found == TOrderState::Reservation ? QStringLiteral("gereserveerd") : QStringLiteral("op de wachtlijst gezet");
    QString text;
    if (LeavingOrder)
        // Nothing was removed: the order that was to be left is opened as it stands, its payments entered
        // on the till lapse, and the cashier opens the other order again.
        text = (paid ? QStringLiteral("Bestelling %1 was al afgerond en betaald. Er is niets dubbel afgerekend.").arg(OrderId)
                     : QStringLiteral("De afronding van bestelling %1 was al uitgevoerd: ze is %2, niet betaald. De "
                                      "ingevoerde betalingen van bestelling %1 zijn vervallen.")
                           .arg(OrderId)
                           .arg(made))
               + QStringLiteral("\n\nBestelling %1 wordt geopend zoals ze nu is. Open daarna opnieuw de bestelling die u "
                                "wilde openen.")
                     .arg(OrderId);
    else
        text = paid ? QStringLiteral("Bestelling %1 was al afgerond en betaald: ze is niet verwijderd. Er is niets dubbel "
                                     "afgerekend.\n\nDe kaarten kunt u opnieuw afdrukken via \"Opnieuw afhalen\".")
                          .arg(OrderId)
                    : QStringLiteral("Bestelling %1 is %2, niet betaald: de afronding was al uitgevoerd. Ze is niet "
                                     "verwijderd en wordt geopend zoals ze nu is.")
                          .arg(OrderId)
                          .arg(made);
    Helpers::PushStandardNotification(
        text, TNotificationType::InformationPopUp,
        paid ? QStringLiteral("Bestelling al afgerond")
             : Found == TOrderState::Reservation ? QStringLiteral("Bestelling al gereserveerd")
                                                 : QStringLiteral("Bestelling al op de wachtlijst"));
    // The sale is over; the order is opened again as any committed order, and that load settles its
    // kept card charges against its committed payments. Another order the till holds stays.
    if (stillHeld)
        TMsg::Send(TOrderFoundCommittedMessage{OrderId});
}

// ------------------------------------------------------------------------- the commit's doubts in the book

namespace {

QJsonValue OptionalInt(const std::optional<int>& value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

} // namespace

TDoubtSubject TdmMain::OrderSubject(int OrderId) const
{
    return TDoubtSubject::Of({{QStringLiteral("order"), OrderId}}, DoubtMember());
}

std::optional<TDoubt> TdmMain::OrderDoubt(const QString& Request, int OrderId) const
{
    if (OrderId <= 0)
        return std::nullopt;
    const QString key = OrderSubject(OrderId).Key();
    for (const TDoubt& d : Doubts().Doubts())
        if (d.Request == Request && d.Subject.Key() == key && !Doubts().OnItsWay(d.Id))
            return d;
    return std::nullopt;
}

void TdmMain::SettleOrderDoubts(const QString& Request, int OrderId)
{
    SettleDoubtsOf(Request, OrderSubject(OrderId));
}

void TdmMain::SettleDoubtsOf(const QString& Request, const TDoubtSubject& Subject)
{
    // A send still on its way is settled by its own answer only: an answer about the order that came
    // before it says nothing of it.
    const QString key = Subject.Key();
    for (const TDoubt& d : Doubts().Doubts())
        if (d.Request == Request && d.Subject.Key() == key && !Doubts().OnItsWay(d.Id))
            Doubts().Settle(d.Id);
}

std::optional<TdmMain::TCommitInDoubt> TdmMain::CommitInDoubt(int OrderId) const
{
    const std::optional<TDoubt> doubt = OrderDoubt(kCommitOrder, OrderId);
    if (!doubt)
        return std::nullopt;
    return CommitDoubtOf(*doubt);
}

TdmMain::TCommitInDoubt TdmMain::CommitDoubtOf(const TDoubt& Doubt)
{
    // Read as it was written; a value not of its kind (a file edited by hand) is not known.
    const QJsonObject& c = Doubt.Carried;
    TCommitInDoubt out;
    if (const std::optional<qint64> status = StrictWholeNumber(c, u"statusAtSending"); status && *status >= 0 && *status <= INT_MAX)
        out.StatusAtSending = int(*status);
    const QString aim = c.value(QStringLiteral("aim")).toString();
    if (aim == u"pay")
        out.Aim = TCommitAim::Pay;
    else if (aim == u"reserve")
        out.Aim = TCommitAim::Reserve;
    else if (aim == u"waitingList")
        out.Aim = TCommitAim::WaitingList;
    out.Payments = c.value(QStringLiteral("payments")).toString();
    out.Id = Doubt.Id;
    return out;
}

std::optional<QString> TdmMain::KeepCommitSending(int OrderId, const TCommitInDoubt& Doubt)
{
    QJsonObject carried{{QStringLiteral("statusAtSending"), OptionalInt(Doubt.StatusAtSending)},
                        {QStringLiteral("payments"), Doubt.Payments}};
    if (Doubt.Aim)
        carried.insert(QStringLiteral("aim"), *Doubt.Aim == TCommitAim::Pay       ? QStringLiteral("pay")
                                              : *Doubt.Aim == TCommitAim::Reserve ? QStringLiteral("reserve")
                                                                                  : QStringLiteral("waitingList"));
    TDoubt sending;
    sending.Request = kCommitOrder;
    sending.Subject = OrderSubject(OrderId);
    sending.Carried = carried;
    sending.SentAt = TClock::Now().toUTC();
    return Doubts().Sending(sending);
}

void TdmMain::SettleCommitInDoubt(int OrderId)
{
    SettleOrderDoubts(kCommitOrder, OrderId);
}

void TdmMain::NoteCommitOutcomeUnknown(int orderId, std::optional<int> statusWhenOpened)
{
    // A doubt already held for the order (with its status at sending) stays.
    if (orderId <= 0 || CommitInDoubt(orderId))
        return;
    TDoubt noted;
    noted.Request = kCommitOrder;
    noted.Subject = OrderSubject(orderId);
    noted.Carried = QJsonObject{{QStringLiteral("statusAtSending"), OptionalInt(statusWhenOpened)}};
    noted.SentAt = TClock::Now().toUTC();
    Doubts().Keep(noted);
}

void TdmMain::ForgetCommitsInDoubt()
{
    for (const TDoubt& d : Doubts().Doubts())
        if (d.Request == kCommitOrder)
            Doubts().Settle(d.Id);
}
