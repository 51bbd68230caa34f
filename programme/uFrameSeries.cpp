/*
 * Builds the series panel's data and grid: TableSerials fetches the series for an order and keeps
 * them in SortOrder, and the grid shows them with two button columns in front.
 * TableUpdateSeriesDiscount is the request that applies a series' discount; dsaSerieDiscount is
 * tied to it and writes the answer's "orderDetails" into dmMain's order-details table. Both
 * requests use the same main REST client. Nothing runs here: the tables are set up so a caller
 * only fills the headers and executes.
 */
#include "programme/uFrameSeries.h"

#include "core/ExchangeOutcome.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "programme/uButtonGrid.h"

#include <QVBoxLayout>

TFrameSeries::TFrameSeries(QWidget* parent) : TFadeInPanel(parent)
{
    setObjectName(QStringLiteral("LayoutSerial"));
    // Without dmMain both requests get a null client, and dsaSerieDiscount below gets no dataset.
    TRESTClient* client = dmMain ? dmMain->RESTClientMain : nullptr;

    TableSerials = new TZKRestFDMemTable(this);
    TableSerials->setObjectName(QStringLiteral("TableSerials"));
    TableSerials->RestRequest()->SetClient(client);
    TableSerials->RestRequest()->Resource = QStringLiteral("GetSeriePossibilities");
    TableSerials->RestRequest()->Method = TRESTRequestMethod::rmGET;
    TableSerials->RestRequestParams().AddHeader(QStringLiteral("orderId"), QStringLiteral("0"));
    // The back end spells the element this way.
    TableSerials->RestResponseDataSetAdapter()->RootElement = QStringLiteral("seriePosibilties");
    TableSerials->AddField(QStringLiteral("Name"), TFieldKind::String, 250).DisplayLabel = QStringLiteral("Serie");
    TableSerials->AddField(QStringLiteral("Id"), TFieldKind::Integer).Visible = false;
    TableSerials->AddField(QStringLiteral("MinimalCount"), TFieldKind::Integer).DisplayLabel = QStringLiteral("Vereist");
    TableSerials->AddField(QStringLiteral("CurrentCount"), TFieldKind::Integer).DisplayLabel = QStringLiteral("Besteld");
    TableSerials->AddField(QStringLiteral("DiscountPerc"), TFieldKind::Float).DisplayLabel = QStringLiteral("Korting(%)");
    TableSerials->AddField(QStringLiteral("SortOrder"), TFieldKind::Integer).Visible = false;
    // Rows are indexed on SortOrder, so the grid shows them in that order whatever order the
    // answer lists them in.
    TableSerials->SetIndexFieldNames(QStringLiteral("SortOrder"));

    TableUpdateSeriesDiscount = new TZKRestFDMemTable(this);
    TableUpdateSeriesDiscount->setObjectName(QStringLiteral("TableUpdateSeriesDiscount"));
    TableUpdateSeriesDiscount->RestRequest()->SetClient(client);
    TableUpdateSeriesDiscount->RestRequest()->Resource = QStringLiteral("UpdateSeriesDiscount");
    TableUpdateSeriesDiscount->RestRequest()->Method = TRESTRequestMethod::rmGET;
    TableUpdateSeriesDiscount->RestRequestParams().AddHeader(QStringLiteral("orderId"), QStringLiteral("0"));
    TableUpdateSeriesDiscount->RestRequestParams().AddHeader(QStringLiteral("serialId"), QStringLiteral("0"));
    // The discount changes the order's prices: only an answer with the order's lines confirms it.
    TableUpdateSeriesDiscount->SetExchangeWords(
        {[](const QJsonObject& answer) { return StrictArray(answer, u"orderDetails").has_value(); }, {}});

    dsaSerieDiscount = new TZKRESTResponseDataSetAdapter(this);
    dsaSerieDiscount->setObjectName(QStringLiteral("dsaSerieDiscount"));
    dsaSerieDiscount->RootElement = QStringLiteral("orderDetails");
    // The adapter's target is the current order's lines in dmMain, not a table of this panel.
    dsaSerieDiscount->SetDataset(dmMain ? dmMain->TableOrderDetails : nullptr);
    // Active and AutoUpdate are set before the request table is linked, so the adapter is ready to
    // take the first answer that passes the check above.
    dsaSerieDiscount->Active = true;
    dsaSerieDiscount->AutoUpdate = true;
    dsaSerieDiscount->SetZKRestFDMemTable(TableUpdateSeriesDiscount);

    GridSerial = new TButtonGrid(this);
    GridSerial->setObjectName(QStringLiteral("GridSerial"));
    GridSerial->SetRowAndTitleHeight(uCommon::Row_Height);
    GridSerial->SetColumnResizing(true);
    // Columns bind to the table's fields by name; Id and SortOrder get width 0 and are not
    // visible, matching their fields. The first two names belong to no field: they carry a
    // button's object name and caption.
    GridSerial->SetColumns({
        {ColSelectSerie, QString(), 120, true, QStringLiteral("btnSelectSerie"), QStringLiteral("Filter")},
        {ColApplySerial, QString(), 120, true, QStringLiteral("btnApplySerialDiscount"), QStringLiteral("Voeg korting toe")},
        {QStringLiteral("Name"), QStringLiteral("Serie"), 200, true, {}, {}},
        {QStringLiteral("Id"), QString(), 0, false, {}, {}},
        {QStringLiteral("MinimalCount"), QStringLiteral("Vereist"), 60, true, {}, {}},
        {QStringLiteral("CurrentCount"), QStringLiteral("Besteld"), 60, true, {}, {}},
        {QStringLiteral("DiscountPerc"), QStringLiteral("Korting(%)"), 251, true, {}, {}},
        {QStringLiteral("SortOrder"), QString(), 0, false, {}, {}},
    });
    GridSerial->SetDataSet(TableSerials);
    SetRepaintTarget(GridSerial->viewport());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GridSerial);
    // The panel keeps this height whatever the number of rows; the layout has no margins, so the
    // grid takes all of it.
    setFixedHeight(200);
}
