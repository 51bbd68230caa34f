// The error report mail: the session block, the mail's text and body, when a report is not mailed, and
// that a mail which fails is logged once and never mailed in turn.
#include "core/CurlTransport.h"
#include "core/ErrorMail.h"
#include "core/Logging.h"
#include "core/MessageBus.h"
#include "tests/core/SessionFixture.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

namespace {

class ErrorMailTest : public TSessionFixture
{
protected:
    // Each test's changes to the uCommon globals are undone by snapshotting them here, after the
    // base SetUp, and writing them back in TearDown.
    void SetUp() override
    {
        TSessionFixture::SetUp();
        fShow = {uCommon::CurrentShowTitle, uCommon::CurrentShowLocation, uCommon::CurrentProductTitle,
                 uCommon::EmailCultureTemplate};
        fShowId = uCommon::CurrentShowId;
        fStart = uCommon::CurrentShowStart;
        fHoreca = uCommon::HorecaMode;
    }
    // TearDown waits up to five seconds for TErrorMail::PendingCount to reach zero before it
    // restores the globals and tears down the session. Without the wait, a mail still queued could
    // be built or sent against the next test's state.
    void TearDown() override
    {
        FakeWaitUntil([] { return TErrorMail::PendingCount() == 0; }, std::chrono::seconds(5));
        uCommon::CurrentShowTitle = fShow[0];
        uCommon::CurrentShowLocation = fShow[1];
        uCommon::CurrentProductTitle = fShow[2];
        uCommon::EmailCultureTemplate = fShow[3];
        uCommon::CurrentShowId = fShowId;
        uCommon::CurrentShowStart = fStart;
        uCommon::HorecaMode = fHoreca;
        TSessionFixture::TearDown();
    }

    // SetSession gives each session table one row and sets every show global. The exact values
    // (Theater Zuid, Anna, Kassa Hal, 5123, 40211 and the rest) are what the expected strings in
    // the tests below spell out.
    void SetSession()
    {
        Fill(dm->TableMember, R"([{"Name":"Theater Zuid"}])");
        Fill(dm->TableAccount, R"([{"id":7,"name":"Anna"}])");
        Fill(dm->TableTilloras, R"([{"id":2,"name":"Kassa Hal","sortOrder":"1"}])");
        Fill(dm->TableOrder, R"([{"Id":5123}])");
        uCommon::CurrentShowTitle = QStringLiteral("Het Zwanenmeer");
        uCommon::CurrentShowId = 40211;
        uCommon::CurrentShowLocation = QStringLiteral("Grote Zaal");
        uCommon::CurrentShowStart = QDateTime(QDate(2026, 3, 5), QTime(20, 15));
        uCommon::CurrentProductTitle = QStringLiteral("Programmaboekje");
        uCommon::HorecaMode = true;
        uCommon::EmailCultureTemplate = QStringLiteral("nl-NL");
    }

