#include "core/GuardedRequest.h"

#include "core/Clock.h"
#include "core/Helpers.h"

TGuardedRequest::TGuardedRequest(TZKRestFDMemTable* Table, const QString& Request, TDoubtBook* Book)
    : fTable(Table), fRequest(Request), fBook(Book)
{
}

TDoubtBook& TGuardedRequest::Book() const
{
    return fBook ? *fBook : TDoubtBook::Main();
}

TDoubtSubject TGuardedRequest::Filled(TDoubtSubject Subject) const
{
    if (Subject.Member.isEmpty() && fTable && fTable->RestRequest()->Client())
        if (const TRESTRequestParameter* m = fTable->RestRequest()->Client()->Params().Find(QStringLiteral("m")))
            Subject.Member = m->Value.trimmed();
    return Subject;
}

bool TGuardedRequest::InDoubt(const TDoubtSubject& Subject) const
{
    return Book().InDoubt(fRequest, Filled(Subject));
}

void TGuardedRequest::LookUp(const TDoubtSubject& Subject, std::function<void(const TLookUpFind&)> OnFound)
{
    const std::optional<TDoubt> doubt = Book().Find(fRequest, Filled(Subject));
    if (!doubt) {
        OnFound(TLookUpFind{TLookUpFound::NotDone, {}, {}, {}});
        return;
    }
    fBusy = true;
    std::weak_ptr<bool> alive = fAlive;
    Book().LookUp(doubt->Id, [this, alive, OnFound = std::move(OnFound)](const TLookUpFind& find) {
        if (!alive.expired())
            fBusy = false;
        // The cashier was told the lost send may have been stored; found not stored, that is said too,
        // whatever goes out next: in a message of its own, which the answer to the next send does not
        // replace as it would a line in the strip.
        if (find.Found == TLookUpFound::NotDone && !find.Named.isEmpty())
            Helpers::PushStandardNotification(NotStoredText(find.Named), TNotificationType::InformationPopUp);
        OnFound(find);
    });
}

