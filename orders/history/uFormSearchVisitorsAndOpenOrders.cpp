/*
 * Runs the "Zoeken" dialog. One GET request sends the search text and the "actual only" choice as
 * headers. Its answer fills two local tables, open order lines and visitors, through two adapters
 * that read the "openOrders" and "visitors" elements of that one answer. The constructor builds
 * the tables first, then the widgets. LoadData hides the results and closes both tables; when the
 * asynchronous answer arrives it reopens them, empties any whose first row has id 0, binds the
 * grids and picks where focus goes. A row click sends a message naming the order or visitor and
 * closes the dialog; choosing a visitor can be refused while a sale is under way.
 */
#include "orders/history/uFormSearchVisitorsAndOpenOrders.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "orders/history/HistoryParts.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Shown by GridVisitorsCellClick when the current sale may not switch visitor; the dialog then
// stays open and nothing is sent.
const QString TfrmSearchVisitorsAndOpenOrders::VisitorRefusedText = QStringLiteral(
    "In een actieve transactie kan de bezoeker niet worden verwijderd of u heeft het recht niet (Het recht om direct "
    "kaarten aan te passen).");

namespace {

// Indices into the visible columns of TableOrderDetails, in the order AddFields declares them: 2
// is "VistorId", which ShowResults collapses to width 0, and 4 is "StatusToLabel", coloured from
// the status number in column 3 ("OrderStatus").
constexpr int kOrderVisitorIdColumn = 2;
constexpr int kOrderStatusLabelColumn = 4;

// One field description for AddFields; only string fields here give a Size, the others leave it 0.
struct TF
{
    const char* Name;
    TFieldKind Kind;
    const char* Label;   // null: not shown
    int Size = 0;
};

// Fields are added in list order, which is the column order the index constants rely on; a field
// without a Label gets no DisplayLabel and is hidden.
void AddFields(MemTable* table, std::initializer_list<TF> fields)
{
    for (const TF& f : fields) {
        TFieldDef& def = table->AddField(QString::fromUtf8(f.Name), f.Kind, f.Size);
        if (f.Label)
            def.DisplayLabel = QString::fromUtf8(f.Label);
        def.Visible = f.Label != nullptr;
    }
}

// Turns a field AddFields already added into a calculated one, found by name, so it must be called
// after AddFields for that table.
void SetCalculated(MemTable* table, const char* name, std::function<QVariant(const TRecordView&)> calc)
{
    TFieldDef& def = table->FieldDef(table->FieldIndex(QString::fromLatin1(name)));
    def.Source = TFieldSource::Calculated;
    def.Calc = std::move(calc);
}

// The back end marks "nothing found" by a first row whose id is 0.
void EmptyWhenFirstRowBlank(MemTable* table, const QString& idField)
{
    // Only row 0 is checked: a 0 id in a later row leaves the table as it is.
    if (IsNothingFoundRow(table, 0, idField))
        table->EmptyDataSet();
}

// Caption or "Niets gevonden" line: 8 px above and 4 below keep it apart from the grid before and
// after it; captions are bold.
QLabel* HalfLabel(QWidget* parent, const char* name, const char* text, bool bold)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    label->setContentsMargins(0, 8, 0, 4);
    return label;
}

} // namespace

TfrmSearchVisitorsAndOpenOrders::TfrmSearchVisitorsAndOpenOrders(QWidget* parent) : TDialogBase(parent)
{
    setWindowTitle(QStringLiteral("Zoeken"));
    setMinimumSize(640, 480);
    resize(1100, 700);
    // Only the yes key is hidden; choosing is done by clicking a row or "Nieuwe bezoeker", and
    // those close the dialog themselves.
    btnYes->hide();
    CreateTables();
    CreateComponents();
}

