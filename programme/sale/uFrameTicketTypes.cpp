/*
 * Builds and runs the ticket-type panel: a bar of keys (category, rank, capacity group, count), a
 * category grid that sits either as a column at the left or inside a pop-up, and a scroll box
 * holding one TFrameTicketType row per ticket type. BindTicketTypes refreshes the rank and
 * capacity-group keys and then rebuilds the rows from dmMain's ticket-type totals. A row's click
 * locates its type and hands over to OnAddTicketType, and its minus finds an order line for
 * OnDeleteTicketType. The last clicked id, priority and scroll position survive a rebind, so the
 * cashier keeps their place. Realign and FitToolbar share out the widths, and KeysShortBy and
 * ShortOfLeastKeys tell the main window how far the keys fall short of their room.
 */
#include "programme/sale/uFrameTicketTypes.h"

#include "core/Helpers.h"
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "programme/sale/PopupPanel.h"
#include "programme/sale/uFrameTicketType.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFrameButtonList.h"
#include "ui/OutsideCaption.h"

#include <QButtonGroup>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// A QPointer turns null once the frame it points to is destroyed, so users can test it before they
// touch the panel.
QPointer<TFrameTicketTypes> FrameTicketTypes;

namespace {

// Money as the program shows it: its currency symbol, thousands and decimal separators, two decimals.
QString MoneyText(Currency value)
{
    const TFormatSettings& fs = Helpers::ProgramFormatSettings();
    // The digits are grouped without their sign: grouping "-123" would put a separator straight
    // after the minus sign ("-,123"). The sign is added back afterwards.
    const QString fixed = value.Abs().ToFixed(2);
    const qsizetype dot = fixed.indexOf(u'.');
    QString whole = fixed.left(dot);
    // Separators are inserted every three digits from the right. For 1234567.50 with "." for
    // thousands and "," for decimals: "1234567" becomes "1234.567" (i=4), then "1.234.567" (i=1),
    // and the result is "1.234.567,50".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, fs.ThousandSeparator);
    QString number = whole + fs.DecimalSeparator + fixed.mid(dot + 1);
    if (value < Currency())
        number.prepend(u'-');
    return Helpers::AddCurrencySymbol(number, fs.CurrencyString, fs.CurrencyFormat);
}

// A whole number, as a cell or a list element holds it; nothing for any other text.
std::optional<int> WholeNumber(const QString& text)
{
    bool ok = false;
    // Surrounding spaces are allowed, so " 12 " gives 12. Empty text, letters or a number beyond
    // int's range give nullopt.
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The narrowest any bar key is made, in pixels; FitToolbar and ShortOfLeastKeys use it as the
// least a key gives way to.
constexpr int kLeastKey = 44;

// The width a key of the bar wants: as wide as its caption needs. Where the bar is too short for
// every key's want, FitToolbar narrows the longest first.
int WantedWidth(const QToolButton* key)
{
    constexpr int kPadding = 24;
    // For example, a caption 50 px wide wants 74 px, while "# 1" at 20 px still gets the least of
    // 44 px.
    return qMax(kLeastKey, key->fontMetrics().horizontalAdvance(key->text()) + kPadding);
}

// A key of the bar with its caption; the bar shares its width among its keys (FitToolbar), and a
// caption longer than its key ends in "…" with the whole caption as tooltip.
void SetCaption(TTQButton* key, const QString& caption)
{
    // The style is applied first so that fontMetrics, used by WantedWidth, measures the font the
    // key will really show.
    key->ensurePolished();
    key->setText(OutsideCaption::Text(caption));
    QWidget* bar = key->parentWidget();
    // Never wider than the bar until the bar shares its width again (FitToolbar).
    const int most = bar ? qMax(kLeastKey, bar->contentsRect().width() - TQLayout::Margins(key).right()) : WantedWidth(key);
    key->setFixedWidth(qMin(WantedWidth(key), most));
    if (bar)
        TQLayout::ArrangeChildren(bar);
}

// Every bar key is a plain button with a 5 px gap at its right. SetCaption both measures the key
// and arranges the bar.
TTQButton* NewToolbarButton(QWidget* bar, const QString& name, const QString& text, TAlignLayout align)
{
    auto* b = new TTQButton(bar);
    b->setObjectName(name);
    b->SetTQButtonType(TTQButtonType::tqPlainType);
    SetCaption(b, text);
    TQLayout::SetAlign(b, align);
    TQLayout::SetMargins(b, QMargins(0, 0, 5, 0));
    return b;
}

// The pop-up gets a 4 px vertical layout holding one named frame, which has its own zero-margin
// vertical layout. Callers add their list or grid to panel->layout(), which relies on that inner
// layout being made here.
QFrame* NewPopupContent(TPopupPanel* popup, const QString& name)
{
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* panel = new QFrame(popup);
    panel->setObjectName(name);
    layout->addWidget(panel);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    return panel;
}

} // namespace

// Builds the panel in steps: the bar keys, the category grid, the rows' scroll box, the pop-ups
// with their count controls, and the connections. Then comes the category mode, the rank and
// capacity lists, and lastly the realign hooks, followed by one Realign.
TFrameTicketTypes::TFrameTicketTypes(QWidget* owner) : QFrame(owner)
{
    // The start size; the panel's owner may resize it later.
    resize(480, 600);

    toolbarTickets = new TTQToolbar(this);
    toolbarTickets->setObjectName(QStringLiteral("toolbarTickets"));
    toolbarTickets->SetIsElastic(false);
    // Each key as wide as its caption ("Cap. Groep", a rank's name), so the keys fit beside the order
    // column at the start size.
    toolbarTickets->SetAutoSelectButtonType(false);
    BtnCategory = NewToolbarButton(toolbarTickets, QStringLiteral("BtnCategory"), QStringLiteral("Categorie"),
                                   TAlignLayout::MostLeft);
    btnRanks = NewToolbarButton(toolbarTickets, QStringLiteral("btnRanks"), QStringLiteral("Rangen"), TAlignLayout::Left);
    BtnCapacityGroup = NewToolbarButton(toolbarTickets, QStringLiteral("BtnCapacityGroup"),
                                        QStringLiteral("Cap. Groep"), TAlignLayout::Left);
    btnCount = NewToolbarButton(toolbarTickets, QStringLiteral("btnCount"), QStringLiteral("# 1"), TAlignLayout::Left);
    // The filter catches the key's Show event to fade it in (see eventFilter).
    BtnCategory->installEventFilter(this);

    LayoutGridTicketTypeCategories = new QWidget(this);
    LayoutGridTicketTypeCategories->setObjectName(QStringLiteral("LayoutGridTicketTypeCategories"));
    auto* gridLayout = new QVBoxLayout(LayoutGridTicketTypeCategories);
    gridLayout->setContentsMargins(0, 0, 5, 0);
    GridTicketTypeCategories = new TTQGrid(LayoutGridTicketTypeCategories);
    GridTicketTypeCategories->setObjectName(QStringLiteral("GridTicketTypeCategories"));
    GridTicketTypeCategories->setSelectionMode(QAbstractItemView::SingleSelection);
    GridTicketTypeCategories->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridLayout->addWidget(GridTicketTypeCategories);
    // Cell clicks and header clicks end up in the same handler. A header click passes its section
    // as the column and row 0 as the row.
    GridTicketTypeCategories->OnCellClick = [this](int column, int row) { GridTicketTypeCategoriesCellClick(column, row); };
    connect(GridTicketTypeCategories->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { GridTicketTypeCategoriesCellClick(section, 0); });
    TQLayout::SetAlign(LayoutGridTicketTypeCategories, TAlignLayout::Left);
    LayoutGridTicketTypeCategories->hide();

    ScrollBoxTicketTypes = new QScrollArea(this);
    ScrollBoxTicketTypes->setObjectName(QStringLiteral("ScrollBoxTicketTypes"));
    ScrollBoxTicketTypes->setFrameShape(QFrame::StyledPanel);
    ScrollBoxTicketTypes->setWidgetResizable(true);
    ScrollBoxTicketTypes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fRowsHost = new QWidget;
    fRowsLayout = new QVBoxLayout(fRowsHost);
    fRowsLayout->setContentsMargins(4, 4, 4, 4);
    fRowsLayout->setSpacing(0);
    // The trailing stretch keeps the rows at the top of the box. BindRows inserts each row before
    // it, at count() - 1.
    fRowsLayout->addStretch(1);
    ScrollBoxTicketTypes->setWidget(fRowsHost);
    // Resizes of the visible area are watched so that OnKeysShort can be told when the keys no
    // longer fit (see eventFilter).
    ScrollBoxTicketTypes->viewport()->installEventFilter(this);
    TQLayout::SetAlign(ScrollBoxTicketTypes, TAlignLayout::Client);
    // Being exclusive, the group lets only one ticket-type key stay pressed at a time.
    fRowGroup = new QButtonGroup(this);
    fRowGroup->setExclusive(true);

    // Rank and capacity-group pickers.
    PopupRanks = new TPopupPanel(this);
    PopupRanks->setObjectName(QStringLiteral("PopupRanks"));
    PopupRanks->PlacementTarget = btnRanks;
    PopupRanks->resize(260, 320);
    PanelRanks = NewPopupContent(PopupRanks, QStringLiteral("PanelRanks"));
    PopupCapScheme = new TPopupPanel(this);
    PopupCapScheme->setObjectName(QStringLiteral("PopupCapScheme"));
    PopupCapScheme->PlacementTarget = BtnCapacityGroup;
    PopupCapScheme->resize(260, 320);
    PanelPopupCapSchema = NewPopupContent(PopupCapScheme, QStringLiteral("PanelPopupCapSchema"));

    PopupCategories = new TPopupPanel(this);
    PopupCategories->setObjectName(QStringLiteral("PopupCategories"));
    PopupCategories->PlacementTarget = BtnCategory;
    PopupCategories->Placement = TPopupPlacement::ppLeft;
    PopupCategories->resize(300, 400);
    PanelPopupCategory = NewPopupContent(PopupCategories, QStringLiteral("PanelPopupCategory"));
    // In pop-up mode the grid is shown only while the pop-up is open. BtnCategoryClick shows it,
    // and this hides it again whatever closes the pop-up.
    PopupCategories->OnClosePopup = [this] {
        if (fCategoryMode == TCategoryMode::TCatModePopUp)
            LayoutGridTicketTypeCategories->hide();
    };

    // The count pop-up.
    PopupCountOrderItems = new TPopupPanel(this);
    PopupCountOrderItems->setObjectName(QStringLiteral("PopupCountOrderItems"));
    PopupCountOrderItems->PlacementTarget = btnCount;
    PopupCountOrderItems->resize(260, 150);
    auto* countLayout = new QVBoxLayout(PopupCountOrderItems);
    countLayout->setContentsMargins(10, 8, 10, 10);
    lblCountTitle = new QLabel(QStringLiteral("Aantal kaarten"), PopupCountOrderItems);
    lblCountTitle->setAlignment(Qt::AlignCenter);
    countLayout->addWidget(lblCountTitle);
    auto* stepRow = new QHBoxLayout;
    btnDown = new QToolButton(PopupCountOrderItems);
    btnDown->setObjectName(QStringLiteral("btnDown"));
    btnUp = new QToolButton(PopupCountOrderItems);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    // With auto-repeat, holding minus or plus keeps stepping the count.
    for (QToolButton* b : {btnDown, btnUp}) {
        b->setFixedSize(44, 40);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    TStyles::BindIcon(btnDown, QStringLiteral("minus"));
    TStyles::BindIcon(btnUp, QStringLiteral("plus"));
    spUserAmount = new QSpinBox(PopupCountOrderItems);
    spUserAmount->setObjectName(QStringLiteral("spUserAmount"));
    spUserAmount->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spUserAmount->setAlignment(Qt::AlignCenter);
    spUserAmount->setMinimum(1);
    // The count runs from 1 up to MaxItems; Reset sets the maximum again later.
    spUserAmount->setMaximum(MaxItems());
    spUserAmount->setValue(1);
    spUserAmount->setFixedHeight(40);
    stepRow->addWidget(btnDown);
    stepRow->addWidget(spUserAmount, 1);
    stepRow->addWidget(btnUp);
    countLayout->addLayout(stepRow);
    btnOk = new QToolButton(PopupCountOrderItems);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setText(QStringLiteral("Ok"));
    btnOk->setFixedHeight(36);
    btnOk->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TStyles::SetStyleLookup(btnOk, QStringLiteral("buttonstyle"));
    countLayout->addWidget(btnOk);
    // Return or Enter, in the pop-up or in its box, acts as Ok (see eventFilter).
    PopupCountOrderItems->installEventFilter(this);
    spUserAmount->installEventFilter(this);
    // On opening, the whole value is selected so that typing replaces it.
    PopupCountOrderItems->OnPopup = [this] {
        spUserAmount->setFocus();
        spUserAmount->selectAll();
    };
    // However the pop-up closes, the caption tells the count the next click adds.
    PopupCountOrderItems->OnClosePopup = [this] { SetCountCaption(); };

    connect(btnDown, &QToolButton::clicked, spUserAmount, &QSpinBox::stepDown);
    connect(btnUp, &QToolButton::clicked, spUserAmount, &QSpinBox::stepUp);
    connect(btnOk, &QToolButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCount, &QToolButton::clicked, this, [this] { btnCountClick(); });
    connect(btnRanks, &QToolButton::clicked, this, [this] { btnRanksClick(); });
    connect(BtnCapacityGroup, &QToolButton::clicked, this, [this] { BtnCapacityGroupClick(); });
    connect(BtnCategory, &QToolButton::clicked, this, [this] { BtnCategoryClick(); });

    // No category mode yet: the grid and the category key stay hidden until InitCategoryMode.
    SetCategoryMode(TCategoryMode::TCatModeNone);

    fFrameCapacityGroups = new TFrameButtonList(PanelPopupCapSchema);
    fFrameCapacityGroups->setObjectName(QStringLiteral("fFrameCapacityGroups"));
    PanelPopupCapSchema->layout()->addWidget(fFrameCapacityGroups);
    // Without dmMain the lists have no data set to draw from.
    fFrameCapacityGroups->DataSet = dmMain ? dmMain->TableCapacityGroups : nullptr;
    fFrameCapacityGroups->KeyField = QStringLiteral("Id");
    fFrameCapacityGroups->TextField = QStringLiteral("Name");
    fFrameCapacityGroups->SetGroupName(QStringLiteral("CapSelGroup"));
    fFrameCapacityGroups->OnButtonSelect = [this](int id) { CapacityGroupSelect(id); };

    fFrameRanks = new TFrameButtonList(PanelRanks);
    fFrameRanks->setObjectName(QStringLiteral("fFrameRanks"));
    PanelRanks->layout()->addWidget(fFrameRanks);
    fFrameRanks->DataSet = dmMain ? dmMain->TableRanks : nullptr;
    fFrameRanks->KeyField = QStringLiteral("Id");
    fFrameRanks->TextField = QStringLiteral("Name");
    fFrameRanks->SetGroupName(QStringLiteral("RankSelGroup"));
    fFrameRanks->OnButtonSelect = [this](int id) { RankSelect(id); };

    // The rank and capacity-group keys stay hidden until BindRanksView or BindCapacityGroupsView
    // finds something to choose.
    btnRanks->hide();
    BtnCapacityGroup->hide();
    // One hook runs Realign for this panel and another runs FitToolbar for the bar; only the
    // panel's hook is kept in fHook.
    fHook = new TRealignHook(this, [this] { Realign(); });
    new TRealignHook(toolbarTickets, [this] { FitToolbar(); });
    Realign();
}

TFrameTicketTypes::~TFrameTicketTypes()
{
    // Pop-ups report their closing; nothing of this frame may run any more by then.
    for (TPopupPanel* p : {PopupRanks, PopupCapScheme, PopupCategories, PopupCountOrderItems}) {
        // These callbacks capture this, so they must be cleared before the frame's members go.
        p->OnPopup = nullptr;
        p->OnClosePopup = nullptr;
    }
}

void TFrameTicketTypes::Realign()
{
    // The category column follows the panel's width.
    if (fCategoryMode == TCategoryMode::TCatModeLeft && LayoutGridTicketTypeCategories->width() != CategoryColumnWidth())
        LayoutGridTicketTypeCategories->resize(CategoryColumnWidth(), LayoutGridTicketTypeCategories->height());
    // Lays out the bar, the category column and the scroll box according to the alignment each was
    // given.
    TQLayout::ArrangeChildren(this);
}

// The category column beside the ticket types: as wide as its names and caption need, so the ticket
// types keep the rest, but never more than a third of the panel (a longer name ends in "…", whole as
// its tooltip) and, where a third holds it, never too narrow for its caption.
int TFrameTicketTypes::CategoryColumnWidth() const
{
    // Takes the panel's present width; ShortOfLeastKeys also asks for other widths.
    return CategoryColumnWidthAt(width());
}

int TFrameTicketTypes::CategoryColumnWidthAt(int panelWidth) const
{
    constexpr int kCellPadding = 12;
    const QFontMetrics fm = GridTicketTypeCategories->fontMetrics();
    const QFontMetrics header = GridTicketTypeCategories->horizontalHeader()->fontMetrics();
    int widest = header.horizontalAdvance(QStringLiteral("Categorie")) + kCellPadding;
    // frameWidth counts once for each side of the grid.
    const int frame = 2 * GridTicketTypeCategories->frameWidth() + 1;   // and the hidden id column
    const QMargins m = LayoutGridTicketTypeCategories->layout()->contentsMargins();
    // The least width that shows the caption "Categorie" whole, with its padding, the frame and
    // the layout's left and right margins.
    const int kLeast = widest + frame + m.left() + m.right();
    if (const QAbstractItemModel* model = GridTicketTypeCategories->model())
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 1; column < model->columnCount(); ++column)
                if (!GridTicketTypeCategories->isColumnHidden(column))
                    widest = qMax(widest, fm.horizontalAdvance(model->index(row, column).data().toString()) + kCellPadding);
    // Where a third of the panel is too narrow even for the caption (the order column dragged wide),
    // the column keeps that third and its caption ends in "…": the ticket keys need the room more.
    const int least = qMin(kLeast, panelWidth / 3);
    // Worked example: with a 600 px panel, a 72 px caption, a 3 px frame and 0 + 5 margins, the
    // least is 80. Names up to 162 px make 170, which lies within 80..200, so the result is 170.
    // On a 180 px panel the third is 60, so both bounds are 60 and the result is 60.
    return qBound(least, widest + frame + m.left() + m.right(), qMax(least, panelWidth / 3));
}

// The bar's keys share its width: each as wide as its caption where they all fit, else the longest
// narrow first, so none lies beyond the bar (under the order column beside it).
void TFrameTicketTypes::FitToolbar()
{
    QList<TTQButton*> keys;
    QList<int> wanted, least;
    // The room is the bar's content width less the margins of each visible key; hidden keys take
    // no room.
    int room = toolbarTickets->contentsRect().width();
    for (TTQButton* key : {BtnCategory, btnRanks, BtnCapacityGroup, btnCount}) {
        if (key->isHidden())
            continue;
        const QMargins m = TQLayout::Margins(key);
        room -= m.left() + m.right();
        // The count key shows the number the next click adds: it never gives way.
        keys << key, wanted << WantedWidth(key), least << (key == btnCount ? WantedWidth(key) : kLeastKey);
    }
    // TQLayout::SharedWidths turns the wanted widths, the least widths and the room into one width
    // per key, in the same order as keys.
    const QList<int> widths = TQLayout::SharedWidths(wanted, least, room);
    bool changed = false;
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (keys[i]->width() != widths[i] || keys[i]->minimumWidth() != widths[i]) {
            keys[i]->setFixedWidth(widths[i]);
            changed = true;
        }
    if (changed)
        TQLayout::ArrangeChildren(toolbarTickets);
}

int TFrameTicketTypes::MaxItems() const
{
    // An owner's OrderMaxItems, where one is set, decides the maximum; otherwise the member's
    // "HasRoommap" flag picks between the two fixed limits.
    if (OrderMaxItems)
        return OrderMaxItems();
    return MemberFlag("HasRoommap") ? 300 : 500;
}

// ------------------------------------------------------------------------------------ binding

void TFrameTicketTypes::BindTicketTypes()
{
    // The rank and capacity-group keys are set before the rows are built.
    BindRanksView();
    BindCapacityGroupsView();
    DoBindTicketTypes();
}

void TFrameTicketTypes::ClearTicketTypes()
{
    // A row may be clearing itself from its own click (the main window rebinds at once): rows leave
    // the list and the screen now and are freed when control is back in the event loop.
    for (TFrameTicketType* row : fTicketTypeList) {
        fRowGroup->removeButton(row->btnAddTicketTypes);
        fRowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // The list is emptied so that the next BindRows starts afresh.
    fTicketTypeList.clear();
}

void TFrameTicketTypes::DoBindTicketTypes()
{
    ClearTicketTypes();
    BindRows();
    // OnKeysBound runs after every rebind, including one where BindRows built no rows.
    if (OnKeysBound)
        OnKeysBound();
}

void TFrameTicketTypes::BindRows()
{
    // Without dmMain or any ticket type there is nothing to list, and the list stays empty.
    if (!dmMain || !HasRow(dmMain->TableTicketTypes))
        return;
    if (!dmMain->TableOrderDetails->Active())
        dmMain->TableOrderDetails->Open();
    // The totals query is closed before RefreshTicketTypesTotals fills it for the current show and
    // rank.
    dmMain->FDQueryTicketTypesTotals->Close();
    // Where ranks are in use the rank comes from the rank table's current row; otherwise
    // fCurrentRankId stays as it was.
    if (MemberFlag("HasRanks") && HasRow(dmMain->TableRanks))
        fCurrentRankId = dmMain->TableRanks->Current().AsInteger(QStringLiteral("Id"));
    if (!dmMain->RefreshTicketTypesTotals(uCommon::CurrentShowId, fCurrentRankId))
        return;

    MemTable* totals = dmMain->FDQueryTicketTypesTotals;
    // Painting is held back while the rows are added one by one, and turned back on once all are
    // in place.
    fRowsHost->setUpdatesEnabled(false);
    for (int i = 0; i < totals->RecordCount(); ++i) {
        const TRecordView record = totals->Record(i);
        const int id = record.AsInteger(QStringLiteral("TicketTypeId"));
        const int prio = record.AsInteger(QStringLiteral("Prio"));
        const int detailCount = record.AsInteger(QStringLiteral("DetailCount"));

        auto* row = new TFrameTicketType(fRowsHost);
        row->setObjectName(QStringLiteral("TicketType%1").arg(i));
        fTicketTypeList.push_back(row);
        fRowsLayout->insertWidget(fRowsLayout->count() - 1, row);
        row->lblTitle->setText(record.AsString(QStringLiteral("Name")));
        row->SetTags(id, prio);
        row->lblCurrency->setText(MoneyText(record.AsCurrency(QStringLiteral("SalePrice"))));
        fRowGroup->addButton(row->btnAddTicketTypes);
        // A type may appear with more than one priority, so the key to restore is matched on both
        // id and priority.
        if (fLastTicketTypeIdSelected == id && fLastPrioId == prio) {
            row->btnAddTicketTypes->setChecked(true);
            row->btnAddTicketTypes->setFocus();
        }
        QToolButton* add = row->btnAddTicketTypes;
        connect(add, &QToolButton::clicked, this, [this, add] { btnAddTicketTypesClick(add); });
        // The badge shows only when the order holds lines of this type. Only then is the minus key
        // connected to btnDeleteTicketTypesClick.
        row->PanelPrice->hide();
        if (detailCount > 0) {
            row->lblCount->setText(QString::number(detailCount));
            row->PanelPrice->show();
            QToolButton* del = row->btnDeleteTicketType;
            connect(del, &QToolButton::clicked, this, [this, del] { btnDeleteTicketTypesClick(del); });
        }
        // Without HasDeleteButton the minus key is hidden in every row. Otherwise rows with a
        // priority above 2 hide it but keep their title in line.
        if (!HasDeleteButton)
            row->btnDeleteTicketType->hide();
        else if (prio > 2)
            row->HideDeleteButtonKeepTitleInLine();
        row->show();
        // Arrange runs only once the texts are set, since it places them for their width.
        row->Arrange();
    }
    fRowsHost->setUpdatesEnabled(true);
    // Brings back the scroll position saved by the last click (see btnAddTicketTypesClick).
    if (fLastScrollPosition != 0)
        ScrollTo(fLastScrollPosition);
}

std::optional<int> TFrameTicketTypes::KeysShortBy() const
{
    // No answer when there are no rows or the box is hidden. A positive result is the number of
    // pixels missing for the two-line keys; a negative one is spare room.
    if (fTicketTypeList.empty() || ScrollBoxTicketTypes->isHidden())
        return std::nullopt;
    // The keys' width as the scroll box gives it now (the rows follow it when their layout next runs).
    const QMargins m = fRowsLayout->contentsMargins();
    int have = ScrollBoxTicketTypes->viewport()->width() - m.left() - m.right();
    // A scroll bar not shown yet, although the rows are already taller than the view, is about to
    // appear, so its width is taken off now. For example, a 300 px view less 4 + 4 margins and a
    // 12 px bar leaves 280; the widest two-line key at 310 gives 30.
    if (!ScrollBoxTicketTypes->verticalScrollBar()->isVisible() && fRowsHost->sizeHint().height() > ScrollBoxTicketTypes->viewport()->height())
        have -= ScrollBoxTicketTypes->verticalScrollBar()->sizeHint().width();
    int need = 0;
    for (const TFrameTicketType* row : fTicketTypeList)
        need = qMax(need, row->TwoLineWidth());
    return need - have;
}

std::optional<int> TFrameTicketTypes::ShortOfLeastKeys() const
{
    // Without rows or a visible box there is nothing to measure, as in KeysShortBy.
    const std::optional<int> shortBy = KeysShortBy();
    if (!shortBy)
        return std::nullopt;
    int need = 0;
    for (const TFrameTicketType* row : fTicketTypeList)
        need = qMax(need, row->LeastWidth());
    // What the keys have now; the panel's width beside them changes with the category column.
    int widest = 0;
    for (const TFrameTicketType* row : fTicketTypeList)
        widest = qMax(widest, row->TwoLineWidth());
    // The keys' present width, gained back from KeysShortBy's answer.
    const int have = widest - *shortBy;
    const bool column = fCategoryMode == TCategoryMode::TCatModeLeft && LayoutGridTicketTypeCategories->isVisible();
    const auto keysAt = [&](int panel) {
        // Estimates the keys' width for a given panel width: the panel's change is added, less any
        // change in the category column's width at that panel width.
        return have + (panel - width()) - (column ? CategoryColumnWidthAt(panel) - CategoryColumnWidthAt(width()) : 0);
    };
    int grow = 0;
    // The search steps one pixel at a time, and no further than 2000 either way. For example, with
    // have 280 and need 300 (and no column) grow climbs to 20. With need 250 the first loop does
    // nothing and the second takes grow down to -30, the most the panel may shrink.
    while (keysAt(width() + grow) < need && grow < 2000)
        ++grow;
    while (grow > -2000 && keysAt(width() + grow - 1) >= need)
        --grow;
    // The tool bar above the keys holds its keys at their least (the count key whole); it is as wide
    // as the panel.
    if (!toolbarTickets->isHidden()) {
        int bar = 0;
        for (TTQButton* key : {BtnCategory, btnRanks, BtnCapacityGroup, btnCount})
            if (!key->isHidden()) {
                const QMargins m = TQLayout::Margins(key);
                bar += m.left() + m.right() + (key == btnCount ? WantedWidth(key) : kLeastKey);
            }
        // The result grows further where the bar's least widths, margins included, need more than
        // the bar now has.
        grow = qMax(grow, bar - toolbarTickets->contentsRect().width());
    }
    return grow;
}

void TFrameTicketTypes::ScrollTo(int y)
{
    // The new rows must have their size before the scroll bar knows its range.
    fRowsLayout->activate();
    ScrollBoxTicketTypes->verticalScrollBar()->setValue(y);
}

// ------------------------------------------------------------------------------- add, delete

void TFrameTicketTypes::btnAddTicketTypesClick(QToolButton* button)
{
    // The scroll position, id and priority are saved before OnAddTicketType, which may lead to a
    // rebind; BindRows restores them from these fields.
    fLastScrollPosition = ScrollBoxTicketTypes->verticalScrollBar()->value();
    fLastTicketTypeIdSelected = TFrameTicketType::Tag(button);
    fLastPrioId = TFrameTicketType::TagFloat(button);
    if (!dmMain || !dmMain->TableTicketTypes->Active())
        return;
    // The type is looked up by both TicketTypeId and Prio, and OnAddTicketType runs only when it
    // is found.
    if (dmMain->TableTicketTypes->Locate(QStringLiteral("TicketTypeId;Prio"),
                                         QVariantList{fLastTicketTypeIdSelected, fLastPrioId})
        && OnAddTicketType)
        OnAddTicketType();
}

void TFrameTicketTypes::btnDeleteTicketTypesClick(QToolButton* button)
{
    const int ticketTypeId = TFrameTicketType::Tag(button);
    // A priority of 2 marks the type as a product, and the order lines are matched on IsProduct
    // the same way.
    const bool isProductLine = TFrameTicketType::TagFloat(button) == 2;
    if (ticketTypeId == 0 || !dmMain || !dmMain->TableOrderDetails->Active())
        return;
    MemTable* details = dmMain->TableOrderDetails;
    int orderItemId = 0;
    // Goes through every order line and keeps the last one that matches. A product's lines are
    // matched without regard to rank; a ticket's lines must have the current rank.
    for (int i = 0; i < details->RecordCount(); ++i) {
        const TRecordView line = details->Record(i);
        if (line.AsInteger(QStringLiteral("ShowId")) == uCommon::CurrentShowId
            && (isProductLine || line.AsInteger(QStringLiteral("RankId")) == fCurrentRankId)
            && line.AsInteger(QStringLiteral("TicketTypeId")) == ticketTypeId
            && line.AsBoolean(QStringLiteral("IsProduct")) == isProductLine)
            orderItemId = line.AsInteger(QStringLiteral("OrderItemId"));
    }
    // Nothing happens when no line matches or when nobody handles the deletion.
    if (orderItemId != 0 && OnDeleteTicketType)
        OnDeleteTicketType(orderItemId);
}

// ------------------------------------------------------------------------ ranks and groups

void TFrameTicketTypes::BindRanksView()
{
    // The rank key is shown only when ranks are in use and the table does not hold exactly one
    // rank.
    const bool show = dmMain && MemberFlag("HasRanks") && HasRow(dmMain->TableRanks)
                      && dmMain->TableRanks->RecordCount() != 1;
    if (!show) {
        btnRanks->hide();
        return;
    }
    // The key's caption is the current rank's name.
    SetCaption(btnRanks, dmMain->TableRanks->Current().AsString(QStringLiteral("Name")));
    fFrameRanks->Reset();
    btnRanks->show();
}

void TFrameTicketTypes::btnRanksClick()
{
    PopupRanks->Toggle();
    // The list's current choice is marked on every toggle, whether the pop-up opens or closes.
    fFrameRanks->DoSelectButton();
}

void TFrameTicketTypes::RankSelect(int id)
{
    // The rank id is kept even when it is 0 or not found; the caption changes only when the rank
    // is found.
    fCurrentRankId = id;
    if (id != 0 && dmMain && dmMain->TableRanks->Locate(QStringLiteral("id"), id))
        SetCaption(btnRanks, dmMain->TableRanks->Current().AsString(QStringLiteral("Name")));
    PopupRanks->ClosePopup();
    if (dmMain)
        dmMain->TicketTypeSetFilter();
    // The ticket-type filter is applied again and the rows are rebuilt for the new rank.
    DoBindTicketTypes();
}

void TFrameTicketTypes::BindCapacityGroupsView()
{
    // The first row is the "all" row: two rows mean one real group.
    if (!dmMain || !HasRow(dmMain->TableCapacityGroups) || dmMain->TableCapacityGroups->RecordCount() == 2) {
        BtnCapacityGroup->hide();
        return;
    }
    fFrameCapacityGroups->Reset();
    BtnCapacityGroup->show();
}

void TFrameTicketTypes::BtnCapacityGroupClick()
{
    PopupCapScheme->Toggle();
    fFrameCapacityGroups->DoSelectButton();
}

void TFrameTicketTypes::CapacityGroupSelect(int id)
{
    // The pop-up closes even without dmMain; the group then stays unchanged.
    PopupCapScheme->ClosePopup();
    if (!dmMain)
        return;
    dmMain->HotCapacityGroupId = id;
    dmMain->TicketTypeSetFilter();
    DoBindTicketTypes();
}

// -------------------------------------------------------------------------------- categories

void TFrameTicketTypes::SetCategoryMode(TCategoryMode mode)
{
    // Without the member's "HasTicketCategories" flag every mode falls back to none.
    if (!MemberFlag("HasTicketCategories"))
        mode = TCategoryMode::TCatModeNone;
    fCategoryMode = mode;
    QWidget* grid = LayoutGridTicketTypeCategories;
    switch (mode) {
    case TCategoryMode::TCatModeNone:
        grid->hide();
        // Outside pop-up mode the grid belongs to this panel, taken back from the pop-up's panel
        // if it was there.
        if (grid->parentWidget() != this)
            grid->setParent(this);
        BtnCategory->hide();
        break;
    case TCategoryMode::TCatModeLeft:
        if (grid->parentWidget() != this)
            grid->setParent(this);
        TQLayout::SetAlign(grid, TAlignLayout::Left);
        // The column gets its width before it is shown in Left mode.
        grid->resize(CategoryColumnWidth(), grid->height());
        grid->hide();
        grid->show();
        BtnCategory->hide();
        PopupCategories->ClosePopup();
        break;
    case TCategoryMode::TCatModePopUp:
        if (grid->parentWidget() != PanelPopupCategory) {
            grid->setParent(PanelPopupCategory);
            // In pop-up mode the grid moves into the pop-up's panel layout. It stays hidden until
            // BtnCategoryClick opens the pop-up.
            PanelPopupCategory->layout()->addWidget(grid);
        }
        grid->hide();
        // Showing the key from hidden sends the Show event that fades it in.
        BtnCategory->show();
        PopupCategories->ClosePopup();
        break;
    }
    Realign();
}

void TFrameTicketTypes::BtnCategoryClick()
{
    if (fCategoryMode != TCategoryMode::TCatModePopUp)
        return;
    PopupCategories->Toggle();
    // After the toggle, the grid's visibility follows whether the pop-up is open.
    LayoutGridTicketTypeCategories->setVisible(PopupCategories->IsOpen());
}

void TFrameTicketTypes::InitCategoryMode(bool useStoredMode)
{
    if (!MemberFlag("HasTicketCategories")) {
        SetCategoryMode(TCategoryMode::TCatModeNone);
        return;
    }
    GridTicketTypeCategories->SetFilterDropDown(false);
    TCategoryMode mode = TCategoryMode::TCatModeNone;
    if (useStoredMode) {
        int stored = 0;
        if (dmHelper && dmHelper->TableSettings.Active() && !dmHelper->TableSettings.IsEmpty())
            stored = dmHelper->TableSettings.FieldByName(QStringLiteral("CategoryViewMode")).AsInteger();
        // A stored pop-up mode gives the pop-up; any other stored value, or none at all, gives the
        // left column. Without useStoredMode the mode stays none.
        mode = stored == int(TCategoryMode::TCatModePopUp) ? TCategoryMode::TCatModePopUp : TCategoryMode::TCatModeLeft;
    }
    SetCategoryMode(mode);
    GridTicketTypeCategories->SetHeaderSorting(false);
    GridTicketTypeCategories->SetSortColumn(-1);
    GridTicketTypeCategories->BindGrid(dmMain->TableTicketCategories, dmHelper ? dmHelper->LoadAppSettings : nullptr,
                                       dmHelper ? dmHelper->SaveAppSettings : nullptr, {}, true, 50, true, {}, -1);
    // Column 0 holds the id and is made 1 px wide; CategoryColumnWidthAt counts that pixel.
    GridTicketTypeCategories->SetColumnWidth(0, 1);
    // The names fill the column and no more: a name longer than the column ends in "…" rather than
    // running on out of view.
    GridTicketTypeCategories->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GridTicketTypeCategories->setMinimumWidth(0);   // the column sets its width, not the grid's own wish
    GridTicketTypeCategories->setSizePolicy(QSizePolicy::Ignored, GridTicketTypeCategories->sizePolicy().verticalPolicy());
    // The stretching column is the one headed "Categorie", or else the last one. For columns Id,
    // Code and Categorie that is column 2.
    if (const QAbstractItemModel* model = GridTicketTypeCategories->model(); model && model->columnCount() > 1) {
        int names = model->columnCount() - 1;
        for (int column = 1; column < model->columnCount(); ++column)
            if (model->headerData(column, Qt::Horizontal).toString() == QStringLiteral("Categorie"))
                names = column;
        GridTicketTypeCategories->horizontalHeader()->setSectionResizeMode(names, QHeaderView::Stretch);
    }
    Realign();   // the column as wide as the venue's categories
}

void TFrameTicketTypes::HideTicketsCategory()
{
    SetCategoryMode(TCategoryMode::TCatModeNone);
}

void TFrameTicketTypes::ShowTicketsCategory()
{
}

void TFrameTicketTypes::GridTicketTypeCategoriesCellClick(int column, int row)
{
    Q_UNUSED(column);
    if (!dmMain || !HasRow(dmMain->TableTicketCategories))
        return;
    // The category is cleared first, so a row without a whole-number id leaves it at 0 and calls
    // no one.
    uCommon::CurrentCategoryId = 0;
    // The id is read from the clicked row's column 0.
    const std::optional<int> id = WholeNumber(GridTicketTypeCategories->Cells(0, row));
    if (!id)
        return;
    uCommon::CurrentCategoryId = *id;
    dmMain->SetCurrentCategoryIdInTable();
    if (OnCategoryClick)
        OnCategoryClick();
}

void TFrameTicketTypes::SetCategoryOfTicketTypeId(int ticketTypeId)
{
    if (!dmMain || !HasRow(dmMain->TableTicketTypes) || !dmMain->TableTicketCategories->Active())
        return;
    MemTable* types = dmMain->TableTicketTypes;
    int categoryId = 0;
    // The filter is lifted so the type can be found even when it is filtered out; the filter and
    // the controls are restored afterwards either way.
    types->DisableControls();
    const bool wasFiltered = types->Filtered();
    types->SetFiltered(false);
    if (types->Locate(QStringLiteral("TicketTypeId"), ticketTypeId)) {
        static const QRegularExpression separators(QStringLiteral("[,;]"));
        // The first whole number in the list wins. "12;x;7" gives 12, and " ; 5" skips the blank
        // part and gives 5.
        const QStringList ids =
            types->Current().AsString(QStringLiteral("TicketTypeCategoryIds")).split(separators, Qt::SkipEmptyParts);
        for (const QString& text : ids) {
            if (const std::optional<int> id = WholeNumber(text)) {
                categoryId = *id;
                break;
            }
        }
    }
    types->SetFiltered(wasFiltered);
    types->EnableControls();
    // With no id found, or an id of 0 or below, nothing changes.
    if (categoryId <= 0)
        return;
    uCommon::CurrentCategoryId = categoryId;
    dmMain->SetCurrentCategoryIdInTable();
    if (OnCategoryClick)
        OnCategoryClick();
    // The grid is searched from row 1 on, and the first row whose column 0 holds the id gets the
    // focus; a cell without a number never matches.
    for (int row = 1; row < GridTicketTypeCategories->RowCount(); ++row) {
        if (WholeNumber(GridTicketTypeCategories->Cells(0, row)) == categoryId) {
            GridTicketTypeCategories->SetFocusedRow(row);
            break;
        }
    }
}

// -------------------------------------------------------------------------------------- count

void TFrameTicketTypes::SetCountCaption()
{
    // For example, a value of 3 gives the caption "# 3".
    SetCaption(btnCount, QStringLiteral("# ") + QString::number(spUserAmount->value()));
}

void TFrameTicketTypes::SetAmountTickets(int n)
{
    spUserAmount->setValue(n);   // the box keeps its value between 1 and its maximum
    SetCountCaption();
}

void TFrameTicketTypes::AddAmountTickets(int n)
{
    // Steps the count by n from its value, so 4 with n = -5 gives -1, which the box keeps at 1.
    SetAmountTickets(n + spUserAmount->value());
}

void TFrameTicketTypes::btnCountClick()
{
    // Focus goes to the box before the pop-up opens, and OnPopup then selects its text.
    spUserAmount->setFocus();
    PopupCountOrderItems->Popup();
}

void TFrameTicketTypes::btnOkClick()
{
    // Text typed but not yet taken into the box's value is taken now, before the caption reads it.
    spUserAmount->interpretText();
    PopupCountOrderItems->ClosePopup();
    SetCountCaption();
}

// -------------------------------------------------------------------------------------- reset

void TFrameTicketTypes::Reset(bool resetRank)
{
    if (resetRank)
        fCurrentRankId = 0;
    ClearTicketTypes();
    fLastTicketTypeIdSelected = 0;
    fLastPrioId = 0;
    // -1 is given to the grid's LastKeyValue.
    GridTicketTypeCategories->LastKeyValue = -1;
    ScrollTo(0);
    const int before = spUserAmount->value();
    // MaxItems may have changed since the last reset. When the new maximum clamps the value, say
    // 400 down to 300, the caption follows.
    spUserAmount->setMaximum(MaxItems());
    if (spUserAmount->value() != before)
        SetCountCaption();
    if (dmMain && MemberFlag("HasRanks") && HasRow(dmMain->TableRanks)) {
        if (resetRank) {
            // Resetting the rank goes back to the first rank, and BindRanksView then shows its
            // name.
            dmMain->TableRanks->First();
            BindRanksView();
        }
        dmMain->TicketTypeSetFilter();
    } else if (resetRank) {
        // No ranks (any more: a session ended and took its show's tables along): no rank or
        // capacity-group key of a show that is gone.
        BindRanksView();
        BindCapacityGroupsView();
    }
}

// -------------------------------------------------------------------------------------- events

bool TFrameTicketTypes::eventFilter(QObject* watched, QEvent* event)
{
    // Return or Enter acts as Ok and is consumed, so the box does not handle the key as well.
    if ((watched == PopupCountOrderItems || watched == spUserAmount) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnOkClick();
            return true;
        }
    }
    // The check is queued so it runs after the resize has been handled. OnKeysShort is tested
    // again because it may have been cleared in between, and having no rows counts as not short.
    if (watched == ScrollBoxTicketTypes->viewport() && event->type() == QEvent::Resize && OnKeysShort) {
        // Told once the new width has settled, so the main window measures what the cashier sees.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (OnKeysShort && KeysShortBy().value_or(0) > 0)
                    OnKeysShort();
            },
            Qt::QueuedConnection);
    }
    if (watched == BtnCategory && event->type() == QEvent::Show) {
        // Fades in whenever it appears.
        auto* effect = new QGraphicsOpacityEffect(BtnCategory);
        effect->setOpacity(0);
        BtnCategory->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(TQTimings.ButtonFadeInMs);
        fade->setEasingCurve(QEasingCurve::InOutSine);
        QPointer<QGraphicsOpacityEffect> guard(effect);
        // Another Show replaces the effect, and setGraphicsEffect deletes the old one along with
        // its animation. The guard makes sure a finishing fade removes only the effect it started.
        connect(fade, &QPropertyAnimation::finished, BtnCategory, [this, guard] {
            if (guard && BtnCategory->graphicsEffect() == guard)
                BtnCategory->setGraphicsEffect(nullptr);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Every event, including those handled above, goes on to QFrame's own handling.
    return QFrame::eventFilter(watched, event);
}
