// Door scanning: what each answer of the barcode-scan service shows, what travels to the service
// (its own headers only, the code as one path segment), the museum-card refusal, the service's
// failures, and the window's keys and order hand-over.
#include "tests/core/DemoSaleFixture.h"
#include "tests/fakes/DemoScanning.h"
#include "tests/shell/E2eShots.h"

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/scanning/BarcodeScanClient.h"
#include "visitors/scanning/ScanResults.h"
#include "visitors/scanning/uFormScanning.h"

#include <QFrame>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <atomic>
#include <memory>

namespace {

// Fixed times of one show: the doors open, the doors close, and the ticket is scanned in between.
// They feed FullStatus and the expected sub-lines.
const QDateTime kDoorsOpen(QDate(2026, 12, 14), QTime(19, 30));
const QDateTime kDoorsClosed(QDate(2026, 12, 14), QTime(22, 30));
const QDateTime kScanTime(QDate(2026, 12, 14), QTime(19, 42));

// Builds an answer with every field the presentation can show, so each result shows every row its
// case lists; only the processing result varies.
TBarcodeStatus FullStatus(int result)
{
    TBarcodeStatus s;
    s.ProcessingResult = result;
    // The spaces around the scanner text show that it is trimmed to "WELKOM" for every result.
    s.OutputForScanner = QStringLiteral("  WELKOM  ");
    // The presentation drops the "Scan status show: " label from the summary, leaving "3/120".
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
    // The transaction id becomes the presentation's OrderId, 4001.
    t.TransactieId = 4001;
    return s;
}

// Row names in order, so a presentation's rows can be compared with a comma-separated list.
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
    // Building blocks of the expected row lists: none is just Barcode and Scan status; tpp adds
    // Geldig op and Locatie to the ticket rows, and tpps adds the seat rows.
    const QString none = QStringLiteral("Barcode,Scan status");
    const QString ticket = QStringLiteral("Titel,Koper,Passoort,Kaartsoort");
    const QString seat = QStringLiteral("Vak,Rang,Rij,Stoel");
    const QString tpp = ticket + QStringLiteral(",Geldig op,Locatie");
    const QString tpps = tpp + u',' + seat;
    // Results 3 and 16 put the doors-open time in their sub-line.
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
    // Each case runs the same full answer through Present with only the result changed, so every
    // difference in title, colours, sub-line and rows comes from the result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        const TScanPresentation p = ScanResults::Present(FullStatus(c.result), QStringLiteral("DEMO80004"));
        EXPECT_EQ(p.Title, QString::fromUtf8(c.title));
        EXPECT_EQ(p.Colours.Background, c.bg);
        EXPECT_EQ(p.Colours.Foreground, c.fg);
        EXPECT_EQ(p.SubLine, c.sub);
        EXPECT_EQ(Names(p.Rows).join(u','), c.rows);
        // The trimmed scanner text and the order id come through for every result, including the
        // unforeseen ones.
        EXPECT_EQ(p.OutputForScanner, QStringLiteral("WELKOM"));
        EXPECT_EQ(p.OrderId, 4001);
    }
    // The SolveAtDoor group has its own background, which none of the results listed above shows.
    EXPECT_EQ(ScanResults::Colours(TBarcodeProcessingResultGroup::SolveAtDoor).Background, 0xFFF4A460u);
}

TEST(ScanResults, RowValuesAreTrimmedDutchAndTheSummaryLosesItsLabel)
{
    // Result 13 with the card type cleared: both the sub-line and the Passoort row depend on that
    // field.
    TBarcodeStatus s = FullStatus(13);
    s.TicketInfo.CardTypeName.clear();
    // The scanned code is trimmed before it becomes the Barcode row, and that row always comes
    // first.
    const TScanPresentation p = ScanResults::Present(s, QStringLiteral(" DEMO80004 "));
    EXPECT_TRUE(p.SubLine.isEmpty());   // an empty card type: no sub-line
    EXPECT_FALSE(Names(p.Rows).contains(QStringLiteral("Passoort")));
    EXPECT_EQ(p.Rows.first(), (TScanDetailRow{QStringLiteral("Barcode"), QStringLiteral("DEMO80004")}));
    // The last row is the summary without its label.
    EXPECT_EQ(p.Rows.last(), (TScanDetailRow{QStringLiteral("Scan status"), QStringLiteral("3/120")}));
    // Returns the value of the first row with that name, or an empty text when there is none.
    const auto value = [&p](const char* name) {
        for (const auto& r : p.Rows)
            if (r.Name == QLatin1String(name))
                return r.Value;
        return QString();
    };
    // Dates are written in Dutch with an abbreviated weekday and month; Geldig vanaf shows the day
    // without a time.
    EXPECT_EQ(value("Geldig vanaf"), QStringLiteral("do 1 jan. 2026"));
    // Geldig op spans doors open to doors closed; both fall on the same day, so both halves read
    // the same.
    EXPECT_EQ(value("Geldig op"), QStringLiteral("ma 14 dec. 2026 - ma 14 dec. 2026"));
    // The sub-line date adds hours and minutes to the day.
    EXPECT_EQ(ScanResults::SubLineDate(kScanTime), QStringLiteral("ma 14 dec. 2026 19:42"));

    // Nothing to show: no row, and a missing date is no "30-12-1899".
    TBarcodeStatus bare;
    // A default answer with only result 13 gives only the Barcode row: empty fields and unset
    // dates produce no row.
    bare.ProcessingResult = 13;
    EXPECT_EQ(Names(ScanResults::Present(bare, QStringLiteral("X")).Rows), QStringList{QStringLiteral("Barcode")});
}

