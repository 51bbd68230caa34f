/*
 * Builds the history tab's frame: a REST-backed memory table that asks GetOrderHistory for order
 * lines between two moments, a toolbar with search box, range box, three day choices and a refresh
 * key, and a grid rebound to the table after each fetch. Every choice only sets fFromDate and
 * fToDate through SetProperDateStartAndEnd and then calls DoFetchOrderHistory. That call copies
 * the search text and period into the request headers and fetches asynchronously; its callback
 * adjusts the rows and rebinds the grid. fShownChoice remembers which choice's list is showing, so
 * a cancelled range pop-up can restore that mark.
 */
#include "orders/history/uFrameOrderHistory.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/JsonWriter.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uTranslatorHelp.h"
#include "orders/history/HistoryParts.h"
#include "ui/ElidedChoice.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFrameControlDateRange.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QRadioButton>
#include <QVBoxLayout>

TframeOrderHistory* frameOrderHistory = nullptr;

namespace {

// Grid column indexes that follow the order of the fields array in CreateTable: 1 is Status, 2 is
// StatusToLabel and 4 is title.
constexpr int kStatusColumn = 1;
constexpr int kStatusLabelColumn = 2;
constexpr int kTitleColumn = 4;
// The past may be chosen in ranges of at most this many days.
constexpr int kMaxPastDays = 31;

} // namespace

TframeOrderHistory::TframeOrderHistory(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QStringLiteral("frameOrderHistory"));
    // The table is built before the widgets, so it exists before any handler wired in
    // CreateComponents can run a fetch.
    CreateTable();
    CreateComponents();
}

void TframeOrderHistory::CreateTable()
{
    using K = TFieldKind;
    TableOrderHistory = new TZKRestFDMemTable(this);
    TableOrderHistory->setObjectName(QStringLiteral("TableOrderHistory"));
    TZKRestRequest* request = TableOrderHistory->RestRequest();
    request->Method = TRESTRequestMethod::rmGET;
    request->Resource = QStringLiteral("GetOrderHistory");
    // dmMain may not exist yet when the frame is built; Init and DoFetchOrderHistory set the
    // client later if it is still missing.
    if (dmMain)
        request->SetClient(dmMain->RESTClientMain);
    TableOrderHistory->RestResponseDataSetAdapter()->RootElement = QStringLiteral("orderHistory");
    // A list the cashier reads: a value that cannot be read is marked, the rest of the history shows.
    TableOrderHistory->RestResponseDataSetAdapter()->MarkUnreadableValues = true;
    auto& params = TableOrderHistory->RestRequestParams();
    // Both period headers are raw ISO date-times; DoFetchOrderHistory fills them with
    // FormatJsonDateTime of fFromDate and fToDate.
    params.AddRawHeader(QStringLiteral("toDateTime"), TRestRawFormat::rfIsoDateTime);
    params.AddRawHeader(QStringLiteral("fromDateTime"), TRestRawFormat::rfIsoDateTime);
    params.AddHeader(QStringLiteral("searchstring"));
    // Never set here: 0 asks for the orders of every visitor.
    params.AddHeader(QStringLiteral("visitorId"), QStringLiteral("0"));

    // Each entry gives a field's name, kind, size (0 for kinds without a length), grid header and
    // visibility; a null Label keeps the table's default header. The array order fixes the field
    // indexes that kStatusColumn, kStatusLabelColumn, kTitleColumn and FieldDef(3) rely on.
    struct TF { const char* Name; K Kind; int Size; const char* Label; bool Visible; };
    const TF fields[] = {
        {"orderId", K::Integer, 0, "Tr.", true},
        {"Status", K::Integer, 0, nullptr, true},
        {"StatusToLabel", K::String, 50, "Stat.", true},
        {"orderDateTime", K::DateTime, 0, "Transactietijd", true},
        {"title", K::String, 250, "Titel", true},
        {"showDate", K::DateTime, 0, "Datum", true},
        {"ticketTypeName", K::String, 250, "Kaart", true},
        {"Count", K::Integer, 0, "#", true},
        {"totalPrice", K::Currency, 0, "Prijs", true},
        {"accountNameSold", K::String, 250, nullptr, false},
        {"paymentTypeName", K::String, 250, nullptr, false},
        {"ShowId", K::Integer, 0, nullptr, false},
        {"Id", K::Integer, 0, nullptr, false},
        {"visitorId", K::Integer, 0, nullptr, false},
    };
    for (const TF& f : fields) {
        TFieldDef& def = TableOrderHistory->AddField(QString::fromUtf8(f.Name), f.Kind, f.Size);
        if (f.Label)
            def.DisplayLabel = QString::fromUtf8(f.Label);
        def.Visible = f.Visible;
    }
    // Index 2 is StatusToLabel. It is not read from the reply but computed for each row from that
    // row's Status integer.
    TFieldDef& label = TableOrderHistory->FieldDef(kStatusLabelColumn);
    label.Source = TFieldSource::Calculated;
    label.Calc = [](const TRecordView& row) { return QVariant(Helpers::GetStatusToLabel(row.AsInteger(QStringLiteral("Status")))); };
    label.DisplayWidth = 8;   // the longest label, "Onbekend": the room is the title's
    // Index 3 is orderDateTime.
    TableOrderHistory->FieldDef(3).DisplayFormat = QStringLiteral("ddddd t");
    // Orders the rows on orderDateTime, which gives the newest-first list.
    TableOrderHistory->SetIndex({{QStringLiteral("orderDateTime"), true}});
}

