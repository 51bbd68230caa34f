/*
 * Keeps request parameters in insertion order and seeds a REST client with the session's default
 * headers. Every add helper goes through Add and then sets the fields its kind needs. AddItem,
 * ParameterByName and Contains all act on what Find returns: the first entry whose name matches
 * without regard to case.
 */
#include "core/RestClient.h"

#include <stdexcept>

TRESTRequestParameter& TRESTRequestParameterList::Add(const QString& name, const QString& value,
                                                      TRESTRequestParameterKind kind, bool doNotEncode)
{
    TRESTRequestParameter p;
    p.Name = name;
    p.Value = value;
    p.Kind = kind;
    p.DoNotEncode = doNotEncode;
    // A deque push_back leaves references to earlier entries valid, so references returned by
    // earlier Add calls stay usable.
    fItems.push_back(std::move(p));
    return fItems.back();
}

TRESTRequestParameter& TRESTRequestParameterList::AddHeader(const QString& name, const QString& value)
{
    return Add(name, value);
}

TRESTRequestParameter& TRESTRequestParameterList::AddRawHeader(const QString& name, TRestRawFormat format,
                                                               const QString& value)
{
    auto& p = Add(name, value, TRESTRequestParameterKind::pkHTTPHEADER, true);
    p.RawFormat = format;
    return p;
}

TRESTRequestParameter& TRESTRequestParameterList::AddBody(const QString& name, const QString& contentType,
                                                          const QString& value)
{
    auto& p = Add(name, value, TRESTRequestParameterKind::pkREQUESTBODY);
    p.ContentType = contentType;
    return p;
}

TRESTRequestParameter& TRESTRequestParameterList::AddItem(const QString& name, const QString& value)
{
    // On a match only Value changes; kind, raw format and content type stay as they were. So
    // setting "authorization" updates the raw Bearer header under its original spelling.
    if (auto* p = Find(name)) {
        p->Value = value;
        return *p;
    }
    return Add(name, value);
}

TRESTRequestParameter* TRESTRequestParameterList::Find(const QString& name)
{
    for (auto& p : fItems)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const TRESTRequestParameter* TRESTRequestParameterList::Find(const QString& name) const
{
    // The non-const Find only reads, so this overload reuses it.
    return const_cast<TRESTRequestParameterList*>(this)->Find(name);
}

TRESTRequestParameter& TRESTRequestParameterList::ParameterByName(const QString& name)
{
    if (auto* p = Find(name))
        return *p;
    throw std::out_of_range("Unknown request parameter: " + name.toStdString());
}

bool TRESTRequestParameterList::Delete(const QString& name)
{
    for (auto it = fItems.begin(); it != fItems.end(); ++it) {
        if (it->Name.compare(name, Qt::CaseInsensitive) == 0) {
            // Only the first match is removed. Erasing from the middle of a deque can invalidate
            // references that Add handed out earlier.
            fItems.erase(it);
            return true;
        }
    }
    return false;
}

TRESTClient::TRESTClient(QObject* parent) : QObject(parent)
{
    // The member name and password are placeholders until the member login sets them.
    fParams.AddHeader(QStringLiteral("m"));
    fParams.AddHeader(QStringLiteral("pw"));
    // This is added as a raw header with rfBearer, so its value is checked against that format
    // instead of being encoded; an empty value passes.
    fParams.AddRawHeader(QStringLiteral("Authorization"), TRestRawFormat::rfBearer);
    fParams.AddHeader(QStringLiteral("TilloraId"), QStringLiteral("18"));
    fParams.AddHeader(QStringLiteral("AccountId"), QStringLiteral("1"));
    fParams.AddHeader(QStringLiteral("c"), QStringLiteral("nl"));
    fParams.AddHeader(QStringLiteral("Lan"), QStringLiteral("false"));
}

TRESTClient::~TRESTClient() = default;
