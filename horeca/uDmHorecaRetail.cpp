/*
 * The shop and table-booking data module: it builds in-memory tables for shop categories,
 * products, discounts, areas, shows and table bookings, fills them from REST answers through
 * adapters, and runs local SQL queries over them. Products arrive in one answer on
 * TableShopDataset, which three adapters spread over categories, products and discounts, after
 * which the grid's copy is rebuilt between StartBindProductShadow and EndBindProductShadow, called
 * as a pair. Booking saves are declared to the doubt book, so a save whose answer was lost can be
 * checked: the booking ids listed before the save are kept, and SavedBooking matches a later
 * listing against what was sent.
 */
#include "horeca/uDmHorecaRetail.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/JsonWriter.h"
#include "core/MessageBus.h"
#include "core/uDmMain.h"
#include "horeca/ShopAnswer.h"
#include "programme/uDmShows.h"
#include "ui/MemTableModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <map>

#include <QPointer>

// The live module: set by the constructor, and cleared by the destructor only while it still
// points at that instance.
TdmHorecaAndRetail* dmHorecaAndRetail = nullptr;
// The ticket type the grid's copy stood on before it was last closed; EndBindProductShadow goes
// back to it, and 0 sends it to the first row instead.
int ProductsShadowticketTypeId = 0;

