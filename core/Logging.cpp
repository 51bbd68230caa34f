#include "core/Logging.h"

#include "core/Clock.h"
#include "core/MemTable.h"
#include "core/Utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>

#if defined(Q_OS_LINUX)
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

qint64 CurrentThreadNumber()
{
#if defined(Q_OS_LINUX)
    return qint64(::syscall(SYS_gettid));
#else
    return qint64(reinterpret_cast<quintptr>(QThread::currentThreadId()));
#endif
}

// Names whose values are secrets: passwords ("pw" anywhere in the name, "password"), tokens, the
// bearer header, API keys, a visitor's bank account and other secrets. Compared without regard to case.
const QString kSecretName = QStringLiteral(
    "(?<![A-Za-z0-9_-])([A-Za-z0-9_-]*(?:pw|passw|token|secret|api[-_]?key|authorization|bankaccount|iban)[A-Za-z0-9_-]*)");
// Names of card and wallet codes, and the external references of order and payment rows (the
// scanned code of a gift card or wallet): only their last four characters stay readable.
const QString kCardName = QStringLiteral(
    "(?<![A-Za-z0-9_-])([A-Za-z0-9_-]*(?:(?:card|wallet)[A-Za-z0-9_-]*(?:code|number|nr)|external[-_]?ref"
    "|card[-_]?identifier|extra[-_]?info|barcode|pas[-_]?code|primary[-_]?account[-_]?number)[A-Za-z0-9_-]*"
    // A payment card's number as terminals and payment services name it ("pan", "PAN", "maskedPan").
    "|(?:masked[-_]?)?pan(?![A-Za-z0-9_])"
    // Promotion codes and a ticket's code, as a whole name: their ids stay readable ("promoCodeId").
    "|(?:promo(?:tion(?:al)?)?|action|actie|ticket)[-_]?codes?"
    // A member or parameter named just "code" (the card answer's own, a scanned or typed code) or
    // "card(s)". Not a word in running text ("Response code: 500"), hence no blank before it.
    "|(?<![A-Za-z0-9_ \\t-])(?:code|cards?))");
// Visitors', buyers' and card holders' personal fields: names, contact details, address, birthday,
// photo, a holder named as a whole ("cardHolder"), and what was typed to find a visitor by. Their
// values never reach a log line or a mail, not even in part.
const QString kPersonalName = QStringLiteral(
    "(?<![A-Za-z0-9_-])((?:visitor|holder|customer|contact|buyer|shopper|owner|guest|card[-_]?holder)?[-_]?"
    "(?:(?:first|last|full|visitor|holder|customer|contact|buyer|shopper|owner|guest|sur|given|family|middle)"
    "[-_]?name(?:[-_]?prefix)?"
    "|(?:card[-_]?)?holder(?:[-_]?name)?|buyer|shopper|(?:e[-_]?)?mail(?:[-_]?address)?"
    "|(?:tele|mobile[-_]?)?phone(?:[-_]?number)?|mobile|zip(?:[-_]?code)?|post(?:al)?[-_]?code"
    "|birth[-_]?(?:day|date)|date[-_]?of[-_]?birth|dob"
    "|photo[A-Za-z]*|address|street|house[-_]?number|city|initials"
    "|search[-_]?(?:text|string|term|query|value)|zoek[-_]?(?:tekst|term|waarde)"
    // A guest's or visitor's name part, organisation and the memo typed about them.
    "|infix|organi[sz]ation|memo)[0-9]*)");
// A bare "name" is a person's only in an object that holds other personal fields (a card answer's
// holder); a show's or a ticket type's name stays readable.
const QString kBareName = QStringLiteral("(?<![A-Za-z0-9_-])(name)");

QString Masked(const QString& value, bool keepLastFour)
{
    if (!keepLastFour || value.size() <= 4)
        return QStringLiteral("***");
    return QStringLiteral("***") + value.right(4);
}

// Replaces every match through `replace`, which is given the match.
template <typename F>
QString ReplaceEach(const QString& text, const QRegularExpression& re, F&& replace)
{
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += replace(m);
        last = m.capturedEnd();
    }
    if (last == 0)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

