/*
 * Shows the orders of the current show in three lists: tickets still to be collected, tickets
 * already collected, and the waiting list. A cashier with the right role can also let a group of
 * orders lapse. GetOrderDetailsForShow clears the lists and fetches the show's order lines
 * asynchronously into TableCollecting. AnswerReceived reads them through DSOrderDetails into
 * TableOrderDetails, copies that into three filtered view tables and binds each one to its grid.
 * DoSecurityInits decides which lists and drop keys show, ArrangeToolbar places the keys by hand
 * whenever the bar or a key's font changes, and each drop asks first, sends its request, reports
 * the outcome and reloads.
 */
#include "visitors/collecting/uFrameCollecting.h"

#include "core/ExchangeOutcome.h"
#include "core/Helpers.h"
#include "core/ServerResult.h"
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uTranslatorHelp.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFormBase.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QVBoxLayout>

// Starts null; nothing in this file assigns it.
TframeCollecting* frameCollecting = nullptr;

namespace {

// The order status of a waiting-list line: the to-be-taken view excludes it and the waiting-list
// view takes only it.
constexpr int kWaitingListStatus = 4;
// These positions follow the order of the visible fields in DefineOrderLineFields (0 OrderId, 1
// orderStatus, 2 OrderDateTime, 3 StatusToLabel), so reordering that list moves them.
constexpr int kStatusColumn = 1;
constexpr int kStatusLabelColumn = 3;
constexpr int kToolbarKeyHeight = 40;
constexpr int kToolbarGap = 5;       // between the keys, and around them
constexpr int kToolbarKeyPadding = 30;   // the key's border and padding around its text, with room to spare

const QString kStandardError = QStringLiteral("Een fout heeft plaatsgevonden. Probeer het opnieuw.");

// The order lines of a show, in the order the lists show their columns; the rest stay hidden.
void DefineOrderLineFields(MemTable* t, bool showTicketTaken)
{
    using K = TFieldKind;
    // Chars becomes the field's DisplayWidth in characters; entries without it (orderStatus,
    // TicketTaken) set DisplayWidth to 0.
    struct TF { const char* Name; K Kind; int Size; const char* Label; int Chars = 0; };
    // Column widths in characters, by what the fields hold (an order number, a status word, a name):
    // the buyer's name then still lies within a list half the window wide.
    const TF visible[] = {
        {"OrderId", K::Integer, 0, "Tr.", 7},
        {"orderStatus", K::Integer, 0, "Status"},
        {"OrderDateTime", K::DateTime, 0, "transactietijd", 16},
        {"StatusToLabel", K::String, 50, "Stat", 6},
        {"TicketTypeName", K::String, 250, "Kaartsoort", 14},
        {"Count", K::Integer, 0, "#", 3},
        {"VisitorName", K::String, 250, "Achternaam", 18},
        {"VisitorEmail", K::String, 250, "E-mail", 24},
        {"Note", K::Memo, 0, "Notitie", 20},
        {"Organisation", K::String, 250, "Organisatie", 20},
        {"VisitorZip", K::String, 100, "Postcode", 7},
        {"VisitorHouseNumber", K::String, 50, "Huis nr.", 5},
        {"VisitorPhone1", K::String, 250, "Telefoon", 12},
        {"TicketTaken", K::Boolean, 0, nullptr},
    };
    // These are added after the visible fields, so the visible fields keep the indexes 0 to 13
    // that the column constants and GridCellClick rely on.
    const TF hidden[] = {
        {"OrderItemId", K::Integer, 0, nullptr}, {"ShowId", K::Integer, 0, nullptr},
        {"ShowTitle", K::String, 250, nullptr}, {"ShowDateTimeStart", K::DateTime, 0, nullptr},
        {"RankName", K::String, 250, nullptr}, {"RankId", K::Integer, 0, nullptr},
        {"VistorId", K::Integer, 0, nullptr}, {"TicketTypeId", K::Integer, 0, nullptr},
        {"TicketScanStatus", K::String, 5, nullptr}, {"SalePrice", K::Currency, 0, nullptr},
        {"TicketId", K::Integer, 0, nullptr}, {"Barcode", K::String, 100, nullptr},
        {"PackageId", K::Integer, 0, nullptr}, {"IsProduct", K::Boolean, 0, nullptr},
        {"IsShopProduct", K::Boolean, 0, nullptr}, {"BookedBackIn", K::Integer, 0, nullptr},
        {"RoommapRow", K::String, 50, nullptr}, {"RoommapSeat", K::String, 50, nullptr},
        {"RoommapSection", K::String, 250, nullptr}, {"Location", K::String, 250, nullptr},
        {"HasRoommap", K::Boolean, 0, nullptr}, {"ExtraInfo", K::String, 500, nullptr},
        {"WalletTypeId", K::Integer, 0, nullptr}, {"OrderIsPayed", K::Boolean, 0, nullptr},
        {"VAT", K::Currency, 0, nullptr}, {"ExternalRef1", K::String, 250, nullptr},
        {"ExternalRef2", K::String, 250, nullptr}, {"ExternalType", K::Integer, 0, nullptr},
        {"MinutesBlockagePrinting", K::Integer, 0, nullptr}, {"PriceIsEditable", K::Boolean, 0, nullptr},
        {"IsChecked", K::Boolean, 0, nullptr},
    };
    for (const TF& f : visible) {
        TFieldDef& def = t->AddField(QString::fromLatin1(f.Name), f.Kind, f.Size);
        if (f.Label)
            def.DisplayLabel = QString::fromUtf8(f.Label);
        def.DisplayWidth = f.Chars;
    }
    for (const TF& f : hidden)
        t->AddField(QString::fromLatin1(f.Name), f.Kind, f.Size).Visible = false;
    // TicketTaken is added as a visible field and only here shown or hidden per table; of the
    // three views, the taken and waiting-list ones show it.
    t->FieldDef(t->FieldIndex(QStringLiteral("TicketTaken"))).Visible = showTicketTaken;
    // Field 3 is StatusToLabel. It stores nothing and is computed per row from orderStatus through
    // GetStatusToLabel.
    TFieldDef& label = t->FieldDef(kStatusLabelColumn);
    label.Source = TFieldSource::Calculated;
    label.Calc = [](const TRecordView& row) {
        return QVariant(Helpers::GetStatusToLabel(row.AsInteger(QStringLiteral("orderStatus"))));
    };
}

// Keeps the buyer's name in view in a narrow list: the columns before it give way (the ticket type and
// other free text first, then the order time), down to a few characters ending in "…" (the cell's
// tooltip has the whole); order numbers, counts and the status word keep their width. Holds what each
// column wants (its bound width, or what the cashier drags it to) and shares the list's width out again
// whenever it changes. Lives as long as its grid.
class TNameInView : public QObject
{
public:
    // Apply looks among the grid's direct children for an object with this name, so repeated binds
    // reuse one sharer.
    static constexpr const char* kName = "PickUpNameInView";

