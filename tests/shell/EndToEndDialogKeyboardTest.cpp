// A message or dialog over the main window owns the keyboard, through the window with the real work
// areas against the demo venue: keys go where the keyboard sends them (the focused window, then its
// focused control, press and release each on their own), Enter and Escape act on what lies on top and
// nothing behind it moves, not even with the key that closes it. Screenshots of a message over the sale
// page and of the card charge, with the focus on their keys, go to the build folder in both themes.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/uCommon.h"
#include "orders/bookback/uFormBookback.h"
#include "orders/uFormPaymentTypes.h"
#include "orders/uFrameOrderDetailActions.h"
#include "shell/uFormPrinterConfig.h"
#include "ui/Styles.h"
#include "ui/uFormEditNumber.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/cards/uFormGiftCardBuy.h"
#include "visitors/cards/uFormScanUnitcards.h"
#include "visitors/scanning/uFormScanning.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QWindow>

namespace {

using namespace std::chrono_literals;

class EndToEndDialogKeyboard : public TEndToEndFixture
{
protected:
    // Every real work area; the login form, printer set-up and update check stay stand-ins (the session
    // starts through the data module).
    void InstallWorkAreas(TWorkAreaFactory& f) override
    {
        InstallAllButLogin(f);
    }
    void SetUp() override
    {
        // The scan window takes its input's focus back often, so a test sees it try.
        TfrmScanning::FocusIntervalMs = 40;
        TSaleFixture::SetUp();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void TearDown() override
    {
        if (HasFailure())
            E2eShot(QStringLiteral("dialog-keyboard-failure"), w);
        TSaleFixture::TearDown();
        TfrmScanning::FocusIntervalMs = 1000;
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }
    // The cashier may set tickets to collect again: the order-line actions show.
    bool OpenSession() override
    {
        if (!LogIn())
            return false;
        AddRole("OpnieuwAfhalen");
        TMsg::Send(TLoginSuccesFullMessage{});
        return FakeWaitUntil([&] { return w->TilloraState().IsEmpty() && !w->BusyMaskVisible(); },
                             std::chrono::seconds(10));
    }
    void BeforeSession() override
    {
        w->resize(1200, 760);   // the start size
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QApplication::setActiveWindow(w);
    }


    // The keyboard: to the window that has the focus, which hands each press and release to its
    // focused control of that moment.
    static QWindow* KeyWindow(QWidget* fallback)
    {
        QWindow* focused = QGuiApplication::focusWindow();
        return focused ? focused : fallback->windowHandle();
    }
    void Press(Qt::Key key) { QTest::keyClick(KeyWindow(w), key); }
    void Type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(KeyWindow(w), c.toLatin1());
    }

