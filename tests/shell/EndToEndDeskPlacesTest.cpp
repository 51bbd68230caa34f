// The foyer's desk, which sells tickets and runs the shop, through the window: the start page whatever
// the road from the shop, the show's header back after the shop, the order column as the cashier
// dragged it (after a restart too), a reservation loaded again as unpaid, the history and the pick-up
// list that say when they found nothing, the
// history's day keys and its past range, the shop's bar, category keys and tiles, the table booking and
// the open bills with the demo's names and with another venue's long ones, and the shop's discount menu
// by keyboard. At the start size (1200 x 760) and on a large screen (1920 x 1080), in both themes, with
// screenshots of each place in the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"
#include "tests/support/ToolTips.h"

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "horeca/tables/uFormHorecaRetailChecks.h"
#include "horeca/tables/uFormHorecaRetailReserveTable.h"
#include "horeca/tables/uFrameHorecaRetailCheck.h"
#include "horeca/tables/uFrameHorecaRetailReserveTableCell.h"
#include "horeca/uFormHorecaRetailDiscounts.h"
#include "horeca/uFrameHorecaRetail.h"
#include "horeca/uFrameHorecaRetailCell.h"
#include "horeca/uFrameHorecaRetailMatrixCells.h"
#include "horeca/uFrameHorecaRetailRight.h"
#include "orders/history/uFrameOrderHistory.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "programme/seating/uFrameRoommap.h"
#include "shell/workareas/WorkAreaFactory.h"
#include "tests/shell/StandIns.h"
#include "ui/ElidedLabel.h"
#include "ui/FittedText.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/TQRangeCalendar.h"
#include "ui/uFrameControlDateRange.h"
#include "visitors/collecting/uFrameCollecting.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>

