// TdmMain: the component tree: client, request tables, memory tables, adapters.
#include "core/uDmMain.h"

#include "core/Helpers.h"
#include "core/Logging.h"
#include "core/uRestTables.h"

#include <initializer_list>

namespace {

using K = TFieldKind;

// One field for AddFields: a Size of 0 leaves the size unset, a null Label keeps the table's own
// caption, and Visible defaults to shown.
struct TF
{
    const char* Name;
    K Kind;
    int Size = 0;
    const char* Label = nullptr;
    bool Visible = true;
};

// Fields are appended in list order, so the order of each brace list is the order of the table's
// columns.
void AddFields(MemTable* table, std::initializer_list<TF> fields)
{
    for (const TF& f : fields) {
        TFieldDef& def = table->AddField(QString::fromUtf8(f.Name), f.Kind, f.Size);
        if (f.Label)
            def.DisplayLabel = QString::fromUtf8(f.Label);
        def.Visible = f.Visible;
    }
}

// Finds a field by name. The name must already have been added by AddFields.
TFieldDef& Def(MemTable* table, const char* name)
{
    return table->FieldDef(table->FieldIndex(QString::fromLatin1(name)));
}

// Turns an existing field into a calculated one. With the default empty calc the field is marked
// calculated and gets no handler.
void SetCalculated(MemTable* table, const char* name, std::function<QVariant(const TRecordView&)> calc = {})
{
    TFieldDef& def = Def(table, name);
    def.Source = TFieldSource::Calculated;
    def.Calc = std::move(calc);
}

// The order-line fields, in the order of the table (shared with the rebook table).
const std::initializer_list<TF>& OrderDetailFields()
{
    // The order is the column order of TableOrderDetails. CreateOrderTables walks the same list
    // again to build vtRebook.
    static const std::initializer_list<TF> fields = {
        {"OrderId", K::Integer},
        {"OrderItemId", K::Integer},
        {"OrderDateTime", K::DateTime},
        {"ShowId", K::Integer},
        {"ShowTitle", K::String, 250},
        {"ShowDateTimeStart", K::DateTime},
        {"RankName", K::String, 250},
        {"RankId", K::Integer},
        {"VistorId", K::Integer},
        {"VisitorName", K::String, 250},
        {"VisitorEmail", K::String, 250},
        {"VisitorZip", K::String, 100},
        {"VisitorHouseNumber", K::String, 50},
        {"VisitorPhone1", K::String, 250},
        {"TicketTypeId", K::Integer},
        {"TicketTypeName", K::String, 250},
        {"TicketScanStatus", K::String, 5},
        {"SalePrice", K::Currency},
        {"BookingPrice", K::Currency},
        {"TicketId", K::Integer},
        {"Barcode", K::String, 100},
        {"PackageId", K::Integer},
        {"TicketTaken", K::Boolean},
        {"IsProduct", K::Boolean},
        {"IsShopProduct", K::Boolean},
        {"Count", K::Integer},
        {"BookedBackIn", K::Integer},
        {"RoommapRow", K::String, 50},
        {"RoommapSeat", K::String, 50},
        {"RoommapSection", K::String, 250},
        {"Location", K::String, 250},
        {"HasRoommap", K::Boolean},
        {"ExtraInfo", K::String, 500},
        {"WalletTypeId", K::Integer},
        {"OrderIsPayed", K::Boolean},
        {"VAT", K::Currency},
        {"ExternalRef1", K::String, 250},
        {"ExternalRef2", K::String, 250},
        {"ExternalType", K::Integer},
        {"MinutesBlockagePrinting", K::Integer},
        {"Note", K::Memo},
        {"PriceIsEditable", K::Boolean},
        {"IsChecked", K::Boolean},
        {"orderStatus", K::Integer},
        {"OrderDetailGroupingTitle", K::String, 250, "GroupingTitle"},
        {"OrderItemDateTime", K::DateTime},
        {"InternalCardOk", K::Boolean},
        {"InternalCardMessage", K::String, 250},
        {"InternalCardIsComplete", K::Boolean},
        {"InternalCardAmountPerUnit", K::Integer},
        {"IntersolveIssuedVoucherId", K::String, 100},
        {"IntersolveVoucherLeadingDigits", K::String, 50},
        {"InterSolveChosenVoucherTitle", K::String, 250},
        {"discountedDealId", K::Integer},
        {"RevenueType", K::Integer},
        {"CapacityIsUnlimited", K::Boolean},
        {"DefaultSortOrder", K::Integer},
        {"RebookOrderId", K::Integer},
        {"OrderItemRebookOrderId", K::Integer},
        {"IsRebook", K::Boolean},
        {"CancelExternalType", K::Boolean},
    };
    return fields;
}

const std::initializer_list<TF>& TicketTypeFields()
{
    // These are shared by TableTicketTypes and TableTicketTypesOnly. The hidden RankId,
    // CapacityGroupId and Prio fields carry the filters, and SortOrder carries the index.
    static const std::initializer_list<TF> fields = {
        {"Name", K::String, 250},
        {"SalePrice", K::Currency},
        {"TicketTypeCategoryIds", K::String, 250, nullptr, false},
        {"TicketTypeId", K::Integer, 0, nullptr, false},
        {"RankId", K::Integer, 0, nullptr, false},
        {"CapacityGroupId", K::Integer, 0, nullptr, false},
        {"BookingPrice", K::Currency, 0, nullptr, false},
        {"Tax", K::Currency, 0, nullptr, false},
        {"Prio", K::Integer, 0, nullptr, false},
        {"SortOrder", K::Integer, 0, nullptr, false},
        {"IsProduct", K::Boolean},
        {"IntersolveVoucherLeadingDigits", K::String, 50},
        {"IntersolveIssuedVoucherId", K::String, 100},
    };
    return fields;
}

} // namespace

MemTable* TdmMain::NewTable(const QString& name)
{
    // Parented to this object, so the table is destroyed with it. The object name is the one logs
    // and adapters show.
    auto* table = new MemTable(this);
    table->setObjectName(name);
    return table;
}

TZKRestFDMemTable* TdmMain::NewRestTable(const QString& name, const QString& resource, TRESTRequestMethod method,
                                         const QString& rootElement)
{
    // Every REST table is built on RESTClientMain, so that client must exist before the first
    // call, as CreateClientAndRequests ensures.
    return ::NewRestTable(this, RESTClientMain, name, resource, method, rootElement);
}

TZKRestRequest* TdmMain::NewPlainRequest(const QString& name, const QString& resource, TRESTRequestMethod method)
{
    // A plain request has no dataset of its own. It shares RESTClientMain and carries only its
    // parameters.
    auto* request = new TZKRestRequest(this);
    request->setObjectName(name);
    request->SetClient(RESTClientMain);
    request->Resource = resource;
    request->Method = method;
    return request;
}

