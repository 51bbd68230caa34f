// TdmCards: charges and redemptions whose outcome is not known yet. Each is kept by order, card and
// row, in memory and in the settings folder, so that neither wiping its row nor closing the program
// lets the same card be charged blind: the next attempt with the card on the order looks it up first.
// The file holds the card's last four characters and a keyed hash of its code, never the code itself.
#include "visitors/uDmCards.h"

#include "core/FileSave.h"
#include "core/Utils.h"
#include "core/uDmMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <memory>

namespace {

constexpr qint64 kMaxFileBytes = 1024 * 1024;
constexpr int kMaxKept = 1000;
constexpr int kKeyBytes = 32;

QString LastFourOf(const QString& code)
{
    const QString trimmed = code.trimmed();
    return trimmed.size() <= 4 ? QString() : trimmed.right(4);
}

// "payment" of "payment:3".
QStringView RowKind(const QString& row)
{
    const qsizetype colon = row.indexOf(u':');
    return colon < 0 ? QStringView(row) : QStringView(row).left(colon);
}

std::optional<Currency> MoneyText(const QJsonValue& value)
{
    return value.isString() ? Currency::Parse(value.toString(), u'.') : std::nullopt;
}

QJsonObject ToJson(const TUnsettledCardCharge& c)
{
    QJsonObject o{{"orderId", c.OrderId},
                  {"row", c.Row},
                  {"lastFour", c.LastFour},
                  {"codeHash", QString::fromLatin1(c.CodeHash)},
                  {"amount", c.Amount.ToFixed(4)},
                  {"voucherId", c.VoucherId},
                  {"reference", c.Reference}};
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

std::optional<TUnsettledCardCharge> FromJson(const QJsonObject& o)
{
    TUnsettledCardCharge c;
    c.OrderId = o.value("orderId").toInt();
    c.Row = o.value("row").toString();
    c.LastFour = o.value("lastFour").toString();
    c.CodeHash = o.value("codeHash").toString().toLatin1();
    c.VoucherId = o.value("voucherId").toString();
    c.Reference = o.value("reference").toString();
    const std::optional<Currency> amount = MoneyText(o.value("amount"));
    if (c.OrderId <= 0 || c.Row.isEmpty() || c.CodeHash.size() != 64 || !amount)
        return std::nullopt;
    c.Amount = *amount;
    if (o.value("before").isObject()) {
        const QJsonObject b = o.value("before").toObject();
        const std::optional<Currency> balance = MoneyText(b.value("balance"));
        if (!balance)
            return std::nullopt;
        TCardSnapshot before;
        before.Balance = *balance;
        before.NeedsActivation = b.value("needsActivation").toBool();
        const QJsonObject vouchers = b.value("vouchers").toObject();
        for (auto it = vouchers.begin(); it != vouchers.end(); ++it)
            before.Vouchers.insert(it.key(), it.value().toBool());
        c.Before = before;
    }
    return c;
}

} // namespace

QString TdmCards::UnsettledChargesFileName()
{
    return QDir(Utils::GetSettingsPath()).filePath(QStringLiteral("UnsettledCardCharges.json"));
}

QString TdmCards::CardCodeKeyFileName()
{
    return QDir(Utils::GetSettingsPath()).filePath(QStringLiteral("CardCodeKey.dat"));
}

QByteArray TdmCards::CardCodeHash(const QString& code) const
{
    if (fCardCodeKey.isEmpty()) {
        QFile file(CardCodeKeyFileName());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray key = QByteArray::fromBase64(file.read(1024).trimmed());
            if (key.size() == kKeyBytes)
                fCardCodeKey = key;
        }
    }
    if (fCardCodeKey.isEmpty()) {
        QByteArray key(kKeyBytes, Qt::Uninitialized);
        QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                             reinterpret_cast<quint32*>(key.data() + key.size()));
        if (!Utils::WritePrivateFile(CardCodeKeyFileName(), key.toBase64()))
            WriteLog(QStringLiteral("De sleutel voor kaartcodes kon niet worden bewaard."), TLogType::Error);
        fCardCodeKey = key;
    }
    return QMessageAuthenticationCode::hash(code.trimmed().toUtf8(), fCardCodeKey, QCryptographicHash::Sha256).toHex();
}

