#pragma once
// The REST client every request of a session runs on: base address, time-outs, the Accept values and the
// session's default headers. The exchanges themselves run through the REST queue (ZelkoraRest).
#include <QByteArray>
#include <QObject>
#include <QString>
#include <deque>


enum class TRESTRequestParameterKind {
    pkHTTPHEADER,    // an HTTP header
    pkREQUESTBODY,   // the request body as given (JSON), with the parameter's content type
    pkGETorPOST,     // a form field: the query of a GET, an url-encoded body of a POST
    pkQUERY,         // always a query item
};

// What a header sent without percent-encoding may hold; anything else is refused before sending.
enum class TRestRawFormat {
    rfText,          // printable characters, no control characters
    rfIdList,        // digits and commas ("12,13,14")
    rfIsoDateTime,   // digits and "-:.T Z+"
    rfBearer,        // empty, or "Bearer " followed by token characters
};

struct TRESTRequestParameter
{
    QString Name;                   // sent under this spelling
    QString Value;
    TRESTRequestParameterKind Kind = TRESTRequestParameterKind::pkHTTPHEADER;
    bool DoNotEncode = false;       // header sent as is (checked against RawFormat)
    TRestRawFormat RawFormat = TRestRawFormat::rfText;
    QString ContentType;            // body parameters: e.g. "application/json"
    QByteArray Bytes;               // a body parameter's bytes as they are (a file upload); when set, Value is not sent
};

// Parameters in declaration order, found by name without regard to case.
class TRESTRequestParameterList
{
public:
    TRESTRequestParameter& Add(const QString& name, const QString& value = {},
                               TRESTRequestParameterKind kind = TRESTRequestParameterKind::pkHTTPHEADER,
                               bool doNotEncode = false);
    TRESTRequestParameter& AddHeader(const QString& name, const QString& value = {});
    TRESTRequestParameter& AddRawHeader(const QString& name, TRestRawFormat format, const QString& value = {});
    TRESTRequestParameter& AddBody(const QString& name, const QString& contentType = QStringLiteral("application/json"),
                                   const QString& value = {});
    // Sets the value of the parameter of that name; an unknown name is added as an encoded header.
    TRESTRequestParameter& AddItem(const QString& name, const QString& value);

    TRESTRequestParameter* Find(const QString& name);
    const TRESTRequestParameter* Find(const QString& name) const;
    // Throws std::out_of_range for an unknown name: a request only sets what it declared.
    TRESTRequestParameter& ParameterByName(const QString& name);
    bool Contains(const QString& name) const { return Find(name) != nullptr; }
    bool Delete(const QString& name);
    void Clear() { fItems.clear(); }
    int Count() const { return int(fItems.size()); }
    TRESTRequestParameter& operator[](int i) { return fItems[std::size_t(i)]; }
    const TRESTRequestParameter& operator[](int i) const { return fItems[std::size_t(i)]; }
    auto begin() { return fItems.begin(); }
    auto end() { return fItems.end(); }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    std::deque<TRESTRequestParameter> fItems;   // deque: references stay valid when adding
};

class TRESTClient : public QObject
{
    Q_OBJECT
public:
    explicit TRESTClient(QObject* parent = nullptr);
    ~TRESTClient() override;

    QString BaseURL;
    QString Accept = QStringLiteral("application/json");
    QString AcceptCharset = QStringLiteral("utf-8, *;q=0.8");
    // Sent as the Accept-Encoding header; the answer is decompressed before anyone reads it.
    QString AcceptEncoding = QStringLiteral("gzip, deflate");
    QString ContentType;            // default body type; operations set it
    QString UserAgent = QStringLiteral("ZK-Tillora");
    int ConnectTimeout = 30000;     // ms
    int ReadTimeout = 30000;        // ms; a request without its own uses this
    // When set, the server's certificate is checked against this host name instead of the address's own
    // host (the client may connect to a resolved or stored IP address of the production host).
    QString PeerVerifyName;

    // The session's default headers, sent with every request in this order:
    // m, pw, Authorization (raw), TilloraId, AccountId, c, Lan.
    TRESTRequestParameterList& Params() { return fParams; }
    const TRESTRequestParameterList& Params() const { return fParams; }
    void SetDefaultHeader(const QString& name, const QString& value) { fParams.AddItem(name, value); }

private:
    TRESTRequestParameterList fParams;
};