TEST(ScanResults, AFailedScanShowsItsCodeOnTheSystemErrorColoursAndNoOrder)
{
    // Failure builds the panel for a request that got no usable answer: the message becomes the
    // sub-line under the title "Probleem", and the code, trimmed, is the only row.
    const TScanPresentation p = ScanResults::Failure(QStringLiteral("Een fout heeft plaatsgevonden. Probeer het opnieuw."),
                                                     QStringLiteral(" TICKET-B "));
    EXPECT_EQ(p.Title, QStringLiteral("Probleem"));
    EXPECT_EQ(p.SubLine, QStringLiteral("Een fout heeft plaatsgevonden. Probeer het opnieuw."));
    EXPECT_EQ(p.Group, TBarcodeProcessingResultGroup::SystemError);
    // SystemError uses the same light blue and black as results 0 and 10.
    EXPECT_EQ(p.Colours.Background, 0xFFADD8E6u);
    EXPECT_EQ(p.Colours.Foreground, 0xFF000000u);
    EXPECT_EQ(p.Rows, (QList<TScanDetailRow>{{QStringLiteral("Barcode"), QStringLiteral("TICKET-B")}}));
    // A failure carries no order and no text for the scanner.
    EXPECT_EQ(p.OrderId, 0);
    EXPECT_TRUE(p.OutputForScanner.isEmpty());
}

TEST(ScanResults, CodesThatCannotTravelAsOneSegmentAreRefused)
{
    // "." and ".." would be taken as path dot segments; a control character, a newline or an empty
    // code is refused as well.
    for (const char* bad : {".", "..", "AB\x01" "C", "12\n34", ""})
        EXPECT_FALSE(ScanResults::IsSendable(QString::fromLatin1(bad))) << bad;
    // "/", "?", "#" and "%" are allowed, because the window percent-encodes them into one segment.
    for (const char* good : {"a/b?c#d%e", "...", "DEMO80004"})
        EXPECT_TRUE(ScanResults::IsSendable(QString::fromLatin1(good))) << good;
}

// Decides whether a scan's effect on the service is unknown: the request may have reached the
// service, but no answer from the service came back.
TEST(ScanResults, AScanLosesItsAnswerOnlyWhenItWentOutAndTheServiceDidNotAnswerIt)
{
    const QByteArray good = R"({"processingResult":1})";
    struct Case { const char* name; int status; QByteArray body; const char* error; bool wentOut; bool lost; };
    const Case cases[] = {
        {"dropped after it went out", 0, {}, "Verbinding verbroken", true, true},
        {"timed out waiting for the answer", 0, {}, "Time-out", true, true},
        {"no connection made", 0, {}, "Kan geen verbinding maken", false, false},
        {"a gateway's 502", 502, "<html>Bad Gateway</html>", "", false, true},
        {"a redirect", 303, {}, "", false, true},
        {"200 that cannot be read", 200, "<html>OK</html>", "", false, true},
        {"200 the service's own", 200, good, "", false, false},
        {"404", 404, "{}", "", false, false},
    };
    // A drop or a time-out after the request went out counts as lost, and so does an answer that
    // is not the service's own (a gateway's 502, a redirect, an unreadable 200). A refused
    // connection, the service's JSON 200 and a 404 do not count as lost.
    for (const Case& c : cases)
        EXPECT_EQ(ScanResults::ScanAnswerLost(c.status, c.body, QString::fromLatin1(c.error), c.wentOut), c.lost) << c.name;
}

