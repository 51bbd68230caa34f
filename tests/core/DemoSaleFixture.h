/*
 * Builds on the order fixture: the fake back end is given only the demo venue's routes, the member
 * and then the desk account log in, and roles, preload data and payment types are loaded, followed
 * by the status, ticket types and ranks of today's show. Run, AddTicket and Commit each start one
 * asynchronous request and wait for its answer.
 */
#pragma once
// The main data module logged in at the demo venue, with today's family show loaded.
#include "tests/core/OrderFixture.h"
#include "tests/fakes/DemoVenue.h"

#include <optional>

class TDemoSaleFixture : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        // Routes are cleared first so only the demo venue's routes answer.
        backend.ClearRoutes();
        InstallDemoVenue(backend);
        dm->RESTClientMain->SetDefaultHeader("m", "demo");
        dm->RESTClientMain->SetDefaultHeader("pw", "xxxxxdemoxxxxx");
        dm->RESTClientMain->SetDefaultHeader("TilloraId", "1");
        ASSERT_TRUE(Run(dm->TableMember));
        // The bearer token comes from the member answer just loaded, so the member request must
        // succeed before the account login.
        dm->RESTClientMain->SetDefaultHeader(
            "Authorization", "Bearer " + dm->TableMember->Current().AsString("Token"));
        dm->TableAccount->RestRequestParams().ParameterByName("Username").Value = "kassa";
        dm->TableAccount->RestRequestParams().ParameterByName("UserPW").Value = "xxxxxdemoxxxxx";
        ASSERT_TRUE(Run(dm->TableAccount));
        ASSERT_TRUE(dm->DSAdapterRoles->UpdateDataSet());
        ASSERT_TRUE(Run(dm->TablePreload));
        ASSERT_TRUE(dm->daPaymentTypes->UpdateDataSet());

        // Today's family show, unseated.
        uCommon::CurrentShowId = int(QDate(2020, 1, 1).daysTo(QDate::currentDate())) * 10 + 1;
        uCommon::CurrentShowTitle = "De Gruffalo";
        uCommon::CurrentShowStart = QDateTime(QDate::currentDate(), QTime(14, 0));
        dm->CurrentStatusLoadIsTicket = true;
        dm->RestShowStatus->RestRequestParams().ParameterByName("ShowId").Value =
            QString::number(uCommon::CurrentShowId);
        ASSERT_TRUE(Run(dm->RestShowStatus));
        ASSERT_TRUE(dm->DsAdapterTicketTypes->UpdateDataSet());
        ASSERT_TRUE(dm->DSAdapterRanks->UpdateDataSet());
    }

    bool Run(TZKRestFDMemTable* table)
    {
        std::optional<TServerResult> result;
        table->RestRequestExecuteAsync([&](const TServerResult& r) { result = r; });
        // True only when an answer arrived within WaitFor's time and carries no error.
        return WaitFor([&] { return result.has_value(); }) && !result->HasError();
    }

    bool AddTicket(int ticketTypeId, int count, std::optional<TOrderItem> item = std::nullopt)
    {
        // Without an explicit item the ticket type table is positioned on the id first; a given
        // item leaves the cursor as it is.
        if (!item)
            EXPECT_TRUE(dm->TableTicketTypes->Locate("TicketTypeId", ticketTypeId));
        std::optional<TServerResult> result;
        // False from OrderAddItem means no request was started, so there is nothing to wait for.
        if (!dm->OrderAddItem(count, {}, [&](const TServerResult& r, int, bool) { result = r; }, item))
            return false;
        return WaitFor([&] { return result.has_value(); }) && !result->HasError();
    }

    std::optional<TServerResult> Commit()
    {
        // Every line is chosen first so the commit carries the whole order.
        dm->OrderSelectAllItems(true, 0);
        std::optional<TServerResult> result;
        dm->OrderCommit(true, false, false, false, [&](const TServerResult& r) { result = r; });
        // On a timeout the result is returned empty and the test is marked failed.
        EXPECT_TRUE(WaitFor([&] { return result.has_value(); }));
        return result;
    }
};
