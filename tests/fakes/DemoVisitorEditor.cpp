/*
 * Wraps routes already on the fake backend and adds the ones the visitor editor needs: a fixed
 * demo visitor (kBramId) with passes and wallet cards, saved visitors, address lookup, pass
 * editing, pass documents and pass photos. InstallDemoVisitorEditor takes the handler registered
 * for each wrapped path at install time with RouteFor and calls it from the new one, so it wraps
 * whatever was installed before it. All handlers share one TEditorState through a shared_ptr,
 * under its mutex. The member login's answer fills the token that every other route compares with
 * the request's bearer header, so nothing here is authorised until a login has returned a token.
 */
#include "tests/fakes/DemoVisitorEditor.h"
#include "tests/fakes/DemoVenueState.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// The one visitor this editor always answers itself, with its passes and wallet codes; visitors
// created here get ids from NextVisitorId on.
constexpr int kBramId = 1004;

// Shared by every handler installed below; Mutex guards all other fields. Handlers copy what they
// need out under the lock and release it before calling a wrapped handler.
struct TEditorState
{
    std::mutex Mutex;
    // Empty until a member login answer carries a token; while empty, every authorised check
    // fails.
    QString Token;
    QMap<int, QJsonObject> Visitors;   // visitors saved in this run, by id
    // GetVisitor answers a saved visitor itself only from this id on; lower saved ids still go to
    // the wrapped handler.
    int NextVisitorId = 2001;
    // Seeded from BramPasses at install; UpdatePass edits only ids already here, so no pass can be
    // added.
    QMap<int, QJsonObject> Passes;     // Bram's passes as edited in this run, by id
    QMap<int, QByteArray> Photos;      // pass photos uploaded in this run, by visitor id
};

// Compact serialisation, used for every answer body built here.
std::string Json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// The error shape every route here answers with: the HTTP status plus a JSON body holding the
// notification number and message.
TFakeAnswer Notice(int status, int notification, const QString& message)
{
    return TFakeAnswer::Json(Json({{"notification", notification}, {"message", message}}), status);
}

// Seconds precision and no time zone. Body fields that are dates are written in this form and cut
// to its 19 characters.
QString Iso(const QDateTime& dt)
{
    return dt.toString("yyyy-MM-ddTHH:mm:ss");
}

// Percent-decodes the header. Some headers are read raw with r.Header instead (authorisation, card
// type, birth date, characteristics, interests, photo content type).
QString Header(const TFakeRequest& r, const char* name)
{
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header(name)));
}

// A body that is not a JSON object gives an empty object.
QJsonObject Body(const TFakeAnswer& answer)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer.Body)).object();
}

// "Normaal" asks most, "Snel" only the name and e-mail, "Passen" what a pass needs.
QJsonObject FormContexts()
{
    // Every field starts at "0" and the given pairs then overwrite it. For "tilloraSnel", email
    // becomes "3", newsletter and firstName "1", lastName "3", and the other nineteen fields stay
    // "0".
    const auto context = [](std::initializer_list<std::pair<const char*, const char*>> values) {
        QJsonObject o;
        for (const char* key : {"gender", "initials", "firstName", "lastNamePrefix", "lastName", "streetName",
                                "houseNumber", "postalCode", "city", "phoneNumber", "mobilePhoneNumber", "password",
                                "newsletter", "characteristics", "interests", "photo", "education", "dateOfBirth",
                                "notes", "bankAccount", "organisation", "email", "gender2"})
            o.insert(key, "0");
        for (const auto& [key, value] : values)
            o.insert(key, value);
        return o;
    };
    return {
        {"tilloraSnel", context({{"email", "3"}, {"newsletter", "1"}, {"firstName", "1"}, {"lastName", "3"}})},
        {"tilloraNormal",
         context({{"email", "1"}, {"newsletter", "1"}, {"gender", "1"}, {"organisation", "1"}, {"initials", "1"},
                  {"firstName", "3"}, {"lastNamePrefix", "1"}, {"lastName", "3"}, {"streetName", "1"},
                  {"houseNumber", "1"}, {"postalCode", "1"}, {"city", "1"}, {"phoneNumber", "1"},
                  {"mobilePhoneNumber", "1"}, {"dateOfBirth", "1"}, {"password", "1"}, {"notes", "1"},
                  {"interests", "1"}, {"characteristics", "1"}})},
        {"tilloraPas",
         context({{"email", "1"}, {"gender", "1"}, {"firstName", "3"}, {"lastNamePrefix", "1"}, {"lastName", "3"},
                  {"streetName", "1"}, {"houseNumber", "3"}, {"postalCode", "3"}, {"city", "1"}, {"dateOfBirth", "3"},
                  {"photo", "3"}, {"notes", "1"}, {"characteristics", "1"}})},
    };
}