void TdmCards::LoadUnsettledCharges()
{
    fUnsettled.clear();
    QFile file(UnsettledChargesFileName());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        WriteLog(QStringLiteral("Niet-bevestigde kaartafwaarderingen konden niet worden gelezen: %1").arg(file.fileName()),
                 TLogType::Error);
        return;
    }
    const QJsonArray kept = QJsonDocument::fromJson(file.readAll()).object().value("unsettledCardCharges").toArray();
    for (const QJsonValue& v : kept) {
        if (int(fUnsettled.size()) >= kMaxKept)
            break;
        if (const auto c = FromJson(v.toObject()))
            fUnsettled.push_back(*c);
    }
    if (!fUnsettled.empty())
        WriteLog(QStringLiteral("%1 niet-bevestigde kaartafwaardering(en) van een eerdere sessie: bij de volgende poging "
                                "wordt de kaart eerst opgevraagd.")
                     .arg(fUnsettled.size()),
                 TLogType::Warning);
}

void TdmCards::StoreUnsettledCharges() const
{
    const QString name = UnsettledChargesFileName();
    if (fUnsettled.empty()) {
        QFile::remove(name);
        return;
    }
    QJsonArray kept;
    for (const TUnsettledCardCharge& c : fUnsettled)
        kept.append(ToJson(c));
    if (Utils::WritePrivateFile(name, QJsonDocument(QJsonObject{{"unsettledCardCharges", kept}}).toJson()))
        return;
    WriteLog(QStringLiteral("Niet-bevestigde kaartafwaarderingen konden niet worden bewaard: %1").arg(name), TLogType::Error);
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

void TdmCards::NoteUnsettledCharge(const TUnsettledCardCharge& charge)
{
    std::erase_if(fUnsettled, [&](const TUnsettledCardCharge& c) { return c.OrderId == charge.OrderId && c.Row == charge.Row; });
    TUnsettledCardCharge kept = charge;
    kept.Code = charge.Code.trimmed();
    kept.LastFour = LastFourOf(kept.Code);
    kept.CodeHash = CardCodeHash(kept.Code);
    fUnsettled.push_back(kept);
    if (int(fUnsettled.size()) > kMaxKept)
        fUnsettled.erase(fUnsettled.begin());
    StoreUnsettledCharges();
    WriteLog(QStringLiteral("Afwaardering van kaart %1 (%2, bestelling %3) niet bevestigd: bij de volgende poging "
                            "wordt de kaart eerst opgevraagd.")
                 .arg(MaskedCode(charge.Code), charge.Row)
                 .arg(charge.OrderId),
             TLogType::Warning);
}

std::optional<TUnsettledCardCharge> TdmCards::UnsettledCharge(int orderId, const QString& row, const QString& code) const
{
    if (fUnsettled.empty())
        return std::nullopt;
    const QString trimmed = code.trimmed();
    const QString lastFour = LastFourOf(trimmed);
    const QByteArray hash = CardCodeHash(trimmed);
    const auto found = [&](const TUnsettledCardCharge& c) {
        TUnsettledCardCharge out = c;
        out.Code = trimmed;
        return out;
    };
    const auto sameCard = [&](const TUnsettledCardCharge& c) {
        return c.OrderId == orderId && c.LastFour == lastFour && c.CodeHash == hash;
    };
    for (const TUnsettledCardCharge& c : fUnsettled)
        if (sameCard(c) && c.Row == row)
            return found(c);
    for (const TUnsettledCardCharge& c : fUnsettled)
        if (sameCard(c) && RowKind(c.Row) == RowKind(row) && !RowCarries(c.Row, trimmed))
            return found(c);
    return std::nullopt;
}

void TdmCards::ForgetUnsettledCharge(int orderId, const QString& row)
{
    const std::size_t before = fUnsettled.size();
    std::erase_if(fUnsettled, [&](const TUnsettledCardCharge& c) { return c.OrderId == orderId && c.Row == row; });
    if (fUnsettled.size() != before)
        StoreUnsettledCharges();
}

bool TdmCards::RowCarries(const QString& row, const QString& code)
{
    if (!dmMain)
        return false;
    const QStringView kind = RowKind(row);
    const bool payment = kind == u"payment";
    if (!payment && kind != u"line")
        return false;
    bool ok = false;
    const int id = QStringView(row).mid(kind.size() + 1).toInt(&ok);
    MemTable* table = payment ? dmMain->TableOrderPaymentTypes : dmMain->TableOrderDetails;
    if (!ok || !table->Active())
        return false;
    // A cursor of its own: the table's filter and current row stay as they are.
    const std::unique_ptr<MemTable> rows = table->CloneCursor();
    rows->SetFiltered(false);
    const QString idField = payment ? QStringLiteral("Id") : QStringLiteral("OrderItemId");
    for (int i = 0; i < rows->RecordCount(); ++i) {
        const TRecordView r = rows->Record(i);
        if (r.AsInteger(idField) == id)
            return r.AsString(QStringLiteral("ExternalRef1")).trimmed() == code;
    }
    return false;
}
