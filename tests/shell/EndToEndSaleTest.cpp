// A whole sale as a cashier makes it, against the demo venue with the real work areas docked: the
// show found in the programme list, seats dragged and clicked on the room map, two ticket types, cash
// lowered on the keypad and PIN for the rest in payment selection, the commit with its tickets on the
// network ticket printer, and the order booked back from the history. Screenshots of the areas on the
// way go to the build folder, in both themes.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/AppConfig.h"

#include "core/Helpers.h"
#include "core/uDmHelper.h"
#include "core/uPrtRaw.h"
#include "horeca/uFormHorecaRetailDiscounts.h"
#include "horeca/uFrameHorecaRetail.h"
#include "horeca/uFrameHorecaRetailCell.h"
#include "horeca/uFrameHorecaRetailMatrixCells.h"
#include "horeca/uFrameHorecaRetailRight.h"
#include "horeca/tables/uFormHorecaRetailChecks.h"
#include "horeca/tables/uFormHorecaRetailReserveTable.h"
#include "horeca/tables/uFrameHorecaRetailCheck.h"
#include "horeca/tables/uFrameHorecaRetailReserveTableCell.h"
#include "horeca/uDmHorecaRetail.h"
#include "orders/bookback/uFormBookback.h"
#include "orders/cashbook/uFormCashBook.h"
#include "orders/cashbook/uFormCashBooks.h"
#include "orders/history/uFormSearchVisitorsAndOpenOrders.h"
#include "orders/history/uFrameOrderHistory.h"
#include "orders/uFormPaymentTypes.h"
#include "orders/uFrameOrderItems.h"
#include "programme/sale/uFrameTicketType.h"
#include "ui/ElidedLabel.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "programme/seating/uFrameRoommap.h"
#include "programme/seating/uFormLegenda.h"
#include "programme/uFormEditCapacity.h"
#include "programme/uFormEventInfo.h"
#include "programme/uFrameProgramListClassic.h"
#include "shell/uFormLogin.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "ui/uFormEditNumber.h"
#include "orders/history/uFormVisitorOrderHisitory.h"
#include "shell/uFormPdfViewer.h"
#include "tests/visitors/FakeCamera.h"
#include "visitors/uFormPassPrinting.h"
#include "visitors/uFormUpdatePass.h"
#include "visitors/uFrameAssociation.h"
#include "visitors/uFrameVisitor.h"
#include "visitors/uFrameVisitorSummary.h"
#include "visitors/uFrameVisitorWalletsAndPasses.h"
#include "visitors/cards/uFormGiftCardBuy.h"
#include "visitors/cards/uFormGiftCardCreate.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/cards/uFormScanUnitcards.h"
#include "visitors/uFormScanBarcode.h"
#include "visitors/scanning/uFormScanning.h"

#include <atomic>
#include <QAbstractButton>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QCheckBox>
#include <QTabBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

#include <optional>
#include <tuple>