TZKRESTResponseDataSetAdapter* TdmMain::NewAdapter(const QString& name, TZKRestFDMemTable* source,
                                                   MemTable* dataset, const QString& rootElement, bool automatic)
{
    return ::NewAdapter(this, name, source, dataset, rootElement, automatic);
}

// Builds the client and every request in one pass. Some request tables, such as
// TableTicketTypesOnly and TableGetPromocode, get their fields later in CreateShowTables and
// CreateVisitorTables, so this must run before those.
void TdmMain::CreateClientAndRequests()
{
    using M = TRESTRequestMethod;
    // Created first: every NewRestTable and NewPlainRequest below passes this client on.
    RESTClientMain = new TRESTClient(this);
    RESTClientMain->setObjectName(QStringLiteral("RESTClientMain"));
    // The client starts with the Part's Accept values, user agent and default headers; the base URL is
    // set by the address choice before the first login.

    TableMember = NewRestTable(QStringLiteral("TableMember"), QStringLiteral("Loginmember"), M::rmGET,
                               QStringLiteral("clientMemberEnt"));
    // These are the member's switches and settings. MemberFlag reads them elsewhere, for example
    // HasRanks and HasReservations in the capacities view.
    AddFields(TableMember, {
        {"paymentTicketWalletTypes", K::String, 5000},
        {"Password", K::String, 250},
        {"Name", K::String, 250},
        {"HasRanks", K::Boolean},
        {"HasReservations", K::Boolean},
        {"HasSeries", K::Boolean},
        {"HasPackages", K::Boolean},
        {"HasWaitingList", K::Boolean},
        {"HasBlackList", K::Boolean},
        {"HasPassen", K::Boolean},
        {"LoggedInTillora", K::String, 250},
        {"HasRoommap", K::Boolean},
        {"HasActiveScanDeur", K::Boolean},
        {"HasActiveScanKassa", K::Boolean},
        {"HasMatrixInSaleScreen", K::Boolean},
        {"HasVPNInListInSaleScreen", K::Boolean},
        {"HasInvoices", K::Boolean},
        {"AutomaticReservationProductId", K::Integer},
        {"IsCinema", K::Boolean},
        {"HasContingenten", K::Boolean},
        {"MarkPrintedTicketsAsScanned", K::Boolean},
        {"HasCardCinemaDutch", K::Boolean},
        {"CardCinemaProductId", K::Integer},
        {"CardCinemaShowId", K::Integer},
        {"CardCinemaPaymentTypeId", K::Integer},
        {"VisitorTabs", K::String, 250},
        {"PrePittedPassWord", K::String, 250},
        {"CinevilleCardTicketTypeId", K::Integer},
        {"HasCinevilleCard", K::Boolean},
        {"HasExitAndExternalScan", K::Boolean},
        {"HasReservationPopup", K::Boolean},
        {"HasPostalCodeLookup", K::Boolean},
        {"HasZelkopay", K::Boolean},
        {"CanDeactivateZelkopay", K::Boolean},
        {"EndTimeOfPlayDay", K::DateTime},
        {"UnCheckPrintCheckbox", K::Boolean},
        {"HasCardCinemaIdFreeVersion", K::Boolean},
        {"HasScheduleView", K::Boolean},
        {"HasSimpleCapacityAndPrices", K::Boolean},
        {"HasInterSolve", K::Boolean},
        {"HasBarRegisterModule", K::Boolean},
        {"BarRegisterDefaultShowId", K::Integer},
        {"MuseaCard_A_TicketTypeId", K::Integer},
        {"MuseaCard_B_TicketTypeId", K::Integer},
        {"MuseaCard_C_TicketTypeId", K::Integer},
        {"MuseaCard_ProductId", K::Integer},
        {"MuseaCard_ShowId", K::Integer},
        {"HasPromoCode", K::Boolean},
        {"HasTicketCategories", K::Boolean},
        {"UseNewGenderField", K::Boolean},
        {"HasVariableProductPricing", K::Boolean},
        {"interSolve_BGL_A_TicketTypeId", K::Integer},
        {"englishLanguage", K::Boolean},
        {"dutchLanguage", K::Boolean},
        {"germanLanguage", K::Boolean},
        {"spanishLanguage", K::Boolean},
        {"frenchLanguage", K::Boolean},
        {"HasAddressPrint", K::Boolean},
        {"Token", K::String, 500},
        {"AllowTableBookingInHoreca", K::Boolean},
        {"RebookPaymenttypeId", K::Integer},
        {"AdyenApiKey", K::String, 250},
    });
    // These two flags are on by default for a new row.
    Def(TableMember, "HasMatrixInSaleScreen").DefaultValue = true;
    Def(TableMember, "HasScheduleView").DefaultValue = true;
    // Secrets of the venue never show in a grid that lists the visible fields.
    for (const char* secret : {"Password", "PrePittedPassWord", "Token", "AdyenApiKey"})
        Def(TableMember, secret).Visible = false;

    TableAccount = NewRestTable(QStringLiteral("TableAccount"), QStringLiteral("LoginAccount"), M::rmGET,
                                QStringLiteral("account"));
    // The login account request carries the user name and password as headers.
    TableAccount->RestRequestParams().AddHeader(QStringLiteral("Username"));
    TableAccount->RestRequestParams().AddHeader(QStringLiteral("UserPW"));
    AddFields(TableAccount, {{"id", K::Integer}, {"name", K::String, 250}, {"isSuperUser", K::Boolean}});

    // Preload has no root element. CreateAdapters splits its answer into the context tables
    // through the "context." paths.
    TablePreload = NewRestTable(QStringLiteral("TablePreload"), QStringLiteral("PreLoad"), M::rmGET, {});

    // Show status has no fields of its own. Six adapters copy its parts into the show tables, and
    // ShowLoadStatus fills these three headers.
    RestShowStatus = NewRestTable(QStringLiteral("RestShowStatus"), QStringLiteral("ShowStatus"), M::rmGET, {});
    RestShowStatus->RestRequestParams().AddHeader(QStringLiteral("ShowId"));
    RestShowStatus->RestRequestParams().AddHeader(QStringLiteral("VisitorId"));
    RestShowStatus->RestRequestParams().AddRawHeader(QStringLiteral("ForcedKenmerkIds"), TRestRawFormat::rfIdList);

    ReqAddOrderItem = NewRestTable(QStringLiteral("ReqAddOrderItem"), QStringLiteral("AddOrderItem"), M::rmPOST, {});
    // The exchange words are applied to this request only.
    ReqAddOrderItem->SetExchangeWords(AddOrderItemWords());
    {
        auto& p = ReqAddOrderItem->RestRequestParams();
        p.AddBody(QStringLiteral("OrderItem"));
        p.AddHeader(QStringLiteral("TilloraMode"));
        p.AddHeader(QStringLiteral("VisitorId"));
        p.AddRawHeader(QStringLiteral("SeatsIdCsv"), TRestRawFormat::rfIdList);
        p.AddHeader(QStringLiteral("PromoCodes"));
        p.AddHeader(QStringLiteral("IsWaitingList"));
    }

    ReqCommitOrder = NewRestTable(QStringLiteral("ReqCommitOrder"), QStringLiteral("CommitOrder"), M::rmPOST, {});
    ReqCommitOrder->RestRequest()->ReadTimeout = 300000;
    ReqCommitOrder->SetExchangeWords(CommitWords());
    {
        auto& p = ReqCommitOrder->RestRequestParams();
        // Each name is added as a header without a default value, so it must be filled before
        // every commit.
        for (const char* name : {"tilloraMode", "orderId", "VisitorId", "visitorName", "tilloraName", "needHardcopy",
                                 "needAddressHardCopy", "sendMail", "isTestOrder", "activeShowId", "accountName",
                                 "sourceIPAddress", "orderPayments"})
            p.AddHeader(QString::fromLatin1(name));
        // Only these two headers get default values.
        p.AddHeader(QStringLiteral("ticketManagerType"), QStringLiteral("0"));
        p.AddBody(QStringLiteral("includedOrderDetails"));
        p.AddHeader(QStringLiteral("eTicketCulture"), QStringLiteral("en-US"));
    }
    AddFields(ReqCommitOrder, {
        {"CanPrintTemplatePass", K::Boolean},
        {"HasCinevillePas", K::Boolean},
        {"OrderId", K::Integer},
        {"PassId", K::Integer},
        {"ReservationId", K::Integer},
        {"TransactieStatus", K::Integer},
        {"ClientPrintLineA", K::Memo},
        {"ClientPrintLineB", K::Memo},
        {"ClientDoc", K::Blob},
        {"ClientProcessByteArray", K::Blob},
    });

    // Both discard requests answer with the same six reply fields, so the list is kept in one
    // place.
    const auto addDiscardReplyFields = [](MemTable* table) {
        AddFields(table, {
            {"capacitiesAvailable", K::String, 255},
            {"hasMessage", K::String, 255},
            {"confirmationMessage", K::String, 255},
            {"hasError", K::String, 255},
            {"notification", K::String, 255},
            {"message", K::String, 255},
        });
    };
    ReqDiscardOrder = NewRestTable(QStringLiteral("ReqDiscardOrder"), QStringLiteral("DiscardOrder"), M::rmPOST, {});
    ReqDiscardOrder->RestRequestParams().AddHeader(QStringLiteral("orderId"));
    ReqDiscardOrder->RestRequestParams().AddHeader(QStringLiteral("activeShowId"));
    addDiscardReplyFields(ReqDiscardOrder);

    ReqDiscardOrderItems = NewRestTable(QStringLiteral("ReqDiscardOrderItems"), QStringLiteral("DiscardOrderItems"),
                                        M::rmPOST, {});
    ReqDiscardOrderItems->RestRequestParams().AddHeader(QStringLiteral("activeShowId"));
    ReqDiscardOrderItems->RestRequestParams().AddRawHeader(QStringLiteral("includedOrderDetailIds"),
                                                           TRestRawFormat::rfIdList);
    ReqDiscardOrderItems->RestRequestParams().AddHeader(QStringLiteral("orderId"));
    addDiscardReplyFields(ReqDiscardOrderItems);
    // The item discard also returns the order lines as text.
    AddFields(ReqDiscardOrderItems, {{"orderDetails", K::String, 250}});

    ReqBookbackOrderItems = NewRestTable(QStringLiteral("ReqBookbackOrderItems"), QStringLiteral("BookbackOrderItems"),
                                         M::rmPOST, {});
    // The bookback request gets its own exchange words. Its order lines go out in the body and
    // come back through dsaBookback.
    ReqBookbackOrderItems->SetExchangeWords(BookbackWords());
    {
        auto& p = ReqBookbackOrderItems->RestRequestParams();
        p.AddHeader(QStringLiteral("tilloraMode"));
        p.AddHeader(QStringLiteral("orderId"));
        p.AddHeader(QStringLiteral("paymentTypeId"));
        p.AddHeader(QStringLiteral("bookbackTilloraId"));
        p.AddBody(QStringLiteral("includedOrderDetails"));
    }
    AddFields(ReqBookbackOrderItems, {
        {"BookbackedOrderId", K::Integer},
        {"includedOrderDetails", K::String, 2000},
        {"hasMessage", K::String, 255},
        {"confirmationMessage", K::String, 255},
        {"hasError", K::String, 255},
        {"notification", K::String, 255},
        {"message", K::String, 255},
        {"ClientDoc", K::Blob},
    });

    ReqOrderDetails = NewRestTable(QStringLiteral("ReqOrderDetails"), QStringLiteral("GetOrderDetails"), M::rmGET, {});
    ReqOrderDetails->RestRequestParams().AddHeader(QStringLiteral("orderId"));
    // The order's state ("orderStatus", "OrderIsPayed") is read from the answer by the one reading of an
    // order's state, strictly, not through a field: a state this program cannot read leaves the order
    // "not known", and the order still opens.
    AddFields(ReqOrderDetails, {{"note", K::Memo}, {"orderId", K::Integer}});

    // Resource and parameters are set per call (by id or by pass code).
    ReqVisitor = NewRestTable(QStringLiteral("ReqVisitor"), QStringLiteral("GetVisitor"), M::rmGET, {});
    // Asks for JSON explicitly; the image request further down asks for an image type instead.
    ReqVisitor->RestRequest()->Accept = QStringLiteral("application/json");
    ReqVisitor->RestRequestParams().AddHeader(QStringLiteral("visitorId"));

    TableGetPromocode = NewRestTable(QStringLiteral("TableGetPromocode"), QStringLiteral("GetPromoCode"), M::rmGET,
                                     QStringLiteral("promoCodeModel"));
    // The promo code goes out as raw text. Its fields are added in CreateVisitorTables.
    TableGetPromocode->RestRequestParams().AddRawHeader(QStringLiteral("code"), TRestRawFormat::rfText);

    // Same headers as show status. The fields come later from TicketTypeFields in
    // CreateShowTables, and GetTicketTypesOnly caches the answer.
    TableTicketTypesOnly = NewRestTable(QStringLiteral("TableTicketTypesOnly"), QStringLiteral("TicketTypes"),
                                        M::rmGET, QStringLiteral("ticketTypes"));
    TableTicketTypesOnly->RestRequestParams().AddHeader(QStringLiteral("ShowId"));
    TableTicketTypesOnly->RestRequestParams().AddHeader(QStringLiteral("VisitorId"));
    TableTicketTypesOnly->RestRequestParams().AddRawHeader(QStringLiteral("ForcedKenmerkIds"),
                                                           TRestRawFormat::rfIdList);

    ReqUpdateTicketType = NewRestTable(QStringLiteral("ReqUpdateTicketType"),
                                       QStringLiteral("OrderItemUpdateTicketType"), M::rmGET, {});
    {
        auto& p = ReqUpdateTicketType->RestRequestParams();
        for (const char* name : {"orderItemId", "ticketTypeId", "salePrice", "bookingPrice", "externalType",
                                 "externalRef1", "externalRef2", "isTicket"})
            p.AddHeader(QString::fromLatin1(name));
        // The ticket-type update sends ForcedKenmerkIds as a raw id list, like the show-status and
        // ticket-type requests.
        p.AddRawHeader(QStringLiteral("ForcedKenmerkIds"), TRestRawFormat::rfIdList);
        p.AddHeader(QStringLiteral("orderId"));
    }

    TableGetOrderPaymentTypes = NewRestTable(QStringLiteral("TableGetOrderPaymentTypes"),
                                             QStringLiteral("GetPaymentTypes"), M::rmGET,
                                             QStringLiteral("paymentTypes"));
    TableGetOrderPaymentTypes->RestRequestParams().AddHeader(QStringLiteral("orderId"));
    AddFields(TableGetOrderPaymentTypes, {
        {"PaymentTypeId", K::Integer},
        {"Amount", K::Currency},
        {"ExtraInfo", K::String, 200},
        {"ExternalTypeId", K::Integer},
        {"ExternalRef1", K::String, 200},
        {"ExternalRef2", K::String, 200},
    });

    ReqTicketStatusUpdate = NewRestTable(QStringLiteral("ReqTicketStatusUpdate"), QStringLiteral("TicketUpdate"),
                                         M::rmPOST, {});
    ReqTicketStatusUpdate->RestRequestParams().AddHeader(QStringLiteral("orderId"));
    ReqTicketStatusUpdate->RestRequestParams().AddHeader(QStringLiteral("ticketSetStatusType"));
    // The affected lines go as one raw id list, as with the item discard.
    ReqTicketStatusUpdate->RestRequestParams().AddRawHeader(QStringLiteral("includedOrderDetailIds"),
                                                            TRestRawFormat::rfIdList);

    ReqVisitorHistory = NewRestTable(QStringLiteral("ReqVisitorHistory"), QStringLiteral("GetOrderHistory"),
                                     M::rmGET, QStringLiteral("orderHistory"));
    ReqVisitorHistory->RestRequestParams().AddHeader(QStringLiteral("searchstring"));
    ReqVisitorHistory->RestRequestParams().AddHeader(QStringLiteral("visitorId"));
    ReqVisitorHistory->RestRequestParams().AddRawHeader(QStringLiteral("fromDateTime"),
                                                        TRestRawFormat::rfIsoDateTime);
    ReqVisitorHistory->RestRequestParams().AddRawHeader(QStringLiteral("toDateTime"), TRestRawFormat::rfIsoDateTime);
    // The captions are fixed here. PaymentTypeName, VisitorId, Id, ShowId and AccountNameSold are
    // hidden but still filled.
    AddFields(ReqVisitorHistory, {
        {"OrderId", K::Integer, 0, "Tr."},
        {"Status", K::Integer, 0, "1"},
        {"StatusToLabel", K::String, 10, "Stat"},
        {"OrderDateTime", K::DateTime, 0, "Transactietijd"},
        {"Title", K::String, 200, "Titel"},
        {"ShowDate", K::DateTime},
        {"TicketTypeName", K::String, 200, "Kaart"},
        {"Count", K::Integer, 0, "#"},
        {"TotalPrice", K::Currency, 0, "Prijs"},
        {"PaymentTypeName", K::String, 20, nullptr, false},
        {"VisitorId", K::Integer, 0, nullptr, false},
        {"Id", K::Integer, 0, "#", false},
        {"ShowId", K::Integer, 0, nullptr, false},
        {"AccountNameSold", K::String, 200, nullptr, false},
    });
    // The label is derived from Status on each read, so the StatusToLabel that comes from the
    // answer is never shown.
    SetCalculated(ReqVisitorHistory, "StatusToLabel",
                  [](const TRecordView& r) { return QVariant(Helpers::GetStatusToLabel(r.AsInteger("Status"))); });
    ReqVisitorHistory->SetIndex({{QStringLiteral("OrderDateTime"), true}});
    // A list the cashier reads: a value that cannot be read is marked, the rest of the history shows.
    ReqVisitorHistory->RestResponseDataSetAdapter()->MarkUnreadableValues = true;

    // Built with an empty resource. Only daOrdersDone fills it, from the "orderInfo" part of the
    // order details answer.
    TableOrderDoneInfo = NewRestTable(QStringLiteral("TableOrderDoneInfo"), {}, M::rmGET, {});
    AddFields(TableOrderDoneInfo, {
        {"tilloraName", K::String, 250},
        {"AccountName", K::String, 150},
        {"TimeDateStamp", K::DateTime},
        {"Status", K::String, 5},
    });

    reqOrderIdFromDetail = NewRestTable(QStringLiteral("reqOrderIdFromDetail"), QStringLiteral("GetOrderIdFromDetail"),
                                        M::rmGET, {});
    reqOrderIdFromDetail->RestRequestParams().AddHeader(QStringLiteral("orderDetailId"));
    // IsReversed and isBookedBackOrder start at "false"; the other headers have no default.
    reqOrderIdFromDetail->RestRequestParams().AddHeader(QStringLiteral("IsReversed"), QStringLiteral("false"));
    AddFields(reqOrderIdFromDetail, {{"OrderId", K::Integer}});

    reqOrderIdFromRebookId = NewRestTable(QStringLiteral("reqOrderIdFromRebookId"),
                                          QStringLiteral("GetOrderIdFromRebookId"), M::rmGET, {});
    reqOrderIdFromRebookId->RestRequestParams().AddHeader(QStringLiteral("orderId"));
    reqOrderIdFromRebookId->RestRequestParams().AddHeader(QStringLiteral("isBookedBackOrder"),
                                                          QStringLiteral("false"));
    AddFields(reqOrderIdFromRebookId, {{"OrderId", K::Integer}});

    // These four are plain requests. They fill no table, and their answers are read by whoever
    // sends them.
    RESTRequestErrorReport = NewPlainRequest(QStringLiteral("RESTRequestErrorReport"), QStringLiteral("SendMail"),
                                             M::rmPOST);
    RESTRequestErrorReport->Params().AddBody(QStringLiteral("msgBody"));
    RESTRequestErrorReport->Params().AddHeader(QStringLiteral("subject"));

    ReqGetVisitorImage = NewPlainRequest(QStringLiteral("ReqGetVisitorImage"), QStringLiteral("GetVisitorImage"),
                                         M::rmGET);
    ReqGetVisitorImage->Accept = QStringLiteral("image/jpg");
    ReqGetVisitorImage->Params().AddHeader(QStringLiteral("visitorId"));

    ReqShowMemo = NewPlainRequest(QStringLiteral("ReqShowMemo"), QStringLiteral("GetShowMemo"), M::rmGET);
    // An empty Accept replaces whatever the request would otherwise ask for.
    ReqShowMemo->Accept = QString();
    ReqShowMemo->Params().AddHeader(QStringLiteral("showId"));

    reqDeleteOrderFromHorecaTables = NewPlainRequest(QStringLiteral("reqDeleteOrderFromHorecaTables"),
                                                     QStringLiteral("DeleteOrderFromHorecaTableOrders"), M::rmGET);
    reqDeleteOrderFromHorecaTables->Params().AddHeader(QStringLiteral("OrderId"));
}

