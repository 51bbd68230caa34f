// Every field of the program's visitor and card tables through the one redaction routine, in the
// tables' own spelling and as answers spell them: a visitor's own data never reaches a log line or a
// mail, a card's code keeps its last four, and the rest stays readable.
#include "VisitorFixture.h"

#include "core/Logging.h"
#include "visitors/uFrameVisitor.h"
#include "visitors/udmScanUnitcards.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

enum class TKept { Readable, Nothing, LastFour };

bool IsTextOrDate(TFieldKind kind)
{
    switch (kind) {
    case TFieldKind::String:
    case TFieldKind::Memo:
    case TFieldKind::DateTime:
    case TFieldKind::Date:
    case TFieldKind::Blob:
        return true;
    default:
        return false;
    }
}

// A value of its own for every field, as the answer would carry it in JSON.
QString JsonValue(const TFieldDef& def, int i)
{
    switch (def.Kind) {
    case TFieldKind::Boolean:
        return QStringLiteral("true");
    case TFieldKind::Integer:
    case TFieldKind::Int64:
    case TFieldKind::UInt32:
        return QString::number(70000 + i);
    case TFieldKind::Float:
    case TFieldKind::Currency:
        return QString::number(300 + i) + QStringLiteral(".25");
    case TFieldKind::DateTime:
    case TFieldKind::Date:
        return QStringLiteral("\"19%1-04-12T00:00:00\"").arg(i, 2, 10, QLatin1Char('0'));
    default:
        return QStringLiteral("\"Waarde%1x%2\"").arg(i).arg(54321 + 97 * i);
    }
}

// The spellings a field's name meets: the table's own, all lower case, the first letter turned.
QStringList Spellings(const QString& name)
{
    QString turned = name;
    turned[0] = turned[0].isUpper() ? turned[0].toLower() : turned[0].toUpper();
    QStringList out = {name, name.toLower(), turned};
    out.removeDuplicates();
    return out;
}

// Checks one member of `out` against what may be kept of it.
void ExpectKept(const QString& out, const QString& name, const QString& value, TKept kept)
{
    SCOPED_TRACE((name + u':' + value).toStdString());
    const QString quoted = u'"' + name + QStringLiteral("\":");
    switch (kept) {
    case TKept::Readable:
        EXPECT_TRUE(out.contains(quoted + value)) << out.toStdString();
        break;
    case TKept::Nothing: {
        EXPECT_TRUE(out.contains(quoted + QStringLiteral("\"***\"")) || out.contains(quoted + QStringLiteral("***")))
            << out.toStdString();
        const QString bare = value.mid(value.startsWith(u'"') ? 1 : 0).chopped(value.endsWith(u'"') ? 1 : 0);
        EXPECT_FALSE(out.contains(bare.left(bare.size() - 2))) << out.toStdString();
        break;
    }
    case TKept::LastFour: {
        const QString bare = value.mid(1).chopped(1);
        EXPECT_TRUE(out.contains(quoted + QStringLiteral("\"***") + bare.right(4) + u'"')) << out.toStdString();
        EXPECT_FALSE(out.contains(bare.left(bare.size() - 4))) << out.toStdString();
        break;
    }
    }
}

class VisitorLogRedaction : public TVisitorFixture
{
protected:
    void SetUp() override
    {
        TVisitorFixture::SetUp();
        frame = new TFrameVisitor(owner.get(), owner.get());
        scan = std::make_unique<TdmScanUnitCards>();
    }
    void TearDown() override
    {
        scan.reset();
        TVisitorFixture::TearDown();
    }

    TFrameVisitor* frame = nullptr;
    std::unique_ptr<TdmScanUnitCards> scan;
};

