#pragma once
// TFrameHorecaRetailRight: the shop's column of actions beside the current order: a copy receipt of
// the order, discounts and revenue markings (damaged, promotion, own use), the table booking and the
// open table bills. The two table dialogs belong to another work area; the main window hands the way
// to open them in through OnShowTables and OnShowChecks.
#include "core/uCommon.h"
#include "ui/uFrameBase.h"

#include <QList>
#include <QPointer>
#include <functional>

class QFrame;
class QKeyEvent;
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

    // The menu's keys that show, in Tab order: the choices, then its close key.
    QList<TTQButton*> MenuKeys() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What a key does while the menu is open; false leaves it to the window (a work area's F-key).
    bool MenuKey(QKeyEvent* key);

    QPointer<QWidget> fFocusBeforeMenu;
    int fKeyDown = 0;   // a key the menu took; its release is the menu's too, also once it has closed
};

extern TFrameHorecaRetailRight* FrameHorecaRetailRight;
