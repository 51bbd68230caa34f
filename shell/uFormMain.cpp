// The main window's construction: its components, the work-area frames docked into their tabs and
// panels, the callbacks installed on them and on the main data module, and the subscriptions on the bus.
#include "shell/uFormMain.h"

#include "orders/uCardPaymentsAtStake.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/uDmMain.h"
#include "core/uTranslatorHelp.h"
#include "shell/NotifyStripFit.h"
#include "shell/uCommitOutput.h"
#include "ui/ElidedChoice.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFormDialogBase.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>

namespace {

// The mask over the window while nobody is logged in: one fill of the form's background (the style
// book puts it in the palette, without transparency), so nothing below it is painted while it is up.
class TOpaqueMask : public QFrame
{
public:
    explicit TOpaqueMask(QWidget* parent) : QFrame(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& area : event->region())
            painter.fillRect(area, palette().color(QPalette::Window));
    }
};

// The work-area tabs show icons only. Where the bar is too narrow for all of them at their natural
// width (a desk with tickets and the shop, the visitor summary open), the shown tabs share its width,
// never narrower than the icon and the style book's padding, so no tab hides behind scroll arrows.
class TWorkAreaTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize hint = QTabBar::tabSizeHint(index);
        int shown = 0;
        for (int i = 0; i < count(); ++i)
            shown += isTabVisible(i) ? 1 : 0;
        if (shown > 0 && parentWidget())
            hint.setWidth(qMax(qMin(hint.width(), parentWidget()->width() / shown), iconSize().width() + 32));
        return hint;
    }
};

class TWorkAreaTabs : public QTabWidget
{
public:
    explicit TWorkAreaTabs(QWidget* parent) : QTabWidget(parent) { setTabBar(new TWorkAreaTabBar(this)); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        tabBar()->setIconSize(tabBar()->iconSize());   // the tabs are measured again for the new width
        QTabWidget::resizeEvent(event);
    }
};

// Calls `resized` after every resize of the widget it watches.
class TResizeWatcher : public QObject
{
public:
    TResizeWatcher(QWidget* watched, std::function<void()> resized) : QObject(watched), fResized(std::move(resized))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fResized();
        return false;
    }

private:
    std::function<void()> fResized;
};

QWidget* NewLayout(QWidget* parent, const char* name, TAlignLayout align = TAlignLayout::None)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    TQLayout::SetAlign(w, align);
    return w;
}

// A container whose aligned children are placed by their alignment whenever it changes.
template <class W>
W* Arranged(W* w)
{
    new TRealignHook(w, [w] { TQLayout::ArrangeChildren(w); });
    return w;
}

// The least widths of a payment key and an option key in the narrowest payment row: "…" and a letter.
constexpr int kLeastPaymentKey = 34;
constexpr int kLeastOptionKey = 28;
constexpr int kOptionSpacing = 1;

// What a key needs to show the first letter of its caption and "…": the key elides its caption to its
// width less 14 (border and padding), and a pixel more keeps the letter.
int LetterAndEllipsisWidth(QWidget* key, int least)
{
    auto* button = qobject_cast<TTQButton*>(key);
    const QString caption = button ? button->Caption() : QString();
    return qMin(btToolButtonMediumFixedWidthButton,
                qMax(least, key->fontMetrics().horizontalAdvance(caption.left(1) + QStringLiteral("…")) + 15));
}

TTQButton* NewButton(QWidget* parent, const char* name, const QString& text, TTQButtonType type,
                     bool staysPressed = false)
{
    auto* b = new TTQButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->SetTQButtonType(type);
    b->setCheckable(staysPressed);
    return b;
}

QFrame* NewPopup(QWidget* parent, const char* name, QSize size)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    TStyles::SetStyleLookup(p, QStringLiteral("_panelBackgroundstyle"));
    p->resize(size);
    p->hide();
    return p;
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : TFormBase(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tillora"));
    Loaded();
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // FormDestroy: the strip's timer first, so nothing fires into a window being taken apart.
    TimerNotify->stop();
    faNotifyLabel->stop();
    // Nothing reaches the window while its parts are taken down after this body.
    TimerNotify->disconnect(this);
    faNotifyLabel->disconnect(this);
    TabControlMainLeft->disconnect(this);
    if (dmMain) {
        dmMain->OnTicketTypeChanged = nullptr;
        dmMain->OnHotPaymentTypeChanged = nullptr;
        dmMain->OnPaymentRowsReplaced = nullptr;
        dmMain->OnTotalsChanged = nullptr;
        dmMain->AskCashier = nullptr;
    }
    // The window lives for the whole run; its subscriptions go with it, so a later window (a test's)
    // never reaches this one.
    for (const auto& release : std::as_const(fUnsubscribe))
        release();
}

void TfrmMain::Loaded()
{
    setMinimumSize(LeastSize);
    resize(1200, 760);
}

// ---------------------------------------------------------------- components

