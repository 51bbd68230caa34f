/*
 * Builds the shop's right-hand column of four action buttons and a discount pop-up, a hidden
 * QFrame that moves onto the window when it first opens. Bind shows or hides the buttons by role
 * and member setting, and each button leads to printing, the pop-up, or the OnShowTables and
 * OnShowChecks callbacks. While the pop-up is open, an application-wide event filter routes keys
 * to MenuKey. fKeyDown keeps that filter installed until the key the menu took is released, even
 * after the menu has closed. Printing a copy receipt runs in two async steps: first the receipt
 * text is fetched, then it is sent to the printer, with a QPointer guarding the frame in between.
 */
#include "horeca/uFrameHorecaRetailRight.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uPrtRaw.h"
#include "horeca/uDmHorecaRetail.h"
#include "horeca/uFormHorecaRetailDiscounts.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

// The destructor resets this only when it points at the frame being destroyed, so a pointer to
// another frame stays.
TFrameHorecaRetailRight* FrameHorecaRetailRight = nullptr;

namespace {

// Action buttons are made without keyboard focus. The menu's choices and its close key are
// switched to TabFocus afterwards, because MenuKey moves focus among them.
TTQButton* Button(QWidget* parent, const char* name, const QString& text, TTQButtonType type, const char* style)
{
    auto* b = new TTQButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->SetTQButtonType(type);
    b->setFocusPolicy(Qt::NoFocus);
    TStyles::SetStyleLookup(b, QString::fromLatin1(style));
    return b;
}

bool MemberAllows(const char* field)
{
    // This gives false when there is no dmMain, no current member row, or no such field, so a
    // missing column hides the feature instead of failing.
    return dmMain && HasRow(dmMain->TableMember) && dmMain->TableMember->HasField(QString::fromLatin1(field))
           && dmMain->TableMember->Current().AsBoolean(QString::fromLatin1(field));
}

// The loaded order is a paid one (status 0): only then is there a receipt to copy.
bool PaidOrderLoaded()
{
    // This is also false without dmMain or without a current row in TableOrder.
    return dmMain && HasRow(dmMain->TableOrder) && dmMain->TableOrder->Current().AsInteger(QStringLiteral("Status")) == 0;
}

} // namespace

