/*
 * Builds the shop panel. It has a toolbar with matrix and grid view keys and a show drop-down, a
 * search bar shown only in grid view, and a stack holding either category buttons over one tab of
 * product tiles per category, or a row grid. The constructor creates the frame's own data module
 * and its message-bus subscriptions, and the destructor removes the subscriptions. Picks from
 * tiles, grid clicks and barcodes all go through AddProductToCart. Bus messages about the order
 * reload products and rebind both views.
 */
#include "horeca/uFrameHorecaRetail.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "horeca/uDmHorecaRetail.h"
#include "horeca/uFrameHorecaRetailMatrixCells.h"
#include "ui/ElidedComboBox.h"
#include "ui/ElidedLabel.h"
#include "ui/FittedText.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFormBase.h"
#include "ui/OutsideCaption.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// The destructor resets this global, but only while it still points at that frame.
TFrameHorecaRetail* FrameHorecaRetail = nullptr;

namespace {

// Builds a toolbar key that never takes keyboard focus. The text and the icon are each applied
// only when non-empty, so an icon-only key passes an empty text.
TTQButton* ToolButton(QWidget* parent, const QString& name, const QString& text, const QString& icon, TTQButtonType type)
{
    auto* button = new TTQButton(parent);
    button->setObjectName(name);
    button->SetTQButtonType(type);
    button->setFocusPolicy(Qt::NoFocus);
    if (!text.isEmpty())
        button->setText(text);
    if (!icon.isEmpty())
        TStyles::BindIcon(button, icon);
    return button;
}

// The sale modes in which the shop may add: a new sale, on name, and the two collecting modes.
bool SaleModeAllowsShop()
{
    // Without the main data module no mode is known, so the shop refuses.
    if (!dmMain)
        return false;
    switch (dmMain->CurrentTilloraMode) {
    case TTilloraMode::VerkopenNormaal:
    case TTilloraMode::VerkopenOpNaam:
    case TTilloraMode::Afhalen:
    case TTilloraMode::AfhalenReservering:
        return true;
    default:
        return false;
    }
}

} // namespace

TFrameHorecaRetail::TFrameHorecaRetail(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QStringLiteral("FrameHorecaRetail"));
    // The data module is parented to the frame and lives as long as it does. It must exist before
    // CreateControls, whose connections use fDm->TableShows.
    fDm = new TdmHorecaAndRetail(this);
    CreateControls();
    // Subscribing comes after the controls exist, because the handlers rebind the grid and the
    // matrix.
    Subscribe();
}

TFrameHorecaRetail::~TFrameHorecaRetail()
{
    // Each stored closure removes one bus handler by its id, so no message reaches a destroyed
    // frame.
    for (const auto& unsubscribe : fUnsubscribe)
        unsubscribe();
    if (FrameHorecaRetail == this)
        FrameHorecaRetail = nullptr;
}