// "Kaartje al gescand" after a scan of the same code lost its answer: the lost scan let it in when the
// scan the service names is not older than it (the clocks may differ a few minutes); a ticket scanned
// well before was let in by someone else. Only the rescan at the door counts: a copy scanned long after
// the lost scan, or an answer that names no scan time, is "al gescand" as any.
TEST(ScanResults, AlreadyScannedAfterALostScanLetsInOnlyWhatThatScanLetIn)
{
    // The lost scan's time; the rescan comes 20 seconds later.
    const QDateTime lost(QDate(2026, 12, 14), QTime(19, 40));
    const QDateTime rescan = lost.addSecs(20);
    struct Case { const char* name; int result; QDateTime scanned; QDateTime now; bool pass; };
    // The scan time the service names may lie up to a few minutes before the lost scan: four
    // minutes passes, twenty does not. The rescan must come no earlier than the lost scan and no
    // later than kLostScanRescanSecs after it; exactly that bound still passes, and an hour later
    // fails.
    const Case cases[] = {
        {"scanned by the lost scan", 2, lost.addSecs(1), rescan, true},
        {"the service's clock a little behind", 2, lost.addSecs(-4 * 60), rescan, true},
        {"scanned long before", 2, lost.addSecs(-20 * 60), rescan, false},
        {"no scan time given", 2, QDateTime(), rescan, false},
        {"another answer", 1, lost.addSecs(1), rescan, false},
        {"rescanned within the door's minutes", 2, lost.addSecs(1), lost.addSecs(ScanResults::kLostScanRescanSecs), true},
        {"a copy scanned an hour after the lost scan", 2, lost.addSecs(1), lost.addSecs(3600), false},
        {"the desk's clock set back since", 2, lost.addSecs(1), lost.addSecs(-60), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBarcodeStatus s = FullStatus(c.result);
        s.TicketInfo.ScanTime = c.scanned;
        EXPECT_EQ(ScanResults::LetInByLostScan(s, lost, c.now), c.pass);
    }
    // PresentLetInByLostScan turns the already-scanned presentation into the green OkToEnter one
    // with its own sub-line, keeping the title and the rows, count included.
    const TScanPresentation p = ScanResults::PresentLetInByLostScan(ScanResults::Present(FullStatus(2), "DEMO80004"));
    EXPECT_EQ(p.Title, QStringLiteral("Kaartje al gescand"));
    EXPECT_EQ(p.Group, TBarcodeProcessingResultGroup::OkToEnter);
    EXPECT_EQ(p.Colours.Background, 0xFF008000u);
    EXPECT_EQ(p.SubLine, ScanResults::LetInByLostScanText);
    EXPECT_EQ(p.Rows.last(), (TScanDetailRow{QStringLiteral("Scan status"), QStringLiteral("3/120")}));
}

// ---------------------------------------------------------------- the window against a service

class Scanning : public TDemoSaleFixture
{
protected:
    // Starts the fake scan service, points the window at its /api, opens the scanning window on a
    // shown host form and records every notification, order hand-over and hot key published while
    // the test runs.
    void SetUp() override
    {
        TDemoSaleFixture::SetUp();
        ASSERT_TRUE(scan.Start());
        TfrmScanning::BaseUrlOverride = scan.Url(QStringLiteral("/api"));
        // A 50 ms focus interval lets the focus test finish quickly; TearDown sets it back.
        TfrmScanning::FocusIntervalMs = 50;
        // The subscription ids are kept so that TearDown can unsubscribe the lambdas, which
        // capture this fixture.
        fNotes = TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) { Notes << n; });
        fOrders = TMsg::Subscribe<TOrderIdMessage>([this](const TOrderIdMessage& m) { OrderIds << m.OrderId; });
        fKeys = TMsg::Subscribe<THotKeyMessage>([this](const THotKeyMessage& m) { Keys << m.Key; });
        host = new TFormBase();
        host->resize(1200, 800);
        host->show();
        // Waiting until the host is exposed gives the focus and painting tests a window that is
        // really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        window = TFormBase::ChildForm<TfrmScanning>(host);
        window->show();
    }
    // Unsubscribes before anything else so no message reaches a torn-down fixture. Deleting the
    // host also removes the scanning window, then the statics the tests change are set back and
    // the service is stopped.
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
    // Replaces every route with one that answers any barcode with the given result, scanner text
    // "OK", order id and HTTP status; for example, Answer(2, 555) answers result 2 for order 555
    // with status 200.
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
    // A compact JSON answer with an optional delay before the service sends it.
    static TFakeAnswer Reply(const QJsonObject& answer, std::chrono::milliseconds delay = {})
    {
        TFakeAnswer a = TFakeAnswer::Json(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString());
        a.Delay = delay;
        return a;
    }
    // The code typed as a scanner types it, ended with Enter.
    void ScanCode(const QString& code)
    {
        // The keys go to the barcode input, the widget that takes the scanner's typing.
        QTest::keyClicks(window->_lblBarcodeValue, code);
        QTest::keyClick(window->_lblBarcodeValue, Qt::Key_Return);
    }
    // Waits up to 10 s for the panel to show the given title. On failure it reports what the panel
    // shows and any open message, and the null check covers a window that has closed itself.
    bool PanelShows(const QString& title)
    {
        const bool shown = QTest::qWaitFor(
            [&] { return window && window->_tblStatusValue->isVisible() && window->_lblStatusTitle->text() == title; }, 10000);
        if (!shown && window)
            ADD_FAILURE() << "the panel shows " << window->_lblStatusTitle->text().toStdString() << " " << Messages().join(u';').toStdString();
        return shown;
    }
    // Each visible message dialog as "title|text"; hidden dialogs left from earlier are skipped.
    QStringList Messages() const
    {
        QStringList out;
        for (auto* d : window->findChildren<TSimpleTextDialog*>())
            if (d->isVisible())
                out << d->windowTitle() + u'|' + d->MemoText->toPlainText();
        return out;
    }
    // The value of the first detail row with that name, or an empty text when there is none.
    QString RowValue(const QString& name) const
    {
        for (const TScanDetailRow& r : window->DetailRows())
            if (r.Name == name)
                return r.Value;
        return {};
    }
    // The panel as painted, once its fade-in is over.
    QImage PanelPicture()
    {
        // 300 ms lets the fade-in finish. The whole top-level window is grabbed and cut to the
        // panel's rectangle, so the picture shows what is on screen, converted to RGB32 so alpha
        // plays no part.
        QTest::qWait(300);
        QWidget* top = window->window();
        const QRect area(window->_tblStatusValue->mapTo(top, QPoint(0, 0)), window->_tblStatusValue->size());
        return top->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(area);
    }
    // Counts the pixels whose RGB matches the colour, ignoring alpha.
    static int CountPixels(const QImage& image, QRgb colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    }
    // Sets the member's HasInterSolve flag, which turns the museum-card refusal on or off.
    void SetInterSolve(bool on)
    {
        dm->TableMember->Edit();
        dm->TableMember->FieldByName(QStringLiteral("HasInterSolve")).SetAsBoolean(on);
        dm->TableMember->Post();
    }

    // The fake scan service, separate from the sale backend the base fixture provides.
    TFakeBackend scan;
    TFormBase* host = nullptr;
    // A QPointer, because the window closes itself on an order hand-over or a passed-on key and
    // the tests check for that.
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
    // A code with "/", "?", "#" and "%" travels as one percent-encoded segment, a%2Fb%3Fc%23d%25e,
    // with no query.
    ScanCode(QStringLiteral("a/b?c#d%e"));
    ASSERT_TRUE(PanelShows(QStringLiteral("Kaartje is correct")));
    ASSERT_EQ(scan.RequestCount(), 1u);
    const TFakeRequest r = scan.LastRequest();
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Path, "/api/barcode/a%2Fb%3Fc%23d%25e");
    EXPECT_TRUE(r.Query.empty());
    // Only these three headers are checked for their values; none of the headers listed below
    // travels.
    EXPECT_EQ(r.Header("m"), "demo");
    EXPECT_EQ(r.Header("d"), "Tillora");
    EXPECT_EQ(r.Header("User-Agent"), "ZK RESTClient/1.0");
    for (const char* secret : {"pw", "Authorization", "TilloraId", "AccountId", "c", "Lan", "UserPW"})
        EXPECT_FALSE(r.HasHeader(secret)) << secret;
    // The input is emptied after each scan.
    EXPECT_TRUE(window->_lblBarcodeValue->text().isEmpty());
}

TEST_F(Scanning, DotSegmentsAndControlCharactersAreNeverSent)
{
    Answer(1);
    // Dot segments are cleared from the input like any scan but never sent.
    for (const QString& code : {QStringLiteral("."), QStringLiteral("..")}) {
        ScanCode(code);
        EXPECT_TRUE(window->_lblBarcodeValue->text().isEmpty());
    }
    // A control character can't be typed with keyClicks, so the code is handed to ProcessBarcode
    // directly.
    window->ProcessBarcode(QStringLiteral("AB\x01" "C"));
    QTest::qWait(200);
    // 200 ms gives a request time to arrive; none of the three codes may produce one.
    EXPECT_EQ(scan.RequestCount(), 0u);
}

