#include "core/GuardedRequest.h"

TGuardedRequest::TGuardedRequest(TZKRestFDMemTable* Table)
    : fTable(Table)
{
}

QString TGuardedRequest::NotSentText(TNotSent Why)
{
    switch (Why) {
    case TNotSent::FoundDone:
        return QStringLiteral("Het vorige verzoek was al door de server verwerkt; er is niets opnieuw verstuurd.");
    case TNotSent::NotKnown:
        return QStringLiteral("Het is nog niet bekend of het vorige verzoek door de server is verwerkt: er is niets "
                              "opnieuw verstuurd. Probeer het over enkele ogenblikken opnieuw.");
    case TNotSent::Busy:
        return QStringLiteral("Het vorige verzoek wordt nog verwerkt. Een ogenblik geduld.");
    }
    return {};
}

void TGuardedRequest::LookUp(std::function<void(TLookUpFound)> OnFound)
{
    if (!fLostLookUp) {
        OnFound(TLookUpFound::NotDone);
        return;
    }
    fBusy = true;
    TLookUp lookUp = fLostLookUp;
    std::weak_ptr<bool> alive = fAlive;
    lookUp([this, alive, OnFound = std::move(OnFound)](TLookUpFound found) {
        if (alive.expired())
            return;
        fBusy = false;
        if (found != TLookUpFound::NotKnown)
            fLostLookUp = nullptr;
        OnFound(found);
    });
}

void TGuardedRequest::Execute(TLookUp LookUpIfLost, TRestCallback OnFinished, std::function<void(TNotSent)> OnNotSent)
{
    const auto notSent = [OnNotSent](TNotSent why) {
        if (OnNotSent)
            OnNotSent(why);
    };
    if (fBusy || !fTable) {
        notSent(TNotSent::Busy);
        return;
    }
    std::weak_ptr<bool> alive = fAlive;
    auto send = [this, alive, LookUpIfLost = std::move(LookUpIfLost), OnFinished = std::move(OnFinished), notSent]() mutable {
        if (!fTable) {
            notSent(TNotSent::Busy);
            return;
        }
        fBusy = true;
        TZKRestFDMemTable* table = fTable;
        table->RestRequestExecuteAsync([this, alive, table, LookUpIfLost = std::move(LookUpIfLost),
                                        OnFinished = std::move(OnFinished)](const TServerResult& result) {
            if (alive.expired())
                return;
            fBusy = false;
            // The table's own log line already names the unknown outcome.
            if (table->ExchangeOutcome() == TExchangeOutcome::Unknown)
                fLostLookUp = LookUpIfLost;
            if (OnFinished)
                OnFinished(result);
        });
    };
    if (!fLostLookUp) {
        send();
        return;
    }
    LookUp([send = std::move(send), notSent](TLookUpFound found) mutable {
        switch (found) {
        case TLookUpFound::Done:
            notSent(TNotSent::FoundDone);
            return;
        case TLookUpFound::NotKnown:
            notSent(TNotSent::NotKnown);
            return;
        case TLookUpFound::NotDone:
            send();
            return;
        }
    });
}
