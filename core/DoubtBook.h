#pragma once
// The book of doubts: every send of a request that stores something at the back end whose answer was
// lost (dropped, timed out, an answer that says nothing) is kept here, in the data layer, until a
// look-up about its own subject says what became of it. It belongs to the main data module, not to
// the dialog or frame that sent the request: closing the dialog, opening another order, logging out
// and in leave it, and it is kept on disk (in the settings folder, beside the kept card charges), so a
// restart keeps it too.
//
// A closure cannot be stored, so each request is declared once (Declare), with how its answer is
// judged and how a stored doubt of it is looked up, or why it is safe to send again. A doubt is data
// (the request, what it carried, its subject, the records of the subject that existed before it); its
// look-up is taken from the declaration whenever it runs, also after a restart.
//
// Use:
//   TDoubtBook& book = TDoubtBook::Main();                 // the data module's book
//   book.Declare({"SaveThing", "judged by ...", LookUpOfSaveThing});   // once, at start
//   TGuardedRequest guard(table, "SaveThing");             // core/GuardedRequest: sends through the book
//   guard.Send({TDoubtSubject::Of({{"till", 3}, {"period", "2026-12"}}), carried, before}, onAnswer, onNotSent);
//   book.InDoubt("BookBackOrderItem", TDoubtSubject::Of({{"line", 88}}))   // a road that depends on a subject
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What a look-up found of the send whose answer was lost.
enum class TLookUpFound { Done, NotDone, NotKnown };

// What a send stores: the member it was sent for and the keys of the thing stored ({"order": 5123},
// {"line": 88}, {"till": 3, "period": "2026-12"}, {"table": 1, "guest": "..."}, {"visitor": 12},
// {"show": 40}). Two sends are about the same subject when member and keys are equal.
struct TDoubtSubject
{
    QString Member;     // the session's member; left empty, the guard fills it from the request's client
    QJsonObject Keys;

    static TDoubtSubject Of(const QJsonObject& Keys, const QString& Member = QString());
    // Member and keys as one text (the book's key; QJsonObject keeps its keys in order).
    QString Key() const;
    // For the cashier: "bestelling 5123", "kassa 3, periode 2026-12".
    QString Text() const;
    // For the log: the keys as JSON ({"order":5123}), which the log's redaction reads by name.
    QString LogText() const;
    bool operator==(const TDoubtSubject& o) const { return Member == o.Member && Keys == o.Keys; }
};

// One send whose outcome is not known: kept before it goes out (under way) and settled when its answer
// confirms or refuses it; a lost answer keeps it.
struct TDoubt
{
    QString Id;               // the book's own id of this doubt
    QString Request;          // the request's name, as declared ("SaveCashbook")
    TDoubtSubject Subject;
    QJsonObject Carried;      // what the send carried, as far as it tells sends apart
    QJsonObject Before;       // the records of the subject that existed before the send
    QDateTime SentAt;         // the desk's clock (UTC)
    // On its way in this run: kept before the send went out (TDoubtBook::Sending) and no answer has come
    // yet. The book alone sets it. In the file too, but a doubt read from the file is a plain doubt to
    // look up, whatever the file says: the run that sent it has stopped, and no answer will come to it.
    bool UnderWay = false;
    // Read from a damaged entry whose request and subject could still be read: why it could not be read
    // whole. Its subject stays held (its look-up cannot be trusted with what is left) until the cashier,
    // having checked at the back end, ends it. Raw is the entry as it was read, written back unchanged.
    QString Damage;
    QJsonObject Raw;
    // What its last look-up in this run said (for the list of doubts); empty when none ran yet.
    QString LastLookUp;
};

// What a look-up found.
struct TLookUpFind
{
    TLookUpFound Found = TLookUpFound::NotKnown;
    QJsonObject What;   // the record found as the back end holds it (for an edit of it)
    QString Named;      // the cashier's name of it: "kasboek 500", "bestelling 61022 op Tafel 1"; NotDone: of
                        // the lost send ("de tafel boeking voor Anna Vries"), to tell the cashier it was not stored
    QString Message;    // why it could not tell, for the cashier (NotKnown)
};

// Runs the look-up of a stored doubt and hands its find to Found, exactly once, on the main thread.
// It must use tables of its own and never take a record listed in the doubt's Before for its send.
using TDoubtLookUp = std::function<void(const TDoubt& Doubt, std::function<void(const TLookUpFind&)> Found)>;

// A request that stores something, declared once.
struct TRequestDeclaration
{
    QString Request;
    QString Judgement;        // how its answer is read (for the table of requests and the log)
    TDoubtLookUp LookUp;      // how a lost send is looked up; empty when it is safe to send again
    // Whether a new send stores the same as the lost one; unset: the same Carried.
    std::function<bool(const QJsonObject& Lost, const QJsonObject& New)> Same;
    QString SafeToSendAgain;  // why a second send does no harm; set: no doubt is kept for it
};

class TDoubtBook
{
public:
    // FileName empty: kept in memory only (tests, a module without a settings folder). A file that
    // exists is read at once.
    explicit TDoubtBook(const QString& FileName = QString());
    ~TDoubtBook();
    TDoubtBook(const TDoubtBook&) = delete;
    TDoubtBook& operator=(const TDoubtBook&) = delete;

    // The main data module's book; before one is set (or after it is gone) a book in memory.
    static TDoubtBook& Main();
    // Book (or nullptr) becomes the main book; the data module sets its own at creation.
    static void SetMain(TDoubtBook* Book);
    // "RequestsInDoubt.json" in the settings folder.
    static QString DefaultFileName();