namespace {

const QList<QSize> kSizes{QSize(1200, 760), QSize(1920, 1080)};

QRect In(const QWidget* widget, const QWidget* ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// Qt's warnings while a test runs (a font of no size, for one).
QStringList* gWarnings = nullptr;
QtMessageHandler gPrevious = nullptr;
void KeepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (gWarnings && type == QtWarningMsg)
        gWarnings->append(text);
    if (gPrevious)
        gPrevious(type, context, text);
}

// Names as another venue has them, 40 to 60 characters: in words, and as one long word.
QString LongName(int i)
{
    static const QStringList names{
        QStringLiteral("Grote zaal van het Stadstheater aan de Kade Noord"),
        QStringLiteral("Koffiezetapparaatonderhoudsbeurtcertificaathouders"),
        QStringLiteral("Bier, wijn & frisdrank van de foyer op de eerste verdieping"),
        QStringLiteral("Arrangementen voor groepen van twintig personen of meer"),
        QStringLiteral("Zoetigheden uit de banketbakkerij van de familie Van der Berg"),
        QStringLiteral("Stichting Vrienden van het Stadstheater Kade Noord"),
    };
    return names[i % names.size()];
}

std::string ToJsonText(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// The shop of a venue with long names: six categories, four products each.
std::string LongShop()
{
    QJsonArray categories, products;
    int tt = 9100;
    for (int c = 1; c <= 6; ++c) {
        categories.append(QJsonObject{{"id", 90 + c}, {"name", LongName(c - 1)}, {"sortOrder", c}});
        for (int p = 0; p < 4; ++p, ++tt)
            products.append(QJsonObject{
                {"available", true}, {"barcode", QString::number(870000 + tt)}, {"capacity", p == 3 ? 0 : 12},
                {"capacityIsUnlimited", p == 1}, {"categoryId", 90 + c}, {"name", LongName(c + p).left(50)},
                {"priceId", tt}, {"productColumn", p + 1}, {"productRow", 1}, {"salePrice", 12.5 + p},
                {"sortOrder", tt}, {"tax", 9}, {"ticketTypeId", tt}, {"categoryName", LongName(c - 1)},
                {"horecaRetailViewType", 0}});
    }
    return ToJsonText({{"shopCategories", categories}, {"shopProduct", products}, {"shopDiscounts", QJsonArray{}}});
}

// Two areas with long names; tables with long names, two of them with a guest of a long name.
std::string LongTables(const QString& account)
{
    QJsonArray rows;
    for (int t = 0; t < 6; ++t) {
        const int area = t < 4 ? 1 : 2;
        QJsonObject row{{"TableId", 300 + t}, {"TableName", LongName(t + 2)}, {"Blocked", false}, {"HorecaAreaId", area},
                        {"SeatCountMax", 6}, {"SortOrder", t + 1}, {"Id", 0}, {"AreaName", LongName(area - 1)},
                        {"SeatCount", 0}, {"TransactionId", 0}};
        if (t == 1 || t == 4) {
            row["Id"] = 700 + t;
            row["TransactionId"] = 8800 + t;
            row["SeatCount"] = 3;
            row["FirstName"] = QStringLiteral("Maximiliaan-Alexander");
            row["LastName"] = QStringLiteral("Wolfeschlegelsteinhausenbergerdorffvoralternwaren");
            row["Organisation"] = LongName(5);
            row["AccountName"] = account;
            row["TotalAmount"] = 1234.5;
            row["OrderTimeDateStamp"] = QStringLiteral("2026-12-14T20:15:00");
        }
        rows.append(row);
    }
    QJsonArray areas{QJsonObject{{"Id", 1}, {"Name", LongName(0)}, {"SortOrder", 1}, {"TablesInUse", 1}, {"TablesTotal", 4}},
                     QJsonObject{{"Id", 2}, {"Name", LongName(1)}, {"SortOrder", 2}, {"TablesInUse", 1}, {"TablesTotal", 2}}};
    return ToJsonText({{"horecaTableTransactions", rows}, {"horecaAreas", areas}});
}

// A label inside the key or tile it is drawn on, its text whole or, only when it is cut, whole as its
// tooltip.
void ExpectInsideAndWholeOrTipped(QLabel* label, QWidget* on)
{
    if (!label->isVisibleTo(on) || label->text().isEmpty())
        return;
    SCOPED_TRACE(label->objectName().toStdString() + ": " + label->text().toStdString());
    const QRect r = In(label, on);
    EXPECT_TRUE(on->rect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << " on "
                                        << on->width() << "x" << on->height();
    if (auto* elided = qobject_cast<TElidedLabel*>(label)) {
        if (elided->IsElided()) {
            EXPECT_TRUE(elided->ShownText().endsWith(QStringLiteral("…")));
            EXPECT_TRUE(elided->text().startsWith(elided->ShownText().chopped(1)));
        }
    } else {
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    }
}

// A fitted text: its lines within the width, its start the text's start, "…" and the whole as tooltip
// only when cut.
void ExpectFitted(const QString& whole, QString shown, int width, const QFontMetrics& fm, const QString& toolTip)
{
    SCOPED_TRACE(whole.toStdString());
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    const QStringList lines = shown.split(u'\n');
    for (const QString& line : lines)
        EXPECT_LE(fm.horizontalAdvance(line), width) << line.toStdString();
    QString start = lines.join(QString());
    const bool cut = start.endsWith(QStringLiteral("…"));
    if (cut)
        start.chop(1);
    start.remove(u' ');
    EXPECT_TRUE(QString(whole).remove(u' ').startsWith(start)) << "shows " << shown.toStdString();
    EXPECT_EQ(toolTip.isEmpty(), !cut);
    if (cut)
        EXPECT_EQ(toolTip, whole);
}

class EndToEndDeskPlaces : public TEndToEndFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override { InstallAllButLogin(f); }
    // The printer set-up has been through once at this desk.
    void BeforeSession() override
    {
        MemTable& s = dmHelper->TableSettings;
        s.Edit();
        s.FieldByName(QStringLiteral("HasShownPrintWizard")).SetAsBoolean(true);
        s.FieldByName(QStringLiteral("PrinterHorecaName")).SetAsString(QStringLiteral("Epson"));
        s.Post();
        dmHelper->SaveSettings();
    }
    // The bar's cashier at the foyer's desk (the demo's "bar" account, with the shop's discount and
    // marking roles), logged in through the data module.
    bool OpenSession() override
    {
        if (!OpenFoyerSession({"ReserveringenLatenVervallen"}, QStringLiteral("bar")))
            return false;
        QApplication::setActiveWindow(w);
        return true;
    }
    void TearDown() override
    {
        TSaleFixture::TearDown();
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }
    QString SizeText() const { return QStringLiteral("-%1x%2").arg(w->width()).arg(w->height()); }
    // Runs the check in both themes and takes the place's pictures.
    void InBothThemes(const QString& place, QWidget* widget, const std::function<void()>& check)
    {
        E2eInBothThemes([&] {
            check();
            E2eShot(QStringLiteral("desk-") + place + SizeText(), widget);
        });
    }
    // The printer set-up the first session at a desk offers (it comes up once the programme is in):
    // done; and the cashier's hands on the window.
    void Hands()
    {
        for (auto* setup : w->findChildren<TStandInPrinterConfigDialog*>())
            if (setup->isVisible())
                setup->DoOk();
        QTest::qWaitFor([this] { return !Open<TStandInPrinterConfigDialog>() && !w->OpenChildDialog() && Idle(); }, 10000);
        QTest::qWait(100);
        if (!QApplication::focusWidget() || !QApplication::focusWidget()->isVisible())
            QTest::mouseClick(w->tbSearch, Qt::LeftButton);
    }
    void Area(Qt::Key key, QWidget* tab, const char* name)
    {
        Hands();
        Key(key);
        ASSERT_TRUE(Step(name, [&] { return w->ActiveLeftTab() == tab && Idle(); }));
        QTest::qWait(150);
    }
    void Resize(QSize size)
    {
        w->resize(size);
        QTest::qWait(250);
        ASSERT_EQ(w->size(), size);
    }
    TFrameRoommap* Map() const { return w->frameRoommap ? dynamic_cast<TFrameRoommap*>(w->frameRoommap->Widget()) : nullptr; }
    // F4, "repetitie" typed in the list's search box and today's rehearsal clicked: its header and its
    // ticket keys show.
    void ChooseTheRehearsal()
    {
        Hands();
        TFrameProgramListClassic* list = nullptr;
        ASSERT_TRUE(TypeInTheListSearch(QStringLiteral("repetitie"), list));
        TTQGrid* grid = list->GridShowList;
        int row = -1;
        ASSERT_TRUE(Step("the list shows the rehearsal", [&] {
            row = -1;
            for (int r = 0; r < grid->Model()->rowCount() && row < 0; ++r)
                for (int c = 0; c < grid->Model()->columnCount(); ++c)
                    if (grid->Model()->index(r, c).data().toString() == Named("Open repetitie"))
                        row = r;
            return row >= 0 && Idle();
        }));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->Model()->index(row, 4)).center());
        ASSERT_TRUE(Step("the rehearsal's header and ticket keys", [&] {
            return uCommon::CurrentShowTitle == Named("Open repetitie") && !w->lblCurrentShow->text().isEmpty()
                   && !::FrameTicketTypes->TicketTypeRows().empty() && Idle();
        }));
        QTest::qWait(200);
    }
    // The order column's splitter held and moved until the column is that wide (it widens leftwards).
    int StoredCartWidth() const
    {
        return dmHelper->TableSettings.FieldByName(QStringLiteral("SplitterSummarySize")).AsInteger();
    }
    // The program closed and started again on the same settings folder, the cashier logged in again.
    void Restart()
    {
        startup.Shutdown();
        TRestExchangeQueue::ResetForTests();
        startup.Start([this] {
            dmMain->RESTClientMain->BaseURL = backend.BaseUrl();
            return new TfrmMain();
        });
        w = startup.MainWindow();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(OpenSession());
        CloseDialogs();
    }
    TframeHorecaRetailCell* Tile(int id) const
    {
        for (auto* tab : FrameHorecaRetail->CategoryTabs())
            if (auto* tile = tab->frameHorecaRetailMatrixCells->ListMatrixCells.value(id))
                return tile;
        return nullptr;
    }
    ::testing::AssertionResult TheShop()
    {
        Hands();
        if (w->ActiveLeftTab() == w->TabItemHorecaRetail) {
            Key(Qt::Key_F9);   // in again, so the shop binds anew
            if (auto r = Step("F9 leaves the shop", [&] { return w->ActiveLeftTab() == w->TabItemHistory && Idle(); }); !r)
                return r;
        }
        Key(Qt::Key_F11);
        return Step("F11 shows the shop with its matrix", [&] {
            return w->ActiveLeftTab() == w->TabItemHorecaRetail && FrameHorecaRetail && FrameHorecaRetail->MatrixIsCreated()
                   && !FrameHorecaRetail->CategoryTabs().isEmpty() && Idle();
        });
    }
};

} // namespace

