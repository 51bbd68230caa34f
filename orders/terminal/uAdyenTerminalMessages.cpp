// The terminal API messages the till writes and the payment reply it reads.
#include "orders/terminal/uAdyenTerminalPayment.h"

#include "core/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Every request opens with this header. ProtocolVersion 3.0 and MessageType Request are fixed; the
// rest comes from the header struct, whose fields go out as MessageClass, MessageCategory, SaleID,
// ServiceID and POIID, the order of the braced lists below.
void WriteHeader(TJsonWriter& w, const TAdyenMessageHeader& h)
{
    w.Key(u"MessageHeader").BeginObject();
    w.Member(u"ProtocolVersion", "3.0");
    w.Member(u"MessageClass", h.MessageClass);
    w.Member(u"MessageCategory", h.MessageCategory);
    w.Member(u"MessageType", "Request");
    w.Member(u"SaleID", h.SaleID);
    w.Member(u"ServiceID", h.ServiceID);
    w.Member(u"POIID", h.POIID);
    w.EndObject();
}

// Reads "a.b.c" below `root`, each member matched without regard to case; empty text when missing.
QJsonValue Path(const QJsonObject& root, std::initializer_list<const char16_t*> names)
{
    // Starts at root. Any step that lands on a non-object returns an undefined value, so a missing
    // level anywhere reads the same as a missing leaf.
    QJsonValue v = root;
    for (const char16_t* name : names) {
        if (!v.isObject())
            return {};
        v = JsonMember(v.toObject(), QStringView(name));
    }
    return v;
}

