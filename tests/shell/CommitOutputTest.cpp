// Where a commit's output goes: one table over the settings and answers with every text the cashier
// sees, then the real printing road to a fake network printer and a fake print queue, the memo file
// of a show and the invoice of a book back.
#include "core/TlsTrust.h"
#include "core/ZelkoraRest.h"
#include "core/uPrtRaw.h"
#include "orders/terminal/TerminalContext.h"
#include "shell/uCommitOutput.h"
#include "tests/shell/ShellFixture.h"
#include "tests/fakes/FakePrinterPace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

using std::chrono::milliseconds;

// Encodes test bytes as Base64 because the answer carries e-tickets and invoices that way. The
// expected lines show the decoded text, as in "pdf ... [FACTUUR]", so the output decodes before it
// shows a document.
QByteArray B64(const QByteArray& bytes)
{
    return bytes.toBase64();
}

// Turns every hook of TCommitOutput into one line of Log, so a whole run can be compared as one
// joined text. Failing, CuttingOff and TerminalOk decide how the recorded printers and the
// terminal answer.
struct TRecorder
{
    QStringList Log;
    QSet<QString> Failing;   // printer keys that fail
    QSet<QString> CuttingOff;   // printer keys whose jobs break off mid-way
    // The success flag that both terminal hooks report; false makes terminal printing of the
    // receipt or of the tickets fail.
    bool TerminalOk = true;

    // Each call builds fresh hooks that capture this, so the recorder must outlive every
    // TCommitOutput built with them. Rec is a fixture member and does.
    TCommitOutputHooks Hooks()
    {
        TCommitOutputHooks h;
        // Network targets log host, port and SplitPages; every other route logs the printer name,
        // the printer type and the order Number. These are the parts the expected lines check.
        h.PrintRaw = [this](const TRawPrintTarget& t, QByteArray data, TRawPrintDone done) {
            if (t.Route == TRawPrintTarget::TRoute::rpNetwork)
                Log << QStringLiteral("tcp %1:%2 split=%3 [%4]").arg(t.Host, t.Port).arg(t.SplitPages).arg(QString::fromUtf8(data));
            else
                Log << QStringLiteral("lp '%1' type %2 order %3 [%4]").arg(t.PrinterName).arg(t.PrinterType).arg(t.Number).arg(QString::fromUtf8(data));
            // Failing and cut-off are decided when the job is handed over, so the queued answer
            // uses the settings of that moment.
            const bool fail = Failing.contains(t.Key());
            const bool cutOff = CuttingOff.contains(t.Key());
            // Answers come later, as from a worker.
            QMetaObject::invokeMethod(qApp, [done, fail, cutOff, t] {
                // A cut-off job answers as a failure with its third field set and a message saying
                // how much went out. The table expects that message in the 'Print fout.' dialog,
                // not the ip-address text of a plain network failure.
                if (cutOff)
                    done({false, QStringLiteral("afgebroken na 4,0 van 16,0 MB"), true});
                else
                    done({!fail, fail ? QStringLiteral("Printer not found: ") + t.PrinterName : QString()});
            }, Qt::QueuedConnection);
        };
        // The logged tag, till, uid and key come from the terminal context set in SetUp. The
        // answer always carries the status 500 text: on success nothing shows it, and on failure
        // the expected bus popup ends with it.
        h.PrintOnTerminal = [this](const QString& tag, const QString& till, const QString& uid, const QString& key,
                                   const QString& lines, TAdyenResultProc done) {
            Log << QStringLiteral("terminal %1 %2 %3 %4 [%5]").arg(tag, till, uid, key, lines);
            // The ok flag is copied when the job starts, so changing TerminalOk later in a case
            // does not change an answer that is already queued.
            QMetaObject::invokeMethod(qApp, [done, ok = TerminalOk] { done({ok, QStringLiteral("Adyen http statuscode: 500")}); },
                                      Qt::QueuedConnection);
        };
        // The tickets-on-terminal hook answers with an empty message, so a failure there shows
        // only the fixed popup text.
        h.PrintTicketsOnTerminal = [this](const QString& till, const QString& uid, const QString& key, const QString& doc,
                                          TAdyenResultProc done) {
            Log << QStringLiteral("terminal tickets %1 %2 %3 [%4]").arg(till, uid, key, doc);
            QMetaObject::invokeMethod(qApp, [done, ok = TerminalOk] { done({ok, QString()}); }, Qt::QueuedConnection);
        };
        // ShowPdf gives no answer back and logs at once; this is why the invoice line can come
        // before a queued terminal answer.
        h.ShowPdf = [this](const QByteArray& pdf, const QString& caption) {
            Log << QStringLiteral("pdf '%1' [%2]").arg(caption, QString::fromUtf8(pdf));
        };
        // Notifications given straight to the hook log as "Type: text". Those sent over the
        // message bus log with the "bus" prefix from the fixture.
        h.Notify = [this](const QString& text, TNotificationType type) {
            Log << QStringLiteral("%1: %2").arg(NotificationTypeName(type), text);
        };
        // The bool flags go through arg as integers, which is why the expected dialogs read bold=1
        // red=1.
        h.ShowMessage = [this](const QString& text, const QString& caption, bool bold, bool red) {
            Log << QStringLiteral("dialog '%1' bold=%2 red=%3 [%4]").arg(caption).arg(bold).arg(red).arg(text);
        };
        // Opening always succeeds here. The logged "open <path>" is what MemoFile::Fetch returns
        // and what the memo tests cut with mid(5).
        h.OpenFile = [this](const QString& file) {
            Log << QStringLiteral("open %1").arg(file);
            return true;
        };
        return h;
    }

