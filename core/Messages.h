#pragma once
// Every value that travels on the TMsg bus. A record without fields is a pure signal. Fields are in
// the order the senders fill them.
//
// Carried types declared elsewhere: TServerResult and TRestLog (core/ServerResult.h), which the REST
// tables broadcast by value (subscribe with TMsg::Subscribe<TServerResult>), and TOrderItem
// (core/ZKClasses.h), also sent by value: the main window adds its copy to the order.
#include "core/Currency.h"
#include "core/ServerResult.h"
#include "core/ZKClasses.h"
#include "core/uCommon.h"

#include <QString>
#include <QtGlobal>

class QObject;

// ---- Orders and order lines ----

struct TOrderIdMessage { int OrderId = 0; };
struct TOrderDetailIdMessage { bool IsReversed = false; int OrderDetailId = 0; };
struct TOrderIdRebookedByMessage { bool GetBookbackedOrderId = false; int OrderId = 0; };
struct TOrderIsLoaded {};
struct TOrderItemAddedMessage
{
    int TicketTypeId = 0;
    bool IsShopProduct = false;
    QString Name;
    bool CapacityIsUnlimited = false;
};
struct TOrderItemIsDeletedMessage { int Count = 0; };  // lines the request asked to discard
struct TOrderIsDeletedMessage {};
struct TOrderIsCommitedMessage {};
// A look-up found the order the till held committed by the back end: it has left the till; the sale is
// reset and the order opened again as it stands.
struct TOrderFoundCommittedMessage { int OrderId = 0; };
struct TBookbackMessage { bool ForceReload = false; };
struct TBookbackEmptyReservationMessage {};
struct TAddRebook {};
struct TReloadOrderItems {};
// A product whose price may be changed was added; carries its own copy of the item.
struct TRequestPriceChangeOptionMessage { TOrderItem OrderItem; };
struct TDeleteShopOrderItem { int OrderItemId = 0; };
struct TChangeTicketTypeMessage
{
    QObject* Control = nullptr;  // the clicked label: the box opens under it
    int OrderItemId = 0;
    int ShowId = 0;
    int RankId = 0;
    int TicketTypeId = 0;
};
struct TRequestUserSelectedProductForDiscountMessage {};
struct TResponseUserSelectedProductForDiscountMessage
{
    int OrderItemId = 0;
    int TicketTypeId = 0;
    QString productName;
    Currency Amount;
};
struct TRevenueTypeSelectTypeMessage
{
    TRevenueType RevenueType = TRevenueType::rtStandard;
    QString MarkText;
};
struct TBindCardMessage {};
struct TBindTotalsMessage {};
struct TCommitCurrentOrderMessage {};
struct TEditOrderNoteMessage {};
struct TShowHorecaTable { int TableId = 0; };

// ---- Shows, visitors and cards ----

struct TShowIsLoaded {};
struct TShowStatusMessage { int Dummy = 0; };
struct TReloadShowStatus {};
struct TShowRoommapMessage { int dummmy = 0; };
struct TShowMemoMessage { QString Memo; };
struct TShowMemoFileMessage { int ShDummy = 0; };
struct TVisitorMessage { int VisitorId = 0; };
struct TNewVisitorMessage {};
struct TNewZKWalletMessage { QString Code; };
struct TBuyGiveCardMessage
{
    QString Title;
    int ShowId = 0;
    QString barcode;
    TGiftCardKind GiftCardType = TGiftCardKind::None;
};
struct TShowPassDetailMessage { int PassId = 0; };
struct THotKeyMessage { quint16 Key = 0; };

// ---- Login, settings and reporting ----

struct TLoginSuccesFullMessage {};
struct TUpdateMessage { bool Visible = false; QString Text; };
struct TUpdatePrintSetting {};
struct TTilloraIsReset {};
struct TNotificationItem
{
    QString msg;
    TNotificationType NotificationType = TNotificationType::Critical;
    quint32 FrontColor = 0;  // ARGB
    quint32 BackColor = 0;   // ARGB, 0 for no background
    QString Caption;         // a pop-up's title; empty: the standard one
};
struct TMailAlert { QString Body; };
struct THorecaProductsLoaded {};
struct THorecaTableTransactionsLoaded {};
struct THorecaTableAreasLoaded {};

// Passed directly to the wallets-and-passes frame; never sent on the bus.
struct TUpdateWalletButtonMessage
{
    QString Code;
    bool IsValid = false;
    bool IsUnitCard = false;
    int NumberUnitsLeft = 0;
    Currency Money;
    QString ErrorMsg;
};