TFrameHorecaRetailRight::TFrameHorecaRetailRight(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QStringLiteral("FrameHorecaRetailRight"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);
    btnPrintCurrentSelectedOrder = Button(this, "btnPrintCurrentSelectedOrder", QStringLiteral("Kopie bon printen"),
                                          TTQButtonType::tqImageAboveNormal, "_buttonImagestyle");
    TStyles::BindIcon(btnPrintCurrentSelectedOrder, QStringLiteral("print"));
    btnShowDiscountComp = Button(this, "btnShowDiscountComp", QStringLiteral("Korting / comp."),
                                 TTQButtonType::tqImageAboveNormal, "_buttonImagestyle");
    TStyles::BindIcon(btnShowDiscountComp, QStringLiteral("minus"));
    // A click toggles the check state, but OpenDiscountPopup and Reset set it back to unchecked.
    btnShowDiscountComp->setCheckable(true);
    btnOpenChecks = Button(this, "btnOpenChecks", QStringLiteral("Rekeningen"), TTQButtonType::tqImageAboveNormal,
                           "_buttonImagestyle");
    TStyles::BindIcon(btnOpenChecks, QStringLiteral("memo"));
    btnTables = Button(this, "btnTables", QStringLiteral("Tafels"), TTQButtonType::tqImageAboveNormal, "_buttonImagestyle");
    TStyles::BindIcon(btnTables, QStringLiteral("user"));
    for (TTQButton* b : {btnPrintCurrentSelectedOrder, btnShowDiscountComp, btnOpenChecks, btnTables}) {
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(72);
        layout->addWidget(b);
    }
    layout->addStretch(1);

    // The pop-up starts as a child of this frame. OpenDiscountPopup reparents it to the window so
    // it can lie over other panels.
    PopupDiscount = new QFrame(this);
    PopupDiscount->setObjectName(QStringLiteral("PopupDiscount"));
    TStyles::SetStyleLookup(PopupDiscount, QStringLiteral("_panelBackgroundstyle"));
    auto* popupLayout = new QVBoxLayout(PopupDiscount);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    LayoutDiscountComp = new TElasticPanel(PopupDiscount);
    LayoutDiscountComp->setObjectName(QStringLiteral("LayoutDiscountComp"));
    TStyles::SetStyleLookup(LayoutDiscountComp, QStringLiteral("_panelBackgroundstyle"));
    popupLayout->addWidget(LayoutDiscountComp);
    auto* comp = new QVBoxLayout(LayoutDiscountComp);
    comp->setContentsMargins(8, 4, 8, 8);
    comp->setSpacing(6);
    TQToolbar1 = new TTQToolbar(LayoutDiscountComp);
    TQToolbar1->setObjectName(QStringLiteral("TQToolbar1"));
    TQToolbar1->setFixedHeight(40);
    btnClose = Button(TQToolbar1, "btnClose", QString(), TTQButtonType::btToolButtonSmall, "");
    TStyles::BindIcon(btnClose, QStringLiteral("close"));
    TQLayout::SetAlign(btnClose, TAlignLayout::Right);
    // TabFocus is set here, after Button gave NoFocus, so that the close key can take part in the
    // menu's key cycle.
    btnClose->setFocusPolicy(Qt::TabFocus);
    comp->addWidget(TQToolbar1);
    btnDiscount = Button(LayoutDiscountComp, "btnDiscount", QStringLiteral("Korting"), TTQButtonType::tqPlainType, "buttonstyle");
    btnDamaged = Button(LayoutDiscountComp, "btnDamaged", QStringLiteral("Breuk"), TTQButtonType::tqPlainType, "buttonstyle");
    btnPromotion = Button(LayoutDiscountComp, "btnPromotion", QStringLiteral("Promotie"), TTQButtonType::tqPlainType, "buttonstyle");
    btnOwnUse = Button(LayoutDiscountComp, "btnOwnUse", QStringLiteral("Eigen gebruik"), TTQButtonType::tqPlainType, "buttonstyle");
    for (TTQButton* b : {btnDiscount, btnDamaged, btnPromotion, btnOwnUse}) {
        b->setFocusPolicy(Qt::TabFocus);   // the menu is used from the keyboard too
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(48);
        comp->addWidget(b);
    }
    // The width of 260 is kept; Bind and OpenDiscountPopup replace the height with the panel's
    // size hint.
    PopupDiscount->resize(260, 260);
    PopupDiscount->hide();

    connect(btnPrintCurrentSelectedOrder, &QAbstractButton::clicked, this, [this] { PrintSelectedShopHorecaBon(); });
    connect(btnShowDiscountComp, &QAbstractButton::clicked, this, [this] { OpenDiscountPopup(); });
    connect(btnClose, &QAbstractButton::clicked, this, [this] { CloseDiscountPopup(); });
    connect(btnDiscount, &QAbstractButton::clicked, this, [this] { ShowDiscountDialog(); });
    // Each marking sends its own button text as the mark text, so changing a label changes what is
    // sent.
    connect(btnDamaged, &QAbstractButton::clicked, this,
            [this] { CommandRevenueSelection(TRevenueType::rtDamaged, btnDamaged->text()); });
    connect(btnPromotion, &QAbstractButton::clicked, this,
            [this] { CommandRevenueSelection(TRevenueType::rtPromotion, btnPromotion->text()); });
    connect(btnOwnUse, &QAbstractButton::clicked, this,
            [this] { CommandRevenueSelection(TRevenueType::rtOwnUse, btnOwnUse->text()); });
    // The callbacks are checked at click time; when one is unset, the button does nothing.
    connect(btnOpenChecks, &QAbstractButton::clicked, this, [this] {
        if (OnShowChecks)
            OnShowChecks();
    });
    connect(btnTables, &QAbstractButton::clicked, this, [this] {
        if (OnShowTables)
            OnShowTables();
    });
}