// Two groups with their characteristics; the groups themselves are not offered.
QJsonArray Characteristics(QJsonArray existing)
{
    // Each row's ParentId names its group: groups have ParentId 0, and the characteristics point
    // at 10 or 20.
    const auto row = [](int id, int parent, const char* name, int order) {
        return QJsonObject{{"Id", id}, {"ParentId", parent}, {"Name", name}, {"DefaultOn", false}, {"Order", order}};
    };
    // Appended to whatever the preload already listed, so its own rows stay first.
    for (const QJsonObject& o : {row(10, 0, "Doelgroep", 2), row(11, 10, "Student", 1), row(12, 10, "65-plus", 2),
                                 row(13, 10, "Gezin", 3), row(20, 0, "Contact", 3), row(21, 20, "Geen post", 1),
                                 row(22, 20, "Vriend van het theater", 2)})
        existing.append(o);
    return existing;
}

// Built fresh on each call: DateModified is twelve days before the system clock at that moment.
// Characteristic 11 is one of the rows Characteristics adds.
QJsonObject BramVisitor()
{
    return {{"Id", kBramId}, {"DateModified", Iso(QDateTime::currentDateTime().addDays(-12))},
            {"Email", "bram.visser@example.org"}, {"OnMailingList", false}, {"Gender", true}, {"Gender2", 1},
            {"Organisation", "Theatervrienden Demodorp"}, {"Initials", "B."}, {"Firstname", "Bram"}, {"Infix", ""},
            {"Lastname", "Visser"}, {"Street", "Oudegracht"}, {"Housenumber", "12"}, {"Zipcode", "3511 AA"},
            {"City", "Utrecht"}, {"Phonenumber1", "030-7654321"}, {"PhoneMobile", "06-12345678"},
            {"Phonenumber2", ""}, {"InNameOf", ""}, {"DateOfBirth", "1978-09-23T00:00:00"}, {"BankAccount", ""},
            {"Notes", ""}, {"CountryId", 1}, {"HasTicketsToCollect", false}, {"IsLightUser", false},
            {"ScannedPasStatus", ""}, {"Characteristics", "[11]"}, {"Interests", "[2,5]"}};
}

QJsonArray BramPasses()
{
    // Taken from the system date, not from the demo clock, so the validity window moves with the
    // real day.
    const QDate today = QDate::currentDate();
    const auto pass = [](int id, const char* title, const char* barcode, const QDate& from, const QDate& to) {
        return QJsonObject{{"id", id}, {"title", title}, {"barcode", barcode}, {"noExpirationDate", false},
                           {"validFrom", Iso(QDateTime(from, QTime(0, 0)))}, {"validTo", Iso(QDateTime(to, QTime(0, 0)))},
                           {"barcodePreChars", "DP"}, {"pasStatus", 10}, {"notes", ""}};
    };
    // Pass 601 runs from three months ago to nine months ahead. Pass 602 ended two months ago, so
    // the editor gets one valid pass and one expired pass.
    return {pass(601, "Theaterpas", "DP100200601", today.addMonths(-3), today.addMonths(9)),
            pass(602, "Jongerenpas", "DP100200602", today.addYears(-2), today.addMonths(-2))};
}

