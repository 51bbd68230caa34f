/*
 * Checks TBarcodeStatus::Parse, which reads a JSON answer body into a status with nested ticket,
 * act, card and seating parts. The tests fix its rules. Member names match in any letter case and
 * with an F or f prefix. Ids sent as numbers come back as text, and times are read with their
 * offset into UTC. Absent members stay empty or invalid. An unreadable body gives no status plus a
 * message, and a processing result that is no whole number becomes -1.
 */
#include "core/BarcodeStatus.h"

#include <gtest/gtest.h>

#include <QTimeZone>

TEST(BarcodeStatus, AnswerWithOnlyAResultLeavesTheRestEmpty)
{
    // The error is filled beforehand so that the check below proves a successful parse clears it
    // rather than leaving it untouched.
    QString error = QStringLiteral("stale");
    const auto status = TBarcodeStatus::Parse(R"({"processingResult":3})", &error);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(status->ProcessingResult, 3);
    EXPECT_TRUE(status->OutputForScanner.isEmpty());
    EXPECT_TRUE(status->ScanShowSummary.isEmpty());
    const TTicketInfoClass& t = status->TicketInfo;
    EXPECT_EQ(t.TicketID, 0);
    EXPECT_EQ(t.TransactieId, 0);
    // Absent flags read as false and absent ids as 0, so an answer carrying only the result leaves
    // the ticket info at its defaults.
    EXPECT_FALSE(t.Blacklist || t.IsPaidFor || t.ScanStatusCheckedIn || t.IsCrewcardBarcodeScanned);
    EXPECT_FALSE(t.ScanTime.isValid());
    EXPECT_TRUE(t.Act.ShowId.isEmpty() && t.Act.Name.isEmpty());
    EXPECT_FALSE(t.Act.DoorsOpen.isValid());
    EXPECT_FALSE(t.Card.IsValidIndefinitely);
    EXPECT_TRUE(t.Seating.Row.isEmpty() && t.Seating.SeatingPlanId.isEmpty());
}

TEST(BarcodeStatus, ReadsTheWholeTreeWhateverTheLetterCase)
{
    // Keys are mixed on purpose: "OutputForScanner" capitalised, "scanShowSummary" in camel case
    // and "SEATING" in upper case must all be found.
    const QByteArray body = R"({
        "OutputForScanner": "WELKOM", "ProcessingResult": 1, "scanShowSummary": "12/200 binnen",
        "TicketInfo": {
            "act": {"name": "Hamlet", "location": "Grote Zaal", "showId": 4711, "isFree": false,
                    "doorsOpen": "2024-11-02T19:30:00Z", "doorsClosed": "2024-11-02T20:30:00.000+01:00"},
            "blacklist": false, "buyerName": "Jan Jansen", "isPaidFor": true, "kassaDealId": "D-9",
            "card": {"isValidIndefinitely": true, "validFrom": "2024-01-01T00:00:00Z"},
            "cardTypeName": "Wallet", "scanStatusCheckedIn": true, "scanTime": "2024-11-02T19:45:12.250Z",
            "SEATING": {"category": "1", "row": "7", "seat": "12", "seatingPlanId": "88", "section": "Zaal"},
            "ticketID": 123456, "transactieId": 4242, "ticketTypeName": "Normaal"
        }})";
    const auto status = TBarcodeStatus::Parse(body);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->OutputForScanner, QStringLiteral("WELKOM"));
    EXPECT_EQ(status->ProcessingResult, 1);
    EXPECT_EQ(status->ScanShowSummary, QStringLiteral("12/200 binnen"));
    const TTicketInfoClass& t = status->TicketInfo;
    EXPECT_EQ(t.Act.Name, QStringLiteral("Hamlet"));
    EXPECT_EQ(t.Act.ShowId, QStringLiteral("4711"));  // text even when sent as a number
    EXPECT_EQ(t.Act.DoorsOpen, QDateTime(QDate(2024, 11, 2), QTime(19, 30), QTimeZone::utc()));
    // Doors closed is sent as 20:30 at +01:00, which is 19:30 UTC, so both door times compare
    // equal to the same UTC moment.
    EXPECT_EQ(t.Act.DoorsClosed, QDateTime(QDate(2024, 11, 2), QTime(19, 30), QTimeZone::utc()));
    EXPECT_TRUE(t.IsPaidFor);
    EXPECT_TRUE(t.ScanStatusCheckedIn);
    EXPECT_EQ(t.BuyerName, QStringLiteral("Jan Jansen"));
    EXPECT_EQ(t.KassaDealId, QStringLiteral("D-9"));
    EXPECT_TRUE(t.Card.IsValidIndefinitely);
    EXPECT_EQ(t.Card.ValidFrom, QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()));
    // ValidTo is not in the answer, so it stays an invalid date time rather than some default
    // moment.
    EXPECT_FALSE(t.Card.ValidTo.isValid());
    // The fraction of a second is kept: .250 in the text becomes 250 milliseconds.
    EXPECT_EQ(t.ScanTime, QDateTime(QDate(2024, 11, 2), QTime(19, 45, 12, 250), QTimeZone::utc()));
    EXPECT_EQ(t.Seating.Row, QStringLiteral("7"));
    EXPECT_EQ(t.Seating.Seat, QStringLiteral("12"));
    EXPECT_EQ(t.Seating.SeatingPlanId, QStringLiteral("88"));
    EXPECT_EQ(t.TicketID, 123456);
    EXPECT_EQ(t.TransactieId, 4242);
    EXPECT_EQ(t.TicketTypeName, QStringLiteral("Normaal"));

    // Digits sent as text keep their leading zeros: "007" is not turned into 7.
    const auto digitsAsText = TBarcodeStatus::Parse(R"({"ticketInfo":{"act":{"showId":"007"}}})");
    ASSERT_TRUE(digitsAsText.has_value());
    EXPECT_EQ(digitsAsText->TicketInfo.Act.ShowId, QStringLiteral("007"));
}