// Masks every item of an array's content: strings (also quoted inside a JSON string), numbers and
// bare words.
QString MaskArrayItems(const QString& items, bool keepLastFour)
{
    static const QRegularExpression item(
        QStringLiteral("(\\\\?\")([^\"\\\\]*)(\\\\?\"|$)|([^,\\s\\[\\]\"\\\\{}:]+)"));
    return ReplaceEach(items, item, [&](const QRegularExpressionMatch& m) {
        if (m.capturedStart(4) >= 0)
            return Masked(m.captured(4), keepLastFour);
        return m.captured(1) + Masked(m.captured(2), keepLastFour) + m.captured(3);
    });
}

struct TNamedPatterns
{
    explicit TNamedPatterns(const QString& name);
    QRegularExpression jsonString, quotedJson, jsonArray, jsonOther, quotedPair, colonPair, formPair, equalsPair;
};

TNamedPatterns::TNamedPatterns(const QString& name)
{
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    // JSON members: string values (also cut short by the end of the text), arrays, other scalars; and
    // the same inside a JSON text that was itself quoted as a string (\"name\":\"value\").
    jsonString = QRegularExpression(
        QStringLiteral("(\"") + name + QStringLiteral("\"\\s*:\\s*\")((?:[^\"\\\\]|\\\\.)*\\\\?)(\"|$)"), ci);
    quotedJson = QRegularExpression(
        QStringLiteral("(\\\\\"") + name + QStringLiteral("\\\\\"\\s*:\\s*\\\\\")(.*?)(\\\\\"|$)"), ci);
    // Arrays of codes also unquoted ("cards:[...]") or quoted inside a string; an array of objects is
    // left to the names inside them.
    jsonArray = QRegularExpression(
        QStringLiteral("((?:\\\\?\")?") + name
            + QStringLiteral("(?:\\\\?\")?\\s*[:=]\\s*\\[)(?!\\s*[{\\]])([^\\]]*)(\\]|$)"), ci);
    jsonOther = QRegularExpression(
        QStringLiteral("(\\\\?\"") + name
            + QStringLiteral("\\\\?\"\\s*:\\s*)(?![\\s\"\\\\\\[{])([^,}\\]\\r\\n\\\\]+)()"), ci);
    // Header lines and form or query pairs: "name: value" to the end of the line, name="value",
    // name=value to the next separator.
    quotedPair = QRegularExpression(
        QStringLiteral("(") + name + QStringLiteral("\\s*[:=]\\s*\")((?:[^\"\\\\]|\\\\.)*)(\"|$)"), ci);
    colonPair = QRegularExpression(
        QStringLiteral("(") + name + QStringLiteral("\\s*:[ \\t]*)(?![\\s\"\\[])([^\\r\\n]+)()"), ci);
    // A pair of a form ("a=1&b=2": a query string, a form body, a terminal's additional response) runs
    // to the next "&", also over blanks ("cardHolderName=J JANSEN&..."), the last one to the end of the
    // line; a lone pair to the next separator or blank.
    formPair = QRegularExpression(
        QStringLiteral("((?<=&)") + name + QStringLiteral("\\s*=)(?!\\[)([^&\\r\\n\"\\\\]+)()"), ci);
    equalsPair = QRegularExpression(
        QStringLiteral("(") + name
            + QStringLiteral("\\s*=\\s*)(?![\\s\"\\[])([^&\\r\\n\"\\\\]+(?=&)|[^&;,\\s\"]+)()"), ci);
}

enum class TMaskKind { Secret, Card, Personal };

