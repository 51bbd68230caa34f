#include "visitors/uDmCards.h"

#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"

TdmCards* dmCards = nullptr;

TdmCards::TdmCards(QObject* owner) : TdmBase(owner)
{
    setObjectName(QStringLiteral("dmCards"));

    TableAvailableCardTypes =
        NewRestTable(QStringLiteral("TableAvailableCardTypes"), QStringLiteral("GetAvailableCardTypes"),
                     QStringLiteral("cardTypes"));
    TableAvailableCardTypes->RestRequestParams().AddHeader(QStringLiteral("cardType"));
    TableAvailableCardTypes->AddField(QStringLiteral("Id"), TFieldKind::Integer);
    TableAvailableCardTypes->AddField(QStringLiteral("Name"), TFieldKind::String, 250);
    TableAvailableCardTypes->AddField(QStringLiteral("additionalPaymentAllowed"), TFieldKind::Boolean);
    TableAvailableCardTypes->AddField(QStringLiteral("individualUseOnly"), TFieldKind::Boolean);
    TableAvailableCardTypes->AddField(QStringLiteral("defaultValidity"), TFieldKind::DateTime);
    TableAvailableCardTypes->AddField(QStringLiteral("amountPerUnit"), TFieldKind::Integer);
    TableAvailableCardTypes->AddField(QStringLiteral("maxRevalueAmount"), TFieldKind::Integer);
    TableAvailableCardTypes->AddField(QStringLiteral("maxDevalueAmount"), TFieldKind::Integer);
    TableAvailableCardTypes->AddField(QStringLiteral("sortOrder"), TFieldKind::Integer);
    TableAvailableCardTypes->SetIndexFieldNames(QStringLiteral("sortOrder"));

    TableCardInfo = NewRestTable(QStringLiteral("TableCardInfo"), QStringLiteral("GetGiftCardInfo"),
                                 QStringLiteral("giftCard"));
    // The card code travels as typed; GetGiftCardInfo refuses control characters before it is sent.
    TableCardInfo->RestRequestParams().AddRawHeader(QStringLiteral("cardIdentifier"), TRestRawFormat::rfText);
    TableCardInfo->RestRequestParams().AddRawHeader(QStringLiteral("cardType"), TRestRawFormat::rfText);
    TableCardInfo->RestRequestParams().AddHeader(QStringLiteral("paramStrings"));
    {
        auto* t = TableCardInfo;
        t->AddField(QStringLiteral("Id"), TFieldKind::String, 250);
        t->AddField(QStringLiteral("typeId"), TFieldKind::Integer);
        t->AddField(QStringLiteral("zkProductId"), TFieldKind::Integer);
        t->AddField(QStringLiteral("voucherId"), TFieldKind::String, 255);
        t->AddField(QStringLiteral("zkVisitorId"), TFieldKind::Integer);
        t->AddField(QStringLiteral("refPos"), TFieldKind::Int64);
        for (const char* f : {"currentBalance", "minActivationValue", "maxActivationValue", "minReloadValue",
                              "maxReloadValue", "maxDevalueAmount"})
            t->AddField(QString::fromLatin1(f), TFieldKind::Float);
        t->AddField(QStringLiteral("cardStatusDescription"), TFieldKind::String);
        t->AddField(QStringLiteral("message"), TFieldKind::String);
        t->AddField(QStringLiteral("cardIsUsable"), TFieldKind::Boolean);
        t->AddField(QStringLiteral("isRechargable"), TFieldKind::Boolean);
        t->AddField(QStringLiteral("needsActivation"), TFieldKind::Boolean);
        t->AddField(QStringLiteral("name"), TFieldKind::String, 250);
        t->AddField(QStringLiteral("photoThumb"), TFieldKind::String, 255);
        t->AddField(QStringLiteral("birthDay"), TFieldKind::DateTime);
        t->AddField(QStringLiteral("code"), TFieldKind::String);
        t->AddField(QStringLiteral("validUntil"), TFieldKind::DateTime);
        t->AddField(QStringLiteral("tagDecimal"), TFieldKind::Float);
        t->AddField(QStringLiteral("hasVouchers"), TFieldKind::Boolean);
        t->AddField(QStringLiteral("giftCardVouchers"), TFieldKind::String, 255);
        t->AddField(QStringLiteral("TotalUnitsLeft"), TFieldKind::Integer);
        TFieldDef activated;
        activated.Name = QStringLiteral("IsActivated");
        activated.Kind = TFieldKind::Boolean;
        activated.Source = TFieldSource::Calculated;
        activated.Calc = [](const TRecordView& row) { return QVariant(!row.AsBoolean(QStringLiteral("needsActivation"))); };
        t->AddField(activated);
        t->AddField(QStringLiteral("AmountPerUnit"), TFieldKind::Integer);
    }

    TableInterSolveVouchers = new MemTable(this);
    TableInterSolveVouchers->setObjectName(QStringLiteral("TableInterSolveVouchers"));
    TableInterSolveVouchers->AddField(QStringLiteral("isValid"), TFieldKind::Boolean);
    TableInterSolveVouchers->AddField(QStringLiteral("title"), TFieldKind::String, 250);
    TableInterSolveVouchers->AddField(QStringLiteral("valueIsPercentage"), TFieldKind::Boolean);
    TableInterSolveVouchers->AddField(QStringLiteral("voucherId"), TFieldKind::String, 50);
    TableInterSolveVouchers->AddField(QStringLiteral("voucherValue"), TFieldKind::Integer);
    dsaInterSolveVouchers = new TZKRESTResponseDataSetAdapter(this);
    dsaInterSolveVouchers->setObjectName(QStringLiteral("dsaInterSolveVouchers"));
    dsaInterSolveVouchers->RootElement = QStringLiteral("giftCard.giftCardVouchers");
    dsaInterSolveVouchers->SetDataset(TableInterSolveVouchers);
    dsaInterSolveVouchers->AutoUpdate = true;
    dsaInterSolveVouchers->SetZKRestFDMemTable(TableCardInfo);

    TableVisitor = NewRestTable(QStringLiteral("TableVisitor"), QStringLiteral("GetVisitor"), QStringLiteral("visitor"));
    TableVisitor->RestRequestParams().AddHeader(QStringLiteral("visitorId"));
    TableVisitor->RestRequest()->Accept = QStringLiteral("application/json");
    {
        auto* t = TableVisitor;
        t->AddField(QStringLiteral("Firstname"), TFieldKind::String, 250).DisplayLabel = QStringLiteral("Voornaam");
        // The back end sends the infix as lastNamePrefix.
        t->AddField(QStringLiteral("lastNamePrefix"), TFieldKind::String, 25).Visible = false;
        TFieldDef infix;
        infix.Name = QStringLiteral("Infix");
        infix.Size = 25;
        infix.Source = TFieldSource::Calculated;
        infix.DisplayLabel = QStringLiteral("Tussenvoegsel");
        infix.Calc = [](const TRecordView& row) { return QVariant(row.AsString(QStringLiteral("lastNamePrefix"))); };
        t->AddField(infix);
        t->AddField(QStringLiteral("Lastname"), TFieldKind::String, 250).DisplayLabel = QStringLiteral("Achternaam");
        // Filled from dateOfBirth (names are matched without regard to case).
        t->AddField(QStringLiteral("DateOfBirth"), TFieldKind::DateTime).DisplayLabel = QStringLiteral("Geboortedatum");
        TFieldDef full;
        full.Name = QStringLiteral("FullName");
        full.Kind = TFieldKind::String;
        full.Size = 250;
        full.Source = TFieldSource::Calculated;
        full.Calc = [](const TRecordView& row) {
            QString name = row.AsString(QStringLiteral("Firstname")) + u' ' + row.AsString(QStringLiteral("Lastname"));
            const QString infix = row.AsString(QStringLiteral("lastNamePrefix")).trimmed();
            if (!infix.isEmpty())
                name += u' ' + infix;
            return QVariant(name);
        };
        t->AddField(full);
    }

    if (!dmCards)
        dmCards = this;
    Loaded();
}