namespace {

// Matched three ways below: as a substring of any programme-list cell, exactly against
// uCommon::CurrentShowTitle, and as the marker counted in the raw bytes the ticket printer
// receives, where each occurrence is taken as one printed ticket.
const QString kShow = QStringLiteral("Open repetitie");

// Fixture for every test in this file. It docks the sale work areas plus a few real dialogs,
// points the settings at the fake ticket printer and the fake back end before the session, then
// logs in through the real login form. Subclasses change the user, the desk or the docked areas by
// overriding the virtual hooks.
class EndToEndSale : public TEndToEndFixture
{
protected:
    // Works on a copy: InstallRealWorkAreas fills the whole copy, and only the five entries listed
    // are taken from it. Every other entry keeps what UseRealSaleWorkAreas set. Calling
    // InstallRealWorkAreas on f itself would replace all of them.
    void InstallWorkAreas(TWorkAreaFactory& f) override
    {
        UseRealSaleWorkAreas(f);
        TWorkAreaFactory real = f;
        InstallRealWorkAreas(real);
        f.FrmPaymentTypes = real.FrmPaymentTypes;
        f.FrmBookback = real.FrmBookback;
        f.FrmEventInfo = real.FrmEventInfo;
        f.FrmEditCapacity = real.FrmEditCapacity;
        f.ShowLoginForm = real.ShowLoginForm;
    }
    // The user at the desk; the README's cashier unless a test needs another.
    virtual QString User() const { return QStringLiteral("kassa"); }
    // Must match an entry of the login form's desk list exactly; OpenSession fails when the list
    // has no entry with this text.
    virtual QString Desk() const { return QStringLiteral("Kassa Hal"); }
    // The till's ticket printer is a network printer at the fake printer's address; the back end is the
    // demo's, chosen as the LAN server.
    void BeforeSession() override
    {
        // The printer is started first because its port is written into the settings a few lines
        // down.
        ASSERT_TRUE(printer.Start());
        // Any lookup of system printers now sees just this one name/id pair; TearDown restores the
        // empty provider.
        Helpers::SetSystemPrinterProvider(
            [] { return QList<TSystemPrinter>{{QStringLiteral("Epson TM-T88"), QStringLiteral("epson_tm")}}; });
        // The settings table needs Edit before its fields are set and Post before SaveSettings, or
        // the changes would not reach the saved settings.
        MemTable& s = dmHelper->TableSettings;
        s.Edit();
        s.FieldByName(QStringLiteral("PrinterTicketTypeId")).SetAsInteger(3);
        s.FieldByName(QStringLiteral("PrinterIpAddress")).SetAsString(QStringLiteral("127.0.0.1"));
        s.FieldByName(QStringLiteral("PrinterIpPort")).SetAsString(QString::number(printer.Port()));
        s.FieldByName(QStringLiteral("PrinterHorecaName")).SetAsString(QStringLiteral("Epson"));
        s.FieldByName(QStringLiteral("HasShownPrintWizard")).SetAsBoolean(true);
        // As the demo run writes it: the demo back end is the LAN server.
        s.FieldByName(QStringLiteral("UseLAN")).SetAsBoolean(true);
        // The LAN server is the local fake back end, addressed by the port it listens on.
        s.FieldByName(QStringLiteral("LAN_SERVER_SELECTED")).SetAsString(QStringLiteral("127.0.0.1:%1").arg(backend.Port()));
        s.Post();
        dmHelper->SaveSettings();
    }
    // The window shown as at start-up, and the login through its form with the keyboard: member "demo",
    // then the user at the first desk, any password.
    bool OpenSession() override
    {
        // A login that tries to end the application only bumps a counter here; OpenSession then
        // returns false. TearDown clears the hook.
        TformLogin::ApplicationTerminator = [this] { ++terminated; };
        w->resize(1400, 900);
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return false;
        // Makes the window active so the simulated key presses reach its widgets.
        QApplication::setActiveWindow(w);
        QPointer<TformLogin> login;
        // Step polls the condition until it holds; the QPointer turns null if the form is deleted,
        // which the later checks rely on.
        if (!Step("the login form opens", [&] {
                login = w->findChild<TformLogin*>();
                return login && login->isVisible() && login->MemberPageActive();
            })) {
            ADD_FAILURE() << "no login form";
            return false;
        }
        Shots(QStringLiteral("login"), login);
        // The whole login screen: round the dialog, the form's background under the dim, in either book.
        for (const auto& [book, form] : {std::pair{"sbLightWaikawa", QColor(0xf2, 0xf4, 0xf8)},
                                         std::pair{"sbDarkWaikawa", QColor(0x1f, 0x24, 0x33)}}) {
            TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
            QCoreApplication::processEvents();
            const QImage screen(Shot(QStringLiteral("login-screen"), w));
            // The expected dimmed colour is computed rather than written out: the form colour is
            // painted on a 1×1 image and black is laid over it at opacity 0.1, so each channel
            // falls to about nine tenths, e.g. 0xf2 to about 0xda.
            QImage dimmed(1, 1, QImage::Format_ARGB32_Premultiplied);
            dimmed.fill(form);
            QPainter painter(&dimmed);
            painter.setOpacity(0.1);
            painter.fillRect(dimmed.rect(), QColor(0, 0, 0));
            painter.end();
            // The dialog's rectangle in window coordinates; each sampled point must lie outside
            // it, so the pixel read is the dimmed background and not the dialog.
            const QRect dialog(login->mapTo(w, QPoint(0, 0)), login->size());
            for (const QPoint at : {QPoint(screen.width() - 8, 8), QPoint(8, screen.height() - 8),
                                    QPoint(screen.width() - 8, screen.height() - 8)}) {
                EXPECT_FALSE(dialog.contains(at));
                EXPECT_EQ(screen.pixelColor(at), dimmed.pixelColor(0, 0)) << book << " at " << at.x() << "," << at.y();
            }
        }
        // Ctrl+A before typing selects any prefilled text so the typed name replaces it instead of
        // being appended.
        QTest::mouseClick(login->tbMemberLoginName, Qt::LeftButton);
        QTest::keyClick(login->tbMemberLoginName, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(login->tbMemberLoginName, QStringLiteral("demo"));
        QTest::mouseClick(login->tbMemberPw, Qt::LeftButton);
        QTest::keyClicks(login->tbMemberPw, QStringLiteral("demo"));
        QTest::keyClick(login->tbMemberPw, Qt::Key_Return);
        // The member step succeeded once the user page is shown and the desk list has entries; on
        // failure the form's error text goes into the message.
        if (!Step("the member is logged in", [&] { return login && login->UserPageActive() && login->cmbTillora->count() > 0; })) {
            ADD_FAILURE() << "member login: " << (login ? login->lblError->text().toStdString() : std::string("form gone"));
            return false;
        }
        // findText yields -1 for an unknown desk, which clears the choice; the check that follows
        // then reports the desk actually shown.
        if (Desk() != login->cmbTillora->currentText())
            login->cmbTillora->setCurrentIndex(login->cmbTillora->findText(Desk()));
        if (login->cmbTillora->currentText() != Desk()) {
            ADD_FAILURE() << "desk " << login->cmbTillora->currentText().toStdString();
            return false;
        }
        QTest::mouseClick(login->tbUserName, Qt::LeftButton);
        QTest::keyClick(login->tbUserName, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(login->tbUserName, User());
        QTest::mouseClick(login->tbUserPw, Qt::LeftButton);
        QTest::keyClicks(login->tbUserPw, QStringLiteral("demo"));
        QTest::keyClick(login->tbUserPw, Qt::Key_Return);
        // The session counts as started when the login form is gone (its QPointer is null), the
        // application state is empty, nothing is busy and the main data module reports a logged-on
        // user.
        if (!Step("the session starts", [&] {
                return !login && w->TilloraState().IsEmpty() && Idle() && dmMain->UserIsLoggedOn;
            })) {
            ADD_FAILURE() << "user login: " << (login ? login->lblError->text().toStdString() : std::string("form gone"));
            return false;
        }
        // A request to end the application during login fails the session even if the login itself
        // succeeded.
        return terminated == 0;
    }
    void TearDown() override
    {
        // Global hooks are reset here so they do not leak into the next test.
        TformLogin::ApplicationTerminator = nullptr;
        // The failure picture is taken before the base TearDown runs, while the window is still
        // there.
        if (HasFailure())
            Shot(QStringLiteral("failure"), w);
        TSaleFixture::TearDown();
        Helpers::SetSystemPrinterProvider({});
        // Every test ends on the dark style book whatever the test last applied.
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }


    // The show found and chosen, with at least `types` ticket types, then F5: its room map.
    ::testing::AssertionResult TheShowOnTheRoomMap(size_t types)
    {
        // Three steps in order: find the show, choose it and wait for its ticket types, then F5
        // and wait for the map. The first failing step's result is returned, so callers can ASSERT
        // on it.
        TTQGrid* grid = nullptr;
        int row = -1;
        if (auto r = FindTheShow(grid, row); !r)
            return r;
        ClickTheShow(grid, row);
        if (auto r = Step("the show's ticket types", [&] {
                // The show only counts as chosen when the current title is exactly kShow and at
                // least `types` ticket-type rows are listed.
                return uCommon::CurrentShowTitle == kShow && ::FrameTicketTypes->TicketTypeRows().size() >= types && Idle();
            });
            !r)
            return r;
        Key(Qt::Key_F5);
        // Seat 205 having a place on the map is used as the sign that the map has finished
        // loading.
        return Step("F5 shows the room map", [&] { return w->ActiveLeftTab() == w->TabItemRoommap && Map() && Seat(205) && Idle(); });
    }

    // F4, part of the show's title typed in the list's search box, until the list shows it.
    ::testing::AssertionResult FindTheShow(TTQGrid*& grid, int& row)
    {
        TFrameProgramListClassic* list = nullptr;
        // Only a lowercase fragment of the title is typed; matching in the list is then checked
        // against the full kShow text.
        if (auto r = TypeInTheListSearch(QStringLiteral("repetitie"), list); !r)
            return r;
        grid = list->GridShowList;
        return Step("the list shows the show", [&] {
            // The row is reset on every poll so a stale value from an earlier pass cannot satisfy
            // the step. The outer loop stops at the first matching row; the inner loop may match
            // again, but only in that same row.
            row = -1;
            for (int r = 0; r < grid->Model()->rowCount() && row < 0; ++r)
                for (int c = 0; c < grid->Model()->columnCount(); ++c)
                    if (grid->Model()->index(r, c).data().toString().contains(kShow))
                        row = r;
            return row >= 0 && Idle();
        });
    }
    void ClickTheShow(TTQGrid* grid, int row)
    {
        // The click lands in the centre of column 4 of the found row.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->Model()->index(row, 4)).center());
    }

    // The request paths from the given index on.
    std::vector<TFakeRequest> Requests() const { return backend.Requests(); }

    // A picture of the widget under build/tests/screenshots/e2e-<theme>-<area>.png.
    QString Shot(const QString& area, QWidget* widget)
    {
        // Every file is recorded so the test can check at its end, with NonTrivial, that none of
        // the pictures came out blank.
        const QString file = E2eShot(area, widget);
        shots << file;
        return file;
    }
    // Both themes of a widget.
    void Shots(const QString& area, QWidget* widget)
    {
        E2eInBothThemes([&] { Shot(area, widget); }, 0);
    }

    // Bumped by the login form's terminator hook; OpenSession succeeds only while it stays zero.
    int terminated = 0;
    // Fake network ticket printer; each connection's received bytes are kept, and ClosedCount
    // counts finished connections.
    TFakeTcpPrinter printer;
    TFakeLp lp;   // the receipt goes through the print queue
    // Paths of every screenshot taken in the current test.
    QStringList shots;
};

// Tells a real screenshot from an empty one. The image must load and be at least 20×20. Every
// third pixel in each direction is compared with the top-left one, and the distinct other colours
// are collected. Fewer than three means a flat or nearly flat picture, e.g. a plain panel with a
// one-colour frame gives one colour and fails.
bool NonTrivial(const QString& file)
{
    QImage image(file);
    if (image.isNull() || image.width() < 20 || image.height() < 20)
        return false;
    const QRgb first = image.pixel(0, 0);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                colours.insert(image.pixel(x, y));
    return colours.size() >= 3;
}

// The texts of the visible labels and keys in the area that do not fit their room and are not ended in
// "…" with the whole text as tooltip: "name: text (needed > room)".
QStringList CutTexts(QWidget* area)
{
    // Labels are skipped when hidden, empty, word-wrapped, showing a pixmap, of the eliding label
    // class, or rich text (explicit or guessed by Qt::mightBeRichText), since their painted width
    // is not the measured text width.
    QStringList cut;
    const auto lines = [](const QString& text) { return text.split(u'\n'); };
    for (QLabel* l : area->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull()
            || qobject_cast<TElidedLabel*>(l) || l->textFormat() == Qt::RichText
            || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
            continue;
        // The needed width is that of the widest line, and one pixel of slack is allowed, e.g. a
        // 101 px line in a 100 px contents rect passes but 102 px is reported.
        int need = 0;
        for (const QString& line : lines(l->text()))
            need = qMax(need, l->fontMetrics().horizontalAdvance(line));
        if (need > l->contentsRect().width() + 1)
            cut << QStringLiteral("%1: %2 (%3 > %4)").arg(l->objectName(), l->text()).arg(need).arg(l->contentsRect().width());
    }
    for (QAbstractButton* b : area->findChildren<QAbstractButton*>()) {
        QString text = b->text();
        // The ampersand that marks a shortcut is not painted, so it is removed before the text is
        // measured.
        text.remove(u'&');
        if (!b->isVisible() || text.trimmed().isEmpty())
            continue;
        int need = 0;
        for (const QString& line : lines(text))
            need = qMax(need, b->fontMetrics().horizontalAdvance(line));
        auto* tool = qobject_cast<QToolButton*>(b);
        // Only a tool button showing its icon beside the text needs the icon's width plus 4 px of
        // room besides the text.
        if (!b->icon().isNull() && tool && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
            need += b->iconSize().width() + 4;
        // Buttons get 4 px for their frame: a 100 px wide button holds at most 96 px of text, so a
        // 97 px text is reported.
        if (need > b->width() - 4)
            cut << QStringLiteral("%1: %2 (%3 > %4)").arg(b->objectName(), text).arg(need).arg(b->width() - 4);
    }
    return cut;
}

} // namespace

TEST_F(EndToEndSale, FindTheShowPickSeatsPayCashAndPinPrintAndBookBack)
{
    // The login must have left the window shown, with the desk and the user's display name in the
    // title, and printing switched on so the commit sends tickets to the printer.
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->lblTitle->text(), QStringLiteral("Kassa: Kassa Hal - Gebruiker: Demo Kassamedewerker"));
    ASSERT_TRUE(w->cbPrint->isChecked());

    // ---- F4, part of the title, the show
    TTQGrid* grid = nullptr;
    int row = -1;
    ASSERT_TRUE(FindTheShow(grid, row));
    Shots(QStringLiteral("programme-list"), w->TabItemList);
    ClickTheShow(grid, row);
    ASSERT_TRUE(Step("the show's ticket types", [&] {
        return uCommon::CurrentShowTitle == kShow && !::FrameTicketTypes->TicketTypeRows().empty() && Idle();
    }));
    // Kept so that, after the book back, F5 can be shown to bring back the same show rather than
    // another.
    const int showId = uCommon::CurrentShowId;
    // The show's information, over the window.
    ASSERT_TRUE(Step("the show's info button", [&] { return w->btnInfo->isVisible(); }));
    Click(w->btnInfo);
    QPointer<TFrmEventInfo> info;
    // Open<T> looks up the open dialog of that type or gives null; assigning into the QPointer
    // lets the close step see the dialog's deletion.
    ASSERT_TRUE(Step("the show's information opens", [&] { return !(info = Open<TFrmEventInfo>()).isNull() && !info->LoadDataBusy() && Idle(); }));
    Shots(QStringLiteral("event-info"), info);
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the show's information closes", [&] { return info.isNull() && Idle(); }));

    // ---- F5, two seats dragged, the first type
    Key(Qt::Key_F5);
    ASSERT_TRUE(Step("F5 shows the room map", [&] {
        return w->ActiveLeftTab() == w->TabItemRoommap && Map() && Seat(205) && Seat(207) && Idle();
    }));
    // All three seats must start free ("0"); after the commit they read "1" and after the book
    // back "0" again.
    ASSERT_EQ(SeatStatus(205), QStringLiteral("0"));
    ASSERT_EQ(SeatStatus(206), QStringLiteral("0"));
    ASSERT_EQ(SeatStatus(207), QStringLiteral("0"));
    QWidget* seats = Map()->SeatsContainer;
    // Pressing on seat 205 and releasing on seat 206 selects both seats in one drag.
    QTest::mousePress(seats, Qt::LeftButton, {}, SeatPoint(205, 3));
    QTest::mouseMove(seats, SeatPoint(206, 10));
    QTest::mouseRelease(seats, Qt::LeftButton, {}, SeatPoint(206, 10));
    EXPECT_EQ(Map()->lblTotal->text(), QStringLiteral("2 geselecteerd"));
    EXPECT_EQ(::FrameTicketTypes->btnCount->text(), QStringLiteral("# 2"));
    Shots(QStringLiteral("roommap"), w->TabItemRoommap);
    Click(Map()->btnLegenda);
    QPointer<TfrmLegend> legend;
    ASSERT_TRUE(Step("the legend opens", [&] { return !(legend = Open<TfrmLegend>()).isNull(); }));
    Shots(QStringLiteral("legend"), legend);
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the legend closes", [&] { return legend.isNull() && Idle(); }));
    EXPECT_EQ(Map()->lblTotal->text(), QStringLiteral("2 geselecteerd"));
    // Adding a ticket type makes the map load its seats again; the /GetSeats count taken here
    // shows that reload, and the selection counter drops back to zero.
    const int seatLoads = CountRequests("/GetSeats");
    Click(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes);
    ASSERT_TRUE(Step("the first type is added and the map laid out again", [&] {
        return dmMain->TableOrderId() > 0 && CountRequests("/GetSeats") > seatLoads && Idle()
               && Map()->lblTotal->text() == QStringLiteral("0 geselecteerd");
    }));

    // ---- one more seat, the second type
    QTest::mouseClick(seats, Qt::LeftButton, {}, SeatPoint(207, 5));
    EXPECT_EQ(Map()->lblTotal->text(), QStringLiteral("1 geselecteerd"));
    EXPECT_EQ(::FrameTicketTypes->btnCount->text(), QStringLiteral("# 1"));
    ASSERT_GE(::FrameTicketTypes->TicketTypeRows().size(), 2u);
    Click(::FrameTicketTypes->TicketTypeRows()[1]->btnAddTicketTypes);
    // One /AddOrderItem per ticket type added; the drag's two seats went in a single request.
    ASSERT_TRUE(Step("the second type is added", [&] { return CountRequests("/AddOrderItem") == 2 && Idle(); }));
    // Remembered to find this order in the history after the commit.
    const int orderId = dmMain->TableOrderId();
    ASSERT_GT(orderId, 0);
    Shots(QStringLiteral("sale-column"), w->LayoutOrderItems->parentWidget());

    // ---- payment selection: cash lowered on the keypad, PIN for the rest
    const QString pay = w->btnCommitOrder->text();
    EXPECT_TRUE(pay.startsWith(QStringLiteral("Betaal € "))) << pay.toStdString();
    const Currency total = dmMain->CurrentSumSelectedOrderDetails;
    EXPECT_EQ(pay, QStringLiteral("Betaal ") + total.ToDutch(true));
    // Two adults at € 25,00 and a child at € 12,50: every ticket counts.
    EXPECT_EQ(pay, QStringLiteral("Betaal € 62,50"));
    // The total must exceed 20 so that 20 in cash leaves a rest for PIN.
    ASSERT_GT(total, Currency::FromUnits(20));
    Click(w->btnPaymentMore);
    TfrmPaymentTypes* payment = nullptr;
    ASSERT_TRUE(Step("payment selection opens", [&] { return (payment = Open<TfrmPaymentTypes>()) != nullptr; }));
    // Payment type 1 is the one the commit check below expects to carry exactly 20.
    Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant
    Click(payment->btnEditAmount);
    TfrmEditNumber* keypad = nullptr;
    ASSERT_TRUE(Step("the keypad opens", [&] { return (keypad = Open<TfrmEditNumber>()) != nullptr; }));
    // The amount typed over the selected one, then the keypad's OK.
    QLineEdit* amount = keypad->findChild<QLineEdit*>(QStringLiteral("EditNumber"));
    ASSERT_NE(amount, nullptr);
    // A tap on the amount lands on the keypad (the amount takes no mouse input); the keys go where the focus is.
    QWidget* top = amount->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, amount->mapTo(top, amount->rect().center()));
    // The keys go to whatever widget has the focus after the tap, and must end up as the amount's
    // text.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("20"));
    EXPECT_EQ(amount->text(), QStringLiteral("20"));
    Click(Button(keypad, QStringLiteral("btnKeypadOK")));
    ASSERT_TRUE(Step("the keypad closes", [&] { return Open<TfrmEditNumber>() == nullptr; }));
    // Choosing the second payment type gives it what cash leaves open, so the amount still to
    // settle reads as a zero amount in Dutch formatting.
    Click(Button(payment, QStringLiteral("btnPaymentType2")));   // PIN
    ASSERT_TRUE(Step("nothing left to settle", [&] {
        return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
    }));
    Shots(QStringLiteral("payment-selection"), payment);