    // Shared by the hooks and by the bus subscriber so both spell types alike; any type outside
    // the four logs as "other" and the test still runs.
    static QString NotificationTypeName(TNotificationType t)
    {
        switch (t) {
        case TNotificationType::Information: return QStringLiteral("Information");
        case TNotificationType::Warning: return QStringLiteral("Warning");
        case TNotificationType::Error: return QStringLiteral("Error");
        case TNotificationType::ErrorPopup: return QStringLiteral("ErrorPopup");
        default: return QStringLiteral("other");
        }
    }
};

// Fixes the terminal context to known values and records bus notifications in the same Log as the
// hooks. Order between direct notices and terminal answers can then be checked in one list.
class CommitOutput : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // These three values reappear in every expected "terminal ..." line as Kassa 1 V400m-1
        // KEY.
        SetTerminalContextProvider([] {
            TTerminalContext c;
            c.TilloraName = QStringLiteral("Kassa 1");
            c.ExternalPinUID = QStringLiteral("V400m-1");
            c.AdyenApiKey = QStringLiteral("KEY");
            return c;
        });
        // The subscription id is kept so TearDown can unsubscribe; otherwise a later test's
        // notifications would be written into a dead fixture.
        fBus = TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) {
            Rec.Log << QStringLiteral("bus %1: %2").arg(TRecorder::NotificationTypeName(n.NotificationType), n.msg);
        });
    }
    // Unsubscribes and clears both providers before the base teardown, so no later test inherits
    // this fixture's terminal or printer list.
    void TearDown() override
    {
        TMsg::UnSubscribe<TNotificationItem>(fBus);
        SetTerminalContextProvider({});
        Helpers::SetSystemPrinterProvider({});
        ShellTest::TearDown();
    }

    // Runs StartPrinting and waits until it and the terminal callbacks are done.
    void Run(TCommitOutput& out, const TCommitAnswer& a, const TOutputPrinterSettings& s)
    {
        // Set by StartPrinting's completion callback; the wait below polls it while the event loop
        // delivers the queued printer answers.
        bool finished = false;
        out.StartPrinting(a, s, [&] { finished = true; });
        // Gives up after 20 seconds, which ends this helper and fails the test.
        ASSERT_TRUE(FakeWaitUntil([&] { return finished; }, milliseconds(20000)));
        // The finished callback can come before a terminal's queued answer reaches the bus.
        // "tickets on the terminal" expects the bus line after the invoice lines for this reason.
        QTest::qWait(20);   // terminal answers still queued
    }

    // One recorder serves the whole test; each table case clears its log and failure sets before
    // it builds its own TCommitOutput.
    TRecorder Rec;