void TFrameHorecaRetail::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TQToolbar1 = new TTQToolbar(this);
    TQToolbar1->setObjectName(QStringLiteral("TQToolbar1"));
    TQToolbar1->setFixedHeight(50);
    // The group makes the Matrix and Grid keys exclusive, so only one shows as checked.
    auto* viewGroup = new QButtonGroup(this);
    btnMatrix = ToolButton(TQToolbar1, QStringLiteral("btnMatrix"), QStringLiteral("Matrix"), {}, TTQButtonType::btToolButtonMedium);
    btnGrid = ToolButton(TQToolbar1, QStringLiteral("btnGrid"), QStringLiteral("Grid"), {}, TTQButtonType::btToolButtonMedium);
    for (TTQButton* b : {btnMatrix, btnGrid}) {
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        viewGroup->addButton(b);
        TQLayout::SetAlign(b, TAlignLayout::Left);
    }
    // This 16-pixel gap is one of the fixed widths FitShowsCombo subtracts.
    TQLayout::SetMargins(btnGrid, QMargins(0, 0, 16, 0));
    Label1 = new QLabel(QStringLiteral("Omzet op: "), TQToolbar1);
    Label1->setObjectName(QStringLiteral("Label1"));
    TQLayout::SetAlign(Label1, TAlignLayout::Left);
    cmbShows = new TElidedComboBox(TQToolbar1);   // a long show ends in "…"
    cmbShows->setObjectName(QStringLiteral("cmbShows"));
    cmbShows->setFixedSize(320, 30);
    cmbShows->setFocusPolicy(Qt::NoFocus);
    TQLayout::SetAlign(cmbShows, TAlignLayout::Left);
    btnShowListRefresh = ToolButton(TQToolbar1, QStringLiteral("btnShowListRefresh"), {}, QStringLiteral("refresh"),
                                    TTQButtonType::btToolButtonSmall);
    TQLayout::SetAlign(btnShowListRefresh, TAlignLayout::Right);
    layout->addWidget(TQToolbar1);

    TQToolbarGrid = new TTQToolbar(this);
    TQToolbarGrid->setObjectName(QStringLiteral("TQToolbarGrid"));
    TQToolbarGrid->setFixedHeight(46);
    tbSearchEdit = new QLineEdit(TQToolbarGrid);
    tbSearchEdit->setObjectName(QStringLiteral("tbSearchEdit"));
    tbSearchEdit->setPlaceholderText(QStringLiteral("Type je filter"));
    tbSearchEdit->setFixedSize(320, 30);
    TQLayout::SetAlign(tbSearchEdit, TAlignLayout::Left);
    btnClearShowSearchEdit = AddEditClearButton(tbSearchEdit, QStringLiteral("btnClearShowSearchEdit"));
    layout->addWidget(TQToolbarGrid);

    TabControlShop = new QStackedWidget(this);
    TabControlShop->setObjectName(QStringLiteral("TabControlShop"));
    TabItemMatrix = new QWidget;
    TabItemMatrix->setObjectName(QStringLiteral("TabItemMatrix"));
    auto* matrixLayout = new QVBoxLayout(TabItemMatrix);
    matrixLayout->setContentsMargins(4, 4, 4, 4);
    matrixLayout->setSpacing(4);
    GridPanelMatrixCategories = new QWidget(TabItemMatrix);
    GridPanelMatrixCategories->setObjectName(QStringLiteral("GridPanelMatrixCategories"));
    fCategoryGrid = new QGridLayout(GridPanelMatrixCategories);
    fCategoryGrid->setContentsMargins(0, 0, 0, 0);
    fCategoryGrid->setSpacing(0);
    // The category panel starts collapsed; CreateMatrix gives it the height of its button rows.
    GridPanelMatrixCategories->setFixedHeight(0);
    matrixLayout->addWidget(GridPanelMatrixCategories);
    TabControlMatrix = new QStackedWidget(TabItemMatrix);
    TabControlMatrix->setObjectName(QStringLiteral("TabControlMatrix"));
    matrixLayout->addWidget(TabControlMatrix, 1);
    // An exclusive group, so exactly one category button stays checked once any is.
    fCategoryGroup = new QButtonGroup(this);
    TabControlShop->addWidget(TabItemMatrix);

    TabItemGrid = new QWidget;
    TabItemGrid->setObjectName(QStringLiteral("TabItemGrid"));
    auto* gridLayout = new QVBoxLayout(TabItemGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    GridList = new TTQGrid(TabItemGrid);
    GridList->setObjectName(QStringLiteral("GridList"));
    GridList->setSelectionMode(QAbstractItemView::SingleSelection);
    GridList->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridLayout->addWidget(GridList);
    TabControlShop->addWidget(TabItemGrid);
    layout->addWidget(TabControlShop, 1);

    connect(btnMatrix, &QAbstractButton::clicked, this, [this] { SetShopDisplayMode(TShopDisplayMode::sdmMatrix); });
    connect(btnGrid, &QAbstractButton::clicked, this, [this] { SetShopDisplayMode(TShopDisplayMode::sdmGrid); });
    connect(btnShowListRefresh, &QAbstractButton::clicked, this, [this] { LoadShopProducts(); });
    connect(btnClearShowSearchEdit, &QAbstractButton::clicked, this, [this] { ClearSearchEdit(); });
    // Every keystroke narrows the product filter and rebinds the grid straight away.
    connect(tbSearchEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        fDm->SetProductFilter(text);
        BindGrid();
    });
    tbSearchEdit->installEventFilter(this);
    // Switching category tabs refreshes the newly shown tiles with the current counts.
    connect(TabControlMatrix, &QStackedWidget::currentChanged, this, [this] { UpdateMatrixCells(); });
    connect(cmbShows, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The fFillingShows guard ignores the index changes that clear and addItem fire while the
        // list is rebuilt. The range check keeps the show table's record within bounds.
        if (!fFillingShows && index >= 0 && fDm->TableShows->Active() && index < fDm->TableShows->RecordCount())
            fDm->TableShows->SetRecNo(index);
    });
    connect(fDm->TableShows, &MemTable::Refilled, this, [this] { FillShowCombo(); });
    connect(cmbShows, &QComboBox::currentIndexChanged, this, [this] { FitShowsCombo(); });
    TQToolbar1->installEventFilter(this);
    // Column 0 holds the ticketTypeId; BindGrid gives it zero width. A cell that does not parse as
    // a number adds nothing.
    GridList->OnCellClick = [this](int, int row) {
        bool ok = false;
        const int id = GridList->Cells(0, row).toInt(&ok);
        if (ok)
            AddProductToCart(id, TDiscountType::dtNone);
    };
}