TFrameHorecaRetailRight::~TFrameHorecaRetailRight()
{
    if (FrameHorecaRetailRight == this)
        FrameHorecaRetailRight = nullptr;
}

void TFrameHorecaRetailRight::Bind()
{
    btnPrintCurrentSelectedOrder->setEnabled(PaidOrderLoaded());
    // Example: a user who holds only HorecaRetailDamages sees the pop-up button, and inside it
    // Breuk, Promotie and Eigen gebruik, but no Korting.
    const bool mayDiscount = dmMain && dmMain->IsInRole(TRolls::SecurityUserCanAddDiscountsInTillora);
    const bool mayMark = dmMain && dmMain->IsInRole(TRolls::HorecaRetailDamages);
    btnShowDiscountComp->setVisible(mayDiscount || mayMark);
    btnDiscount->setVisible(mayDiscount);
    btnDamaged->setVisible(mayMark);
    btnPromotion->setVisible(mayMark);
    btnOwnUse->setVisible(mayMark);
    // The table button and the checks button follow the same member setting.
    const bool tables = MemberAllows("AllowTableBookingInHoreca");
    btnTables->setVisible(tables);
    btnOpenChecks->setVisible(tables);
    // The pop-up fits the buttons that show.
    PopupDiscount->resize(PopupDiscount->width(), LayoutDiscountComp->sizeHint().height());
}

void TFrameHorecaRetailRight::Reset()
{
    btnShowDiscountComp->setChecked(false);
    CloseDiscountPopup();
}

void TFrameHorecaRetailRight::OpenDiscountPopup()
{
    // This undoes the toggle the click just made on the checkable button.
    btnShowDiscountComp->setChecked(false);
    // Over the window, left of the panel, level with the button.
    QWidget* host = window();
    // Qt hides a widget whose parent changes, so after a first reparent wasOpen reads false.
    if (PopupDiscount->parentWidget() != host)
        PopupDiscount->setParent(host);
    PopupDiscount->resize(PopupDiscount->width(), LayoutDiscountComp->sizeHint().height());
    const QPoint at = btnShowDiscountComp->mapTo(host, QPoint(0, 0));
    // The left edge is the button's x minus the pop-up width minus 4, clamped at 0. A button at x
    // 1000 with width 260 puts the pop-up at 736; a button at x 200 puts it at 0.
    PopupDiscount->move(std::max(0, at.x() - PopupDiscount->width() - 4), std::max(0, at.y()));
    PopupDiscount->raise();
    const bool wasOpen = PopupDiscount->isVisible();
    PopupDiscount->show();
    // The menu lies over the window, not in a dialog: its keys reach it through the application,
    // ahead of the window's own key handling (which would send them to the shop's barcode box).
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    // The keyboard goes to the menu's first key, and back where it was when the menu closes.
    if (!wasOpen)
        fFocusBeforeMenu = QApplication::focusWidget();
    const QList<TTQButton*> keys = MenuKeys();
    if (!keys.isEmpty())
        keys.first()->setFocus(Qt::TabFocusReason);
}

void TFrameHorecaRetailRight::CloseDiscountPopup()
{
    // While fKeyDown is set, the filter stays so that it can swallow that key's release;
    // eventFilter removes the filter then. For example, Escape sets fKeyDown, MenuKey closes the
    // menu, and the release is still taken.
    if (fKeyDown == 0)
        qApp->removeEventFilter(this);
    // This is read before the hide, which moves focus. Focus goes back only when it was inside the
    // menu, so a click elsewhere keeps its own focus.
    const bool hadFocus = PopupDiscount->isAncestorOf(QApplication::focusWidget());
    PopupDiscount->hide();
    if (hadFocus && fFocusBeforeMenu && fFocusBeforeMenu->isVisible())
        fFocusBeforeMenu->setFocus(Qt::OtherFocusReason);
    fFocusBeforeMenu = nullptr;
}

