/*
 * Keeps the requests whose outcome at the server is not known, called doubts, and keeps them in a
 * JSON file under one array so they survive a restart. Sending records an entry marked under way
 * and writes it before the caller may send; Settle removes it once an answer tells; Lost keeps it
 * as a doubt; and LookUp asks the request's declared look-up what became of it, then settles it or
 * notes the reply. Claim and Release, kept in fUnderWay, let only one request per request name and
 * subject be on its way in this run. Read loads the file and salvages what it can from a damaged
 * one, and every change ends in Write, which rewrites the whole file. Main gives the book set by
 * SetMain, or a book of its own when none is set.
 */
#include "core/DoubtBook.h"

#include "core/FileSave.h"
#include "core/Logging.h"
#include "core/Utils.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The book Main returns. The destructor of that book clears it, so Main never hands out a
// destroyed book.
TDoubtBook* gMain = nullptr;

// The only top-level key of the file. Read, SalvageEntries and Write all look for the array under
// it.
const QString kDoubts = QStringLiteral("requestsInDoubt");

void Log(const QString& text, TLogType type)
{
    // What a send carried may hold a card's code: the one redaction routine masks it.
    WriteToLog().Log(RedactSecrets(text), type);
}

// The key of fUnderWay. For example, request CommitOrder with member " Order " and keys
// {"order":12} gives CommitOrder|order|{"order":12}.
QString KeyOf(const QString& Request, const TDoubtSubject& Subject)
{
    return Request + QLatin1Char('|') + Subject.Key();
}

// True when every key of Part is in Keys with an equal value. An empty Part holds in any Keys, so
// About with empty Keys returns every doubt of the member.
bool Holds(const QJsonObject& Keys, const QJsonObject& Part)
{
    for (auto it = Part.begin(); it != Part.end(); ++it)
        if (!Keys.contains(it.key()) || Keys.value(it.key()) != it.value())
            return false;
    return true;
}

} // namespace

// ------------------------------------------------------------------------------------------- subject

TDoubtSubject TDoubtSubject::Of(const QJsonObject& Keys, const QString& Member)
{
    // The braces follow the struct's field order, Member before Keys, which is the reverse of the
    // parameter order.
    return TDoubtSubject{Member, Keys};
}

QString TDoubtSubject::Key() const
{
    // The member is trimmed and lowered, so " Order" and "order" give the same key. QJsonObject
    // keeps its keys sorted, so the compact JSON does not depend on the order in which keys were
    // inserted.
    return Member.trimmed().toLower() + QLatin1Char('|')
           + QString::fromUtf8(QJsonDocument(Keys).toJson(QJsonDocument::Compact));
}

QString TDoubtSubject::LogText() const
{
    // As JSON, so that the one redaction routine of the log reads each key by its name: a visitor's
    // name, e-mail and postcode stay out, the ids stay whole.
    return QString::fromUtf8(QJsonDocument(Keys).toJson(QJsonDocument::Compact));
}

