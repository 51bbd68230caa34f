// Door scanning and pick-up through the main window against the demo venue and the demo's
// barcode-scan service: F12 opens the scanning window, a ticket of a demo order is let in once and
// then answers "already scanned", its order opens in the sale with that line scanned and its seat
// scanned on the room map; a slow answer never shows under the code scanned after it; the pick-up tab
// lists the demo show's lines. Screenshots of both areas in
// both themes go to the build folder.
#include "tests/shell/DoorScanService.h"
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/Helpers.h"
#include "orders/uFrameOrderItemTicket.h"
#include "orders/uFrameOrderItemTicketDetail.h"
#include "programme/seating/uFrameRoommap.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/collecting/uFrameCollecting.h"
#include "visitors/scanning/uFormScanning.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>

namespace {

class EndToEndDoorScanning : public TEndToEndFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override { UseRealSaleWorkAreas(f); }
    void BeforeSession() override { ASSERT_TRUE(scan.Open()); }
    void TearDown() override
    {
        if (HasFailure())
            Shot(QStringLiteral("scanning-failure"), w);
        TSaleFixture::TearDown();
        scan.Close();
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }

    TfrmScanning* ScanningWindow() const { return TDoorScanService::WindowOver(w); }
    static void ScanCode(TfrmScanning* window, const QString& code) { TDoorScanService::ScanCode(window, code); }
    // A picture of the widget under build/tests/screenshots/e2e-<theme>-<area>.png, in both themes.
    void Shots(const QString& area, QWidget* widget)
    {
        E2eInBothThemes([&] {
            const QString file = Shot(area, widget);
            const QImage image(file);
            EXPECT_FALSE(image.isNull()) << file.toStdString();
        }, 250);   // the status panel fades in
    }
    static QString Shot(const QString& area, QWidget* widget) { return E2eShot(area, widget); }
    // The main window shown with the search box focused, then F12: door scanning over it.
    ::testing::AssertionResult OpenScanning(QPointer<TfrmScanning>& window)
    {
        w->resize(1400, 900);
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return ::testing::AssertionFailure() << "the main window is not shown";
        QApplication::setActiveWindow(w);
        w->tbSearch->setFocus();
        QTest::keyClick(w->tbSearch, Qt::Key_F12);
        return Step("F12 opens door scanning", [&] { return (window = ScanningWindow()) != nullptr; });
    }

    TDoorScanService scan;
};

} // namespace