    template <class T>
    T* Open() const
    {
        for (T* d : w->findChildren<T*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }

    // What the window behind shows and did: the search box, the tab, the order, the order loads and
    // the searches, and the dialogs over it.
    struct TBehind
    {
        QString Search;
        QWidget* Tab = nullptr;
        int OrderId = 0;
        int OrderLoads = 0;
        int Searches = 0;
        QStringList Dialogs;
        bool operator==(const TBehind&) const = default;
    };
    TBehind Behind(const QList<QWidget*>& except = {}) const
    {
        TBehind b;
        b.Search = w->tbSearch->text();
        b.Tab = w->ActiveLeftTab();
        b.OrderId = dmMain->TableOrderId();
        b.OrderLoads = CountRequests("/GetOrderDetails");
        b.Searches = CountRequests("/SearchVisitors") + CountRequests("/SearchOrders");
        for (QObject* o : w->children())
            if (auto* d = qobject_cast<TFormBase*>(o); d && !d->isHidden() && !except.contains(d))
                b.Dialogs << d->metaObject()->className() + QStringLiteral(":") + d->windowTitle();
        return b;
    }

    // Both themes of the window, cut to the area.
    void Shots(const QString& area, QWidget* widget)
    {
        E2eInBothThemes([&] { E2eShot(area, widget); }, 0);
    }

    // The same at the start size and on a large screen, back at the start size after.
    void ShotsAtBothSizes(const QString& area, QWidget* widget)
    {
        for (const QSize size : {QSize(1200, 760), QSize(1920, 1080)}) {
            w->resize(size);
            QTest::qWait(100);
            Shots(QStringLiteral("%1-%2").arg(area).arg(size.width()), widget);
        }
        w->resize(1200, 760);
        QTest::qWait(50);
    }

    // An order of one ticket paid € 5,00 from the demo wallet and the rest in cash, committed
    // from the window: the wallet's charge opens, charges it, and the commit goes out behind it.
    ::testing::AssertionResult ChargeAtTheCommit(QPointer<TfrmGiftcardAutoCharge>& charge, const QString& wallet = QStringLiteral("1000000001"))
    {
        CloseDialogs();
        dmMain->TableOrderPaymentTypes->Close();
        if (!HasRow(dmMain->TablePaymentTypes)) {
            bool loaded = false;
            dmMain->PreLoad([&](const TServerResult&) { loaded = true; });
            if (!FakeWaitUntil([&] { return loaded; }, 10s))
                return ::testing::AssertionFailure() << "no payment types";
        }
        dmMain->TablePaymentTypes->Refresh();
        // A ticket of the family show, sold as the cashier adds it.
        if (!ChooseGruffalo() || !dmMain->TableRanks->Locate(QStringLiteral("Id"), 3)
            || !dmMain->TableTicketTypes->Locate(QStringLiteral("TicketTypeId"), 101))
            return ::testing::AssertionFailure() << "no ticket to sell";
        w->FrameTicketTypes->OnAddTicketType();
        if (!WaitIdle() || dmMain->TableOrderId() <= 0)
            return ::testing::AssertionFailure() << "the ticket was not added";
        dmMain->OrderCalcTotals();
        const Currency total = dmMain->CurrentSumSelectedOrderDetails;
        w->BindPaymentType();
        MemTable* p = dmMain->TableOrderPaymentTypes;
        if (!p->Active())
            p->Open();
        p->Append();
        p->FieldByName(QStringLiteral("PaymentTypeId")).SetAsInteger(12);
        p->FieldByName(QStringLiteral("Amount")).SetAsCurrency(Currency::FromCents(500));
        p->FieldByName(QStringLiteral("ExternalTypeId")).SetAsInteger(int(TExternalType::Wallet));
        p->FieldByName(QStringLiteral("ExternalIsOK")).SetAsBoolean(true);
        p->FieldByName(QStringLiteral("ExtenalIsComplete")).SetAsBoolean(false);
        p->FieldByName(QStringLiteral("ExternalRef1")).SetAsString(wallet);
        p->FieldByName(QStringLiteral("CardCurrentBalance")).SetAsCurrency(Currency::FromCents(1250));
        p->Post();
        AddPayment(1, total - Currency::FromCents(500));
        const int commits = CountRequests("/CommitOrder");
        w->DoCommitWithPreChecks(false, false, false, false);
        if (auto r = Step("the wallet is charged",
                          [&] { return !(charge = Open<TfrmGiftcardAutoCharge>()).isNull() && !charge->LoadDataBusy(); });
            !r)
            return r << " " << NoteTexts().join(u'|').toStdString() << " " << Dialogs().join(u'|').toStdString();
        if (wallet != QStringLiteral("1000000001"))   // a card the back end refuses: nothing committed
            return ::testing::AssertionSuccess();
        auto r = Step("the commit is done behind it",
                    [&] { return CountRequests("/CommitOrder") == commits + 1 && dmMain->TableOrderId() == 0 && Idle(); });
        if (!r)
            r << " " << NoteTexts().join(u'|').toStdString() << " " << Dialogs().join(u'|').toStdString();
        return r;
    }

    // An order of € 25,00 and its payment selection opened from the window, loaded.
    ::testing::AssertionResult OpenPaymentSelection(QPointer<TfrmPaymentTypes>& payment)
    {
        CloseDialogs();
        FakeOrder({Currency::FromCents(2500)});
        w->BindPaymentType();
        QTest::mouseClick(w->btnPaymentMore, Qt::LeftButton);
        return Step("payment selection opens",
                    [&] { return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy(); });
    }

    // F12 opens door scanning and a museum card's code is refused there with a message, on top.
    ::testing::AssertionResult RefusedAtTheDoor(QPointer<TfrmScanning>& scan, QPointer<QWidget>& top)
    {
        Press(Qt::Key_F12);
        if (auto r = Step("F12 opens door scanning", [&] { return !(scan = Open<TfrmScanning>()).isNull(); }); !r)
            return r;
        Type(QStringLiteral("6064362010000000003"));
        Press(Qt::Key_Return);
        if (auto r = Step("the museum card is refused", [&] { return !(top = Open<TSimpleTextDialog>()).isNull(); }); !r)
            return r;
        QTest::qWait(200);   // the scan window's focus timer has run a few times
        return ::testing::AssertionSuccess();
    }
};

} // namespace

// A message over the sale page, the card charge at the commit, a message over the scan window and a
// Ja/Nee question: Enter and Escape act on each, and nothing behind it changes.
TEST_F(EndToEndDialogKeyboard, EnterAndEscapeActOnTheDialogOnTopAndNothingBehindIt)
{
    struct Case
    {
        const char* name;
        // Opens the dialog and gives what lies on top.
        std::function<::testing::AssertionResult(QPointer<QWidget>& top)> open;
        // What the key did, besides closing it; tidies up for the next round.
        std::function<void(Qt::Key key)> acted;
    };
    QPointer<TfrmScanning> scan;
    QPointer<TfrmPaymentTypes> payment;
    QPointer<TfrmEditNumber> keypad;
    int oks = 0;

    const Case cases[] = {
        {"a message over the sale page",
         [&](QPointer<QWidget>& top) {
             w->tbSearch->setText(QStringLiteral("4001"));
             w->tbSearch->setFocus(Qt::OtherFocusReason);
             oks = 0;
             w->ShowTextMessage(QStringLiteral("Geen kaartnummer ingevuld/gescanned."), QString(), false, false, true,
                                [&] { ++oks; }, nullptr, QString());
             top = Open<TSimpleTextDialog>();
             return top ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no message";
         },
         [&](Qt::Key key) {
             EXPECT_EQ(oks, key == Qt::Key_Escape ? 0 : 1);
             EXPECT_EQ(QApplication::focusWidget(), w->tbSearch);
         }},
        {"the card charge at the commit",
         [&](QPointer<QWidget>& top) {
             QPointer<TfrmGiftcardAutoCharge> charge;
             if (auto r = ChargeAtTheCommit(charge); !r)
                 return r;
             // A search number waits in the box behind: a key that reaches it loads that order.
             w->tbSearch->setText(QStringLiteral("4001"));
             top = charge.data();
             return ::testing::AssertionSuccess();
         },
         [&](Qt::Key) { EXPECT_EQ(CountRequests("/ChargeGiftCard"), CountRequests("/CommitOrder")); }},
        {"a message over the scan window",
         [&](QPointer<QWidget>& top) {
             w->tbSearch->setText(QStringLiteral("4001"));
             w->tbSearch->setFocus(Qt::OtherFocusReason);
             return RefusedAtTheDoor(scan, top);
         },
         [&](Qt::Key) {
             ASSERT_FALSE(scan.isNull());
             EXPECT_TRUE(scan->isVisible());
             EXPECT_EQ(QApplication::focusWidget(), scan->_lblBarcodeValue);
             EXPECT_EQ(scan->_lblBarcodeValue->text(), QString());
             scan->Close();
         }},
        {"a Ja/Nee question over the keypad",
         [&](QPointer<QWidget>& top) {
             if (auto r = OpenPaymentSelection(payment); !r)
                 return r;
             QTest::mouseClick(payment->findChild<QAbstractButton*>(QStringLiteral("btnPaymentType1")), Qt::LeftButton);
             QTest::mouseClick(payment->btnEditAmount, Qt::LeftButton);
             if (auto r = Step("the keypad opens", [&] { return !(keypad = Open<TfrmEditNumber>()).isNull() && !keypad->LoadDataBusy(); }); !r)
                 return r;
             Type(QStringLiteral("0"));
             Press(Qt::Key_Return);
             return Step("a zero amount is asked about", [&] { return !(top = keypad->ZeroConfirmation()).isNull() && top->isVisible(); });
         },
         [&](Qt::Key) {
             // Nee, by Enter (the default) and by Escape: the keypad stays open, no amount taken.
             ASSERT_FALSE(keypad.isNull());
             EXPECT_TRUE(keypad->isVisible());
             EXPECT_TRUE(payment && payment->isVisible());
             keypad->Close();
             payment->Close();
         }},
    };

    ASSERT_TRUE(WaitIdle());
    for (const Case& c : cases) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Return ? ", Enter" : ", Escape"));
            QPointer<QWidget> top;
            ASSERT_TRUE(c.open(top));
            ASSERT_FALSE(top.isNull());
            ASSERT_TRUE(Idle());
            // The dialog on top has the keys.
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus && (focus == top || top->isAncestorOf(focus)))
                << (focus ? focus->objectName().toStdString() : std::string("no focus"));
            if (key == Qt::Key_Return && std::string(c.name) == "a message over the sale page")
                Shots(QStringLiteral("message-over-sale"), w);
            if (key == Qt::Key_Return && std::string(c.name) == "the card charge at the commit")
                Shots(QStringLiteral("card-charge-focus"), top);
            if (key == Qt::Key_Return && std::string(c.name) == "a message over the scan window")
                Shots(QStringLiteral("message-over-scan"), w);
            const TBehind before = Behind({top});

            Press(key);
            QTest::qWait(150);   // whatever a stray key set going has gone out
            ASSERT_TRUE(Step("the window is idle", [&] { return Idle(); }));

            EXPECT_TRUE(top.isNull() || !top->isVisible()) << "still open";
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(Behind(), before);
            c.acted(key);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// A charge the back end refuses, with nothing charged: the message owns the keyboard and goes with
