/*
 * Builds the main till data module and keeps the state of one sale: it creates the REST client and
 * requests, the in-memory tables, the adapters and a local SQL layer, in that order, and registers
 * itself as dmMain (and its doubt book as the main one) when no main module is set. ResetTillora
 * clears the current sale; its flags also drop the session's member and reference tables, or the
 * capacity and ticket tables. Filter and post hooks decide which payment and ticket types are
 * shown and cap card payments at the card's balance. Local SQL queries over tables registered by
 * name fill the grouped order lines, the ticket-type totals and the capacity-group names; each
 * logs its error and returns false on failure.
 */
#include "core/uDmMain.h"

#include "core/MessageBus.h"
#include "core/Messages.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/LocalSql.h"
#include "core/uMemberSwitches.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

TdmMain* dmMain = nullptr;

namespace {

// Passed to OnOrderPaymentAddedError when the before-post hook lowers a card payment to the card's
// balance.
const QString kCardBalanceTooLow =
    QStringLiteral("Het saldo op de kaart is lager dan het te betalen bedrag. Vul aan met andere betaalwijze.");

// The date the platform gives an empty date-time field.
QDateTime DateTimeOrZero(const QDateTime& value)
{
    // PassIsExpired compares the current time with this value, so a pass without validTo counts as
    // expired unless it has noExpirationDate.
    return value.isValid() ? value : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// True when `word` occurs in `text` (case-insensitive) with no ASCII letter or digit right before or
// after it: category 3 is found in "1,3" and "3;7", not in "13,31".
bool ExistWholeWordInString(const QString& text, const QString& word)
{
    // An empty word never matches, so an empty category Id lets no ticket type with category ids
    // through.
    if (word.isEmpty())
        return false;
    const QString t = text.toLower();
    const QString w = word.toLower();
    // Only ASCII letters and digits count as word characters; any other character next to the hit,
    // such as a comma, semicolon or space, is a boundary.
    const auto isWordChar = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    };
    // The search restarts one past each hit, so a later occurrence is still tried: for "3" in
    // "13,3" the hit at 1 fails on the '1' before it, and the hit at 3 succeeds.
    for (qsizetype from = t.indexOf(w); from >= 0; from = t.indexOf(w, from + 1)) {
        const qsizetype end = from + w.size();
        const bool leftOk = from == 0 || !isWordChar(t.at(from - 1));
        // A hit that ends at the end of the text has nothing after it and passes the right-hand
        // check.
        const bool rightOk = end >= t.size() || !isWordChar(t.at(end));
        if (leftOk && rightOk)
            return true;
    }
    return false;
}

} // namespace

TdmMain::TdmMain(QObject* owner) : TdmBase(owner)
{
    setObjectName(QStringLiteral("dmMain"));
    // Each module owns its doubt book; only the instance that becomes dmMain installs it as the
    // main one.
    fDoubtBook = std::make_unique<TDoubtBook>();
    // The order counts: CreateLocalSql registers TableOrderDetails and other tables and copies
    // field definitions from TableOrderDetails, so those tables must already exist.
    CreateClientAndRequests();
    CreateContextTables();
    CreateShowTables();
    CreateVisitorTables();
    CreateOrderTables();
    CreateAdapters();
    CreateLocalSql();
    TableCapacitiesView = NewTable(QStringLiteral("TableCapacitiesView"));
    // Only the first instance becomes dmMain; the destructor clears the global only when it is
    // this instance.
    if (!dmMain) {
        dmMain = this;
        TDoubtBook::SetMain(fDoubtBook.get());
    }
    DeclareRequests();
    Loaded();
}

TdmMain::~TdmMain()
{
    // The hooks of the payment rows call back into this module; nothing may run them any more.
    TableOrderPaymentTypes->BeforePost = nullptr;
    TableOrderPaymentTypes->AfterPost = nullptr;
    TablePaymentTypes->SetRecordFilter({});
    TableTicketTypes->SetRecordFilter({});
    // Unsubscribes only when a subscription was recorded.
    if (fAddLoadSubscription)
        TMsg::UnSubscribe<TOrderIsLoaded>(fAddLoadSubscription);
    if (dmMain == this)
        dmMain = nullptr;
}

