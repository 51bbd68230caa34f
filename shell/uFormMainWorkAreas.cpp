// The main window's work areas as the cashier moves between them: the tab change, the F-keys and the
// keys typed anywhere in the window (search box, the shop's barcode box, the ticket counter), the sale
// page's arrangement with the cart's splitter, the current-show label, and the order-state rules that
// show, hide and preset the order, payment and option controls by the sales mode of the loaded order.
#include "shell/uFormMain.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormDialogBase.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>
#include <vector>

namespace {

bool HasCurrentRow(const MemTable* table)
{
    return table && table->Active() && !table->IsEmpty();
}

QVariant Setting(const char* field)
{
    if (!dmHelper || !HasCurrentRow(&dmHelper->TableSettings))
        return {};
    return dmHelper->TableSettings.FieldByName(QLatin1String(field)).Value();
}

// The window's key preview: sees every key press sent to a control of the window before the control.
class TKeyPreview : public QObject
{
public:
    explicit TKeyPreview(TfrmMain* form) : QObject(form), fForm(form) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        return fForm->PreviewKeyPress(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
    }

private:
    TfrmMain* fForm;
};

// Drags the cart's left edge; the width is clamped and stored when the mouse is let go.
class TSplitterDrag : public QObject
{
public:
    // `range` gives the cart's least and widest width when the drag starts; the cart stays inside it
    // while the mouse moves.
    TSplitterDrag(QFrame* splitter, QWidget* cart, std::function<void()> pressed, std::function<void()> released,
                  std::function<std::pair<int, int>()> range)
        : QObject(splitter), fCart(cart), fPressed(std::move(pressed)), fReleased(std::move(released)), fRange(std::move(range))
    {
        splitter->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            fDragging = me->button() == Qt::LeftButton;
            fStartX = me->globalPosition().x();
            fStartWidth = fCart->width();
            if (fDragging) {
                fPressed();
                fLimits = fRange();
            }
            return fDragging;
        }
        case QEvent::MouseMove:
            if (fDragging) {
                const double dx = static_cast<QMouseEvent*>(event)->globalPosition().x() - fStartX;
                const int wanted = int(std::lround(fStartWidth - dx));
                fCart->resize(qMax(0, qMax(fLimits.first, qMin(wanted, fLimits.second))), fCart->height());
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (fDragging) {
                fDragging = false;
                fReleased();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    QWidget* fCart;
    std::function<void()> fPressed;
    std::function<void()> fReleased;
    std::function<std::pair<int, int>()> fRange;
    std::pair<int, int> fLimits{0, 0};
    bool fDragging = false;
    double fStartX = 0;
    int fStartWidth = 0;
};

// A control that takes typed text itself (an edit box, a spin box, an editable list).
bool TakesTypedText(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return !e->isReadOnly();
    if (auto* e = qobject_cast<const QAbstractSpinBox*>(w))
        return !e->isReadOnly();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->isEditable();
    return false;
}

// ---- the order-state rules, one row per group of sales modes

enum class TPrintRule : unsigned char { Hidden, Pressed, ByPaymentType };
enum class TLines : unsigned char { None, Collect, CollectReservation, BookedBack, Collected };

struct TModeRules
{
    std::vector<TTilloraMode> Modes;
    bool DetailActionsEnabled;
    bool TicketTypeDeleteButtons;
    TPrintRule Print;
    bool Email;
    bool Address;
    bool Test;
    bool Commit;
    bool TakePartial;
    bool DeleteItems;
    bool BookBack;
    bool TicketTypeAndCapacityViews;
    bool AmountAndPaymentTypes;
    bool SelectAllLines;
    TLines Lines;
};

using M = TTilloraMode;
const TModeRules kModeRules[] = {
    // modes                            act    del    print                     mail   addr   test   commit take   delete back   views  pay    select lines
    {{M::VerkopenNormaal},              false, true,  TPrintRule::Pressed,       true,  false, true,  true,  false, true,  false, true,  true,  true,  TLines::None},
    {{M::VerkopenOpNaam},               false, true,  TPrintRule::ByPaymentType, true,  true,  true,  true,  false, true,  false, true,  true,  true,  TLines::None},
    {{M::Afhalen, M::IsTeruggeboektAndNietAfgehaald},
                                        true,  false, TPrintRule::Pressed,       true,  true,  false, false, true,  false, true,  false, true,  true,  TLines::Collect},
    {{M::AfhalenReservering},           true,  false, TPrintRule::Pressed,       true,  true,  false, true,  false, false, true,  true,  true,  true,  TLines::CollectReservation},
    {{M::TerugboekenBM, M::TerugboekenReservering, M::IsTeruggeboekt},
                                        true,  false, TPrintRule::Hidden,        false, false, false, false, false, false, false, false, false, false, TLines::BookedBack},
    {{M::Afgehaald},                    true,  false, TPrintRule::Hidden,        false, false, false, false, false, false, true,  false, false, false, TLines::Collected},
};

const TModeRules* RulesOf(TTilloraMode mode)
{
    for (const TModeRules& r : kModeRules)
        for (TTilloraMode m : r.Modes)
            if (m == mode)
                return &r;
    return nullptr;
}

// One of three texts: both counts above 0, else the first only, else the second only.
void Choose(QStringList& lines, int tickets, int products, const char* both, const char* ticketsOnly,
            const char* productsOnly)
{
    if (tickets > 0 && products > 0)
        lines << QString::fromUtf8(both);
    else if (tickets > 0)
        lines << QString::fromUtf8(ticketsOnly);
    else if (products > 0)
        lines << QString::fromUtf8(productsOnly);
}

void BookedBackLine(QStringList& lines)
{
    Choose(lines, uCommon::CurrentOrderBookedBackedTicketCount, uCommon::CurrentOrderBookedBackedProductCount,
           "Er zijn ook teruggeboekte kaarten en producten.", "Er zijn ook teruggeboekte kaarten.",
           "Er zijn ook teruggeboekte producten.");
}

void ToCollectLine(QStringList& lines)
{
    Choose(lines, uCommon::CurrentOrderTicketNotTakenCount, uCommon::CurrentOrderProductNotTakenCount,
           "Af te halen kaarten en producten.", "Af te halen kaarten.", "Af te halen producten.");
}

} // namespace

// ---------------------------------------------------------------- wiring

void TfrmMain::WireWorkAreas()
{
    new TKeyPreview(this);

    // The cart's splitter sits left of the cart (the cart is the first of the right-aligned row).
    SplitterRight = new QFrame(TabItemRightTickets);
    SplitterRight->setObjectName(QStringLiteral("SplitterRight"));
    SplitterRight->setCursor(Qt::SplitHCursor);
    SplitterRight->resize(5, SplitterRight->height());
    TQLayout::SetAlign(SplitterRight, TAlignLayout::Right);
    new TSplitterDrag(SplitterRight, LayoutCart, [this] { fCartDragging = true; },
                      [this] {
                          fCartDragging = false;
                          SplitterRightMouseUp();
                      },
                      [this] { return CartDragRange(); });

    for (TTQButton* b : {btnEmailDutch, btnEmailEnglish, btnEmailGerman, btnEmailFrench, btnEmailSpanish})
        connect(b, &QAbstractButton::clicked, this, [this, b] { btnEmailDutchClick(b); });
    connect(btnClearTopSearch, &QToolButton::clicked, this, [this] { tbSearch->setFocus(Qt::OtherFocusReason); });

    // Return in the search box starts the search when the key comes up.
    class TSearchKeys : public QObject
    {
    public:
        explicit TSearchKeys(TfrmMain* form) : QObject(form), fForm(form) { form->tbSearch->installEventFilter(this); }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::KeyRelease) {
                auto* ke = static_cast<QKeyEvent*>(event);
                if (!ke->isAutoRepeat()) {
                    int key = KeyCodeOf(ke);
                    QChar keyChar = ke->text().isEmpty() ? QChar() : ke->text().at(0);
                    fForm->tbEditSearchKeyUp(watched, key, keyChar, ke->modifiers());
                }
            }
            return false;
        }