QString RedactNamed(QString out, const TNamedPatterns& p, TMaskKind kind, bool jsonOnly = false)
{
    const bool keepLastFour = kind == TMaskKind::Card;
    const auto& [jsonString, quotedJson, jsonArray, jsonOther, quotedPair, colonPair, formPair, equalsPair] = p;

    // Captures: 1 the part kept before the value (the name is inside it), the value, the part after.
    const auto mask = [&](const QRegularExpressionMatch& m) {
        const int n = m.lastCapturedIndex();
        return m.captured(1) + Masked(m.captured(n - 1), keepLastFour) + m.captured(n);
    };
    out = ReplaceEach(out, jsonString, mask);
    out = ReplaceEach(out, quotedJson, mask);
    out = ReplaceEach(out, jsonArray, [&](const QRegularExpressionMatch& m) {
        const int n = m.lastCapturedIndex();
        // A personal array (a photo's bytes) goes as a whole; codes in a list keep their last four each.
        if (kind == TMaskKind::Personal)
            return m.captured(1) + QStringLiteral("***") + m.captured(n);
        return m.captured(1) + MaskArrayItems(m.captured(n - 1), keepLastFour) + m.captured(n);
    });
    out = ReplaceEach(out, jsonOther, mask);
    if (jsonOnly)
        return out;
    out = ReplaceEach(out, quotedPair, mask);
    if (kind == TMaskKind::Secret) {
        static const QRegularExpression bearer(QStringLiteral("(\\bBearer\\s+)[A-Za-z0-9._~+/=-]+"),
                                               QRegularExpression::CaseInsensitiveOption);
        out.replace(bearer, QStringLiteral("\\1***"));
    }
    out = ReplaceEach(out, colonPair, mask);
    out = ReplaceEach(out, formPair, mask);
    out = ReplaceEach(out, equalsPair, mask);
    return out;
}

// Masks a bare "name" member (JSON only) in every object (the text between braces, or up to the end
// of a text cut short) that holds a personal field, which the earlier pass has already masked.
QString RedactBareNames(const QString& text)
{
    static const TNamedPatterns bare(kBareName);
    static const QRegularExpression maskedPersonal(
        QStringLiteral("\\\\?\"") + kPersonalName + QStringLiteral("\\\\?\"\\s*:\\s*(?:\\\\?\"|\\[)?\\*\\*\\*"),
        QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(QLatin1String("name"), Qt::CaseInsensitive) || !text.contains(QLatin1String("***")))
        return text;
    QString out;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'{' && text[end] != u'}')
            ++end;
        const QString part = text.mid(start, end - start);
        out += maskedPersonal.match(part).hasMatch() ? RedactNamed(part, bare, TMaskKind::Personal, true) : part;
        if (end < text.size())
            out += text[end];
        start = end + 1;
    }
    return out;
}

// The fields the visitor and card tables handed in (RedactVisitorFields, RedactCardFields). Log lines
// come from every thread: the patterns are rebuilt under the lock and read through a snapshot.
struct TTableFields
{
    explicit TTableFields(const QString& names)
        : Personal(QStringLiteral("(?<![A-Za-z0-9_-])(") + names + QStringLiteral(")")),
          Present(QStringLiteral("(?<![A-Za-z0-9_-])(?:") + names + QStringLiteral(")\\\\?\"?\\s*[:=]"),
                  QRegularExpression::CaseInsensitiveOption)
    {
    }
    TNamedPatterns Personal;
    // One look whether a text holds any of the names as a member or pair name at all.
    QRegularExpression Present;
};

struct TTableFieldRegistry
{
    std::mutex Mutex;
    QSet<QString> Personal;   // in lower case
    std::shared_ptr<const TTableFields> Fields;
    bool TextIdIsCard = false;
};

TTableFieldRegistry& TableFieldRegistry()
{
    static TTableFieldRegistry registry;
    return registry;
}

void AddPersonalNames(const QStringList& names)
{
    TTableFieldRegistry& r = TableFieldRegistry();
    std::lock_guard lock(r.Mutex);
    const qsizetype before = r.Personal.size();
    for (const QString& name : names)
        if (!name.isEmpty())
            r.Personal.insert(name.toLower());
    if (r.Personal.size() == before)
        return;
    QStringList sorted(r.Personal.begin(), r.Personal.end());
    // The longer first, so that a name is never cut short by another that begins it ("phone", "phonemobile").
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    for (QString& name : sorted)
        name = QRegularExpression::escape(name);
    r.Fields = std::make_shared<const TTableFields>(sorted.join(u'|'));
}