    // ---- OK + Betalen: the commit and the tickets
    Click(payment->btnCommitOrder);
    // Printing can take longer than other steps, so this step is given a longer wait.
    ASSERT_TRUE(Step("the tickets reach the printer", [&] { return printer.ClosedCount() >= 1; }, 20000));
    // The notice as the strip shows it.
    ASSERT_TRUE(Step("the commit is done", [&] {
        // The strip's notice reports three items printed, and the open order id drops to zero once
        // the commit is through.
        return w->lblNotifyTitle->text() == QStringLiteral("Klaar met printen van 3 kaart(en) en/of product(en).")
               && dmMain->TableOrderId() == 0 && Idle();
    })) << w->lblNotifyTitle->text().toStdString() << " | " << NoteTexts().join(u'|').toStdString() << " order "
        << dmMain->TableOrderId() << " busy " << !Idle();
    // All three tickets travel over a single printer connection.
    ASSERT_EQ(printer.Connections().size(), 1u);
    const std::string tickets = printer.Connections()[0];
    int printed = 0;
    // Counting starts again one byte past each hit, so every occurrence of the title is counted
    // once.
    for (std::size_t at = tickets.find(kShow.toStdString()); at != std::string::npos;
         at = tickets.find(kShow.toStdString(), at + 1))
        ++printed;
    EXPECT_EQ(printed, 3) << tickets;

    // The commit sent both payments, summing to the total.
    int commits = 0;
    for (const auto& r : Requests())
        if (r.Path == "/CommitOrder") {
            ++commits;
            const QByteArray payments =
                QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8();
            const QJsonArray list = QJsonDocument::fromJson(payments).array();
            QMap<int, double> byType;
            for (const QJsonValue& v : list) {
                const QJsonObject o = v.toObject();
                byType[o.value(QStringLiteral("paymentTypeId")).toInt()] += o.value(QStringLiteral("amount")).toDouble();
            }
            // Exactly the two types, cash at 20 and both together equal to the order total, so
            // with € 62,50 PIN carried 42,50.
            EXPECT_EQ(byType.keys(), (QList<int>{1, 2})) << payments.toStdString();
            EXPECT_DOUBLE_EQ(byType.value(1), 20.0) << payments.toStdString();
            EXPECT_DOUBLE_EQ(byType.value(1) + byType.value(2), total.ToDouble()) << payments.toStdString();
        }
    EXPECT_EQ(commits, 1);

    // The seats are sold.
    const int loadsAfterCommit = CountRequests("/GetSeats");
    Key(Qt::Key_F4);
    Key(Qt::Key_F5);
    ASSERT_TRUE(Step("the map after the commit", [&] { return CountRequests("/GetSeats") > loadsAfterCommit && Idle() && Seat(205); }));
    for (quint32 id : {205u, 206u, 207u})
        EXPECT_EQ(SeatStatus(id), QStringLiteral("1")) << id;

    // ---- F9, the order again, its lines booked back to cash
    Key(Qt::Key_F9);
    // The history grid is found by object name in the history tab.
    auto* history = w->TabItemHistory->findChild<TTQGrid*>(QStringLiteral("TQGridHistory"));
    ASSERT_NE(history, nullptr);
    int historyRow = -1;
    int historyColumn = 0;
    ASSERT_TRUE(Step("F9 lists the order", [&] {
        // A cell counts only if its text is the order id and its visual rect is not empty, so the
        // row found can actually be clicked; the column is kept to click in that same cell.
        historyRow = -1;
        if (w->ActiveLeftTab() != w->TabItemHistory || !Idle())
            return false;
        for (int r = 0; r < history->model()->rowCount() && historyRow < 0; ++r)
            for (int c = 0; c < history->model()->columnCount(); ++c)
                if (history->model()->index(r, c).data().toString() == QString::number(orderId)
                    && !history->visualRect(history->model()->index(r, c)).isEmpty()) {
                    historyRow = r;
                    historyColumn = c;
                }
        return historyRow >= 0;
    }));
    Shots(QStringLiteral("history"), w->TabItemHistory);
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {},
                      history->visualRect(history->model()->index(historyRow, historyColumn)).center());
    // On failure the message gives the row, the cell's centre and the grid's visibility to help
    // tell a missed click from a slow load.
    ASSERT_TRUE(Step("the order loads", [&] { return dmMain->TableOrderId() == orderId && Idle(); }))
        << "row " << historyRow << " rect " << history->visualRect(history->model()->index(historyRow, historyColumn)).center().y()
        << " visible " << history->isVisible() << " frames " << w->TabItemHistory->findChildren<TTQGrid*>().size();
    // Paid in cash and PIN: the order reads as paid, its tickets still to collect.
    EXPECT_EQ(w->frameOrderItems->StatusText, QStringLiteral("Af te halen kaarten.  Zijn al betaald."));
    // Its lines come selected (as the README's walk says).
    EXPECT_EQ(w->btnBookBackOrderItems->text(), QStringLiteral("Terugboeken € 62,50"));
    // The select-all key toggles, so it is only clicked when not yet checked; clicking it when
    // checked would clear the selection.
    if (!w->btnSelectAll->isChecked())
        Click(w->btnSelectAll);
    ASSERT_TRUE(Step("every line is selected", [&] { return w->btnBookBackOrderItems->isEnabled(); }));
    Click(w->btnBookBackOrderItems);
    QPointer<TfrmBookback> bookback;
    ASSERT_TRUE(Step("book back opens", [&] { return !(bookback = Open<TfrmBookback>()).isNull(); }));
    QToolButton* cash = nullptr;
    // The cash key is found by its text among the book-back dialog's payment-type keys; the last
    // match wins.
    ASSERT_TRUE(Step("book back offers cash", [&] {
        for (QToolButton* b : bookback->PaymentTypeButtons())
            if (b->text() == QStringLiteral("Contant"))
                cash = b;
        return cash != nullptr;
    }));
    Click(cash);
    Shots(QStringLiteral("bookback"), bookback);
    Click(bookback->btnYes);
    // The dialog closes and exactly one /BookbackOrderItems request is sent.
    ASSERT_TRUE(Step("the lines are booked back", [&] { return bookback.isNull() && CountRequests("/BookbackOrderItems") == 1 && Idle(); }));
    // F5 shows the current show's map with the seats free again.
    const int loadsAfterBookback = CountRequests("/GetSeats");
    Key(Qt::Key_F5);
    ASSERT_TRUE(Step("the map after the book back", [&] {
        return CountRequests("/GetSeats") > loadsAfterBookback && Idle() && Seat(205);
    }));
    EXPECT_EQ(uCommon::CurrentShowId, showId);
    for (quint32 id : {205u, 206u, 207u})
        EXPECT_EQ(SeatStatus(id), QStringLiteral("0")) << id;

    // ---- the other work areas, as they stand after the sale
    for (const auto& [key, area, name] : {std::tuple{Qt::Key_F3, w->TabItemMatrix, "matrix"},
                                          std::tuple{Qt::Key_F10, w->TabItemSchedule, "schedule"},
                                          std::tuple{Qt::Key_F6, w->TabItemProducts, "products"}}) {
        Key(key);
        ASSERT_TRUE(Step(name, [&] { return w->ActiveLeftTab() == area && Idle(); }));
        Shots(QString::fromLatin1(name), area);
    }

    // ---- search and the cash books
    QTest::mouseClick(w->tbSearch, Qt::LeftButton);
    QTest::keyClicks(w->tbSearch, QStringLiteral("Jansen"));
    QTest::keyClick(w->tbSearch, Qt::Key_Return);
    QPointer<TfrmSearchVisitorsAndOpenOrders> found;
    ASSERT_TRUE(Step("the search opens", [&] { return !(found = Open<TfrmSearchVisitorsAndOpenOrders>()).isNull() && !found->LoadDataBusy() && Idle(); }));
    Shots(QStringLiteral("search"), found);
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the search closes", [&] { return found.isNull() && Idle(); }));

    QPointer<TfrmCashBooks> books;
    ASSERT_TRUE(OpenCashBooks(books, true));
    Shots(QStringLiteral("cashbooks"), books);
    // The first cash book is selected by a click in column 1 of row 0 before Edit opens it.
    QTest::mouseClick(books->GridCashBooks->viewport(), Qt::LeftButton, {},
                      books->GridCashBooks->visualRect(books->GridCashBooks->model()->index(0, 1)).center());
    Click(books->btnEdit);
    QPointer<TfrmCashBook> book;
    ASSERT_TRUE(Step("a cash book opens", [&] { return !(book = Open<TfrmCashBook>()).isNull() && !book->LoadDataBusy() && Idle(); }));
    Shots(QStringLiteral("cashbook"), book);
    Key(Qt::Key_Escape);
    // Closing a cash book makes the list load again, so the step waits until the list is no longer
    // loading.
    ASSERT_TRUE(Step("the cash book closes and the list loads again", [&] {
        return book.isNull() && !books->LoadDataBusy() && Idle();
    }));
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the cash books close", [&] { return books.isNull() && Idle(); }));

    // The requests in their order.
    const std::vector<TFakeRequest> sent = Requests();
    std::vector<std::string> order;
    std::vector<std::string> adds;
    std::vector<int> counts;
    for (const auto& r : sent) {
        order.push_back(r.Path);
        if (r.Path == "/AddOrderItem") {
            adds.push_back(r.Header("SeatsIdCsv"));
            const QJsonObject item = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
            counts.push_back(item.value(QStringLiteral("count")).toInt());
        }
        if (r.Path == "/BookbackOrderItems") {
            // The book back is paid back with payment type 1, the cash key chosen in the dialog.
            EXPECT_EQ(r.Header("paymentTypeId"), "1");
            // The three ticket lines, each once.
            QSet<int> items;
            const QJsonArray lines = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).array();
            for (const QJsonValue& v : lines)
                items.insert(v.toObject().value(QStringLiteral("orderItemId")).toInt());
            EXPECT_EQ(lines.size(), 3) << r.Body;
            EXPECT_EQ(items.size(), 3) << r.Body;
            // Each of the three lines carries its own non-zero order item id.
            EXPECT_FALSE(items.contains(0)) << r.Body;
        }
    }
    // The drag sent seats 205 and 206 together with count 2, the click sent seat 207 with count 1.
    EXPECT_EQ(adds, (std::vector<std::string>{"205,206", "207"}));
    EXPECT_EQ(counts, (std::vector<int>{2, 1}));
    // Returns the 1-based position of the first match at or after `from`, or 0 when none. The
    // 1-based result is both the next start and the not-found signal, e.g. for [A, B, A], at(A, 0)
    // is 1 and at(A, 1) is 3.
    auto at = [&](const std::string& path, std::size_t from) {
        for (std::size_t i = from; i < order.size(); ++i)
            if (order[i] == path)
                return i + 1;
        return std::size_t(0);
    };
    // Checks that the listed paths appear as an ordered subsequence of all requests, other
    // requests may come between. The repeated /AddOrderItem needs two separate requests. A missing
    // path is reported and the search continues from the last match.
    std::size_t pos = 0;
    for (const char* path : {"/Loginmember", "/LoginAccount", "/PreLoad", "/shows", "/ShowStatus", "/GetSeats",
                             "/AddOrderItem", "/AddOrderItem", "/CommitOrder", "/GetOrderHistory", "/GetOrderDetails",
                             "/GetPaymentTypes", "/BookbackOrderItems"}) {
        const std::size_t next = at(path, pos);
        EXPECT_GT(next, 0u) << "missing in order: " << path;
        if (next)
            pos = next;
    }

    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}

// A planner (who may change the capacities at the desk) opens the capacity editor of the show.
class EndToEndSalePlanner : public EndToEndSale
{
protected:
    QString User() const override { return QStringLiteral("planner"); }
};

// The planner's user makes the capacity key visible and enabled; the editor must show at least one
// capacity row after loading.
TEST_F(EndToEndSalePlanner, OpensTheCapacityEditorOfTheShow)
{
    TTQGrid* grid = nullptr;
    int row = -1;
    ASSERT_TRUE(FindTheShow(grid, row));
    ClickTheShow(grid, row);
    ASSERT_TRUE(Step("the show is chosen", [&] { return uCommon::CurrentShowTitle == kShow && Idle(); }));
    ASSERT_TRUE(Step("the capacity button", [&] { return w->btnEditCapacity->isVisible() && w->btnEditCapacity->isEnabled(); }));
    Click(w->btnEditCapacity);
    QPointer<TfrmEditCapacity> editor;
    ASSERT_TRUE(Step("the capacity editor opens", [&] {
        return !(editor = Open<TfrmEditCapacity>()).isNull() && !editor->LoadDataBusy() && Idle()
               && HasRow(editor->TableGetCapacities);
    }));
    Shots(QStringLiteral("capacity-editor"), editor);
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the capacity editor closes", [&] { return editor.isNull() && Idle(); }));
    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}

// ---------------------------------------------------------------- cards at the commit