    // Parented to the grid, so it is destroyed with it. A column drag is recorded as that column's
    // wanted width, but resizes made by Share itself are skipped through fApplying, and zero sizes
    // (collapsed columns) are never recorded.
    explicit TNameInView(TTQGrid* grid) : QObject(grid), fGrid(grid)
    {
        setObjectName(QString::fromLatin1(kName));
        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
            if (!fApplying && size > 0)
                fWanted.insert(column, size);
        });
        // Every viewport resize shares the width out again; returning false lets the event through
        // unchanged.
        grid->viewport()->installEventFilter(this);
    }

    static void Apply(TTQGrid* grid)
    {
        auto* sharer = static_cast<TNameInView*>(grid->findChild<QObject*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly));
        if (!sharer)
            sharer = new TNameInView(grid);
        // Runs after every bind: the wanted widths restart from the widths the bind just set, so
        // earlier drags are dropped, and the width is shared out at once.
        sharer->fWanted.clear();
        for (int c = 0; c < grid->ColumnCount(); ++c)
            sharer->fWanted.insert(c, grid->ColumnWidth(c));
        sharer->Share();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == fGrid->viewport())
            Share();
        return false;
    }

private:
    void Share()
    {
        // A bound table, a model and a VisitorName column are all needed; without any of them the
        // grid's widths stay untouched.
        const MemTable* table = fGrid->BindedDataSet();
        if (!table || !fGrid->Model())
            return;
        const int nameField = table->FieldIndex(QStringLiteral("VisitorName"));
        const int name = nameField >= 0 ? fGrid->Model()->ColumnOfField(nameField) : -1;
        if (name < 0)
            return;
        constexpr int kPadding = 12;                    // the cell's text margins
        constexpr int kLeastChars = 5, kNameChars = 12;   // what a narrowed column and the name keep in view
        constexpr int kMeasuredRows = 500;
        const int average = fGrid->fontMetrics().averageCharWidth();
        // The columns that give way, in the order they do: free text, then the order time.
        QList<int> text, time;
        int kept = 0;
        // Only the columns left of the name compete. Stored strings go into text and date-times
        // into time; everything else (integers and the calculated status word) keeps its wanted
        // width, summed in kept.
        for (int c = 0; c < name; ++c) {
            const int want = fWanted.value(c, fGrid->ColumnWidth(c));
            const int field = fGrid->Model()->FieldOfColumn(c);
            // Hidden columns, zero-width columns and columns with no field take no part.
            if (want <= 0 || fGrid->isColumnHidden(c) || field < 0 || field >= table->FieldCount())
                continue;
            const TFieldDef& def = table->FieldDef(field);
            if (def.Kind == TFieldKind::String && def.Source != TFieldSource::Calculated)
                text << c;
            else if (def.Kind == TFieldKind::DateTime)
                time << c;
            else
                kept += want;
        }
        // The name keeps what its longest shown name needs (up to its own width), at least a readable start.
        int longest = 0;
        // Only the first 500 rows are measured, which bounds the cost on a long list.
        for (int row = 0; row < qMin(fGrid->Model()->rowCount(), kMeasuredRows); ++row)
            longest = qMax(longest, fGrid->fontMetrics().horizontalAdvance(fGrid->Model()->index(row, name).data().toString()));
        const int nameWant = fWanted.value(name, fGrid->ColumnWidth(name));
        // Example with wanted 200, longest name 90 and average 7: max(90 + 12, 12 * 7 + 12) = 102,
        // and min(200, 102) = 102 is what the name keeps. With a longest name of 300 the name
        // keeps its wanted 200.
        const int nameKeeps = qMin(nameWant, qMax(longest + kPadding, kNameChars * average + kPadding));
        int room = fGrid->viewport()->width() - kept - nameKeeps;
        QHash<int, int> widths;
        // The time keeps its width while the text can give the room; else the text is at its least.
        const auto share = [&](const QList<int>& columns, int space) {
            QList<int> wanted, least;
            for (int c : columns) {
                const int want = fWanted.value(c, fGrid->ColumnWidth(c));
                wanted << want;
                // A few characters, and a header that keeps its first letter beside its sort mark and filter key.
                TFieldDef shortened = table->FieldDef(fGrid->Model()->FieldOfColumn(c));
                // The least width is measured on a copy of the field with a
                // first-letter-plus-ellipsis caption and a width of 5 characters. It is never
                // below the grid's minimum for the column and never above what the column wants.
                shortened.DisplayLabel = shortened.Label().left(1) + QStringLiteral("…");
                shortened.DisplayWidth = kLeastChars;
                least << qMax(fGrid->ColumnMinWidth(c), qMin(want, fGrid->NaturalColumnWidth(shortened)));
            }
            const QList<int> shared = TQLayout::SharedWidths(wanted, least, space);
            for (qsizetype i = 0; i < columns.size() && i < shared.size(); ++i)
                widths.insert(columns[i], qMax(least[i], shared[i]));
        };
        int timeWant = 0;
        for (int c : time)
            timeWant += fWanted.value(c, fGrid->ColumnWidth(c));
        // The text columns get the room minus what the time columns want, so they give way first;
        // the time columns then share whatever room the text left over.
        share(text, room - timeWant);
        for (int c : text)
            room -= widths.value(c);
        share(time, room);
        // Raised so the sectionResized handler does not record these widths as wants; only widths
        // that actually change are set.
        fApplying = true;
        for (auto it = widths.cbegin(); it != widths.cend(); ++it)
            if (fGrid->ColumnWidth(it.key()) != it.value())
                fGrid->SetColumnWidth(it.key(), it.value());
        fApplying = false;
    }

    TTQGrid* fGrid;
    QHash<int, int> fWanted;   // by column
    bool fApplying = false;
};

