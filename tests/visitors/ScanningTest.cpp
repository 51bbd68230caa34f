// Door scanning: what each answer of the barcode-scan service shows, what travels to the service
// (its own headers only, the code as one path segment), the museum-card refusal, the service's
// failures, and the window's keys and order hand-over.
#include "tests/core/DemoSaleFixture.h"
#include "tests/fakes/DemoScanning.h"

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/scanning/BarcodeScanClient.h"
#include "visitors/scanning/ScanResults.h"
#include "visitors/scanning/uFormScanning.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace {

const QDateTime kDoorsOpen(QDate(2026, 12, 14), QTime(19, 30));
const QDateTime kDoorsClosed(QDate(2026, 12, 14), QTime(22, 30));
const QDateTime kScanTime(QDate(2026, 12, 14), QTime(19, 42));

TBarcodeStatus FullStatus(int result)
{
    TBarcodeStatus s;
    s.ProcessingResult = result;
    s.OutputForScanner = QStringLiteral("  WELKOM  ");
    s.ScanShowSummary = QStringLiteral("Scan status show: 3/120");
    TTicketInfoClass& t = s.TicketInfo;
    t.Act.Name = QStringLiteral("Hamlet");
    t.Act.Location = QStringLiteral("Grote Zaal");
    t.Act.DoorsOpen = kDoorsOpen;
    t.Act.DoorsClosed = kDoorsClosed;
    t.BuyerName = QStringLiteral("Anna de Vries");
    t.CardTypeName = QStringLiteral("Theaterpas");
    t.TicketTypeName = QStringLiteral("Volwassene");
    t.ScanTime = kScanTime;
    t.Card.ValidFrom = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    t.Card.ValidTo = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
    t.Seating.Section = QStringLiteral("Zaal");
    t.Seating.Category = QStringLiteral("Rang 1");
    t.Seating.Row = QStringLiteral("4");
    t.Seating.Seat = QStringLiteral("12");
    t.TransactieId = 4001;
    return s;
}

QStringList Names(const QList<TScanDetailRow>& rows)
{
    QStringList n;
    for (const auto& r : rows)
        n << r.Name;
    return n;
}

} // namespace