namespace {

class EndToEndSaleWithCards : public EndToEndSale
{
protected:
    // A seat of the rehearsal with its first ticket type (as in the whole sale), or the type whose
    // title begins with the given text.
    ::testing::AssertionResult OneTicket(const QString& title = {})
    {
        // The first ticket-type row whose title starts with the text is used; later matching rows
        // are ignored.
        if (auto r = TheShowOnTheRoomMap(1); !r)
            return r;
        TFrameTicketType* type = nullptr;
        for (TFrameTicketType* r : ::FrameTicketTypes->TicketTypeRows())
            if (!type && r->lblTitle->text().startsWith(title))
                type = r;
        if (!type)
            return ::testing::AssertionFailure() << "no ticket type " << title.toStdString();
        // Exactly one /AddOrderItem is expected, so each test using this helper starts with no
        // ticket in the order.
        QTest::mouseClick(Map()->SeatsContainer, Qt::LeftButton, {}, SeatPoint(205, 5));
        QTest::mouseClick(type->btnAddTicketTypes, Qt::LeftButton);
        return Step("the ticket is added", [&] { return CountRequests("/AddOrderItem") == 1 && dmMain->TableOrderId() > 0 && Idle(); });
    }

    // Payment selection: the demo wallet 1000000001 pays what it holds, cash the rest.
    ::testing::AssertionResult WalletThenCash(TfrmPaymentTypes*& payment)
    {
        // After the card's barcode and Return, the card becomes the current payment line,
        // recognised by its number in ExternalRef1. Cash then takes what the card did not cover,
        // leaving nothing to settle.
        Click(w->btnPaymentMore);
        if (auto r = Step("payment selection opens", [&] { return (payment = Open<TfrmPaymentTypes>()) != nullptr; }); !r)
            return r;
        Click(Button(payment, QStringLiteral("btnPaymentType12")));   // Cadeaubon
        TformGetBarcode* barcode = nullptr;
        if (auto r = Step("the card's barcode is asked", [&] { return (barcode = Open<TformGetBarcode>()) != nullptr; }); !r)
            return r;
        QTest::keyClicks(barcode->EditBarcode, QStringLiteral("1000000001"));
        QTest::keyClick(barcode->EditBarcode, Qt::Key_Return);
        if (auto r = Step("the wallet pays what it holds", [&] {
                return Open<TformGetBarcode>() == nullptr && HasRow(dmMain->TableOrderPaymentTypes)
                       && dmMain->TableOrderPaymentTypes->Current().AsString("ExternalRef1") == "1000000001" && Idle();
            });
            !r)
            return r;
        Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant for the rest
        return Step("nothing left to settle", [&] {
            return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
        });
    }
};

} // namespace

TEST_F(EndToEndSaleWithCards, PaysPartlyWithTheDemoWalletAndCommitsWithItsCharge)
{
    ASSERT_TRUE(OneTicket());
    // One ticket of the first type costs € 25,00, which the card and cash split between them.
    ASSERT_EQ(w->btnCommitOrder->text(), QStringLiteral("Betaal € 25,00"));
    TfrmPaymentTypes* payment = nullptr;
    ASSERT_TRUE(WalletThenCash(payment));
    Shots(QStringLiteral("payment-wallet"), payment);

    Click(payment->btnCommitOrder);
    // The card module asks for the wallet's charge; once charged the commit goes out.
    QPointer<TfrmGiftcardAutoCharge> charge;
    // The charge dialog opens as the commit starts; the commit itself finishes while the dialog
    // stays open.
    ASSERT_TRUE(Step("the wallet is charged", [&] { return !(charge = Open<TfrmGiftcardAutoCharge>()).isNull() && !charge->LoadDataBusy(); }));
    ASSERT_TRUE(Step("the commit is done", [&] { return CountRequests("/CommitOrder") == 1 && dmMain->TableOrderId() == 0 && Idle(); }, 20000))
        << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(charge->windowTitle(), QStringLiteral("Automatisch afwaarderen cadeaubon"));
    // The dialog shows the card masked to its last four digits, the amount taken, and the balance
    // before and after: 12,50 taken from 12,50 leaves 0,00.
    EXPECT_EQ(charge->lblStatus->text(),
              QStringLiteral("Afwaardering kaart: ***0001 \nAfwaardering: € 12,50 \nVorig: € 12,50 \nNieuw: € 0,00 \n\n"));
    // The dialog stays until its Yes is pressed, even after the commit.
    Click(charge->btnYes);
    int charges = 0;
    for (const auto& r : Requests())
        if (r.Path == "/ChargeGiftCard") {
            ++charges;
            EXPECT_EQ(r.Header("cardType"), "3");
            EXPECT_EQ(r.Header("cardIdentifier"), "1000000001");
            // The charge request's amount is a dot-decimal text with two decimals.
            EXPECT_EQ(r.Header("moneyToCharge"), "12.50");
        }
    EXPECT_EQ(charges, 1);

    for (const auto& r : Requests())
        if (r.Path == "/CommitOrder") {
            const QByteArray payments = QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8();
            QMap<int, std::pair<double, QString>> byType;
            for (const QJsonValue& v : QJsonDocument::fromJson(payments).array()) {
                const QJsonObject o = v.toObject();
                // Here each type's entry is assigned, not summed, and the card's reference is kept
                // beside its amount; card 12,50 plus cash 12,50 make the 25,00 total.
                byType[o.value("paymentTypeId").toInt()] = {o.value("amount").toDouble(), o.value("externalRef1").toString()};
            }
            EXPECT_EQ(byType.keys(), (QList<int>{1, 12})) << payments.toStdString();
            EXPECT_DOUBLE_EQ(byType.value(12).first, 12.5) << payments.toStdString();
            EXPECT_EQ(byType.value(12).second, "1000000001") << payments.toStdString();
            EXPECT_DOUBLE_EQ(byType.value(1).first, 12.5) << payments.toStdString();
        }
    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}

// The wallet's charge is carried out by the back end but its answer never arrives: the cashier reads
// what happened, presses pay again, and the card's balance settles it; the card is charged once.
TEST_F(EndToEndSaleWithCards, AWalletChargeWhoseAnswerWasLostIsSettledByTheBalanceAtTheNextPay)
{
    // The demo charges the card; the answer is then lost on the way back, once.
    const TFakeHandler charges = backend.RouteFor("GET", "/ChargeGiftCard");
    // Shared so every copy of the handler sees the same flag; exchange(true) returns false just
    // once, so only the first answer is dropped.
    auto dropped = std::make_shared<std::atomic<bool>>(false);
    backend.On("GET", "/ChargeGiftCard", [charges, dropped](const TFakeRequest& r) {
        TFakeAnswer a = charges(r);
        if (!dropped->exchange(true))
            return TFakeAnswer::Dropped();
        return a;
    });
    ASSERT_TRUE(OneTicket());
    TfrmPaymentTypes* payment = nullptr;
    ASSERT_TRUE(WalletThenCash(payment));
    Click(payment->btnCommitOrder);

    // ---- the answer is lost: nothing is committed, the cashier reads what to do
    QPointer<TfrmGiftcardAutoCharge> charge;
    TSimpleTextDialog* message = nullptr;
    // Both dialogs are looked up on every poll, since the message can open after the charge
    // dialog.
    ASSERT_TRUE(Step("the charge reports the lost answer", [&] {
        charge = Open<TfrmGiftcardAutoCharge>();
        message = Open<TSimpleTextDialog>();   // over the charge, in its window when the charge is too small for it
        return message && message->isVisible() && !charge->LoadDataBusy();
    }));
    const QString text = message->MemoText->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Controleer de transactie. Een fout heeft plaatsgevonden bij het afwaarderen van "
                                               "kaart: \"***0001\"")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Druk opnieuw op afrekenen"))) << text.toStdString();
    // The message names the card only by its masked form, never by the full number.
    EXPECT_FALSE(text.contains(QStringLiteral("1000000001")));
    Shots(QStringLiteral("card-charge-lost"), message);
    Click(message->btnYes);
    // Nothing was charged for certain, so the charge dialog has nothing to show and goes with the message.
    ASSERT_TRUE(Step("the message goes", [&] { return Open<TSimpleTextDialog>() == nullptr && Idle(); }));
    ASSERT_TRUE(Step("the charge dialog goes with it", [&] { return charge.isNull() || !charge->isVisible(); }));
    // The lost answer stops the sale before any commit is sent.
    EXPECT_EQ(CountRequests("/CommitOrder"), 0);

    // ---- pay again: the balance shows the charge, so it is not sent again and the commit goes on
    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the charge is settled", [&] { return !(charge = Open<TfrmGiftcardAutoCharge>()).isNull() && !charge->LoadDataBusy(); }));
    ASSERT_TRUE(Step("the commit is done", [&] { return CountRequests("/CommitOrder") == 1 && dmMain->TableOrderId() == 0 && Idle(); }, 20000))
        << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(charge->lblStatus->text(),
              QStringLiteral("Afwaardering kaart: ***0001 \nAfwaardering: € 12,50 \nVorig: € 12,50 \nNieuw: € 0,00 \n\n"));
    Shots(QStringLiteral("card-charge-settled"), charge);
    Click(charge->btnYes);
    // The only charge request is the first one, whose answer was dropped; the second pay sent
    // none.
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 1);
    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}

// The products panel's card buttons: a wallet topped up with € 25,00, and a new strip card made in the
// sale dialog and sold; both lines reach the order, which commits paid in cash.
TEST_F(EndToEndSaleWithCards, SellsAWalletTopUpAndANewStripCardFromTheProductsPanel)
{
    // The order already holds one ticket, so the card lines below are the second and third
    // /AddOrderItem.
    ASSERT_TRUE(OneTicket());
    Key(Qt::Key_F6);
    ASSERT_TRUE(Step("the products panel offers the cards", [&] {
        auto* wallet = Button(w->TabItemProducts, QStringLiteral("btnWalletAsWalletCard"));
        auto* strips = Button(w->TabItemProducts, QStringLiteral("btnWalletAsUnitCard"));
        return w->ActiveLeftTab() == w->TabItemProducts && wallet && wallet->isVisible() && strips && strips->isVisible() && Idle();
    }));

    // ---- the wallet: looked up, € 25,00 on it
    Click(Button(w->TabItemProducts, QStringLiteral("btnWalletAsWalletCard")));
    QPointer<TfrmGiftCardBuy> sale;
    ASSERT_TRUE(Step("the card sale opens", [&] { return !(sale = Open<TfrmGiftCardBuy>()).isNull(); }));
    QTest::keyClicks(sale->tbCardNumber, QStringLiteral("1000000001"));
    QTest::keyClick(sale->tbCardNumber, Qt::Key_Return);
    ASSERT_TRUE(Step("the wallet is shown with its product", [&] {
        return sale->grInfo->isVisible() && sale->_ddProductsOnCardTypes->count() > 0 && !sale->BusyMaskVisible();
    }));
    // The amount field's text is selected first so the typed 25 replaces whatever it held.
    sale->_tbAmount->selectAll();
    QTest::keyClicks(sale->_tbAmount, QStringLiteral("25"));
    EXPECT_EQ(sale->_tbAmount->text(), QStringLiteral("25"));
    Shots(QStringLiteral("card-sale-wallet"), sale);
    Click(sale->_btnActionOnCard);
    ASSERT_TRUE(Step("the top-up is in the order", [&] { return sale.isNull() && CountRequests("/AddOrderItem") == 2 && Idle(); }));

    // ---- the strip card: made new, then sold
    Click(Button(w->TabItemProducts, QStringLiteral("btnWalletAsUnitCard")));
    ASSERT_TRUE(Step("the strip card sale opens", [&] { return !(sale = Open<TfrmGiftCardBuy>()).isNull(); }));
    Click(sale->btnCreateCard);
    QPointer<TformGiftCardCreate> create;
    ASSERT_TRUE(Step("the new card dialog opens", [&] { return !(create = Open<TformGiftCardCreate>()).isNull(); }));
    ASSERT_EQ(create->cmbCardTypes->count(), 1);
    // The code the dialog proposes is read before confirming; the sale dialog must then hold this
    // number, and it later appears in the strip card's order line and is looked up again after the
    // commit.
    const QString code = create->tbCode->text();
    Shots(QStringLiteral("card-create"), create);
    Click(create->btnYes);
    ASSERT_TRUE(Step("the new card is looked up", [&] {
        return create.isNull() && sale->tbCardNumber->text() == code && sale->grInfo->isVisible()
               && sale->_ddProductsOnCardTypes->count() > 0 && !sale->BusyMaskVisible();
    }));
    Shots(QStringLiteral("card-sale-strips"), sale);
    Click(sale->_btnActionOnCard);
    ASSERT_TRUE(Step("the strip card is in the order", [&] { return sale.isNull() && CountRequests("/AddOrderItem") == 3 && Idle(); }));

    std::vector<QJsonObject> cardItems;
    for (const auto& r : Requests())
        if (r.Path == "/AddOrderItem") {
            const QJsonObject item = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
            // Only lines whose showId lies between 9000 and 9999 are kept, by integer division
            // (9040 / 1000 is 9), which the test takes as the card products.
            if (item.value("showId").toInt() / 1000 == 9)   // the card product shows
                cardItems.push_back(item);
        }
    ASSERT_EQ(cardItems.size(), 2u);
    EXPECT_EQ(cardItems[0].value("showId").toInt(), 9040);
    EXPECT_EQ(cardItems[0].value("ticketTypeId").toInt(), 907);   // the wallet's product
    EXPECT_DOUBLE_EQ(cardItems[0].value("salePrice").toDouble(), 25.0);
    EXPECT_EQ(cardItems[0].value("externalRef1").toString(), "1000000001");
    EXPECT_EQ(cardItems[1].value("showId").toInt(), 9050);
    EXPECT_EQ(cardItems[1].value("ticketTypeId").toInt(), 908);   // the strip card's product
    // The strip card's line names the unit card, its unit value and the new code in extraInfo.
    EXPECT_EQ(cardItems[1].value("extraInfo").toString(), "[Unit card] [Unit=1000] " + code);
    EXPECT_EQ(CountRequests("/SaveCard"), 3);   // the wallet's save, the new card, the strip card's save
    // The two card lines and the ticket together must make the total shown on the pay key.
    ASSERT_EQ(w->btnCommitOrder->text(), QStringLiteral("Betaal € 150,00"));

    // ---- paid in cash and committed
    ASSERT_TRUE(PayInCashAndCommit());
    ASSERT_EQ(CountRequests("/CommitOrder"), 1);

    // ---- the new strip card, looked up again: the paid sale activated it and put its ten strips on it
    Key(Qt::Key_F6);
    ASSERT_TRUE(Step("the products panel again", [&] { return w->ActiveLeftTab() == w->TabItemProducts && Idle(); }));
    Click(Button(w->TabItemProducts, QStringLiteral("btnWalletAsUnitCard")));
    ASSERT_TRUE(Step("the strip card sale opens again", [&] { return !(sale = Open<TfrmGiftCardBuy>()).isNull(); }));
    QTest::keyClicks(sale->tbCardNumber, code);
    QTest::keyClick(sale->tbCardNumber, Qt::Key_Return);
    ASSERT_TRUE(Step("the strip card shows", [&] {
        return sale->grInfo->isVisible() && sale->_ddProductsOnCardTypes->count() > 0 && !sale->BusyMaskVisible();
    }));
    // After the paid sale the new card reads as activated with 10 units.
    EXPECT_EQ(sale->_lblValueHuidigeBalansUnits->text(), QStringLiteral("10"));
    EXPECT_EQ(sale->lblValueIsActivated->text(), QStringLiteral("Ja"));
    Shots(QStringLiteral("card-sale-strips-loaded"), sale);
    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}