namespace {

using K = TFieldKind;

// One field to add: its name, its kind and its size, left 0 for kinds that take none.
struct TF
{
    const char* Name;
    TFieldKind Kind;
    int Size = 0;
};

// Fields are added in list order, and that order is the table's column order.
void AddFields(MemTable* table, const std::initializer_list<TF>& fields)
{
    for (const TF& f : fields)
        table->AddField(QString::fromLatin1(f.Name), f.Kind, f.Size);
}

// Returns the definition by reference, so label, width, visibility and default can be set in
// place.
TFieldDef& Def(MemTable* table, const char* name)
{
    return table->FieldDef(table->FieldIndex(QString::fromLatin1(name)));
}

// "Bes: 5" for a limited product, nothing for an unlimited one (the grid's capacity column).
void AddFormattedCapacity(MemTable* table)
{
    // The indices of capacityIsUnlimited and capacity are taken now and captured, so both fields
    // must already exist when this is called. That is why the grid's copy adds its fields in two
    // steps around this call. Example: capacityIsUnlimited false and capacity 5 give "Bes: 5".
    TFieldDef& def = table->AddField(QStringLiteral("FormattedCapacity"), K::String, 50);
    def.Source = TFieldSource::Calculated;
    const int unlimited = table->FieldIndex(QStringLiteral("capacityIsUnlimited"));
    const int capacity = table->FieldIndex(QStringLiteral("capacity"));
    def.Calc = [unlimited, capacity](const TRecordView& row) -> QVariant {
        if (row.Value(unlimited).toBool())
            return QString();
        return QStringLiteral("Bes: ") + row.Value(capacity).toString().trimmed();
    };
}

MemTable* NewTable(QObject* owner, const char* name)
{
    // The table is created with the module as its owner; the object name lets it be found by name.
    auto* table = new MemTable(owner);
    table->setObjectName(QString::fromLatin1(name));
    return table;
}

// A REST table tied to one resource and method on the given client; `root` names the element its
// own adapter reads from the answer.
TZKRestFDMemTable* NewRestTable(QObject* owner, const char* name, const char* resource, TRESTRequestMethod method,
                                TRESTClient* client, const char* root)
{
    auto* table = new TZKRestFDMemTable(owner);
    table->setObjectName(QString::fromLatin1(name));
    table->RestRequest()->Resource = QString::fromLatin1(resource);
    table->RestRequest()->Method = method;
    table->RestRequest()->SetClient(client);
    table->RestResponseDataSetAdapter()->RootElement = QString::fromLatin1(root);
    return table;
}

// An adapter that copies element `root` of the source table's answer into `target`. The adapters
// made with autoUpdate false are updated by this module itself, through UpdateDataSet, after each
// answer.
TZKRESTResponseDataSetAdapter* NewAdapter(QObject* owner, const char* name, TZKRestFDMemTable* source, MemTable* target,
                                          const char* root, bool autoUpdate)
{
    auto* adapter = new TZKRESTResponseDataSetAdapter(owner);
    adapter->setObjectName(QString::fromLatin1(name));
    adapter->RootElement = QString::fromLatin1(root);
    adapter->AutoUpdate = autoUpdate;
    adapter->SetDataset(target);
    adapter->SetZKRestFDMemTable(source);
    return adapter;
}

QString Quoted(const QString& text)
{
    // Makes an SQL string literal, doubling each single quote: it's becomes 'it''s'.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The guest label of one booking row: "Organisation, infix lastname", either part alone, or nothing.
const char* const kGuestLabelSql =
    "case when trim(ifnull(Organisation, '')) <> '' then"
    "   case when trim(ifnull(Infix, '') || ' ' || ifnull(LastName, '')) <> ''"
    "     then trim(Organisation) || ', ' || trim(ifnull(Infix, '') || ' ' || ifnull(LastName, ''))"
    "     else trim(Organisation) end"
    " else trim(ifnull(Infix, '') || ' ' || ifnull(LastName, '')) end";

} // namespace

bool TProductSearch::Matches(const QString& name, const QString& barcode) const
{
    // Each word must occur in the name or in the barcode, in any case, as a literal substring.
    // Words "cola" and "zero" match the name "Cola Zero" but not "Cola". With no words every row
    // matches.
    for (const QString& w : Words)
        if (!name.contains(w, Qt::CaseInsensitive) && !barcode.contains(w, Qt::CaseInsensitive))
            return false;
    return true;
}

TdmHorecaAndRetail::TdmHorecaAndRetail(QObject* owner, TRESTClient* client) : TdmBase(owner)
{
    setObjectName(QStringLiteral("dmHorecaAndRetail"));
    // Without a client given, the main module's client is used when the main module exists.
    if (!client && dmMain)
        client = dmMain->RESTClientMain;
    // The tables must exist before CreateQueries, which registers them for the local SQL.
    CreateTables(client);
    CreateQueries();
    Loaded();
    fdmShowsHoreca = new TdmShows(this, client);
    fdmShowsHoreca->setObjectName(QStringLiteral("fdmShowsHoreca"));
    // The global is set last, once every table, query and the shows module are made.
    dmHorecaAndRetail = this;
}

TdmHorecaAndRetail::~TdmHorecaAndRetail()
{
    if (dmHorecaAndRetail == this)
        dmHorecaAndRetail = nullptr;
    // Unregisters the three tables CreateQueries registered, so the local SQL no longer points at
    // them once the module is gone.
    if (TLocalSql* sql = Sql()) {
        for (const char* name : {"TableShopProducts", "TableShopDiscounts", "TableHorecaTableTransactions"})
            sql->UnregisterTable(QString::fromLatin1(name));
    }
}

void TdmHorecaAndRetail::DataModuleCreate()
{
    // The base switched the adapters off with the tables; these are used from here on.
    for (TZKRESTResponseDataSetAdapter* a : {dsaShopCategories, dsShopProducts, dsShopDiscounts, dsShopProductsUpdater,
                                             dsShopAreas})
        a->Active = true;
    // No hot discount is active on a fresh module.
    fHotDiscountTypeId = 0;
    fHotDiscountName.clear();
    fHotDiscountPercentage = 0;
    fHotDiscountIsOnOrderPercentage = false;
    // Registers how a lost SaveHorecaTable is looked up in the main doubt book.
    DeclareSave(TDoubtBook::Main());
}

TDoubtSubject TdmHorecaAndRetail::BookingSubject(const TSaveHorecaTable& booking)
{
    // A new booking is about every new booking of this desk: after a lost one the next is looked up
    // first, whatever guest or table it is for by then. An edit is about its own booking.
    return TDoubtSubject::Of(QJsonObject{
        {QStringLiteral("booking"), booking.Id > 0 ? QJsonValue(booking.Id) : QJsonValue(QStringLiteral("nieuw"))}});
}

QJsonObject TdmHorecaAndRetail::BookingsBefore(const QSet<int>& ids)
{
    // Stores the ids under "bookings", the form the look-up in DeclareSave reads back with
    // BeforeIds(doubt.Before, "bookings").
    return TDoubtBook::BeforeIds(QStringLiteral("bookings"), ids);
}

void TdmHorecaAndRetail::DeclareSave(TDoubtBook& book)
{
    // The look-up may run after the module is gone; the guarded pointer turns that case into
    // NotKnown.
    QPointer<TdmHorecaAndRetail> self(this);
    TRequestDeclaration d;
    d.Request = QStringLiteral("SaveHorecaTable");
    d.Judgement = QStringLiteral("the booking's order named");
    // The carried body must parse back into a save and the set of bookings before it must be
    // readable, else nothing can be told and the answer is NotKnown.
    d.LookUp = [self](const TDoubt& doubt, std::function<void(const TLookUpFind&)> found) {
        const std::optional<TSaveHorecaTable> sent = SaveHorecaTableFromJson(doubt.Carried);
        const std::optional<QSet<int>> known = TDoubtBook::BeforeIds(doubt.Before, QStringLiteral("bookings"));
        if (!self || !sent || !known) {
            found(TLookUpFind{TLookUpFound::NotKnown, {}, {}, {}});
            return;
        }
        self->LookUpSavedBooking(*sent, *known, [found, sent = *sent](std::optional<THorecaFoundBooking> booking) {
            TLookUpFind find;
            // No answer from SavedBooking is NotKnown; a found booking with an order above 0 is
            // Done; any other found booking, such as the default-built one SavedBooking returns
            // when nothing matches, is NotDone.
            find.Found = !booking ? TLookUpFound::NotKnown : booking->OrderId > 0 ? TLookUpFound::Done : TLookUpFound::NotDone;
            if (booking && booking->OrderId > 0) {
                // Done reports the booking id and its order, so the caller can go on with them.
                find.What = QJsonObject{{QStringLiteral("Id"), booking->BookingId},
                                        {QStringLiteral("TransactionId"), booking->OrderId}};
                find.Named = booking->Named();
            } else if (booking) {
                // NotDone is named after what was sent, since the back end holds nothing to name
                // it by.
                find.Named = NamedLostSave(sent);
            }
            found(find);
        });
    };
    // Two bodies are the same save only when both parse and SameBooking holds; an unreadable body
    // is never the same.
    d.Same = [](const QJsonObject& lost, const QJsonObject& now) {
        const std::optional<TSaveHorecaTable> a = SaveHorecaTableFromJson(lost), b = SaveHorecaTableFromJson(now);
        return a && b && SameBooking(*a, *b);
    };
    book.Declare(std::move(d));
}

TLocalSql* TdmHorecaAndRetail::Sql() const
{
    // The main module's SQLite connection; null while there is no main module, which callers
    // check.
    return dmMain ? dmMain->FDConnSqLite : nullptr;
}

void TdmHorecaAndRetail::CreateTables(TRESTClient* client)
{
    using M = TRESTRequestMethod;
    // The REST tables come first: the adapters made at the end read their answers.
    TableShopDataset = NewRestTable(this, "TableShopDataset", "GetShopProducts", M::rmGET, client, "shopCategories");
    TableGetHardcopy = NewRestTable(this, "TableGetHardcopy", "GetHorecaHardcopy", M::rmGET, client, "");
    // The orderId header and the includedOrderDetails body parameter are made here;
    // GetHorecaRetailPrint finds them by name and fills them for each call.
    TableGetHardcopy->RestRequestParams().AddHeader(QStringLiteral("orderId"), QStringLiteral("0"));
    TableGetHardcopy->RestRequestParams().AddBody(QStringLiteral("includedOrderDetails"));
    TableGetHardcopy->AddField(QStringLiteral("ClientPrintLine"), K::Memo);
    TableHorecaTableTransactions = NewRestTable(this, "TableHorecaTableTransactions", "GetHorecaTableTransactions",
                                                M::rmGET, client, "horecaTableTransactions");
    // LoadHorecaTableTransactions overwrites this value with "True" or "False" on each call.
    TableHorecaTableTransactions->RestRequestParams().AddHeader(QStringLiteral("IncludeTablesAndArea"),
                                                                QStringLiteral("true"));
    TableSaveHorecaTable = NewRestTable(this, "TableSaveHorecaTable", "SaveHorecaTable", M::rmPOST, client, "");
    // The body parameter is filled by SetSaveHorecaTableInfo before each save.
    TableSaveHorecaTable->RestRequestParams().AddBody(QStringLiteral("SaveHorecaTableInfo"));
    AddFields(TableSaveHorecaTable, {{"orderId", K::Integer}, {"visitorId", K::Integer}});
    // The answer counts as confirmed only under the rule of SaveHorecaTableWords.
    TableSaveHorecaTable->SetExchangeWords(SaveHorecaTableWords());
    // A separate table on the same resource, without tables and areas and with no root element, so
    // the look-ups read the raw answer and leave the bookings table the dialogs show untouched.
    TableLookUpHorecaBookings = NewRestTable(this, "TableLookUpHorecaBookings", "GetHorecaTableTransactions", M::rmGET,
                                             client, "");
    TableLookUpHorecaBookings->RestRequestParams().AddHeader(QStringLiteral("IncludeTablesAndArea"),
                                                             QStringLiteral("False"));

    TableShopCategories = NewTable(this, "TableShopCategories");
    AddFields(TableShopCategories, {{"Id", K::Integer}, {"name", K::String, 50}, {"sortOrder", K::Integer}});
    // Sorted on sortOrder, so the "Geen categorie" entry LoadShopProducts adds with -1 comes
    // before every category with a sortOrder of 0 or more.
    TableShopCategories->SetIndexFieldNames(QStringLiteral("sortOrder"));

    TableShopProducts = NewTable(this, "TableShopProducts");
    ShopAnswer::AddShopProductFields(TableShopProducts);
    AddFields(TableShopProducts, {{"categoryName", K::String, 100}, {"variablePriceAsBookPrice", K::Boolean},
                                  {"HorecaRetailViewType", K::Integer}});
    // A product row without a categoryId gets 0.
    Def(TableShopProducts, "categoryId").DefaultValue = 0;
    Def(TableShopProducts, "HorecaRetailViewType").Visible = false;
    AddFormattedCapacity(TableShopProducts);

    TableShopDiscounts = NewTable(this, "TableShopDiscounts");
    ShopAnswer::AddShopProductFields(TableShopDiscounts);
    TableShopDiscounts->SetIndexFieldNames(QStringLiteral("sortOrder"));

    // The grid's copy holds only what the grid shows and filters on, in the grid's column order.
    TableShopProductsShadow = NewTable(this, "TableShopProductsShadow");
    AddFields(TableShopProductsShadow, {{"ticketTypeId", K::Integer}, {"Name", K::String, 50},
                                        {"barcode", K::String, 100}, {"capacityIsUnlimited", K::Boolean},
                                        {"capacity", K::Integer}});
    AddFormattedCapacity(TableShopProductsShadow);
    AddFields(TableShopProductsShadow, {{"salePrice", K::Currency}, {"HorecaRetailViewType", K::Integer}});
    {
        MemTable* t = TableShopProductsShadow;
        // The id column stays in the grid at width 1. The widths use integer division: 150 / 7 is
        // 21 and 100 / 7 is 14.
        Def(t, "ticketTypeId").DisplayWidth = 1;
        Def(t, "Name").DisplayLabel = QStringLiteral("Naam");
        Def(t, "Name").DisplayWidth = 150 / 7;
        Def(t, "barcode").DisplayLabel = QStringLiteral("Barcode");
        Def(t, "barcode").DisplayWidth = 150 / 7;
        Def(t, "FormattedCapacity").DisplayLabel = QStringLiteral("Capaciteit");
        Def(t, "FormattedCapacity").DisplayWidth = 100 / 7;
        Def(t, "salePrice").DisplayLabel = QStringLiteral("Prijs");
        for (const char* hidden : {"capacityIsUnlimited", "capacity", "HorecaRetailViewType"})
            Def(t, hidden).Visible = false;
        // The visible columns in the grid's order: ticketTypeId, Name, barcode, FormattedCapacity, salePrice.
        t->SetIndexFieldNames(QStringLiteral("ticketTypeId"));
        // The record filter lets through only rows whose HorecaRetailViewType is 0 or 2. It is
        // separate from the text filter, so ClearProductFilter leaves it in force.
        const int viewType = t->FieldIndex(QStringLiteral("HorecaRetailViewType"));
        t->SetRecordFilter([viewType](const TRecordView& row) {
            const int v = row.Value(viewType).toInt();
            return v == 0 || v == 2;
        });
    }

    TableShows = NewTable(this, "TableShows");
    AddFields(TableShows, {{"Id", K::Integer}, {"DateTimeStart", K::DateTime}, {"Title", K::String, 250}});
    {
        // A calculated label: the formatted start time followed by the title. A row without a
        // start time, such as the "Standaard" row LoadShows appends, shows its title alone.
        TFieldDef& def = TableShows->AddField(QStringLiteral("DateTimeStartTitle"), K::String, 200);
        def.Source = TFieldSource::Calculated;
        const int start = TableShows->FieldIndex(QStringLiteral("DateTimeStart"));
        const int title = TableShows->FieldIndex(QStringLiteral("Title"));
        def.Calc = [start, title](const TRecordView& row) -> QVariant {
            const QVariant when = row.Value(start);
            if (when.isNull() || !when.isValid())
                return row.Value(title).toString();
            return TGridFormat::FormatDateTime(QStringLiteral("ddd d-m-yy t "), when.toDateTime())
                   + row.Value(title).toString();
        };
        TableShows->SetIndexFieldNames(QStringLiteral("DateTimeStart"));
    }

    // One row per table and booking. A row with Id 0 is a free table, which QryHorecaTableCount
    // counts as no booking.
    AddFields(TableHorecaTableTransactions,
              {{"TableId", K::Integer}, {"TableName", K::String, 250}, {"Blocked", K::Boolean},
               {"HorecaAreaId", K::Integer}, {"SeatCountMax", K::Integer}, {"SortOrder", K::Integer},
               {"SeatCount", K::Integer}, {"TransactionId", K::Integer}, {"Memo", K::Memo},
               {"FirstName", K::String, 250}, {"Infix", K::String, 50}, {"LastName", K::String, 250},
               {"EmailAddress", K::String, 250}, {"Organisation", K::String, 250}, {"Id", K::Integer},
               {"visitorId", K::Integer}, {"AccountName", K::String, 250}, {"OrderTimeDateStamp", K::DateTime},
               {"TotalAmount", K::Currency}, {"AreaName", K::String, 250}});
    // Sorted on SortOrder, then TableId within one SortOrder.
    TableHorecaTableTransactions->SetIndexFieldNames(QStringLiteral("SortOrder;TableId"));

    TableShopAreas = NewTable(this, "TableShopAreas");
    AddFields(TableShopAreas, {{"Id", K::Integer}, {"Name", K::String, 250}, {"SortOrder", K::Integer},
                               {"TablesInUse", K::Integer}, {"TablesTotal", K::Integer}});
    {
        TFieldDef& def = TableShopAreas->AddField(QStringLiteral("NameLabel"), K::String, 250);
        def.Source = TFieldSource::Calculated;
        def.Calc = [](const TRecordView& row) -> QVariant {
            // Example: Name "Terras " with TablesTotal 8 and TablesInUse 3 gives "Terras / 5
            // vrij".
            const int free = row.AsInteger(QStringLiteral("TablesTotal")) - row.AsInteger(QStringLiteral("TablesInUse"));
            return QStringLiteral("%1 / %2 vrij").arg(row.AsString(QStringLiteral("Name")).trimmed()).arg(free);
        };
        TableShopAreas->SetIndexFieldNames(QStringLiteral("SortOrder"));
    }

    // Three adapters read their elements from the one products answer; the updater reads
    // "shopProducts" from the main module's AddOrderItem answer, with no source without a main
    // module.
    dsaShopCategories = NewAdapter(this, "dsaShopCategories", TableShopDataset, TableShopCategories, "shopCategories", false);
    dsShopProducts = NewAdapter(this, "dsShopProducts", TableShopDataset, TableShopProducts, "shopProduct", false);
    dsShopDiscounts = NewAdapter(this, "dsShopDiscounts", TableShopDataset, TableShopDiscounts, "shopDiscounts", false);
    dsShopProductsUpdater = NewAdapter(this, "dsShopProductsUpdater", dmMain ? dmMain->ReqAddOrderItem : nullptr,
                                       TableShopProducts, "shopProducts", false);
    // The areas adapter is the only one made with autoUpdate true, and it reads the bookings
    // answer, not the products answer.
    dsShopAreas = NewAdapter(this, "dsShopAreas", TableHorecaTableTransactions, TableShopAreas, "horecaAreas", true);
}

void TdmHorecaAndRetail::CreateQueries()
{
    // The tables are registered under their own names so the SQL text below can select from them.
    TLocalSql* sql = Sql();
    if (sql) {
        sql->RegisterTable(QStringLiteral("TableShopProducts"), TableShopProducts);
        sql->RegisterTable(QStringLiteral("TableShopDiscounts"), TableShopDiscounts);
        sql->RegisterTable(QStringLiteral("TableHorecaTableTransactions"), TableHorecaTableTransactions);
    }
    // Each query runs on the local connection, is owned by the module, and gets its result fields
    // declared in the order of its select list.
    auto query = [this, sql](const char* name, const QString& text, const std::initializer_list<TF>& fields) {
        auto* q = new TLocalSqlQuery(sql, this);
        q->setObjectName(QString::fromLatin1(name));
        q->SetSQL(text);
        AddFields(q, fields);
        return q;
    };

    // The products of one category, with :CategoryId bound by OpenShopTotals. DetailCount is the
    // sum of Count over the order lines of that ticket type, 0 when there are none.
    TableShopTotals = query(
        "TableShopTotals",
        QStringLiteral(
            "select p.ticketTypeId, p.salePrice, p.Name, p.categoryId, p.capacityIsUnlimited, p.capacity,"
            " p.productColumn, p.productRow,"
            " case when p.capacityIsUnlimited = 1 then '' else 'Bs: ' || ifnull(p.capacity, 0) end as FormattedCapacity,"
            " ifnull((select sum(od.Count) from TableOrderDetails od where od.TicketTypeId = p.ticketTypeId), 0)"
            " as DetailCount"
            " from TableShopProducts p where p.categoryId = :CategoryId"),
        {{"ticketTypeId", K::Integer}, {"salePrice", K::Currency}, {"Name", K::String, 50}, {"categoryId", K::Integer},
         {"capacityIsUnlimited", K::Boolean}, {"capacity", K::Integer}, {"productColumn", K::Integer},
         {"productRow", K::Integer}, {"FormattedCapacity", K::String, 250}, {"DetailCount", K::Integer}});

    // The guest labels are joined in the bookings' own row order, whatever order the grouping takes.
    QryHorecaTableCount = query(
        "QryHorecaTableCount",
        QStringLiteral(
            "with b as (select t.*, row_number() over () as RowNr from TableHorecaTableTransactions t"
            "           where t.HorecaAreaId <> 4)"
            " select TableId, SortOrder, TableName,"
            " sum(case Id when 0 then 0 else 1 end) as CountTransactions,"
            " sum(SeatCount) as TotalSeatCount, Blocked, SeatCountMax,"
            " (select group_concat(Label, '; ') from (select %1 as Label from b g"
            "    where g.TableId is b.TableId and g.SortOrder is b.SortOrder and g.TableName is b.TableName"
            "      and g.Blocked is b.Blocked and g.SeatCountMax is b.SeatCountMax order by g.RowNr)) as Name"
            " from b group by TableId, SortOrder, TableName, Blocked, SeatCountMax"
            " order by SortOrder, TableName")
            .arg(QString::fromLatin1(kGuestLabelSql)),
        {{"TableId", K::Integer}, {"SortOrder", K::Integer}, {"TableName", K::String, 250},
         {"CountTransactions", K::Integer}, {"TotalSeatCount", K::Integer}, {"Blocked", K::Boolean},
         {"SeatCountMax", K::Integer}, {"Name", K::String, 250}});

    // Only its result field is declared here; it is made without SQL text.
    QryOrderDiscountInOrderDetails = query("QryOrderDiscountInOrderDetails", QString(), {{"OrderItemId", K::Integer}});
    // The sale price total of the order lines whose ticket type is one of the shop products, 0.0
    // when there are none.
    qryShopProductTotalInOrderDetails = query(
        "qryShopProductTotalInOrderDetails",
        QStringLiteral("select ifnull(sum(tod.SalePrice), 0.0) as Total from TableOrderDetails as tod"
                       " where tod.TicketTypeId in (select tsp.tickettypeId from TableShopProducts tsp)"),
        {{"Total", K::Currency}});
    // The order item ids of the lines of :TicketTypeId that are marked as shop products; a null
    // isShopProduct counts as not a shop product.
    qryShopGetFreeOrderIdForProductDiscount = query(
        "qryShopGetFreeOrderIdForProductDiscount",
        QStringLiteral("select ifnull(tod.OrderItemId, 0) as OrderItemId from TableOrderDetails tod"
                       " where (tod.TicketTypeId = :TicketTypeId) and (ifNull(tod.isShopProduct, 0) = 1)"),
        {{"OrderItemId", K::Integer}});
}

// ---------------------------------------------------------------- products

void TdmHorecaAndRetail::LoadShopProducts(std::function<void()> callback)
{
    const std::initializer_list<MemTable*> tables = {TableShopCategories, TableShopProducts, TableShopDiscounts,
                                                     TableShopAreas};
    // The areas table gets its controls disabled and enabled around the load as well, although
    // this answer does not update it.
    for (MemTable* t : tables)
        t->DisableControls();
    // Closes the grid's copy now; the callback rebuilds it from the new products.
    StartBindProductShadow();
    TableShopDataset->RestRequestExecuteAsync(
        [this, callback = std::move(callback)](const TServerResult& result) {
            // An error answer leaves the shop as it was; the REST layer shows the error.
            if (!result.HasError()) {
                // Each adapter is updated on its own, so one element that fails is logged while
                // the others still take their data.
                for (TZKRESTResponseDataSetAdapter* a : {dsaShopCategories, dsShopProducts, dsShopDiscounts}) {
                    QString error;
                    if (!a->UpdateDataSet(&error))
                        WriteLog(QStringLiteral("GetShopProducts: ") + error, TLogType::Error);
                }
            }
            // Tables the adapters left closed are opened, so the pseudo category can be appended
            // and the grids bind to an open table.
            for (MemTable* t : {TableShopCategories, TableShopProducts, TableShopDiscounts})
                if (!t->Active())
                    t->Open();
            // The products without a category are offered under a pseudo category, always first.
            if (!TableShopCategories->Locate(QStringLiteral("Id"), -1))
                TableShopCategories->AppendRecord(
                    {{QStringLiteral("Id"), -1}, {QStringLiteral("name"), QStringLiteral("Geen categorie")},
                     {QStringLiteral("sortOrder"), -1}});
            TableShopCategories->First();
            EndBindProductShadow();
            for (MemTable* t : {TableShopDiscounts, TableShopProducts, TableShopCategories, TableShopAreas})
                t->EnableControls();
            // The callback runs before the products-loaded message is sent.
            if (callback)
                callback();
            TMsg::Send(THorecaProductsLoaded{});
        },
        true);
}

void TdmHorecaAndRetail::StartBindProductShadow()
{
    MemTable* t = TableShopProductsShadow;
    // The position is kept only when the copy has a row; otherwise the ticket type from before
    // stays.
    if (t->Active() && !t->IsEmpty())
        ProductsShadowticketTypeId = t->Current().AsInteger(QStringLiteral("ticketTypeId"));
    t->DisableControls();
    t->Close();
    // The filters go off while the copy is closed; EndBindProductShadow switches them on again
    // after the copy is made.
    t->SetFiltered(false);
}

void TdmHorecaAndRetail::EndBindProductShadow()
{
    MemTable* t = TableShopProductsShadow;
    // The copy is rebuilt only when StartBindProductShadow closed it, and controls are enabled
    // only when they were disabled, so a call without its start leaves the table as it is.
    if (!t->Active()) {
        t->Open();
        // The rows are copied from TableShopProducts when that is open; the view-type and text
        // filters then apply again.
        if (TableShopProducts->Active())
            t->CopyDataSet(*TableShopProducts);
        t->SetFiltered(true);
        // Example: a grid that stood on ticket type 42 is located back on 42 after the reload.
        if (ProductsShadowticketTypeId > 0)
            t->Locate(QStringLiteral("ticketTypeId"), ProductsShadowticketTypeId);
        else
            t->First();
    }
    if (t->ControlsDisabled())
        t->EnableControls();
}

void TdmHorecaAndRetail::GetProductsFromOrder()
{
    if (!dmMain)
        return;
    // An answer without the element (an error, or an add that moved no shop capacity) keeps the products.
    const QJsonDocument answer = dmMain->ReqAddOrderItem->RestResponse().JSONValue();
    // Only an answer object holding "shopProducts" updates the products.
    if (!answer.isObject() || !JsonHasMember(answer.object(), u"shopProducts"))
        return;
    TableShopProducts->DisableControls();
    StartBindProductShadow();
    QString error;
    // The updater writes the answer's products into TableShopProducts, and the grid's copy is then
    // rebuilt from it.
    if (!dsShopProductsUpdater->UpdateDataSet(&error))
        WriteLog(QStringLiteral("AddOrderItem shopProducts: ") + error, TLogType::Error);
    TableShopProducts->EnableControls();
    EndBindProductShadow();
}

TProductSearch TdmHorecaAndRetail::BuildProductFilter(const QString& text)
{
    TProductSearch search;
    QStringList terms;
    // The text is split on spaces with empty parts skipped. Each word goes into Words, which
    // Matches applies, and into the SQL-style Text, which only records the filter. Example: "cola
    // 33" gives the words cola and 33, and Text "((Name LIKE '%cola%')or (Barcode LIKE '%cola%'))
    // and ((Name LIKE '%33%')or (Barcode LIKE '%33%'))".
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString w = part.trimmed();
        if (w.isEmpty())
            continue;
        search.Words << w;
        const QString q = Quoted(u'%' + w + u'%');
        terms << QStringLiteral("((Name LIKE %1)or (Barcode LIKE %1))").arg(q);
    }
    search.Text = terms.join(QStringLiteral(" and "));
    return search;
}

