// The show's places as the foyer's desk (tickets and shop) sees them through the window: the show's
// sale page whole again after a paid shop sale, whichever work area the cashier goes to; the capacity
// rows following a book back and reservations let go; the question of a reservation's book back on
// screen; and the programme list narrowed by the genre chosen in its drop-down. At the start size
// (1200 x 760) and on a large screen (1920 x 1080), in both themes, with screenshots in the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "horeca/uFrameHorecaRetail.h"
#include "horeca/uFrameHorecaRetailCell.h"
#include "horeca/uFrameHorecaRetailMatrixCells.h"
#include "orders/bookback/uFormBookback.h"
#include "orders/uFormPaymentTypes.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "programme/uDmShows.h"
#include "programme/uFrameProgramListClassic.h"
#include "tests/shell/StandIns.h"
#include "ui/ElidedComboBox.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/collecting/uFrameCollecting.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPointer>
#include <QToolButton>

namespace {

const QList<QSize> kSizes{QSize(1200, 760), QSize(1920, 1080)};

class EndToEndShowPlaces : public TEndToEndFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override { InstallAllButLogin(f); }
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter([](MemTable& s) { s.FieldByName(QStringLiteral("PrinterHorecaName")).SetAsString(QStringLiteral("Epson")); });
    }
    // The bar's cashier at the foyer's desk, who may also let a show's reservations go.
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
    // The printer set-up a first session offers, done; and the focus on the window.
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
    ::testing::AssertionResult Area(Qt::Key key, QWidget* tab, const char* name)
    {
        Hands();
        Key(key);
        return Step(name, [&] { return w->ActiveLeftTab() == tab && Idle(); });
    }
    // The capacity rows as the sale page shows them, one text a row.
    QStringList CapacityRows() const
    {
        QStringList rows;
        const TTQGrid* grid = w->GridCapacities;
        if (!grid || !grid->Model())
            return rows;
        for (int r = 0; r < grid->Model()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->Model()->columnCount(); ++c)
                cells << grid->Model()->index(r, c).data().toString();
            rows << cells.join(u'|');
        }
        return rows;
    }
    // The ticket keys of the sale page, by name.
    static QStringList TicketKeys()
    {
        QStringList keys;
        for (const auto* row : ::FrameTicketTypes->TicketTypeRows())
            keys << row->lblTitle->text();
        return keys;
    }
    // F4, "repetitie" typed in the list's search box and today's rehearsal clicked: its sale page.
    ::testing::AssertionResult ChooseTheRehearsal()
    {
        Hands();
        if (auto r = ClickTheRehearsalInTheList(); !r)
            return r;
        return Step("the rehearsal's sale page", [&] {
            return uCommon::CurrentShowTitle == Named("Open repetitie") && !CapacityRows().isEmpty()
                   && !::FrameTicketTypes->TicketTypeRows().empty() && Idle();
        });
    }
    TframeHorecaRetailCell* Tile(int id) const
    {
        for (auto* tab : FrameHorecaRetail->CategoryTabs())
            if (auto* tile = tab->frameHorecaRetailMatrixCells->ListMatrixCells.value(id))
                return tile;
        return nullptr;
    }
    // F11, a Cola tapped and paid in cash: the shop's sale committed.
    ::testing::AssertionResult APaidShopSale()
    {
        if (auto r = Area(Qt::Key_F11, w->TabItemHorecaRetail, "F11 the shop"); !r)
            return r;
        if (auto r = Step("the shop's tiles", [&] { return FrameHorecaRetail->MatrixIsCreated() && Tile(3101) && Idle(); }); !r)
            return r;
        const int adds = CountRequests("/AddOrderItem");
        QTest::mouseClick(Tile(3101), Qt::LeftButton);
        if (auto r = Step("a Cola", [&] { return AddsEnded(adds + 1); }); !r)
            return r;
        return PayInCashAndCommit();
    }
    // Bram Visser found at the top, De Gruffalo's first ticket added and reserved for him: the order.
    int AReservation()
    {
        Hands();
        QPointer<TfrmSearchVisitorsAndOpenOrders> found;
        EXPECT_TRUE(SearchAtTheTop(QStringLiteral("Visser"), found));
        if (!found || found->GridVisitors->Model()->rowCount() < 1)
            return 0;
        QTest::mouseClick(found->GridVisitors->viewport(), Qt::LeftButton, {},
                          found->GridVisitors->visualRect(found->GridVisitors->Model()->index(0, 1)).center());
        EXPECT_TRUE(Step("Bram Visser", [&] { return dmMain->GetCurrentVisitorId() == 1004 && Idle(); }));
        if (!ChooseGruffalo())
            return 0;
        const int adds = CountRequests("/AddOrderItem");
        QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes, Qt::LeftButton);
        EXPECT_TRUE(Step("a ticket is added", [&] { return CountRequests("/AddOrderItem") > adds && Idle(); }));
        const int orderId = dmMain->TableOrderId();
        EXPECT_EQ(w->btnPayment1->text(), QStringLiteral("Reserveren"));
        Click(w->btnPayment1);
        const int commits = CountRequests("/CommitOrder");
        Click(w->btnCommitOrder);
        EXPECT_TRUE(Step("the reservation is committed", [&] { return CountRequests("/CommitOrder") > commits && Idle(); }));
        Hands();
        return orderId;
    }
};

} // namespace