    private:
        TfrmMain* fForm;
    };
    new TSearchKeys(this);
}

// ---------------------------------------------------------------- tabs

bool TfrmMain::CurrentTabIsProgramTab() const
{
    return fLastProgramTab && ActiveLeftTab() == fLastProgramTab;
}

void TfrmMain::TabControlMainLeftChange()
{
    if (!dmMain->UserIsLoggedOn)
        return;
    const bool wasShop = uCommon::HorecaMode;
    uCommon::HorecaMode = false;
    FrameVisitor->CloseCamera(false);
    QWidget* tab = ActiveLeftTab();
    // The pick-up tab and the room map load on every switch to them: they are current from here on.
    if (tab == TabItemCollectors || tab == TabItemRoommap)
        fStalePlacesTabs.remove(tab);
    if (tab == TabItemHistory) {
        frameOrderHistory->Init();
    } else if (tab == TabItemCollectors) {
        frameCollecting->GetOrderDetailsForShow();
    } else if (tab == TabItemVisitor) {
        FrameVisitor->Bind();
    } else if (tab == TabItemProducts) {
        FrameProducts->Start();
    } else if (tab == TabItemList) {
        fLastProgramTab = TabItemList;
        LoadShows(false, true);
    } else if (tab == TabItemMatrix || tab == TabItemSchedule) {
        // One day view serves both tabs: it moves to the one activated.
        fLastProgramTab = tab;
        if (frameShowPerOneDay) {
            auto move = [this, tab] {
                QWidget* view = frameShowPerOneDay->Widget();
                view->setParent(tab);
                TQLayout::SetAlign(view, TAlignLayout::Client);
                view->show();
            };
            try {
                move();
            } catch (...) {
                try {
                    move();
                } catch (...) {
                }
            }
        }
        LoadShows(false, true);
    } else if (tab == TabItemRoommap) {
        DoLoadSeatMap();
    } else if (tab == TabItemHorecaRetail) {
        uCommon::HorecaMode = true;
        SetShowTitle(false);
        fLastProgramTab = TabItemHorecaRetail;
        if (FrameHorecaRetail)
            FrameHorecaRetail->Bind();
        ShowRightStartTab();
        if (FrameHorecaRetailRight)
            FrameHorecaRetailRight->Bind();
    }

    // Leaving the shop: the bar's default show gives way to the show sold before the shop took over.
    if (!uCommon::HorecaMode && wasShop && tab != TabItemProducts
        && uCommon::CurrentShowId == MemberInt("BarRegisterDefaultShowId"))
        uCommon::CurrentShowId = fLastTicketShowId != 0 ? fLastTicketShowId : 0;
    // The shop cleared the header; back at the show sold before it, the header names that show again.
    if (!uCommon::HorecaMode && wasShop && tab != TabItemProducts && uCommon::CurrentShowId != 0
        && uCommon::CurrentShowId == fLastTicketShowId)
        SetShowTitle(true);
    // No show to sell and no order on the till: the start page, not a sale page without a show,
    // whichever work area the cashier came from (the products sell without a show).
    if (!uCommon::HorecaMode && tab != TabItemProducts && uCommon::CurrentShowId == 0 && dmMain->TableOrderId() <= 0
        && !HasRow(dmMain->TableOrderDetails) && !HasRow(dmMain->tblHorecaTablesInOrder))
        ShowRightStartTab();

    // A reset between customers (after a paid shop sale, for one) keeps the show but drops its status:
    // its sale page (capacities, ticket keys) and the room map need it back, the status first and then
    // the map of that show. Back from the shop it is the show sold before it.
    if (!uCommon::HorecaMode && tab != TabItemProducts && uCommon::CurrentShowId != 0 && !ShowStatusStands()) {
        QPointer<TfrmMain> self(this);
        const bool isTicket = fLastStatusWasTicket || uCommon::CurrentShowId == fLastTicketShowId;
        LoadShowStatus(isTicket, [self] {
            if (self && self->ActiveLeftTab() == self->TabItemRoommap && self->frameRoommap)
                self->DoLoadSeatMap();
        });
    }

    SetupAlignments();
    SetGuiElementsVisibility(true);
}