TEST_F(Scanning, MuseumCardsAreRefusedOnlyWithInterSolve)
{
    Answer(1);
    // The two codes differ only in length: with InterSolve on, the 15-character one is refused as
    // a museum card and the 14-character one is sent.
    const QString museum = QStringLiteral("700000110000000");   // 15 characters
    const QString shorter = QStringLiteral("70000011000000");   // 14
    SetInterSolve(true);
    ScanCode(museum);
    EXPECT_TRUE(window->_lblBarcodeValue->text().isEmpty());
    // The refusal raises one ErrorPopup notification and sends nothing.
    ASSERT_EQ(Notes.size(), 1);
    // Notifications drop a closing full stop.
    EXPECT_EQ(Notes[0].msg, QStringLiteral("Dit lijkt een museumkaart. Museumkaarten kun je niet scannen in dit scherm"));
    EXPECT_EQ(Notes[0].NotificationType, TNotificationType::ErrorPopup);
    ScanCode(shorter);
    ASSERT_TRUE(scan.WaitForRequests(1));
    EXPECT_EQ(scan.LastRequest().Path, "/api/barcode/" + shorter.toStdString());
    EXPECT_TRUE(window->_lblBarcodeValue->text().isEmpty());

    // With InterSolve off, the same 15-character code goes to the service and no new notification
    // appears.
    SetInterSolve(false);
    scan.ClearRequests();
    ScanCode(museum);
    ASSERT_TRUE(scan.WaitForRequests(1));
    EXPECT_EQ(scan.LastRequest().Path, "/api/barcode/" + museum.toStdString());
    EXPECT_EQ(Notes.size(), 1);
}

// A code that is refused before it travels is still a new scan: the previous ticket's answer and
// its order leave the panel, and an answer still under way for it does not come back.
TEST_F(Scanning, ARefusedCodeClearsThePreviousAnswer)
{
    using namespace std::chrono_literals;
    struct Case { const char* name; QString code; };
    const Case cases[] = {
        {"museum card", QStringLiteral("700000110000000")},
        {"dot segment", QStringLiteral("..")},
    };
    SetInterSolve(true);
    // A cleared panel is hidden, with no title, no scanner text, no order button and no remembered
    // order id.
    const auto panelIsClear = [this] {
        EXPECT_FALSE(window->_tblStatusValue->isVisible());
        EXPECT_TRUE(window->_lblStatusTitle->text().isEmpty());
        EXPECT_TRUE(window->lblOutputForScanner->text().isEmpty());
        EXPECT_FALSE(window->btnGotoOrder->isEnabled());
        EXPECT_EQ(window->_hotOrderId, 0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Notes.clear();
        Answer(1);
        // A good scan first, so there is an answer and an order that the refused code has to
        // clear.
        ScanCode(QStringLiteral("TICKET-A"));
        ASSERT_TRUE(PanelShows(QStringLiteral("Kaartje is correct")));
        ASSERT_TRUE(window->btnGotoOrder->isEnabled());
        ScanCode(c.code);
        ASSERT_EQ(Notes.size(), 1);
        panelIsClear();
        // Screenshots at two window sizes in both style books; spaces in the case name become
        // dashes in the file name.
        for (const QSize size : {QSize(1200, 760), QSize(1920, 1080)}) {
            host->resize(size);
            for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"}) {
                TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
                QCoreApplication::processEvents();
                E2eShot(QStringLiteral("scanning-refused-%1-%2x%3").arg(c.name).arg(size.width()).arg(size.height()).replace(u' ', u'-'),
                        window);
            }
        }

        // The refused code comes while the ticket's answer is under way.
        scan.ClearRoutes();
        scan.ClearRequests();
        // TICKET-B is answered only after 300 ms, and the refused code comes before that answer
        // does.
        scan.OnPrefix("GET", "/api/barcode/",
                      Reply({{"processingResult", 1}, {"outputForScanner", "WELKOM"},
                             {"ticketInfo", QJsonObject{{"transactieId", 4001}}}}, 300ms));
        ScanCode(QStringLiteral("TICKET-B"));
        ASSERT_TRUE(scan.WaitForRequests(1));
        ScanCode(c.code);
        // 700 ms is past the delay, so by now B's answer has come and been thrown away: the panel
        // stays clear and only B's request was made.
        QTest::qWait(700);
        panelIsClear();
        EXPECT_EQ(scan.RequestCount(), 1u);
    }
}

TEST_F(Scanning, AFailingServiceSaysSoAndTheWindowStays)
{
    // Status 500 with order id 0.
    Answer(1, 0, 500);
    ScanCode(QStringLiteral("DEMO1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages().isEmpty(); }, 10000));
    // The message shows the HTTP status code; the panel isn't shown as a ticket outcome.
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Probleem|Een fout heeft plaatsgevonden. Statuscode: 500. Probeer het opnieuw.")});
    // DoOk closes each message so the second half starts without one.
    for (auto* d : window->findChildren<TSimpleTextDialog*>())
        d->DoOk();
    QTest::qWait(50);

    // No answer within the time-out.
    TBarcodeScanClient::RequestTimeoutMs = 300;
    // A fresh scanning window is opened on the same host before the old one is closed, and the
    // QPointer moves to it.
    auto* late = TfrmScanning::ChildForm<TfrmScanning>(host);
    window->Close();
    window = late;
    window->show();
    scan.ClearRoutes();
    TFakeAnswer slow = TFakeAnswer::Json(R"({"processingResult":1})");
    // The answer waits 3 s against a 300 ms time-out, so the window gives up: the message has no
    // status code, and the window stays open.
    slow.Delay = std::chrono::milliseconds(3000);
    scan.OnPrefix("GET", "/api/barcode/", slow);
    ScanCode(QStringLiteral("DEMO2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages().isEmpty(); }, 10000));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Probleem|Een fout heeft plaatsgevonden. Probeer het opnieuw.")});
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Scanning, AScannedTicketOpensItsOrderAndClosesTheWindow)
{
    // Order id 0 leaves the order button disabled even for a correct ticket.
    Answer(1, 0);
    ScanCode(QStringLiteral("DEMO1"));
    ASSERT_TRUE(PanelShows(QStringLiteral("Kaartje is correct")));
    EXPECT_FALSE(window->btnGotoOrder->isEnabled());

    Answer(2, 555);
    ScanCode(QStringLiteral("DEMO1"));
    // Order 555 enables the button; clicking it publishes that id as an order message and closes
    // the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->btnGotoOrder->isEnabled(); }, 10000));
    EXPECT_EQ(window->_lblStatusTitle->text(), QStringLiteral("Kaartje al gescand"));
    QTest::mouseClick(window->btnGotoOrder, Qt::LeftButton);
    EXPECT_EQ(OrderIds, QList<int>{555});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window; }, 5000));
}

