#pragma once
// TPassPrinting: "Pas printen", the printable documents of one pass (the pass, a temporary pass, an
// authorisation form) fetched from the back end as PDF and shown in the PDF viewer. It stays open
// after a document, so another of the same pass can be fetched, until Cancel.
#include "ui/uFormDialogBase.h"

#include <QPointer>

class TTQButton;
class TZKRestRequest;

// The documents, sent by number.
enum class TPassTemplates { ptNone, ptPass, ptTempPass, ptAuthorisation };

class TPassPrinting : public TDialogBase
{
    Q_OBJECT
public:
    explicit TPassPrinting(QWidget* parent = nullptr);

    // Fetches one document and opens it with the viewer caption and page rotation (quarter turns).
    void GetDocument(TPassTemplates document, const QString& caption, int rotation);

    int TempPassId = 0;
    TTQButton* btnAuthorisation;
    TTQButton* btnPass;
    TTQButton* btnTempPass;
    TZKRestRequest* ReqGetPassTemplate;

private:
    QString fTitle;
    bool fFetching = false;
};

// The pass printing opened last; empty once it has closed.
extern QPointer<TPassPrinting> PassPrinting;
