/*
 * Runs the dialog where the cashier scans one card code per order line and has each one checked
 * and redeemed against the card's own service before the order goes on. fLines is a cursor over
 * the order details, filtered to the kind's lines; BuildGrid makes one grid row per line,
 * RefreshRow paints a row from its line, and every answer writes its result back to the line
 * through WriteLine and SaveCardInfoResultInDetail. A scan runs ValidateCard, then CardInfoAnswer,
 * then either CheckStripCard (strip cards) or RegisterVisit, then VisitAnswer. Each asynchronous
 * step carries the line's bookmark and a QPointer to the dialog, so a late answer finds its own
 * line or is dropped. Redemptions are noted on disk before they are sent and settled from the
 * card's state on the next scan. OK is enabled only once every line is accepted; the last accepted
 * line can start an auto-OK countdown.
 */
#include "visitors/cards/uFormScanUnitcards.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uTranslatorHelp.h"
#include "ui/ElidedComboBox.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "visitors/uDmCards.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QIODevice>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Background of the text cells of a line whose card was accepted (InternalCardOk).
const QColor kAcceptedColour(0x90, 0xEE, 0x90);
// Photos are small thumbnails; anything larger is not a photo.
constexpr qint64 kPhotoMaxBytes = 2 * 1024 * 1024;

// The translated yes or no used for the card flags shown on the info pages.
QString YesNo(bool value)
{
    return TLangHelper::DoGetText(value ? TLangRes::Yes : TLangRes::No);
}

// A card or show date in Dutch short form (weekday, day, month, time); an invalid date gives an
// empty string, so an absent field shows blank rather than a placeholder date.
QString CardDate(const QDateTime& when)
{
    return when.isValid() ? QLocale(QLocale::Dutch).toString(when, QStringLiteral("ddd d MMM HH:mm")) : QString();
}

// The photo, fetched without the client's headers (no password, no token): https only, with
// a time-out, and abandoned once it grows past kPhotoMaxBytes.
void DefaultPhotoLoader(const QString& url, std::function<void(const QByteArray&)> done)
{
    // The last two arguments pass the time-out and the 2 MiB (2,097,152 byte) cap to the loader.
    uDmHelper::LoadFromUrl(
        url, [done = std::move(done)](bool ok, QIODevice& stream) {
            // On failure done is never called, so the photo label keeps the state ValidateCard
            // left it in: hidden and empty.
            if (ok)
                done(stream.readAll());
        },
        10000, kPhotoMaxBytes);
}

// Enter in a code cell validates the line and moves on.
// The card grid's columns: at their own widths where the grid has room, the ticket type, voucher
// and title narrower (ending in "…") where it has not; the message takes the rest.
struct TCardColumn
{
    // One of the col* column indexes of GridTickets.
    int Column;
    // The column's own width in pixels; for the voucher column OwnWidth may raise it.
    int Width;
    // True for the columns that FitCardColumns may squeeze below their own width when the viewport
    // is short.
    bool Narrows;
};
using C = TfrmScanUnitCards;
// Every column but colMessage, which stretches as the last section and is held to at least
// kMessageMinWidth.
const TCardColumn kCardColumns[] = {{C::colRemove, 90, false},    {C::colAction, 100, false}, {C::colBarcode, 140, false},
                                    {C::colTicketType, 130, true}, {C::colVoucher, 140, true}, {C::colStart, 120, false},
                                    {C::colTitle, 160, true},     {C::colOk, 40, false}};
// Room always kept for the message column when the others are sized.
constexpr int kMessageMinWidth = 170;
// The floor for a narrowing column, raised further when its bold caption needs more.
constexpr int kNarrowestWidth = 70;

// A column's own width: the voucher column as wide as its widest voucher's title with the drop-down's
// padding and arrow, so a title reads whole where the dialog has the room.
int OwnWidth(const QTableWidget* grid, const TCardColumn& c)
{
    // Only the voucher column depends on the rows' contents; the rest use the fixed width from
    // kCardColumns.
    if (c.Column != TfrmScanUnitCards::colVoucher)
        return c.Width;
    int width = c.Width;
    // 44 pixels are added to the text width for the box's padding and arrow; a row without a combo
    // box adds nothing, so an empty grid keeps the base 140.
    for (int row = 0; row < grid->rowCount(); ++row)
        if (auto* box = qobject_cast<const QComboBox*>(grid->cellWidget(row, c.Column)))
            for (int i = 0; i < box->count(); ++i)
                width = qMax(width, box->fontMetrics().horizontalAdvance(box->itemText(i)) + 44);
    return width;
}

// The viewport width the shown columns want at their own widths, the message's least width with them.
int CardColumnsWant(const QTableWidget* grid)
{
    // Example with every column shown and no voucher wider than 140: 170 + 90 + 100 + 140 + 130 +
    // 140 + 120 + 160 + 40 = 1090 pixels.
    int want = kMessageMinWidth;
    for (const TCardColumn& c : kCardColumns)
        if (!grid->isColumnHidden(c.Column))
            want += OwnWidth(grid, c);
    return want;
}

// Worked room: a 900 pixel viewport less the 170 for the message leaves 730; the shown fixed
// columns (90 + 100 + 140 + 120 + 40) take 490, so 240 is shared between ticket type, voucher and
// title, which together want at least 430.
void FitCardColumns(QTableWidget* grid)
{
    // The columns that narrow share what the others and the message leave: each its own width where
    // that room holds them all, else the widest narrow first, never below its caption (drawn bold).
    int room = grid->viewport()->width() - kMessageMinWidth;
    QList<const TCardColumn*> narrowing;
    QList<int> wanted, least;
    for (const TCardColumn& c : kCardColumns) {
        if (!c.Narrows) {
            grid->setColumnWidth(c.Column, c.Width);
            // A hidden fixed column still gets its width set, ready for when it is shown, but it
            // takes no room from the others.
            room -= grid->isColumnHidden(c.Column) ? 0 : c.Width;
            continue;
        }
        const QTableWidgetItem* caption = grid->horizontalHeaderItem(c.Column);
        // The caption needs its text advance plus 24 pixels, but never less than 70; a column
        // without a header item takes the 70.
        const int narrowest = qMax(kNarrowestWidth, caption ? grid->horizontalHeader()->fontMetrics().horizontalAdvance(caption->text()) + 24 : 0);
        if (grid->isColumnHidden(c.Column)) {
            // A hidden narrowing column is set to its full wanted width, so showing it again later
            // does not start it squeezed.
            grid->setColumnWidth(c.Column, qMax(narrowest, OwnWidth(grid, c)));
            continue;
        }
        narrowing << &c;
        wanted << qMax(narrowest, OwnWidth(grid, c));
        least << narrowest;
    }
    // A negative room, in a viewport narrower than the fixed columns and the message, is passed as
    // zero; narrowing, wanted and least stay index-aligned, so widths[i] belongs to narrowing[i].
    const QList<int> widths = TQLayout::SharedWidths(wanted, least, qMax(0, room));
    for (qsizetype i = 0; i < narrowing.size(); ++i)
        grid->setColumnWidth(narrowing[i]->Column, widths[i]);
}

