// The cash book's arithmetic without a window: the drawer counts per denomination, the cash revenue
// they give, and the revenue counted per payment type against what the back end booked.
#include "core/MemTable.h"
#include "core/ZelkoraRest.h"
#include "orders/cashbook/uDmCashBook.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

Currency Euro(const char* text)
{
    return *Currency::Parse(QStringView(QString::fromLatin1(text)), u',');
}

void SetCount(TdmCashBook& book, const char* prefix, const char* suffix, int count)
{
    book.EditCashbook();
    book.TableCashbook->FieldByName(QString::fromLatin1(prefix) + QString::fromLatin1(suffix)).SetAsInteger(count);
    book.PostCashbook();
}

} // namespace

TEST(CashBook, CountsPaymentsAndDifferencesAddUpExactly)
{
    TdmCashBook book(nullptr);
    book.NewRecord();
    // Begin: 2 x 50 + 5 x 10 + 3 x 0,05; end: 4 x 50 + 3 x 20 + 7 x 0,05 + 1 x 0,10.
    SetCount(book, "aantalBegin", "50", 2);
    SetCount(book, "aantalBegin", "10", 5);
    SetCount(book, "aantalBegin", "005", 3);
    SetCount(book, "aantalEind", "50", 4);
    SetCount(book, "aantalEind", "20", 3);
    SetCount(book, "aantalEind", "005", 7);
    SetCount(book, "aantalEind", "010", 1);
    book.EditCashbook();
    book.TableCashbook->FieldByName(QStringLiteral("kasBedrag")).SetAsCurrency(Euro("150,00"));
    book.PostCashbook();

    // What the back end booked: cash 100,00 and PIN 49,99; the venue's types cash, PIN and gift card.
    book.TablePaymentTypesDone->Open();
    book.TablePaymentTypesDone->AppendRecord({{QStringLiteral("paymentTypeId"), 1},
                                              {QStringLiteral("amount"), QVariant::fromValue(Euro("100,00"))}});
    book.TablePaymentTypesDone->AppendRecord({{QStringLiteral("paymentTypeId"), 2},
                                              {QStringLiteral("amount"), QVariant::fromValue(Euro("49,99"))}});
    MemTable venueTypes;
    venueTypes.AddField(QStringLiteral("id"), TFieldKind::Integer);
    venueTypes.AddField(QStringLiteral("name"), TFieldKind::String, 50);
    venueTypes.AddField(QStringLiteral("isInCurrentKassa"), TFieldKind::Boolean);
    venueTypes.AddField(QStringLiteral("sortOrder"), TFieldKind::Integer);
    venueTypes.Open();
    venueTypes.AppendRecord({{"id", 1}, {"name", "Contant"}, {"isInCurrentKassa", true}, {"sortOrder", 1}});
    venueTypes.AppendRecord({{"id", 2}, {"name", "PIN"}, {"isInCurrentKassa", true}, {"sortOrder", 2}});
    venueTypes.AppendRecord({{"id", 7}, {"name", "Reservering"}, {"isInCurrentKassa", true}, {"sortOrder", 3}});
    venueTypes.AppendRecord({{"id", 12}, {"name", "Cadeaubon"}, {"isInCurrentKassa", false}, {"sortOrder", 4}});
    book.FillPaymentTypes(&venueTypes, true, false);
    ASSERT_EQ(book.TablePaymentTypes->RecordCount(), 3);   // a reservation is no revenue

    int recalculations = 0;
    book.OnPaymentTypePosted = [&] { ++recalculations; };
    book.RecalculateKasbook();
    EXPECT_EQ(recalculations, 0);   // the calculation's own posts do not call back

    EXPECT_EQ(book.FieldMoney("kasBegin"), Euro("150,15"));
    EXPECT_EQ(book.FieldMoney("kasEind"), Euro("260,45"));
    EXPECT_EQ(book.FieldMoney("kasVerschilSaldo"), Euro("110,30"));   // the cash revenue of the counts
    EXPECT_EQ(book.FieldMoney("kasVerschilBegin"), Euro("0,15"));      // begin count against the float
    EXPECT_EQ(book.CountLine("aantalEind", 11), Euro("0,35"));

    // The PIN revenue counted; the cash type's comes from the counts.
    ASSERT_TRUE(book.TablePaymentTypes->Locate(QStringLiteral("id"), 2));
    book.TablePaymentTypes->Edit();
    book.TablePaymentTypes->FieldByName(QStringLiteral("OmzetKas")).SetAsCurrency(Euro("50,00"));
    book.TablePaymentTypes->Post();
    EXPECT_EQ(recalculations, 1);
    book.CalculateTotals();

    ASSERT_TRUE(book.TablePaymentTypes->Locate(QStringLiteral("id"), 1));
    EXPECT_EQ(book.TablePaymentTypes->Current().AsCurrency(QStringLiteral("OmzetKas")), Euro("110,30"));
    EXPECT_EQ(book.TablePaymentTypes->Current().AsCurrency(QStringLiteral("Verschil")), Euro("10,30"));
    ASSERT_TRUE(book.TablePaymentTypes->Locate(QStringLiteral("id"), 2));
    EXPECT_EQ(book.TablePaymentTypes->Current().AsCurrency(QStringLiteral("Verschil")), Euro("0,01"));
    EXPECT_EQ(book.FieldMoney("kasOmzet"), Euro("160,30"));
    EXPECT_EQ(book.FieldMoney("theoretischeOmzet"), Euro("149,99"));
    EXPECT_EQ(book.FieldMoney("kasVerschilEind"), Euro("10,31"));

    // The save's list of payment types: what was counted and what was booked, per type.
    const QJsonArray sent = QJsonDocument::fromJson(book.GetCashBookOrderPaymentTypes().toUtf8()).array();
    ASSERT_EQ(sent.size(), 3);
    for (const QJsonValue& v : sent)
        if (v.toObject()[QStringLiteral("PaymentTypeId")].toInt() == 2) {
            EXPECT_EQ(v.toObject()[QStringLiteral("Amount")].toDouble(), 50.0);
            EXPECT_EQ(v.toObject()[QStringLiteral("TheoreticalAmount")].toDouble(), 49.99);
        }
}

