// The payment terminal as the main window sets it up: what the terminal dialogs and prints read of
// the session, where the chosen terminal is stored, and how the outcomes of terminal prints reach the
// cashier in the window.
#include "tests/shell/MainWindowFixture.h"

#include "orders/terminal/TerminalContext.h"
#include "orders/terminal/TerminalPrintNotices.h"

#include <QFile>
#include <QLabel>

namespace {

using MainWindowTerminal = TMainWindowFixture;

} // namespace

TEST_F(MainWindowTerminal, TheTerminalContextComesFromTheSessionAndTheWorkstationSettings)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    MemTable& s = dmHelper->TableSettings;
    s.Edit();
    s.FieldByName(QStringLiteral("PrinterTicketTypeId")).SetAsInteger(7);
    s.FieldByName(QStringLiteral("PrinterHorecaTypeId")).SetAsInteger(2);
    s.Post();

    TTerminalContext c = CurrentTerminalContext();
    EXPECT_EQ(c.AdyenApiKey, QString::fromLatin1(DemoTerminalKey));
    EXPECT_EQ(c.TilloraName, QStringLiteral("Kassa Hal"));
    ASSERT_EQ(c.Terminals.size(), 2);
    EXPECT_EQ(c.Terminals[0].Name, QStringLiteral("Pin Kassa Hal"));
    EXPECT_EQ(c.Terminals[1].UID, QStringLiteral("V400c-100000002"));
    EXPECT_TRUE(c.HasExternalPinTerminal());
    EXPECT_EQ(c.PrinterTicketTypeId, 7);
    EXPECT_EQ(c.PrinterHorecaTypeId, 2);
    EXPECT_TRUE(c.PosHandlesReceipt());
    EXPECT_EQ(c.OrderPaymentTypes.data(), dmMain->TableOrderPaymentTypes);

    // The choice is written into the settings row and saved.
    ASSERT_TRUE(c.StoreExternalPinUID);
    c.StoreExternalPinUID(QStringLiteral("V400c-100000002"));
    EXPECT_EQ(CurrentTerminalContext().ExternalPinUID, QStringLiteral("V400c-100000002"));
    QFile saved(fDir.filePath(QStringLiteral("Setting.json")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("V400c-100000002"));
}

TEST_F(MainWindowTerminal, TerminalPrintOutcomesShowInTheStripOrAsErrorPopups)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    struct Case
    {
        const char* Name;
        void (*Notice)(const TAdyenResult&);
        bool Ok;
        QString Expected;
    };
    const Case cases[] = {
        {"tickets printed", TerminalPrintNotices::TicketsPrinted, true, QStringLiteral("Klaar met printen van tickets.")},
        {"tickets failed", TerminalPrintNotices::TicketsPrinted, false,
         QStringLiteral("Er was een probleem met het printen van de tickets.\n\nAdyen http statuscode: 500")},
        {"receipt printed", TerminalPrintNotices::ReceiptPrinted, true, QStringLiteral("Klaar met printen van bon.")},
        {"receipt failed", TerminalPrintNotices::ReceiptPrinted, false,
         QStringLiteral("Er was een probleem met het printen van de bon.\n\nAdyen http statuscode: 500")},
        {"test print failed", TerminalPrintNotices::TestPrinted, false,
         QStringLiteral("Er was een probleem met het versturen van de bon. \n\nAdyen http statuscode: 500")},
    };
    // A pop-up shows the text without its closing full stop; the strip ends every line with one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        w->lblNotifyTitle->clear();
        c.Notice({c.Ok, QStringLiteral("Adyen http statuscode: 500")});
        if (c.Ok) {
            EXPECT_TRUE(Messages().isEmpty());
            EXPECT_EQ(w->lblNotifyTitle->text(), c.Expected);
        } else {
            ASSERT_EQ(Messages().size(), 1);
            EXPECT_EQ(Messages()[0]->MemoText->toPlainText(), c.Expected) << Messages()[0]->MemoText->toPlainText().toStdString();
            EXPECT_TRUE(Messages()[0]->ErrorFrame());
            EXPECT_TRUE(w->lblNotifyTitle->text().isEmpty());
        }
        CloseMessages();
    }
}