// An id the program gives (a kept record's, a doubt's: 8-4-4-4-12 hexadecimal digits). It names what the
// log speaks of and holds nothing of a card or a person: no rule that keeps a card's last four cuts it.
const QRegularExpression& UuidPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![0-9A-Fa-f-])[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}(?![0-9A-Fa-f-])"));
    return re;
}

bool IsUuid(const QString& value)
{
    const QRegularExpressionMatch m = UuidPattern().match(value);
    return m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == value.size();
}

// Whether [start, end) of text lies inside such an id.
bool InsideUuid(const QString& text, qsizetype start, qsizetype end)
{
    auto it = UuidPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (start < m.capturedEnd() && end > m.capturedStart())
            return true;
    }
    return false;
}

// A text "Id" in JSON (also in JSON quoted as a string): the card tables' code. An id the program gives
// stays whole.
QString RedactTextIds(const QString& text)
{
    static const TNamedPatterns id(QStringLiteral("(?<![A-Za-z0-9_-])(id)"));
    const auto mask = [](const QRegularExpressionMatch& m) {
        const int n = m.lastCapturedIndex();
        if (IsUuid(m.captured(n - 1)))
            return m.captured(0);
        return m.captured(1) + Masked(m.captured(n - 1), true) + m.captured(n);
    };
    return ReplaceEach(ReplaceEach(text, id.jsonString, mask), id.quotedJson, mask);
}

// The marks around what a printer prints as a barcode: carets in the ticket printer's language,
// "{!" and "!}" in a terminal's ticket. No blank inside: "x^2 + y^2" is no code.
const QRegularExpression& PrintedCodePattern()
{
    static const QRegularExpression re(
        QStringLiteral("(\\^)([^\\^<>\\s\"\\\\]{1,100})(\\^)|(\\{!)([^!{}\\s\"\\\\]{1,100})(!\\})"));
    return re;
}

QString MaskPrintedCodes(const QString& text)
{
    return ReplaceEach(text, PrintedCodePattern(), [](const QRegularExpressionMatch& m) {
        const int first = m.capturedStart(1) >= 0 ? 1 : 4;
        return m.captured(first) + Masked(m.captured(first + 1), true) + m.captured(first + 2);
    });
}

// An address keeps where it went (scheme, host, port), not what it asked for: a path or query may hold
// a card number, a visitor's id or what was searched. Also with the slashes escaped as JSON may write
// them ("https:\/\/...").
QString CutAddresses(const QString& text)
{
    static const QRegularExpression address(
        QStringLiteral("\\b(https?|wss?|ftp)(:(?:\\\\?/){2})([^/\\\\\\s\"'<>?#]*)((?:[^\\s\"'<>\\\\]|\\\\/)*)"),
        QRegularExpression::CaseInsensitiveOption);
    return ReplaceEach(text, address, [](const QRegularExpressionMatch& m) {
        QString host = m.captured(3);
        host = host.mid(host.lastIndexOf(u'@') + 1);   // no user or password
        const QString rest = m.captured(4);
        const bool more = !rest.isEmpty() && rest != u"/" && rest != u"\\/";
        return m.captured(1) + m.captured(2) + host + (more ? QStringLiteral("/…") : rest);
    });
}

// A payment card's number standing in free text (a terminal's refusal text, a message that quotes it):
// a run of 12 to 19 digits, whole or in groups split by single blanks or dashes, that passes the check
// digit every card number carries. Other long numbers (references, time stamps) mostly fail it and stay
// readable.
QString MaskCardNumbers(const QString& text)
{
    static const QRegularExpression run(QStringLiteral("(?<![0-9A-Za-z])[0-9](?:[ -]?[0-9]){11,18}(?![0-9A-Za-z])"));
    const auto passesCheckDigit = [](const QString& digits) {
        int sum = 0;
        bool twice = false;
        for (qsizetype i = digits.size() - 1; i >= 0; --i) {
            int d = digits[i].digitValue();
            if (twice && (d *= 2) > 9)
                d -= 9;
            sum += d;
            twice = !twice;
        }
        return sum % 10 == 0;
    };
    return ReplaceEach(text, run, [&](const QRegularExpressionMatch& m) {
        QString digits = m.captured(0);
        digits.remove(u' ').remove(u'-');
        if (!passesCheckDigit(digits) || InsideUuid(text, m.capturedStart(), m.capturedEnd()))
            return m.captured(0);
        return Masked(digits, true);
    });
}