// After a paid shop sale the cashier leaves the shop for the programme list, the room map, the history
// or the day matrix: the rehearsal's sale page comes back whole, its capacity rows, ticket keys and the
// capacity group key as before the shop.
TEST_F(EndToEndShowPlaces, TheShowsSalePageComesBackWholeAfterAPaidShopSale)
{
    ASSERT_TRUE(ChooseTheRehearsal());
    const QStringList rows = CapacityRows();
    const QStringList keys = TicketKeys();
    const bool groupKey = ::FrameTicketTypes->BtnCapacityGroup->isVisible();
    ASSERT_FALSE(rows.isEmpty());
    ASSERT_FALSE(keys.isEmpty());
    ASSERT_TRUE(groupKey);

    struct TRoad { Qt::Key key; QWidget* tab; const char* name; };
    const TRoad roads[] = {{Qt::Key_F4, w->TabItemList, "list"}, {Qt::Key_F5, w->TabItemRoommap, "roommap"},
                           {Qt::Key_F9, w->TabItemHistory, "history"}, {Qt::Key_F3, w->TabItemMatrix, "matrix"}};
    for (const TRoad& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(APaidShopSale());
        const int asked = CountRequests("/ShowStatus");
        ASSERT_TRUE(Area(road.key, road.tab, road.name));
        ASSERT_TRUE(Step("the sale page whole", [&] {
            return CapacityRows() == rows && TicketKeys() == keys && Idle();
        })) << CapacityRows().join(u'/').toStdString();
        EXPECT_GT(CountRequests("/ShowStatus"), asked);
        EXPECT_EQ(w->TabControlMainRight->currentWidget(), w->TabItemRightTickets);
        EXPECT_TRUE(w->GridCapacities->isVisible());
        EXPECT_EQ(::FrameTicketTypes->BtnCapacityGroup->isVisible(), groupKey);
        EXPECT_TRUE(w->lblCurrentShow->text().contains(Named("Open repetitie")));
        if (road.key == Qt::Key_F4 || road.key == Qt::Key_F9)
            E2eShotsAtEverySize(w, QStringLiteral("sale-page-after-shop-") + QString::fromLatin1(road.name), w);
    }
}

// Two reservations of De Gruffalo for Bram Visser: the capacity rows count them. The first is loaded
// and booked back: the dialog asks on screen whether its items go, and the rows count one fewer. Then
// "Laat reserveringen vervallen" on the pick-up list: the rows are as before both reservations.
TEST_F(EndToEndShowPlaces, TheCapacityRowsFollowABookBackAndReservationsLetGo)
{
    ASSERT_TRUE(ChooseGruffalo());
    // The demo's own reservations of the show go first, so the rows before are those of a show whose
    // only reservations are the two made here.
    const auto letReservationsGo = [&](int lapses) {
        ASSERT_TRUE(Area(Qt::Key_F7, w->TabItemCollectors, "F7 the pick-up list"));
        auto* collecting = w->findChild<TframeCollecting*>();
        ASSERT_NE(collecting, nullptr);
        ASSERT_TRUE(Step("the key to let reservations go", [&] { return collecting->btnDropReservations->isVisible() && Idle(); }));
        Click(collecting->btnDropReservations);
        ASSERT_TRUE(Step("the question", [&] { return !Messages().isEmpty(); }));
        Click(Messages().last()->btnYes);
        ASSERT_TRUE(Step("the reservations went", [&] {
            return CountRequests("/DeleteAllReservationsOrWaitingListFromShow") == lapses && Idle();
        }));
    };
    letReservationsGo(1);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ChooseGruffalo());
    const QStringList before = CapacityRows();
    ASSERT_FALSE(before.isEmpty());
    const int first = AReservation();
    ASSERT_GT(first, 0);
    const QStringList afterOne = CapacityRows();
    ASSERT_NE(afterOne, before) << "a reservation takes a place";
    ASSERT_GT(AReservation(), 0);
    const QStringList afterTwo = CapacityRows();
    ASSERT_NE(afterTwo, afterOne);

    // The first reservation loaded and booked back.
    ASSERT_TRUE(Search(QString::number(first)));
    ASSERT_TRUE(Step("the reservation is loaded", [&] { return dmMain->TableOrderId() == first && Idle(); }));
    if (!w->btnSelectAll->isChecked())
        Click(w->btnSelectAll);
    ASSERT_TRUE(Step("its lines are selected", [&] { return w->btnBookBackOrderItems->isEnabled(); }));
    Click(w->btnBookBackOrderItems);
    QPointer<TfrmBookback> bookback;
    ASSERT_TRUE(Step("book back asks", [&] {
        return !(bookback = Open<TfrmBookback>()).isNull() && bookback->btnYes->isEnabled() && !bookback->LoadDataBusy();
    }));
    const QString question = QStringLiteral("Geselecteerde items van deze reservering verwijderen?");
    auto* title = dynamic_cast<TElidedLabel*>(bookback->lblTitle);
    ASSERT_NE(title, nullptr);
    for (const QSize size : kSizes) {
        SCOPED_TRACE(size.width());
        w->resize(size);
        QTest::qWait(150);
        // The question is what the box says, whole, inside the box and the window.
        EXPECT_TRUE(title->isVisible());
        EXPECT_EQ(title->text(), question);
        EXPECT_EQ(title->ShownText(), question);
        const QRect shown(title->mapTo(w, QPoint(0, 0)), title->size());
        EXPECT_TRUE(w->rect().contains(shown));
        EXPECT_GE(title->contentsRect().width(), title->fontMetrics().horizontalAdvance(question));
        EXPECT_TRUE(bookback->btnYes->isVisible());
        E2eShotsInBothThemes(QStringLiteral("bookback-reservation-question-%1").arg(size.width()), w);
    }
    w->resize(1200, 760);
    QTest::qWait(100);
    Click(bookback->btnYes);
    ASSERT_TRUE(Step("the reservation is booked back and the rows follow", [&] {
        return bookback.isNull() && CountRequests("/BookbackOrderItems") == 1 && Idle() && CapacityRows() == afterOne;
    })) << CapacityRows().join(u'/').toStdString();

    // The second one lets go with every reservation of the show.
    letReservationsGo(2);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Step("the rows follow", [&] { return Idle() && CapacityRows() == before; }))
        << CapacityRows().join(u'/').toStdString();
    E2eShotsAtEverySize(w, QStringLiteral("capacities-after-lapse"), w);
}