TEST_F(EndToEndDoorScanning, F12ScansADemoTicketTwiceAndOpensItsOrder)
{
    QPointer<TfrmScanning> window;
    ASSERT_TRUE(OpenScanning(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("USB Scannen"));
    EXPECT_EQ(window->size(), window->parentWidget()->size());   // it fills the window
    Shots(QStringLiteral("scanning-empty"), window);

    ScanCode(window, QStringLiteral("DEMO80004"));
    ASSERT_TRUE(Step("the ticket is let in", [&] {
        return window->_tblStatusValue->isVisible() && window->_lblStatusTitle->text() == QStringLiteral("Kaartje is correct");
    }));
    EXPECT_EQ(window->StatusBackgroundColor, 0xFF008000u);
    EXPECT_EQ(window->lblOutputForScanner->text(), QStringLiteral("WELKOM"));
    // The scan status counts tonight's tickets scanned (those before the run, of 4001 and others, and this
    // one) of the show's places, as the service's result codes do; not the show's title.
    const auto scanStatus = [&] {
        for (const TScanDetailRow& row : window->DetailRows())
            if (row.Name == QLatin1String("Scan status"))
                return row.Value.trimmed();
        return QString();
    };
    const QString admitted = scanStatus();
    const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("^([0-9]+)/([1-9][0-9]*)$")).match(admitted);
    ASSERT_TRUE(count.hasMatch()) << admitted.toStdString();
    EXPECT_GE(count.captured(1).toInt(), 2) << admitted.toStdString();
    EXPECT_LE(count.captured(1).toInt(), count.captured(2).toInt()) << admitted.toStdString();
    Shots(QStringLiteral("scanning-admitted"), window);
    for (const QSize size : {QSize(1200, 760), QSize(1920, 1080)}) {
        w->resize(size);
        QCoreApplication::processEvents();
        Shots(QStringLiteral("scanning-admitted-%1x%2").arg(size.width()).arg(size.height()), window);
    }
    w->resize(1400, 900);
    QCoreApplication::processEvents();

    ScanCode(window, QStringLiteral("DEMO80004"));
    ASSERT_TRUE(Step("the same ticket again", [&] {
        return window->_tblStatusValue->isVisible() && window->_lblStatusTitle->text() == QStringLiteral("Kaartje al gescand");
    }));
    EXPECT_EQ(window->StatusBackgroundColor, 0xFFFFA500u);
    EXPECT_TRUE(window->_lblSubStatusTitle->text().startsWith(QStringLiteral("Scan tijd: ")));
    EXPECT_EQ(scanStatus(), admitted) << "a ticket is counted once";
    Shots(QStringLiteral("scanning-already"), window);

    ASSERT_TRUE(window->btnGotoOrder->isEnabled());
    QTest::mouseClick(window->btnGotoOrder, Qt::LeftButton);
    ASSERT_TRUE(Step("its order is loaded", [&] {
        return !window && HasRow(dmMain->TableOrder) && dmMain->TableOrder->Current().AsInteger(QStringLiteral("Id")) == 4001
               && !w->BusyMaskVisible();
    }));

    // The menu's scan button opens it too; Sluiten closes it.
    w->btnMenuZKPlugInScanClick();
    ASSERT_TRUE(Step("the menu opens door scanning", [&] { return (window = ScanningWindow()) != nullptr; }));
    QTest::mouseClick(window->btnNo, Qt::LeftButton);
    ASSERT_TRUE(Step("Sluiten closes it", [&] { return !window; }));
}

// The door's scan reaches the books: DEMO80004 let in (the door names its seat's part of the hall), its
// order loaded from the door reads the line scanned as the line scanned before the run does, and the
// room map of its show shows its seat scanned beside the one scanned before. The order column and the
// map at every size, in both themes.
TEST_F(EndToEndDoorScanning, ALetInTicketReadsScannedInItsOrderAndOnTheRoomMap)
{
    QPointer<TfrmScanning> window;
    ASSERT_TRUE(OpenScanning(window));
    ScanCode(window, QStringLiteral("DEMO80004"));
    ASSERT_TRUE(Step("the ticket is let in", [&] {
        return window->_tblStatusValue->isVisible() && window->_lblStatusTitle->text() == QStringLiteral("Kaartje is correct");
    }));
    QString section;
    for (const TScanDetailRow& row : window->DetailRows())
        if (row.Name == QLatin1String("Vak"))
            section = row.Value.trimmed();
    EXPECT_EQ(section, QStringLiteral("Zaal")) << "4001's seats are in the stalls";
    QTest::mouseClick(window->btnGotoOrder, Qt::LeftButton);
    ASSERT_TRUE(Step("its order is loaded", [&] {
        return !window && HasRow(dmMain->TableOrder) && dmMain->TableOrder->Current().AsInteger(QStringLiteral("Id")) == 4001
               && !w->BusyMaskVisible();
    }));

    const auto line = [&](int itemId) -> TFrameOrderItemTicketDetail* {
        for (auto* l : w->findChildren<TFrameOrderItemTicketDetail*>())
            if (l->OrderItemId == itemId)
                return l;
        return nullptr;
    };
    ASSERT_TRUE(Step("the lines show", [&] { return line(80004) && line(80002) && line(80001); }));
    EXPECT_EQ(line(80004)->lblScanned->text(), line(80002)->lblScanned->text()) << "read as the one scanned before the run";
    EXPECT_NE(line(80004)->lblScanned->text(), line(80001)->lblScanned->text()) << "not as one never scanned";
    EXPECT_NE(line(80004)->lblScanned->text(), Helpers::AddWithLabel(QStringLiteral("gescand"), QStringLiteral("N")));
    // The order column scrolled to the line let in, at each size.
    E2eShotsAtEverySize(w, QStringLiteral("door-scan-order"), [&] {
        QWidget* scanned = line(80004);
        for (QWidget* p = scanned ? scanned->parentWidget() : nullptr; p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                area->ensureWidgetVisible(scanned);
                break;
            }
        QCoreApplication::processEvents();
        return QList<QPair<QString, QWidget*>>{{QString(), w}};
    });

    // Its show's room map, from the key of its block in the order column.
    TFrameOrderItemTicket* block = nullptr;
    for (auto* b : w->findChildren<TFrameOrderItemTicket*>())
        if (b->ShowId == line(80004)->ShowId)
            block = b;
    ASSERT_NE(block, nullptr);
    const auto map = [&] { return w->frameRoommap ? dynamic_cast<TFrameRoommap*>(w->frameRoommap->Widget()) : nullptr; };
    const auto seatsOf4001 = [&] {
        QStringList statuses;
        if (map() && map()->SeatMap())
            for (const auto& seat : map()->SeatMap()->Seats)
                if (seat->OrderId == 4001)
                    statuses << seat->Status;
        statuses.sort();
        return statuses;
    };
    const int loads = CountRequests("/GetSeats");
    QTest::mouseClick(block->btnRoommap, Qt::LeftButton);
    ASSERT_TRUE(Step("the room map shows", [&] {
        return CountRequests("/GetSeats") > loads && Idle() && w->ActiveLeftTab() == w->TabItemRoommap && !seatsOf4001().isEmpty();
    }));
    EXPECT_EQ(seatsOf4001(), (QStringList{QStringLiteral("1"), QStringLiteral("i"), QStringLiteral("i")}))
        << "the seat let in shows scanned beside the one scanned before";
    E2eShotsAtEverySize(w, QStringLiteral("door-scan-roommap"), w);
}