// ---------------------------------------------------------------- keys

int TfrmMain::KeyCodeOf(const QKeyEvent* event)
{
    const int k = event->key();
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return 112 + (k - Qt::Key_F1);
    if (k == Qt::Key_Return || k == Qt::Key_Enter)
        return 13;
    if (event->modifiers().testFlag(Qt::KeypadModifier)) {
        if (k == Qt::Key_Plus)
            return 107;
        if (k == Qt::Key_Minus)
            return 109;
    }
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return k;   // as their upper-case character
    return 0;
}

bool TfrmMain::PreviewKeyPress(QWidget* receiver, QKeyEvent* event)
{
    // Only keys aimed at this window's own controls, and only once: on their way up from the focused
    // control to its parents they are not looked at again.
    if (receiver != this && !isAncestorOf(receiver))
        return false;
    if (QWidget* focus = QApplication::focusWidget(); focus && focus != receiver && receiver->isAncestorOf(focus))
        return false;
    // Keys typed in a dialog open over the window stay in that dialog; masks take every key, the
    // login mask too (nothing is searched or switched while nobody is logged in).
    if (OpenChildDialog() || BusyMaskVisible() || !Mask->isHidden() || !LoginMask->isHidden())
        return false;
    for (QWidget* p = receiver; p && p != this; p = p->parentWidget())
        if (qobject_cast<TFormBase*>(p))
            return false;

    int key = KeyCodeOf(event);
    QChar keyChar = event->text().isEmpty() ? QChar() : event->text().at(0);
    const QString textBefore = tbSearch->text();
    QWidget* const focusBefore = QApplication::focusWidget();
    QLineEdit* const shopBox = FrameHorecaRetail ? FrameHorecaRetail->SearchEdit() : nullptr;
    const QString shopBefore = shopBox ? shopBox->text() : QString();
    FormKeyDown(receiver, key, keyChar, event->modifiers());
    // A key that moved the focus or filled a box has been used here; the control it was aimed at
    // does not get it as well.
    return QApplication::focusWidget() != focusBefore || tbSearch->text() != textBefore
           || (shopBox && shopBox->text() != shopBefore);
}

