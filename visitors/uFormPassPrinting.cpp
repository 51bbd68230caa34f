/*
 * Builds a dialog with one button per printable pass document, and each button calls GetDocument
 * with its template, viewer caption and rotation. GetDocument fills the passId and passTemplate
 * headers of a single GET request, shows a busy mask and runs the request asynchronously. The
 * reply's raw bytes go to the PDF viewer; on an error or a status other than 200, a notification
 * is shown instead. TempPassId must be set before a button is pressed, because its value is sent
 * as passId.
 */
#include "visitors/uFormPassPrinting.h"

#include "core/Helpers.h"
#include "core/ZelkoraRest.h"
#include "core/uDmMain.h"
#include "ui/TQComponents.h"

#include <QVBoxLayout>

// A guarded pointer, so it turns null when the dialog it points at is destroyed.
QPointer<TPassPrinting> PassPrinting;

TPassPrinting::TPassPrinting(QWidget* parent) : TDialogBase(parent)
{
    setWindowTitle(QStringLiteral("Pas printen"));
    resize(400, 300);
    btnYes->hide();
    PassPrinting = this;

    auto* layout = new QVBoxLayout(LayoutContent);
    layout->setContentsMargins(40, 20, 40, 20);
    layout->setSpacing(10);
    layout->addStretch(1);
    // One row per button: where to store the widget, its object name and label, the template sent
    // to the back end, the viewer caption and the rotation (3 for the pass, 0 for the others).
    const struct
    {
        TTQButton** Button;
        const char* Name;
        const char* Text;
        TPassTemplates Document;
        const char* Caption;
        int Rotation;
    } buttons[] = {
        {&btnAuthorisation, "btnAuthorisation", "Machtigingsformulier", TPassTemplates::ptAuthorisation, "Machtiging", 0},
        {&btnPass, "btnPass", "Pas", TPassTemplates::ptPass, "Pas", 3},
        {&btnTempPass, "btnTempPass", "Tijdelijk pas", TPassTemplates::ptTempPass, "Tijdelijke pas", 0},
    };
    for (const auto& b : buttons) {
        auto* button = new TTQButton(LayoutContent);
        button->setObjectName(QString::fromLatin1(b.Name));
        button->setText(QString::fromLatin1(b.Text));
        button->SetTQButtonType(TTQButtonType::btNormalButton);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(44);
        layout->addWidget(button);
        *b.Button = button;
        // Copied into locals so the lambda captures values; a reference to b would point into a
        // table that ends with the constructor.
        const TPassTemplates document = b.Document;
        const QString caption = QString::fromLatin1(b.Caption);
        const int rotation = b.Rotation;
        connect(button, &QToolButton::clicked, this,
                [this, document, caption, rotation] { GetDocument(document, caption, rotation); });
    }
    layout->addStretch(1);

    ReqGetPassTemplate = new TZKRestRequest(this);
    ReqGetPassTemplate->setObjectName(QStringLiteral("ReqGetPassTemplate"));
    ReqGetPassTemplate->Method = TRESTRequestMethod::rmGET;
    ReqGetPassTemplate->Resource = QStringLiteral("GetPassTemplate");
    // Asked of this request only: the shared client keeps asking for JSON.
    ReqGetPassTemplate->Accept = QStringLiteral("application/pdf");
    // Both values go out as request headers, and GetDocument fills them before each call.
    ReqGetPassTemplate->Params().AddHeader(QStringLiteral("passId"));
    ReqGetPassTemplate->Params().AddHeader(QStringLiteral("passTemplate"));
    if (dmMain)
        ReqGetPassTemplate->SetClient(dmMain->RESTClientMain);
}

void TPassPrinting::GetDocument(TPassTemplates document, const QString& caption, int rotation)
{
    // A press while a fetch is running is ignored, so only one reply at a time uses fTitle and the
    // busy mask.
    if (fFetching)
        return;
    // The caption is kept in a member and read back in the callback, and the fFetching guard keeps
    // it from being overwritten meanwhile.
    fTitle = caption;
    ReqGetPassTemplate->Params().ParameterByName(QStringLiteral("passId")).Value = QString::number(TempPassId);
    ReqGetPassTemplate->Params().ParameterByName(QStringLiteral("passTemplate")).Value =
        QString::number(int(document));
    fFetching = true;
    ShowBusyMask(true, QString());
    // The reply may arrive after the dialog is deleted, and the guarded pointer is then null, so
    // the reply is dropped.
    QPointer<TPassPrinting> self(this);
    ReqGetPassTemplate->ExecuteAsync([self, rotation](const TRESTResponse& response, const QString& error) {
        if (!self)
            return;
        self->fFetching = false;
        self->HideBusyMask();
        // A transport error and any status other than 200 are handled alike, and the mask is
        // already gone by then.
        if (!error.isEmpty() || response.StatusCode != 200) {
            Helpers::PushStandardNotification(QStringLiteral("Het pasdocument kon niet worden opgehaald"),
                                              TNotificationType::Error);
            return;
        }
        self->ShowPDFDocument(response.RawBytes, self->fTitle, rotation);
    });
}