// These context tables hold the preload lists. Their adapters fill them from TablePreload, and
// several are kept sorted by an index field.
void TdmMain::CreateContextTables()
{
    TableTilloras = NewTable(QStringLiteral("TableTilloras"));
    AddFields(TableTilloras, {
        {"id", K::Integer},
        {"name", K::String, 25},
        {"hasKassaDisplay", K::Boolean},
        {"sortOrder", K::String, 0},
        {"kassaPrinterIsAtax", K::Boolean},
        {"kassaPrintEtickets", K::Boolean},
        {"hasKassaPrinter", K::Boolean},
        {"hasPinTerminal", K::Boolean},
        {"internetTicketLayoutId", K::Integer},
        {"PrintAddressTicketDefIsChecked", K::Boolean},
        {"tilloraType", K::Integer},
        {"tilloraTypeId", K::Integer},
    });
    // sortOrder is a string field, so this index orders the rows as text.
    TableTilloras->SetIndexFieldNames(QStringLiteral("sortOrder"));

    TableRoles = NewTable(QStringLiteral("TableRoles"));
    AddFields(TableRoles, {{"Rol", K::String, 250}});

    TablePaytypesWallet = NewTable(QStringLiteral("TablePaytypesWallet"));
    AddFields(TablePaytypesWallet, {{"walletTypeId", K::Integer}, {"paymentTypeId", K::Integer}});
    SetCalculated(TablePaytypesWallet, "walletTypeId");   // declared calculated; nothing computes it

    TableBarcodePreChars = NewTable(QStringLiteral("TableBarcodePreChars"));
    AddFields(TableBarcodePreChars, {{"Id", K::Integer}, {"barcodePreChars", K::String, 255}});

    TableProducts = NewTable(QStringLiteral("TableProducts"));
    AddFields(TableProducts, {{"id", K::Integer}, {"title", K::String, 255}, {"walletTypeId", K::Integer}});
    TableProducts->SetIndexFieldNames(QStringLiteral("title"));

    TableGenres = NewTable(QStringLiteral("TableGenres"));
    AddFields(TableGenres, {{"id", K::Integer}, {"name", K::String, 255}, {"sortorder", K::Integer}});
    TableGenres->SetIndexFieldNames(QStringLiteral("name"));

    TableLocation = NewTable(QStringLiteral("TableLocation"));
    AddFields(TableLocation, {{"id", K::Integer}, {"Name", K::String, 250}, {"SortOrder", K::Integer}});
    TableLocation->SetIndexFieldNames(QStringLiteral("SortOrder"));

    TablePaymentTypes = NewTable(QStringLiteral("TablePaymentTypes"));
    AddFields(TablePaymentTypes, {
        {"id", K::Integer},
        {"name", K::String, 125},
        {"color", K::String, 4},
        {"isPersonDependent", K::Boolean},
        {"isInCurrentKassa", K::Boolean},
        {"sortOrder", K::Integer},
    });
    TablePaymentTypes->SetIndexFieldNames(QStringLiteral("sortOrder"));
    // Every payment type row also passes through TablePaymentTypesFilterRecord.
    // TableOrderPaymentTypes looks its names up in this table.
    TablePaymentTypes->SetRecordFilter([this](const TRecordView& r) { return TablePaymentTypesFilterRecord(r); });

    TableSeries = NewTable(QStringLiteral("TableSeries"));
    AddFields(TableSeries, {{"Id", K::Integer}, {"SortOrder", K::Integer}, {"Name", K::String, 250, "Serie"}});

    TableTimeSlots = NewTable(QStringLiteral("TableTimeSlots"));
    AddFields(TableTimeSlots, {{"Id", K::Integer}, {"Name", K::String, 250}, {"SortOrder", K::Integer}});
    TableTimeSlots->SetIndexFieldNames(QStringLiteral("SortOrder"));

    TableVisitorChar = NewTable(QStringLiteral("TableVisitorChar"));
    AddFields(TableVisitorChar, {
        {"Id", K::Integer}, {"ParentId", K::Integer}, {"Name", K::String, 250}, {"DefaultOn", K::Boolean},
        {"Order", K::Integer}});
    TableVisitorChar->SetIndexFieldNames(QStringLiteral("Name"));

    tableGenders = NewTable(QStringLiteral("tableGenders"));
    AddFields(tableGenders, {{"name", K::String, 255}, {"id", K::Integer}});

    tableCapGroups = NewTable(QStringLiteral("tableCapGroups"));
    AddFields(tableCapGroups, {{"id", K::Integer}, {"color", K::String, 100}, {"Name", K::String, 100}});

    TablePassProducts = NewTable(QStringLiteral("TablePassProducts"));
    AddFields(TablePassProducts, {{"passId", K::Integer}, {"productId", K::Integer}});

    TableExtPinTerminals = NewTable(QStringLiteral("TableExtPinTerminals"));
    AddFields(TableExtPinTerminals, {{"Id", K::Integer}, {"Name", K::String, 50}, {"UID", K::String, 250}});
}

