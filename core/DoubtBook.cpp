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

TDoubtBook* gMain = nullptr;

const QString kDoubts = QStringLiteral("requestsInDoubt");

void Log(const QString& text, TLogType type)
{
    // What a send carried may hold a card's code: the one redaction routine masks it.
    WriteToLog().Log(RedactSecrets(text), type);
}

QString KeyOf(const QString& Request, const TDoubtSubject& Subject)
{
    return Request + QLatin1Char('|') + Subject.Key();
}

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
    return TDoubtSubject{Member, Keys};
}

QString TDoubtSubject::Key() const
{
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
        const QString value = v.isDouble() ? QString::number(v.toInteger()) : v.toVariant().toString();
        parts << (name + QLatin1Char(' ') + value).trimmed();
    }
    return parts.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------------------------- book

TDoubtBook::TDoubtBook(const QString& FileName)
    : fFileName(FileName)
{
    Read();
}

TDoubtBook::~TDoubtBook()
{
    *fAlive = false;
    if (gMain == this)
        gMain = nullptr;
}

TDoubtBook& TDoubtBook::Main()
{
    if (gMain)
        return *gMain;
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

void LogUnknown(const TDoubt& Doubt)
{
    Log(QStringLiteral("Uitkomst onbekend, bewaard tot hij is nagevraagd: %1 voor %2 (%3)")
            .arg(Doubt.Request, Doubt.Subject.LogText(),
                 QString::fromUtf8(QJsonDocument(Doubt.Carried).toJson(QJsonDocument::Compact))),
        TLogType::Warning);
}

} // namespace

QString TDoubtBook::Keep(TDoubt Doubt)
{
    // Only Sending keeps a send on its way.
    Doubt.UnderWay = false;
    return Add(std::move(Doubt));
}

QString TDoubtBook::Add(TDoubt Doubt)
{
    if (Doubt.Id.isEmpty())
        Doubt.Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!Doubt.SentAt.isValid())
        Doubt.SentAt = QDateTime::currentDateTimeUtc();
    if (!Doubt.UnderWay)
        LogUnknown(Doubt);
    const QString id = Doubt.Id;
    fDoubts << std::move(Doubt);
    Write();
    return id;
}

std::optional<QString> TDoubtBook::Sending(TDoubt Doubt)
{
    Doubt.UnderWay = true;
    const QString id = Add(std::move(Doubt));
    if (!fNotWritten.isEmpty()) {
        // Written first or not at all: a send the file does not hold would be sent blind after a restart.
        fDoubts.removeIf([&id](const TDoubt& d) { return d.Id == id; });
        Log(QStringLiteral("Niet verstuurd: %1").arg(fNotWritten), TLogType::Error);
        return std::nullopt;
    }
    fSending.insert(id);
    return id;
}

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
    const QString key = Subject.Key();
    for (const TDoubt& d : fDoubts)
        if (d.Request == Request && d.Subject.Key() == key)
            return d;
    return std::nullopt;
}

QList<TDoubt> TDoubtBook::About(const QJsonObject& Keys, const QString& Member) const
{
    QList<TDoubt> out;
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
    const TRequestDeclaration* declared = Declared(doubt->Request);
    if (!declared || !declared->LookUp) {
        Log(QStringLiteral("%1 voor %2: geen manier bekend om na te vragen wat ervan geworden is")
                .arg(doubt->Request, doubt->Subject.LogText()),
            TLogType::Error);
        TLookUpFind find;
        find.Message = QStringLiteral("Het is niet bekend of het eerdere verzoek voor %1 door de server is verwerkt, en "
                                      "het kan niet worden nagevraagd. Controleer het op de server.")
                           .arg(doubt->Subject.Text());
        Found(find);
        return;
    }
    std::weak_ptr<bool> alive = fAlive;
    const bool claimed = Claim(doubt->Request, doubt->Subject);
    declared->LookUp(*doubt, [this, alive, claimed, doubt = *doubt, Found = std::move(Found)](const TLookUpFind& find) {
        if (alive.expired())
            return;
        if (claimed)
            Release(doubt.Request, doubt.Subject);
        if (find.Found != TLookUpFound::NotKnown)
            Settle(doubt.Id);
        else
            Log(QStringLiteral("%1 voor %2 blijft onzeker: de navraag kon het niet zeggen").arg(doubt.Request, doubt.Subject.LogText()),
                TLogType::Warning);
        Found(find);
    });
}