void TfrmSearchVisitorsAndOpenOrders::CreateTables()
{
    using K = TFieldKind;
    TableSearchVisitorsAndOrders = new TZKRestFDMemTable(this);
    TableSearchVisitorsAndOrders->setObjectName(QStringLiteral("TableSearchVisitorsAndOrders"));
    TZKRestRequest* request = TableSearchVisitorsAndOrders->RestRequest();
    request->Method = TRESTRequestMethod::rmGET;
    request->Resource = QStringLiteral("GetVisitorsAndOpenOrders");
    if (dmMain)
        request->SetClient(dmMain->RESTClientMain);
    // LoadData fills both headers by these names before every request, so a rename must be made in
    // both places.
    TableSearchVisitorsAndOrders->RestRequestParams().AddHeader(QStringLiteral("searchstring"));
    TableSearchVisitorsAndOrders->RestRequestParams().AddHeader(QStringLiteral("getonlyActualData"));
    // The answer's rows live in the two tables below, not in the request's own.
    TableSearchVisitorsAndOrders->RestResponseDataSetAdapter()->RootElement = QStringLiteral("openOrders");
    TableSearchVisitorsAndOrders->AddField(QStringLiteral("OrderId"), K::Integer);
    // Lists the cashier reads: a value that cannot be read is marked, the rest of what was found shows.
    TableSearchVisitorsAndOrders->RestResponseDataSetAdapter()->MarkUnreadableValues = true;

    TableOrderDetails = new MemTable(this);
    TableOrderDetails->setObjectName(QStringLiteral("TableOrderDetails"));
    // "OrderId" stays first because RowId reads the id from a clicked row's first cell;
    // "StatusToLabel" holds no server value and is filled by SetCalculated below from
    // "OrderStatus", the field before it.
    AddFields(TableOrderDetails, {
        {"OrderId", K::Integer, "Tr."},
        {"OrderDateTime", K::DateTime, "transactietijd"},
        {"VistorId", K::Integer, "Bez. nr"},
        {"OrderStatus", K::Integer, "OrderStatus"},
        {"StatusToLabel", K::String, "Stat", 50},
        {"ShowTitle", K::String, "Titel", 250},
        {"ShowDateTimeStart", K::DateTime, "Start"},
        {"TicketTypeName", K::String, "Kaartsoort", 250},
        {"Count", K::Integer, "#"},
        {"VisitorName", K::String, "Achternaam", 250},
        {"Note", K::Memo, "Notitie"},
        {"VisitorEmail", K::String, "E-mail", 250},
        {"VisitorZip", K::String, "Postcode", 50},
        {"VisitorHouseNumber", K::String, "Huis nr.", 50},
        {"VisitorPhone1", K::String, "Telefoon", 50},
        {"OrderItemId", K::Integer, nullptr},
        {"ShowId", K::Integer, nullptr},
        {"RankName", K::String, nullptr, 250},
        {"RankId", K::Integer, nullptr},
        {"TicketTypeId", K::Integer, nullptr},
        {"TicketScanStatus", K::String, nullptr, 50},
        {"SalePrice", K::Currency, nullptr},
        {"TicketId", K::Integer, nullptr},
        {"Barcode", K::String, nullptr, 250},
        {"PackageId", K::Integer, nullptr},
        {"TicketTaken", K::Boolean, nullptr},
        {"IsProduct", K::Boolean, nullptr},
        {"IsShopProduct", K::Boolean, nullptr},
        {"BookedBackIn", K::Integer, nullptr},
        {"RoommapRow", K::String, nullptr, 50},
        {"RoommapSeat", K::String, nullptr, 50},
        {"RoommapSection", K::String, nullptr, 250},
        {"Location", K::String, nullptr, 250},
        {"HasRoommap", K::Boolean, nullptr},
        {"ExtraInfo", K::String, nullptr, 250},
        {"WalletTypeId", K::Integer, nullptr},
        {"OrderIsPayed", K::Boolean, nullptr},
        {"VAT", K::Currency, nullptr},
        {"ExternalRef1", K::String, nullptr, 250},
        {"ExternalRef2", K::String, nullptr, 250},
        {"ExternalType", K::Integer, nullptr},
        {"MinutesBlockagePrinting", K::Integer, nullptr},
        {"PriceIsEditable", K::Boolean, nullptr},
        {"IsChecked", K::Boolean, nullptr},
    });
    // Computed per row from OrderStatus, so the label always follows the number in the same row.
    SetCalculated(TableOrderDetails, "StatusToLabel", [](const TRecordView& row) {
        return QVariant(Helpers::GetStatusToLabel(row.AsInteger(QStringLiteral("OrderStatus"))));
    });

    TableVisitors = new MemTable(this);
    TableVisitors->setObjectName(QStringLiteral("TableVisitors"));
    // "Id" stays first for the same reason: RowId reads the visitor id from the first cell of the
    // clicked row.
    AddFields(TableVisitors, {
        {"Id", K::Integer, "Bez. nr"},
        {"Email", K::String, "E-mail", 250},
        {"Organisation", K::String, "Organisatie", 250},
        {"FirstNameCalc", K::String, "Voornaam", 250},
        {"LastNameWithInfix", K::String, "Achternaam", 250},
        {"Street", K::String, "Straat", 250},
        {"Housenumber", K::String, "Huis nr", 50},
        {"Zipcode", K::String, "Postcode", 50},
        {"City", K::String, "Woonplaats", 250},
        {"Infix", K::String, "Infix", 50},
        {"Firstname", K::String, nullptr, 250},
        {"Lastname", K::String, nullptr, 250},
    });
    // The raw Firstname stays hidden; the shown column is that value passed through UpCaseFirst.
    SetCalculated(TableVisitors, "FirstNameCalc", [](const TRecordView& row) {
        return QVariant(Helpers::UpCaseFirst(row.AsString(QStringLiteral("Firstname"))));
    });
    // Without an infix the last name is passed to UpCaseFirst untrimmed. With one, e.g. Infix "Van
    // Der", the result is the trimmed Lastname through UpCaseFirst, then ", ", then "van der".
    SetCalculated(TableVisitors, "LastNameWithInfix", [](const TRecordView& row) {
        const QString infix = row.AsString(QStringLiteral("Infix"));
        const QString lastName = row.AsString(QStringLiteral("Lastname"));
        if (infix.isEmpty())
            return QVariant(Helpers::UpCaseFirst(lastName));
        return QVariant(Helpers::UpCaseFirst(lastName.trimmed()) + QStringLiteral(", ") + infix.toLower());
    });

    // Both adapters read the one answer held by TableSearchVisitorsAndOrders, each from its own
    // root element, and write into the table SetDataset gave it when LoadData's callback calls
    // UpdateDataSet.
    daOrderDetails = new TZKRESTResponseDataSetAdapter(this);
    daOrderDetails->setObjectName(QStringLiteral("daOrderDetails"));
    daOrderDetails->SetDataset(TableOrderDetails);
    daOrderDetails->RootElement = QStringLiteral("openOrders");
    daOrderDetails->SetZKRestFDMemTable(TableSearchVisitorsAndOrders);
    daOrderDetails->MarkUnreadableValues = true;
    daVisitors = new TZKRESTResponseDataSetAdapter(this);
    daVisitors->setObjectName(QStringLiteral("daVisitors"));
    daVisitors->SetDataset(TableVisitors);
    daVisitors->RootElement = QStringLiteral("visitors");
    daVisitors->SetZKRestFDMemTable(TableSearchVisitorsAndOrders);
    daVisitors->MarkUnreadableValues = true;
}