// These show tables are filled from RestShowStatus by the adapters that ShowLoadStatus runs one by
// one.
void TdmMain::CreateShowTables()
{
    // The field names match the columns that CreateTableCapacitiesView sums in SQL. Show status,
    // AddOrderItem and both discard requests all write into this table.
    TableCapacitiesAvailable = NewTable(QStringLiteral("TableCapacitiesAvailable"));
    AddFields(TableCapacitiesAvailable, {
        {"capacityGroupId", K::Integer},
        {"rankname", K::String, 20},
        {"rankId", K::Integer},
        {"capacityGroupname", K::String, 250},
        {"capacity", K::Integer},
        {"locked", K::Integer},
        {"reserved", K::Integer},
        {"sold", K::Integer},
        {"rankSortorder", K::Integer},
    });

    TableRanks = NewTable(QStringLiteral("TableRanks"));
    AddFields(TableRanks, {{"Id", K::Integer}, {"Name", K::String, 250}, {"SortOrder", K::Integer}});
    TableRanks->SetIndexFieldNames(QStringLiteral("SortOrder"));

    // One row of counts. The capacities caption reads it, showing zeros while the table has no
    // row.
    TableScanStatus = NewTable(QStringLiteral("TableScanStatus"));
    AddFields(TableScanStatus, {
        {"scanCount", K::Integer}, {"scanCountForeignTickets", K::Integer}, {"scanCountPeopleExit", K::Integer}});

    TableSections = NewTable(QStringLiteral("TableSections"));
    AddFields(TableSections, {{"Id", K::Integer}, {"Name", K::String, 250}, {"SortOrder", K::Integer}});

    TableTicketCategories = NewTable(QStringLiteral("TableTicketCategories"));
    AddFields(TableTicketCategories, {
        {"Id", K::Integer}, {"Name", K::String, 250, "Categorie"}, {"SortOrder", K::Integer, 0, nullptr, false}});
    TableTicketCategories->SetIndexFieldNames(QStringLiteral("SortOrder"));

    TableTicketTypes = NewTable(QStringLiteral("TableTicketTypes"));
    AddFields(TableTicketTypes, TicketTypeFields());
    // TableTicketTypes also carries a PasId field, which the request-only copy does not have.
    AddFields(TableTicketTypes, {{"PasId", K::Integer}});
    // Prio 2 marks a product. TicketTypeSetFilter lets all rows with Prio above 1 through any rank
    // or group condition.
    SetCalculated(TableTicketTypes, "IsProduct",
                  [](const TRecordView& r) { return QVariant(r.AsInteger("Prio") == 2); });
    TableTicketTypes->SetIndexFieldNames(QStringLiteral("SortOrder"));
    // Each ticket-type row is also checked by TableTicketTypesFilterRecord.
    TableTicketTypes->SetRecordFilter([this](const TRecordView& r) { return TableTicketTypesFilterRecord(r); });

    // Request table of the ticket types of one show; its IsProduct is declared calculated but has no
    // handler, so it stays empty.
    AddFields(TableTicketTypesOnly, TicketTypeFields());
    SetCalculated(TableTicketTypesOnly, "IsProduct");
    // Both ticket-type tables are ordered by SortOrder.
    TableTicketTypesOnly->SetIndexFieldNames(QStringLiteral("SortOrder"));

    // Filled only by CreateTableCapacitiesView, with Id 0 for "All" followed by one row per group.
    TableCapacityGroups = NewTable(QStringLiteral("TableCapacityGroups"));
    AddFields(TableCapacityGroups, {{"Id", K::Integer}, {"Name", K::String, 250}});
}