TEST_F(EndToEndSaleWithCards, AStripCardTicketIsScannedAndChargedAtTheCommit)
{
    ASSERT_TRUE(OneTicket(QStringLiteral("Strippenkaart")));

    // ---- the pay button: the card scan asks for the strip card
    Click(w->btnCommitOrder);
    QPointer<TfrmScanUnitCards> scan;
    ASSERT_TRUE(Step("the card scan opens", [&] { return !(scan = Open<TfrmScanUnitCards>()).isNull() && !scan->LoadDataBusy(); }));
    EXPECT_EQ(scan->windowTitle(), QStringLiteral("Strippenkaart(en) invullen."));
    ASSERT_EQ(scan->LineCount(), 1);
    QLineEdit* code = scan->EditBarcode(0);
    QTest::mouseClick(code, Qt::LeftButton);
    QTest::keyClicks(code, QStringLiteral("ZK1000000021"));
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(Step("the card is accepted", [&] {
        // The card counts as accepted once Yes is enabled, the auto-close key is shown and nothing
        // is loading.
        return scan && scan->btnYes->isEnabled() && !scan->btnAutoClose->isHidden() && !scan->BusyMaskVisible();
    }));
    // The scan shows the card's holder and the units left before the charge.
    EXPECT_EQ(scan->lblStripName->text(), QStringLiteral("Piet Jansen"));
    EXPECT_EQ(scan->lblStripUnitsLeft->text(), QStringLiteral("4"));
    scan->btnAutoClose->click();   // the countdown held for the pictures
    Shots(QStringLiteral("card-scan"), scan);
    Click(scan->btnYes);

    // ---- the charge runs, then the commit
    QPointer<TfrmGiftcardAutoCharge> charge;
    ASSERT_TRUE(Step("the strip is charged", [&] {
        return !(charge = Open<TfrmGiftcardAutoCharge>()).isNull() && !charge->LoadDataBusy();
    }));
    ASSERT_TRUE(Step("the order is committed", [&] { return CountRequests("/CommitOrder") == 1 && dmMain->TableOrderId() == 0 && Idle(); }, 20000))
        << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(charge->windowTitle(), QStringLiteral("Automatisch afwaarderen strippenkaarten."));
    // The strip card's status shows units, no money: 4 before and 3 after.
    EXPECT_EQ(charge->lblStatus->text(), QStringLiteral("Afwaardering kaart: ***0021 \nVorig: 4 \nNieuw: 3 \n\n"));
    Shots(QStringLiteral("card-charge"), charge);
    Click(charge->btnYes);
    ASSERT_TRUE(Step("the charge closes", [&] { return charge.isNull(); }));

    int charges = 0;
    for (const auto& r : Requests()) {
        if (r.Path == "/ChargeGiftCard") {
            ++charges;
            // The charge goes out as card type 2 with the card's number without the two-letter
            // prefix typed at the scan.
            EXPECT_EQ(r.Header("cardType"), "2");
            EXPECT_EQ(r.Header("cardIdentifier"), "1000000021");
            EXPECT_EQ(r.Header("moneyToCharge"), "10.00");
        }
        if (r.Path == "/CommitOrder") {
            // The commit's body has the single ticket line, tied to the card by externalRef1 with
            // externalType 1.
            const QJsonArray lines = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).array();
            ASSERT_EQ(lines.size(), 1) << r.Body;
            EXPECT_EQ(lines[0].toObject().value("externalRef1").toString(), "1000000021") << r.Body;
            EXPECT_EQ(lines[0].toObject().value("externalType").toInt(), 1) << r.Body;
        }
    }
    EXPECT_EQ(charges, 1);
    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}

// At the window's own size: the menu offers door scanning and the help, and each opens where it
// belongs; after the next login no show is current, and the room map says it has no plan instead of
// showing the hall of the show before over an empty map. Screenshots of both in both themes.
TEST_F(EndToEndSale, TheMenuReachesDoorScanningAndHelpAndTheRoomMapWithoutAShowIsEmpty)
{
    // The smaller window size is set first and given time to lay out before the texts are checked.
    w->resize(1200, 760);
    QTest::qWait(200);
    ASSERT_TRUE(TheShowOnTheRoomMap(2));
    // The room map names the show's hall; after the next login this text must be gone.
    const QString hall = Map()->lblLocation->text();
    EXPECT_FALSE(hall.isEmpty());

    Click(w->btnMenu);
    ASSERT_TRUE(Step("the menu opens", [&] { return w->MenuMainMultiView->isVisible(); }));
    for (QWidget* entry : {static_cast<QWidget*>(w->btnMenuZKPlugInScan), static_cast<QWidget*>(w->btnMenuHelp)})
        EXPECT_TRUE(entry->isVisible()) << entry->objectName().toStdString();
    EXPECT_EQ(w->btnMenuZKPlugInScan->text(), QStringLiteral("Plug-in-Scan (F12)"));
    EXPECT_EQ(CutTexts(w->MenuMainMultiView).join(u'|').toStdString(), "");
    Shots(QStringLiteral("menu-entries"), w->MenuMainMultiView);
    Shots(QStringLiteral("menu-over-window"), w);

    QList<QUrl> opened;
    // The URL opener is replaced so the help click records the address instead of opening
    // anything; it is reset at once after the click.
    Helpers::SetUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    Click(w->btnMenuHelp);
    Helpers::SetUrlOpener(nullptr);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), TAppConfig::HelpUrl());
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    // Choosing an entry closes the menu.
    EXPECT_TRUE(w->MenuMainMultiView->isHidden());

    Click(w->btnMenu);
    Click(w->btnMenuZKPlugInScan);
    QPointer<TfrmScanning> scanning;
    ASSERT_TRUE(Step("door scanning opens", [&] { return !(scanning = Open<TfrmScanning>()).isNull(); }));
    Click(scanning->btnNo);
    ASSERT_TRUE(Step("Sluiten closes it", [&] { return scanning.isNull() && Idle(); }));

    // Log out and in again: no show is current.
    Click(w->btnMenu);
    Click(w->btnMenuLogout);
    // OpenSession runs the whole login again, including the login screenshots and the corner
    // colour checks.
    ASSERT_TRUE(OpenSession());
    // Closes whatever dialog the new login leaves open before the map is checked.
    CloseDialogs();   // the notice of the LAN server connection
    w->resize(1200, 760);
    QTest::qWait(200);
    Key(Qt::Key_F5);
    ASSERT_TRUE(Step("F5 shows the room map", [&] { return w->ActiveLeftTab() == w->TabItemRoommap && Map() && Idle(); }));
    EXPECT_EQ(uCommon::CurrentShowId, 0);
    // With no current show the map has no seats, no hall name and shows its no-plan notice.
    EXPECT_TRUE(Map()->SeatMap()->Seats.empty());
    EXPECT_TRUE(Map()->lblLocation->isHidden() || Map()->lblLocation->text().isEmpty()) << Map()->lblLocation->text().toStdString();
    EXPECT_TRUE(Map()->tbNoRoommapFound->isVisible());
    Shots(QStringLiteral("roommap-no-show"), w->TabItemRoommap);
}