// An e-mail address is a person's wherever it stands (in a visitor id, a search text, a form body).
QString MaskMailAddresses(const QString& text)
{
    static const QRegularExpression mail(
        QStringLiteral("(?<![A-Za-z0-9._%+-])[A-Za-z0-9._%+-]+(?:@|%40)[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}"),
        QRegularExpression::CaseInsensitiveOption);
    return ReplaceEach(text, mail, [](const QRegularExpressionMatch&) { return QStringLiteral("***"); });
}

// The text a JSON string stands for, and back. Tolerant of a string cut short.
QString Unquoted(QStringView quoted)
{
    QString out;
    out.reserve(quoted.size());
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        const QChar c = quoted[i];
        if (c != u'\\' || i + 1 >= quoted.size()) {
            if (c != u'\\')
                out += c;
            continue;
        }
        const QChar e = quoted[++i];
        switch (e.unicode()) {
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case 'u': {
            bool ok = false;
            const ushort unit = i + 4 < quoted.size() ? quoted.mid(i + 1, 4).toUShort(&ok, 16) : 0;
            if (ok) {
                out += QChar(unit);
                i += 4;
            }
            break;
        }
        default: out += e; break;
        }
    }
    return out;
}

QString Quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString RedactAt(const QString& text, int depth);

// JSON quoted as a string inside other JSON (an answer that carries JSON as text, an error line inside
// a mail's body, and so on down): every string that holds quoted text is read as the text it stands
// for and redacted as a whole, and written back quoted when anything in it was masked.
QString RedactQuotedTexts(const QString& text, int depth)
{
    if (depth >= 4 || !text.contains(QLatin1String("\\\"")))
        return text;
    QString out;
    qsizetype last = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != u'"')
            continue;
        qsizetype k = i + 1;
        bool holdsQuotes = false;
        while (k < n && text[k] != u'"') {
            if (text[k] == u'\\') {
                holdsQuotes = holdsQuotes || (k + 1 < n && text[k + 1] == u'"');
                k += 2;
            } else {
                ++k;
            }
        }
        k = qMin(k, n);
        if (holdsQuotes) {
            const QString inner = Unquoted(QStringView(text).mid(i + 1, k - i - 1));
            const QString redacted = RedactAt(inner, depth + 1);
            if (redacted != inner) {
                out += QStringView(text).mid(last, i + 1 - last);
                out += Quoted(redacted);
                last = k;
            }
        }
        i = k;
    }
    if (last == 0)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

