// The day view against the demo venue over real HTTPS: a Saturday of shows across slots and halls,
// one in a hall and one in a time slot the preload does not know, and a cell click that leads to
// the show's status.
#include "core/Clock.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "programme/day/uFrameCell.h"
#include "programme/day/uFrameMatrix.h"
#include "programme/day/uFrameSchedule.h"
#include "programme/day/uFrameShowPerDay.h"
#include "tests/core/SessionFixture.h"

#include <QLabel>
#include <QTest>

class DemoDayView : public TSessionFixture
{
protected:
    void SetUp() override
    {
        TSessionFixture::SetUp();
        uCommon::CurrentShowId = 0;
        ASSERT_EQ(LoginMember(), std::optional<bool>(true));
        ASSERT_TRUE(RunPreLoad().has_value());
    }
};

TEST_F(DemoDayView, SaturdayAsMatrixAndTimelineAndACellClickLoadsTheStatus)
{
    // The app's clock at noon, so the play day is the calendar day the demo plans on.
    const QDate today = QDate::currentDate();
    const TClockOverride clock(QDateTime(today, QTime(12, 0)));
    const QDate saturday = today.addDays((6 - today.dayOfWeek() + 7) % 7);

    TframeOneDay day;   // the demo venue has both views
    ASSERT_NE(day.FrameMatrix(), nullptr);
    ASSERT_NE(day.FrameSchedule(), nullptr);
    day.resize(1000, 700);
    day.show();
    day.SetDate(QDateTime(saturday, QTime(12, 0)));
    bool loaded = false;
    day.Load([&] { loaded = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 15000));
    day.Bind(TOneDayType::odtMatrix);
    ASSERT_TRUE(day.lblNothingFound->isHidden());

    TframeMatrix* matrix = day.FrameMatrix();
    ASSERT_GE(matrix->Cells().size(), 4u);
    QStringList header;
    for (QLabel* l : matrix->HeaderItems())
        header << l->text();
    EXPECT_FALSE(header.isEmpty());
    TfrmCell* street = nullptr;
    TfrmCell* night = nullptr;
    for (const auto& cell : matrix->Cells()) {
        if (cell->lblTitle->text() == "Straattheater")
            street = cell.get();
        if (cell->lblTitle->text() == "Nachtfilm")
            night = cell.get();
    }
    ASSERT_NE(street, nullptr);
    ASSERT_NE(night, nullptr);
    EXPECT_EQ(street->geometry().top(), 0) << "an unknown hall lands in the first row";
    EXPECT_EQ(night->geometry().left(), 0) << "an unknown time slot lands in the first column";

    // The main window loads the status of the current show on this message.
    std::optional<TServerResult> status;
    int statusShow = 0;
    const int id = TMsg::Subscribe<TShowStatusMessage>([&](TShowStatusMessage) {
        statusShow = uCommon::CurrentShowId;
        dm->ShowLoadStatus(uCommon::CurrentShowId, true, [&](const TServerResult& r) { status = r; });
    });
    night->btnCellTemplate->click();
    TMsg::UnSubscribe<TShowStatusMessage>(id);
    EXPECT_EQ(statusShow, night->ShowId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.has_value(); }, 15000));
    EXPECT_FALSE(status->HasError());

    day.Bind(TOneDayType::odtSchedule);
    EXPECT_EQ(day.FrameSchedule()->Cells().size(), matrix->Cells().size());
    EXPECT_TRUE(day.ZoomBar()->isVisible());
}
