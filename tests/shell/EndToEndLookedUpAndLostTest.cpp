// Through the window against the demo venue: a card is sold as the card looked up (a number typed after
// the look-up sells nothing until it is looked up, and a card whose products do not load is not sold);
// a visitor whose save lost its answer is stored once at the next "Opslaan"; at the door, a ticket whose
// scan lost its answer is let through when the service then says "Kaartje al gescand". Screenshots of the
// card sale, the visitor form and the door at every size, in both themes.
#include "tests/shell/DoorScanService.h"
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/uDmMain.h"
#include "ui/Styles.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/cards/uFormGiftCardBuy.h"
#include "visitors/scanning/ScanResults.h"
#include "visitors/scanning/uFormScanning.h"
#include "visitors/uFrameVisitor.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>

#include <atomic>
#include <memory>

namespace {

class EndToEndLookedUpAndLost : public TDemoDeskE2eFixture
{
protected:
    void BeforeSession() override
    {
        ASSERT_TRUE(scan.Open());
        TDemoDeskE2eFixture::BeforeSession();
    }
    void TearDown() override
    {
        TDemoDeskE2eFixture::TearDown();
        scan.Close();
    }

    void OpenTab(QWidget* tab)
    {
        QTabBar* bar = w->TabControlMainLeft->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(w->TabControlMainLeft->indexOf(tab)).center());
    }
    // The widget at every size, in both themes; each picture must hold something.
    void Shots(const QString& area, const std::function<QWidget*()>& widget)
    {
        const QStringList files =
            E2eShotsAtEverySize(w, area, [&] { return QList<QPair<QString, QWidget*>>{{QString(), widget()}}; });
        for (const QString& file : files)
            EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
    }
    // A show chosen, F6 and "Cadeaubon opladen": the wallet top-up.
    ::testing::AssertionResult OpenTopUp(QPointer<TfrmGiftCardBuy>& sale)
    {
        if (!HasRow(dmMain->TableTicketTypes) && !ChooseGruffalo())
            return ::testing::AssertionFailure() << "no show";
        if (auto r = Step("the ticket types show", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); }); !r)
            return r;
        OpenTab(w->TabItemProducts);
        QAbstractButton* topUp = nullptr;
        if (auto r = Step("the products panel offers the top-up", [&] {
                topUp = w->TabItemProducts->findChild<QAbstractButton*>(QStringLiteral("btnWalletAsWalletCard"));
                return w->ActiveLeftTab() == w->TabItemProducts && topUp && topUp->isVisible() && Idle();
            });
            !r)
            return r;
        QTest::mouseClick(topUp, Qt::LeftButton);
        return Step("the card sale opens", [&] { return !(sale = Open<TfrmGiftCardBuy>()).isNull(); });
    }
    // A number typed over what the card box holds, and Enter when asked.
    static void TypeCard(TfrmGiftCardBuy* sale, const QString& number, bool enter)
    {
        QTest::mouseClick(sale->tbCardNumber, Qt::LeftButton);
        QTest::keyClick(sale->tbCardNumber, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(sale->tbCardNumber, number);
        if (enter)
            QTest::keyClick(sale->tbCardNumber, Qt::Key_Return);
    }

    TDoorScanService scan;
};

} // namespace