// ------------------------------------------------------------------------------------ before a send

QJsonObject TDoubtBook::BeforeIds(const QString& Key, const QSet<int>& Ids)
{
    QList<int> sorted(Ids.begin(), Ids.end());
    std::sort(sorted.begin(), sorted.end());
    QJsonArray list;
    for (int id : sorted)
        list.append(id);
    return QJsonObject{{Key, list}};
}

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
    const auto text = [&](const char* name) { return Entry.value(QLatin1String(name)); };
    for (const char* name : {"id", "request", "member", "sentAt"})
        if (!text(name).isString()) {
            *Why = QStringLiteral("\"%1\" ontbreekt of is geen tekst").arg(QLatin1String(name));
            return std::nullopt;
        }
    for (const char* name : {"subject", "carried", "before"})
        if (!text(name).isObject()) {
            *Why = QStringLiteral("\"%1\" ontbreekt of is geen object").arg(QLatin1String(name));
            return std::nullopt;
        }
    TDoubt d;
    d.Id = text("id").toString();
    d.Request = text("request").toString();
    d.Subject = TDoubtSubject::Of(text("subject").toObject(), text("member").toString());
    d.Carried = text("carried").toObject();
    d.Before = text("before").toObject();
    d.SentAt = QDateTime::fromString(text("sentAt").toString(), Qt::ISODateWithMs);
    // Missing in a file of an earlier run: a doubt kept after its answer was lost.
    d.UnderWay = text("underWay").toBool(false);
    if (d.Id.isEmpty() || d.Request.isEmpty() || !d.SentAt.isValid()) {
        *Why = QStringLiteral("id, verzoek of tijdstip is leeg of onleesbaar");
        return std::nullopt;
    }
    return d;
}

void TDoubtBook::Open(const QString& FileName)
{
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
    if (fFileName.isEmpty() || !QFile::exists(fFileName))
        return;
    QFile file(fFileName);
    QJsonParseError error{};
    QJsonDocument document;
    if (file.open(QIODevice::ReadOnly))
        document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (!document.isObject() || !document.object().value(kDoubts).isArray()) {
        // Kept beside as it was, for whoever looks into it; the book starts empty.
        const QString aside = fFileName + QStringLiteral(".onleesbaar-")
                              + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        QFile::rename(fFileName, aside);
        const QString problem =
            QStringLiteral("Het bestand met onzekere verzoeken was onleesbaar en is apart gezet als %1. Verzoeken waarvan "
                           "het antwoord niet aankwam, worden daardoor niet eerst nagevraagd: controleer ze op de server.")
                .arg(QDir::toNativeSeparators(aside));
        fProblems << problem;
        Log(problem, TLogType::Error);
        return;
    }
    for (const QJsonValue& value : document.object().value(kDoubts).toArray()) {
        QString why = QStringLiteral("geen object");
        const std::optional<TDoubt> d = value.isObject() ? FromJson(value.toObject(), &why) : std::nullopt;
        if (d) {
            TDoubt doubt = *d;
            if (doubt.UnderWay && !OnItsWay(doubt.Id))
                Log(QStringLiteral("%1 voor %2 was onderweg toen het programma stopte: het wordt nagevraagd voor het "
                                   "opnieuw uitgaat")
                        .arg(doubt.Request, doubt.Subject.LogText()),
                    TLogType::Warning);
            // Under way means on its way in this run (a file read again while its send still is).
            doubt.UnderWay = OnItsWay(doubt.Id);
            fDoubts << doubt;
            continue;
        }
        fUnreadable.append(value);
        const QString problem = QStringLiteral("Een onzeker verzoek in %1 kon niet worden gelezen (%2); het blijft bewaard "
                                               "zoals het was.")
                                    .arg(QDir::toNativeSeparators(fFileName), why);
        fProblems << problem;
        Log(problem + QStringLiteral(" ") + QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)),
            TLogType::Error);
    }
}

bool TDoubtBook::Write()
{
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
