// TdmMain: the choice of the back end's address.
#include "core/uDmMain.h"

#include "core/AppConfig.h"
#include "core/Helpers.h"
#include "core/NetModule.h"
#include "core/uDmHelper.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <memory>

// Chooses the base URL and certificate peer name for the main REST client. The host comes from a
// beta or release-candidate marker file, else the production host, else a LAN server from the
// settings. For the production host, it uses the first record flagged IsA from a DNS look-up, or
// the last stored address if the look-up fails. UpdateRestBaseConnection queues callers'
// callbacks, and FinishAddressChoice runs them once the choice is settled. A generation counter
// and a pending flag make a newer call drop the DNS answer of an older one.
QString InitalRestBaseURL;

namespace {

const QString kHttps = QStringLiteral("https://");

// "host:port" -> "host" and ":port"; a host without a port gives an empty suffix.
void SplitPort(const QString& hostAndPort, QString& host, QString& portSuffix)
{
    // Only the last colon splits, so "host:8443" gives "host" and ":8443". A colon at index 0 is
    // not treated as a port separator.
    const qsizetype colon = hostAndPort.lastIndexOf(u':');
    if (colon > 0) {
        host = hostAndPort.left(colon);
        portSuffix = hostAndPort.mid(colon);
    } else {
        host = hostAndPort;
        portSuffix.clear();
    }
}

QString SettingText(const char* field)
{
    // A missing helper or a closed or empty settings table gives an empty string, so callers treat
    // that like an unset field.
    if (!dmHelper || !dmHelper->TableSettings.Active() || dmHelper->TableSettings.IsEmpty())
        return {};
    return dmHelper->TableSettings.FieldByName(QString::fromLatin1(field)).AsString();
}

bool UseLan()
{
    return dmHelper && dmHelper->TableSettings.Active() && !dmHelper->TableSettings.IsEmpty()
           && dmHelper->TableSettings.FieldByName(QStringLiteral("UseLAN")).AsBoolean();
}

} // namespace

void TdmMain::DefaultDnsResolver(const QString& host, const QString& dnsServer,
                                 std::function<void(QList<TDnsRecord>)> done)
{
    // The answer is handed over once: by the look-up or by the time-out, whichever comes first.
    auto once = std::make_shared<std::function<void(QList<TDnsRecord>)>>(std::move(done));
    // The callback is moved out and nulled before it runs, so the later of the answer and the
    // time-out finds it empty and does nothing.
    const auto deliver = [once](QList<TDnsRecord> records) {
        if (!*once)
            return;
        auto callback = std::move(*once);
        *once = nullptr;
        callback(std::move(records));
    };

    // The guard ends the look-up and the time-out together once the answer is handed over.
    auto* guard = new QObject(QCoreApplication::instance());
    const auto finish = [guard, deliver](QList<TDnsRecord> records) {
        deliver(std::move(records));
        guard->deleteLater();
    };
    // The time-out slot is tied to guard, so deleting guard after the first answer drops the
    // pending time-out.
    QTimer::singleShot(DnsTimeoutMs, guard, [finish] { finish({}); });
    INetModule* net = NetModule();
    if (!net) {
        WriteToLog().Warn(QStringLiteral("DNS look-up of '%1' not possible: %2").arg(host, NetModuleLoadFailureText()));
        // A zero delay hands over the empty answer after this method returns, just as a real
        // look-up would.
        QTimer::singleShot(0, guard, [finish] { finish({}); });
        return;
    }
    const bool serverUsable = net->LookupHost(host, dnsServer, guard, [finish](INetModule::TRecords found) {
        QList<TDnsRecord> records;
        for (const auto& [ipv4, address] : found)
            records.append({ipv4, address});
        finish(std::move(records));
    });
    if (!serverUsable)
        WriteToLog().Warn(QStringLiteral("DNS server '%1' is no IP address; the system's resolver is used").arg(dnsServer));
}

void TdmMain::ApplyBaseUrl(const QString& url, const QString& peerVerifyName)
{
    RESTClientMain->BaseURL = url;
    RESTClientMain->PeerVerifyName = peerVerifyName;
}

