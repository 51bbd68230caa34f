// Raw printing: network jobs go out in one connection with their pages marked; queue jobs reach `lp`
// as an argument list with a framed, private job file, and a refused job is reported.
#include "core/uPrtRaw.h"
#include "tests/fakes/FakeBackend.h"
#include "tests/fakes/FakePrinterPace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Helpers;

namespace {

// Builds the exact bytes a queue job file is expected to hold: a fixed 7-byte lead-in, the text,
// then a fixed 5-byte tail. The explicit counts match the literals, so each string holds exactly
// those bytes.
std::string Framed(const std::string& text)
{
    return std::string("\x1b@\r\n\x1b!\x10", 7) + text + std::string("\x1b!\x01\r\n", 5);
}

// A system printer list for the case, restored afterwards.
class TPrinterListOverride
{
public:
    // The provider lambda captures the list by value, so the override keeps answering after the
    // caller's list is gone.
    explicit TPrinterListOverride(QList<TSystemPrinter> printers)
    {
        SetSystemPrinterProvider([printers] { return printers; });
    }
    // An empty provider puts back the default look-up. TheQueueListIsReadUntranslated makes the
    // same empty call to reach `lpstat`.
    ~TPrinterListOverride() { SetSystemPrinterProvider({}); }
};

} // namespace