void TGuardedRequest::Send(TGuardedSend What, TRestCallback OnFinished,
                           std::function<void(TNotSent, const TLookUpFind&)> OnNotSent)
{
    const auto notSent = [OnNotSent](TNotSent why, const TLookUpFind& find) {
        if (OnNotSent)
            OnNotSent(why, find);
    };
    What.Subject = Filled(What.Subject);
    TDoubtBook& book = Book();
    if (fBusy || !fTable || book.UnderWay(fRequest, What.Subject)) {
        notSent(TNotSent::Busy, {});
        return;
    }
    std::weak_ptr<bool> alive = fAlive;
    TDoubtBook* bookPtr = &book;
    std::weak_ptr<bool> bookAlive = book.Alive();
    auto send = [this, alive, bookPtr, bookAlive, What, OnFinished = std::move(OnFinished), notSent]() mutable {
        if (alive.expired() || !fTable) {
            notSent(TNotSent::Busy, {});
            return;
        }
        fBusy = true;
        bookPtr->Claim(fRequest, What.Subject);
        TDoubt sent;
        sent.Request = fRequest;
        sent.Subject = What.Subject;
        sent.Carried = What.Carried;
        sent.Before = What.Before;
        sent.SentAt = TClock::Now().toUTC();
        // Kept (and on disk) before it goes out: a program killed while it is on its way finds it at start.
        const TRequestDeclaration* declared = bookPtr->Declared(fRequest);
        const bool safeAgain = declared && !declared->SafeToSendAgain.isEmpty();
        QString doubtId;
        if (!safeAgain) {
            const std::optional<QString> kept = bookPtr->Sending(sent);
            if (!kept) {
                // Written first or not at all: nothing goes out that a restart would not know of.
                bookPtr->Release(fRequest, What.Subject);
                fBusy = false;
                TLookUpFind find;
                find.Message = bookPtr->NotWrittenText();
                notSent(TNotSent::NotWritten, find);
                return;
            }
            doubtId = *kept;
        }
        TZKRestFDMemTable* table = fTable;
        // A table gone before its answer came (its dialog closed) never hands an answer on: the send's
        // outcome is not known, and its subject is free for the look-up.
        auto ended = std::make_shared<QMetaObject::Connection>();
        *ended = QObject::connect(table, &QObject::destroyed, [bookPtr, bookAlive, sent, doubtId] {
            if (bookAlive.expired())
                return;
            bookPtr->Release(sent.Request, sent.Subject);
            if (!doubtId.isEmpty())
                bookPtr->Lost(doubtId);
        });
        // The book outlives the guard (the data module's); the guard may be gone when the answer comes.
        table->RestRequestExecuteAsync([this, alive, bookPtr, bookAlive, table, sent = std::move(sent), doubtId, ended,
                                        OnFinished = std::move(OnFinished)](const TServerResult& result) {
            QObject::disconnect(*ended);
            if (!bookAlive.expired()) {
                bookPtr->Release(sent.Request, sent.Subject);
                // Confirmed, refused or never sent: settled by its own answer. The table's own log line
                // already names an unknown outcome.
                if (!doubtId.isEmpty()) {
                    if (table->ExchangeOutcome() == TExchangeOutcome::Unknown)
                        bookPtr->Lost(doubtId);
                    else
                        bookPtr->Settle(doubtId);
                }
            }
            if (alive.expired())
                return;
            fBusy = false;
            if (OnFinished)
                OnFinished(result);
        });
    };
    const std::optional<TDoubt> doubt = book.Find(fRequest, What.Subject);
    if (!doubt) {
        send();
        return;
    }
    const TRequestDeclaration* declared = book.Declared(fRequest);
    const auto same = [declared, lost = doubt->Carried, now = What.Carried] {
        return declared && declared->Same ? declared->Same(lost, now) : lost == now;
    };
    LookUp(What.Subject, [send = std::move(send), notSent, same](const TLookUpFind& find) mutable {
        switch (find.Found) {
        case TLookUpFound::Done:
            notSent(same() ? TNotSent::FoundDone : TNotSent::FoundOther, find);
            return;
        case TLookUpFound::NotKnown:
            notSent(TNotSent::NotKnown, find);
            return;
        case TLookUpFound::NotDone:
            send();
            return;
        }
    });
}

QString TGuardedRequest::NotStoredText(const QString& Named)
{
    return QStringLiteral("Het vorige verzoek is niet bewaard: %1.").arg(Named);
}

QString TGuardedRequest::NotSentText(TNotSent Why)
{
    switch (Why) {
    case TNotSent::FoundDone:
        return QStringLiteral("Het vorige verzoek was al door de server verwerkt; er is niets opnieuw verstuurd.");
    case TNotSent::FoundOther:
        return QStringLiteral("Het vorige verzoek was al door de server verwerkt, maar met andere gegevens dan dit "
                              "verzoek: er is niets verstuurd.");
    case TNotSent::NotKnown:
        return QStringLiteral("Het is nog niet bekend of het vorige verzoek door de server is verwerkt: er is niets "
                              "opnieuw verstuurd. Probeer het over enkele ogenblikken opnieuw.");
    case TNotSent::Busy:
        return QStringLiteral("Het vorige verzoek wordt nog verwerkt. Een ogenblik geduld.");
    case TNotSent::NotWritten:
        return QStringLiteral("Het verzoek is niet verstuurd: het kon niet eerst op deze computer worden vastgelegd. "
                              "Controleer of de map met instellingen beschrijfbaar is en de schijf niet vol is.");
    }
    return {};
}

QString TGuardedRequest::NotSentText(TNotSent Why, const TLookUpFind& Find)
{
    // What could not be written where, as the book said it, or what the look-up said it could not tell.
    if ((Why == TNotSent::NotWritten || Why == TNotSent::NotKnown) && !Find.Message.isEmpty())
        return Find.Message;
    return NotSentText(Why);
}
