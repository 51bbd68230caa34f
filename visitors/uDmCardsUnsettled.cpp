// TdmCards: charges and redemptions whose outcome is not known yet. Each is kept by order, card and
// row, in memory and in the settings folder, so that neither wiping its row nor closing the program
// lets the same card be charged blind: the next attempt with the card looks it up first, on its own
// order and on any other. The file holds only what knowing a re-scanned card again needs: its last
// four characters with the order, the amount and the card's balance before, and a salted, slow hash of
// the code that tells the very card again when it is scanned after a restart. No code stands in it.
//
// Each record has a key of its own, given at its first write and kept in the file; the row it names is
// the payment or line that carries it, and no two records of an order name one row: one whose row went
// and whose number was taken again no longer names it, and is never erased for it.
//
// The records have their one owner here: every order load brings the order's confirmed charges back
// (or settles them against what the back end committed), whichever road loaded it.
//
// A file that cannot be read is never passed over: it is set aside under a name of its own (never
// deleted), the cashier is told, and until the cashier has checked in Zelkora every card is looked up
// and confirmed before it is charged. The file is opened without following a link, only when it is a
// plain file, and read no further than its size limit. No record still to settle is dropped to make
// room, so the file is written compact and the limit lies far above what any desk writes: the next
// start reads whole what this one wrote.
#include "visitors/uDmCards.h"

#include "core/ExchangeOutcome.h"
#include "core/FileSave.h"
#include "core/Helpers.h"
#include "core/OpenSslApi.h"
#include "core/uMemberSwitches.h"
#include "core/Utils.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A record takes about 500 bytes written compact (a card's vouchers add to it): the limit holds some
// hundred thousand of them, a hundred times the usual most (kMaxKept). It bounds only what a start takes
// into memory from a file it did not write; the writer says when it passes it (StoreUnsettledCharges).
constexpr qint64 kMaxFileBytes = qint64(64) * 1024 * 1024;
constexpr int kMaxKept = 1000;
const QString kSetAsidePrefix = QStringLiteral("UnsettledCardCharges-onleesbaar-");
const QString kCheckedPrefix = QStringLiteral("UnsettledCardCharges-gecontroleerd-");

QString LastFourOf(const QString& code)
{
    const QString trimmed = code.trimmed();
    return trimmed.size() <= 4 ? QString() : trimmed.right(4);
}

// The hash that tells a card again: PBKDF2 with SHA-256 over the trimmed code, slow on purpose so that
// the file does not give a short code away by trying every one. None when OpenSSL is not there.
constexpr int kCodeHashRounds = 100000;