QString TDoubtSubject::Text() const
{
    // Turns key names into the cashier's words. A key not listed shows under its own name.
    static const QHash<QString, QString> names{
        {QStringLiteral("order"), QStringLiteral("bestelling")}, {QStringLiteral("line"), QStringLiteral("regel")},
        {QStringLiteral("table"), QStringLiteral("tafel")},      {QStringLiteral("guest"), QStringLiteral("gast")},
        {QStringLiteral("till"), QStringLiteral("kassa")},       {QStringLiteral("period"), QStringLiteral("periode")},
        {QStringLiteral("visitor"), QStringLiteral("bezoeker")}, {QStringLiteral("show"), QStringLiteral("voorstelling")},
        {QStringLiteral("ticket"), QStringLiteral("ticket")},    {QStringLiteral("cashbook"), QStringLiteral("kasboek")},
        {QStringLiteral("pass"), QStringLiteral("pas")},
    };
    QStringList parts;
    for (auto it = Keys.begin(); it != Keys.end(); ++it) {
        const QString name = names.value(it.key(), it.key());
        const QJsonValue v = it.value();
        // JSON numbers are doubles. toInteger prints the id 1234567 whole, where the default
        // double text would give 1.23457e+06.
        const QString value = v.isDouble() ? QString::number(v.toInteger()) : v.toVariant().toString();
        // trimmed drops the trailing blank when the value has no text, such as a null.
        parts << (name + QLatin1Char(' ') + value).trimmed();
    }
    return parts.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------------------------- book

TDoubtBook::TDoubtBook(const QString& FileName)
    : fFileName(FileName)
{
    // Read clears everything first, so the book holds only what the file holds.
    Read();
}

// A look-up answer that arrives after the book is gone finds its weak pointer to fAlive expired
// and does nothing.
TDoubtBook::~TDoubtBook()
{
    *fAlive = false;
    // The global is cleared only when it points at this book; another book set as main stays set.
    if (gMain == this)
        gMain = nullptr;
}

TDoubtBook& TDoubtBook::Main()
{
    if (gMain)
        return *gMain;
    // Used while no book has been set. It lives until the program ends.
    static TDoubtBook inMemory;
    return inMemory;
}

void TDoubtBook::SetMain(TDoubtBook* Book)
{
    gMain = Book;
}

QString TDoubtBook::DefaultFileName()
{
    return QDir(Utils::GetSettingsPath()).filePath(QStringLiteral("RequestsInDoubt.json"));
}

// A second declaration of the same request replaces the first but keeps the first one's place, so
// Declarations lists requests in the order they were first declared.
void TDoubtBook::Declare(TRequestDeclaration Declaration)
{
    const QString name = Declaration.Request;
    if (!fDeclarations.contains(name))
        fDeclarationOrder << name;
    fDeclarations.insert(name, std::move(Declaration));
}

const TRequestDeclaration* TDoubtBook::Declared(const QString& Request) const
{
    const auto it = fDeclarations.constFind(Request);
    // Points into the hash. A later Declare may move or replace what it points at.
    return it == fDeclarations.constEnd() ? nullptr : &it.value();
}

QList<TRequestDeclaration> TDoubtBook::Declarations() const
{
    QList<TRequestDeclaration> out;
    for (const QString& name : fDeclarationOrder)
        out << fDeclarations.value(name);
    return out;
}

namespace {

// The requests this program keeps doubts of, in the cashier's words. A work area whose module is made
// later declares its own when it is made; it is known here before then.
const QHash<QString, QString>& RequestWords()
{
    // Only fills RequestText and KnownRequest; it holds no look-up. LookUp still needs a
    // declaration.
    static const QHash<QString, QString> words{
        {QStringLiteral("CommitOrder"), QStringLiteral("bestelling afronden")},
        {QStringLiteral("BookbackOrderItems"), QStringLiteral("terugboeken")},
        {QStringLiteral("AddOrderItem"), QStringLiteral("regel toevoegen")},
        {QStringLiteral("UpdateSeriesDiscount"), QStringLiteral("seriekorting bewaren")},
        {QStringLiteral("SaveCashbook"), QStringLiteral("kasboek bewaren")},
        {QStringLiteral("SetCapacities"), QStringLiteral("capaciteit bewaren")},
        {QStringLiteral("SaveHorecaTable"), QStringLiteral("tafel boeken")},
        {QStringLiteral("UpdateVisitor"), QStringLiteral("bezoeker bewaren")},
    };
    return words;
}

// What the cashier does about a doubt that cannot be looked up.
const QString kCheckAndEnd = QStringLiteral("Controleer op de server of het is verwerkt en beëindig het daarna met "
                                            "\"Vergeten\" in \"Onzekere verzoeken\" (in het menu, voor wie de kassa beheert).");

// ForLog: the subject as the log may hold it (a person's data masked).
QString DamagedText(const TDoubt& Doubt, bool ForLog = false)
{
    // %2 appears twice and both take the subject. ForLog swaps the readable subject for the masked
    // JSON form.
    return QStringLiteral("Het eerdere verzoek \"%1\" voor %2 staat beschadigd in het bestand met onzekere verzoeken (%3) "
                          "en kan niet worden nagevraagd. Tot het is beëindigd gaat er voor %2 zo'n verzoek niet uit. ")
               .arg(TDoubtBook::RequestText(Doubt.Request), ForLog ? Doubt.Subject.LogText() : Doubt.Subject.Text(), Doubt.Damage)
           + kCheckAndEnd;
}

QString UnknownRequestText(const TDoubt& Doubt)
{
    return QStringLiteral("Het eerdere verzoek \"%1\" voor %2 is van een soort die dit programma niet kent en kan niet "
                          "worden nagevraagd. ")
               .arg(Doubt.Request, Doubt.Subject.Text())
           + kCheckAndEnd;
}

void LogUnknown(const TDoubt& Doubt)
{
    Log(QStringLiteral("Uitkomst onbekend, bewaard tot hij is nagevraagd: %1 voor %2 (%3)")
            .arg(Doubt.Request, Doubt.Subject.LogText(),
                 QString::fromUtf8(QJsonDocument(Doubt.Carried).toJson(QJsonDocument::Compact))),
        TLogType::Warning);
}

} // namespace

QString TDoubtBook::CheckAndEndText()
{
    return kCheckAndEnd;
}

QString TDoubtBook::RequestText(const QString& Request)
{
    return RequestWords().value(Request, Request);
}

bool TDoubtBook::KnownRequest(const QString& Request) const
{
    // A request counts as known when it is declared or listed in RequestWords, so a doubt of a
    // module that declares later is not reported as unknown at start-up.
    return fDeclarations.contains(Request) || RequestWords().contains(Request);
}

QStringList TDoubtBook::Notices() const
{
    // File problems come first, then one notice per doubt. A damaged doubt gets only its damage
    // notice, even when its request is also unknown.
    QStringList out = fFileProblems;
    for (const TDoubt& d : fDoubts) {
        if (!d.Damage.isEmpty())
            out << DamagedText(d);
        else if (!KnownRequest(d.Request))
            out << UnknownRequestText(d);
    }
    return out;
}

bool TDoubtBook::Forget(const QString& Id)
{
    const std::optional<TDoubt> doubt = Doubt(Id);
    // Refused for an id the book does not hold and while OnItsWay holds the id, because an answer
    // still on its way will settle it.
    if (!doubt || OnItsWay(Id))
        return false;
    Log(QStringLiteral("Vergeten door de kassier na controle op de server: %1 voor %2 (verstuurd %3)%4")
            .arg(doubt->Request, doubt->Subject.LogText(),
                 doubt->SentAt.isValid() ? doubt->SentAt.toString(Qt::ISODate) : QStringLiteral("onbekend"),
                 doubt->Damage.isEmpty() ? QString() : QStringLiteral(", beschadigd: ") + doubt->Damage),
        TLogType::Warning);
    // Settle removes the entry, logs it and writes the file.
    Settle(Id);
    return true;
}

QString TDoubtBook::Keep(TDoubt Doubt)
{
    // Only Sending keeps a send on its way.
    Doubt.UnderWay = false;
    // A kept doubt is always written as not under way, so Add logs it as unknown.
    return Add(std::move(Doubt));
}

QString TDoubtBook::Add(TDoubt Doubt)
{
    // Missing ids get a fresh UUID and a missing send time gets the current UTC time. The log line
    // is written only for entries not under way, because those are the ones whose answer is
    // already lost.
    if (Doubt.Id.isEmpty())
        Doubt.Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!Doubt.SentAt.isValid())
        Doubt.SentAt = QDateTime::currentDateTimeUtc();
    if (!Doubt.UnderWay)
        LogUnknown(Doubt);
    const QString id = Doubt.Id;
    fDoubts << std::move(Doubt);
    // Add always writes. A failed write leaves its text in fNotWritten, which Sending checks right
    // after.
    Write();
    return id;
}

