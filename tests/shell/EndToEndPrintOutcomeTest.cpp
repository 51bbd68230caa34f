// Through the window against the demo venue: what the cashier reads after a print that did not come out
// whole. The payment terminal answers the tickets' print with "out of paper": the receipt it printed is
// reported printed, the tickets are not, and the pop-up names what the terminal said. A network ticket
// printer that stops taking a long job mid-way: the cashier reads that the job was cut off and how much
// of it went out, not that the printer's address should be checked. The runs go at each size of the
// window; pictures in both themes go to the build folder.
#include "tests/shell/TerminalUrls.h"
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/AppConfig.h"
#include "core/uDmHelper.h"
#include "core/uPrtRaw.h"
#include "orders/terminal/uAdyenTerminalPayment.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "tests/fakes/FakePrinterPace.h"
#include "tests/fakes/FakeTerminal.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <atomic>
#include <memory>

namespace {

// Lines in the terminal's print format, one element per text line.
QString TerminalLines(const QStringList& texts)
{
    QStringList lines;
    for (const QString& text : texts)
        lines << QString::fromUtf8(QJsonDocument(QJsonObject{{"EndOfLineFlag", true}, {"Text", text}}).toJson(QJsonDocument::Compact));
    return lines.join(u',');
}

// The demo's tickets for the terminal: each ticket's texts as lines, its code (the third text, after the
// title and the performance) between "{!" and "!}", and "{||}" between the tickets.
QString TerminalTickets(const QString& printerTickets)
{
    static const QRegularExpression command(QStringLiteral("<[^>]*>"));
    QStringList tickets;
    for (const QString& ticket : Helpers::TicketPages(printerTickets)) {
        QStringList texts = ticket.split(command, Qt::SkipEmptyParts);
        if (texts.size() > 2)
            texts[2] = QStringLiteral("{!") + texts[2] + QStringLiteral("!}");
        tickets << TerminalLines(texts);
    }
    return tickets.join(QStringLiteral("{||}"));
}

class EndToEndPrintOutcome : public TEndToEndFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override { InstallAllButLogin(f); }
    void BeforeSession() override
    {
        ASSERT_TRUE(Terminal.Start());
        PointTerminalUrlsAt(Terminal);
        // A ticket printer that takes the first 256 KiB of a job and then nothing more.
        ReadSlowly(Printer, 64 * 1024, std::chrono::milliseconds(0), 256 * 1024);
        ASSERT_TRUE(Printer.Start());
        fTimeouts = Helpers::RawPrintTimeouts();
        Helpers::TRawPrintTimeouts quick = fTimeouts;
        quick.StallMs = 1000;
        Helpers::SetRawPrintTimeouts(quick);
        // The foyer's terminal prints the receipts.
        SaveSettingsWithoutPrinter([](MemTable& s) {
            s.FieldByName(QStringLiteral("ExternalPinUID")).SetAsString(QStringLiteral("V400c-100000002"));
            s.FieldByName(QStringLiteral("PrinterHorecaTypeId")).SetAsInteger(6);
        });
        ShowAtStartSize();
    }
    void TearDown() override
    {
        if (HasFailure())
            E2eShot(QStringLiteral("EndToEndPrintOutcome-failure"), w);
        TSaleFixture::TearDown();
        Helpers::SetRawPrintTimeouts(fTimeouts);
        Terminal.Stop();
        Printer.Stop();
        ForgetTerminalUrls();
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }

    void TicketPrinter(int type)
    {
        MemTable& s = dmHelper->TableSettings;
        s.Edit();
        s.FieldByName(QStringLiteral("PrinterTicketTypeId")).SetAsInteger(type);
        s.FieldByName(QStringLiteral("PrinterIpAddress")).SetAsString(QStringLiteral("127.0.0.1"));
        s.FieldByName(QStringLiteral("PrinterIpPort")).SetAsString(QString::number(Printer.Port()));
        s.Post();
        dmHelper->SaveSettings();
        // As the printer settings tell the window when they close.
        TMsg::Send(TUpdatePrintSetting{});
    }

    // One ticket sold, paid in cash and committed with "Print" on.
    ::testing::AssertionResult SellOneTicket()
    {
        if (!HasRow(dmMain->TableTicketTypes) && !ChooseGruffalo())
            return ::testing::AssertionFailure() << "no ticket types";
        if (auto r = Step("the ticket types show", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); }); !r)
            return r;
        const int adds = CountRequests("/AddOrderItem");
        QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes, Qt::LeftButton);
        if (auto r = Step("a ticket is added", [&] { return AddsEnded(adds + 1); }); !r)
            return r;
        if (!w->cbPrint->isChecked())
            QTest::mouseClick(w->cbPrint, Qt::LeftButton);
        if (!w->cbPrint->isChecked())
            return ::testing::AssertionFailure() << "\"Print\" is not on";
        const int commits = CountRequests("/CommitOrder");
        QTest::mouseClick(w->btnPayment1, Qt::LeftButton);   // Contant
        QTest::mouseClick(w->btnCommitOrder, Qt::LeftButton);
        return Step("the sale is committed", [&] { return CountRequests("/CommitOrder") == commits + 1 && Idle(); });
    }

    void AtSize(const QSize size)
    {
        w->resize(size);
        QCoreApplication::processEvents();
        QTest::qWait(100);
    }
    void Shots(const QString& area)
    {
        const QString tag = QStringLiteral("-%1x%2").arg(w->width()).arg(w->height());
        for (const QString& file : E2eShotsInBothThemes(area + tag, w))
            EXPECT_GT(QFileInfo(file).size(), 0) << file.toStdString();
    }
    // The pop-up whose text starts so, or none.
    TSimpleTextDialog* MessageStartingWith(const QString& start) const
    {
        for (TSimpleTextDialog* d : Messages())
            if (d->MemoText->toPlainText().startsWith(start))
                return d;
        return nullptr;
    }

    TFakeTerminal Terminal;
    TFakeTcpPrinter Printer;