void TdmHorecaAndRetail::SetProductFilter(const QString& text)
{
    // An empty text clears the filter. Text of spaces only yields no words, so Matches accepts
    // every row.
    if (text.isEmpty()) {
        ClearProductFilter();
        return;
    }
    const TProductSearch search = BuildProductFilter(text);
    MemTable* t = TableShopProductsShadow;
    const int name = t->FieldIndex(QStringLiteral("Name"));
    const int barcode = t->FieldIndex(QStringLiteral("barcode"));
    // The field indices are taken once and captured with a copy of the search, so the filter needs
    // no lookup per row.
    t->SetFilter(search.Text, [search, name, barcode](const TRecordView& row) {
        return search.Matches(row.Value(name).toString(), row.Value(barcode).toString());
    });
    t->SetFiltered(true);
}

void TdmHorecaAndRetail::ClearProductFilter()
{
    MemTable* t = TableShopProductsShadow;
    // The filter is switched off and on again so the emptied text filter takes effect.
    t->SetFiltered(false);
    t->SetFilter(QString(), {});
    t->SetFiltered(true);   // the view-type rule stays
}

void TdmHorecaAndRetail::LoadShows(std::function<void()> callback)
{
    // Shows are loaded only once: a table that already has a row goes straight to the callback.
    if (HasRow(TableShows)) {
        if (callback)
            callback();
        return;
    }
    TShowFilter filter;
    // The start is 480 * 60 seconds, eight hours, before now.
    filter.StartDateTime = TClock::Now().addSecs(-480 * 60);
    fdmShowsHoreca->ShowsLoad(filter, [this, callback = std::move(callback)] {
        // The local table is rebuilt from the shows module's table each time, closed and opened
        // first to drop earlier rows.
        TableShows->DisableControls();
        TableShows->Close();
        TableShows->Open();
        if (fdmShowsHoreca->TableShows->Active())
            TableShows->CopyDataSet(*fdmShowsHoreca->TableShows);
        TableShows->First();
        int defaultShowId = 0;
        // The default show id comes from the member's BarRegisterDefaultShowId when the field
        // exists and has a row, else it stays 0.
        if (dmMain && HasRow(dmMain->TableMember) && dmMain->TableMember->HasField(QStringLiteral("BarRegisterDefaultShowId")))
            defaultShowId = dmMain->TableMember->Current().AsInteger(QStringLiteral("BarRegisterDefaultShowId"));
        // Without a start time the default row sorts first; the revenue goes there unless another is chosen.
        TableShows->Append();
        TableShows->FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("Standaard"));
        TableShows->FieldByName(QStringLiteral("Id")).SetAsInteger(defaultShowId);
        TableShows->Post();
        TableShows->EnableControls();
        if (callback)
            callback();
    });
}

