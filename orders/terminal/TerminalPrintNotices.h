#pragma once
// What the cashier is told when a print on the payment terminal reports back, for the main window's
// receipt and ticket prints and the printer settings' test print.
#include "orders/terminal/uAdyenTerminalPayment.h"

#include <QString>

namespace TerminalPrintNotices {

// The one output-text element of the printer test.
QString TestPrintLine();

// "Klaar met printen van ..." only for a print the terminal confirmed; otherwise an error pop-up that
// names what the terminal said (the result's msg).
void ReceiptPrinted(const TAdyenResult& result);   // "Klaar met printen van bon." or an error pop-up
void TicketsPrinted(const TAdyenResult& result);   // "Klaar met printen van tickets." or an error pop-up
void TestPrinted(const TAdyenResult& result);      // "Klaar met printen van test bon." or the failure with its message

} // namespace TerminalPrintNotices