TEST_F(Scanning, FunctionKeysGoToTheMainWindowExceptF2F3AndF12)
{
    // F2, F3 and F12 stay in the scanning window: no hot-key message goes out and the window stays
    // open.
    for (Qt::Key key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F12}) {
        QTest::keyClick(window->_lblBarcodeValue, key);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(Keys.isEmpty());
    EXPECT_TRUE(window && window->isVisible());
    // F5 is published as a hot-key message for the main window, and the scanning window then
    // closes.
    QTest::keyClick(window->_lblBarcodeValue, Qt::Key_F5);
    EXPECT_EQ(Keys, QList<int>{116});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window; }, 5000));
}

TEST_F(Scanning, TheInputTakesTheFocusBack)
{
    // Focus is moved away twice; the window's focus timer (50 ms here) must bring it back to the
    // barcode input within 2 s.
    host->setFocus();
    window->btnNo->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->_lblBarcodeValue->hasFocus(); }, 2000));
}

TEST_F(Scanning, DemoTicketsAreLetInOnce)
{
    scan.ClearRoutes();
    // The demo service remembers what it has scanned: the first DEMO80004 is correct and carries
    // order 4001, the second is already scanned, RESULT-13 gives result 13, and an unknown code
    // gives result 9.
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

// A door attendant scans ticket A, its answer is slow, and scans ticket B. Whatever A's answer says,
// it is not about B: the panel never shows it (nor offers A's order), and shows B's own outcome.
TEST_F(Scanning, OnlyTheAnswerToTheLatestScanFillsThePanel)
{
    using namespace std::chrono_literals;
    const QString failed = QStringLiteral("Een fout heeft plaatsgevonden. Probeer het opnieuw.");
    // One case per kind of answer to B: B's answer, the panel title and sub-line it must leave,
    // and the message it raises, if any.
    struct Case { const char* name; TFakeAnswer b; QString title; QString subLine; QString message; };
    const Case cases[] = {
        {"B's connection drops", TFakeAnswer::Dropped(), QStringLiteral("Probleem"), failed, QStringLiteral("Probleem|") + failed},
        {"B gets status 500", TFakeAnswer::Json("{}", 500), QStringLiteral("Probleem"),
         QStringLiteral("Een fout heeft plaatsgevonden. Statuscode: 500. Probeer het opnieuw."),
         QStringLiteral("Probleem|Een fout heeft plaatsgevonden. Statuscode: 500. Probeer het opnieuw.")},
        {"B gets an unreadable answer", TFakeAnswer::Text("<html>", 200), QStringLiteral("Probleem"),
         QStringLiteral("Het antwoord van de scanservice is onleesbaar."),
         QStringLiteral("Probleem|Het antwoord van de scanservice is onleesbaar.")},
        {"B answers at once", Reply({{"processingResult", 9}}), QStringLiteral("Geen kaartje gevonden"), {}, {}},
        {"B answers a little later", Reply({{"processingResult", 9}}, 250ms), QStringLiteral("Geen kaartje gevonden"), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scan.ClearRoutes();
        scan.ClearRequests();
        // A's answer would admit the visitor and offer order 4001, but it comes only after 800 ms,
        // once B has been scanned.
        const TFakeAnswer a = Reply({{"processingResult", 1}, {"outputForScanner", "WELKOM"},
                                     {"ticketInfo", QJsonObject{{"ticketTypeName", "Volwassene"}, {"transactieId", 4001}}}},
                                    800ms);
        const TFakeAnswer b = c.b;
        // The route chooses the answer by the end of the path, so A and B get their own.
        scan.OnPrefix("GET", "/api/barcode/", [a, b](const TFakeRequest& r) { return r.Path.ends_with("TICKET-A") ? a : b; });

        ScanCode(QStringLiteral("TICKET-A"));
        ASSERT_TRUE(scan.WaitForRequests(1));
        ScanCode(QStringLiteral("TICKET-B"));

        QStringList seen;   // every state the panel showed while A and B were under way
        // Records each state the panel shows while it is visible or offers an order, as
        // title|barcode|order button on (+) or off (-), and is done once B's title is on the
        // panel.
        const auto shown = [&] {
            if (window->_tblStatusValue->isVisible() || window->btnGotoOrder->isEnabled())
                seen << window->_lblStatusTitle->text() + u'|' + RowValue(QStringLiteral("Barcode")) + u'|'
                            + (window->btnGotoOrder->isEnabled() ? u'+' : u'-');
            return window->_tblStatusValue->isVisible() && window->_lblStatusTitle->text() == c.title;
        };
        ASSERT_TRUE(QTest::qWaitFor(shown, 10000)) << seen.join(u';').toStdString();
        // A last look after 300 ms catches any change that arrives after B's title first appeared.
        QTest::qWait(300);
        shown();
        seen.removeDuplicates();
        // The only state ever shown is B's title with B's code and no order button; A's answer
        // never reached the panel.
        EXPECT_EQ(seen, QStringList{c.title + QStringLiteral("|TICKET-B|-")});
        EXPECT_EQ(scan.RequestCount(), 2u);
        EXPECT_EQ(window->_lblSubStatusTitle->text(), c.subLine);
        EXPECT_EQ(window->_lblSubStatusTitle->isVisibleTo(window), !c.subLine.isEmpty());
        // A's WELKOM never reaches the scanner line, and A's order is not remembered.
        EXPECT_NE(window->lblOutputForScanner->text(), QStringLiteral("WELKOM"));
        EXPECT_EQ(window->_hotOrderId, 0);
        // Each failure of B raises exactly one message; an answer from B raises none.
        EXPECT_EQ(Messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // Closing the messages lets the next case start without an open dialog.
        for (auto* d : window->findChildren<TSimpleTextDialog*>())
            if (d->isVisible())
                d->DoOk();
        QTest::qWait(50);
    }
}

// Text from the scan service (or a scanned code) that looks like markup is shown as it stands: it
// never paints a panel of another colour or a title of its own.
TEST_F(Scanning, MarkupInAnAnswerIsShownAsText)
{
    // Markup that would paint a green table with an admitting title if a label rendered it as rich
    // text.
    const QString admit = QStringLiteral(R"(<table width="100%" bgcolor="#008000"><tr><td><font size="7" color="#008000">)"
                                         R"(Kaartje is correct</font></td></tr></table>)");
    // One place for markup per case: the code scanned, the service's answer, how to find the label
    // that shows the text, and the text that label must show.
    struct Case { const char* name; QString code; QJsonObject answer; QLabel* (*label)(TfrmScanning*); QString shows; };
    const auto outputLabel = [](TfrmScanning* w) { return w->lblOutputForScanner; };
    const auto subLabel = [](TfrmScanning* w) { return w->_lblSubStatusTitle; };
    // The visible value label lowest on the panel, going by its row widget's y: the Scan status
    // row, where the summary shows.
    const auto lastRowValue = [](TfrmScanning* w) {
        const QList<QLabel*> values = w->LayoutMessageContainer->findChildren<QLabel*>(QStringLiteral("lblValue"));
        QLabel* last = nullptr;
        for (QLabel* v : values)
            if (v->isVisibleTo(w) && (!last || v->parentWidget()->y() > last->parentWidget()->y()))
                last = v;
        return last;
    };
    // The value label of the row widget named LayoutRow0, the Barcode row that shows the scanned
    // code.
    const auto firstRowValue = [](TfrmScanning* w) {
        for (QLabel* v : w->LayoutMessageContainer->findChildren<QLabel*>(QStringLiteral("lblValue")))
            if (v->parentWidget()->objectName() == QLatin1String("LayoutRow0"))
                return v;
        return static_cast<QLabel*>(nullptr);
    };
    // The unary + turns each captureless lambda into the plain function pointer the struct holds.
    const Case cases[] = {
        {"the line for the scanner", QStringLiteral("TICKET-1"), {{"processingResult", 9}, {"outputForScanner", admit}},
         +outputLabel, admit},
        {"the sub-line", QStringLiteral("TICKET-2"),
         {{"processingResult", 11}, {"ticketInfo", QJsonObject{{"buyerName", admit}}}}, +subLabel,
         QStringLiteral("Geschorst persoon: ") + admit},
        {"a detail row", QStringLiteral("TICKET-3"), {{"processingResult", 9}, {"scanShowSummary", admit}}, +lastRowValue,
         admit},
        {"the scanned code", QStringLiteral("<b><font color=#008000>OK</font></b>"), {{"processingResult", 9}},
         +firstRowValue, QStringLiteral("<b><font color=#008000>OK</font></b>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scan.ClearRoutes();
        scan.OnPrefix("GET", "/api/barcode/", Reply(c.answer));
        ScanCode(c.code);
        // Result 9 gives "Geen kaartje gevonden" and result 11 "Geschorst persoon"; both have the
        // red background.
        const QString title = c.answer.value("processingResult").toInt() == 9 ? QStringLiteral("Geen kaartje gevonden")
                                                                             : QStringLiteral("Geschorst persoon");
        ASSERT_TRUE(PanelShows(title));
        QLabel* label = c.label(window);
        ASSERT_NE(label, nullptr);
        // The label shows the markup character for character.
        EXPECT_EQ(label->text(), c.shows);
        const QImage panel = PanelPicture();
        // No pixel of the markup's green is painted, and more than half of the panel is red, so
        // the panel keeps the colours of its result.
        EXPECT_EQ(CountPixels(panel, 0xFF008000), 0) << "green on a red panel";
        EXPECT_GT(CountPixels(panel, 0xFFFF0000), panel.width() * panel.height() / 2);
    }
}

// Scan after scan the panel changes colours and texts, not widgets: no style sheet is set and no row
// is built again, while each answer still shows in its own colours with its own rows.
TEST_F(Scanning, ScansRefillThePanelWithoutRebuildingIt)
{
    // One scan each: its result, the panel's background and text colours, and how many detail rows
    // it shows.
    struct Step { int result; quint32 bg, fg; int rows; };
    const Step steps[] = {
        {2, 0xFFFFA500, 0xFF000000, 10},   // Barcode, Scan tijd, Titel, Kaartsoort, Locatie, Vak, Rang, Rij, Stoel, Scan status
        {1, 0xFF008000, 0xFFFFFFFF, 8},    // no Scan tijd, no Locatie
        {9, 0xFFFF0000, 0xFFFFFFFF, 2},
        {30, 0xFFADD8E6, 0xFF000000, 2},
        {1, 0xFF008000, 0xFFFFFFFF, 8},
        {1, 0xFF008000, 0xFFFFFFFF, 8},
        {2, 0xFFFFA500, 0xFF000000, 10},
    };
    const QJsonObject ticket{{"act", QJsonObject{{"name", "Hamlet"}, {"location", "Grote Zaal"}}},
                             {"seating", QJsonObject{{"section", "Zaal"}, {"category", "Rang 1"}, {"row", "4"}, {"seat", "12"}}},
                             {"ticketTypeName", "Volwassene"}, {"scanTime", "2026-12-14T19:42:00Z"}, {"transactieId", 4001}};

    // Counts ChildAdded events on the row container and its rows, which appear when a widget is
    // added under them.
    struct TChildCounter : QObject
    {
        int Added = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // A bool adds 0 or 1.
            Added += e->type() == QEvent::ChildAdded;
            return false;
        }
    } counter;
    QString sheet;
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.result);
        scan.ClearRoutes();
        scan.OnPrefix("GET", "/api/barcode/", Reply({{"processingResult", step.result}, {"outputForScanner", "OK"},
                                                     {"scanShowSummary", "Scan status show: 3/120"}, {"ticketInfo", ticket}}));
        ScanCode(QStringLiteral("TICKET-%1").arg(++n));
        // The expected title comes from Present on an answer holding only the result, so result 30
        // expects "(onvoorziene status)" like any unforeseen result.
        ASSERT_TRUE(PanelShows(ScanResults::Present(TBarcodeStatus{QString(), step.result, {}, {}}, {}).Title));
        const QImage panel = PanelPicture();
        // Inside the white border, left of the texts; and the border.
        EXPECT_EQ(panel.pixel(15, 40) & 0xFFFFFF, step.bg & 0xFFFFFF);
        EXPECT_EQ(panel.pixel(1, 40) & 0xFFFFFF, 0xFFFFFFu);
        // Every visible label takes the step's text colour from its palette, not from a style
        // sheet.
        for (QLabel* label : window->_tblStatusValue->findChildren<QLabel*>())
            if (label->isVisibleTo(window))
                EXPECT_EQ(label->palette().color(label->foregroundRole()).rgba(), step.fg) << label->objectName().toStdString();
        // DetailRows and the visible value labels must both match the step's row count; the rows a
        // scan doesn't use are hidden, not removed.
        ASSERT_EQ(window->DetailRows().size(), step.rows);
        int visibleRows = 0;
        for (QLabel* v : window->LayoutMessageContainer->findChildren<QLabel*>(QStringLiteral("lblValue")))
            visibleRows += v->isVisibleTo(window);
        EXPECT_EQ(visibleRows, step.rows);
        EXPECT_EQ(RowValue(QStringLiteral("Barcode")), QStringLiteral("TICKET-%1").arg(n));

        // The first scan shows ten rows, the most of any step. Its style sheet is recorded and the
        // counters are installed, so every later scan must reuse those widgets without adding any
        // or setting a new sheet.
        if (n == 1) {
            // The rows made for the first ticket, the one with the most, serve every later one.
            sheet = window->_tblStatusValue->styleSheet();
            window->LayoutMessageContainer->installEventFilter(&counter);
            for (QWidget* row : window->LayoutMessageContainer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                row->installEventFilter(&counter);
        }
        EXPECT_TRUE(window->_tblStatusValue->styleSheet() == sheet) << "a style sheet set for this scan";
        EXPECT_EQ(counter.Added, 0);
    }
}

// The panel fades in at every scan; each step of the fade repaints the panel, not the owner's
// window and dimmed mask that lie beneath the scanning window.
TEST_F(Scanning, TheFadeInRepaintsThePanelAlone)
{
    // Counts paint events of the panel and of any TMaskPanel, the dimmed mask beneath the scanning
    // window.
    struct TPaints : QObject
    {
        QWidget* Panel = nullptr;
        int OfPanel = 0, Beneath = 0;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                OfPanel += o == Panel;
                Beneath += o->inherits("TMaskPanel");
            }
            return false;
        }
    } paints;
    paints.Panel = window->_tblStatusValue;
    Answer(1);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ScanCode(QStringLiteral("TICKET-%1").arg(i));
        ASSERT_TRUE(PanelShows(QStringLiteral("Kaartje is correct")));
        // The filter is installed only after the panel shows, and the counts start after the
        // panel's first paint, so the paint of coming into view is left out.
        qApp->installEventFilter(&paints);
        // Coming into view paints what lies beneath once; the steps after it must not.
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints.OfPanel > 0; }, 2000));
        paints.OfPanel = paints.Beneath = 0;
        QTest::qWait(300);
        qApp->removeEventFilter(&paints);
        // 300 ms of fade-in must repaint the panel at least three times and never the mask.
        EXPECT_GE(paints.OfPanel, 3);
        EXPECT_EQ(paints.Beneath, 0);
        paints.OfPanel = paints.Beneath = 0;
    }
}