private:
    Helpers::TRawPrintTimeouts fTimeouts;
};

} // namespace

TEST_F(EndToEndPrintOutcome, APrintThatFailedOrWasCutOffIsNeverReportedPrinted)
{
    // What the back end prints for the sale. A desk that prints on its terminal gets the demo's tickets
    // and receipt in the terminal's print lines; the network printer gets the demo's ticket data and a
    // long job after it: 32 tickets of 256 KiB.
    enum class TPrintData { Terminal, LongJob };
    auto printData = std::make_shared<std::atomic<TPrintData>>(TPrintData::Terminal);
    const TFakeHandler demoCommit = backend.RouteFor("POST", "/CommitOrder");
    backend.On("POST", "/CommitOrder", [demoCommit, printData](const TFakeRequest& r) {
        TFakeAnswer a = demoCommit(r);
        QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(a.Body)).object();
        const QString tickets = answer["ClientPrintLineA"].toString();
        if (*printData == TPrintData::Terminal) {
            answer["ClientPrintLineA"] = TerminalTickets(tickets);
            answer["ClientPrintLineB"] = TerminalLines(answer["ClientPrintLineB"].toString().split(u'\n', Qt::SkipEmptyParts));
        } else {
            QString job = tickets;
            for (int i = 0; i < 32; ++i)
                job += QStringLiteral("<RC10,10><F3>") + QString(256 * 1024 - 16, u'x') + QStringLiteral("<p>");
            answer["ClientPrintLineA"] = job;
        }
        a.Body = QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
        return a;
    });

    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        AtSize(size);

        // ---- the tickets on the terminal, which has run out of paper after the receipt
        TicketPrinter(7);
        *printData = TPrintData::Terminal;
        Terminal.ClearRequests();
        Terminal.Enqueue(TFakeTerminalAnswer::Printed());   // the receipt
        Terminal.Enqueue(TFakeTerminalAnswer::PrintReply("Failure", "UnavailableDevice", "message=Printer%20out%20of%20paper"));
        ASSERT_TRUE(SellOneTicket());
        TSimpleTextDialog* failed = nullptr;
        ASSERT_TRUE(Step("the cashier reads that the tickets were not printed", [&] {
            return (failed = MessageStartingWith(QStringLiteral("Er was een probleem met het printen van de tickets"))) != nullptr
                   && Terminal.RequestCount() == 3 && !TAdyenPrintQueue::RoutineRunning();
        }));
        EXPECT_EQ(failed->MemoText->toPlainText(),
                  QStringLiteral("Er was een probleem met het printen van de tickets.\n\nDe pinterminal meldt: Failure, "
                                 "UnavailableDevice, Printer out of paper\nBevestigd geprint: 0 van 1 ticket(s)"));
        EXPECT_TRUE(failed->ErrorFrame());
        const QString notes = NoteTexts().join(u'|');
        EXPECT_TRUE(notes.contains(QStringLiteral("Klaar met printen van bon"))) << notes.toStdString();
        EXPECT_FALSE(notes.contains(QStringLiteral("Klaar met printen van tickets"))) << notes.toStdString();
        Shots(QStringLiteral("print-terminal-out-of-paper"));
        CloseMessages();
        ASSERT_TRUE(Step("the pop-up closes", [&] { return Messages().isEmpty(); }));

        // ---- a long job to the network printer, which stops taking it after its first part
        TicketPrinter(3);
        *printData = TPrintData::LongJob;
        const std::size_t connections = Printer.Connections().size();
        ASSERT_TRUE(SellOneTicket());
        TSimpleTextDialog* cut = nullptr;
        ASSERT_TRUE(Step("the cashier reads that the job was cut off", [&] {
            return (cut = MessageStartingWith(QStringLiteral("De printer op 127.0.0.1:"))) != nullptr;
        }, 30000));
        const QString text = cut->MemoText->toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("nam 1 seconden lang niets meer aan; de printopdracht is afgebroken na ")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(" van 8,0 MB. Hooguit "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(" van de 33 kaart(en) is helemaal naar de printer gegaan"))) << text.toStdString();
        EXPECT_TRUE(cut->ErrorFrame());
        EXPECT_EQ(Printer.Connections().size(), connections + 1);
        for (const QString& note : NoteTexts())
            EXPECT_FALSE(note.startsWith(QStringLiteral("Klaar met printen van")) && note.contains(QStringLiteral("kaart(en)")))
                << note.toStdString();
        EXPECT_EQ(MessageStartingWith(QStringLiteral("Een fout heeft plaatsgevonden.")), nullptr) << "the address was right";
        Shots(QStringLiteral("print-network-cut-off"));
        CloseMessages();
        ASSERT_TRUE(Step("the pop-up closes", [&] { return Messages().isEmpty() && Idle(); }));
    }
}