void TfrmMain::CreateTitleBar()
{
    // The message strip in this bar is read while a dialog is open over the window (its refusals).
    setProperty("dialogsLeaveTitleBarFree", true);   // read where dialogs are placed (TDialogBase)
    btnMenu = new QToolButton(TQToolbar3);
    btnMenu->setObjectName(QStringLiteral("btnMenu"));
    TStyles::SetStyleLookup(btnMenu, QStringLiteral("speedbuttonstyle"));
    btnMenu->setText(QStringLiteral("☰"));
    btnMenu->setFixedSize(40, 29);
    TQLayout::SetAlign(btnMenu, TAlignLayout::MostLeft);
    TQLayout::SetMargins(btnMenu, QMargins(5, 0, 5, 0));

    // The window's title sits left of the search box; the strip fills the bar right of it.
    TQLayout::SetAlign(lblTitle, TAlignLayout::Left);
    TQLayout::SetMargins(lblTitle, QMargins(5, 0, 10, 0));
    lblTitle->setFixedWidth(10);

    // A long search shows its start with "…" when the cashier is elsewhere, whole under the pointer.
    tbSearch = new TElidedLineEdit(TQToolbar3);
    tbSearch->setObjectName(QStringLiteral("tbSearch"));
    tbSearch->setPlaceholderText(QStringLiteral("Zoeken"));
    tbSearch->setFixedWidth(260);
    TQLayout::SetAlign(tbSearch, TAlignLayout::Left);
    TQLayout::SetMargins(tbSearch, QMargins(0, 0, 0, 0));
    tbSearch->setTextMargins(0, 0, 110, 0);
    btnPeekActionCodes = new QToolButton(tbSearch);
    btnPeekActionCodes->setObjectName(QStringLiteral("btnPeekActionCodes"));
    btnPeekActionCodes->setText(QStringLiteral("Actie codes"));
    TStyles::SetStyleLookup(btnPeekActionCodes, QStringLiteral("speedbuttonstyle"));
    btnClearTopSearch = new QToolButton(tbSearch);
    btnClearTopSearch->setObjectName(QStringLiteral("btnClearTopSearch"));
    TStyles::SetStyleLookup(btnClearTopSearch, QStringLiteral("speedbuttonstyle"));
    TStyles::BindIcon(btnClearTopSearch, QStringLiteral("close"));
    connect(btnClearTopSearch, &QToolButton::clicked, tbSearch, &QLineEdit::clear);

    lblLastOrder = new QLineEdit(TQToolbar3);
    lblLastOrder->setObjectName(QStringLiteral("lblLastOrder"));
    lblLastOrder->setReadOnly(true);
    lblLastOrder->setFocusPolicy(Qt::NoFocus);
    TStyles::SetStyleLookup(lblLastOrder, QStringLiteral("_transparentedit"));
    TQLayout::SetAlign(lblLastOrder, TAlignLayout::Right);
    TQLayout::SetMargins(lblLastOrder, QMargins(5, 0, 5, 0));
    lblLastOrder->hide();

    LayoutNotifyContainer = new QWidget(TQToolbar3);
    LayoutNotifyContainer->setObjectName(QStringLiteral("LayoutNotifyContainer"));
    RectNotifyTitleContainer = new QFrame(LayoutNotifyContainer);
    RectNotifyTitleContainer->setObjectName(QStringLiteral("RectNotifyTitleContainer"));
    RectNotifyTitleContainer->setContentsMargins(5, 0, 5, 0);
    lblNotifyTitle = new QLabel(RectNotifyTitleContainer);
    lblNotifyTitle->setObjectName(QStringLiteral("lblNotifyTitle"));
    lblNotifyTitle->setWordWrap(false);
    QFont notifyFont = lblNotifyTitle->font();
    notifyFont.setPixelSize(15);
    notifyFont.setBold(true);
    lblNotifyTitle->setFont(notifyFont);

    faNotifyLabel = new QVariantAnimation(this);
    faNotifyLabel->setObjectName(QStringLiteral("faNotifyLabel"));
    faNotifyLabel->setDuration(MainTimings.NotifySlideMs);
    faNotifyLabel->setEasingCurve(QEasingCurve::OutCubic);
    connect(faNotifyLabel, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        fNotifyLabelMargin = v.toDouble();
        lblNotifyTitle->move(int(fNotifyLabelMargin), lblNotifyTitle->y());
    });
    connect(faNotifyLabel, &QVariantAnimation::finished, this, [this] { faNotifyLabelFinish(); });

    TimerNotify = new QTimer(this);
    TimerNotify->setObjectName(QStringLiteral("TimerNotify"));
    TimerNotify->setInterval(MainTimings.NotifyHideMs);
    TimerNotify->stop();
    connect(TimerNotify, &QTimer::timeout, this, [this] { TimerNotifyTimer(); });

    new TRealignHook(TQToolbar3, [this] { LayoutTitleBar(); });
}

void TfrmMain::CreateLeftHalf()
{
    TabControlMainLeft = new TWorkAreaTabs(LayoutContentLeft);
    TabControlMainLeft->setObjectName(QStringLiteral("TabControlMainLeft"));
    TabControlMainLeft->setDocumentMode(true);
    TabControlMainLeft->setIconSize(QSize(22, 22));
    TQLayout::SetAlign(TabControlMainLeft, TAlignLayout::Client);
    const struct
    {
        QWidget** Tab;
        const char* Name;
        const char* Icon;
    } tabs[] = {
        {&TabItemMatrix, "TabItemMatrix", "calendar"},       {&TabItemList, "TabItemList", "memo"},
        {&TabItemSchedule, "TabItemSchedule", "calendar"},   {&TabItemRoommap, "TabItemRoommap", "seatmap"},
        {&TabItemHorecaRetail, "TabItemHorecaRetail", "cart"}, {&TabItemProducts, "TabItemProducts", "ticket"},
        {&TabItemCollectors, "TabItemCollectors", "check"},  {&TabItemVisitor, "TabItemVisitor", "user"},
        {&TabItemHistory, "TabItemHistory", "refresh"},
    };
    for (const auto& t : tabs) {
        *t.Tab = Arranged(NewLayout(nullptr, t.Name));
        // Icons only: the tab's hint names the work area.
        TabControlMainLeft->addTab(*t.Tab, TStyles::Icon(QLatin1String(t.Icon)), QString());
    }
    connect(TabControlMainLeft, &QTabWidget::currentChanged, this, [this] {
        if (fTabChangeAttached)
            TabControlMainLeftChange();
    });
}

