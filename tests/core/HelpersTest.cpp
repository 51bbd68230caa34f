/*
 * Checks the helper routines by feeding each one a table of inputs and comparing what it returns,
 * emits or hands on. Several tests first change process-wide state: the default locale, the clock
 * through TClockOverride, the theme, the URL opener or a message subscription. Each puts that
 * state back before it ends so that later tests see the defaults. Notifications are caught by
 * subscribing to TMsg around a single push. Link and file openings are caught by an opener that
 * records each URL instead of starting anything.
 */
#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/Messages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <optional>

using namespace Helpers;

TEST(Helpers, CurrencyToRestStringIgnoresTheLocale)
{
    // The default locale is kept here and restored at the end, because setDefault changes it for
    // the whole process and later tests would otherwise format under the last language tried.
    const QLocale saved;
    // Raw values carry four decimals: 12345000 is 1234.5000, written as 1234.50. Raw 50 is 0.0050,
    // which comes out as 0.01, so a half rounds up. The largest case checks that fourteen-digit
    // raws keep all their integer digits.
    struct Case { int64_t raw; const char* text; };
    const Case cases[] = {
        {12345000, "1234.50"}, {-30000, "-3.00"}, {0, "0.00"}, {50, "0.01"},
        {12345678912345, "1234567891.23"},
    };
    // The expected text is the same under every language, so a decimal comma or a grouping sign
    // from the locale would fail the comparison.
    for (auto lang : {QLocale::Dutch, QLocale::German, QLocale::English, QLocale::French}) {
        QLocale::setDefault(QLocale(lang));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(CurrencyToRestString(Currency::FromRaw(c.raw)), QString::fromLatin1(c.text));
        }
    }
    QLocale::setDefault(saved);
}

TEST(Helpers, PlayDayOfAMomentAndOfAChosenDate)
{
    // A moment (now, or now minus a day) lies in the play day that began at the last 03:00.
    struct Moment { const char* now; const char* moment; const char* start; const char* end; };
    // Each row fixes the clock at now and asks for the range of moment. A moment at 01:30 or
    // 02:59:59 belongs to the play day that began at 03:00 the calendar day before. A moment at
    // exactly 03:00 starts a new one, and each end lies one day after its start.
    const Moment moments[] = {
        {"2024-03-10T01:30:00", "2024-03-10T01:30:00", "2024-03-09T03:00:00", "2024-03-10T03:00:00"},
        {"2024-03-10T10:00:00", "2024-03-10T10:00:00", "2024-03-10T03:00:00", "2024-03-11T03:00:00"},
        {"2024-03-10T02:59:59", "2024-03-10T02:59:59", "2024-03-09T03:00:00", "2024-03-10T03:00:00"},
        {"2024-03-10T03:00:00", "2024-03-10T03:00:00", "2024-03-10T03:00:00", "2024-03-11T03:00:00"},
        {"2024-12-31T23:00:00", "2024-12-31T23:00:00", "2024-12-31T03:00:00", "2025-01-01T03:00:00"},
        {"2025-01-01T00:10:00", "2025-01-01T00:10:00", "2024-12-31T03:00:00", "2025-01-01T03:00:00"},
        // Its own hour counts, not the clock's.
        {"2024-03-10T12:00:00", "2024-04-01T01:00:00", "2024-03-31T03:00:00", "2024-04-01T03:00:00"},
        {"2024-03-10T01:00:00", "2024-04-01T22:00:00", "2024-04-01T03:00:00", "2024-04-02T03:00:00"},
    };
    for (const auto& c : moments) {
        SCOPED_TRACE(std::string(c.now) + " / " + c.moment);
        // The override holds only until clock leaves scope at the end of this iteration, so no row
        // sees another row's time.
        TClockOverride clock(QDateTime::fromString(c.now, Qt::ISODate));
        QDateTime start, end;
        GetDateRange(QDateTime::fromString(c.moment, Qt::ISODate), start, end);
        EXPECT_EQ(start, QDateTime::fromString(c.start, Qt::ISODate));
        EXPECT_EQ(end, QDateTime::fromString(c.end, Qt::ISODate));
        // PlayDayOf is compared with the date of the start from GetDateRange, so both routines
        // must cut the day at the same hour.
        EXPECT_EQ(PlayDayOf(QDateTime::fromString(c.moment, Qt::ISODate)), start.date());
    }

    // A chosen date names its own play day at every hour of the clock: a Friday chosen at 01:00 is
    // Friday's, never Thursday's.
    for (const char* now : {"2024-03-10T01:00:00", "2024-03-10T00:00:00", "2024-03-10T02:59:59", "2024-03-10T03:00:00",
                            "2024-03-10T12:00:00"}) {
        SCOPED_TRACE(now);
        TClockOverride clock(QDateTime::fromString(now, Qt::ISODate));
        for (const QDate day : {QDate(2024, 3, 15), QDate(2024, 3, 10), QDate(2024, 3, 9), QDate(2024, 12, 31)}) {
            QDateTime start, end;
            // Passing a bare QDate takes it as the play day itself, from 03:00 that day to 03:00
            // the next, whatever hour the clock shows.
            GetDateRange(day, start, end);
            EXPECT_EQ(start, QDateTime(day, QTime(3, 0)));
            EXPECT_EQ(end, QDateTime(day.addDays(1), QTime(3, 0)));
        }
    }
}