QJsonArray BramWallets()
{
    // isWallet is always the negation of isUnitCard.
    const auto wallet = [](const char* name, const char* code, bool unit) {
        return QJsonObject{{"cardTypeName", name}, {"code", code}, {"isUnitCard", unit}, {"isWallet", !unit}};
    };
    return {wallet("Strippenkaart 10 ritten", "7000000001", true), wallet("Strippenkaart 10 ritten", "7000000003", true),
            wallet("Cadeaubon", "7000000010", false), wallet("Cadeaubon", "7000000099", false)};
}

// The wallet cards of the visitor panels, looked up with cardType "3": Bram Visser's four and Anna
// de Vries's "Theaterbon" (every card a visitor holds is known, so loading one shows no error).
QJsonObject WalletCard(const QString& code)
{
    // Defaults hold for the known codes only: any other code returns an empty object before they
    // are used, and the route turns that into 404.
    int type = 0;
    double balance = 0;
    int holder = kBramId;
    // Type 2 for the strip-card codes, 1 for the value cards; balances are in euros as doubles.
    if (code == "7000000001")
        type = 2, balance = 10.0;
    else if (code == "7000000003")
        type = 2, balance = 30.0;
    else if (code == "7000000010")
        type = 1, balance = 12.5;
    else if (code == "7000000099")
        type = 1, balance = 25.0;
    else if (code == "6064361234567890")
        type = 1, balance = 5.0, holder = 1001;
    else
        return {};
    // Only type 1 is rechargeable. The name follows the holder: kBramId or visitor 1001, the only
    // two holders set above.
    return {{"Id", code}, {"typeId", type}, {"zkProductId", 0}, {"voucherId", "0"}, {"zkVisitorId", holder},
            {"refPos", 0}, {"currentBalance", balance}, {"cardStatusDescription", "Actief"}, {"message", ""},
            {"cardIsUsable", true}, {"isRechargable", type == 1}, {"needsActivation", false},
            {"name", holder == kBramId ? "Bram Visser" : "Anna de Vries"},
            {"code", code}, {"validUntil", Iso(QDateTime(QDate::currentDate().addYears(1), QTime(0, 0)))},
            {"hasVouchers", false}, {"giftCardVouchers", ""}};
}

// Overlays a request's headers on `visitor` (the stored or base record). Each field in the table
// is replaced by its header's decoded text; fields outside it, such as CountryId and
// HasTicketsToCollect, keep base's values.
QJsonObject VisitorFromHeaders(const TFakeRequest& r, int id, QJsonObject visitor)
{
    const std::pair<const char*, const char*> text[] = {
        {"organisation", "Organisation"}, {"firstname", "Firstname"}, {"email", "Email"}, {"zipcode", "Zipcode"},
        {"street", "Street"}, {"housenumber", "Housenumber"}, {"city", "City"}, {"initials", "Initials"},
        {"infix", "Infix"}, {"inNameOf", "InNameOf"}, {"phonenumber1", "Phonenumber1"}, {"notes", "Notes"},
        {"phoneMobile", "PhoneMobile"}, {"lastname", "Lastname"}, {"bankAccount", "BankAccount"}};
    for (const auto& [header, field] : text)
        visitor.insert(field, Header(r, header));
    visitor.insert("Id", id);
    visitor.insert("DateModified", Iso(QDateTime::currentDateTime()));
    // Boolean headers count as true only for the exact text "True"; any other value, or none,
    // gives false.
    visitor.insert("OnMailingList", Header(r, "onMailingList") == "True");
    visitor.insert("Gender", Header(r, "gender") == "True");
    visitor.insert("Gender2", Header(r, "gender2").toInt());
    visitor.insert("IsLightUser", Header(r, "IsLightUser") == "True");
    QString birth = QString::fromStdString(r.Header("dateOfBirth"));
    // A birth date beginning with this day is stored as null; any other is cut to the 19
    // characters of "yyyy-MM-ddTHH:mm:ss".
    if (birth.startsWith("1899-12-30"))
        visitor.insert("DateOfBirth", QJsonValue::Null);
    else
        visitor.insert("DateOfBirth", birth.left(19));
    // Comma-separated ids become a JSON-like array text: "11,13" gives "[11,13]", matching the
    // form of BramVisitor's Characteristics; blank input gives empty text.
    const auto list = [&](const char* header) {
        const QString ids = QString::fromStdString(r.Header(header)).trimmed();
        return ids.isEmpty() ? QString() : "[" + ids + "]";
    };
    visitor.insert("Characteristics", list("characteristics"));
    visitor.insert("Interests", list("interests"));
    return visitor;
}

