// What the rows hold comes back unchanged however it is stored: date-times on days the clock
// changes, texts null or empty, long, non-ASCII, edited many times; through a fill, an edit and SQL.
#include "core/LocalSql.h"
#include "core/MemTable.h"
#include "tests/support/TimeZoneScope.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <ctime>
#include <vector>

TEST(MemTableStorage, DateTimesOnDaysTheClockChangesKeepTheirMoment)
{
    const TTimeZoneScope zone("Europe/Amsterdam");
    struct TCase { const char* Text; QDateTime Expected; };
    const QDate spring(2024, 3, 31), autumn(2024, 10, 27);
    // The second 02:30 of the autumn night, reached from UTC: only its moment tells it from the first.
    const QDateTime secondHalfPast2 = QDateTime(autumn, QTime(1, 30), QTimeZone::utc()).toLocalTime();
    std::vector<TCase> cases = {
        {"2024-03-05T20:15:00", QDateTime(QDate(2024, 3, 5), QTime(20, 15))},
        {"2024-03-31T12:00:00", QDateTime(spring, QTime(12, 0))},
        {"2024-10-27T02:30:00", QDateTime(autumn, QTime(2, 30))},          // in the hour that comes twice
        {"2024-10-27T01:30:00Z", QDateTime(autumn, QTime(1, 30))},         // a "Z" is the local clock
        {"2024-10-27T02:30:00+01:00", secondHalfPast2},
        {"1850-06-01T12:00:00", QDateTime(QDate(1850, 6, 1), QTime(12, 0))},
    };
    // In the hour the clock skips: as Qt makes that local time (a fill refuses what Qt cannot make).
    if (QDateTime(spring, QTime(2, 30)).isValid()) cases.push_back({"2024-03-31T02:30:00", QDateTime(spring, QTime(2, 30))});
    QByteArray json = "[";
    for (const TCase& c : cases) json += QByteArray(json.size() > 1 ? "," : "") + R"({"At":")" + c.Text + R"("})";
    json += "]";

    MemTable t;
    t.AddField("At", TFieldKind::DateTime);
    t.AddField("Day", TFieldKind::Date);
    QString error;
    ASSERT_TRUE(t.LoadFromJson(json, {}, &error)) << error.toStdString();
    ASSERT_EQ(t.RecordCount(), int(cases.size()));
    for (int r = 0; r < t.RecordCount(); ++r) {
        const QDateTime got = t.ValueAt(r, 0).toDateTime();
        const QDateTime& want = cases[r].Expected;
        EXPECT_EQ(got.toMSecsSinceEpoch(), want.toMSecsSinceEpoch()) << cases[r].Text;
        EXPECT_EQ(got.timeSpec(), want.timeSpec()) << cases[r].Text;
    }

    // Written one by one, read back through SQL into another table, the moments stay the same.
    MemTable copy;
    copy.AddField("At", TFieldKind::DateTime);
    copy.Open();
    copy.AppendRecord({{"At", secondHalfPast2}});
    EXPECT_EQ(copy.FieldByName("At").AsDateTime().toMSecsSinceEpoch(), secondHalfPast2.toMSecsSinceEpoch());
    TLocalSql sql;
    sql.RegisterTable("T", &t);
    MemTable result;
    result.AddField("At", TFieldKind::DateTime);
    ASSERT_TRUE(sql.Query("select At from T", {}, result, &error)) << error.toStdString();
    ASSERT_EQ(result.RecordCount(), t.RecordCount());
    for (int r = 0; r < result.RecordCount(); ++r)
        EXPECT_EQ(result.ValueAt(r, 0).toDateTime(), QDateTime(t.ValueAt(r, 0).toDateTime().date(), t.ValueAt(r, 0).toDateTime().time()))
            << cases[r].Text;
}

TEST(MemTableStorage, TextsComeBackAsTheyWentInAlsoAfterManyEdits)
{
    const QString longText(70000, u'x');
    const QString veryLongText = QString(1100000, u'y') + u'z';
    struct TCase { QString Value; bool Null; };
    const TCase cases[] = {{QString(), true}, {QStringLiteral(""), false}, {QStringLiteral("Normaal"), false},
                           {QStringLiteral("café ✓ 🎭"), false}, {longText, false}, {veryLongText, false}};
    MemTable t;
    t.AddField("Id", TFieldKind::Integer);
    t.AddField("Name", TFieldKind::Memo);
    t.Open();
    for (int i = 0; i < int(std::size(cases)); ++i) t.AppendRecord({{"Id", i}, {"Name", cases[i].Value}});
    auto check = [&](const char* when) {
        ASSERT_EQ(t.RecordCount(), int(std::size(cases))) << when;
        for (int r = 0; r < t.RecordCount(); ++r) {
            const QString got = t.ValueAt(r, 1).toString();
            EXPECT_EQ(got, cases[r].Value) << when << " row " << r;
            EXPECT_EQ(got.isNull(), cases[r].Null) << when << " row " << r;
        }
    };
    check("appended");

    // Edits leave old texts behind; once most of the room is old texts it is packed again.
    MemTable extra;
    extra.CloneCursorFrom(t);
    for (int round = 0; round < 40; ++round) {
        t.Last();
        t.Edit();
        t.FieldByName("Name").SetAsString(longText + QString::number(round));
        t.Post();
        t.Edit();
        t.FieldByName("Name").SetAsString(veryLongText);
        t.Post();
    }
    check("edited");
    t.First();
    t.Next();
    t.Delete();   // the empty text; the rows after it move up
    ASSERT_EQ(t.RecordCount(), int(std::size(cases)) - 1);
    EXPECT_TRUE(t.ValueAt(0, 1).toString().isNull());
    for (int r = 1; r < t.RecordCount(); ++r) EXPECT_EQ(t.ValueAt(r, 1).toString(), cases[r + 1].Value) << "row " << r;
}