TEST(ScanResults, EveryResultShowsItsTitleColoursSubLineAndDetailRowsInOrder)
{
    constexpr quint32 green = 0xFF008000, orange = 0xFFFFA500, red = 0xFFFF0000, blue = 0xFFADD8E6;
    constexpr quint32 white = 0xFFFFFFFF, black = 0xFF000000;
    const QString none = QStringLiteral("Barcode,Scan status");
    const QString ticket = QStringLiteral("Titel,Koper,Passoort,Kaartsoort");
    const QString seat = QStringLiteral("Vak,Rang,Rij,Stoel");
    const QString tpp = ticket + QStringLiteral(",Geldig op,Locatie");
    const QString tpps = tpp + u',' + seat;
    const QString doorsOpen = QStringLiteral("Kaartje voor ander tijdstip: ") + ScanResults::SubLineDate(kDoorsOpen);
    struct Case { int result; const char* title; quint32 bg, fg; QString sub; QString rows; };
    const Case cases[] = {
        {0, "Kaartje heeft onbekende status", blue, black, {}, none},
        {1, "Kaartje is correct", green, white, "Kaartsoort: Volwassene", "Barcode," + ticket + u',' + seat + ",Scan status"},
        {2, "Kaartje al gescand", orange, black, "Scan tijd: " + ScanResults::SubLineDate(kScanTime),
         "Barcode,Scan tijd," + ticket + ",Locatie," + seat + ",Scan status"},
        {3, "Nog niet geldig", orange, black, doorsOpen, "Barcode," + tpp + ",Scan status"},
        {4, "Kaartje voor andere locatie", orange, black, "Locatie: Grote Zaal", "Barcode," + tpp + ",Scan status"},
        {5, "Vertrek geteld", green, white, {}, none},
        {6, "Fout bij vertrek-telling", green, white, {}, none},
        {7, "Extern kaartje goed", green, white, {}, none},
        {8, "Fout bij extern kaartje", orange, black, {}, none},
        {9, "Geen kaartje gevonden", red, white, {}, none},
        {10, "Kaartjesdatabase onbereikbaar", blue, black, {}, none},
        {11, "Geschorst persoon", red, white, "Geschorst persoon: Anna de Vries", "Barcode," + tpps + ",Scan status"},
        {12, "Kaartje is nog niet betaald", red, white, {}, "Barcode," + tpps + ",Scan status"},
        {13, "Pas ongeldig", red, white, "Passoort: Theaterpas", "Barcode,Geldig vanaf,Geldig tot," + tpps + ",Scan status"},
        {14, "CrewCard nodig", red, white, "Passoort: Theaterpas", "Barcode," + tpps + ",Scan status"},
        {15, "Kaartje nodig", red, white, {}, "Barcode," + tpps + ",Scan status"},
        {16, "Oud kaartje", orange, black, doorsOpen, "Barcode," + tpp + ",Scan status"},
        {17, "Instelling aangepast", green, white, {}, none},
        {18, "Fout bij aanpassen instelling", blue, black, {}, none},
        {19, "Kaartje uitgescand", green, white, {}, "Barcode," + ticket + ",Scan status"},
        {20, "Niet ingescand", orange, black, {}, "Barcode," + ticket + ",Scan status"},
        {21, "Locatie aangepast", green, white, "Locatie: Grote Zaal", "Barcode,Locatie,Scan status"},
        {22, "Scanner onbekend", orange, black, {}, none},
        {23, "Locatie onbekend", orange, black, {}, none},
        {24, "Aankoop kan niet gescand worden", red, white, "Kaartsoort: Theaterpas", "Barcode," + tpps + ",Scan status"},
        {25, "Alleen kaarten zijn mogelijk.", red, white, {}, none},
        {26, "Alleen producten zijn mogelijk.", red, white, {}, none},
        // Only 0 to 26 pick a row: a low byte of 1 in 257 must not admit anyone.
        {27, "(onvoorziene status)", blue, black, {}, none},
        {30, "(onvoorziene status)", blue, black, {}, none},
        {255, "(onvoorziene status)", blue, black, {}, none},
        {257, "(onvoorziene status)", blue, black, {}, none},
        {-1, "(onvoorziene status)", blue, black, {}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        const TScanPresentation p = ScanResults::Present(FullStatus(c.result), QStringLiteral("DEMO80004"));
        EXPECT_EQ(p.Title, QString::fromUtf8(c.title));
        EXPECT_EQ(p.Colours.Background, c.bg);
        EXPECT_EQ(p.Colours.Foreground, c.fg);
        EXPECT_EQ(p.SubLine, c.sub);
        EXPECT_EQ(Names(p.Rows).join(u','), c.rows);
        EXPECT_EQ(p.OutputForScanner, QStringLiteral("WELKOM"));
        EXPECT_EQ(p.OrderId, 4001);
    }
    EXPECT_EQ(ScanResults::Colours(TBarcodeProcessingResultGroup::SolveAtDoor).Background, 0xFFF4A460u);
}

TEST(ScanResults, RowValuesAreTrimmedDutchAndTheSummaryLosesItsLabel)
{
    TBarcodeStatus s = FullStatus(13);
    s.TicketInfo.CardTypeName.clear();
    const TScanPresentation p = ScanResults::Present(s, QStringLiteral(" DEMO80004 "));
    EXPECT_TRUE(p.SubLine.isEmpty());   // an empty card type: no sub-line
    EXPECT_FALSE(Names(p.Rows).contains(QStringLiteral("Passoort")));
    EXPECT_EQ(p.Rows.first(), (TScanDetailRow{QStringLiteral("Barcode"), QStringLiteral("DEMO80004")}));
    EXPECT_EQ(p.Rows.last(), (TScanDetailRow{QStringLiteral("Scan status"), QStringLiteral("3/120")}));
    const auto value = [&p](const char* name) {
        for (const auto& r : p.Rows)
            if (r.Name == QLatin1String(name))
                return r.Value;
        return QString();
    };
    EXPECT_EQ(value("Geldig vanaf"), QStringLiteral("do 1 jan. 2026"));
    EXPECT_EQ(value("Geldig op"), QStringLiteral("ma 14 dec. 2026 - ma 14 dec. 2026"));
    EXPECT_EQ(ScanResults::SubLineDate(kScanTime), QStringLiteral("ma 14 dec. 2026 19:42"));

    // Nothing to show: no row, and a missing date is no "30-12-1899".
    TBarcodeStatus bare;
    bare.ProcessingResult = 13;
    EXPECT_EQ(Names(ScanResults::Present(bare, QStringLiteral("X")).Rows), QStringList{QStringLiteral("Barcode")});
}

TEST(ScanResults, CodesThatCannotTravelAsOneSegmentAreRefused)
{
    for (const char* bad : {".", "..", "AB\x01" "C", "12\n34", ""})
        EXPECT_FALSE(ScanResults::IsSendable(QString::fromLatin1(bad))) << bad;
    for (const char* good : {"a/b?c#d%e", "...", "DEMO80004"})
        EXPECT_TRUE(ScanResults::IsSendable(QString::fromLatin1(good))) << good;
}

// ---------------------------------------------------------------- the window against a service

class Scanning : public TDemoSaleFixture
{
protected:
    void SetUp() override
    {
        TDemoSaleFixture::SetUp();
        ASSERT_TRUE(scan.Start());
        TfrmScanning::BaseUrlOverride = scan.Url(QStringLiteral("/api"));
        TfrmScanning::FocusIntervalMs = 50;
        fNotes = TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) { Notes << n; });
        fOrders = TMsg::Subscribe<TOrderIdMessage>([this](const TOrderIdMessage& m) { OrderIds << m.OrderId; });
        fKeys = TMsg::Subscribe<THotKeyMessage>([this](const THotKeyMessage& m) { Keys << m.Key; });
        host = new TFormBase();
        host->resize(1200, 800);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        window = TFormBase::ChildForm<TfrmScanning>(host);
        window->show();
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TNotificationItem>(fNotes);
        TMsg::UnSubscribe<TOrderIdMessage>(fOrders);
        TMsg::UnSubscribe<THotKeyMessage>(fKeys);
        delete host;
        TfrmScanning::BaseUrlOverride.clear();
        TfrmScanning::FocusIntervalMs = 1000;
        TBarcodeScanClient::RequestTimeoutMs = 20000;
        scan.Stop();
        TDemoSaleFixture::TearDown();
    }
    void Answer(int result, int orderId = 4001, int status = 200)
    {
        scan.ClearRoutes();
        scan.OnPrefix("GET", "/api/barcode/",
                      TFakeAnswer::Json(QStringLiteral(R"({"processingResult":%1,"outputForScanner":"OK","ticketInfo":{"transactieId":%2}})")
                                            .arg(result)
                                            .arg(orderId)
                                            .toStdString(),
                                        status));
    }
    // The code typed as a scanner types it, ended with Enter.
    void ScanCode(const QString& code)
    {
        QTest::keyClicks(window->_lblBarcodeValue, code);
        QTest::keyClick(window->_lblBarcodeValue, Qt::Key_Return);
    }
    bool PanelShows(const QString& title)
    {
        const bool shown = QTest::qWaitFor(
            [&] { return window && window->_tblStatusValue->isVisible() && window->_lblStatusTitle->text() == title; }, 10000);
        if (!shown && window)
            ADD_FAILURE() << "the panel shows " << window->_lblStatusTitle->text().toStdString() << " " << Messages().join(u';').toStdString();
        return shown;
    }
    QStringList Messages() const
    {
        QStringList out;
        for (auto* d : window->findChildren<TSimpleTextDialog*>())
            if (d->isVisible())
                out << d->windowTitle() + u'|' + d->MemoText->toPlainText();
        return out;
    }
    void SetInterSolve(bool on)
    {
        dm->TableMember->Edit();
        dm->TableMember->FieldByName(QStringLiteral("HasInterSolve")).SetAsBoolean(on);
        dm->TableMember->Post();
    }

    TFakeBackend scan;
    TFormBase* host = nullptr;
    QPointer<TfrmScanning> window;
    QList<TNotificationItem> Notes;
    QList<int> OrderIds;
    QList<int> Keys;