void TdmHorecaAndRetail::Reset()
{
    for (MemTable* t : {TableShows, TableShopCategories, TableShopProducts, TableShopProductsShadow, TableShopAreas,
                        static_cast<MemTable*>(TableHorecaTableTransactions)})
        t->Close();
}

bool TdmHorecaAndRetail::OpenShopTotals(int categoryId, QString* error)
{
    // Binds the category before the query runs; the result is what Execute returns, with its error
    // text.
    TableShopTotals->SetParam(QStringLiteral("CategoryId"), categoryId);
    return TableShopTotals->Execute(error);
}

bool TdmHorecaAndRetail::OpenHorecaTableCount(QString* error)
{
    return QryHorecaTableCount->Execute(error);
}

std::optional<bool> TdmHorecaAndRetail::VariablePriceAsBookPrice(int ticketTypeId)
{
    // Unknown in two cases: the products are closed, or the ticket type is not found and the
    // lookup gives an invalid value. Otherwise it is the product's flag.
    if (!TableShopProducts->Active())
        return std::nullopt;
    const QVariant v = TableShopProducts->Lookup(QStringLiteral("ticketTypeId"), {ticketTypeId},
                                                 QStringLiteral("variablePriceAsBookPrice"));
    if (!v.isValid())
        return std::nullopt;
    return v.toBool();
}