// The programme list's genre drop-down, chosen as the cashier does: each genre in turn narrows the
// list to its own shows, " Geen" to all of them; the list that drops down shows its genres.
TEST_F(EndToEndShowPlaces, TheGenreChosenInTheProgrammeListNarrowsItToThatGenre)
{
    Hands();
    TFrameProgramListClassic* list = nullptr;
    ASSERT_TRUE(TypeInTheListSearch(QString(), list));
    ASSERT_TRUE(Step("the programme", [&] { return dmShows && dmShows->TableShows->RecordCount() > 1 && Idle(); }));
    const int all = dmShows->TableShows->RecordCount();
    QComboBox* box = list->cmbGenre;
    ASSERT_NE(dynamic_cast<TElidedComboBox*>(box), nullptr);
    ASSERT_GT(box->count(), 2);
    QAbstractItemView* view = box->view();
    const auto choose = [&](int row, const QString& shot) {
        QTest::mouseClick(box, Qt::LeftButton);
        if (!Step("the genres drop down", [&] { return view->isVisible(); }))
            return false;
        // A release this soon after the press that opened the list is taken as part of that click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        if (!shot.isEmpty()) {
            E2eShotsInBothThemes(shot, w);
            E2eShotsInBothThemes(shot + QStringLiteral("-list"), view->window());
        }
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        return bool(Step("the genre chosen", [&] { return !view->isVisible() && box->currentIndex() == row && Idle(); }));
    };
    const int genreField = dmShows->TableShows->FieldIndex(QStringLiteral("GenreId"));
    int narrowed = 0;
    // Each genre, then " Geen", then the first genre again.
    QList<int> rows;
    for (int row = 1; row < box->count(); ++row)
        rows << row;
    rows << 0 << 1;
    for (const int row : rows) {
        SCOPED_TRACE(box->itemText(row).toStdString());
        const QString shot = row == 1 && narrowed == 0 ? QStringLiteral("programme-genre-drop-down") : QString();
        ASSERT_TRUE(choose(row, shot));
        const int genre = box->itemData(row).toInt();
        EXPECT_EQ(dmMain->TableGenres->FieldByName(QStringLiteral("id")).AsInteger(), genre);
        QTest::qWait(50);
        MemTable* shows = dmShows->TableShows;
        if (genre == -1) {
            EXPECT_EQ(shows->RecordCount(), all);
            continue;
        }
        for (int r = 0; r < shows->RecordCount(); ++r)
            EXPECT_EQ(shows->ValueAt(r, genreField).toInt(), genre) << shows->Record(r).AsString(QStringLiteral("Title")).toStdString();
        EXPECT_LT(shows->RecordCount(), all);
        narrowed += shows->RecordCount() > 0 ? 1 : 0;
    }
    EXPECT_GT(narrowed, 0) << "some genre has shows";
    for (const QSize size : kSizes) {
        w->resize(size);
        QTest::qWait(100);
        E2eShotsInBothThemes(QStringLiteral("programme-genre-chosen-%1").arg(size.width()), w);
    }
}
