// The card module's answers about the current order before it is committed: which card kinds still
// have lines or payments to scan, register, validate or charge, and the guard of a rebooking whose
// tickets were paid with external cards. Each kind's order-line filter is a predicate, with the
// filter text that says the same kept beside it. The checks read every row of a table whatever
// filter it has, and leave its filter and cursor as they were. A field without a value counts as
// false, 0 or empty.
#include "visitors/uDmCards.h"

#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"

namespace {

using TPredicate = std::function<bool(const TRecordView&)>;

// A table without the field (the rebook copy has no CancelExternalType) reads it as empty.
bool Has(const TRecordView& row, const char* field)
{
    return row.Table()->FieldIndex(QLatin1String(field)) >= 0;
}

bool Flag(const TRecordView& row, const char* field)
{
    return Has(row, field) && row.AsBoolean(QLatin1String(field));
}

int Number(const TRecordView& row, const char* field)
{
    return Has(row, field) ? row.AsInteger(QLatin1String(field)) : 0;
}

// Every row of a table, past its filter, without moving its cursor.
template <typename F>
void ForEveryRow(MemTable* table, F&& visit)
{
    if (!table || !table->Active())
        return;
    const std::unique_ptr<MemTable> all = table->CloneCursor();
    all->SetFiltered(false);
    for (int i = 0; i < all->RecordCount(); ++i)
        visit(*all, i);
}

int CountRows(MemTable* table, const TPredicate& predicate)
{
    int count = 0;
    ForEveryRow(table, [&](MemTable& all, int i) {
        if (predicate(all.Record(i)))
            ++count;
    });
    return count;
}

// Sets Boolean fields of every row that matches, through a cursor of its own.
void MarkRows(MemTable* table, const TPredicate& predicate, std::initializer_list<std::pair<const char*, bool>> values)
{
    ForEveryRow(table, [&](MemTable& all, int i) {
        if (!predicate(all.Record(i)))
            return;
        all.SetRecNo(i);
        all.Edit();
        for (const auto& [field, value] : values)
            all.FieldByName(QLatin1String(field)).SetAsBoolean(value);
        all.Post();
    });
}

// The kinds a rebooking counts, in the order it counts them.
constexpr TGiftCardKind kRebookKinds[] = {TGiftCardKind::ZelkopayAsUnit, TGiftCardKind::InterSolveBGL,
                                          TGiftCardKind::InterSolveCoupon, TGiftCardKind::InterSolveGiftCardMusea};

} // namespace

TCardLineFilter TCardLineFilter::And(const QString& text, TPredicate more) const
{
    TPredicate first = Predicate;
    return {Text + QStringLiteral(" and ") + text,
            [first = std::move(first), more = std::move(more)](const TRecordView& row) { return first(row) && more(row); }};
}

bool TdmCards::MemberSwitch(const char* field)
{
    return MemberFlag(QLatin1String(field));
}

int TdmCards::MemberNumber(const char* field)
{
    return MemberInt(QLatin1String(field));
}

QString TdmCards::GetMuseaCardTicketTypeIds() const
{
    return QStringLiteral("%1,%2,%3")
        .arg(MemberNumber("MuseaCard_A_TicketTypeId"))
        .arg(MemberNumber("MuseaCard_B_TicketTypeId"))
        .arg(MemberNumber("MuseaCard_C_TicketTypeId"));
}