// A visitor's table: whatever holds text or a date is the visitor's own and goes whole, each field on
// its own (no other field around it to give it away); ids, numbers and switches stay, unless another
// visitor table keeps text under that name.
TEST_F(VisitorLogRedaction, EveryTextOrDateFieldOfAVisitorTableStaysOut)
{
    const std::pair<const char*, const MemTable*> tables[] = {
        {"main visitor", dm->TableVisitor},
        {"card holder", cards->TableVisitor},
        {"visitor editor", frame->tableVisitorQuick},
    };
    QStringList personal;
    for (const auto& [what, table] : tables)
        for (int i = 0; i < table->FieldCount(); ++i)
            if (IsTextOrDate(table->FieldDef(i).Kind))
                personal << table->FieldDef(i).Name.toLower();
    for (const auto& [what, table] : tables) {
        SCOPED_TRACE(what);
        for (int i = 0; i < table->FieldCount(); ++i) {
            const TFieldDef& def = table->FieldDef(i);
            const bool own = personal.contains(def.Name.toLower());
            for (const QString& name : Spellings(def.Name)) {
                const QString value = JsonValue(def, i);
                ExpectKept(RedactSecrets(QStringLiteral("RESPONSE: {\"%1\":%2}").arg(name, value)), name, value,
                           own ? TKept::Nothing : TKept::Readable);
                // The same as a form pair and as a header line.
                if (own) {
                    const QString bare = value.mid(value.startsWith(u'"') ? 1 : 0).chopped(value.endsWith(u'"') ? 1 : 0);
                    EXPECT_EQ(RedactSecrets(name + u'=' + bare + QStringLiteral("&x=1")), name + QStringLiteral("=***&x=1"));
                    EXPECT_EQ(RedactSecrets(name + QStringLiteral(": ") + bare), name + QStringLiteral(": ***"));
                }
            }
        }
    }
    // The fields as the answers of the visitor, its editor and the card module spell them.
    for (const char* name : {"Phonenumber1", "PhoneMobile", "Phonenumber2", "phoneNumber", "mobilePhoneNumber",
                             "streetName", "Street", "Infix", "lastNamePrefix", "Zipcode", "Housenumber", "InNameOf"})
        EXPECT_TRUE(personal.contains(QString::fromLatin1(name).toLower())) << name;
}

// A card's table: the code under "Id" and "code" keeps its last four, the holder's name, photo and
// birthday go, and what says how the card stands (balance, status, validity) stays readable.
TEST_F(VisitorLogRedaction, ACardAnswerKeepsTheLastFourOfItsCodeAndNoneOfItsHolder)
{
    const QHash<QString, TKept> kept = {{"Id", TKept::LastFour}, {"code", TKept::LastFour},   {"name", TKept::Nothing},
                                        {"photoThumb", TKept::Nothing}, {"birthDay", TKept::Nothing}};
    const std::pair<const char*, const MemTable*> tables[] = {{"card module", cards->TableCardInfo},
                                                              {"unit cards", scan->TableCardInfo}};
    for (const auto& [what, table] : tables) {
        SCOPED_TRACE(what);
        for (auto it = kept.begin(); it != kept.end(); ++it)
            EXPECT_GE(table->FieldIndex(it.key()), 0) << it.key().toStdString();
        for (const bool lower : {false, true}) {
            // The card object of a card answer, every field with a value of its own.
            QStringList members, names, values;
            for (int i = 0; i < table->FieldCount(); ++i) {
                const TFieldDef& def = table->FieldDef(i);
                names << (lower ? def.Name.toLower() : def.Name);
                values << (def.Name == QLatin1String("Id") || def.Name == QLatin1String("code")
                               ? QStringLiteral("\"30000000%1\"").arg(10 + i)
                               : JsonValue(def, i));
                members << u'"' + names.last() + QStringLiteral("\":") + values.last();
            }
            const QString out = RedactSecrets(QStringLiteral("RESPONSE: {\"giftCard\":{") + members.join(u',')
                                              + QStringLiteral("}}"));
            for (int i = 0; i < table->FieldCount(); ++i)
                ExpectKept(out, names[i], values[i], kept.value(table->FieldDef(i).Name, TKept::Readable));
        }
    }
}

} // namespace