void TdmMain::DataModuleCreate()
{
    // Clears the session values and then runs a reset with all three flags off: the current sale
    // goes, while the session tables and the capacity and ticket tables stay.
    PaymentColors.clear();
    UserIsLoggedOn = false;
    LastCommitedOrderId = 0;
    TableTicketTypes->SetFiltered(true);
    ResetTillora(false, false, false);
}

void TdmMain::CreateLocalSql()
{
    FDConnSqLite = new TLocalSql(this);
    FDConnSqLite->setObjectName(QStringLiteral("FDConnSqLite"));
    // TableOrderDetails is registered under two names because the grouped query reads
    // "OrderDetails" and the totals query reads "TableOrderDetails".
    FDConnSqLite->RegisterTable(QStringLiteral("OrderDetails"), TableOrderDetails);
    FDConnSqLite->RegisterTable(QStringLiteral("TableOrderDetails"), TableOrderDetails);
    FDConnSqLite->RegisterTable(QStringLiteral("TableCapacitiesAvailable"), TableCapacitiesAvailable);
    FDConnSqLite->RegisterTable(QStringLiteral("TableTicketTypes"), TableTicketTypes);
    FDConnSqLite->RegisterTable(QStringLiteral("TablePassProducts"), TablePassProducts);

    // Copies name, kind, size and display label, so the grouped view's columns look like those of
    // the order lines they come from.
    const auto copyFields = [](MemTable* target, MemTable* source, const QStringList& names) {
        for (const QString& name : names) {
            const TFieldDef& src = source->FieldDef(source->FieldIndex(name));
            TFieldDef& def = target->AddField(src.Name, src.Kind, src.Size);
            def.DisplayLabel = src.DisplayLabel;
        }
    };

    // The field list matches, name for name, the select list of the grouped query in
    // RefreshOrderDetailsGrouped.
    vqOrderDetailsGrouped = NewTable(QStringLiteral("vqOrderDetailsGrouped"));
    copyFields(vqOrderDetailsGrouped, TableOrderDetails,
               {QStringLiteral("OrderItemId"), QStringLiteral("ShowTitle"), QStringLiteral("ShowDateTimeStart"),
                QStringLiteral("RankName"), QStringLiteral("TicketTypeName"), QStringLiteral("SalePrice"),
                QStringLiteral("BookedBackIn"), QStringLiteral("IsProduct"), QStringLiteral("IsShopProduct"),
                QStringLiteral("RoommapRow"), QStringLiteral("RoommapSeat"), QStringLiteral("RoommapSection"),
                QStringLiteral("HasRoommap"), QStringLiteral("ExtraInfo"), QStringLiteral("PriceIsEditable"),
                QStringLiteral("ExternalType"), QStringLiteral("ExternalRef1"), QStringLiteral("ExternalRef2"),
                QStringLiteral("ShowId"), QStringLiteral("Location"), QStringLiteral("OrderDetailGroupingTitle"),
                QStringLiteral("Barcode"), QStringLiteral("TicketScanStatus"), QStringLiteral("IsChecked"),
                QStringLiteral("Count"), QStringLiteral("TicketTaken"), QStringLiteral("TicketTypeId"),
                QStringLiteral("RankId"), QStringLiteral("OrderItemRebookOrderId"), QStringLiteral("IsRebook")});

    // These six fields match the columns of the totals query, DetailCount being the summed count.
    FDQueryTicketTypesTotals = NewTable(QStringLiteral("FDQueryTicketTypesTotals"));
    FDQueryTicketTypesTotals->AddField(QStringLiteral("TicketTypeId"), TFieldKind::Integer);
    FDQueryTicketTypesTotals->AddField(QStringLiteral("SalePrice"), TFieldKind::Currency);
    FDQueryTicketTypesTotals->AddField(QStringLiteral("Name"), TFieldKind::String, 250);
    FDQueryTicketTypesTotals->AddField(QStringLiteral("Prio"), TFieldKind::Integer);
    FDQueryTicketTypesTotals->AddField(QStringLiteral("SortOrder"), TFieldKind::Integer);
    FDQueryTicketTypesTotals->AddField(QStringLiteral("DetailCount"), TFieldKind::Integer);

    // The fields match the Id and Name aliases of the capacity-group query.
    QryCapgroupNamesInLoadedShow = NewTable(QStringLiteral("QryCapgroupNamesInLoadedShow"));
    QryCapgroupNamesInLoadedShow->AddField(QStringLiteral("id"), TFieldKind::Integer);
    QryCapgroupNamesInLoadedShow->AddField(QStringLiteral("Name"), TFieldKind::String, 100);

    qryGetPassProductsInCart = NewTable(QStringLiteral("qryGetPassProductsInCart"));
    qryGetPassProductsInCart->AddField(QStringLiteral("CountPassProducts"), TFieldKind::Integer);
}

