/*
 * Builds and refreshes the grid of product tiles for one shop category. CreateMatrixCells filters
 * TableShopProducts down to the category's matrix products and hands their row and column to
 * ShopAnswer::PlaceMatrixProducts. It then makes one tile per placed cell, keyed by ticket type
 * id, and wires each tile's tap and minus to DoAddProductToCard and DoDeleteProductFromCard.
 * UpdateMatrixCells reopens TableShopTotals for CategoryId and binds each tile found by id, so
 * tiles must already exist, which means CreateMatrixCells runs first. The right margin of the
 * scroll box is worked out again after each build and on every resize.
 */
#include "horeca/uFrameHorecaRetailMatrixCells.h"

#include "horeca/ShopAnswer.h"
#include "horeca/uDmHorecaRetail.h"
#include "horeca/uFrameHorecaRetailCell.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

// The grid panel sits above a stretch inside the scrolled content, so a short grid stays at the
// top. With widgetResizable the content width follows the viewport, and with the horizontal bar
// off, columns never scroll sideways.
TframeHorecaRetailMatrixCells::TframeHorecaRetailMatrixCells(QWidget* parent) : TframeBase(nullptr, parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ScrollBoxMatrixShopProducts = new QScrollArea(this);
    ScrollBoxMatrixShopProducts->setObjectName(QStringLiteral("ScrollBoxMatrixShopProducts"));
    ScrollBoxMatrixShopProducts->setFrameShape(QFrame::NoFrame);
    ScrollBoxMatrixShopProducts->setWidgetResizable(true);
    ScrollBoxMatrixShopProducts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(ScrollBoxMatrixShopProducts);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    GridPanelMatrix = new QWidget(content);
    GridPanelMatrix->setObjectName(QStringLiteral("GridPanelMatrix"));
    fGrid = new QGridLayout(GridPanelMatrix);
    fGrid->setContentsMargins(0, 0, 0, 0);
    fGrid->setSpacing(0);
    contentLayout->addWidget(GridPanelMatrix);
    contentLayout->addStretch(1);
    ScrollBoxMatrixShopProducts->setWidget(content);
}

void TframeHorecaRetailMatrixCells::CreateMatrixCells(int columns, double rowHeight)
{
    // Painting is off while the old tiles are deleted and the new ones are made, so no half-built
    // grid is shown. It is switched on again before the margin check.
    setUpdatesEnabled(false);
    // The hash is cleared right after the delete because its pointers would otherwise dangle.
    qDeleteAll(ListMatrixCells);
    ListMatrixCells.clear();
    fRowHeight = rowHeight;
    fRows = 0;
    for (int c = 0; c < columns; ++c)
        fGrid->setColumnStretch(c, 1);

    MemTable* products = dmHorecaAndRetail ? dmHorecaAndRetail->TableShopProducts : nullptr;
    QList<ShopAnswer::TMatrixProduct> wanted;
    // Whether the table holds rows is asked only with the previous category's filter lifted: a
    // category without tiles of its own left it on, and every later category looked empty through it.
    if (products && products->Active()) {
        // The field indexes are looked up once and copied into the predicate together with the
        // category id, so each row is tested by index against the id held at build time.
        const int viewType = products->FieldIndex(QStringLiteral("HorecaRetailViewType"));
        const int category = products->FieldIndex(QStringLiteral("categoryId"));
        const int categoryId = CategoryId;
        products->SetFiltered(false);
        // With CategoryId 7, a row of view type 1 in category 7 is kept, while a row of view type
        // 2, or one of category 8, is left out.
        products->SetFilter(
            QStringLiteral("((HorecaRetailViewType = 0) or (HorecaRetailViewType = 1)) and CategoryId=%1").arg(CategoryId),
            [viewType, category, categoryId](const TRecordView& row) {
                const int v = row.Value(viewType).toInt();
                return (v == 0 || v == 1) && row.Value(category).toInt() == categoryId;
            });
        products->SetFiltered(true);
        for (int r = 0; r < products->RecordCount(); ++r) {
            const TRecordView row = products->Record(r);
            wanted.append({row.AsInteger(QStringLiteral("ticketTypeId")), row.AsInteger(QStringLiteral("productRow")),
                           row.AsInteger(QStringLiteral("productColumn"))});
        }
    }

    // fRows, zeroed above, is passed by address; the row heights and the panel height below use
    // whatever it holds after the call.
    for (const ShopAnswer::TMatrixCell& cell : ShopAnswer::PlaceMatrixProducts(wanted, columns, &fRows)) {
        auto* tile = new TframeHorecaRetailCell(GridPanelMatrix);
        tile->TicketTypeId = cell.TicketTypeId;
        // The callbacks are checked at tap time, so the handlers may be assigned after the tiles
        // are built; while one is unset, a tap does nothing.
        tile->OnTap = [this](int id) {
            if (DoAddProductToCard)
                DoAddProductToCard(id, TDiscountType::dtNone);
        };
        tile->OnMinus = [this](int id) {
            if (DoDeleteProductFromCard)
                DoDeleteProductFromCard(id);
        };
        // Keyed by ticket type id so that UpdateMatrixCells can find the tile for a totals row.
        ListMatrixCells.insert(cell.TicketTypeId, tile);
        fGrid->addWidget(tile, cell.Row, cell.Column);
    }
    // std::lround rounds half away from zero: a row height of 112.5 gives 113 px, and 3 rows give
    // a panel 339 px high. With zero rows the panel is 1 px high.
    const int rowHeightPx = int(std::lround(rowHeight));
    for (int r = 0; r < fRows; ++r)
        fGrid->setRowMinimumHeight(r, rowHeightPx);
    GridPanelMatrix->setFixedHeight(std::max(1, rowHeightPx * fRows));
    // A new category starts scrolled to the top.
    ScrollBoxMatrixShopProducts->verticalScrollBar()->setValue(0);
    setUpdatesEnabled(true);
    // This runs after the panel height is fixed, because the margin depends on that height
    // compared with the viewport.
    ScrollBoxMatrixShopProductsCalcContentBounds();
}