TCardLineFilter TdmCards::LineFilter(TGiftCardKind GiftCardKind) const
{
    // Ticked ticket lines, not left out for an external card, not booked back, with a count.
    const QString base = QStringLiteral("(IsChecked = 1) and (IsProduct = 0) and (CancelExternalType = false) and "
                                        "(BookedBackIn = 0) and (Count > 0) and ");
    const TPredicate baseRow = [](const TRecordView& row) {
        return Flag(row, "IsChecked") && !Flag(row, "IsProduct") && !Flag(row, "CancelExternalType")
               && Number(row, "BookedBackIn") == 0 && Number(row, "Count") > 0;
    };
    const auto withTail = [&](const QString& tail, TPredicate kind) -> TCardLineFilter {
        return {base + tail, [baseRow, kind = std::move(kind)](const TRecordView& row) { return baseRow(row) && kind(row); }};
    };
    const auto ticketTypeIn = [&](const QList<int>& ids) {
        return [ids](const TRecordView& row) { return ids.contains(Number(row, "TicketTypeId")); };
    };
    switch (GiftCardKind) {
    case TGiftCardKind::ZelkopayAsUnit:
        return withTail(QStringLiteral("(WalletTypeId > 0)"),
                        [](const TRecordView& row) { return Number(row, "WalletTypeId") > 0; });
    case TGiftCardKind::Cineville: {
        const int id = MemberNumber("CinevilleCardTicketTypeId");
        return withTail(QStringLiteral("(TicketTypeId = %1)").arg(id), ticketTypeIn({id}));
    }
    case TGiftCardKind::InterSolveCoupon:
        return withTail(QStringLiteral("(IntersolveIssuedVoucherId is not null) and (IntersolveIssuedVoucherId <> '')"),
                        [](const TRecordView& row) {
                            return Has(row, "IntersolveIssuedVoucherId")
                                   && !row.AsString(QStringLiteral("IntersolveIssuedVoucherId")).isEmpty();
                        });
    case TGiftCardKind::InterSolveGiftCardMusea:
        return withTail(QStringLiteral("(TicketTypeId in (%1))").arg(GetMuseaCardTicketTypeIds()),
                        ticketTypeIn({MemberNumber("MuseaCard_A_TicketTypeId"), MemberNumber("MuseaCard_B_TicketTypeId"),
                                      MemberNumber("MuseaCard_C_TicketTypeId")}));
    case TGiftCardKind::InterSolveBGL: {
        const int id = MemberNumber("interSolve_BGL_A_TicketTypeId");
        return withTail(QStringLiteral("(TicketTypeId in (%1))").arg(id), ticketTypeIn({id}));
    }
    case TGiftCardKind::BioscoopBon:
    case TGiftCardKind::ZelkopayAsWallet:
    case TGiftCardKind::None:
        break;
    }
    // A kind paid as a payment has no lines of its own.
    return {base, [](const TRecordView&) { return false; }};
}

// ---------------------------------------------------------------- the tests the checks share

bool TdmCards::MemberHasExternalToCharge(TExternalType externalType) const
{
    const int type = int(externalType);
    return CountRows(dmMain ? dmMain->TableOrderPaymentTypes : nullptr, [type](const TRecordView& row) {
               // "((ExternalIsOk = True) and ExtenalIsComplete = False) and (ExternalTypeId = n) and (amount > 0)"
               return Flag(row, "ExternalIsOK") && !Flag(row, "ExtenalIsComplete") && Number(row, "ExternalTypeId") == type
                      && row.AsCurrency(QStringLiteral("Amount")) > Currency();
           })
           > 0;
}

bool TdmCards::HasLinesToRedeem(const TCardLineFilter& filter) const
{
    // A reservation never asks for cards.
    if (!dmMain || !HasRow(dmMain->TableOrder) || dmMain->HotPaymentTypeId() == uCommon::RESERVATION_ID)
        return false;
    return CountRows(dmMain->TableOrderDetails, filter.Predicate) > 0;
}

bool TdmCards::OrderStatusAsksForCards() const
{
    // A paid or authorised order (or one flagged paid, whatever its status) asks for no strip card or
    // coupon any more.
    if (!dmMain || !HasRow(dmMain->TableOrder))
        return false;
    return dmMain->DeskOrderState() != TOrderState::Committed;
}

// ---------------------------------------------------------------- the commit's questions

bool TdmCards::MemberHasWalletAndNeedsToChargeWallet() const
{
    return MemberSwitch("HasZelkopay") && MemberHasExternalToCharge(TExternalType::Wallet);
}

bool TdmCards::MemberHasDutchCinemaCardAndNeedsToChargeCard() const
{
    return MemberSwitch("HasCardCinemaDutch") && MemberHasExternalToCharge(TExternalType::DutchCinemaCard);
}

TCardLineFilter TdmCards::StripLinesToCharge() const
{
    return LineFilter(TGiftCardKind::ZelkopayAsUnit)
        .And(QStringLiteral("(InternalCardIsComplete = false) and (InternalCardOk = true)"), [](const TRecordView& row) {
            return !Flag(row, "InternalCardIsComplete") && Flag(row, "InternalCardOk");
        });
}

bool TdmCards::MemberHasWalletAndNeedsToChargeUnitCards() const
{
    return MemberSwitch("HasZelkopay") && OrderStatusAsksForCards() && HasLinesToRedeem(StripLinesToCharge());
}

bool TdmCards::MemberHasWalletAndNeedsToValidateUnitCards() const
{
    return MemberSwitch("HasZelkopay") && OrderStatusAsksForCards()
           && HasLinesToRedeem(LineFilter(TGiftCardKind::ZelkopayAsUnit)
                                   .And(QStringLiteral("(InternalCardOk = false)"),
                                        [](const TRecordView& row) { return !Flag(row, "InternalCardOk"); }));
}