// ---------------------------------------------------------------- order lines

std::optional<TOrderItem> TdmHorecaAndRetail::CreateOrderItem(int ticketTypeId, TDiscountType discountType,
                                                              QString& error)
{
    MemTable* p = TableShopProducts;
    // Only a plain product is checked for stock; a discount skips the check.
    if (discountType == TDiscountType::dtNone) {
        bool available = false;
        if (p->Active()) {
            p->DisableControls();
            if (p->Locate(QStringLiteral("ticketTypeId"), ticketTypeId)) {
                const TRecordView row = p->Current();
                // Available when unlimited or when at least 1 is left: a limited product with
                // capacity 0 gives "Niet beschikbaar.", and so does a ticket type that is not
                // found.
                available = row.AsBoolean(QStringLiteral("capacityIsUnlimited"))
                            || row.AsInteger(QStringLiteral("capacity")) >= 1;
            }
            p->EnableControls();
        }
        if (!available) {
            error = QStringLiteral("Niet beschikbaar.");
            return std::nullopt;
        }
    }
    TOrderItem item;
    // A product goes on the current table order; a discount gets order id 0.
    item.OrderId = discountType == TDiscountType::dtNone ? uCommon::CurrentHorecaTableOrderId : 0;
    item.RankId = 0;
    item.Prio = 5;
    item.Count = 1;
    item.SortOrder = 0;
    // The show comes from the current row of TableShows, which may be the "Standaard" row.
    if (HasRow(TableShows)) {
        item.ShowId = TableShows->Current().AsInteger(QStringLiteral("Id"));
        item.ShowTitle = TableShows->Current().AsString(QStringLiteral("Title"));
    }
    // Prices, tax and name come from the current product row. For a plain product the Locate above
    // has moved that row to the ticket type.
    if (HasRow(p)) {
        const TRecordView row = p->Current();
        item.SalePrice = row.AsCurrency(QStringLiteral("salePrice"));
        item.BookPrice = row.AsCurrency(QStringLiteral("bookingPrice"));
        item.BTW = Currency::FromDouble(row.AsFloat(QStringLiteral("tax")));
        item.CapacityIsUnlimited = row.AsBoolean(QStringLiteral("capacityIsUnlimited"));
        item.Ticketname = row.AsString(QStringLiteral("Name"));
    }
    item.TicketTypeId = ticketTypeId;
    item.IsShopProduct = true;
    return item;
}