private:
    int fNotes = 0, fOrders = 0, fKeys = 0;
};

TEST_F(Scanning, OnlyTheServicesOwnHeadersTravelAndTheCodeIsOneSegment)
{
    Answer(1);
    ScanCode(QStringLiteral("a/b?c#d%e"));
    ASSERT_TRUE(PanelShows(QStringLiteral("Kaartje is correct")));
    ASSERT_EQ(scan.RequestCount(), 1u);
    const TFakeRequest r = scan.LastRequest();
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Path, "/api/barcode/a%2Fb%3Fc%23d%25e");
    EXPECT_TRUE(r.Query.empty());
    EXPECT_EQ(r.Header("m"), "demo");
    EXPECT_EQ(r.Header("d"), "Tillora");
    EXPECT_EQ(r.Header("User-Agent"), "ZK RESTClient/1.0");
    for (const char* secret : {"pw", "Authorization", "TilloraId", "AccountId", "c", "Lan", "UserPW"})
        EXPECT_FALSE(r.HasHeader(secret)) << secret;
    EXPECT_TRUE(window->_lblBarcodeValue->text().isEmpty());
}

TEST_F(Scanning, DotSegmentsAndControlCharactersAreNeverSent)
{
    Answer(1);
    for (const QString& code : {QStringLiteral("."), QStringLiteral("..")}) {
        ScanCode(code);
        EXPECT_TRUE(window->_lblBarcodeValue->text().isEmpty());
    }
    window->ProcessBarcode(QStringLiteral("AB\x01" "C"));
    QTest::qWait(200);
    EXPECT_EQ(scan.RequestCount(), 0u);
}