// Calls its callback on every resize of the watched object and still passes the event on, so the
// object resizes as usual.
class TResizeFilter : public QObject
{
public:
    TResizeFilter(QObject* parent, std::function<void()> onResize) : QObject(parent), fOnResize(std::move(onResize)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fOnResize();
        // Never swallows an event; the base class filter returns false.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fOnResize;
};

// Turns Return or Enter in a code cell into one callback: the press is eaten, and the release runs
// the callback and is eaten too, so the line edit never sees either key.
class TEnterFilter : public QObject
{
public:
    TEnterFilter(QObject* parent, std::function<void()> onEnter) : QObject(parent), fOnEnter(std::move(onEnter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                fOnEnter();
                // Returning true stops the release from reaching the edit or the dialog, so the
                // dialog's own Enter handling cannot fire OK at the same time.
                return true;
            }
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;   // handled on release, as the scanner's Enter ends the code
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fOnEnter;
};

// Adds a caption and a value label in columns 0 and 1 of the given row and returns the value
// label; the caption is handed back only when captionOut is given, as for the InterSolve name,
// which CustomShow hides for one kind.
QLabel* AddPair(QGridLayout* grid, QWidget* parent, int row, const QString& caption, QLabel** captionOut = nullptr)
{
    auto* c = new QLabel(caption, parent);
    auto* v = new TElidedLabel(parent);   // card and holder fields come from outside: a long one ends in "…"
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(c, row, 0);
    grid->addWidget(v, row, 1);
    if (captionOut)
        *captionOut = c;
    return v;
}

} // namespace

// Sets up the info pages, the message label, the card grid and the auto-OK button and timer; the
// lines stay empty until CustomShow filters them.
TfrmScanUnitCards::TfrmScanUnitCards(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmScanUnitCards"));
    resize(980, 640);
    fInterSolveGiftCardMuseaCardToBeActivated.clear();
    fShowWarningForPartialTakeTicket = false;
    // dmCards may be absent; each use in the constructor and destructor is guarded, but the rest
    // of the dialog uses it unchecked.
    if (dmCards) {
        dmCards->CloseAllTables(false);
        dmCards->TableInterSolveVouchers->Open();
    }
    // fLines is the cursor this dialog filters, sorts and moves over; the destructor releases it.
    fLines = dmMain->TableOrderDetails->CloneCursor();
    if (btnClose)
        btnClose->hide();

    auto* layout = new QVBoxLayout(LayoutContent);
    layout->setContentsMargins(8, 8, 8, 8);
    TabControlCards = new QStackedWidget(LayoutContent);
    TabControlCards->setObjectName(QStringLiteral("TabControlCards"));
    // Each page is a plain widget in the stacked widget; CustomShow picks the one for the card
    // kind.
    auto page = [this](const char* name) {
        auto* w = new QWidget(TabControlCards);
        w->setObjectName(QLatin1String(name));
        TabControlCards->addWidget(w);
        return w;
    };
    TabItemStripCard = page("TabItemStripCard");
    {
        auto* g = new QGridLayout(TabItemStripCard);
        lblStripName = AddPair(g, TabItemStripCard, 0, QStringLiteral("Naam"));
        lblStripBirthDay = AddPair(g, TabItemStripCard, 1, QStringLiteral("Geb. datum"));
        lblStripDescription = AddPair(g, TabItemStripCard, 2, QStringLiteral("Pas beschrijving"));
        lblStripUnitsLeft = AddPair(g, TabItemStripCard, 3, QStringLiteral("Huidige aantal strippen"));
        lblStripActivated = AddPair(g, TabItemStripCard, 4, QStringLiteral("Is geactiveerd"));
        lblStripRechargable = AddPair(g, TabItemStripCard, 5, QStringLiteral("Is herlaadbaar"));
        lblStripValidUntil = AddPair(g, TabItemStripCard, 6, QStringLiteral("Datum t/m geldig"));
        g->setColumnStretch(1, 1);
    }
    TabItemCineville = page("TabItemCineville");
    {
        auto* g = new QGridLayout(TabItemCineville);
        lblCinevilleName = AddPair(g, TabItemCineville, 0, QStringLiteral("Naam"));
        lblCinevilleBirthDay = AddPair(g, TabItemCineville, 1, QStringLiteral("Geb. datum"));
        imageCineville = new QLabel(TabItemCineville);
        imageCineville->setObjectName(QStringLiteral("imageCineville"));
        imageCineville->setFixedSize(96, 96);
        imageCineville->setScaledContents(true);
        // The photo spans the first three rows beside the name and birthday fields.
        g->addWidget(imageCineville, 0, 2, 3, 1);
        g->setColumnStretch(1, 1);
    }
    TabItemInterSolve = page("TabItemInterSolve");
    {
        auto* g = new QGridLayout(TabItemInterSolve);
        lblInterSolveName = AddPair(g, TabItemInterSolve, 0, QStringLiteral("Naam"), &lblInterSolveNameCaption);
        lblInterSolveUsable = AddPair(g, TabItemInterSolve, 1, QStringLiteral("Is bruikbaar"));
        lblInterSolveActivated = AddPair(g, TabItemInterSolve, 2, QStringLiteral("Is geactiveerd"));
        g->setColumnStretch(1, 1);
    }
    // The info pages stay hidden until a card answer fills them; ValidateCard hides them again for
    // each new look-up.
    TabControlCards->hide();
    layout->addWidget(TabControlCards);

    lblMessage = new QLabel(LayoutContent);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    lblMessage->setTextFormat(Qt::PlainText);
    TStyles::SetStyleLookup(lblMessage, QStringLiteral("_labelSignalStyle"));
    lblMessage->clear();
    lblMessage->hide();
    layout->addWidget(lblMessage);

    // Nine columns in the order of the col* indexes; the first two captions are blank because
    // those cells hold buttons.
    GridTickets = new QTableWidget(0, 9, LayoutContent);
    GridTickets->setObjectName(QStringLiteral("GridTickets"));
    GridTickets->setHorizontalHeaderLabels({QString(), QString(), QStringLiteral("Barcode pas"), QStringLiteral("Kaartsoort"),
                                            QStringLiteral("Voucher"), QStringLiteral("Start"), QStringLiteral("Titel"),
                                            QStringLiteral("Ok"), QStringLiteral("Kaart bericht")});
    GridTickets->verticalHeader()->hide();
    GridTickets->verticalHeader()->setDefaultSectionSize(uCommon::Row_Height);
    GridTickets->horizontalHeader()->setFixedHeight(uCommon::Row_Height);
    // The last column, the card message, takes whatever width the other columns leave.
    GridTickets->horizontalHeader()->setStretchLastSection(true);
    GridTickets->setAlternatingRowColors(true);
    GridTickets->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No selection colour: accepted lines show green, and the line in hand has the cursor in its code cell.
    GridTickets->setSelectionMode(QAbstractItemView::NoSelection);
    // This first fit runs on an empty grid before the dialog is shown; CustomShow and
    // GrowToColumns fit again once rows and hidden columns are known.
    FitCardColumns(GridTickets);
    // The filter is parented to the grid, so it lives exactly as long as the grid, and every
    // viewport resize shares out the room again.
    GridTickets->viewport()->installEventFilter(new TResizeFilter(GridTickets, [this] { FitCardColumns(GridTickets); }));
    // Moving the current cell by hand also moves fLines to that row; fRefreshing stops this when
    // the code moves the cell itself, as BuildGrid and SelectLine do, so the two never feed each
    // other.
    connect(GridTickets, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!fRefreshing && row >= 0)
            SelectLine(row);
    });
    layout->addWidget(GridTickets, 1);

    // A large button type, wide enough for the countdown text.
    auto* autoClose = new TTQButton(TQButtonBottomBar1);
    autoClose->SetTQButtonType(TTQButtonType::btLargeButton);   // room for "Stop auto Ok (5)"
    btnAutoClose = autoClose;
    btnAutoClose->setObjectName(QStringLiteral("btnAutoClose"));
    TStyles::SetStyleLookup(btnAutoClose, QStringLiteral("buttonstyle"));
    TQLayout::SetAlign(btnAutoClose, TAlignLayout::Left);
    btnAutoClose->hide();
    // Stopping the timer cancels the countdown; the button itself stays visible until a line is
    // un-redeemed.
    connect(btnAutoClose, &QToolButton::clicked, this, [this] { TimerAutoClose->stop(); });

    TimerAutoClose = new QTimer(this);
    TimerAutoClose->setObjectName(QStringLiteral("TimerAutoClose"));
    // Each tick is 500 ms, so the countdown falls by one every half second.
    TimerAutoClose->setInterval(500);
    connect(TimerAutoClose, &QTimer::timeout, this, [this] { TimerAutoCloseTimer(); });
    fAutoCloseTick = 0;
    // Closed so that no card from an earlier use of the dialog is read before the first look-up.
    if (dmCards)
        dmCards->TableCardInfo->Close();
}

TfrmScanUnitCards::~TfrmScanUnitCards()
{
    // The cloned cursor goes before the card tables are closed.
    fLines.reset();
    if (dmCards)
        dmCards->CloseAllTables(false);
}

// The four kinds whose redemption lives on an outside service and can be undone; ZelkopayAsUnit is
// not among them. An accepted external line shows UnRedeem, cannot be removed, and blocks Cancel.
bool TfrmScanUnitCards::IsExternalKind() const
{
    return GiftCardKind == TGiftCardKind::Cineville || GiftCardKind == TGiftCardKind::InterSolveCoupon
           || GiftCardKind == TGiftCardKind::InterSolveGiftCardMusea || GiftCardKind == TGiftCardKind::InterSolveBGL;
}

// ---------------------------------------------------------------- showing

void TfrmScanUnitCards::CustomShow(TGiftCardKind kind, TExternalType externalType, const QString& caption)
{
    // Must run before LoadData: it sets the kind that every later step switches on, filters the
    // lines and builds the grid.
    GiftCardKind = kind;
    ExternalType = externalType;
    setWindowTitle(caption);
    // Voucher and ticket type columns start hidden and are shown per kind, so a kind without a
    // case in the switch shows neither.
    GridTickets->setColumnHidden(colVoucher, true);
    GridTickets->setColumnHidden(colTicketType, true);
    lblInterSolveNameCaption->show();
    lblInterSolveName->show();
    switch (kind) {
    case TGiftCardKind::ZelkopayAsUnit: TabControlCards->setCurrentWidget(TabItemStripCard); break;
    case TGiftCardKind::Cineville: TabControlCards->setCurrentWidget(TabItemCineville); break;
    case TGiftCardKind::InterSolveCoupon:
        TabControlCards->setCurrentWidget(TabItemInterSolve);
        GridTickets->setColumnHidden(colVoucher, false);
        GridTickets->setColumnHidden(colTicketType, false);
        break;
    case TGiftCardKind::InterSolveGiftCardMusea:
        TabControlCards->setCurrentWidget(TabItemInterSolve);
        GridTickets->setColumnHidden(colTicketType, false);
        break;
    case TGiftCardKind::InterSolveBGL:
        TabControlCards->setCurrentWidget(TabItemInterSolve);
        lblInterSolveNameCaption->hide();
        lblInterSolveName->hide();
        GridTickets->setColumnHidden(colTicketType, false);
        break;
    default: break;
    }
    // The kind's filter is set with filtering off and then switched on again, with controls
    // disabled, so the cursor is filtered only once, by the new filter.
    const TCardLineFilter filter = dmCards->LineFilter(kind);
    fLines->DisableControls();
    fLines->SetFiltered(false);
    fLines->SetFilter(filter.Text, filter.Predicate);
    fLines->SetFiltered(true);
    fLines->SetIndexFieldNames(QStringLiteral("OrderItemId:D"));
    fLines->EnableControls();
    fLines->First();
    lblMessage->hide();
    // BuildGrid reads LineCount, so it must follow the filter and sort.
    BuildGrid();
    // Fits again after the kind has hidden or shown its columns.
    FitCardColumns(GridTickets);   // to the columns this card shows
    show();
}

// Runs after the base load, when the dialog can be measured; the first code cell gets the focus so
// a scanner can start at once.
void TfrmScanUnitCards::LoadData()
{
    TDialogBase::LoadData();
    GrowToColumns();
    UpdateOk();
    // OK starts disabled even when UpdateOk found every line accepted, so it takes a fresh
    // acceptance to enable it.
    btnYes->setEnabled(false);
    FocusBarcode(0);
}