// The panel fills its rounded corners with the dialog's background itself and its styled background
// covers the rest: drawn over a colour that is nowhere in the window, none of that colour is left,
// in either book.
TEST_F(Scanning, ThePanelPaintsEveryPixelOfItsRectangleInBothBooks)
{
    // Magenta does not appear anywhere in the window, so any magenta left after rendering is a
    // pixel the panel did not paint.
    const QRgb probe = qRgb(255, 0, 255);
    for (const char* book : {"sbDarkWaikawa", "sbLightWaikawa"}) {
        SCOPED_TRACE(book);
        TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
        for (const auto& [result, title] : {std::pair{1, "Kaartje is correct"}, std::pair{9, "Geen kaartje gevonden"}}) {
            Answer(result);
            ScanCode(QStringLiteral("TICKET-%1").arg(result));
            ASSERT_TRUE(PanelShows(QString::fromUtf8(title)));
            QTest::qWait(300);   // the fade-in is over
            QWidget* panel = window->_tblStatusValue;
            QImage picture(panel->size(), QImage::Format_RGB32);
            picture.fill(probe);
            // Renders the panel with its children onto the magenta-filled picture.
            panel->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_EQ(CountPixels(picture, probe), 0);
            // The four corners must take the base panel's window colour, and a point 20 pixels
            // above the bottom middle must take the background of the result's group.
            const QRgb ground = window->pnlBase->palette().color(QPalette::Window).rgb();
            const QRgb background = ScanResults::Colours(window->Group()).Background;
            for (const QPoint corner : {QPoint(0, 0), QPoint(picture.width() - 1, 0), QPoint(0, picture.height() - 1),
                                        QPoint(picture.width() - 1, picture.height() - 1)})
                EXPECT_EQ(picture.pixel(corner) & 0xFFFFFF, ground & 0xFFFFFF) << corner.x() << "," << corner.y();
            EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() - 20) & 0xFFFFFF, background & 0xFFFFFF);
        }
    }
    // Ends with ApplyStyleBook on an empty name rather than leaving the last of the two books
    // applied.
    TStyles::Instance().ApplyStyleBook(QString());
}

