// The programme and the sale panels docked in the main window against the demo venue: after a login
// the programme list loads, clicking a show loads its status and the ticket-type panel shows its
// types, and clicking a type adds tickets to a new order. Also the screenshots of that window in both
// style books.
#include "tests/shell/MainWindowFixture.h"

#include "programme/sale/uFrameProducts.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "programme/uFrameProgramListClassic.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"

#include <QDir>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

class MainWindowProgramme : public TMainWindowFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override
    {
        TWorkAreaFactory real = f;
        InstallRealWorkAreas(real);
        f.FrameProgramListClassic = real.FrameProgramListClassic;
        f.FrameTicketTypes = real.FrameTicketTypes;
        f.FrameProducts = real.FrameProducts;
        f.FramePromoCodes = real.FramePromoCodes;
    }

    TTQGrid* Grid() const { return ::FrameProgramListClassic->GridShowList; }

    // Logs in, starts the session and opens the programme list.
    bool OpenProgrammeList()
    {
        if (!StartSession())
            return false;
        CloseDialogs();
        w->SetActiveLeftTab(w->TabItemList);
        return FakeWaitUntil([&] { return Grid()->RowCount() > 1 && !w->BusyMaskVisible(); }, std::chrono::seconds(10));
    }

    // Chooses the first show without a room map and waits until its status is shown.
    bool ClickFirstShow() { return ClickFirstUnseatedShow(Grid()); }
};

int RequestsTo(const TFakeBackend& backend, const std::string& path)
{
    int n = 0;
    for (const TFakeRequest& r : backend.Requests())
        if (r.Path == path)
            ++n;
    return n;
}

} // namespace

TEST_F(MainWindowProgramme, TheRealFramesAreDockedAndNamedByTheirGlobals)
{
    // The list, the ticket types, the products and the promotion codes are docked at once but built
    // when first needed.
    EXPECT_TRUE(::FrameTicketTypes.isNull());
    EXPECT_EQ(w->FrameTicketTypes->Widget()->parentWidget(), w->LayoutTicketTypeAndPayments);
    EXPECT_EQ(::FrameProgramListClassic, nullptr);
    EXPECT_EQ(w->FrameProgramListClassic->Widget()->parentWidget(), w->TabItemList);
    EXPECT_FALSE(w->FrameProgramListClassic->WasLoadedBefore());
    EXPECT_TRUE(::FrameProducts.isNull());
    EXPECT_EQ(w->FrameProducts->Widget()->parentWidget(), w->TabItemProducts);
    EXPECT_EQ(w->FramePromoCodes1->Widget()->parentWidget(), w->PopupActionCodes);

    ASSERT_TRUE(OpenProgrammeList());
    ASSERT_NE(::FrameProgramListClassic, nullptr);
    EXPECT_EQ(::FrameProgramListClassic->parentWidget(), w->FrameProgramListClassic->Widget());
    EXPECT_EQ(::FrameProgramListClassic->geometry(), w->FrameProgramListClassic->Widget()->rect());
    w->FrameProducts->Init();
    ASSERT_FALSE(::FrameProducts.isNull());
    EXPECT_EQ(::FrameProducts->parentWidget(), w->FrameProducts->Widget());
    EXPECT_EQ(w->FrameTicketTypes->UserAmount(), 1);
    ASSERT_FALSE(::FrameTicketTypes.isNull());
    EXPECT_EQ(::FrameTicketTypes->parentWidget(), w->FrameTicketTypes->Widget());
    // The panel's count box is limited by the order's item limit, also after a reset asked for
    // before the panel was built.
    EXPECT_EQ(::FrameTicketTypes->OrderMaxItems(), dmMain->OrderMaxItems());
    EXPECT_EQ(::FrameTicketTypes->spUserAmount->maximum(), dmMain->OrderMaxItems());
}