TdmCards::~TdmCards()
{
    if (dmCards == this)
        dmCards = nullptr;
}

bool TdmCards::MemberHasExternalToChargeOrToRegister() { return false; }
bool TdmCards::MemberHasInterSolveCardsToRedeem() { return false; }
bool TdmCards::MemberHasMuseaCardsToRedeem() { return false; }
bool TdmCards::MemberHasBGLCardsToRedeem() { return false; }
bool TdmCards::MemberHasCinevilleAndNeedsToCharge() { return false; }
bool TdmCards::MemberHasWalletAndNeedsToValidateUnitCards() { return false; }
bool TdmCards::MemberHasWalletAndNeedsToChargeUnitCards() { return false; }
bool TdmCards::MemberHasDutchCinemaCardAndNeedsToChargeCard() { return false; }
bool TdmCards::MemberHasWalletAndNeedsToChargeWallet() { return false; }

bool TdmCards::ValidateRebookTicketsOnExternals(QString& reason)
{
    reason.clear();
    return true;
}

TZKRestFDMemTable* TdmCards::NewRestTable(const QString& name, const QString& resource, const QString& rootElement)
{
    auto* table = new TZKRestFDMemTable(this);
    table->setObjectName(name);
    table->RestRequest()->Resource = resource;
    table->RestRequest()->Method = TRESTRequestMethod::rmGET;
    table->RestResponseDataSetAdapter()->RootElement = rootElement;
    UseMainClient(table);
    return table;
}

void TdmCards::UseMainClient(TZKRestFDMemTable* table)
{
    if (dmMain && table->RestRequest()->Client() != dmMain->RESTClientMain)
        table->RestRequest()->SetClient(dmMain->RESTClientMain);
}

void TdmCards::GetGiftCardTypes(TGiftCardKind GiftcardKind, TRestCallback Result)
{
    UseMainClient(TableAvailableCardTypes);
    TableAvailableCardTypes->RestRequestParams().ParameterByName(QStringLiteral("cardType")).Value =
        QString::number(static_cast<int>(GiftcardKind));
    TableAvailableCardTypes->RestRequestExecuteAsync(std::move(Result), false);
}