// The sale page at the window's own size, a laptop's and a large screen's: every text shows whole or
// ends in "…" with the whole text as its tooltip, the order column grows with the window and the key
// that has the focus shows it. Screenshots of the areas in both themes.
TEST_F(EndToEndSale, TextsShowWholeOrEndInAnEllipsisAtEveryWindowSize)
{
    ASSERT_TRUE(TheShowOnTheRoomMap(2));
    // Each pass selects one seat and adds one ticket type: seat 205 with the first, seat 207 with
    // the second.
    for (const auto& [seat, type] : {std::pair{205u, 0}, std::pair{207u, 1}}) {
        QTest::mouseClick(Map()->SeatsContainer, Qt::LeftButton, {}, SeatPoint(seat, 5));
        ASSERT_EQ(Map()->lblTotal->text(), QStringLiteral("1 geselecteerd"));
        const int adds = CountRequests("/AddOrderItem");
        const int loads = CountRequests("/GetSeats");
        Click(::FrameTicketTypes->TicketTypeRows()[std::size_t(type)]->btnAddTicketTypes);
        // Each add must send a new /AddOrderItem, reload the seats and clear the selection before
        // the next pass.
        ASSERT_TRUE(Step("a ticket is added and the map laid out again", [&] {
            return CountRequests("/AddOrderItem") > adds && CountRequests("/GetSeats") > loads && Idle()
                   && Map()->lblTotal->text() == QStringLiteral("0 geselecteerd");
        }));
    }

    for (const QSize size : {QSize(1200, 760), QSize(1280, 800), QSize(1920, 1080)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(tag.toStdString());
        w->resize(size);
        // Time for the window to lay out at the new size before anything is measured.
        QTest::qWait(300);
        EXPECT_EQ(CutTexts(w->TabItemRightTickets).join(u'|').toStdString(), "");
        EXPECT_EQ(CutTexts(w->TabItemRoommap).join(u'|').toStdString(), "");
        // The order column keeps a quarter of the window, but gives way (to 240 at least) so that the
        // ticket keys beside it read whole.
        EXPECT_GE(w->LayoutCart->width(), std::min({size.width() / 4, w->TabItemRightTickets->width() - 150, 240}));
        // The title labels are of the eliding class, so IsElided tells whether the ticket key's
        // title was cut.
        for (const TFrameTicketType* row : ::FrameTicketTypes->TicketTypeRows())
            EXPECT_FALSE(static_cast<const TElidedLabel*>(row->lblTitle)->IsElided()) << row->lblTitle->text().toStdString();
        Shots(QStringLiteral("sale-page-") + tag, w->TabItemRightTickets);
        Shots(QStringLiteral("sale-column-") + tag, w->LayoutOrderItems->parentWidget());
        Shots(QStringLiteral("order-lines-") + tag, w->frameOrderItems->Widget());
        Shots(QStringLiteral("roommap-") + tag, w->TabItemRoommap);

        Click(w->btnMenu);
        ASSERT_TRUE(Step("the menu opens", [&] { return w->MenuMainMultiView->isVisible(); }));
        EXPECT_EQ(CutTexts(w->MenuMainMultiView).join(u'|').toStdString(), "");
        Shots(QStringLiteral("menu-") + tag, w->MenuMainMultiView);
        Click(w->btnMenu);

        Click(w->btnPaymentMore);
        TfrmPaymentTypes* payment = nullptr;
        ASSERT_TRUE(Step("payment selection opens", [&] { return (payment = Open<TfrmPaymentTypes>()) && !payment->LoadDataBusy(); }));
        Click(Button(payment, QStringLiteral("btnPaymentType1")));
        Click(payment->btnEditAmount);
        QPointer<TfrmEditNumber> keypad;
        ASSERT_TRUE(Step("the keypad opens", [&] { return !(keypad = Open<TfrmEditNumber>()).isNull() && !keypad->LoadDataBusy(); }));
        EXPECT_EQ(CutTexts(keypad).join(u'|').toStdString(), "");
        // The keypad's title must not run under its close key.
        EXPECT_FALSE(keypad->lblTitle->geometry().intersects(keypad->btnClose->geometry()));
        Shots(QStringLiteral("keypad-") + tag, keypad);
        Key(Qt::Key_Escape);
        ASSERT_TRUE(Step("the keypad closes", [&] { return keypad.isNull(); }));
        // The payment pointer is raw, so a QPointer tracks whether the dialog is deleted once
        // Clear and Escape close it.
        QPointer<TfrmPaymentTypes> open(payment);
        Click(payment->btnClear);
        Key(Qt::Key_Escape);
        ASSERT_TRUE(Step("payment selection closes", [&] { return open.isNull() && Idle(); }));
    }

    // The key with the focus is marked, in both style books.
    E2eInBothThemes([&] {
        w->btnPaymentMore->clearFocus();
        QCoreApplication::processEvents();
        const QImage plain = w->btnPaymentMore->grab().toImage();
        w->btnPaymentMore->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_NE(w->btnPaymentMore->grab().toImage(), plain);
    }, 0);
    Shots(QStringLiteral("focus"), w->LayoutOrderItems->parentWidget());
    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}

// The cashier enters a new visitor on the visitor tab, saves it, finds the visitor in the summary at
// the window's edge, and opens the visitor's order history from there.
class EndToEndSaleVisitor : public EndToEndSale
{
protected:
    // Builds on the base fixture's areas and takes four visitor entries from a fully installed
    // copy, the same copy-and-pick way as the base.
    void InstallWorkAreas(TWorkAreaFactory& f) override
    {
        EndToEndSale::InstallWorkAreas(f);
        TWorkAreaFactory real = f;
        InstallRealWorkAreas(real);
        f.FrameVisitor = real.FrameVisitor;
        f.FrmVisitorSummary = real.FrmVisitorSummary;
        f.FrmUpdatePass = real.FrmUpdatePass;
        f.PassPrinting = real.PassPrinting;
    }
    // The camera factory and the PDF opener are global hooks, reset before the base TearDown.
    void TearDown() override
    {
        CameraSourceFactory = nullptr;
        TFormBase::PdfDocumentOpener = nullptr;
        EndToEndSale::TearDown();
    }
    // The visitor editor lives inside the docked work area's widget and is found there.
    TFrameVisitor* Editor() const { return w->FrameVisitor->Widget()->findChild<TFrameVisitor*>(); }
    // Bram Visser, found through the search box and chosen from the list.
    ::testing::AssertionResult LoadBram()
    {
        QPointer<TfrmSearchVisitorsAndOpenOrders> found;
        // SearchAtTheTop is a fixture helper giving the search dialog; the first visitor row is
        // clicked in column 1 and the visitor must load with id 1004.
        if (auto r = SearchAtTheTop(QStringLiteral("Visser"), found); !r)
            return r;
        if (found->GridVisitors->Model()->rowCount() < 1)
            return ::testing::AssertionFailure() << "no visitor found";
        QTest::mouseClick(found->GridVisitors->viewport(), Qt::LeftButton, {},
                          found->GridVisitors->visualRect(found->GridVisitors->Model()->index(0, 1)).center());
        return Step("Bram Visser is loaded", [&] { return dmMain->GetCurrentVisitorId() == 1004 && Idle(); });
    }
    // The visitor summary lives inside its docked work area's widget and is found there.
    TfrmVisitorSummary* Summary() const { return w->frmVisitorSummary->Widget()->findChild<TfrmVisitorSummary*>(); }
};

TEST_F(EndToEndSaleVisitor, EntersANewVisitorSavesItAndOpensItsHistory)
{
    Key(Qt::Key_F8);
    ASSERT_TRUE(Step("the visitor tab", [&] { return w->ActiveLeftTab() == w->TabItemVisitor && Idle(); }));
    TFrameVisitor* editor = Editor();
    ASSERT_NE(editor, nullptr);
    // The editor's normal tab is clicked by the centre of its tab rect, and its genres frame must
    // be shown.
    QTest::mouseClick(editor->TabControlVisitor, Qt::LeftButton, {},
                      editor->TabControlVisitor->tabRect(TFrameVisitor::TabItemNormal).center());
    ASSERT_EQ(editor->ActiveTab(), TFrameVisitor::TabItemNormal);
    ASSERT_FALSE(editor->FrmGenres()->isHidden());
    for (const auto& [edit, text] : {std::pair{editor->tbFirstname, "Sanne"}, std::pair{editor->tbLastname, "Mulder"},
                                     std::pair{editor->tbEmail, "sanne.mulder@example.org"},
                                     std::pair{editor->tbZipcode, "3511 AA"}, std::pair{editor->tbHousnr, "7"}}) {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    // Leaving the house number looks the address up only at a venue that has it; the demo has not.
    QTest::mouseClick(editor->tbPhone1, Qt::LeftButton);
    ASSERT_FALSE(editor->FrmGenres()->CheckBoxes().isEmpty());
    // The last genre checkbox is clicked 8 px in from its top-left corner, on the box itself.
    QTest::mouseClick(editor->FrmGenres()->CheckBoxes().last(), Qt::LeftButton, {}, QPoint(8, 8));
    Shots(QStringLiteral("visitor-new"), w->TabItemVisitor);
    Click(editor->btnSave);
    ASSERT_TRUE(Step("the visitor is saved and loaded", [&] {
        // One /UpdateVisitor is sent, and the back end's answer makes 2001 the current visitor.
        return CountRequests("/UpdateVisitor") == 1 && dmMain->GetCurrentVisitorId() == 2001 && Idle();
    }));
    ASSERT_TRUE(Step("the summary is docked", [&] {
        return Summary()->VisitorSummaryModus() == TVisitorSummaryModus::vsmDocked && !w->PanelVisitorSummary->isHidden();
    }));
    EXPECT_EQ(Summary()->lblSideSummary->text(), QStringLiteral("Sanne Mulder, sanne.mulder@example.org"));
    Click(Summary()->btnOpenMode);
    ASSERT_TRUE(Step("the summary opens", [&] {
        // Opening the summary sets the panel to its open width and loads the saved visitor.
        return Summary()->VisitorSummaryModus() == TVisitorSummaryModus::vsmFull
               && w->PanelVisitorSummary->width() == int(VisitorSummaryOpenWidth) && Summary()->LastVisitorLoaded() == 2001;
    }));
    EXPECT_EQ(Summary()->lblLastname->text(), QStringLiteral("Sanne Mulder"));
    // The zip code label ends in a space where the city would follow.
    EXPECT_EQ(Summary()->lblZipCode->text(), QStringLiteral("3511 AA "));   // no city given
    QTest::qWait(400);   // the picture's place fades in
    Shots(QStringLiteral("visitor-saved"), w);
    Click(Summary()->btnHistoryList);
    QPointer<TFormVisitorOrderHistory> history;
    ASSERT_TRUE(Step("the visitor's history opens", [&] {
        return !(history = Open<TFormVisitorOrderHistory>()).isNull() && Idle();
    }));
    EXPECT_EQ(history->windowTitle(), QStringLiteral("Transactie geschiedenis"));
    ASSERT_TRUE(Step("the history is asked", [&] { return CountRequests("/GetOrderHistory") >= 1 && Idle(); }));
    Shots(QStringLiteral("visitor-history"), history);
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the history closes", [&] { return history.isNull() && Idle(); }));

    // A known visitor with passes and wallet cards, found through the search box.
    ASSERT_TRUE(LoadBram());
    Key(Qt::Key_F8);
    ASSERT_TRUE(Step("the wallet balances", [&] {
        // The wallet keys count as loaded once four are shown and loading has stopped.
        return w->ActiveLeftTab() == w->TabItemVisitor && editor->FrameWalletsAndPasses()->WalletButtons().size() == 4
               && !editor->FrameWalletsAndPasses()->LoadingWallets() && Idle();
    }));
    Shots(QStringLiteral("visitor-wallets"), w->TabItemVisitor);

    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}

// The cashier takes Bram Visser's pass photo with the camera and saves it with him, then edits his
// pass from the wallets-and-passes panel and prints it.
TEST_F(EndToEndSaleVisitor, TakesAPassPhotoEditsThePassAndPrintsIt)
{
    TFakeCamera* camera = nullptr;
    // Every camera the factory makes is recorded in `camera`, so the test can watch and feed the
    // one the editor uses.
    CameraSourceFactory = [&]() -> ICameraSource* {
        return camera = new TFakeCamera({{1280, 720, 30}, {640, 480, 30}});
    };
    // The PDF viewer is pointed at the module built with the tests before it is installed.
    TFrmPdfViewer::PdfModuleTestFolder = QStringLiteral(TILLORA_PDF_MODULE_BUILD_DIR);
    InstallPdfViewer();
    ASSERT_TRUE(LoadBram());
    Key(Qt::Key_F8);
    ASSERT_TRUE(Step("the visitor tab", [&] { return w->ActiveLeftTab() == w->TabItemVisitor && Idle(); }));
    TFrameVisitor* editor = Editor();
    QTest::mouseClick(editor->TabControlVisitor, Qt::LeftButton, {},
                      editor->TabControlVisitor->tabRect(TFrameVisitor::TabItemPasses).center());
    // Opening the passes tab starts the camera; of the two modes offered, the editor shows 640 x
    // 480.
    ASSERT_TRUE(Step("the camera runs", [&] { return camera && camera->IsActive(); }));
    EXPECT_EQ(editor->lblRes->text(), QStringLiteral("640 x 480"));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    {
        QPainter p(&picture);
        p.setBrush(QColor(240, 200, 170));
        // The painted oval lies inside the editor's target frame, inset 40 px at three sides and
        // 80 px at the bottom.
        p.drawEllipse(editor->targetFrame->geometry().adjusted(40, 40, -40, -80));
    }
    camera->Send(picture);
    Click(editor->btnTakePicture);
    // The taken photo comes out at 414 by 532 pixels, whatever the camera frame's size.
    ASSERT_EQ(editor->Photo().size(), QSize(414, 532));
    QTest::qWait(300);
    Shots(QStringLiteral("visitor-photo"), w->TabItemVisitor);
    Click(editor->btnSave);
    // Saving sends the photo and the visitor separately, one request each, and the same visitor
    // stays current.
    ASSERT_TRUE(Step("the visitor and the photo are saved", [&] {
        return CountRequests("/SetVisitorImage") == 1 && CountRequests("/UpdateVisitor") == 1 && Idle()
               && dmMain->GetCurrentVisitorId() == 1004;
    }));
    // Leaving the visitor tab switches the camera off.
    Key(Qt::Key_F4);
    ASSERT_TRUE(Step("the camera is off", [&] { return !camera->IsActive() && Idle(); }));
    Key(Qt::Key_F8);
    ASSERT_TRUE(Step("the passes", [&] {
        // The wallets-and-passes panel lists two pass keys for this visitor.
        return w->ActiveLeftTab() == w->TabItemVisitor && editor->FrameWalletsAndPasses()->PassButtons().size() == 2
               && Idle();
    }));

    // The pass from the panel, valid again until next year, saved.
    Click(editor->FrameWalletsAndPasses()->PassButtons()[0]);
    QPointer<TfrmUpdatePass> pass;
    ASSERT_TRUE(Step("the pass editor opens", [&] { return !(pass = Open<TfrmUpdatePass>()).isNull() && Idle(); }));
    EXPECT_EQ(pass->windowTitle(), QStringLiteral("Update passen"));
    // The pass's barcode cannot be edited in the pass editor.
    EXPECT_TRUE(pass->tbBarcode->isReadOnly());
    QTest::mouseClick(pass->Memo1->viewport(), Qt::LeftButton);
    QTest::keyClicks(pass->Memo1, QStringLiteral("Nieuwe foto gemaakt"));
    Shots(QStringLiteral("pass-editor"), pass);

    Click(pass->btnPrint);
    QPointer<TPassPrinting> printing;
    ASSERT_TRUE(Step("the pass printing opens", [&] { return !(printing = Open<TPassPrinting>()).isNull() && Idle(); }));
    Shots(QStringLiteral("pass-printing"), printing);
    Click(printing->btnPass);
    QPointer<TFrmPdfViewer> viewer;
    ASSERT_TRUE(Step("the pass opens in the viewer", [&] {
        return !(viewer = Open<TFrmPdfViewer>()).isNull() && viewer->ViewActive() && Idle();
    }));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Pas"));
    // The pass opens with a 270° print rotation as its default.
    EXPECT_EQ(viewer->DefaultPrintRotation, TRotation::ro270);
    Shots(QStringLiteral("pass-viewer"), viewer);
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the viewer closes", [&] { return viewer.isNull() && Idle(); }));
    Click(printing->btnNo);
    ASSERT_TRUE(Step("the pass printing closes", [&] { return printing.isNull() && Idle(); }));
    // Saving the pass loads the visitor again; the count taken here shows that reload.
    const int loads = CountRequests("/GetVisitor");
    Click(pass->btnYes);
    ASSERT_TRUE(Step("the pass is saved and the visitor loaded again", [&] {
        return pass.isNull() && CountRequests("/UpdatePass") == 1 && CountRequests("/GetVisitor") > loads && Idle();
    }));
    // Takes the body of the first /UpdatePass, or an empty string when there is none; an empty
    // text parses to an empty object, so the checks below then fail instead of crashing.
    const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString([&] {
        for (const auto& r : Requests())
            if (r.Path == "/UpdatePass")
                return r.Body;
        return std::string();
    }())).object();
    EXPECT_EQ(sent.value(QStringLiteral("Notes")).toString(), QStringLiteral("Nieuwe foto gemaakt"));
    EXPECT_EQ(sent.value(QStringLiteral("Id")).toInt(), 601);

    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}

// The bar (who may give shop discounts) sells from the shop: two taps on a tile and a typed barcode, a
// discount on the order, cash, and a copy of the receipt on the horeca printer afterwards.
class EndToEndSaleShop : public EndToEndSale
{
protected:
    QString User() const override { return QStringLiteral("bar"); }
    // The foyer's desk runs the bar register.
    QString Desk() const override { return QStringLiteral("Kassa Foyer"); }
    // Searches the category tabs in order and returns the first tile stored under the id, or
    // nullptr when no tab has it.
    TframeHorecaRetailCell* Tile(int id) const
    {
        for (auto* tab : FrameHorecaRetail->CategoryTabs())
            if (auto* tile = tab->frameHorecaRetailMatrixCells->ListMatrixCells.value(id))
                return tile;
        return nullptr;
    }
};

// Leaving the shop at the mixed desk for the programme, the room map or the history: without a show
// sold before the shop the start page shows, not a sale page without a show; with one, its sale page.
TEST_F(EndToEndSaleShop, LeavingTheShopWithoutAShowShowsTheStartPage)
{
    // Each case names a key leaving the shop, the tab it should open, and whether a show is chosen
    // first.
    struct Case
    {
        const char* name;
        Qt::Key key;
        QWidget* tab;
        bool showBefore;
    };
    // The cases run one after another in the same session; the case with a show comes last, so in
    // the earlier ones no show has been current yet.
    const Case cases[] = {
        {"F4, the programme list", Qt::Key_F4, w->TabItemList, false},
        {"F5, the room map", Qt::Key_F5, w->TabItemRoommap, false},
        {"F9, the history", Qt::Key_F9, w->TabItemHistory, false},
        {"F4 after a show was chosen", Qt::Key_F4, w->TabItemList, true},
    };
    ASSERT_TRUE(WaitIdle());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.showBefore)
            ASSERT_TRUE(ChooseGruffalo());
        Key(Qt::Key_F11);
        ASSERT_TRUE(Step("F11 shows the shop", [&] { return w->ActiveLeftTab() == w->TabItemHorecaRetail && Idle(); }));
        // While in the shop the right side shows the ticket page, whatever comes after.
        ASSERT_EQ(w->TabControlMainRight->currentWidget(), w->TabItemRightTickets);
        Key(c.key);
        ASSERT_TRUE(Step("the tab is up", [&] { return w->ActiveLeftTab() == c.tab && Idle(); }));
        EXPECT_EQ(w->TabControlMainRight->currentWidget(), c.showBefore ? w->TabItemRightTickets : w->TabItemRightStart);
        EXPECT_EQ(uCommon::CurrentShowId != 0, c.showBefore);
        // Only the programme-list case without a show is photographed, at two sizes, and the
        // window is then set back to the size OpenSession gave it.
        if (!c.showBefore && c.key == Qt::Key_F4) {
            for (const QSize size : {QSize(1200, 760), QSize(1920, 1080)}) {
                w->resize(size);
                QCoreApplication::processEvents();
                Shots(QStringLiteral("shop-left-%1").arg(size.width()), w);
            }
            w->resize(1400, 900);
        }
    }
}