void TdmMain::CreateVisitorTables()
{
    // A REST table of its own. daVisitor and daVisitor2 also fill it from the visitor and
    // order-detail answers.
    TableVisitor = NewRestTable(QStringLiteral("TableVisitor"), QStringLiteral("GetVisitor"), TRESTRequestMethod::rmGET,
                                QStringLiteral("visitor"));
    TableVisitor->RestRequestParams().AddHeader(QStringLiteral("visitorId"));
    AddFields(TableVisitor, {
        {"DateModified", K::DateTime, 0, "Geupdate"},
        {"Id", K::Integer, 0, "Nummer"},
        {"Email", K::String, 250, "E-mail"},
        {"OnMailingList", K::Boolean, 0, "Wil e-mail"},
        {"Gender", K::Boolean, 0, "Geslacht"},
        {"Gender2", K::Integer, 0, "Geslacht"},
        {"Organisation", K::String, 250, "Organisatie"},
        {"Initials", K::String, 25, "Voorletters"},
        {"Firstname", K::String, 250, "Voornaam"},
        {"Infix", K::String, 25, "Tussenvoegsel"},
        {"Lastname", K::String, 250, "Achternaam"},
        {"Street", K::String, 250, "Straatnaam"},
        {"Housenumber", K::String, 50, "Huisnummer"},
        {"Zipcode", K::String, 50, "Postcode"},
        {"City", K::String, 250, "Plaats"},
        {"Phonenumber1", K::String, 50, "Telefoon"},
        {"PhoneMobile", K::String, 50, "Mobiel"},
        {"Phonenumber2", K::String, 50, "Telefoon 2"},
        {"InNameOf", K::String, 250, "In naam van"},
        {"DateOfBirth", K::DateTime, 0, "Geboortedatum"},
        // Never listed by a grid: the visitor's password is not for the cashier's screen.
        {"Password", K::String, 50, "Wachtwoord", false},
        {"BankAccount", K::String, 100, "Bankrekening"},
        {"Notes", K::Memo, 0, "Memo"},
        {"CountryId", K::Integer},
        {"HasTicketsToCollect", K::Boolean},
        {"IsLightUser", K::Boolean},
        {"ScannedPasStatus", K::String, 50},
        {"Characteristics", K::String, 5000},
        {"Interests", K::String, 5000},
    });
    // Called after all fields are added, so it sees the full visitor field list.
    RedactVisitorFields(*TableVisitor);

    TableVisitorPasses = NewTable(QStringLiteral("TableVisitorPasses"));
    AddFields(TableVisitorPasses, {
        {"id", K::Integer},
        {"title", K::String, 250},
        {"barcode", K::String, 250},
        {"noExpirationDate", K::Boolean},
        {"validTo", K::DateTime},
        {"validFrom", K::DateTime},
        {"barcodePreChars", K::String, 50},
        {"pasStatus", K::Integer},
        {"DisplayText", K::String, 250},
        {"IsCinevillePas", K::Boolean},
        {"IsExpired", K::Boolean},
        {"notes", K::Memo},
    });
    // DisplayText and IsExpired are derived on each read. The index sorts the passes by the
    // calculated IsExpired.
    SetCalculated(TableVisitorPasses, "DisplayText", [](const TRecordView& r) { return QVariant(PassDisplayText(r)); });
    SetCalculated(TableVisitorPasses, "IsCinevillePas");
    SetCalculated(TableVisitorPasses, "IsExpired", [](const TRecordView& r) { return QVariant(PassIsExpired(r)); });
    TableVisitorPasses->SetIndexFieldNames(QStringLiteral("IsExpired"));

    TableVisitorWallets = NewTable(QStringLiteral("TableVisitorWallets"));
    AddFields(TableVisitorWallets, {
        {"cardTypeName", K::String, 250}, {"code", K::String, 250}, {"isUnitCard", K::Boolean},
        {"isWallet", K::Boolean}});

    // Fields of the promo code request created in CreateClientAndRequests, so that method must
    // already have run.
    AddFields(TableGetPromocode, {
        {"id", K::Integer},
        {"promotionalCodeId", K::Integer},
        {"value", K::String, 250},
        {"visitorId", K::Integer},
        {"used", K::Boolean},
        {"isValid", K::Boolean},
        {"activationDate", K::DateTime},
        {"isPublished", K::Boolean},
        {"name", K::String, 14},
        {"kenmerkId", K::Integer},
        {"isGlobalPromoCode", K::Boolean},
        {"codesPerVisitor", K::Integer},
        {"validFrom", K::DateTime},
        {"validTo", K::DateTime},
        {"timeDateStamp", K::DateTime},
        {"firstActivationMessage", K::String, 0},
        {"subsequentActivationMessage", K::String, 0},
        {"tooManyActivationsMessage", K::String, 0},
        {"duplicateCodeActivationMessage", K::String, 0},
        {"ticketTypeIds", K::String, 255},
    });

    // TablePromoCodes is a local table with no adapter in CreateAdapters; whoever fills it does so
    // directly.
    TablePromoCodes = NewTable(QStringLiteral("TablePromoCodes"));
    AddFields(TablePromoCodes, {
        {"Name", K::String, 250},
        {"Code", K::String, 250},
        {"IsUnique", K::Boolean},
        {"TicketIds", K::String, 250},
        {"KenmerkId", K::Integer},
        {"promotionalCodeId", K::Integer},
        {"Id", K::Integer},
    });
}