void TdmCards::CloseAllTables(bool HardReset)
{
    ++fCloseAllTablesCount;
    for (MemTable* t : {TableInterSolveVouchers, static_cast<MemTable*>(TableVisitor),
                        static_cast<MemTable*>(TableCardInfo)})
        t->Close();
    if (HardReset)
        TableAvailableCardTypes->Close();
}

QString TdmCards::GiftCardKindName(TGiftCardKind kind)
{
    switch (kind) {
    case TGiftCardKind::BioscoopBon: return QStringLiteral("BioscoopBon");
    case TGiftCardKind::Cineville: return QStringLiteral("Cineville");
    case TGiftCardKind::ZelkopayAsUnit: return QStringLiteral("ZelkopayAsUnit");
    case TGiftCardKind::ZelkopayAsWallet: return QStringLiteral("ZelkopayAsWallet");
    case TGiftCardKind::InterSolveCoupon: return QStringLiteral("InterSolveCoupon");
    case TGiftCardKind::InterSolveGiftCardMusea: return QStringLiteral("InterSolveGiftCardMusea");
    case TGiftCardKind::None: return QStringLiteral("None");
    case TGiftCardKind::InterSolveBGL: return QStringLiteral("InterSolveBGL");
    }
    return {};
}

void TdmCards::GetGiftCardInfo(TGiftCardKind GiftcardKind, const QString& Code, bool LoadLocalVisitor,
                               TRestCallback OnGetGiftCardInfoFinished)
{
    const QString code = Code.trimmed();
    for (const QChar c : code) {
        if (c.category() == QChar::Other_Control) {
            TServerResult refused;
            refused.Message = QStringLiteral("De barcode bevat ongeldige tekens.");
            refused.SetNotificationType(TNotificationType::Error);
            if (OnGetGiftCardInfoFinished)
                OnGetGiftCardInfoFinished(refused);
            return;
        }
    }
    UseMainClient(TableCardInfo);
    auto& params = TableCardInfo->RestRequestParams();
    params.ParameterByName(QStringLiteral("cardIdentifier")).Value = code;
    params.ParameterByName(QStringLiteral("cardType")).Value = GiftCardKindName(GiftcardKind);
    params.ParameterByName(QStringLiteral("paramStrings")).Value.clear();
    TableAvailableCardTypes->DisableControls();
    TableInterSolveVouchers->Close();
    TableCardInfo->RestRequestExecuteAsync(
        [this, LoadLocalVisitor, done = std::move(OnGetGiftCardInfoFinished)](const TServerResult& result) {
            if (result.HasError()) {
                TableAvailableCardTypes->EnableControls();
                if (done)
                    done(result);
                return;
            }
            if (MemberFlag(QStringLiteral("HasZelkopay"))
                && TableAvailableCardTypes->Active() && !TableAvailableCardTypes->IsEmpty() && HasRow(TableCardInfo)
                && TableAvailableCardTypes->Locate(QStringLiteral("Id"),
                                                   TableCardInfo->Current().AsInteger(QStringLiteral("typeId")))) {
                const auto type = TableAvailableCardTypes->Current();
                const int perUnit = type.AsInteger(QStringLiteral("amountPerUnit"));
                const double balance = TableCardInfo->Current().AsFloat(QStringLiteral("currentBalance"));
                TableCardInfo->Edit();
                TableCardInfo->FieldByName(QStringLiteral("TotalUnitsLeft"))
                    .SetAsInteger(perUnit < 1 ? 0 : int(qRound64(balance * 100) / perUnit));
                TableCardInfo->FieldByName(QStringLiteral("isRechargable"))
                    .SetAsBoolean(type.AsBoolean(QStringLiteral("additionalPaymentAllowed")));
                TableCardInfo->FieldByName(QStringLiteral("AmountPerUnit")).SetAsInteger(perUnit);
                TableCardInfo->Post();
            }
            TableAvailableCardTypes->EnableControls();
            TServerResult copy;
            copy.Message = result.Message;
            copy.ConfirmationMessage = result.ConfirmationMessage;
            copy.SetNotificationType(result.NotificationType());
            copy.SetNotification(result.Notification());
            if (LoadLocalVisitor)
                LoadVisitor([done, copy] {
                    if (done)
                        done(copy);
                });
            else if (done)
                done(copy);
        },
        true);
}

void TdmCards::LoadVisitor(std::function<void()> OnFinished)
{
    if (!HasRow(TableCardInfo) || TableCardInfo->Current().AsInteger(QStringLiteral("zkVisitorId")) < 1) {
        if (OnFinished)
            OnFinished();
        return;
    }
    UseMainClient(TableVisitor);
    TableVisitor->RestRequestParams().ParameterByName(QStringLiteral("visitorId")).Value =
        QString::number(TableCardInfo->Current().AsInteger(QStringLiteral("zkVisitorId")));
    TableVisitor->RestRequestExecuteAsync([OnFinished = std::move(OnFinished)](const TServerResult&) {
        if (OnFinished)
            OnFinished();
    });
}
