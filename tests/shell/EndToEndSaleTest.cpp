// A whole sale as a cashier makes it, against the demo venue with the real work areas docked: the
// show found in the programme list, seats dragged and clicked on the room map, two ticket types, cash
// lowered on the keypad and PIN for the rest in payment selection, the commit with its tickets on the
// network ticket printer, and the order booked back from the history. Screenshots of the areas on the
// way go to the build folder, in both themes.
#include "tests/shell/E2eShots.h"
#include "tests/shell/SaleFixture.h"

#include "core/Helpers.h"
#include "core/uDmHelper.h"
#include "core/uPrtRaw.h"
#include "horeca/uFormHorecaRetailDiscounts.h"
#include "horeca/uFrameHorecaRetail.h"
#include "horeca/uFrameHorecaRetailCell.h"
#include "horeca/uFrameHorecaRetailMatrixCells.h"
#include "horeca/uFrameHorecaRetailRight.h"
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
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "ui/uFormEditNumber.h"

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
#include <QPointer>
#include <QToolButton>
#include <QUrl>

#include <optional>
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
    virtual QString Desk() const { return QStringLiteral("Kassa Hal"); }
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
        const QString file = E2eShot(area, widget);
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

// The texts of the visible labels and keys in the area that do not fit their room and are not ended in
// "…" with the whole text as tooltip: "name: text (needed > room)".
QStringList CutTexts(QWidget* area)
{
    QStringList cut;
    const auto lines = [](const QString& text) { return text.split(u'\n'); };
    for (QLabel* l : area->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull()
            || qobject_cast<TElidedLabel*>(l) || l->textFormat() == Qt::RichText
            || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
            continue;
        int need = 0;
        for (const QString& line : lines(l->text()))
            need = qMax(need, l->fontMetrics().horizontalAdvance(line));
        if (need > l->contentsRect().width() + 1)
            cut << QStringLiteral("%1: %2 (%3 > %4)").arg(l->objectName(), l->text()).arg(need).arg(l->contentsRect().width());
    }
    for (QAbstractButton* b : area->findChildren<QAbstractButton*>()) {
        QString text = b->text();
        text.remove(u'&');
        if (!b->isVisible() || text.trimmed().isEmpty())
            continue;
        int need = 0;
        for (const QString& line : lines(text))
            need = qMax(need, b->fontMetrics().horizontalAdvance(line));
        auto* tool = qobject_cast<QToolButton*>(b);
        if (!b->icon().isNull() && tool && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
            need += b->iconSize().width() + 4;
        if (need > b->width() - 4)
            cut << QStringLiteral("%1: %2 (%3 > %4)").arg(b->objectName(), text).arg(need).arg(b->width() - 4);
    }
    return cut;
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
    // Paid in cash and PIN: the order reads as paid, its tickets still to collect.
    EXPECT_EQ(w->frameOrderItems->StatusText, QStringLiteral("Af te halen kaarten.  Zijn al betaald."));
    // Its lines come selected (as the README's walk says).
    EXPECT_EQ(w->btnBookBackOrderItems->text(), QStringLiteral("Terugboeken € 62,50"));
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

// The bar (who may give shop discounts) sells from the shop: two taps on a tile and a typed barcode, a
// discount on the order, cash, and a copy of the receipt on the horeca printer afterwards.
class EndToEndSaleShop : public EndToEndSale
{
protected:
    QString User() const override { return QStringLiteral("bar"); }
    // The foyer's desk runs the bar register.
    QString Desk() const override { return QStringLiteral("Kassa Foyer"); }
    TframeHorecaRetailCell* Tile(int id) const
    {
        for (auto* tab : FrameHorecaRetail->CategoryTabs())
            if (auto* tile = tab->frameHorecaRetailMatrixCells->ListMatrixCells.value(id))
                return tile;
        return nullptr;
    }
};

TEST_F(EndToEndSaleShop, TapsAndABarcodeADiscountCashAndACopyReceipt)
{
    Key(Qt::Key_F11);
    ASSERT_TRUE(Step("F11 shows the shop with its matrix", [&] {
        return w->ActiveLeftTab() == w->TabItemHorecaRetail && FrameHorecaRetail && FrameHorecaRetail->MatrixIsCreated()
               && Tile(3101) && Tile(3101)->Title() == QStringLiteral("Cola") && Idle();
    }));
    ASSERT_NE(FrameHorecaRetailRight, nullptr);
    Shots(QStringLiteral("shop-matrix"), w->TabItemHorecaRetail);

    // Two taps on Cola, then Bitterballen scanned: typed on the shop tab and Enter.
    QTest::mouseClick(Tile(3101), Qt::LeftButton);
    ASSERT_TRUE(Step("the first Cola", [&] { return CountRequests("/AddOrderItem") == 1 && Idle(); }));
    QTest::mouseClick(Tile(3101), Qt::LeftButton);
    ASSERT_TRUE(Step("the second Cola and its badge", [&] {
        return CountRequests("/AddOrderItem") == 2 && Idle() && Tile(3101)->CountText() == QStringLiteral("2");
    }));
    QTest::mouseClick(w->tbSearch, Qt::LeftButton);
    // Each key goes where the focus is, as a scanner types: the first one moves it to the shop's box.
    for (const QChar c : QStringLiteral("8710401"))
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    EXPECT_EQ(FrameHorecaRetail->tbSearchEdit->text(), QStringLiteral("8710401"));
    Key(Qt::Key_Return);
    ASSERT_TRUE(Step("the scanned Bitterballen", [&] { return CountRequests("/AddOrderItem") == 3 && Idle(); }));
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
    ASSERT_TRUE(Step("the discount line", [&] { return discounts.isNull() && CountRequests("/AddOrderItem") == 4 && Idle(); }));
    Click(FrameHorecaRetailRight->btnClose);
    const int orderId = dmMain->TableOrderId();
    ASSERT_GT(orderId, 0);
    // Cola 3,00 twice and Bitterballen 7,50 make 13,50; 15 % off is 2,03 (rounded to cents).
    EXPECT_EQ(w->btnCommitOrder->text(), QStringLiteral("Betaal € 11,47"));
    Shots(QStringLiteral("shop-sale"), w);

    // Cash for all of it.
    Click(w->btnPaymentMore);
    TfrmPaymentTypes* payment = nullptr;
    ASSERT_TRUE(Step("payment selection opens", [&] { return (payment = Open<TfrmPaymentTypes>()) != nullptr; }));
    Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant
    ASSERT_TRUE(Step("nothing left to settle", [&] {
        return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
    }));
    Click(payment->btnCommitOrder);
    ASSERT_TRUE(Step("the order is committed", [&] {
        return CountRequests("/CommitOrder") == 1 && dmMain->TableOrderId() == 0 && Idle();
    }, 20000)) << NoteTexts().join(u'|').toStdString();

    // A paid order of the demo (4001, with shop products) loaded, and a copy of its receipt on the
    // horeca printer.
    uCommon::LoadOrder(4001);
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
    EXPECT_EQ(copy()->Args[1], "epson_tm");

    std::vector<std::string> shopAdds;
    for (const auto& r : Requests())
        if (r.Path == "/AddOrderItem") {
            const QJsonObject item = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
            shopAdds.push_back(std::to_string(item.value(QStringLiteral("ticketTypeId")).toInt()));
        }
    EXPECT_EQ(shopAdds, (std::vector<std::string>{"3101", "3101", "3501", "3902"}));
    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}

// The sale page at the window's own size, a laptop's and a large screen's: every text shows whole or
// ends in "…" with the whole text as its tooltip, the order column grows with the window and the key
// that has the focus shows it. Screenshots of the areas in both themes.
TEST_F(EndToEndSale, TextsShowWholeOrEndInAnEllipsisAtEveryWindowSize)
{
    TTQGrid* grid = nullptr;
    int row = -1;
    ASSERT_TRUE(FindTheShow(grid, row));
    ClickTheShow(grid, row);
    ASSERT_TRUE(Step("the show's ticket types", [&] {
        return uCommon::CurrentShowTitle == kShow && ::FrameTicketTypes->TicketTypeRows().size() >= 2 && Idle();
    }));
    Key(Qt::Key_F5);
    ASSERT_TRUE(Step("F5 shows the room map", [&] { return w->ActiveLeftTab() == w->TabItemRoommap && Map() && Seat(205) && Idle(); }));
    for (const auto& [seat, type] : {std::pair{205u, 0}, std::pair{207u, 1}}) {
        QTest::mouseClick(Map()->SeatsContainer, Qt::LeftButton, {}, SeatPoint(seat, 5));
        ASSERT_EQ(Map()->lblTotal->text(), QStringLiteral("1 geselecteerd"));
        const int adds = CountRequests("/AddOrderItem");
        const int loads = CountRequests("/GetSeats");
        Click(::FrameTicketTypes->TicketTypeRows()[std::size_t(type)]->btnAddTicketTypes);
        ASSERT_TRUE(Step("a ticket is added and the map laid out again", [&] {
            return CountRequests("/AddOrderItem") > adds && CountRequests("/GetSeats") > loads && Idle()
                   && Map()->lblTotal->text() == QStringLiteral("0 geselecteerd");
        }));
    }

    for (const QSize size : {QSize(1200, 760), QSize(1280, 800), QSize(1920, 1080)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(tag.toStdString());
        w->resize(size);
        QTest::qWait(300);
        EXPECT_EQ(CutTexts(w->TabItemRightTickets).join(u'|').toStdString(), "");
        EXPECT_EQ(CutTexts(w->TabItemRoommap).join(u'|').toStdString(), "");
        EXPECT_GE(w->LayoutCart->width(), qMin(size.width() / 4, w->TabItemRightTickets->width() - 150));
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
        EXPECT_FALSE(keypad->lblTitle->geometry().intersects(keypad->btnClose->geometry()));
        Shots(QStringLiteral("keypad-") + tag, keypad);
        Key(Qt::Key_Escape);
        ASSERT_TRUE(Step("the keypad closes", [&] { return keypad.isNull(); }));
        QPointer<TfrmPaymentTypes> open(payment);
        Click(payment->btnClear);
        Key(Qt::Key_Escape);
        ASSERT_TRUE(Step("payment selection closes", [&] { return open.isNull() && Idle(); }));
    }

    // The key with the focus is marked, in both style books.
    for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"}) {
        SCOPED_TRACE(book);
        TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
        w->btnPaymentMore->clearFocus();
        QCoreApplication::processEvents();
        const QImage plain = w->btnPaymentMore->grab().toImage();
        w->btnPaymentMore->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_NE(w->btnPaymentMore->grab().toImage(), plain);
    }
    Shots(QStringLiteral("focus"), w->LayoutOrderItems->parentWidget());
    for (const QString& file : shots)
        EXPECT_TRUE(NonTrivial(file)) << file.toStdString();
}