// isHidden tests only the button's own hide state, so the list is right even while the pop-up
// itself is not shown.
QList<TTQButton*> TFrameHorecaRetailRight::MenuKeys() const
{
    QList<TTQButton*> keys;
    for (TTQButton* b : {btnDiscount, btnDamaged, btnPromotion, btnOwnUse, btnClose})
        if (!b->isHidden() && b->isEnabled())
            keys << b;
    return keys;
}

bool TFrameHorecaRetailRight::MenuKey(QKeyEvent* key)
{
    const QList<TTQButton*> keys = MenuKeys();
    // at is -1 when the focus widget is not one of the listed keys.
    const int at = keys.indexOf(qobject_cast<TTQButton*>(QApplication::focusWidget()));
    switch (key->key()) {
    case Qt::Key_Escape:
        CloseDiscountPopup();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Down:
    case Qt::Key_Up: {
        if (keys.isEmpty())
            return true;
        // Shift+Tab may arrive either as Backtab or as Tab with Shift, and both count as moving
        // back.
        const bool back = key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Up
                          || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        // With 5 keys, going forward from 4 gives (4+1+5)%5 = 0, and going back from 0 gives
        // (0-1+5)%5 = 4. Adding the size keeps the operand non-negative. With no key focused,
        // forward starts at the first key and back at the last.
        const int next = at < 0 ? (back ? int(keys.size()) - 1 : 0) : (at + (back ? -1 : 1) + int(keys.size())) % int(keys.size());
        keys[next]->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Auto-repeat is ignored so that holding Enter clicks only once; with no menu key focused,
        // nothing is clicked.
        if (!key->isAutoRepeat() && at >= 0)
            keys[at]->click();
        return true;
    default:
        // A work area's F-key still changes the work area (which closes the menu); every other key is
        // the menu's, so nothing typed lands in the barcode box behind it.
        return !(key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F12);
    }
}

bool TFrameHorecaRetailRight::eventFilter(QObject* watched, QEvent* event)
{
    // The release of the key the menu took is swallowed once, whatever widget it targets. If the
    // menu closed in the meantime, the filter removes itself here.
    if (event->type() == QEvent::KeyRelease && fKeyDown != 0 && static_cast<QKeyEvent*>(event)->key() == fKeyDown
        && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        fKeyDown = 0;
        if (!PopupDiscount->isVisible())
            qApp->removeEventFilter(this);
        return true;
    }
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride
                     || event->type() == QEvent::KeyRelease;
    if (key && PopupDiscount->isVisible() && watched->isWidgetType()) {
        // Only a key aimed at the menu's own window; a dialog open over it (the discounts, a message)
        // keeps its Escape.
        auto* target = static_cast<QWidget*>(watched);
        QWidget* host = PopupDiscount->parentWidget();
        bool inDialog = false;
        // Any TFormBase between the target and the host marks the key as belonging to a dialog. A
        // target outside the host climbs to its top level and then fails the test below.
        for (QWidget* p = target; p && p != host; p = p->parentWidget())
            inDialog = inDialog || qobject_cast<TFormBase*>(p);
        if (host && (target == host || host->isAncestorOf(target)) && !inDialog) {
            auto* k = static_cast<QKeyEvent*>(event);
            const bool fKey = k->key() >= Qt::Key_F1 && k->key() <= Qt::Key_F12;
            // F-keys pass through on press too, so fKeyDown is never set for them.
            if (fKey)
                return false;
            if (event->type() == QEvent::ShortcutOverride) {
                k->accept();   // no shortcut of the window fires: the press comes to the menu
                return true;
            }
            if (event->type() != QEvent::KeyPress)
                return true;   // a release of a key the menu did not take stays out of the window
            // This is set before MenuKey runs, so a key that closes the menu still has its release
            // taken.
            fKeyDown = k->key();
            return MenuKey(k);
        }
    }
    return TframeBase::eventFilter(watched, event);
}

void TFrameHorecaRetailRight::hideEvent(QHideEvent* event)
{
    // The menu goes with the shop: a change of work area (F9 to the history) leaves nothing of it on top.
    if (!event->spontaneous())
        CloseDiscountPopup();
    TframeBase::hideEvent(event);
}

bool TFrameHorecaRetailRight::HasHorecaProductInCart()
{
    if (dmHorecaAndRetail && dmHorecaAndRetail->HasHorecaProductsInOrder())
        return true;
    // The message needs an owner form; the answer is false either way.
    if (TFormBase* form = GetOwnerForm())
        form->ShowSimpleMessage(QStringLiteral("Sla eerst product(en) aan."));
    return false;
}

void TFrameHorecaRetailRight::CommandRevenueSelection(TRevenueType revenueType, const QString& markText)
{
    if (!HasHorecaProductInCart())
        return;
    // The marking goes out on the message bus before the menu closes.
    TMsg::Send(TRevenueTypeSelectTypeMessage{revenueType, markText});
    CloseDiscountPopup();
}

void TFrameHorecaRetailRight::ShowDiscountDialog()
{
    if (!HasHorecaProductInCart())
        return;
    TFormBase* form = GetOwnerForm();
    // With an owner form, the dialog is that form's child form; without one, a new dialog is made
    // on the window. The pop-up stays open here.
    auto* dialog = form ? TFormBase::ChildForm<TFormDiscounts>(form) : new TFormDiscounts(window());
    FormDiscounts = dialog;
    dialog->setWindowTitle(QStringLiteral("Kies uw korting"));
    dialog->show();
}

void TFrameHorecaRetailRight::PrintSelectedShopHorecaBon()
{
    if (!PaidOrderLoaded()) {
        Helpers::PushStandardNotification(QStringLiteral("Niet mogelijk met deze transactie."), TNotificationType::Warning);
        return;
    }
    // All of the order's items are selected before the receipt text is fetched.
    dmMain->OrderSelectAllItems(true, 0);
    const int orderId = dmMain->TableOrder->Current().AsInteger(QStringLiteral("Id"));
    // self turns null if the frame is deleted before a callback runs. It is used only on the
    // print-error path; the notifications do not need the frame.
    QPointer<TFrameHorecaRetailRight> self(this);
    dmHorecaAndRetail->GetHorecaRetailPrint(orderId, [self, orderId](const QString& error, const QString& text) {
        if (!error.isEmpty()) {
            Helpers::PushStandardNotification(error, TNotificationType::Error);
            return;
        }
        if (text.isEmpty()) {
            Helpers::PushStandardNotification(QStringLiteral("Geen bon gevonden."), TNotificationType::Error);
            return;
        }
        // Without active settings, an empty printer name is passed on.
        const QString printer = dmHelper && dmHelper->TableSettings.Active()
                                    ? dmHelper->TableSettings.FieldByName(QStringLiteral("PrinterHorecaName")).AsString()
                                    : QString();
        // Always as a horeca receipt printer (type 5), off the window's thread.
        Helpers::SendStringToPrinterInOneAsync(printer, text, orderId, 5, [self](const Helpers::TRawPrintResult& r) {
            if (r.Ok) {
                Helpers::PushStandardNotification(QStringLiteral("Klaar met printen van bon."),
                                                  TNotificationType::Information);
            } else if (self) {
                // A print error reaches the user as a message only while the frame and its owner
                // form still exist.
                if (TFormBase* form = self->GetOwnerForm())
                    form->ShowTextMessage(r.ErrorText, QStringLiteral("Print fout."), true, true, true, {}, {}, QString());
            }
        });
    });
}
