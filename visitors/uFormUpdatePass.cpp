/*
 * Builds the pass form, fills it in FormShow from the visitor's pass whose Id is PassId, and saves
 * it through an asynchronous POST whose body is PassJson. Role checks in FormShow decide which
 * controls can be edited. When the pass table has rows but the pass is missing, a message closes
 * the dialog. A successful save shows a notification, sends a visitor message and only then runs
 * the base OK, while a failed save leaves the dialog open. The print button opens the pass
 * printing as a child form for the same pass.
 */
#include "visitors/uFormUpdatePass.h"

#include "core/Helpers.h"
#include "core/JsonWriter.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmMain.h"
#include "ui/ElidedLabel.h"
#include "ui/TQComponents.h"
#include "visitors/IsoUtc.h"
#include "visitors/VisitorDateEdit.h"
#include "visitors/uFormPassPrinting.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

TfrmUpdatePass::TfrmUpdatePass(QWidget* parent) : TDialogBase(parent)
{
    setWindowTitle(QStringLiteral("Update passen"));
    resize(520, 480);

    auto* form = new QFormLayout(LayoutContent);
    form->setContentsMargins(20, 10, 20, 10);
    form->setVerticalSpacing(10);
    lblPassType = new TElidedLabel(LayoutContent);
    lblPassType->setObjectName(QStringLiteral("lblPassType"));
    lblPassType->setTextFormat(Qt::PlainText);   // the pass title comes from the back end
    form->addRow(QStringLiteral("Pas"), lblPassType);
    tbBarcode = new QLineEdit(LayoutContent);
    tbBarcode->setObjectName(QStringLiteral("tbBarcode"));
    form->addRow(QStringLiteral("Barcode"), tbBarcode);
    SwitchStatus = new QCheckBox(LayoutContent);
    SwitchStatus->setObjectName(QStringLiteral("SwitchStatus"));
    form->addRow(QStringLiteral("Geldig"), SwitchStatus);
    FromDateEdit = new TVisitorDateEdit(LayoutContent);
    FromDateEdit->setObjectName(QStringLiteral("FromDateEdit"));
    form->addRow(QStringLiteral("Geldig vanaf"), FromDateEdit);
    UntilDateEdit = new TVisitorDateEdit(LayoutContent);
    UntilDateEdit->setObjectName(QStringLiteral("UntilDateEdit"));
    form->addRow(QStringLiteral("Geldig tot"), UntilDateEdit);
    SwitchUnlimited = new QCheckBox(LayoutContent);
    SwitchUnlimited->setObjectName(QStringLiteral("SwitchUnlimited"));
    form->addRow(QStringLiteral("Onbeperkt"), SwitchUnlimited);
    Memo1 = new QPlainTextEdit(LayoutContent);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    form->addRow(QStringLiteral("Opmerkingen"), Memo1);

    btnPrint = new TTQButton(TQButtonBottomBar1);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setText(QStringLiteral("Printen"));
    btnPrint->SetTQButtonType(TTQButtonType::btNormalButton);
    TQLayout::SetAlign(btnPrint, TAlignLayout::Left);
    connect(btnPrint, &QToolButton::clicked, this, [this] { btnPrintClick(); });
    // clicked comes only from the user, not from setChecked, so FormShow sets the date edits
    // itself.
    connect(SwitchUnlimited, &QCheckBox::clicked, this, [this] { SwitchUnlimitedClick(); });

    TableSavePass = new TZKRestFDMemTable(this);
    TableSavePass->setObjectName(QStringLiteral("TableSavePass"));
    TableSavePass->RestRequest()->Method = TRESTRequestMethod::rmPOST;
    TableSavePass->RestRequest()->Resource = QStringLiteral("UpdatePass");
    // The single body parameter "pass" carries the JSON, and DoOk fills it before each save.
    TableSavePass->RestRequestParams().AddBody(QStringLiteral("pass"), QStringLiteral("application/json"));
    if (dmMain)
        TableSavePass->RestRequest()->SetClient(dmMain->RESTClientMain);
}

