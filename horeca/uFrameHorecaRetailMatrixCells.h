#pragma once
// The product tiles of one shop category: TTabItemHorecaRetailMatrixCells is the category's page in
// the shop's matrix, TframeHorecaRetailMatrixCells its scrolling grid of tiles, each at the row and
// column the server gives the product. Tiles are built once per category and afterwards only rebound.
#include "core/uCommon.h"
#include "ui/uFrameBase.h"

#include <QHash>
#include <functional>

class QGridLayout;
class QScrollArea;
class TframeHorecaRetailCell;

class TframeHorecaRetailMatrixCells : public TframeBase
{
    Q_OBJECT
public:
    explicit TframeHorecaRetailMatrixCells(QWidget* parent = nullptr);

    std::function<void(int ticketTypeId, TDiscountType discountType)> DoAddProductToCard;
    std::function<void(int ticketTypeId)> DoDeleteProductFromCard;
    int CategoryId = 0;
    // The category's tiles by ticket type id; the tiles belong to the grid.
    QHash<int, TframeHorecaRetailCell*> ListMatrixCells;

    // Builds the tiles of the category (products of the matrix: view type 0 or 1) at their places.
    void CreateMatrixCells(int columns, double rowHeight);
    // Binds every tile to the products' current state and their counts in the order.
    void UpdateMatrixCells();
    // Content taller than the view: no right margin (the scroll bar takes it), else 19.
    void ScrollBoxMatrixShopProductsCalcContentBounds();

    QScrollArea* ScrollBoxMatrixShopProducts = nullptr;
    QWidget* GridPanelMatrix = nullptr;
    int RowCount() const { return fRows; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGridLayout* fGrid = nullptr;
    int fRows = 0;
    double fRowHeight = 112;
};

class TTabItemHorecaRetailMatrixCells : public QWidget
{
    Q_OBJECT
public:
    explicit TTabItemHorecaRetailMatrixCells(QWidget* owner = nullptr);
    TframeHorecaRetailMatrixCells* frameHorecaRetailMatrixCells;
};