std::optional<QString> TDoubtBook::Sending(TDoubt Doubt)
{
    Doubt.UnderWay = true;
    const QString id = Add(std::move(Doubt));
    // For example, on a full disk Write fails, the entry is taken out of memory again and the
    // caller gets no id, so nothing goes out that a restart would not know of.
    if (!fNotWritten.isEmpty()) {
        // Written first or not at all: a send the file does not hold would be sent blind after a restart.
        fDoubts.removeIf([&id](const TDoubt& d) { return d.Id == id; });
        Log(QStringLiteral("Niet verstuurd: %1").arg(fNotWritten), TLogType::Error);
        return std::nullopt;
    }
    // Marks the id as on its way in this run. Settle and Lost take the mark off again.
    fSending.insert(id);
    return id;
}

// The entry stays in the book with UnderWay off and is written, so that after a restart it is
// looked up before being sent again. For an id the book does not hold, only the mark in fSending
// is removed.
void TDoubtBook::Lost(const QString& Id)
{
    fSending.remove(Id);
    for (TDoubt& d : fDoubts) {
        if (d.Id != Id)
            continue;
        d.UnderWay = false;
        LogUnknown(d);
        Write();
        return;
    }
}

void TDoubtBook::Settle(const QString& Id)
{
    // At most one entry is removed. An id the book does not hold only clears fSending and writes
    // nothing.
    fSending.remove(Id);
    for (int i = 0; i < fDoubts.size(); ++i) {
        if (fDoubts[i].Id != Id)
            continue;
        Log(QStringLiteral("Afgehandeld: %1 voor %2").arg(fDoubts[i].Request, fDoubts[i].Subject.LogText()), TLogType::Info);
        fDoubts.removeAt(i);
        Write();
        return;
    }
}