// A door attendant scans a ticket and the answer is lost; the visitor is scanned again and the service
// answers "Kaartje al gescand". When the lost scan let the ticket in, the panel says so and that the
// visitor may pass, with the count as the service gives it; otherwise the answer stands as it came.
TEST_F(Scanning, AScanWhoseAnswerWasLostLetsTheVisitorPassWhenItLetTheTicketIn)
{
    // One case per kind of lost scan: the code, whether the lost request reaches the demo service,
    // the title of the rescan, and whether the visitor may pass.
    struct Case { const char* name; const char* code; bool lostScanRegisters; const char* title; bool pass; };
    const Case cases[] = {
        {"the lost scan let it in", "DEMO80004", true, "Kaartje al gescand", true},
        {"let in long before the lost scan", "RESULT-2", false, "Kaartje al gescand", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scan.ClearRoutes();
        InstallDemoScanService(scan);
        // The demo service's own handler for this code, so the wrapper below can call it.
        const TFakeHandler service = scan.RouteFor("GET", std::string("/api/barcode/") + c.code);
        // Marks the first request. It is shared and atomic because the handler is copied into the
        // fake service and called from it.
        auto first = std::make_shared<std::atomic<bool>>(true);
        scan.OnPrefix("GET", "/api/barcode/", [=](const TFakeRequest& r) {
            if (!first->exchange(false))
                return service(r);
            // When the lost scan reaches the service, the service registers it but the client only
            // sees a dropped connection; otherwise the request is dropped without reaching the
            // service.
            if (c.lostScanRegisters)
                service(r);
            return TFakeAnswer::Dropped();
        });
        ScanCode(QString::fromLatin1(c.code));
        // A lost answer shows the generic error message.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages().isEmpty(); }, 10000));
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Probleem|Een fout heeft plaatsgevonden. Probeer het opnieuw.")});
        for (auto* d : window->findChildren<TSimpleTextDialog*>())
            d->DoOk();
        QTest::qWait(50);

        ScanCode(QString::fromLatin1(c.code));
        ASSERT_TRUE(PanelShows(QString::fromLatin1(c.title)));
        const QString count = RowValue(QStringLiteral("Scan status"));
        EXPECT_FALSE(count.isEmpty());
        // When the lost scan let the ticket in, the rescan is OkToEnter with its own sub-line and
        // the service's count as it came.
        if (c.pass) {
            EXPECT_EQ(window->Group(), TBarcodeProcessingResultGroup::OkToEnter);
            EXPECT_EQ(window->_lblSubStatusTitle->text(), ScanResults::LetInByLostScanText);
            EXPECT_TRUE(window->_lblSubStatusTitle->isVisible());
            EXPECT_TRUE(count.contains(u'/'));
        } else {
            // Otherwise the answer stands as it came: OkButDoNotEnter, with the scan time as its
            // sub-line.
            EXPECT_EQ(window->Group(), TBarcodeProcessingResultGroup::OkButDoNotEnter);
            EXPECT_TRUE(window->_lblSubStatusTitle->text().startsWith(QStringLiteral("Scan tijd: ")));
        }

        // The lost scan is settled: a third scan of the code is answered as any.
        ScanCode(QString::fromLatin1(c.code));
        ASSERT_TRUE(PanelShows(QStringLiteral("Kaartje al gescand")));
        // After the rescan, a third scan is answered as any already-scanned ticket.
        EXPECT_EQ(window->Group(), TBarcodeProcessingResultGroup::OkButDoNotEnter);
    }
}

// The lost scan did not reach the service: the next scan lets the ticket in as usual.
TEST_F(Scanning, AScanLostBeforeItReachedTheServiceChangesNothing)
{
    scan.ClearRoutes();
    InstallDemoScanService(scan);
    const TFakeHandler service = scan.RouteFor("GET", "/api/barcode/DEMO80004");
    auto first = std::make_shared<std::atomic<bool>>(true);
    // The first request is dropped before the service sees it, so the service has no scan of the
    // ticket yet.
    scan.OnPrefix("GET", "/api/barcode/", [=](const TFakeRequest& r) {
        return first->exchange(false) ? TFakeAnswer::Dropped() : service(r);
    });
    ScanCode(QStringLiteral("DEMO80004"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages().isEmpty(); }, 10000));
    for (auto* d : window->findChildren<TSimpleTextDialog*>())
        d->DoOk();
    QTest::qWait(50);
    ScanCode(QStringLiteral("DEMO80004"));
    // The second scan is the first one the service sees, so the ticket is correct; only the third
    // is already scanned, and it can't pass.
    ASSERT_TRUE(PanelShows(QStringLiteral("Kaartje is correct")));
    ScanCode(QStringLiteral("DEMO80004"));
    ASSERT_TRUE(PanelShows(QStringLiteral("Kaartje al gescand")));
    EXPECT_EQ(window->Group(), TBarcodeProcessingResultGroup::OkButDoNotEnter);
}