void TfrmMain::FormKeyDown(QWidget* sender, int& key, QChar& keyChar, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(sender);
    Q_UNUSED(shift);
    switch (key) {
    case 114: SafeTabChange(TabItemMatrix); return;
    case 115: SafeTabChange(TabItemList); return;
    case 116: SafeTabChange(TabItemRoommap); return;
    case 117: SafeTabChange(TabItemProducts); return;
    case 118: SafeTabChange(TabItemCollectors); return;
    case 119: SafeTabChange(TabItemVisitor); return;
    case 120: SafeTabChange(TabItemHistory); return;
    case 121:
        SafeTabChange(TabItemSchedule);
        HideBusyMask();
        return;
    case 122: SafeTabChange(TabItemHorecaRetail); return;
    case 123: btnMenuZKPlugInScanClick(); return;
    default: break;
    }

    // On the shop tab every other key goes to the shop's barcode box.
    if (MemberFlag("HasBarRegisterModule") && FrameHorecaRetail && ActiveLeftTab() == TabItemHorecaRetail) {
        QLineEdit* box = FrameHorecaRetail->SearchEdit();
        if (box && !box->hasFocus()) {
            box->setFocus(Qt::OtherFocusReason);
            const QString typed = keyChar.isPrint() ? QString(keyChar) : QString();
            box->setText((box->text() + typed).trimmed());
            box->deselect();
            // The caret after what is in the box, so the next keys of a scan follow on.
            box->setCursorPosition(box->text().size());
        }
        if (key == 13)
            FrameHorecaRetail->AddOrderWhenBarcode();
        return;
    }

    if (key == 107) {
        FrameTicketTypes->AddAmountTickets(1);
        return;
    }
    if (key == 109) {
        FrameTicketTypes->AddAmountTickets(-1);
        return;
    }

    if (keyChar.isLetterOrNumber()) {
        QWidget* focused = QApplication::focusWidget();
        const QString name = focused ? focused->objectName().toLower() : QString();
        if (name.startsWith(QLatin1String("tbsearch")) || name.startsWith(QLatin1String("tbfilter")))
            return;
        // Text typed into another edit box (a visitor's name, a note) stays there.
        if (focused && focused != tbSearch && TakesTypedText(focused))
            return;
        tbSearch->setText(QString(keyChar));
        tbSearch->setFocus(Qt::OtherFocusReason);
        tbSearch->deselect();
        tbSearch->setCursorPosition(1);
    }
}

