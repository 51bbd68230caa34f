// The demo venue with long names: the demo itself answers every request, and every string value of a
// JSON answer that is one of the demo's names is swapped for its long name on the way out.

#include "tests/fakes/DemoVenueLongNames.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// The demo's name and the long name shown for it. Some begin with their long word, so a cut at the
// start of a name shows too.
const std::pair<const char*, const char*> kLongNames[] = {
    // the member, the desks, the users and the pin terminals
    {"Demotheater De Schouwburg", "Demotheater De Schouwburg Stadsschouwburgexploitatie BV"},
    {"Kassa Hal", "Kassa Hal Hoofdingang Publieksdienstverleningsbalie"},
    {"Kassa Foyer", "Kassa Foyer Benedenverdieping Horecavoorzieningenbeheer"},
    {"Demo Kassamedewerker", "Klantcontactcentrummedewerker Demo van der Kassabalie"},
    {"Petra de Vries", "Petra de Vries-Schimmelpenninck Bedrijfsleidersassistente"},
    {"Jan Bakker", "Jan Bakker Avondvoorstellingsverantwoordelijke"},
    {"Pin Kassa Hal", "Pin Kassa Hal Betaalautomaatkoppelingsmodule Noord"},
    {"Pin Foyer", "Pin Foyer Betaalautomaatkoppelingsmodule Zuidvleugel"},
    // payment types
    {"Contant", "Contant afrekenen Kasgeldregistratievoorschriften"},
    {"PIN", "Pinbetalingsverwerkingsovereenkomst via de terminal"},
    {"Reservering", "Reservering zonder betaling Betalingsuitstelregeling"},
    {"Wachtlijst", "Wachtlijst voor uitverkochte Voorstellingsaanvragen"},
    {"Cadeaubon", "Cadeaubon van De Schouwburg Waardebonnenadministratie"},
    {"Bioscoopbon", "Nationalebioscoopbonbetaling met restwaarde op de kaart"},
    {"Overig", "Overige betaalwijzen Betalingsafhandelingsprocedure"},
    // ticket-type categories, ticket types and the shop's discounts
    {"Regulier", "Regulier geprijsde Toegangsbewijsvoorwaardencategorie"},
    {"Korting", "Kortingsregelingenoverzicht voor jongeren en ouderen"},
    {"Volwassene", "Volwassene zonder korting Volwassenentoegangsbewijs"},
    {"Kind t/m 12 jaar", "Kind t/m 12 jaar Jeugdtheaterbezoekerstoegangsbewijs"},
    {"CJP / Student", "CJP / Studentenkortingspasbezitterstoegangsbewijs"},
    {"Programmaboekje", "Voorstellingsprogrammaboekjes met castlijst en foto's"},
    {"Reserveringskosten", "Reserveringskosten Administratiekostenvergoeding"},
    {"Loge", "Loge aan de zijkant Eersterangsloge-arrangementsplaats"},
    {"Loge met champagne", "Loge met champagne Champagnearrangementstoeslag"},
    {"Strippenkaart", "Strippenkaart Tienrittenkaarthoudersvoorstelling"},
    {"Cineville", "Cinevillepasjeshoudersvoorstelling met eigen pas"},
    {"Museumkaart", "Museumjaarkaarthoudersvoorstelling met geldige kaart"},
    {"BGL-pas", "BGL-pas Bewonersgemeentelijkekortingspasregeling"},
    {"Voucher Gratis drankje", "Voucher Gratis drankje Consumptiebonnenuitgifteactie"},
    {"Gratis drankje", "Gratis drankje Consumptiebonnenuitgifteactie zomer"},
    {"25% korting", "25% korting Seizoensopeningskortingsactievoucher"},
    {"Happy hour", "Happy hour Vroegeavondconsumptiekortingsregeling"},
    {"Vaste gast", "Vaste gast Stamgastenwaarderingskortingsregeling"},
    {"Personeel", "Personeelsconsumptiekortingsregeling voor medewerkers"},
    // ranks, capacity groups and sections
    {"Rang 1", "Rang 1 Parterre en loges Eersterangszitplaatsen"},
    {"Rang 2", "Rang 2 Balkon achter Tweederangszitplaatsengedeelte"},
    {"Vrije plaats", "Vrije plaats Ongenummerdezitplaatsenindeling"},
    {"Algemeen", "Algemeen Capaciteitsgroepsindeling voor iedereen"},
    {"Zaal", "Zaalgedeelteparterreplaatsen voor en achter de bak"},
    {"Balkon", "Balkon eerste verdieping Bovenzaalplaatsengedeelte"},
    // products, the foyer shop and its categories
    {"Poster 'Het Zwanenmeer'", "Poster 'Het Zwanenmeer' Balletvoorstellingsaffiche"},
    {"Poster A3", "Poster A3 Voorstellingsaffichereproductie op mat papier"},
    {"Poster A2", "Poster A2 Voorstellingsaffichereproductie op glanspapier"},
    {"Koffie en thee", "Koffie en thee Warmedrankenassortimentsuitgifte"},
    {"Koffie", "Koffie van het huis Versgemalenkoffiebonenmelange"},
    {"Thee", "Thee naar keuze Biologischetheezakjesassortiment"},
    {"Koffie groot", "Koffie groot Dubbelversgemalenkoffiebonenmelange"},
    {"Cadeaubon De Schouwburg", "Cadeaubon De Schouwburg Schouwburgcadeaubonnenuitgifte"},
    {"Strippenkaart De Schouwburg", "Strippenkaart De Schouwburg Tienrittenkaartenuitgifte"},
    {"Strippenkaart 10 ritten", "Strippenkaart 10 ritten Tienrittenkaartensaldobeheer"},
    {"Nationale Bioscoopbon", "Nationale Bioscoopbon Filmtheatercadeaukaartsaldo"},
    {"Foyer en winkel", "Foyer en winkel Horecaverkooppuntenadministratie"},
    {"Frisdrank", "Frisdranken en sappen Alcoholvrijedrankenassortiment"},
    {"Warme dranken", "Warme dranken Koffiespecialiteitenassortimentsgroep"},
    {"Bier", "Bieren van de tap en fles Speciaalbierenassortiment"},
    {"Wijn", "Wijnen per glas en fles Huiswijnenassortimentsgroep"},
    {"Snacks", "Snacks en borrelhapjes Bittergarnituurassortiment"},
    {"Zoetigheid", "Zoetigheid bij de koffie Banketbakkersassortiment"},
    {"Merchandise", "Merchandiseartikelenverkoop van De Schouwburg"},
    {"Cola", "Cola Koolzuurhoudendefrisdrankflesje 33 cl koud"},
    {"Cola zero", "Cola zero Suikervrijefrisdrankflesje 33 cl koud"},
    {"Rode wijn", "Rode wijn van het huis Cabernetsauvignonmerlotblend"},
    {"Witte wijn", "Witte wijn van het huis Sauvignonblancchardonnayblend"},
    {"Pils", "Pils van de tap Ambachtelijkgebrouwenpilsener 25 cl"},
    {"Speciaalbier van de maand", "Speciaalbier van de maand Seizoensgebondenbrouwsel"},
    {"Bitterballen (8 st.)", "Bitterballen (8 st.) Rundvleesragoutbitterballen"},
    {"Kaasstengels", "Kaasstengels Oudebelegenkaasbladerdeegstengels (6)"},
    {"Programmaboek seizoen", "Programmaboek seizoen Seizoensprogrammeringsoverzicht"},
    {"Tas De Schouwburg", "Tas De Schouwburg Duurzaamkatoenenboodschappentas"},
    {"Cadeaupakket", "Cadeaupakket Schouwburgliefhebbersgeschenkverpakking"},
    // shows, their subtitles and the rooms
    {"De Gruffalo", "De Gruffalo Jeugdtheatervoorstelling naar het prentenboek"},
    {"Familievoorstelling", "Familievoorstelling Kindertheatergezelschap Amsterdam"},
    {"Het Zwanenmeer", "Het Zwanenmeer Balletgezelschapsvoorstelling in drie akten"},
    {"Nationaal Ballet", "Nationaal Ballet met het Residentieorkestensemble"},
    {"Jazz in de Foyer", "Jazz in de Foyer Zondagmiddagconcertenreeks najaar"},
    {"Trio Vermeer", "Trio Vermeer Pianobasdrumsbezetting met gastsolist"},
    {"Hamlet", "Hamlet Toneelgroepvoorstelling naar William Shakespeare"},
    {"Cabaret Lachsalvo", "Cabaret Lachsalvo Avondvullendcabaretprogramma"},
    {"Try-out", "Try-out Voorpremièrevoorstelling met nagesprek"},
    {"Ochtendconcert", "Ochtendconcertenreeks Kamermuziekserie in de Foyer"},
    {"Strijkkwartet Amstel", "Strijkkwartet Amstel Kamermuziekensemblebezetting"},
    {"Open repetitie", "Open repetitie Generalerepetitiepubliekstoegang"},
    {"Straattheater", "Straattheater Openluchtvoorstellingenfestival"},
    {"Op het plein", "Op het plein voor de Schouwburg Buitenpodiumopstelling"},
    {"Nachtfilm", "Nachtfilm Middernachtfilmvoorstelling met popcorn"},
    {"Grote Zaal", "Grote Zaal Hoofdpodiumtoneelzaalcomplex met balkon"},
    {"Kleine Zaal", "Kleine Zaal Vlakkevloerzaalopstelling met tribune"},
    {"Foyer", "Foyer benedenverdieping Ontvangstruimtegedeelte"},
    {"Buitenpodium", "Buitenpodium Schouwburgpleinopenluchtpodium zuid"},
    // visitors, their organisations, streets and cities
    {"Vries", "Vries-Schimmelpenninck van der Oije Achternaamsdeel"},
    {"De Vries", "De Vries-Schimmelpenninck van der Oije Achternaamsdeel"},
    {"Anna de Vries", "Anna de Vries-Schimmelpenninckvanderoije van Amstel"},
    {"Jansen", "Jansen-Vandenbroucke Dubbelachternaamsbezitter senior"},
    {"dijk", "dijk-Oosterhuisvandenberghe van den Akker tot Gansoijen"},
    {"Dijk", "Dijk-Oosterhuisvandenberghe van den Akker tot Gansoijen"},
    {"Visser", "Visser-Hoogeveenvanderlinden van den Bosch tot Nijburg"},
    {"Bram Visser", "Bram Visser-Hoogeveenvanderlinden van den Bosch"},
    {"Bakker", "Bakker-Wijnbergenvandermeulen van den Heuvel tot Zuylen"},
    {"Smit", "Smit-Kortenhorstvanderhoeven van der Lee tot Rijswijk"},
    {"Theatervrienden Demodorp", "Theatervrienden Demodorp Vriendenstichtingsbestuur"},
    {"Stichting Vrienden van het Theater", "Stichting Vrienden van het Theater Steunfondsorganisatie"},
    {"Acme", "Acme Internationaal Bedrijfsrelatiebeheerafdeling"},
    {"Gemeente", "Gemeente Demodorp Cultuurparticipatiesubsidieloket"},
    {"Bakkerij", "Bakkerij Banketbakkersvakmanschapsonderneming BV"},
    {"Demodorp", "Demodorp aan de Wetering Gemeentegrensgebiedsdeel"},
    {"Speelstad", "Speelstad Cultuurhoofdstadkandidatuurgemeente Noord"},
    {"Utrecht", "Utrecht Binnenstadgrachtengordelrandgemeentedeel"},
    {"Schouwburgplein", "Schouwburgplein Voetgangersgebiedkadeverlenging"},
    {"Oudegracht", "Oudegracht aan de Werf Binnenstadsgrachtengedeelte"},
    // passes and wallets
    {"Theaterpas", "Theaterpas Schouwburgabonnementhoudersjaarkaart"},
    {"Jongerenpas", "Jongerenpas Cultuurjongerenkortingsjaarkaart 16-27"},
    {"Theaterbon", "Theaterbon Schouwburgtegoedbonnenadministratie"},
    // tables and table areas
    {"Tafel 1", "Tafel 1 bij het raam Vensterbankzitplaatsenopstelling"},
    {"Tafel 2", "Tafel 2 naast de bar Statafelzitplaatsenopstelling"},
    {"Tafel 3", "Tafel 3 in de hoek Banktafelzitplaatsenopstelling"},
    {"Tafel 4", "Tafel 4 bij de garderobe Tweepersoonszitplaatsen"},
    {"Terras 1", "Terras 1 aan het plein Buitenzitplaatsenopstelling"},
    {"Terras 2", "Terras 2 onder de luifel Overdektebuitenzitplaatsen"},
    {"Terras 3", "Terras 3 aan het water Grotegezelschapsbuitentafel"},
    {"Keukentafel", "Keukentafelarrangementszitplaatsen bij de chef-kok"},
    {"Terras", "Terras aan het Schouwburgplein Buitenhorecagedeelte"},
    {"Keuken", "Keuken en chef's table Openkeukenarrangementsgedeelte"},
    {"Bij het raam", "Bij het raam graag Verjaardagsgezelschapsreservering"},
    // the guests of the table bookings and the accounts that booked them
    {"Piet", "Pieter-Jan Willem Frederik Gastheerschapsbezoeker"},
    {"Anna", "Anna-Catharina Wilhelmina Theaterliefhebster"},
    {"Verjaardag", "Verjaardag van oma Zeventigstelevensjaarfeestje"},
    {"kassa1", "kassa1 Publieksdienstverleningsbaliemedewerker"},
    {"kassa2", "kassa2 Horecavoorzieningenbeheerdersaccount"},
    // series and packages
    {"Muziek in de Foyer", "Muziek in de Foyer Kamermuziekabonnementsseizoensreeks"},
    {"Theaterabonnement", "Theaterabonnementsvoorstellingenreeks voor vaste bezoekers"},
    {"Muziekroute: jazz en klassiek", "Muziekroute: jazz en klassiek Combinatiearrangementsroute"},
    {"Theaterweek: Hamlet en Het Zwanenmeer", "Theaterweek: Hamlet en Het Zwanenmeer Voorstellingenpakket"},
};