// ------------------------------------------------------------------------------------------ reset

void TdmMain::ResetTillora(bool ResetAlsoPreInits, bool ClearCapacityAndTicketInfo, bool isRebookReset)
{
    // Every reset sets the main client back to a JSON body and closes the ticket-type totals.
    RESTClientMain->ContentType = QStringLiteral("application/json");
    FDQueryTicketTypesTotals->Close();

    // Mode, current category, the hot capacity group, rank and ticket category, and the
    // reservation-cost flags all start again from zero for the new sale.
    CurrentTilloraMode = TTilloraMode::VerkopenNormaal;
    uCommon::CurrentCategoryId = 0;
    ShowStatusLoadingIsBusy = false;
    HotCapacityGroupId = 0;
    fHotRankId = 0;
    fHotTicketCategoryId = 0;
    fHasAlreadyAutomaticallyAddedReservationCosts = false;
    fReservationFeeUnderWay = false;
    // A new sale. A first add whose look-up could not tell was told to the cashier with the advice to
    // start again with Reset: that doubt is let go. Any other add in doubt stays in the book: under its
    // order (settled when that order is loaded again), or a first add not looked up yet (a program
    // stopped while it was on its way), looked up at the next first add.
    for (const TDoubt& doubt : Doubts().About({{QStringLiteral("order"), 0}}, DoubtMember()))
        if (doubt.Request == QStringLiteral("AddOrderItem") && doubt.Carried.value(QStringLiteral("told")).toBool())
            Doubts().Settle(doubt.Id);
    fHotPaymentTypeId = NoHotPaymentTypeId;   // directly: no OnHotPaymentTypeChanged
    fLastShowIdOfTableTicketTypesOnly = 0;
    fLastRankIdOfTableTicketTypesOnly = 0;
    fLastVisitorIdOfTableTicketTypesOnly = 0;

    // The full reset, which also drops what the session loaded. The current show start goes back
    // 2400 months, i.e. 200 years before now.
    if (ResetAlsoPreInits) {
        uCommon::CurrentShowId = 0;
        uCommon::CurrentShowTitle.clear();
        uCommon::CurrentShowStart = TClock::Now().addMonths(-2400);
        uCommon::CurrentShowLocation.clear();
        // The taken and not-taken counters are left as they are.
        uCommon::CurrentOrderTicketCount = 0;
        uCommon::CurrentOrderProductCount = 0;
        uCommon::CurrentOrderHorecaProductCount = 0;
        uCommon::CurrentOrderWasBookedBackTicketCount = 0;
        uCommon::CurrentOrderWasBookedBackProductCount = 0;
        uCommon::CurrentOrderWasBookedBackHorecaProductCount = 0;
        uCommon::CurrentOrderBookedBackedTicketCount = 0;
        uCommon::CurrentOrderBookedBackedProductCount = 0;
        uCommon::CurrentOrderBookedBackedHorecaProductCount = 0;
        uCommon::CurrentOrderWasRebookedBackTicketCount = 0;
        uCommon::CurrentOrderWasRebookedBackProductCount = 0;
        // Member, tillora, account, preload, roles, products and barcode tables are closed here,
        // and the barcode prefix filter is switched off.
        UserIsLoggedOn = false;
        for (MemTable* t : {static_cast<MemTable*>(TableMember), TableTilloras, static_cast<MemTable*>(TableAccount),
                            static_cast<MemTable*>(TablePreload), TableRoles, TableProducts, TableBarcodePreChars})
            t->Close();
        TableBarcodePreChars->SetFiltered(false);
        for (MemTable* t : {TableGenres, TableLocation, TablePaymentTypes, TableVisitorChar, TableTimeSlots,
                            qryGetPassProductsInCart, TablePassProducts})
            t->Close();
        LastCommitedOrderId = 0;
    }

    // Order information is cleared on every reset, between the session part and the capacity part;
    // a rebook reset is passed through.
    OrderRemoveAllOrderInfo(isRebookReset);

    // With the capacity and ticket flag, those tables are closed. Otherwise only the ticket types
    // that loaded promotional codes brought are removed, and this must run before TablePromoCodes
    // is closed further down.
    if (ClearCapacityAndTicketInfo) {
        for (MemTable* t : {TableCapacitiesAvailable, TableTicketTypes, TableTicketCategories, TableRanks,
                            TableSections})
            t->Close();
    } else if (HasRow(TablePromoCodes)) {
        // The ticket types that promotional codes brought go with the codes.
        TableTicketTypes->DisableControls();
        // An exception is logged and the loop stops, but EnableControls still runs below, so the
        // ticket-type table is never left with its controls disabled.
        try {
            static const QRegularExpression separators(QStringLiteral("[,;]"));
            uDataHelper::OperateDataSetRow(*TablePromoCodes, [&] {
                QString ids = TablePromoCodes->FieldByName(QStringLiteral("TicketIds")).AsString();
                // TicketIds such as "[12,15;20]" loses its brackets and is split on commas and
                // semicolons into 12, 15 and 20; a part that is not a number is skipped.
                ids.remove(u'[').remove(u']');
                for (const QString& part : ids.split(separators)) {
                    bool ok = false;
                    const int id = part.trimmed().toInt(&ok);
                    // Locate makes the found ticket type current, and Delete removes that row; an
                    // id that is not in the table changes nothing.
                    if (ok && TableTicketTypes->Locate(QStringLiteral("TicketTypeId"), id))
                        TableTicketTypes->Delete();
                }
            });
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("ResetTillora: ") + QString::fromUtf8(e.what()), TLogType::Error);
        }
        TableTicketTypes->EnableControls();
    }

    for (MemTable* t : {static_cast<MemTable*>(RestShowStatus), static_cast<MemTable*>(ReqVisitor), TablePromoCodes,
                        TableScanStatus})
        t->Close();
    // The payment-type filter is switched back on, so the next sale starts with the filtered list.
    TablePaymentTypes->SetFiltered(true);
    for (MemTable* t : {TableCapacityGroups, static_cast<MemTable*>(TableTicketTypesOnly),
                        static_cast<MemTable*>(TableGetOrderPaymentTypes), static_cast<MemTable*>(ReqVisitorHistory),
                        TableOrderPaymenttypesDone, tblHorecaTablesInOrder})
        t->Close();

    // A rebook reset keeps the rebook lines and the loaded visitor with its wallets and passes.
    if (!isRebookReset) {
        CloseRebookIfAny();
        TableVisitor->Close();
        TableVisitorWallets->Close();
        TableVisitorPasses->Close();
    }
}