TEST(Helpers, NewShowFilterStartsAtThePlayDay)
{
    TClockOverride clock(QDateTime::fromString("2024-03-10T01:30:00", Qt::ISODate));
    TShowFilter filter;
    EXPECT_EQ(filter.StartDateTime, QDateTime::fromString("2024-03-09T03:00:00", Qt::ISODate));
    // The filter starts at the play day of the clock, 03:00 the day before for a clock at 01:30.
    // It ends at the clock's own moment ten years on.
    EXPECT_EQ(filter.EndDateTime, QDateTime::fromString("2034-03-10T01:30:00", Qt::ISODate));
    EXPECT_EQ(filter.SerieId, 0);
    EXPECT_FALSE(filter.IncludedShowIds.has_value());
}

TEST(Helpers, StandardNotificationRules)
{
    const QString stdText = QStringLiteral("Er heeft een fout plaatsgevonden. Controleer de bestelling");
    struct Case {
        const char* name; QString text; TNotificationType type;
        bool sent; QString msg; quint32 front; quint32 back;
    };
    // Blank, empty or full-stop-only text is dropped for warnings and information, but for Error,
    // ErrorPopup, Critical and Severe it is replaced by the standard text. Error keeps all but the
    // last full stop, as "Klaar.." gives "Klaar.". Warning and information lose a trailing full
    // stop, while other text passes unchanged. Colours depend only on the type.
    const Case cases[] = {
        {"blanks warning", "   ", TNotificationType::Warning, false, {}, 0, 0},
        {"empty information", "", TNotificationType::Information, false, {}, 0, 0},
        {"only a full stop, error", ".", TNotificationType::Error, true, stdText, 0xFFFFFFFF, 0xFFFF0000},
        {"only a full stop, error popup", " .", TNotificationType::ErrorPopup, true, stdText, 0xFFFFFFFF, 0xFFFF0000},
        {"only a full stop, critical", ".", TNotificationType::Critical, true, stdText, 0xFFFFFFFF, 0xFFFF0000},
        {"only a full stop, severe", ".", TNotificationType::Severe, true, stdText, 0xFFFFFFFF, 0},
        {"only a full stop, information", " .", TNotificationType::Information, false, {}, 0, 0},
        {"only a full stop, warning", ".", TNotificationType::Warning, false, {}, 0, 0},
        {"empty severe", "", TNotificationType::Severe, true, stdText, 0xFFFFFFFF, 0},
        {"blank critical", "  ", TNotificationType::Critical, true, stdText, 0xFFFFFFFF, 0xFFFF0000},
        {"error drops one full stop", "Klaar..", TNotificationType::Error, true, "Klaar.", 0xFFFFFFFF, 0xFFFF0000},
        {"error popup", "Mis", TNotificationType::ErrorPopup, true, "Mis", 0xFFFFFFFF, 0xFFFF0000},
        {"warning orange", "Let op.", TNotificationType::Warning, true, "Let op", 0xFFFFA500, 0},
        {"information", "Opgeslagen.", TNotificationType::Information, true, "Opgeslagen", 0xFFFFFFFF, 0},
        {"info popup", "Ok", TNotificationType::InformationPopUp, true, "Ok", 0xFFFFFFFF, 0},
        {"confirmation", "Zeker?", TNotificationType::Confirmation, true, "Zeker?", 0xFFFFFFFF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TNotificationItem> got;
        int count = 0;
        // The subscription lives only around this one push, and count shows that dropped text
        // sends nothing while any other sends exactly once.
        const int id = TMsg::Subscribe<TNotificationItem>([&](TNotificationItem item) { got = item; ++count; });
        PushStandardNotification(c.text, c.type);
        TMsg::UnSubscribe<TNotificationItem>(id);
        // This is an assertion, not an expectation, so that got is never dereferenced when nothing
        // arrived.
        ASSERT_EQ(count, c.sent ? 1 : 0);
        if (!c.sent)
            continue;
        EXPECT_EQ(got->msg, c.msg);
        EXPECT_EQ(got->NotificationType, c.type);
        EXPECT_EQ(got->FrontColor, c.front);
        EXPECT_EQ(got->BackColor, c.back);
    }
}

TEST(Helpers, StatusLabelsAndColours)
{
    // Status codes 0 to 5 map to labels by index, and any other code, below or above, gives
    // Onbekend.
    const char* labels[] = {"Bet.", "Macht.", "Res.", "Lckd", "Wacht.", "xxx"};
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(GetStatusToLabel(s), QString::fromLatin1(labels[s]));
    EXPECT_EQ(GetStatusToLabel(6), QStringLiteral("Onbekend"));
    EXPECT_EQ(GetStatusToLabel(-1), QStringLiteral("Onbekend"));

    struct Theme { bool dark; quint32 good, error, normal, line; };
    // Only good, error, normal and line colours follow the theme. Status 3 gives 0 in both themes,
    // and the grid-special and past-show colours stay fixed.
    for (const Theme t : {Theme{true, 0xFF90EE90, 0xFFFFA500, 0xFFFFFFFF, 0xFF262835},
                          Theme{false, 0xFF006400, 0xFFFF0000, 0xFF000000, 0xFFC1CEDA}}) {
        SCOPED_TRACE(t.dark ? "dark" : "light");
        SetDarkTheme(t.dark);
        EXPECT_EQ(GetStatusSolidColor(0), t.good);
        EXPECT_EQ(GetStatusSolidColor(1), t.good);
        EXPECT_EQ(GetStatusSolidColor(2), t.error);
        EXPECT_EQ(GetStatusSolidColor(3), 0u);
        EXPECT_EQ(GetFontColorNormal(), t.normal);
        EXPECT_EQ(GetColorLine(), t.line);
        EXPECT_EQ(GetBackColorGridSpecial(), 0xFFB0C4DEu);
        EXPECT_EQ(GetFontColorPastShows(), 0xFF808080u);
    }
    // The theme is set back to light because SetDarkTheme stays in force for later tests.
    SetDarkTheme(false);
}

TEST(Helpers, ColourFromHexText)
{
    struct Case { const char* text; quint32 colour; };
    // Six or eight hex digits are read with or without a leading #, and six digits gain a full
    // alpha byte. Unreadable or empty text gives 0, and three digits are read as a plain number
    // without widening.
    const Case cases[] = {
        {"#00FF00", 0xFF00FF00}, {"1A2B3C", 0xFF1A2B3C}, {"#80FF0000", 0x80FF0000},
        {"#zzzzzz", 0}, {"", 0}, {"#123", 0x123},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GetSolidColorFromHex(QString::fromLatin1(c.text)), c.colour);
    }
}