// Builds the demo-to-long-name map once, on the first call, and returns the same map on every call
// after that. Each lookup matches a whole, case-sensitive string. That is why "dijk" and "Dijk",
// and "Koffie" and "Koffie groot", each need an entry of their own. If a demo name appeared twice
// in kLongNames, QHash::insert would keep the later long name.
const QHash<QString, QString>& LongNames()
{
    // The lambda runs once, when the function-local static is first initialised, so every caller
    // shares one filled table and the table is never rebuilt.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> h;
        for (const auto& [demo, longName] : kLongNames)
            h.insert(QString::fromUtf8(demo), QString::fromUtf8(longName));
        return h;
    }();
    return names;
}

// Walks a JSON value recursively and returns a copy in which each string value that exactly equals
// a demo name is replaced by its long name. Numbers, booleans and null come back unchanged, and so
// does any string that only contains a demo name. For example, {"name":"Kassa Hal","id":1} becomes
// {"name":"Kassa Hal Hoofdingang Publieksdienstverleningsbalie","id":1}, while "Kassa Hal 2" stays
// as it is.
QJsonValue Swapped(const QJsonValue& v)
{
    if (v.isString()) {
        // Looks up the whole string value. A string with other casing or extra text around a demo
        // name finds no entry and keeps its original text.
        const auto it = LongNames().find(v.toString());
        return it == LongNames().end() ? v : QJsonValue(*it);
    }
    if (v.isArray()) {
        // Rebuilds the array element by element in the same order, so positions and length are
        // kept and only the nested strings change.
        QJsonArray a;
        for (const QJsonValue& e : v.toArray())
            a.append(Swapped(e));
        return a;
    }
    if (v.isObject()) {
        // Object keys are never looked up, so a demo name used as a key stays short. Only the
        // values are replaced, in place through the iterator, on a copy of the object.
        QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            *it = Swapped(*it);
        return o;
    }
    return v;
}