// The line of order 4002 that books back a ticket of 4001 (DEMO80101) is no ticket: the door does not
// let it in. Seen at the start size and at 1920 x 1080.
TEST_F(EndToEndDoorScanning, ABookBackLineIsNoTicketAtTheDoor)
{
    QPointer<TfrmScanning> window;
    ASSERT_TRUE(OpenScanning(window));
    ScanCode(window, QStringLiteral("DEMO80101"));
    ASSERT_TRUE(Step("the line is refused", [&] {
        return window->_tblStatusValue->isVisible() && window->_lblStatusTitle->text() == QStringLiteral("Geen kaartje gevonden");
    }));
    EXPECT_NE(window->StatusBackgroundColor, 0xFF008000u) << "not the green of a ticket let in";
    for (const QSize size : {QSize(1200, 760), QSize(1920, 1080)}) {
        w->resize(size);
        QCoreApplication::processEvents();
        Shots(QStringLiteral("scanning-bookback-line-%1x%2").arg(size.width()).arg(size.height()), window);
    }
}

// Ticket A's answer is slow; the attendant scans B meanwhile. A's "Kaartje is correct" never shows
// under B, nor does A's order: the panel shows B's own answer, or B's failure.
TEST_F(EndToEndDoorScanning, ASlowAnswerNeverShowsUnderTheNextCode)
{
    using namespace std::chrono_literals;
    // The demo service answers the codes it knows; A is a good ticket that answers late, B's
    // connection drops, C is unknown and answers at once.
    const TFakeHandler demo = scan.RouteFor("GET", "/api/barcode/RESULT-1");
    scan.OnPrefix("GET", "/api/barcode/", [demo](const TFakeRequest& r) {
        TFakeRequest asked = r;
        if (r.Path.ends_with("/TICKET-A")) {
            asked.Path = "/api/barcode/RESULT-1";
            TFakeAnswer a = demo(asked);
            a.Delay = 1500ms;
            return a;
        }
        if (r.Path.ends_with("/TICKET-B")) {
            TFakeAnswer b = TFakeAnswer::Dropped();
            b.Delay = 300ms;
            return b;
        }
        return demo(r);
    });

    QPointer<TfrmScanning> window;
    ASSERT_TRUE(OpenScanning(window));

    const auto barcodeShown = [&] {
        for (const TScanDetailRow& row : window->DetailRows())
            if (row.Name == QLatin1String("Barcode"))
                return row.Value;
        return QString();
    };
    QStringList seen;   // what the panel showed, title and code, while the scans were under way
    bool orderOffered = false;
    const auto shows = [&](const QString& title) {
        return [&, title] {
            if (window->_tblStatusValue->isVisible())
                seen << window->_lblStatusTitle->text() + u'|' + barcodeShown();
            orderOffered = orderOffered || window->btnGotoOrder->isEnabled();
            return window->_tblStatusValue->isVisible() && window->_lblStatusTitle->text() == title;
        };
    };

    ScanCode(window, QStringLiteral("TICKET-A"));
    ASSERT_TRUE(scan.WaitForRequests(1));
    ScanCode(window, QStringLiteral("TICKET-B"));
    ASSERT_TRUE(Step("B's failure shows", shows(QStringLiteral("Probleem"))));
    QTest::qWait(300);
    seen.removeDuplicates();
    EXPECT_EQ(seen, QStringList{QStringLiteral("Probleem|TICKET-B")});
    EXPECT_FALSE(orderOffered) << "A's order was offered";
    EXPECT_EQ(window->_lblSubStatusTitle->text(), QStringLiteral("Een fout heeft plaatsgevonden. Probeer het opnieuw."));
    EXPECT_EQ(window->StatusBackgroundColor, 0xFFADD8E6u);
    Shots(QStringLiteral("scanning-slow-then-failed"), window);
    for (auto* d : window->findChildren<TSimpleTextDialog*>())
        if (d->isVisible())
            d->DoOk();
    ASSERT_TRUE(Step("the message is closed", [&] { return window->findChildren<TSimpleTextDialog*>().isEmpty(); }));

    seen.clear();
    scan.ClearRequests();
    ScanCode(window, QStringLiteral("TICKET-A"));
    ASSERT_TRUE(scan.WaitForRequests(1));
    ScanCode(window, QStringLiteral("TICKET-C"));
    ASSERT_TRUE(Step("only C's answer shows", shows(QStringLiteral("Geen kaartje gevonden"))));
    QTest::qWait(300);
    seen.removeDuplicates();
    EXPECT_EQ(seen, QStringList{QStringLiteral("Geen kaartje gevonden|TICKET-C")});
    EXPECT_FALSE(orderOffered) << "A's order was offered";
    EXPECT_EQ(window->StatusBackgroundColor, 0xFFFF0000u);
    Shots(QStringLiteral("scanning-slow-then-fast"), window);
}

