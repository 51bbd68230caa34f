#pragma once
// The barcode-scan service's answer to a ticket or card scan at the door. Members are matched to the
// fields by name without regard to case; members that are missing keep the field's initial value.
// Date-times are read as UTC.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct TActClass
{
    QDateTime DateEvent;
    QDateTime DoorsClosed;
    QDateTime DoorsOpen;
    bool IsFree = false;
    QString Location;
    QString Name;
    QString ShowId;          // text, also when it holds digits only
    QDateTime TimeEvent;

    static TActClass FromJson(const QJsonObject& json);
};

struct TCardClass
{
    bool IsValidIndefinitely = false;
    QDateTime ValidFrom;
    QDateTime ValidTo;

    static TCardClass FromJson(const QJsonObject& json);
};

struct TSeatingClass
{
    QString Category;
    QString Row;
    QString Seat;
    QString SeatingPlanId;
    QString Section;

    static TSeatingClass FromJson(const QJsonObject& json);
};

struct TTicketInfoClass
{
    TActClass Act;
    bool Blacklist = false;
    QString BuyerName;
    TCardClass Card;
    QString CardTypeName;
    bool IsCrewcardBarcodeScanned = false;
    bool IsCrewcardScanAllowedForDeal = false;
    bool IsCrewcardUsedForDeal = false;
    bool IsPaidFor = false;
    bool IsScannerDeviceConfirmed = false;
    bool IsScannerLocationUsed = false;
    bool IsTicketScanAllowedForDeal = false;
    QString KassaDealId;
    bool ScanStatusCheckedIn = false;
    QDateTime ScanTime;
    TSeatingClass Seating;
    int TicketID = 0;
    int TransactieId = 0;
    QString TicketTypeName;

    static TTicketInfoClass FromJson(const QJsonObject& json);
};

struct TBarcodeStatus
{
    QString OutputForScanner;   // text for the scanner's display
    int ProcessingResult = 0;   // outcome code of the scan (1 to 26); 0 when the answer gave none
    QString ScanShowSummary;
    TTicketInfoClass TicketInfo;

    static TBarcodeStatus FromJson(const QJsonObject& json);
    // Reads an answer body. An empty body, or one that is not a JSON object, gives no status and a
    // Dutch error text for the cashier in `error`.
    static std::optional<TBarcodeStatus> Parse(const QByteArray& body, QString* error = nullptr);
};