std::optional<QString> CodeHash(const QString& code, const QString& saltBase64)
{
    const TOpenSslApi* ssl = TOpenSslApi::Load();
    if (!ssl)
        return std::nullopt;
    const QByteArray pass = code.trimmed().toUtf8();
    const QByteArray salt = QByteArray::fromBase64(saltBase64.toLatin1());
    QByteArray out(32, '\0');
    if (ssl->Pbkdf2Hmac(pass.constData(), int(pass.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                        int(salt.size()), kCodeHashRounds, ssl->Sha256(), int(out.size()),
                        reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        return std::nullopt;
    return QString::fromLatin1(out.toBase64());
}

// The slow hash of a code under a record's salt, worked out once in a run: the roads ask again and again
// (each refresh of the payments asks which row still carries a record's card). Remembered in memory only,
// under a plain digest of salt and code, never under the code itself.
std::optional<QString> RememberedCodeHash(const QString& code, const QString& saltBase64)
{
    static QHash<QByteArray, QString> known;
    const QByteArray key =
        QCryptographicHash::hash(saltBase64.toLatin1() + '\0' + code.toUtf8(), QCryptographicHash::Sha256);
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    const std::optional<QString> hash = CodeHash(code, saltBase64);
    if (!hash)
        return std::nullopt;
    if (known.size() >= 512)
        known.clear();
    known.insert(key, *hash);
    return hash;
}

QString NewSalt()
{
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return QString::fromLatin1(salt.toBase64());
}

// "payment" of "payment:3".
QStringView RowKind(const QString& row)
{
    const qsizetype colon = row.indexOf(u':');
    return colon < 0 ? QStringView(row) : QStringView(row).left(colon);
}

QString StateName(TKeptChargeState state)
{
    switch (state) {
    case TKeptChargeState::Sent: return QStringLiteral("sent");
    case TKeptChargeState::Confirmed: return QStringLiteral("confirmed");
    case TKeptChargeState::CommittedWithout: return QStringLiteral("committedWithout");
    case TKeptChargeState::Unknown: break;
    }
    return QStringLiteral("unknown");
}

// 3 of "payment:3"; 0 for a row no payment or line has.
int RowId(const QString& row)
{
    bool ok = false;
    const int id = row.mid(row.indexOf(u':') + 1).toInt(&ok);
    return ok ? id : 0;
}

// A record's own key: random, never a row's number, and never holding the ':' of a row's name.
QString NewRecordId()
{
    return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
}

bool ValidRecordId(const QString& id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar ch : id)
        if (!ch.isLetterOrNumber() && ch != u'-' && ch != u'_')
            return false;
    return true;
}

// The name of a row no payment or line can have: the record's kind and its own id.
QString RowOfNone(const TUnsettledCardCharge& c)
{
    return (c.IsPayment() ? QStringLiteral("payment:#") : QStringLiteral("line:#")) + c.Id;
}

QJsonObject ToJson(const TUnsettledCardCharge& c)
{
    QJsonObject o{{"id", c.Id},
                  {"orderId", c.OrderId},
                  {"row", c.Row},
                  {"lastFour", c.LastFour},
                  {"kind", c.Kind},
                  {"paymentTypeId", c.PaymentTypeId},
                  {"amount", c.Amount.ToFixed(4)},
                  {"voucherId", c.VoucherId},
                  {"reference", c.Reference}};
    if (c.At.isValid())
        o.insert("at", c.At.toUTC().toString(Qt::ISODate));
    o.insert("state", StateName(c.State));
    // Left out while it is not known: a file an earlier version reads again keeps its form.
    if (!c.Member.isEmpty())
        o.insert("member", c.Member);
    if (c.After)
        o.insert("after", c.After->ToFixed(4));
    if (!c.CodeCheck.isEmpty()) {
        o.insert("codeSalt", c.CodeSalt);
        o.insert("codeCheck", c.CodeCheck);
    }
    if (c.OrderStateUnreadable)
        o.insert("orderStateUnreadable", true);
    if (c.Before) {
        QJsonObject vouchers;
        for (auto it = c.Before->Vouchers.begin(); it != c.Before->Vouchers.end(); ++it)
            vouchers.insert(it.key(), it.value());
        o.insert("before", QJsonObject{{"balance", c.Before->Balance.ToFixed(4)},
                                       {"needsActivation", c.Before->NeedsActivation},
                                       {"vouchers", vouchers}});
    }
    return o;
}

// Reads one kept charge; a missing member that must be there, or a member of another type, makes that
// entry unreadable (`why` says which). Files of the previous version carry a "codeHash", which is read
// past: its key is gone, so such a record holds no check, tells no card and waits for the cashier's
// check in Zelkora; they carry no "state" either: all they kept was unknown.
std::optional<TUnsettledCardCharge> FromJson(const QJsonValue& value, int index, QString& why)
{
    const auto wrong = [&](const char* member) {
        why = QStringLiteral("het veld \"%1\" van afwaardering %2 ontbreekt of is van een ander type")
                  .arg(QLatin1String(member))
                  .arg(index + 1);
        return std::nullopt;
    };
    if (!value.isObject())
        return wrong("(afwaardering)");
    const QJsonObject o = value.toObject();
    const auto wholeNumber = [](const QJsonValue& v) {
        return v.isDouble() && std::isfinite(v.toDouble()) && std::floor(v.toDouble()) == v.toDouble()
               && std::abs(v.toDouble()) < 2147483647.0;
    };
    const auto textOrAbsent = [&](const char* member) {
        return !o.contains(QLatin1String(member)) || o.value(QLatin1String(member)).isString();
    };
    TUnsettledCardCharge c;
    if (!wholeNumber(o.value("orderId")) || o.value("orderId").toInt() <= 0)
        return wrong("orderId");
    c.OrderId = o.value("orderId").toInt();
    if (!o.value("row").isString() || o.value("row").toString().isEmpty())
        return wrong("row");
    c.Row = o.value("row").toString();
    if (!o.value("lastFour").isString() || o.value("lastFour").toString().size() > 4)
        return wrong("lastFour");
    c.LastFour = o.value("lastFour").toString();
    if (!o.value("amount").isString())
        return wrong("amount");
    const std::optional<Currency> amount = Currency::Parse(o.value("amount").toString(), u'.');
    if (!amount)
        return wrong("amount");
    c.Amount = *amount;
    for (const char* member :
         {"id", "voucherId", "reference", "codeHash", "at", "state", "after", "codeSalt", "codeCheck", "member"})
        if (!textOrAbsent(member))
            return wrong(member);
    // Files of the previous version give no id: the load gives one.
    c.Id = o.value("id").toString();
    if (!c.Id.isEmpty() && !ValidRecordId(c.Id))
        return wrong("id");
    c.Member = o.value("member").toString().trimmed();
    c.VoucherId = o.value("voucherId").toString();
    c.Reference = o.value("reference").toString();
    c.CodeSalt = o.value("codeSalt").toString();
    c.CodeCheck = o.value("codeCheck").toString();
    if (o.contains("at")) {
        c.At = QDateTime::fromString(o.value("at").toString(), Qt::ISODate);
        if (!c.At.isValid())
            return wrong("at");
    }
    if (o.contains("state")) {
        const QString state = o.value("state").toString();
        if (state == u"sent")
            c.State = TKeptChargeState::Sent;
        else if (state == u"confirmed")
            c.State = TKeptChargeState::Confirmed;
        else if (state == u"unknown")
            c.State = TKeptChargeState::Unknown;
        else if (state == u"committedWithout")
            c.State = TKeptChargeState::CommittedWithout;
        else
            return wrong("state");
    }
    if (o.contains("orderStateUnreadable")) {
        if (!o.value("orderStateUnreadable").isBool())
            return wrong("orderStateUnreadable");
        c.OrderStateUnreadable = o.value("orderStateUnreadable").toBool();
    }
    if (o.contains("after")) {
        c.After = Currency::Parse(o.value("after").toString(), u'.');
        if (!c.After)
            return wrong("after");
    }
    if (o.contains("kind")) {
        if (!wholeNumber(o.value("kind")))
            return wrong("kind");
        c.Kind = o.value("kind").toInt();
    }
    if (o.contains("paymentTypeId")) {
        if (!wholeNumber(o.value("paymentTypeId")))
            return wrong("paymentTypeId");
        c.PaymentTypeId = o.value("paymentTypeId").toInt();
    }
    if (o.contains("before")) {
        if (!o.value("before").isObject())
            return wrong("before");
        const QJsonObject b = o.value("before").toObject();
        const std::optional<Currency> balance =
            b.value("balance").isString() ? Currency::Parse(b.value("balance").toString(), u'.') : std::nullopt;
        if (!balance)
            return wrong("before.balance");
        TCardSnapshot before;
        before.Balance = *balance;
        if (b.contains("needsActivation") && !b.value("needsActivation").isBool())
            return wrong("before.needsActivation");
        before.NeedsActivation = b.value("needsActivation").toBool();
        if (b.contains("vouchers") && !b.value("vouchers").isObject())
            return wrong("before.vouchers");
        const QJsonObject vouchers = b.value("vouchers").toObject();
        for (auto it = vouchers.begin(); it != vouchers.end(); ++it) {
            if (!it.value().isBool())
                return wrong("before.vouchers");
            before.Vouchers.insert(it.key(), it.value().toBool());
        }
        c.Before = before;
    }
    // Older files do not name the kind: a payment was a wallet's, a line with a voucher a coupon's,
    // any other line a strip card's.
    if (c.Kind < 0)
        c.Kind = int(RowKind(c.Row) == u"payment"       ? TGiftCardKind::ZelkopayAsWallet
                     : !c.VoucherId.isEmpty() ? TGiftCardKind::InterSolveCoupon
                                              : TGiftCardKind::ZelkopayAsUnit);
    return c;
}

// The file's bytes, read without following a link and only from a plain file within the size limit.
// Empty result and `why` set: the file is there and cannot be read. Empty `why`: there is none.
QByteArray ReadPlainFile(const QString& name, QString& why, bool& exists)
{
    why.clear();
    exists = false;
    const QByteArray path = QFile::encodeName(name);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        const int error = errno;
        exists = error != ENOENT;
        if (exists)
            why = QStringLiteral("het bestand kan niet worden geopend (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
        return {};
    }
    exists = true;
    if (S_ISLNK(st.st_mode)) {
        why = QStringLiteral("het is een verwijzing naar een ander bestand");
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        why = QStringLiteral("het is geen gewoon bestand");
        return {};
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = QStringLiteral("het bestand kan niet worden geopend (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = QStringLiteral("het is geen gewoon bestand");
        return {};
    }
    if (st.st_size > kMaxFileBytes) {
        why = QStringLiteral("het is groter dan %1 bytes").arg(kMaxFileBytes);
        return {};
    }
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = QStringLiteral("het bestand kan niet worden gelezen (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return {};
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        if (bytes.size() > kMaxFileBytes) {
            why = QStringLiteral("het is groter dan %1 bytes").arg(kMaxFileBytes);
            return {};
        }
    }
    return bytes;
}

// The entry of two with one id that keeps the most guard: one whose outcome is not known makes the
// next attempt with its card look it up first and waits for the cashier, where one kept as charged
// would put a payment back as if the money had moved.
int GuardRank(const TUnsettledCardCharge& c)
{
    if (c.IsOpen())
        return 2;
    return c.IsCommittedWithout() ? 1 : 0;
}

// One charge written twice (the same id, and the same check of the same card) is one record. Where the
// two entries differ, the one that guards most stays; two entries of one id with another card's check
// are two charges, and the later gets an id of its own. `merged` tells each pair taken as one.
bool MergeTwiceWritten(std::vector<TUnsettledCardCharge>& read, QStringList& merged)
{
    bool changed = false;
    std::vector<TUnsettledCardCharge> out;
    // Every entry kept so far under an id, whatever card it names: an entry is the same record as the
    // one of its id and its card, wherever the file put another card's entry of that id.
    QHash<QString, QList<std::size_t>> byId;
    const auto sameCard = [](const TUnsettledCardCharge& a, const TUnsettledCardCharge& b) {
        return a.CodeSalt == b.CodeSalt && a.CodeCheck == b.CodeCheck && a.LastFour == b.LastFour;
    };
    for (TUnsettledCardCharge& c : read) {
        std::optional<std::size_t> at;
        if (!c.Id.isEmpty())
            for (const std::size_t i : byId.value(c.Id))
                if (sameCard(out[i], c))
                    at = i;
        if (!at) {
            // New, or another card under an id already read: GiveKeys gives the latter an id of its own.
            if (!c.Id.isEmpty())
                byId[c.Id].append(out.size());
            out.push_back(std::move(c));
            continue;
        }
        TUnsettledCardCharge& first = out[*at];
        changed = true;
        const bool same = ToJson(first) == ToJson(c);
        if (!same && GuardRank(c) > GuardRank(first))
            first = std::move(c);
        merged << QStringLiteral("%1 (%2)").arg(first.Id, same ? QStringLiteral("gelijk")
                                                               : QStringLiteral("verschillend, bewaard: ")
                                                                     + StateName(first.State));
    }
    read = std::move(out);
    return changed;
}

// Every record read gets a key of its own where it has none (a file of the previous version) or shares
// one with another card's; records of one order that name the same row (one was left by a wiped row
// whose number was taken again) no longer name it: none of them is on a row after a start. True when
// anything changed.
bool GiveKeys(std::vector<TUnsettledCardCharge>& read)
{
    bool changed = false;
    QSet<QString> ids;
    for (TUnsettledCardCharge& c : read) {
        while (c.Id.isEmpty() || ids.contains(c.Id)) {
            c.Id = NewRecordId();
            changed = true;
        }
        ids.insert(c.Id);
    }
    // An order's row, of one member: two members' orders of one number are two orders.
    const auto rowOf = [](const TUnsettledCardCharge& c) {
        return QStringLiteral("%1\n%2\n%3").arg(c.Member.toLower()).arg(c.OrderId).arg(c.Row);
    };
    QHash<QString, int> named;
    for (const TUnsettledCardCharge& c : read)
        ++named[rowOf(c)];
    for (TUnsettledCardCharge& c : read)
        if (named.value(rowOf(c)) > 1) {
            c.Row = RowOfNone(c);
            changed = true;
        }
    return changed;
}

} // namespace

QString TdmCards::KeptCardText(const TUnsettledCardCharge& c)
{
    return QStringLiteral("***") + c.LastFour;
}

QString TdmCards::UnsettledChargesFileName()
{
    return QDir(Utils::GetSettingsPath()).filePath(QStringLiteral("UnsettledCardCharges.json"));
}

QString TdmCards::CardCodeKeyFileName()
{
    return QDir(Utils::GetSettingsPath()).filePath(QStringLiteral("CardCodeKey.dat"));
}

QStringList TdmCards::SetAsideUnsettledFiles()
{
    QDir dir(Utils::GetSettingsPath());
    QStringList out;
    for (const QString& name : dir.entryList({kSetAsidePrefix + u'*'}, QDir::Files | QDir::System | QDir::Hidden, QDir::Name))
        out << dir.filePath(name);
    return out;
}

void TdmCards::LoadUnsettledCharges()
{
    fUnsettled.clear();
    fUnreadableWhy.clear();
    fUnreadableEntries = 0;
    fStoreBlocked = false;
    fSetAsideEarlier = false;
    const QString name = UnsettledChargesFileName();
    QString why;
    bool exists = false;
    const QByteArray bytes = ReadPlainFile(name, why, exists);
    bool hadCodeHashes = false;
    bool hadInFlight = false;
    std::vector<TUnsettledCardCharge> read;
    QJsonArray unreadable;
    QString entryWhy;
    if (exists && why.isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            why = QStringLiteral("het is afgebroken of geen geldige JSON (teken %1)").arg(error.offset);
        else if (!doc.isObject() || !doc.object().value("unsettledCardCharges").isArray())
            why = QStringLiteral("de lijst \"unsettledCardCharges\" ontbreekt");
        else {
            // No count is refused: records still open or charged are never dropped to make room, so a
            // file may hold more than the usual number; its size is bounded above.
            const QJsonArray kept = doc.object().value("unsettledCardCharges").toArray();
            // One entry that does not read costs only itself: the others still hold their orders.
            for (int i = 0; why.isEmpty() && i < kept.size(); ++i) {
                hadCodeHashes = hadCodeHashes || kept[i].toObject().contains("codeHash");
                QString bad;
                if (std::optional<TUnsettledCardCharge> c = FromJson(kept[i], i, bad)) {
                    // A charge still in flight when the program stopped: its answer is lost.
                    if (c->State == TKeptChargeState::Sent) {
                        c->State = TKeptChargeState::Unknown;
                        hadInFlight = true;
                    }
                    read.push_back(*c);
                } else {
                    unreadable.append(kept[i]);
                    if (entryWhy.isEmpty())
                        entryWhy = bad;
                }
            }
            // Nothing in it reads: the file is set aside whole, as it stands.
            if (why.isEmpty() && read.empty() && !unreadable.isEmpty())
                why = entryWhy;
        }
    }
    // The previous version kept a keyed hash of the code beside its key: the key goes whatever became
    // of the file, since nothing is ever matched with it again.
    if (QFile::exists(CardCodeKeyFileName()) || QFileInfo(CardCodeKeyFileName()).isSymLink())
        QFile::remove(CardCodeKeyFileName());
    if (!why.isEmpty()) {
        SetAsideUnreadable(name, why);
    } else {
        QStringList merged;
        const bool twice = MergeTwiceWritten(read, merged);
        if (twice)
            WriteLog(QStringLiteral("Kaartafwaarderingen stonden twee keer in het bestand met dezelfde sleutel; als één "
                                    "bewaard: %1")
                         .arg(merged.join(QStringLiteral(", "))),
                     TLogType::Warning);
        // A record of an earlier version names no member: the session's, else the settings' member.
        QString member = SessionMember();
        if (member.isEmpty() && dmHelper && HasRow(&dmHelper->TableSettings))
            member = dmHelper->TableSettings.FieldByName(QStringLiteral("MemberName")).AsString().trimmed();
        bool membersGiven = false;
        for (TUnsettledCardCharge& c : read)
            if (c.Member.isEmpty() && !member.isEmpty()) {
                c.Member = member;
                membersGiven = true;
            }
        if (membersGiven)
            WriteLog(QStringLiteral("Kaartafwaarderingen zonder lid (van een eerdere versie) horen bij lid %1.").arg(member),
                     TLogType::Info);
        const bool keysGiven = GiveKeys(read) || twice || membersGiven;
        fUnsettled = std::move(read);
        if (!unreadable.isEmpty())
            SetAsideUnreadableEntries(unreadable, entryWhy);
        if (hadCodeHashes || hadInFlight || keysGiven || !unreadable.isEmpty())
            StoreUnsettledCharges();
    }
    if (const QStringList aside = SetAsideUnsettledFiles(); !aside.isEmpty() && fUnreadableWhy.isEmpty()) {
        fUnreadableWhy = QStringLiteral("het is eerder apart gezet en nog niet gecontroleerd");
        fSetAsideAs = aside.first();
        fSetAsideEarlier = true;
    }
    if (!fUnsettled.empty())
        WriteLog(QStringLiteral("%1 kaartafwaardering(en) van een eerdere sessie bewaard: een niet-bevestigde wordt bij de "
                                "volgende poging eerst opgevraagd, een bevestigde komt terug bij haar bestelling.")
                     .arg(fUnsettled.size()),
                 TLogType::Warning);
}

void TdmCards::SetAsideUnreadableEntries(const QJsonArray& entries, const QString& why)
{
    fUnreadableEntries = int(entries.size());
    fUnreadableWhy = why;
    const QDir dir(Utils::GetSettingsPath());
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside;
    for (int n = 0; n < 100; ++n) {
        aside = dir.filePath(kSetAsidePrefix + stamp + (n ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".json"));
        struct stat st {};
        if (::lstat(QFile::encodeName(aside).constData(), &st) != 0)
            break;
    }
    if (Utils::WritePrivateFile(aside, QJsonDocument(QJsonObject{{"unsettledCardCharges", entries}}).toJson())) {
        fSetAsideAs = aside;
    } else {
        // The entries that do not read stay in the file, which is then never written over.
        fSetAsideAs = UnsettledChargesFileName();
        fStoreBlocked = true;
    }
    WriteLog(QStringLiteral("%1 niet-bevestigde kaartafwaardering(en) konden niet worden gelezen (%2): bewaard als %3. Elke "
                            "kaart wordt eerst opgevraagd totdat in Zelkora is gecontroleerd.")
                 .arg(entries.size())
                 .arg(why, fSetAsideAs),
             TLogType::Error);
}

void TdmCards::SetAsideUnreadable(const QString& name, const QString& why)
{
    fUnreadableWhy = why;
    const QDir dir(Utils::GetSettingsPath());
    QString aside;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 0; n < 100; ++n) {
        aside = dir.filePath(kSetAsidePrefix + stamp + (n ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".json"));
        struct stat st {};
        if (::lstat(QFile::encodeName(aside).constData(), &st) != 0)
            break;
    }
    // rename() moves a link itself, never what it points to.
    if (::rename(QFile::encodeName(name).constData(), QFile::encodeName(aside).constData()) == 0) {
        fSetAsideAs = aside;
    } else {
        // Left where it is, and never written over while it is there.
        fSetAsideAs = name;
        fStoreBlocked = true;
    }
    WriteLog(QStringLiteral("Niet-bevestigde kaartafwaarderingen konden niet worden gelezen (%1): bewaard als %2. Elke "
                            "kaart wordt eerst opgevraagd totdat in Zelkora is gecontroleerd.")
                 .arg(why, fSetAsideAs),
             TLogType::Error);
}

QString TdmCards::UnreadableUnsettledText() const
{
    if (fUnreadableWhy.isEmpty())
        return {};
    // This start read the file; what is waiting is what an earlier start could not read and set aside.
    if (fSetAsideEarlier)
        return QStringLiteral("Bij een eerdere start konden niet alle niet-bevestigde kaartafwaarderingen worden gelezen. "
                              "Die zijn apart gezet als \"%1\" en nog niet gecontroleerd.\n\nControleer in Zelkora welke "
                              "kaartafwaarderingen van die sessie niet bij een afgeronde bestelling horen. Tot dat is "
                              "gebeurd wordt elke kaart eerst opgevraagd en vraagt het programma uw bevestiging voordat "
                              "er wordt afgewaardeerd.")
            .arg(QDir::toNativeSeparators(fSetAsideAs));
    if (fUnreadableEntries > 0)
        return QStringLiteral("%1 kaartafwaardering(en) in het bestand van een eerdere sessie konden niet worden gelezen: "
                              "%2. Die zijn bewaard als \"%3\"; de andere staan hierboven en wachten bij hun bestelling."
                              "\n\nControleer in Zelkora welke kaartafwaarderingen van de vorige sessie niet bij een "
                              "afgeronde bestelling horen. Tot dat is gebeurd wordt elke kaart eerst opgevraagd en vraagt "
                              "het programma uw bevestiging voordat er wordt afgewaardeerd.")
            .arg(fUnreadableEntries)
            .arg(fUnreadableWhy, QDir::toNativeSeparators(fSetAsideAs));
    return QStringLiteral("Het bestand met niet-bevestigde kaartafwaarderingen van een eerdere sessie kon niet worden "
                          "gelezen: %1. Het is bewaard als \"%2\".\n\nControleer in Zelkora welke kaartafwaarderingen "
                          "van de vorige sessie niet bij een afgeronde bestelling horen. Tot dat is gebeurd wordt elke "
                          "kaart eerst opgevraagd en vraagt het programma uw bevestiging voordat er wordt afgewaardeerd.")
        .arg(fUnreadableWhy, QDir::toNativeSeparators(fSetAsideAs.isEmpty() ? UnsettledChargesFileName() : fSetAsideAs));
}

void TdmCards::UnreadableUnsettledChecked()
{
    const QDir dir(Utils::GetSettingsPath());
    for (const QString& file : SetAsideUnsettledFiles()) {
        const QString checked = dir.filePath(kCheckedPrefix + QFileInfo(file).fileName().mid(kSetAsidePrefix.size()));
        ::rename(QFile::encodeName(file).constData(), QFile::encodeName(checked).constData());
    }
    if (!fStoreBlocked) {
        fUnreadableWhy.clear();
        fSetAsideEarlier = false;
    }
    fCheckedCodes.clear();
    fUnreadableEntries = 0;
    WriteLog(QStringLiteral("Onleesbare niet-bevestigde kaartafwaarderingen: in Zelkora gecontroleerd."), TLogType::Info);
}

bool TdmCards::CardNeedsCheckAfterUnreadableFile(const QString& code) const
{
    return !fUnreadableWhy.isEmpty() && !fCheckedCodes.contains(code.trimmed());
}

void TdmCards::CardCheckedAfterUnreadableFile(const QString& code)
{
    fCheckedCodes.insert(code.trimmed());
}

bool TdmCards::StoreUnsettledCharges() const
{
    const QString name = UnsettledChargesFileName();
    const QString what = QStringLiteral("De afwaardering van de kaart");
    if (fStoreBlocked) {
        WriteLog(QStringLiteral("Niet-bevestigde kaartafwaarderingen niet bewaard: het onleesbare bestand %1 staat er nog.")
                     .arg(name),
                 TLogType::Error);
        fNotWritten = Utils::NotWrittenText(
            what, name, QStringLiteral("het onleesbare bestand staat er nog en wordt niet overschreven"));
        return false;
    }
    if (fUnsettled.empty()) {
        QFile::remove(name);
        fNotWritten.clear();
        return true;
    }
    QJsonArray kept;
    for (const TUnsettledCardCharge& c : fUnsettled)
        kept.append(ToJson(c));
    const QByteArray text = QJsonDocument(QJsonObject{{"unsettledCardCharges", kept}}).toJson(QJsonDocument::Compact);
    // Never reached by a desk; written all the same (nothing is dropped), and the start that cannot read
    // it sets it aside and has every card looked up first.
    if (text.size() > kMaxFileBytes)
        WriteLog(QStringLiteral("Het bestand met kaartafwaarderingen (%1 stuks, %2 bytes) is groter dan de %3 bytes die "
                                "een start leest.")
                     .arg(fUnsettled.size())
                     .arg(text.size())
                     .arg(kMaxFileBytes),
                 TLogType::Error);
    QString error;
    if (Utils::WritePrivateFile(name, text, &error)) {
        fNotWritten.clear();
        return true;
    }
    fNotWritten = Utils::NotWrittenText(what, name, error);
    WriteLog(QStringLiteral("Niet-bevestigde kaartafwaarderingen konden niet worden bewaard: %1 (%2)").arg(name, error),
             TLogType::Error);
    return false;
}

std::optional<TCardSnapshot> TdmCards::CardSnapshot() const
{
    if (!HasRow(TableCardInfo))
        return std::nullopt;
    const TRecordView card = TableCardInfo->Current();
    TCardSnapshot snapshot;
    snapshot.Balance = card.AsCurrency(QStringLiteral("currentBalance"));
    snapshot.NeedsActivation = card.AsBoolean(QStringLiteral("needsActivation"));
    if (TableInterSolveVouchers->Active())
        for (int i = 0; i < TableInterSolveVouchers->RecordCount(); ++i) {
            const TRecordView voucher = TableInterSolveVouchers->Record(i);
            snapshot.Vouchers.insert(voucher.AsString(QStringLiteral("voucherId")),
                                     voucher.AsBoolean(QStringLiteral("isValid")));
        }
    return snapshot;
}

std::optional<TCardSnapshot> TdmCards::ChargeSnapshot() const
{
    std::optional<TCardSnapshot> snapshot = CardSnapshot();
    if (!snapshot)
        return std::nullopt;
    // The balance decides what became of a charge, so it is read strictly from the answer itself, by
    // the reader every settling look-up uses: a missing balance, or one that is not a number, is not
    // 0,00 but unknown, and so is an answer that is not the back end's own.
    const std::optional<QJsonObject> answer = LookupAnswer(TableCardInfo->RestResponse());
    const QJsonValue giftCard = answer ? JsonMember(*answer, u"giftCard") : QJsonValue();
    const std::optional<Currency> balance =
        giftCard.isObject() ? StrictAmount(giftCard.toObject(), u"currentBalance") : std::nullopt;
    if (!balance)
        return std::nullopt;
    snapshot->Balance = *balance;
    return snapshot;
}

QString TdmCards::SessionMember()
{
    return dmMain ? dmMain->MemberLoggedIn.trimmed() : QString();
}

bool TdmCards::IsOfSession(const TUnsettledCardCharge& c)
{
    // A member's login name is not told apart by case.
    return c.Member.compare(SessionMember(), Qt::CaseInsensitive) == 0;
}

void TdmCards::TakeChargesWithoutMember()
{
    const QString member = SessionMember();
    if (member.isEmpty())
        return;
    int taken = 0;
    for (TUnsettledCardCharge& c : fUnsettled)
        if (c.Member.isEmpty()) {
            c.Member = member;
            ++taken;
        }
    if (taken == 0)
        return;
    WriteLog(QStringLiteral("%1 kaartafwaardering(en) zonder lid (van een eerdere versie) horen bij lid %2.").arg(taken).arg(member),
             TLogType::Info);
    StoreUnsettledCharges();
}

bool TdmCards::IsKeyOf(const TUnsettledCardCharge& c, int orderId, const QString& key)
{
    if (key.isEmpty())
        return false;
    // A row's name holds a ':', a record's own id never does.
    return key.contains(u':') ? IsOfOrder(c, orderId) && c.Row == key : c.Id == key;
}

void TdmCards::FreeRow(int orderId, const QString& row, const QString& exceptId)
{
    for (TUnsettledCardCharge& c : fUnsettled)
        if (IsOfOrder(c, orderId) && c.Row == row && c.Id != exceptId)
            c.Row = RowOfNone(c);
}

bool TdmCards::KeepCharge(const TUnsettledCardCharge& charge, const QString& replaces)
{
    // What this write replaces keeps its key: the record itself (by its id), the one of the same card
    // on the row (the state before this one), and the one named by `replaces`. A record of another card
    // on the row is never replaced: it no longer names the row and stays as it is.
    QString id = charge.Id;
    // The same card: with a code, by the one rule (the whole code against the record's check). A write
    // without a code is an earlier state of a record on the same row, which names the row alone (no
    // two records of an order share one), so what both keep of the card is enough there.
    const QString code = charge.Code.trimmed();
    const auto sameCard = [&](const TUnsettledCardCharge& c) {
        if (code.isEmpty())
            return c.LastFour == charge.LastFour;
        return CodeMatchesCharge(c, code);
    };
    std::erase_if(fUnsettled, [&](const TUnsettledCardCharge& c) {
        if (c.IsCommittedWithout())
            return false;
        bool replaced = (!charge.Id.isEmpty() && c.Id == charge.Id) || IsKeyOf(c, charge.OrderId, replaces);
        if (!replaced && IsOfOrder(c, charge.OrderId) && c.Row == charge.Row && sameCard(c))
            replaced = true;
        if (replaced && id.isEmpty())
            id = c.Id;
        return replaced;
    });
    TUnsettledCardCharge kept = charge;
    kept.Id = id.isEmpty() ? NewRecordId() : id;
    // Written in the session of the order's member.
    kept.Member = SessionMember();
    FreeRow(kept.OrderId, kept.Row, kept.Id);
    kept.Code.clear();   // never kept, not even in memory beyond the call that has it
    if (!charge.Code.trimmed().isEmpty()) {
        kept.LastFour = LastFourOf(charge.Code);
        kept.CodeSalt = NewSalt();
        const std::optional<QString> hash = CodeHash(charge.Code, kept.CodeSalt);
        kept.CodeCheck = hash.value_or(QString());
        if (!hash)
            kept.CodeSalt.clear();
    }
    if (!kept.At.isValid())
        kept.At = QDateTime::currentDateTime();
    fUnsettled.push_back(kept);
    // Every record kept is money that may have moved or did: none is dropped to make room.
    if (int(fUnsettled.size()) > kMaxKept)
        WriteLog(QStringLiteral("%1 kaartafwaarderingen bewaard, meer dan de gebruikelijke %2: geen daarvan is afgehandeld, "
                                "dus alle blijven bewaard.")
                     .arg(fUnsettled.size())
                     .arg(kMaxKept),
                 TLogType::Warning);
    return StoreUnsettledCharges();
}

bool TdmCards::NoteChargeSent(const TUnsettledCardCharge& charge)
{
    TUnsettledCardCharge sent = charge;
    sent.State = TKeptChargeState::Sent;
    sent.After.reset();
    // Written first or not at all: a charge the file does not hold would be charged blind after a restart.
    // What was kept stays as it was (a record this one would have replaced included).
    const std::vector<TUnsettledCardCharge> before = fUnsettled;
    if (KeepCharge(sent))
        return true;
    fUnsettled = before;
    WriteLog(QStringLiteral("Afwaardering van kaart %1 (bestelling %2) niet verstuurd: %3")
                 .arg(sent.Code.isEmpty() ? KeptCardText(sent) : MaskedCode(sent.Code))
                 .arg(sent.OrderId)
                 .arg(fNotWritten),
             TLogType::Error);
    return false;
}

void TdmCards::NoteUnsettledCharge(const TUnsettledCardCharge& charge)
{
    TUnsettledCardCharge unknown = charge;
    unknown.State = TKeptChargeState::Unknown;
    KeepCharge(unknown);
    WriteLog(QStringLiteral("Afwaardering van kaart %1 (%2, bestelling %3) niet bevestigd: bij de volgende poging "
                            "wordt de kaart eerst opgevraagd.")
                 .arg(MaskedCode(charge.Code), charge.Row)
                 .arg(charge.OrderId),
             TLogType::Warning);
}

void TdmCards::NoteChargeConfirmed(const TUnsettledCardCharge& charge, const Currency& charged,
                                   const std::optional<Currency>& after, const QString& replacesRow)
{
    TUnsettledCardCharge confirmed = charge;
    confirmed.State = TKeptChargeState::Confirmed;
    confirmed.Amount = charged;
    confirmed.After = after;
    KeepCharge(confirmed, replacesRow);
    WriteLog(QStringLiteral("Afwaardering van kaart %1 (%2, bestelling %3, %4) bevestigd: bewaard tot de bestelling is "
                            "afgerond.")
                 .arg(charge.Code.isEmpty() ? KeptCardText(charge) : MaskedCode(charge.Code), charge.Row)
                 .arg(charge.OrderId)
                 .arg(Helpers::CurrencyToRestString(charged)),
             TLogType::Info);
}

std::vector<TUnsettledCardCharge> TdmCards::UnsettledCharges() const
{
    std::vector<TUnsettledCardCharge> out;
    for (const TUnsettledCardCharge& c : fUnsettled)
        if (c.IsOpen() && IsOfSession(c))
            out.push_back(c);
    return out;
}

std::vector<TUnsettledCardCharge> TdmCards::ChargedOfOrder(int orderId) const
{
    std::vector<TUnsettledCardCharge> out;
    for (const TUnsettledCardCharge& c : fUnsettled)
        if (c.IsCharged() && IsOfSession(c) && (orderId == 0 || c.OrderId == orderId))
            out.push_back(c);
    return out;
}

void TdmCards::MoveChargeToRow(int orderId, const QString& row, const QString& toRow)
{
    auto it = std::find_if(fUnsettled.begin(), fUnsettled.end(),
                           [&](const TUnsettledCardCharge& c) { return IsKeyOf(c, orderId, row); });
    if (it == fUnsettled.end() || it->Row == toRow)
        return;
    // Another one naming that row (left by a wiped row whose number was taken again) is not erased: it
    // no longer names the row.
    FreeRow(it->OrderId, toRow, it->Id);
    it->Row = toRow;
    StoreUnsettledCharges();
}

void TdmCards::OrderCommitConfirmed(int orderId)
{
    const std::size_t before = fUnsettled.size();
    std::erase_if(fUnsettled, [&](const TUnsettledCardCharge& c) { return IsOfOrder(c, orderId) && c.IsCharged(); });
    if (fUnsettled.size() != before) {
        StoreUnsettledCharges();
        WriteLog(QStringLiteral("Bestelling %1 is afgerond: haar bevestigde kaartafwaarderingen zijn afgehandeld.").arg(orderId),
                 TLogType::Info);
    }
}

std::optional<TUnsettledCardCharge> TdmCards::UnsettledCharge(int orderId, const QString& row, const QString& code) const
{
    if (fUnsettled.empty())
        return std::nullopt;
    const QString trimmed = code.trimmed();
    const auto found = [&](const TUnsettledCardCharge& c) {
        TUnsettledCardCharge out = c;
        out.Code = trimmed;
        return out;
    };
    const auto sameCard = [&](const TUnsettledCardCharge& c) {
        return c.IsOpen() && IsOfOrder(c, orderId) && CodeMatchesCharge(c, trimmed);
    };
    for (const TUnsettledCardCharge& c : fUnsettled)
        if (sameCard(c) && c.Row == row)
            return found(c);
    for (const TUnsettledCardCharge& c : fUnsettled)
        if (sameCard(c) && RowKind(c.Row) == RowKind(row) && !RowCarries(c.Row, trimmed))
            return found(c);
    return std::nullopt;
}

std::vector<TUnsettledCardCharge> TdmCards::UnsettledChargesOfOrder(int orderId) const
{
    std::vector<TUnsettledCardCharge> out;
    for (const TUnsettledCardCharge& c : fUnsettled)
        if (c.IsOpen() && IsOfOrder(c, orderId))
            out.push_back(c);
    return out;
}

std::vector<TUnsettledCardCharge> TdmCards::UnsettledChargesToSettle(int orderId) const
{
    std::vector<TUnsettledCardCharge> out;
    for (const TUnsettledCardCharge& c : fUnsettled)
        if (c.IsOpen() && IsOfOrder(c, orderId) && !SomeRowCarriesCard(c))
            out.push_back(c);
    return out;
}

bool TdmCards::SomeRowCarriesCard(const TUnsettledCardCharge& charge)
{
    if (!dmMain)
        return false;
    const QStringView kind = RowKind(charge.Row);
    if (kind != u"payment" && kind != u"line")
        return false;
    MemTable* table = kind == u"payment" ? dmMain->TableOrderPaymentTypes : dmMain->TableOrderDetails;
    if (!table->Active())
        return false;
    const std::unique_ptr<MemTable> rows = table->CloneCursor();
    rows->SetFiltered(false);
    for (int i = 0; i < rows->RecordCount(); ++i) {
        const QString code = rows->Record(i).AsString(QStringLiteral("ExternalRef1")).trimmed();
        if (CodeMatchesCharge(charge, code))
            return true;
    }
    return false;
}

std::vector<TUnsettledCardCharge> TdmCards::UnsettledChargesElsewhere(int orderId, const QString& code) const
{
    std::vector<TUnsettledCardCharge> out;
    for (const TUnsettledCardCharge& c : fUnsettled)
        // Only this member's: another member's card is another card system, never judged by this one's look-up.
        if (c.IsOpen() && IsOfSession(c) && !IsOfOrder(c, orderId) && CodeMatchesCharge(c, code)) {
            out.push_back(c);
            out.back().Code = code.trimmed();
        }
    return out;
}

void TdmCards::ForgetUnsettledCharge(int orderId, const QString& row)
{
    const std::size_t before = fUnsettled.size();
    // One of an order committed without it goes only by the cashier's closing.
    std::erase_if(fUnsettled, [&](const TUnsettledCardCharge& c) { return !c.IsCommittedWithout() && IsKeyOf(c, orderId, row); });
    if (fUnsettled.size() != before)
        StoreUnsettledCharges();
}

std::optional<TCheckBeforeCharging> TdmCards::CheckBeforeCharging(int orderId, const QString& code,
                                                                  const std::optional<TCardSnapshot>& now)
{
    // A charge of this card kept unsettled on another order: the card as just looked up tells whether
    // it went through. Not at all: it is forgotten. Otherwise the cashier checks in Zelkora first.
    for (const TUnsettledCardCharge& other : UnsettledChargesElsewhere(orderId, code)) {
        if (WhatBecameOf(other, now) == TChargeOutcome::NotDone) {
            WriteLog(QStringLiteral("Kaart %1 was voor bestelling %2 niet afgewaardeerd: vervallen.")
                         .arg(MaskedCode(code))
                         .arg(other.OrderId),
                     TLogType::Info);
            ForgetUnsettledCharge(other.OrderId, other.Id);
            continue;
        }
        QPointer<TdmCards> self(this);
        return TCheckBeforeCharging{CheckInZelkoraQuestion(other), [self, other, code] {
                                        if (!self)
                                            return;
                                        self->ForgetUnsettledCharge(other.OrderId, other.Id);
                                        self->CardCheckedAfterUnreadableFile(code);
                                    }};
    }
    if (CardNeedsCheckAfterUnreadableFile(code)) {
        QPointer<TdmCards> self(this);
        return TCheckBeforeCharging{
            QStringLiteral("De niet-bevestigde kaartafwaarderingen van een eerdere sessie konden niet worden gelezen. "
                           "Controleer in Zelkora of kaart %1 (saldo nu %2) niet al is afgewaardeerd voor een bestelling "
                           "die niet is afgerond.\n\nIs dat niet het geval, of is het bedrag teruggeboekt?")
                .arg(MaskedCode(code), now ? CardMoneyText(now->Balance) : QStringLiteral("onbekend")),
            [self, code] {
                if (self)
                    self->CardCheckedAfterUnreadableFile(code);
            }};
    }
    return std::nullopt;
}

QString TdmCards::KeptChargeApart(const TUnsettledCardCharge& c)
{
    if (!dmCards || c.LastFour.isEmpty())
        return {};
    const std::vector<TUnsettledCardCharge>& all = dmCards->KeptCharges();
    if (std::none_of(all.begin(), all.end(), [&](const TUnsettledCardCharge& o) {
            return o.Id != c.Id && o.LastFour == c.LastFour;
        }))
        return {};
    // The payment: its type's name, and its line among the open order's payments when it is on one.
    QString payment = c.IsPayment() ? QStringLiteral("betaling") : QStringLiteral("orderregel");
    if (c.IsPayment() && dmMain) {
        MemTable* types = dmMain->TablePaymentTypes;
        for (int i = 0; c.PaymentTypeId > 0 && types->Active() && i < types->RecordCount(); ++i)
            if (types->Record(i).AsInteger(QStringLiteral("id")) == c.PaymentTypeId) {
                const QString name = types->Record(i).AsString(QStringLiteral("name")).trimmed();
                if (!name.isEmpty())
                    payment += QStringLiteral(" ") + name;
            }
        MemTable* rows = dmMain->TableOrderPaymentTypes;
        const int rowId = RowId(c.Row);
        for (int i = 0; rowId > 0 && IsOfOrder(c, dmMain->TableOrderId()) && rows->Active() && i < rows->RecordCount(); ++i)
            if (rows->Record(i).AsInteger(QStringLiteral("Id")) == rowId)
                payment += QStringLiteral(" (regel %1)").arg(i + 1);
    }
    QString apart = payment;
    if (c.At.isValid())
        apart += QStringLiteral(", om ") + c.At.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    return apart;
}

QString TdmCards::KeptCardTextApart(const TUnsettledCardCharge& c)
{
    const QString apart = KeptChargeApart(c);
    return apart.isEmpty() ? KeptCardText(c) : KeptCardText(c) + QStringLiteral(" (") + apart + u')';
}

QString TdmCards::UnsettledChargeText(const TUnsettledCardCharge& c)
{
    const QString card = KeptCardText(c);
    QString text = QStringLiteral("bestelling %1: kaart %2, %3").arg(c.OrderId).arg(card, CardMoneyText(c.Amount));
    if (c.At.isValid())
        text += QStringLiteral(", ") + QLocale(QLocale::Dutch).toString(c.At.toLocalTime(), QStringLiteral("ddd d-M-yyyy HH:mm"));
    // Another kept charge shows the same last four: the payment and the second tell them apart.
    if (const QString apart = KeptChargeApart(c); !apart.isEmpty())
        text += QStringLiteral(", ") + apart;
    if (c.IsCommittedWithout())
        text += QStringLiteral(": afgerond zonder deze kaartbetaling");
    return text;
}

std::vector<TUnsettledCardCharge> TdmCards::CommittedWithoutPayment() const
{
    std::vector<TUnsettledCardCharge> out;
    for (const TUnsettledCardCharge& c : fUnsettled)
        if (c.IsCommittedWithout() && IsOfSession(c))
            out.push_back(c);
    return out;
}

QString TdmCards::CloseCommittedWithoutQuestion(const TUnsettledCardCharge& c)
{
    const QString card = KeptCardText(c);
    return QStringLiteral("Bestelling %1 is afgerond zonder deze kaartbetaling: kaart %2 is met %3 afgewaardeerd%4, maar "
                          "die betaling staat niet bij de bestelling.\n\nDat bedrag moet in Zelkora worden verrekend: "
                          "teruggeboekt op kaart %2, of alsnog bij bestelling %1 geboekt. Is dat gedaan?\n\n\"Ja\" sluit "
                          "deze afwaardering af; \"Nee\" laat haar staan.")
        .arg(c.OrderId)
        .arg(card, CardMoneyText(c.Amount),
             KeptChargeApart(c).isEmpty() ? QString() : QStringLiteral(" (") + KeptChargeApart(c) + u')');
}

std::vector<TUnsettledCardCharge> TdmCards::ChargedOfUnreadableOrders() const
{
    std::vector<TUnsettledCardCharge> out;
    for (const TUnsettledCardCharge& c : fUnsettled)
        if (c.IsCharged() && c.OrderStateUnreadable && IsOfSession(c))
            out.push_back(c);
    return out;
}

QString TdmCards::CloseUnreadableOrderQuestion(const TUnsettledCardCharge& c)
{
    return QStringLiteral("Kaart %1 is met %2 afgewaardeerd voor bestelling %3. De server geeft de stand van die bestelling "
                          "in een vorm die deze kassa niet kan lezen: of ze met deze kaartbetaling is afgerond, is niet "
                          "bekend.\n\nAfsluiten betekent: de kassa bewaart deze afwaardering niet langer, zet de betaling "
                          "niet meer terug bij de bestelling en vraagt niet meer om de kaart. Controleer daarom eerst in "
                          "Zelkora of bestelling %3 met deze betaling is afgerond, of verreken het bedrag daar (terugboeken "
                          "op de kaart, of alsnog bij de bestelling).\n\nIs dat gedaan?")
        .arg(KeptCardText(c), CardMoneyText(c.Amount))
        .arg(c.OrderId);
}

bool TdmCards::CloseChargeOfUnreadableOrder(const QString& id, QString& why)
{
    const auto it = std::find_if(fUnsettled.begin(), fUnsettled.end(), [&](const TUnsettledCardCharge& c) {
        return c.Id == id && c.IsCharged() && c.OrderStateUnreadable && IsOfSession(c);
    });
    if (it == fUnsettled.end()) {
        why = QStringLiteral("Deze afwaardering is er niet meer.");
        return false;
    }
    // Its payment may be back on the order on the desk: that order is closed first, so no payment of it
    // stays behind without its record.
    if (dmMain && dmMain->TableOrderId() == it->OrderId) {
        why = QStringLiteral("Bestelling %1 staat open op de kassa. Sluit haar eerst (open een andere bestelling of maak "
                             "de kassa leeg) en sluit de afwaardering daarna af.")
                  .arg(it->OrderId);
        return false;
    }
    WriteLog(QStringLiteral("Kaartafwaardering van een bestelling met een onleesbare stand (%1) door de kassier afgesloten "
                            "na controle in Zelkora.")
                 .arg(UnsettledChargeText(*it)),
             TLogType::Warning);
    fUnsettled.erase(it);
    StoreUnsettledCharges();
    return true;
}

bool TdmCards::CloseCommittedWithoutPayment(const QString& id)
{
    const auto it = std::find_if(fUnsettled.begin(), fUnsettled.end(),
                                 [&](const TUnsettledCardCharge& c) { return c.Id == id && c.IsCommittedWithout(); });
    if (it == fUnsettled.end())
        return false;
    WriteLog(QStringLiteral("Kaartafwaardering van een bestelling die is afgerond zonder deze kaartbetaling (%1) door de "
                            "kassier afgesloten: het bedrag wordt in Zelkora verrekend.")
                 .arg(UnsettledChargeText(*it)),
             TLogType::Warning);
    fUnsettled.erase(it);
    StoreUnsettledCharges();
    return true;
}

QString TdmCards::CheckInZelkoraQuestion(const TUnsettledCardCharge& c)
{
    const QString card = KeptCardText(c);
    return QStringLiteral("Het afwaarderen van %1 van kaart %2 voor bestelling %3%4 is niet bevestigd: de kaart kan zijn "
                          "afgewaardeerd.\n\nControleer in Zelkora de transacties van kaart %2 bij bestelling %3. Is er "
                          "niets afgewaardeerd, of is het bedrag teruggeboekt?\n\n\"Ja\" vergeet deze afwaardering; "
                          "\"Nee\" laat haar staan.")
        .arg(CardMoneyText(c.Amount), card)
        .arg(c.OrderId)
        .arg(c.At.isValid()
                 ? QStringLiteral(" (") + QLocale(QLocale::Dutch).toString(c.At.toLocalTime(), QStringLiteral("d-M-yyyy HH:mm"))
                       + (KeptChargeApart(c).isEmpty() ? QString() : QStringLiteral("; ") + KeptChargeApart(c)) + u')'
                 : KeptChargeApart(c).isEmpty() ? QString() : QStringLiteral(" (") + KeptChargeApart(c) + u')');
}

bool TdmCards::RowCarries(const QString& row, const QString& code)
{
    const std::optional<QString> carried = RowCode(row);
    return carried && *carried == code;
}

std::optional<QString> TdmCards::RowCode(const QString& row)
{
    if (!dmMain)
        return std::nullopt;
    const QStringView kind = RowKind(row);
    const bool payment = kind == u"payment";
    if (!payment && kind != u"line")
        return std::nullopt;
    bool ok = false;
    const int id = QStringView(row).mid(kind.size() + 1).toInt(&ok);
    MemTable* table = payment ? dmMain->TableOrderPaymentTypes : dmMain->TableOrderDetails;
    if (!ok || !table->Active())
        return std::nullopt;
    // A cursor of its own: the table's filter and current row stay as they are.
    const std::unique_ptr<MemTable> rows = table->CloneCursor();
    rows->SetFiltered(false);
    const QString idField = payment ? QStringLiteral("Id") : QStringLiteral("OrderItemId");
    for (int i = 0; i < rows->RecordCount(); ++i) {
        const TRecordView r = rows->Record(i);
        if (r.AsInteger(idField) == id) {
            const QString code = r.AsString(QStringLiteral("ExternalRef1")).trimmed();
            return code.isEmpty() ? std::nullopt : std::optional<QString>(code);
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the records and the order loaded

namespace {

// The payment type a charged payment of this charge is booked on: the one it was made with, else the
// first of its kind at this desk.
int PaymentTypeFor(const TUnsettledCardCharge& charge)
{
    if (charge.PaymentTypeId > 0)
        return charge.PaymentTypeId;
    if (TGiftCardKind(charge.Kind) == TGiftCardKind::BioscoopBon)
        return MemberInt(QStringLiteral("CardCinemaPaymentTypeId"));
    MemTable* types = dmMain->TablePaymentTypes;
    if (types->Active())
        for (int i = 0; i < types->RecordCount(); ++i) {
            const int id = types->Record(i).AsInteger(QStringLiteral("id"));
            if (dmMain->PaymenTypeIsOfWalletType(id))
                return id;
        }
    return 0;
}

// The back end has the order as committed, read as every road reads it (TdmMain::LoadedOrderState).
bool LoadedOrderIsCommitted()
{
    return dmMain->LoadedOrderState() == TOrderState::Committed;
}

} // namespace

bool TdmCards::CodeMatchesCharge(const TUnsettledCardCharge& charge, const QString& code)
{
    // The check of the whole code alone tells the card. A record without one (kept by an earlier
    // version) is no card's: the cashier settles it after checking in Zelkora. The last four are only
    // what the record shows; a code that does not end in them is passed over before the slow hash.
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || charge.CodeCheck.isEmpty() || LastFourOf(trimmed) != charge.LastFour)
        return false;
    const std::optional<QString> hash = RememberedCodeHash(trimmed, charge.CodeSalt);
    return hash && *hash == charge.CodeCheck;
}

int TdmCards::AppendChargedPayment(const TUnsettledCardCharge& charge, const QString& code, const Currency& balanceNow)
{
    const bool cinema = TGiftCardKind(charge.Kind) == TGiftCardKind::BioscoopBon;
    MemTable* t = dmMain->TableOrderPaymentTypes;
    t->DisableControls();
    if (!t->Active())
        t->Open();
    t->Append();
    t->FieldByName(QStringLiteral("PaymentTypeId")).SetAsInteger(PaymentTypeFor(charge));
    t->FieldByName(QStringLiteral("Amount")).SetAsCurrency(charge.Amount);
    t->FieldByName(QStringLiteral("ExternalTypeId")).SetAsInteger(cinema ? 10 : 2);
    t->FieldByName(QStringLiteral("ExternalRef1")).SetAsString(code);
    t->FieldByName(QStringLiteral("ExternalIsOK")).SetAsBoolean(true);
    t->FieldByName(QStringLiteral("ExtenalIsComplete")).SetAsBoolean(true);
    t->FieldByName(QStringLiteral("CardCurrentBalance")).SetAsCurrency(balanceNow);
    // The card was charged, so it was active; a look-up, when there is one, says more.
    t->FieldByName(QStringLiteral("CardIsActivated")).SetAsBoolean(true);
    t->Post();
    const int id = t->Current().AsInteger(QStringLiteral("Id"));
    t->EnableControls();
    return id;
}

int TdmCards::RestoreChargedPayments()
{
    if (!dmMain || dmMain->TableOrderId() <= 0)
        return 0;
    const int orderId = dmMain->TableOrderId();
    const std::vector<TUnsettledCardCharge> charged = ChargedOfOrder(orderId);
    if (charged.empty())
        return 0;
    // Whether the order's state could be read this time is kept with its charges: one that cannot be is
    // named at log-in and can be closed by the cashier; a state read again clears it.
    const bool unreadable = dmMain->LoadedOrderState() == TOrderState::NotKnown;
    bool marked = false;
    for (TUnsettledCardCharge& k : fUnsettled)
        if (k.IsCharged() && IsOfSession(k) && k.OrderId == orderId && k.OrderStateUnreadable != unreadable) {
            k.OrderStateUnreadable = unreadable;
            marked = true;
        }
    if (marked)
        StoreUnsettledCharges();

    // The back end committed the order (the commit whose answer was lost, or another): no payment comes
    // back on it. Its committed payments tell whether the charge went with it.
    if (LoadedOrderIsCommitted()) {
        QSet<int> used;
        for (const TUnsettledCardCharge& c : charged) {
            bool found = false;
            if (c.IsPayment()) {
                MemTable* done = dmMain->TableOrderPaymenttypesDone;
                for (int i = 0; !found && done->Active() && i < done->RecordCount(); ++i) {
                    const TRecordView p = done->Record(i);
                    const QString ref = p.AsString(QStringLiteral("ExternalRef1")).trimmed();
                    if (!used.contains(i) && p.AsCurrency(QStringLiteral("Amount")) == c.Amount
                        && CodeMatchesCharge(c, ref)) {
                        used.insert(i);
                        found = true;
                    }
                }
            } else {
                MemTable* lines = dmMain->TableOrderDetails;
                const std::unique_ptr<MemTable> cursor = lines->Active() ? lines->CloneCursor() : nullptr;
                if (cursor)
                    cursor->SetFiltered(false);
                for (int i = 0; !found && cursor && i < cursor->RecordCount(); ++i) {
                    const TRecordView line = cursor->Record(i);
                    found = line.AsInteger(QStringLiteral("OrderItemId")) == RowId(c.Row)
                            && CodeMatchesCharge(c, line.AsString(QStringLiteral("ExternalRef1")));
                }
            }
            if (found) {
                ForgetUnsettledCharge(c.OrderId, c.Row);
                WriteLog(QStringLiteral("Bestelling %1 is al afgerond met de afwaardering van kaart %2 (%3): afgehandeld.")
                             .arg(orderId)
                             .arg(KeptCardTextApart(c), Helpers::CurrencyToRestString(c.Amount)),
                         TLogType::Info);
                Helpers::PushStandardNotification(
                    QStringLiteral("Bestelling %1 is al afgerond en betaald met kaart %2 (%3). Die afwaardering is "
                                   "afgehandeld; er is niets dubbel afgerekend.")
                        .arg(orderId)
                        .arg(KeptCardTextApart(c), CardMoneyText(c.Amount)),
                    TNotificationType::Information);
            } else {
                // Charged, and the order committed without it: shown for what it is until the cashier,
                // having settled the money in Zelkora, closes it.
                for (TUnsettledCardCharge& kept : fUnsettled)
                    if (kept.Id == c.Id) {
                        kept.State = TKeptChargeState::CommittedWithout;
                        kept.Row = RowOfNone(kept);
                    }
                StoreUnsettledCharges();
                WriteLog(QStringLiteral("Bestelling %1 is afgerond zonder deze kaartbetaling: kaart %2 (%3) is wel "
                                        "afgewaardeerd. Bewaard tot de kassier haar afsluit.")
                             .arg(orderId)
                             .arg(KeptCardTextApart(c), Helpers::CurrencyToRestString(c.Amount)),
                         TLogType::Warning);
                Helpers::PushStandardNotification(
                    QStringLiteral("Bestelling %1 is afgerond zonder deze kaartbetaling: kaart %2 is met %3 afgewaardeerd, "
                                   "maar die betaling staat niet bij de bestelling. Verreken het bedrag in Zelkora en sluit "
                                   "de afwaardering daarna af bij de betaalwijzen.")
                        .arg(orderId)
                        .arg(KeptCardTextApart(c), CardMoneyText(c.Amount)),
                    TNotificationType::Warning);
            }
        }
        return 0;
    }

    int restored = 0;
    int awaitingScan = 0;
    for (const TUnsettledCardCharge& before : charged) {
        // As it stands now: restoring one may have taken the row another one named.
        const auto now = std::find_if(fUnsettled.begin(), fUnsettled.end(),
                                      [&](const TUnsettledCardCharge& k) { return k.Id == before.Id; });
        if (now == fUnsettled.end())
            continue;
        const TUnsettledCardCharge c = *now;
        const int id = RowId(c.Row);
        if (c.IsPayment()) {
            // Still on its row (this session), with its card or as restored before and still waiting for
            // its card's scan: nothing to restore.
            bool carried = false;
            MemTable* t = dmMain->TableOrderPaymentTypes;
            for (int i = 0; id > 0 && !carried && t->Active() && i < t->RecordCount(); ++i) {
                const TRecordView r = t->Record(i);
                const QString ref = r.AsString(QStringLiteral("ExternalRef1")).trimmed();
                carried = r.AsInteger(QStringLiteral("Id")) == id && r.AsBoolean(QStringLiteral("ExtenalIsComplete"))
                          && (ref == KeptCardText(c) || CodeMatchesCharge(c, ref));
            }
            if (carried)
                continue;
            // No code is kept, only its last four (shown) and its check: the payment waits for the card's scan.
            // Moved by its own key: another record may name the row it gets, or the row it had.
            const int row = AppendChargedPayment(c, KeptCardText(c), c.After.value_or(Currency()));
            MoveChargeToRow(orderId, c.Id, TUnsettledCardCharge::PaymentRow(row));
            ++restored;
            ++awaitingScan;
        } else {
            MemTable* lines = dmMain->TableOrderDetails;
            if (id == 0 || !lines->Active())
                continue;
            const std::unique_ptr<MemTable> cursor = lines->CloneCursor();
            cursor->SetFiltered(false);
            for (int i = 0; i < cursor->RecordCount(); ++i) {
                if (cursor->Record(i).AsInteger(QStringLiteral("OrderItemId")) != id
                    || cursor->Record(i).AsBoolean(QStringLiteral("InternalCardIsComplete")))
                    continue;
                cursor->SetRecNo(i);
                cursor->Edit();
                cursor->FieldByName(QStringLiteral("InternalCardIsComplete")).SetAsBoolean(true);
                cursor->Post();
                ++restored;
            }
        }
    }
    if (restored > 0) {
        // A commit may have gone out unseen: its look-up compares with the state the order has now.
        // When the order's state could not be read, nothing is compared: the look-up asks the cashier.
        const bool stateKnown = dmMain->LoadedOrderState() != TOrderState::NotKnown;
        dmMain->NoteCommitOutcomeUnknown(orderId, stateKnown ? std::optional<int>(dmMain->OrderStatus()) : std::nullopt);
        WriteLog(QStringLiteral("Bestelling %1: %2 bevestigde kaartafwaardering(en) teruggezet als vaste betaling.")
                     .arg(orderId)
                     .arg(restored),
                 TLogType::Warning);
    }
    if (awaitingScan > 0)
        Helpers::PushStandardNotification(PaymentsAwaitingScanText(), TNotificationType::Information);
    return restored;
}

std::optional<TUnsettledCardCharge> TdmCards::ChargeAlreadyMade(int orderId, const QString& row, const QString& code) const
{
    const QString trimmed = code.trimmed();
    for (const TUnsettledCardCharge& c : fUnsettled) {
        if (!c.IsCharged() || !IsOfOrder(c, orderId) || RowKind(c.Row) != RowKind(row))
            continue;
        bool free = c.Row == row;
        if (!free && c.IsPayment()) {
            // A charged payment row that carries it with its card: that payment is there, a new one is new
            // money. One restored that still waits for its card's scan is this very payment.
            free = true;
            MemTable* t = dmMain ? dmMain->TableOrderPaymentTypes : nullptr;
            for (int i = 0; free && t && t->Active() && i < t->RecordCount(); ++i) {
                const TRecordView r = t->Record(i);
                if (TUnsettledCardCharge::PaymentRow(r.AsInteger(QStringLiteral("Id"))) == c.Row
                    && r.AsBoolean(QStringLiteral("ExtenalIsComplete"))
                    && !r.AsString(QStringLiteral("ExternalRef1")).trimmed().startsWith(QLatin1String("***")))
                    free = false;
            }
        }
        if (free && CodeMatchesCharge(c, trimmed)) {
            TUnsettledCardCharge out = c;
            out.Code = trimmed;
            return out;
        }
    }
    return std::nullopt;
}

QList<QPair<int, QString>> TdmCards::PaymentsAwaitingScan() const
{
    QList<QPair<int, QString>> out;
    MemTable* t = dmMain ? dmMain->TableOrderPaymentTypes : nullptr;
    for (int i = 0; t && t->Active() && i < t->RecordCount(); ++i) {
        const TRecordView r = t->Record(i);
        const QString code = r.AsString(QStringLiteral("ExternalRef1")).trimmed();
        if (r.AsInteger(QStringLiteral("ExternalTypeId")) > 0 && code.startsWith(QLatin1String("***")))
            out << qMakePair(r.AsInteger(QStringLiteral("Id")), code);
    }
    return out;
}

int TdmCards::PaymentAwaitingScanOf(const QString& code) const
{
    const int orderId = dmMain ? dmMain->TableOrderId() : 0;
    const QString trimmed = code.trimmed();
    if (orderId <= 0 || trimmed.isEmpty())
        return 0;
    for (const QPair<int, QString>& waiting : PaymentsAwaitingScan()) {
        const QString row = TUnsettledCardCharge::PaymentRow(waiting.first);
        for (const TUnsettledCardCharge& c : fUnsettled)
            if (c.IsCharged() && IsOfOrder(c, orderId) && c.Row == row && CodeMatchesCharge(c, trimmed))
                return waiting.first;
    }
    return 0;
}

std::vector<TUnsettledCardCharge> TdmCards::RecordsAwaitingScan() const
{
    std::vector<TUnsettledCardCharge> out;
    const int orderId = dmMain ? dmMain->TableOrderId() : 0;
    for (const QPair<int, QString>& waiting : PaymentsAwaitingScan()) {
        const QString row = TUnsettledCardCharge::PaymentRow(waiting.first);
        for (const TUnsettledCardCharge& c : fUnsettled)
            if (c.IsCharged() && IsOfOrder(c, orderId) && c.Row == row)
                out.push_back(c);
    }
    return out;
}

QString TdmCards::PaymentsAwaitingScanText() const
{
    const std::vector<TUnsettledCardCharge> waiting = RecordsAwaitingScan();
    if (waiting.empty() || !dmMain)
        return {};
    if (waiting.size() == 1)
        return QStringLiteral("Bestelling %1 wacht op de kaart: scan kaart %2 opnieuw. De afronding stuurt de kaartcode mee, "
                              "en na het opnieuw opstarten is alleen het einde ervan bewaard.")
            .arg(dmMain->TableOrderId())
            .arg(KeptCardTextApart(waiting.front()));
    QString list;
    for (const TUnsettledCardCharge& c : waiting)
        list += QStringLiteral("\n• kaart %1, %2").arg(KeptCardTextApart(c), CardMoneyText(c.Amount));
    return QStringLiteral("Bestelling %1 wacht op de kaarten van %2 afgewaardeerde betalingen: scan ze opnieuw, in "
                          "willekeurige volgorde.%3\nDe afronding stuurt de kaartcodes mee, en na het opnieuw opstarten is "
                          "alleen het einde ervan bewaard.")
        .arg(dmMain->TableOrderId())
        .arg(waiting.size())
        .arg(list);
}

int TdmCards::TakeScannedCard(const QString& code, QString& why)
{
    why.clear();
    const QString trimmed = code.trimmed();
    const std::vector<TUnsettledCardCharge> waiting = RecordsAwaitingScan();
    if (waiting.empty()) {
        why = QStringLiteral("Er wacht geen afgewaardeerde betaling op haar kaart.");
        return 0;
    }
    // Whichever payment's record this card is, by the whole code's check: the order of the rows, or of
    // the scans, does not matter. With one waiting its own refusal says what to scan.
    int row = CodeIsPrintableAscii(trimmed) ? PaymentAwaitingScanOf(trimmed) : 0;
    if (row == 0 && waiting.size() == 1)
        row = RowId(waiting.front().Row);
    if (row > 0)
        return TakeScannedCardCode(row, trimmed, why) ? row : 0;
    if (!CodeIsPrintableAscii(trimmed)) {
        why = QString::fromLatin1(InvalidCodeMessage);
        return 0;
    }
    QStringList cards;
    for (const TUnsettledCardCharge& c : waiting)
        cards << QStringLiteral("kaart %1, waarvan %2 is afgewaardeerd").arg(KeptCardTextApart(c), CardMoneyText(c.Amount));
    WriteLog(QStringLiteral("Bestelling %1: gescande kaart %2 hoort bij geen van de afgewaardeerde betalingen die op hun "
                            "kaart wachten.")
                 .arg(dmMain->TableOrderId())
                 .arg(MaskedCode(trimmed)),
             TLogType::Warning);
    why = QStringLiteral("Kaart %1 is niet de kaart van een van deze betalingen: scan %2.")
              .arg(MaskedCode(trimmed), cards.join(QStringLiteral(", of ")));
    return 0;
}

bool TdmCards::TakeScannedCardCode(int paymentRowId, const QString& code, QString& why)
{
    why.clear();
    const QString trimmed = code.trimmed();
    const int orderId = dmMain ? dmMain->TableOrderId() : 0;
    MemTable* t = dmMain ? dmMain->TableOrderPaymentTypes : nullptr;
    if (!t || !t->Active() || orderId <= 0) {
        why = QStringLiteral("Er is geen bestelling open.");
        return false;
    }
    const QString row = TUnsettledCardCharge::PaymentRow(paymentRowId);
    std::optional<TUnsettledCardCharge> record;
    for (const TUnsettledCardCharge& c : fUnsettled)
        if (c.IsCharged() && IsOfOrder(c, orderId) && c.Row == row)
            record = c;
    if (!record) {
        why = QStringLiteral("Van deze betaling is geen afwaardering bewaard.");
        return false;
    }
    if (!CodeIsPrintableAscii(trimmed)) {
        why = QString::fromLatin1(InvalidCodeMessage);
        return false;
    }
    if (!CodeMatchesCharge(*record, trimmed)) {
        WriteLog(QStringLiteral("Bestelling %1: gescande kaart %2 hoort niet bij de afwaardering van kaart %3.")
                     .arg(orderId)
                     .arg(MaskedCode(trimmed), KeptCardTextApart(*record)),
                 TLogType::Warning);
        why = QStringLiteral("Kaart %1 is niet de kaart van deze betaling: scan kaart %2, waarvan %3 is afgewaardeerd.")
                  .arg(MaskedCode(trimmed), KeptCardTextApart(*record), CardMoneyText(record->Amount));
        return false;
    }
    for (int i = 0; i < t->RecordCount(); ++i)
        if (t->Record(i).AsInteger(QStringLiteral("Id")) == paymentRowId) {
            const int at = t->RecNo();
            t->SetRecNo(i);
            t->Edit();
            t->FieldByName(QStringLiteral("ExternalRef1")).SetAsString(trimmed);
            t->Post();
            if (at >= 0)
                t->SetRecNo(at);
            WriteLog(QStringLiteral("Bestelling %1: kaart %2 opnieuw gescand voor haar afgewaardeerde betaling.")
                         .arg(orderId)
                         .arg(MaskedCode(trimmed)),
                     TLogType::Info);
            return true;
        }
    why = QStringLiteral("De betaling staat niet meer bij de bestelling.");
    return false;
}

void TdmCards::TakeChargeOntoRow(const TUnsettledCardCharge& made, const QString& toRow)
{
    if (!dmMain || made.Row == toRow)
        return;
    // The payment restored for it, still waiting for its card, gives way: one payment of one charge.
    MemTable* t = dmMain->TableOrderPaymentTypes;
    if (made.IsPayment() && t->Active()) {
        const std::unique_ptr<MemTable> rows = t->CloneCursor();
        rows->SetFiltered(false);
        for (int i = rows->RecordCount() - 1; i >= 0; --i) {
            const TRecordView r = rows->Record(i);
            if (TUnsettledCardCharge::PaymentRow(r.AsInteger(QStringLiteral("Id"))) == made.Row
                && r.AsString(QStringLiteral("ExternalRef1")).trimmed().startsWith(QLatin1String("***"))) {
                rows->SetRecNo(i);
                rows->Delete();
            }
        }
    }
    MoveChargeToRow(made.OrderId, made.Id.isEmpty() ? made.Row : made.Id, toRow);
}