TEST_F(MainWindowProgramme, AWorkAreaIsBuiltWhenItsTabFirstShows)
{
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_TRUE(::FrameProducts.isNull());
    w->SetActiveLeftTab(w->TabItemProducts);
    ASSERT_FALSE(::FrameProducts.isNull());
    EXPECT_TRUE(::FrameProducts->isVisible());
    EXPECT_EQ(::FrameProducts->geometry(), w->FrameProducts->Widget()->rect());
    EXPECT_FALSE(w->FrameProducts->Widget()->rect().isEmpty());
    // The list's restart of the login waited for the list; a built list starts from nothing.
    w->SetActiveLeftTab(w->TabItemList);
    ASSERT_NE(::FrameProgramListClassic, nullptr);
    EXPECT_FALSE(w->FrameProgramListClassic->WasLoadedBefore());
    w->hide();
}

TEST_F(MainWindowProgramme, TicketCountsSetBeforeThePanelIsBuiltAreKept)
{
    ASSERT_TRUE(::FrameTicketTypes.isNull());
    w->FrameTicketTypes->SetAmountTickets(3);
    w->FrameTicketTypes->Reset(true);
    ASSERT_TRUE(::FrameTicketTypes.isNull());
    EXPECT_EQ(w->FrameTicketTypes->UserAmount(), 3);
    ASSERT_FALSE(::FrameTicketTypes.isNull());
    EXPECT_EQ(::FrameTicketTypes->btnCount->text(), QStringLiteral("# 3"));
    w->FrameTicketTypes->AddAmountTickets(1);
    EXPECT_EQ(w->FrameTicketTypes->UserAmount(), 4);
}

TEST_F(MainWindowProgramme, AfterLoginAShowClickShowsItsTypesAndATypeClickAddsTickets)
{
    ASSERT_TRUE(OpenProgrammeList());
    EXPECT_TRUE(w->FrameProgramListClassic->WasLoadedBefore());
    EXPECT_EQ(w->TabControlMainRight->currentWidget(), w->TabItemRightStart);

    backend.ClearRequests();
    ASSERT_TRUE(ClickFirstShow());
    EXPECT_NE(uCommon::CurrentShowId, 0);
    EXPECT_EQ(RequestsTo(backend, "/ShowStatus"), 1);
    EXPECT_EQ(w->TabControlMainRight->currentWidget(), w->TabItemRightTickets);
    EXPECT_TRUE(w->lblCurrentShow->text().contains(uCommon::CurrentShowTitle)) << w->lblCurrentShow->text().toStdString();
    EXPECT_FALSE(w->btnInfo->isHidden());

    // Two tickets of the first type: a new order with a line for each.
    ::FrameTicketTypes->SetAmountTickets(2);
    EXPECT_EQ(w->FrameTicketTypes->UserAmount(), 2);
    QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes, Qt::LeftButton);
    ASSERT_TRUE(FakeWaitUntil([&] { return dmMain->TableOrderId() > 0 && !w->BusyMaskVisible(); },
                              std::chrono::seconds(10)));
    ASSERT_EQ(dmMain->TableOrderDetails->RecordCount(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(dmMain->TableOrderDetails->Record(r).AsInteger(QStringLiteral("Count")), 1);
    EXPECT_EQ(::FrameTicketTypes->TicketTypeRows()[0]->lblCount->text(), QStringLiteral("2"));
    // The count box is back at one for the next choice.
    EXPECT_EQ(w->FrameTicketTypes->UserAmount(), 1);
}

TEST_F(MainWindowProgramme, ScreenshotsOfTheProgrammeAndTheTicketTypesInBothStyleBooks)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    w->resize(1280, 800);
    for (const char* book : {"sbDarkWaikawa", "sbLightWaikawa"}) {
        SCOPED_TRACE(book);
        dmHelper->TableSettings.Edit();
        dmHelper->TableSettings.FieldByName(QStringLiteral("UserChosenTheme")).SetAsString(QLatin1String(book));
        dmHelper->TableSettings.Post();
        w->LoadStyleBook();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        if (!dmMain->UserIsLoggedOn) {
            ASSERT_TRUE(OpenProgrammeList());
            ASSERT_TRUE(ClickFirstShow());
        }
        CloseDialogs();
        QTest::qWait(100);
        const QImage shot = w->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(dir + QStringLiteral("/mainwindow-programme-%1.png").arg(QLatin1String(book))));
    }
    TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
}