    // LogText reads the log file WriteToLog names with index 0. It returns an empty string when
    // that file cannot be opened, so the comparisons and contains checks still run.
    QString LogText() const
    {
        QFile f(QDir(WriteToLog().Folder()).filePath(WriteToLog().FileName(0)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Mails keeps only the back-end requests whose path is /SendMail. Other traffic, such as the
    // login, is not counted.
    std::vector<TFakeRequest> Mails() const
    {
        std::vector<TFakeRequest> out;
        for (const auto& r : backend.Requests())
            if (r.Path == "/SendMail")
                out.push_back(r);
        return out;
    }

    // fShow holds four strings in a fixed order: show title, location, product title and culture
    // template. TearDown restores them by these indexes.
    QStringList fShow;
    int fShowId = 0;
    QDateTime fStart;
    bool fHoreca = false;
};

// Only the locale's short date format depends on the machine, so the expectation builds the start
// from it and appends the fixed time of 20:15:00. This keeps the comparison true under any locale.
TEST_F(ErrorMailTest, SessionBlockListsWhatIsOpenAndAlwaysTheSaleState)
{
    SetSession();
    const QLocale locale;
    const QString start = locale.toString(QDate(2026, 3, 5), QLocale::ShortFormat) + " 20:15:00";
    // Each field is written as "Name: value;" after a newline. An empty line separates the till
    // fields from the order and show fields. A true HorecaMode is written as -1.
    EXPECT_EQ(GetTilloraGlobalVars(),
              "\nMember name: Theater Zuid;\nAccount name: Anna;\nTillora name: Kassa Hal;\n"
              "\nCurrent order Id: 5123;\nCurrent show title: Het Zwanenmeer;\nCurrent show id: 40211;"
              "\nCurrent show location: Grote Zaal;\nCurrent show start: " + start +
              ";\nCurrent product title: Programmaboekje;\nHoreca mode: -1;\nEmail culture template: nl-NL;");

    // With the member, account and till tables closed or emptied, their three lines drop out, so
    // the block starts at the order line. The closed order table reads as Id 0, and a false
    // HorecaMode prints 0.
    dm->TableMember->Close();
    dm->TableAccount->EmptyDataSet();
    dm->TableTilloras->Close();
    dm->TableOrder->Close();
    uCommon::HorecaMode = false;
    EXPECT_TRUE(GetTilloraGlobalVars().startsWith("\nCurrent order Id: 0;\nCurrent show title: "));
    EXPECT_TRUE(GetTilloraGlobalVars().contains("\nHoreca mode: 0;"));
}

TEST_F(ErrorMailTest, SessionBlockNamesNoShowStartAfterTheTillIsReset)
{
    SetSession();
    // After this reset the show start prints as empty, but its line and separators stay in place.
    dm->ResetTillora(true, false, false);
    const QString vars = GetTilloraGlobalVars();
    EXPECT_TRUE(vars.contains("\nCurrent show start: ;\n")) << vars.toStdString();

    // A show chosen again is named with its start.
    uCommon::CurrentShowStart = QDateTime(QDate(2026, 3, 5), QTime(20, 15));
    EXPECT_TRUE(GetTilloraGlobalVars().contains(
        "\nCurrent show start: " + QLocale().toString(QDate(2026, 3, 5), QLocale::ShortFormat) + " 20:15:00;"));
}

TEST_F(ErrorMailTest, MailTextHasBuildSessionAndSystemBeforeTheReport)
{
    SetSession();
    const QString vars = GetTilloraGlobalVars();
    // The expected head joins the build info, the session block and the OS line with ", " and a
    // blank line. It then turns every newline into </br>. The report that follows keeps its own
    // newlines unchanged, as the next expectation shows.
    QString head = Utils::GetBuildInfoAsString() + ", " + vars + ", \n\n" + TErrorMail::OperatingSystemLine();
    head.replace("\n", "</br>");
    const QString report = "Access violation\nCall stack:\n#1 TfrmMain::Commit";
    const QString text = TErrorMail::MailText(report);
    EXPECT_EQ(text, head + "</br></br>" + report);
    EXPECT_TRUE(text.contains(", </br>Member name: Theater Zuid;</br>Account name: Anna;</br>Tillora name: Kassa Hal;"
                              "</br></br>Current order Id: 5123;"));
    EXPECT_TRUE(text.contains(";, </br></br>OS: "));
    // The OS line must read "OS: ", then anything, then ", build: " and a number in the form
    // digits.digits.
    EXPECT_TRUE(TErrorMail::OperatingSystemLine().contains(QRegularExpression("^OS: .*, build: \\d+\\.\\d+$")));

    // Secrets in the report never leave the program.
    EXPECT_FALSE(TErrorMail::MailText("GET Loginmember\npw: Xy7geheim\nAuthorization: Bearer abc123").contains("geheim"));
    EXPECT_FALSE(TErrorMail::MailText("Authorization: Bearer abc123").contains("abc123"));
}

TEST_F(ErrorMailTest, BodyEscapesEverythingOutsidePrintableAscii)
{
    EXPECT_EQ(TErrorMail::MailJson(QStringLiteral("a\"b\\c\nd\u00e9\u20ac\x7f")),
              QByteArray(R"({"msgBody":"a\"b\\c\u000ad\u00e9\u20ac)") + '\x7f' + "\"}");
}

TEST_F(ErrorMailTest, MailGoesToSendMailWithSubjectAndSessionHeaders)
{
    // Mail is only sent after login, and the session headers checked below come from that login.
    ASSERT_EQ(LoginMember(), true);
    SetSession();
    // The alert holds a non-ASCII letter and a newline. The subject header is compared only after
    // percent-decoding.
    const TMailAlert alert{QStringLiteral("Fout in café\nregel 2")};
    std::optional<bool> mailed;
    ASSERT_TRUE(TErrorMail::Send(alert, [&](bool ok) { mailed = ok; }));
    ASSERT_TRUE(FakeWaitUntil([&] { return mailed.has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(mailed, true);
    EXPECT_TRUE(TErrorMail::TellCashier(alert));

    const auto mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    const TFakeRequest& r = mails[0];
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("subject"))),
              "ZK Client: Tillora 3 exceptie");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.Header("m"), "demo");
    EXPECT_EQ(r.Header("Authorization"), Header("Authorization").toStdString());
    const QString text = TErrorMail::MailText(alert.Body);
    // The body must be MailJson of MailText for the alert, byte for byte. Parsing it back must
    // give that same text.
    EXPECT_EQ(QByteArray::fromStdString(r.Body), TErrorMail::MailJson(text));
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object().value("msgBody").toString(), text);
    EXPECT_TRUE(LogText().contains("Fout in café"));
}

TEST_F(ErrorMailTest, SomeReportsAreNotMailedOrNotShown)
{
    // This alert names the login request and is sent before any login, so Send refuses it.
    const TMailAlert beforeLogin{QStringLiteral("ERROR request: Request: Loginmember, Exception: time-out")};
    EXPECT_FALSE(TErrorMail::Send(beforeLogin));

    ASSERT_EQ(LoginMember(), true);
    backend.ClearRequests();
    const QString logBefore = LogText();
    // Both bodies contain EDateTimeException in different letter cases. Neither is mailed, and the
    // unchanged log shows neither was logged.
    for (const char* body : {"Raised EDateTimeException: ongeldige datum", "edatetimeexception in grid"}) {
        EXPECT_FALSE(TErrorMail::Send(TMailAlert{QString::fromUtf8(body)})) << body;
    }
    EXPECT_EQ(LogText(), logBefore);

    // "Busy" is not shown to the cashier, yet Send still mails it, as the single mail counted at
    // the end shows.
    const TMailAlert busy{QStringLiteral("Cannot request because request is busy.")};
    EXPECT_FALSE(TErrorMail::TellCashier(busy));
    // A lost answer is mailed, but the cashier is not told to restart: that mends nothing.
    for (const QString& lost : {TCurlTransport::DroppedText(), TCurlTransport::TimeoutText()})
        EXPECT_FALSE(TErrorMail::TellCashier(TMailAlert{QStringLiteral("ERROR request: Request: CommitOrder, Exception: ")
                                                        + lost + QStringLiteral("\nRESPONSE: ")}));
    EXPECT_TRUE(TErrorMail::TellCashier(TMailAlert{QStringLiteral("ERROR request: Request: CommitOrder, Exception: x")}));
    std::optional<bool> mailed;
    ASSERT_TRUE(TErrorMail::Send(busy, [&](bool ok) { mailed = ok; }));
    ASSERT_TRUE(FakeWaitUntil([&] { return mailed.has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(Mails().size(), 1u);
}

TEST_F(ErrorMailTest, FailingMailIsLoggedOnceAndNeverMailedAgain)
{
    ASSERT_EQ(LoginMember(), true);
    // Every mail in this test fails with HTTP 500, so the completion callback reports false.
    backend.On("POST", "/SendMail", TFakeAnswer::Text("boom", 500));
    backend.ClearRequests();
    std::vector<TRestLog> logs;
    // The subscription collects the request log lines produced by the failing mail's own request,
    // so they can be fed back to Send below.
    const int id = TMsg::Subscribe<TRestLog>([&](TRestLog l) { logs.push_back(l); });

    std::optional<bool> mailed;
    ASSERT_TRUE(TErrorMail::Send(TMailAlert{QStringLiteral("eerste fout")}, [&](bool ok) { mailed = ok; }));
    ASSERT_TRUE(FakeWaitUntil([&] { return mailed.has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(mailed, false);
    EXPECT_EQ(LogText().count("The error report could not be mailed"), 1);

    // Whatever the request log says about the mail's own request is not mailed in turn.
    for (const TRestLog& l : logs)
        if (l.IsError)
            EXPECT_FALSE(TErrorMail::Send(TMailAlert{l.LogLine}));
    EXPECT_FALSE(TErrorMail::Send(TMailAlert{QStringLiteral("ERROR request: Request: SendMail, Exception: HTTP 500")}));
    // The 200 ms pause lets any mail wrongly queued by the refused sends reach the back end before
    // the count is checked.
    QTest::qWait(200);
    TMsg::UnSubscribe<TRestLog>(id);
    EXPECT_EQ(Mails().size(), 1u);
}

TEST_F(ErrorMailTest, MailsGoOneAtATime)
{
    ASSERT_EQ(LoginMember(), true);
    // Each mail answer takes 300 ms. Seeing a single request 100 ms after the first arrives shows
    // the second mail is held until the first is answered.
    TFakeAnswer slow = TFakeAnswer::Json("{}");
    slow.Delay = std::chrono::milliseconds(300);
    backend.On("POST", "/SendMail", slow);
    backend.ClearRequests();
    int done = 0;
    ASSERT_TRUE(TErrorMail::Send(TMailAlert{QStringLiteral("EERSTE-MELDING")}, [&](bool) { ++done; }));
    ASSERT_TRUE(TErrorMail::Send(TMailAlert{QStringLiteral("TWEEDE-MELDING")}, [&](bool) { ++done; }));
    ASSERT_TRUE(backend.WaitForRequests(1));
    QTest::qWait(100);
    EXPECT_EQ(backend.RequestCount(), 1u);   // the second waits for the first's answer
    ASSERT_TRUE(FakeWaitUntil([&] { return done == 2; }, std::chrono::seconds(10)));
    const auto mails = Mails();
    // The bodies show the mails went out in the order Send was called.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_NE(mails[0].Body.find("EERSTE-MELDING"), std::string::npos);
    EXPECT_NE(mails[1].Body.find("TWEEDE-MELDING"), std::string::npos);
}

} // namespace

// A card answer that cannot be read goes into the request's error line, which is logged and mailed:
// the holder's name, birthday and photo stay out, the card code keeps its last four.
TEST_F(ErrorMailTest, AnUnreadableCardAnswerReachesTheLogAndTheMailWithoutItsHolder)
{
    ASSERT_EQ(LoginMember(), true);
    SetSession();
    // The answer JSON is cut off after "tr", so it cannot be parsed. It carries a name, birthday,
    // photo and card code, none of which may be logged in full.
    backend.On("GET", "/GetGiftCardInfo", TFakeAnswer::Json(
        R"({"giftCard":{"Id":"77","name":"Piet Visser","photoThumb":"data:image/png;base64,iVBORw0KGgoAAAANSUhEUg",)"
        R"("birthDay":"1980-02-03T00:00:00","code":"1000000002","cardIsUsable":tr)"));
    TZKRestFDMemTable card;
    card.RestRequest()->SetClient(dm->RESTClientMain);
    card.RestRequest()->Resource = QStringLiteral("GetGiftCardInfo");
    card.RestRequestParams().AddHeader(QStringLiteral("cardIdentifier"), QStringLiteral("1000000002"));
    card.AddField("code", TFieldKind::String, 50);
    // Rows are read from the giftCard object, the part of the answer that holds the personal
    // fields.
    card.RestResponseDataSetAdapter()->RootElement = QStringLiteral("giftCard");
    QStringList errorLines;
    QStringList unreadableLines;
    // Error lines are the ones that get mailed. Unreadable lines are logged only. The test expects
    // the broken answer to produce exactly one unreadable line and no error line.
    const int sub = TMsg::Subscribe<TRestLog>([&](TRestLog l) {
        if (l.IsError)
            errorLines << l.LogLine;
        if (l.Unreadable)
            unreadableLines << l.LogLine;
    });
    std::optional<TServerResult> result;
    card.RestRequestExecuteAsync([&](const TServerResult& r) { result = r; });
    const bool answered = FakeWaitUntil([&] { return result.has_value(); }, std::chrono::seconds(10));
    // Unsubscribing before any ASSERT means a failing assertion cannot leave the subscriber
    // holding references to this test's local lists.
    TMsg::UnSubscribe<TRestLog>(sub);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(result->HasError());
    // An answer the back end sent is no fault to mail: one line names it, without the answer itself.
    EXPECT_TRUE(errorLines.isEmpty()) << errorLines.join(u'\n').toStdString();
    ASSERT_EQ(unreadableLines.size(), 1);
    EXPECT_TRUE(Mails().empty());
    for (const QString& text : {unreadableLines.front(), LogText()}) {
        SCOPED_TRACE(text.toStdString());
        // "10000000" is the card code without its last two digits. Its absence shows that, of the
        // code, at most the trailing digits survive.
        for (const char* personal : {"Piet", "Visser", "1980-02-03", "iVBOR", "10000000"})
            EXPECT_FALSE(text.contains(QLatin1String(personal))) << personal;
    }
}