// Every view table gets the same fields and pairs a filter text with a predicate that selects the
// same rows; filtering starts when AnswerReceived calls SetFiltered.
MemTable* NewViewTable(QObject* parent, const char* name, bool showTicketTaken, const QString& filterText,
                       std::function<bool(const TRecordView&)> rows)
{
    auto* t = new MemTable(parent);
    t->setObjectName(QString::fromLatin1(name));
    DefineOrderLineFields(t, showTicketTaken);
    t->SetFilter(filterText, std::move(rows));
    return t;
}

bool MemberSwitch(const char* name)
{
    // With no dmMain or no member row the switch reads as off, and MemberNumber below reads 0.
    return dmMain && HasRow(dmMain->TableMember) && dmMain->TableMember->Current().AsBoolean(QString::fromLatin1(name));
}

int MemberNumber(const char* name)
{
    return dmMain && HasRow(dmMain->TableMember) ? dmMain->TableMember->Current().AsInteger(QString::fromLatin1(name)) : 0;
}

// What the cashier is told of a lapse (`what`: "de reserveringen", ...), read by the one reading of an
// answer: nothing when the back end confirmed it; its own words, or the lapse named, when it refused;
// that it is not known when the answer settles nothing (dropped, a gateway's page, `{}`, an empty body).
QString LapseOutcomeText(const TRESTResponse& response, const QString& what)
{
    // Judged from the response alone. A refusal uses a non-blank string message member of a JSON
    // object answer if there is one, and otherwise names the lapse.
    const TExchangeOutcome outcome = JudgeExchange(response, BackendNoticeWords());
    switch (outcome) {
    case TExchangeOutcome::Confirmed:
        return {};
    case TExchangeOutcome::Refused: {
        const std::optional<QJsonObject> answer = JsonObjectOf(response.RawBytes);
        const QJsonValue message = answer ? JsonMember(*answer, u"message") : QJsonValue();
        const QString said = message.isString() ? message.toString().trimmed() : QString();
        return !said.isEmpty() ? said : QStringLiteral("Het laten vervallen van %1 is door de server geweigerd.").arg(what);
    }
    case TExchangeOutcome::Unknown:
        return QStringLiteral("Het is niet bekend of %1 zijn vervallen: de server heeft het niet bevestigd. De lijsten "
                              "zijn opnieuw geladen; controleer wat er nog staat.")
            .arg(what);
    case TExchangeOutcome::NotSent:
        return QStringLiteral("Het laten vervallen van %1 is niet verstuurd: de server was niet bereikbaar. Probeer het "
                              "opnieuw.")
            .arg(what);
    }
    // Reached only by a value outside the four listed outcomes.
    return kStandardError;
}