// ---------------------------------------------------------------- item: the show's header after the shop

// The cashier chooses today's rehearsal, goes to the shop (F11) and back by the programme list (F4),
// the room map (F5) or the history (F9): the header names the show sold again, with its "Info" key.
TEST_F(EndToEndDeskPlaces, TheShowsHeaderComesBackWhenTheShopIsLeftForTheListTheMapOrTheHistory)
{
    ChooseTheRehearsal();
    ASSERT_FALSE(HasFatalFailure());
    const QString header = w->lblCurrentShow->text();
    ASSERT_TRUE(header.contains(Named("Open repetitie"))) << header.toStdString();
    ASSERT_TRUE(w->btnInfo->isVisible());

    struct TRoad { Qt::Key key; QWidget* tab; const char* name; const char* place; };
    const TRoad roads[] = {{Qt::Key_F4, w->TabItemList, "F4 the list", "list"},
                           {Qt::Key_F5, w->TabItemRoommap, "F5 the room map", "roommap"},
                           {Qt::Key_F9, w->TabItemHistory, "F9 the history", "history"}};
    for (const QSize size : kSizes) {
        SCOPED_TRACE(size.width());
        Resize(size);
        for (const TRoad& road : roads) {
            SCOPED_TRACE(road.name);
            Area(Qt::Key_F11, w->TabItemHorecaRetail, "F11 the shop");
            EXPECT_TRUE(w->lblCurrentShow->text().isEmpty()) << "the shop sells no show";
            Area(road.key, road.tab, road.name);
            InBothThemes(QStringLiteral("show-header-after-shop-") + QString::fromLatin1(road.place), w, [&] {
                EXPECT_EQ(w->lblCurrentShow->text(), header);
                EXPECT_TRUE(w->lblCurrentShow->isVisible());
                EXPECT_TRUE(w->btnInfo->isVisible());
            });
        }
    }
}

// ---------------------------------------------------------------- item: the order column as dragged