void TdmHorecaAndRetail::SendShopProduct(const TOrderItem& item)
{
    TMsg::Send(item);
}

void TdmHorecaAndRetail::SendDeleteShopProduct(int orderItemId)
{
    // Order item ids of 0 or below are not sent.
    if (orderItemId > 0)
        TMsg::Send(TDeleteShopOrderItem{orderItemId});
}

bool TdmHorecaAndRetail::HasHorecaProductsInOrder()
{
    MemTable* lines = dmMain ? dmMain->TableOrderDetails : nullptr;
    if (!HasRow(lines))
        return false;
    const int shop = lines->FieldIndex(QStringLiteral("IsShopProduct"));
    // Scans every order line; one shop-product line is enough.
    for (int r = 0; r < lines->RecordCount(); ++r)
        if (lines->ValueAt(r, shop).toBool())
            return true;
    return false;
}

void TdmHorecaAndRetail::GetHorecaRetailPrint(int orderId, std::function<void(const QString&, const QString&)> callback)
{
    // Without a main module or without selected order items the callback gets an error text and no
    // request is made.
    if (!dmMain || dmMain->GetSelectedOrderItems().isEmpty()) {
        if (callback)
            callback(QStringLiteral("Geen geldige producten geselecteerd"), QString());
        return;
    }
    auto& params = TableGetHardcopy->RestRequestParams();
    // Fills the parameters made in CreateTables: the order id and the selected items as JSON.
    params.ParameterByName(QStringLiteral("orderId")).Value = QString::number(orderId);
    params.ParameterByName(QStringLiteral("includedOrderDetails")).Value =
        QString::fromUtf8(dmMain->GetSelectedOrderItemsJson());
    TableGetHardcopy->RestRequestExecuteAsync([this, callback = std::move(callback)](const TServerResult& result) {
        if (!callback)
            return;
        if (result.HasError()) {
            callback(result.Message, QString());
            return;
        }
        // On success the text is ClientPrintLine of the current answer row, or empty when the
        // answer gave no row.
        const QString text = HasRow(TableGetHardcopy)
                                 ? TableGetHardcopy->Current().AsString(QStringLiteral("ClientPrintLine"))
                                 : QString();
        callback(QString(), text);
    });
}

// ---------------------------------------------------------------- table bookings

void TdmHorecaAndRetail::LoadHorecaTableTransactions(std::function<void()> callback, bool includeTablesAndAreas)
{
    // The flag is set again on each call, so one load with tables and areas does not carry over to
    // the next.
    TableHorecaTableTransactions->RestRequestParams().ParameterByName(QStringLiteral("IncludeTablesAndArea")).Value =
        includeTablesAndAreas ? QStringLiteral("True") : QStringLiteral("False");
    TableHorecaTableTransactions->RestRequestExecuteAsync(
        [callback = std::move(callback)](const TServerResult&) {
            if (callback)
                callback();
            TMsg::Send(THorecaTableTransactionsLoaded{});
        },
        true);
}