void TfrmMain::CreateRightHalf()
{
    TabControlMainRight = new QTabWidget(LayoutContentRight);
    TabControlMainRight->setObjectName(QStringLiteral("TabControlMainRight"));
    TQLayout::SetAlign(TabControlMainRight, TAlignLayout::Client);
    TabItemRightStart = Arranged(NewLayout(nullptr, "TabItemRightStart"));
    TabItemRightTickets = Arranged(NewLayout(nullptr, "TabItemRightTickets"));
    // The order column's split with the ticket keys follows the page's width.
    TRealignHook::AfterResize(TabItemRightTickets, [this] {
        if (!uCommon::HorecaMode && LayoutCart)
            SetSplitterSizes();
    });
    TabControlMainRight->addTab(TabItemRightStart, QString());
    TabControlMainRight->addTab(TabItemRightTickets, QString());

    lblWelcome = new QLabel(QStringLiteral("Zelkora Tillora"), TabItemRightStart);
    lblWelcome->setObjectName(QStringLiteral("lblWelcome"));
    lblWelcome->setAlignment(Qt::AlignCenter);
    TStyles::SetStyleLookup(lblWelcome, QStringLiteral("listboxheaderlabel"));
    TQLayout::SetAlign(lblWelcome, TAlignLayout::Client);

    // The sale page: cart at the right, show and capacity band on top, payment area at the bottom,
    // ticket types (or the shop's panel) in between.
    LayoutCart = Arranged(NewLayout(TabItemRightTickets, "LayoutCart", TAlignLayout::Right));
    LayoutCart->resize(380, LayoutCart->height());
    TQLayout::SetMargins(LayoutCart, QMargins(5, 0, 0, 0));
    LayoutCartToolbar = new TTQToolbar(LayoutCart);
    LayoutCartToolbar->setObjectName(QStringLiteral("LayoutCartToolbar"));
    LayoutCartToolbar->setFixedHeight(44);
    TQLayout::SetAlign(LayoutCartToolbar, TAlignLayout::Top);
    btnSelectAll = NewButton(LayoutCartToolbar, "btnSelectAll", QStringLiteral("Alles"), TTQButtonType::btToolButtonMedium, true);
    TQLayout::SetAlign(btnSelectAll, TAlignLayout::Left);
    btnOrderDetailActions = NewButton(LayoutCartToolbar, "btnOrderDetailActions", QStringLiteral("Acties"),
                                      TTQButtonType::btToolButtonMedium);
    TQLayout::SetAlign(btnOrderDetailActions, TAlignLayout::Left);
    btnDeleteOrderItems = NewButton(LayoutCartToolbar, "btnDeleteOrderItems", QString(), TTQButtonType::btToolButtonSmall);
    TStyles::BindIcon(btnDeleteOrderItems, QStringLiteral("trash"));
    TQLayout::SetAlign(btnDeleteOrderItems, TAlignLayout::Right);
    btnExpandCard = NewButton(LayoutCartToolbar, "btnExpandCard", QString(), TTQButtonType::btToolButtonSmall);
    TStyles::BindIcon(btnExpandCard, QStringLiteral("minus"));
    TQLayout::SetAlign(btnExpandCard, TAlignLayout::Right);
    // In a narrow order column the bar's keys give way rather than lie over each other: the icon keys
    // narrow first, then "Alles" and "Acties" to their words, and only then do those end in "…"
    // (whole as tooltip).
    new TRealignHook(LayoutCartToolbar, [this] {
        constexpr int kLeastIconKey = 32;
        QList<TTQButton*> keys;
        int room = LayoutCartToolbar->contentsRect().width();
        for (QObject* o : LayoutCartToolbar->children())
            if (auto* key = qobject_cast<TTQButton*>(o); key && !key->isHidden()) {
                keys << key;
                const QMargins m = TQLayout::Margins(key);
                room -= m.left() + m.right();
            }
        // The keys' widths are this bar's to set: a key with a word is a medium tool key, one with an
        // icon only a small one, where the bar holds them.
        QList<int> widths;
        for (TTQButton* key : keys) {
            if (key->TQButtonType() != TTQButtonType::tqPlainType)
                key->SetTQButtonType(TTQButtonType::tqPlainType);
            widths << (key->Caption().isEmpty() ? btToolButtonSmallFixedWidthButton : btToolButtonMediumFixedWidthButton);
        }
        int over = -room;
        for (int w : widths)
            over += w;
        const auto narrow = [&](const std::function<int(qsizetype)>& least) {
            for (bool moved = true; over > 0 && moved;) {
                moved = false;
                for (qsizetype i = 0; i < keys.size() && over > 0; ++i)
                    if (widths[i] > least(i))
                        --widths[i], --over, moved = true;
            }
        };
        const auto captionWidth = [&](qsizetype i, const QString& text) {
            return qMin(widths[i], keys[i]->fontMetrics().horizontalAdvance(text) + 16);   // border and padding
        };
        const QList<int> full = widths;
        narrow([&](qsizetype i) { return keys[i]->Caption().isEmpty() ? kLeastIconKey : full[i]; });
        narrow([&](qsizetype i) { return keys[i]->Caption().isEmpty() ? kLeastIconKey : captionWidth(i, keys[i]->Caption()); });
        narrow([&](qsizetype i) {
            return keys[i]->Caption().isEmpty() ? kLeastIconKey : captionWidth(i, keys[i]->Caption().left(1) + QStringLiteral("…"));
        });
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (keys[i]->width() != widths[i])
                keys[i]->setFixedWidth(widths[i]);
    });
    LayoutOrderItems = Arranged(NewLayout(LayoutCart, "LayoutOrderItems", TAlignLayout::Client));

    LayoutSummaryAndCapacity = Arranged(NewLayout(TabItemRightTickets, "LayoutSummaryAndCapacity", TAlignLayout::Top));
    LayoutSummaryAndCapacity->resize(LayoutSummaryAndCapacity->width(), 140);
    auto* showRow = NewLayout(LayoutSummaryAndCapacity, "LayoutCurrentShow", TAlignLayout::Top);
    showRow->resize(showRow->width(), 34);
    auto* showRowLayout = new QHBoxLayout(showRow);
    showRowLayout->setContentsMargins(0, 0, 0, 4);
    lblCurrentShow = new TElidedLabel(showRow);   // a long title ends in "…" beside the show's keys
    lblCurrentShow->setObjectName(QStringLiteral("lblCurrentShow"));
    TStyles::SetStyleLookup(lblCurrentShow, QStringLiteral("listboxheaderlabel"));
    btnInfo = NewButton(showRow, "btnInfo", QStringLiteral("Info"), TTQButtonType::btToolButtonSmall);
    btnInfo->hide();
    btnEditCapacity = NewButton(showRow, "btnEditCapacity", QStringLiteral("Capaciteit"), TTQButtonType::btToolButtonSmall);
    btnEditCapacity->hide();
    // The show's keys with a caption are as wide as it, at least the small tool key.
    for (TTQButton* b : {btnInfo, btnEditCapacity}) {
        b->SetTQButtonType(TTQButtonType::tqPlainType);
        b->setMinimumWidth(btToolButtonSmallFixedWidthButton);
    }
    btnSwitchCapviewMode = NewButton(showRow, "btnSwitchCapviewMode", QString(), TTQButtonType::btToolButtonSmall);
    TStyles::BindIcon(btnSwitchCapviewMode, QStringLiteral("arrowleft"));
    showRowLayout->addWidget(lblCurrentShow, 1);
    showRowLayout->addWidget(btnInfo);
    showRowLayout->addWidget(btnEditCapacity);
    showRowLayout->addWidget(btnSwitchCapviewMode);
    // The capacity grid shows with the first show of a session: it is built late (BuildLateFrames).
    lblCapacityHint = new QLabel(LayoutSummaryAndCapacity);
    lblCapacityHint->setObjectName(QStringLiteral("lblCapacityHint"));
    lblCapacityHint->hide();

    pnlGroupPaymentButtons = Arranged(new QFrame(TabItemRightTickets));
    pnlGroupPaymentButtons->setObjectName(QStringLiteral("pnlGroupPaymentButtons"));
    TQLayout::SetAlign(pnlGroupPaymentButtons, TAlignLayout::Bottom);
    pnlGroupPaymentButtons->resize(pnlGroupPaymentButtons->width(), 118);
    LayoutPaymentButtons = NewLayout(pnlGroupPaymentButtons, "LayoutPaymentButtons", TAlignLayout::Top);
    LayoutPaymentButtons->resize(LayoutPaymentButtons->width(), 56);
    auto* payRow = new QHBoxLayout(LayoutPaymentButtons);
    payRow->setContentsMargins(0, 4, 0, 4);
    btnPayment1 = NewButton(LayoutPaymentButtons, "btnPayment1", QStringLiteral("Pin"), TTQButtonType::btToolButtonLarge, true);
    btnPayment2 = NewButton(LayoutPaymentButtons, "btnPayment2", QStringLiteral("Contant"), TTQButtonType::btToolButtonLarge, true);
    btnPaymentMore = NewButton(LayoutPaymentButtons, "btnPaymentMore", QStringLiteral("Meer"), TTQButtonType::btToolButtonLarge,
                               true);
    // One group: pressing "Meer" releases the quick payment type that was pressed.
    for (TTQButton* b : {btnPayment1, btnPayment2, btnPaymentMore})
        b->setAutoExclusive(true);
    for (TTQButton* b : {btnPayment1, btnPayment2, btnPaymentMore}) {
        // As wide as their caption ("Reserveren", a long payment type), at least the large tool key.
        b->SetTQButtonType(TTQButtonType::tqPlainType);
        b->setMinimumWidth(btToolButtonLargeFixedWidthButton);
        b->setFixedHeight(40);
    }
    LayoutOptionButtons = NewLayout(LayoutPaymentButtons, "LayoutOptionButtons");
    auto* optRow = new QHBoxLayout(LayoutOptionButtons);
    optRow->setContentsMargins(0, 0, 0, 0);
    cbPrint = NewButton(LayoutOptionButtons, "cbPrint", QStringLiteral("Print"), TTQButtonType::btToolButtonMedium, true);
    cbSendMail = NewButton(LayoutOptionButtons, "cbSendMail", TLangHelper::DoGetText(TLangRes::EMail),
                           TTQButtonType::btToolButtonMedium, true);
    btnLangETicket = new QToolButton(LayoutOptionButtons);
    btnLangETicket->setObjectName(QStringLiteral("btnLangETicket"));
    btnLangETicket->setText(QStringLiteral("L"));
    btnLangETicket->setFixedSize(22, 40);
    cbTest = NewButton(LayoutOptionButtons, "cbTest", QStringLiteral("Test"), TTQButtonType::btToolButtonMedium, true);
    cbPrintAddress = NewButton(LayoutOptionButtons, "cbPrintAddress", QStringLiteral("Adres"), TTQButtonType::btToolButtonMedium, true);
    optRow->setSpacing(kOptionSpacing);   // counted in the payment row's realign below
    // The option keys keep the medium key's width, and may narrow (ending in "…") where the row is short.
    for (TTQButton* b : {cbPrint, cbSendMail, cbTest, cbPrintAddress}) {
        b->SetTQButtonType(TTQButtonType::tqPlainType);
        b->setMinimumWidth(btToolButtonMediumFixedWidthButton);
        b->setMaximumWidth(btToolButtonMediumFixedWidthButton);
    }
    for (QWidget* b : {static_cast<QWidget*>(cbPrint), static_cast<QWidget*>(cbSendMail),
                       static_cast<QWidget*>(btnLangETicket), static_cast<QWidget*>(cbTest),
                       static_cast<QWidget*>(cbPrintAddress)}) {
        b->setFixedHeight(40);
        optRow->addWidget(b);
    }
    for (QWidget* w : {static_cast<QWidget*>(btnPayment1), static_cast<QWidget*>(btnPayment2),
                       static_cast<QWidget*>(btnPaymentMore)})
        payRow->addWidget(w);
    payRow->addStretch(1);
    payRow->addWidget(LayoutOptionButtons);
    // The quick payment keys share the row's room beside the options: each as wide as its caption where
    // the row holds them all, else the longest narrow first (keeping the start of their caption), so a
    // short caption ("Reserveren") stays whole beside a long payment type.
    new TRealignHook(LayoutPaymentButtons, [this, payRow] {
        QList<QWidget*> keys;
        for (QWidget* key : {static_cast<QWidget*>(btnPayment1), static_cast<QWidget*>(btnPayment2),
                             static_cast<QWidget*>(btnPaymentMore)})
            if (!key->isHidden())
                keys << key;
        // A payment type's name gives way first (it ends in "…"), down to a letter and "…" where
        // the row is narrow (the order column at full height beside it); where even that leaves too
        // little, the option keys ("Print", "E-mail", ...) narrow too and end in "…", never cut off.
        // The options' room at their full width (not what they show now, which this decides).
        const QList<TTQButton*> options{cbPrint, cbSendMail, cbTest, cbPrintAddress};
        int optionsWidth = 0, shown = 0;
        for (QWidget* key : {static_cast<QWidget*>(cbPrint), static_cast<QWidget*>(cbSendMail), static_cast<QWidget*>(btnLangETicket),
                             static_cast<QWidget*>(cbTest), static_cast<QWidget*>(cbPrintAddress)})
            if (!key->isHidden())
                optionsWidth += key == btnLangETicket ? key->width() : btToolButtonMediumFixedWidthButton, ++shown;
        if (LayoutOptionButtons->isHidden())
            optionsWidth = 0;
        else if (shown > 1)
            optionsWidth += kOptionSpacing * (shown - 1);
        const QMargins m = payRow->contentsMargins();
        const int room = LayoutPaymentButtons->width() - m.left() - m.right() - optionsWidth - payRow->spacing() * int(keys.size());
        QList<int> wanted, least;
        for (QWidget* key : keys)
            wanted << key->sizeHint().width(), least << btToolButtonLargeFixedWidthButton;
        const int n = int(keys.size());
        if (room < n * btToolButtonLargeFixedWidthButton)
            for (qsizetype i = 0; i < keys.size(); ++i)
                least[i] = LetterAndEllipsisWidth(keys[i], kLeastPaymentKey);
        int leastSum = 0;
        for (int w : least)
            leastSum += w;
        // Where the payment keys cannot keep a letter beside the options at their full width, the
        // options give way to theirs, and the payment keys get what that frees.
        const bool optionsNarrow = room < leastSum;
        int freed = 0;
        if (optionsNarrow && !LayoutOptionButtons->isHidden())
            for (TTQButton* key : options)
                if (!key->isHidden())
                    freed += btToolButtonMediumFixedWidthButton - LetterAndEllipsisWidth(key, kLeastOptionKey);
        const QList<int> widths = TQLayout::SharedWidths(wanted, least, room + freed);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const int floor = qMin(btToolButtonLargeFixedWidthButton, widths[i]);
            if (keys[i]->minimumWidth() != floor)
                keys[i]->setMinimumWidth(floor);
            if (keys[i]->maximumWidth() != widths[i])
                keys[i]->setMaximumWidth(widths[i]);
        }
        for (TTQButton* key : options)
            if (const int optionLeast = optionsNarrow ? LetterAndEllipsisWidth(key, kLeastOptionKey) : btToolButtonMediumFixedWidthButton;
                key->minimumWidth() != optionLeast)
                key->setMinimumWidth(optionLeast);
    });
    PanelButtonsPayment = NewLayout(pnlGroupPaymentButtons, "PanelButtonsPayment", TAlignLayout::Client);
    auto* commitRow = new QHBoxLayout(PanelButtonsPayment);
    commitRow->setContentsMargins(0, 4, 0, 4);
    btnBookBackOrderItems = NewButton(PanelButtonsPayment, "btnBookBackOrderItems", QStringLiteral("Terugboeken"),
                                      TTQButtonType::btLargeButton);
    btnDoTakePartialOrder = NewButton(PanelButtonsPayment, "btnDoTakePartialOrder", QStringLiteral("Afhalen"),
                                      TTQButtonType::btLargeButton);
    btnCommitOrder = NewButton(PanelButtonsPayment, "btnCommitOrder", QStringLiteral("Betaald"), TTQButtonType::btLargeButton);
    TStyles::SetStyleLookup(btnCommitOrder, QStringLiteral("buttonstyle"));
    commitRow->addWidget(btnBookBackOrderItems);
    commitRow->addWidget(btnDoTakePartialOrder);
    commitRow->addStretch(1);
    commitRow->addWidget(btnCommitOrder);

    LayoutHorecaRight = Arranged(NewLayout(TabItemRightTickets, "LayoutHorecaRight", TAlignLayout::Client));
    LayoutHorecaRight->hide();
    LayoutTicketTypeAndPayments = Arranged(NewLayout(TabItemRightTickets, "LayoutTicketTypeAndPayments", TAlignLayout::Client));
}