private:
    int fBus = 0;
};

// Port, ticket printer name and receipt printer name are fixed. Only the two type ids and the
// address vary, and an empty address leaves the network route without a host.
TOutputPrinterSettings Settings(int ticketType, int horecaType, const QString& ip = {})
{
    TOutputPrinterSettings s;
    s.PrinterTicketTypeId = ticketType;
    s.PrinterHorecaTypeId = horecaType;
    s.PrinterIpAddress = ip;
    s.PrinterIpPort = QStringLiteral("9100");
    s.PrinterTicketName = QStringLiteral("BOCA");
    s.PrinterHorecaName = QStringLiteral("Epson");
    return s;
}

// Maps tickets, receipt, e-tickets and invoice onto the answer's four output fields. OrderId 77 is
// what shows as "order 77" and in the invoice caption.
TCommitAnswer Answer(const QString& tickets, const QString& receipt, const QByteArray& etickets, const QByteArray& invoice)
{
    TCommitAnswer a;
    a.ClientPrintLineA = tickets;
    a.ClientPrintLineB = receipt;
    a.ClientProcessByteArray = etickets;
    a.ClientDoc = invoice;
    a.OrderId = 77;
    return a;
}

} // namespace

TEST_F(CommitOutput, RoutesEveryOutputByTheSettingsWithItsTexts)
{
    // Three pages ended by both <p> and <P>. The network case counts 3 tickets from it, so either
    // case ends a page.
    const QString three = QStringLiteral("T1<p>T2<P>T3<p>");
    const QByteArray eticket = B64("ETICKET"), invoice = B64("FACTUUR");
    struct Case
    {
        const char* name;
        TCommitAnswer answer;
        TOutputPrinterSettings settings;
        // Keys that start with "cut:" go to CuttingOff; all others go to Failing.
        QStringList failing;
        bool terminalOk;
        QStringList expected;
    };
    const QString start = QStringLiteral("Information: Start printen ticket(s)");
    const QString startInvoice = QStringLiteral("Information: Start printen factuur/facturen.");
    const QString invoicePdf = QStringLiteral("pdf 'Factuur transactienummer: 77' [FACTUUR]");
    // Each row fixes one route or failure. Examples: blank texts give only the "Geen
    // kaarten/factuur" warning; the receipt prints before tickets and its failure ends everything,
    // invoice included; a failed or cut-off network job still shows the invoice, but a failed BOCA
    // print queue job does not; ticket data wins over e-tickets.
    const Case cases[] = {
        {"nothing to print", Answer(QStringLiteral("  \n"), QStringLiteral(" "), {}, {}), Settings(3, 5, "10.0.0.9"), {}, true,
         {"Warning: Geen kaarten/factuur voor printen"}},
        {"only an invoice: no printer", Answer({}, {}, {}, invoice), Settings(3, 5, "10.0.0.9"), {}, true,
         {startInvoice, invoicePdf}},
        {"receipt on the terminal", Answer({}, "R", {}, {}), Settings(0, 6), {}, true,
         {"terminal B Kassa 1 V400m-1 KEY [R]", "bus Information: Klaar met printen van bon"}},
        {"receipt on the terminal fails", Answer({}, "R", {}, {}), Settings(0, 6), {}, false,
         {"terminal B Kassa 1 V400m-1 KEY [R]",
          "bus ErrorPopup: Er was een probleem met het printen van de bon.\n\nAdyen http statuscode: 500"}},
        {"receipt on the receipt printer", Answer({}, "R", {}, {}), Settings(0, 0), {}, true,
         {"lp 'Epson' type 2 order 77 [R]", "Information: Klaar met printen van bon."}},
        {"failed receipt ends printing", Answer(three, "R", {}, invoice), Settings(4, 5), {"queue:epson"}, true,
         {"lp 'Epson' type 2 order 77 [R]", "dialog 'Print fout.' bold=1 red=1 [Printer not found: Epson]"}},
        {"tickets to the network printer", Answer(three, {}, eticket, invoice), Settings(3, 0, "10.0.0.9"), {}, true,
         {start, "tcp 10.0.0.9:9100 split=1 [" + three + "]",
          "Information: Klaar met printen van 3 kaart(en) en/of product(en).", startInvoice, invoicePdf}},
        {"unreachable network printer: no success, invoice still", Answer(three, {}, {}, invoice), Settings(3, 0, "10.0.0.9"),
         {"tcp:10.0.0.9:9100"}, true,
         {start, "tcp 10.0.0.9:9100 split=1 [" + three + "]",
          "dialog '' bold=0 red=0 [Een fout heeft plaatsgevonden. Controleer of de printer op het ingevulde ip adres bereikbaar is.]",
          startInvoice, invoicePdf}},
        {"network job cut off: what went out, no success, invoice still", Answer(three, {}, {}, invoice),
         Settings(3, 0, "10.0.0.9"), {"cut:tcp:10.0.0.9:9100"}, true,
         {start, "tcp 10.0.0.9:9100 split=1 [" + three + "]", "dialog 'Print fout.' bold=1 red=1 [afgebroken na 4,0 van 16,0 MB]",
          startInvoice, invoicePdf}},
        {"a line break after the last page is no ticket", Answer(QStringLiteral("<RC1,1>A<p>\r\n"), {}, {}, {}),
         Settings(3, 0, "10.0.0.9"), {}, true,
         {start, "tcp 10.0.0.9:9100 split=1 [<RC1,1>A<p>\r\n]", "Information: Klaar met printen van 1 kaart(en) en/of product(en)."}},
        {"network type without address: print queue", Answer(three, {}, {}, {}), Settings(3, 0, "  "), {}, true,
         {start, "lp 'BOCA' type 4 order 77 [" + three + "]", "Information: Klaar met printen van 3 kaart(en) en/of product(en)."}},
        {"BOCA on the print queue fails: no invoice", Answer(three, {}, {}, invoice), Settings(4, 0), {"queue:boca"}, true,
         {start, "lp 'BOCA' type 4 order 77 [" + three + "]", "dialog 'Print fout.' bold=1 red=1 [Printer not found: BOCA]"}},
        {"tickets on a receipt printer", Answer("T", {}, {}, {}), Settings(2, 0), {}, true,
         {start, "lp 'BOCA' type 2 order 77 [T]", "Information: Klaar met printen van kaart(en)"}},
        {"tickets on the terminal", Answer("T{||}U", {}, {}, invoice), Settings(7, 0), {}, true,
         {start, "terminal tickets Kassa 1 V400m-1 KEY [T{||}U]", startInvoice, invoicePdf,
          "bus Information: Klaar met printen van tickets"}},
        {"tickets on the terminal fail", Answer("T", {}, {}, {}), Settings(7, 0), {}, false,
         {start, "terminal tickets Kassa 1 V400m-1 KEY [T]", "bus ErrorPopup: Er was een probleem met het printen van de tickets"}},
        {"e-ticket printer type: only the start", Answer("T", {}, {}, {}), Settings(1, 0), {}, true, {start}},
        {"receipt printer types 5 and 6 print no tickets", Answer("T", {}, {}, {}), Settings(6, 0), {}, true, {start}},
        {"ticket data wins over e-tickets", Answer("T", {}, eticket, {}), Settings(1, 0), {}, true, {start}},
        {"e-tickets without ticket data", Answer({}, {}, eticket, invoice), Settings(4, 0), {}, true,
         {"Information: Start printen E-Ticket(s).", "pdf 'E-Ticket: 77' [ETICKET]", startInvoice, invoicePdf}},
        {"receipt and tickets in order", Answer("A<p>B", "R", {}, {}), Settings(4, 5), {}, true,
         {"lp 'Epson' type 2 order 77 [R]", "Information: Klaar met printen van bon.", start,
          "lp 'BOCA' type 4 order 77 [A<p>B]", "Information: Klaar met printen van 2 kaart(en) en/of product(en)."}},
        {"broken base64 is reported, not shown", Answer({}, {}, "@@not base64@@", "RkFD\nVFVVUg=="), Settings(0, 0), {}, true,
         {"Information: Start printen E-Ticket(s).",
          "Error: De E-Ticket(s) konden niet worden geopend: het document is beschadigd.", startInvoice, invoicePdf}},
    };
    // Each case starts from an empty log, no failing keys and its own terminal flag, so no answer
    // carries over between rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rec.Log.clear();
        Rec.Failing.clear();
        Rec.CuttingOff.clear();
        for (const QString& key : c.failing)
            (key.startsWith(QStringLiteral("cut:")) ? Rec.CuttingOff : Rec.Failing) << key.section(u':', key.startsWith(QStringLiteral("cut:")) ? 1 : 0);
        Rec.TerminalOk = c.terminalOk;
        // A new output object per case, with no parent, so printing state from one row cannot
        // reach the next.
        TCommitOutput out(nullptr, Rec.Hooks());
        Run(out, c.answer, c.settings);
        // Compared as joined std::strings so a failure shows the full text of both sides, with the
        // order of the lines included.
        EXPECT_EQ(Rec.Log.join(u'\n').toStdString(), c.expected.join(u'\n').toStdString());
    }
}