TEST_F(Scanning, MuseumCardsAreRefusedOnlyWithInterSolve)
{
    Answer(1);
    const QString museum = QStringLiteral("700000110000000");   // 15 characters
    const QString shorter = QStringLiteral("70000011000000");   // 14
    SetInterSolve(true);
    ScanCode(museum);
    EXPECT_TRUE(window->_lblBarcodeValue->text().isEmpty());
    ASSERT_EQ(Notes.size(), 1);
    // Notifications drop a closing full stop.
    EXPECT_EQ(Notes[0].msg, QStringLiteral("Dit lijkt een museumkaart. Museumkaarten kun je niet scannen in dit scherm"));
    EXPECT_EQ(Notes[0].NotificationType, TNotificationType::ErrorPopup);
    ScanCode(shorter);
    ASSERT_TRUE(scan.WaitForRequests(1));
    EXPECT_EQ(scan.LastRequest().Path, "/api/barcode/" + shorter.toStdString());
    EXPECT_TRUE(window->_lblBarcodeValue->text().isEmpty());

    SetInterSolve(false);
    scan.ClearRequests();
    ScanCode(museum);
    ASSERT_TRUE(scan.WaitForRequests(1));
    EXPECT_EQ(scan.LastRequest().Path, "/api/barcode/" + museum.toStdString());
    EXPECT_EQ(Notes.size(), 1);
}

TEST_F(Scanning, AFailingServiceSaysSoAndTheWindowStays)
{
    Answer(1, 0, 500);
    ScanCode(QStringLiteral("DEMO1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages().isEmpty(); }, 10000));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Probleem|Een fout heeft plaatsgevonden. Statuscode: 500. Probeer het opnieuw.")});
    for (auto* d : window->findChildren<TSimpleTextDialog*>())
        d->DoOk();
    QTest::qWait(50);

    // No answer within the time-out.
    TBarcodeScanClient::RequestTimeoutMs = 300;
    auto* late = TfrmScanning::ChildForm<TfrmScanning>(host);
    window->Close();
    window = late;
    window->show();
    scan.ClearRoutes();
    TFakeAnswer slow = TFakeAnswer::Json(R"({"processingResult":1})");
    slow.Delay = std::chrono::milliseconds(3000);
    scan.OnPrefix("GET", "/api/barcode/", slow);
    ScanCode(QStringLiteral("DEMO2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages().isEmpty(); }, 10000));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Probleem|Een fout heeft plaatsgevonden. Probeer het opnieuw.")});
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Scanning, AScannedTicketOpensItsOrderAndClosesTheWindow)
{
    Answer(1, 0);
    ScanCode(QStringLiteral("DEMO1"));
    ASSERT_TRUE(PanelShows(QStringLiteral("Kaartje is correct")));
    EXPECT_FALSE(window->btnGotoOrder->isEnabled());

    Answer(2, 555);
    ScanCode(QStringLiteral("DEMO1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->btnGotoOrder->isEnabled(); }, 10000));
    EXPECT_EQ(window->_lblStatusTitle->text(), QStringLiteral("Kaartje al gescand"));
    QTest::mouseClick(window->btnGotoOrder, Qt::LeftButton);
    EXPECT_EQ(OrderIds, QList<int>{555});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window; }, 5000));
}

TEST_F(Scanning, FunctionKeysGoToTheMainWindowExceptF2F3AndF12)
{
    for (Qt::Key key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F12}) {
        QTest::keyClick(window->_lblBarcodeValue, key);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(Keys.isEmpty());
    EXPECT_TRUE(window && window->isVisible());
    QTest::keyClick(window->_lblBarcodeValue, Qt::Key_F5);
    EXPECT_EQ(Keys, QList<int>{116});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window; }, 5000));
}

TEST_F(Scanning, TheInputTakesTheFocusBack)
{
    host->setFocus();
    window->btnNo->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->_lblBarcodeValue->hasFocus(); }, 2000));
}

TEST_F(Scanning, DemoTicketsAreLetInOnce)
{
    scan.ClearRoutes();
    InstallDemoScanService(scan);
    ScanCode(QStringLiteral("DEMO80004"));
    ASSERT_TRUE(PanelShows(QStringLiteral("Kaartje is correct")));
    EXPECT_EQ(window->_hotOrderId, 4001);
    ScanCode(QStringLiteral("DEMO80004"));
    ASSERT_TRUE(PanelShows(QStringLiteral("Kaartje al gescand")));
    ScanCode(QStringLiteral("RESULT-13"));
    ASSERT_TRUE(PanelShows(QStringLiteral("Pas ongeldig")));
    ScanCode(QStringLiteral("ONBEKEND"));
    ASSERT_TRUE(PanelShows(QStringLiteral("Geen kaartje gevonden")));
}
