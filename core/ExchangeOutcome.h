#pragma once
// What one answer says of an exchange that moves money or admits a visitor (a charge, a redemption, a
// visit, a commit, a book back, a cash book, a card, a terminal payment). One rule for all of them:
//   confirmed: a 2xx answer whose own words confirm it (each exchange names the words that do);
//   refused:   the answer refuses it in the back end's own words (its error flag, an error
//              notification, or the exchange's own refusing status), whatever the HTTP status;
//   unknown:   anything else: a dropped connection or a time-out after the request went out, a 5xx,
//              a page that is not the back end's JSON, `{}` or an empty body, a redirect that was not
//              followed. The other side may have carried it out: ask it (look the card, the order or
//              the list up; for the terminal, the cashier) before the same exchange goes out again.
// A request that never left (no connection could be made) is not sent: it may simply go again.
#include "core/Currency.h"
#include "core/JsonWriter.h"   // JsonMember: members matched without regard to case

#include "core/ServerResult.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

class TRESTResponse;

enum class TExchangeOutcome { NotSent, Refused, Confirmed, Unknown };

// What "confirms" and, where the exchange has one, "refuses" mean for one exchange. The general
// refusals (error flag, error notification) hold for every exchange and need not be named here.
struct TExchangeWords
{
    // Given a 2xx JSON object that refuses nothing: does it name what was done?
    std::function<bool(const QJsonObject& answer)> Confirms;
    // Optional: a refusal in the exchange's own terms (a card's refusing status code).
    std::function<bool(const QJsonObject& answer)> Refuses;
};

// An exchange whose answer is the back end's notice and nothing more (a schema saved, reservations let
// go): the notice confirms it, its notification number or its error flag read as what they are. An
// answer that carries neither (`{}`, a page of a gateway) names nothing and settles nothing.
TExchangeWords BackendNoticeWords();

// One answer that arrived: the HTTP status and the body as they came.
TExchangeOutcome JudgeAnswer(const QByteArray& body, int httpStatus, const TExchangeWords& words);

// One exchange as the REST road left it: a transport failure before the request left is NotSent,
// any other failure (dropped, timed out, an unfollowed redirect) Unknown, and an answer is judged
// by JudgeAnswer.
TExchangeOutcome JudgeExchange(const TRESTResponse& response, const TExchangeWords& words);

// True when the outcome settles the exchange: it may go out again without asking what became of it.
inline bool ExchangeSettled(TExchangeOutcome outcome) { return outcome != TExchangeOutcome::Unknown; }

// The back end refuses in its own words: an error notification or its error flag set, each as a
// number, a bool or the text of either (`"hasError":1`, `"hasError":"1"`, `"notification":"2"`).
bool RefusesInItsOwnWords(const QJsonObject& answer);

// A flag as a bool, a number or its text; nothing when it is missing or reads as neither.
std::optional<bool> StrictFlag(const QJsonObject& object, QStringView name);

// The result handed on for an exchange the rule judged, made from its outcome alone: a confirmation is
// no error (the answer's message kept), a refusal an error with the back end's message, an unknown or
// unsent exchange an error. The HTTP status is kept as it came.
TServerResult ResultOfOutcome(TExchangeOutcome outcome, const TRESTResponse& response);

// Why an exchange that failed got no answer of the back end's own, as a sentence for the cashier;
// nothing when the back end did answer it: a refusal in its own words, or 401 (its answer to someone
// it does not let in). The same reading as above: a failure of the connection names itself (refused,
// dropped, timed out, a certificate refused); an answer that is not the back end's JSON (a gateway's
// 502/503/504 page, a proxy's or a portal's page) and a server error without the back end's words name
// their HTTP status.
std::optional<QString> NoBackendAnswerCause(const TRESTResponse& response);

// A whole number, as a JSON number or as its text (back ends differ in how they write ids).
bool IsWholeNumber(const QJsonValue& value);

// A body that is a JSON object, or nothing.
std::optional<QJsonObject> JsonObjectOf(const QByteArray& body);


// The look-ups that settle an unknown exchange (the order, the cash books, the card) read what they
// decide on strictly: a member that is missing, null, or neither a number nor a number's text gives
// nothing, and the exchange stays unknown. They never read as "done" or "not done" by default.
std::optional<qint64> StrictWholeNumber(const QJsonObject& object, QStringView name);
std::optional<Currency> StrictAmount(const QJsonObject& object, QStringView name);
std::optional<QJsonArray> StrictArray(const QJsonObject& object, QStringView name);
// A look-up's answer as the back end's own: a 2xx JSON object that refuses nothing. Nothing otherwise,
// and then the look-up settles nothing.
std::optional<QJsonObject> LookupAnswer(const TRESTResponse& response);

// The back end's order as every road that asks after it reads it (the commit's look-up, the drop's, the
// load that settles card charges, a reservation being paid off): committed (status 0 or 1, or the paid
// flag set), a reservation (2), a waiting list (4), open (3), or not known: no order, a status this
// program does not know or that is no whole number, a paid flag that is there but reads as no flag, or
// neither status nor a set flag. Not known is never taken for committed or for open.
enum class TOrderState { Committed, Reservation, Open, WaitingList, NotKnown };
TOrderState ReadOrderState(const std::optional<QJsonObject>& order);
// The same rule over values already read (the loaded order's row).
TOrderState OrderStateOf(std::optional<qint64> status, std::optional<bool> paid);
// The status that stands for a reservation, a waiting list or an open order; -1 for the others.
int StatusOfOrderState(TOrderState state);