// A resize of the top bar refits the show drop-down. In the search box, Enter adds by barcode and
// Escape clears it. Every event still reaches the base filter, so none is swallowed here.
bool TFrameHorecaRetail::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TQToolbar1 && event->type() == QEvent::Resize)
        FitShowsCombo();
    if (watched == tbSearchEdit && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            AddOrderWhenBarcode();
        else if (key == Qt::Key_Escape)
            ClearSearchEdit();
    }
    return TframeBase::eventFilter(watched, event);
}

void TFrameHorecaRetail::Subscribe()
{
    // Wraps each handler so it acts only while uCommon::HorecaMode is set. It also records an
    // unsubscribe closure holding the subscription id, which the destructor calls.
    auto on = [this]<class M>(std::function<void(const M&)> act) {
        const int id = TMsg::Subscribe<M>([act](const M& m) {
            if (uCommon::HorecaMode)
                act(m);
        });
        fUnsubscribe.push_back([id] { TMsg::UnSubscribe<M>(id); });
    };
    // Refreshes the order counts and both views. For a shop product with limited capacity, the
    // order's discount is also recomputed.
    on(std::function<void(const TOrderItemAddedMessage&)>([this](const TOrderItemAddedMessage& m) {
        fDm->GetProductsFromOrder();
        BindGrid();
        BindMatrix();
        if (m.IsShopProduct && !m.CapacityIsUnlimited)
            fDm->UpdateOrderDiscountIfAny();
    }));
    on(std::function<void(const TOrderIsLoaded&)>([this](const TOrderIsLoaded&) { LoadShopProducts(); }));
    // A deleted line changes the counts and possibly the discount, so both are refreshed.
    on(std::function<void(const TOrderItemIsDeletedMessage&)>([this](const TOrderItemIsDeletedMessage&) {
        LoadShopProducts();
        fDm->UpdateOrderDiscountIfAny();
    }));
    on(std::function<void(const TOrderIsDeletedMessage&)>([this](const TOrderIsDeletedMessage&) { LoadShopProducts(); }));
    on(std::function<void(const TOrderIsCommitedMessage&)>([this](const TOrderIsCommitedMessage&) { LoadShopProducts(); }));
    on(std::function<void(const TBookbackMessage&)>([this](const TBookbackMessage&) { LoadShopProducts(); }));
    on(std::function<void(const TResponseUserSelectedProductForDiscountMessage&)>(
        [this](const TResponseUserSelectedProductForDiscountMessage& m) { fDm->TryAddProductDiscountToOrder(m); }));
    on(std::function<void(const TTilloraIsReset&)>([this](const TTilloraIsReset&) { LoadShopProducts(); }));
}