TEST(RawPrint, NetworkJobGoesOutInOneConnectionWithItsPagesMarked)
{
    // One fake printer serves every case; `Clear` drops the connections recorded by the case
    // before.
    TFakeTcpPrinter printer;
    ASSERT_TRUE(printer.Start());
    const QString port = QString::number(printer.Port());

    // `sent` is the byte string expected on the wire and `pages` the count the call must report.
    struct Case { const char* name; QString text; std::string sent; int pages; };
    // Trace of the first case: the separator matches in any case, so the text splits into "TICKET
    // 1", "TICKET 2" and an empty piece. The empty piece is dropped and each kept page ends in a
    // lowercase "<p>", giving "TICKET 1<p>TICKET 2<p>" and 2 pages.
    const Case cases[] = {
        {"two pages, mixed case, trailing empty piece", "TICKET 1<p>TICKET 2<P>", "TICKET 1<p>TICKET 2<p>", 2},
        {"no separator", "ONE PAGE", "ONE PAGE<p>", 1},
        {"utf-8 text", QStringLiteral("Zaal \u20AC 5<p>"), "Zaal \xE2\x82\xAC 5<p>", 1},
        {"only separators", "<p><P>", "", 0},
        {"empty", "", "", 0},
        // A piece of only blank characters is no ticket: a line break after the last page end above all.
        {"line break after the last page", "<RC1,1>A<p>\r\n", "<RC1,1>A<p>", 1},
        {"blank piece between pages", "A<p> \t\r\n<P>B<p>\n", "A<p>B<p>", 2},
        {"only blank pieces", " <p>\r\n<p>", "", 0},
        {"a page's own blanks stay", "\r\nA <p>", "\r\nA <p>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        printer.Clear();
        // Starting at -1 makes a call that never writes the count fail even the zero-page cases.
        int count = -1;
        // Address and port carry surrounding spaces, so the call must trim both before connecting.
        SendBatchToIpAddressPrinter(c.text, count, QStringLiteral(" 127.0.0.1 "), QStringLiteral(" ") + port);
        EXPECT_EQ(count, c.pages);
        // With nothing to print, not even a connection may be opened.
        if (c.pages == 0) {
            EXPECT_TRUE(printer.Connections().empty());
            continue;
        }
        // Waiting for the one connection to close makes its recorded bytes complete before they
        // are compared.
        ASSERT_TRUE(printer.WaitForClosed(1));
        ASSERT_EQ(printer.Connections().size(), 1u);
        EXPECT_EQ(printer.Connections()[0], c.sent);
    }
}

TEST(RawPrint, NetworkFailuresRaise)
{
    TFakeTcpPrinter printer;
    ASSERT_TRUE(printer.Start());
    // Stopping right after starting leaves a port with no listener, so connecting to it is
    // refused.
    const QString closedPort = QString::number(printer.Port());
    printer.Stop();

    // A port that is no number and one above 65535 both raise.
    EXPECT_THROW(PrintToIpAddress("127.0.0.1", "negen", "X"), TRawPrintError);
    EXPECT_THROW(PrintToIpAddress("127.0.0.1", "70000", "X"), TRawPrintError);
    try {
        PrintToIpAddress("127.0.0.1", closedPort, "X");
        FAIL() << "a refused connection must raise";
    } catch (const TRawPrintError& e) {
        // The error names host and port together, so the failing printer can be told apart.
        EXPECT_TRUE(e.Text().contains("127.0.0.1:" + closedPort)) << e.Text().toStdString();
    }
}

TEST(RawPrint, QueueJobReachesLpAsArgumentListWithFramedPrivateFile)
{
    TFakeLp lp;
    // Titles differ from queue names: the look-up matches the title, but `lp` is given the queue
    // name.
    TPrinterListOverride printers({{"Kassa bonprinter", "bon_1"}, {"BOCA Lemur kassa 2", "boca_usb"},
                                   {"BOCA Lemur kantoor", "boca_office"}});

    // In these cases type 4 takes the BOCA path, which cleans pages and counts them, while type 2
    // passes the text through and reports 0 pages.
    struct Case { const char* name; QString printer; QString text; int type; std::string job; int pages; const char* queue; };
    const Case cases[] = {
        {"BOCA on USB: blank pages dropped, pages trimmed", "boca", " A <p>  <P>B\n<p>", 4, "A<p>B<p>", 2, "boca_usb"},
        {"BOCA on USB: a line break after the last page", "boca", "<RC1,1>A<p>\r\n", 4, "<RC1,1>A<p>", 1, "boca_usb"},
        {"receipt printer: text unchanged, no page count", "BONPRINTER", "Regel 1\r\n<p> x ", 2, "Regel 1\r\n<p> x ", 0, "bon_1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting the jobs before each case checks that each call adds exactly one.
        const std::size_t before = lp.Jobs().size();
        // Stale starting values prove the call clears `error` and writes `pages` itself.
        QString error = "stale";
        int pages = -1;
        EXPECT_TRUE(SendStringToPrinterInOne(c.printer, c.text, 1234, error, pages, c.type));
        EXPECT_EQ(error, QString());
        EXPECT_EQ(pages, c.pages);
        const auto jobs = lp.Jobs();
        ASSERT_EQ(jobs.size(), before + 1);
        const auto& job = jobs.back();
        // `lp` receives exactly three separate arguments: "-d", the queue name and the job file's
        // path.
        ASSERT_EQ(job.Args.size(), 3u);
        EXPECT_EQ(job.Args[0], "-d");
        EXPECT_EQ(job.Args[1], c.queue);
        EXPECT_EQ(job.Content, Framed(c.job));
        // The job file sat in the private folder and is gone once the queue took it.
        const QFileInfo file(QString::fromStdString(job.Args[2]));
        // The path must be absolute so `lp` finds the file whatever its working folder is.
        EXPECT_TRUE(file.isAbsolute());
        EXPECT_EQ(file.absolutePath(), QDir(PrintJobFolder()).absolutePath());
        EXPECT_FALSE(file.exists());
    }
    const auto jobs = lp.Jobs();
    ASSERT_EQ(jobs.size(), std::size(cases));
    // Two jobs never share a path, so one job's file cannot overwrite another's.
    EXPECT_NE(jobs[0].Args[2], jobs[1].Args[2]) << "every job gets its own file";
    // The job folder must grant neither group nor others read or write access.
    const QFileInfo folder(PrintJobFolder());
    EXPECT_EQ(folder.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
}

TEST(RawPrint, QueueReportsMissingPrinterEmptyJobAndRefusedJob)
{
    TFakeLp lp;
    TPrinterListOverride printers(QList<TSystemPrinter>{{"Kassa bonprinter", "bon_1"}});
    QString error;
    int pages = 0;

    // "boca" is in no title of this list, so the call fails and the message carries the name asked
    // for.
    EXPECT_FALSE(SendStringToPrinterInOne("boca", "A<p>", 1, error, pages, 4));
    EXPECT_EQ(error, "Printer not found: boca");
    // Empty text still returns true, but it sets an explanation and starts no `lp` job.
    EXPECT_TRUE(SendStringToPrinterInOne("bon", "", 1, error, pages, 2));
    EXPECT_EQ(error, "Nothing to print.");
    EXPECT_TRUE(lp.Jobs().empty());

    // When `lp` exits with 1, the call returns false and names the printer's title, yet the job
    // was handed to `lp` once.
    lp.SetExitCode(1);
    EXPECT_FALSE(SendStringToPrinterInOne("bon", "Bon", 1, error, pages, 2)) << "a refused job is no success";
    EXPECT_TRUE(error.contains("Kassa bonprinter")) << error.toStdString();
    EXPECT_EQ(lp.Jobs().size(), 1u);
}

TEST(RawPrint, FirstPrinterWhoseTitleContainsTheNameWins)
{
    TPrinterListOverride printers({{"Kassa bonprinter", "bon_1"}, {"Bonprinter keuken", "bon_2"}});
    TSystemPrinter found;
    // Matching ignores case and looks for the name inside the title. "BONPRINTER" is in both
    // titles, and the first in list order gives "bon_1".
    EXPECT_TRUE(FindPrinter("BONPRINTER", &found));
    EXPECT_EQ(found.QueueName, "bon_1");
    EXPECT_TRUE(PrinterExists("keuken"));
    EXPECT_FALSE(PrinterExists("boca"));
    // An empty or blank name matches nothing, although an empty substring would be found in every
    // title.
    EXPECT_FALSE(PrinterExists("")) << "an unset printer prints on nothing";
    EXPECT_FALSE(PrinterExists("  "));
    QString error;
    int pages = 0;
    EXPECT_FALSE(SendStringToPrinterInOne("", "Bon", 1, error, pages, 2));
    // The failure text keeps its "Printer not found: " form even with an empty name.
    EXPECT_EQ(error, "Printer not found: ");
}

TEST(RawPrint, LpstatListGivesQueueNamesAndTitles)
{
    // A "printer" line gives the queue name and the following Description line the title. The
    // Location line is ignored, and the second printer is listed though disabled.
    const QString output = QStringLiteral(
        "printer boca_usb is idle.  enabled since Mon 01 Jan 2024\n"
        "\tDescription: BOCA Lemur kassa 2\n"
        "\tLocation: balie\n"
        "printer bon_1 disabled since Tue 02 Jan 2024 -\n"
        "\tDescription: \n");
    const auto printers = ParseLpstatPrinters(output);
    ASSERT_EQ(printers.size(), 2);
    EXPECT_EQ(printers[0].Title, "BOCA Lemur kassa 2");
    EXPECT_EQ(printers[0].QueueName, "boca_usb");
    // With an empty description, the queue name serves as the title.
    EXPECT_EQ(printers[1].Title, "bon_1");
    EXPECT_EQ(printers[1].QueueName, "bon_1");
}

namespace {

// A printer that takes the connection (the system completes it) but never reads a byte.
class TDeafPrinter
{
public:
    // Listens on loopback but never accepts or reads, so a sender's writes soon fill the buffers
    // and stall.
    TDeafPrinter()
    {
        fSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so the system picks a free one at `bind`.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A small receive buffer, set before `listen`, is passed on to connections on this socket,
        // so the kernel stops taking data early.
        int small = 4096;
        ::setsockopt(fSocket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ::bind(fSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fSocket, 4);
        // `getsockname` reads back the port the system chose.
        socklen_t len = sizeof a;
        ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&a), &len);
        fPort = ntohs(a.sin_port);
    }
    // Closing the listening socket also drops any connection still waiting in its backlog.
    ~TDeafPrinter() { ::close(fSocket); }
    QString Port() const { return QString::number(fPort); }

private:
    int fSocket = -1;
    int fPort = 0;
};

} // namespace

TEST(RawPrint, APrinterThatNeverReadsFreezesNothingAndFailsAfterItsTimeOut)
{
    TDeafPrinter deaf;
    // The stall limit drops to 1.5 s for this case. The saved values are restored right after the
    // wait, before the checks run.
    const auto saved = RawPrintTimeouts();
    TRawPrintTimeouts shorter = saved;
    shorter.StallMs = 1500;
    SetRawPrintTimeouts(shorter);
    std::optional<TRawPrintResult> result;
    QElapsedTimer clock;
    clock.start();
    // 8 Mi characters far exceed what the small buffers hold, so the send stalls early.
    SendBatchToIpAddressPrinterAsync(QString(8 * 1024 * 1024, u'x'), "127.0.0.1", deaf.Port(),
                                     [&](const TRawPrintResult& r) {
                                         // The outcome must be delivered on the main thread.
                                         EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                                         result = r;
                                     });
    qint64 timerFiredAt = -1;
    // This timer tests that the event loop keeps running during the job: it must fire between 190
    // and 600 ms after the start.
    QTimer::singleShot(200, [&] { timerFiredAt = clock.elapsed(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
    SetRawPrintTimeouts(saved);
    EXPECT_GE(timerFiredAt, 190);
    EXPECT_LT(timerFiredAt, 600) << "the window kept turning while the job waited";
    EXPECT_FALSE(result->Ok);
    EXPECT_FALSE(result->ErrorText.isEmpty());
    // The failure may come no sooner than 1400 ms, close to the 1500 ms limit, so the job did not
    // give up early.
    EXPECT_GE(clock.elapsed(), 1400);
}

// The wait on a network printer is on progress, not on the whole job: a printer slower than the network
// that keeps reading gets every ticket, however long that takes; one that stops reading mid-job is
// given up on, and the job is reported cut off with how much of it went out. The printers here read
// far slower than the deadline would allow for the whole job.
TEST(RawPrint, ASlowPrinterGetsTheWholeJobAndOneThatStopsReadingIsReportedCutOff)
{
    constexpr int kTickets = 64;
    // 256×1024−3 characters plus the 3-character "<p>" make 262144 bytes a ticket, and 64 tickets
    // make 16 MiB.
    const QString ticket = QString(256 * 1024 - 3, u'x');   // with its "<p>": 256 KiB a ticket, 16 MiB a job
    QString job;
    for (int i = 0; i < kTickets; ++i)
        job += ticket + QStringLiteral("<p>");
    // All characters are ASCII, so the character count equals the byte count on the wire.
    const std::size_t total = std::size_t(job.size());

    struct Case
    {
        const char* name;
        std::size_t stopAfter;   // 0: reads on until the end
        bool whole;
    };
    const Case cases[] = {
        {"slow but steady: 512 KiB every 100 ms", 0, true},
        {"stops reading after 1 MiB", 1024 * 1024, false},
    };
    const auto saved = RawPrintTimeouts();
    TRawPrintTimeouts timeouts = saved;
    // A 2 s stall limit is shorter than the steady case's whole transfer: 32 chunks of 512 KiB,
    // 100 ms apart, take over 3 s.
    timeouts.StallMs = 2000;
    SetRawPrintTimeouts(timeouts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeTcpPrinter printer;
        // The printer reads 512 KiB every 100 ms; with `stopAfter` at 1 MiB, it stops after two
        // chunks and keeps the connection open.
        ReadSlowly(printer, 512 * 1024, std::chrono::milliseconds(100), c.stopAfter);
        ASSERT_TRUE(printer.Start());
        std::optional<TRawPrintResult> result;
        QElapsedTimer clock;
        clock.start();
        SendBatchToIpAddressPrinterAsync(job, "127.0.0.1", QString::number(printer.Port()),
                                         [&](const TRawPrintResult& r) { result = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
        if (c.whole) {
            EXPECT_TRUE(result->Ok) << result->ErrorText.toStdString();
            EXPECT_FALSE(result->CutOff);
            EXPECT_EQ(result->PageCount, kTickets);
            // A job longer than `StallMs` that still succeeds shows the limit applies to each
            // pause, not to the job.
            EXPECT_GT(clock.elapsed(), timeouts.StallMs) << "the job took longer than the deadline";
            ASSERT_TRUE(printer.WaitForClosed(1, std::chrono::milliseconds(60000)));
            ASSERT_EQ(printer.Connections().size(), 1u);
            EXPECT_EQ(printer.Connections()[0].size(), total);
            EXPECT_EQ(QString::fromStdString(printer.Connections()[0]), job);
            continue;
        }
        EXPECT_FALSE(result->Ok);
        EXPECT_TRUE(result->CutOff);
        const QString text = result->ErrorText;
        // "2 seconden" follows from `StallMs` at 2000, and the message must also say how much went
        // out.
        EXPECT_TRUE(text.startsWith(QStringLiteral("De printer op 127.0.0.1:%1 nam 2 seconden lang niets meer aan; "
                                                   "de printopdracht is afgebroken na ").arg(printer.Port())))
            << text.toStdString();
        // The 16 MiB total is written as "16,0 MB" with a decimal comma.
        EXPECT_TRUE(text.contains(QStringLiteral(" van 16,0 MB."))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(" van de 64 kaart(en) is helemaal naar de printer gegaan")))
            << text.toStdString();
        // The printer got fewer bytes than the job held.
        EXPECT_LT(printer.Connections()[0].size(), total);
    }
    SetRawPrintTimeouts(saved);
}

TEST(RawPrint, JobsToOnePrinterGoOutOneAtATimeInOrder)
{
    TFakeTcpPrinter printer;
    ASSERT_TRUE(printer.Start());
    const QString port = QString::number(printer.Port());
    std::vector<int> done;
    // Four jobs to one port are queued at once; each callback captures its own `i`.
    for (int i = 0; i < 4; ++i)
        SendBatchToIpAddressPrinterAsync(QStringLiteral("JOB %1").arg(i), "127.0.0.1", port, [&done, i](const TRawPrintResult& r) {
            EXPECT_TRUE(r.Ok) << r.ErrorText.toStdString();
            EXPECT_EQ(r.PageCount, 1);
            done.push_back(i);
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 4; }, 10000));
    // Callbacks in submission order, together with connections in the same order, show the jobs
    // went out one after another.
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3}));
    ASSERT_TRUE(printer.WaitForClosed(4));
    EXPECT_EQ(printer.Connections(), (std::vector<std::string>{"JOB 0<p>", "JOB 1<p>", "JOB 2<p>", "JOB 3<p>"}));

    // A queue job the same way: the printer look-up and `lp` run off the main thread.
    TFakeLp lp;
    TPrinterListOverride printers(QList<TSystemPrinter>{{"Kassa bonprinter", "bon_1"}});
    std::optional<TRawPrintResult> bon, boca;
    // "bon" matches and prints; "boca" matches no title, so it reports `PrinterFound` false and
    // never reaches `lp`.
    SendStringToPrinterInOneAsync("bon", "Bon 1", 1, 2, [&](const TRawPrintResult& r) { bon = r; });
    SendStringToPrinterInOneAsync("boca", "A<p>", 2, 4, [&](const TRawPrintResult& r) { boca = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return bon && boca; }, 10000));
    EXPECT_TRUE(bon->Ok) << bon->ErrorText.toStdString();
    EXPECT_FALSE(boca->Ok);
    EXPECT_FALSE(boca->PrinterFound);
    EXPECT_EQ(lp.Jobs().size(), 1u);
}

TEST(RawPrint, TwoPrintersPrintingAtOnceKeepEveryJobWholeAndInOrder)
{
    // Tickets and receipts at once, on two queue printers and a network printer, round after round;
    // the first jobs of the process meet at the job folder.
    TFakeLp lp;
    TPrinterListOverride printers(QList<TSystemPrinter>{{"Boca tickets", "boca_usb"}, {"Kassa bonprinter", "bon_1"}});
    TFakeTcpPrinter network;
    ASSERT_TRUE(network.Start());
    const QString port = QString::number(network.Port());
    constexpr int kRounds = 12;
    std::vector<QString> doneTickets, doneReceipts, doneNetwork;
    for (int i = 0; i < kRounds; ++i) {
        const QString ticket = QStringLiteral("TICKET %1").arg(i);
        // Each receipt has 2000 copies of a letter picked by the round, so receipts can be told
        // apart by content.
        const QString receipt = QStringLiteral("BON %1 ").arg(i) + QString(2000, QLatin1Char('a' + i % 26));
        SendStringToPrinterInOneAsync("boca", ticket + QStringLiteral("<p>"), i, 4, [&doneTickets, ticket](const TRawPrintResult& r) {
            EXPECT_TRUE(r.Ok) << r.ErrorText.toStdString();
            doneTickets.push_back(ticket);
        });
        SendStringToPrinterInOneAsync("bonprinter", receipt, i, 2, [&doneReceipts, receipt](const TRawPrintResult& r) {
            EXPECT_TRUE(r.Ok) << r.ErrorText.toStdString();
            doneReceipts.push_back(receipt);
        });
        SendBatchToIpAddressPrinterAsync(ticket, "127.0.0.1", port, [&doneNetwork, ticket](const TRawPrintResult& r) {
            EXPECT_TRUE(r.Ok) << r.ErrorText.toStdString();
            doneNetwork.push_back(ticket);
        });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return doneTickets.size() == kRounds && doneReceipts.size() == kRounds && doneNetwork.size() == kRounds;
    }, 60000));
    ASSERT_TRUE(network.WaitForClosed(kRounds));

    std::vector<std::string> tickets, receipts;
    for (const auto& job : lp.Jobs()) {
        ASSERT_EQ(job.Args.size(), 3u);
        (job.Args[1] == "boca_usb" ? tickets : receipts).push_back(job.Content);
    }
    ASSERT_EQ(tickets.size(), std::size_t(kRounds));
    ASSERT_EQ(receipts.size(), std::size_t(kRounds));
    const auto connections = network.Connections();
    ASSERT_EQ(connections.size(), std::size_t(kRounds));
    for (int i = 0; i < kRounds; ++i) {
        SCOPED_TRACE(i);
        // The i-th job on each queue must be the i-th round's, so order holds on each printer
        // while they print at once.
        EXPECT_EQ(tickets[i], Framed(QStringLiteral("TICKET %1<p>").arg(i).toStdString()));
        // Tying the callback order to the `lp` order shows each outcome was reported in the order
        // its job ran.
        EXPECT_EQ(receipts[i], Framed(doneReceipts[i].toStdString()));
        EXPECT_EQ(doneReceipts[i], QStringLiteral("BON %1 ").arg(i) + QString(2000, QLatin1Char('a' + i % 26)));
        EXPECT_EQ(connections[i], QStringLiteral("TICKET %1<p>").arg(i).toStdString());
        EXPECT_EQ(doneTickets[i], QStringLiteral("TICKET %1").arg(i));
    }
}