TTQButton* NewDropButton(TTQToolbar* bar, const char* name, const char* text)
{
    auto* b = new TTQButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(text));
    // Placed by the frame (ArrangeToolbar), as wide as its text.
    b->SetTQButtonType(TTQButtonType::tqPlainType);
    // The height is fixed, and ArrangeToolbar sets the width from the text. Without focus, a click
    // leaves keyboard focus where it was.
    b->setFixedHeight(kToolbarKeyHeight);
    b->setFocusPolicy(Qt::NoFocus);
    TStyles::SetStyleLookup(b, QStringLiteral("buttonstyle"));
    return b;
}

} // namespace

TframeCollecting::TframeCollecting(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QStringLiteral("frameCollecting"));
    CreateTables();
    CreateComponents();
}

void TframeCollecting::CreateTables()
{
    // Carries the GET request for one show's order lines; its showId header is filled at each
    // load.
    TableCollecting = new TZKRestFDMemTable(this);
    TableCollecting->setObjectName(QStringLiteral("TableCollecting"));
    TZKRestRequest* request = TableCollecting->RestRequest();
    request->Method = TRESTRequestMethod::rmGET;
    request->Resource = QStringLiteral("GetOrderDetailsForShow");
    request->Accept = QStringLiteral("application/json");
    if (dmMain)
        request->SetClient(dmMain->RESTClientMain);
    // showId travels as a raw header in id-list form; GetOrderDetailsForShow sets it to the
    // current show id.
    TableCollecting->RestRequestParams().AddRawHeader(QStringLiteral("showId"), TRestRawFormat::rfIdList);

    TableOrderDetails = new MemTable(this);
    TableOrderDetails->setObjectName(QStringLiteral("TableOrderDetails"));
    DefineOrderLineFields(TableOrderDetails, false);
    // Lines from the answer are ticked unless the answer says otherwise.
    TableOrderDetails->FieldDef(TableOrderDetails->FieldIndex(QStringLiteral("IsChecked"))).DefaultValue = true;

    DSOrderDetails = new TZKRESTResponseDataSetAdapter(this);
    DSOrderDetails->setObjectName(QStringLiteral("DSOrderDetails"));
    DSOrderDetails->RootElement = QStringLiteral("orderDetails");
    // With AutoUpdate off, the answer reaches TableOrderDetails only when AnswerReceived calls
    // UpdateDataSet.
    DSOrderDetails->AutoUpdate = false;
    DSOrderDetails->SetDataset(TableOrderDetails);
    DSOrderDetails->SetZKRestFDMemTable(TableCollecting);
    // A list the cashier reads: a value that cannot be read is marked (in the three views too), the rest
    // of the show's lines shows.
    DSOrderDetails->MarkUnreadableValues = true;

    const QString status = QStringLiteral("orderStatus");
    const QString taken = QStringLiteral("TicketTaken");
    // Each filter text and its lambda must pick the same rows. A taken line with the waiting-list
    // status appears in both the taken list and the waiting list.
    TableTicketsToBeTaken = NewViewTable(this, "TableTicketsToBeTaken", false, QStringLiteral("not TicketTaken and orderStatus <> 4"),
                                         [status, taken](const TRecordView& r) {
                                             return !r.AsBoolean(taken) && r.AsInteger(status) != kWaitingListStatus;
                                         });
    TableTicketsTaken = NewViewTable(this, "TableTicketsTaken", true, QStringLiteral("TicketTaken"),
                                     [taken](const TRecordView& r) { return r.AsBoolean(taken); });
    TableTicketsWaitingList = NewViewTable(this, "TableTicketsWaitingList", true, QStringLiteral("orderStatus = 4"),
                                           [status](const TRecordView& r) { return r.AsInteger(status) == kWaitingListStatus; });

    const auto plainRequest = [this](const char* name, const char* resource) {
        auto* r = new TZKRestRequest(this);
        r->setObjectName(QString::fromLatin1(name));
        r->Method = TRESTRequestMethod::rmGET;
        r->Resource = QString::fromLatin1(resource);
        r->Accept = QStringLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,");
        if (dmMain)
            r->SetClient(dmMain->RESTClientMain);
        r->Params().AddRawHeader(QStringLiteral("showId"), TRestRawFormat::rfIdList);
        return r;
    };
    // One request drops either the reservations or the waiting list, chosen by its isReservation
    // header, which the click handlers set to True or False.
    reqDropReservationsOrWaitingList = plainRequest("reqDropReservationsOrWaitingList", "DeleteAllReservationsOrWaitingListFromShow");
    reqDropReservationsOrWaitingList->Params().AddRawHeader(QStringLiteral("isReservation"), TRestRawFormat::rfText);
    // This request has no isReservation header; AskAndDrop receives an empty value for it and so
    // never looks the header up.
    ReqRemoveCinevilleFromShow = plainRequest("ReqRemoveCinevilleFromShow", "DeleteAllNotTakenCinevilleTicketsFromShow");
}

