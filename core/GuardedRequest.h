#pragma once
// A request that stores something at the back end (a table booking, a visitor, an order line, a
// capacity schema, a cash book), guarded against being sent twice. Its answer is judged by the one
// rule (core/ExchangeOutcome, the table's exchange words). The send is kept in the book of doubts
// (core/DoubtBook) under its request and subject before it goes out, so a program stopped while it is on
// its way still knows of it; an answer that confirms or refuses it settles it. When the answer is lost the
// other side may have done the work: the doubt stays, and before anything else goes out about that
// subject the look-up declared for the request runs, once:
//   found done, the new send the same:   nothing goes out; the road takes what the look-up found;
//   found done, the new send different: nothing goes out; the road is told what was found, to name
//                                         it to the cashier and send the difference as an edit of it;
//   found not done:                      the doubt clears, the cashier is told the lost send was not
//                                         stored, and the new request goes out, once;
//   not known:                           nothing goes out and the doubt stays; the road tells the cashier.
// A send whose doubt cannot be written to the book's file does not go out either (NotWritten).
// While a request or its look-up about a subject is under way a second send about it is refused
// (never queued behind it).
//
//   TGuardedRequest guard(table, QStringLiteral("SaveCashbook"));      // declared in the book
//   guard.Send({subject, carried, before}, onAnswer, onNotSent);
#include "core/DoubtBook.h"
#include "core/ExchangeOutcome.h"
#include "core/ZelkoraRest.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

// Why a send did not go out.
enum class TNotSent {
    FoundDone,   // the earlier send was carried out: the look-up's find stands for it
    FoundOther,  // the earlier send was carried out, and this one differs from it: the find is handed on
    NotKnown,    // the look-up could not tell (no answer, an answer it cannot read): still in doubt
    Busy,        // the request or its look-up is still under way
    NotWritten,  // its doubt could not be written to the book's file: it did not leave (the find's Message says
                 // what could not be written where)
};

// One send about a subject: what it stores, what it carries, and the records of the subject that exist
// before it (a look-up never takes one of those for this send).
struct TGuardedSend
{
    TDoubtSubject Subject;
    QJsonObject Carried;
    QJsonObject Before;
};

class TGuardedRequest
{
public:
    // Sends through the book (Book unset: TDoubtBook::Main()); Request is the name it is declared under.
    TGuardedRequest(TZKRestFDMemTable* Table, const QString& Request, TDoubtBook* Book = nullptr);

    // Sends the table's request as it is now set up, about What.Subject, after the look-up of a doubt
    // about that subject (see above). OnFinished gets the result as the table hands it on (its outcome in
    // Table->ExchangeOutcome()); a lost answer keeps the send in the book, and so does a table destroyed
    // before its answer came. OnNotSent is called instead when
    // nothing went out, with what the look-up found. The look-up uses tables of its own.
    void Send(TGuardedSend What, TRestCallback OnFinished,
              std::function<void(TNotSent, const TLookUpFind&)> OnNotSent);
    // A send about Subject is in doubt.
    bool InDoubt(const TDoubtSubject& Subject) const;
    // Runs the look-up of Subject's doubt on its own (a road that looks up at once after a lost answer,
    // or asks before the cashier acts). Without doubt it reports NotDone at once. A lost send found not
    // stored whose find names it is named to the cashier (NotStoredText), here and in Send.
    void LookUp(const TDoubtSubject& Subject, std::function<void(const TLookUpFind&)> OnFound);
    // The subject as the book keeps it: the member filled from the request's session when left empty.
    TDoubtSubject Filled(TDoubtSubject Subject) const;
    QString Request() const { return fRequest; }
    TDoubtBook& Book() const;

    // A send or its look-up is under way.
    bool Busy() const { return fBusy; }

    // The cashier's text for a send that did not go out.
    static QString NotSentText(TNotSent Why);
    // The same, with what the book or the look-up said: what could not be written where
    // (TNotSent::NotWritten), or what the cashier can do about a doubt that cannot be looked up.
    static QString NotSentText(TNotSent Why, const TLookUpFind& Find);
    // The cashier's text for a lost send its look-up found not stored (Named: the find's name of it).
    static QString NotStoredText(const QString& Named);

private:
    QPointer<TZKRestFDMemTable> fTable;
    QString fRequest;
    TDoubtBook* fBook = nullptr;
    bool fBusy = false;
    // Outlives the guard's owner for callbacks still on their way.
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
public:
    ~TGuardedRequest() { *fAlive = false; }
    TGuardedRequest(const TGuardedRequest&) = delete;
    TGuardedRequest& operator=(const TGuardedRequest&) = delete;
};
