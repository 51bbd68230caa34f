#include "tests/fakes/DemoVisitorEditor.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUrl>

#include <memory>
#include <mutex>

namespace {

constexpr int kBramId = 1004;

struct TEditorState
{
    std::mutex Mutex;
    QString Token;
    QMap<int, QJsonObject> Visitors;   // visitors saved in this run, by id
    int NextVisitorId = 2001;
};

std::string Json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

TFakeAnswer Notice(int status, int notification, const QString& message)
{
    return TFakeAnswer::Json(Json({{"notification", notification}, {"message", message}}), status);
}

QString Iso(const QDateTime& dt)
{
    return dt.toString("yyyy-MM-ddTHH:mm:ss");
}

QString Header(const TFakeRequest& r, const char* name)
{
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header(name)));
}

QJsonObject Body(const TFakeAnswer& answer)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer.Body)).object();
}

// "Normaal" asks most, "Snel" only the name and e-mail, "Passen" what a pass needs.
QJsonObject FormContexts()
{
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
    const auto row = [](int id, int parent, const char* name, int order) {
        return QJsonObject{{"Id", id}, {"ParentId", parent}, {"Name", name}, {"DefaultOn", false}, {"Order", order}};
    };
    for (const QJsonObject& o : {row(10, 0, "Doelgroep", 2), row(11, 10, "Student", 1), row(12, 10, "65-plus", 2),
                                 row(13, 10, "Gezin", 3), row(20, 0, "Contact", 3), row(21, 20, "Geen post", 1),
                                 row(22, 20, "Vriend van het theater", 2)})
        existing.append(o);
    return existing;
}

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
    const QDate today = QDate::currentDate();
    const auto pass = [](int id, const char* title, const char* barcode, const QDate& from, const QDate& to) {
        return QJsonObject{{"id", id}, {"title", title}, {"barcode", barcode}, {"noExpirationDate", false},
                           {"validFrom", Iso(QDateTime(from, QTime(0, 0)))}, {"validTo", Iso(QDateTime(to, QTime(0, 0)))},
                           {"barcodePreChars", "DP"}, {"pasStatus", 10}, {"notes", ""}};
    };
    return {pass(601, "Theaterpas", "DP100200601", today.addMonths(-3), today.addMonths(9)),
            pass(602, "Jongerenpas", "DP100200602", today.addYears(-2), today.addMonths(-2))};
}

QJsonArray BramWallets()
{
    const auto wallet = [](const char* name, const char* code, bool unit) {
        return QJsonObject{{"cardTypeName", name}, {"code", code}, {"isUnitCard", unit}, {"isWallet", !unit}};
    };
    return {wallet("Strippenkaart 10 ritten", "7000000001", true), wallet("Strippenkaart 10 ritten", "7000000003", true),
            wallet("Cadeaubon", "7000000010", false), wallet("Cadeaubon", "7000000099", false)};
}

// The wallet cards of the visitor panels, looked up with cardType "3".
QJsonObject WalletCard(const QString& code)
{
    int type = 0;
    double balance = 0;
    if (code == "7000000001")
        type = 2, balance = 10.0;
    else if (code == "7000000003")
        type = 2, balance = 30.0;
    else if (code == "7000000010")
        type = 1, balance = 12.5;
    else
        return {};
    return {{"Id", code}, {"typeId", type}, {"zkProductId", 0}, {"voucherId", "0"}, {"zkVisitorId", kBramId},
            {"refPos", 0}, {"currentBalance", balance}, {"cardStatusDescription", "Actief"}, {"message", ""},
            {"cardIsUsable", true}, {"isRechargable", type == 1}, {"needsActivation", false}, {"name", "Bram Visser"},
            {"code", code}, {"validUntil", Iso(QDateTime(QDate::currentDate().addYears(1), QTime(0, 0)))},
            {"hasVouchers", false}, {"giftCardVouchers", ""}};
}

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
    visitor.insert("OnMailingList", Header(r, "onMailingList") == "True");
    visitor.insert("Gender", Header(r, "gender") == "True");
    visitor.insert("Gender2", Header(r, "gender2").toInt());
    visitor.insert("IsLightUser", Header(r, "IsLightUser") == "True");
    QString birth = QString::fromStdString(r.Header("dateOfBirth"));
    if (birth.startsWith("1899-12-30"))
        visitor.insert("DateOfBirth", QJsonValue::Null);
    else
        visitor.insert("DateOfBirth", birth.left(19));
    const auto list = [&](const char* header) {
        const QString ids = QString::fromStdString(r.Header(header)).trimmed();
        return ids.isEmpty() ? QString() : "[" + ids + "]";
    };
    visitor.insert("Characteristics", list("characteristics"));
    visitor.insert("Interests", list("interests"));
    return visitor;
}

} // namespace