TEST_F(EndToEndDoorScanning, ThePickUpTabListsTheShowsLines)
{
    w->resize(1400, 900);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    uCommon::CurrentShowId = PickUpShowId();
    uCommon::CurrentShowTitle = QStringLiteral("De Gruffalo");
    w->tbSearch->setFocus();
    QTest::keyClick(w->tbSearch, Qt::Key_F7);
    ASSERT_EQ(w->ActiveLeftTab(), w->TabItemCollectors);
    TframeCollecting* frame = frameCollecting;
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(Step("the lists are filled", [&] {
        return frame->TableTicketsToBeTaken->RecordCount() > 0 && !w->BusyMaskVisible();
    }));
    EXPECT_EQ(frame->TableTicketsToBeTaken->Record(0).AsInteger(QStringLiteral("OrderId")), 4912);
    EXPECT_EQ(frame->TableTicketsTaken->Record(0).AsInteger(QStringLiteral("OrderId")), 4914);
    EXPECT_EQ(frame->TableTicketsWaitingList->Record(0).AsInteger(QStringLiteral("OrderId")), 4916);
    EXPECT_EQ(frame->GridTicketToBeTaken->RowCount(), 1 + frame->TableTicketsToBeTaken->RecordCount());
    Shots(QStringLiteral("pickup"), frame);

    // A click on a line opens its order.
    TTQGrid* grid = frame->GridTicketToBeTaken;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->Model()->index(0, 2)).center());
    ASSERT_TRUE(Step("the reservation is loaded", [&] {
        return HasRow(dmMain->TableOrder) && dmMain->TableOrder->Current().AsInteger(QStringLiteral("Id")) == 4912
               && !w->BusyMaskVisible();
    }));
}
