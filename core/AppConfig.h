#pragma once
// Keys and pass phrases the program needs but must not carry as a bare literal where they are used.
// Each value comes from, in this order: an environment variable, the optional "Tillora.conf" (ini) in the
// settings folder, or the built-in default. Read once on first use; Reload() reads again.
//
//   Tillora.conf                    environment
//   [Scrambler] Key=31              TILLORA_GARBLE_KEY
//   [Scrambler] Filler=<64 chars>   TILLORA_GARBLE_FILLER
//   [Settings]  PassPhrase=...      TILLORA_SETTINGS_PASSPHRASE
//   [Server]    Production=...      TILLORA_PRODUCTION_HOST    (default "tillora.zelkora.nl")
//   [Server]    Beta=...            TILLORA_BETA_HOST          (default "tillora-beta.zelkora.nl")
//   [Server]    ReleaseCandidate=.. TILLORA_RC_HOST            (default "tillora-rc.zelkora.nl")
//   [Server]    DnsServer=...       TILLORA_DNS_SERVER         (default "8.8.8.8"; "-": the system's resolver)
//   [Server]    MembersMemberName=. TILLORA_MEMBERS_MEMBER_NAME (default empty: the logged-in member)
//   [Login]     SuperUserPassword=. TILLORA_SUPERUSER_PASSWORD
//   [Update]    BaseUrl=...         TILLORA_UPDATE_URL
//   [Update]    PublicKey=...       TILLORA_UPDATE_PUBLIC_KEY
//   [About]     ReleaseNotesUrl=... TILLORA_RELEASE_NOTES_URL
//   [About]     RemoteSupportHost=. TILLORA_REMOTE_SUPPORT_HOST
//   [About]     RemoteSupportPackage=... TILLORA_REMOTE_SUPPORT_PACKAGE
//   [About]     HelpUrl=...         TILLORA_HELP_URL
// The values of the [Login], [Update] and [About] keys ship in the program's default configuration
// file (resources/core/config/Tillora.default.conf), which is read after the two above.
// A host may carry ":port"; the beta host must contain "tillora-beta", the release-candidate host
// "tillora-rc", and the production host neither (the address choice tells them apart that way).
//   [Terminal]  UrlLive=https://... TILLORA_TERMINAL_URL_LIVE
//   [Terminal]  UrlTest=https://... TILLORA_TERMINAL_URL_TEST
//   [Scanning]  BarcodeServiceUrl=. TILLORA_BARCODE_SERVICE_URL (default "https://scan.zelkora.nl/api")
#include <QByteArray>
#include <QString>

class TAppConfig
{
public:
    TAppConfig() = delete;

    // The login-password scrambler's key (only its low 16 bits take part); the back end must use the same.
    static int GarbleKey();
    // The 64 characters the scrambler's random filler is drawn from.
    static QString GarbleFiller();
    // The pass phrase that encrypts the member password in the settings file.
    static QString SettingsPassPhrase();
    // The payment terminal service's synchronous endpoints (path "/sync"), live and test. Only
    // https addresses are taken; anything else is ignored with a warning and the default stays.
    static QString TerminalUrlLive();
    static QString TerminalUrlTest();
    // The barcode-scan service the door scanning asks (an https address whose path ends in "/api").
    // Any other address is ignored with a warning and the default stays.
    static QString BarcodeServiceUrl();

    // The back end's host names, without scheme.
    static QString ProductionHost();
    static QString BetaHost();
    static QString ReleaseCandidateHost();
    // The DNS server (an IP address) the production host is resolved with; empty: the system's resolver.
    static QString DnsServer();
    // The member name the "members" request sends in its own `m` header; empty: the client's (the
    // logged-in member's) `m` is sent.
    static QString MembersMemberName();

    // The user password put in for a super user acting for another member.
    static QString SuperUserPassword();
    // The update server's folder ("https://.../", ending in "/").
    static QString UpdateBaseUrl();
    // The Ed25519 public key (32 raw bytes) update archives are signed for; empty when none is set
    // or the value is no base64 text of 32 bytes.
    static QByteArray UpdatePublicKey();
    // The release-notes article and the remote-support download page of the about dialog.
    static QString ReleaseNotesUrl();
    static QString RemoteSupportUrl();
    // The vendor's online help for the till, which the menu's "Help" opens.
    static QString HelpUrl();

    static QString ConfigFilePath();   // "Tillora.conf" in the settings folder
    static void Reload();
};
