#pragma once
// TFrameHorecaRetailRight: the shop's column of actions beside the current order: a copy receipt of
// the order, discounts and revenue markings (damaged, promotion, own use), the table booking and the
// open table bills. The two table dialogs belong to another work area; the main window hands the way
// to open them in through OnShowTables and OnShowChecks.
#include "core/uCommon.h"
#include "ui/uFrameBase.h"

#include <functional>

class QFrame;
class TElasticPanel;
class TTQButton;
class TTQToolbar;

class TFrameHorecaRetailRight : public TframeBase
{
    Q_OBJECT
public:
    explicit TFrameHorecaRetailRight(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TFrameHorecaRetailRight() override;

    void Bind();
    void Reset();
    void PrintSelectedShopHorecaBon();
    bool HasHorecaProductInCart();
    void CommandRevenueSelection(TRevenueType revenueType, const QString& markText);
    void OpenDiscountPopup();
    void CloseDiscountPopup();
    void ShowDiscountDialog();

    // The table booking dialog without a table chosen, and the open table bills.
    std::function<void()> OnShowTables;
    std::function<void()> OnShowChecks;

    TTQButton* btnPrintCurrentSelectedOrder = nullptr;
    TTQButton* btnShowDiscountComp = nullptr;
    TTQButton* btnOpenChecks = nullptr;
    TTQButton* btnTables = nullptr;
    QFrame* PopupDiscount = nullptr;
    TElasticPanel* LayoutDiscountComp = nullptr;
    TTQToolbar* TQToolbar1 = nullptr;
    TTQButton* btnClose = nullptr;
    TTQButton* btnDiscount = nullptr;
    TTQButton* btnDamaged = nullptr;
    TTQButton* btnPromotion = nullptr;
    TTQButton* btnOwnUse = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

extern TFrameHorecaRetailRight* FrameHorecaRetailRight;
