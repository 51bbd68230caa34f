/*
 * Shared helpers for the client: the functions read and write a few process-wide settings held in
 * file-local variables (dark theme flag, number format, URL opener), and the colour getters and
 * money parsing read those settings at each call. URLs and paths go through one gate, OpenChecked,
 * before anything is handed to the system, and OpenUrl then picks the test opener or the desktop
 * services. The date helpers all build on PlayDayOf, whose 03:00 boundary also drives GetDateRange
 * and the default show filter. The rest are stand-alone text, colour, number and image
 * conversions.
 */
#include "core/Helpers.h"

#include "core/Clock.h"
#include "core/Logging.h"
#include "core/Messages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Set by SetDarkTheme and read on every call of the theme-dependent colour getters, so colours
// fetched after a theme change follow the new theme.
bool gDarkTheme = false;
// Replaced as a whole by SetProgramFormatSettings; TryStToFl reads its DecimalSeparator on every
// parse.
TFormatSettings gFormatSettings;
// When non-empty, OpenUrl hands each accepted URL to this function instead of the desktop
// services; assigning an empty function brings the desktop services back.
std::function<bool(const QUrl&)> gUrlOpener;

constexpr TAlphaColor kWhite = 0xFFFFFFFF;
constexpr TAlphaColor kRed = 0xFFFF0000;
constexpr TAlphaColor kOrange = 0xFFFFA500;
constexpr TAlphaColor kNull = 0;

// The last step after OpenChecked: an invalid or empty URL is refused here before any opener sees
// it.
bool OpenUrl(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (gUrlOpener)
        return gUrlOpener(url);
    return QDesktopServices::openUrl(url);
}

// What may be handed to the system: a web address (http or https), and, where files are allowed, a
// file the program wrote itself, named by its absolute path. Everything else (other schemes such as
// "file:" or "javascript:", relative names, missing files) is refused with a log line.
// A text with a scheme of two or more letters ("https:", "mailto:") is a URL; anything else is a path.
bool OpenChecked(const QString& text, bool allowFiles)
{
    // The scheme must be a letter followed by at least one more character, so a drive path such as
    // "C:\x" (one letter before the colon) falls through to the path branch.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QString t = text.trimmed();
    if (scheme.match(t).hasMatch()) {
        const QUrl url(t, QUrl::StrictMode);
        const QString s = url.scheme().toLower();
        // A host is required as well, so "https:foo" parses but is refused and logged.
        if (url.isValid() && (s == u"http" || s == u"https") && !url.host().isEmpty())
            return OpenUrl(url);
    } else if (allowFiles && !t.isEmpty() && QDir::isAbsolutePath(t) && QFileInfo(t).isFile()) {
        // The path is cleaned of "." and ".." segments before it becomes a file URL.
        return OpenUrl(QUrl::fromLocalFile(QDir::cleanPath(t)));
    }
    // Reached by every refused text: a URL-like text without http/https or host, a non-absolute or
    // missing path, or any path when files are not allowed.
    WriteToLog().Warn(QStringLiteral("Openen geweigerd: '%1' is geen http- of https-adres%2.")
                          .arg(t, allowFiles ? QStringLiteral(" en geen bestand van het programma") : QString()));
    return false;
}

bool IsAsciiDigit(QChar ch) { return ch >= u'0' && ch <= u'9'; }

} // namespace

// StartDateTime is 03:00 of the current play day, while EndDateTime is 120 months after the
// current moment rather than after that start; the end that GetDateRange computes is discarded.
TShowFilter::TShowFilter()
{
    const QDateTime now = TClock::Now();
    QDateTime end;
    Helpers::GetDateRange(now, StartDateTime, end);
    EndDateTime = now.addMonths(120);
}

bool TUrlOpen::Open(const QString& text)
{
    // Handed to the system as one URL, never through a shell.
    return OpenChecked(text, true);
}