// ------------------------------------------------------------------------------------- session

bool TdmMain::IsInRole(TRolls Roll)
{
    // Without a roles row no role is granted; otherwise the enum's name is looked up in "Rol",
    // ignoring case.
    if (!HasRow(TableRoles))
        return false;
    TLocateOptions options;
    options.CaseInsensitive = true;
    return TableRoles->Locate(QStringLiteral("Rol"), EnumName(Roll), options);
}

bool TdmMain::PaymenTypeIsOfWalletType(int PaymentTypeId)
{
    // Wallet payment types count only when the member has the HasZelkopay flag.
    if (!MemberFlag(TableMember, QStringLiteral("HasZelkopay")))
        return false;
    return TablePaytypesWallet->Locate(QStringLiteral("paymentTypeId"), PaymentTypeId);
}

bool TdmMain::PaymentIsInFutureType(int id)
{
    return id == uCommon::RESERVATION_ID || id == uCommon::WAITINGLIST_ID;
}

void TdmMain::SetHotPaymentTypeId(int value)
{
    // Setting the same value returns early, so the change handlers run only on a real change.
    if (value == fHotPaymentTypeId)
        return;
    fHotPaymentTypeId = value;
    // A reservation carries no payments.
    if (value == uCommon::RESERVATION_ID && TableOrderPaymentTypes->Active())
        TableOrderPaymentTypes->EmptyDataSet();
    // A reservation's (or waiting list's) row pays nothing: a payment chosen now takes its place, so the
    // pay key pays (a row left from a reservation whose commit went unanswered would reserve again).
    bool replaced = false;
    // For a value that is neither reservation nor waiting list, rows of those two types are
    // removed: rows [cash, reservation] become [cash] and set replaced.
    if (!PaymentIsInFutureType(value) && HasRow(TableOrderPaymentTypes)) {
        uDataHelper::OperateDataSet(*TableOrderPaymentTypes, [this, &replaced] {
            TableOrderPaymentTypes->First();
            // After a Delete the loop does not call Next, so the row that takes the deleted one's
            // place is checked too.
            while (!TableOrderPaymentTypes->Eof()) {
                if (PaymentIsInFutureType(TableOrderPaymentTypes->Current().AsInteger(QStringLiteral("PaymentTypeId")))) {
                    TableOrderPaymentTypes->Delete();
                    replaced = true;
                } else {
                    TableOrderPaymentTypes->Next();
                }
            }
        });
    }
    // Runs on every change, whether or not a row was removed.
    if (OnHotPaymentTypeChanged)
        OnHotPaymentTypeChanged();
    // The order panel shows the payment rows: one that went must leave the screen too.
    if (replaced && OnPaymentRowsReplaced)
        OnPaymentRowsReplaced();
}