void TfrmMain::btnMenuZKPlugInScanClick()
{
    MenuMainMultiView->hide();
    IfrmScanning* dialog = TWorkAreaFactory::Current().FrmScanning(this);
    if (dialog)
        dialog->Dialog()->show();
}

// ---------------------------------------------------------------- sale page

void TfrmMain::SetupAlignments()
{
    setUpdatesEnabled(false);
    if (uCommon::HorecaMode) {
        // The cart fills the page beside the shop's column of actions.
        TQLayout::SetAlign(LayoutCart, TAlignLayout::Client);
        TQLayout::SetAlign(LayoutHorecaRight, TAlignLayout::Left);
        LayoutHorecaRight->resize(140, LayoutHorecaRight->height());
        LayoutHorecaRight->show();
        LayoutTicketTypeAndPayments->hide();
        SplitterRight->hide();
        btnSwitchCapviewMode->hide();
    } else {
        LayoutHorecaRight->hide();
        LayoutTicketTypeAndPayments->show();
        SplitterRight->show();
        SetCapacityViewSize();
        SetSplitterSizes();
        btnSwitchCapviewMode->show();
    }
    setUpdatesEnabled(true);
    TQLayout::ArrangeChildren(TabItemRightTickets);
}

void TfrmMain::SaveAndSetCapacityViewSize()
{
    if (dmHelper && HasCurrentRow(&dmHelper->TableSettings)) {
        MemTable& settings = dmHelper->TableSettings;
        const bool maximized = settings.FieldByName(QStringLiteral("CapacityViewMaximized")).AsBoolean();
        settings.Edit();
        settings.FieldByName(QStringLiteral("CapacityViewMaximized")).SetAsBoolean(!maximized);
        dmHelper->SaveSettings();
    }
    SetCapacityViewSize();
}

std::pair<int, int> TfrmMain::CartDragRange() const
{
    // At least 200; at most what leaves the ticket types 150 beside it, and never so wide that a
    // ticket key beside it loses its price or the start of its name (the keys' room follows the
    // column one for one, so the widest is known when the drag starts).
    constexpr int kLeastCart = 200;
    int widest = TabControlMainRight->width() - 150;
    if (FrameTicketTypes && !LayoutTicketTypeAndPayments->isHidden())
        if (const std::optional<int> grow = FrameTicketTypes->ShortOfLeastKeys())
            widest = qMin(widest, LayoutCart->width() - *grow);
    return {kLeastCart, qMax(kLeastCart, widest)};
}