// ---- the real printing road

class CommitOutputPrinting : public CommitOutput
{
protected:
    // The system printer list the real printing uses. The later tests show that the setting
    // "Epson" leads to queue epson_tm and that a blank name leads to none.
    void SetUp() override
    {
        CommitOutput::SetUp();
        Helpers::SetSystemPrinterProvider([] {
            return QList<TSystemPrinter>{{QStringLiteral("Kassa BOCA Lemur"), QStringLiteral("boca_lemur")},
                                         {QStringLiteral("Epson TM-T88"), QStringLiteral("epson_tm")}};
        });
    }
    // Real printing, dialogs and notifications recorded.
    TCommitOutputHooks RealPrinting()
    {
        // Keeps every recording hook but takes out PrintRaw. Jobs then go through the output's own
        // printing, which the fake TCP printer and fake print queue receive.
        TCommitOutputHooks h = Rec.Hooks();
        h.PrintRaw = nullptr;
        return h;
    }
};

// Tickets printed for real to a local fake network printer, which records each connection's bytes.
TEST_F(CommitOutputPrinting, TicketsReachTheNetworkPrinterPageByPage)
{
    TFakeTcpPrinter printer;
    ASSERT_TRUE(printer.Start());
    TOutputPrinterSettings s = Settings(3, 0, QStringLiteral("127.0.0.1"));
    // The fake listens on a free port, so the settings take its number instead of the default
    // 9100.
    s.PrinterIpPort = QString::number(printer.Port());
    TCommitOutput out(nullptr, RealPrinting());
    // The second page ends with <P>; the bytes checked below end both pages with <p>, so the page
    // end arrives in one spelling.
    Run(out, Answer(QStringLiteral("<RC1,1>A<p><RC1,1>B<P>"), {}, {}, {}), s);
    ASSERT_TRUE(printer.WaitForClosed(1));
    // Both pages go out in one connection.
    ASSERT_EQ(printer.Connections().size(), 1u);
    EXPECT_EQ(printer.Connections()[0], "<RC1,1>A<p><RC1,1>B<p>");
    // The count in the success notice is the number of pages sent, here 2.
    EXPECT_TRUE(Rec.Log.contains(QStringLiteral("Information: Klaar met printen van 2 kaart(en) en/of product(en).")));
}