// Rewrites one answer of the inner demo back end. Only the body can change; the status and content
// type are returned as they came. Non-JSON answers, empty bodies and bodies that fail to parse
// pass through untouched, so a malformed demo answer reaches the client exactly as the demo sent
// it.
TFakeAnswer WithLongNames(TFakeAnswer answer)
{
    // A substring test on the content type, so a value such as "application/json; charset=utf-8"
    // also counts as JSON. An empty body is skipped before parsing, so empty answers never count
    // as parse errors.
    if (answer.ContentType.find("json") == std::string::npos || answer.Body.empty())
        return answer;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(answer.Body), &error);
    // A parse failure leaves the body byte for byte as the demo produced it, rather than sending a
    // half-rewritten one.
    if (error.error != QJsonParseError::NoError)
        return answer;
    // The top level is treated as an array or an object, the two shapes a JSON document holds
    // here. The swapped value is then put back into a document of the same shape.
    const QJsonValue swapped = Swapped(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
    const QJsonDocument out = swapped.isArray() ? QJsonDocument(swapped.toArray()) : QJsonDocument(swapped.toObject());
    // The body is re-serialised in compact form even when no name was swapped. Whitespace is
    // therefore dropped, and object keys come out in QJsonObject's sorted order. A test comparing
    // raw bodies has to allow for this.
    answer.Body = out.toJson(QJsonDocument::Compact).toStdString();
    return answer;
}

} // namespace