int TfrmScanUnitCards::LineCount() const
{
    return fLines ? fLines->RecordCount() : 0;
}

// Rebuilds every row from scratch; the lambdas capture the row index, so any change to the set or
// order of the lines must be followed by another BuildGrid.
void TfrmScanUnitCards::BuildGrid()
{
    // setRowCount and the new cells change the current cell; fRefreshing keeps that from calling
    // SelectLine.
    fRefreshing = true;
    // Clearing first deletes the old rows' cell widgets before new ones are made.
    GridTickets->setRowCount(0);
    const int rows = LineCount();
    GridTickets->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        auto* remove = new TTQButton(GridTickets);
        remove->SetTQButtonType(TTQButtonType::tqPlainType);   // fits its cell
        remove->setObjectName(QStringLiteral("btnRemoveFromList"));
        remove->setText(QStringLiteral("Verwijder"));
        // The row index is fixed when the row is built, so the button acts on whatever line has
        // that position at click time.
        connect(remove, &QToolButton::clicked, this, [this, row] { btnRemoveFromListClick(row); });
        GridTickets->setCellWidget(row, colRemove, remove);

        auto* action = new TTQButton(GridTickets);
        action->SetTQButtonType(TTQButtonType::tqPlainType);
        action->setObjectName(QStringLiteral("btnValideer"));
        connect(action, &QToolButton::clicked, this, [this, row] { btnValideerClick(row); });
        GridTickets->setCellWidget(row, colAction, action);

        auto* edit = new QLineEdit(GridTickets);
        edit->setObjectName(QStringLiteral("EditBarcode"));
        edit->setPlaceholderText(QStringLiteral("Barcode"));
        // Enter first makes the row current, then writes every typed code into the lines, then
        // validates with moveOn true, so an accepted card moves the focus to the next line.
        edit->installEventFilter(new TEnterFilter(edit, [this, row] {
            SelectLine(row);
            PostPendingEdits();
            ValidateCard(true);
        }));
        connect(edit, &QLineEdit::textEdited, this, [this, row](const QString&) {
            // A strip line taken into edit is open again.
            SelectLine(row);
            if (GiftCardKind == TGiftCardKind::ZelkopayAsUnit && fLines->Current().AsBoolean(QStringLiteral("InternalCardOk"))) {
                WriteLine([](MemTable& t) { t.FieldByName(QStringLiteral("InternalCardOk")).SetAsBoolean(false); });
                btnYes->setEnabled(false);
                RefreshRow(row, true);
            }
        });
        GridTickets->setCellWidget(row, colBarcode, edit);

        // A voucher's title longer than its column ends in "…", whole as the box's tooltip.
        auto* voucher = new TElidedComboBox(GridTickets);
        // The box takes its width from the column, not from its longest title, so OwnWidth and
        // FitCardColumns decide how wide it is.
        voucher->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        voucher->setMinimumContentsLength(4);
        voucher->setObjectName(QStringLiteral("wwLookupComboVoucher"));
        connect(voucher, &QComboBox::activated, this, [this, row, voucher](int index) {
            if (index >= 0)
                VoucherChosen(row, voucher->itemData(index).toString());
        });
        GridTickets->setCellWidget(row, colVoucher, voucher);
        // Plain items for the text columns, so RefreshRow only ever sets text and colours and
        // never has to create them.
        for (int c : {colTicketType, colStart, colTitle, colOk, colMessage})
            GridTickets->setItem(row, c, new QTableWidgetItem());
    }
    // Cleared before RefreshAllRows, whose RefreshRow calls set and clear the flag themselves.
    fRefreshing = false;
    RefreshAllRows();
}

void TfrmScanUnitCards::RefreshAllRows()
{
    {
        // While the flag is set, RefreshRow skips its own GrowToColumns; the rollback clears it
        // when the block ends, and the dialog grows once afterwards.
        const QScopedValueRollback<bool> all(fRefreshingAll, true);
        for (int row = 0; row < GridTickets->rowCount(); ++row)
            RefreshRow(row);
    }
    // One fit and grow for all rows, rather than one per row with a voucher box.
    GrowToColumns();
}

void TfrmScanUnitCards::GrowToColumns()
{
    // The dialog grows, as far as the window lets it, until every column has its own width.
    FitCardColumns(GridTickets);
    // A hidden dialog has no real viewport width yet; only the column widths are set.
    if (!isVisible())
        return;
    // Example: all columns at their own widths want 1090 pixels; with an 890 pixel viewport the
    // dialog grows by 200 and is centred on its owner again. A wide enough viewport leaves the
    // dialog as it is; it never shrinks here.
    const int grow = CardColumnsWant(GridTickets) - GridTickets->viewport()->width();
    if (grow > 0) {
        resize(width() + grow, height());
        CentreOnOwner();
    }
}

void TfrmScanUnitCards::RefreshRow(int row, bool keepCode)
{
    // A row outside the lines or the grid is ignored, so stale row indexes from late callbacks do
    // nothing.
    if (row < 0 || row >= LineCount() || row >= GridTickets->rowCount())
        return;
    // Setting texts and combo items could move the current cell; the flag stops that from
    // selecting a line.
    fRefreshing = true;
    const TRecordView line = fLines->Record(row);
    const bool accepted = line.AsBoolean(QStringLiteral("InternalCardOk"));
    if (auto* action = ActionButton(row))
        action->setText(TLangHelper::DoGetText(accepted && IsExternalKind() ? TLangRes::UnRedeem : TLangRes::Redeem));
    // With keepCode the cashier's half-typed text is left alone, as when an edit has just reopened
    // a strip line; otherwise the cell is set from ExternalRef1 only when it differs, so the
    // cursor and any selection are not disturbed needlessly.
    if (auto* edit = EditBarcode(row); edit && !keepCode && edit->text() != line.AsString(QStringLiteral("ExternalRef1")))
        edit->setText(line.AsString(QStringLiteral("ExternalRef1")));
    if (auto* voucher = VoucherCombo(row)) {
        voucher->clear();
        MemTable* vouchers = dmCards->TableInterSolveVouchers;
        const QString chosen = line.AsString(QStringLiteral("InterSolveChosenVoucherTitle"));
        if (vouchers->Active())
            for (int i = 0; i < vouchers->RecordCount(); ++i)
                voucher->addItem(vouchers->Record(i).AsString(QStringLiteral("title")),
                                 vouchers->Record(i).AsString(QStringLiteral("voucherId")));
        // A chosen title that the current voucher list lacks is still added, with an empty id, so
        // the line shows what it was redeemed with.
        if (voucher->findText(chosen) < 0 && !chosen.isEmpty())
            voucher->addItem(chosen, QString());
        // An empty chosen title selects the index findText gives for it, which leaves the box
        // blank when no item has empty text.
        voucher->setCurrentIndex(voucher->findText(chosen));
        voucher->setEnabled(!accepted);
        // Outside RefreshAllRows a newly filled voucher box may be wider, so the dialog may need
        // to grow.
        if (!fRefreshingAll)
            GrowToColumns();
    }
    const QStringList texts = {line.AsString(QStringLiteral("TicketTypeName")), CardDate(line.AsDateTime(QStringLiteral("ShowDateTimeStart"))),
                               line.AsString(QStringLiteral("ShowTitle")), accepted ? QStringLiteral("\u2713") : QString(),
                               line.AsString(QStringLiteral("InternalCardMessage"))};
    const int columns[] = {colTicketType, colStart, colTitle, colOk, colMessage};
    for (int i = 0; i < 5; ++i)
        if (QTableWidgetItem* item = GridTickets->item(row, columns[i])) {
            item->setText(texts[i]);
            // Accepted cells get green with black text; other cells drop both back to the view's
            // default, so a reused row that was accepted does not keep its colours.
            item->setBackground(accepted ? QBrush(kAcceptedColour) : QBrush());
            if (accepted)
                item->setForeground(QBrush(Qt::black));
            else
                item->setData(Qt::ForegroundRole, QVariant());
        }
    fRefreshing = false;
}

QLineEdit* TfrmScanUnitCards::EditBarcode(int row) const
{
    return qobject_cast<QLineEdit*>(GridTickets->cellWidget(row, colBarcode));
}

QToolButton* TfrmScanUnitCards::ActionButton(int row) const
{
    return qobject_cast<QToolButton*>(GridTickets->cellWidget(row, colAction));
}

QToolButton* TfrmScanUnitCards::RemoveButton(int row) const
{
    return qobject_cast<QToolButton*>(GridTickets->cellWidget(row, colRemove));
}

QComboBox* TfrmScanUnitCards::VoucherCombo(int row) const
{
    return qobject_cast<QComboBox*>(GridTickets->cellWidget(row, colVoucher));
}

void TfrmScanUnitCards::SelectLine(int row)
{
    // A row beyond the lines is ignored, so the grid and the cursor stay in step only for real
    // lines.
    if (row < 0 || row >= LineCount())
        return;
    if (fLines->RecNo() != row)
        fLines->SetRecNo(row);
    // Moving the grid's current cell would fire currentCellChanged and call back into this method;
    // the flag breaks that loop.
    if (GridTickets->currentRow() != row) {
        fRefreshing = true;
        GridTickets->setCurrentCell(row, colBarcode);
        fRefreshing = false;
    }
}

void TfrmScanUnitCards::FocusBarcode(int row)
{
    if (row < 0 || row >= LineCount())
        return;
    SelectLine(row);
    if (QLineEdit* edit = EditBarcode(row)) {
        // Scrolls via the title item because the code cell holds a widget rather than an item.
        GridTickets->scrollToItem(GridTickets->item(row, colTitle));
        edit->setFocus(Qt::OtherFocusReason);
    }
}