bool TdmMain::IsRebookActive() const
{
    return HasRow(vtRebook);
}

void TdmMain::CloseRebookIfAny()
{
    // The rebook sum is zeroed before the rebook lines are closed.
    CurrentSumRebookOrderDetails = Currency();
    // An order made of the rebook lines alone goes with them.
    if (vtRebook->Active() && vtRebook->RecordCount() == TableOrderDetails->RecordCount()) {
        TableOrderDetails->Close();
        TableOrderDetails->Open();
    }
    vtRebook->Close();
}

bool TdmMain::VisitorIsLoaded() const
{
    return HasRow(TableVisitor);
}

// ------------------------------------------------------------------------ table behaviour

bool TdmMain::TablePaymentTypesFilterRecord(const TRecordView& row) const
{
    // A payment type that is not in the current till is hidden, even with a visitor loaded.
    if (!row.AsBoolean(QStringLiteral("isInCurrentKassa")))
        return false;
    if (VisitorIsLoaded())
        return true;
    // Without a visitor the types that need one (reservation, waiting list, several types, ...) are hidden.
    const int id = row.AsInteger(QStringLiteral("id"));
    // Without a visitor, ids 0, 4, the multiple-types id, the reservation id and the waiting-list
    // id are hidden.
    return id != 0 && id != uCommon::MULTIPLE_PAYMENTTYPES_ID && id != uCommon::RESERVATION_ID
           && id != uCommon::WAITINGLIST_ID && id != 4;
}

bool TdmMain::TableTicketTypesFilterRecord(const TRecordView& row) const
{
    // Nothing is filtered when the member has no ticket categories or no category row is loaded.
    if (!MemberFlag(TableMember, QStringLiteral("HasTicketCategories"))
        || !HasRow(TableTicketCategories))
        return true;
    const int prio = row.AsInteger(QStringLiteral("Prio"));
    // Types with Prio 2 or 4 show in every category.
    if (prio == 2 || prio == 4)
        return true;
    // The current category's Id must stand as a whole word in the type's id list: category 3 shows
    // a type with "1,3" but not one with "13".
    return ExistWholeWordInString(row.AsString(QStringLiteral("TicketTypeCategoryIds")),
                                  TableTicketCategories->Current().AsString(QStringLiteral("Id")));
}