void TframeHorecaRetailMatrixCells::UpdateMatrixCells()
{
    // Each step below can end the update early: a missing data module, a failed open, or an
    // inactive table leaves every tile with its last binding.
    if (!dmHorecaAndRetail)
        return;
    dmHorecaAndRetail->ClearProductFilter();
    MemTable* totals = dmHorecaAndRetail->TableShopTotals;
    totals->Close();
    if (!dmHorecaAndRetail->OpenShopTotals(CategoryId) || !totals->Active())
        return;
    const int id = totals->FieldIndex(QStringLiteral("ticketTypeId"));
    // Totals rows whose id has no tile give nullptr from value() and are skipped. Tiles with no
    // totals row are left as they were.
    for (int r = 0; r < totals->RecordCount(); ++r)
        if (TframeHorecaRetailCell* tile = ListMatrixCells.value(totals->ValueAt(r, id).toInt()))
            tile->Bind(totals->Record(r));
}

void TframeHorecaRetailMatrixCells::ScrollBoxMatrixShopProductsCalcContentBounds()
{
    // Outside horeca mode the margins are never touched.
    if (!uCommon::HorecaMode)
        return;
    // For example, a panel 339 px high in a 500 px viewport gets a margin of 19; a panel 900 px
    // high gets 0. The margin is set only when it changes, so a resize does not trigger another
    // layout pass.
    const bool taller = GridPanelMatrix->height() > ScrollBoxMatrixShopProducts->viewport()->height();
    const int right = taller ? 0 : 19;
    if (ScrollBoxMatrixShopProducts->contentsMargins().right() != right)
        ScrollBoxMatrixShopProducts->setContentsMargins(0, 0, right, 0);
}

void TframeHorecaRetailMatrixCells::resizeEvent(QResizeEvent* event)
{
    // The viewport height changes with the frame, so the margin is checked again.
    TframeBase::resizeEvent(event);
    ScrollBoxMatrixShopProductsCalcContentBounds();
}

TTabItemHorecaRetailMatrixCells::TTabItemHorecaRetailMatrixCells(QWidget* owner) : QWidget(owner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frameHorecaRetailMatrixCells = new TframeHorecaRetailMatrixCells(this);
    layout->addWidget(frameHorecaRetailMatrixCells);
}