// Enter, and the charge dialog, which has nothing to show, goes with it; no commit goes out.
TEST_F(EndToEndDialogKeyboard, ARefusedChargeLeavesNoEmptyDialogBehindItsMessage)
{
    ASSERT_TRUE(WaitIdle());
    const int commits = CountRequests("/CommitOrder");
    QPointer<TfrmGiftcardAutoCharge> charge;
    ASSERT_TRUE(ChargeAtTheCommit(charge, QStringLiteral("1000000003")));   // blocked
    QPointer<TSimpleTextDialog> message;
    ASSERT_TRUE(Step("the refusal", [&] { return !(message = Open<TSimpleTextDialog>()).isNull(); }));
    EXPECT_TRUE(message->MemoText->toPlainText().endsWith(QStringLiteral("De kaart is geblokkeerd.")));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && (focus == message || message->isAncestorOf(focus)));
    ShotsAtBothSizes(QStringLiteral("card-charge-refused"), message);
    Press(Qt::Key_Return);
    ASSERT_TRUE(Step("the message goes", [&] { return message.isNull() || !message->isVisible(); }));
    ASSERT_TRUE(Step("the empty charge dialog goes with it", [&] { return charge.isNull() || !charge->isVisible(); }));
    EXPECT_EQ(CountRequests("/CommitOrder"), commits);
}