void TdmMain::TableOrderPaymentTypesBeforePost(MemTable& table)
{
    if (!table.Active())
        return;
    // A new row without an Id gets one more than the largest Id present: Ids 1, 2 and 5 give 6,
    // and an empty table gives 1.
    if (table.State() == TDataSetState::dsInsert && table.FieldByName(QStringLiteral("Id")).IsNull()) {
        int maxId = 0;
        for (int i = 0; i < table.RecordCount(); ++i)
            maxId = std::max(maxId, table.Record(i).AsInteger(QStringLiteral("Id")));
        table.FieldByName(QStringLiteral("Id")).SetAsInteger(maxId + 1);
    }
    const int paymentTypeId = table.FieldByName(QStringLiteral("PaymentTypeId")).AsInteger();
    const int cardCinemaType = MemberInt(TableMember, QStringLiteral("CardCinemaPaymentTypeId"));
    // A configured card type of 0 matches no payment, so then only wallet types are capped.
    const bool cardCinema = cardCinemaType != 0 && cardCinemaType == paymentTypeId;
    // Only card or wallet payments that carry an external reference are checked against the
    // balance.
    if (!cardCinema && !PaymenTypeIsOfWalletType(paymentTypeId))
        return;
    if (table.FieldByName(QStringLiteral("ExternalRef1")).AsString().isEmpty())
        return;
    // A charged payment is what the card was charged, whatever the card holds now.
    if (table.FieldByName(QStringLiteral("ExtenalIsComplete")).AsBoolean())
        return;
    const Currency balance = table.FieldByName(QStringLiteral("CardCurrentBalance")).AsCurrency();
    TField amount = table.FieldByName(QStringLiteral("Amount"));
    // An amount of 25.00 against a balance of 18.50 becomes 18.50, and the error callback gets the
    // message; the post itself goes on.
    if (amount.AsCurrency() > balance) {
        amount.SetAsCurrency(balance);
        if (OnOrderPaymentAddedError)
            OnOrderPaymentAddedError(kCardBalanceTooLow);
    }
}

void TdmMain::TableOrderPaymentTypesAfterPost(MemTable&)
{
    // The handler runs after every successful post to the payment rows.
    if (OnOrderPaymentAdded)
        OnOrderPaymentAdded();
}

QString TdmMain::TableOrderPaymentTypesCardCurrentBalanceGetText(const TRecordView& row)
{
    // Two decimals with the program's decimal and thousand separators, then the currency symbol
    // placed according to the program's currency format.
    const TFormatSettings& fs = Helpers::ProgramFormatSettings();
    const Currency value = row.AsCurrency(QStringLiteral("CardCurrentBalance"));
    const QString number = value.ToGrouped(2, fs.DecimalSeparator, fs.ThousandSeparator);
    return Helpers::AddCurrencySymbol(number, fs.CurrencyString, fs.CurrencyFormat);
}

QString TdmMain::TableGenresnameGetText(const TRecordView& row)
{
    // Ampersands are doubled because Qt labels and buttons treat a single & as a shortcut marker:
    // "Rock & Roll" is shown with its ampersand.
    return row.AsString(QStringLiteral("name")).replace(u'&', QStringLiteral("&&"));
}

QString TdmMain::OrderDetailGroupingTitle(const QString& showTitle, const QDateTime& start)
{
    // An invalid start is shown as the empty-field date, so the title always gets a moment text.
    return showTitle + QStringLiteral(" / ")
           + Helpers::ShowMomentText(DateTimeOrZero(start));
}

bool TdmMain::PassIsExpired(const TRecordView& row)
{
    const bool noExpirationDate = row.AsBoolean(QStringLiteral("noExpirationDate"));
    const QDateTime validTo = DateTimeOrZero(row.AsDateTime(QStringLiteral("validTo")));
    // A pass with an end date is expired once the current time is past validTo; a pass with
    // pasStatus 0 is expired in every case.
    return (!noExpirationDate && TClock::Now() > validTo) || row.AsInteger(QStringLiteral("pasStatus")) == 0;
}

QString TdmMain::PassDisplayText(const TRecordView& row)
{
    const QString title = row.AsString(QStringLiteral("title"));
    // The end date is shown for expired passes and for passes that have one: an unlimited pass
    // with pasStatus 0 and no validTo reads "title tot 30-12-1899".
    if (PassIsExpired(row) || !row.AsBoolean(QStringLiteral("noExpirationDate"))) {
        // The program's short date format (Dutch "d-m-yyyy"), as the grids show dates.
        const QDate end = DateTimeOrZero(row.AsDateTime(QStringLiteral("validTo"))).date();
        return QStringLiteral("%1 tot %2").arg(title, end.toString(QStringLiteral("d-M-yyyy")));
    }
    return QStringLiteral("%1 [onbeperkt]").arg(title);
}

// ------------------------------------------------------------------------------- local SQL