TEST(BarcodeStatus, EmptyOrUnreadableAnswerGivesNoStatusAndAMessage)
{
    // An empty body, whitespace only, HTML, a JSON array and truncated JSON must each yield no
    // status and a non-empty error.
    const QByteArray bodies[] = {"", "  \r\n", "<html>502</html>", "[1,2]", "{\"processingResult\":"};
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.constData());
        QString error;
        EXPECT_FALSE(TBarcodeStatus::Parse(body, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(BarcodeStatus, MembersSpelledAsTheFieldsAreReadToo)
{
    // The F and f prefixes are accepted at every level of the tree, not only at the top.
    const auto status = TBarcodeStatus::Parse(
        R"({"FProcessingResult":5,"fOutputForScanner":"OK","FTicketInfo":{"fTicketID":9,"FAct":{"FShowId":"12"}}})");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->ProcessingResult, 5);
    EXPECT_EQ(status->OutputForScanner, QStringLiteral("OK"));
    EXPECT_EQ(status->TicketInfo.TicketID, 9);
    EXPECT_EQ(status->TicketInfo.Act.ShowId, QStringLiteral("12"));
}

TEST(BarcodeStatus, AnOutcomeThatIsNoWholeNumberNeverReadsAsAdmitted)
{
    // Each body is paired with the processing result it must give.
    struct Case { const char* body; int result; };
    const Case cases[] = {
        {R"({"processingResult":1})", 1},
        {R"({"processingResult":"1"})", 1},
        {R"({})", 0},
        {R"({"processingResult":null})", 0},
        {R"({"processingResult":true})", -1},
        {R"({"processingResult":1.9})", -1},
        {R"({"processingResult":"1 of 2"})", -1},
        {R"({"processingResult":[1]})", -1},
        {R"({"processingResult":{"code":1}})", -1},
        {R"({"processingResult":1e12})", -1},
    };
    // Missing or null gives 0, and the numeric text "1" gives 1. A boolean, a fraction, other
    // text, an array, an object and 1e12 (beyond the int range) all give -1, so none of them reads
    // as the result 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto status = TBarcodeStatus::Parse(c.body);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->ProcessingResult, c.result);
    }
}