TEST_F(EndToEndSaleShop, TapsAndABarcodeADiscountCashAndACopyReceipt)
{
    Key(Qt::Key_F11);
    ASSERT_TRUE(Step("F11 shows the shop with its matrix", [&] {
        // The shop is ready once its matrix is built and tile 3101 exists with its title.
        return w->ActiveLeftTab() == w->TabItemHorecaRetail && FrameHorecaRetail && FrameHorecaRetail->MatrixIsCreated()
               && Tile(3101) && Tile(3101)->Title() == QStringLiteral("Cola") && Idle();
    }));
    ASSERT_NE(FrameHorecaRetailRight, nullptr);
    Shots(QStringLiteral("shop-matrix"), w->TabItemHorecaRetail);
    // Every category of the shop has its tiles, filled, when the cashier opens it.
    const QList<TTabItemHorecaRetailMatrixCells*> categories = FrameHorecaRetail->CategoryTabs();
    ASSERT_GT(categories.size(), 1);
    for (int i = 0; i < categories.size(); ++i) {
        TframeHorecaRetailMatrixCells* cells = categories[i]->frameHorecaRetailMatrixCells;
        SCOPED_TRACE(cells->CategoryId);
        // Each category's key is found by its name, built from the category id.
        auto* button = FrameHorecaRetail->GridPanelMatrixCategories->findChild<QToolButton*>(
            QStringLiteral("btnCategory%1").arg(cells->CategoryId));
        Click(button);
        ASSERT_TRUE(Step("the category's tiles", [&] {
            // A category counts as filled when its tab is current and every tile is visible with a
            // title.
            if (FrameHorecaRetail->TabControlMatrix->currentWidget() != categories[i] || cells->ListMatrixCells.isEmpty())
                return false;
            for (TframeHorecaRetailCell* tile : cells->ListMatrixCells)
                if (!tile->isVisible() || tile->Title().isEmpty())
                    return false;
            return Idle();
        }));
        Shots(QStringLiteral("shop-category-%1").arg(cells->CategoryId), w->TabItemHorecaRetail);
    }
    // The first category is made current again before the tile taps.
    Click(FrameHorecaRetail->GridPanelMatrixCategories->findChild<QToolButton*>(
        QStringLiteral("btnCategory%1").arg(categories[0]->frameHorecaRetailMatrixCells->CategoryId)));
    ASSERT_TRUE(Step("the first category again", [&] {
        return FrameHorecaRetail->TabControlMatrix->currentWidget() == categories[0] && Idle();
    }));

    // Two taps on Cola, then Bitterballen scanned: typed on the shop tab and Enter.
    QTest::mouseClick(Tile(3101), Qt::LeftButton);
    ASSERT_TRUE(Step("the first Cola", [&] { return CountRequests("/AddOrderItem") == 1 && Idle(); }));
    QTest::mouseClick(Tile(3101), Qt::LeftButton);
    ASSERT_TRUE(Step("the second Cola and its badge", [&] {
        // The second tap on the same tile adds a second line, and the tile's badge shows the
        // count.
        return CountRequests("/AddOrderItem") == 2 && Idle() && Tile(3101)->CountText() == QStringLiteral("2");
    }));
    QTest::mouseClick(w->tbSearch, Qt::LeftButton);
    // Each key goes where the focus is, as a scanner types: the first one moves it to the shop's box.
    for (const QChar c : QStringLiteral("8710401"))
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    EXPECT_EQ(FrameHorecaRetail->tbSearchEdit->text(), QStringLiteral("8710401"));
    Key(Qt::Key_Return);
    ASSERT_TRUE(Step("the scanned Bitterballen", [&] { return CountRequests("/AddOrderItem") == 3 && Idle(); }));
    // The search box empties after the scanned product is added.
    EXPECT_TRUE(FrameHorecaRetail->tbSearchEdit->text().isEmpty());
    Click(FrameHorecaRetail->btnGrid);
    ASSERT_TRUE(Step("the grid", [&] { return FrameHorecaRetail->GridList->isVisible() && Idle(); }));
    Shots(QStringLiteral("shop-grid"), w->TabItemHorecaRetail);
    Click(FrameHorecaRetail->btnMatrix);
    ASSERT_TRUE(Step("the matrix again", [&] { return !FrameHorecaRetail->GridList->isVisible(); }));

    // The discount of regular guests on the order, chosen in "Kies uw korting".
    FrameHorecaRetailRight->Bind();
    ASSERT_TRUE(FrameHorecaRetailRight->btnShowDiscountComp->isVisible());
    Click(FrameHorecaRetailRight->btnShowDiscountComp);
    ASSERT_TRUE(Step("the discount pop-up", [&] { return FrameHorecaRetailRight->PopupDiscount->isVisible(); }));
    Shots(QStringLiteral("shop-panel"), w);
    Click(FrameHorecaRetailRight->btnDiscount);
    QPointer<TFormDiscounts> discounts;
    ASSERT_TRUE(Step("Kies uw korting", [&] { return !(discounts = Open<TFormDiscounts>()).isNull() && Idle(); }));
    EXPECT_EQ(discounts->windowTitle(), QStringLiteral("Kies uw korting"));
    Shots(QStringLiteral("discount-dialog"), discounts);
    QToolButton* regular = nullptr;
    for (QToolButton* b : discounts->DiscountButtons())
        if (b->text() == QStringLiteral("Vaste gast"))
            regular = b;
    ASSERT_NE(regular, nullptr);
    Click(regular);
    // Choosing a discount closes the dialog and adds the discount as a fourth order line.
    ASSERT_TRUE(Step("the discount line", [&] { return discounts.isNull() && CountRequests("/AddOrderItem") == 4 && Idle(); }));
    // The discount chosen, the discount menu stays for the next choice; Escape closes it, and so
    // does another work area (F9): nothing of the shop stays on top of the history.
    EXPECT_TRUE(FrameHorecaRetailRight->PopupDiscount->isVisible());
    Shots(QStringLiteral("shop-discount-menu-after-choice"), w);
    // At each size the discount menu is opened again so it is placed beside its key; afterwards
    // the shop's size is restored and the menu opened once more for the Escape check.
    const QSize shopSize = w->size();
    for (const QSize size : {QSize(1200, 760), QSize(1920, 1080)}) {
        w->resize(size);
        QTest::qWait(100);
        FrameHorecaRetailRight->OpenDiscountPopup();   // placed beside its key at this size
        Shots(QStringLiteral("shop-discount-menu-%1").arg(size.width()), w);
    }
    w->resize(shopSize);
    QTest::qWait(100);
    FrameHorecaRetailRight->OpenDiscountPopup();
    Key(Qt::Key_Escape);
    EXPECT_FALSE(FrameHorecaRetailRight->PopupDiscount->isVisible());
    Click(FrameHorecaRetailRight->btnShowDiscountComp);
    ASSERT_TRUE(Step("the discount pop-up again", [&] { return FrameHorecaRetailRight->PopupDiscount->isVisible(); }));
    Key(Qt::Key_F9);
    ASSERT_TRUE(Step("the history", [&] { return w->ActiveLeftTab() == w->TabItemHistory && Idle(); }));
    EXPECT_FALSE(FrameHorecaRetailRight->PopupDiscount->isVisible());
    Key(Qt::Key_F11);
    ASSERT_TRUE(Step("back in the shop", [&] { return w->ActiveLeftTab() == w->TabItemHorecaRetail && Idle(); }));
    EXPECT_FALSE(FrameHorecaRetailRight->PopupDiscount->isVisible());
    const int orderId = dmMain->TableOrderId();
    ASSERT_GT(orderId, 0);
    // Cola 3,00 twice and Bitterballen 7,50 make 13,50; 15 % off is 2,03 (rounded to cents).
    EXPECT_EQ(w->btnCommitOrder->text(), QStringLiteral("Betaal € 11,47"));
    Shots(QStringLiteral("shop-sale"), w);

    // Cash for all of it.
    ASSERT_TRUE(PayInCashAndCommit());
    ASSERT_EQ(CountRequests("/CommitOrder"), 1);

    // The shop sale prints its receipt, with the products and the discount, and no ticket.
    const auto receipt = [&] {
        for (const TFakeLp::TJob& job : lp.Jobs())
            if (job.Content.find("Bestelling " + std::to_string(orderId)) != std::string::npos)
                return std::optional<TFakeLp::TJob>(job);
        return std::optional<TFakeLp::TJob>();
    };
    ASSERT_TRUE(Step("the receipt is printed", [&] {
        return receipt() && NoteTexts().contains(QStringLiteral("Klaar met printen van bon")) && Idle();
    })) << NoteTexts().join(u'|').toStdString();
    QTest::qWait(300);   // tickets, had there been any, follow the receipt at once
    for (const char* line : {"Cola", "Bitterballen", "Vaste gast", "Totaal  11,47"})
        EXPECT_NE(receipt()->Content.find(line), std::string::npos) << line << " | " << receipt()->Content;
    // The shop sale must open no connection to the ticket printer.
    EXPECT_TRUE(printer.Connections().empty()) << "a shop sale prints no ticket: " << printer.Connections().front();
    EXPECT_FALSE(NoteTexts().contains(QStringLiteral("Start printen ticket(s)"))) << NoteTexts().join(u'|').toStdString();
    // The screenshot helper returns the files it made, which join the list checked at the end.
    shots << E2eShotsAtEverySize(w, QStringLiteral("shop-sale-printed"), w);

    // A paid order of the demo (4001, with shop products) loaded, and a copy of its receipt on the
    // horeca printer.
    uCommon::LoadOrder(4001);
    // The order counts as loaded once it is current with the status 0 the test expects.
    ASSERT_TRUE(Step("the paid order loads", [&] { return dmMain->TableOrderId() == 4001 && dmMain->OrderStatus() == 0 && Idle(); }))
        << "order " << dmMain->TableOrderId() << " status " << dmMain->OrderStatus();
    // Back on the shop tab, the panel takes the loaded order.
    Key(Qt::Key_F4);
    ASSERT_TRUE(Step("F4", [&] { return w->ActiveLeftTab() == w->TabItemList && Idle(); }));
    Key(Qt::Key_F11);
    ASSERT_TRUE(Step("the copy receipt can be printed", [&] {
        return w->ActiveLeftTab() == w->TabItemHorecaRetail && FrameHorecaRetailRight->btnPrintCurrentSelectedOrder->isEnabled()
               && Idle();
    }));
    Shots(QStringLiteral("shop-panel-paid"), FrameHorecaRetailRight);
    Click(FrameHorecaRetailRight->btnPrintCurrentSelectedOrder);
    // The sale's own receipt went to the same printer at the commit; the copy is the job that says so.
    auto copy = [&] {
        const auto jobs = lp.Jobs();
        for (std::size_t i = 0; i < jobs.size(); ++i)
            if (jobs[i].Content.find("KOPIE BON - bestelling 4001") != std::string::npos)
                return std::optional<TFakeLp::TJob>(jobs[i]);
        return std::optional<TFakeLp::TJob>();
    };
    ASSERT_TRUE(Step("the copy reaches the print queue", [&] {
        return copy() && NoteTexts().contains(QStringLiteral("Klaar met printen van bon"));
    })) << NoteTexts().join(u'|').toStdString();
    // The job's second argument is the id of the only printer the provider gave in BeforeSession.
    EXPECT_EQ(copy()->Args[1], "epson_tm");

    std::vector<std::string> shopAdds;
    for (const auto& r : Requests())
        if (r.Path == "/AddOrderItem") {
            const QJsonObject item = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
            shopAdds.push_back(std::to_string(item.value(QStringLiteral("ticketTypeId")).toInt()));
        }
    // The four lines in order: the tile's product twice, the scanned product, then the discount.
    EXPECT_EQ(shopAdds, (std::vector<std::string>{"3101", "3101", "3501", "3902"}));
    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}

