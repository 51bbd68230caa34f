#include "visitors/cards/uFormGiftCardAutoCharge.h"

#include "core/Helpers.h"
#include "core/JsonWriter.h"
#include "core/uDmMain.h"
#include "ui/TQComponents.h"
#include "visitors/uDmCards.h"

#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString MoneyText(const Currency& value)
{
    const TFormatSettings& fs = Helpers::ProgramFormatSettings();
    return Helpers::AddCurrencySymbol(value.ToGrouped(2, fs.DecimalSeparator, fs.ThousandSeparator),
                                      fs.CurrencyString, fs.CurrencyFormat);
}

// A balance in strips of the given price: a whole number when it divides, else with two decimals.
QString StripsText(const Currency& balance, int centsPerStrip)
{
    if (centsPerStrip <= 0)
        return QStringLiteral("0");
    const Currency price = Currency::FromCents(centsPerStrip);
    if (balance.Raw() % price.Raw() == 0)
        return QString::number(balance.Raw() / price.Raw());
    const Currency strips = Currency::FromRaw(balance.Raw() * Currency::Scale / price.Raw());
    return strips.ToGrouped(2, Helpers::ProgramFormatSettings().DecimalSeparator, QChar());
}

} // namespace

TChargeResult TChargeResult::FromReply(const QByteArray& body, int httpStatus)
{
    TChargeResult r;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        r.hasError = true;
        r.message = httpStatus >= 400 ? QStringLiteral("De server antwoordde met status %1.").arg(httpStatus)
                                      : QStringLiteral("Het antwoord van de server is niet leesbaar.");
        return r;
    }
    const QJsonObject o = doc.object();
    r.chargeAmount = JsonCurrency(o, u"chargeAmount");
    r.prevBalance = JsonCurrency(o, u"prevBalance");
    r.currentBalance = JsonCurrency(o, u"currentBalance");
    r.hasError = JsonBool(o, u"hasError");
    r.hasMessage = JsonBool(o, u"hasMessage");
    r.message = JsonString(o, u"message");
    // An error status is never a charge, whatever the body says.
    if (httpStatus >= 400 && !r.hasError) {
        r.hasError = true;
        if (r.message.isEmpty())
            r.message = QStringLiteral("De server antwoordde met status %1.").arg(httpStatus);
    }
    return r;
}

TfrmGiftcardAutoCharge::TfrmGiftcardAutoCharge(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmGiftcardAutoCharge"));
    resize(520, 420);
    btnNo->hide();
    if (btnClose)
        btnClose->hide();
    auto* layout = new QVBoxLayout(LayoutContent);
    layout->setContentsMargins(8, 8, 8, 8);
    VertScrollBox = new QScrollArea(LayoutContent);
    VertScrollBox->setObjectName(QStringLiteral("VertScrollBox"));
    VertScrollBox->setWidgetResizable(true);
    lblStatus = new QLabel(VertScrollBox);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblStatus->setWordWrap(true);
    lblStatus->setText(QString());
    VertScrollBox->setWidget(lblStatus);
    layout->addWidget(VertScrollBox);
}

TfrmGiftcardAutoCharge::~TfrmGiftcardAutoCharge() = default;

void TfrmGiftcardAutoCharge::CustomShow(TExternalType externalType, TGiftCardKind kind, const QString& caption)
{
    setWindowTitle(caption);
    fGiftCardKind = kind;
    fExternalType = externalType;
    DataLoadHideShow = false;
    show();
}

void TfrmGiftcardAutoCharge::LoadData()
{
    if (fCharging)
        return;
    switch (fGiftCardKind) {
    case TGiftCardKind::BioscoopBon:
    case TGiftCardKind::ZelkopayAsWallet: DoAutoChargeAllOpenWalletCards(); return;
    case TGiftCardKind::ZelkopayAsUnit: DoAutoChargeAllOpenZKWalletUnitCards(); return;
    default: TDialogBase::LoadData(); return;
    }
}

void TfrmGiftcardAutoCharge::DoAutoChargeAllOpenWalletCards()
{
    fPayments = true;
    fCursor = dmMain->TableOrderPaymentTypes->CloneCursor();
    fCursor->SetFiltered(false);
    const int type = int(fExternalType);
    // "(ExternalIsOK = True) and (ExtenalIsComplete = false) and (ExternalTypeId = n) and (Amount > 0)"
    for (int i = 0; i < fCursor->RecordCount(); ++i) {
        const TRecordView row = fCursor->Record(i);
        if (row.AsBoolean(QStringLiteral("ExternalIsOK")) && !row.AsBoolean(QStringLiteral("ExtenalIsComplete"))
            && row.AsInteger(QStringLiteral("ExternalTypeId")) == type && row.AsCurrency(QStringLiteral("Amount")) > Currency()) {
            fCursor->SetRecNo(i);
            fOpen.push_back(fCursor->GetBookmark());
        }
    }
    fCharging = true;
    ChargeNext();
}

void TfrmGiftcardAutoCharge::DoAutoChargeAllOpenZKWalletUnitCards()
{
    fPayments = false;
    fCursor = dmMain->TableOrderDetails->CloneCursor();
    fCursor->SetFiltered(false);
    // The strip lines the commit's check counts: a line the rebook guard marked is never charged.
    const TCardLineFilter lines = dmCards->StripLinesToCharge();
    for (int i = 0; i < fCursor->RecordCount(); ++i)
        if (lines.Predicate(fCursor->Record(i))) {
            fCursor->SetRecNo(i);
            fOpen.push_back(fCursor->GetBookmark());
        }
    fCharging = true;
    ChargeNext();
}