void TfrmMain::SplitterRightMouseUp()
{
    const auto [least, widest] = CartDragRange();
    const int width = qMax(least, qMin(LayoutCart->width(), widest));
    LayoutCart->resize(width, LayoutCart->height());
    if (dmHelper && HasCurrentRow(&dmHelper->TableSettings)) {
        MemTable& settings = dmHelper->TableSettings;
        settings.Edit();
        settings.FieldByName(QStringLiteral("SplitterSummarySize")).SetAsInteger(width);
        dmHelper->SaveSettings();
    }
}

void TfrmMain::SetShowTitle(bool isShow)
{
    btnInfo->hide();
    TStyles::SetStyleLookup(lblCurrentShow, QStringLiteral("listboxheaderlabel"));
    if (uCommon::HorecaMode) {
        lblCurrentShow->clear();
        return;
    }
    if (!isShow) {
        lblCurrentShow->setText(uCommon::CurrentProductTitle);
        return;
    }
    btnInfo->show();
    lblCurrentShow->setText(Helpers::ShowMomentText(uCommon::CurrentShowStart)
                            + QStringLiteral(" | ") + uCommon::CurrentShowTitle + QStringLiteral(" | ")
                            + uCommon::CurrentShowLocation);
    if (uCommon::CurrentShowId > 0 && uCommon::CurrentShowStart.isValid() && uCommon::CurrentShowStart < TClock::Now())
        TStyles::SetStyleLookup(lblCurrentShow, QStringLiteral("_labelSignalStyle"));
}

// ---------------------------------------------------------------- order-state rules

QStringList TfrmMain::OrderStatusLines(TTilloraMode mode, int orderStatus, bool orderIsPayed, bool rebookPayment,
                                       int ticketsAlreadyTaken)
{
    using namespace uCommon;
    QStringList lines;
    const TModeRules* rules = RulesOf(mode);
    switch (rules ? rules->Lines : TLines::None) {
    case TLines::None:
        break;
    case TLines::Collect:
        ToCollectLine(lines);
        if (orderStatus != 0 && !orderIsPayed)
            lines << QStringLiteral("Nog niet betaald.");
        else if (orderStatus == 0 || (orderIsPayed && orderStatus != 1))
            lines << QStringLiteral("Zijn al betaald.");
        else if (orderStatus == 1)
            lines << QStringLiteral(" Zijn gemachtigd.");
        if (mode == TTilloraMode::IsTeruggeboektAndNietAfgehaald)
            BookedBackLine(lines);
        if (ticketsAlreadyTaken > 0)
            Choose(lines, CurrentOrderTicketTakenCount, CurrentOrderProductTakenCount,
                   "Er zijn ook afgehaalde kaarten en producten.", "Er zijn ook afgehaalde kaarten.",
                   "Er zijn ook afgehaalde producten.");
        if (CurrentOrderWasRebookedBackProductCount > 0)
            lines << QStringLiteral("Producten zijn omgeboekt.");
        if (CurrentOrderWasRebookedBackTicketCount > 0)
            lines << QStringLiteral("Kaarten zijn omgeboekt.");
        if (rebookPayment)
            lines << QStringLiteral("Dit is een omboek transactie.");
        break;
    case TLines::CollectReservation:
        ToCollectLine(lines);
        lines << QStringLiteral("Nog niet betaald.");
        break;
    case TLines::BookedBack:
        if (mode == TTilloraMode::IsTeruggeboekt) {
            lines << QStringLiteral("Deze transactie is teruggeboekt.");
            break;
        }
        Choose(lines, CurrentOrderWasBookedBackTicketCount, CurrentOrderWasBookedBackProductCount,
               "Deze kaarten en producten zijn terugboekingen.", "Deze kaarten zijn terugboekingen.",
               "Deze producten zijn terugboekingen.");
        if (rebookPayment)
            lines << QStringLiteral("Teruggeboekt als onderdeel van een omboeking.");
        break;
    case TLines::Collected:
        Choose(lines, CurrentOrderTicketTakenCount, CurrentOrderProductTakenCount,
               "Deze kaarten en producten zijn afgehaald.", "Deze kaarten zijn afgehaald.",
               "Deze producten zijn afgehaald.");
        BookedBackLine(lines);
        break;
    }
    return lines;
}