void TframeCollecting::CreateComponents()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolbarCollecting = new TTQToolbar(this);
    ToolbarCollecting->setObjectName(QStringLiteral("ToolbarCollecting"));
    ToolbarCollecting->SetIsElastic(false);
    ToolbarCollecting->SetUseAnimation(false);
    ToolbarCollecting->setContentsMargins(kToolbarGap, kToolbarGap, kToolbarGap, kToolbarGap);
    // The frame watches the bar's resizes so that it can lay the keys out again.
    ToolbarCollecting->installEventFilter(this);
    btnDropReservations = NewDropButton(ToolbarCollecting, "btnDropReservations", "Laat reserveringen vervallen");
    btnDropWaitingList = NewDropButton(ToolbarCollecting, "btnDropWaitingList", "Laat wachtrij vervallen");
    btnDropCinevilleorders = NewDropButton(ToolbarCollecting, "btnDropCinevilleorders", "Laat Cinevillers vervallen");
    ZKButtonRefresh = new TTQButton(ToolbarCollecting);
    ZKButtonRefresh->setObjectName(QStringLiteral("ZKButtonRefresh"));
    ZKButtonRefresh->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    ZKButtonRefresh->setFixedHeight(kToolbarKeyHeight);
    ZKButtonRefresh->setFocusPolicy(Qt::NoFocus);
    TStyles::BindIcon(ZKButtonRefresh, QStringLiteral("refresh"));
    layout->addWidget(ToolbarCollecting);

    auto* lists = new QWidget(this);
    lists->setObjectName(QStringLiteral("GridLayoutLists"));
    fListsLayout = new QVBoxLayout(lists);
    fListsLayout->setContentsMargins(5, 5, 5, 5);
    fListsLayout->setSpacing(5);
    // Builds one captioned list: a bold label over a read-only grid that selects a single row and
    // stretches equally in fListsLayout. The grid pointer is captured, so each click reports which
    // list it came from.
    const auto block = [this, lists](const char* layoutName, const char* gridName, const char* caption, TTQGrid*& grid) {
        auto* box = new QWidget(lists);
        box->setObjectName(QString::fromLatin1(layoutName));
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto* label = new QLabel(QString::fromUtf8(caption), box);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        v->addWidget(label);
        grid = new TTQGrid(box);
        grid->setObjectName(QString::fromLatin1(gridName));
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->SetFilterDropDown(true);
        TTQGrid* g = grid;
        grid->OnCellClick = [this, g](int, int row) { GridCellClick(g, row); };
        v->addWidget(grid, 1);
        fListsLayout->addWidget(box, 1);
        return box;
    };
    LayoutToBeTaken = block("LayoutToBeTaken", "GridTicketToBeTaken", "Af te halen kaarten:", GridTicketToBeTaken);
    LayoutTaken = block("LayoutTaken", "GridTicketTaken", "Reeds afgehaalde kaarten:", GridTicketTaken);
    LayoutWaitingList = block("LayoutWaitingList", "GridWaitingList", "Wachtlijst:", GridWaitingList);
    layout->addWidget(lists, 1);

    // The drop keys start hidden; DoSecurityInits shows the ones that the member's switches and
    // the role allow.
    btnDropReservations->hide();
    btnDropWaitingList->hide();
    btnDropCinevilleorders->hide();
    connect(btnDropReservations, &QToolButton::clicked, this, [this] { btnDropReservationsClick(); });
    connect(btnDropWaitingList, &QToolButton::clicked, this, [this] { btnDropWaitingListClick(); });
    connect(btnDropCinevilleorders, &QToolButton::clicked, this, [this] { btnDropCinevilleordersClick(); });
    connect(ZKButtonRefresh, &QToolButton::clicked, this, [this] { GetOrderDetailsForShow(); });
    for (TTQButton* b : {btnDropReservations, btnDropWaitingList, btnDropCinevilleorders})
        b->installEventFilter(this);   // a style book's font changes their widths
    // Laid out once here; later resizes and font or style changes lay it out again through
    // eventFilter.
    ArrangeToolbar();
}