// The cashier drags the order column wider beside the rehearsal's ticket keys: it stays as dragged and
// is stored as it shows; a key it leaves short of its name ends in "…" and shows the whole name as
// tooltip. After a restart of the program the column comes back as dragged, at either size.
TEST_F(EndToEndDeskPlaces, TheOrderColumnStaysAsDraggedAndComesBackSoAfterARestart)
{
    Resize(QSize(1200, 760));
    ChooseTheRehearsal();
    ASSERT_FALSE(HasFatalFailure());
    const int start = w->LayoutCart->width();
    const int dragged = std::min(start + 240, w->TabControlMainRight->width() - 150);
    ASSERT_GT(dragged, start + 100) << "room to drag";
    DragTheOrderColumnTo(dragged);
    // As dragged, unless a ticket key would lose its price or its name's start there.
    EXPECT_LE(w->LayoutCart->width(), dragged);
    EXPECT_GT(w->LayoutCart->width(), start + 100);
    EXPECT_EQ(StoredCartWidth(), w->LayoutCart->width());
    const int kept = w->LayoutCart->width();
    for (const TFrameTicketType* row : ::FrameTicketTypes->TicketTypeRows()) {
        const auto* title = static_cast<const TElidedLabel*>(row->lblTitle);
        if (!title->IsElided() || !title->isVisible())
            continue;
        SCOPED_TRACE(title->text().toStdString());
        EXPECT_TRUE(title->ShownText().endsWith(QStringLiteral("…")));
        EXPECT_EQ(ToolTipAt(const_cast<TElidedLabel*>(title), title->rect().center()), title->text())
            << "the whole name where the pointer rests";
    }

    Restart();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(StoredCartWidth(), kept);
    for (const QSize size : kSizes) {
        SCOPED_TRACE(size.width());
        Resize(size);
        if (uCommon::CurrentShowId == 0)
            ChooseTheRehearsal();
        ASSERT_FALSE(HasFatalFailure());
        QTest::qWait(200);
        InBothThemes(QStringLiteral("order-column-dragged-after-restart"), w, [&] {
            EXPECT_EQ(w->LayoutCart->width(), kept);
            EXPECT_EQ(StoredCartWidth(), kept);
        });
    }
}

// ---------------------------------------------------------------- item: a reservation stays unpaid

// With Bram Visser loaded, a ticket of De Gruffalo reserved at the foyer's desk ("Reserveren") and the
// order loaded again by its number: it reads "Nog niet betaald.", holds no payment, names Bram Visser
// and the foyer's desk.
TEST_F(EndToEndDeskPlaces, AReservationLoadedAgainIsUnpaidAndNamesItsVisitorAndDesk)
{
    Hands();
    QPointer<TfrmSearchVisitorsAndOpenOrders> found;
    ASSERT_TRUE(SearchAtTheTop(QStringLiteral("Visser"), found));
    ASSERT_GE(found->GridVisitors->Model()->rowCount(), 1);
    QTest::mouseClick(found->GridVisitors->viewport(), Qt::LeftButton, {},
                      found->GridVisitors->visualRect(found->GridVisitors->Model()->index(0, 1)).center());
    ASSERT_TRUE(Step("Bram Visser", [&] { return dmMain->GetCurrentVisitorId() == 1004 && Idle(); }));
    ASSERT_TRUE(ChooseGruffalo());
    ASSERT_TRUE(Step("the ticket types", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); }));
    QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes, Qt::LeftButton);
    ASSERT_TRUE(Step("a ticket is added", [&] { return HasRow(dmMain->TableOrderDetails) && Idle(); }));
    const int orderId = dmMain->TableOrderId();
    ASSERT_GT(orderId, 0);
    ASSERT_EQ(w->btnPayment1->text(), QStringLiteral("Reserveren"));
    Click(w->btnPayment1);
    ASSERT_TRUE(w->btnCommitOrder->text().startsWith(QStringLiteral("Reserveren"))) << w->btnCommitOrder->text().toStdString();
    const int commits = CountRequests("/CommitOrder");
    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the reservation is committed", [&] { return CountRequests("/CommitOrder") > commits && Idle(); }));
    Hands();

    ASSERT_TRUE(Search(QString::number(orderId)));
    ASSERT_TRUE(Step("the reservation is loaded", [&] { return dmMain->TableOrderId() == orderId && Idle(); }));
    EXPECT_TRUE(dmMain->OrderIsReservation());
    EXPECT_FALSE(dmMain->OrderIsPayed());
    EXPECT_TRUE(w->frameOrderItems->StatusText.contains(QStringLiteral("Nog niet betaald."))) << w->frameOrderItems->StatusText.toStdString();
    EXPECT_FALSE(w->frameOrderItems->StatusText.contains(QStringLiteral("Zijn al betaald.")));
    EXPECT_FALSE(HasRow(dmMain->TableOrderPaymenttypesDone)) << "no money came in";
    ASSERT_TRUE(HasRow(dmMain->TableVisitor));
    EXPECT_EQ(dmMain->TableVisitor->Current().AsString(QStringLiteral("Firstname")), QStringLiteral("Bram"));
    EXPECT_EQ(dmMain->TableVisitor->Current().AsString(QStringLiteral("Lastname")), QStringLiteral("Visser"));
    ASSERT_TRUE(HasRow(dmMain->TableOrderDoneInfo));
    EXPECT_EQ(dmMain->TableOrderDoneInfo->Current().AsString(QStringLiteral("tilloraName")), QStringLiteral("Kassa Foyer"));
    for (const QSize size : kSizes) {
        Resize(size);
        InBothThemes(QStringLiteral("reservation-loaded"), w, [] {});
    }
}

// ---------------------------------------------------------------- item: empty states