// The cashier reads the number of tickets the printer was sent, on either road: a piece of blank
// characters (a line break after the last page end) is no ticket.
TEST_F(CommitOutputPrinting, TheCountIsTheTicketsSentOnEitherRoad)
{
    TFakeTcpPrinter printer;
    ASSERT_TRUE(printer.Start());
    // Present for the print-queue case; the network cases never touch it.
    TFakeLp lp;
    struct Case
    {
        const char* name;
        int type;
        QString tickets;
        int count;
    };
    // "A<p> \r\n <p>B<p>\n" splits into "A", " \r\n ", "B" and "\n". Only the two non-blank pieces
    // count and are sent, which gives 2.
    const Case cases[] = {
        {"network", 3, QStringLiteral("<RC1,1>A<p>\r\n"), 1},
        {"network, blanks between pages", 3, QStringLiteral("A<p> \r\n <p>B<p>\n"), 2},
        {"print queue", 4, QStringLiteral("<RC1,1>A<p>\r\n"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rec.Log.clear();
        // Forgets earlier connections so back() below is this case's job.
        printer.Clear();
        // The address is set for every case; type 4 still goes to the print queue, as the expected
        // job shows.
        TOutputPrinterSettings s = Settings(c.type, 0, QStringLiteral("127.0.0.1"));
        s.PrinterIpPort = QString::number(printer.Port());
        TCommitOutput out(nullptr, RealPrinting());
        Run(out, Answer(c.tickets, {}, {}, {}), s);
        EXPECT_TRUE(Rec.Log.contains(QStringLiteral("Information: Klaar met printen van %1 kaart(en) en/of product(en).").arg(c.count)))
            << Rec.Log.join(u'\n').toStdString();
        // Counts the "<p>" page ends in the bytes that reached the printer, so the notice's number
        // must match what was actually sent.
        if (c.type == 3) {
            ASSERT_TRUE(printer.WaitForClosed(1));
            const std::string sent = printer.Connections().back();
            std::size_t ends = 0;
            // Each search starts one past the last hit, so every occurrence is counted once.
            for (std::size_t at = sent.find("<p>"); at != std::string::npos; at = sent.find("<p>", at + 1))
                ++ends;
            EXPECT_EQ(ends, std::size_t(c.count)) << sent;
        } else {
            ASSERT_FALSE(lp.Jobs().empty());
            // The queue job holds only "<RC1,1>A<p>": the trailing "\r\n" piece is not sent as a
            // ticket.
            EXPECT_EQ(QByteArray::fromStdString(lp.Jobs().back().Content), Helpers::QueueJobBytes(QStringLiteral("<RC1,1>A<p>")));
        }
    }
}

// A network printer that stops taking the job mid-way: the cashier reads that the job was cut off and how
// much went out, not that the printer's address should be checked, and no success.
TEST_F(CommitOutputPrinting, ANetworkJobThatStopsMidWayIsReportedCutOff)
{
    TFakeTcpPrinter printer;
    // Slows the fake printer's reading so the large job below cannot go out in full.
    ReadSlowly(printer, 64 * 1024, std::chrono::milliseconds(0), 256 * 1024);
    ASSERT_TRUE(printer.Start());
    // The timeouts are global, so they are saved here and put back after the run; otherwise later
    // tests would use the 500 ms stall.
    const auto saved = Helpers::RawPrintTimeouts();
    Helpers::TRawPrintTimeouts quick = saved;
    // 500 ms without progress ends the job, which the message states as "0,5 seconden".
    quick.StallMs = 500;
    Helpers::SetRawPrintTimeouts(quick);
    QString tickets;
    // Each ticket is 256*1024-3 'x' plus the three-character "<p>", 262,144 characters in all. 32
    // of them make 8,388,608 bytes, the "8,0 MB" in the message.
    for (int i = 0; i < 32; ++i)
        tickets += QString(256 * 1024 - 3, u'x') + QStringLiteral("<p>");
    TOutputPrinterSettings s = Settings(3, 0, QStringLiteral("127.0.0.1"));
    s.PrinterIpPort = QString::number(printer.Port());
    TCommitOutput out(nullptr, RealPrinting());
    Run(out, Answer(tickets, {}, {}, B64("F")), s);
    // Restored before the checks so a failing expectation cannot leave the short stall in place.
    Helpers::SetRawPrintTimeouts(saved);
    const QString log = Rec.Log.join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("dialog 'Print fout.' bold=1 red=1 [De printer op 127.0.0.1:%1 nam 0,5 seconden lang "
                                            "niets meer aan; de printopdracht is afgebroken na ").arg(printer.Port())))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" van 8,0 MB. Hooguit "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" van de 32 kaart(en) is helemaal naar de printer gegaan"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Klaar"))) << log.toStdString();
    // A cut-off job must not be reported as an unreachable address, so the ip-address hint is
    // absent.
    EXPECT_FALSE(log.contains(QStringLiteral("ip adres"))) << log.toStdString();
    // The invoice still follows a cut-off ticket job and is the last thing logged.
    EXPECT_TRUE(log.endsWith(QStringLiteral("pdf 'Factuur transactienummer: 77' [F]"))) << "the invoice still follows";
}