void TdmMain::CreateOrderTables()
{
    // The order lines are filled by several adapters: add item, order details, both discards,
    // bookback, ticket-type update and ticket status.
    TableOrderDetails = NewTable(QStringLiteral("TableOrderDetails"));
    AddFields(TableOrderDetails, OrderDetailFields());
    // A new order line starts checked, with the internal card and rebook flags false.
    Def(TableOrderDetails, "IsChecked").DefaultValue = true;
    Def(TableOrderDetails, "InternalCardOk").DefaultValue = false;
    Def(TableOrderDetails, "InternalCardIsComplete").DefaultValue = false;
    Def(TableOrderDetails, "IsRebook").DefaultValue = false;
    // The grouping title is derived from the show title and start time of the same row.
    SetCalculated(TableOrderDetails, "OrderDetailGroupingTitle", [](const TRecordView& r) {
        return QVariant(OrderDetailGroupingTitle(r.AsString(QStringLiteral("ShowTitle")),
                                                 r.AsDateTime(QStringLiteral("ShowDateTimeStart"))));
    });
    // Lines are indexed by OrderItemId.
    TableOrderDetails->SetIndex({{QStringLiteral("OrderItemId"), true}});

    TableOrder = NewTable(QStringLiteral("TableOrder"));
    AddFields(TableOrder, {
        {"Id", K::Integer}, {"IsPayed", K::Boolean}, {"Status", K::Integer}, {"PinConfirmed", K::Boolean},
        {"Note", K::Memo}});

    TableOrderPaymentTypes = NewTable(QStringLiteral("TableOrderPaymentTypes"));
    AddFields(TableOrderPaymentTypes, {
        {"Id", K::Integer},
        {"PaymentTypeId", K::Integer},
        {"PaymentName", K::String, 250, "Betaalwijze"},
        {"Amount", K::Currency, 0, "Bedrag"},
        {"ExternalTypeId", K::Integer},
        {"ExternalRef1", K::String, 250},
        {"ExternalRef2", K::String, 250},
        {"ExtraInfo", K::String, 250},
        {"CardCurrentBalance", K::Currency},
        {"CardIsActivated", K::Boolean},
        {"CardIsReloadable", K::Boolean},
        {"CardText", K::String, 250},
        {"IsPin", K::Boolean},
        {"IsForPinTerminal", K::Boolean},
        {"ExtenalIsComplete", K::Boolean},
        {"ExternalIsOK", K::Boolean},
        {"CardExpiration", K::DateTime},
    });
    Def(TableOrderPaymentTypes, "ExternalTypeId").DefaultValue = 0;
    Def(TableOrderPaymentTypes, "ExtenalIsComplete").DefaultValue = false;
    {
        // PaymentName is looked up: PaymentTypeId is matched against the id of TablePaymentTypes,
        // so CreateContextTables must run before this.
        TFieldDef& name = Def(TableOrderPaymentTypes, "PaymentName");
        name.Source = TFieldSource::Lookup;
        name.LookupDataSet = TablePaymentTypes;
        name.KeyFields = QStringLiteral("PaymentTypeId");
        name.LookupKeyFields = QStringLiteral("id");
        name.LookupResultField = QStringLiteral("name");
    }
    // IsPin depends on the looked-up name, and IsForPinTerminal reads IsPin. IsPin comes earlier
    // in the field list.
    SetCalculated(TableOrderPaymentTypes, "IsPin", [](const TRecordView& r) {
        return QVariant(PaymentNameIsPin(r.AsString(QStringLiteral("PaymentName"))));
    });
    // Example: a pin row with Amount 10 and ExtenalIsComplete false is for the terminal. Amount 0,
    // or a completed row, is not.
    SetCalculated(TableOrderPaymentTypes, "IsForPinTerminal", [](const TRecordView& r) {
        return QVariant(r.AsBoolean(QStringLiteral("IsPin")) && r.AsCurrency(QStringLiteral("Amount")) > Currency()
                        && !r.AsBoolean(QStringLiteral("ExtenalIsComplete")));
    });
    // The card balance is shown in the program's currency format.
    Def(TableOrderPaymentTypes, "CardCurrentBalance").DisplayFormat =
        Helpers::DefaultCurrencyFormat(Helpers::ProgramFormatSettings());
    // Every post on this table goes through the two handlers.
    TableOrderPaymentTypes->BeforePost = [this](MemTable& t) { TableOrderPaymentTypesBeforePost(t); };
    TableOrderPaymentTypes->AfterPost = [this](MemTable& t) { TableOrderPaymentTypesAfterPost(t); };

    TableOrderPaymenttypesDone = NewTable(QStringLiteral("TableOrderPaymenttypesDone"));
    AddFields(TableOrderPaymenttypesDone, {
        {"Id", K::Integer},
        {"Name", K::String, 250},
        {"Amount", K::Currency, 0, "Bedrag"},
        {"timeDateStamp", K::DateTime},
        {"PaymentTypeId", K::Integer},
        {"ExternalTypeId", K::Integer},
        {"ExternalRef1", K::String, 250},
        {"ExternalRef2", K::String, 250},
        {"ExtraInfo", K::String, 250},
    });
    // ExternalTypeId defaults to 0 here too, as in the open payments.
    Def(TableOrderPaymenttypesDone, "ExternalTypeId").DefaultValue = 0;

    tblHorecaTablesInOrder = NewTable(QStringLiteral("tblHorecaTablesInOrder"));
    AddFields(tblHorecaTablesInOrder, {
        {"Id", K::Integer}, {"TableName", K::String, 250}, {"SeatCount", K::Integer}, {"SortOrder", K::Integer}});

    // The rebook lines: their two rebook ids first, then the order-line fields without CancelExternalType.
    vtRebook = NewTable(QStringLiteral("vtRebook"));
    // These two come first. The loop below skips them because the order-line list also holds them.
    AddFields(vtRebook, {{"RebookOrderId", K::Integer}, {"OrderItemRebookOrderId", K::Integer}});
    // Names already present and CancelExternalType are skipped, so each field appears once, and
    // the rest keep their order from OrderDetailFields.
    for (const TF& f : OrderDetailFields()) {
        const QString name = QString::fromLatin1(f.Name);
        if (vtRebook->HasField(name) || name == QLatin1String("CancelExternalType"))
            continue;
        AddFields(vtRebook, {f});
    }
    // Declared calculated without a handler: it stays empty.
    SetCalculated(vtRebook, "OrderDetailGroupingTitle");
}