TEST(Helpers, MoneyTextIsReadExactlyInTheProgramFormat)
{
    struct Case { const char* text; std::optional<int64_t> raw; };
    // The comma is the decimal sign, and the point is taken only as a thousands separator before
    // groups of exactly three digits, so "1.23,50" is refused. Outer spaces are trimmed, a bare
    // ",5" reads as 0.5, and a second comma is refused. Raw values keep four decimals.
    const Case cases[] = {
        {"1234,50", 12345000}, {"-3", -30000}, {" 0,1 ", 1000}, {"99999999,99", 999999999900},
        {",5", 5000}, {"12.5", std::nullopt},  // a point under a decimal comma is refused, not read as 125
        {"1.234,50", 12345000}, {"1.23,50", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt}, {"1,2,3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = TryStToFl(QString::fromLatin1(c.text));
        ASSERT_EQ(v.has_value(), c.raw.has_value());
        if (c.raw) {
            EXPECT_EQ(v->Raw(), *c.raw);
            // StToFl must agree with TryStToFl, giving the same raw value or throwing
            // EConvertError wherever the try form returns nothing.
            EXPECT_EQ(StToFl(QString::fromLatin1(c.text)).Raw(), *c.raw);
        } else {
            EXPECT_THROW(StToFl(QString::fromLatin1(c.text)), EConvertError);
        }
    }
}

TEST(Helpers, CurrencyFormats)
{
    TFormatSettings dutch;
    // Default settings put the symbol before the amount with a space and two decimals. Zero
    // decimals with format 3 put it after.
    EXPECT_EQ(DefaultCurrencyFormat(dutch), QStringLiteral("€ #,##0.00"));
    dutch.CurrencyDecimals = 0;
    dutch.CurrencyFormat = 3;
    EXPECT_EQ(DefaultCurrencyFormat(dutch), QStringLiteral("#,##0 €"));
    // Position 0 puts the symbol before the amount and 1 after it, with no space. Position 4 gives
    // empty text.
    EXPECT_EQ(AddCurrencySymbol("1", "$", 0), QStringLiteral("$1"));
    EXPECT_EQ(AddCurrencySymbol("1", "$", 1), QStringLiteral("1$"));
    EXPECT_EQ(AddCurrencySymbol("1", "$", 4), QString());
}

TEST(Helpers, JsonArrayOfIntegers)
{
    // Quoted integers are accepted, and blank text or an empty array gives an empty list.
    // Fractions, objects, booleans, broken JSON and a bare number throw EConvertError.
    EXPECT_EQ(ParseJsonArrayToList("[1, 22, -3]"), (QList<int>{1, 22, -3}));
    EXPECT_EQ(ParseJsonArrayToList("[\"4\"]"), (QList<int>{4}));
    EXPECT_TRUE(ParseJsonArrayToList("  ").isEmpty());
    EXPECT_TRUE(ParseJsonArrayToList("[]").isEmpty());
    for (const char* bad : {"[1.5]", "{\"a\":1}", "[true]", "[1,", "7"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseJsonArrayToList(QString::fromLatin1(bad)), EConvertError);
    }
}

TEST(Helpers, TicksCountFromYearOne)
{
    // Ticks count 100-nanosecond units from the start of year one. Twelve hours are 432000000000
    // ticks and one millisecond adds 10000, giving the sum below.
    EXPECT_EQ(GetTicks(QDateTime(QDate(1, 1, 1), QTime(0, 0))), 0);
    EXPECT_EQ(GetTicks(QDateTime(QDate(2000, 1, 1), QTime(0, 0))), Q_INT64_C(630822816000000000));
    EXPECT_EQ(GetTicks(QDateTime(QDate(2000, 1, 1), QTime(12, 0, 0, 1))),
              Q_INT64_C(630822816000000000) + Q_INT64_C(432000010000));
}

TEST(Helpers, TextRoutines)
{
    // Each line is trimmed and blanks are skipped before joining with ", ". A leading comma is
    // dropped, so ",x " gives "x".
    EXPECT_EQ(ConcatMultipleLinesToOne({" a ", "", "b"}), QStringLiteral("a, b"));
    EXPECT_EQ(ConcatMultipleLinesToOne({",x "}), QStringLiteral("x"));
    EXPECT_EQ(ConcatMultipleLinesToOne({}), QString());
    // Pieces are joined with single spaces, keeping each piece's inner spaces. The whole is then
    // trimmed and its first letter raised.
    EXPECT_EQ(ConcatMultipleTextsToOne({"  eerste", " twee ", "drie"}), QStringLiteral("Eerste  twee  drie"));
    EXPECT_EQ(ConcatMultipleTextsToOne({}), QString());
    EXPECT_EQ(AddWithLabel("Naam", ""), QString());
    EXPECT_EQ(AddWithLabel("", "Jan"), QStringLiteral("Jan"));
    EXPECT_EQ(AddWithLabel("Naam", "Jan"), QStringLiteral("Naam: Jan"));
    EXPECT_EQ(WalletTagValue("Kaart", 5), QStringLiteral("[Unit card] [Unit=5] Kaart"));
    EXPECT_EQ(GetBooleanAsString(true), QStringLiteral("Ja"));
    EXPECT_EQ(GetBooleanAsString(false), QStringLiteral("Nee"));
    EXPECT_TRUE(IsDigitOnly(""));
    EXPECT_TRUE(IsDigitOnly("0123"));
    EXPECT_FALSE(IsDigitOnly("12a"));
    EXPECT_FALSE(IsDigitOnly(QStringLiteral("١٢")));  // Arabic-Indic digits are not 0 to 9
    EXPECT_TRUE(ContainsNumbers("ab3"));
    EXPECT_FALSE(ContainsNumbers("abc"));
    EXPECT_EQ(StripChars(QStringLiteral("a-b c€é"), QStringLiteral("- €é")), QStringLiteral("abc€"));
    EXPECT_EQ(UpCaseFirst("abc"), QStringLiteral("Abc"));
    // Only an ASCII first letter is raised, so é stays lower case.
    EXPECT_EQ(UpCaseFirst(QStringLiteral("éa")), QStringLiteral("éa"));
}

TEST(Helpers, FitAndZoomCoversTheAreaCentred)
{
    // 200x100: left half red, right half blue. A 50x50 square takes the middle 100x100.
    QImage source(200, 100, QImage::Format_ARGB32);
    source.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            source.setPixelColor(x, y, Qt::blue);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&out, "PNG"));

    QBuffer in(&png);
    in.open(QIODevice::ReadOnly);
    // The image is scaled to cover the target and cropped around the centre. 200x100 becomes
    // 100x50, and the middle 50 columns keep red on the left and blue on the right.
    const QImage fitted = FitAndZoomImage(in, 50, 50);
    ASSERT_EQ(fitted.size(), QSize(50, 50));
    EXPECT_EQ(fitted.pixelColor(5, 25), QColor(Qt::red));
    EXPECT_EQ(fitted.pixelColor(45, 25), QColor(Qt::blue));

    // A fresh buffer is opened because the first read consumed the previous one. Fractional sizes
    // round to the nearest pixel, 30.4 to 30 and 60.6 to 61.
    QBuffer in2(&png);
    in2.open(QIODevice::ReadOnly);
    EXPECT_EQ(FitAndZoomImage(in2, 30.4, 60.6).size(), QSize(61, 30));  // height first, then width

    QByteArray junk("not an image");
    QBuffer bad(&junk);
    bad.open(QIODevice::ReadOnly);
    // Data that is not an image still yields an image of the requested size rather than an empty
    // one.
    EXPECT_EQ(FitAndZoomImage(bad, 10, 20).size(), QSize(20, 10));
}

