// The fill of a memory table from a back-end answer. The first byte chooses the table: bit 0 set, the
// fields are made from the answer; clear, the table declares one field of every kind (named after the
// kind: s, m, i, l, u, b, f, c, dt, d, blob). Bit 1 set reads the answer's "data" element, clear the
// document itself. The rest is the answer.
// A fill either succeeds or fails with its reason and leaves the table as it was; every value it
// stored reads back through every accessor, sorts, and is written out and read in again unchanged.
#include "FuzzSupport.h"

#include "core/MemTable.h"

#include <exception>

namespace {

void DeclareEveryKind(MemTable& t)
{
    t.AddField("s", TFieldKind::String, 50);
    t.AddField("m", TFieldKind::Memo);
    t.AddField("i", TFieldKind::Integer);
    t.AddField("l", TFieldKind::Int64);
    t.AddField("u", TFieldKind::UInt32);
    t.AddField("b", TFieldKind::Boolean);
    t.AddField("f", TFieldKind::Float);
    t.AddField("c", TFieldKind::Currency);
    t.AddField("dt", TFieldKind::DateTime);
    t.AddField("d", TFieldKind::Date);
    t.AddField("blob", TFieldKind::Blob);
}

void ReadEverything(MemTable& t)
{
    quint64 sink = 0;   // unsigned: the sum may wrap
    for (t.First(); !t.Eof(); t.Next()) {
        for (int i = 0; i < t.FieldCount(); ++i) {
            TField f = t.Field(i);
            sink += quint64(f.AsString().size()) + quint64(f.AsInteger()) + quint64(f.AsLargeInt()) + f.AsUInt32() + f.AsBoolean();
            const double d = f.AsFloat();
            sink += d == d ? 1 : 0;
            const Currency c = f.AsCurrency();
            sink += quint64(c.RoundToCents().Raw()) + quint64(c.RoundToUnits()) + quint64(c.ToFixed(2).size());
            sink += quint64(f.AsDateTime().isValid()) + f.AsDate().isValid() + quint64(f.AsBytes().size());
        }
    }
}

// Sorting on every field must keep every row (an order that is no order loses or repeats rows).
void SortOnEveryField(MemTable& t)
{
    const int rows = t.RecordCount();
    for (int i = 0; i < t.FieldCount(); ++i) {
        for (const char* dir : {"", ":D"}) {
            t.SetIndexFieldNames(t.FieldDef(i).Name + QString::fromLatin1(dir));
            FUZZ_CHECK(t.RecordCount() == rows);
            int seen = 0;
            for (t.First(); !t.Eof(); t.Next()) ++seen;
            FUZZ_CHECK(seen == rows);
        }
    }
    t.SetIndexFieldNames(QString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const bool makeFields = data[0] & 1;
    const QString root = (data[0] & 2) ? QStringLiteral("data") : QString();
    const QByteArray json(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    try {
        MemTable t;
        t.setObjectName(QStringLiteral("Fuzz"));
        if (!makeFields) DeclareEveryKind(t);
        const int fieldsBefore = t.FieldCount();
        QString error;
        if (!t.LoadFromJson(json, root, &error)) {
            FUZZ_CHECK(!error.isEmpty());
            FUZZ_CHECK(t.FieldCount() == fieldsBefore);   // no half-made fields
            FUZZ_CHECK(t.RecordCount() == 0);
            return 0;
        }
        ReadEverything(t);
        SortOnEveryField(t);

        // What the table writes, a table with the same fields reads back to the same text.
        const QByteArray out = t.ToJson();
        MemTable again;
        for (int i = 0; i < t.FieldCount(); ++i) again.AddField(t.FieldDef(i));
        QString againError;
        FUZZ_CHECK(again.LoadFromJson(out, QString(), &againError));
        FUZZ_CHECK(again.RecordCount() == t.RecordCount());
        FUZZ_CHECK(again.ToJson() == out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception: %s\n", e.what());
        std::abort();
    }
    return 0;
}