TEST(RawPrint, TheQueueListIsReadUntranslated)
{
    // An lpstat that speaks English only under LC_ALL=C, as a translated system does.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile script(bin.filePath("lpstat"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script prints the English form only when LC_ALL is "C" and a translated form otherwise,
    // so only an untranslated read can find the queue.
    script.write("#!/bin/sh\n"
                 "if [ \"$LC_ALL\" = C ]; then\n"
                 "  printf 'printer bon_1 is idle.  enabled since Mon 01 Jan 2024\\n\\tDescription: Kassa bonprinter\\n'\n"
                 "else\n"
                 "  printf 'Drucker bon_1 ist untaetig.\\n\\tBeschreibung: Kassa bonprinter\\n'\n"
                 "fi\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    const QByteArray lcAll = qgetenv("LC_ALL");
    // Putting the script's folder first on PATH makes it the `lpstat` found, and LC_ALL is set to
    // a translated locale.
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
    qputenv("LC_ALL", "de_DE.UTF-8");
    // Clearing the provider makes `FindPrinter` run `lpstat` instead of a fixed list.
    SetSystemPrinterProvider({});
    TSystemPrinter found;
    const bool exists = FindPrinter("bonprinter", &found);
    // The environment is restored before the checks. LC_ALL is unset again if `qgetenv` showed it
    // was unset (a null array), not set to empty.
    qputenv("PATH", path);
    if (lcAll.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", lcAll);
    // The queue is found only if the look-up ran `lpstat` with LC_ALL set to C.
    EXPECT_TRUE(exists);
    EXPECT_EQ(found.QueueName, "bon_1");
}

namespace {

// Runs in the death test's own process, where the network module has not been loaded yet. A network
// job waits in the pool behind a blocker until the application is being destroyed; it must still find
// the module from what was noted on the main thread, print, and hand nothing to the application that
// is going. Exits 0 when all holds.
[[noreturn]] void AJobEndingDuringShutdown()
{
    // A failure prints its reason, flushes, and ends the process at once with code 1, running no
    // destructors.
    const auto fail = [](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    };
    // The message handler must be a capture-less lambda to convert to a function pointer, so the
    // counter it updates is static.
    static std::atomic<int> appWarnings{0};
    // Counts any Qt message that mentions the application object, the sign of a worker touching
    // it.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QStringLiteral("QApplication object")) || text.contains(QStringLiteral("QCoreApplication")))
            ++appWarnings;
    });
    TFakeTcpPrinter printer;
    if (!printer.Start())
        fail("no fake printer");

    // With one pool thread held by the blocker, the network job sits queued until the blocker
    // returns.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    std::atomic<bool> release{false};
    // The blocker polls every 5 ms until `release` is set.
    QThreadPool::globalInstance()->start([&release] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    bool handedBack = false;
    SendBatchToIpAddressPrinterAsync(QStringLiteral("LAATSTE BON"), "127.0.0.1", QString::number(printer.Port()),
                                     [&handedBack](const TRawPrintResult&) { handedBack = true; });
    // The blocker lets go while the application's destructor waits for the pool.
    std::thread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        release = true;
    });
    // Calling the destructor directly starts the application's shutdown here without freeing its
    // storage. The releaser frees the blocker 300 ms later, so the job runs during that shutdown.
    QCoreApplication::instance()->~QCoreApplication();
    releaser.join();

    // One closed connection is awaited for up to 5 s; its bytes must be the job with its page
    // mark.
    if (!printer.WaitForClosed(1, std::chrono::milliseconds(5000)))
        fail("the job never reached the printer");
    if (printer.Connections().front() != "LAATSTE BON<p>")
        fail("the printer got: " + printer.Connections().front());
    // The callback must never run once the application is being destroyed.
    if (handedBack)
        fail("the outcome was handed to an application that was gone");
    if (appWarnings != 0)
        fail("a worker read the application object after it was gone");
    std::fflush(nullptr);
    // Everything is flushed and the process ends with code 0 at once, so nothing else runs after
    // the application is gone.
    std::_Exit(0);
}

} // namespace

TEST(RawPrintDeathTest, AJobEndingWhileTheProgramClosesNeverReadsTheApplication)
{
    // The "threadsafe" style runs the test program anew for the child, so it starts with the
    // network module not yet loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any output; only exit code 0 counts, and a failure's reason
    // appears on stderr.
    EXPECT_EXIT(AJobEndingDuringShutdown(), ::testing::ExitedWithCode(0), "");
}
