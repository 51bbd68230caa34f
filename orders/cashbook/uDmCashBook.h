#pragma once
// TdmCashBook: the data of one cash book, without a widget. Its tables and requests (the stored cash
// book, the venue's employees, the revenue the back end booked per payment type, the save) and the
// cash-book arithmetic: the drawer counts per denomination, the cash revenue they give, and the
// revenue counted per payment type against what the back end booked. The dialog shows it.
#include "core/Currency.h"
#include "core/DoubtBook.h"
#include "core/ExchangeOutcome.h"
#include "core/ServerResult.h"

#include <QDateTime>
#include <QList>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class MemTable;
class TRESTClient;
class TZKRestFDMemTable;

// One denomination of the drawer count: the value and the suffix of its count fields.
struct TCashDenomination
{
    Currency Value;
    const char* FieldSuffix;   // "200" ... "005": aantalBegin<suffix>, aantalEind<suffix>
    const char* Caption;       // "200" ... "0,05"
};

// What a save sends besides the cash book's own fields.
struct TCashBookSave
{
    int Id = -1;                 // below 1: a new cash book
    QString AccountId;           // empty when no employee is chosen
    QString TilloraId;           // empty when no till is chosen
    QDateTime From;
    QDateTime To;
    bool Closed = false;
};

// What a save of a new cash book sent that tells its book apart: the till, the period, the counts; and
// the books that were there before it went out, which a look-up never takes for it.
struct TCashBookSent
{
    QString Till;   // the till's name, as the list of books names it
    QDateTime From;
    QDateTime To;
    Currency Begin;   // kasBegin, the begin counts' total
    Currency End;     // kasEind, the end counts' total
    QSet<int> Before;   // the ids of the books listed around its period just before it went out
    QJsonObject Carried;   // every parameter the save carried but its id: a save the same as it sends this

    // As kept while its outcome is not known: what tells the book apart, and the books before it.
    QJsonObject ToJson() const;
    QJsonObject BeforeJson() const;
    // Nothing when a part the look-up needs is missing or of another kind.
    static std::optional<TCashBookSent> FromJson(const QJsonObject& carried, const QJsonObject& before);
    // What it carried alone (Before left empty): an overwrite of a stored book passes no books by.
    static std::optional<TCashBookSent> CarriedFromJson(const QJsonObject& carried);
};

class TdmCashBook : public QObject
{
    Q_OBJECT
public:
    // A moment as the back end reads it: the local clock with a "Z".
    static QString IsoZ(const QDateTime& dt);
    // `client`: the session's REST client (none in tests that only calculate).
    explicit TdmCashBook(TRESTClient* client, QObject* parent = nullptr);

    // The denominations counted, largest first (0,02 and 0,01 are carried but never counted).
    static const QList<TCashDenomination>& Denominations();

    // ---- tables
    TZKRestFDMemTable* TableCashbook;
    MemTable* TableAccount;                      // "bedrijfsleider": the cash book's employee
    MemTable* TableTillora;                      // "tillora": the cash book's till
    MemTable* TablecashBookOrderPaymentTypes;    // stored revenue per payment type
    TZKRestFDMemTable* TableAccounts;            // the venue's employees
    TZKRestFDMemTable* TablePaymentTypesDone;    // revenue booked by the back end per payment type
    MemTable* TablePaymentTypes;                 // one row per payment type: booked, counted, difference
    TZKRestFDMemTable* tableReqSaveCashbook;
    TZKRestFDMemTable* tableLookUpCashbooks;     // GET GetCashbooks, for a save whose answer was lost

    // Called after a row of TablePaymentTypes is posted by an edit (not by the calculation itself).
    std::function<void()> OnPaymentTypePosted;

    // ---- the record
    void EditCashbook();
    void PostCashbook();
    Currency FieldMoney(const char* field) const;
    QString FieldText(const QString& field) const;
    // An empty record for a new cash book, unless one is already there.
    void NewRecord();

    // ---- arithmetic
    // count x denomination of one counted line; `prefix` "aantalBegin" or "aantalEind".
    Currency CountLine(const char* prefix, int denomination) const;
    Currency CountTotal(const char* prefix) const;
    void CalculateBeginNumbers();      // kasBegin
    void CalculateEndNumbers();        // kasEind
    void CalculateKasTotalNumbers();   // kasVerschilSaldo: the cash revenue the counts give
    // The differences and totals; the cash type's counted revenue is the cash revenue of the counts.
    void CalculateTotals();
    void RecalculateKasbook();

