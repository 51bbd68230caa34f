#pragma once
// The visitor's save (UpdateVisitor), read as every request that stores something is: it is confirmed
// only by an answer that names the visitor it stored (an id above 0, no error flag in any spelling).
// An answer that confirms nothing may still have stored the visitor; before the next save the visitor
// is looked up by what that save carried (name, e-mail, postcode) and a visitor found is the one stored.
#include "core/ExchangeOutcome.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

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
// postcode are those sent (letter case, surrounding blanks and the blanks in a postcode aside); the
// newest (highest id) when several are. 0 when none is, and 0 for a save that carried neither e-mail nor
// postcode: a name alone does not tell this visitor from an earlier one of that name, whose record the
// next save would then overwrite; saved again, it is at worst a second record of the same visitor.
int StoredVisitor(const TSent& sent, const QJsonArray& visitors);

} // namespace VisitorSave