// What the cashier typed in the code cells goes into the lines.
void TfrmScanUnitCards::PostPendingEdits()
{
    // Writing means moving the cursor to each changed row, so the current line is remembered and
    // put back afterwards.
    const int keep = fLines->RecNo();
    for (int row = 0; row < LineCount() && row < GridTickets->rowCount(); ++row) {
        const QLineEdit* edit = EditBarcode(row);
        if (!edit || edit->text() == fLines->Record(row).AsString(QStringLiteral("ExternalRef1")))
            continue;
        // Only rows whose text differs from ExternalRef1 are written, so nothing is posted when
        // the cashier has typed nothing.
        fLines->SetRecNo(row);
        WriteLine([&](MemTable& t) { t.FieldByName(QStringLiteral("ExternalRef1")).SetAsString(edit->text()); });
    }
    // If the line count changed and the old position no longer exists, the cursor stays on the
    // last written row.
    if (keep >= 0 && keep < LineCount())
        fLines->SetRecNo(keep);
}

// Every change to a line goes through edit, write and post, so the write is always posted on
// fLines' current record; callers must place the cursor on the right line first.
void TfrmScanUnitCards::WriteLine(const std::function<void(MemTable&)>& write)
{
    fLines->Edit();
    write(*fLines);
    fLines->Post();
}

// Bookmark 0 means no line; a bookmark whose line has gone returns false, and the callers then
// drop their answer.
bool TfrmScanUnitCards::LocateLine(quint64 bookmark)
{
    return bookmark != 0 && fLines->GotoBookmark(bookmark);
}

// True for no lines at all, so UpdateOk would enable OK on an empty dialog.
bool TfrmScanUnitCards::AllLinesAccepted() const
{
    for (int i = 0; i < LineCount(); ++i)
        if (!fLines->Record(i).AsBoolean(QStringLiteral("InternalCardOk")))
            return false;
    return true;
}

void TfrmScanUnitCards::UpdateOk()
{
    btnYes->setEnabled(AllLinesAccepted());
}

// ---------------------------------------------------------------- entering and validating a code

void TfrmScanUnitCards::btnValideerClick(int row)
{
    // The pending code must reach the line before it is read, or the last typed text would be
    // lost.
    SelectLine(row);
    PostPendingEdits();
    // With no lines the button has nothing to act on.
    if (fLines->IsEmpty())
        return;
    // The same button undoes an accepted line and validates any other; for an accepted strip card
    // UnRegisterVisit sends nothing.
    if (fLines->Current().AsBoolean(QStringLiteral("InternalCardOk")))
        UnRegisterVisit(fLines->Current().AsString(QStringLiteral("ExternalRef1")));
    else
        ValidateCard(false);
}

// Looks up the current line's code and hands the answer to CardInfoAnswer; moveOn tells the later
// steps whether to move to the next line after an acceptance.
void TfrmScanUnitCards::ValidateCard(bool moveOn)
{
    TabControlCards->hide();
    lblMessage->hide();
    imageCineville->hide();
    imageCineville->clear();
    if (fLines->IsEmpty())
        return;
    // An empty code, after trimming, does nothing, and the info pages and message stay hidden.
    QString code = fLines->Current().AsString(QStringLiteral("ExternalRef1")).trimmed();
    if (code.isEmpty())
        return;
    // Example: ZK123 becomes 123 and is written back. The strip of this prefix happens before the
    // voucher prefix below, so both can apply to one code.
    if (GiftCardKind == TGiftCardKind::ZelkopayAsUnit && code.startsWith(QStringLiteral("ZK"), Qt::CaseInsensitive)) {
        code.remove(0, 2);
        WriteLine([&](MemTable& t) { t.FieldByName(QStringLiteral("ExternalRef1")).SetAsString(code); });
    }
    // Example: prefix 99 and code 12345 give 9912345, written back to the line; a code that
    // already starts with the prefix, in any case, is left as it is.
    const QString prefix = fLines->Current().AsString(QStringLiteral("IntersolveVoucherLeadingDigits")).trimmed();
    if (!prefix.isEmpty() && !code.startsWith(prefix, Qt::CaseInsensitive)) {
        code = prefix + code;
        WriteLine([&](MemTable& t) { t.FieldByName(QStringLiteral("ExternalRef1")).SetAsString(code); });
    }
    RefreshRow(fLines->RecNo());
    lblMessage->clear();
    ShowBusyMask(true, QString());
    // The bookmark, not the row number, tells the answer which line it belongs to.
    const quint64 line = fLines->GetBookmark();
    // The look-up may outlive the dialog; every callback checks the QPointer first.
    QPointer<TfrmScanUnitCards> self(this);
    const auto lookUp = [self, code, moveOn, line] {
        if (!self)
            return;
        // What follows reads this card only, never one left from an earlier look-up.
        dmCards->TableCardInfo->Close();
        dmCards->GetGiftCardInfo(self->GiftCardKind, code, true, [self, code, moveOn, line](const TServerResult& result) {
            if (self)
                self->CardInfoAnswer(result, code, moveOn, line);
        });
    };
    // A strip card is checked against its type: the types are fetched first when nothing loaded them yet.
    if (GiftCardKind == TGiftCardKind::ZelkopayAsUnit && !HasRow(dmCards->TableAvailableCardTypes)) {
        // The answer's outcome is not checked; the look-up goes ahead either way, and
        // CheckStripCard reports an unknown type when the types still did not load.
        dmCards->GetGiftCardTypes(TGiftCardKind::ZelkopayAsWallet, [lookUp](const TServerResult&) { lookUp(); });
        return;
    }
    lookUp();
}

// Shows the card and passes the line on by kind; any failure or empty card table refuses the line
// and puts the focus back in its code cell.
void TfrmScanUnitCards::CardInfoAnswer(const TServerResult& result, const QString& code, bool moveOn, quint64 line)
{
    HideBusyMask();
    // The line was removed or the grid rebuilt while the look-up ran: the answer is dropped.
    if (!LocateLine(line))
        return;
    // No card row counts as a refusal even when the service reported no error.
    if (result.HasError() || !HasRow(dmCards->TableCardInfo)) {
        QString text = QStringLiteral("Ongeldige aanmelding: ") + result.Message;
        // An earlier redemption of this line is still unsettled: the cashier learns what to check.
        const QString row = TUnsettledCardCharge::LineRow(fLines->Current().AsInteger(QStringLiteral("OrderItemId")));
        // The extra warning appears only when an unsettled redemption of this same order line and
        // code is on record.
        if (dmCards->UnsettledCharge(dmMain->TableOrderId(), row, code))
            text += QStringLiteral(" Het is niet bekend of het eerdere inwisselen van kaart %1 is gelukt; er is niets "
                                   "ingewisseld. Controleer in Zelkora of deze kaart voor bestelling %2 al is ingewisseld "
                                   "voordat u verder gaat.")
                        .arg(TdmCards::MaskedCode(code))
                        .arg(dmMain->TableOrderId());
        lblMessage->setText(text);
        lblMessage->show();
        SaveCardInfoResultInDetail(text, true, QString());
        FocusBarcode(fLines->RecNo());
        return;
    }
    // Read after the success check, so the table has a row here.
    const TRecordView card = dmCards->TableCardInfo->Current();
    lblStripName->clear();
    lblStripBirthDay->clear();
    TabControlCards->show();
    // Every kind tries the photo; without a valid https address nothing is fetched.
    ShowPhoto(card.AsString(QStringLiteral("photoThumb")).trimmed());
    switch (GiftCardKind) {
    case TGiftCardKind::ZelkopayAsUnit: CheckStripCard(moveOn); return;
    case TGiftCardKind::Cineville:
        lblCinevilleName->setText(card.AsString(QStringLiteral("name")));
        lblCinevilleBirthDay->setText(CardDate(card.AsDateTime(QStringLiteral("birthDay"))));
        // An accepted pass line scanned again is undone rather than registered twice.
        if (fLines->Current().AsBoolean(QStringLiteral("InternalCardOk")))
            UnRegisterVisit(code);
        else
            RegisterVisit(code, moveOn);
        return;
    case TGiftCardKind::InterSolveCoupon:
    case TGiftCardKind::InterSolveGiftCardMusea:
    case TGiftCardKind::InterSolveBGL: {
        lblInterSolveUsable->setText(YesNo(card.AsBoolean(QStringLiteral("cardIsUsable"))));
        lblInterSolveActivated->setText(YesNo(!card.AsBoolean(QStringLiteral("needsActivation"))));
        if (GiftCardKind == TGiftCardKind::InterSolveCoupon) {
            MemTable* vouchers = dmCards->TableInterSolveVouchers;
            const QString wanted = fLines->Current().AsString(QStringLiteral("IntersolveIssuedVoucherId"));
            // The coupon must carry the voucher issued for this line's ticket type; the look-up
            // leaves the voucher table on it, and RegisterVisit reads that current record.
            if (!vouchers->Active() || !vouchers->Locate(QStringLiteral("voucherId"), wanted)) {
                // The voucher may be gone because an earlier redemption, whose answer was lost, used it.
                const QString row = TUnsettledCardCharge::LineRow(fLines->Current().AsInteger(QStringLiteral("OrderItemId")));
                if (const auto earlier = dmCards->UnsettledCharge(dmMain->TableOrderId(), row, code)) {
                    TUnsettledCardCharge now = *earlier;
                    now.Before = dmCards->CardSnapshot();
                    // NotDone returns false and falls through to the no-voucher message; Done and
                    // Unknown both end here.
                    if (SettleEarlierRedemption(*earlier, now, moveOn))
                        return;
                }
                // The line is neither refused nor accepted: no result is written, only the row is
                // repainted.
                ShowTextMessage(QStringLiteral("Geen voucher gevonden op de kaart voor deze kaartsoort."), QString(), true, false,
                                true, nullptr, nullptr, QString());
                RefreshRow(fLines->RecNo());
                return;
            }
            const QString title = vouchers->Current().AsString(QStringLiteral("title"));
            lblInterSolveName->setText(title);
            // The found title is kept on the line so the voucher column can show it, even once the
            // voucher has left the card.
            WriteLine([&](MemTable& t) { t.FieldByName(QStringLiteral("InterSolveChosenVoucherTitle")).SetAsString(title); });
        }
        RefreshRow(fLines->RecNo());
        RegisterVisit(code, moveOn);
        return;
    }
    default: return;
    }
}