void TfrmMain::CreatePopups()
{
    PanelVisitorSummary = Arranged(new QFrame(pnlBase));
    PanelVisitorSummary->setObjectName(QStringLiteral("PanelVisitorSummary"));
    TQLayout::SetAlign(PanelVisitorSummary, TAlignLayout::Right);
    PanelVisitorSummary->resize(int(VisitorSummaryDockedWidth), PanelVisitorSummary->height());
    PanelVisitorSummary->hide();

    PopupOrderDetailActions = Arranged(NewPopup(this, "PopupOrderDetailActions", QSize(300, 240)));
    PopupOrderDetailActions->setFocusPolicy(Qt::ClickFocus);   // holds the keys while it is up
    PopupActionCodes = Arranged(NewPopup(this, "PopupActionCodes", QSize(360, 300)));

    PopupEMailLangSelection = NewPopup(this, "PopupEMailLangSelection", QSize(160, 200));
    PopupEMailLangSelectionElasticLayout = new TElasticLayout(PopupEMailLangSelection);
    PopupEMailLangSelectionElasticLayout->setObjectName(QStringLiteral("PopupEMailLangSelectionElasticLayout"));
    TQLayout::SetMargins(PopupEMailLangSelectionElasticLayout, QMargins(5, 5, 5, 5));
    PopupEMailLangSelectionElasticLayout->setGeometry(5, 5, 150, 10);
    const struct
    {
        TTQButton** Button;
        const char* Name;
        const char* Text;
    } languages[] = {{&btnEmailDutch, "btnEmailDutch", "Nederlands"},  {&btnEmailEnglish, "btnEmailEnglish", "Engels"},
                     {&btnEmailGerman, "btnEmailGerman", "Duits"},      {&btnEmailFrench, "btnEmailFrench", "Frans"},
                     {&btnEmailSpanish, "btnEmailSpanish", "Spaans"}};
    int tag = 0;
    for (const auto& l : languages) {
        *l.Button = NewButton(PopupEMailLangSelectionElasticLayout, l.Name, QString::fromUtf8(l.Text),
                              TTQButtonType::btNormalButton, true);
        (*l.Button)->setProperty("Tag", tag++);
        (*l.Button)->setAutoExclusive(true);
        TQLayout::SetAlign(*l.Button, TAlignLayout::Top);
        TQLayout::SetMargins(*l.Button, QMargins(0, 0, 0, 4));
    }

    MenuMainMultiView = NewPopup(this, "MenuMainMultiView", QSize(240, 10));
    auto* menuLayout = new QVBoxLayout(MenuMainMultiView);
    menuLayout->setContentsMargins(6, 6, 6, 6);
    menuLayout->setSpacing(4);
    btnMenuLogout = NewButton(MenuMainMultiView, "btnMenuLogout", QStringLiteral("Uitloggen"), TTQButtonType::btNormalButton);
    btnMenuPINTerminal = NewButton(MenuMainMultiView, "btnMenuPINTerminal", QStringLiteral("Pin terminal"),
                                   TTQButtonType::btNormalButton);
    btnMenuDebug = NewButton(MenuMainMultiView, "btnMenuDebug", QStringLiteral("Debug"), TTQButtonType::btNormalButton);
    for (TTQButton* b : {btnMenuLogout, btnMenuPINTerminal, btnMenuDebug}) {
        b->SetTQButtonType(TTQButtonType::tqPlainType);   // as wide as the menu: the whole text shows
        b->setFixedHeight(40);
        menuLayout->addWidget(b);
    }
    CreateMenuEntries(menuLayout);
    connect(btnMenu, &QToolButton::clicked, this, [this] {
        if (MenuStoredHeight == 0)
            MeasureMainMenu();
        MenuMainMultiView->move(0, TQToolbar3->height());
        MenuMainMultiView->setVisible(!MenuMainMultiView->isVisible());
        MenuMainMultiView->raise();
    });
    connect(btnMenuLogout, &QAbstractButton::clicked, this, [this] {
        MenuMainMultiView->hide();
        // A charged card payment stays with its order when the session ends: asked first, as on
        // every road that takes payments off the screen. "Ja" leaves the order open at the back end
        // with the payment's record, as the question says; it comes back when the order is opened.
        QPointer<TfrmMain> self(this);
        std::vector<TCardPaymentAtStake> atStake = CardPaymentsAtStake();
        const bool leavesOrder = !atStake.empty();
        AskBeforeDroppingCardPayments(this, TCardPaymentDrop::Logout, std::move(atStake), [self, leavesOrder] {
            if (self)
                self->Login(leavesOrder);
        });
    });

    LoginMask = new TOpaqueMask(this);
    LoginMask->setObjectName(QStringLiteral("LoginMask"));
    TStyles::SetStyleLookup(LoginMask, QStringLiteral("_formBackgroundstyle"));
    LoginMask->setAutoFillBackground(true);
    LoginMask->hide();
    // The dim over the login screen lies on the login mask's plain fill: one opaque fill does both.
    Mask->SetPlainBackdrop(LoginMask);
    // What the login screen shows of the window itself, should the book be held until the session:
    // two plain fills, which take only the rules that style them.
    for (QWidget* w : std::initializer_list<QWidget*>{LoginMask, Mask})
        TStyles::Instance().CarryBook(w, TStyles::TCarry::OwnRules);
}