void TfrmSearchVisitorsAndOpenOrders::CreateComponents()
{
    // Zero margins and spacing: the gaps between parts come from the labels' own content margins
    // and the widgets' layout margins.
    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    ToolbarSearch = new TTQToolbar(LayoutContent);
    ToolbarSearch->setObjectName(QStringLiteral("ToolbarSearch"));
    ToolbarSearch->SetIsElastic(false);
    ToolbarSearch->SetUseAnimation(false);
    ToolbarSearch->setFixedHeight(50);

    tbSearchEdit = new QLineEdit(ToolbarSearch);
    tbSearchEdit->setObjectName(QStringLiteral("tbSearchEdit"));
    tbSearchEdit->setPlaceholderText(QStringLiteral("Zoeken"));
    tbSearchEdit->setFixedSize(260, 30);
    TQLayout::SetAlign(tbSearchEdit, TAlignLayout::Left);
    TQLayout::SetMargins(tbSearchEdit, QMargins(0, 0, 10, 0));
    // The clear key sits inside the search box; its click is connected at the end of this method.
    btnClearSearch = AddEditClearButton(tbSearchEdit, QStringLiteral("btnClearSearch"));

    // Each toolbar button gets the same alignment and 10 px right margin as the search box.
    auto button = [this](const char* name, const char* text, TTQButtonType type) {
        auto* b = new TTQButton(ToolbarSearch);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        TStyles::SetStyleLookup(b, QStringLiteral("buttonstyle"));
        b->SetTQButtonType(type);
        TQLayout::SetAlign(b, TAlignLayout::Left);
        TQLayout::SetMargins(b, QMargins(0, 0, 10, 0));
        return b;
    };
    btnSearch = button("btnSearch", "Zoek", TTQButtonType::btNormalButton);
    btnNewVisitor = button("btnNewVisitor", "Nieuwe bezoeker", TTQButtonType::btLargeButton);
    cbActual = new QCheckBox(QStringLiteral("Toon alleen de actuele stand"), ToolbarSearch);
    cbActual->setObjectName(QStringLiteral("cbActual"));
    // Checked from the start, so a search sends "True" for getonlyActualData unless the cashier
    // unticks the box.
    cbActual->setChecked(true);
    cbActual->setFixedHeight(30);
    // The size-hint minimum keeps the long caption from being cut off in the fixed-height bar.
    cbActual->setMinimumWidth(cbActual->sizeHint().width());
    TQLayout::SetAlign(cbActual, TAlignLayout::Left);
    content->addWidget(ToolbarSearch);

    // Single selection and no editing: a click only chooses a row to open.
    auto grid = [this](const char* name) {
        auto* g = new TTQGrid(LayoutContent);
        g->setObjectName(QString::fromLatin1(name));
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return g;
    };
    // Each grid has a caption and a "Niets gevonden" line; ShowResults makes exactly one of the
    // grid and that line visible.
    lblTicketsToBeTaken = HalfLabel(LayoutContent, "lblTicketsToBeTaken", "Af te halen kaarten/producten:", true);
    lblTicketsToBeTakenNotFound = HalfLabel(LayoutContent, "lblTicketsToBeTakenNotFound", "Niets gevonden", false);
    GridOrders = grid("GridOrders");
    lblVisitorsFound = HalfLabel(LayoutContent, "lblVisitorsFound", "Gevonden bezoekers:", true);
    lblVisitorNotFound2 = HalfLabel(LayoutContent, "lblVisitorNotFound2", "Niets gevonden", false);
    GridVisitors = grid("GridVisitors");
    content->addWidget(lblTicketsToBeTaken);
    content->addWidget(lblTicketsToBeTakenNotFound);
    // Stretch factor 1 on both grids shares the leftover height between them when both show.
    content->addWidget(GridOrders, 1);
    content->addWidget(lblVisitorsFound);
    content->addWidget(lblVisitorNotFound2);
    content->addWidget(GridVisitors, 1);
    content->addStretch(0);
    // All four start hidden until the first answer, so before any search only the two captions
    // show.
    for (QWidget* w : {static_cast<QWidget*>(GridOrders), static_cast<QWidget*>(GridVisitors),
                       static_cast<QWidget*>(lblTicketsToBeTakenNotFound), static_cast<QWidget*>(lblVisitorNotFound2)})
        w->hide();

    tbSearchEdit->installEventFilter(this);
    connect(btnClearSearch, &QToolButton::clicked, this, [this] { btnClearSearchClick(); });
    connect(btnSearch, &QToolButton::clicked, this, [this] { btnSearchClick(); });
    connect(btnNewVisitor, &QToolButton::clicked, this, [this] { btnNewVisitorClick(); });
    // Cell clicks go through the grid's OnCellClick callback; the handlers ignore the column.
    GridOrders->OnCellClick = [this](int column, int row) { GridOrdersCellClick(column, row); };
    GridVisitors->OnCellClick = [this](int column, int row) { GridVisitorsCellClick(column, row); };
}