// Checks a strip card in order: its type is known, the type has an amount per unit, it matches the
// line's type, the card has units left, and the card has enough units for all lines carrying it.
// The first failing check refuses the line.
void TfrmScanUnitCards::CheckStripCard(bool moveOn)
{
    const TRecordView card = dmCards->TableCardInfo->Current();
    // A visitor row, when one is loaded, gives the name and birthday; otherwise the birthday comes
    // from the card, and the name stays as cleared in CardInfoAnswer.
    if (HasRow(dmCards->TableVisitor)) {
        lblStripName->setText(dmCards->TableVisitor->Current().AsString(QStringLiteral("FullName")));
        lblStripBirthDay->setText(CardDate(dmCards->TableVisitor->Current().AsDateTime(QStringLiteral("DateOfBirth"))));
    } else {
        lblStripBirthDay->setText(CardDate(card.AsDateTime(QStringLiteral("birthDay"))));
    }
    lblStripDescription->setText(card.AsString(QStringLiteral("name")));
    lblStripUnitsLeft->setText(QString::number(card.AsInteger(QStringLiteral("TotalUnitsLeft"))));
    lblStripActivated->setText(YesNo(card.AsBoolean(QStringLiteral("IsActivated"))));
    lblStripRechargable->setText(YesNo(card.AsBoolean(QStringLiteral("isRechargable"))));
    lblStripValidUntil->setText(CardDate(card.AsDateTime(QStringLiteral("validUntil"))));

    // The type is looked up by Id in TableAvailableCardTypes, filled by ValidateCard when it was
    // empty; an inactive table finds nothing.
    const int typeId = card.AsInteger(QStringLiteral("typeId"));
    MemTable* types = dmCards->TableAvailableCardTypes;
    int found = -1;
    if (types->Active())
        for (int i = 0; i < types->RecordCount() && found < 0; ++i)
            if (types->Record(i).AsInteger(QStringLiteral("Id")) == typeId)
                found = i;
    // The label text and the text written to the line may differ; both refuse the line and return
    // the focus to its code.
    const auto refuse = [this](const QString& label, const QString& lineText) {
        lblMessage->setText(label);
        lblMessage->show();
        SaveCardInfoResultInDetail(lineText, true, QString());
        FocusBarcode(fLines->RecNo());
    };
    // No matching type means the card is not one of the venue's strip card types.
    if (found < 0) {
        refuse(QStringLiteral("Deze kaart is niet gevonden."), QStringLiteral("Deze kaart is niet gevonden."));
        return;
    }
    // A type with no amount per unit cannot be used as a strip card here; the cashier is told to
    // scan a strip card instead.
    if (types->Record(found).AsInteger(QStringLiteral("amountPerUnit")) == 0) {
        refuse(QStringLiteral("Probeert u een cadeaukaart of wallet te scannen? U dient een strippenkaart hier te scannen."),
               QStringLiteral("Kaart niet correct."));
        return;
    }
    // The card must be of the type sold on this line, not just any strip type.
    if (fLines->Current().AsInteger(QStringLiteral("WalletTypeId")) != typeId) {
        refuse(QStringLiteral("De gekozen kaartsoort hoort niet bij deze strippenkaart."), QStringLiteral("Kaart niet correct."));
        return;
    }
    // An empty card is refused here, before the total check, which would fail too.
    if (card.AsInteger(QStringLiteral("TotalUnitsLeft")) == 0) {
        refuse(QStringLiteral("Er staat geen saldo op de kaart."), QStringLiteral("Er staat geen saldo op de kaart."));
        return;
    }
    // Too few units across the lines shows a message only; the line is not refused, and nothing is
    // written.
    if (!CardAmountTotalValidated()) {
        ShowTextMessage(QStringLiteral("Alle strippen van deze kaart opgeteld zijn niet voldoende."), QString(), false, false,
                        true, nullptr, nullptr, QString());
        return;
    }
    // Accepted: SaveCardInfoResultInDetail sets InternalCardOk from the card's activation and
    // units, so an inactive card gets through here but is not marked OK.
    SaveCardInfoResultInDetail(QString(), false, QString());
    UpdateOk();
    MoveOn(moveOn);
}

// Counts, over all lines, those whose trimmed code equals the current one, the current line
// included, and compares the count with the card's units.
bool TfrmScanUnitCards::CardAmountTotalValidated()
{
    // Typed codes must reach the lines first, or other rows' codes would be compared in their old
    // state.
    PostPendingEdits();
    const QString code = fLines->Current().AsString(QStringLiteral("ExternalRef1")).trimmed();
    const int units = dmCards->TableCardInfo->Current().AsInteger(QStringLiteral("TotalUnitsLeft"));
    // Zero or negative units never pass, whatever the count.
    if (units <= 0)
        return false;
    // One strip per line, over every line carrying this card, the current one included.
    int count = 0;
    // Example: a card with 2 units on three lines with the same code gives a count of 3, and the
    // check fails.
    for (int i = 0; i < LineCount(); ++i)
        if (fLines->Record(i).AsString(QStringLiteral("ExternalRef1")).trimmed() == code)
            ++count;
    UpdateOk();
    // UpdateOk ran before this result is known, so it reflects the lines as they stood, not this
    // card.
    return units >= count;
}

// ---------------------------------------------------------------- visits and redemptions