// Restores the saved view: 1 means grid, and anything else, including a missing setting, means
// matrix. It then loads the shows and afterwards the shop products. QPointer skips the follow-up
// if the frame is deleted before the load finishes.
void TFrameHorecaRetail::Bind()
{
    int saved = 0;
    if (dmHelper && dmHelper->TableSettings.Active() && dmHelper->TableSettings.HasField(QStringLiteral("ShopDisplayMode")))
        saved = dmHelper->TableSettings.FieldByName(QStringLiteral("ShopDisplayMode")).AsInteger();
    SetShopDisplayMode(saved == 1 ? TShopDisplayMode::sdmGrid : TShopDisplayMode::sdmMatrix);
    QPointer<TFrameHorecaRetail> self(this);
    fDm->LoadShows([self] {
        if (self)
            self->LoadShopProducts();
    });
}

void TFrameHorecaRetail::Reset()
{
    // Tearing down the matrix makes the next BindMatrix build it again from the reloaded
    // categories.
    fDm->Reset();
    DestroyMatrix();
}

void TFrameHorecaRetail::FillShowCombo()
{
    // Raised while the list is rebuilt so the index handler does not move the show table's record.
    fFillingShows = true;
    cmbShows->clear();
    MemTable* shows = fDm->TableShows;
    if (shows->Active()) {
        const int title = shows->FieldIndex(QStringLiteral("DateTimeStartTitle"));
        for (int r = 0; r < shows->RecordCount(); ++r)
            cmbShows->addItem(shows->Record(r).Value(title).toString());
        // The drop-down selects the show table's current record, keeping the two in step.
        cmbShows->setCurrentIndex(shows->RecNo());
    }
    fFillingShows = false;
    FitShowsCombo();
}

// Clamps the free width between 120 and 320 pixels. Example: a 900-pixel bar with 80-pixel view
// keys, a 70-pixel caption and a 40-pixel refresh key uses 24+80+80+16+70+10+40 = 320, which
// leaves 580, clamped to 320. A 500-pixel bar leaves 180. Below 440 the drop-down stays at 120.
void TFrameHorecaRetail::FitShowsCombo()
{
    constexpr int kMost = 320, kLeast = 120;
    // The bar's edges and the gaps between its controls, the view keys and the caption before it.
    const int used = 24 + btnMatrix->width() + btnGrid->width() + 16 + Label1->sizeHint().width() + 10
                     + btnShowListRefresh->width();
    cmbShows->setFixedWidth(qBound(kLeast, TQToolbar1->width() - used, kMost));
}

void TFrameHorecaRetail::LoadShopProducts()
{
    // The flag is set by AddProductToCart or DeleteProductFromCart for products with unlimited
    // supply. It is cleared here, so only one reload is skipped.
    if (fLastProductHasUnlimitedSupply) {
        // Nothing the server holds changed: the tiles only take the new counts.
        fLastProductHasUnlimitedSupply = false;
        UpdateMatrixCells();
        SetFocusOnGridSearch();
        return;
    }
    // The busy mask stays up until the load's callback. The search is cleared first, so the fresh
    // grid is unfiltered.
    ShowBusyMask(false, QString());
    ClearSearchEdit();
    QPointer<TFrameHorecaRetail> self(this);
    fDm->LoadShopProducts([self] {
        if (!self)
            return;
        self->HideBusyMask();
        self->BindGrid();
        self->BindMatrix();
        self->SetFocusOnGridSearch();
    });
}

