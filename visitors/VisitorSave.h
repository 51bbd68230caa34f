#pragma once
// The visitor's save (UpdateVisitor), read as every request that stores something is: it is confirmed
// only by an answer that names the visitor it stored (an id above 0, no error flag in any spelling).
// An answer that confirms nothing may still have stored the visitor; before the next save the visitor
// is looked up by what that save carried (name, e-mail, postcode) and a visitor found is the one stored,
// never one that already matched before that save went out (a new visitor's save lists those first).
#include "core/DoubtBook.h"
#include "core/ExchangeOutcome.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class TRESTClient;
class TZKRestFDMemTable;

namespace VisitorSave {

// What a save carried that its look-up searches by.
struct TSent
{
    int Id = 0;   // 0 for a new visitor
    QString Firstname;
    QString Infix;
    QString Lastname;
    QString Email;
    QString Zipcode;
};

// The words of UpdateVisitor: the answer names the visitor stored.
TExchangeWords Words();
// The visitor a confirming answer names; 0 when it names none.
int SavedId(const QByteArray& body);

// The text the visitor search is asked with: the e-mail, else the last name, else the first name, else
// the postcode.
QString SearchText(const TSent& sent);
// Among the visitors a search answered, the one the lost save stored: the one whose name, e-mail and
// postcode are those sent (letter case, surrounding blanks and the blanks in a postcode aside), and that
// is not among `before` (the visitors that matched before the save went out); the newest (highest id)
// when several are. 0 when none is, and 0 for a save that carried neither e-mail nor postcode: a name
// alone does not tell this visitor from an earlier one of that name, whose record the next save would
// then overwrite; saved again, it is at worst a second record of the same visitor.
int StoredVisitor(const TSent& sent, const QJsonArray& visitors, const QList<int>& before = {});
// Every visitor of a search answer that StoredVisitor would take for what `sent` carries.
QList<int> MatchingVisitors(const TSent& sent, const QJsonArray& visitors);
// Whether the look-up of a lost new visitor's save can take a visitor for it at all (e-mail or postcode
// sent).
bool Findable(const TSent& sent);

// ---- the book of doubts
// What a save carried, as the book keeps it, and read back (nothing when it does not read whole).
QJsonObject Carried(const TSent& sent);
std::optional<TSent> SentOf(const QJsonObject& carried);
// What a save stores: an edit its visitor ({"visitor": id}); a new visitor the person named by what the
// look-up searches by (name, e-mail and postcode, letter case and blanks aside), so that the same person
// entered again, in this form or another, after a restart, is looked up first, and another person is
// never held up by it.
TDoubtSubject Subject(const TSent& sent);
// Whether a new visitor's save (subject Now) corrects the lost new visitor's save under Lost: the same
// name, and the same e-mail or postcode. Otherwise it is another person, whose save never goes under
// that subject (nor edits the visitor that lost save may have stored).
bool SamePerson(const TDoubtSubject& Lost, const TDoubtSubject& Now);
// The visitors that matched before a save went out, as the book keeps them ({"visitors": [ids]}), and
// read back (nothing when the doubt does not list them whole).
QJsonObject Before(const QList<int>& visitors);
std::optional<QList<int>> BeforeOf(const QJsonObject& before);

// The visitor search a save is looked up with (GetVisitorsAndOpenOrders, current data only), on Client;
// owned by Owner (none: by the caller).
TZKRestFDMemTable* NewSearch(QObject* Owner, TRESTClient* Client);
// Before a save goes out: the visitors that already match what it carries, asked with Search (made by
// NewSearch), as its doubt's Before. Only a new visitor's save the look-up could find (Findable) asks;
// any other gets an empty list at once. Done gets nothing when the search could not be read: the save
// must not go out then, since its look-up could not tell the visitor it stores from one already there.
void FindBefore(TZKRestFDMemTable* Search, const TSent& sent, std::function<void(std::optional<QJsonObject>)> Done);

// Declares "UpdateVisitor" in Book: a lost edit is found done at once (it names its visitor: sent again
// as an edit, it stores nothing twice); a lost new visitor is sought with a search of its own on Client
// (StoredVisitor, never one of the visitors its Before lists; a doubt that lists none whole finds a
// matching visitor not known). The find carries {"visitorId": id} of the visitor found. The start-up
// declares it once, beside the data module; declared again, it takes the client given last.
void DeclareSave(TDoubtBook& Book, TRESTClient* Client);

} // namespace VisitorSave
