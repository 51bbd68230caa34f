/*
 * Tests TServerResult. A fresh result is a critical error with no text. The notification number
 * and type follow each other when set through the type, but a number read in takes effect only
 * after SetEnums. A message exists when either text is set.
 */
#include "core/ServerResult.h"

#include <gtest/gtest.h>

TEST(ServerResult, NewResultIsCriticalWithoutMessage)
{
    TServerResult r;
    EXPECT_EQ(r.NotificationType(), TNotificationType::Critical);
    EXPECT_EQ(r.Notification(), 0);
    EXPECT_EQ(r.StatusCode, 0);
    EXPECT_TRUE(r.HasError());
    EXPECT_FALSE(r.HasMessage());
}

TEST(ServerResult, TypeAndNumberStayInStep)
{
    // Numbers 0 to 7 with their types; only 0, 1, 2 and 5 count as errors.
    struct Case { int number; TNotificationType type; bool error; };
    const Case cases[] = {
        {0, TNotificationType::Critical, true},     {1, TNotificationType::Severe, true},
        {2, TNotificationType::Error, true},        {3, TNotificationType::Warning, false},
        {4, TNotificationType::Information, false}, {5, TNotificationType::ErrorPopup, true},
        {6, TNotificationType::InformationPopUp, false}, {7, TNotificationType::Confirmation, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        TServerResult bySetter;
        bySetter.SetNotificationType(c.type);
        EXPECT_EQ(bySetter.Notification(), c.number);
        EXPECT_EQ(bySetter.HasError(), c.error);

        TServerResult byNumber;  // as read from a reply: the number first, then SetEnums
        // Adding 256 leaves the low byte at the case's number, so the result must match the plain
        // number.
        byNumber.SetNotification(c.number + 256);  // only the low byte counts
        // Setting only the number leaves the type at its default until SetEnums runs.
        EXPECT_EQ(byNumber.NotificationType(), TNotificationType::Critical);
        byNumber.SetEnums();
        EXPECT_EQ(byNumber.NotificationType(), c.type);
        EXPECT_EQ(byNumber.HasError(), c.error);
    }
}

TEST(ServerResult, EitherTextCountsAsAMessage)
{
    TServerResult r;
    r.ConfirmationMessage = QStringLiteral("Weet u het zeker?");
    EXPECT_TRUE(r.HasMessage());
    r.ConfirmationMessage.clear();
    r.Message = QStringLiteral("Opgeslagen");
    EXPECT_TRUE(r.HasMessage());
}