TEST_F(CommitOutputPrinting, ReceiptGoesThroughThePrintQueueAndARefusedJobIsAPrintError)
{
    TFakeLp lp;
    TCommitOutput out(nullptr, RealPrinting());
    // Receipt printer type 0 sends the receipt to the print queue chosen by the name "Epson".
    Run(out, Answer({}, QStringLiteral("Bon 77"), {}, {}), Settings(0, 0));
    auto jobs = lp.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // The queue is chosen with "-d" and the system queue name, with exactly three arguments.
    ASSERT_EQ(jobs[0].Args.size(), 3u);
    EXPECT_EQ(jobs[0].Args[0], "-d");
    EXPECT_EQ(jobs[0].Args[1], "epson_tm");
    EXPECT_EQ(QByteArray::fromStdString(jobs[0].Content), Helpers::QueueJobBytes(QStringLiteral("Bon 77")));
    EXPECT_TRUE(Rec.Log.contains(QStringLiteral("Information: Klaar met printen van bon.")));

    Rec.Log.clear();
    // From here the fake queue refuses each job with exit code 1.
    lp.SetExitCode(1);
    Run(out, Answer(QStringLiteral("T"), QStringLiteral("Bon 78"), {}, B64("F")), Settings(4, 0));
    ASSERT_FALSE(Rec.Log.isEmpty());
    // A refused receipt ends in the print error dialog naming the system printer; since it is the
    // last line, nothing follows it.
    EXPECT_TRUE(Rec.Log.last().startsWith(QStringLiteral("dialog 'Print fout.' bold=1 red=1 [Afdrukken mislukt op printer Epson TM-T88")))
        << Rec.Log.join(u'\n').toStdString();
    EXPECT_FALSE(Rec.Log.join(u'\n').contains(QStringLiteral("Klaar")));
    // Two jobs in all: the first run's receipt and this run's refused receipt. The tickets were
    // not sent after the failure.
    EXPECT_EQ(lp.Jobs().size(), 2u);   // the tickets were not sent
}