void TframeCollecting::ArrangeToolbar()
{
    // The drop keys stand side by side from the left, each as wide as its text, and the refresh key at
    // the right. Where the tab is too narrow for them all, the keys that do not fit go on to a next row
    // and the bar grows with it: each key whole, none under another.
    const int width = ToolbarCollecting->width();
    const int rowHeight = kToolbarKeyHeight + kToolbarGap;
    // The refresh key sits at the right, but never further left than the gap.
    ZKButtonRefresh->move(qMax(kToolbarGap, width - kToolbarGap - ZKButtonRefresh->width()), kToolbarGap);
    int right = ZKButtonRefresh->x() - kToolbarGap;   // the first row ends at the refresh key
    int x = kToolbarGap;
    int row = 0;
    for (TTQButton* b : {btnDropReservations, btnDropWaitingList, btnDropCinevilleorders}) {
        // Each key is sized from its text before the hidden check.
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + kToolbarKeyPadding);
        if (b->isHidden())
            continue;
        // A key wraps only when it is not already first on its row, so a key wider than the bar
        // keeps a row to itself. After the first wrap the rows run to the bar's right edge.
        // Example: width 600 and a refresh key 40 wide at x 555 give right 550. Keys of 250 and
        // 220 land at x 5 and 260, and a 150 key at 485 would end at 635, so it goes to row 1.
        if (x > kToolbarGap && x + b->width() > right) {
            ++row;
            x = kToolbarGap;
            right = width - kToolbarGap;
        }
        b->move(x, kToolbarGap + row * rowHeight);
        x += b->width() + kToolbarGap;
    }
    // The top gap plus one key height and gap per row: two rows give 5 + 2 * 45 = 95.
    ToolbarCollecting->setFixedHeight(kToolbarGap + (row + 1) * rowHeight);
}

bool TframeCollecting::eventFilter(QObject* watched, QEvent* event)
{
    // The layout is redone on the bar's own resize, or on a font or style change of a child that
    // filters through here (the three drop keys). Every event still goes on to the base filter.
    const bool bar = watched == ToolbarCollecting && event->type() == QEvent::Resize;
    const bool font = watched != ToolbarCollecting && watched->parent() == ToolbarCollecting
                      && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange);
    if (bar || font)
        ArrangeToolbar();
    return TframeBase::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------ loading

void TframeCollecting::ClearLists()
{
    // The views close before their source, and each grid is unbound with an empty text, so the
    // lists stay blank while a load is running.
    for (MemTable* t : {TableTicketsToBeTaken, TableTicketsTaken, TableTicketsWaitingList})
        t->Close();
    TableOrderDetails->Close();
    for (TTQGrid* g : {GridTicketToBeTaken, GridTicketTaken, GridWaitingList}) {
        g->SetEmptyText(QString());
        g->BindGrid(nullptr, {}, {}, {}, true, 50, true);
    }
}