bool IsPersonalFieldName(const QString& name)
{
    static const QRegularExpression whole(QStringLiteral("^(?:") + kPersonalName + QStringLiteral(")$"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (name.isEmpty())
        return false;
    if (whole.match(name).hasMatch())
        return true;
    TTableFieldRegistry& r = TableFieldRegistry();
    std::lock_guard lock(r.Mutex);
    return r.Personal.contains(name.toLower());
}

void RedactVisitorFields(const MemTable& table)
{
    QStringList names;
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TFieldDef& def = table.FieldDef(i);
        switch (def.Kind) {
        case TFieldKind::String:
        case TFieldKind::Memo:
        case TFieldKind::DateTime:
        case TFieldKind::Date:
        case TFieldKind::Blob:
            names << def.Name;
            break;
        default:
            break;
        }
    }
    AddPersonalNames(names);
}

void RedactCardFields(const MemTable& table)
{
    const int id = table.FieldIndex(QStringLiteral("Id"));
    if (id < 0)
        return;
    const TFieldKind kind = table.FieldDef(id).Kind;
    if (kind != TFieldKind::String && kind != TFieldKind::Memo)
        return;
    TTableFieldRegistry& r = TableFieldRegistry();
    std::lock_guard lock(r.Mutex);
    r.TextIdIsCard = true;
}

QString RedactCodes(const QString& text, const QStringList& codes)
{
    // The codes the text itself marks for printing count too: most of a commit answer's barcodes are
    // handed out by that answer, and may stand in it once more beside their marks (printed as text).
    QStringList all = codes;
    auto printed = PrintedCodePattern().globalMatch(text);
    while (printed.hasNext()) {
        const auto m = printed.next();
        all << m.captured(m.capturedStart(2) >= 0 ? 2 : 5);
    }
    QStringList sorted;
    for (const QString& code : all)
        if (code.size() > 4 && !sorted.contains(code))
            sorted << code;
    // The longer first: a code that another one begins ("DEMO50", "DEMO501") never leaves a piece.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString out = text;
    for (const QString& code : sorted)
        out.replace(code, Masked(code, true));
    return out;
}

namespace {

// The codes noted in play, the most recent last; bounded, so a long session keeps no trail of them.
struct TCodesInPlay
{
    static constexpr int Max = 256;
    std::mutex Mutex;
    QStringList Codes;
};

TCodesInPlay& CodesInPlay()
{
    static TCodesInPlay codes;
    return codes;
}

QString MaskCodesInPlay(const QString& text)
{
    QStringList codes;
    {
        TCodesInPlay& c = CodesInPlay();
        std::lock_guard lock(c.Mutex);
        if (c.Codes.isEmpty())
            return text;
        for (const QString& code : c.Codes)
            if (text.contains(code))
                codes << code;
    }
    return codes.isEmpty() ? text : RedactCodes(text, codes);
}

} // namespace

void NoteCardCodeInPlay(const QString& code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.size() <= 4)
        return;
    TCodesInPlay& c = CodesInPlay();
    std::lock_guard lock(c.Mutex);
    c.Codes.removeAll(trimmed);
    c.Codes.append(trimmed);
    while (c.Codes.size() > TCodesInPlay::Max)
        c.Codes.removeFirst();
}

QString LogTypeName(TLogType type)
{
    switch (type) {
    case TLogType::Debug: return QStringLiteral("DEBUG");
    case TLogType::Info: return QStringLiteral("INFO");
    case TLogType::Warning: return QStringLiteral("WARNING");
    case TLogType::Error: return QStringLiteral("ERROR");
    }
    return QString();
}

QString RedactSecrets(const QString& text)
{
    return RedactAt(text, 0);
}

namespace {

QString RedactAt(const QString& text, int depth)
{
    if (text.isEmpty())
        return text;
    static const TNamedPatterns secrets(kSecretName);
    static const TNamedPatterns cards(kCardName);
    // Every pattern needs its name (or "Bearer") in the text; most lines hold none, and those are
    // passed by one cheap look instead of fourteen expressions.
    const auto holdsAny = [&text](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&text](const char* w) {
            return text.contains(QLatin1String(w), Qt::CaseInsensitive);
        });
    };
    QString out = text;
    if (holdsAny({"^", "{!"}))
        out = MaskPrintedCodes(out);
    if (holdsAny({":/", ":\\/"}))
        out = CutAddresses(out);
    if (holdsAny({"@", "%40"}))
        out = MaskMailAddresses(out);
    out = RedactQuotedTexts(out, depth);
    if (holdsAny({"pw", "passw", "token", "secret", "api", "authorization", "bankaccount", "iban", "bearer"}))
        out = RedactNamed(out, secrets, TMaskKind::Secret);
    if (holdsAny({"card", "wallet", "external", "extra", "code", "pan", "account"}))
        out = RedactNamed(out, cards, TMaskKind::Card);
    if (holdsAny({"name", "mail", "phone", "mobile", "zip", "code", "birth", "dob", "photo", "address", "street",
                  "house", "city", "initials", "holder", "buyer", "shopper", "search", "zoek", "infix", "organi",
                  "memo"})) {
        static const TNamedPatterns personal(kPersonalName);
        out = RedactNamed(out, personal, TMaskKind::Personal);
    }
    std::shared_ptr<const TTableFields> tableFields;
    bool textIdIsCard = false;
    {
        TTableFieldRegistry& r = TableFieldRegistry();
        std::lock_guard lock(r.Mutex);
        tableFields = r.Fields;
        textIdIsCard = r.TextIdIsCard;
    }
    if (tableFields && tableFields->Present.match(out).hasMatch())
        out = RedactNamed(out, tableFields->Personal, TMaskKind::Personal);
    if (textIdIsCard && out.contains(QLatin1String("id"), Qt::CaseInsensitive))
        out = RedactTextIds(out);
    out = RedactBareNames(out);
    out = MaskCardNumbers(out);
    out = MaskCodesInPlay(out);
    return out;
}

} // namespace