QByteArray TdmHorecaAndRetail::SaveHorecaTableJson(const TSaveHorecaTable& info)
{
    TJsonWriter w(TJsonNonAscii::Escape);
    // The member names must match those SaveHorecaTableFromJson reads, since a lost save is read
    // back from this body. Non-ASCII characters are escaped. Example: one table 3 with 2 seats
    // gives "TableIds":[{"TableId":3,"SeatCount":2}].
    w.BeginObject().Member(u"Id", info.Id).Key(u"TableIds").BeginArray();
    for (const TTableIds& t : info.TableIds)
        w.BeginObject().Member(u"TableId", t.TableId).Member(u"SeatCount", t.SeatCount).EndObject();
    w.EndArray()
        .Member(u"TransactionId", info.TransactionId)
        .Member(u"VisitorId", info.VisitorId)
        .Member(u"SeatCount", info.SeatCount)
        .Member(u"Memo", info.Memo)
        .Member(u"LastName", info.LastName)
        .Member(u"FirstName", info.FirstName)
        .Member(u"Infix", info.Infix)
        .Member(u"Organisation", info.Organisation)
        .EndObject();
    return w.ToUtf8();
}

std::optional<TSaveHorecaTable> TdmHorecaAndRetail::SaveHorecaTableFromJson(const QJsonObject& body)
{
    TSaveHorecaTable r;
    // Each number must be a whole number; a missing one or one of another type fails the whole
    // read.
    const auto number = [&body](const char* name, int& into) {
        const std::optional<qint64> v = StrictWholeNumber(body, QString::fromLatin1(name));
        if (v)
            into = int(*v);
        return v.has_value();
    };
    const auto text = [&body](const char* name, QString& into) {
        const QJsonValue v = body.value(QLatin1String(name));
        // Each text must be a JSON string; a missing member yields false.
        into = v.toString();
        return v.isString();
    };
    const QJsonValue tables = body.value(QStringLiteral("TableIds"));
    // Any missing or wrongly typed member gives nullopt. Numbers are narrowed to int.
    if (!number("Id", r.Id) || !number("TransactionId", r.TransactionId) || !number("VisitorId", r.VisitorId)
        || !number("SeatCount", r.SeatCount) || !text("Memo", r.Memo) || !text("LastName", r.LastName)
        || !text("FirstName", r.FirstName) || !text("Infix", r.Infix) || !text("Organisation", r.Organisation)
        || !tables.isArray())
        return std::nullopt;
    for (const QJsonValue& v : tables.toArray()) {
        const std::optional<qint64> table = StrictWholeNumber(v.toObject(), u"TableId");
        const std::optional<qint64> seats = StrictWholeNumber(v.toObject(), u"SeatCount");
        // A table entry without a whole TableId or SeatCount fails the read; an empty TableIds
        // array is accepted.
        if (!table || !seats)
            return std::nullopt;
        r.TableIds.push_back({int(*table), int(*seats)});
    }
    return r;
}

void TdmHorecaAndRetail::SetSaveHorecaTableInfo(const TSaveHorecaTable& info)
{
    // Writes the JSON body into the body parameter made in CreateTables.
    TableSaveHorecaTable->RestRequestParams().ParameterByName(QStringLiteral("SaveHorecaTableInfo")).Value =
        QString::fromUtf8(SaveHorecaTableJson(info));
}

TExchangeWords TdmHorecaAndRetail::SaveHorecaTableWords()
{
    TExchangeWords words;
    words.Confirms = [](const QJsonObject& answer) {
        const std::optional<qint64> order = StrictWholeNumber(answer, u"orderId");
        // Confirmed only when the answer holds a whole orderId above 0; 0, a negative value, text
        // or a missing member do not confirm.
        return order && *order > 0;
    };
    return words;
}

void TdmHorecaAndRetail::ReadBookingsBefore(std::function<void(std::optional<QSet<int>> ids)> done)
{
    TZKRestFDMemTable* table = TableLookUpHorecaBookings;
    // Lists the bookings before a save and hands their ids, or nullopt when the answer cannot be
    // read, to `done`. For a new booking, the look-up later skips these ids.
    table->RestRequestLookUpAsync([table, done = std::move(done)](const TServerResult&) {
        if (done)
            done(ListedBookingIds(table->RestResponse()));
    });
}

std::optional<QSet<int>> TdmHorecaAndRetail::ListedBookingIds(const TRESTResponse& answer)
{
    const std::optional<QJsonObject> reply = LookupAnswer(answer);
    const std::optional<QJsonArray> rows = reply ? StrictArray(*reply, u"horecaTableTransactions") : std::nullopt;
    if (!rows)
        return std::nullopt;
    QSet<int> ids;
    // A row without a readable booking id is a free table to the look-up as well.
    for (const QJsonValue& v : *rows)
        if (const std::optional<qint64> id = StrictWholeNumber(v.toObject(), u"Id"); id && *id > 0)
            ids.insert(int(*id));
    return ids;
}

QString TdmHorecaAndRetail::NamedLostSave(const TSaveHorecaTable& sent)
{
    // Example: no guest name and Id 0 give "de tafel boeking niet op naam"; with Id above 0 the
    // text starts with "de wijziging van ".
    const QString guest = THorecaFoundBooking::GuestOf(sent.FirstName, sent.Infix, sent.LastName, sent.Organisation);
    const QString booking = guest.isEmpty() ? QStringLiteral("de tafel boeking niet op naam")
                                            : QStringLiteral("de tafel boeking voor ") + guest;
    return sent.Id > 0 ? QStringLiteral("de wijziging van ") + booking : booking;
}