void TfrmScanUnitCards::RegisterVisit(const QString& code, bool moveOn)
{
    // An accepted line is never registered twice; every retry path below comes back through this
    // guard.
    if (fLines->Current().AsBoolean(QStringLiteral("InternalCardOk")))
        return;
    const quint64 line = fLines->GetBookmark();
    QPointer<TfrmScanUnitCards> self(this);
    // Pass visits go through RegisterVisit on the data module and end in VisitAnswer; every other
    // kind is charged through ValidateVisit below.
    if (GiftCardKind == TGiftCardKind::Cineville) {
        const int showId = fLines->Current().AsInteger(QStringLiteral("ShowId"));
        // An earlier registration of this pass for this show with no known outcome blocks a new
        // one until the cashier confirms; confirming forgets that record and calls RegisterVisit
        // again, declining does nothing.
        if (dmCards->VisitOutcomeUnknown(code, showId)) {
            // The last registration of this pass for this show settled nothing: Cineville has no look-up of
            // a visit, so the cashier checks before it goes out again.
            ShowTextMessage(QStringLiteral("Het is niet bekend of het bezoek met pas %1 al is aangemeld: het vorige "
                                           "aanmelden is niet bevestigd. Controleer in Zelkora of dit bezoek voor deze "
                                           "voorstelling al staat. Alleen als het er niet staat, opnieuw aanmelden.")
                                .arg(TdmCards::MaskedCode(code)),
                            QStringLiteral("Bezoek onbekend"), false, false, true,
                            [self, code, showId, moveOn, line] {
                                if (!self || !self->LocateLine(line))
                                    return;
                                dmCards->ForgetUnsettledVisit(code, showId);
                                self->RegisterVisit(code, moveOn);
                            },
                            [] {}, QStringLiteral("Niet aangemeld: aanmelden"));
            return;
        }
        // The visit id from the answer becomes the line's reference, used later to cancel the
        // visit.
        ShowBusyMask(true, QString());
        dmCards->RegisterVisit(GiftCardKind, code, showId,
                               [self, moveOn, line](const TServerResult& result, const QString& visitId) {
                                   if (self)
                                       self->VisitAnswer(result, visitId, moveOn, line);
                               });
        return;
    }
    // The charged kinds need the voucher table to hold a row, even when only the coupon kind reads
    // it; without one nothing happens and no message appears.
    MemTable* vouchers = dmCards->TableInterSolveVouchers;
    if (!HasRow(vouchers))
        return;
    const TRecordView row = fLines->Current();
    const TRecordView card = dmCards->TableCardInfo->Current();
    // The amount starts as the line's sale price and is changed by kind: a coupon adds or scales
    // by its voucher value, a museum card charges its current balance, and any other kind keeps
    // the sale price.
    Currency amount = row.AsCurrency(QStringLiteral("SalePrice"));
    if (GiftCardKind == TGiftCardKind::InterSolveCoupon) {
        const TRecordView voucher = vouchers->Current();
        const int value = voucher.AsInteger(QStringLiteral("voucherValue"));
        if (voucher.AsBoolean(QStringLiteral("valueIsPercentage"))) {
            // A free ticket with a voucher of 100%: charged at its booking price.
            if (amount.IsZero() && value == 10000)
                amount = row.AsCurrency(QStringLiteral("BookingPrice"));
            // A percentage voucher multiplies the amount by the raw Currency value Scale plus the
            // voucher value.
            amount = amount * Currency::FromRaw(Currency::Scale + value);
        } else {
            // A fixed voucher adds its value in cents; example: a 10.00 sale price and a value of
            // 250 give 12.50.
            amount = amount + Currency::FromCents(value);
        }
    } else if (GiftCardKind == TGiftCardKind::InterSolveGiftCardMusea) {
        // The museum card is charged its whole current balance, not the ticket price.
        amount = card.AsCurrency(QStringLiteral("currentBalance"));
    }
    const bool activated = card.AsBoolean(QStringLiteral("IsActivated"));
    // An inactive museum card is activated on redemption only after the cashier agrees; once its
    // code is remembered, the retry passes this check.
    if (GiftCardKind == TGiftCardKind::InterSolveGiftCardMusea && !activated
        && code != fInterSolveGiftCardMuseaCardToBeActivated) {
        // The order's unfiltered details must contain the museum card product, since fLines is
        // filtered to this kind's lines and might not show it.
        const int product = TdmCards::MemberNumber("MuseaCard_ProductId");
        bool hasProduct = false;
        const std::unique_ptr<MemTable> all = dmMain->TableOrderDetails->CloneCursor();
        all->SetFiltered(false);
        for (int i = 0; i < all->RecordCount() && !hasProduct; ++i)
            hasProduct = all->Record(i).AsInteger(QStringLiteral("TicketTypeId")) == product;
        if (!hasProduct) {
            ShowSimpleMessage(QStringLiteral("Er is geen Museum kaart als product toegevoegd. Zorg ervoor dat het aantal "
                                             "producten gelijk is aan het aantal te activeren kaarten."));
            return;
        }
        // Remembered before the question, so the confirmed retry skips this branch; declining
        // leaves it remembered, so a later scan of the same code goes straight to the redemption.
        fInterSolveGiftCardMuseaCardToBeActivated = code;
        ShowTextMessage(QStringLiteral("Deze kaart is niet geactiveerd.\n\nWordt geactiveerd."), QString(), false, false, true,
                        [self, code, moveOn, line] {
                            if (self && self->LocateLine(line))
                                self->RegisterVisit(code, moveOn);
                        },
                        nullptr, QString());
        return;
    }
    // An earlier redemption of this line whose answer was lost: the card as just looked up decides.
    const QString voucherId = row.AsString(QStringLiteral("IntersolveIssuedVoucherId"));
    // The record of this redemption, built before anything is sent so it can be compared with an
    // earlier unsettled one and written to disk.
    TUnsettledCardCharge redemption;
    redemption.OrderId = dmMain->TableOrderId();
    redemption.Row = TUnsettledCardCharge::LineRow(row.AsInteger(QStringLiteral("OrderItemId")));
    redemption.Code = code.trimmed();
    redemption.Amount = amount;
    redemption.Kind = int(GiftCardKind);
    redemption.VoucherId = GiftCardKind == TGiftCardKind::InterSolveCoupon ? voucherId : QString();
    redemption.Before = dmCards->CardSnapshot();
    // NotDone returns false and the redemption goes ahead below; Done and Unknown end here.
    if (const auto earlier = dmCards->UnsettledCharge(redemption.OrderId, redemption.Row, redemption.Code)) {
        if (SettleEarlierRedemption(*earlier, redemption, moveOn))
            return;
    }
    // Redeemed already for this line (its answer confirmed it, before a restart or a reload that lost
    // the line's reference): it is not redeemed again.
    for (const TUnsettledCardCharge& done : dmCards->ChargedOfOrder(redemption.OrderId))
        if (done.Row == redemption.Row && done.VoucherId == redemption.VoucherId && done.Amount == redemption.Amount
            && !done.Reference.isEmpty() && TdmCards::CodeMatchesCharge(done, redemption.Code)) {
            WriteLog(QStringLiteral("Inwisselen: kaart %1 was voor deze regel al ingewisseld.").arg(TdmCards::MaskedCode(code)),
                     TLogType::Info);
            lblMessage->setText(QStringLiteral("Kaart %1 was al ingewisseld; er is niet opnieuw ingewisseld.")
                                    .arg(TdmCards::MaskedCode(code)));
            lblMessage->show();
            SaveCardInfoResultInDetail(lblMessage->text(), false, done.Reference);
            UpdateOk();
            MoveOn(moveOn);
            return;
        }
    // Kept unsettled for this card on another order, or a file of them that could not be read: the
    // cashier checks in Zelkora before the card is redeemed.
    if (std::optional<TCheckBeforeCharging> check = dmCards->CheckBeforeCharging(redemption.OrderId, code, redemption.Before)) {
        // Confirming runs the check's Checked callback and calls RegisterVisit again, which builds
        // a new record and runs every check once more; declining does nothing.
        ShowQuestion(check->Question, QStringLiteral("Afwaardering niet bevestigd"),
                        [self, code, moveOn, line, checked = check->Checked] {
                            if (!self || !self->LocateLine(line))
                                return;
                            checked();
                            self->RegisterVisit(code, moveOn);
                        },
                        [] {});
        return;
    }
    // The clock's ticks at this moment, as a string, are the reference the charge is sent and
    // later cancelled with.
    const qint64 reference = Helpers::GetTicks(TClock::Now());
    redemption.Reference = QString::number(reference);
    // On disk before it goes: should the program stop before the answer is in, the next run knows. What
    // cannot be written first does not go.
    if (!dmCards->NoteChargeSent(redemption)) {
        // The charge was not written to disk: it is not sent, and the line is refused.
        const QString text = dmCards->ChargeNotWrittenText() + QStringLiteral(" De kaart is niet ingewisseld.");
        lblMessage->setText(text);
        lblMessage->show();
        SaveCardInfoResultInDetail(text, true, QString());
        FocusBarcode(fLines->RecNo());
        return;
    }
    ShowBusyMask(true, QString());
    // Two callbacks: the first has an answer, the second runs when the charge went out but its
    // outcome is unknown. Both update the data module's records before checking the dialog, so the
    // records stay right even when the dialog has closed.
    dmCards->ValidateVisit(
        GiftCardKind, code, voucherId, reference, amount, !activated,
        [self, reference, moveOn, line, redemption, kind = GiftCardKind](const TServerResult& result) {
            // Refused, or never sent: nothing moved. Confirmed: money that moved, kept until the order's
            // commit is confirmed (or the redemption is undone).
            if (dmCards) {
                // An error means nothing was charged, so the pending record is dropped; success
                // keeps it as a confirmed charge.
                if (result.HasError())
                    dmCards->ForgetUnsettledCharge(redemption.OrderId, redemption.Row);
                else
                    dmCards->NoteChargeConfirmed(redemption, redemption.Amount, std::nullopt);
            }
            if (!self)
                return;
            QString ref = QString::number(reference);
            // For a museum card a warning answer stores RETRY as the line's reference in place of
            // the tick number.
            if (kind == TGiftCardKind::InterSolveGiftCardMusea && result.NotificationType() == TNotificationType::Warning)
                ref = QStringLiteral("RETRY");
            self->VisitAnswer(result, ref, moveOn, line);
        },
        // Sent, but the answer settles nothing: the voucher may have been redeemed.
        [self, redemption, line](bool lost, const QString& why) {
            // The record stays unsettled, so the next scan of this card for this line reaches
            // SettleEarlierRedemption.
            if (dmCards)
                dmCards->NoteUnsettledCharge(redemption);
            if (self)
                self->RedemptionAnswerLost(redemption, line, lost, why);
        });
}

// Decides from the card as just looked up what happened to an earlier redemption of the same line.
// It returns false only when the earlier one is known not to have gone through, so the caller may
// redeem; true means the caller stops.
bool TfrmScanUnitCards::SettleEarlierRedemption(const TUnsettledCardCharge& earlier, const TUnsettledCardCharge& now,
                                                bool moveOn)
{
    const QString card = TdmCards::MaskedCode(now.Code);
    // WhatBecameOf compares the earlier record with the card snapshot, amount and voucher of the
    // new attempt.
    switch (WhatBecameOf(earlier, now.Before, now.Amount, now.VoucherId)) {
    case TChargeOutcome::NotDone:
        WriteLog(QStringLiteral("Inwisselen: kaart %1 was nog niet ingewisseld.").arg(card), TLogType::Info);
        // Nothing was charged, so the unsettled record is dropped and a fresh redemption may
        // start.
        dmCards->ForgetUnsettledCharge(earlier.OrderId, earlier.Row);
        return false;
    case TChargeOutcome::Done: {
        // Accepted under the reference the redemption was made with, so it can be undone; kept as
        // money that moved, in place of the unknown one.
        WriteLog(QStringLiteral("Inwisselen: kaart %1 was al ingewisseld.").arg(card), TLogType::Info);
        // The new record takes the earlier one's reference, snapshot and time, so a later cancel
        // uses the reference the service knows.
        TUnsettledCardCharge confirmed = now;
        confirmed.Reference = earlier.Reference;
        confirmed.Before = earlier.Before;
        confirmed.At = earlier.At;
        dmCards->NoteChargeConfirmed(confirmed, earlier.Amount, std::nullopt, earlier.Row);
        lblMessage->setText(QStringLiteral("Kaart %1 was al ingewisseld; er is niet opnieuw ingewisseld.").arg(card));
        lblMessage->show();
        SaveCardInfoResultInDetail(lblMessage->text(), false, earlier.Reference);
        UpdateOk();
        MoveOn(moveOn);
        return true;
    }
    // Unknown falls through: nothing is redeemed, and the cashier gets the message below.
    case TChargeOutcome::Unknown: break;
    }
    const QString text =
        QStringLiteral("Het antwoord op het eerdere inwisselen van kaart %1 is niet aangekomen, en het is niet vast te "
                       "stellen of dat is gelukt. Er is niets ingewisseld. Controleer in Zelkora of deze kaart voor "
                       "bestelling %2 al is ingewisseld voordat u verder gaat.")
            .arg(card)
            .arg(earlier.OrderId);
    lblMessage->setText(text);
    lblMessage->show();
    SaveCardInfoResultInDetail(text, true, QString());
    FocusBarcode(fLines->RecNo());
    return true;
}

