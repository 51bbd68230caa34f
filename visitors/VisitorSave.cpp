#include "visitors/VisitorSave.h"

#include <QJsonObject>

namespace {

QString Plain(const QString& text)
{
    return text.trimmed().toCaseFolded();
}

QString PostalCode(const QString& text)
{
    QString code = Plain(text);
    code.remove(u' ');
    return code;
}

QString Text(const QJsonObject& row, QStringView name)
{
    const QJsonValue value = JsonMember(row, name);
    return value.isString() ? value.toString() : QString();
}

} // namespace

namespace VisitorSave {

TExchangeWords Words()
{
    TExchangeWords words;
    words.Confirms = [](const QJsonObject& answer) { return StrictWholeNumber(answer, u"visitorId").value_or(0) > 0; };
    return words;
}

int SavedId(const QByteArray& body)
{
    const std::optional<QJsonObject> answer = JsonObjectOf(body);
    if (!answer)
        return 0;
    const qint64 id = StrictWholeNumber(*answer, u"visitorId").value_or(0);
    return id > 0 && id <= std::numeric_limits<int>::max() ? int(id) : 0;
}

QString SearchText(const TSent& sent)
{
    for (const QString& text : {sent.Email, sent.Lastname, sent.Firstname, sent.Zipcode})
        if (!text.trimmed().isEmpty())
            return text.trimmed();
    return {};
}

int StoredVisitor(const TSent& sent, const QJsonArray& visitors)
{
    if (sent.Email.trimmed().isEmpty() && PostalCode(sent.Zipcode).isEmpty())
        return 0;
    int found = 0;
    for (const QJsonValue& value : visitors) {
        const QJsonObject row = value.toObject();
        const qint64 id = StrictWholeNumber(row, u"Id").value_or(0);
        if (id <= 0 || id > std::numeric_limits<int>::max())
            continue;
        if (Plain(Text(row, u"Firstname")) != Plain(sent.Firstname) || Plain(Text(row, u"Infix")) != Plain(sent.Infix)
            || Plain(Text(row, u"Lastname")) != Plain(sent.Lastname) || Plain(Text(row, u"Email")) != Plain(sent.Email)
            || PostalCode(Text(row, u"Zipcode")) != PostalCode(sent.Zipcode))
            continue;
        found = std::max(found, int(id));
    }
    return found;
}

} // namespace VisitorSave