// The card buttons of the products panel: a card scanned right after the dialog opens lands in
// "Kaartnummer", and its Enter looks the card up.
TEST_F(EndToEndDialogKeyboard, AScannedCardLandsInTheCardNumberOfEachCardDialog)
{
    struct Case
    {
        const char* button;
        const char* title;
        const char* code;
    };
    const Case cases[] = {
        {"btnDutchCinema", "Bioscoopbon kaart", "2000000002"},
        {"btnWalletAsUnitCard", "Strippenkaart", "1000000021"},
        {"btnWalletAsWalletCard", "Wallet / cadeaubon", "1000000001"},
        {"btnMuseumCard", "Museum kaart", "5000000000000000003"},
    };
    ASSERT_TRUE(WaitIdle());
    Press(Qt::Key_F6);
    ASSERT_TRUE(Step("the products panel offers the four cards", [&] {
        if (w->ActiveLeftTab() != w->TabItemProducts || !Idle())
            return false;
        for (const Case& c : cases) {
            auto* b = w->TabItemProducts->findChild<QAbstractButton*>(QString::fromLatin1(c.button));
            if (!b || !b->isVisible())
                return false;
        }
        return true;
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QTest::mouseClick(w->TabItemProducts->findChild<QAbstractButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);
        QPointer<TfrmGiftCardBuy> sale = Open<TfrmGiftCardBuy>();
        ASSERT_FALSE(sale.isNull());
        EXPECT_EQ(sale->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(QApplication::focusWidget(), sale->tbCardNumber);
        const int lookUps = CountRequests("/GetGiftCardInfo");
        Type(QString::fromLatin1(c.code));
        Press(Qt::Key_Return);
        EXPECT_EQ(sale->tbCardNumber->text(), QString::fromLatin1(c.code));
        ASSERT_TRUE(Step("the card is looked up and shown", [&] {
            return CountRequests("/GetGiftCardInfo") == lookUps + 1 && sale->grInfo->isVisible() && !sale->BusyMaskVisible();
        }));
        std::string looked;
        for (const auto& r : backend.Requests())
            if (r.Path == "/GetGiftCardInfo")
                looked = r.Header("cardIdentifier");
        EXPECT_EQ(looked, c.code);
        if (sale->GiftCardKind == TGiftCardKind::BioscoopBon) {
            // The voucher's amount has the keys; a second card scanned into it is refused, not added.
            EXPECT_EQ(QApplication::focusWidget(), sale->_tbAmount);
            Type(QStringLiteral("6299000000099999"));
            Press(Qt::Key_Return);
            EXPECT_EQ(sale->_tbAmount->text(), QStringLiteral("5,00"));
            EXPECT_TRUE(sale->RectError->isVisible());
            EXPECT_TRUE(sale->lblError->text().startsWith(QStringLiteral("Er is een kaartnummer in het bedrag gescand")));
            ShotsAtBothSizes(QStringLiteral("card-sale-voucher-scan-refused"), sale);
        }
        Press(Qt::Key_Escape);
        ASSERT_TRUE(Step("Escape closes the card dialog", [&] { return sale.isNull() || !sale->isVisible(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(WaitIdle());
        // The holder of a wallet is loaded into the sale meanwhile; back to the panel.
        if (w->ActiveLeftTab() != w->TabItemProducts)
            Press(Qt::Key_F6);
        ASSERT_TRUE(Step("back on the products panel", [&] { return w->ActiveLeftTab() == w->TabItemProducts && Idle(); }));
    }
}

// The strips of a card that do not cover the lines: the message goes with Enter and stays gone; the
// Enter that closed it does not check the card again.
TEST_F(EndToEndDialogKeyboard, TheStripsShortMessageGoesWithEnterAndDoesNotComeBack)
{
    ASSERT_TRUE(WaitIdle());
    CloseDialogs();
    FakeOrder({});
    for (int item : {90001, 90002})
        AddStripCardLine(item, 101);
    dmMain->OrderCalcTotals();
    w->BindPaymentType();
    w->DoCommitWithPreChecks(false, false, false, false);
    QPointer<TfrmScanUnitCards> scan;
    ASSERT_TRUE(Step("the strip cards are asked", [&] { return !(scan = Open<TfrmScanUnitCards>()).isNull() && !scan->LoadDataBusy() && Idle(); }));
    ASSERT_EQ(scan->LineCount(), 2);

    // The card holds one strip: the first line takes it, the second finds none left.
    for (int line = 0; line < 2; ++line) {
        ASSERT_TRUE(Step("the line's code has the keys", [&] { return QApplication::focusWidget() == scan->EditBarcode(line); }));
        Type(QStringLiteral("1000000022"));
        Press(Qt::Key_Return);
        ASSERT_TRUE(Step("the card is looked up", [&] { return !scan->BusyMaskVisible() && CountRequests("/GetGiftCardInfo") == line + 1; }));
    }
    QPointer<TSimpleTextDialog> message;
    ASSERT_TRUE(Step("the strips fall short", [&] { return !(message = Open<TSimpleTextDialog>()).isNull(); }));
    EXPECT_EQ(message->MemoText->toPlainText(), QStringLiteral("Alle strippen van deze kaart opgeteld zijn niet voldoende."));
    ASSERT_TRUE(message->isAncestorOf(QApplication::focusWidget()));

    const int lookUps = CountRequests("/GetGiftCardInfo");
    Press(Qt::Key_Return);
    QTest::qWait(300);
    ASSERT_TRUE(Step("the card scan is idle", [&] { return !scan->BusyMaskVisible(); }));
    EXPECT_TRUE(message.isNull() || !message->isVisible());
    EXPECT_EQ(Open<TSimpleTextDialog>(), nullptr) << "the message came back";
    EXPECT_EQ(CountRequests("/GetGiftCardInfo"), lookUps);
    EXPECT_TRUE(scan->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), scan->EditBarcode(1));
}

// "Acties" on a loaded order with tickets: the pop-up shows every action whole inside it, at the start
// size and on a large screen, in both themes; the count selects that many lines, a status action goes
// out for the selected tickets and reloads the order, and rebooking starts from it.
TEST_F(EndToEndDialogKeyboard, TheOrderLineActionsShowEveryActionAndDoTheirWork)
{
    ASSERT_TRUE(WaitIdle());
    for (const QSize size : {QSize(1200, 760), QSize(1920, 1080)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        w->resize(size);
        CloseDialogs();
        // The demo venue has no rebook payment type: no rebook key, until it has one.
        SetMember("RebookPaymenttypeId", 0);
        uCommon::LoadOrder(4001);
        ASSERT_TRUE(Step("the paid order with tickets loads", [&] { return dmMain->TableOrderId() == 4001 && Idle(); }));
        QFrame* popup = w->PopupOrderDetailActions;
        auto open = [&]() -> ::testing::AssertionResult {
            QTest::qWait(50);   // the order column has taken its place
            if (!w->btnOrderDetailActions->isVisible() || !w->btnOrderDetailActions->isEnabled())
                return ::testing::AssertionFailure() << "no \"Acties\" key";
            QTest::mouseClick(w->btnOrderDetailActions, Qt::LeftButton);
            return Step("the actions pop up", [&] { return popup->isVisible(); });
        };
        ASSERT_TRUE(open());
        auto* actions = popup->findChild<TframeOrderDetailActions*>();
        ASSERT_NE(actions, nullptr);
        EXPECT_FALSE(actions->btnRebook->isVisible());
        actions->DoClose();
        SetMember("RebookPaymenttypeId", 1);
        ASSERT_TRUE(open());
        // Under the key, inside the window.
        const QPoint below = w->btnOrderDetailActions->mapTo(w, QPoint(0, w->btnOrderDetailActions->height()));
        EXPECT_EQ(popup->y(), below.y());
        EXPECT_TRUE(w->rect().contains(QRect(popup->mapTo(w, QPoint(0, 0)), popup->size())))
            << "the pop-up runs out of the window: " << popup->x() << "," << popup->y() << " " << popup->width() << "x"
            << popup->height();

        // Each action whole inside the pop-up; enabled (the rebook key: the order is no reservation).
        const struct
        {
            const char* name;
            QWidget* control;
        } controls[] = {
            {"count label", actions->Label1},
            {"count", actions->nbCountTickets},
            {"Selecteer", actions->btnDoSelectNumberInDetail},
            {"scanned", actions->btnSetTicketsScanned},
            {"scannable", actions->btnSetTicketsNotScanned},
            {"to collect", actions->btnActionSetTicketsNotTaken},
            {"rebook", actions->btnRebook},
            {"close", actions->btnClose},
        };
        for (const auto& c : controls) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(c.control->isVisible());
            EXPECT_TRUE(c.control->isEnabled());
            const QRect at(c.control->mapTo(popup, QPoint(0, 0)), c.control->size());
            EXPECT_TRUE(!at.isEmpty() && popup->rect().contains(at))
                << at.x() << "," << at.y() << " " << at.width() << "x" << at.height() << " in " << popup->width() << "x"
                << popup->height();
            // The text whole: as wide as the control asks for (the close key is a small key of fixed size).
            if (c.control != actions->btnClose) {
                EXPECT_GE(c.control->width(), c.control->sizeHint().width());
                EXPECT_GE(c.control->height(), c.control->minimumSizeHint().height());
            }
        }
        const QString area = QStringLiteral("order-actions-%1").arg(size.width());
        Shots(area, w);
        // The count's label readable in both themes: its text stands out from what lies under it.
        E2eInBothThemes([&] {
            const QImage label =
                w->grab(QRect(actions->Label1->mapTo(w, QPoint(0, 0)), actions->Label1->size())).toImage();
            const QColor ground = label.pixelColor(0, 0);
            int contrast = 0;
            for (int y = 0; y < label.height(); ++y)
                for (int x = 0; x < label.width(); ++x)
                    contrast = qMax(contrast, qAbs(qGray(label.pixel(x, y)) - qGray(ground.rgb())));
            EXPECT_GT(contrast, 100);
        }, 0);

        // "Selecteer" with a count of two: the first two lines are checked, the others not.
        actions->nbCountTickets->setFocus(Qt::OtherFocusReason);
        actions->nbCountTickets->selectAll();
        Type(QStringLiteral("2"));
        QTest::mouseClick(actions->btnDoSelectNumberInDetail, Qt::LeftButton);
        MemTable* lines = dmMain->TableOrderDetails;
        QStringList checked;
        for (int i = 0; i < lines->RecordCount(); ++i) {
            const TRecordView line = lines->Record(i);
            if (line.AsBoolean(QStringLiteral("IsChecked")))
                checked << line.AsString(QStringLiteral("OrderItemId"));
            EXPECT_EQ(line.AsBoolean(QStringLiteral("IsChecked")), i < 2 && line.AsInteger(QStringLiteral("BookedBackIn")) == 0)
                << "line " << i;
        }
        ASSERT_FALSE(checked.isEmpty());
        EXPECT_TRUE(popup->isVisible());

        // A status action: the selected tickets are set to scanned, the order reloads, the pop-up goes.
        const int loads = CountRequests("/GetOrderDetails");
        QTest::mouseClick(actions->btnSetTicketsScanned, Qt::LeftButton);
        ASSERT_TRUE(Step("the status is set and the order reloaded", [&] {
            return CountRequests("/TicketUpdate") > 0 && CountRequests("/GetOrderDetails") > loads && Idle();
        }));
        std::string kind, ids;
        for (const auto& r : backend.Requests())
            if (r.Path == "/TicketUpdate") {
                kind = r.Header("ticketSetStatusType");
                ids = r.Header("includedOrderDetailIds");
            }
        EXPECT_EQ(kind, "1");
        for (const QString& id : checked)
            EXPECT_NE(ids.find(id.toStdString()), std::string::npos) << id.toStdString() << " not in " << ids;
        EXPECT_TRUE(popup->isHidden());
        EXPECT_TRUE(NoteTexts().contains(QStringLiteral("Mutatie uitgevoerd"))) << NoteTexts().join(u'|').toStdString();

        // Rebooking the one ticket chosen: the rebook starts and the till is cleared for it.
        ASSERT_TRUE(Step("the reloaded order", [&] { return dmMain->TableOrderId() == 4001 && Idle(); }));
        dmMain->OrderSelectAllItems(false, 0);
        int ticket = 0;
        for (int i = 0; i < lines->RecordCount() && ticket == 0; ++i) {
            const TRecordView line = lines->Record(i);
            if (!line.AsBoolean(QStringLiteral("IsProduct")) && line.AsInteger(QStringLiteral("BookedBackIn")) == 0
                && line.AsInteger(QStringLiteral("ExternalType")) == 0 && line.AsString(QStringLiteral("TicketScanStatus")) == u"N")
                ticket = line.AsInteger(QStringLiteral("OrderItemId"));
        }
        ASSERT_NE(ticket, 0);
        ASSERT_TRUE(dmMain->SetIsCheckedFlag(ticket, true));
        ASSERT_TRUE(open());
        ASSERT_TRUE(actions->btnRebook->isVisible() && actions->btnRebook->isEnabled());
        QTest::mouseClick(actions->btnRebook, Qt::LeftButton);
        EXPECT_TRUE(popup->isHidden());
        EXPECT_EQ(Dialogs(), QStringList());
        EXPECT_TRUE(dmMain->IsRebookActive());
        ASSERT_TRUE(WaitIdle());
        dmMain->CloseRebookIfAny();
        w->ResetTillora(false, true, false, false);
        ASSERT_TRUE(WaitIdle());
        Notes.clear();
        backend.ClearRequests();
    }
}

// Tab and Shift+Tab go round the pop-up or dialog on top and never reach the window behind it; Enter
// does its default action: it never presses a choice again, OK (or the one closing key) answers.
TEST_F(EndToEndDialogKeyboard, TabStaysInThePopupOrDialogOnTopAndEnterDoesItsDefaultAction)
{
    struct Case
    {
        const char* name;
        // Opens it and gives what lies on top.
        std::function<::testing::AssertionResult(QPointer<QWidget>& top)> open;
        // What the cashier does before Enter (a choice made with the pointer, a code typed).
        std::function<void(QWidget* top)> beforeEnter;
        // What Enter did; tidies up for the next case.
        std::function<void(QWidget* top)> entered;
    };
    QPointer<TfrmScanning> scan;
    QPointer<TfrmPaymentTypes> payment;
    QPointer<TfrmBookback> bookback;
    QPointer<TfrmPrinterConfig> printers;
    QPointer<TfrmGiftCardBuy> card;
    auto* actions = static_cast<TframeOrderDetailActions*>(nullptr);
    int bookbacks = 0, lookUps = 0;

    const auto orderWithATicket = [&]() -> ::testing::AssertionResult {
        CloseDialogs();
        uCommon::LoadOrder(4001);
        if (auto r = Step("the paid order loads", [&] { return dmMain->TableOrderId() == 4001 && Idle(); }); !r)
            return r;
        dmMain->OrderSelectAllItems(false, 0);
        MemTable* lines = dmMain->TableOrderDetails;
        for (int i = 0; i < lines->RecordCount(); ++i) {
            const TRecordView line = lines->Record(i);
            if (!line.AsBoolean(QStringLiteral("IsProduct")) && line.AsInteger(QStringLiteral("BookedBackIn")) == 0
                && line.AsString(QStringLiteral("TicketScanStatus")) == u"N") {
                dmMain->SetIsCheckedFlag(line.AsInteger(QStringLiteral("OrderItemId")), true);
                w->BindOrderDetailView(-1);
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << "no ticket to select";
    };

    const Case cases[] = {
        {"the order-line actions",
         [&](QPointer<QWidget>& top) {
             if (auto r = orderWithATicket(); !r)
                 return r;
             SetMember("RebookPaymenttypeId", 1);
             QTest::mouseClick(w->btnOrderDetailActions, Qt::LeftButton);
             top = w->PopupOrderDetailActions;
             actions = top->findChild<TframeOrderDetailActions*>();
             return top->isVisible() && actions ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no actions";
         },
         [&](QWidget*) {
             // The keys start in the count; a count typed there is taken by Enter.
             EXPECT_EQ(QApplication::focusWidget(), actions->nbCountTickets);
             actions->nbCountTickets->selectAll();
             Type(QStringLiteral("3"));
         },
         [&](QWidget* top) {
             MemTable* lines = dmMain->TableOrderDetails;
             for (int i = 0; i < lines->RecordCount(); ++i) {
                 const TRecordView line = lines->Record(i);
                 EXPECT_EQ(line.AsBoolean(QStringLiteral("IsChecked")), i < 3 && line.AsInteger(QStringLiteral("BookedBackIn")) == 0)
                     << "line " << i;
             }
             EXPECT_TRUE(top->isVisible());
             actions->DoClose();
         }},
        {"the payment selection",
         [&](QPointer<QWidget>& top) {
             if (auto r = OpenPaymentSelection(payment); !r)
                 return r;
             top = payment.data();
             // Nothing chosen yet: Enter does not close it (it opens without the keys on its close key).
             EXPECT_NE(QApplication::focusWidget(), payment->btnClose);
             Press(Qt::Key_Return);
             EXPECT_TRUE(payment->isVisible());
             EXPECT_FALSE(HasRow(dmMain->TableOrderPaymentTypes));
             return ::testing::AssertionSuccess();
         },
         [&](QWidget*) {
             QTest::mouseClick(payment->findChild<QAbstractButton*>(QStringLiteral("btnPaymentType1")), Qt::LeftButton);
             ASSERT_TRUE(payment->btnYes->isEnabled());
         },
         [&](QWidget*) {
             // OK: the selection closes with the cash payment of the whole order, one row.
             EXPECT_TRUE(payment.isNull() || !payment->isVisible());
             MemTable* p = dmMain->TableOrderPaymentTypes;
             ASSERT_EQ(p->RecordCount(), 1);
             EXPECT_EQ(p->Record(0).AsInteger(QStringLiteral("PaymentTypeId")), 1);
             EXPECT_EQ(p->Record(0).AsCurrency(QStringLiteral("Amount")), Currency::FromCents(2500));
             dmMain->TableOrderPaymentTypes->Close();
         }},
        {"book back",
         [&](QPointer<QWidget>& top) {
             if (auto r = orderWithATicket(); !r)
                 return r;
             w->btnBookBackOrderItemsClick();
             if (auto r = Step("book back opens with its choices", [&] {
                     return !(bookback = Open<TfrmBookback>()).isNull() && !bookback->LoadDataBusy()
                            && !bookback->PaymentTypeButtons().isEmpty();
                 });
                 !r)
                 return r;
             top = bookback.data();
             return ::testing::AssertionSuccess();
         },
         [&](QWidget*) {
             // Another way to pay back than the one it proposes, chosen with the pointer (the demo desk pays
             // back in cash only: PIN and its cards pay nothing back at the desk, so cash is chosen again).
             bookbacks = CountRequests("/BookbackOrderItems");
             QToolButton* other = bookback->PaymentTypeButtons().constFirst();
             for (QToolButton* b : bookback->PaymentTypeButtons())
                 if (!b->isChecked()) {
                     other = b;
                     break;
                 }
             QTest::mouseClick(other, Qt::LeftButton);
         },
         [&](QWidget*) {
             // OK: booked back once, with the choice made.
             ASSERT_TRUE(Step("booked back", [&] { return CountRequests("/BookbackOrderItems") == bookbacks + 1 && Idle(); }));
             EXPECT_TRUE(bookback.isNull() || !bookback->isVisible());
         }},
        {"the printer choice",
         [&](QPointer<QWidget>& top) {
             CloseDialogs();
             printers = TFormBase::ChildForm<TfrmPrinterConfig>(w);
             printers->show();
             if (auto r = Step("the printer choice opens", [&] { return !printers->LoadDataBusy() && printers->isVisible(); }); !r)
                 return r;
             top = printers.data();
             return ::testing::AssertionSuccess();
         },
         [&](QWidget*) { QTest::mouseClick(printers->frPrinters->btnETicket, Qt::LeftButton); },
         [&](QWidget*) {
             // "Sluiten": closed, the choice kept.
             EXPECT_TRUE(printers.isNull() || !printers->isVisible());
             EXPECT_EQ(dmHelper->TableSettings.FieldByName(QStringLiteral("PrinterTicketTypeId")).AsInteger(), 1);
         }},
        {"a card dialog",
         [&](QPointer<QWidget>& top) {
             CloseDialogs();
             Press(Qt::Key_F6);
             QAbstractButton* wallet = nullptr;
             if (auto r = Step("the products panel", [&] {
                     wallet = w->TabItemProducts->findChild<QAbstractButton*>(QStringLiteral("btnWalletAsWalletCard"));
                     return w->ActiveLeftTab() == w->TabItemProducts && Idle() && wallet && wallet->isVisible();
                 });
                 !r)
                 return r;
             QTest::mouseClick(wallet, Qt::LeftButton);
             if (auto r = Step("the card dialog opens", [&] { return !(card = Open<TfrmGiftCardBuy>()).isNull() && !card->LoadDataBusy(); }); !r)
                 return r;
             top = card.data();
             return ::testing::AssertionSuccess();
         },
         [&](QWidget*) {
             EXPECT_EQ(QApplication::focusWidget(), card->tbCardNumber);
             lookUps = CountRequests("/GetGiftCardInfo");
             Type(QStringLiteral("1000000001"));
         },
         [&](QWidget*) {
             // The card is looked up; the dialog stays for the sale.
             ASSERT_TRUE(Step("the card is looked up", [&] { return CountRequests("/GetGiftCardInfo") == lookUps + 1 && !card->BusyMaskVisible(); }));
             EXPECT_TRUE(card->isVisible());
             card->Close();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
        {"a message over the scan window",
         [&](QPointer<QWidget>& top) {
             CloseDialogs();
             return RefusedAtTheDoor(scan, top);
         },
         nullptr,
         [&](QWidget* top) {
             EXPECT_FALSE(top && top->isVisible());
             ASSERT_FALSE(scan.isNull());
             EXPECT_TRUE(scan->isVisible());
             EXPECT_EQ(QApplication::focusWidget(), scan->_lblBarcodeValue);
             scan->Close();
         }},
    };

    ASSERT_TRUE(WaitIdle());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> top;
        ASSERT_TRUE(c.open(top));
        ASSERT_FALSE(top.isNull());
        ASSERT_TRUE(Step("idle", [&] { return Idle(); }));
        auto onTop = [&] {
            QWidget* focus = QApplication::focusWidget();
            return focus && (focus == top || top->isAncestorOf(focus));
        };
        ASSERT_TRUE(onTop()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
        QWidget* const first = QApplication::focusWidget();
        const TBehind before = Behind({top});
        for (const bool forward : {true, false}) {
            for (int i = 0; i < 12; ++i) {
                QTest::keyClick(KeyWindow(w), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                                forward ? Qt::NoModifier : Qt::ShiftModifier);
                ASSERT_TRUE(onTop()) << (forward ? "Tab" : "Shift+Tab") << " x" << i + 1 << " reached "
                                     << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                                     : std::string("nothing"));
            }
        }
        // Round and back: where the keys started (but from the dialog itself, which Tab leaves for its first control).
        if (first != top)
            EXPECT_EQ(QApplication::focusWidget(), first);
        EXPECT_EQ(Behind({top}), before);
        first->setFocus(Qt::OtherFocusReason);

        if (c.beforeEnter)
            c.beforeEnter(top);
        Press(Qt::Key_Return);
        QTest::qWait(150);   // whatever the key set going has gone out
        ASSERT_TRUE(Step("the window is idle", [&] { return Idle(); }));
        c.entered(top);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