// Shows why the answer to a sent redemption settles nothing and refuses the line; the unsettled
// record was already written by the callback in RegisterVisit, so a rescan settles it first.
void TfrmScanUnitCards::RedemptionAnswerLost(const TUnsettledCardCharge& redemption, quint64 line, bool lost,
                                             const QString& why)
{
    HideBusyMask();
    // The line is gone: only the busy mask is cleared.
    if (!LocateLine(line))
        return;
    const QString card = TdmCards::MaskedCode(redemption.Code);
    // lost means no answer arrived; otherwise an answer came but confirmed nothing, and its reason
    // is put into the message.
    const QString what =
        lost ? QStringLiteral("Het antwoord op het inwisselen van kaart %1 is niet aangekomen; de kaart kan toch zijn "
                              "ingewisseld.")
                   .arg(card)
             : QStringLiteral("Het inwisselen van kaart %1 is niet bevestigd. %2 De kaart kan toch zijn ingewisseld.")
                   .arg(card, why.trimmed());
    // The cashier is told to scan again; the card is looked up first, and the unsettled record
    // prevents a second charge.
    const QString text =
        what + QStringLiteral(" Scan de kaart opnieuw: eerst wordt de kaart opgevraagd, er wordt niet dubbel ingewisseld.");
    lblMessage->setText(text);
    lblMessage->show();
    SaveCardInfoResultInDetail(text, true, QString());
    FocusBarcode(fLines->RecNo());
}

// The common end of a visit or charge: an error refuses the line, success accepts it with the
// given reference and moves on as moveOn asks.
void TfrmScanUnitCards::VisitAnswer(const TServerResult& result, const QString& reference, bool moveOn, quint64 line)
{
    HideBusyMask();
    if (!LocateLine(line))
        return;
    if (result.HasError()) {
        const QString code = fLines->Current().AsString(QStringLiteral("ExternalRef1"));
        // For a pass whose visit outcome is now unknown the message is shown as given, without the
        // invalid prefix.
        const bool unknown = GiftCardKind == TGiftCardKind::Cineville
                             && dmCards->VisitOutcomeUnknown(code, fLines->Current().AsInteger(QStringLiteral("ShowId")));
        const QString text = unknown ? result.Message : QStringLiteral("Ongeldige aanmelding: ") + result.Message;
        lblMessage->setText(text);
        lblMessage->show();
        SaveCardInfoResultInDetail(text, true, QString());
        FocusBarcode(fLines->RecNo());
        return;
    }
    // The label's current text goes to the line; ValidateCard cleared it, so it is normally empty
    // here.
    SaveCardInfoResultInDetail(lblMessage->text(), false, reference);
    UpdateOk();
    MoveOn(moveOn);
}

// Undoes an accepted external line with the reference stored in ExternalRef2; a line that is not
// accepted is ignored.
void TfrmScanUnitCards::UnRegisterVisit(const QString& code)
{
    if (!fLines->Current().AsBoolean(QStringLiteral("InternalCardOk")))
        return;
    // The reference is the visit id for a pass and the tick number, or RETRY, for a charge.
    const QString reference = fLines->Current().AsString(QStringLiteral("ExternalRef2"));
    const quint64 line = fLines->GetBookmark();
    QPointer<TfrmScanUnitCards> self(this);
    // Shared answer for both kinds of undo; an error leaves the line accepted and shows the
    // message.
    const auto answered = [self, line](const TServerResult& result) {
        if (!self)
            return;
        self->HideBusyMask();
        if (!self->LocateLine(line))
            return;
        if (result.HasError()) {
            self->lblMessage->setText(QStringLiteral("Fout: ") + result.Message);
            self->lblMessage->show();
            self->FocusBarcode(self->fLines->RecNo());
            return;
        }
        // Undone: the money is back on the card, and its record goes.
        if (dmCards && dmMain)
            dmCards->ForgetUnsettledCharge(
                dmMain->TableOrderId(),
                TUnsettledCardCharge::LineRow(self->fLines->Current().AsInteger(QStringLiteral("OrderItemId"))));
        self->UnRedeemControls();
    };
    // Passes cancel a visit, which also needs the show; the other external kinds cancel a charge.
    if (GiftCardKind == TGiftCardKind::Cineville) {
        ShowBusyMask(true, QString());
        dmCards->CancelVisit(GiftCardKind, code, fLines->Current().AsInteger(QStringLiteral("ShowId")), reference, answered);
    } else if (GiftCardKind != TGiftCardKind::ZelkopayAsUnit) {
        ShowBusyMask(true, QString());
        dmCards->CancelCharge(GiftCardKind, code, reference, answered);
    }
}

// Marks the current line open again after a confirmed undo and repaints it.
void TfrmScanUnitCards::UnRedeemControls()
{
    // The refused form clears the message, amount per unit and voucher title, but leaves
    // InternalCardOk as it is, so the next line clears it.
    SaveCardInfoResultInDetail(QString(), true, QString());
    // The countdown button goes away, and OK follows the lines again.
    WriteLine([](MemTable& t) { t.FieldByName(QStringLiteral("InternalCardOk")).SetAsBoolean(false); });
    btnAutoClose->hide();
    RefreshRow(fLines->RecNo());
    UpdateOk();
}

// Writes a look-up or redemption result to the current line. A refusal clears the message fields
// and disables OK; an acceptance also sets InternalCardOk, the reference and the external type.
void TfrmScanUnitCards::SaveCardInfoResultInDetail(const QString& text, bool refused, const QString& reference)
{
    // Without a card row the view points at no record; hasCard keeps every read below from using
    // it.
    const TRecordView card = dmCards->TableCardInfo->Active() && !dmCards->TableCardInfo->IsEmpty()
                                 ? dmCards->TableCardInfo->Current()
                                 : TRecordView(dmCards->TableCardInfo, -1);
    const bool hasCard = HasRow(dmCards->TableCardInfo);
    fLines->DisableControls();
    WriteLine([&](MemTable& t) {
        t.FieldByName(QStringLiteral("InternalCardMessage")).SetAsString(text);
        // A refusal never touches InternalCardOk, ExternalRef2 or ExternalType.
        if (refused) {
            t.FieldByName(QStringLiteral("InternalCardAmountPerUnit")).SetAsInteger(0);
            t.FieldByName(QStringLiteral("InterSolveChosenVoucherTitle")).SetAsString(QString());
            return;
        }
        t.FieldByName(QStringLiteral("InternalCardAmountPerUnit")).SetAsInteger(hasCard ? card.AsInteger(QStringLiteral("AmountPerUnit")) : 0);
        // A strip card is OK only when it is activated and has units left; every other kind is OK
        // on any acceptance.
        const bool ok = GiftCardKind == TGiftCardKind::ZelkopayAsUnit
                            ? hasCard && card.AsBoolean(QStringLiteral("IsActivated")) && card.AsInteger(QStringLiteral("TotalUnitsLeft")) > 0
                            : true;
        t.FieldByName(QStringLiteral("InternalCardOk")).SetAsBoolean(ok);
        t.FieldByName(QStringLiteral("ExternalRef2")).SetAsString(reference);
        t.FieldByName(QStringLiteral("ExternalType")).SetAsInteger(int(ExternalType));
    });
    fLines->EnableControls();
    // A refusal disables OK even when other lines are accepted; UpdateOk is not run here.
    if (refused)
        btnYes->setEnabled(false);
    RefreshRow(fLines->RecNo());
}

// ---------------------------------------------------------------- moving on and the auto-OK countdown

void TfrmScanUnitCards::MoveOn(bool moveOn)
{
    // false keeps the focus on the current line, as for a button click.
    if (!moveOn)
        return;
    const int next = fLines->RecNo() + 1;
    // After the last line the countdown starts, and only when OK is enabled.
    if (next >= LineCount()) {
        StartCountDownAutoCloseProcedure();
        return;
    }
    FocusBarcode(next);
}

// Starts the countdown to an automatic OK; with OK disabled nothing happens.
void TfrmScanUnitCards::StartCountDownAutoCloseProcedure()
{
    if (!btnYes->isEnabled())
        return;
    // Were MAX_TICKS 5, the button would read 5, then 4 down to 1 at each half-second tick, and OK
    // would fire on the fifth tick, 2.5 seconds after the start.
    fAutoCloseTick = MAX_TICKS;
    btnAutoClose->setText(QStringLiteral("Stop auto Ok (%1)").arg(fAutoCloseTick));
    btnAutoClose->show();
    TimerAutoClose->start();
}

// One tick of the countdown; the count falls first, so the start value is shown for one full
// interval.
void TfrmScanUnitCards::TimerAutoCloseTimer()
{
    --fAutoCloseTick;
    // From 1 upward the button shows the new count; at 0 the timer stops and OK runs.
    if (fAutoCloseTick >= 1) {
        btnAutoClose->setText(QStringLiteral("Stop auto Ok (%1)").arg(fAutoCloseTick));
        return;
    }
    TimerAutoClose->stop();
    // Runs the same path as pressing OK, including the question about removed tickets.
    btnYesClick();
}

void TfrmScanUnitCards::ShowPhoto(const QString& url)
{
    // The holder's photo comes from outside: fetched over https only, nothing else is opened.
    const QUrl address(url, QUrl::StrictMode);
    // The address must parse strictly, use https and name a host; anything else is not fetched,
    // and the photo stays hidden.
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
        return;
    QPointer<TfrmScanUnitCards> self(this);
    // A PhotoLoader set on the dialog replaces the built-in loader.
    const auto loader = PhotoLoader ? PhotoLoader : DefaultPhotoLoader;
    loader(url, [self](const QByteArray& bytes) {
        QPixmap photo;
        // Bytes that are not an image, or a dialog already closed, leave the photo as it is.
        if (!self || !photo.loadFromData(bytes))
            return;
        self->imageCineville->setPixmap(photo);
        self->imageCineville->show();
    });
}

// ---------------------------------------------------------------- removing, OK and Cancel