void TfrmMain::MeasureMainMenu()
{
    btnMenuDebug->setVisible(true);
    MenuMainMultiView->adjustSize();
    MenuStoredHeight = MenuMainMultiView->sizeHint().height();
    MenuMainMultiView->resize(240, MenuStoredHeight);
    // The debug entry is never offered; the menu loses its row.
    btnMenuDebug->setVisible(false);
    MenuMainMultiView->resize(MenuMainMultiView->width(), MenuStoredHeight - btnMenuDebug->height());
}

void TfrmMain::DockWidget(QWidget* w, QWidget* parent)
{
    w->setParent(parent);
    TQLayout::SetAlign(w, TAlignLayout::Client);
    w->show();
}

// ---------------------------------------------------------------- construction

void TfrmMain::FormCreate()
{
    CreateTitleBar();
    LayoutContainer = NewLayout(pnlBase, "LayoutContainer", TAlignLayout::Client);
    LayoutContentLeft = Arranged(NewLayout(LayoutContainer, "LayoutContentLeft"));
    LayoutContentRight = Arranged(NewLayout(LayoutContainer, "LayoutContentRight"));
    new TRealignHook(LayoutContainer, [this] { LayoutContent(); });
    CreateLeftHalf();
    CreateRightHalf();
    CreatePopups();
    LayoutCartToolbar->setContentsMargins(0, 0, 0, 0);   // the cart's tool bar without padding

    // Amounts and numbers are shown the Dutch way everywhere.
    TFormatSettings formats = Helpers::ProgramFormatSettings();
    formats.CurrencyString = QStringLiteral("€");
    formats.ThousandSeparator = u'.';
    formats.DecimalSeparator = u',';
    Helpers::SetProgramFormatSettings(formats);

    fTilloraState = TTilloraStates();
    uCommon::HorecaMode = false;
    fLastStatusWasTicket = true;
    PopupEMailLangSelection->hide();

    LayoutContent();

    LoginMask->setGeometry(rect());
    LoginMask->raise();
    LoginMask->show();

    fLastProgramTab = nullptr;
    lblNotifyTitle->clear();
    LayoutNotifyContainer->hide();

    // The day view, room map and shop come with the session.
    frameShowPerOneDay = nullptr;
    frameRoommap = nullptr;
    FrameHorecaRetail = nullptr;
    FrameHorecaRetailRight = nullptr;

    CreateFrames();
    CreateWiring();
    CreateSale();

    VisitorCloseSummary();
    MenuMainMultiView->hide();
    TabControlMainRight->tabBar()->hide();

    // The list tab's hint is set twice; the second stands.
    TabControlMainLeft->setTabToolTip(TabControlMainLeft->indexOf(TabItemList), QStringLiteral("Programma (F10)"));
    TabControlMainLeft->setTabToolTip(TabControlMainLeft->indexOf(TabItemRoommap), QStringLiteral("Zaalplattegrond (F5)"));
    TabControlMainLeft->setTabToolTip(TabControlMainLeft->indexOf(TabItemCollectors), QStringLiteral("Afhalen (F7)"));
    TabControlMainLeft->setTabToolTip(TabControlMainLeft->indexOf(TabItemProducts), QStringLiteral("Producten (F6)"));
    TabControlMainLeft->setTabToolTip(TabControlMainLeft->indexOf(TabItemHistory), QStringLiteral("Kassa geschiedenis (F9)"));
    TabControlMainLeft->setTabToolTip(TabControlMainLeft->indexOf(TabItemList), QStringLiteral("Programmalijst (F4)"));
    TabControlMainLeft->setTabToolTip(TabControlMainLeft->indexOf(TabItemSchedule), QStringLiteral("Programmaschema (F10)"));
    TabControlMainLeft->setTabToolTip(TabControlMainLeft->indexOf(TabItemMatrix), QStringLiteral("Programmamatrix (F3)"));
    TabControlMainLeft->setTabToolTip(TabControlMainLeft->indexOf(TabItemHorecaRetail), QStringLiteral("Shop Kassa (F11)"));
    TabControlMainLeft->setTabToolTip(TabControlMainLeft->indexOf(TabItemVisitor), QStringLiteral("Bezoeker (F8)"));

    Subscribe();
    WireWorkAreas();

    // The debug entry is never offered.
    btnMenuDebug->setVisible(true);
    btnMenuDebug->setVisible(false);
    if (!TStyles::Instance().HoldsApplicationBook())
        MeasureMainMenu();

    Login();
}

