/*
 * Looks up user-visible texts for the active language. TLangRes values map by position to key
 * names in kResNames, and DoGetText finds that key in the active list. TranslateControlText looks
 * up a control's own caption the same way, but ignoring case. Only the language "nl" has a list,
 * built once from kDutch on first use; for any other language DoGetText gives an empty string and
 * TranslateControlText gives its input back. SetLang switches the language for all later lookups.
 */
#include "core/uTranslatorHelp.h"

#include <QHash>
#include <QList>
#include <QPair>

namespace {

struct TLangPair
{
    // Both fields point at UTF-8 string literals; they become QStrings only when DutchList is
    // first built.
    const char* Key;
    const char* Text;
};

// The "nl" list: first the keys code asks for, then the control texts. Keys without a Dutch text
// (Information, AreYouSure, TickettypeNotFound ...) are absent on purpose.
const TLangPair kDutch[] = {
    {"WarningChangingMembers", "Member gegevens niet compleet ingevuld."},
    {"ChangeMember", "Verander de Member inlog"},
    {"ValidationMemberLogin", "Member gegevens niet compleet ingevuld."},
    {"ValidationUserLogin", "Gebruiker gegevens niet compleet ingevuld."},
    {"ExceptionreportingUserMessage",
     "Er is helaas een fout opgetreden. Er is hiervan automatisch een bericht verstuurd naar Zelkora. "
     "#13#13U moet de applicatie opnieuw opstarten om verder te gaan."},
    {"NoRightToDoSellOrDoReservation", "De gebruiker heeft geen verkoop of reserverings rechten"},
    {"OK", "Ok"},
    {"User", "Gebruiker"},
    {"Tillora", "Kassa"},
    {"Verleden", "Verleden"},
    {"Until_", "t/m"},
    {"CheckUpdate", "Controleren voor een nieuwe update"},
    {"NewVersion",
     "Er is een nieuwe versie gevonden en geïnstalleerd!  U kunt de kassa afsluiten, deze start "
     "automatisch opnieuw op."},
    {"NoNewVersion", "Deze versie is actueel"},
    {"Rank", "Rang"},
    {"Total", "Totaal"},
    {"TooltipExplainTotalGeneric", "Totale capaciteit / Nog beschikbaar / Niet beschikbaar"},
    {"TooltipReservations", "Aantal reserveringen"},
    {"ToolTipBusyWithTransaction", "Aantal bezig met transactie"},
    {"ToolTipScanExplain", "-Exit scans | Niet ZK scans | Totaal ZK scans"},
    {"All", "Alles"},
    {"MaxNumberTickets", "U kunt maximaal %s kaarten/producten per transactie aanslaan."},
    {"CannotOrderAfter", "U kunt niet bestellen na"},
    {"Date", "Datum"},
    {"Start", "Start"},
    {"Title", "Titel"},
    {"Location", "Locatie"},
    {"EndP", "Einde"},
    {"Vpn", "V/P/N"},
    {"Avail", "Bes."},
    {"Sold", "Verk."},
    {"Reserved", "Res."},
    {"ConfirmNotAllItemsAreSelected", "Niet alles is aangevinkt, deze zullen worden verwijderd."},
    {"BlockagePrintingInMinutes",
     "Het is alleen mogelijk om kaartsoort '%s' voor '%s' %s minuten voor aanvang af te halen. "
     "Deselecteer het kaartje om eventuele andere kaarten wel af te te halen."},
    {"VisitorRemoved", "Bezoeker losgekoppeld"},
    {"Yes", "Ja"},
    {"No", "Nee"},
    {"Redeem", "Aanmelden"},
    {"UnRedeem", "Teruggeven"},
    {"Validate", "Valideren"},
    {"NothingFound", "Niets gevonden."},
    {"EMail", "E-mail"},

    {"Aanmelden gebruiker", "Aanmelden gebruiker"},
    {"Gebruiker", "Gebruiker"},
    {"Wachtwoord", "Wachtwoord"},
    {"Niet deze member?", "Niet deze member?"},
    {"btnNotThisMember", "Niet deze member?"},
    {"btnRegisterUser", "Aanmelden member"},
    {"btnMemberLogin", "Aanmelden member"},
    {"lblWelcomeByZelkora", "Zelkora Tillora"},
    {"Ja", "Ja"},
    {"Nee", "Nee"},
    {"Programma", "Programma"},
    {"Lijst", "Lijst"},
    {"Matrix", "Matrix"},
    {"Schema", "Schema"},
    {"Plattegrond", "Plattegrond"},
    {"Shop", "Winkel"},
    {"Afhalen", "Afhalen"},
    {"Producten", "Producten"},
    {"Kassa geschiedenis", "Geschiedenis"},
    {"Kies een bereik", "Kies een bereik"},
    {"Annuleren", "Annuleren"},
    {"Vanaf", "Vanaf"},
    {"t/m", "t/m"},
    {"Datum", "Datum"},
    {"Eind", "Eind"},
    {"V/P/N", "V/P/N"},
    {"Bes.", "Bes."},
    {"Ver.", "Ver."},
    {"Res.", "Res."},
    {"Until", "t/m"},
    {"Cancel", "Annuleren"},
    {"TicketNotFound", "Kaartsoort niet gevonden."},
    {"Loading", "Loading"},
    {"lblTitle", "Titel"},
    {"lblMaskBusyText", "Wachten.."},
    {"Binnenkort beschikbaar.", "Binnenkort beschikbaar"},
    {"Actie codes", "Actie codes"},
    {"lblLoginInfo", "Login Info"},
    {"Print", "Print"},
    {"E-mail", "E-mail"},
    {"Adres", "Adres"},
    {"Nederlands", "Nederlands"},
    {"Engels", "Engels"},
    {"Duits", "Duits"},
    {"Frans", "Frans"},
    {"Spaans", "Spaans"},
    {"Cap. group", "Cap. groep"},
    {"Ranks", "Rangen"},
    {"Terugboeken", "Terugboeken"},
    {"Betaald", "Betaald"},
    {"Meer", "Meer"},
    {"lblCapacityHint", "Totaal capacititeit"},
    {"Actiecode(s)", "Actie code"},
    {"Over Zelkora", "Over Zelkora"},
    {"Batch bewerkingen", "Batch bewerkingen"},
    {"Kassa opmaken", "Kassa opmaken"},
    {"Help", "Help"},
    {"PIN terminal", "Pin terminal"},
    {"Plug-in-Scan (F12)", "Plug in Scan (F12)"},
    {"Printers", "Printers"},
    {"Server Connectie", "Server Connectie"},
    {"Uitloggen", "Uitloggen"},
    {"Theme", "Thema"},
    {"Serie", "Serie"},
    {"Vereist", "Vereist"},
    {"Besteld", "Besteld"},
    {"Korting(%)", "Korting(%)"},
    {"Kaartsoort", "Kaartsoort"},
    {"Achternaam", "Achternaam"},
    {"Notitie", "Notitie"},
    {"Organisation", "Organisatie"},
    {"Postcode", "Postcode"},
    {"Huis nr.", "Huis nr"},
    {"Telefoon", "Telefoon"},
    {"Transactietijd", "Order tijd."},
    {"DragColumnToGroup", "Versleep een kolom en plaats deze hier om te groeperen"},
    {"Aanmelden member", "Login member"},
};

// Position i holds the key name of the TLangRes value i, so this order must follow the enum's.
// Some names, such as Information or AreYouSure, have no entry in kDutch and so translate to an
// empty string.
const char* const kResNames[] = {
    "WarningChangingMembers", "ChangeMember", "ValidationMemberLogin", "ValidationUserLogin",
    "ExceptionreportingUserMessage", "NoRightToDoSellOrDoReservation", "OK", "User", "Tillora",
    "Verleden", "Until_", "CheckUpdate", "NewVersion", "NoNewVersion", "Rank", "Total",
    "TooltipExplainTotalGeneric", "TooltipReservations", "ToolTipBusyWithTransaction",
    "ToolTipScanExplain", "All", "MaxNumberTickets", "CannotOrderAfter", "Date", "Start", "Title",
    "Location", "EndP", "Vpn", "Avail", "Sold", "Reserved", "Information",
    "ConfirmNotAllItemsAreSelected", "AreYouSure", "BlockagePrintingInMinutes", "VisitorRemoved",
    "Yes", "No", "Redeem", "UnRedeem", "Validate", "TickettypeNotFound",
    "CardIsNotActivatedAndWillBeActivated", "NothingFound", "EMail", "ServerConnectionError",
    "AuthenticationError", "GenericConnectionError",
};
// Adding an enum value without a name here, or a name here without an enum value, stops the build.
static_assert(std::size(kResNames) == size_t(TLangRes::GenericConnectionError) + 1);

// The language starts as "nl", so texts are available before SetLang is ever called.
QString gLang = QStringLiteral("nl");

const QList<QPair<QString, QString>>& DutchList()
{
    // Built on the first call only, as a function-local static; later calls return the same list,
    // in kDutch order.
    static const QList<QPair<QString, QString>> list = [] {
        QList<QPair<QString, QString>> l;
        for (const auto& p : kDutch)
            l.append({QString::fromUtf8(p.Key), QString::fromUtf8(p.Text)});
        return l;
    }();
    return list;
}

// Only "nl" carries texts; every other language gives none.
const QList<QPair<QString, QString>>& ActiveList()
{
    // Any language other than exactly "nl" (a case-sensitive comparison) gets this empty list, so
    // every lookup misses.
    static const QList<QPair<QString, QString>> empty;
    return gLang == u"nl" ? DutchList() : empty;
}

} // namespace

