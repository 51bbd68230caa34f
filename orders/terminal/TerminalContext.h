#pragma once
// What the terminal dialogs read of the session: the venue's terminal key and terminals (from the
// preload), this workstation's chosen terminal and printer types (settings), the till's name and the
// current order's payments. The main window installs a provider that fills it from the data modules;
// the dialogs ask for it when they are created.
#include "core/MemTable.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

struct TPinTerminal
{
    int Id = 0;
    QString Name;   // shown to the cashier; names may repeat
    QString UID;    // the terminal's id in the terminal API, stored and sent as POIID
};

struct TTerminalContext
{
    QString AdyenApiKey;                 // the venue's terminal API key; kept in memory only
    QString TilloraName;                 // the logged-in till's name
    QString ExternalPinUID;              // this workstation's terminal (settings)
    QList<TPinTerminal> Terminals;       // the venue's terminals, in table order
    int PrinterTicketTypeId = 0;         // settings: printer type of the tickets
    int PrinterHorecaTypeId = 0;         // settings: printer type of the receipts
    int OrderId = 0;                     // the current order
    QPointer<MemTable> OrderPaymentTypes;   // the current order's payments (IsForPinTerminal, ExtenalIsComplete, Amount)
    // Writes the chosen terminal's UID into the settings row and saves the settings file.
    std::function<void(const QString& uid)> StoreExternalPinUID;

    // A non-blank key and at least one terminal.
    bool HasExternalPinTerminal() const { return !AdyenApiKey.trimmed().isEmpty() && !Terminals.isEmpty(); }
    // The till prints the payment receipts itself when a printer is set to a terminal printer type.
    bool PosHandlesReceipt() const
    {
        const auto terminalType = [](int t) { return t == 6 || t == 7; };
        return terminalType(PrinterTicketTypeId) || terminalType(PrinterHorecaTypeId);
    }
};

using TTerminalContextProvider = std::function<TTerminalContext()>;

// The provider the main window installs; without one the context is empty.
void SetTerminalContextProvider(TTerminalContextProvider provider);
TTerminalContext CurrentTerminalContext();