std::optional<TDoubt> TDoubtBook::Doubt(const QString& Id) const
{
    for (const TDoubt& d : fDoubts)
        if (d.Id == Id)
            return d;
    return std::nullopt;
}

std::optional<TDoubt> TDoubtBook::Find(const QString& Request, const TDoubtSubject& Subject) const
{
    // Compares subject keys, so member case and blanks do not matter, and returns the first match
    // in the order entries were added.
    const QString key = Subject.Key();
    for (const TDoubt& d : fDoubts)
        if (d.Request == Request && d.Subject.Key() == key)
            return d;
    return std::nullopt;
}

QList<TDoubt> TDoubtBook::About(const QJsonObject& Keys, const QString& Member) const
{
    QList<TDoubt> out;
    // Members are compared trimmed and without regard to case, and an empty Member matches every
    // doubt. Keys need only contain the given keys.
    for (const TDoubt& d : fDoubts)
        if ((Member.isEmpty() || d.Subject.Member.trimmed().compare(Member.trimmed(), Qt::CaseInsensitive) == 0)
            && Holds(d.Subject.Keys, Keys))
            out << d;
    return out;
}

bool TDoubtBook::UnderWay(const QString& Request, const TDoubtSubject& Subject) const
{
    return fUnderWay.contains(KeyOf(Request, Subject));
}

// Returns false while the same request and subject are claimed. A caller that gets true must
// Release afterwards, or that pair can never be claimed again in this run.
bool TDoubtBook::Claim(const QString& Request, const TDoubtSubject& Subject)
{
    const QString key = KeyOf(Request, Subject);
    if (fUnderWay.contains(key))
        return false;
    fUnderWay.insert(key);
    return true;
}

void TDoubtBook::Release(const QString& Request, const TDoubtSubject& Subject)
{
    fUnderWay.remove(KeyOf(Request, Subject));
}

void TDoubtBook::LookUp(const QString& Id, std::function<void(const TLookUpFind&)> Found)
{
    // The checks run in a fixed order: gone, on its way, damaged, no look-up declared. Each of
    // them calls Found at once, and only the last case asks the server.
    const std::optional<TDoubt> doubt = Doubt(Id);
    if (!doubt) {
        // Settled meanwhile by an answer about its own subject.
        Found(TLookUpFind{TLookUpFound::NotDone, {}, {}, {}});
        return;
    }
    if (OnItsWay(Id)) {
        // Its own answer is still on its way and will tell; a look-up beside it could take what it is
        // about to make for something else, or miss it.
        TLookUpFind find;
        find.Message = QStringLiteral("Het verzoek voor %1 is nog onderweg naar de server. Wacht op het antwoord.")
                           .arg(doubt->Subject.Text());
        Found(find);
        return;
    }
    if (!doubt->Damage.isEmpty()) {
        // What is left of a damaged entry cannot tell its send from what was there before: held.
        TLookUpFind find;
        find.Message = DamagedText(*doubt);
        NoteLookUp(Id, find.Message);
        Found(find);
        return;
    }
    const TRequestDeclaration* declared = Declared(doubt->Request);
    if (!declared || !declared->LookUp) {
        Log(QStringLiteral("%1 voor %2: geen manier bekend om na te vragen wat ervan geworden is")
                .arg(doubt->Request, doubt->Subject.LogText()),
            TLogType::Error);
        TLookUpFind find;
        find.Message = QStringLiteral("Het is niet bekend of het eerdere verzoek voor %1 door de server is verwerkt, en "
                                      "het kan niet worden nagevraagd. ")
                           .arg(doubt->Subject.Text())
                       + kCheckAndEnd;
        NoteLookUp(Id, find.Message);
        Found(find);
        return;
    }
    std::weak_ptr<bool> alive = fAlive;
    // The claim may fail when another part already holds it. Only a claim taken here is released,
    // so another holder's claim is not freed.
    const bool claimed = Claim(doubt->Request, doubt->Subject);
    declared->LookUp(*doubt, [this, alive, claimed, doubt = *doubt, Found = std::move(Found)](const TLookUpFind& find) {
        // Found is not called once the book is gone.
        if (alive.expired())
            return;
        if (claimed)
            Release(doubt.Request, doubt.Subject);
        // Every answer other than NotKnown settles the doubt, including NotDone, because either
        // way the outcome is known.
        if (find.Found != TLookUpFound::NotKnown) {
            Settle(doubt.Id);
        } else {
            Log(QStringLiteral("%1 voor %2 blijft onzeker: de navraag kon het niet zeggen").arg(doubt.Request, doubt.Subject.LogText()),
                TLogType::Warning);
            // An empty message is replaced by a standard text, so LastLookUp always says
            // something.
            NoteLookUp(doubt.Id, find.Message.isEmpty() ? QStringLiteral("De navraag kon het niet zeggen.") : find.Message);
        }
        Found(find);
    });
}