    // ---- declarations
    // A second declaration of the same request replaces the first (a module made again).
    void Declare(TRequestDeclaration Declaration);
    const TRequestDeclaration* Declared(const QString& Request) const;
    QList<TRequestDeclaration> Declarations() const;

    // ---- doubts
    // Keeps a doubt, a plain one to look up (and writes the file); returns its id.
    QString Keep(TDoubt Doubt);
    // Keeps a send's doubt before it goes out, under way (and writes the file); returns its id. Its answer
    // settles it (Settle) or, lost, keeps it (Lost). Until then its look-up does not run in this run.
    // Nothing when the file cannot be written: the doubt is not kept, and the send must not go out
    // (NotWrittenText says what could not be written where).
    std::optional<QString> Sending(TDoubt Doubt);
    // For the cashier: the last write of the file failed, what and where; empty while writing works.
    QString NotWrittenText() const { return fNotWritten; }
    // The send of doubt Id is on its way in this run (kept by Sending, no answer yet): its answer will
    // tell. A doubt of an earlier run never is, nor one whose look-up is running.
    bool OnItsWay(const QString& Id) const { return fSending.contains(Id); }
    // The answer of the send under way was lost: its doubt stays, to be looked up first.
    void Lost(const QString& Id);
    // The doubt leaves: its own subject's answer has settled it.
    void Settle(const QString& Id);
    std::optional<TDoubt> Doubt(const QString& Id) const;
    // The oldest doubt of Request about Subject.
    std::optional<TDoubt> Find(const QString& Request, const TDoubtSubject& Subject) const;
    bool InDoubt(const QString& Request, const TDoubtSubject& Subject) const { return Find(Request, Subject).has_value(); }
    // Every doubt whose subject holds all of Keys (of Member when given): a road that depends on a
    // subject asks here ({"order": 5001} finds that order's add, commit, discount).
    QList<TDoubt> About(const QJsonObject& Keys, const QString& Member = QString()) const;
    QList<TDoubt> Doubts() const { return fDoubts; }
    // The cashier ends doubt Id after checking it at the back end: it leaves the book without a look-up,
    // and the log says so. False when there is no such doubt.
    bool Forget(const QString& Id);

    // What the cashier does about a doubt that cannot be looked up: check it, then end it in the list.
    static QString CheckAndEndText();
    // A request's name in the cashier's words ("kasboek bewaren"); an unknown one as it is.
    static QString RequestText(const QString& Request);
    // The request is one this program sends (declared, or named among its requests).
    bool KnownRequest(const QString& Request) const;

    // Runs the declared look-up of doubt Id once; Done and NotDone settle it, NotKnown keeps it. While it
    // runs the doubt's subject is under way. An undeclared request, or one declared without a look-up,
    // finds NotKnown, and so does a doubt whose send is still on its way in this run (its answer tells).
    void LookUp(const QString& Id, std::function<void(const TLookUpFind&)> Found);

    // A send or look-up about Request and Subject is under way (in memory only).
    bool UnderWay(const QString& Request, const TDoubtSubject& Subject) const;
    bool Claim(const QString& Request, const TDoubtSubject& Subject);
    void Release(const QString& Request, const TDoubtSubject& Subject);

    // ---- the records of a subject that existed before a send (TDoubt::Before)
    // Ids of such records under Key, as kept: {"books": [41, 499]}, in ascending order.
    static QJsonObject BeforeIds(const QString& Key, const QSet<int>& Ids);
    // Those ids read back; nothing when Key holds no list of whole numbers (the look-up cannot tell then
    // which records to pass by).
    static std::optional<QSet<int>> BeforeIds(const QJsonObject& Before, const QString& Key);

    // What reading the file found wrong (a damaged file set aside, entries that could not be read and
    // are kept as they stood), for the start-up to show; empty when all was well.
    QStringList Problems() const { return fProblems; }
    // What the cashier is told at start and at every log-in while it holds: the file's problems of this
    // run, and each doubt kept that cannot be looked up (a damaged entry, a request this program does
    // not know), with what to do about it. Empty when all is well.
    QStringList Notices() const;
    QString FileName() const { return fFileName; }
    // Expires with the book (for answers that arrive after it).
    std::weak_ptr<bool> Alive() const { return fAlive; }

    // From now on the book is kept in FileName: what it holds is read (the doubts of the last run), what
    // it held in memory is kept beside it and written. The start-up calls it once.
    void Open(const QString& FileName);
    // Reads the file again (the book as a restart finds it).
    void Read();

private:
    // Keeps Doubt as it is (under way or not) and writes the file; returns its id.
    QString Add(TDoubt Doubt);
    // Writes the file whole (a new file takes the old one's place); false, with NotWrittenText set, when
    // any step fails. Without a file name there is nothing to write.
    bool Write();
    // Notes what a look-up of doubt Id said, for the list.
    void NoteLookUp(const QString& Id, const QString& Said);
    static QJsonObject ToJson(const TDoubt& Doubt);
    static std::optional<TDoubt> FromJson(const QJsonObject& Entry, QString* Why);

    QString fFileName;
    QList<TDoubt> fDoubts;
    QJsonArray fUnreadable;   // entries kept as they were read; written back unchanged
    QStringList fProblems;
    QStringList fFileProblems;   // of the file as a whole, or an entry of nothing readable
    QString fNotWritten;
    QHash<QString, TRequestDeclaration> fDeclarations;
    QStringList fDeclarationOrder;
    QSet<QString> fUnderWay;
    QSet<QString> fSending;   // ids of this run's doubts whose send is still on its way
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