// A one-page PDF of pass size with a line of text: the demo's pass documents.
std::string SmallPdf(const QString& title, const QString& line)
{
    const QByteArray text = "BT /F1 22 Tf 20 300 Td (" + title.toLatin1() + ") Tj 0 -36 Td /F1 12 Tf (" + line.toLatin1()
                            + ") Tj ET";
    // Objects are numbered from 1 in this order, so "2 0 R" is the page tree, "4 0 R" the content
    // and "5 0 R" the Helvetica font. The page is 260 by 360 points.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 260 360] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The byte offset of each object's start, taken before it is appended; the cross-reference
        // table lists these.
        offsets << int(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = int(pdf.size());
    // One entry per object plus the free entry 0: with five objects the table header reads "0 6".
    // Each offset is zero-padded to ten digits as the entry format needs.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf.toStdString();
}

// The answers of an earlier route, amended: a good answer's JSON passes through `amend` first.
void Amend(TFakeBackend& backend, const std::string& method, const std::string& path,
           std::function<void(const TFakeRequest&, QJsonObject&)> amend)
{
    // The handler in place before this call; the new route calls it first. Non-200 answers pass
    // through untouched; a 200 answer's body is parsed, amended and written back compact.
    const TFakeHandler before = backend.RouteFor(method, path);
    backend.On(method, path, [before, amend](const TFakeRequest& r) {
        TFakeAnswer answer = before(r);
        if (answer.Status != 200)
            return answer;
        QJsonObject body = Body(answer);
        amend(r, body);
        answer.Body = Json(body);
        return answer;
    });
}

// The JPEG of a photo upload: the one file part of the multipart body.
QByteArray UploadedFile(const TFakeRequest& r)
{
    const QString type = QString::fromStdString(r.Header("Content-Type"));
    // The boundary is everything after "boundary=" in the content type, trimmed; nine is the
    // length of "boundary=".
    const int at = type.indexOf("boundary=");
    if (at < 0)
        return {};
    const QByteArray boundary = "--" + type.mid(at + 9).trimmed().toLatin1();
    const QByteArray body = QByteArray::fromStdString(r.Body);
    // The file starts after the first blank line, that is, after the first part's headers, and
    // ends before the last CRLF plus delimiter, the closing one. The body is taken as one part
    // only.
    const int start = body.indexOf("\r\n\r\n");
    const int end = body.lastIndexOf("\r\n" + boundary);
    // No header end, or no delimiter after it, gives an empty array; SetVisitorImage rejects that.
    return start < 0 || end <= start ? QByteArray() : body.mid(start + 4, end - start - 4);
}

} // namespace

