// A whole sale as a cashier makes it, against the demo venue with the real work areas docked: the
// show found in the programme list, seats dragged and clicked on the room map, two ticket types, cash
// lowered on the keypad and PIN for the rest in payment selection, the commit with its tickets on the
// network ticket printer, and the order booked back from the history. Screenshots of the areas on the
// way go to the build folder, in both themes.
#include "tests/shell/SaleFixture.h"

#include "core/Helpers.h"
#include "core/uDmHelper.h"
#include "core/uPrtRaw.h"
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
#include "programme/sale/uFrameTicketTypes.h"
#include "programme/seating/uFrameRoommap.h"
#include "programme/seating/uFormLegenda.h"
#include "programme/uFormEditCapacity.h"
#include "programme/uFormEventInfo.h"
#include "programme/uFrameProgramListClassic.h"
#include "shell/uFormLogin.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "ui/uFormEditNumber.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QPointer>
#include <QToolButton>
#include <QUrl>

#include <tuple>

namespace {

const QString kShow = QStringLiteral("Open repetitie");

class EndToEndSale : public TSaleFixture
{
protected:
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
    // The till's ticket printer is a network printer at the fake printer's address; the back end is the
    // demo's, chosen as the LAN server.
    void BeforeSession() override
    {
        ASSERT_TRUE(printer.Start());
        Helpers::SetSystemPrinterProvider(
            [] { return QList<TSystemPrinter>{{QStringLiteral("Epson TM-T88"), QStringLiteral("epson_tm")}}; });
        MemTable& s = dmHelper->TableSettings;
        s.Edit();
        s.FieldByName(QStringLiteral("PrinterTicketTypeId")).SetAsInteger(3);
        s.FieldByName(QStringLiteral("PrinterIpAddress")).SetAsString(QStringLiteral("127.0.0.1"));
        s.FieldByName(QStringLiteral("PrinterIpPort")).SetAsString(QString::number(printer.Port()));
        s.FieldByName(QStringLiteral("PrinterHorecaName")).SetAsString(QStringLiteral("Epson"));
        s.FieldByName(QStringLiteral("HasShownPrintWizard")).SetAsBoolean(true);
        // As the demo run writes it: the demo back end is the LAN server.
        s.FieldByName(QStringLiteral("UseLAN")).SetAsBoolean(true);
        s.FieldByName(QStringLiteral("LAN_SERVER_SELECTED")).SetAsString(QStringLiteral("127.0.0.1:%1").arg(backend.Port()));
        s.Post();
        dmHelper->SaveSettings();
    }
    // The window shown as at start-up, and the login through its form with the keyboard: member "demo",
    // then the user at the first desk, any password.
    bool OpenSession() override
    {
        TformLogin::ApplicationTerminator = [this] { ++terminated; };
        w->resize(1400, 900);
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return false;
        QApplication::setActiveWindow(w);
        QPointer<TformLogin> login;
        if (!Step("the login form opens", [&] {
                login = w->findChild<TformLogin*>();
                return login && login->isVisible() && login->MemberPageActive();
            })) {
            ADD_FAILURE() << "no login form";
            return false;
        }
        Shots(QStringLiteral("login"), login);
        QTest::mouseClick(login->tbMemberLoginName, Qt::LeftButton);
        QTest::keyClick(login->tbMemberLoginName, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(login->tbMemberLoginName, QStringLiteral("demo"));
        QTest::mouseClick(login->tbMemberPw, Qt::LeftButton);
        QTest::keyClicks(login->tbMemberPw, QStringLiteral("demo"));
        QTest::keyClick(login->tbMemberPw, Qt::Key_Return);
        if (!Step("the member is logged in", [&] { return login && login->UserPageActive() && login->cmbTillora->count() > 0; })) {
            ADD_FAILURE() << "member login: " << (login ? login->lblError->text().toStdString() : std::string("form gone"));
            return false;
        }
        if (login->cmbTillora->currentText() != QStringLiteral("Kassa Hal")) {
            ADD_FAILURE() << "desk " << login->cmbTillora->currentText().toStdString();
            return false;
        }
        QTest::mouseClick(login->tbUserName, Qt::LeftButton);
        QTest::keyClick(login->tbUserName, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(login->tbUserName, User());
        QTest::mouseClick(login->tbUserPw, Qt::LeftButton);
        QTest::keyClicks(login->tbUserPw, QStringLiteral("demo"));
        QTest::keyClick(login->tbUserPw, Qt::Key_Return);
        if (!Step("the session starts", [&] {
                return !login && w->TilloraState().IsEmpty() && Idle() && dmMain->UserIsLoggedOn;
            })) {
            ADD_FAILURE() << "user login: " << (login ? login->lblError->text().toStdString() : std::string("form gone"));
            return false;
        }
        return terminated == 0;
    }
    void TearDown() override
    {
        TformLogin::ApplicationTerminator = nullptr;
        if (HasFailure())
            Shot(QStringLiteral("failure"), w);
        TSaleFixture::TearDown();
        Helpers::SetSystemPrinterProvider({});
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }

    // Waits for a step; a step that does not come about in time fails with its name.
    [[nodiscard]] ::testing::AssertionResult Step(const char* name, const std::function<bool()>& done, int ms = 15000)
    {
        if (QTest::qWaitFor(done, ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "step did not complete in " << ms << " ms: " << name;
    }
    bool Idle() const { return !w->BusyMaskVisible(); }
    // A key pressed where the focus is, as on the keyboard.
    void Key(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : w, key);
    }

    template <class T>
    T* Open() const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (T* d : top->findChildren<T*>())
                if (d->isVisible())
                    return d;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<T*>(top); d && d->isVisible())
                return d;
        return nullptr;
    }
    static QAbstractButton* Button(QWidget* in, const QString& name)
    {
        return in ? in->findChild<QAbstractButton*>(name) : nullptr;
    }
    static void Click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    TFrameRoommap* Map() const { return w->frameRoommap ? dynamic_cast<TFrameRoommap*>(w->frameRoommap->Widget()) : nullptr; }
    TSeat* Seat(quint32 id) const
    {
        for (const auto& s : Map()->SeatMap()->Seats)
            if (s->id == id)
                return s.get();
        return nullptr;
    }
    QPoint SeatPoint(quint32 id, int offset) const
    {
        const TSeat* s = Seat(id);
        const double z = Map()->SeatsContainer->Scale();
        return QPointF((s->X + offset) * z, (s->Y + offset) * z).toPoint();
    }
    QString SeatStatus(quint32 id) const
    {
        const TSeat* s = Seat(id);
        return s ? s->Status : QStringLiteral("?");
    }

    // F4, part of the show's title typed in the list's search box, until the list shows it.
    ::testing::AssertionResult FindTheShow(TTQGrid*& grid, int& row)
    {
        Key(Qt::Key_F4);
        if (auto r = Step("F4 opens the programme list", [&] { return w->ActiveLeftTab() == w->TabItemList && Idle(); }); !r)
            return r;
        auto* list = w->findChild<TFrameProgramListClassic*>();
        QLineEdit* search = list ? list->findChild<QLineEdit*>(QStringLiteral("tbSearchEdit")) : nullptr;
        if (!search)
            return ::testing::AssertionFailure() << "no programme list with a search box";
        QTest::mouseClick(search, Qt::LeftButton);
        QTest::keyClicks(search, QStringLiteral("repetitie"));
        grid = list->GridShowList;
        return Step("the list shows the show", [&] {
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
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->Model()->index(row, 4)).center());
    }

    // The request paths from the given index on.
    std::vector<TFakeRequest> Requests() const { return backend.Requests(); }

    // A picture of the widget under build/tests/screenshots/e2e-<theme>-<area>.png.
    QString Shot(const QString& area, QWidget* widget)
    {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        const QString theme = TStyles::Instance().IsDarkTheme() ? QStringLiteral("dark") : QStringLiteral("light");
        const QString file = dir + QStringLiteral("/e2e-%1-%2.png").arg(theme, area);
        // Taken from the window, so what shows through a see-through area is what the cashier sees.
        if (widget) {
            QWidget* top = widget->window();
            top->grab(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size())).save(file);
        }
        shots << file;
        return file;
    }
    // Both themes of a widget (the dark one stays on).
    void Shots(const QString& area, QWidget* widget)
    {
        for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"}) {
            TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
            QCoreApplication::processEvents();
            Shot(area, widget);
        }
    }