TEST_F(EndToEndLookedUpAndLost, ACardIsSoldAsTheCardLookedUp)
{
    QPointer<TfrmGiftCardBuy> sale;
    ASSERT_TRUE(OpenTopUp(sale));
    TypeCard(sale, QStringLiteral("1000000001"), true);
    ASSERT_TRUE(Step("the wallet shows with its product", [&] {
        return sale->grInfo->isVisible() && sale->_ddProductsOnCardTypes->count() > 0 && !sale->BusyMaskVisible();
    }));
    EXPECT_EQ(sale->lblValueCurrentBalace->text(), QStringLiteral("€ 12,50"));

    // Another number typed, not looked up: the first card leaves and nothing can be sold under it.
    TypeCard(sale, QStringLiteral("1000000011"), false);
    ASSERT_TRUE(Step("the card leaves", [&] { return sale->grInfo->isHidden() && sale->RectError->isVisible(); }));
    EXPECT_EQ(sale->lblError->text(), TfrmGiftCardBuy::kLookUpAgainMessage);
    EXPECT_FALSE(sale->_btnActionOnCard->isVisible());
    Shots(QStringLiteral("card-number-changed"), [&] { return static_cast<QWidget*>(sale.data()); });
    EXPECT_EQ(CountRequests("/SaveCard"), 0);
    EXPECT_EQ(CountRequests("/AddOrderItem"), 0);

    // Looked up, it is sold as itself.
    QTest::keyClick(sale->tbCardNumber, Qt::Key_Return);
    ASSERT_TRUE(Step("the typed wallet shows", [&] {
        return sale->grInfo->isVisible() && sale->_ddProductsOnCardTypes->count() > 0 && !sale->BusyMaskVisible();
    }));
    EXPECT_EQ(sale->lblValueCurrentBalace->text(), QStringLiteral("€ 50,00"));
    EXPECT_TRUE(sale->RectError->isHidden());
    sale->_tbAmount->selectAll();
    QTest::keyClicks(sale->_tbAmount, QStringLiteral("25"));
    Click(sale->_btnActionOnCard);
    ASSERT_TRUE(Step("the top-up is in the order", [&] {
        return sale.isNull() && CountRequests("/AddOrderItem") == 1 && HasRow(dmMain->TableOrderDetails) && Idle();
    })) << NoteTexts().join(u'|').toStdString();
    QJsonObject item, saved;
    for (const auto& r : backend.Requests()) {
        if (r.Path == "/AddOrderItem")
            item = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
        if (r.Path == "/SaveCard")
            saved = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
    }
    EXPECT_EQ(item.value("externalRef1").toString(), QStringLiteral("1000000011"));
    EXPECT_EQ(saved.value("code").toString(), QStringLiteral("1000000011"));
    EXPECT_EQ(saved.value("Id").toString(), QStringLiteral("1000000011"));
    EXPECT_EQ(CountRequests("/SaveCard"), 1);

    // A second card in the dialog whose type's products do not load: nothing of the first card's is sold.
    const TFakeHandler products = backend.RouteFor("GET", "/GetProductsOnWalletType");
    backend.On("GET", "/GetProductsOnWalletType", [products](const TFakeRequest& r) {
        return r.Header("walletTypeId") == "99" ? TFakeAnswer::Json(R"({"notification":2,"message":"Interne fout"})", 500)
                                                 : products(r);
    });
    ASSERT_TRUE(OpenTopUp(sale));
    TypeCard(sale, QStringLiteral("1000000001"), true);
    ASSERT_TRUE(Step("the wallet shows with its product", [&] {
        return sale->grInfo->isVisible() && sale->_ddProductsOnCardTypes->count() > 0 && !sale->BusyMaskVisible();
    }));
    TypeCard(sale, QStringLiteral("1000000005"), true);
    ASSERT_TRUE(Step("the products could not be fetched", [&] {
        return sale->grInfo->isVisible() && sale->RectError->isVisible() && !sale->BusyMaskVisible()
               && sale->lblError->text() == QString::fromUtf8(TfrmGiftCardBuy::kProductsFailedMessage);
    }));
    EXPECT_EQ(sale->_ddProductsOnCardTypes->count(), 0);
    sale->_tbAmount->selectAll();
    QTest::keyClicks(sale->_tbAmount, QStringLiteral("25"));
    Click(sale->_btnActionOnCard);
    QTest::qWait(300);
    EXPECT_FALSE(sale.isNull());
    EXPECT_EQ(CountRequests("/SaveCard"), 1);
    EXPECT_EQ(CountRequests("/AddOrderItem"), 1);
    Shots(QStringLiteral("card-products-failed"), [&] { return static_cast<QWidget*>(sale.data()); });
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the card sale closes", [&] { return sale.isNull(); }));
}