namespace Helpers {

// Built once on the first call and handed out by reference, so every caller shares the same locale
// object.
const QLocale& ProgramLocale()
{
    static const QLocale locale(QLocale::Dutch, QLocale::Netherlands);
    return locale;
}


bool isDarkTheme() { return gDarkTheme; }
void SetDarkTheme(bool dark) { gDarkTheme = dark; }

const TFormatSettings& ProgramFormatSettings() { return gFormatSettings; }
void SetProgramFormatSettings(const TFormatSettings& settings) { gFormatSettings = settings; }

// Allows files as well as http/https, unlike OpenLink.
bool OSExecute(const QString& pathOrUrl) { return OpenChecked(pathOrUrl, true); }

// Files are never allowed here, so even an existing absolute path is refused and logged.
bool OpenLink(const QString& link) { return OpenChecked(link, false); }

void SetUrlOpener(std::function<bool(const QUrl&)> opener) { gUrlOpener = std::move(opener); }

// Empty when no application object exists, so both marker checks then report false.
static QString ProgramFolder()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

// QFileInfo::exists is true for any entry of that name beside the folder, directories included.
bool BetaFileExistsIn(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(QLatin1String(BetaMarkerFile)));
}

bool RCFileExistsIn(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(QLatin1String(RCMarkerFile)));
}

bool BetaFileExists() { return BetaFileExistsIn(ProgramFolder()); }
bool RCFileExists() { return RCFileExistsIn(ProgramFolder()); }

void PushStandardNotification(const QString& text, TNotificationType type)
{
    PushStandardNotification(text, type, QString());
}

// Only one trailing dot is removed: "Opgeslagen." becomes "Opgeslagen", and "..." becomes "..".
void PushStandardNotification(const QString& text, TNotificationType type, const QString& caption)
{
    QString msg = text;
    if (msg.endsWith(u'.'))
        msg.chop(1);
    // Nothing left to say (also a bare "." from an answer): an error is still shown, in standard words;
    // anything else is not shown at all.
    if (msg.trimmed().isEmpty()) {
        if (!IsErrorNotificationType(type))
            return;
        msg = QStringLiteral("Er heeft een fout plaatsgevonden. Controleer de bestelling");
    }

    TNotificationItem item;
    item.msg = msg;
    item.NotificationType = type;
    item.Caption = caption;
    // Error kinds get white on red and warnings orange with no back colour; every other type gets
    // white with no back colour.
    switch (type) {
    case TNotificationType::Critical:
    case TNotificationType::Error:
    case TNotificationType::ErrorPopup:
        item.FrontColor = kWhite;
        item.BackColor = kRed;
        break;
    case TNotificationType::Warning:
        item.FrontColor = kOrange;
        item.BackColor = kNull;
        break;
    default:
        item.FrontColor = kWhite;
        item.BackColor = kNull;
        break;
    }
    // Handed to whoever listens for TNotificationItem on the message bus.
    TMsg::Send<TNotificationItem>(item);
}

TAlphaColor GetFontColorError() { return gDarkTheme ? 0xFFFFA500 : 0xFFFF0000; }
TAlphaColor GetColorLine() { return gDarkTheme ? 0xFF262835 : 0xFFC1CEDA; }
TAlphaColor GetFontColorNormal() { return gDarkTheme ? 0xFFFFFFFF : 0xFF000000; }
TAlphaColor GetFontColorGood() { return gDarkTheme ? 0xFF90EE90 : 0xFF006400; }
TAlphaColor GetBackColorGridSpecial() { return 0xFFB0C4DE; }
TAlphaColor GetFontColorPastShows() { return 0xFF808080; }

// Statuses 0 and 1 take the good colour and 2 the error colour, both following the theme; any
// other status gives kNull, meaning no colour.
TAlphaColor GetStatusSolidColor(int status)
{
    switch (status) {
    case 0:
    case 1: return GetFontColorGood();
    case 2: return GetFontColorError();
    default: return kNull;
    }
}

QString GetStatusToLabel(int status)
{
    switch (status) {
    case 0: return QStringLiteral("Bet.");
    case 1: return QStringLiteral("Macht.");
    case 2: return QStringLiteral("Res.");
    case 3: return QStringLiteral("Lckd");
    case 4: return QStringLiteral("Wacht.");
    case 5: return QStringLiteral("xxx");
    default: return QStringLiteral("Onbekend");
    }
}

