// What the main window does with a commit's output, a book back's answer and a show's memo file: it
// hands them to its output router with the commit answer, the workstation's printers and the request
// the data module holds.
#include "tests/shell/MainWindowFixture.h"

#include "shell/uCommitOutput.h"

#include <QFileInfo>
#include <QTest>

namespace {

using MainWindowOutput = TMainWindowFixture;

// Records every output hook call as one line of text, in call order, so a test can check what the
// router printed, showed, announced or opened by comparing strings instead of using real printers,
// viewers or dialogs.
struct TOutputLog
{
    QStringList Lines;

    TCommitOutputHooks Hooks()
    {
        TCommitOutputHooks h;
        // The payload is logged as UTF-8 text with the printer name, type and order number. The
        // completion is queued on the application's event loop instead of being called inline, so
        // the router sees a print that finishes later. A test must therefore spin the loop, as
        // FakeWaitUntil does, before its callback fires.
        h.PrintRaw = [this](const TRawPrintTarget& t, QByteArray data, TRawPrintDone done) {
            Lines << QStringLiteral("lp '%1' type %2 order %3 [%4]")
                         .arg(t.PrinterName)
                         .arg(t.PrinterType)
                         .arg(t.Number)
                         .arg(QString::fromUtf8(data));
            QMetaObject::invokeMethod(qApp, [done] { done({true}); }, Qt::QueuedConnection);
        };
        h.ShowPdf = [this](const QByteArray& pdf, const QString& caption) {
            Lines << QStringLiteral("pdf '%1' [%2]").arg(caption, QString::fromUtf8(pdf));
        };
        h.Notify = [this](const QString& text, TNotificationType) { Lines << QStringLiteral("notify %1").arg(text); };
        h.ShowMessage = [this](const QString& text, const QString&, bool, bool) { Lines << QStringLiteral("dialog ") + text; };
        // Only the file name is logged, because the folder depends on where the file was written.
        // Returning true reports the open as having succeeded.
        h.OpenFile = [this](const QString& file) {
            Lines << QStringLiteral("open ") + QFileInfo(file).fileName();
            return true;
        };
        return h;
    }
};

} // namespace

TEST_F(MainWindowOutput, ACommitsReceiptGoesToThisWorkstationsReceiptPrinter)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    TOutputLog log;
    // Replaces the window's router with one built on the log's hooks. It is set before anything is
    // sent, so every output of this test reaches TOutputLog.
    w->CommitOutput = new TCommitOutput(w, log.Hooks(), w);

    MemTable& s = dmHelper->TableSettings;
    s.Edit();
    // Horeca printer type 2 with a name, and ticket printer type 0. The expected first line shows
    // the receipt going to 'Bonprinter' with type 2.
    s.FieldByName(QStringLiteral("PrinterHorecaTypeId")).SetAsInteger(2);
    s.FieldByName(QStringLiteral("PrinterHorecaName")).SetAsString(QStringLiteral("Bonprinter"));
    s.FieldByName(QStringLiteral("PrinterTicketTypeId")).SetAsInteger(0);
    s.Post();
    QString error;
    // The order row gives the number 4711, which appears both in the raw print line and in the PDF
    // caption.
    ASSERT_TRUE(dmMain->TableOrder->LoadFromJson(R"([{"Id":4711,"Status":1}])", {}, &error)) << error.toStdString();
    // The answer's documents come as base64, as the back end sends them.
    ASSERT_TRUE(dmMain->ReqCommitOrder->LoadFromJson(
        QByteArray(R"([{"ClientPrintLineB":"Bon 4711","ClientDoc":")") + QByteArray("%PDF-factuur").toBase64() + R"("}])",
        {}, &error))
        << error.toStdString();

    bool finished = false;
    // finished becomes true only when the router calls back, and that happens only after the
    // queued print completion has run.
    w->PrintCommitOutput([&] { finished = true; });
    ASSERT_TRUE(FakeWaitUntil([&] { return finished; }, std::chrono::seconds(5)));
    ASSERT_FALSE(log.Lines.isEmpty());
    // The raw print must be the first entry. The PDF is checked with contains, so its place in the
    // log is not fixed.
    EXPECT_EQ(log.Lines.first(), QStringLiteral("lp 'Bonprinter' type 2 order 4711 [Bon 4711]"));
    EXPECT_TRUE(log.Lines.contains(QStringLiteral("pdf 'Factuur transactienummer: 4711' [%PDF-factuur]")))
        << log.Lines.join(u'\n').toStdString();
}