    int terminated = 0;
    TFakeTcpPrinter printer;
    TFakeLp lp;   // the receipt goes through the print queue
    QStringList shots;
};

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

} // namespace

TEST_F(EndToEndSale, FindTheShowPickSeatsPayCashAndPinPrintAndBookBack)
{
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
    const int showId = uCommon::CurrentShowId;
    // The show's information, over the window.
    ASSERT_TRUE(Step("the show's info button", [&] { return w->btnInfo->isVisible(); }));
    Click(w->btnInfo);
    QPointer<TFrmEventInfo> info;
    ASSERT_TRUE(Step("the show's information opens", [&] { return !(info = Open<TFrmEventInfo>()).isNull() && !info->LoadDataBusy() && Idle(); }));
    Shots(QStringLiteral("event-info"), info);
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the show's information closes", [&] { return info.isNull() && Idle(); }));

    // ---- F5, two seats dragged, the first type
    Key(Qt::Key_F5);
    ASSERT_TRUE(Step("F5 shows the room map", [&] {
        return w->ActiveLeftTab() == w->TabItemRoommap && Map() && Seat(205) && Seat(207) && Idle();
    }));
    ASSERT_EQ(SeatStatus(205), QStringLiteral("0"));
    ASSERT_EQ(SeatStatus(206), QStringLiteral("0"));
    ASSERT_EQ(SeatStatus(207), QStringLiteral("0"));
    QWidget* seats = Map()->SeatsContainer;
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
    ASSERT_TRUE(Step("the second type is added", [&] { return CountRequests("/AddOrderItem") == 2 && Idle(); }));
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
    ASSERT_GT(total, Currency::FromUnits(20));
    Click(w->btnPaymentMore);
    TfrmPaymentTypes* payment = nullptr;
    ASSERT_TRUE(Step("payment selection opens", [&] { return (payment = Open<TfrmPaymentTypes>()) != nullptr; }));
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
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("20"));
    EXPECT_EQ(amount->text(), QStringLiteral("20"));
    Click(Button(keypad, QStringLiteral("btnKeypadOK")));
    ASSERT_TRUE(Step("the keypad closes", [&] { return Open<TfrmEditNumber>() == nullptr; }));
    Click(Button(payment, QStringLiteral("btnPaymentType2")));   // PIN
    ASSERT_TRUE(Step("nothing left to settle", [&] {
        return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
    }));
    Shots(QStringLiteral("payment-selection"), payment);

    // ---- OK + Betalen: the commit and the tickets
    Click(payment->btnCommitOrder);
    ASSERT_TRUE(Step("the tickets reach the printer", [&] { return printer.ClosedCount() >= 1; }, 20000));
    // The notice as the strip shows it.
    ASSERT_TRUE(Step("the commit is done", [&] {
        return w->lblNotifyTitle->text() == QStringLiteral("Klaar met printen van 3 kaart(en) en/of product(en).")
               && dmMain->TableOrderId() == 0 && Idle();
    })) << w->lblNotifyTitle->text().toStdString() << " | " << NoteTexts().join(u'|').toStdString() << " order "
        << dmMain->TableOrderId() << " busy " << !Idle();
    ASSERT_EQ(printer.Connections().size(), 1u);
    const std::string tickets = printer.Connections()[0];
    int printed = 0;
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
    auto* history = w->TabItemHistory->findChild<TTQGrid*>(QStringLiteral("TQGridHistory"));
    ASSERT_NE(history, nullptr);
    int historyRow = -1;
    int historyColumn = 0;
    ASSERT_TRUE(Step("F9 lists the order", [&] {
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
    ASSERT_TRUE(Step("the order loads", [&] { return dmMain->TableOrderId() == orderId && Idle(); }))
        << "row " << historyRow << " rect " << history->visualRect(history->model()->index(historyRow, historyColumn)).center().y()
        << " visible " << history->isVisible() << " frames " << w->TabItemHistory->findChildren<TTQGrid*>().size();
    if (!w->btnSelectAll->isChecked())
        Click(w->btnSelectAll);
    ASSERT_TRUE(Step("every line is selected", [&] { return w->btnBookBackOrderItems->isEnabled(); }));
    Click(w->btnBookBackOrderItems);
    QPointer<TfrmBookback> bookback;
    ASSERT_TRUE(Step("book back opens", [&] { return !(bookback = Open<TfrmBookback>()).isNull(); }));
    QToolButton* cash = nullptr;
    ASSERT_TRUE(Step("book back offers cash", [&] {
        for (QToolButton* b : bookback->PaymentTypeButtons())
            if (b->text() == QStringLiteral("Contant"))
                cash = b;
        return cash != nullptr;
    }));
    Click(cash);
    Shots(QStringLiteral("bookback"), bookback);
    Click(bookback->btnYes);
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

    Click(w->btnMenu);
    ASSERT_TRUE(Step("the menu opens", [&] { return w->btnMenuFinanceAdmin->isVisible(); }));
    Click(w->btnMenuFinanceAdmin);
    QPointer<TfrmCashBooks> books;
    ASSERT_TRUE(Step("the cash books list", [&] {
        return !(books = Open<TfrmCashBooks>()).isNull() && !books->LoadDataBusy() && books->GridCashBooks->model()
               && books->GridCashBooks->model()->rowCount() > 0 && Idle();
    }));
    Shots(QStringLiteral("cashbooks"), books);
    QTest::mouseClick(books->GridCashBooks->viewport(), Qt::LeftButton, {},
                      books->GridCashBooks->visualRect(books->GridCashBooks->model()->index(0, 1)).center());
    Click(books->btnEdit);
    QPointer<TfrmCashBook> book;
    ASSERT_TRUE(Step("a cash book opens", [&] { return !(book = Open<TfrmCashBook>()).isNull() && !book->LoadDataBusy() && Idle(); }));
    Shots(QStringLiteral("cashbook"), book);
    Key(Qt::Key_Escape);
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
            EXPECT_EQ(r.Header("paymentTypeId"), "1");
            // The three ticket lines, each once.
            QSet<int> items;
            const QJsonArray lines = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).array();
            for (const QJsonValue& v : lines)
                items.insert(v.toObject().value(QStringLiteral("orderItemId")).toInt());
            EXPECT_EQ(lines.size(), 3) << r.Body;
            EXPECT_EQ(items.size(), 3) << r.Body;
            EXPECT_FALSE(items.contains(0)) << r.Body;
        }
    }
    EXPECT_EQ(adds, (std::vector<std::string>{"205,206", "207"}));
    EXPECT_EQ(counts, (std::vector<int>{2, 1}));
    auto at = [&](const std::string& path, std::size_t from) {
        for (std::size_t i = from; i < order.size(); ++i)
            if (order[i] == path)
                return i + 1;
        return std::size_t(0);
    };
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