void TframeOrderHistory::CreateComponents()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The shared toolbar part supplies the bar, the search box with its clear key, and the range
    // box; the day keys and the refresh key are added after them.
    const OrderHistoryParts::THistoryToolbar bar = OrderHistoryParts::NewHistoryToolbar(this);
    ToolbarHistory = bar.Toolbar;
    tbSearchEdit = bar.Search;
    btnClearSearch = bar.ClearSearch;
    tbShowsRangeSelect = bar.Range;

    // Each day choice is a radio button on the bar, left-aligned with 4 pixels to its right. It
    // never takes focus and starts at least as wide as its size hint; eventFilter later fixes its
    // width.
    auto radio = [this](const char* name, const char* text) {
        auto* b = new TElidedRadioButton(QString::fromUtf8(text), ToolbarHistory);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedHeight(30);
        b->setMinimumWidth(b->sizeHint().width());
        TQLayout::SetAlign(b, TAlignLayout::Left);
        TQLayout::SetMargins(b, QMargins(0, 0, 4, 0));
        return b;
    };
    btnToday = radio("btnToday", "Vandaag");
    btnYesterday = radio("btnYesterday", "Gisteren");
    btnInPast = radio("btnInPast", "Verleden");

    btnRefresh = OrderHistoryParts::NewRefreshButton(ToolbarHistory);
    layout->addWidget(ToolbarHistory);
    // The bar places its controls side by side without shrinking them: at a narrow width the two
    // boxes give up room first, so the day keys and the refresh key keep theirs.
    ToolbarHistory->installEventFilter(this);

    TQGridHistory = new TTQGrid(this);
    TQGridHistory->setObjectName(QStringLiteral("TQGridHistory"));
    TQGridHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    OrderHistoryParts::AlignColumnLeft(TQGridHistory, 0);
    layout->addWidget(TQGridHistory, 1);

    // The pop-up frame and the range control stay hidden until OpenPastSearch hands both to
    // ShowDateRange.
    PopupDateRange = new QFrame(this, Qt::Popup);
    PopupDateRange->setObjectName(QStringLiteral("PopupDateRange"));
    PopupDateRange->hide();
    fControlHistoryDateRange = new TControlDateRange(this);
    fControlHistoryDateRange->hide();

    // Return in the search box fetches with the current period; Escape is handled in eventFilter.
    connect(tbSearchEdit, &QLineEdit::returnPressed, this, [this] { DoFetchOrderHistory(); });
    tbSearchEdit->installEventFilter(this);
    tbShowsRangeSelect->installEventFilter(this);
    connect(btnClearSearch, &QToolButton::clicked, this, [this] { btnClearSearchClick(); });
    connect(btnToday, &QRadioButton::clicked, this, [this] { btnTodayClick(); });
    connect(btnYesterday, &QRadioButton::clicked, this, [this] { btnYesterdayClick(); });
    connect(btnInPast, &QRadioButton::clicked, this, [this] { btnInPastClick(); });
    connect(btnRefresh, &QToolButton::clicked, this, [this] { btnRefreshClick(); });
    TQGridHistory->OnCellClick = [this](int column, int row) { TQGridHistoryCellClick(column, row); };
}