TEST_F(CommitOutputPrinting, ABlankPrinterNameMatchesNoPrinter)
{
    TFakeLp lp;
    TOutputPrinterSettings s = Settings(0, 0);
    // With an empty name no system printer matches, and the error names an empty printer.
    s.PrinterHorecaName.clear();
    TCommitOutput out(nullptr, RealPrinting());
    Run(out, Answer({}, QStringLiteral("Bon"), {}, {}), s);
    EXPECT_EQ(Rec.Log, QStringList{QStringLiteral("dialog 'Print fout.' bold=1 red=1 [Printer not found: ]")});
    EXPECT_TRUE(lp.Jobs().empty());
}

// ---- memo file and book-back invoice

class MemoFile : public CommitOutput
{
protected:
    // Registers the fake back end's CA file once for the suite, so the HTTPS requests to it can be
    // verified.
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }
    void SetUp() override
    {
        CommitOutput::SetUp();
        ASSERT_TRUE(Backend.Start());
        Client.BaseURL = Backend.BaseUrl();
        Request.SetClient(&Client);
        Request.Resource = QStringLiteral("GetShowMemo");
        // Declares the showId header; ShowMemoFile fills it, and the test reads it back from the
        // request the fake received.
        Request.Params().AddHeader(QStringLiteral("showId"));
    }
    // Clears the log, fetches and waits up to 10 seconds. EXPECT rather than ASSERT lets it still
    // return the log when the wait fails.
    QString Fetch(TCommitOutput& out, int showId)
    {
        Rec.Log.clear();
        bool done = false;
        out.ShowMemoFile(&Request, showId, [&] { done = true; });
        EXPECT_TRUE(FakeWaitUntil([&] { return done; }, milliseconds(10000)));
        return Rec.Log.join(u'\n');
    }
    // Declared in this order so Request, which points at Client, is destroyed before Client.
    TFakeBackend Backend;
    TRESTClient Client;
    TZKRestRequest Request;
};