TEST_F(EndToEndDeskPlaces, ADeskOfTicketsAndShopShowsTheStartPageWhateverTheRoadAndEmptyListsSaySo)
{
    ASSERT_NE(Map(), nullptr);
    // The hover line of a seat of a show sold at an earlier login.
    Map()->lblSeat->setText(QStringLiteral("Vak: Parterre / Rij: 4 / Stoel: 11"));
    Map()->lblOrderInfo->setText(QStringLiteral("Transactie: 4006 / Naam: Bakker [Web, via Bas, 1-12-2026 20:01:00]"));
    ASSERT_EQ(uCommon::CurrentShowId, 0);
    ASSERT_LE(dmMain->TableOrderId(), 0);

    struct TStop { Qt::Key key; QWidget* tab; const char* name; };
    const TStop road[] = {{Qt::Key_F11, w->TabItemHorecaRetail, "F11 the shop"}, {Qt::Key_F9, w->TabItemHistory, "F9 the history"},
                          {Qt::Key_F4, w->TabItemList, "F4 the list"},          {Qt::Key_F5, w->TabItemRoommap, "F5 the room map"},
                          {Qt::Key_F11, w->TabItemHorecaRetail, "F11 again"},   {Qt::Key_F5, w->TabItemRoommap, "F5 from the shop"},
                          {Qt::Key_F4, w->TabItemList, "F4 from the map"},      {Qt::Key_F11, w->TabItemHorecaRetail, "F11 once more"},
                          {Qt::Key_F4, w->TabItemList, "F4 from the shop"}};
    for (const TStop& stop : road) {
        SCOPED_TRACE(stop.name);
        Area(stop.key, stop.tab, stop.name);
        const bool shop = stop.tab == w->TabItemHorecaRetail;
        // The shop sells beside its order; anywhere else, with no show and no order, the start page.
        EXPECT_EQ(w->TabControlMainRight->currentWidget(), shop ? w->TabItemRightTickets : w->TabItemRightStart);
        if (stop.tab == w->TabItemRoommap) {
            EXPECT_TRUE(Map()->tbNoRoommapFound->isVisible());
            EXPECT_TRUE(Map()->lblSeat->text().isEmpty()) << Map()->lblSeat->text().toStdString();
            EXPECT_TRUE(Map()->lblOrderInfo->text().isEmpty()) << Map()->lblOrderInfo->text().toStdString();
        }
    }
    for (const QSize size : kSizes) {
        Resize(size);
        Area(Qt::Key_F5, w->TabItemRoommap, "F5 at this size");
        InBothThemes(QStringLiteral("start-page-roommap"), w, [&] {
            EXPECT_EQ(w->TabControlMainRight->currentWidget(), w->TabItemRightStart);
            EXPECT_TRUE(Map()->lblSeat->text().isEmpty());
        });
    }

    // ---- a past range without orders: the history says so in a line
    for (const QSize size : kSizes) {
        SCOPED_TRACE(size.width());
        Resize(size);
        Area(Qt::Key_F9, w->TabItemHistory, "F9 the history");
        TframeOrderHistory* history = frameOrderHistory;
        ASSERT_NE(history, nullptr);
        const int fetches = CountRequests("/GetOrderHistory");
        QTest::mouseClick(history->btnInPast, Qt::LeftButton, {}, QPoint(8, history->btnInPast->height() / 2));
        ASSERT_TRUE(Step("the range pop-up", [&] { return history->PopupDateRange->isVisible(); }));
        const QDate from = QDate::currentDate().addYears(-3);
        history->fControlHistoryDateRange->SetRange(from, from.addDays(20));
        QTest::mouseClick(history->fControlHistoryDateRange->btnDateRangeOk, Qt::LeftButton);
        ASSERT_TRUE(Step("the range's history", [&] { return CountRequests("/GetOrderHistory") > fetches && Idle(); }));
        ASSERT_TRUE(Step("bound", [&] { return history->TQGridHistory->BindedDataSet() != nullptr; }));
        InBothThemes(QStringLiteral("history-nothing-found"), w->TabItemHistory, [&] {
            EXPECT_EQ(history->TQGridHistory->Model()->rowCount(), 0);
            EXPECT_TRUE(history->TQGridHistory->EmptyTextShown());
            EXPECT_EQ(history->TQGridHistory->EmptyText(), QStringLiteral("Niets gevonden in deze periode."));
        });
        // Today's list has orders again and no such line.
        QTest::mouseClick(history->btnToday, Qt::LeftButton, {}, QPoint(8, history->btnToday->height() / 2));
        ASSERT_TRUE(Step("today", [&] { return history->TQGridHistory->Model()->rowCount() > 0 && Idle(); }));
        EXPECT_FALSE(history->TQGridHistory->EmptyTextShown());
    }

    // ---- a show without orders: each pick-up list says so in a line
    uCommon::CurrentShowId = 987654;
    uCommon::CurrentShowTitle = QStringLiteral("Voorstelling zonder bestellingen");
    for (const QSize size : kSizes) {
        SCOPED_TRACE(size.width());
        Resize(size);
        Area(Qt::Key_F7, w->TabItemCollectors, "F7 the pick-up list");
        auto* collecting = w->TabItemCollectors->findChild<TframeCollecting*>();
        ASSERT_NE(collecting, nullptr);
        ASSERT_TRUE(Step("the pick-up answer", [&] { return collecting->GridTicketToBeTaken->EmptyTextShown() && Idle(); }));
        InBothThemes(QStringLiteral("pick-up-nothing-found"), w->TabItemCollectors, [&] {
            for (TTQGrid* grid : {collecting->GridTicketToBeTaken, collecting->GridTicketTaken, collecting->GridWaitingList}) {
                if (!grid->isVisible())
                    continue;
                EXPECT_EQ(grid->Model()->rowCount(), 0);
                EXPECT_TRUE(grid->EmptyTextShown()) << grid->objectName().toStdString();
                EXPECT_EQ(grid->EmptyText(), QStringLiteral("Niets gevonden voor deze voorstelling."));
            }
        });
    }
    uCommon::CurrentShowId = 0;
}