// A guest booked on a table through the booking dialog, a coffee on the table's bill, and the bill
// found again under the open bills and opened.
class EndToEndSaleTables : public EndToEndSale
{
protected:
    // Takes the booking dialog and the open-bills dialog from a fully installed copy, on top of
    // the base fixture's areas.
    void InstallWorkAreas(TWorkAreaFactory& f) override
    {
        EndToEndSale::InstallWorkAreas(f);
        TWorkAreaFactory real = f;
        InstallRealWorkAreas(real);
        f.FrmHorecaRetailReserveTable = real.FrmHorecaRetailReserveTable;
        f.FormHorecaRetailChecks = real.FormHorecaRetailChecks;
    }
    // Counts /GetOrderDetails requests, which the test uses to tell that the bill's order was
    // loaded again.
    int OrderLoads() const
    {
        int n = 0;
        for (const TFakeRequest& r : Requests())
            n += r.Path == "/GetOrderDetails" ? 1 : 0;
        return n;
    }
};

TEST_F(EndToEndSaleTables, BooksAGuestOnATableAddsToTheBillAndOpensItFromTheBills)
{
    // OpenTableBooking is a fixture helper giving the booking dialog for table 13; it opens on
    // area 1, where table 14 cannot be chosen.
    QPointer<TfrmHorecaRetailReserveTable> booking = OpenTableBooking(13);
    ASSERT_TRUE(booking);
    EXPECT_EQ(booking->CurrentAreaId(), 1);
    EXPECT_FALSE(booking->TileOf(14)->btnTable->isEnabled());   // the blocked table
    Click(booking->TileOf(13)->btnTable);
    EXPECT_EQ(booking->lblStatus->text(), QStringLiteral("Er is 1 tafel nu geselecteerd: (Tafel 3). "));
    Shots(QStringLiteral("table-booking"), booking);
    Click(booking->btnYes);
    // The first Yes moves the dialog to its second page, where the guest's name is typed; the
    // second Yes books the table.
    ASSERT_EQ(booking->Page(), 1);
    QTest::keyClicks(booking->tbFirstName, QStringLiteral("Sanne"));
    QTest::keyClicks(booking->tbLastname, QStringLiteral("Terpstra"));
    EXPECT_EQ(booking->btnYes->text(), QStringLiteral("Boek tafel"));
    Shots(QStringLiteral("table-booking-name"), booking);
    Click(booking->btnYes);
    ASSERT_TRUE(Step("the booking's order is loaded", [&] {
        // The booking counts as done once the dialog is gone and its table order is the busy,
        // current order.
        return booking.isNull() && uCommon::CurrentHorecaTableOrderId > 0 && dmMain->OrderIsBusy()
               && dmMain->TableOrder->Current().AsInteger(QStringLiteral("Id")) == uCommon::CurrentHorecaTableOrderId
               && Idle();
    }));
    const int orderId = uCommon::CurrentHorecaTableOrderId;

    // A coffee for the table, as the shop sends it.
    TOrderItem coffee;
    coffee.OrderId = orderId;
    coffee.ShowId = 9030;
    coffee.TicketTypeId = 904;
    coffee.Count = 1;
    coffee.Prio = 5;
    coffee.Ticketname = QStringLiteral("Koffie");
    coffee.SalePrice = Currency::FromCents(280);
    coffee.IsShopProduct = true;
    TMsg::Send(coffee);
    ASSERT_TRUE(Step("the coffee is on the bill", [&] { return dmMain->TableOrderDetails->RecordCount() == 1 && Idle(); }));

    // The open bills: the guest's bill found by name and opened.
    TWorkAreaFactory::Current().FormHorecaRetailChecks(w)->Dialog()->show();
    QPointer<TFormHorecaRetailChecks> bills;
    ASSERT_TRUE(Step("the open bills are listed", [&] {
        bills = Open<TFormHorecaRetailChecks>();
        return bills && !bills->LoadDataBusy() && !bills->Tiles().empty() && Idle();
    }));
    EXPECT_GE(bills->Tiles().size(), 4u);
    Shots(QStringLiteral("table-bills"), bills);
    QTest::mouseClick(bills->tbSearchEdit, Qt::LeftButton);
    QTest::keyClicks(bills->tbSearchEdit, QStringLiteral("terp"));
    // The search filters the tiles as typed, so the single match is checked at once without
    // waiting.
    ASSERT_EQ(bills->Tiles().size(), 1u);
    EXPECT_EQ(bills->Tiles()[0]->lblName->text(), QStringLiteral("Sanne Terpstra"));
    // The tile's transaction id ties the bill to the booking's order.
    EXPECT_EQ(bills->Tiles()[0]->TransactionId, orderId);
    const int loadsBefore = OrderLoads();
    Click(bills->Tiles()[0]->btnGotoOrder);
    // Opening the bill loads the order again, shown by a new /GetOrderDetails, and the coffee line
    // is still its only line.
    ASSERT_TRUE(Step("the bill's order is loaded again", [&] {
        return bills.isNull() && OrderLoads() > loadsBefore && Idle()
               && dmMain->TableOrder->Current().AsInteger(QStringLiteral("Id")) == orderId;
    }));
    EXPECT_EQ(dmMain->TableOrderDetails->RecordCount(), 1);

    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}

// A guest's own fields travel to the back end and come back on the bills: markup typed into a name
// shows as typed, on the tile as in the dialog's title.
TEST_F(EndToEndSaleTables, MarkupInAGuestsNameShowsAsTypedOnTheBill)
{
    QPointer<TfrmHorecaRetailReserveTable> booking = OpenTableBooking(13);
    ASSERT_TRUE(booking);
    Click(booking->TileOf(13)->btnTable);
    Click(booking->btnYes);
    ASSERT_EQ(booking->Page(), 1);
    QTest::keyClicks(booking->tbFirstName, QStringLiteral("<b>Sanne</b>"));
    QTest::keyClicks(booking->tbLastname, QStringLiteral("<i>Terpstra</i>"));
    QTest::keyClicks(booking->tbOrganisation, QStringLiteral("<u>Bakkerij</u>"));
    // The booking's title label uses plain text, so the typed tags are not interpreted.
    EXPECT_EQ(booking->lblTitle->textFormat(), Qt::PlainText);
    Shots(QStringLiteral("table-booking-markup"), booking);
    Click(booking->btnYes);
    ASSERT_TRUE(Step("the booking's order is loaded", [&] {
        return booking.isNull() && uCommon::CurrentHorecaTableOrderId > 0 && dmMain->OrderIsBusy() && Idle();
    }));

    TWorkAreaFactory::Current().FormHorecaRetailChecks(w)->Dialog()->show();
    QPointer<TFormHorecaRetailChecks> bills;
    ASSERT_TRUE(Step("the open bills are listed", [&] {
        bills = Open<TFormHorecaRetailChecks>();
        return bills && !bills->LoadDataBusy() && !bills->Tiles().empty() && Idle();
    }));
    QTest::mouseClick(bills->tbSearchEdit, Qt::LeftButton);
    QTest::keyClicks(bills->tbSearchEdit, QStringLiteral("terp"));
    ASSERT_EQ(bills->Tiles().size(), 1u);
    const TFrameHorecaRetailCheck* tile = bills->Tiles()[0];
    // The tile shows first and last name joined by a space, tags and all, and both labels use
    // plain text.
    EXPECT_EQ(tile->lblName->text(), QStringLiteral("<b>Sanne</b> <i>Terpstra</i>"));
    EXPECT_EQ(tile->lblOrg->text(), QStringLiteral("<u>Bakkerij</u>"));
    for (const QLabel* l : {tile->lblName, tile->lblOrg})
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
    Shots(QStringLiteral("table-bills-markup"), bills);
    // The bills dialog is closed directly through its cancel.
    bills->DoCancel();

    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}