// The answer that let a ticket in came after the next code was scanned, so the door never saw it: the
// next "Kaartje al gescand" for that ticket is that scan's doing, and the visitor may pass.
TEST_F(Scanning, ATicketLetInByAnAnswerTheDoorNeverSawMayPass)
{
    scan.ClearRoutes();
    InstallDemoScanService(scan);
    // DEMO80004's answer is held back 400 ms, and RESULT-13 is scanned right after, so that answer
    // comes too late for the panel and is thrown away.
    scan.SlowDown("GET", "/api/barcode/DEMO80004", std::chrono::milliseconds(400));
    ScanCode(QStringLiteral("DEMO80004"));
    ScanCode(QStringLiteral("RESULT-13"));
    ASSERT_TRUE(PanelShows(QStringLiteral("Pas ongeldig")));
    ASSERT_TRUE(scan.WaitForRequests(2));
    // 600 ms lets the held-back answer arrive, so the service has let the ticket in by the time it
    // is scanned again.
    QTest::qWait(600);
    ScanCode(QStringLiteral("DEMO80004"));
    ASSERT_TRUE(PanelShows(QStringLiteral("Kaartje al gescand")));
    // The next already-scanned answer for that ticket comes from the answer the door never saw, so
    // the visitor may pass.
    EXPECT_EQ(window->Group(), TBarcodeProcessingResultGroup::OkToEnter);
    EXPECT_EQ(window->_lblSubStatusTitle->text(), ScanResults::LetInByLostScanText);
}