QString LangResName(TLangRes res)
{
    // A value outside the name table, for instance one cast from an out-of-range integer, gives an
    // empty key instead of reading past the array.
    const auto i = size_t(res);
    return i < std::size(kResNames) ? QString::fromLatin1(kResNames[i]) : QString();
}

QString TLangHelper::DoGetText(TLangRes res)
{
    const QString key = LangResName(res);
    // No key means no text.
    if (key.isEmpty())
        return QString();
    // A linear search with a case-sensitive key match; the first pair with the key wins.
    for (const auto& pair : ActiveList()) {
        if (pair.first == key) {
            QString text = pair.second;
            // "#13" marks a line break in the stored texts, matched in any case; the
            // ExceptionreportingUserMessage text, for instance, gets two line breaks before its
            // last sentence.
            text.replace(QStringLiteral("#13"), QStringLiteral("\n"), Qt::CaseInsensitive);
            return text;
        }
    }
    // A key absent from the active list gives an empty string, not the key.
    return QString();
}

QString TLangHelper::TranslateControlText(const QString& text)
{
    // Keys and control captions share one list, so a caption equal to a key, such as "OK" or
    // "Cancel", is translated too; matching ignores case and the first match wins.
    for (const auto& pair : ActiveList()) {
        if (pair.first.compare(text, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    // Unknown captions, and every caption when the language is not "nl", come back unchanged; no
    // "#13" replacement is done here.
    return text;
}

// Takes any string as is; only "nl" makes lookups return texts.
void TLangHelper::SetLang(const QString& lang) { gLang = lang; }

QString TLangHelper::Lang() { return gLang; }