TEST_F(EndToEndLookedUpAndLost, AVisitorWhoseSaveLostItsAnswerIsStoredOnce)
{
    const TFakeHandler save = backend.RouteFor("POST", "/UpdateVisitor");
    auto saves = std::make_shared<std::atomic<int>>(0);
    backend.On("POST", "/UpdateVisitor", [save, saves](const TFakeRequest& r) {
        TFakeAnswer answer = save(r);
        return ++*saves == 1 ? TFakeAnswer::Dropped() : answer;
    });
    TFrameVisitor* editor = TypeNewVisitor();
    ASSERT_NE(editor, nullptr);
    Click(editor->btnSave);
    ASSERT_TRUE(Step("the save's answer is lost", [&] {
        return CountRequests("/UpdateVisitor") == 1 && Idle() && editor->SaveInDoubt();
    }));
    EXPECT_EQ(editor->lblValidationError->text(), TFrameVisitor::kSaveNotConfirmedMessage);
    EXPECT_TRUE(editor->rectValidationError->isVisible());
    EXPECT_EQ(dmMain->GetCurrentVisitorId(), 0);
    Shots(QStringLiteral("visitor-save-not-confirmed"), [&] { return static_cast<QWidget*>(w->TabItemVisitor); });

    Click(editor->btnSave);
    ASSERT_TRUE(Step("the visitor found is the one stored and loaded", [&] {
        return dmMain->GetCurrentVisitorId() > 0 && CountRequests("/UpdateVisitor") == 2 && Idle();
    })) << NoteTexts().join(u'|').toStdString();
    // The visitors already there, listed before the first save, and the look-up of the lost save.
    EXPECT_EQ(CountRequests("/GetVisitorsAndOpenOrders"), 2);
    QStringList ids;
    for (const auto& r : backend.Requests())
        if (r.Path == "/UpdateVisitor")
            ids << QString::fromStdString(r.Header("id"));
    const QString stored = QString::number(dmMain->GetCurrentVisitorId());
    EXPECT_EQ(ids, (QStringList{QString(), stored})) << "one new visitor; the second save edits it";
    EXPECT_FALSE(editor->SaveInDoubt());
    Shots(QStringLiteral("visitor-stored-once"), [&] { return static_cast<QWidget*>(w); });
}

TEST_F(EndToEndLookedUpAndLost, AtTheDoorATicketLetInByALostScanMayPass)
{
    const TFakeHandler service = scan.RouteFor("GET", "/api/barcode/DEMO80004");
    auto first = std::make_shared<std::atomic<bool>>(true);
    scan.OnPrefix("GET", "/api/barcode/", [service, first](const TFakeRequest& r) {
        if (!first->exchange(false))
            return service(r);
        service(r);   // the service lets the ticket in; its answer never arrives
        return TFakeAnswer::Dropped();
    });
    w->btnMenuZKPlugInScanClick();   // the menu's scan button, as F12
    QPointer<TfrmScanning> window;
    ASSERT_TRUE(Step("door scanning opens", [&] { return (window = TDoorScanService::WindowOver(w)) != nullptr; }));
    TDoorScanService::ScanCode(window, QStringLiteral("DEMO80004"));
    TSimpleTextDialog* problem = nullptr;
    ASSERT_TRUE(Step("the scan's answer is lost", [&] {
        for (auto* d : window->findChildren<TSimpleTextDialog*>())
            if (d->isVisible())
                problem = d;
        return problem != nullptr;
    }));
    EXPECT_EQ(problem->MemoText->toPlainText(), QStringLiteral("Een fout heeft plaatsgevonden. Probeer het opnieuw."));
    problem->DoOk();
    QTest::qWait(100);

    TDoorScanService::ScanCode(window, QStringLiteral("DEMO80004"));
    ASSERT_TRUE(Step("the service says already scanned", [&] {
        return window->_tblStatusValue->isVisible() && window->_lblStatusTitle->text() == QStringLiteral("Kaartje al gescand");
    }));
    EXPECT_EQ(window->Group(), TBarcodeProcessingResultGroup::OkToEnter);
    EXPECT_EQ(window->StatusBackgroundColor, 0xFF008000u);
    EXPECT_EQ(window->_lblSubStatusTitle->text(), ScanResults::LetInByLostScanText);
    QString count;
    for (const TScanDetailRow& row : window->DetailRows())
        if (row.Name == QLatin1String("Scan status"))
            count = row.Value;
    EXPECT_TRUE(count.contains(u'/')) << count.toStdString();
    QTest::qWait(300);   // the panel fades in
    Shots(QStringLiteral("door-let-in-by-lost-scan"), [&] { return static_cast<QWidget*>(window.data()); });
}