void TFrameHorecaRetail::BindGrid()
{
    // Rebinding resets the grid, so the focused row is saved and restored.
    const int focused = GridList->FocusedRow();
    GridList->BindGrid(fDm->TableShopProductsShadow, dmHelper ? dmHelper->LoadAppSettings : TLoadAppSettings(),
                       dmHelper ? dmHelper->SaveAppSettings : TSaveAppSettings(), {}, true, 50, true, {}, -1);
    if (GridList->ColumnCount() > 0)
        GridList->SetColumnWidth(0, 0);
    GridList->SetFocusedRow(focused);
}

void TFrameHorecaRetail::BindMatrix()
{
    // The matrix is built once and afterwards only the visible tab's counts are updated.
    if (fMatrixIsCreated)
        UpdateMatrixCells();
    else
        CreateMatrix();
}

TTabItemHorecaRetailMatrixCells* TFrameHorecaRetail::ActiveCategoryTab() const
{
    // Null when no category tab is current.
    return qobject_cast<TTabItemHorecaRetailMatrixCells*>(TabControlMatrix->currentWidget());
}

void TFrameHorecaRetail::UpdateMatrixCells()
{
    if (TTabItemHorecaRetailMatrixCells* tab = ActiveCategoryTab())
        tab->frameHorecaRetailMatrixCells->UpdateMatrixCells();
}

void TFrameHorecaRetail::CreateMatrix()
{
    // Building always starts from an empty matrix, so calling it twice leaves no stale buttons or
    // tabs.
    DestroyMatrix();
    // Repaints stay off while the buttons are added, and are switched back on afterwards.
    GridPanelMatrixCategories->setUpdatesEnabled(false);
    for (int c = 0; c < ColumnsInMatrix; ++c)
        fCategoryGrid->setColumnStretch(c, 1);
    MemTable* categories = fDm->TableShopCategories;
    const int count = categories->Active() ? categories->RecordCount() : 0;
    // The pseudo category "Geen categorie" gets no button.
    const int rows = count > 1 ? int(std::ceil(double(count - 1) / ColumnsInMatrix)) : 0;
    const int rowHeight = int(CATEGORY_COLUMN_HEIGHT);
    for (int r = 0; r < rows; ++r)
        fCategoryGrid->setRowMinimumHeight(r, rowHeight);
    GridPanelMatrixCategories->setFixedHeight(rows * rowHeight);

    QToolButton* first = nullptr;
    int index = 0;
    for (int r = 0; r < count; ++r) {
        const TRecordView category = categories->Record(r);
        const int id = category.AsInteger(QStringLiteral("Id"));
        // The row with id -1 is skipped and takes no grid position.
        if (id == -1)
            continue;
        auto* button = new QToolButton(GridPanelMatrixCategories);
        button->setObjectName(QStringLiteral("btnCategory%1").arg(id));
        button->setCheckable(true);
        // A long name wraps and, where even two lines are too few, ends in "…" (whole as tooltip).
        SetFittedCaption(button, category.AsString(QStringLiteral("name")), 2);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFocusPolicy(Qt::NoFocus);
        TStyles::SetStyleLookup(button, QStringLiteral("segmentedbuttonmiddle"));
        button->setProperty("categoryId", id);
        fCategoryGroup->addButton(button);
        if (!first)
            first = button;
        // The tab is created in the same order as the button, so position i in fCategoryButtons
        // matches fTabs[i]; SelectCategory depends on this.
        CreateProductMatrixForCategory(id, button);
        connect(button, &QToolButton::clicked, this, [this, button] { SelectCategory(button); });
        // index counts only placed buttons, so positions have no gaps: the 8th button (index 7)
        // goes to row 1, column 2.
        fCategoryGrid->addWidget(button, index / ColumnsInMatrix, index % ColumnsInMatrix);
        fCategoryButtons.append(button);
        ++index;
    }
    GridPanelMatrixCategories->setUpdatesEnabled(true);
    // The order-line look-ups and the barcode read the whole table again.
    fDm->TableShopProducts->SetFiltered(false);
    // Shows the first category's tiles. With no categories, no tab is shown.
    if (first) {
        first->setChecked(true);
        SelectCategory(first);
        UpdateMatrixCells();
    }
    // The flag is set even with zero categories, so BindMatrix then only updates until the next
    // DestroyMatrix.
    fMatrixIsCreated = true;
}