// Gives a test the text the client should show for a demo name under the chosen naming. With
// TDemoNames::Demo the name is returned as given. Otherwise the long name is returned, or the name
// itself when it has no entry. For example, "Hamlet" becomes "Hamlet Toneelgroepvoorstelling naar
// William Shakespeare", while "Onbekend", which has no entry, stays "Onbekend".
QString DemoName(TDemoNames names, const QString& demoName)
{
    if (names == TDemoNames::Demo)
        return demoName;
    return LongNames().value(demoName, demoName);
}

// Installs the demo venue on the given back end with either its own names or the long names. Both
// modes run the same demo routes and options; only the text of JSON answers differs.
void InstallDemoVenue(TFakeBackend& backend, TDemoNames names, const TDemoVenueOptions& options)
{
    // With demo names the routes go straight onto the given back end and no answer is rewritten,
    // so this overload adds nothing in that mode.
    if (names == TDemoNames::Demo) {
        InstallDemoVenue(backend, options);
        return;
    }
    // The demo's routes live on a back end of their own that never listens; every request reaches
    // them through one route here, which a test can still override with routes of its own.
    auto demo = std::make_shared<TFakeBackend>();
    // The inner back end is owned through a shared_ptr captured by the route below. It therefore
    // lives as long as that route does, even after this function returns.
    InstallDemoVenue(*demo, options);
    // Every request is handed to the inner back end with its method, path, headers and body as
    // they arrived. Only the answer passes through WithLongNames, so the demo routes themselves
    // never see or produce long names.
    backend.OnPrefix("*", "/", [demo](const TFakeRequest& request) {
        // The inner back end picks the handler for this method and path, the handler is called at
        // once with the same request, and its answer is rewritten before it is returned.
        return WithLongNames(demo->RouteFor(request.Method, request.Path)(request));
    });
}