    // ---- requests
    void LoadCashBook(int id, std::function<void(const TServerResult&)> done);
    void LoadAccounts(std::function<void(const TServerResult&)> done);
    void LoadOrderPaymentTypesDone(const QDateTime& from, const QDateTime& to, const QString& tilloraId,
                                   std::function<void(const TServerResult&)> done);
    // The grid's rows from the venue's payment types (read through a cursor of its own, so the sale
    // screen's payment buttons keep their filter): those of this desk, or all; with the stored counted
    // revenue when `stored`.
    void FillPaymentTypes(MemTable* venueTypes, bool all, bool stored);
    // The payment-type list of the save: one object per payment-type row, in the grid's order.
    QString GetCashBookOrderPaymentTypes() const;
    // Sets the save's parameters from `save` and the record, for a send through a guard.
    void SetSaveCashBook(const TCashBookSave& save);
    // What the save as now set up tells its book apart by (its Before left to the caller).
    TCashBookSent SentOfSave(const QString& till, const TCashBookSave& save) const;
    // Every parameter the save as now set up carries, but its id.
    QJsonObject CarriedOfSave() const;
    // The books listed around the period of `sent` now: their ids, nothing when the answer holds no
    // readable list. Read before a new book's save goes out: a later look-up passes these by.
    void ReadBooksBefore(const TCashBookSent& sent, std::function<void(std::optional<QSet<int>> ids)> done);
    // What confirms a save: the cash book's id, or the back end's own notice that is no error.
    static TExchangeWords SaveWords();
    // The save of a cash book as the book of doubts knows it: its subject, and its declaration. The
    // look-up of a lost save of a new book reads the books around the period it sent, on a table of its
    // own, and never takes one listed before it went out; that of a lost overwrite reads its book again.
    // A save is the same as a lost one when it carries the same.
    static TDoubtSubject NewBookSubject();
    // The save of stored book Id: it overwrites that book, and a lost one is looked up by the book's id
    // (the book read again and compared with what the save sent).
    static TDoubtSubject StoredBookSubject(int Id);
    // Whether a new book corrects the one a lost save stored (Found, the look-up's find): the same till
    // and a period that overlaps it.
    static bool CorrectsFound(const QJsonObject& Found, const TCashBookSent& Now);
    static void DeclareSave(TDoubtBook& book);
    // "kasboek 77 van Kassa Hal, 09-12-2026 03:00 t/m 10-12-2026 03:00"
    static QString NamedBook(int id, const TCashBookSent& book);
    // A new book's save found not stored: "het nieuwe kasboek van Kassa Hal, 09-12-2026 03:00 t/m ...".
    static QString NamedNewBook(const TCashBookSent& book);
    // What a GetCashbooks answer says of a save in doubt, read strictly: the id of the book of that till
    // and period with those counts (0: there is none), or nothing when the answer holds no readable list
    // of books (not the back end's JSON, its refusal, no "cashBooks" list), a book of the till whose
    // period cannot be read (read as the list reads it, seconds or not), or the till's book of that
    // period without a readable id or counts. A book listed in Sent.Before was there before the save
    // went out: it is never the one that save made, however alike.
    static std::optional<int> SavedCashBookId(const TRESTResponse& Answer, const TCashBookSent& Sent);
    // What a GetCashbook answer says of an overwrite of book Id in doubt: whether the book holds what the
    // save sent (`Sent`, the save's parameters): its counts, cash amount, note, closed mark, till,
    // employee and the revenue counted per payment type sent. Values are read as the dialog reads them
    // (missing or empty: an empty count, no amount, no text); nothing when the answer holds no book, or
    // another book, or one of those values of another kind.
    static std::optional<bool> StoredBookHolds(const TRESTResponse& Answer, int Id, const QJsonObject& Sent);
    // The ids of the books an answer of GetCashbooks lists; nothing when it holds no readable list.
    static std::optional<QSet<int>> ListedCashBookIds(const TRESTResponse& Answer);

private:
    static void LookUpOverwrite(int Id, const TDoubt& Doubt, std::function<void(const TLookUpFind&)> Found);
    void BuildTables(TRESTClient* client);
    void StoreCountTotal(const char* prefix, const char* field);
    bool fLoadingPaymentTypes = false;   // posts of the fill and of the calculation itself
};