TEST_F(MemoFile, AllowedDocumentsAreSavedPrivatelyAndOpened)
{
    TCommitOutput out(nullptr, Rec.Hooks());
    Backend.On("GET", "/GetShowMemo", TFakeAnswer::Text("%PDF-eerste", 200, "application/pdf"));
    QString log = Fetch(out, 12);
    // The show id reaches the back end as the header text "12".
    EXPECT_EQ(Backend.LastRequest().Header("showId"), "12");
    ASSERT_TRUE(log.startsWith(QStringLiteral("open "))) << log.toStdString();
    // Drops the five characters of "open " to get the saved path.
    const QString file = log.mid(5);
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("zk-doc-extern-show.pdf"));
    // The folder holding the document gives neither group nor others read permission.
    EXPECT_EQ(QFileInfo(QFileInfo(file).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    // A second document replaces the first.
    Backend.On("GET", "/GetShowMemo", TFakeAnswer::Text("%PDF-tweede", 200, "application/pdf"));
    // A second fetch opens the same path, and the file holds the second document.
    EXPECT_EQ(Fetch(out, 12), log);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("%PDF-tweede"));

    // The extension follows the content type, with parameters such as charset ignored: text/plain
    // gives .txt and image/jpeg gives .jpg.
    Backend.On("GET", "/GetShowMemo", TFakeAnswer::Text("zaal open 19:30", 200, "text/plain; charset=utf-8"));
    EXPECT_TRUE(Fetch(out, 12).endsWith(QStringLiteral("/zk-doc-extern-show.txt")));
    Backend.On("GET", "/GetShowMemo", TFakeAnswer::Text("img", 200, "image/jpeg"));
    EXPECT_TRUE(Fetch(out, 12).endsWith(QStringLiteral("/zk-doc-extern-show.jpg")));
}

TEST_F(MemoFile, OtherAnswersAreReportedAndNothingIsOpened)
{
    TCommitOutput out(nullptr, Rec.Hooks());
    struct Case { const char* name; TFakeAnswer answer; QString log; };
    // A non-200 status gives the status, and an unlisted type such as text/html is named back. A
    // type containing a path is refused the same way. None of them opens a file.
    const Case cases[] = {
        {"not found", TFakeAnswer::Text("geen", 404, "application/pdf"),
         "Error: Het document van de voorstelling kon niet worden opgehaald (status 404)."},
        {"html", TFakeAnswer::Text("<script>", 200, "text/html"),
         "Error: Het document van de voorstelling heeft een soort dat niet geopend wordt: text/html"},
        {"a path in the type", TFakeAnswer::Text("x", 200, "application/../../x"),
         "Error: Het document van de voorstelling heeft een soort dat niet geopend wordt: application/../../x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Backend.On("GET", "/GetShowMemo", c.answer);
        EXPECT_EQ(Fetch(out, 3), c.log);
    }
    // A dropped connection gives the fetch error with a reason after the colon, so only the start
    // is compared.
    Backend.On("GET", "/GetShowMemo", TFakeAnswer::Dropped());
    EXPECT_TRUE(Fetch(out, 3).startsWith(QStringLiteral("Error: Het document van de voorstelling kon niet worden opgehaald: ")));
}

TEST_F(CommitOutput, BookbackInvoiceIsShownOnlyWhenOneCameBack)
{
    TCommitOutput out(nullptr, Rec.Hooks());
    // An empty invoice logs nothing.
    out.ShowBookbackInvoice({}, 501);
    EXPECT_TRUE(Rec.Log.isEmpty());
    out.ShowBookbackInvoice(B64("TERUG"), 501);
    EXPECT_EQ(Rec.Log, (QStringList{"Information: Start printen factuur/facturen.",
                                    "pdf 'Factuur transactienummer: 501' [TERUG]"}));
    Rec.Log.clear();
    // Text that is not valid Base64 gives the start notice and then an error instead of a PDF.
    out.ShowBookbackInvoice("!!", 501);
    EXPECT_EQ(Rec.Log, (QStringList{"Information: Start printen factuur/facturen.",
                                    "Error: De factuur kon niet worden geopend: het document is beschadigd."}));
}