bool TfrmSearchVisitorsAndOpenOrders::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on key release; returning true stops the release there. Other keys and other watched
    // objects go to the base filter.
    if (watched == tbSearchEdit && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            DoLoadData();
            return true;
        }
    }
    return TDialogBase::eventFilter(watched, event);
}

void TfrmSearchVisitorsAndOpenOrders::CustomShow(const QString& text)
{
    // The text is set before show(), so anything show() triggers already sees it.
    tbSearchEdit->setText(text);
    show();
}

// Each call sets both request headers from the current box and check box, closes both result
// tables, and fills them again in the asynchronous callback.
void TfrmSearchVisitorsAndOpenOrders::LoadData()
{
    // Nothing to look for: the dialog stays as it is and usable, the cashier types again.
    if (tbSearchEdit->text().trimmed().isEmpty()) {
        // The base LoadData runs on this path too, just as it does at the end of the callback; the
        // earlier results stay on screen.
        TDialogBase::LoadData();
        FocusAfterLoad();
        return;
    }
    // Hidden while the request runs, so results for the previous text do not show under the new
    // text.
    for (QWidget* w : {static_cast<QWidget*>(GridOrders), static_cast<QWidget*>(GridVisitors),
                       static_cast<QWidget*>(lblTicketsToBeTakenNotFound), static_cast<QWidget*>(lblVisitorNotFound2)})
        w->hide();
    auto& params = TableSearchVisitorsAndOrders->RestRequestParams();
    // The text goes as typed, untrimmed; only the emptiness check above trims it.
    params.ParameterByName(QStringLiteral("searchstring")).Value = tbSearchEdit->text();
    params.ParameterByName(QStringLiteral("getonlyActualData")).Value =
        cbActual->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    // Closed here and reopened in the callback if no adapter opened them, so even a failed request
    // ends with open tables for BindGrid and HasRow.
    TableOrderDetails->Close();
    TableVisitors->Close();
    // The request table goes with the dialog, and its pending exchange with it.
    TableSearchVisitorsAndOrders->RestRequestExecuteAsync([this](const TServerResult& result) {
        // A failed search shows nothing found; its error reaches the cashier as a notification.
        if (!result.HasError()) {
            // Each adapter copies its element of the answer into its table; a failure is logged
            // and the other adapter still runs.
            for (TZKRESTResponseDataSetAdapter* adapter : {daOrderDetails, daVisitors}) {
                QString error;
                if (!adapter->UpdateDataSet(&error))
                    WriteLog(QStringLiteral("Zoeken %1: %2").arg(adapter->objectName(), error), TLogType::Error);
            }
        }
        // Opens any table an adapter left closed, for instance after an error, so the steps below
        // work on open tables.
        for (MemTable* table : {TableOrderDetails, TableVisitors})
            if (!table->Active())
                table->Open();
        // An answer holding only the "nothing found" row leaves the table empty. For example, one
        // visitor row with Id 0 makes HasRow false, and ShowResults then shows "Niets gevonden"
        // for visitors.
        EmptyWhenFirstRowBlank(TableOrderDetails, QStringLiteral("OrderId"));
        EmptyWhenFirstRowBlank(TableVisitors, QStringLiteral("Id"));
        // Results before focus: FocusAfterLoad asks whether the grids are visible, and ShowResults
        // sets that.
        ShowResults();
        TDialogBase::LoadData();
        FocusAfterLoad();
    });
}

