#pragma once
// The capacity schema of a show as the capacity editor loads and saves it: one row per rank and
// capacity group with its places in total and for internet sale. Read strictly: a schema that does not
// read whole is no schema, so the editor never saves over what it could not read. And what a look-up
// of a save whose answer was lost finds: the schema as sent (done), as it stood before (not done), or
// something else (not known).
#include "core/ExchangeOutcome.h"
#include "core/GuardedRequest.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <optional>

class TRESTResponse;

struct TCapacityRow
{
    qint64 Id = 0;   // 0: a row the planner added, not yet stored
    qint64 RankId = 0;
    qint64 CapacityGroupId = 0;
    qint64 Count = 0;
    qint64 CountInternet = 0;
    bool operator==(const TCapacityRow&) const = default;
};

using TCapacitySchema = QList<TCapacityRow>;

// The schema of an answer of "GetCapacities": the back end's own answer (a 2xx JSON object that refuses
// nothing) with its "capacities" list, each row an object whose id, rank and capacity group are whole
// numbers (the counts may be missing or null: 0). Nothing otherwise.
std::optional<TCapacitySchema> CapacitySchemaOf(const TRESTResponse& Response);
std::optional<TCapacitySchema> CapacitySchemaOf(const QJsonObject& Answer);

// The body of "SetCapacities": every row in order, "Id", "RankId", "CapacityGroupId", "Count",
// "CountInternet", compact.
QByteArray CapacitySchemaJson(const TCapacitySchema& Schema);

// What the back end holds now (`Now`) says of a save of `Sent` whose answer was lost, made over
// `Before` (the schema as loaded): Done when it holds the schema as sent, the rows sent without an id
// under ids that are new; NotDone when it still holds `Before`; NotKnown otherwise. Row order does not
// count.
TLookUpFound CapacitySaveFound(const TCapacitySchema& Before, const TCapacitySchema& Sent, const TCapacitySchema& Now);

// "SetCapacities" is confirmed by the back end's notice or by the stored schema it sends back.
TExchangeWords CapacitySaveWords();

// The schema as "GetCapacities" names it ({"capacities": [...]}, read again by CapacitySchemaOf): what a
// save carried and what it was made over, as the book of doubts keeps them.
QJsonObject CapacitySchemaObject(const TCapacitySchema& Schema);
// What a save of a show's schema stores.
TDoubtSubject CapacitySubject(int ShowId);
// Declares "SetCapacities" in Book: a save whose answer was lost is looked up by reading the show's
// schema again with a table of its own on Client (the editor that sent it may be closed, the program
// started again): CapacitySaveFound of the schema before, the one sent and the one found. A schema
// that is neither, changed otherwise since, settles the save as well (found done): whatever the lost
// save stored is in it, and the next save is made over it, so nothing it made can be stored twice. The
// find carries the schema found when it could be read (CapacityFindOf). The start-up declares it once,
// beside the data module; declared again, it takes the client given last.
void DeclareCapacitySave(TDoubtBook& Book, TRESTClient* Client);

// What the look-up of a lost save found: the schema the back end holds, and whether it was changed
// otherwise since (neither as sent nor as it stood before the save).
struct TCapacityFind
{
    TCapacitySchema Schema;
    bool ChangedOtherwise = false;
};
// Read from a look-up's find; nothing when the find carries no schema (the look-up could not read it).
std::optional<TCapacityFind> CapacityFindOf(const TLookUpFind& Find);