TEST(Helpers, OpeningGoesToTheSystemAsOneUrl)
{
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("zk doc; rm -rf x.pdf"));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QList<QUrl> opened;
    // The recording opener returns true, so every call under test reports success without starting
    // a browser or program.
    SetUrlOpener([&](const QUrl& url) { opened << url; return true; });
    EXPECT_TRUE(TUrlOpen::Open("https://help.example.test/kassa?x=1"));
    // A file name with spaces and a semicolon must reach the opener as one local-file URL whose
    // path is the name unchanged.
    EXPECT_TRUE(OSExecute(written));
    SetUrlOpener({});
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl("https://help.example.test/kassa?x=1"));
    EXPECT_TRUE(opened[1].isLocalFile());
    EXPECT_EQ(opened[1].toLocalFile(), written);
}

TEST(Helpers, LinksOpenOnlyAsWebAddresses)
{
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("kaart.pdf"));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QList<QUrl> opened;
    SetUrlOpener([&](const QUrl& url) { opened << url; return true; });
    struct Case { QString text; bool link; bool path; };
    // OpenLink accepts only http or https addresses with a host, in either letter case. OSExecute
    // and TUrlOpen::Open accept those too and also an existing local path. File, script and share
    // schemes, relative paths and missing files are refused by all three.
    const Case cases[] = {
        {"https://www.example.test/voorstelling?id=3", true, true},
        {"HTTP://www.example.test/", true, true},
        {"javascript:alert(1)", false, false},
        {"file:///etc/passwd", false, false},
        {"file://" + written, false, false},
        {"smb://server/share/x.exe", false, false},
        {"docs/handleiding.pdf", false, false},
        {"../../bin/sh", false, false},
        {"https:relative", false, false},
        {written, false, true},
        {dir.filePath("ontbreekt.pdf"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        opened.clear();
        EXPECT_EQ(OpenLink(c.text), c.link);
        EXPECT_EQ(OSExecute(c.text), c.path);
        EXPECT_EQ(TUrlOpen::Open(c.text), c.path);
        // Each accepted call records one URL, so a web address gives three and an existing file
        // two.
        EXPECT_EQ(opened.size(), qsizetype(c.link) + 2 * qsizetype(c.path));
    }
    // The default opener is restored so that later tests do not write into the local list after it
    // is gone.
    SetUrlOpener({});
}