void TfrmMain::CreateFrames()
{
    TWorkAreaFactory& make = TWorkAreaFactory::Current();

    PopupOrderDetailActions->hide();
    frameOrderDetailActions = make.FrameOrderDetailActions(this, PopupOrderDetailActions);
    // A frame built late sizes its pop-up when it is built.
    if (!frameOrderDetailActions->DocksItself())
        PopupOrderDetailActions->resize(frameOrderDetailActions->Widget()->size());
    Dock(frameOrderDetailActions, PopupOrderDetailActions);
    frameOrderDetailActions->DoClose = [this] { CloseOrderDetailActions(); };
    frameOrderDetailActions->DoUpdateOrderDetailSelection = [this] { BindOrderDetailView(-1); };
    frameOrderDetailActions->DoAfterMutate = [this] { ReloadOrderItems(); };

    frameOrderItems = Dock(make.FrameOrderItems(this, LayoutOrderItems), LayoutOrderItems);
    frameOrderItems->OnOrderItemUpdate = [this](const TOrderItem& item) { OrderAddItem(&item, false); };
    // The login mask hides the order panel: a panel built late is made with the session (or when
    // first needed), so the login screen answers from its first frame on.

    dmMain->OnTicketTypeChanged = [this] {
        frameOrderItems->Bind(-1);
        BindTicketTypeView();
        BindTotalsView();
    };

    FrameProducts = Dock(make.FrameProducts(this, TabItemProducts), TabItemProducts);
    FrameProducts->OnSelectProduct = [this] { LoadShowStatus(false, nullptr); };

    dmMain->OnHotPaymentTypeChanged = [this] {
        AddAutomaticProductCostForReservationIfNecessary();
        SetPaymentButtonsTexts();
        SetGuiElementsVisibility(false);
    };
    dmMain->OnPaymentRowsReplaced = [this] { BindOrderDetailView(-1); };
    dmMain->OnTotalsChanged = [this] { BindTotalsView(); };
    dmMain->AskCashier = [this](const QString& text, const QString& caption, std::function<void(bool)> answer) {
        ShowQuestion(text, caption, [answer] { answer(true); }, [answer] { answer(false); });
    };

    btnPeekActionCodes->hide();
    PopupActionCodes->hide();
    FramePromoCodes1 = Dock(make.FramePromoCodes(this, PopupActionCodes), PopupActionCodes);
    FramePromoCodes1->CustomDoClose = [this] { PopupActionCodes->hide(); };

    FrameTicketTypes = Dock(make.FrameTicketTypes(this, LayoutTicketTypeAndPayments), LayoutTicketTypeAndPayments);
    FrameTicketTypes->OnAddTicketType = [this] { OrderAddItem(nullptr, true); };
    FrameTicketTypes->OnDeleteTicketType = [this](int orderItemId) { DoDeleteOrderItems(orderItemId, true); };
    FrameTicketTypes->OnCategoryClick = [this] { BindTicketTypeView(); };
    // New keys may need another split with the order column; so may a new width of the page.
    FrameTicketTypes->OnKeysBound = [this] {
        if (!uCommon::HorecaMode)
            SetSplitterSizes();
    };
    // Keys left short of their names beside the start width get room from it; a width the cashier
    // dragged (or is dragging) stays, and the keys end in "…".
    FrameTicketTypes->OnKeysShort = [this] {
        if (!uCommon::HorecaMode && !LayoutTicketTypeAndPayments->isHidden() && !fCartDragging && !CartWidthIsDragged())
            if (const int beside = BesideWholeKeys(LayoutCart->width()); beside < LayoutCart->width())
                LayoutCart->resize(beside, LayoutCart->height());
    };

    FrameProgramListClassic = Dock(make.FrameProgramListClassic(this, TabItemList), TabItemList);
    FrameProgramListClassic->OnItemClick = [this] { LoadShowStatus(true, nullptr); };
    FrameProgramListClassic->OnUpdateSerialDiscount = [this] { BindOrderDetailView(-1); };

    FrameVisitor = Dock(make.FrameVisitor(this, TabItemVisitor), TabItemVisitor);
    FrameVisitor->VisitorUpdated = [this](int visitorId) { VisitorLoad(visitorId); };

    frameCollecting = Dock(make.FrameCollecting(this, TabItemCollectors), TabItemCollectors);
    frameCollecting->OnOrderSelected = [this](int orderId) { LoadOrderItems(orderId, nullptr); };
    // The pick-up lists reload by themselves after a drop.
    frameCollecting->OnOrderDropped = [this] { ShowPlacesChanged({}, TabItemCollectors); };

    frameOrderHistory = Dock(make.FrameOrderHistory(this, TabItemHistory), TabItemHistory);
    frameOrderHistory->OnOrderSelected = [this](int orderId) { LoadOrderItems(orderId, nullptr); };

    frmVisitorSummary = make.FrmVisitorSummary(this, PanelVisitorSummary);
    frmVisitorSummary->OwnerForm = this;
    Dock(frmVisitorSummary, PanelVisitorSummary);
    frmVisitorSummary->OnRemoveVisitor = [this] {
        dmMain->CloseVisitor();
        VisitorLeftSale();
        Helpers::PushStandardNotification(TLangHelper::DoGetText(TLangRes::VisitorRemoved),
                                          TNotificationType::Information);
    };
    frmVisitorSummary->OnDockVisitor = [this] { DockVisitorSummary(true); };
    frmVisitorSummary->OnUndockVisitor = [this] { UndockVisitorSummary(); };
}