TEST_F(MainWindowOutput, ABookBackResetsTheSaleOrReloadsItAndShowsTheReturnedInvoice)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    TOutputLog log;
    w->CommitOutput = new TCommitOutput(w, log.Hooks(), w);
    auto* types = StandIn<TStandInTicketTypes>(w->FrameTicketTypes);
    ASSERT_NE(types, nullptr);
    QString error;

    // Without an invoice: the sale is reset, nothing is shown.
    ASSERT_TRUE(dmMain->ReqBookbackOrderItems->LoadFromJson(R"([{"BookbackedOrderId":88}])", {}, &error))
        << error.toStdString();
    // Cleared so that only calls made by the following message are counted.
    types->Calls.clear();
    // A book back whose answer has no ClientDoc: the ticket panel is reset with false and no hook
    // is called.
    TMsg::Send(TBookbackMessage{false});
    EXPECT_TRUE(types->Calls.contains(QStringLiteral("Reset(false)"))) << types->Calls.join(u' ').toStdString();
    EXPECT_TRUE(log.Lines.isEmpty()) << log.Lines.join(u'\n').toStdString();

    // Forced reload with an invoice: no reset, the list is marked for reloading, the invoice shows.
    const QByteArray doc = QByteArray("%PDF-factuur").toBase64();
    ASSERT_TRUE(dmMain->ReqBookbackOrderItems->LoadFromJson(
        QByteArray(R"([{"BookbackedOrderId":88,"ClientDoc":")") + doc + R"("}])", {}, &error))
        << error.toStdString();
    types->Calls.clear();
    // Cleared first, so the check below proves the message set the flag.
    w->SetShowListIsDirty(false);
    TMsg::Send(TBookbackMessage{true});
    EXPECT_FALSE(types->Calls.contains(QStringLiteral("Reset(false)")));
    EXPECT_TRUE(w->ShowListIsDirty());
    EXPECT_EQ(log.Lines, (QStringList{QStringLiteral("notify Start printen factuur/facturen."),
                                      QStringLiteral("pdf 'Factuur transactienummer: 88' [%PDF-factuur]")}));
}

TEST_F(MainWindowOutput, TheMemoFileOfTheCurrentShowIsFetchedAndOpened)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    TOutputLog log;
    w->CommitOutput = new TCommitOutput(w, log.Hooks(), w);
    // The fake back end answers GET /GetShowMemo with PDF bytes.
    backend.On("GET", "/GetShowMemo", TFakeAnswer::Text("%PDF-memo", 200, "application/pdf"));
    backend.ClearRequests();
    // This id must come back as the request's showId header.
    uCommon::CurrentShowId = 1234;

    TMsg::Send(TShowMemoFileMessage{});
    // The fetch is asynchronous; the first log line appears when the file is opened.
    ASSERT_TRUE(FakeWaitUntil([&] { return !log.Lines.isEmpty(); }, std::chrono::seconds(5)));
    // Exactly one hook call: an open of a file named zk-doc-extern-show.pdf, with no notice or
    // dialog.
    EXPECT_EQ(log.Lines, QStringList{QStringLiteral("open zk-doc-extern-show.pdf")});
    bool asked = false;
    for (const TFakeRequest& r : backend.Requests())
        if (r.Path == "/GetShowMemo") {
            asked = true;
            EXPECT_EQ(r.Header("showId"), "1234");
        }
    EXPECT_TRUE(asked);
}