void TfrmGiftcardAutoCharge::ChargeNext()
{
    while (fNext < fOpen.size() && !fCursor->GotoBookmark(fOpen[fNext]))
        ++fNext;   // a row gone meanwhile is not charged
    if (fNext >= fOpen.size()) {
        Finish(true);
        return;
    }
    const TRecordView row = fCursor->Current();
    fBarcode = row.AsString(QStringLiteral("ExternalRef1"));
    if (fPayments) {
        fAmount = row.AsCurrency(QStringLiteral("Amount"));
    } else {
        // One strip per line, whatever the line's count.
        fAmountPerUnit = row.AsInteger(QStringLiteral("InternalCardAmountPerUnit"));
        fAmount = Currency::FromCents(fAmountPerUnit);
    }
    if (!TdmCards::CodeIsPrintableAscii(fBarcode)) {
        Fail(QString::fromLatin1(TdmCards::InvalidCodeMessage));
        return;
    }
    if (!fRequest) {
        fRequest = new TZKRestRequest(this);
        fRequest->setObjectName(QStringLiteral("restRequest"));
        fRequest->Method = TRESTRequestMethod::rmGET;
        fRequest->Resource = QStringLiteral("ChargeGiftCard");
        fRequest->SetClient(dmMain->RESTClientMain);
        fRequest->Params().AddHeader(QStringLiteral("cardType"));
        fRequest->Params().AddRawHeader(QStringLiteral("cardIdentifier"), TRestRawFormat::rfText);
        fRequest->Params().AddHeader(QStringLiteral("orderId"));
        fRequest->Params().AddRawHeader(QStringLiteral("moneyToCharge"), TRestRawFormat::rfText);
    }
    fRequest->Params().ParameterByName(QStringLiteral("cardType")).Value = QString::number(int(fGiftCardKind));
    fRequest->Params().ParameterByName(QStringLiteral("cardIdentifier")).Value = fBarcode;
    fRequest->Params().ParameterByName(QStringLiteral("orderId")).Value = QString::number(dmMain->TableOrderId());
    fRequest->Params().ParameterByName(QStringLiteral("moneyToCharge")).Value = Helpers::CurrencyToRestString(fAmount);
    WriteLog(QStringLiteral("Afwaarderen: kaart %1, %2").arg(TdmCards::MaskedCode(fBarcode), Helpers::CurrencyToRestString(fAmount)),
             TLogType::Info);
    QPointer<TfrmGiftcardAutoCharge> self(this);
    fRequest->ExecuteAsync([self](const TRESTResponse& response, const QString& error) {
        if (self)
            self->ChargeAnswered(response.RawBytes, response.StatusCode, error);
    });
}

void TfrmGiftcardAutoCharge::ChargeAnswered(const QByteArray& body, int httpStatus, const QString& transportError)
{
    // No answer: the charge may have been made. It is not sent again; the cashier checks the card.
    if (!transportError.isEmpty()) {
        Fail(transportError);
        return;
    }
    const TChargeResult result = TChargeResult::FromReply(body, httpStatus);
    if (result.hasError) {
        Fail(result.message);
        return;
    }
    QString status;
    if (fPayments) {
        status = QStringLiteral("Afwaardering kaart: %1 \nAfwaardering: %2 \nVorig: %3 \nNieuw: %4 \n\n")
                     .arg(fBarcode, MoneyText(result.chargeAmount), MoneyText(result.prevBalance),
                          MoneyText(result.currentBalance));
    } else {
        status = QStringLiteral("Afwaardering kaart: %1 \nVorig: %2 \nNieuw: %3 \n\n")
                     .arg(fBarcode, StripsText(result.prevBalance, fAmountPerUnit),
                          StripsText(result.currentBalance, fAmountPerUnit));
    }
    if (fCursor->GotoBookmark(fOpen[fNext])) {
        fCursor->Edit();
        fCursor->FieldByName(fPayments ? QStringLiteral("ExtenalIsComplete") : QStringLiteral("InternalCardIsComplete"))
            .SetAsBoolean(true);
        fCursor->Post();
    }
    lblStatus->setText(lblStatus->text() + status);
    lblStatus->adjustSize();
    ++fNext;
    ChargeNext();
}

void TfrmGiftcardAutoCharge::Fail(const QString& message)
{
    WriteLog(QStringLiteral("Afwaarderen mislukt: kaart %1: %2").arg(TdmCards::MaskedCode(fBarcode), message), TLogType::Error);
    ShowTextMessage(QStringLiteral("Controleer de transactie. Een fout heeft plaatsgevonden bij het afwaarderen van kaart: \"")
                        + fBarcode + QStringLiteral("\"\n\n") + message,
                    QString(), false, false, true, nullptr, nullptr, QString());
    Finish(false);
}

void TfrmGiftcardAutoCharge::Finish(bool charged)
{
    fCharging = false;
    fCursor.reset();
    fOpen.clear();
    TDialogBase::LoadData();
    if (auto done = OnCompleted) {
        OnCompleted = nullptr;   // once per run
        done(charged);
    }
}
