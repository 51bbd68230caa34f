#pragma once
// The door scanning's connection to the barcode-scan service, a peer of its own beside the back end:
// its own REST client without the back end's session headers (no password, token or desk goes
// there), the member in `m`, the program in `d`, and one GET "barcode/<code>" per scan with the code
// as one path segment. Requests run on a road of their own, so a slow back end never holds a scan up.
#include "core/ZelkoraRest.h"

#include <QObject>
#include <QString>
#include <functional>

class TBarcodeScanClient : public QObject
{
    Q_OBJECT
public:
    // Transfer time-out of a scan (connect and read); tests shorten it.
    static inline int RequestTimeoutMs = 20000;

    // baseUrl: the service's address ending in "/api"; empty: the configured one.
    explicit TBarcodeScanClient(QObject* parent = nullptr, const QString& baseUrl = QString());

    // The member sent in `m`: the value the back end's client carries now.
    void TakeMemberFromMainClient();
    void SetMember(const QString& member);

    using TDone = std::function<void(const TRESTResponse& response, const QString& transportError)>;
    // Asks the status of one code; `done` runs on the main thread, unless this client is gone by then.
    void RequestStatus(const QString& code, TDone done);

    TRESTClient* RESTClientBarcode;
    TZKRestRequest* RESTRequestBarcodeStatus;
};