// Builds what the login mask hid and is still missing; a session needs it (the order panel listens
// on the bus).
void TfrmMain::BuildLateFrames()
{
    frameOrderItems->Widget();
    if (!GridCapacities) {
        GridCapacities = new TTQGrid(LayoutSummaryAndCapacity);
        GridCapacities->setObjectName(QStringLiteral("GridCapacities"));
        TQLayout::SetAlign(GridCapacities, TAlignLayout::Client);
        GridCapacities->stackUnder(lblCapacityHint);
        // The capacity hint shows as the grid's tool tip.
        GridCapacities->setMouseTracking(true);
        GridCapacities->show();
        new TResizeWatcher(GridCapacities, [this] { CapacityGridResized(); });
    }
}

// ---------------------------------------------------------------- layout

void TfrmMain::LayoutContent()
{
    // Left half and right half side by side, ten pixels apart.
    const int half = LayoutContainer->width() / 2;
    LayoutContentLeft->setGeometry(0, 0, half, LayoutContainer->height());
    LayoutContentRight->setGeometry(half + 10, 0, qMax(0, LayoutContainer->width() - half - 10),
                                    LayoutContainer->height());
}

void TfrmMain::LayoutTitleBar()
{
    // The desk and user take what they need, up to what the bar's keys, the search box, the last
    // order's number and a message strip of two lines leave them; a longer title ends in "…" (whole
    // as its tooltip).
    if (!lblTitle->text().isEmpty()) {
        constexpr int kLeastStrip = 360, kLeastTitle = 60;
        int taken = kLeastStrip;
        for (QObject* o : TQToolbar3->children()) {
            auto* child = qobject_cast<QWidget*>(o);
            if (!child || child == lblTitle || child == LayoutNotifyContainer || child->isHidden() || child->isWindow())
                continue;
            const QMargins m = TQLayout::Margins(child);
            taken += child->width() + m.left() + m.right();
        }
        const QMargins own = TQLayout::Margins(lblTitle);
        const int room = TQToolbar3->width() - taken - own.left() - own.right();
        const int natural = lblTitle->fontMetrics().horizontalAdvance(lblTitle->text()) + 12;
        const int width = qMax(kLeastTitle, qMin(natural, room));
        if (lblTitle->width() != width || lblTitle->minimumWidth() != width)
            lblTitle->setFixedWidth(width);
    }
    TQLayout::ArrangeChildren(TQToolbar3);
    btnPeekActionCodes->setGeometry(tbSearch->width() - 106, 2, 80, tbSearch->height() - 4);
    btnClearTopSearch->setGeometry(tbSearch->width() - 24, 2, 22, tbSearch->height() - 4);
    // The strip runs from the search box to the controls at the bar's right end.
    int rightEdge = TQToolbar3->width();
    for (QWidget* w : {static_cast<QWidget*>(lblLastOrder), LayoutLoadingIndicator, static_cast<QWidget*>(btnClose)})
        if (w->isVisible())
            rightEdge = qMin(rightEdge, w->x());
    const int left = tbSearch->x() + tbSearch->width() + 5;
    LayoutNotifyContainer->setGeometry(left, 6, qMax(0, rightEdge - left), TQToolbar3->height() - 12);
    RectNotifyTitleContainer->setGeometry(LayoutNotifyContainer->rect());
    // A message on show stays whole when the strip narrows (the last order's number comes up beside
    // it) or widens: it is fitted again and keeps to the strip's right edge.
    if (TimerNotify->isActive() && !lblNotifyTitle->text().isEmpty()) {
        const double rest = qMax(0, NotifyStrip::Fit(RectNotifyTitleContainer, lblNotifyTitle));
        if (faNotifyLabel->state() == QAbstractAnimation::Running)
            faNotifyLabel->setEndValue(rest);
        else
            fNotifyLabelMargin = rest;
    }
    lblNotifyTitle->move(int(fNotifyLabelMargin), (RectNotifyTitleContainer->height() - lblNotifyTitle->height()) / 2);
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    TFormBase::resizeEvent(event);
    if (LoginMask)
        LoginMask->setGeometry(rect());
    // The order column follows the window (its page is laid out again after this).
    if (LayoutCart && !uCommon::HorecaMode)
        SetSplitterSizes();
}

