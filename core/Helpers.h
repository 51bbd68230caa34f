#pragma once
#include <QLocale>
// Small shared routines of the client: the show filter, opening URLs and files, the standard
// notification, the play day, money text for the back end, colours by theme and order status, text
// utilities, image fitting and the marker files that choose the back end.
#include "core/Currency.h"
#include "core/MessageBus.h"
#include "core/ServerResult.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <stdexcept>

class QIODevice;

using TAlphaColor = quint32;

// Raised for text that cannot be read as the number asked for.
class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The filter of a programme load. A new filter runs from the start of the current play day to ten
// years ahead, over every series.
struct TShowFilter
{
    TShowFilter();
    QDateTime StartDateTime;
    QDateTime EndDateTime;
    int SerieId = 0;
    std::optional<QList<int>> IncludedShowIds;
};

// The number and currency format the program reads and shows money in (Dutch by default:
// "€", thousands ".", decimals ",", symbol and a space before the amount).
struct TFormatSettings
{
    QString CurrencyString = QStringLiteral("€");
    int CurrencyFormat = 2;  // 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €"
    int CurrencyDecimals = 2;
    QChar DecimalSeparator = u',';
    QChar ThousandSeparator = u'.';
};

// Opens an http or https URL, or a file the program wrote (absolute path of an existing file), with the
// system's default application; anything else is refused with a log line.
class TUrlOpen
{
public:
    static bool Open(const QString& text);
};

namespace Helpers {
// The program's locale: Dutch (the Netherlands) whatever the system's, for day and month names,
// number texts and text order.
const QLocale& ProgramLocale();

// True while the dark style book is applied; the style code sets it.
bool isDarkTheme();
void SetDarkTheme(bool dark);

const TFormatSettings& ProgramFormatSettings();
void SetProgramFormatSettings(const TFormatSettings& settings);

// System
// As TUrlOpen::Open: http and https URLs, and files the program wrote (absolute path, existing).
bool OSExecute(const QString& pathOrUrl);
// Links from documents and back-end data: http and https only; everything else is refused and logged.
bool OpenLink(const QString& link);
// Tests replace the system's opener; an empty function restores it.
void SetUrlOpener(std::function<bool(const QUrl&)> opener);
bool BetaFileExists();  // BetaMarkerFile beside the executable
bool RCFileExists();    // RCMarkerFile beside the executable
// The same files in another program's folder (the folder of its executable).
bool BetaFileExistsIn(const QString& folder);
bool RCFileExistsIn(const QString& folder);
// The files beside the executable that point this workstation at a test back end. They belong to the
// workstation, not to a build: an update carries them into the new program.
inline constexpr const char* BetaMarkerFile = "TO-BETA-SERVER.txt";
inline constexpr const char* RCMarkerFile = "TO-RC-SERVER.txt";
inline QStringList BackendMarkerFiles() { return {QLatin1String(BetaMarkerFile), QLatin1String(RCMarkerFile)}; }

// Notifications and colours
void PushStandardNotification(const QString& text, TNotificationType type);
// The same for a pop-up type with a caption of its own (the dialog's title says what it is about).
void PushStandardNotification(const QString& text, TNotificationType type, const QString& caption);
TAlphaColor GetFontColorError();
TAlphaColor GetColorLine();
TAlphaColor GetFontColorNormal();
TAlphaColor GetFontColorGood();
TAlphaColor GetBackColorGridSpecial();
TAlphaColor GetFontColorPastShows();
TAlphaColor GetStatusSolidColor(int status);
QString GetStatusToLabel(int status);
// "#RRGGBB", "#AARRGGBB" or the same without "#"; six digits are made opaque. 0 for other text.
TAlphaColor GetSolidColorFromHex(const QString& text);

// Dates and numbers
// The play day runs from 03:00 to 03:00 and is named by the calendar day it begins on.
// A moment before 03:00 lies in the play day of the day before: now at 01:30 is still yesterday's.
// Reckoned in wall-clock time, so also on the two nights a year the clock changes.
QDate PlayDayOf(const QDateTime& moment);
// `moment`'s time of day on the date of the play day it lies in: Tuesday 01:30 gives Monday 01:30.
// A time that date lacks (02:00 to 03:00 on the day the clock goes forward) comes out as the same
// time after the jump: Monday 02:30 after that Sunday gives Sunday 03:30, never an invalid moment.
QDateTime PlayDayMoment(const QDateTime& moment);
// True when `later`'s play day lies after `earlier`'s: tonight's 00:30 is not tomorrow's.
bool IsLaterPlayDay(const QDateTime& later, const QDateTime& earlier);
// A show's moment as the desk writes it, "ddd d-mm h:nn" in the program's format settings ("za 14-03 20:00").
QString ShowMomentText(const QDateTime& moment);
// The play day a moment lies in (now, or now minus a day).
void GetDateRange(const QDateTime& moment, QDateTime& startDateTime, QDateTime& endDateTime);
// The play day a chosen date names: that day 03:00 to the next day 03:00, whatever the clock says.
// Calendar days, not 24 hours: across a clock change the day lasts 23 or 25 hours.
void GetDateRange(const QDate& day, QDateTime& startDateTime, QDateTime& endDateTime);
qint64 GetTicks(const QDateTime& dateTime);  // 100-ns ticks since 0001-01-01 00:00
// "1234.50": two decimals, "." and no grouping, whatever the locale.
QString CurrencyToRestString(const Currency& amount);
// Money text in the program's number format ("1234,50", "-3"); raises EConvertError on anything else.
// Returns exact money, never a binary fraction.
Currency StToFl(const QString& text);
std::optional<Currency> TryStToFl(const QString& text);
QString DefaultCurrencyFormat(const TFormatSettings& settings);
QString AddCurrencySymbol(const QString& value, const QString& symbol, int currencyFormat);
// Integers of a JSON array text; a blank text gives an empty list. Raises EConvertError for text
// that is not a JSON array or an element that is not an integer.
QList<int> ParseJsonArrayToList(const QString& text);

// Texts
QString GetBooleanAsString(bool flag);
QString WalletTagValue(const QString& text, int units);
QString AddWithLabel(const QString& label, const QString& value);
bool ContainsNumbers(const QString& text);
bool IsDigitOnly(const QString& text);
// Removes every character of `chars` (only characters up to 255 count).
QString StripChars(const QString& text, const QString& chars);
QString UpCaseFirst(const QString& text);
QString ConcatMultipleTextsToOne(const QStringList& lines);
QString ConcatMultipleLinesToOne(const QStringList& texts);

// Images: an image `width` x `height` covered by the source image, scaled and centred.
QImage FitAndZoomImage(QIODevice& stream, double height, double width);

} // namespace Helpers