void InstallDemoVisitorEditor(TFakeBackend& backend)
{
    auto state = std::make_shared<TEditorState>();
    for (const QJsonValue& pass : BramPasses())
        state->Passes.insert(pass.toObject()["id"].toInt(), pass.toObject());
    // Checked per request under the lock, so a login that arrives later authorises later calls.
    const auto authorised = [state](const TFakeRequest& r) {
        std::lock_guard lock(state->Mutex);
        return !state->Token.isEmpty() && QString::fromStdString(r.Header("Authorization")) == "Bearer " + state->Token;
    };

    // The session's token, as the member login hands it out.
    const TFakeHandler login = backend.RouteFor("GET", "/Loginmember");
    // The login answer is returned unchanged. The token is taken only when the answer carries one,
    // so a failed login keeps the previous token.
    backend.On("GET", "/Loginmember", [state, login](const TFakeRequest& r) {
        TFakeAnswer answer = login(r);
        const QString token = Body(answer)["clientMemberEnt"].toObject()["Token"].toString();
        if (!token.isEmpty()) {
            std::lock_guard lock(state->Mutex);
            state->Token = token;
        }
        return answer;
    });

    // The desk's users may also edit passes and manage the visitors' characteristics.
    Amend(backend, "GET", "/LoginAccount", [](const TFakeRequest&, QJsonObject& body) {
        QJsonObject user = body["account"].toObject();
        QJsonArray roles = user["roles"].toArray();
        for (const char* role : {"CanEditPassesInTillora", "KenmerkenManagement"})
            roles.append(QJsonObject{{"Rol", role}});
        user.insert("roles", roles);
        body.insert("account", user);
    });

    // Adds the characteristic rows to the context's list and the three form contexts beside it.
    Amend(backend, "GET", "/PreLoad", [](const TFakeRequest&, QJsonObject& body) {
        QJsonObject context = body["context"].toObject();
        context.insert("visitorCharacteristic", Characteristics(context["visitorCharacteristic"].toArray()));
        body.insert("context", context);
        body.insert("visitorFormContexts", FormContexts());
    });

    const TFakeHandler getVisitor = backend.RouteFor("GET", "/GetVisitor");
    backend.On("GET", "/GetVisitor", [state, authorised, getVisitor](const TFakeRequest& r) {
        // Ids outside kBramId and saved ids from 2001 go to the wrapped handler. A visitor of the
        // venue saved here still gets the venue's passes and cards, with only its visitor record
        // replaced.
        const int id = Header(r, "visitorId").toInt();
        QJsonObject saved;
        {
            std::lock_guard lock(state->Mutex);
            saved = state->Visitors.value(id);
        }
        // The authorisation check comes after the id check, so ids this editor does not answer
        // itself are authorised by the wrapped handler alone.
        if (id == kBramId || (!saved.isEmpty() && id >= 2001)) {
            if (!authorised(r))
                return Notice(401, 5, "De login gegevens zijn niet correct.");
            const bool bram = id == kBramId;
            QJsonArray passes;
            // Only kBramId's visitor has passes and wallet codes; visitors created here get empty
            // lists.
            if (bram) {
                std::lock_guard lock(state->Mutex);
                for (const QJsonObject& pass : state->Passes)
                    passes.append(pass);
            }
            // Once kBramId's visitor has been saved, the saved record replaces the built-in one.
            return TFakeAnswer::Json(Json({{"visitor", saved.isEmpty() ? BramVisitor() : saved},
                                           {"passes", passes},
                                           {"zkWalletCodes", bram ? BramWallets() : QJsonArray{}}}));
        }
        TFakeAnswer answer = getVisitor(r);
        if (answer.Status == 200 && !saved.isEmpty()) {
            // A demo visitor saved in this run keeps the passes and cards of the venue's answer.
            QJsonObject body = Body(answer);
            body.insert("visitor", saved);
            answer.Body = Json(body);
        }
        return answer;
    });

    // The search finds Bram and every visitor saved in this run by their data as saved: by name, e-mail,
    // postcode (with or without its space) or town, as the venue's search finds its own visitors.
    Amend(backend, "GET", "/GetVisitorsAndOpenOrders", [state](const TFakeRequest& r, QJsonObject& body) {
        // An empty search leaves the venue's answer as it is.
        const QString text = Header(r, "searchstring").trimmed().toLower();
        if (text.isEmpty())
            return;
        QMap<int, QJsonObject> known;
        {
            std::lock_guard lock(state->Mutex);
            known = state->Visitors;
        }
        if (!known.contains(kBramId))
            known.insert(kBramId, BramVisitor());
        QJsonArray visitors;
        // Keeps the venue's rows except those for ids answered from `known`, so an edited visitor
        // is listed once, with its saved data. Rows without a positive id, such as the venue's
        // empty record, are dropped too. The id is read from either "Id" or "id".
        for (const QJsonValue& v : body["visitors"].toArray()) {
            const int id = std::max(v.toObject()["Id"].toInt(), v.toObject()["id"].toInt());
            if (id > 0 && !known.contains(id))
                visitors.append(v);
        }
        for (const QJsonObject& visitor : known) {
            QStringList name;
            for (const char* part : {"Firstname", "Infix", "Lastname"})
                if (!visitor[part].toString().trimmed().isEmpty())
                    name << visitor[part].toString().trimmed();
            // Name, e-mail, postcode and town in one lower-case text, joined with '|' so a match
            // cannot span two fields.
            const QString haystack = QStringList{name.join(' '), visitor["Email"].toString(), visitor["Zipcode"].toString(),
                                                 visitor["City"].toString()}
                                         .join('|')
                                         .toLower();
            if (!Demo::VisitorSearchFinds(text, haystack, visitor["Zipcode"].toString()))
                continue;
            // Only these ten fields go in a search row, whatever else the visitor record holds.
            QJsonObject row;
            for (const char* key : {"Id", "Email", "Organisation", "Firstname", "Infix", "Lastname", "Street", "Housenumber",
                                    "Zipcode", "City"})
                row.insert(key, visitor[key]);
            visitors.append(row);
        }
        // No visitor found answers the one empty record, as the venue does.
        if (visitors.isEmpty())
            visitors.append(QJsonObject{{"id", 0}});
        // The list replaces the venue's: its kept rows first, then the matches found here.
        body.insert("visitors", visitors);
    });

    const TFakeHandler cardInfo = backend.RouteFor("GET", "/GetGiftCardInfo");
    backend.On("GET", "/GetGiftCardInfo", [authorised, cardInfo](const TFakeRequest& r) {
        // Only card type "3" is answered here; every other type goes to the wrapped handler before
        // any authorisation check.
        if (r.Header("cardType") != "3")
            return cardInfo(r);
        if (!authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QJsonObject card = WalletCard(QString::fromStdString(r.Header("cardIdentifier")).trimmed());
        if (card.isEmpty())
            return Notice(404, 2, "Kaart onbekend");
        return TFakeAnswer::Json(Json({{"giftCard", card}}));
    });

    backend.On("POST", "/UpdateVisitor", [state, authorised](const TFakeRequest& r) {
        if (!authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        // A visitor is saved only with a last name or an e-mail; a blank value or spaces count as
        // none.
        if (Header(r, "lastname").trimmed().isEmpty() && Header(r, "email").trimmed().isEmpty())
            return Notice(400, 2, "Vul ten minste een achternaam of e-mailadres in.");
        std::lock_guard lock(state->Mutex);
        // An id of 0, a negative id or a missing id creates a visitor. Any positive id is saved
        // under that id, whether or not it was known.
        int id = Header(r, "id").toInt();
        if (id <= 0)
            id = state->NextVisitorId++;
        // The first save of kBramId's visitor overlays the built-in record; later saves overlay
        // the last saved one.
        QJsonObject base = state->Visitors.value(id, id == kBramId ? BramVisitor() : QJsonObject{});
        state->Visitors.insert(id, VisitorFromHeaders(r, id, base));
        return TFakeAnswer::Json(Json({{"visitorId", id}, {"hasMessage", "False"}, {"hasError", "False"}}));
    });

    backend.On("GET", "/AddressLookUp", [authorised](const TFakeRequest& r) {
        if (!authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        // Spaces are removed and letters upper-cased before matching, so either spelling of a
        // known postcode matches. Only country "nl" is answered.
        const QString postalCode = Header(r, "postalcode").remove(' ').toUpper();
        QString city, street;
        if (postalCode == "1234AB")
            city = "Demodorp", street = "Schouwburgplein";
        else if (postalCode == "3511AA")
            city = "Utrecht", street = "Oudegracht";
        if (city.isEmpty() || Header(r, "countryId") != "nl")
            return Notice(404, 2, "Adres niet gevonden.");
        return TFakeAnswer::Json(Json({{"postalCodeLookupAddress",
                                        QJsonObject{{"city", city}, {"street", street},
                                                    {"houseNumber", Header(r, "houseNumber")}, {"postcode", postalCode},
                                                    {"municipality", city}, {"province", "Utrecht"},
                                                    {"addressType", "building"}}}}));
    });

    // Editing Bram's passes: the pass as JSON in the body.
    backend.On("POST", "/UpdatePass", [state, authorised](const TFakeRequest& r) {
        if (!authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        // The request uses capitalised keys (Id, Barcode, ...), while the stored pass keeps the
        // lower-case keys of BramPasses.
        const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
        std::lock_guard lock(state->Mutex);
        const int id = sent["Id"].toInt();
        if (!state->Passes.contains(id))
            return Notice(404, 2, "De pas is niet gevonden.");
        QJsonObject pass = state->Passes.value(id);
        pass.insert("barcode", sent["Barcode"].toString());
        pass.insert("pasStatus", sent["PasStatus"].toInt());
        pass.insert("noExpirationDate", sent["NoExpirationDate"].toBool());
        pass.insert("notes", sent["Notes"].toString());
        // Dates are cut to 19 characters, so an answer's dates keep the same form as the seeded
        // ones.
        pass.insert("validFrom", sent["ValidFrom"].toString().left(19));
        pass.insert("validTo", sent["ValidTo"].toString().left(19));
        state->Passes.insert(id, pass);
        return TFakeAnswer::Json(Json({{"result", "ok"}}));
    });

    // The documents of a pass: 1 the pass, 2 a temporary pass, 3 the authorisation form.
    backend.On("GET", "/GetPassTemplate", [state, authorised](const TFakeRequest& r) {
        if (!authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        // Document numbers outside 1 to 3 are refused below; index 0 of titles is never used.
        const int id = Header(r, "passId").toInt();
        const int document = Header(r, "passTemplate").toInt();
        QJsonObject pass;
        {
            std::lock_guard lock(state->Mutex);
            pass = state->Passes.value(id);
        }
        // Pass 501 has no entry in Passes but is answered with a fixed title and barcode,
        // replacing any stored value.
        if (id == 501)
            pass = QJsonObject{{"title", "Theaterpas"}, {"barcode", "DP100200300"}};
        const char* titles[] = {"", "Pas", "Tijdelijke pas", "Machtigingsformulier"};
        if (pass.isEmpty() || document < 1 || document > 3)
            return Notice(404, 2, "Dit document bestaat niet.");
        // The document name is the PDF's title; the line names the pass and its barcode.
        return TFakeAnswer::Text(SmallPdf(QString::fromLatin1(titles[document]),
                                          pass["title"].toString() + " " + pass["barcode"].toString()),
                                 200, "application/pdf");
    });

    // Pass photos: kept per visitor and handed out again.
    backend.On("POST", "/SetVisitorImage", [state, authorised](const TFakeRequest& r) {
        if (!authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        // Only a non-empty upload with extension "jpg" is kept.
        const QByteArray photo = UploadedFile(r);
        if (photo.isEmpty() || Header(r, "extension") != "jpg")
            return Notice(400, 2, "Geen foto ontvangen.");
        std::lock_guard lock(state->Mutex);
        // Stored under the request's visitor id without checking that visitor, replacing an
        // earlier photo; a missing id stores it under 0.
        state->Photos.insert(Header(r, "visitorId").toInt(), photo);
        return TFakeAnswer::Json(Json({{"result", "ok"}}));
    });
    const TFakeHandler image = backend.RouteFor("GET", "/GetVisitorImage");
    // With no photo kept for the visitor, or without authorisation, the wrapped handler answers,
    // so uploads here only shadow the venue's images.
    backend.On("GET", "/GetVisitorImage", [state, authorised, image](const TFakeRequest& r) {
        QByteArray photo;
        {
            std::lock_guard lock(state->Mutex);
            photo = state->Photos.value(Header(r, "visitorId").toInt());
        }
        if (photo.isEmpty() || !authorised(r))
            return image(r);
        return TFakeAnswer::Text(photo.toStdString(), 200, "image/jpeg");
    });
}