// Each adapter maps one path of a source answer into one table, so all sources and tables must
// exist first. This must run after the other Create methods.
void TdmMain::CreateAdapters()
{
    // automatic defaults to false. It is passed as true only for the two discard capacity adapters
    // and the discard, bookback, ticket-type update and ticket status order-line adapters.
    const auto a = [this](const char* name, TZKRestFDMemTable* source, MemTable* dataset, const char* root,
                          bool automatic = false) {
        return NewAdapter(QString::fromLatin1(name), source, dataset, QString::fromLatin1(root), automatic);
    };
    // The context lists come from one preload answer, each under its own "context." path.
    daPasPreChars = a("daPasPreChars", TablePreload, TableBarcodePreChars, "context.barcodePreChars");
    daProducts = a("daProducts", TablePreload, TableProducts, "context.tilloraProducts");
    daGenres = a("daGenres", TablePreload, TableGenres, "context.genres");
    daLocation = a("daLocation", TablePreload, TableLocation, "context.locations");
    daPaymentTypes = a("daPaymentTypes", TablePreload, TablePaymentTypes, "context.paymentTypes");
    daSeries = a("daSeries", TablePreload, TableSeries, "context.series");
    daTimeSlots = a("daTimeSlots", TablePreload, TableTimeSlots, "context.timeSlots");
    daVisitorChars = a("daVisitorChars", TablePreload, TableVisitorChar, "context.visitorCharacteristic");
    daGenders = a("daGenders", TablePreload, tableGenders, "context.genders");
    daCapGroups = a("daCapGroups", TablePreload, tableCapGroups, "context.capacityGroups");
    daPassProducts = a("daPassProducts", TablePreload, TablePassProducts, "context.passProducts");
    daExternalPinTerminals = a("daExternalPinTerminals", TablePreload, TableExtPinTerminals,
                               "context.externalPinTerminals");
    DSAdapterRoles = a("DSAdapterRoles", TableAccount, TableRoles, "account.roles");
    DSAdapterTillora = a("DSAdapterTillora", TableMember, TableTilloras, "tilloras");
    // The wallet types are read from the member answer, under the same name as the
    // paymentTicketWalletTypes field of TableMember.
    dsaPaymentTypesWallets = a("dsaPaymentTypesWallets", TableMember, TablePaytypesWallet,
                               "clientMemberEnt.paymentTicketWalletTypes");
    // These six adapters are updated one by one in the ShowLoadStatus callback, with failures
    // logged.
    DSAdapterCapacitiesAvailable = a("DSAdapterCapacitiesAvailable", RestShowStatus, TableCapacitiesAvailable,
                                     "capacitiesAvailable");
    DSAdapterRanks = a("DSAdapterRanks", RestShowStatus, TableRanks, "ranks");
    DSAdapterScanStatus = a("DSAdapterScanStatus", RestShowStatus, TableScanStatus, "scanStatus");
    DsAdapterSections = a("DsAdapterSections", RestShowStatus, TableSections, "sections");
    DsAdapterTicketCategories = a("DsAdapterTicketCategories", RestShowStatus, TableTicketCategories,
                                  "ticketCategories");
    DsAdapterTicketTypes = a("DsAdapterTicketTypes", RestShowStatus, TableTicketTypes, "ticketTypes");
    // Capacities and order lines also come back with each added item.
    daAddOrderItemCapAvail = a("daAddOrderItemCapAvail", ReqAddOrderItem, TableCapacitiesAvailable,
                               "capacitiesAvailable");
    DSOrderDetails = a("DSOrderDetails", ReqAddOrderItem, TableOrderDetails, "orderDetails");
    daHorecaTablesInOrder2 = a("daHorecaTablesInOrder2", ReqAddOrderItem, tblHorecaTablesInOrder, "horecaTables");
    dsaDiscardOrderCapAvail = a("dsaDiscardOrderCapAvail", ReqDiscardOrder, TableCapacitiesAvailable,
                                "capacitiesAvailable", true);
    dsaDiscardOrderItemsCapAvail = a("dsaDiscardOrderItemsCapAvail", ReqDiscardOrderItems, TableCapacitiesAvailable,
                                     "capacitiesAvailable", true);
    dsaDiscardOrderDetails = a("dsaDiscardOrderDetails", ReqDiscardOrderItems, TableOrderDetails, "orderDetails",
                               true);
    dsaBookback = a("dsaBookback", ReqBookbackOrderItems, TableOrderDetails, "orderDetails", true);
    // The order details answer fills the lines, visitor, passes, wallets, done payments, order
    // info and tables together.
    DSOrderDetails2 = a("DSOrderDetails2", ReqOrderDetails, TableOrderDetails, "orderDetails");
    daVisitor2 = a("daVisitor2", ReqOrderDetails, TableVisitor, "visitor");
    daPasses2 = a("daPasses2", ReqOrderDetails, TableVisitorPasses, "passes");
    daVisitorWallets2 = a("daVisitorWallets2", ReqOrderDetails, TableVisitorWallets, "zkWalletCodes");
    daPaymentsDone = a("daPaymentsDone", ReqOrderDetails, TableOrderPaymenttypesDone, "paymentDetails");
    daOrdersDone = a("daOrdersDone", ReqOrderDetails, TableOrderDoneInfo, "orderInfo");
    daHorecaTablesInOrder = a("daHorecaTablesInOrder", ReqOrderDetails, tblHorecaTablesInOrder, "horecaTables");
    daVisitor = a("daVisitor", ReqVisitor, TableVisitor, "visitor");
    daPasses = a("daPasses", ReqVisitor, TableVisitorPasses, "passes");
    daVisitorWallets = a("daVisitorWallets", ReqVisitor, TableVisitorWallets, "zkWalletCodes");
    dsUpdateTicketOrderDetail = a("dsUpdateTicketOrderDetail", ReqUpdateTicketType, TableOrderDetails,
                                  "orderDetails", true);
    dsaOrderDetails = a("dsaOrderDetails", ReqTicketStatusUpdate, TableOrderDetails, "orderDetails", true);
}