void InstallDemoVisitorEditor(TFakeBackend& backend)
{
    auto state = std::make_shared<TEditorState>();
    const auto authorised = [state](const TFakeRequest& r) {
        std::lock_guard lock(state->Mutex);
        return !state->Token.isEmpty() && QString::fromStdString(r.Header("Authorization")) == "Bearer " + state->Token;
    };

    // The session's token, as the member login hands it out.
    const TFakeHandler login = backend.RouteFor("GET", "/Loginmember");
    backend.On("GET", "/Loginmember", [state, login](const TFakeRequest& r) {
        TFakeAnswer answer = login(r);
        const QString token = Body(answer)["clientMemberEnt"].toObject()["Token"].toString();
        if (!token.isEmpty()) {
            std::lock_guard lock(state->Mutex);
            state->Token = token;
        }
        return answer;
    });

    const TFakeHandler preload = backend.RouteFor("GET", "/PreLoad");
    backend.On("GET", "/PreLoad", [preload](const TFakeRequest& r) {
        TFakeAnswer answer = preload(r);
        if (answer.Status != 200)
            return answer;
        QJsonObject body = Body(answer);
        QJsonObject context = body["context"].toObject();
        context.insert("visitorCharacteristic", Characteristics(context["visitorCharacteristic"].toArray()));
        body.insert("context", context);
        body.insert("visitorFormContexts", FormContexts());
        answer.Body = Json(body);
        return answer;
    });

    const TFakeHandler getVisitor = backend.RouteFor("GET", "/GetVisitor");
    backend.On("GET", "/GetVisitor", [state, authorised, getVisitor](const TFakeRequest& r) {
        const int id = Header(r, "visitorId").toInt();
        QJsonObject saved;
        {
            std::lock_guard lock(state->Mutex);
            saved = state->Visitors.value(id);
        }
        if (id == kBramId || (!saved.isEmpty() && id >= 2001)) {
            if (!authorised(r))
                return Notice(401, 5, "De login gegevens zijn niet correct.");
            const bool bram = id == kBramId;
            return TFakeAnswer::Json(Json({{"visitor", saved.isEmpty() ? BramVisitor() : saved},
                                           {"passes", bram ? BramPasses() : QJsonArray{}},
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

    const TFakeHandler search = backend.RouteFor("GET", "/GetVisitorsAndOpenOrders");
    backend.On("GET", "/GetVisitorsAndOpenOrders", [search](const TFakeRequest& r) {
        TFakeAnswer answer = search(r);
        const QString text = Header(r, "searchstring").trimmed().toLower();
        const QJsonObject bram = BramVisitor();
        const QString haystack =
            QStringList{"bram visser", bram["Email"].toString(), bram["Zipcode"].toString(), bram["City"].toString()}
                .join('|')
                .toLower();
        if (answer.Status != 200 || text.isEmpty() || !haystack.contains(text))
            return answer;
        QJsonObject body = Body(answer);
        QJsonArray visitors;
        for (const QJsonValue& v : body["visitors"].toArray())
            if (v.toObject()["Id"].toInt() > 0 || v.toObject()["id"].toInt() > 0)
                visitors.append(v);
        QJsonObject row;
        for (const char* key : {"Id", "Email", "Organisation", "Firstname", "Infix", "Lastname", "Street", "Housenumber",
                                "Zipcode", "City"})
            row.insert(key, bram[key]);
        visitors.append(row);
        body.insert("visitors", visitors);
        answer.Body = Json(body);
        return answer;
    });

    const TFakeHandler cardInfo = backend.RouteFor("GET", "/GetGiftCardInfo");
    backend.On("GET", "/GetGiftCardInfo", [authorised, cardInfo](const TFakeRequest& r) {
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
        if (Header(r, "lastname").trimmed().isEmpty() && Header(r, "email").trimmed().isEmpty())
            return Notice(400, 2, "Vul ten minste een achternaam of e-mailadres in.");
        std::lock_guard lock(state->Mutex);
        int id = Header(r, "id").toInt();
        if (id <= 0)
            id = state->NextVisitorId++;
        QJsonObject base = state->Visitors.value(id, id == kBramId ? BramVisitor() : QJsonObject{});
        state->Visitors.insert(id, VisitorFromHeaders(r, id, base));
        return TFakeAnswer::Json(Json({{"visitorId", id}, {"hasMessage", "False"}, {"hasError", "False"}}));
    });

    backend.On("GET", "/AddressLookUp", [authorised](const TFakeRequest& r) {
        if (!authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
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
}