void TfrmMain::SetGuiElementsVisibility(bool selectLines)
{
    if (!dmMain->UserIsLoggedOn)
        return;
    const TTilloraMode mode = dmMain->CurrentTilloraMode;
    FrameTicketTypes->HasDeleteButton = false;
    btnOrderDetailActions->setEnabled(true);

    QString orderNr;
    QStringList lines;
    if (const TModeRules* r = RulesOf(mode)) {
        btnOrderDetailActions->setEnabled(r->DetailActionsEnabled);
        FrameTicketTypes->HasDeleteButton = r->TicketTypeDeleteButtons;
        switch (r->Print) {
        case TPrintRule::Hidden: SetCheckboxPrint(false, false); break;
        case TPrintRule::Pressed: SetCheckboxPrint(true, true); break;
        case TPrintRule::ByPaymentType: {
            const int payment = dmMain->HotPaymentTypeId();
            if (payment == uCommon::RESERVATION_ID)
                SetCheckboxPrint(false, false);
            else if (payment == uCommon::INVOICE_ID)
                SetCheckboxPrint(true, false);
            else
                SetCheckboxPrint(true, true);
            break;
        }
        }
        SetCheckBoxEmail(r->Email);
        SetCheckboxPrintAddressVisiblity(r->Address);
        SetVisibilityTestPrintControlDependingOnAccountRol(TRolls::TestkaartjeUitprinten, r->Test);
        btnCommitOrder->setVisible(r->Commit);
        btnDoTakePartialOrder->setVisible(r->TakePartial);
        btnDeleteOrderItems->setVisible(r->DeleteItems);
        btnBookBackOrderItems->setVisible(r->BookBack);
        SetTicketTypeViewCapacityViewOrderButtonsVisibility(r->TicketTypeAndCapacityViews);
        SetOrderAmountPaymenttypeVisibility(r->AmountAndPaymentTypes);
        if (selectLines)
            dmMain->OrderSelectAllItems(r->SelectAllLines, 0);
        if (r->Lines != TLines::None) {
            orderNr = QString::number(dmMain->TableOrderId());
            // The order's own paid flag: an authorised order (status 1) is paid as well.
            const bool isPayed = HasCurrentRow(dmMain->TableOrder)
                                 && dmMain->TableOrder->Current().AsBoolean(QStringLiteral("IsPayed"));
            lines = OrderStatusLines(mode, dmMain->OrderStatus(), isPayed,
                                     dmMain->OrderHasRebookPaymenttype(), dmMain->CurrentCountTicketsAlreadyTaken);
        }
    }
    // An order the back end holds whose state could not be read says so, whatever its mode shows.
    if (dmMain->OrderStateNotKnown()) {
        orderNr = QString::number(dmMain->TableOrderId());
        lines.prepend(QStringLiteral("Stand niet bekend: controleer in Zelkora of deze bestelling al is betaald."));
    }
    SetOrderStatusText(Helpers::ConcatMultipleTextsToOne(lines), orderNr);

    LayoutOptionButtons->setVisible(!cbPrint->isHidden() || !cbSendMail->isHidden() || !cbTest->isHidden()
                                    || !cbPrintAddress->isHidden());
    PanelButtonsPayment->setVisible(!btnBookBackOrderItems->isHidden() || !btnCommitOrder->isHidden()
                                    || !btnDoTakePartialOrder->isHidden());
    int total = 0;
    if (!PanelButtonsPayment->isHidden()) {
        PanelButtonsPayment->resize(PanelButtonsPayment->width(), 50);
        total += 50;
    }
    if (!LayoutOptionButtons->isHidden() || !LayoutPaymentButtons->isHidden()) {
        LayoutPaymentButtons->resize(LayoutPaymentButtons->width(), 50);
        total += 50;
    }
    if (total == 0) {
        pnlGroupPaymentButtons->hide();
    } else {
        pnlGroupPaymentButtons->resize(pnlGroupPaymentButtons->width(), total + 10);
        pnlGroupPaymentButtons->show();
    }
    btnBookBackOrderItems->setEnabled(IsInRole(TRolls::Terugboeken));
}