// ---------------------------------------------------------------- item: places at both sizes

TEST_F(EndToEndDeskPlaces, HistoryShopAndTablesReadWholeOrCutAtTheEndAtBothSizes)
{
    QStringList warnings;
    gWarnings = &warnings;
    gPrevious = qInstallMessageHandler(KeepWarnings);
    struct TRestore { ~TRestore() { qInstallMessageHandler(gPrevious); gWarnings = nullptr; } } restore;

    for (const QSize size : kSizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        Resize(size);

        // ---- the history: the day keys whole and clear of the refresh key, "Verleden" chosen too
        Area(Qt::Key_F9, w->TabItemHistory, "F9 the history");
        TframeOrderHistory* history = frameOrderHistory;
        QTest::mouseClick(history->btnYesterday, Qt::LeftButton, {}, QPoint(8, history->btnYesterday->height() / 2));
        ASSERT_TRUE(Step("yesterday", [&] { return Idle(); }));
        QTest::mouseClick(history->btnInPast, Qt::LeftButton, {}, QPoint(8, history->btnInPast->height() / 2));
        ASSERT_TRUE(Step("the range pop-up", [&] { return history->PopupDateRange->isVisible(); }));
        QTest::qWait(100);
        InBothThemes(QStringLiteral("history-bar"), history->ToolbarHistory, [&] {
            const QRect refresh = history->btnRefresh->geometry();
            for (QRadioButton* day : {history->btnToday, history->btnYesterday, history->btnInPast}) {
                SCOPED_TRACE(day->text().toStdString());
                EXPECT_TRUE(history->ToolbarHistory->rect().contains(day->geometry()));
                EXPECT_FALSE(day->geometry().intersects(refresh));
                // The round mark, the gap and the whole text.
                EXPECT_GE(day->width(), day->fontMetrics().horizontalAdvance(day->text()) + 24);
            }
            for (QWidget* box : {static_cast<QWidget*>(history->tbSearchEdit), static_cast<QWidget*>(history->tbShowsRangeSelect)})
                EXPECT_FALSE(box->geometry().intersects(refresh)) << box->objectName().toStdString();
        });
        // The range pop-up: six weeks of both calendars above its keys.
        TControlDateRange* range = history->fControlHistoryDateRange;
        InBothThemes(QStringLiteral("history-range"), range, [&] {
            for (TRangeCalendar* calendar : {range->CalendarFrom, range->CalendarTo}) {
                const QDate month(calendar->YearShown(), calendar->MonthShown(), 1);
                const QDate lastShown = month.addDays(-(month.dayOfWeek() - 1)).addDays(41);
                const QRect sixth = calendar->DayRect(lastShown);
                ASSERT_TRUE(sixth.isValid());
                EXPECT_TRUE(calendar->rect().contains(sixth));
                EXPECT_GE(sixth.height(), calendar->fontMetrics().height());
                const QRect onFrame(calendar->mapTo(range, sixth.topLeft()), sixth.size());
                EXPECT_LE(onFrame.bottom(), In(range->BottomBarDateRange, range).top()) << "the sixth week under the keys";
            }
            EXPECT_TRUE(range->rect().contains(In(range->btnDateRangeOk, range)));
        });
        // Cancelled: yesterday's list still shows, and its key is the one marked.
        QTest::mouseClick(range->btnDateRangeCancel, Qt::LeftButton);
        ASSERT_TRUE(Step("the pop-up closes", [&] { return !history->PopupDateRange->isVisible(); }));
        EXPECT_TRUE(history->btnYesterday->isChecked());
        EXPECT_FALSE(history->btnInPast->isChecked());
        EXPECT_EQ(history->tbShowsRangeSelect->text(), QStringLiteral("Verleden"));
    }
    for (const QString& warning : warnings)
        EXPECT_FALSE(warning.contains(QStringLiteral("Point size <= 0"))) << warning.toStdString();

    // ---- the shop and the tables, with the demo's names and with long ones
    for (const bool longNames : {false, true}) {
        SCOPED_TRACE(longNames ? "long names" : "the demo's names");
        const QString names = longNames ? QStringLiteral("long-") : QString();
        if (longNames) {
            backend.On("GET", "/GetShopProducts", TFakeAnswer::Json(LongShop()));
            const QString account = dmMain->TableAccount->Current().AsString(QStringLiteral("name"));
            backend.On("GET", "/GetHorecaTableTransactions", TFakeAnswer::Json(LongTables(account)));
            // The matrix is built anew from the new categories.
            FrameHorecaRetail->Reset();
        }
        for (const QSize size : kSizes) {
            SCOPED_TRACE(size.width());
            Resize(size);
            ASSERT_TRUE(TheShop());
            ASSERT_TRUE(Step("the tiles", [&] {
                for (auto* tab : FrameHorecaRetail->CategoryTabs())
                    if (tab->isVisible())
                        for (TframeHorecaRetailCell* tile : tab->frameHorecaRetailMatrixCells->ListMatrixCells)
                            if (tile->Title().isEmpty())
                                return false;
                return Idle();
            }));
            QTest::qWait(150);
            InBothThemes(QStringLiteral("shop-") + names + QStringLiteral("matrix"), w->TabItemHorecaRetail, [&] {
                // "Omzet op" and its drop-down, arrow and all, left of the refresh key.
                const QRect refresh = FrameHorecaRetail->btnShowListRefresh->geometry();
                EXPECT_LT(FrameHorecaRetail->cmbShows->geometry().right(), refresh.left());
                EXPECT_FALSE(FrameHorecaRetail->Label1->geometry().intersects(refresh));
                // The category keys read from the start.
                const auto keys = FrameHorecaRetail->GridPanelMatrixCategories->findChildren<QToolButton*>();
                ASSERT_FALSE(keys.isEmpty());
                for (QToolButton* key : keys)
                    if (key->isVisible())
                        ExpectFitted(FittedCaption(key), key->text(), key->width() - 16, key->fontMetrics(),
                                     ToolTipAt(key, key->rect().center()));
                // The tiles of the category shown: the name above the price, from its start.
                for (auto* tab : FrameHorecaRetail->CategoryTabs()) {
                    if (!tab->isVisible())
                        continue;
                    for (TframeHorecaRetailCell* tile : tab->frameHorecaRetailMatrixCells->ListMatrixCells) {
                        QFont bold = tile->font();
                        bold.setBold(true);
                        const QFontMetrics fm(bold);
                        EXPECT_LT(tile->TitleRect().bottom(), tile->PriceRect().top());
                        EXPECT_LE(int(tile->ShownTitle().split(u'\n').size()) * fm.lineSpacing(), tile->TitleRect().height() + fm.leading() + 1);
                        ExpectFitted(tile->Title(), tile->ShownTitle(), tile->TitleRect().width(), fm,
                                     ToolTipAt(tile, tile->TitleRect().center()));
                    }
                }
            });

            // ---- the table booking: the chosen area's tables, names inside their tiles
            SetMember("AllowTableBookingInHoreca", true);   // a venue that books tables in its bar
            FrameHorecaRetailRight->Bind();
            ASSERT_TRUE(FrameHorecaRetailRight->btnTables->isVisible());
            QTest::mouseClick(FrameHorecaRetailRight->btnTables, Qt::LeftButton);
            QPointer<TfrmHorecaRetailReserveTable> booking;
            ASSERT_TRUE(Step("the table booking", [&] {
                return !(booking = Open<TfrmHorecaRetailReserveTable>()).isNull() && !booking->LoadDataBusy() && Idle();
            }));
            QTest::qWait(150);
            int emptyAreas = 0;
            for (int tab = 0; tab < qMax(1, booking->TabControlArea->count()); ++tab) {
                if (booking->TabControlArea->count() > 1)
                    booking->TabControlArea->setCurrentIndex(tab);
                QTest::qWait(50);
                InBothThemes(QStringLiteral("tables-") + names + QString::number(tab), booking, [&] {
                    // An area without tables to book (the kitchen's) shows none, and says so in the grid.
                    const auto shown = booking->ShownTiles();
                    EXPECT_EQ(booking->lblNoTables->isVisible(), shown.empty());
                    if (shown.empty()) {
                        EXPECT_EQ(booking->lblNoTables->text(), QStringLiteral("Geen tafels in dit gebied."));
                        ExpectInsideAndWholeOrTipped(booking->lblNoTables, booking->sbTables->viewport());
                    }
                    for (TframeHorecaTableCell* tile : shown) {
                        if (booking->TabControlArea->count() > 1)
                            EXPECT_EQ(tile->AreaId, booking->CurrentAreaId());
                        for (QLabel* l : {tile->lblText, tile->lblPersons})
                            ExpectInsideAndWholeOrTipped(l, tile->btnTable);
                    }
                    for (TframeHorecaTableCell* tile : booking->Tiles())
                        EXPECT_EQ(tile->isHidden(), std::find(shown.begin(), shown.end(), tile) == shown.end());
                    // Every area's tab lies in the strip; a name too long for it is cut at its end.
                    QTabBar* areas = booking->TabControlArea;
                    for (int i = 0; i < areas->count(); ++i) {
                        EXPECT_TRUE(areas->rect().contains(areas->tabRect(i))) << areas->tabText(i).toStdString();
                        // A long name is cut; its count of free tables stays.
                        EXPECT_TRUE(areas->tabText(i).endsWith(QStringLiteral(" vrij"))) << areas->tabText(i).toStdString();
                    }
                });
                emptyAreas += booking->ShownTiles().empty() ? 1 : 0;
            }
            // The demo's kitchen has no table the grid lists.
            EXPECT_EQ(emptyAreas, longNames ? 0 : 1);
            booking->DoCancel();
            ASSERT_TRUE(Step("the booking closes", [&] { return booking.isNull() || !booking->isVisible(); }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            // ---- the open bills: every name inside its tile, the amount whole
            QTest::mouseClick(FrameHorecaRetailRight->btnOpenChecks, Qt::LeftButton);
            QPointer<TFormHorecaRetailChecks> bills;
            ASSERT_TRUE(Step("the open bills", [&] {
                return !(bills = Open<TFormHorecaRetailChecks>()).isNull() && !bills->LoadDataBusy() && Idle();
            }));
            bills->btnAllAccount->click();
            QTest::qWait(150);
            InBothThemes(QStringLiteral("bills-") + names + QStringLiteral("list"), bills, [&] {
                ASSERT_FALSE(bills->Tiles().empty());
                for (TFrameHorecaRetailCheck* tile : bills->Tiles()) {
                    for (QLabel* l : {tile->lblTable, tile->lblTableName, tile->lblTotalAmount, tile->lblName, tile->lblOrg,
                                      tile->lblDateTime, tile->lblTransaction, tile->lblAccount})
                        ExpectInsideAndWholeOrTipped(l, tile->btnGotoOrder);
                }
            });
            bills->DoOk();
            ASSERT_TRUE(Step("the bills close", [&] { return bills.isNull() || !bills->isVisible(); }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// ---------------------------------------------------------------- item: the discount menu by keyboard

TEST_F(EndToEndDeskPlaces, TheShopsDiscountMenuWorksFromTheKeyboard)
{
    ASSERT_TRUE(TheShop());
    TFrameHorecaRetailRight* right = FrameHorecaRetailRight;
    ASSERT_NE(right, nullptr);
    ASSERT_TRUE(Step("Cola", [&] { return Tile(3101) && Idle(); }));
    QTest::mouseClick(Tile(3101), Qt::LeftButton);
    ASSERT_TRUE(Step("Cola in the order", [&] { return CountRequests("/AddOrderItem") == 1 && Idle(); }));
    right->Bind();
    QLineEdit* barcode = FrameHorecaRetail->tbSearchEdit;
    std::vector<TRevenueTypeSelectTypeMessage> marked;
    const int sub = TMsg::Subscribe<TRevenueTypeSelectTypeMessage>([&](const TRevenueTypeSelectTypeMessage& m) { marked.push_back(m); });
    struct TUnsub { int Id; ~TUnsub() { TMsg::UnSubscribe<TRevenueTypeSelectTypeMessage>(Id); } } unsub{sub};

    auto focused = [] { return QApplication::focusWidget(); };
    for (const QSize size : kSizes) {
        SCOPED_TRACE(size.width());
        Resize(size);
        QTest::mouseClick(right->btnShowDiscountComp, Qt::LeftButton);
        ASSERT_TRUE(Step("the discount menu", [&] { return right->PopupDiscount->isVisible(); }));
        // The keyboard is the menu's: its first key has the focus, and what is typed stays out of the
        // barcode box behind it.
        EXPECT_EQ(focused(), right->btnDiscount);
        QTest::keyClicks(focused(), QStringLiteral("8710401"));
        QTest::keyClick(w, Qt::Key_X);
        EXPECT_TRUE(barcode->text().isEmpty()) << barcode->text().toStdString();
        EXPECT_TRUE(right->PopupDiscount->isVisible());
        // Tab walks its keys and comes round; Shift+Tab goes back.
        const QList<QWidget*> order{right->btnDamaged, right->btnPromotion, right->btnOwnUse, right->btnClose, right->btnDiscount};
        for (QWidget* next : order) {
            Key(Qt::Key_Tab);
            EXPECT_EQ(focused(), next) << next->objectName().toStdString();
        }
        QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), right->btnClose);
        Key(Qt::Key_Tab);
        Key(Qt::Key_Tab);
        EXPECT_EQ(focused(), right->btnDamaged);
        InBothThemes(QStringLiteral("discount-menu-keyboard"), w, [&] { EXPECT_TRUE(right->btnDamaged->hasFocus()); });
        // Enter chooses "Breuk": the order panel marks lines as damaged; the menu is done and the
        // keyboard back where it was.
        const size_t before = marked.size();
        Key(Qt::Key_Return);
        ASSERT_EQ(marked.size(), before + 1);
        EXPECT_EQ(marked.back().RevenueType, TRevenueType::rtDamaged);
        EXPECT_EQ(marked.back().MarkText, QStringLiteral("Breuk"));
        EXPECT_FALSE(right->PopupDiscount->isVisible());
        EXPECT_TRUE(barcode->text().isEmpty());
        EXPECT_EQ(CountRequests("/AddOrderItem"), 1);
    }

    // Enter on "Korting" opens "Kies uw korting", whose own keys take Escape; a second Escape closes
    // the menu as before.
    QTest::mouseClick(right->btnShowDiscountComp, Qt::LeftButton);
    ASSERT_TRUE(Step("the discount menu", [&] { return right->PopupDiscount->isVisible(); }));
    ASSERT_EQ(focused(), right->btnDiscount);
    Key(Qt::Key_Return);
    QPointer<TFormDiscounts> discounts;
    ASSERT_TRUE(Step("Kies uw korting", [&] { return !(discounts = Open<TFormDiscounts>()).isNull() && Idle(); }));
    InBothThemes(QStringLiteral("discount-dialog-by-keyboard"), discounts, [&] { EXPECT_FALSE(discounts->DiscountButtons().isEmpty()); });
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the dialog closes", [&] { return discounts.isNull() || !discounts->isVisible(); }));
    EXPECT_TRUE(right->PopupDiscount->isVisible());
    right->btnDiscount->setFocus();
    Key(Qt::Key_Escape);
    EXPECT_FALSE(right->PopupDiscount->isVisible());
    EXPECT_TRUE(barcode->text().isEmpty());
}