// After a save of a new book whose answer was lost, only an answer that holds a readable list of books
// says whether the book is there: the book of that till and period with the counts that save sent,
// found under its id (a number or its text), or not there. Anything else settles nothing, so a second
// new book is never made on a guess.
TEST(CashBook, OnlyAReadableListOfBooksSettlesALostSave)
{
    struct TCase
    {
        const char* Name;
        int Status;
        QByteArray Body;
        std::optional<int> Expected;
    };
    const QByteArray period = R"("datumVan":"2026-12-09T03:00:00","datumTot":"2026-12-10T03:00:00")";
    const QByteArray counts = R"("kasBegin":70.0,"kasEind":"120.50")";
    const QByteArray other = R"({"id":12,"tilloraName":"Kassa Hal",)" + period + "," + counts + "}";
    const TCase cases[] = {
        {"there", 200, R"({"cashBooks":[)" + other + R"(,{"id":77,"tilloraName":"Kassa Foyer",
            "datumVan":"2026-12-09T03:00:00.000Z","datumTot":"2026-12-10T03:00:00.000Z",)" + counts + "}]}", 77},
        {"there, its id as text", 200, R"({"cashBooks":[{"id":"77","tilloraName":"Kassa Foyer",)" + period + "," + counts + "}]}", 77},
        {"not there", 200, R"({"cashBooks":[)" + other + "]}", 0},
        {"an empty list", 200, R"({"cashBooks":[]})", 0},
        {"that till and period, other counts", 200,
         R"({"cashBooks":[{"id":78,"tilloraName":"Kassa Foyer",)" + period + R"(,"kasBegin":70.0,"kasEind":95.0}]})", 0},
        {"another period", 200,
         R"({"cashBooks":[{"id":79,"tilloraName":"Kassa Foyer","datumVan":"2026-12-08T03:00:00","datumTot":"2026-12-09T03:00:00",)"
             + counts + "}]}", 0},
        {"there without readable counts", 200, R"({"cashBooks":[{"id":77,"tilloraName":"Kassa Foyer",)" + period + "}]}",
         std::nullopt},
        {"there without a readable id", 200, R"({"cashBooks":[{"id":"zeven","tilloraName":"Kassa Foyer",)" + period + ","
             + counts + "}]}", std::nullopt},
        {"{}", 200, "{}", std::nullopt},
        {"a list that is no list", 200, R"({"cashBooks":{}})", std::nullopt},
        {"not JSON", 200, "<html><body>OK</body></html>", std::nullopt},
        {"the error flag alone", 200, R"({"hasError":true,"cashBooks":[]})", std::nullopt},
        {"an error notification as text", 200, R"({"notification":"2","cashBooks":[]})", std::nullopt},
        {"a gateway's 504", 504, "", std::nullopt},
        {"a redirect", 303, R"({"cashBooks":[]})", std::nullopt},
    };
    const TCashBookSent sent{QStringLiteral("Kassa Foyer"), QDateTime(QDate(2026, 12, 9), QTime(3, 0)),
                             QDateTime(QDate(2026, 12, 10), QTime(3, 0)), Currency::FromCents(7000), Currency::FromCents(12050)};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRESTResponse answer;
        answer.StatusCode = c.Status;
        answer.RawBytes = c.Body;
        EXPECT_EQ(TdmCashBook::SavedCashBookId(answer, sent), c.Expected);
    }
}