void TfrmScanUnitCards::btnRemoveFromListClick(int row)
{
    // Typed codes are posted first, so the removed line's code and every other line's code are
    // kept.
    SelectLine(row);
    PostPendingEdits();
    if (fLines->IsEmpty())
        return;
    // An accepted external line must be undone first, or its visit or charge would stay with
    // nothing in the order to show it.
    if (IsExternalKind() && fLines->Current().AsBoolean(QStringLiteral("InternalCardOk"))) {
        ShowSimpleMessage(QStringLiteral("U dient eerst de kaart af te melden voordat u het kan verwijderen."));
        return;
    }
    // From now on OK asks about the removed tickets before it completes.
    fShowWarningForPartialTakeTicket = true;
    // The line is unchecked rather than deleted, and the refresh applies this to the cursor.
    WriteLine([](MemTable& t) { t.FieldByName(QStringLiteral("IsChecked")).SetAsBoolean(false); });
    fLines->Refresh();
    UpdateOk();
    // Tells the rest of the program that the order's cards and totals changed.
    TMsg::Send(TBindCardMessage{});
    TMsg::Send(TBindTotalsMessage{});
    // The row's own button is still on the stack: the grid is laid out again afterwards.
    QPointer<TfrmScanUnitCards> self(this);
    // BuildGrid deletes the cell widgets, including the button whose click is still being handled,
    // so the rebuild waits for the event loop.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->BuildGrid();
            self->UpdateOk();
        }
    });
}

// OK posts the typed codes and either completes at once or, after a removal, asks first.
void TfrmScanUnitCards::DoOk()
{
    PostPendingEdits();
    // No line was removed, so no question is needed.
    if (!fShowWarningForPartialTakeTicket) {
        Proceed();
        return;
    }
    // A paid order or a reservation keeps its removed tickets and becomes a partial pick-up; any
    // other order loses them. When the state cannot be read, neither is claimed, and the cashier
    // is asked to check.
    const bool partial = dmMain->OrderIsPayed() || dmMain->OrderIsReservation();
    // An order whose state cannot be read may be paid: nothing is said of the removed tickets that only
    // its state decides; the cashier is asked.
    const QString text =
        dmMain->OrderStateNotKnown()
            ? QStringLiteral("De stand van deze transactie is niet bekend: ze kan al zijn betaald. Of de verwijderde kaarten "
                             "uit de transactie worden verwijderd of dat dit een deelafhaling wordt, is daarom niet zeker. "
                             "Controleer in Zelkora of de transactie al is betaald. Wilt u toch doorgaan?")
        : partial ? QStringLiteral("De verwijderde kaarten worden niet verwijderd uit de transactie. Dit wordt een "
                                   "deelafhaling.")
                  : QStringLiteral("De verwijderde kaarten worden ook verwijderd uit deze transactie. Weet u het zeker?");
    QPointer<TfrmScanUnitCards> self(this);
    ShowTextMessage(text,
                    QStringLiteral("Er zijn kaarten verwijderd."), false, false, true,
                    [self] {
                        if (self)
                            self->Proceed();
                    },
                    [] {}, QString());
}

// Completes the dialog: the countdown stops, the dialog hides, the completion callback runs, and
// the base OK follows.
void TfrmScanUnitCards::Proceed()
{
    TimerAutoClose->stop();
    hide();
    // The callback is cleared before it runs, so a second Proceed cannot run it again.
    if (auto done = OnCompleted) {
        OnCompleted = nullptr;
        done();
    }
    TDialogBase::DoOk();
}

// Cancel stops the countdown and, for the external kinds, refuses while any line is still
// accepted, since that card's redemption would stay in place.
void TfrmScanUnitCards::DoCancel()
{
    TimerAutoClose->stop();
    // Strip lines are not checked here; their acceptance is simply cleared below.
    if (IsExternalKind()) {
        for (int i = 0; i < LineCount(); ++i)
            if (fLines->Record(i).AsBoolean(QStringLiteral("InternalCardOk"))) {
                ShowSimpleMessage(QStringLiteral("U dient eerst al aangemelde kaarten af te melden voordat u verder kan gaan."));
                return;
            }
    }
    // Every line loses its message, amount per unit and acceptance; with controls disabled, the
    // grid is not repainted for each line.
    hide();
    fLines->DisableControls();
    for (int i = 0; i < LineCount(); ++i) {
        fLines->SetRecNo(i);
        WriteLine([](MemTable& t) {
            // A line with a reference keeps its code, so a redemption that was made can still be
            // found; a line without one loses the code.
            if (t.FieldByName(QStringLiteral("ExternalRef2")).AsString().trimmed().isEmpty())
                t.FieldByName(QStringLiteral("ExternalRef1")).SetAsString(QString());
            t.FieldByName(QStringLiteral("InternalCardMessage")).SetAsString(QString());
            t.FieldByName(QStringLiteral("InternalCardAmountPerUnit")).SetAsInteger(0);
            t.FieldByName(QStringLiteral("InternalCardOk")).SetAsBoolean(false);
        });
    }
    fLines->EnableControls();
    TDialogBase::DoCancel();
}

// Switches a coupon line to the ticket type linked to the chosen voucher: the type is looked up
// for the line's show, ticket type and rank, the order line is updated, and then the grid is
// rebuilt with the line's code and voucher title kept.
void TfrmScanUnitCards::VoucherChosen(int row, const QString& voucherId)
{
    SelectLine(row);
    MemTable* vouchers = dmCards->TableInterSolveVouchers;
    const QString chosen = voucherId.trimmed();
    // Nothing happens without vouchers, with an empty choice, or when the choice is the voucher
    // the line already carries.
    if (!HasRow(vouchers) || chosen.isEmpty()
        || chosen == fLines->Current().AsString(QStringLiteral("IntersolveIssuedVoucherId")).trimmed())
        return;
    const TRecordView line = fLines->Current();
    const int showId = line.AsInteger(QStringLiteral("ShowId"));
    const int rankId = line.AsInteger(QStringLiteral("RankId"));
    const int orderItemId = line.AsInteger(QStringLiteral("OrderItemId"));
    const quint64 bookmark = fLines->GetBookmark();
    QString title;
    // The title is taken from the last voucher with that id; no match leaves it empty.
    for (int i = 0; i < vouchers->RecordCount(); ++i)
        if (vouchers->Record(i).AsString(QStringLiteral("voucherId")).trimmed() == chosen)
            title = vouchers->Record(i).AsString(QStringLiteral("title"));
    ShowBusyMask(true, QString());
    QPointer<TfrmScanUnitCards> self(this);
    // The line's values are copied before the call, since the cursor may move and the lines may be
    // refilled while it runs.
    dmMain->GetTicketTypesOnly(showId, line.AsInteger(QStringLiteral("TicketTypeId")), rankId,
                               [self, chosen, title, rankId, orderItemId, bookmark, row] {
        if (!self)
            return;
        self->HideBusyMask();
        // "rankId = <rank> and IntersolveIssuedVoucherId = '<voucher>'", as a predicate: the voucher id is outside input.
        MemTable* types = dmMain->TableTicketTypesOnly;
        int found = -1;
        if (types->Active()) {
            // The search runs on an unfiltered clone, so a filter on the ticket types table cannot
            // hide the match.
            const std::unique_ptr<MemTable> all = types->CloneCursor();
            all->SetFiltered(false);
            for (int i = 0; i < all->RecordCount() && found < 0; ++i) {
                const TRecordView t = all->Record(i);
                if (t.AsInteger(QStringLiteral("RankId")) == rankId
                    && t.AsString(QStringLiteral("IntersolveIssuedVoucherId")) == chosen) {
                    found = i;
                    const int typeId = t.AsInteger(QStringLiteral("TicketTypeId"));
                    const Currency sale = t.AsCurrency(QStringLiteral("SalePrice"));
                    const Currency booking = t.AsCurrency(QStringLiteral("BookingPrice"));
                    // The line was removed while the types loaded: the update is not made.
                    if (!self->LocateLine(bookmark))
                        return;
                    // The code typed on the line is kept before the update, since refilling the
                    // lines may replace it.
                    const QString kept = self->fLines->Current().AsString(QStringLiteral("ExternalRef1"));
                    self->ShowBusyMask(true, QString());
                    dmMain->UpdateTicketTypeInOrder(dmMain->TableOrderId(), orderItemId, typeId, sale, booking,
                                                    TExternalType::NoExternal, QString(), QString(), true,
                                                    [self, kept, title, orderItemId] {
                                                        if (!self)
                                                            return;
                                                        self->HideBusyMask();
                                                        // The answer refills the order lines: the line is found again by its id.
                                                        self->fLines->Refresh();
                                                        if (!self->fLines->Locate(QStringLiteral("OrderItemId"), orderItemId))
                                                            return;
                                                        self->WriteLine([&](MemTable& l) {
                                                            l.FieldByName(QStringLiteral("ExternalRef1")).SetAsString(kept);
                                                            l.FieldByName(QStringLiteral("InterSolveChosenVoucherTitle")).SetAsString(title);
                                                        });
                                                        const int at = self->fLines->RecNo();
                                                        // The rebuild makes rows for the refilled lines; the
                                                        // line is then selected again by the position it was
                                                        // found at.
                                                        self->BuildGrid();
                                                        self->SelectLine(at);
                                                    });
                }
            }
        }
        // No ticket type links this voucher for the line's rank: the box is cleared and the
        // cashier is told the voucher number.
        if (found < 0) {
            if (QComboBox* combo = self->VoucherCombo(row))
                combo->setCurrentIndex(-1);
            self->ShowSimpleMessage(QStringLiteral("Dit voucher nummer: ") + chosen
                                    + QStringLiteral(" is niet gekoppeld aan een kaartsoort in Zelkora."));
        }
    });
}