TLogWriter::TLogWriter() = default;

void TLogWriter::SetFolder(const QString& folder)
{
    std::lock_guard lock(fMutex);
    fFolder = folder;
}

QString TLogWriter::Folder() const
{
    QString folder;
    {
        std::lock_guard lock(fMutex);
        folder = fFolder;
    }
    // Outside the lock: finding the settings folder may raise a warning, and warnings are logged.
    return folder.isEmpty() ? Utils::GetSettingsPath() : folder;
}

bool TLogWriter::EnsureFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!folder.isEmpty() && (info.isDir() || QDir().mkpath(folder)) && QFileInfo(folder).isWritable())
        return true;
    bool first = false;
    QString problem = QStringLiteral("Er kan niet gelogd worden: de map '%1' kan niet worden aangemaakt of beschreven.")
                          .arg(QDir::toNativeSeparators(folder));
    {
        std::lock_guard lock(fMutex);
        first = fFolderProblem.isEmpty();
        if (first)
            fFolderProblem = problem;
    }
    if (first)
        std::fprintf(stderr, "Tillora: %s\n", problem.toLocal8Bit().constData());
    return false;
}

QString TLogWriter::CheckFolder()
{
    if (EnsureFolder(Folder()))
        return QString();
    return FolderProblem();
}

QString TLogWriter::FolderProblem() const
{
    std::lock_guard lock(fMutex);
    return fFolderProblem;
}

void TLogWriter::SetProgramName(const QString& name)
{
    std::lock_guard lock(fMutex);
    fProgramName = name;
}

QString TLogWriter::ProgramName() const
{
    std::lock_guard lock(fMutex);
    return ProgramNameLocked();
}

QString TLogWriter::ProgramNameLocked() const
{
    if (!fProgramName.isEmpty())
        return fProgramName;
    if (QCoreApplication::instance()) {
        const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        if (!base.isEmpty())
            return base;
    }
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Tillora") : name;
}

void TLogWriter::SetMaxFileSize(qint64 bytes)
{
    std::lock_guard lock(fMutex);
    fMaxFileSize = bytes > 0 ? bytes : DefaultMaxFileSizeKB * 1024;
}

void TLogWriter::SetMaxBackupFileCount(int count)
{
    std::lock_guard lock(fMutex);
    fMaxBackupFileCount = count > 0 ? count : 1;
}

namespace {
// "<program>.<nn>.<tag>.log"; the program logs without a tag, and its files are then "<program>.<nn>.log".
// Earlier versions wrote the missing tag as an empty part ("<program>.<nn>..log").
QString LogFileName(const QString& program, int fileNumber, const QString& tag, bool olderName = false)
{
    const QString number = QStringLiteral("%1").arg(fileNumber, 2, 10, QLatin1Char('0'));
    if (tag.isEmpty() && !olderName)
        return program + u'.' + number + QStringLiteral(".log");
    return program + u'.' + number + u'.' + tag + QStringLiteral(".log");
}
} // namespace

QString TLogWriter::FileName(int fileNumber, const QString& tag) const
{
    std::lock_guard lock(fMutex);
    return LogFileName(ProgramNameLocked(), fileNumber, tag);
}

QString TLogWriter::FilePathLocked(const QString& folder, int fileNumber, const QString& tag) const
{
    return QDir(folder).filePath(LogFileName(ProgramNameLocked(), fileNumber, tag));
}