void TDoubtBook::NoteLookUp(const QString& Id, const QString& Said)
{
    // Stores the local HH:mm and what was said. ToJson does not write LastLookUp, so the note
    // lasts only for this run.
    for (TDoubt& d : fDoubts)
        if (d.Id == Id)
            d.LastLookUp = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm")) + QStringLiteral(": ") + Said;
}

// ------------------------------------------------------------------------------------ before a send

QJsonObject TDoubtBook::BeforeIds(const QString& Key, const QSet<int>& Ids)
{
    // Sorted, so the same set always gives the same JSON. For example, {5,2} under "lines" gives
    // {"lines":[2,5]}.
    QList<int> sorted(Ids.begin(), Ids.end());
    std::sort(sorted.begin(), sorted.end());
    QJsonArray list;
    for (int id : sorted)
        list.append(id);
    return QJsonObject{{Key, list}};
}

// One bad element refuses the whole list instead of dropping that element. For example, [2, 2.5]
// gives no set at all, and so does a missing key.
std::optional<QSet<int>> TDoubtBook::BeforeIds(const QJsonObject& Before, const QString& Key)
{
    const QJsonValue list = Before.value(Key);
    if (!list.isArray())
        return std::nullopt;
    QSet<int> ids;
    for (const QJsonValue& v : list.toArray()) {
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            return std::nullopt;
        ids.insert(int(d));
    }
    return ids;
}

// ---------------------------------------------------------------------------------------------- file

QJsonObject TDoubtBook::ToJson(const TDoubt& Doubt)
{
    // A damaged entry goes back as it was read: what could not be read is not made up.
    if (!Doubt.Damage.isEmpty())
        return Doubt.Raw;
    // Damage, Raw and LastLookUp are not stored. sentAt is written in UTC with milliseconds, which
    // FromJson reads back with ISODateWithMs.
    return QJsonObject{{QStringLiteral("id"), Doubt.Id},
                       {QStringLiteral("request"), Doubt.Request},
                       {QStringLiteral("member"), Doubt.Subject.Member},
                       {QStringLiteral("subject"), Doubt.Subject.Keys},
                       {QStringLiteral("carried"), Doubt.Carried},
                       {QStringLiteral("before"), Doubt.Before},
                       {QStringLiteral("sentAt"), Doubt.SentAt.toUTC().toString(Qt::ISODateWithMs)},
                       {QStringLiteral("underWay"), Doubt.UnderWay}};
}