// Example: "#336699" becomes "$336699", seven characters, so "FF" is inserted after the "$" to
// give "$FF336699", which parses to 0xFF336699; "336699" without "#" takes the same path after a
// "$" is prepended.
TAlphaColor GetSolidColorFromHex(const QString& text)
{
    QString t = text;
    if (t.startsWith(u'#'))
        t.replace(u'#', u'$');
    else
        t.prepend(u'$');
    if (t.size() == 7)
        t.insert(1, QStringLiteral("FF"));
    bool ok = false;
    const qulonglong value = t.mid(1).toULongLong(&ok, 16);
    static const QRegularExpression hexOnly(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
    // The pattern also caps the digits at eight, so the value fits the 32-bit colour; texts other
    // than six digits are taken without adding alpha.
    if (!ok || !hexOnly.match(t.mid(1)).hasMatch())
        return kNull;
    return TAlphaColor(value);
}

QDate PlayDayOf(const QDateTime& moment)
{
    return moment.time().hour() < 3 ? moment.date().addDays(-1) : moment.date();
}

QDateTime PlayDayMoment(const QDateTime& moment)
{
    const QDate day = PlayDayOf(moment);
    QDateTime at = moment;
    at.setDate(day);
    // setDate keeps the time of day, and the result is invalid only when that wall-clock time does
    // not exist on the new date.
    if (at.isValid())
        return at;
    // The hour the clock skips: an hour earlier that day, moved on by the hour, lands after the jump.
    at = moment.addSecs(-3600);
    at.setDate(day);
    return at.addSecs(3600);
}

bool IsLaterPlayDay(const QDateTime& later, const QDateTime& earlier)
{
    return PlayDayOf(later) > PlayDayOf(earlier);
}

QString ShowMomentText(const QDateTime& moment)
{
    return ProgramLocale().toString(moment, QStringLiteral("ddd d-MM H:mm"));
}

// Both ends are built at 03:00 wall-clock time on their own dates, so the length of the range
// follows the calendar.
void GetDateRange(const QDate& day, QDateTime& startDateTime, QDateTime& endDateTime)
{
    const QTime three(3, 0);
    startDateTime = QDateTime(day, three);
    endDateTime = QDateTime(day.addDays(1), three);
}

void GetDateRange(const QDateTime& moment, QDateTime& startDateTime, QDateTime& endDateTime)
{
    GetDateRange(PlayDayOf(moment), startDateTime, endDateTime);
}

// Example: 0001-01-02 12:00 is 1 day plus 43,200,000 ms, giving 864,000,000,000 + 432,000,000,000
// = 1,296,000,000,000 ticks.
qint64 GetTicks(const QDateTime& dateTime)
{
    // 10,000 ticks per millisecond, so one tick is 100 ns.
    constexpr qint64 ticksPerMs = 10000;
    constexpr qint64 ticksPerDay = qint64(86400000) * ticksPerMs;
    const qint64 days = QDate(1, 1, 1).daysTo(dateTime.date());
    return days * ticksPerDay + qint64(dateTime.time().msecsSinceStartOfDay()) * ticksPerMs;
}

QString CurrencyToRestString(const Currency& amount) { return amount.ToFixed(2); }

std::optional<Currency> TryStToFl(const QString& text)
{
    // The program's decimal separator; its thousands mark only in groups of three.
    return Currency::Parse(text, gFormatSettings.DecimalSeparator);
}

// Same parse as TryStToFl, but a text that does not parse raises EConvertError instead of
// returning empty.
Currency StToFl(const QString& text)
{
    const auto value = TryStToFl(text);
    if (!value)
        throw EConvertError(QStringLiteral("'%1' is geen geldig bedrag").arg(text));
    return *value;
}

// A currencyFormat outside 0 to 3 gives an empty string, so DefaultCurrencyFormat then returns an
// empty format as well.
QString AddCurrencySymbol(const QString& value, const QString& symbol, int currencyFormat)
{
    switch (currencyFormat) {
    case 0: return symbol + value;
    case 1: return value + symbol;
    case 2: return symbol + u' ' + value;
    case 3: return value + u' ' + symbol;
    default: return QString();
    }
}

// Example: with 2 decimals, symbol "€" and format 2, the result is "€ #,##0.00"; with 0 decimals
// the decimal point is left out.
QString DefaultCurrencyFormat(const TFormatSettings& settings)
{
    const QString number = settings.CurrencyDecimals > 0
                               ? QStringLiteral("#,##0.") + QString(settings.CurrencyDecimals, u'0')
                               : QStringLiteral("#,##0");
    return AddCurrencySymbol(number, settings.CurrencyString, settings.CurrencyFormat);
}

// A text that is empty or only spaces gives an empty list without parsing; any other text must be
// a JSON array, or EConvertError is raised.
QList<int> ParseJsonArrayToList(const QString& text)
{
    QList<int> list;
    if (text.trimmed().isEmpty())
        return list;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw EConvertError(QStringLiteral("Geen JSON-lijst: %1").arg(text));
    for (const QJsonValue& v : doc.array()) {
        // An element counts when its text is a whole number: 3 and "3" both give 3.
        QString s;
        if (v.isDouble()) {
            const double d = v.toDouble();
            // 3.0 gives 3, while 3.5 or a value outside the int range refuses the whole list.
            if (d != std::floor(d) || d < double(INT_MIN) || d > double(INT_MAX))
                throw EConvertError(QStringLiteral("Geen geheel getal in %1").arg(text));
            list.append(int(d));
            continue;
        }
        // Booleans, null, arrays and objects leave s empty, so toInt fails and the whole list is
        // refused.
        if (v.isString())
            s = v.toString().trimmed();
        bool ok = false;
        const int n = s.toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("Geen geheel getal in %1").arg(text));
        list.append(n);
    }
    return list;
}