void TLogWriter::AdoptOlderNamesLocked(const QString& folder)
{
    // Once per folder: the files an earlier version wrote under the older name take the name of their
    // number, so the log goes on in the same file and the renewal keeps counting them. A file already
    // under the new name is left as it is.
    if (fAdoptedFolders.contains(folder))
        return;
    fAdoptedFolders.insert(folder);
    const QString program = ProgramNameLocked();
    for (int i = 0; i <= fMaxBackupFileCount; ++i) {
        const QString older = QDir(folder).filePath(LogFileName(program, i, QString(), true));
        const QString now = FilePathLocked(folder, i, QString());
        if (QFileInfo(older).isFile() && !QFileInfo::exists(now))
            QFile::rename(older, now);
    }
}

QString TLogWriter::FormatLine(const QDateTime& timeStamp, qint64 threadId, TLogType type,
                               const QString& message, const QString& tag)
{
    return QStringLiteral("%1 [TID %2][%3] %4 [%5]")
        .arg(timeStamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz")),
             QString::number(threadId).leftJustified(8, QLatin1Char(' ')),
             LogTypeName(type).leftJustified(10, QLatin1Char(' ')), message, tag);
}

namespace {
// Set while this thread is inside Log: a warning raised there (Qt's message handler logs warnings)
// would come back into Log; such a line is dropped rather than waiting on the writer's own lock.
thread_local bool tInLog = false;
} // namespace

void TLogWriter::Log(const QString& message, TLogType type, const QString& tag)
{
    if (tInLog)
        return;
    tInLog = true;
    struct TLeave { ~TLeave() { tInLog = false; } } leave;

    // Tags become part of a file name: keep them to plain characters.
    QString safeTag = tag;
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    safeTag.replace(unsafe, QStringLiteral("_"));
    const QString line =
        FormatLine(TClock::Now(), CurrentThreadNumber(), type, RedactSecrets(message), safeTag);

    // Nothing that can log runs under the lock: the folder is found and made before taking it.
    const QString folder = Folder();
    if (!EnsureFolder(folder))
        return;
    std::lock_guard lock(fMutex);
    if (safeTag.isEmpty())
        AdoptOlderNamesLocked(folder);
    const QString path = FilePathLocked(folder, 0, safeTag);
    qint64 size = 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return;
        MakePrivateLocked(folder, path, file);
        file.write(line.toUtf8());
        file.write("\n");
        file.flush();
        size = file.size();
    }
    if (size >= fMaxFileSize)
        RenewLocked(folder, safeTag);
}

void TLogWriter::MakePrivateLocked(const QString& folder, const QString& path, QFile& file)
{
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Once per folder: what an earlier run or version left there, readable to every user of the machine.
    if (!fPrivateFolders.contains(folder)) {
        fPrivateFolders.insert(folder);
        const QDir dir(folder);
        const QString program = ProgramNameLocked();
        for (const QFileInfo& f : dir.entryInfoList({program + QStringLiteral(".*.log")}, QDir::Files | QDir::Hidden))
            if (!f.isSymLink())
                QFile::setPermissions(f.absoluteFilePath(), ownerOnly);
    }
    // A file made now is made so; one that was there before is made so once.
    if (!fPrivatePaths.contains(path)) {
        file.setPermissions(ownerOnly);
        fPrivatePaths.insert(path);
    }
}

void TLogWriter::RenewLocked(const QString& folder, const QString& tag)
{
    // The oldest file goes; the others move up one number; the full file becomes number 1.
    QFile::remove(FilePathLocked(folder, fMaxBackupFileCount, tag));
    for (int i = fMaxBackupFileCount - 1; i >= 1; --i) {
        const QString from = FilePathLocked(folder, i, tag);
        if (QFile::exists(from))
            QFile::rename(from, FilePathLocked(folder, i + 1, tag));
    }
    QFile::rename(FilePathLocked(folder, 0, tag), FilePathLocked(folder, 1, tag));
}

TLogWriter& WriteToLog()
{
    static TLogWriter writer;
    return writer;
}