void TFrameHorecaRetail::SelectCategory(QToolButton* button)
{
    const int i = fCategoryButtons.indexOf(button);
    // A button not in the list, or one without a matching tab, changes nothing.
    if (i < 0 || i >= fTabs.size())
        return;
    button->setChecked(true);
    TabControlMatrix->setCurrentWidget(fTabs[i]);
}

// Adds one tab of product tiles for the category. The tiles' add and minus actions call back into
// this frame's cart methods.
void TFrameHorecaRetail::CreateProductMatrixForCategory(int categoryId, QToolButton* /*button*/)
{
    auto* tab = new TTabItemHorecaRetailMatrixCells(TabControlMatrix);
    TframeHorecaRetailMatrixCells* cells = tab->frameHorecaRetailMatrixCells;
    cells->CategoryId = categoryId;
    cells->DoAddProductToCard = [this](int id, TDiscountType type) { AddProductToCart(id, type); };
    cells->DoDeleteProductFromCard = [this](int id) { DeleteProductFromCart(id); };
    // Blocking stops currentChanged, which adding the first tab would fire, from refreshing tiles
    // before CreateMatrixCells has built them.
    const QSignalBlocker noChange(TabControlMatrix);
    TabControlMatrix->addWidget(tab);
    fTabs.append(tab);
    cells->CreateMatrixCells(ColumnsInMatrix, PRODUCT_ROW_HEIGHT);
}

void TFrameHorecaRetail::DestroyMatrix()
{
    for (QToolButton* b : fCategoryButtons) {
        fCategoryGroup->removeButton(b);
        delete b;
    }
    fCategoryButtons.clear();
    // Blocked so removing tabs does not refresh the tiles of tabs about to be deleted.
    const QSignalBlocker noChange(TabControlMatrix);
    for (TTabItemHorecaRetailMatrixCells* tab : fTabs) {
        TabControlMatrix->removeWidget(tab);
        delete tab;
    }
    fTabs.clear();
    GridPanelMatrixCategories->setFixedHeight(0);
    fMatrixIsCreated = false;
}

void TFrameHorecaRetail::AddProductToCart(int ticketTypeId, TDiscountType discountType)
{
    // Cleared first, so that a refused or failed add leaves the next LoadShopProducts doing a full
    // reload.
    fLastProductHasUnlimitedSupply = false;
    // Outside the four allowed sale modes, a notification is shown and nothing is added.
    if (!SaleModeAllowsShop()) {
        Helpers::PushStandardNotification(QStringLiteral("Niet mogelijk, oudere transactie actief"),
                                          TNotificationType::Error);
        return;
    }
    // The selected show is recorded before the order line is built.
    if (HasRow(fDm->TableShows))
        uCommon::CurrentShowId = fDm->TableShows->Current().AsInteger(QStringLiteral("Id"));
    QString error;
    const std::optional<TOrderItem> item = fDm->CreateOrderItem(ticketTypeId, discountType, error);
    // CreateOrderItem reports why it failed through error, which is shown as is.
    if (!item) {
        Helpers::PushStandardNotification(error, TNotificationType::Error);
        return;
    }
    // Remembered so that the next LoadShopProducts only refreshes the tiles when supply is
    // unlimited.
    fLastProductHasUnlimitedSupply = item->CapacityIsUnlimited;
    fHotProductId = ticketTypeId;
    fDm->SendShopProduct(*item);
}

