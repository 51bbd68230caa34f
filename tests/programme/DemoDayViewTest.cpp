// The day view against the demo venue over real HTTPS: a Saturday of shows across slots and halls,
// one in a hall and one in a time slot the preload does not know, each in a line of its own, and a
// cell click that leads to the show's status.
#include "core/Clock.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "programme/day/uFrameCell.h"
#include "programme/day/uFrameMatrix.h"
#include "programme/day/uFrameSchedule.h"
#include "programme/day/uFrameShowPerDay.h"
#include "programme/day/uRotatedLabel.h"
#include "tests/core/SessionFixture.h"

#include <QLabel>
#include <QSet>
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
    // Every show of the day has a place of its own: none lies on top of another.
    QSet<QPair<int, int>> places;
    QStringList titles;
    for (const auto& cell : matrix->Cells()) {
        titles << cell->lblTitle->text();
        EXPECT_FALSE(places.contains({cell->geometry().left(), cell->geometry().top()})) << cell->lblTitle->text().toStdString();
        places.insert({cell->geometry().left(), cell->geometry().top()});
    }
    EXPECT_TRUE(titles.contains("De Gruffalo"));
    // A hall and a time slot the preload does not know get a row and a column of their own.
    auto hallOf = [&](TfrmCell* cell) {
        for (const auto& l : matrix->LocationLabels())
            if (l->geometry().top() == cell->geometry().top())
                return l->Text();
        return QString();
    };
    auto slotOf = [&](TfrmCell* cell) {
        for (QLabel* l : matrix->HeaderItems())
            if (l->geometry().left() == cell->geometry().left())
                return l->text();
        return QString();
    };
    EXPECT_EQ(hallOf(street), "Buitenpodium");
    EXPECT_EQ(slotOf(night), "23:30");
    EXPECT_EQ(hallOf(night), "Kleine Zaal");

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