void TdmMain::UpdateRestBaseConnection(std::function<void()> Finished)
{
    // A newer choice replaces one still waiting for its DNS answer.
    const int generation = ++fAddressChoiceGeneration;
    // Clearing the flag stops an older look-up's answer from acting on this call.
    fAddressChoicePending = false;
    if (Finished)
        fAfterAddressChoice.append(std::move(Finished));

    if (InitalRestBaseURL.isEmpty())
        InitalRestBaseURL = TAppConfig::ProductionHost();
    if (Helpers::BetaFileExists())
        InitalRestBaseURL = TAppConfig::BetaHost();
    // The release-candidate marker is checked last, so it wins when both marker files exist.
    if (Helpers::RCFileExists())
        InitalRestBaseURL = TAppConfig::ReleaseCandidateHost();

    // The host name URL is set at once, so the client stays usable while DNS is pending and after
    // any failure that stores nothing.
    ApplyBaseUrl(kHttps + InitalRestBaseURL, {});

    const QString lan = SettingText("LAN_SERVER_SELECTED").trimmed();
    if (UseLan() && !lan.isEmpty()) {
        ApplyBaseUrl(kHttps + lan + (lan.contains(u':') ? QString() : QStringLiteral(":443")), {});
        FinishAddressChoice();
        return;
    }

    const QString lower = InitalRestBaseURL.toLower();
    // Local, beta and release-candidate hosts keep the host name URL and skip DNS.
    if (lower.contains(u"localhost") || lower.contains(u"tillora-beta") || lower.contains(u"tillora-rc")) {
        FinishAddressChoice();
        return;
    }

    // The production host: connect to the address DNS gives (or the last one it gave), while the
    // certificate is still checked against the host's name.
    QString host, portSuffix;
    SplitPort(InitalRestBaseURL, host, portSuffix);
    fAddressChoicePending = true;
    QPointer<TdmMain> self(this);
    const TDnsResolver resolver = DnsResolver ? DnsResolver : TDnsResolver(&TdmMain::DefaultDnsResolver);
    try {
        resolver(host, TAppConfig::DnsServer(), [self, generation, host, portSuffix](QList<TDnsRecord> records) {
            // The answer is ignored if the object is gone, a newer call has started, or the choice
            // has already finished.
            if (!self || generation != self->fAddressChoiceGeneration || !self->fAddressChoicePending)
                return;
            QString address;
            for (const TDnsRecord& r : records) {
                if (!r.IsA)
                    continue;
                address = r.Address.trimmed();
                break;
            }
            if (!address.isEmpty()) {
                self->ApplyBaseUrl(kHttps + address + portSuffix, host);
                if (dmHelper && dmHelper->TableSettings.Active()) {
                    dmHelper->TableSettings.Edit();
                    dmHelper->TableSettings.FieldByName(QStringLiteral("LastSuccesRestBaseUrl")).SetAsString(address);
                    dmHelper->SaveSettings();
                }
            } else {
                // An empty answer, from a time-out or no matching record, falls back to the stored
                // address or else to the host name URL.
                const QString stored = SettingText("LastSuccesRestBaseUrl").trimmed();
                if (!stored.isEmpty())
                    self->ApplyBaseUrl(kHttps + stored + portSuffix, host);
                else
                    self->ApplyBaseUrl(kHttps + InitalRestBaseURL, {});
            }
            self->FinishAddressChoice();
        });
    } catch (const std::exception& e) {
        // The resolver threw before answering, so the fallback runs here and the callbacks are not
        // left waiting.
        WriteLog(QStringLiteral("DNS look-up of %1 failed: %2").arg(host, QString::fromUtf8(e.what())), TLogType::Warning);
        const QString stored = SettingText("LastSuccesRestBaseUrl").trimmed();
        if (!stored.isEmpty())
            ApplyBaseUrl(kHttps + stored + portSuffix, host);
        FinishAddressChoice();
    }
}

void TdmMain::FinishAddressChoice()
{
    fAddressChoicePending = false;
    // Moving the list out first means callbacks that start a new choice queue into a fresh list
    // instead of the one being run.
    const auto waiting = std::move(fAfterAddressChoice);
    fAfterAddressChoice.clear();
    for (const auto& next : waiting)
        next();
}