QString Text(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    // Numbers use QString::number's default of 6 significant digits: 12 gives "12", and 1234567
    // gives "1.23457e+06". Arrays, objects, null and undefined give empty text.
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace

namespace AdyenMessages {

QString IsoTimeStamp(const QDateTime& when)
{
    // Local time with milliseconds and the zone offset as ±hh:mm, or Z for UTC. Example: an offset
    // of -12600 seconds is 210 minutes, written -03:30; +7200 gives +02:00.
    const QDateTime local = when.toLocalTime();
    QString text = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    const int offset = local.offsetFromUtc();
    if (offset == 0)
        return text + u'Z';
    const int minutes = std::abs(offset) / 60;
    text += offset < 0 ? u'-' : u'+';
    text += QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text;
}

QByteArray PaymentRequest(const QString& tilloraName, const QString& terminalId, const QString& serviceId,
                          const QString& orderId, Currency amount, bool posHandlesReceipt, const QDateTime& timeStamp)
{
    TJsonWriter w;
    w.BeginObject().Key(u"SaleToPOIRequest").BeginObject();
    // The till's name is the SaleID, the caller's serviceId identifies this attempt, and
    // terminalId is the POIID.
    WriteHeader(w, {QStringLiteral("Service"), QStringLiteral("Payment"), tilloraName, serviceId, terminalId});
    w.Key(u"PaymentRequest").BeginObject();
    w.Key(u"PaymentTransaction").BeginObject();
    w.Key(u"AmountsReq").BeginObject();
    // The currency is fixed to EUR; ReadPaymentReply checks the reply against the asked
    // CurrencyCode.
    w.Member(u"Currency", "EUR");
    w.Member(u"RequestedAmount", amount);
    w.EndObject();   // AmountsReq
    w.EndObject();   // PaymentTransaction
    w.Key(u"SaleData").BeginObject();
    w.Key(u"SaleTransactionID").BeginObject();
    w.Member(u"TimeStamp", IsoTimeStamp(timeStamp));
    // The order id goes out as the transaction id that a success reply must echo back.
    w.Member(u"TransactionID", orderId);
    w.EndObject();   // SaleTransactionID
    // With posHandlesReceipt false the value is "tenderOption=" with nothing after the equals
    // sign.
    w.Member(u"SaleToAcquirerData",
             QStringLiteral("tenderOption=") + (posHandlesReceipt ? QStringLiteral("ReceiptHandler") : QString()));
    w.EndObject();   // SaleData
    w.EndObject();   // PaymentRequest
    // Closes SaleToPOIRequest and the outer object.
    w.EndObject().EndObject();
    return w.ToUtf8();
}

QByteArray AbortRequest(const QString& tilloraName, const QString& terminalId, const QString& serviceId)
{
    TJsonWriter w;
    w.BeginObject().Key(u"SaleToPOIRequest").BeginObject();
    WriteHeader(w, {QStringLiteral("Service"), QStringLiteral("Abort"), tilloraName, serviceId, terminalId});
    w.Key(u"AbortRequest").BeginObject();
    w.Member(u"AbortReason", "MerchantAbort");
    // The reference names the payment to abort by this till's SaleID and that attempt's ServiceID,
    // the same serviceId the abort's own header carries.
    w.Key(u"MessageReference").BeginObject();
    w.Member(u"MessageCategory", "Payment");
    w.Member(u"SaleID", tilloraName);
    w.Member(u"ServiceID", serviceId);
    w.EndObject().EndObject();
    w.EndObject().EndObject();
    return w.ToUtf8();
}

bool PrintDocumentRequest(const QString& tilloraName, const QString& terminalId, const QString& serviceId,
                          const QString& printLines, QByteArray& out, QString* error)
{
    // The lines must be exactly the elements of one JSON array of objects; then they can be put in
    // as they came, keeping the back end's member order, without changing the message around them.
    const QByteArray lines = printLines.trimmed().toUtf8();
    QJsonParseError parseError;
    // The brackets turn a comma-separated list into an array, so {"A":1},{"B":2} parses as two
    // elements. Blank lines give "[]", which passes and produces an empty OutputText.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + lines + "]", &parseError);
    bool valid = parseError.error == QJsonParseError::NoError && doc.isArray();
    if (valid) {
        const QJsonArray elements = doc.array();
        for (const QJsonValue& element : elements)
            valid = valid && element.isObject();
    }
    // On failure out is left untouched, and error is set only when a pointer was passed.
    if (!valid) {
        if (error)
            *error = QStringLiteral("De printregels voor de pinterminal zijn ongeldig; er is niets verstuurd.");
        return false;
    }

    TJsonWriter w;
    w.BeginObject().Key(u"SaleToPOIRequest").BeginObject();
    WriteHeader(w, {QStringLiteral("Device"), QStringLiteral("Print"), tilloraName, serviceId, terminalId});
    w.Key(u"PrintRequest").BeginObject();
    w.Key(u"PrintOutput").BeginObject();
    w.Member(u"DocumentQualifier", "Document");
    w.Member(u"ResponseMode", "PrintEnd");
    w.Key(u"OutputContent").BeginObject();
    w.Member(u"OutputFormat", "Text");
    w.Key(u"OutputText").BeginArray();
    if (!lines.isEmpty())
        w.Raw(lines);
    w.EndArray();
    w.EndObject().EndObject().EndObject();
    w.EndObject().EndObject();
    out = w.ToUtf8();
    return true;
}

QByteArray PrintQRCodeRequest(const QString& tilloraName, const QString& terminalId, const QString& serviceId,
                              const QString& barcodeValue)
{
    TJsonWriter w;
    w.BeginObject().Key(u"SaleToPOIRequest").BeginObject();
    WriteHeader(w, {QStringLiteral("Device"), QStringLiteral("Print"), tilloraName, serviceId, terminalId});
    w.Key(u"PrintRequest").BeginObject();
    w.Key(u"PrintOutput").BeginObject();
    w.Member(u"DocumentQualifier", "CustomerReceipt");
    w.Member(u"ResponseMode", "PrintEnd");
    w.Key(u"OutputContent").BeginObject();
    w.Member(u"OutputFormat", "BarCode");
    w.Key(u"OutputBarcode").BeginObject();
    w.Member(u"BarcodeType", "QRCode");
    w.Member(u"BarcodeValue", barcodeValue);
    w.EndObject().EndObject().EndObject().EndObject();
    w.EndObject().EndObject();
    return w.ToUtf8();
}

QString UrlDecode(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // '+' becomes a space before percent-decoding, so "a+b%2Bc" decodes to "a b+c".
    bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

TTerminalOrderStatus ReadPaymentReply(const QByteArray& body, const TPaymentAsked& asked)
{
    TTerminalOrderStatus status;
    // A body that is not a JSON object yields an empty root. Every Path then reads empty, and the
    // reply falls through to the refusal branch without a result.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonObject root = doc.object();
    const QJsonObject reply = Path(root, {u"SaleToPOIResponse"}).toObject();
    const QJsonValue response = Path(reply, {u"PaymentResponse", u"Response"});
    const QString result = Text(Path(response.toObject(), {u"Result"}));
    const QString additional = UrlDecode(Text(Path(response.toObject(), {u"AdditionalResponse"})));
    status.AdditionalResponse = additional;

    // Marks the outcome unknown rather than refused, records the Dutch reason, and returns a copy
    // of status.
    const auto unknown = [&status](const QString& why) {
        status.Status = TTerminalOrderResultStatus::torFailure;
        status.OutcomeUnknown = true;
        status.Reason = why;
        return status;
    };
    const QJsonObject amounts = Path(reply, {u"PaymentResponse", u"PaymentResult", u"AmountsResp"}).toObject();
    // When StrictAmount yields no value, the messages below say "een onbekend bedrag".
    const std::optional<Currency> authorized = StrictAmount(amounts, u"AuthorizedAmount");
    const QString currency = Text(Path(amounts, {u"Currency"})).trimmed();
    const QString authorizedText = authorized ? authorized->ToDutch(true, 2) : QStringLiteral("een onbekend bedrag");

    if (result.toLower() == u"success") {
        // A confirmation counts only for what was asked: this attempt, this order, this amount in this
        // currency. Anything else may be another payment: only the terminal's receipt can tell.
        const QString serviceId = Text(Path(reply, {u"MessageHeader", u"ServiceID"})).trimmed();
        const QString transaction =
            Text(Path(reply, {u"PaymentResponse", u"SaleData", u"SaleTransactionID", u"TransactionID"})).trimmed();
        // The checks run in order: service id, transaction id, currency, then amount; the first
        // mismatch sets the reason. An empty id shows as "geen".
        if (serviceId != asked.ServiceId)
            return unknown(QStringLiteral("De bevestiging van de pinterminal hoort bij een andere betaalpoging (%1 in plaats van %2).")
                               .arg(serviceId.isEmpty() ? QStringLiteral("geen") : serviceId, asked.ServiceId));
        if (transaction != asked.TransactionId)
            return unknown(QStringLiteral("De bevestiging van de pinterminal hoort bij een andere bestelling (%1 in plaats van %2).")
                               .arg(transaction.isEmpty() ? QStringLiteral("geen") : transaction, asked.TransactionId));
        if (currency.compare(asked.CurrencyCode, Qt::CaseInsensitive) != 0)
            return unknown(QStringLiteral("De pinterminal bevestigt een betaling in %1 in plaats van %2.")
                               .arg(currency.isEmpty() ? QStringLiteral("een onbekende munt") : currency, asked.CurrencyCode));
        // Both amounts are compared after RoundToCents, not as they came.
        if (!authorized || authorized->RoundToCents() != asked.Amount.RoundToCents())
            return unknown(QStringLiteral("De pinterminal bevestigt %1 in plaats van %2.")
                               .arg(authorizedText, asked.Amount.ToDutch(true, 2)));
        status.Status = TTerminalOrderResultStatus::torSuccess;
        return status;
    }
    // Part of the amount was authorised: the card was charged, the payment is not whole.
    if (result.toLower() == u"partial")
        return unknown(QStringLiteral("De pinterminal meldt een gedeeltelijke betaling: %1 van %2.")
                           .arg(authorizedText, asked.Amount.ToDutch(true, 2)));

    // Decoded first, then split at every "&"; the value of the first refusalReason counts.
    const QStringList pairs = additional.split(u'&');
    // Example: "refusalReason=Not enough balance&x=1" sets Reason to "Not enough balance". Pairs
    // without '=' are skipped, and the key is matched without regard to case.
    for (const QString& pair : pairs) {
        const int eq = pair.indexOf(u'=');
        if (eq < 0)
            continue;
        if (pair.left(eq).compare(QLatin1String("refusalReason"), Qt::CaseInsensitive) == 0) {
            status.Reason = pair.mid(eq + 1);
            break;
        }
    }
    // The service reports some failures as an event instead of a payment result.
    if (status.Reason.isEmpty())
        status.Reason = UrlDecode(Text(Path(root, {u"SaleToPOIRequest", u"EventNotification", u"EventDetails"})));
    // This path sets neither Status nor OutcomeUnknown; only the success and unknown cases above
    // set them.
    return status;
}

namespace {

// The terminal's own words in an AdditionalResponse or EventDetails: URL-decoded, the value of its
// "message" when it has one, else the whole text; cut to a length a pop-up holds.
QString TerminalWords(const QString& encoded)
{
    const QString decoded = UrlDecode(encoded).trimmed();
    QString words = decoded;
    // A key must be non-empty (eq > 0) and is trimmed before matching; the first message pair
    // wins.
    for (const QString& pair : decoded.split(u'&')) {
        const int eq = pair.indexOf(u'=');
        if (eq > 0 && pair.left(eq).trimmed().compare(QLatin1String("message"), Qt::CaseInsensitive) == 0) {
            words = pair.mid(eq + 1).trimmed();
            break;
        }
    }
    constexpr int kMost = 200;
    // A text over 200 characters keeps its first 200 and gets an ellipsis.
    if (words.size() > kMost)
        words = words.left(kMost) + QStringLiteral("…");
    return words;
}

} // namespace

TAdyenResult ReadPrintReply(int httpStatus, const QByteArray& body)
{
    // Any status other than 200 ends here without reading the body.
    if (httpStatus != 200)
        return {false, QStringLiteral("Adyen http statuscode: ") + QString::number(httpStatus)};
    const std::optional<QJsonObject> root = JsonObjectOf(body);
    if (root) {
        const QJsonObject response = Path(*root, {u"SaleToPOIResponse", u"PrintResponse", u"Response"}).toObject();
        const QString result = Text(Path(response, {u"Result"})).trimmed();
        if (result.compare(QLatin1String("success"), Qt::CaseInsensitive) == 0)
            return {true, QString()};
        QStringList said;
        if (!result.isEmpty()) {
            // Result, ErrorCondition and the terminal's words are listed in that order; empty
            // parts are dropped below, so the joined text has no blank entries.
            said << result << Text(Path(response, {u"ErrorCondition"})).trimmed()
                 << TerminalWords(Text(Path(response, {u"AdditionalResponse"})));
        } else {
            // The service refuses some requests with an event instead of a print result.
            const QJsonObject event = Path(*root, {u"SaleToPOIRequest", u"EventNotification"}).toObject();
            if (!event.isEmpty())
                said << Text(Path(event, {u"EventToNotify"})).trimmed()
                     << TerminalWords(Text(Path(event, {u"EventDetails"})));
        }
        said.removeAll(QString());
        if (!said.isEmpty())
            return {false, QStringLiteral("De pinterminal meldt: ") + said.join(QStringLiteral(", "))};
    }
    // Reached when the body is not a JSON object or names neither a result nor an event; the print
    // counts as failed and its outcome is stated as unknown.
    return {false, QStringLiteral("De pinterminal gaf geen leesbaar antwoord op de printopdracht (status %1); "
                                  "of er geprint is, is niet bekend.").arg(httpStatus)};
}

TExchangeWords PaymentWords()
{
    // Both checks read the same Result path.
    const auto result = [](const QJsonObject& root) {
        return Path(root, {u"SaleToPOIResponse", u"PaymentResponse", u"Response", u"Result"});
    };
    TExchangeWords words;
    words.Confirms = [result](const QJsonObject& root) { return Text(result(root)).toLower() == u"success"; };
    // A result other than success refuses. With no result, only an EventNotification object
    // refuses, so a reply with neither is neither confirmed nor refused.
    words.Refuses = [result](const QJsonObject& root) {
        const QString paid = Text(result(root));
        if (!paid.isEmpty())
            return paid.toLower() != u"success";
        return Path(root, {u"SaleToPOIRequest", u"EventNotification"}).isObject();
    };
    return words;
}

QString AdaptPrintLinesToTerminal(const QString& printLines, const QString& terminalId)
{
    // A terminal id containing V400C, in any case, gets the lines unchanged.
    if (terminalId.toUpper().contains(QLatin1String("V400C")))
        return printLines;
    QString lines = printLines;
    // Each run of 53 dashes becomes 32, matched left to right, so a 60-dash run becomes 32 dashes
    // followed by the remaining 7.
    lines.replace(QString(53, u'-'), QString(32, u'-'));
    // "&nbsp;" in any case becomes a plain space.
    lines.replace(QLatin1String("&nbsp;"), QLatin1String(" "), Qt::CaseInsensitive);
    return lines;
}

} // namespace AdyenMessages