void TfrmUpdatePass::FormShow()
{
    TDialogBase::FormShow();
    // Without edit rights, the status, dates, unlimited switch, notes and OK are disabled, while
    // the barcode has its own right and is made read-only instead.
    const bool mayEdit = IsInRole(TRolls::CanEditPassesInTillora);
    for (QWidget* w : {static_cast<QWidget*>(SwitchStatus), static_cast<QWidget*>(btnYes),
                       static_cast<QWidget*>(SwitchUnlimited), static_cast<QWidget*>(FromDateEdit),
                       static_cast<QWidget*>(UntilDateEdit), static_cast<QWidget*>(Memo1)})
        w->setEnabled(mayEdit);
    tbBarcode->setReadOnly(!IsInRole(TRolls::CanEditPassesBarcodeInTillora));

    MemTable* passes = dmMain ? dmMain->TableVisitorPasses : nullptr;
    // With no data module or no rows, the fields stay as they are and no message is shown.
    if (!HasRow(passes))
        return;
    if (!passes->Locate(QStringLiteral("Id"), PassId)) {
        QPointer<TfrmUpdatePass> self(this);
        ShowTextMessage(QStringLiteral("Niet gevonden."),
                        QStringLiteral("De gekoppelde pas is niet gevonden, wellicht is deze verwijderd."), false, true,
                        true,
                        [self] {
                            // Guarded because the dialog may already be gone when the message's
                            // callback runs.
                            if (self)
                                self->Close();
                        },
                        nullptr, QString());
        return;
    }
    // The dialog works on a copy of the pass: nothing is written into the visitor's passes.
    const TRecordView pass = passes->Current();
    lblPassType->setText(pass.AsString(QStringLiteral("title")));
    tbBarcode->setText(pass.AsString(QStringLiteral("barcode")));
    // Any non-zero status counts as valid, and PassJson writes it back as 10 or 0.
    SwitchStatus->setChecked(pass.AsInteger(QStringLiteral("pasStatus")) != 0);
    FromDateEdit->SetValue(pass.AsDateTime(QStringLiteral("validFrom")).date());
    UntilDateEdit->SetValue(pass.AsDateTime(QStringLiteral("validTo")).date());
    SwitchUnlimited->setChecked(pass.AsBoolean(QStringLiteral("noExpirationDate")));
    Memo1->setPlainText(pass.AsString(QStringLiteral("notes")));
    // Unlimited validity disables both dates, and Until simply follows From here.
    FromDateEdit->setEnabled(!SwitchUnlimited->isChecked());
    UntilDateEdit->setEnabled(FromDateEdit->isEnabled());
}

void TfrmUpdatePass::SwitchUnlimitedClick()
{
    FromDateEdit->setEnabled(!SwitchUnlimited->isChecked());
    UntilDateEdit->setEnabled(!SwitchUnlimited->isChecked());
}

QByteArray TfrmUpdatePass::PassJson() const
{
    const auto date = [](const TVisitorDateEdit* edit) {
        const QDate d = edit->Value();
        // A valid date is sent as midnight local time of that day, and an invalid one as IsoUtc of
        // a null QDateTime.
        return IsoUtc(d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime());
    };
    TJsonWriter w(TJsonNonAscii::AsciiOnly);
    w.BeginObject()
        .Member(u"Id", PassId)
        .Member(u"Barcode", tbBarcode->text().trimmed())
        .Member(u"PasStatus", SwitchStatus->isChecked() ? 10 : 0)
        .Member(u"NoExpirationDate", SwitchUnlimited->isChecked())
        .Member(u"Notes", Memo1->toPlainText())
        .Member(u"ValidFrom", date(FromDateEdit))
        .Member(u"ValidTo", date(UntilDateEdit))
        .EndObject();
    return w.ToUtf8();
}

void TfrmUpdatePass::DoOk()
{
    // A second OK while saving is ignored, and so is an OK that was disabled for lack of rights,
    // even when it is reached by other means than the button.
    if (fSaving || !btnYes->isEnabled())
        return;
    TableSavePass->RestRequestParams().ParameterByName(QStringLiteral("pass")).Value = QString::fromUtf8(PassJson());
    fSaving = true;
    ShowBusyMask(true, QString());
    QPointer<TfrmUpdatePass> self(this);
    TableSavePass->RestRequestExecuteAsync([self](const TServerResult& result) {
        if (!self)
            return;
        self->fSaving = false;
        self->HideBusyMask();
        // An error is shown centrally; the dialog stays open with the cashier's input.
        if (result.HasError())
            return;
        Helpers::PushStandardNotification(QStringLiteral("De pas wijzigingen zijn bewaard."),
                                          TNotificationType::Information);
        // Sent before the dialog closes, with visitor id 0 when there is no data module.
        TMsg::Send(TVisitorMessage{dmMain ? dmMain->GetCurrentVisitorId() : 0});
        // The qualified call runs the base OK; calling this override would post the pass again.
        self->TDialogBase::DoOk();
    });
}

void TfrmUpdatePass::btnPrintClick()
{
    // Over this dialog, its modal mask up until the printing closes.
    auto* printing = TFormBase::ChildForm<TPassPrinting>(this);
    // Set before show, so the first document fetched is already for this pass.
    printing->TempPassId = PassId;
    printing->show();
}