void TframeCollecting::GetOrderDetailsForShow()
{
    ClearLists();
    const int showId = uCommon::CurrentShowId;
    if (showId <= 0)
        return;
    // For a member with the bar register module, that member's default bar register show loads
    // nothing, and the lists stay cleared.
    if (MemberSwitch("HasBarRegisterModule") && showId == MemberNumber("BarRegisterDefaultShowId"))
        return;
    // Attaches the client here when dmMain did not exist yet at CreateTables.
    if (!TableCollecting->RestRequest()->Client() && dmMain)
        TableCollecting->RestRequest()->SetClient(dmMain->RESTClientMain);
    TableCollecting->RestRequestParams().ParameterByName(QStringLiteral("showId")).Value = QString::number(showId);
    ShowBusyMask(true, QString());
    // The table goes with the frame, and its pending exchange with it: the callback never outlives it.
    TableCollecting->RestRequestExecuteAsync(
        [this](const TServerResult& result) {
            HideBusyMask();
            // On an error or a cancelled request the lists stay as ClearLists left them.
            if (result.HasError() || TableCollecting->RequestCancelled())
                return;
            AnswerReceived();
        },
        true);
}

void TframeCollecting::AnswerReceived()
{
    QString error;
    TableOrderDetails->Open();
    // A failed read is logged and closes the source again, so the views stay closed and the grids
    // stay unbound.
    if (!DSOrderDetails->UpdateDataSet(&error)) {
        WriteToLog().Error(QStringLiteral("Afhalen: ") + error);
        TableOrderDetails->Close();
        return;
    }
    // A show without orders comes back as one line whose order id is 0: it stands for no orders.
    if (TableOrderDetails->RecordCount() == 1 && IsNothingFoundRow(TableOrderDetails, 0, QStringLiteral("OrderId")))
        TableOrderDetails->EmptyDataSet();
    // Each view is reopened and gets a full copy of all lines; its filter then picks its own
    // share.
    for (MemTable* t : {TableTicketsToBeTaken, TableTicketsTaken, TableTicketsWaitingList}) {
        t->Close();
        t->Open();
        t->CopyDataSet(*TableOrderDetails);
        t->SetFiltered(true);
    }
    // Two keys depend on there being lines still to be taken, and the waiting-list key on there
    // being waiting-list lines. This only enables keys; their visibility is set in
    // DoSecurityInits.
    btnDropReservations->setEnabled(TableTicketsToBeTaken->RecordCount() > 0);
    btnDropCinevilleorders->setEnabled(TableTicketsToBeTaken->RecordCount() > 0);
    btnDropWaitingList->setEnabled(TableTicketsWaitingList->RecordCount() > 0);
    BindGrids();
}

void TframeCollecting::BindGrids()
{
    const TLoadAppSettings loader = dmHelper ? dmHelper->LoadAppSettings : TLoadAppSettings();
    const TSaveAppSettings saver = dmHelper ? dmHelper->SaveAppSettings : TSaveAppSettings();
    TTQGrid* toBeTaken = GridTicketToBeTaken;
    // Colours the status word in column 3 by the number read from column 1. A cell that is not a
    // number, or a colour of 0, leaves the font as it is.
    const auto colourStatus = [toBeTaken](int row) {
        bool ok = false;
        const int status = toBeTaken->Cells(kStatusColumn, row).trimmed().toInt(&ok);
        if (!ok)
            return;
        if (const TAlphaColor colour = Helpers::GetStatusSolidColor(status); colour != 0)
            toBeTaken->SetCellFontColor(kStatusLabelColumn, row, QColor::fromRgba(colour));
    };
    GridTicketToBeTaken->BindGrid(TableTicketsToBeTaken, loader, saver, {}, true, 50, true, colourStatus, -1);
    GridTicketTaken->BindGrid(TableTicketsTaken, loader, saver, {}, true, 50, true, {}, -1);
    GridWaitingList->BindGrid(TableTicketsWaitingList, loader, saver, {}, true, 50, true, {}, -1);
    for (TTQGrid* g : {GridTicketToBeTaken, GridTicketTaken, GridWaitingList}) {
        // The status number column is collapsed to zero width but stays bound, so colourStatus can
        // still read it.
        g->SetColumnMinWidth(kStatusColumn, 0);
        g->SetColumnWidth(kStatusColumn, 0);
        g->SetEmptyText(QStringLiteral("Niets gevonden voor deze voorstelling."));
        // Called after the widths above are set, because Apply takes the current widths as the
        // wanted ones.
        TNameInView::Apply(g);
    }
}

