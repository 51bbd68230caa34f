#include "visitors/uDmCards.h"

#include "core/uDmMain.h"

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
    if (HardReset)
        TableAvailableCardTypes->Close();
}
