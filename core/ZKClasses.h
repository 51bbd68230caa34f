#pragma once
// The records through which the client tells the back end what to put into an order and what to do with
// its lines: one item to add, chosen order lines, payment rows. Plain copyable values; their JSON form
// keeps the member order and the member names the back end reads (including "bTW", "vAT" and "vistorId").
#include "core/Currency.h"
#include "core/uCommon.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

class TJsonWriter;

// Header value of the ticket-status request; sent as its ordinal.
enum class TTicketSetStatusType : uint8_t {
    ClearTakenStatus, SetScannedStatus, ClearScannedStatus, ResetBarcode, SetIsTakenStatus, SetExternalScan
};

// Order status; the order table's status uses the same numbers.
enum class TTransactieStatus : uint8_t {
    Paid,          // 0
    Authorised,    // 1
    Reservation,   // 2
    Locked,        // 3: a new order starts locked
    WaitingList,   // 4
    Other          // 5, shown as "xxx"
};

// External card and wallet systems, passed everywhere as the back end's number. Codes not named here
// (60 and 61 occur on order lines) are carried as plain numbers.
enum class TExternalType : uint8_t {
    NoExternal = 0,
    StripCard = 1,
    Wallet = 2,
    DutchCinemaCard = 10,   // national cinema voucher
    InterSolve = 50,
    Cineville = 51,
};

// One item to add to the order (the body of AddOrderItem). A new item is all zero, empty and false.
struct TOrderItem
{
    int OrderId = 0;               // 0 while the order does not exist yet
    int Count = 0;
    int TicketTypeId = 0;          // ticket type or product
    int RankId = 0;
    Currency ProductPrice;         // sale price times count
    Currency SalePrice;            // per unit
    Currency BookPrice;            // booking fee per unit
    Currency BTW;                  // VAT of the ticket type
    int SortOrder = 0;
    QString Ticketname;
    int Prio = 0;
    int ShowId = 0;
    QString ShowTitle;
    QString ExtraInfo;
    bool CapacityIsUnlimited = false;
    bool DoUpdateExisting = false;  // changes the line OrgOrderDetailId instead of adding one
    int OrgOrderDetailId = 0;
    int ExternalTypeId = 0;        // a TExternalType number, 0 for none
    QString ExternalRef1;
    QString ExternalRef2;
    int DiscountedDealId = 0;
    Currency DiscountedDealIdPercentage;
    TRevenueType RevenueType = TRevenueType::rtStandard;  // written as its number
    int PasId = 0;
    bool IsShopProduct = false;

    void WriteJson(TJsonWriter& writer) const;
    QByteArray ToJson() const;
};

// One chosen line of the current order, as sent with CommitOrder, BookbackOrderItems and the horeca copy
// receipt. Members are declared in the order they are written.
struct TOrderDetail
{
    bool PriceIsEditable = false;
    int WalletTypeId = 0;
    QString Location;
    int TicketId = 0;
    QDateTime ShowDateTimeStart;
    Currency VAT;
    QString RoommapSection;
    QDateTime OrderDateTime;
    QString RoommapRow;
    QString RankName;
    int BookedBackIn = 0;          // order the line was booked back in, 0 for none
    QString ShowTitle;
    int ShowId = 0;
    int ExternalType = 0;
    QString TicketTypeName;
    int Count = 0;
    bool TicketTaken = false;
    int MinutesBlockagePrinting = 0;
    QString VisitorHouseNumber;
    QString Barcode;
    int OrderItemId = 0;
    QString VisitorName;
    QString ExtraInfo;
    bool HasRoommap = false;
    QString TicketScanStatus;
    QString Note;
    int RankId = 0;
    bool IsShopProduct = false;
    QString VisitorEmail;
    Currency TotalPrice;           // left 0 by the builder
    bool OrderIsPayed = false;
    int TicketTypeId = 0;
    QString VisitorPhone1;
    QString VisitorZip;
    QString ExternalRef2;
    QString RoommapSeat;
    int VistorId = 0;              // visitor id; the back end spells it this way
    int OrderId = 0;
    QString ExternalRef1;
    Currency SalePrice;
    bool IsProduct = false;
    int PackageId = 0;
    TTransactieStatus OrderStatus = TTransactieStatus::Paid;  // kept locally, never written
    bool IsRebook = false;
    bool CancelExternalType = false;  // the line's external card payment is to be cancelled

    void WriteJson(TJsonWriter& writer) const;
    QByteArray ToJson() const;
};

// One payment row, sent in a list with CommitOrder.
struct TOrderPayment
{
    int ExternalTypeId = 0;        // a TExternalType number, 0 for none
    int PaymentTypeId = 0;
    Currency Amount;
    QString ExternalRef2;
    QString ExternalRef1;

    void WriteJson(TJsonWriter& writer) const;
    QByteArray ToJson() const;
};

// Lists travel as JSON arrays of the records above.
QByteArray OrderDetailsToJson(const QList<TOrderDetail>& details);
QByteArray OrderPaymentsToJson(const QList<TOrderPayment>& payments);