void TfrmSearchVisitorsAndOpenOrders::ShowResults()
{
    // Both grids share dmHelper's settings callbacks, or default-constructed ones when there is no
    // dmHelper.
    const TLoadAppSettings loader = dmHelper ? dmHelper->LoadAppSettings : TLoadAppSettings();
    const TSaveAppSettings saver = dmHelper ? dmHelper->SaveAppSettings : TSaveAppSettings();
    GridOrders->BindGrid(TableOrderDetails, loader, saver, {}, true, 50, true, {}, -1);
    GridVisitors->BindGrid(TableVisitors, loader, saver, {}, true, 50, true, {}, -1);
    // Done after each bind, so the visitor-number column stays at width 0 whatever width the bind
    // set.
    GridOrders->SetColumnMinWidth(kOrderVisitorIdColumn, 0);
    GridOrders->SetColumnWidth(kOrderVisitorIdColumn, 0);
    // Colours column 4 from the status number in column 3.
    OrderHistoryParts::ColourStatusLabels(GridOrders, kOrderStatusLabelColumn);

    const bool orders = HasRow(TableOrderDetails);
    const bool visitors = HasRow(TableVisitors);
    GridOrders->setVisible(orders);
    lblTicketsToBeTakenNotFound->setVisible(!orders);
    GridVisitors->setVisible(visitors);
    lblVisitorNotFound2->setVisible(!visitors);
}