bool TdmHorecaAndRetail::SameGuestName(const QString& a, const QString& b)
{
    // Trimmed and case-insensitive: " smit" and "Smit" are the same.
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

void TdmHorecaAndRetail::LookUpSavedBooking(const TSaveHorecaTable& sent, const QSet<int>& knownBookings,
                                            std::function<void(std::optional<THorecaFoundBooking> found)> done)
{
    TZKRestFDMemTable* table = TableLookUpHorecaBookings;
    // The known bookings and the sent body are captured by value, so the answer is matched against
    // them as they were at the call.
    table->RestRequestLookUpAsync([table, sent, knownBookings, done = std::move(done)](const TServerResult&) {
        if (done)
            done(SavedBooking(table->RestResponse(), sent, knownBookings));
    });
}

std::optional<int> TdmHorecaAndRetail::SavedBookingOrderId(const TRESTResponse& answer, const TSaveHorecaTable& sent,
                                                           const QSet<int>& knownBookings)
{
    const std::optional<THorecaFoundBooking> found = SavedBooking(answer, sent, knownBookings);
    // Gives only the order id of SavedBooking's result; a default-built booking still yields its
    // OrderId.
    return found ? std::optional<int>(found->OrderId) : std::nullopt;
}

bool TdmHorecaAndRetail::SameBooking(const TSaveHorecaTable& a, const TSaveHorecaTable& b)
{
    // Tables are compared as a map from table to seats, so their order does not matter; a table
    // listed twice keeps its last seat count.
    const auto seats = [](const TSaveHorecaTable& r) {
        std::map<int, int> m;
        for (const TTableIds& t : r.TableIds)
            m[t.TableId] = t.SeatCount;
        return m;
    };
    const auto same = [](const QString& x, const QString& y) { return x.trimmed() == y.trimmed(); };
    // Names are compared without case, the memo trimmed but with case. The booking's own SeatCount
    // is not compared.
    return a.Id == b.Id && a.TransactionId == b.TransactionId && a.VisitorId == b.VisitorId && seats(a) == seats(b)
           && SameGuestName(a.FirstName, b.FirstName) && SameGuestName(a.Infix, b.Infix)
           && SameGuestName(a.LastName, b.LastName) && SameGuestName(a.Organisation, b.Organisation)
           && same(a.Memo, b.Memo);
}

QString THorecaFoundBooking::Named() const
{
    // Example: order 12, a guest and tables T1 and T2 give "<guest>, transactie 12 op T1, T2".
    QString text = QStringLiteral("transactie %1").arg(OrderId);
    if (!Guest.isEmpty())
        text = Guest + QStringLiteral(", ") + text;
    if (!Tables.isEmpty())
        text += QStringLiteral(" op ") + Tables.join(QStringLiteral(", "));
    return text;
}

QString THorecaFoundBooking::GuestOf(const QString& firstName, const QString& infix, const QString& lastName,
                                     const QString& organisation)
{
    // Each part is trimmed and the joins are trimmed, so missing parts leave no stray spaces:
    // infix "van" and last name "Dam" alone give "van Dam".
    const QString name = (firstName.trimmed() + u' ' + (infix.trimmed() + u' ' + lastName.trimmed()).trimmed()).trimmed();
    if (organisation.trimmed().isEmpty())
        return name;
    // The organisation goes in parentheses after a name, "van Dam (Cafe)", or stands alone,
    // "Cafe", when there is no name.
    return name.isEmpty() ? organisation.trimmed() : name + QStringLiteral(" (") + organisation.trimmed() + u')';
}

std::optional<THorecaFoundBooking> TdmHorecaAndRetail::SavedBooking(const TRESTResponse& answer, const TSaveHorecaTable& sent,
                                                                    const QSet<int>& knownBookings)
{
    // Three results: nullopt when the answer cannot tell; a default-built booking when the save
    // was not stored; a filled booking when it was. Rows are grouped per booking id, and the first
    // booking in id order that fits wins.
    const std::optional<QJsonObject> reply = LookupAnswer(answer);
    const std::optional<QJsonArray> rows = reply ? StrictArray(*reply, u"horecaTableTransactions") : std::nullopt;
    if (!rows)
        return std::nullopt;
    struct TBooking
    {
        QSet<qint64> Tables;
        // The optional keeps a seat count the answer does not give apart from a real count.
        std::map<qint64, std::optional<qint64>> Seats;   // per table, as the booking holds it
        QStringList TableNames;
        QJsonObject First;
    };
    std::map<qint64, TBooking> bookings;
    for (const QJsonValue& v : *rows) {
        const QJsonObject row = v.toObject();
        const std::optional<qint64> id = StrictWholeNumber(row, u"Id");
        const std::optional<qint64> table = StrictWholeNumber(row, u"TableId");
        if (!id || *id <= 0)
            continue;   // a free table
        // An edit looks only at its own booking id. A new booking skips every id listed before the
        // save, so an older booking for the same guest and tables is not taken for it.
        if (sent.Id > 0 ? *id != sent.Id : knownBookings.contains(int(*id)))
            continue;
        // A candidate row without a readable table cannot be matched, so the answer tells nothing.
        if (!table)
            return std::nullopt;
        TBooking& b = bookings[*id];
        // The guest fields compared below are taken from the first row of the booking.
        if (b.Tables.isEmpty())
            b.First = row;
        b.Tables.insert(*table);
        b.Seats[*table] = StrictWholeNumber(row, u"SeatCount");
        b.TableNames << JsonString(row, u"TableName").trimmed();
    }
    QSet<qint64> tablesSent;
    for (const TTableIds& t : sent.TableIds)
        tablesSent.insert(t.TableId);
    const auto same = [](const QJsonObject& row, QStringView name, const QString& value) {
        return JsonString(row, name).trimmed() == value.trimmed();
    };
    // The back end may store a name with other capitals than were typed.
    const auto sameName = [](const QJsonObject& row, QStringView name, const QString& value) {
        return SameGuestName(JsonString(row, name), value);
    };
    for (const auto& [id, b] : bookings) {
        const QJsonObject& row = b.First;
        // The booking must hold exactly the tables sent, not just some of them, and the same guest
        // name parts.
        if (b.Tables != tablesSent || !sameName(row, u"FirstName", sent.FirstName) || !sameName(row, u"Infix", sent.Infix)
            || !sameName(row, u"LastName", sent.LastName) || !sameName(row, u"Organisation", sent.Organisation))
            continue;
        // A visitor is checked only when one was sent.
        if (sent.VisitorId > 0 && StrictWholeNumber(row, u"visitorId") != std::optional<qint64>(sent.VisitorId))
            continue;
        // An edit keeps its booking, tables and guest: only the seats and the memo it sent tell whether it
        // was stored. A count the answer does not give tells nothing.
        if (sent.Id > 0) {
            for (const TTableIds& t : sent.TableIds) {
                // The lookup cannot miss: the check above made the booking's tables equal to the
                // tables sent, and each of them has an entry in Seats.
                const std::optional<qint64> seats = b.Seats.at(t.TableId);
                if (!seats)
                    return std::nullopt;
                if (*seats != t.SeatCount)
                    return THorecaFoundBooking{};
            }
            if (!same(row, u"Memo", sent.Memo))
                return THorecaFoundBooking{};
        }
        const std::optional<qint64> order = StrictWholeNumber(row, u"TransactionId");
        // When an order was sent, the booking must stand on that order, else it is another
        // booking.
        if (sent.TransactionId > 0 && order != std::optional<qint64>(sent.TransactionId))
            continue;
        // The booking is there; without the order it stands on it cannot be opened.
        if (!order || *order <= 0)
            return std::nullopt;
        THorecaFoundBooking found;
        // The found booking is named after the stored guest and its non-empty table names, in row
        // order.
        found.BookingId = int(id);
        found.OrderId = int(*order);
        found.Guest = THorecaFoundBooking::GuestOf(JsonString(row, u"FirstName"), JsonString(row, u"Infix"),
                                                   JsonString(row, u"LastName"), JsonString(row, u"Organisation"));
        for (const QString& name : b.TableNames)
            if (!name.isEmpty())
                found.Tables << name;
        return found;
    }
    // No listed booking fits what was sent: the save was not stored.
    return THorecaFoundBooking{};
}