QString GetBooleanAsString(bool flag) { return flag ? QStringLiteral("Ja") : QStringLiteral("Nee"); }

QString WalletTagValue(const QString& text, int units)
{
    return QStringLiteral("[Unit card] [Unit=%1] ").arg(units) + text;
}

// An empty value gives an empty result even when a label is given.
QString AddWithLabel(const QString& label, const QString& value)
{
    if (value.isEmpty())
        return QString();
    if (label.isEmpty())
        return value;
    return label + QStringLiteral(": ") + value;
}

bool ContainsNumbers(const QString& text)
{
    return std::any_of(text.begin(), text.end(), IsAsciiDigit);
}

bool IsDigitOnly(const QString& text)
{
    return std::all_of(text.begin(), text.end(), IsAsciiDigit);
}

// Example: StripChars("12-34 5", "- ") gives "12345".
QString StripChars(const QString& text, const QString& chars)
{
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        if (ch.unicode() <= 255 && chars.contains(ch))
            continue;
        out += ch;
    }
    return out;
}

// Only the ASCII letters a to z are raised, so a text starting with an accented letter comes back
// unchanged.
QString UpCaseFirst(const QString& text)
{
    QString out = text;
    if (!out.isEmpty() && out[0] >= u'a' && out[0] <= u'z')
        out[0] = QChar(out[0].unicode() - ('a' - 'A'));
    return out;
}

// Every line after the first is trimmed and joined with two spaces, and the first line is trimmed
// only as part of the whole: {" hallo ", " wereld"} gives "Hallo  wereld".
QString ConcatMultipleTextsToOne(const QStringList& lines)
{
    if (lines.isEmpty())
        return QString();
    QString out = lines.first();
    for (int i = 1; i < lines.size(); ++i)
        out += QStringLiteral("  ") + lines[i].trimmed();
    return UpCaseFirst(out.trimmed());
}

// A single text is kept as is; with more than one, each is trimmed, blanks are dropped and the
// rest are joined with ", ": {" a ", "", "b"} gives "a, b".
QString ConcatMultipleLinesToOne(const QStringList& texts)
{
    if (texts.isEmpty())
        return QString();
    QString out;
    if (texts.size() == 1) {
        out = texts.first();
    } else {
        QStringList parts;
        for (const QString& t : texts) {
            const QString trimmed = t.trimmed();
            if (!trimmed.isEmpty())
                parts.append(trimmed);
        }
        out = parts.join(QStringLiteral(", "));
    }
    // A leading comma can only come from the text itself, because blanks are dropped before the
    // join.
    if (out.startsWith(u','))
        out.remove(0, 1);
    return out.trimmed();
}

// Cover-and-crop: the source is scaled so it fills the whole canvas and the overflow is cut
// equally from both sides. Example: source 400x200 into 100x100 gives scale max(0.25, 0.5) = 0.5,
// so the central 200x200 from x=100, y=0 is drawn.
QImage FitAndZoomImage(QIODevice& stream, double height, double width)
{
    const int w = std::max(0, int(std::lround(width)));
    const int h = std::max(0, int(std::lround(height)));
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QImageReader reader(&stream);
    const QImage source = reader.read();
    // An unreadable source or a zero-sized canvas returns the transparent canvas rather than a
    // null image.
    if (source.isNull() || w == 0 || h == 0)
        return result;

    double scale = 1.0;
    if (source.width() > 0 && source.height() > 0)
        scale = std::max(width / source.width(), height / source.height());
    const QSizeF part(width / scale, height / scale);
    const QRectF sourceRect((source.width() - part.width()) / 2.0,
                            (source.height() - part.height()) / 2.0, part.width(), part.height());
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, w, h), source, sourceRect);
    return result;
}

} // namespace Helpers