bool TframeOrderHistory::eventFilter(QObject* watched, QEvent* event)
{
    // Example: kFixed is 44. With a refresh key 40 wide and day keys of 80, 90 and 85, keys is
    // 40+84+94+89 = 307. At a bar width of 800, room is 449: the range box gets min(190, 353) =
    // 190 and the search box min(220, 259) = 220, and nothing is short. At 450, room is 99: the
    // range box drops to 72, the search box to 96, and the day keys must give up 168 − 99 = 69
    // pixels.
    if (watched == ToolbarHistory && event->type() == QEvent::Resize) {
        // The bar's left edge, the boxes' margins and a little to spare; the day keys keep 4 apart.
        // The search box keeps room for "Zoeken" beside its clear key, the range box for "Verleden".
        constexpr int kSearchWidth = 220, kRangeWidth = 190, kSearchLeast = 96, kRangeLeast = 72;
        constexpr int kFixed = 10 + 2 * 10 + 2 + 12;   // and a gap before the refresh key
        const QList<QRadioButton*> days{btnToday, btnYesterday, btnInPast};
        int keys = btnRefresh->width();
        QList<int> whole;
        for (QRadioButton* day : days) {
            // As the style book draws it: its round mark with border, the gap and the whole text.
            whole << qMax(day->sizeHint().width(), day->fontMetrics().horizontalAdvance(day->text()) + 30);
            keys += whole.last() + 4;
        }
        const int room = static_cast<QResizeEvent*>(event)->size().width() - keys - kFixed;
        const int range = qBound(kRangeLeast, room - kSearchLeast, kRangeWidth);
        tbShowsRangeSelect->setFixedWidth(range);
        tbSearchEdit->setFixedWidth(qBound(kSearchLeast, room - range, kSearchWidth));
        // Where even the boxes at their least leave the day keys short, the keys give way from the
        // last one on (their texts end in "…"), never running under the refresh key, each keeping
        // the first letter of its name before the "…".
        int shortBy = qMax(0, kSearchLeast + kRangeLeast - room);
        // Walking from the last key, each key gives at most whole minus its least width. With 69
        // short and Verleden able to give 50, Gisteren gives the other 19. When shortBy is 0,
        // every key is set back to its whole width, which undoes earlier shrinking once the bar
        // widens.
        for (int i = int(days.size()) - 1; i >= 0; --i) {
            const int letter = days[i]->fontMetrics().horizontalAdvance(days[i]->text().left(1));
            const int least = qMin(whole[i], days[i]->minimumSizeHint().width() + letter + 1);
            const int give = qMin(shortBy, whole[i] - least);
            days[i]->setFixedWidth(whole[i] - give);
            shortBy -= give;
        }
    }
    // Escape only empties the box and fetches nothing; the next fetch comes from Return, the clear
    // key, refresh or a choice. Returning true stops the key press here.
    if (watched == tbSearchEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        tbSearchEdit->clear();
        return true;
    }
    // A left-click release on the range box acts as choosing Verleden. The mark moves first, and a
    // cancel in OpenPastSearch moves it back to the shown choice.
    if (watched == tbShowsRangeSelect && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        btnInPast->setChecked(true);
        OpenPastSearch();
        return true;
    }
    return TframeBase::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------ operations

void TframeOrderHistory::Init()
{
    // The same lazy client set as in DoFetchOrderHistory, for a frame built before dmMain existed.
    if (!TableOrderHistory->RestRequest()->Client() && dmMain)
        TableOrderHistory->RestRequest()->SetClient(dmMain->RESTClientMain);
    btnToday->setChecked(true);
    fShownChoice = btnToday;
    tbSearchEdit->clear();
    tbShowsRangeSelect->clear();
    // The day comes from Helpers::PlayDayOf of the current time, not from the calendar date
    // directly.
    const QDate today = Helpers::PlayDayOf(TClock::Now());
    SetProperDateStartAndEnd(today, today);
    DoFetchOrderHistory();
}

void TframeOrderHistory::Reset()
{
    // The empty text is cleared before closing, so the emptied grid shows no "Niets gevonden" line
    // left from the last fetch.
    TQGridHistory->SetEmptyText(QString());
    TableOrderHistory->Close();
}

void TframeOrderHistory::SetProperDateStartAndEnd(const QDate& first, const QDate& last)
{
    // GetDateRange yields a day's start and end. Only the start of first and the end of last are
    // kept, so (3 May, 5 May) covers three whole play days; unused takes the dropped halves.
    QDateTime unused;
    Helpers::GetDateRange(first, fFromDate, unused);
    Helpers::GetDateRange(last, unused, fToDate);
}

void TframeOrderHistory::DoFetchOrderHistory()
{
    if (!TableOrderHistory->RestRequest()->Client() && dmMain)
        TableOrderHistory->RestRequest()->SetClient(dmMain->RESTClientMain);
    auto& params = TableOrderHistory->RestRequestParams();
    // Every fetch rereads the search box, so text typed without Return is also used by any later
    // choice or refresh.
    params.ParameterByName(QStringLiteral("searchstring")).Value = tbSearchEdit->text();
    params.ParameterByName(QStringLiteral("fromDateTime")).Value = FormatJsonDateTime(fFromDate);
    params.ParameterByName(QStringLiteral("toDateTime")).Value = FormatJsonDateTime(fToDate);
    // The table goes with the frame, and its pending exchange with it: the callback never outlives it.
    TableOrderHistory->RestRequestExecuteAsync(
        [this](const TServerResult& result) {
            // The rows are adjusted before BindHistory, so the grid is bound to the finished
            // table.
            OrderHistoryParts::EmptyWhenBlankRow(TableOrderHistory, QStringLiteral("orderId"));
            OrderHistoryParts::NameWhatWasSold(TableOrderHistory, QStringLiteral("orderId"), QStringLiteral("title"),
                                               QStringLiteral("ticketTypeName"));
            // A failed fetch found nothing either: its message is shown centrally.
            TQGridHistory->SetEmptyText(result.HasError() ? QString() : QStringLiteral("Niets gevonden in deze periode."));
            BindHistory();
        },
        true);
}

void TframeOrderHistory::BindHistory()
{
    // Binds with the helper data module's settings loader and saver when it exists, and with empty
    // ones otherwise. The column widths below are reapplied after every bind.
    TQGridHistory->BindGrid(TableOrderHistory, dmHelper ? dmHelper->LoadAppSettings : TLoadAppSettings(),
                            dmHelper ? dmHelper->SaveAppSettings : TSaveAppSettings(), {}, true, 50, false, {}, -1);
    // Status stays bound but is collapsed to zero width; the label column shows it instead.
    TQGridHistory->SetColumnMinWidth(kStatusColumn, 0);
    TQGridHistory->SetColumnWidth(kStatusColumn, 0);
    TQGridHistory->SetColumnMinWidth(kTitleColumn, 20);
    // The last column keeps at least 50 pixels; the guard skips a grid without columns.
    if (const int last = TQGridHistory->ColumnCount() - 1; last >= 0)
        TQGridHistory->SetColumnMinWidth(last, 50);
    OrderHistoryParts::ColourStatusLabels(TQGridHistory, kStatusLabelColumn);
    OrderHistoryParts::ShareColumnWidths(TQGridHistory, kTitleColumn);
}

void TframeOrderHistory::OpenPastSearch()
{
    // The range control is limited to 31 days before every opening.
    fControlHistoryDateRange->MaxDaysDifference = kMaxPastDays;
    // Places the pop-up at the range box's left edge, 2 pixels below it, in screen coordinates.
    PopupDateRange->move(tbShowsRangeSelect->mapToGlobal(QPoint(0, tbShowsRangeSelect->height() + 2)));
    ShowDateRange(
        fControlHistoryDateRange, PopupDateRange,
        [this](const QString& text, QDate from, QDate to) {
            tbShowsRangeSelect->setText(text);
            fShownChoice = btnInPast;
            SetProperDateStartAndEnd(from, to);
            DoFetchOrderHistory();
        },
        [this] {
            tbShowsRangeSelect->setText(TLangHelper::DoGetText(TLangRes::Verleden));
            // Nothing new was fetched: the mark goes back to the day whose list still shows.
            if (fShownChoice)
                fShownChoice->setChecked(true);
        });
}

// ------------------------------------------------------------------------------ choices

void TframeOrderHistory::btnTodayClick()
{
    // The shown choice is set before fetching, so a range cancelled later goes back to today.
    fShownChoice = btnToday;
    const QDate today = Helpers::PlayDayOf(TClock::Now());
    SetProperDateStartAndEnd(today, today);
    DoFetchOrderHistory();
}

void TframeOrderHistory::btnYesterdayClick()
{
    fShownChoice = btnYesterday;
    // Yesterday is the play day before today's play day.
    const QDate yesterday = Helpers::PlayDayOf(TClock::Now()).addDays(-1);
    SetProperDateStartAndEnd(yesterday, yesterday);
    DoFetchOrderHistory();
}

void TframeOrderHistory::btnInPastClick()
{
    // The mark is already on Verleden from the click; fShownChoice changes only if a range is
    // accepted.
    OpenPastSearch();
}

void TframeOrderHistory::btnRefreshClick()
{
    DoFetchOrderHistory();
}

void TframeOrderHistory::btnClearSearchClick()
{
    // Unlike Escape in eventFilter, clearing with this key also refetches.
    tbSearchEdit->clear();
    DoFetchOrderHistory();
}

void TframeOrderHistory::TQGridHistoryCellClick(int column, int row)
{
    Q_UNUSED(column);
    // Nothing happens when the row yields no id or no handler is set. column is ignored, so any
    // cell of a row selects its order.
    if (const std::optional<int> orderId = OrderHistoryParts::RowId(TQGridHistory, row); orderId && OnOrderSelected)
        OnOrderSelected(*orderId);
}