void TfrmSearchVisitorsAndOpenOrders::FocusAfterLoad()
{
    // Focus goes to the first that applies: the orders grid if it has rows and shows, then the
    // visitors grid, otherwise the search box with its text selected for retyping.
    if (HasRow(TableOrderDetails) && GridOrders->isVisibleTo(this)) {
        GridOrders->setFocus(Qt::OtherFocusReason);
    } else if (HasRow(TableVisitors) && GridVisitors->isVisibleTo(this)) {
        GridVisitors->setFocus(Qt::OtherFocusReason);
    } else {
        tbSearchEdit->setFocus(Qt::OtherFocusReason);
        tbSearchEdit->selectAll();   // the caret ends up after the last character
    }
}

// ------------------------------------------------------------------------------ choices

void TfrmSearchVisitorsAndOpenOrders::btnSearchClick()
{
    DoLoadData();
}

void TfrmSearchVisitorsAndOpenOrders::btnClearSearchClick()
{
    // Only clears; no new search starts until Enter or "Zoek".
    tbSearchEdit->clear();
    tbSearchEdit->setFocus(Qt::OtherFocusReason);
}

void TfrmSearchVisitorsAndOpenOrders::btnNewVisitorClick()
{
    // The main window is told by message; the dialog closes without waiting for it.
    TMsg::Send(TNewVisitorMessage{});
    Close();
}

void TfrmSearchVisitorsAndOpenOrders::GridOrdersCellClick(int column, int row)
{
    Q_UNUSED(column);
    // RowId gives no id for a blank or non-positive first cell; the dialog then still closes, and
    // nothing is sent.
    if (const std::optional<int> orderId = OrderHistoryParts::RowId(GridOrders, row))
        TMsg::Send(TOrderIdMessage{*orderId});
    Close();
}

void TfrmSearchVisitorsAndOpenOrders::GridVisitorsCellClick(int column, int row)
{
    Q_UNUSED(column);
    // A sale under way keeps its visitor unless the cashier may change tickets directly.
    if (dmMain && dmMain->HasOrderItems() && dmMain->VisitorIsLoaded()
        && !dmMain->IsInRole(TRolls::CanEditTicketTypeAndPriceDirectlyTillora)) {
        // Refused only when dmMain exists, the sale has items, a visitor is loaded and the role is
        // missing; the dialog stays open so another choice can be made.
        ShowTextMessage(VisitorRefusedText, QString(), false, false, true, {}, {}, QString());
        return;
    }
    // As with orders, a row without a valid id closes the dialog without a message.
    if (const std::optional<int> visitorId = OrderHistoryParts::RowId(GridVisitors, row))
        TMsg::Send(TVisitorMessage{*visitorId});
    Close();
}
