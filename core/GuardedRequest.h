#pragma once
// A request that stores something at the back end (a table booking, a visitor, an order line, a
// capacity schema, a cash book), guarded against being sent twice. Its answer is judged by the one
// rule (core/ExchangeOutcome, the table's exchange words). When an answer is lost the other side may
// have done the work: the guard keeps the look-up of that send (what it carried, captured when it went
// out), and the next send of the same request runs that look-up first:
//   found done:     nothing goes out; the road takes what the look-up found as the stored result;
//   found not done: the doubt clears and the new request goes out, once;
//   not known:      nothing goes out and the doubt stays; the road tells the cashier.
// While a request or its look-up is under way a second send is refused (never queued behind it).
#include "core/ExchangeOutcome.h"
#include "core/ZelkoraRest.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

// What a look-up found of the send whose answer was lost.
enum class TLookUpFound { Done, NotDone, NotKnown };

// Why a send did not go out.
enum class TNotSent {
    FoundDone,   // the earlier send was carried out: the look-up's find stands for it
    NotKnown,    // the look-up could not tell (no answer, an answer it cannot read): still in doubt
    Busy,        // the request or its look-up is still under way
};

class TGuardedRequest
{
public:
    // Runs the look-up and hands its find to Settle (exactly once, on the main thread).
    using TLookUp = std::function<void(std::function<void(TLookUpFound)> Settle)>;

    // The table must have its exchange words set; the guard does not own it.
    explicit TGuardedRequest(TZKRestFDMemTable* Table);

    // Sends the table's request as it is now set up. LookUpIfLost describes this send: it is kept and
    // run before the next send only when this send's answer is lost. OnFinished gets the result as the
    // table hands it on (its outcome in Table->ExchangeOutcome()); OnNotSent is called instead when
    // nothing went out. Before a look-up runs the table's request is left as the caller set it, so the
    // look-up must use tables of its own.
    void Execute(TLookUp LookUpIfLost, TRestCallback OnFinished, std::function<void(TNotSent)> OnNotSent);

    // An answer to an earlier send was lost and no look-up has settled it yet.
    bool InDoubt() const { return static_cast<bool>(fLostLookUp); }
    // A send or its look-up is under way.
    bool Busy() const { return fBusy; }
    // Runs the look-up of the lost send on its own (a road that asks before the cashier acts);
    // Done or NotDone clear the doubt. Without doubt it reports NotDone at once.
    void LookUp(std::function<void(TLookUpFound)> OnFound);
    // The doubt is settled by other means (the order it belonged to was reloaded and replaced, the
    // dialog that owned it closed with the cashier told).
    void Forget() { fLostLookUp = nullptr; }

    // The cashier's text for a send that did not go out.
    static QString NotSentText(TNotSent Why);

private:
    QPointer<TZKRestFDMemTable> fTable;
    TLookUp fLostLookUp;
    bool fBusy = false;
    // Outlives the guard's owner for callbacks still on their way.
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
public:
    ~TGuardedRequest() { *fAlive = false; }
    TGuardedRequest(const TGuardedRequest&) = delete;
    TGuardedRequest& operator=(const TGuardedRequest&) = delete;
};