bool TdmMain::RefreshOrderDetailsGrouped()
{
    // Lines of one show stay together: each line carries the newest line id of its show. Rebook lines
    // (DefaultSortOrder -1) come last; a line without a sort order counts as 0. A product discount
    // stands right under the line it belongs to, sorted as that line, whatever its own sort order.
    static const QString sql = QStringLiteral(
        "select od.OrderItemId, od.ShowTitle, od.ShowDateTimeStart, od.RankName, od.TicketTypeName, od.SalePrice,"
        " od.BookedBackIn, od.IsProduct, od.IsShopProduct, od.RoommapRow, od.RoommapSeat, od.RoommapSection,"
        " od.HasRoommap, od.ExtraInfo, od.PriceIsEditable, od.ExternalType, od.ExternalRef1, od.ExternalRef2,"
        " od.ShowId, od.Location, od.OrderDetailGroupingTitle, od.Barcode, od.TicketScanStatus, od.IsChecked,"
        " od.Count, od.TicketTaken, od.TicketTypeId, od.RankId, od.OrderItemRebookOrderId, od.IsRebook"
        " from OrderDetails od"
        " join (select ShowId, max(OrderItemId) as MaxOrderItemId from OrderDetails group by ShowId) aa"
        " on aa.ShowId is od.ShowId"
        " left join OrderDetails deal on ifnull(od.discountedDealId, 0) > 0"
        " and deal.OrderItemId = od.discountedDealId and deal.OrderItemId <> od.OrderItemId"
        " and deal.ShowId is od.ShowId"
        " order by ifnull(case when deal.OrderItemId is null then od.DefaultSortOrder else deal.DefaultSortOrder end, 0) desc,"
        " aa.MaxOrderItemId desc, ifnull(deal.OrderItemId, od.OrderItemId) desc,"
        " case when deal.OrderItemId is null then 0 else 1 end, od.OrderItemId desc");
    // The join uses "is" rather than "=", so lines without a show (null ShowId) still join their
    // own group. The view is closed first so the result replaces the old rows; on failure the
    // error is logged and false returned.
    vqOrderDetailsGrouped->Close();
    QString error;
    if (!FDConnSqLite->Query(sql, {}, *vqOrderDetailsGrouped, &error)) {
        WriteLog(QStringLiteral("vqOrderDetailsGrouped: ") + error, TLogType::Error);
        return false;
    }
    return true;
}

bool TdmMain::RefreshTicketTypesTotals(int ShowId, int RankId)
{
    static const QString sql = QStringLiteral(
        "select tt.TicketTypeId, tt.SalePrice, tt.Name, tt.Prio, tt.SortOrder,"
        " ifnull((select sum(od.Count) from TableOrderDetails od"
        "         where od.TicketTypeId = tt.TicketTypeId and od.ShowId = :SHOWID"
        "           and (od.RankId = :RANKID or tt.Prio = 2) and tt.Prio <= 2), 0) as DetailCount"
        " from TableTicketTypes tt order by tt.SortOrder");
    // DetailCount sums Count over the order lines of that type at the show, on the given rank
    // unless the type has Prio 2; types with Prio above 2 always get 0. Two Prio 1 lines with
    // Count 2 and 1 at show 7, rank 3 give 3.
    FDQueryTicketTypesTotals->Close();
    QString error;
    if (!FDConnSqLite->Query(sql, {{QStringLiteral("SHOWID"), ShowId}, {QStringLiteral("RANKID"), RankId}},
                             *FDQueryTicketTypesTotals, &error)) {
        WriteLog(QStringLiteral("FDQueryTicketTypesTotals: ") + error, TLogType::Error);
        return false;
    }
    return true;
}

bool TdmMain::GetCurrentCapacityGroupNames()
{
    static const QString sql = QStringLiteral(
        "select distinct cg.CapacityGroupId as Id, cg.capacityGroupname as Name from TableCapacitiesAvailable cg");
    // Both tables have their controls disabled during the query and re-enabled before the result
    // is checked, so a failure never leaves them disabled.
    TableCapacitiesAvailable->DisableControls();
    QryCapgroupNamesInLoadedShow->DisableControls();
    QryCapgroupNamesInLoadedShow->Close();
    QString error;
    const bool ok = FDConnSqLite->Query(sql, {}, *QryCapgroupNamesInLoadedShow, &error);
    QryCapgroupNamesInLoadedShow->EnableControls();
    TableCapacitiesAvailable->EnableControls();
    if (!ok)
        WriteLog(QStringLiteral("QryCapgroupNamesInLoadedShow: ") + error, TLogType::Error);
    return ok;
}