// Finds the first order line that is a product with this ticketTypeId and sends its deletion.
// Nothing is sent when there are no lines, no matching line, or a non-positive id.
void TFrameHorecaRetail::DeleteProductFromCart(int ticketTypeId)
{
    fLastProductHasUnlimitedSupply = false;
    MemTable* lines = dmMain ? dmMain->TableOrderDetails : nullptr;
    int orderItemId = 0;
    if (HasRow(lines)) {
        const int type = lines->FieldIndex(QStringLiteral("TicketTypeId"));
        const int product = lines->FieldIndex(QStringLiteral("IsProduct"));
        const int id = lines->FieldIndex(QStringLiteral("OrderItemId"));
        for (int r = 0; r < lines->RecordCount() && orderItemId == 0; ++r)
            if (lines->ValueAt(r, type).toInt() == ticketTypeId && lines->ValueAt(r, product).toBool())
                orderItemId = lines->ValueAt(r, id).toInt();
    }
    if (orderItemId <= 0)
        return;
    const QVariant unlimited = fDm->TableShopProducts->Active()
                                   ? fDm->TableShopProducts->Lookup(QStringLiteral("ticketTypeId"), {ticketTypeId},
                                                                    QStringLiteral("capacityIsUnlimited"))
                                   : QVariant();
    // Nothing is sent when the shop table is inactive or Lookup gives no valid value for the
    // product.
    if (!unlimited.isValid())
        return;
    fLastProductHasUnlimitedSupply = unlimited.toBool();
    fDm->SendDeleteShopProduct(orderItemId);
}

void TFrameHorecaRetail::AddOrderWhenBarcode()
{
    // A blank box does nothing. A code that matches no barcode is still cleared, ready for the
    // next scan.
    const QString code = tbSearchEdit->text().trimmed();
    if (code.isEmpty())
        return;
    MemTable* products = fDm->TableShopProducts;
    if (products->Active()) {
        const QVariant id = products->Lookup(QStringLiteral("barcode"), {code}, QStringLiteral("ticketTypeId"));
        if (id.isValid())
            AddProductToCart(id.toInt(), TDiscountType::dtNone);
    }
    ClearSearchEdit();
}

// Switches the page and the checked view key, and shows the search bar only in grid mode. It
// writes int(mode) to the settings, which Bind reads back at the next start.
void TFrameHorecaRetail::SetShopDisplayMode(TShopDisplayMode mode)
{
    fShopDisplayMode = mode;
    if (mode == TShopDisplayMode::sdmMatrix) {
        TabControlShop->setCurrentWidget(TabItemMatrix);
        btnMatrix->setChecked(true);
        TQToolbarGrid->hide();
    } else {
        TabControlShop->setCurrentWidget(TabItemGrid);
        btnGrid->setChecked(true);
        TQToolbarGrid->show();
        SetFocusOnGridSearch();
    }
    if (dmHelper && dmHelper->TableSettings.Active() && dmHelper->TableSettings.HasField(QStringLiteral("ShopDisplayMode"))) {
        dmHelper->TableSettings.Edit();
        dmHelper->TableSettings.FieldByName(QStringLiteral("ShopDisplayMode")).SetAsInteger(int(mode));
        dmHelper->TableSettings.Post();
        dmHelper->SaveSettings();
    }
}

void TFrameHorecaRetail::ClearSearchEdit()
{
    // clear emits textChanged only if there was text. The explicit filter reset and rebind below
    // cover an already empty box too.
    tbSearchEdit->clear();
    fDm->ClearProductFilter();
    BindGrid();
}

void TFrameHorecaRetail::SetFocusOnGridSearch()
{
    // Focus goes to the search box only when it is visible, which happens in grid view.
    if (tbSearchEdit->isVisible())
        tbSearchEdit->setFocus();
}
