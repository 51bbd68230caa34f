#pragma once
// TFrameHorecaRetail: the shop tab. The cashier picks products from a matrix of category buttons and
// product tiles or from a searchable grid, chooses the show the revenue is booked on, and scans
// barcodes into the search box. Every pick becomes an order line built by the horeca data module
// and sent to the main window. The frame creates that module and keeps its subscriptions for the
// whole run; they act only while the shop tab is active (uCommon::HorecaMode).
#include "core/uCommon.h"
#include "ui/uFrameBase.h"

#include <QList>
#include <functional>

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class TdmHorecaAndRetail;
class TTabItemHorecaRetailMatrixCells;
class TTQButton;
class TTQGrid;
class TTQToolbar;

class TFrameHorecaRetail : public TframeBase
{
    Q_OBJECT
public:
    static constexpr int ColumnsInMatrix = 5;
    static constexpr float PRODUCT_ROW_HEIGHT = 112.0f;
    static constexpr float CATEGORY_COLUMN_HEIGHT = 60.0f;

    explicit TFrameHorecaRetail(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TFrameHorecaRetail() override;

    void Bind();
    void Reset();
    void AddOrderWhenBarcode();
    void LoadShopProducts();
    void BindGrid();
    void BindMatrix();
    void UpdateMatrixCells();
    void CreateMatrix();
    void DestroyMatrix();
    void CreateProductMatrixForCategory(int categoryId, QToolButton* button);
    void AddProductToCart(int ticketTypeId, TDiscountType discountType);
    void DeleteProductFromCart(int ticketTypeId);
    void SetShopDisplayMode(TShopDisplayMode mode);
    void ClearSearchEdit();
    void SetFocusOnGridSearch();

    TShopDisplayMode ShopDisplayMode() const { return fShopDisplayMode; }
    bool MatrixIsCreated() const { return fMatrixIsCreated; }
    bool LastProductHasUnlimitedSupply() const { return fLastProductHasUnlimitedSupply; }
    // The category tabs in button order.
    QList<TTabItemHorecaRetailMatrixCells*> CategoryTabs() const { return fTabs; }
    TTabItemHorecaRetailMatrixCells* ActiveCategoryTab() const;

    // ---- controls
    TTQToolbar* TQToolbar1 = nullptr;
    TTQButton* btnMatrix = nullptr;
    TTQButton* btnGrid = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cmbShows = nullptr;
    TTQButton* btnShowListRefresh = nullptr;
    TTQToolbar* TQToolbarGrid = nullptr;
    QLineEdit* tbSearchEdit = nullptr;
    TTQButton* btnClearShowSearchEdit = nullptr;
    QStackedWidget* TabControlShop = nullptr;
    QWidget* TabItemMatrix = nullptr;
    QWidget* TabItemGrid = nullptr;
    QWidget* GridPanelMatrixCategories = nullptr;
    QStackedWidget* TabControlMatrix = nullptr;
    TTQGrid* GridList = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void Subscribe();
    void FillShowCombo();
    // The revenue show's drop-down takes the room the bar has left of its refresh key.
    void FitShowsCombo();
    void SelectCategory(QToolButton* button);

    TdmHorecaAndRetail* fDm = nullptr;
    bool fMatrixIsCreated = false;
    TShopDisplayMode fShopDisplayMode = TShopDisplayMode::sdmMatrix;
    int fHotProductId = -1;
    bool fLastProductHasUnlimitedSupply = false;
    bool fFillingShows = false;
    QGridLayout* fCategoryGrid = nullptr;
    QButtonGroup* fCategoryGroup = nullptr;
    QList<QToolButton*> fCategoryButtons;
    QList<TTabItemHorecaRetailMatrixCells*> fTabs;
    std::vector<std::function<void()>> fUnsubscribe;
};

extern TFrameHorecaRetail* FrameHorecaRetail;