// A guest booked on a table through the booking dialog, a coffee on the table's bill, and the bill
// found again under the open bills and opened.
class EndToEndSaleTables : public EndToEndSale
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override
    {
        EndToEndSale::InstallWorkAreas(f);
        TWorkAreaFactory real = f;
        InstallRealWorkAreas(real);
        f.FrmHorecaRetailReserveTable = real.FrmHorecaRetailReserveTable;
        f.FormHorecaRetailChecks = real.FormHorecaRetailChecks;
    }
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
    auto* horeca = new TdmHorecaAndRetail(w);   // as the shop makes it
    Q_UNUSED(horeca);
    // A table line of the order panel asks for its table.
    TMsg::Send(TShowHorecaTable{13});
    QPointer<TfrmHorecaRetailReserveTable> booking;
    ASSERT_TRUE(Step("the booking dialog opens on its table", [&] {
        booking = Open<TfrmHorecaRetailReserveTable>();
        return booking && !booking->LoadDataBusy() && booking->TileOf(13) && Idle();
    }));
    EXPECT_EQ(booking->CurrentAreaId(), 1);
    EXPECT_FALSE(booking->TileOf(14)->btnTable->isEnabled());   // the blocked table
    Click(booking->TileOf(13)->btnTable);
    EXPECT_EQ(booking->lblStatus->text(), QStringLiteral("Er is 1 tafel nu geselecteerd: (Tafel 3). "));
    Shots(QStringLiteral("table-booking"), booking);
    Click(booking->btnYes);
    ASSERT_EQ(booking->Page(), 1);
    QTest::keyClicks(booking->tbFirstName, QStringLiteral("Sanne"));
    QTest::keyClicks(booking->tbLastname, QStringLiteral("Terpstra"));
    EXPECT_EQ(booking->btnYes->text(), QStringLiteral("Boek tafel"));
    Shots(QStringLiteral("table-booking-name"), booking);
    Click(booking->btnYes);
    ASSERT_TRUE(Step("the booking's order is loaded", [&] {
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
    ASSERT_EQ(bills->Tiles().size(), 1u);
    EXPECT_EQ(bills->Tiles()[0]->lblName->text(), QStringLiteral("Sanne Terpstra"));
    EXPECT_EQ(bills->Tiles()[0]->TransactionId, orderId);
    const int loadsBefore = OrderLoads();
    Click(bills->Tiles()[0]->btnGotoOrder);
    ASSERT_TRUE(Step("the bill's order is loaded again", [&] {
        return bills.isNull() && OrderLoads() > loadsBefore && Idle()
               && dmMain->TableOrder->Current().AsInteger(QStringLiteral("Id")) == orderId;
    }));
    EXPECT_EQ(dmMain->TableOrderDetails->RecordCount(), 1);

    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}
