/*
 * Builds the barcode-scan service's own client and its single status request, then sends one scan
 * at a time through them. The constructor must run first. TakeMemberFromMainClient or SetMember
 * then fills the `m` header. RequestStatus points the shared request at the code and runs it
 * asynchronously, handing the answer to the caller's callback.
 */
#include "visitors/scanning/BarcodeScanClient.h"

#include "core/AppConfig.h"
#include "core/RestClient.h"
#include "core/uDmMain.h"

#include <QPointer>

TBarcodeScanClient::TBarcodeScanClient(QObject* parent, const QString& baseUrl) : QObject(parent)
{
    RESTClientBarcode = new TRESTClient(this);
    RESTClientBarcode->setObjectName(QStringLiteral("RESTClientBarcode"));
    // A new client starts with the back end's session headers; none of them goes to this service.
    RESTClientBarcode->Params().Clear();
    // An empty baseUrl falls back to the configured service address.
    RESTClientBarcode->BaseURL = baseUrl.isEmpty() ? TAppConfig::BarcodeServiceUrl() : baseUrl;
    RESTClientBarcode->UserAgent = QStringLiteral("ZK RESTClient/1.0");
    RESTClientBarcode->AcceptCharset.clear();
    RESTClientBarcode->ConnectTimeout = RequestTimeoutMs;
    RESTClientBarcode->ReadTimeout = RequestTimeoutMs;
    // The `m` header is added here with no value; SetMember later fills this same parameter by
    // name.
    RESTClientBarcode->Params().AddHeader(QStringLiteral("m"));
    RESTClientBarcode->Params().AddHeader(QStringLiteral("d"), QStringLiteral("Tillora"));

    RESTRequestBarcodeStatus = new TZKRestRequest(this);
    RESTRequestBarcodeStatus->setObjectName(QStringLiteral("RESTRequestBarcodeStatus"));
    RESTRequestBarcodeStatus->SetClient(RESTClientBarcode);
    RESTRequestBarcodeStatus->Method = TRESTRequestMethod::rmGET;
    RESTRequestBarcodeStatus->Resource = QStringLiteral("barcode");
    RESTRequestBarcodeStatus->ConnectTimeout = RequestTimeoutMs;
    RESTRequestBarcodeStatus->ReadTimeout = RequestTimeoutMs;
    // The member's name travels in `m`: an answer that points elsewhere is not followed.
    RESTRequestBarcodeStatus->HandleRedirects = false;
    RESTRequestBarcodeStatus->Road = QByteArrayLiteral("barcode-scan");
}

void TBarcodeScanClient::TakeMemberFromMainClient()
{
    // Stays empty when there is no main data module, no main client or no `m` on it, so SetMember
    // then clears the member instead of keeping an earlier one.
    QString member;
    if (dmMain && dmMain->RESTClientMain)
        if (const TRESTRequestParameter* m = dmMain->RESTClientMain->Params().Find(QStringLiteral("m")))
            member = m->Value;
    SetMember(member);
}

void TBarcodeScanClient::SetMember(const QString& member)
{
    RESTClientBarcode->Params().ParameterByName(QStringLiteral("m")).Value = member;
}

void TBarcodeScanClient::RequestStatus(const QString& code, TDone done)
{
    // The one request object is reused for every scan: each call replaces the code after
    // "barcode".
    RESTRequestBarcodeStatus->ResourceSuffix = code;
    // If this client is destroyed before the answer arrives, the guard turns null and `done` is
    // not called.
    QPointer<TBarcodeScanClient> self(this);
    RESTRequestBarcodeStatus->ExecuteAsync([self, done = std::move(done)](const TRESTResponse& response, const QString& error) {
        if (self && done)
            done(response, error);
    });
}