// ---------------------------------------------------------------- option toggles

void TfrmMain::SetCheckboxPrint(bool visible, bool pressed)
{
    cbPrint->setVisible(visible);
    if (Setting("PrinterTicketTypeId").toInt() == 0 && Setting("PrinterHorecaTypeId").toInt() == 0) {
        cbPrint->setChecked(false);
        cbPrint->setEnabled(false);
    } else {
        cbPrint->setChecked(pressed && !MemberFlag("UnCheckPrintCheckbox") && !cbSendMail->isChecked());
        cbPrint->setEnabled(true);
    }
    if (fUserUncheckPrintButton)
        cbPrint->setChecked(false);
}

void TfrmMain::SetCheckBoxEmail(bool visible)
{
    cbSendMail->setChecked(fUserPushedEmailButton && !cbPrint->isChecked());
    cbSendMail->setVisible(visible);
    const MemTable* visitor = dmMain->TableVisitor;
    cbSendMail->setEnabled(HasCurrentRow(visitor)
                           && !visitor->Current().AsString(QStringLiteral("Email")).trimmed().isEmpty()
                           && !uCommon::HorecaMode);
}

void TfrmMain::SetCheckboxPrintAddressVisiblity(bool visible)
{
    const MemTable* visitor = dmMain->TableVisitor;
    if (MemberFlag("HasAddressPrint") && HasCurrentRow(visitor)
        && !visitor->Current().AsString(QStringLiteral("Lastname")).trimmed().isEmpty()
        && !visitor->Current().AsString(QStringLiteral("Email")).trimmed().isEmpty()) {
        if (visible)
            cbPrintAddress->move(cbTest->x() + 20, cbPrintAddress->y());
        cbPrintAddress->setVisible(visible);
        return;
    }
    cbPrintAddress->hide();
}

void TfrmMain::SetVisibilityTestPrintControlDependingOnAccountRol(TRolls role, bool visible)
{
    cbTest->hide();
    if (IsInRole(role) && visible)
        cbTest->show();
    if (dmMain->TableOrderId() == 0)
        cbTest->setChecked(false);
}

void TfrmMain::SetTicketTypeViewCapacityViewOrderButtonsVisibility(bool visible)
{
    if (uCommon::HorecaMode) {
        LayoutHorecaRight->show();
        visible = false;
    } else {
        LayoutHorecaRight->hide();
    }
    LayoutSummaryAndCapacity->setVisible(visible);
    LayoutTicketTypeAndPayments->setVisible(visible);
    // The ticket frame hides its ranks and capacity-group buttons with its tool bar.
    FrameTicketTypes->SetToolbarVisible(visible);
    if (!uCommon::HorecaMode) {
        SetSplitterSizes();
        TQLayout::ArrangeChildren(TabItemRightTickets);
    }
}

void TfrmMain::SetOrderAmountPaymenttypeVisibility(bool visible)
{
    LayoutPaymentButtons->setVisible(visible);
}

void TfrmMain::btnEmailDutchClick(TTQButton* sender)
{
    sender->setChecked(true);
    SetEmailCultureButton(sender->property("Tag").toInt());
    cbSendMail->setChecked(true);
    cbPrint->setChecked(false);
    PopupEMailLangSelection->hide();
}