void TfrmMain::FormShow()
{
    TFormBase::FormShow();
    SetCaption();
    ShowFormModalMask(TModalMaskOpacityMode::mmNormal);
    // The login dialog opened at construction stays above the mask.
    for (QObject* child : children())
        if (auto* dialog = qobject_cast<TDialogBase*>(child); dialog && dialog->isVisible())
            dialog->raise();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    TFormBase::closeEvent(event);
}

// ---------------------------------------------------------------- subscriptions

namespace {

template <class T>
std::function<void()> SubscribeFor(std::function<void(T)> handler)
{
    const int id = TMsg::Subscribe<T>(std::move(handler));
    return [id] { TMsg::UnSubscribe<T>(id); };
}

} // namespace

void TfrmMain::Subscribe()
{
    auto& u = fUnsubscribe;
    u << SubscribeFor<TServerResult>([this](const TServerResult& r) { HandleServerResult(r); });
    u << SubscribeFor<TNotificationItem>([this](const TNotificationItem& item) { ShowNotification(item); });
    u << SubscribeFor<TNewVisitorMessage>([this](TNewVisitorMessage) { SetActiveLeftTab(TabItemVisitor); });
    u << SubscribeFor<TVisitorMessage>([this](TVisitorMessage m) { VisitorLoad(m.VisitorId); });
    u << SubscribeFor<TShowRoommapMessage>([this](TShowRoommapMessage) { ShowSeatmap(); });
    u << SubscribeFor<TOrderIdMessage>([this](TOrderIdMessage m) { LoadOrderItems(m.OrderId, nullptr); });
    u << SubscribeFor<TOrderFoundCommittedMessage>([this](TOrderFoundCommittedMessage m) {
        // As after a confirmed commit: the sale is over (the till reset, the show's status loaded
        // again), then the order is opened as it stands. Once the road that found it has ended.
        QTimer::singleShot(0, this, [this, m] {
            EndSaleAfterCommit(m.OrderId);
            LoadOrderAfterAsking(m.OrderId, nullptr, true);
        });
    });
    u << SubscribeFor<TOrderDetailIdMessage>([this](TOrderDetailIdMessage m) { HandleOrderDetailId(m); });
    u << SubscribeFor<TOrderIdRebookedByMessage>([this](TOrderIdRebookedByMessage m) { HandleOrderIdRebookedBy(m); });
    u << SubscribeFor<TShowStatusMessage>([this](TShowStatusMessage) { LoadShowStatus(true, nullptr); });
    u << SubscribeFor<TShowMemoMessage>([this](const TShowMemoMessage& m) {
        ShowTextMessage(m.Memo, QString(), false, false, false, nullptr, nullptr, QString());
    });
    u << SubscribeFor<TOrderItem>([this](const TOrderItem& item) {
        SetShowTitle(false);
        ShowRightTicketTab();
        OrderAddItem(&item, !item.IsShopProduct);
    });
    u << SubscribeFor<TDeleteShopOrderItem>([this](TDeleteShopOrderItem m) { DoDeleteOrderItems(m.OrderItemId, false); });
    u << SubscribeFor<TShowIsLoaded>([this](TShowIsLoaded) { FrameProducts->Init(); });
    u << SubscribeFor<TShowMemoFileMessage>([this](TShowMemoFileMessage) {
        CommitOutput->ShowMemoFile(dmMain->ReqShowMemo, uCommon::CurrentShowId);
    });
    u << SubscribeFor<TMailAlert>([this](const TMailAlert& alert) { HandleMailAlert(alert); });
    u << SubscribeFor<TRestLog>([this](const TRestLog& log) { HandleRestLog(log); });
    u << SubscribeFor<TRequestPriceChangeOptionMessage>(
        [this](const TRequestPriceChangeOptionMessage& m) { HandlePriceChange(m); });
    u << SubscribeFor<TBookbackMessage>([this](TBookbackMessage m) { HandleBookback(m); });
    u << SubscribeFor<TEditOrderNoteMessage>([this](TEditOrderNoteMessage) { EnableOrderNote(); });
    u << SubscribeFor<TBindTotalsMessage>([this](TBindTotalsMessage) { BindTotalsView(); });
    u << SubscribeFor<TCommitCurrentOrderMessage>([this](TCommitCurrentOrderMessage) { DoCommitWithPreChecksHelper(); });
    u << SubscribeFor<TBuyGiveCardMessage>([this](const TBuyGiveCardMessage& m) {
        IfrmGiftCardBuy* dialog = TWorkAreaFactory::Current().FrmGiftCardBuy(this);
        dialog->CustomShow(m.GiftCardType, m.ShowId, m.Title, m.barcode);
    });
    u << SubscribeFor<TShowPassDetailMessage>([this](TShowPassDetailMessage m) {
        IfrmUpdatePass* dialog = TWorkAreaFactory::Current().FrmUpdatePass(this);
        dialog->PassId = m.PassId;
        dialog->Dialog()->show();
    });
    u << SubscribeFor<THotKeyMessage>([this](THotKeyMessage m) {
        int key = m.Key;
        QChar keyChar;
        FormKeyDown(nullptr, key, keyChar, Qt::NoModifier);
    });
    u << SubscribeFor<TLoginSuccesFullMessage>([this](TLoginSuccesFullMessage) { HandleLoginSuccess(); });
    // Sent once the capacities of the show were changed: its places changed with them.
    u << SubscribeFor<TReloadShowStatus>([this](TReloadShowStatus) { ShowPlacesChanged(); });
    u << SubscribeFor<TReloadOrderItems>([this](TReloadOrderItems) { ReloadOrderItems(); });
    u << SubscribeFor<TUpdatePrintSetting>([this](TUpdatePrintSetting) { HandleUpdatePrintSetting(); });
    u << SubscribeFor<TShowHorecaTable>([this](TShowHorecaTable m) {
        if (const auto& make = TWorkAreaFactory::Current().FrmHorecaRetailReserveTable)
            make(this)->CustomShowViaTableId(m.TableId);
    });
    u << SubscribeFor<TBookbackEmptyReservationMessage>(
        [this](TBookbackEmptyReservationMessage) { HandleBookbackEmptyReservation(); });
    u << SubscribeFor<TAddRebook>([this](TAddRebook) { PrepareRebook(); });
}