bool TdmCards::MemberHasCinevilleAndNeedsToCharge() const
{
    return MemberSwitch("HasCinevilleCard")
           && HasLinesToRedeem(LineFilter(TGiftCardKind::Cineville)
                                   .And(QStringLiteral("(InternalCardOk = false)"),
                                        [](const TRecordView& row) { return !Flag(row, "InternalCardOk"); }));
}

bool TdmCards::MemberHasInterSolveCardsToRedeem() const
{
    return MemberSwitch("HasInterSolve") && OrderStatusAsksForCards()
           && HasLinesToRedeem(LineFilter(TGiftCardKind::InterSolveCoupon)
                                   .And(QStringLiteral("(InternalCardOk = false)"),
                                        [](const TRecordView& row) { return !Flag(row, "InternalCardOk"); }));
}

bool TdmCards::MemberHasMuseaCardsToRedeem() const
{
    // A museum line that already carries its second reference was redeemed.
    return MemberSwitch("HasInterSolve")
           && HasLinesToRedeem(LineFilter(TGiftCardKind::InterSolveGiftCardMusea)
                                   .And(QStringLiteral("((ExternalRef2 = '') or (ExternalRef2 is null)) and "
                                                       "(InternalCardOk = false)"),
                                        [](const TRecordView& row) {
                                            return row.AsString(QStringLiteral("ExternalRef2")).isEmpty()
                                                   && !Flag(row, "InternalCardOk");
                                        }));
}

bool TdmCards::MemberHasBGLCardsToRedeem() const
{
    return MemberSwitch("HasInterSolve")
           && HasLinesToRedeem(LineFilter(TGiftCardKind::InterSolveBGL)
                                   .And(QStringLiteral("(InternalCardOk = false)"),
                                        [](const TRecordView& row) { return !Flag(row, "InternalCardOk"); }));
}

bool TdmCards::MemberHasExternalToChargeOrToRegister() const
{
    // "(ExternalTypeId > 0) and (amount > 0)": any card payment with an amount, accepted or not.
    const bool cardPayment = CountRows(dmMain ? dmMain->TableOrderPaymentTypes : nullptr, [](const TRecordView& row) {
                                 return Number(row, "ExternalTypeId") > 0 && row.AsCurrency(QStringLiteral("Amount")) > Currency();
                             })
                             > 0;
    return cardPayment || MemberHasWalletAndNeedsToValidateUnitCards() || MemberHasCinevilleAndNeedsToCharge()
           || MemberHasInterSolveCardsToRedeem() || MemberHasMuseaCardsToRedeem() || MemberHasBGLCardsToRedeem();
}

// ---------------------------------------------------------------- the rebook guard

bool TdmCards::ValidateRebookTicketsOnExternals(QString& errorMessage)
{
    errorMessage.clear();
    if (!dmMain || !dmMain->IsRebookActive())
        return true;
    // Every line starts again without card: the count checks below decide which keep theirs.
    MarkRows(dmMain->TableOrderDetails, [](const TRecordView&) { return true; },
             {{"CancelExternalType", false}, {"InternalCardOk", false}});
    if (MemberHasCinevilleAndNeedsToCharge()) {
        errorMessage = QStringLiteral("Cineville kaarten kunnen niet worden omgeboekt. De klant dient zelf online te annuleren.");
        return false;
    }
    for (const TGiftCardKind kind : kRebookKinds)
        if (!RebookCountCheck(kind, errorMessage))
            return false;
    return true;
}

bool TdmCards::RebookCountCheck(TGiftCardKind kind, QString& errorMessage)
{
    const TCardLineFilter lines = LineFilter(kind);
    // The lines being rebooked away: "f and (isRebook = true)".
    int rebooked = 0;
    QString ticketTypeName;
    ForEveryRow(dmMain->vtRebook, [&](MemTable& all, int i) {
        const TRecordView row = all.Record(i);
        if (!lines.Predicate(row) || !Flag(row, "IsRebook"))
            return;
        if (rebooked++ == 0)
            ticketTypeName = row.AsString(QStringLiteral("TicketTypeName"));
    });
    if (rebooked == 0)
        return true;
    // The new lines: "f and (isRebook = false)".
    const int added = CountRows(dmMain->TableOrderDetails,
                                [&](const TRecordView& row) { return lines.Predicate(row) && !Flag(row, "IsRebook"); });
    if (added != rebooked) {
        errorMessage = QStringLiteral("Tickets die betaald zijn met externe kaarten, zoals '%1' kunnen alleen worden "
                                      "omgeboekt naar een gelijk aantal kaarten van hetzelfde type.")
                           .arg(ticketTypeName);
        return false;
    }
    // These lines keep the cards of the lines they replace and are not asked for at the commit.
    MarkRows(dmMain->TableOrderDetails, lines.Predicate, {{"CancelExternalType", true}, {"InternalCardOk", true}});
    return true;
}