std::optional<TDoubt> TDoubtBook::FromJson(const QJsonObject& Entry, QString* Why)
{
    // Despite its name, the lambda returns any JSON value, not only text.
    const auto text = [&](const char* name) { return Entry.value(QLatin1String(name)); };
    // The request and its subject (member and keys) say what the entry holds up; without them it is no
    // doubt of anything this program can ask about.
    if (!text("request").isString() || text("request").toString().isEmpty()) {
        *Why = QStringLiteral("\"request\" ontbreekt of is geen tekst");
        return std::nullopt;
    }
    if (!text("member").isString()) {
        *Why = QStringLiteral("\"member\" ontbreekt of is geen tekst");
        return std::nullopt;
    }
    if (!text("subject").isObject()) {
        *Why = QStringLiteral("\"subject\" ontbreekt of is geen object");
        return std::nullopt;
    }
    TDoubt d;
    d.Request = text("request").toString();
    d.Subject = TDoubtSubject::Of(text("subject").toObject(), text("member").toString());
    QStringList damage;
    // From here on, a bad field does not refuse the entry. It marks it damaged, and the entry is
    // kept with Raw so that Write puts it back exactly as it was read.
    if (text("id").isString() && !text("id").toString().isEmpty())
        d.Id = text("id").toString();
    else
        damage << QStringLiteral("\"id\" ontbreekt of is geen tekst");
    for (const char* name : {"carried", "before"}) {
        if (!text(name).isObject())
            damage << QStringLiteral("\"%1\" ontbreekt of is geen object").arg(QLatin1String(name));
    }
    d.Carried = text("carried").toObject();
    d.Before = text("before").toObject();
    if (text("sentAt").isString())
        d.SentAt = QDateTime::fromString(text("sentAt").toString(), Qt::ISODateWithMs);
    if (!d.SentAt.isValid())
        damage << QStringLiteral("\"sentAt\" ontbreekt of is geen tijdstip");
    // Missing in a file of an earlier run: a doubt kept after its answer was lost.
    if (!text("underWay").isUndefined() && !text("underWay").isBool())
        damage << QStringLiteral("\"underWay\" is geen ja of nee");
    // A missing underWay reads as false, which fits a doubt kept after its answer was lost.
    d.UnderWay = text("underWay").toBool(false);
    if (!damage.isEmpty()) {
        d.Damage = damage.join(QStringLiteral("; "));
        d.Raw = Entry;
        // A damaged entry without an id gets a fresh one for this run only. Raw keeps no id, so
        // the file is not changed.
        if (d.Id.isEmpty())
            d.Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    return d;
}

namespace {

// The entries that can still be read from a file cut short (a disk full, a stop while writing): the
// longest start of it that, closed, is a book.
std::optional<QJsonArray> SalvageEntries(const QByteArray& Text)
{
    // Tries every '}' from the last one backwards and closes the array and object after it. For
    // example, with a text cut inside the entry ...{"subject":{"order":1}, closing after that '}'
    // does not parse, so the search steps back to the '}' that ends the previous entry. Each
    // attempt parses the text again.
    for (qsizetype end = Text.lastIndexOf('}'); end > 0; end = Text.lastIndexOf('}', end - 1)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(Text.left(end + 1) + "]}", &error);
        if (error.error == QJsonParseError::NoError && doc.isObject() && doc.object().value(kDoubts).isArray())
            return doc.object().value(kDoubts).toArray();
    }
    return std::nullopt;
}

} // namespace

void TDoubtBook::Open(const QString& FileName)
{
    // Read clears fDoubts, so doubts recorded before a file was known are copied first, then put
    // after the file's entries and written to it.
    const QList<TDoubt> inMemory = fDoubts;
    fFileName = FileName;
    Read();
    if (inMemory.isEmpty())
        return;
    fDoubts << inMemory;
    Write();
}

void TDoubtBook::Read()
{
    fDoubts.clear();
    fUnreadable = QJsonArray();
    fProblems.clear();
    fFileProblems.clear();
    // No file name, or no file yet, gives an empty book with no problem reported.
    if (fFileName.isEmpty() || !QFile::exists(fFileName))
        return;
    QFile file(fFileName);
    QJsonParseError error{};
    QJsonDocument document;
    QByteArray text;
    // A file that cannot be opened reads as empty text. That fails to parse and is handled like
    // any unreadable file, by moving it aside.
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    file.close();
    document = QJsonDocument::fromJson(text, &error);
    QJsonArray entries;
    if (!document.isObject() || !document.object().value(kDoubts).isArray()) {
        // Kept beside as it was, for whoever looks into it; the entries that can still be read from a file
        // cut short are kept and asked as any other.
        const std::optional<QJsonArray> salvaged = SalvageEntries(text);
        const QString aside = fFileName + QStringLiteral(".onleesbaar-")
                              + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        QFile::rename(fFileName, aside);
        const QString problem =
            salvaged && !salvaged->isEmpty()
                ? QStringLiteral("Het bestand met onzekere verzoeken was beschadigd en is apart gezet als %1. %2 verzoek(en) "
                                 "konden er nog uit worden gelezen en worden eerst nagevraagd; wat er verder in stond niet. "
                                 "Controleer op de server wat deze kassa vlak voor het stoppen verstuurde (bestellingen, "
                                 "kasboeken, tafels, bezoekers), voor u het opnieuw doet.")
                      .arg(QDir::toNativeSeparators(aside))
                      .arg(salvaged->size())
                : QStringLiteral("Het bestand met onzekere verzoeken was onleesbaar en is apart gezet als %1. Verzoeken waarvan "
                                 "het antwoord niet aankwam, worden daardoor niet eerst nagevraagd. Controleer op de server "
                                 "wat deze kassa vlak voor het stoppen verstuurde (bestellingen, kasboeken, tafels, "
                                 "bezoekers), voor u het opnieuw doet.")
                      .arg(QDir::toNativeSeparators(aside));
        fProblems << problem;
        fFileProblems << problem;
        Log(problem, TLogType::Error);
        // When not even the opening of the array survives, the book stays empty and nothing is
        // written until the next change makes a new file.
        if (!salvaged)
            return;
        entries = *salvaged;
    } else {
        entries = document.object().value(kDoubts).toArray();
    }
    for (const QJsonValue& value : entries) {
        QString why = QStringLiteral("geen object");
        // The reason reported when the value is not an object. FromJson overwrites it for objects
        // it refuses.
        const std::optional<TDoubt> d = value.isObject() ? FromJson(value.toObject(), &why) : std::nullopt;
        if (d) {
            TDoubt doubt = *d;
            if (!doubt.Damage.isEmpty()) {
                fProblems << DamagedText(doubt);
                Log(DamagedText(doubt, true), TLogType::Error);
            } else if (doubt.UnderWay && !OnItsWay(doubt.Id)) {
                Log(QStringLiteral("%1 voor %2 was onderweg toen het programma stopte: het wordt nagevraagd voor het "
                                   "opnieuw uitgaat")
                        .arg(doubt.Request, doubt.Subject.LogText()),
                    TLogType::Warning);
            }
            // Under way means on its way in this run (a file read again while its send still is).
            doubt.UnderWay = OnItsWay(doubt.Id);
            fDoubts << doubt;
            continue;
        }
        // Entries that cannot be read are kept as they were, and every Write puts them back first.
        fUnreadable.append(value);
        const QString problem = QStringLiteral("Een onzeker verzoek in %1 kon niet worden gelezen (%2): van welk verzoek het "
                                               "is, is niet bekend, en het wordt niet nagevraagd. Controleer op de server "
                                               "wat deze kassa vlak voor het stoppen verstuurde. Het blijft bewaard zoals "
                                               "het was.")
                                    .arg(QDir::toNativeSeparators(fFileName), why);
        fProblems << problem;
        fFileProblems << problem;
        Log(problem, TLogType::Error);
    }
    // What was read from a file set aside is kept in a file of its own again.
    if (!document.isObject() || !document.object().value(kDoubts).isArray())
        Write();
}

// Rewrites the whole file: unreadable entries first, then the doubts in the order they were added.
// Success clears fNotWritten, and failure fills it, which Sending relies on.
bool TDoubtBook::Write()
{
    // With no file name nothing is written, and it counts as success so Sending never refuses.
    if (fFileName.isEmpty()) {
        fNotWritten.clear();
        return true;
    }
    QJsonArray entries = fUnreadable;
    for (const TDoubt& d : fDoubts)
        entries.append(ToJson(d));
    QString error;
    // What a send carried may hold a visitor's fields or a card's code: the owner's only.
    if (Utils::WritePrivateFile(fFileName, QJsonDocument(QJsonObject{{kDoubts, entries}}).toJson(), &error)) {
        fNotWritten.clear();
        return true;
    }
    fNotWritten = Utils::NotWrittenText(QStringLiteral("Het verzoek"), fFileName, error);
    Log(QStringLiteral("Het bestand met onzekere verzoeken kon niet worden geschreven: %1").arg(error), TLogType::Error);
    return false;
}
