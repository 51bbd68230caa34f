// JSON exchange of the memory tables: the fill from a back-end answer (simdjson's On-Demand reader, straight
// into typed fields, each number read from its own text so money stays exact) and the writers.
#include "core/CurlTransport.h"
#include "core/JsonWriter.h"
#include "core/Logging.h"
#include "core/MemTablePrivate.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <climits>
#include <cstring>
#include <memory>
#include <simdjson.h>
#include <string>
#include <unordered_map>

using namespace MemTableDetail;
namespace od = simdjson::ondemand;

// The transport leaves at least the reader's padding free behind every answer body, which lets
// TPadded read such an answer in place without copying it.
static_assert(TCurlTransport::kBodySpare >= qsizetype(simdjson::SIMDJSON_PADDING),
              "an answer must arrive with the room the JSON reader reads ahead into");

namespace {

// Kinds for fields made from the answer itself, widened over every row so no value is cut.
// Numbers: whole numbers within 32 bits, whole numbers within the money range, larger whole numbers,
// decimals that money holds exactly (to four places) and other numbers.
enum class TAuto { None, Bool, Int32, Int64, Int64Big, Money, Float, String, Json };

// This depends on the enum order: Int32, Int64, Int64Big, Money and Float must stay next to each
// other and run from narrowest to widest, or both this test and Widen go wrong.
bool IsNumeric(TAuto k) { return k >= TAuto::Int32 && k <= TAuto::Float; }

// Merges the kind seen so far for a field with the kind of one more value. None stands for no
// value yet (a null gives None), so the other side wins. Two numbers give the later one in the
// enum order: Int32 with Money gives Money, and Int64 with Float gives Float. Mixing a number with
// anything that is not a number, or Bool with String, gives String.
TAuto Widen(TAuto a, TAuto b)
{
    if (a == TAuto::None) return b;
    if (b == TAuto::None || a == b) return a;
    if (IsNumeric(a) && IsNumeric(b)) {
        const TAuto hi = std::max(a, b), lo = std::min(a, b);
        // Neither kind holds both values. 10000000000000000 is too large for money, and 12.5 is
        // not a whole number, so the field falls back to Float.
        if (hi == TAuto::Money && lo == TAuto::Int64Big) return TAuto::Float;
        return hi;
    }
    return TAuto::String;
}

// A value's raw token can end with the whitespace before the next character of the document. Only
// the end is trimmed, because the token starts at the value's first byte.
std::string_view TrimToken(std::string_view t)
{
    while (!t.empty() && (t.back() == ' ' || t.back() == '\n' || t.back() == '\r' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The number grammar of JSON: -?(0|[1-9]d*)(.d+)?([eE][+-]?d+)?
bool IsJsonNumber(std::string_view t)
{
    // The number is walked by hand so that forms outside the JSON grammar are refused. "01" stops
    // after the 0, with i = 1 of n = 2, and fails the final check. "-.5" fails the first digit
    // test. "1." and "1e" fail because no digit follows.
    size_t i = 0;
    const size_t n = t.size();
    if (i < n && t[i] == '-') ++i;
    if (i >= n || !IsAsciiDigit(t[i])) return false;
    if (t[i] == '0') ++i;
    else while (i < n && IsAsciiDigit(t[i])) ++i;
    if (i < n && t[i] == '.') {
        ++i;
        if (i >= n || !IsAsciiDigit(t[i])) return false;
        while (i < n && IsAsciiDigit(t[i])) ++i;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (i >= n || !IsAsciiDigit(t[i])) return false;
        while (i < n && IsAsciiDigit(t[i])) ++i;
    }
    return i == n;
}

// Expects a token that has already passed IsJsonNumber. "1e3" counts as not whole here even though
// its value is 1000; FromNumber handles it through the double path.
bool IsIntegralToken(std::string_view t)
{
    for (char c : t)
        if (c == '.' || c == 'e' || c == 'E') return false;
    return true;
}

QString FromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Short form of a value for an error text.
QString Shown(std::string_view raw)
{
    QString s = FromUtf8(TrimToken(raw));
    if (s.size() > 60) s = s.left(57) + QStringLiteral("...");
    return s;
}

// The same for a text that reaches a log line or a mail: a personal field's value stays out whole.
QString ShownInError(const QString& field, std::string_view raw)
{
    return IsPersonalFieldName(field) ? QStringLiteral("***") : Shown(raw);
}

// Input with the padding the reader needs behind the last byte: the caller's buffer when it has room
// (the transport leaves it behind every answer), else a copy in a buffer kept per thread.
struct TPadded
{
    const char* Data = nullptr;
    size_t Size = 0;
    size_t Capacity = 0;

    // When enough room follows the bytes, Data points into the caller's QByteArray, so that array
    // must outlive every reader that uses this input. Otherwise Data points into the per-thread
    // buffer, which stays valid only until the next copy on the same thread or until
    // ReleaseBuffers runs.
    explicit TPadded(const QByteArray& json)
    {
        Size = size_t(json.size());
        // The room behind the last byte, not the capacity: bytes taken off the front leave theirs unused.
        // data_ptr() only hands out the pointer; nothing is changed.
        const qsizetype spare = const_cast<QByteArray&>(json).data_ptr().freeSpaceAtEnd();
        if (spare >= qsizetype(simdjson::SIMDJSON_PADDING)) {
            Data = json.constData();
            Capacity = Size + size_t(spare);
            return;
        }
        // The per-thread buffer only grows here. Example: with 1000 bytes held and 1200 needed, it
        // becomes max(1200, 1500) = 1500. With 2000 needed, it becomes 2000.
        std::unique_ptr<char[]>& buffer = Buffer();
        size_t& bufferSize = BufferSize();
        const size_t need = Size + simdjson::SIMDJSON_PADDING;
        if (bufferSize < need) {
            bufferSize = std::max(need, bufferSize * 3 / 2);
            buffer.reset(new char[bufferSize]);
        }
        if (Size) std::memcpy(buffer.get(), json.constData(), Size);
        // The padding is zeroed so that the reader's read-ahead past the last byte sees defined
        // bytes.
        std::memset(buffer.get() + Size, 0, simdjson::SIMDJSON_PADDING);
        Data = buffer.get();
        // The whole buffer is reported as capacity; it is at least Size plus the padding.
        Capacity = bufferSize;
    }

    static std::unique_ptr<char[]>& Buffer()
    {
        thread_local std::unique_ptr<char[]> buffer;
        return buffer;
    }
    static size_t& BufferSize()
    {
        thread_local size_t size = 0;
        return size;
    }
};

// One reader per thread, kept between fills so its buffers are reused.
od::parser& Parser()
{
    // A simdjson document is tied to the parser that made it and is valid only until that parser
    // iterates again. A fill must therefore finish with its document before another fill starts on
    // the same thread.
    thread_local od::parser parser;
    return parser;
}

// Assigning a fresh parser drops the old parser's allocations. The copy buffer is freed and its
// size reset, so the next copy allocates again.
void ReleaseBuffers()
{
    Parser() = od::parser();
    TPadded::Buffer().reset();
    TPadded::BufferSize() = 0;
}

// After a large answer the reader's buffers stay sized for the next one (large answers come in runs:
// a list refreshed, the next page) and are given back once no large answer has come for a while.
void KeepLargeBuffersForAWhile(size_t inputSize)
{
    // The limit is 32 << 20 = 33,554,432 bytes. Smaller answers leave the buffers as they are and
    // do not restart the timer.
    constexpr size_t kSmall = size_t(32) << 20;
    if (inputSize <= kSmall) return;
    QCoreApplication* app = QCoreApplication::instance();
    // The timer lives on the application's thread, and the buffers are per thread. A fill on any
    // other thread, or one with no application object, gives its own buffers back at once.
    if (!app || QThread::currentThread() != app->thread()) {
        ReleaseBuffers();
        return;
    }
    // QPointer lets the timer be made again if it was deleted along with the application object
    // that owns it.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(app);
        timer->setSingleShot(true);
        timer->setInterval(30000);
        QObject::connect(timer, &QTimer::timeout, [] { ReleaseBuffers(); });
    }
    // start() restarts the single shot, so each large answer pushes the release back. The main
    // thread's buffers are freed 30 seconds after the last large answer.
    timer->start();
}

// Walks an answer to its root element and hands every object found there to a handler; validates the
// whole document on the way (values nobody reads are checked too), so a damaged answer fills nothing.
class TJsonWalk
{
public:
    static constexpr int kMaxDepth = 512;   // deeper nesting is refused, never followed on the stack

    // Only references are kept: the input and the path must outlive the walk.
    TJsonWalk(const TPadded& input, const QStringList& path) : fInput(input), fPath(path) {}

    QString Error;   // set when the document is no valid JSON

    // onObject(od::object&, int rowIndex) -> bool (false stops the walk).
    template <typename F>
    bool Run(F&& onObject)
    {
        od::parser& parser = Parser();
        od::document doc;
        fDoc = nullptr;
        // fDoc is cleared first, so a failure here is reported without a position. The capacity
        // passed must cover Size plus the padding, which TPadded guarantees.
        if (auto e = parser.iterate(fInput.Data, fInput.Size, fInput.Capacity).get(doc)) return Fail(e);
        fDoc = &doc;
        fRow = 0;
        od::json_type type;
        if (auto e = doc.type().get(type)) return Fail(e);
        bool ok = true;
        if (type == od::json_type::object || type == od::json_type::array) {
            od::value root;
            if (auto e = doc.get_value().get(root)) return Fail(e);
            ok = Walk(root, 0, onObject);
        } else {
            // A valid scalar root has no objects, so it gives zero rows and still succeeds. An
            // example is the "null" that LoadFromJsonValue sends for a scalar.
            ok = CheckScalarDocument(doc);
        }
        if (!ok) return false;
        const char* at = nullptr;
        // After the root value the reader must stand past the end. Anything else means text
        // follows the value, as in "[1] [2]", which is refused.
        if (doc.current_location().get(at) != simdjson::OUT_OF_BOUNDS) return Fail(simdjson::TRAILING_CONTENT);
        return true;
    }

private:
    // Only the first error is kept, because later failures are usually follow-ups of it. The
    // position is the byte offset from the start of the input. Returning false lets callers write
    // "return Fail(e)".
    bool Fail(simdjson::error_code e)
    {
        if (Error.isEmpty()) {
            qlonglong pos = -1;
            const char* at = nullptr;
            if (fDoc && fDoc->current_location().get(at) == simdjson::SUCCESS && at)
                pos = qlonglong(at - fInput.Data);
            Error = pos >= 0 ? QStringLiteral("Ongeldige JSON op positie %1: %2").arg(pos).arg(QString::fromUtf8(simdjson::error_message(e)))
                             : QStringLiteral("Ongeldige JSON: %1").arg(QString::fromUtf8(simdjson::error_message(e)));
        }
        return false;
    }

    // Each value is read as its type so that the reader validates it. A token that starts like
    // null but is not exactly null makes is_null answer false, which becomes N_ATOM_ERROR.
    bool CheckScalarDocument(od::document& doc)
    {
        od::json_type type;
        if (auto e = doc.type().get(type)) return Fail(e);
        switch (type) {
        case od::json_type::string: { std::string_view s; if (auto e = doc.get_string().get(s)) return Fail(e); return true; }
        case od::json_type::boolean: { bool b; if (auto e = doc.get_bool().get(b)) return Fail(e); return true; }
        case od::json_type::null: { bool n = false; if (auto e = doc.is_null().get(n)) return Fail(e); return n || Fail(simdjson::N_ATOM_ERROR); }
        case od::json_type::number: { double d; if (auto e = doc.get_double().get(d)) return Fail(e); return true; }
        default: return Fail(simdjson::TAPE_ERROR);
        }
    }

    template <typename F>
    bool Walk(od::value& v, int seg, F& onObject)
    {
        // seg counts the path segments already matched. Once all of them are matched, this value
        // is the root element.
        if (seg == fPath.size()) return ReadRoot(v, onObject);
        od::json_type type;
        if (auto e = v.type().get(type)) return Fail(e);
        // When the path meets a value that is not an object, the root element is not there. The
        // value is only checked, and the walk succeeds with no rows. Example: with the path
        // data.items and the answer {"data":[1]}, the array is checked and no rows are made.
        if (type != od::json_type::object) return Check(v);
        od::object obj;
        if (auto e = v.get_object().get(obj)) return Fail(e);
        // Only the first member that matches the segment, ignoring case, is followed. Later
        // duplicates and all other members are checked, so the whole document is still validated.
        bool found = false;
        for (auto f : obj) {
            od::field field;
            if (auto e = std::move(f).get(field)) return Fail(e);
            std::string_view key;
            if (auto e = field.unescaped_key().get(key)) return Fail(e);
            if (!found && FromUtf8(key).compare(fPath[seg], Qt::CaseInsensitive) == 0) {
                found = true;
                if (!Walk(field.value(), seg + 1, onObject)) return false;
            } else if (!Check(field.value())) {
                return false;
            }
        }
        return true;
    }

    template <typename F>
    bool ReadRoot(od::value& v, F& onObject)
    {
        // An object root gives one row. In an array, each object element gives a row, and other
        // elements are only checked. Any other value gives no rows.
        od::json_type type;
        if (auto e = v.type().get(type)) return Fail(e);
        if (type == od::json_type::object) {
            od::object obj;
            if (auto e = v.get_object().get(obj)) return Fail(e);
            return Object(obj, onObject);
        }
        if (type != od::json_type::array) return Check(v);
        od::array arr;
        if (auto e = v.get_array().get(arr)) return Fail(e);
        for (auto item : arr) {
            od::value el;
            if (auto e = std::move(item).get(el)) return Fail(e);
            if (auto e = el.type().get(type)) return Fail(e);
            if (type == od::json_type::object) {
                od::object obj;
                if (auto e = el.get_object().get(obj)) return Fail(e);
                if (!Object(obj, onObject)) return false;
            } else if (!Check(el)) {
                return false;
            }
        }
        return true;
    }

    template <typename F>
    bool Object(od::object& obj, F& onObject)
    {
        // The row index counts objects across the whole walk, starting at 0 in Run. The handler
        // sets e for a JSON error. It leaves e at SUCCESS when it refuses a value with its own
        // message, so that message is not replaced by a JSON error.
        simdjson::error_code e = simdjson::SUCCESS;
        if (!onObject(obj, fRow++, e)) {
            if (e != simdjson::SUCCESS) return Fail(e);
            return false;   // the handler refused a value and keeps its own reason
        }
        return true;
    }

public:
    // Reads a value nobody takes, so that the whole document is checked.
    bool Check(od::value& v, int depth = 0)
    {
        // depth counts levels below the value first passed in. Only this method recurses without
        // bound on the document's shape, so the limit keeps deep nesting off the stack.
        if (depth > kMaxDepth) return Fail(simdjson::DEPTH_ERROR);
        od::json_type type;
        if (auto e = v.type().get(type)) return Fail(e);
        switch (type) {
        case od::json_type::object: {
            od::object obj;
            if (auto e = v.get_object().get(obj)) return Fail(e);
            for (auto f : obj) {
                od::field field;
                if (auto e = std::move(f).get(field)) return Fail(e);
                std::string_view key;
                // The key is unescaped even though it is not used, so a key with a bad escape is
                // caught.
                if (auto e = field.unescaped_key().get(key)) return Fail(e);
                if (!Check(field.value(), depth + 1)) return false;
            }
            return true;
        }
        case od::json_type::array: {
            od::array arr;
            if (auto e = v.get_array().get(arr)) return Fail(e);
            for (auto item : arr) {
                od::value el;
                if (auto e = std::move(item).get(el)) return Fail(e);
                if (!Check(el, depth + 1)) return false;
            }
            return true;
        }
        case od::json_type::string: { std::string_view s; if (auto e = v.get_string().get(s)) return Fail(e); return true; }
        case od::json_type::boolean: { bool b; if (auto e = v.get_bool().get(b)) return Fail(e); return true; }
        case od::json_type::null: { bool n = false; if (auto e = v.is_null().get(n)) return Fail(e); return n || Fail(simdjson::N_ATOM_ERROR); }
        case od::json_type::number: {
            // The grammar check on the raw text comes first. Reading the number as a double then
            // accepts whole numbers that do not fit in 64 bits.
            if (!IsJsonNumber(TrimToken(v.raw_json_token()))) return Fail(simdjson::NUMBER_ERROR);
            double d;
            if (auto e = v.get_double().get(d)) return Fail(e);
            return true;
        }
        }
        return Fail(simdjson::TAPE_ERROR);
    }

    // Where the reader stands: the next token after the value just read.
    const char* Location()
    {
        // The pointer points into the input. The reader uses it to cut out an object's or array's
        // JSON text, and the fill uses it to measure how many bytes a row takes.
        const char* at = nullptr;
        return fDoc && fDoc->current_location().get(at) == simdjson::SUCCESS ? at : nullptr;
    }

private:
    const TPadded& fInput;
    const QStringList& fPath;
    // This points at the document local to Run, so it is valid only during Run.
    od::document* fDoc = nullptr;
    int fRow = 0;
};

// A member's key as it stands in the answer (without the quotes), when it has no escapes.
bool PlainKey(od::raw_json_string key, std::string_view& out)
{
    // raw() points just past the key's opening quote in the input. The closing quote is present
    // because the reader has already found this key. A backslash means the raw bytes differ from
    // the unescaped key, so the key is not used for raw comparison.
    const char* s = key.raw();
    const char* p = s;
    while (*p != '"') {
        if (*p == '\\') return false;
        ++p;
    }
    out = std::string_view(s, size_t(p - s));
    return true;
}

// ASCII keys are lowered byte by byte. Keys with other bytes go through Qt's Unicode lowering.
// Lookups compare the result with keys made by LowerFieldName, so both must lower the same way for
// a member to find its field.
QByteArray LowerKey(std::string_view key)
{
    bool ascii = true;
    for (char c : key) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) return FromUtf8(key).toLower().toUtf8();
    QByteArray k(key.data(), qsizetype(key.size()));
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return k;
}

// Converts one answer value into the stored form of its field; false (with the reason) when it does not fit.
class TValueReader
{
public:
    explicit TValueReader(TJsonWalk& walk) : fWalk(walk) {}
    QString Why;
    std::string_view Raw;   // the value's text, for the error

    // There are two ways to fail. err is set for invalid JSON, which stops the fill. Otherwise err
    // stays SUCCESS and Why is set, meaning the value is valid JSON but does not fit the field's
    // kind.
    bool Read(od::value& v, TFieldKind kind, QVariant& out, simdjson::error_code& err)
    {
        od::json_type type;
        if ((err = v.type().get(type))) return false;
        // Raw is taken before the value is consumed, so it is the value's own text and can be used
        // in a message.
        Raw = v.raw_json_token();
        switch (type) {
        case od::json_type::null: {
            bool n = false;
            if ((err = v.is_null().get(n))) return false;
            if (!n) { err = simdjson::N_ATOM_ERROR; return false; }
            // Null fits any field kind and is stored as an empty QVariant.
            out = QVariant();
            return true;
        }
        case od::json_type::boolean: {
            bool b = false;
            if ((err = v.get_bool().get(b))) return false;
            return FromBool(b, kind, out);
        }
        case od::json_type::number: {
            const std::string_view t = TrimToken(Raw);
            // A number that breaks the grammar counts as invalid JSON, not as a refusal.
            if (!IsJsonNumber(t)) { err = simdjson::NUMBER_ERROR; return false; }
            return FromNumber(v, t, kind, out, err);
        }
        case od::json_type::string: {
            std::string_view s;
            if ((err = v.get_string().get(s))) return false;
            return FromString(s, kind, out);
        }
        case od::json_type::object:
        case od::json_type::array: {
            if (kind != TFieldKind::String && kind != TFieldKind::Memo) {
                // Read through, so a fill that goes on past it stands after it.
                if (!fWalk.Check(v)) { err = simdjson::TAPE_ERROR; return false; }
                return Refuse(QStringLiteral("een lijst of object past niet in een veld van deze soort"));
            }
            // Its JSON text, after every value inside it has been checked.
            const char* start = Raw.data();
            if (!fWalk.Check(v)) { err = simdjson::TAPE_ERROR; return false; }
            const char* end = fWalk.Location();
            if (!end || end < start) { err = simdjson::TAPE_ERROR; return false; }
            Raw = TrimToken(std::string_view(start, size_t(end - start)));
            out = FromUtf8(Raw);
            return true;
        }
        }
        err = simdjson::TAPE_ERROR;
        return false;
    }

    // A JSON string (unescaped) into a text field's slot: ASCII straight into the arena.
    bool Text(std::string_view s, TRowData& data, int row, int field)
    {
        // ASCII strings from 1 to kMaxLength bytes are widened straight into space reserved in the
        // arena. At the first byte of 0x80 or above, the reservation is abandoned and the string
        // goes through UTF-8 decoding. Example: "Café" copies C, a and f, then stops at 0xC3. Each
        // Reserve ends in exactly one Commit or Abandon. Text fits any string, so this returns
        // true.
        const qsizetype n = qsizetype(s.size());
        if (n > 0 && n <= TTextArena::kMaxLength) {
            char16_t* to = data.Texts.Reserve(n);
            qsizetype i = 0;
            for (; i < n; ++i) {
                const unsigned char c = static_cast<unsigned char>(s[size_t(i)]);
                if (c >= 0x80) break;
                to[i] = char16_t(c);
            }
            if (i == n) {
                data.SetSlot(row, field, TSlot::Text, data.Texts.Commit(n));
                return true;
            }
            data.Texts.Abandon();
        }
        data.SetText(row, field, FromUtf8(s));
        return true;
    }

    // A JSON string into a date or date-time field's slot: a local clock on an ordinary day as its
    // clock, anything else through QDateTime.
    bool Date(std::string_view s, TFieldKind kind, TRowData& data, int row, int field)
    {
        qint64 day = 0;
        int ms = 0;
        // When ParseIsoClock reads the text into a day number and milliseconds, and CleanLocalDay
        // accepts that day, the slot holds the day itself (Date) or ClockPayload(day, ms)
        // (date-time) and no QDateTime is made. Any other text goes to FromString, which may
        // refuse it.
        if (ParseIsoClock(s.data(), qsizetype(s.size()), day, ms) && CleanLocalDay(day)) {
            if (kind == TFieldKind::Date) data.SetSlot(row, field, TSlot::Date, quint64(day));
            else data.SetSlot(row, field, TSlot::LocalDateTime, quint64(ClockPayload(day, ms)));
            return true;
        }
        QVariant value;
        if (!FromString(s, kind, value)) return false;
        data.Set(row, field, value);
        return true;
    }

private:
    bool Refuse(const QString& why)
    {
        Why = why;
        return false;
    }

    // Text fields get the words true and false, and integer kinds get 1 or 0. Float, Currency,
    // date and Blob fields refuse a boolean.
    bool FromBool(bool b, TFieldKind kind, QVariant& out)
    {
        switch (kind) {
        case TFieldKind::String: case TFieldKind::Memo: out = b ? QStringLiteral("true") : QStringLiteral("false"); return true;
        case TFieldKind::Boolean: out = b; return true;
        case TFieldKind::Integer: out = int(b); return true;
        case TFieldKind::Int64: out = qlonglong(b); return true;
        case TFieldKind::UInt32: out = uint(b); return true;
        default: return Refuse(QStringLiteral("een waar/onwaar past niet in een veld van deze soort"));
        }
    }

    // Example: 3000000000 is refused by Integer but fits UInt32 (at most 4294967295). -1 is
    // refused by UInt32. For Boolean, any value other than 0 is true.
    bool WholeInRange(qint64 i, TFieldKind kind, QVariant& out)
    {
        switch (kind) {
        case TFieldKind::Integer:
            if (i < INT_MIN || i > INT_MAX) return Refuse(QStringLiteral("het getal is te groot voor een geheel getal (32 bits)"));
            out = int(i);
            return true;
        case TFieldKind::UInt32:
            if (i < 0 || i > qint64(UINT_MAX)) return Refuse(QStringLiteral("het getal past niet in een positief geheel getal (32 bits)"));
            out = uint(i);
            return true;
        case TFieldKind::Int64: out = qlonglong(i); return true;
        case TFieldKind::Boolean: out = i != 0; return true;
        default: return false;
        }
    }

    bool FromNumber(od::value& v, std::string_view t, TFieldKind kind, QVariant& out, simdjson::error_code& err)
    {
        switch (kind) {
        case TFieldKind::Integer: case TFieldKind::Int64: case TFieldKind::UInt32: case TFieldKind::Boolean: {
            // Tokens with a fraction or an exponent, such as 2.0 or 1e3, are read as a double and
            // accepted only when whole: 1e3 gives 1000, and 2.5 is refused.
            if (!IsIntegralToken(t)) {
                double d = 0;
                if ((err = v.get_double().get(d))) return false;
                // The range first: casting a double past it to an integer is undefined.
                if (!(d <= 9.2e18 && d >= -9.2e18) || d != double(qint64(d))) return Refuse(QStringLiteral("geen geheel getal"));
                return WholeInRange(qint64(d), kind, out);
            }
            int64_t i = 0;
            // A whole number past 64 bits, such as 9223372036854775808, is refused with a reason
            // instead of being treated as invalid JSON.
            const auto e = v.get_int64().get(i);
            if (e == simdjson::NUMBER_OUT_OF_RANGE || e == simdjson::INCORRECT_TYPE) return Refuse(QStringLiteral("het getal is te groot"));
            if ((err = e)) return false;
            return WholeInRange(i, kind, out);
        }
        case TFieldKind::Float: {
            double d = 0;
            if ((err = v.get_double().get(d))) return false;
            out = d;
            return true;
        }
        case TFieldKind::Currency: {
            // The amount is made from the token's text, not from a double, so decimal digits are
            // never rounded through binary.
            const auto c = Currency::FromJsonNumberText(t);
            if (!c) return Refuse(QStringLiteral("het bedrag valt buiten het bereik van een geldbedrag"));
            out = QVariant::fromValue(*c);
            return true;
        }
        case TFieldKind::String: case TFieldKind::Memo:
            // Text fields keep the number exactly as written, so 1.50 stays "1.50". Latin-1 is
            // enough because the grammar allows only ASCII.
            out = QString::fromLatin1(t.data(), qsizetype(t.size()));
            return true;
        default:
            return Refuse(QStringLiteral("een getal past niet in een veld van deze soort"));
        }
    }

    bool FromString(std::string_view s, TFieldKind kind, QVariant& out)
    {
        switch (kind) {
        case TFieldKind::String: case TFieldKind::Memo: out = FromUtf8(s); return true;
        case TFieldKind::DateTime: case TFieldKind::Date: {
            bool handled = false;
            // Text that ParseIsoText does not handle is trimmed. Blank text becomes null; other
            // text goes to ParseDateTime. An invalid result is refused. Date fields keep only the
            // date part.
            QDateTime dt = ParseIsoText(s.data(), qsizetype(s.size()), &handled);
            if (!handled) {
                const QString text = FromUtf8(s).trimmed();
                if (text.isEmpty()) { out = QVariant(); return true; }
                dt = ParseDateTime(text);
            }
            if (!dt.isValid()) return Refuse(QStringLiteral("geen datum en tijd"));
            out = kind == TFieldKind::Date ? QVariant(dt.date()) : QVariant(dt);
            return true;
        }
        case TFieldKind::Currency: {
            if (IsBlankText(s)) { out = QVariant(); return true; }
            // A blank string becomes null. Any other string is parsed with '.' as the decimal
            // separator.
            const auto c = Currency::Parse(s, '.');
            if (!c) return Refuse(QStringLiteral("geen bedrag"));
            out = QVariant::fromValue(*c);
            return true;
        }
        case TFieldKind::Blob:
            // QByteArray::fromBase64 in its default mode skips characters that are not base64, so
            // this kind never refuses a value.
            out = QByteArray::fromBase64(QByteArray(s.data(), qsizetype(s.size())));
            return true;
        case TFieldKind::Integer: case TFieldKind::Int64: case TFieldKind::UInt32: {
            if (IsBlankText(s)) { out = QVariant(); return true; }
            bool ok = false;
            // Example: " 42 " gives 42, while "4.2" and "abc" are refused as not whole.
            const qint64 i = FromUtf8(s).trimmed().toLongLong(&ok);
            if (!ok) return Refuse(QStringLiteral("geen geheel getal"));
            return WholeInRange(i, kind, out);
        }
        case TFieldKind::Float: {
            if (IsBlankText(s)) { out = QVariant(); return true; }
            bool ok = false;
            const double d = FromUtf8(s).trimmed().toDouble(&ok);
            if (!ok) return Refuse(QStringLiteral("geen getal"));
            out = d;
            return true;
        }
        case TFieldKind::Boolean: {
            // A null result from Coerce is treated as text that is not a boolean.
            const QVariant b = Coerce(FromUtf8(s), kind);
            if (b.isNull()) return Refuse(QStringLiteral("geen waar/onwaar"));
            out = b;
            return true;
        }
        }
        return false;
    }

    TJsonWalk& fWalk;

    // An empty string also counts as blank.
    static bool IsBlankText(std::string_view s)
    {
        for (char c : s)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
        return true;
    }
};

} // namespace

QString TUnreadableValue::Text() const
{
    // Rows are counted from 0 in storage and shown counting from 1.
    return QStringLiteral("veld %1, rij %2: %3 (%4)").arg(Field).arg(Row + 1).arg(Raw, Why);
}

bool MemTable::HasUnreadableValues() const
{
    return !d->S->Unreadable.isEmpty();
}

// Unreadable is keyed by row id, so a mark follows its row through sorting and filtering. The view
// row is mapped to its store row and then to that row's id. An empty result means the cell has no
// mark.
QString MemTable::UnreadableValueAt(int viewRow, int fieldIndex) const
{
    if (d->S->Unreadable.isEmpty())
        return {};
    d->EnsureView();
    if (viewRow < 0 || viewRow >= int(d->View.size()))
        return {};
    const int storeRow = d->View[size_t(viewRow)];
    const auto row = d->S->Unreadable.constFind(d->S->Data.Ids[size_t(storeRow)]);
    if (row == d->S->Unreadable.constEnd() || !row->contains(fieldIndex))
        return {};
    // A value put in since (an edit) is read.
    if (!d->S->Data.Get(storeRow, fieldIndex).isNull())
        return {};
    return row->value(fieldIndex);
}

bool MemTable::LoadFromJson(const QByteArray& json, const QString& rootElement, QString* error,
                            QList<TUnreadableValue>* unreadable)
{
    // input must outlive the walk and the reader, which read straight from it. It lives until the
    // function returns.
    const TPadded input(json);
    // The destructor runs on every return, failures included. Locals declared later are gone by
    // then, so the reader's buffers are no longer in use when they may be freed.
    struct TRelease { size_t Size; ~TRelease() { KeepLargeBuffersForAWhile(Size); } } release{input.Size};
    // Example: "data.items" gives ["data", "items"], and "a..b" gives ["a", "b"]. An empty
    // rootElement makes the whole document the root element.
    const QStringList path = rootElement.split(u'.', Qt::SkipEmptyParts);
    TJsonWalk walk(input, path);
    QString refused;
    const QString tableName = objectName().isEmpty() ? QStringLiteral("(zonder naam)") : objectName();
    // A refusal message takes priority over the walk's JSON error when failed() reports.
    auto refuse = [&](const QString& field, int row, const TValueReader& reader) {
        refused = QStringLiteral("Tabel %1, veld %2, rij %3: %4 past niet (%5)")
                      .arg(tableName, field).arg(row + 1).arg(ShownInError(field, reader.Raw), reader.Why);
    };
    // error may be null; the load then fails without a message.
    auto failed = [&] {
        if (error) *error = refused.isEmpty() ? walk.Error : refused;
        return false;
    };

    // No fields yet: they come from the first object's members, their kinds from every object.
    std::vector<TFieldDef> autoFields;
    // Only a table with no fields gets fields made from the answer. That needs a full first walk
    // before the fill walk, so the document is read twice.
    const bool makeFields = FieldCount() == 0;
    bool emptyName = false;
    if (makeFields) {
        std::vector<TAuto> kinds;
        QHash<QByteArray, int> byKey;
        // Fields are made only from row 0's members. Members that first appear in later rows are
        // validated but get no field. Keys that differ only in case map to one field. Kinds are
        // widened over every row.
        bool ok = walk.Run([&](od::object& obj, int row, simdjson::error_code& err) {
            for (auto f : obj) {
                od::field field;
                if ((err = std::move(f).get(field))) return false;
                std::string_view key;
                if ((err = field.unescaped_key().get(key))) return false;
                const QByteArray lk = LowerKey(key);
                int idx = byKey.value(lk, -1);
                if (idx < 0 && row == 0) {
                    // An empty name stops the walk with err still at SUCCESS. The message is set
                    // after the walk, once emptyName is seen.
                    if (key.empty()) {
                        emptyName = true;
                        return false;
                    }
                    idx = int(autoFields.size());
                    byKey.insert(lk, idx);
                    TFieldDef def;
                    def.Name = FromUtf8(key);
                    autoFields.push_back(def);
                    kinds.push_back(TAuto::None);
                }
                od::value& v = field.value();
                od::json_type type;
                if ((err = v.type().get(type))) return false;
                TAuto k = TAuto::None;
                if (type == od::json_type::number) {
                    const std::string_view t = TrimToken(v.raw_json_token());
                    if (!IsJsonNumber(t)) { err = simdjson::NUMBER_ERROR; return false; }
                    int64_t i = 0;
                    // Whole numbers within 32 bits give Int32. Larger ones within the bound give
                    // Int64, and the rest give Int64Big. Example: 5000000000 gives Int64. An
                    // integral token that get_int64 cannot read, one past 64 bits, goes to the
                    // decimal branch instead.
                    if (IsIntegralToken(t) && v.get_int64().get(i) == simdjson::SUCCESS) {
                        k = (i >= INT_MIN && i <= INT_MAX) ? TAuto::Int32
                            : (i >= -922337203685477LL && i <= 922337203685477LL) ? TAuto::Int64 : TAuto::Int64Big;
                    } else {
                        k = Currency::FromJsonNumberText(t) ? TAuto::Money : TAuto::Float;
                        double d;
                        // The double is read so that the number is validated even though its value
                        // is not used.
                        if ((err = v.get_double().get(d))) return false;
                    }
                } else {
                    switch (type) {
                    case od::json_type::string: k = TAuto::String; break;
                    case od::json_type::boolean: k = TAuto::Bool; break;
                    case od::json_type::object: case od::json_type::array: k = TAuto::Json; break;
                    default: break;
                    }
                    // null leaves the kind at None, so a null never widens a field.
                    if (!walk.Check(v)) return false;
                }
                // idx stays below 0 for members that have no field, so their values are read but
                // not counted.
                if (idx >= 0) kinds[size_t(idx)] = Widen(kinds[size_t(idx)], k);
            }
            return true;
        });
        if (emptyName)
            refused = QStringLiteral("Tabel %1: een lid zonder naam kan geen veld worden").arg(tableName);
        if (!ok) return failed();
        // None (a field with only nulls) and String give text fields. Int64Big is stored as Int64.
        // Example: a member holding 1 in one row and 2.5 in another widens Int32 with Money to
        // Money, which gives a Currency field.
        for (size_t i = 0; i < kinds.size(); ++i) {
            TFieldKind k = TFieldKind::String;
            switch (kinds[i]) {
            case TAuto::Bool: k = TFieldKind::Boolean; break;
            case TAuto::Int32: k = TFieldKind::Integer; break;
            case TAuto::Int64: case TAuto::Int64Big: k = TFieldKind::Int64; break;
            case TAuto::Money: k = TFieldKind::Currency; break;
            case TAuto::Float: k = TFieldKind::Float; break;
            case TAuto::Json: k = TFieldKind::Memo; break;
            default: break;
            }
            autoFields[i].Kind = k;
        }
    }

    // The fields the fill writes: declared ones, or the ones just made (added only when the fill succeeds).
    std::vector<TFieldKind> kinds;
    std::vector<QString> names;
    QHash<QByteArray, int> fieldByKey;
    std::vector<QVariant> blank;
    if (makeFields) {
        fieldByKey.reserve(qsizetype(autoFields.size()));
        for (size_t i = 0; i < autoFields.size(); ++i) {
            kinds.push_back(autoFields[i].Kind);
            names.push_back(autoFields[i].Name);
            fieldByKey.insert(LowerFieldName(autoFields[i].Name).toUtf8(), int(i));
        }
        blank.resize(autoFields.size());
    } else {
        for (int i = 0; i < FieldCount(); ++i) {
            kinds.push_back(FieldDef(i).Kind);
            names.push_back(FieldDef(i).Name);
            if (IsDataField(FieldDef(i))) fieldByKey.insert(LowerFieldName(FieldDef(i).Name).toUtf8(), i);
        }
        blank = d->NewRowValues();
    }

    // Answers repeat their member order, so the field is guessed by position first; and a text or date
    // equal to the one before it in the same field shares its slot (the same place in the text arena).
    struct TPredict { std::string Raw; int Field = -1; bool Valid = false; };
    std::vector<TPredict> predict;
    // Keeps, for each field, the raw string token last stored and the slot it produced.
    struct TLast { std::string Raw; TSlot Type = TSlot::Null; quint64 Payload = 0; bool Valid = false; };
    std::vector<TLast> last(kinds.size());
    RefreshLocalZone();
    TRowData data;
    // Each row holds one slot per field.
    data.Stride = int(kinds.size());
    data.SetBlank(blank);
    // The rows go straight into their slots; once the first rows show how long a row's text is, room
    // for the whole answer is made at once instead of growing step by step.
    constexpr int kSampleRows = 64;
    // This is where the reader stood when row 0 began. Together with the position at row 64 it
    // gives the bytes used per row.
    const char* firstRowAt = nullptr;
    TValueReader reader(walk);
    // A value that does not fit, where the caller takes the rest: the cell stays null, and is named.
    std::vector<std::pair<int, int>> marked;   // (row, field)
    QList<TUnreadableValue> found;   // for the caller's log: a personal field's value left out
    QStringList onScreen;            // the values as the cell shows them to the cashier
    // marked, found and onScreen are appended together, so entry i in each describes the same
    // cell. found masks a personal field's value for logs, while onScreen keeps the value as shown
    // in the cell.
    const auto leaveEmpty = [&](int row, int field, int rowIndex, const TValueReader& r) {
        data.Set(row, field, QVariant());
        marked.emplace_back(row, field);
        found.append(TUnreadableValue{rowIndex, names[size_t(field)], ShownInError(names[size_t(field)], r.Raw), r.Why});
        onScreen.append(Shown(r.Raw));
    };
    const bool ok = walk.Run([&](od::object& obj, int rowIndex, simdjson::error_code& err) {
        if (rowIndex == 0) firstRowAt = walk.Location();
        else if (rowIndex == kSampleRows && firstRowAt) {
            const char* at = walk.Location();
            if (at && at > firstRowAt) {
                const double perRow = double(at - firstRowAt) / kSampleRows;
                // Example: rows 0 to 63 spanning 6400 bytes give 100 bytes per row. A
                // 10,000,000-byte answer then reserves 10,000,000 / 100 × 1.05 = 105,000 rows plus
                // 64.
                data.Reserve(size_t(double(input.Size) / perRow * 1.05) + kSampleRows);
            }
        }
        // The row is added before its members are read. If the fill fails, data is dropped and the
        // table is left untouched.
        const int row = data.AppendBlank(0);
        int ordinal = 0;
        for (auto f : obj) {
            od::field field;
            if ((err = std::move(f).get(field))) return false;
            const od::raw_json_string key = field.key();
            int fi = -1;
            // Fast path: when the key at this position has the same raw bytes as last time, it is
            // the same field, and unescaping, lowering and the hash lookup are skipped.
            // unsafe_is_equal needs a target with no quote or escape, which PlainKey ensures;
            // escaped keys are marked invalid and never take this path.
            if (size_t(ordinal) < predict.size() && predict[size_t(ordinal)].Valid
                && key.unsafe_is_equal(predict[size_t(ordinal)].Raw)) {
                fi = predict[size_t(ordinal)].Field;
            } else {
                std::string_view uk;
                if ((err = field.unescaped_key().get(uk))) return false;
                // A key with no field also caches -1, so members with no field at fixed positions
                // are skipped quickly too.
                fi = fieldByKey.value(LowerKey(uk), -1);
                if (size_t(ordinal) >= predict.size()) predict.resize(size_t(ordinal) + 1);
                std::string_view plain;
                TPredict& p = predict[size_t(ordinal)];
                p.Valid = PlainKey(key, plain);
                p.Raw.assign(plain);
                p.Field = fi;
            }
            ++ordinal;
            od::value& v = field.value();
            if (fi < 0) {
                // Members with no field are still checked, so the document stays fully validated.
                if (!walk.Check(v)) return false;
                continue;
            }
            const TFieldKind kind = kinds[size_t(fi)];
            TLast& l = last[size_t(fi)];
            const bool text = kind == TFieldKind::String || kind == TFieldKind::Memo;
            const bool date = kind == TFieldKind::DateTime || kind == TFieldKind::Date;
            if (text || date) {
                const std::string_view raw = v.raw_json_token();
                // Only string tokens take this path. Numbers, nulls, objects and arrays in text or
                // date fields go through Read.
                if (!raw.empty() && raw.front() == '"') {
                    // Example: a column repeating "NL" is read into the arena once, and each later
                    // row copies the same slot type and payload, sharing the text.
                    if (l.Valid && l.Raw == raw) {
                        data.SetSlot(row, fi, l.Type, l.Payload);   // same text as before: already read and checked
                        continue;
                    }
                    std::string_view s;
                    if ((err = v.get_string().get(s))) return false;
                    reader.Raw = raw;
                    // Text accepts any string; only Date can refuse.
                    if (!(text ? reader.Text(s, data, row, fi) : reader.Date(s, kind, data, row, fi))) {
                        // A refusal, with err at SUCCESS, leaves the cell null and marked when the
                        // caller asked for unreadable values. Otherwise it stops the fill with the
                        // refusal message. A JSON error always stops the fill with the walk's
                        // message.
                        if (!err && unreadable) {
                            leaveEmpty(row, fi, rowIndex, reader);
                            continue;
                        }
                        if (!err) refuse(names[size_t(fi)], rowIndex, reader);
                        return false;
                    }
                    const TSlot type = data.Type(row, fi);
                    // Boxed slots are not remembered, so only slots rebuilt from type and payload
                    // are shared.
                    l.Valid = type != TSlot::Boxed;
                    if (l.Valid) {
                        l.Raw.assign(raw);
                        l.Type = type;
                        l.Payload = data.Payload(row, fi);
                    }
                    continue;
                }
            }
            QVariant value;
            if (!reader.Read(v, kind, value, err)) {
                if (!err && unreadable) {
                    leaveEmpty(row, fi, rowIndex, reader);
                    continue;
                }
                if (!err) refuse(names[size_t(fi)], rowIndex, reader);
                return false;
            }
            data.Set(row, fi, value);
        }
        return true;
    });
    if (!ok) return failed();

    // The table changes only after both walks have succeeded, so a failed load leaves its fields
    // and rows as they were. An open edit is cancelled first.
    if (d->Editing()) Cancel();
    if (makeFields) {
        // All fields or none: a field that cannot be added takes the ones added before it away again.
        try {
            d->S->FieldByLower.reserve(qsizetype(autoFields.size()));
            for (const TFieldDef& def : autoFields) AddField(def);
        } catch (const std::exception& e) {
            d->S->Fields.clear();
            d->S->FieldByLower.clear();
            d->S->Data.Clear();
            d->S->Data.SetStride(0);
            ++d->S->StructureVersion;
            refused = QStringLiteral("Tabel %1: de velden van het antwoord passen niet (%2)").arg(tableName, QString::fromUtf8(e.what()));
            return failed();
        }
    }
    // Row ids exist only after FillRows, so the marks are keyed by id after it. Marks from any
    // earlier load are dropped.
    d->FillRows(std::move(data));
    d->S->Unreadable.clear();
    for (size_t i = 0; i < marked.size(); ++i) {
        const TUnreadableValue& v = found[qsizetype(i)];
        d->S->Unreadable[d->S->Data.Ids[size_t(marked[i].first)]].insert(
            marked[i].second, QStringLiteral("%1 (%2)").arg(onScreen[qsizetype(i)], v.Why));
    }
    // When the caller passes no list, leaveEmpty never runs. marked then stays empty, and any
    // value that does not fit fails the load instead.
    if (unreadable)
        *unreadable = found;
    return true;
}

// The value is turned back into compact JSON text and goes through the same fill. A scalar becomes
// "null", which gives no rows. No list of unreadable values is passed, so any value that does not
// fit makes the load fail.
bool MemTable::LoadFromJsonValue(const QJsonValue& document, const QString& rootElement, QString* error)
{
    QByteArray bytes;
    if (document.isObject()) bytes = QJsonDocument(document.toObject()).toJson(QJsonDocument::Compact);
    else if (document.isArray()) bytes = QJsonDocument(document.toArray()).toJson(QJsonDocument::Compact);
    else bytes = "null";
    return LoadFromJson(bytes, rootElement, error);
}

// Rows are written in view order, which may be filtered or sorted, and only fields IsDataField
// accepts are written. Null values become JSON null. Integer kinds are written as 64-bit numbers,
// dates as ISO text (with milliseconds for date-time) and Blobs as base64 text.
QByteArray MemTable::ToJson() const
{
    TJsonWriter w;
    w.BeginArray();
    d->EnsureView();
    for (int sr : d->View) {
        w.BeginObject();
        for (int i = 0; i < FieldCount(); ++i) {
            const TFieldDef& f = FieldDef(i);
            if (!IsDataField(f)) continue;
            const QVariant v = d->StoredOrCalc(sr, i);
            w.Key(f.Name);
            if (v.isNull()) {
                w.Null();
                continue;
            }
            switch (f.Kind) {
            case TFieldKind::String: case TFieldKind::Memo: w.Value(v.toString()); break;
            case TFieldKind::Integer: case TFieldKind::Int64: case TFieldKind::UInt32: w.Value(qint64(v.toLongLong())); break;
            case TFieldKind::Boolean: w.Value(v.toBool()); break;
            case TFieldKind::Float: w.Value(v.toDouble()); break;
            case TFieldKind::Currency: w.Value(ValueAsCurrency(v)); break;
            case TFieldKind::DateTime: w.Value(v.toDateTime().toString(Qt::ISODateWithMs)); break;
            case TFieldKind::Date: w.Value(v.toDate().toString(Qt::ISODate)); break;
            case TFieldKind::Blob: w.Value(QString::fromLatin1(v.toByteArray().toBase64())); break;
            }
        }
        w.EndObject();
    }
    w.EndArray();
    return w.ToUtf8();
}

QJsonArray MemTable::ToJsonArray() const
{
    // The text made by ToJson is parsed again with Qt's reader, so the values come back as Qt's
    // JSON types.
    return QJsonDocument::fromJson(ToJson()).array();
}
