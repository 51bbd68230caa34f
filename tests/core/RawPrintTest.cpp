// Raw printing: network jobs go out in one connection with their pages marked; queue jobs reach `lp`
// as an argument list with a framed, private job file, and a refused job is reported.
#include "core/uPrtRaw.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Helpers;

namespace {

std::string Framed(const std::string& text)
{
    return std::string("\x1b@\r\n\x1b!\x10", 7) + text + std::string("\x1b!\x01\r\n", 5);
}

// A system printer list for the case, restored afterwards.
class TPrinterListOverride
{
public:
    explicit TPrinterListOverride(QList<TSystemPrinter> printers)
    {
        SetSystemPrinterProvider([printers] { return printers; });
    }
    ~TPrinterListOverride() { SetSystemPrinterProvider({}); }
};

} // namespace

TEST(RawPrint, NetworkJobGoesOutInOneConnectionWithItsPagesMarked)
{
    TFakeTcpPrinter printer;
    ASSERT_TRUE(printer.Start());
    const QString port = QString::number(printer.Port());

    struct Case { const char* name; QString text; std::string sent; int pages; };
    const Case cases[] = {
        {"two pages, mixed case, trailing empty piece", "TICKET 1<p>TICKET 2<P>", "TICKET 1<p>TICKET 2<p>", 2},
        {"no separator", "ONE PAGE", "ONE PAGE<p>", 1},
        {"utf-8 text", QStringLiteral("Zaal \u20AC 5<p>"), "Zaal \xE2\x82\xAC 5<p>", 1},
        {"only separators", "<p><P>", "", 0},
        {"empty", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        printer.Clear();
        int count = -1;
        SendBatchToIpAddressPrinter(c.text, count, QStringLiteral(" 127.0.0.1 "), QStringLiteral(" ") + port);
        EXPECT_EQ(count, c.pages);
        if (c.pages == 0) {
            EXPECT_TRUE(printer.Connections().empty());
            continue;
        }
        ASSERT_TRUE(printer.WaitForClosed(1));
        ASSERT_EQ(printer.Connections().size(), 1u);
        EXPECT_EQ(printer.Connections()[0], c.sent);
    }
}

TEST(RawPrint, NetworkFailuresRaise)
{
    TFakeTcpPrinter printer;
    ASSERT_TRUE(printer.Start());
    const QString closedPort = QString::number(printer.Port());
    printer.Stop();

    EXPECT_THROW(PrintToIpAddress("127.0.0.1", "negen", "X"), TRawPrintError);
    EXPECT_THROW(PrintToIpAddress("127.0.0.1", "70000", "X"), TRawPrintError);
    try {
        PrintToIpAddress("127.0.0.1", closedPort, "X");
        FAIL() << "a refused connection must raise";
    } catch (const TRawPrintError& e) {
        EXPECT_TRUE(e.Text().contains("127.0.0.1:" + closedPort)) << e.Text().toStdString();
    }
}

TEST(RawPrint, QueueJobReachesLpAsArgumentListWithFramedPrivateFile)
{
    TFakeLp lp;
    TPrinterListOverride printers({{"Kassa bonprinter", "bon_1"}, {"BOCA Lemur kassa 2", "boca_usb"},
                                   {"BOCA Lemur kantoor", "boca_office"}});

    struct Case { const char* name; QString printer; QString text; int type; std::string job; int pages; const char* queue; };
    const Case cases[] = {
        {"BOCA on USB: blank pages dropped, pages trimmed", "boca", " A <p>  <P>B\n<p>", 4, "A<p>B<p>", 2, "boca_usb"},
        {"receipt printer: text unchanged, no page count", "BONPRINTER", "Regel 1\r\n<p> x ", 2, "Regel 1\r\n<p> x ", 0, "bon_1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = lp.Jobs().size();
        QString error = "stale";
        int pages = -1;
        EXPECT_TRUE(SendStringToPrinterInOne(c.printer, c.text, 1234, error, pages, c.type));
        EXPECT_EQ(error, QString());
        EXPECT_EQ(pages, c.pages);
        const auto jobs = lp.Jobs();
        ASSERT_EQ(jobs.size(), before + 1);
        const auto& job = jobs.back();
        ASSERT_EQ(job.Args.size(), 3u);
        EXPECT_EQ(job.Args[0], "-d");
        EXPECT_EQ(job.Args[1], c.queue);
        EXPECT_EQ(job.Content, Framed(c.job));
        // The job file sat in the private folder and is gone once the queue took it.
        const QFileInfo file(QString::fromStdString(job.Args[2]));
        EXPECT_TRUE(file.isAbsolute());
        EXPECT_EQ(file.absolutePath(), QDir(PrintJobFolder()).absolutePath());
        EXPECT_FALSE(file.exists());
    }
    const auto jobs = lp.Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_NE(jobs[0].Args[2], jobs[1].Args[2]) << "every job gets its own file";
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

    EXPECT_FALSE(SendStringToPrinterInOne("boca", "A<p>", 1, error, pages, 4));
    EXPECT_EQ(error, "Printer not found: boca");
    EXPECT_TRUE(SendStringToPrinterInOne("bon", "", 1, error, pages, 2));
    EXPECT_EQ(error, "Nothing to print.");
    EXPECT_TRUE(lp.Jobs().empty());

    lp.SetExitCode(1);
    EXPECT_FALSE(SendStringToPrinterInOne("bon", "Bon", 1, error, pages, 2)) << "a refused job is no success";
    EXPECT_TRUE(error.contains("Kassa bonprinter")) << error.toStdString();
    EXPECT_EQ(lp.Jobs().size(), 1u);
}

TEST(RawPrint, FirstPrinterWhoseTitleContainsTheNameWins)
{
    TPrinterListOverride printers({{"Kassa bonprinter", "bon_1"}, {"Bonprinter keuken", "bon_2"}});
    TSystemPrinter found;
    EXPECT_TRUE(FindPrinter("BONPRINTER", &found));
    EXPECT_EQ(found.QueueName, "bon_1");
    EXPECT_TRUE(PrinterExists("keuken"));
    EXPECT_FALSE(PrinterExists("boca"));
}

TEST(RawPrint, LpstatListGivesQueueNamesAndTitles)
{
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
    EXPECT_EQ(printers[1].Title, "bon_1");
    EXPECT_EQ(printers[1].QueueName, "bon_1");
}