void TframeCollecting::GridCellClick(TTQGrid* grid, int row)
{
    // Rows below 1 and past the end are ignored. The order id comes from column 0 (OrderId), and
    // ids that are not numbers or not positive report nothing.
    if (row < 1 || row >= grid->RowCount())
        return;
    bool ok = false;
    const int orderId = grid->Cells(0, row).trimmed().toInt(&ok);
    if (ok && orderId > 0 && OnOrderSelected)
        OnOrderSelected(orderId);
}

// ------------------------------------------------------------------------------ role and switches

void TframeCollecting::DoSecurityInits()
{
    const bool waitingList = MemberSwitch("HasWaitingList");
    LayoutWaitingList->setVisible(waitingList);
    // Without the waiting list its block gets stretch 0, so the other two lists share the height.
    fListsLayout->setStretchFactor(LayoutToBeTaken, 1);
    fListsLayout->setStretchFactor(LayoutTaken, 1);
    fListsLayout->setStretchFactor(LayoutWaitingList, waitingList ? 1 : 0);
    const bool mayDrop = dmMain && dmMain->IsInRole(TRolls::ReserveringenLatenVervallen);
    btnDropReservations->hide();
    btnDropWaitingList->hide();
    btnDropCinevilleorders->hide();
    // A key shows only when the member has the lapse role and the matching switch; ArrangeToolbar
    // then packs the keys that are visible.
    btnDropReservations->setVisible(mayDrop && MemberSwitch("HasReservations"));
    btnDropWaitingList->setVisible(mayDrop && waitingList);
    btnDropCinevilleorders->setVisible(mayDrop && MemberSwitch("HasCinevilleCard"));
    ArrangeToolbar();
}

// ------------------------------------------------------------------------------ drops

void TframeCollecting::btnDropReservationsClick()
{
    // The same request serves the waiting list below; True here in its isReservation header
    // selects the reservations.
    AskAndDrop(QStringLiteral("Weet u zeker dat u ALLE %1 wil verwijderen van %2")
                   .arg(QStringLiteral("reserveringen"), uCommon::CurrentShowTitle),
               reqDropReservationsOrWaitingList, QStringLiteral("True"), QStringLiteral("de reserveringen"));
}

void TframeCollecting::btnDropWaitingListClick()
{
    AskAndDrop(QStringLiteral("Weet u zeker dat u ALLE %1 wil verwijderen van %2")
                   .arg(QStringLiteral("wachtrij kaarten"), uCommon::CurrentShowTitle),
               reqDropReservationsOrWaitingList, QStringLiteral("False"), QStringLiteral("de wachtrij kaarten"));
}

void TframeCollecting::btnDropCinevilleordersClick()
{
    AskAndDrop(QStringLiteral("Weet u zeker dat u ALLE Cineville bestellingen wil verwijderen van %1").arg(uCommon::CurrentShowTitle),
               ReqRemoveCinevilleFromShow, QString(), QStringLiteral("de Cineville bestellingen"));
}

void TframeCollecting::AskAndDrop(const QString& question, TZKRestRequest* request, const QString& isReservation,
                                  const QString& what)
{
    // With no current show or no owner form, nothing is asked and nothing is sent.
    if (uCommon::CurrentShowId <= 0)
        return;
    TFormBase* form = GetOwnerForm();
    if (!form)
        return;
    // The answer to the question and the server's answer can both arrive after the frame is gone;
    // the QPointer turns both callbacks into no-ops then.
    QPointer<TframeCollecting> self(this);
    form->ShowTextMessage(
        question, TLangHelper::DoGetText(TLangRes::AreYouSure), true, false, true,
        [self, request, isReservation, what] {
            // The show id is read again when the cashier confirms, so a show change while the
            // question is open sends the new show's id.
            if (!self || uCommon::CurrentShowId <= 0)
                return;
            if (!request->Client() && dmMain)
                request->SetClient(dmMain->RESTClientMain);
            request->Params().ParameterByName(QStringLiteral("showId")).Value = QString::number(uCommon::CurrentShowId);
            if (!isReservation.isEmpty())
                request->Params().ParameterByName(QStringLiteral("isReservation")).Value = isReservation;
            self->ShowBusyMask(true, QString());
            request->ExecuteAsync([self, what](const TRESTResponse& response, const QString&) {
                if (!self)
                    return;
                self->HideBusyMask();
                // The lists reload in any case: they show what the back end holds now.
                if (const QString failure = LapseOutcomeText(response, what); !failure.isEmpty())
                    Helpers::PushStandardNotification(failure, TNotificationType::Error);
                // The lists reload and OnOrderDropped fires whatever the outcome was.
                self->GetOrderDetailsForShow();
                if (self->OnOrderDropped)
                    self->OnOrderDropped();
            });
        },
        [] {}, QString());
}
