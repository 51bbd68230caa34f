#include "core/Clock.h"
#include "core/Logging.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <thread>
#include <vector>

namespace {

QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(Logging, FileNameAndLinePattern)
{
    TLogWriter writer;
    writer.SetProgramName(QStringLiteral("Tillora"));
    EXPECT_EQ(writer.FileName(0), QStringLiteral("Tillora.00.log"));
    EXPECT_EQ(writer.FileName(7, QStringLiteral("rest")), QStringLiteral("Tillora.07.rest.log"));
    EXPECT_EQ(writer.FileName(100), QStringLiteral("Tillora.100.log"));

    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9, 45));
    EXPECT_EQ(TLogWriter::FormatLine(at, 1234, TLogType::Info, QStringLiteral("Hallo"), QString()),
              QStringLiteral("2024-03-05 14:07:09:045 [TID 1234    ][INFO      ] Hallo []"));
    EXPECT_EQ(TLogWriter::FormatLine(at, 123456789, TLogType::Warning, QStringLiteral("x"), QStringLiteral("t")),
              QStringLiteral("2024-03-05 14:07:09:045 [TID 123456789][WARNING   ] x [t]"));
}

TEST(Logging, EveryLevelIsWrittenToTheSettingsFolder)
{
    QTemporaryDir dir;
    TLogWriter writer;
    writer.SetFolder(dir.path());
    writer.SetProgramName(QStringLiteral("Tillora"));
    TClockOverride clock(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));

    writer.Debug(QStringLiteral("een"));
    writer.Info(QStringLiteral("twee"));
    writer.Warn(QStringLiteral("drie"));
    writer.Error(QStringLiteral("vier é"));

    const QStringList lines = ReadLines(QDir(dir.path()).filePath("Tillora.00.log"));
    ASSERT_EQ(lines.size(), 4);
    const QRegularExpression shape(
        QStringLiteral("^2024-03-05 09:00:00:000 \\[TID \\d+ *\\]\\[(DEBUG|INFO|WARNING|ERROR) *\\] (.*) \\[\\]$"));
    const char* expected[][2] = {{"DEBUG", "een"}, {"INFO", "twee"}, {"WARNING", "drie"}, {"ERROR", "vier é"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto m = shape.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(m.captured(1), QString::fromUtf8(expected[i][0]));
        EXPECT_EQ(m.captured(2), QString::fromUtf8(expected[i][1]));
    }
}

TEST(Logging, RenewsAtTheSizeLimitAndKeepsABoundedNumberOfOldFiles)
{
    QTemporaryDir dir;
    TLogWriter writer;
    writer.SetFolder(dir.path());
    writer.SetProgramName(QStringLiteral("P"));
    writer.SetMaxFileSize(300);
    writer.SetMaxBackupFileCount(3);

    // Each line is well over 100 bytes, so every third line renews the file.
    const QString pad(80, u'x');
    for (int i = 1; i <= 20; ++i)
        writer.Info(QStringLiteral("regel %1 %2").arg(i, 2, 10, QLatin1Char('0')).arg(pad));

    const QDir d(dir.path());
    EXPECT_EQ(d.entryList({"P.*.log"}, QDir::Files, QDir::Name),
              (QStringList{"P.00.log", "P.01.log", "P.02.log", "P.03.log"}));
    // Number 1 holds the newest full file, 3 the oldest kept; the current file the latest lines.
    auto first = [&](const char* name) {
        const QStringList l = ReadLines(d.filePath(name));
        return l.isEmpty() ? QString() : l.first().section(u']', 2).mid(1, 8);
    };
    EXPECT_EQ(first("P.03.log"), QStringLiteral("regel 10"));
    EXPECT_EQ(first("P.02.log"), QStringLiteral("regel 13"));
    EXPECT_EQ(first("P.01.log"), QStringLiteral("regel 16"));
    EXPECT_EQ(first("P.00.log"), QStringLiteral("regel 19"));
    for (const char* name : {"P.01.log", "P.02.log", "P.03.log"})
        EXPECT_EQ(ReadLines(d.filePath(name)).size(), 3) << name;
}

TEST(Logging, FilesWrittenUnderTheOlderNameAreCarriedOn)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    for (const char* name : {"P.00..log", "P.01..log"}) {
        QFile f(d.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(name) + " oud\n");
    }
    TLogWriter writer;
    writer.SetFolder(dir.path());
    writer.SetProgramName(QStringLiteral("P"));
    writer.Info(QStringLiteral("nieuw"));

    EXPECT_EQ(d.entryList({"P.*"}, QDir::Files, QDir::Name), (QStringList{"P.00.log", "P.01.log"}));
    const QStringList current = ReadLines(d.filePath("P.00.log"));
    ASSERT_EQ(current.size(), 2);
    EXPECT_EQ(current[0], QStringLiteral("P.00..log oud"));
    EXPECT_TRUE(current[1].contains(QStringLiteral("] nieuw []")));
    EXPECT_EQ(ReadLines(d.filePath("P.01.log")), QStringList{QStringLiteral("P.01..log oud")});
}

TEST(Logging, LinesFromSeveralThreadsStayWhole)
{
    QTemporaryDir dir;
    TLogWriter writer;
    writer.SetFolder(dir.path());
    writer.SetProgramName(QStringLiteral("T"));
    writer.SetMaxFileSize(4000);
    writer.SetMaxBackupFileCount(1000);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&writer, t] {
            for (int i = 0; i < 150; ++i)
                writer.Info(QStringLiteral("thread %1 line %2 end").arg(t).arg(i));
        });
    for (auto& th : threads)
        th.join();

    int total = 0;
    const QRegularExpression whole(QStringLiteral("\\] thread \\d line \\d+ end \\[\\]$"));
    const QDir d(dir.path());
    for (const QString& name : d.entryList({"T.*.log"}, QDir::Files)) {
        for (const QString& line : ReadLines(d.filePath(name))) {
            EXPECT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
            ++total;
        }
    }
    EXPECT_EQ(total, 600);
}

TEST(Logging, SecretsAreRedacted)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"pw: Ab3$xyz geheim", "pw: ***"},
        {"m: theater\npw: s3cr3t\nc: nl-NL", "m: theater\npw: ***\nc: nl-NL"},
        {"UserPW=abc%20d&m=12", "UserPW=***&m=12"},
        {"{\"pw\":\"a\\\"b\",\"m\":\"x\"}", "{\"pw\":\"***\",\"m\":\"x\"}"},
        {"{\"adyenApiKey\": \"AQE1234\", \"id\": 3}", "{\"adyenApiKey\": \"***\", \"id\": 3}"},
        {"Authorization: Bearer eyJhbGciOi.abc.def", "Authorization: ***"},
        {"x-api-key: KEY-123", "x-api-key: ***"},
        {"X-API-Key=KEY-123; next", "X-API-Key=***; next"},
        {"url?apikey=K1 rest", "url?apikey=*** rest"},
        {"token was Bearer abc.def", "token was Bearer ***"},
        {"{\"authorization\": 12.5}", "{\"authorization\": ***}"},
        {"Request: GetShows/12", "Request: GetShows/12"},
        {"pwd: geheim", "pwd: ***"},
        {"NewPw=abc&c=nl", "NewPw=***&c=nl"},
        {"{\"Token\":\"eyJ.abc\",\"Password\":\"Zomer2024!\",\"PrePittedPassWord\":\"xQ9\",\"memberId\":4}",
         "{\"Token\":\"***\",\"Password\":\"***\",\"PrePittedPassWord\":\"***\",\"memberId\":4}"},
        {"{\"memberId\":4,\"Token\":\"eyJ.ab", "{\"memberId\":4,\"Token\":\"***"},
        {"{\"token\":\"ab\\", "{\"token\":\"***"},
        {"body {\\\"password\\\":\\\"Zomer\\\"}", "body {\\\"password\\\":\\\"***\\\"}"},
        {"{\"cardCode\":\"1234567890\",\"cardTypeId\":3}", "{\"cardCode\":\"***7890\",\"cardTypeId\":3}"},
        {"{\"zkWalletCodes\":[\"ZK00012345\",\"ZK00067890\"]}", "{\"zkWalletCodes\":[\"***2345\",\"***7890\"]}"},
        {"{\"externalCardNumber\": 123456789}", "{\"externalCardNumber\": ***6789}"},
        {"CardCode: 99887766\nm: x", "CardCode: ***7766\nm: x"},
        {"{\"paymentTypeId\":7,\"externalRef1\":\"GC-99887766554433\",\"ExternalRef2\":\"ZK123456\"}",
         "{\"paymentTypeId\":7,\"externalRef1\":\"***4433\",\"ExternalRef2\":\"***3456\"}"},
        {"ExternalRef1: GC-99887766554433", "ExternalRef1: ***4433"},
        {"<html><p>Authorization failed for Bearer eyJhbGc.xyz</p></html>", "<html><p>Authorization failed for Bearer ***</p></html>"},
        {"Request done: Request: OrderCommit", "Request done: Request: OrderCommit"},
        {"bankAccount: NL91ABNA0417164300\npassword: Zomer\nlastname: Visser",
         "bankAccount: ***\npassword: ***\nlastname: ***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(RedactSecrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

// Card codes keep their last four wherever they stand; a visitor's or card holder's own fields are
// left out whole; the names of shows, tills and ticket types stay readable.
TEST(Logging, CardCodesKeepTheirLastFourAndPersonalFieldsStayOut)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {R"({"ticketTypeId":7,"extraInfo":"ZKW-000123456789","visitorName":"Jansen","visitorEmail":"a.jansen@example.nl",)"
         R"("visitorPhone1":"0612345678","visitorZip":"1234AB","visitorHouseNumber":"12a","barcode":"8712345678901"})",
         R"({"ticketTypeId":7,"extraInfo":"***6789","visitorName":"***","visitorEmail":"***",)"
         R"("visitorPhone1":"***","visitorZip":"***","visitorHouseNumber":"***","barcode":"***8901"})"},
        // A card answer cut short: the holder's name, photo and birthday go, the code keeps four.
        {R"({"giftCard":{"Id":"7","name":"Piet Visser","photoThumb":"data:image/png;base64,iVBORw0K",)"
         R"("birthDay":"1980-02-03T00:00:00Z","code":"1000000002","cardIsUsable":tr)",
         R"({"giftCard":{"Id":"7","name":"***","photoThumb":"***",)"
         R"("birthDay":"***","code":"***0002","cardIsUsable":tr)"},
        {R"(body {"Name":"Piet Visser","code":"1000000002","birthDay":"1980-02-03"})",
         R"(body {"Name":"***","code":"***0002","birthDay":"***"})"},
        // The same answer quoted inside a JSON string.
        {R"({"msgBody":"{\"Name\":\"Piet Visser\",\"code\":\"1000000002\",\"birthDay\":\"1980-02-03\"}"})",
         R"({"msgBody":"{\"Name\":\"***\",\"code\":\"***0002\",\"birthDay\":\"***\"}"})"},
        {R"({"photo":[137,80,78,71,13,10],"Firstname":"Anna","lastNamePrefix":"de","Lastname":"Vries","DateOfBirth":"1990-01-01"})",
         R"({"photo":[***],"Firstname":"***","lastNamePrefix":"***","Lastname":"***","DateOfBirth":"***"})"},
        {"cardIdentifier: 1000000002\ncardType: CJP", "cardIdentifier: ***0002\ncardType: CJP"},
        {"orderId:777\nVisitorId:12\nvisitorName:Jansen\ntilloraName:Kassa Hal\nneedAddressHardCopy:0\neTicketCulture:nl-NL",
         "orderId:777\nVisitorId:12\nvisitorName:***\ntilloraName:Kassa Hal\nneedAddressHardCopy:0\neTicketCulture:nl-NL"},
        {"GetPromocode?code=ZOMER2024&x=1", "GetPromocode?code=***2024&x=1"},
        // Names of things, running text and the session's own lines are no personal data.
        {R"({"name":"Hamlet","showId":3,"location":"Grote zaal"})", R"({"name":"Hamlet","showId":3,"location":"Grote zaal"})"},
        {R"([{"code":"ZOMER","name":"Zomeractie"}])", R"([{"code":"***OMER","name":"Zomeractie"}])"},
        {"Een algemene verbindingsprobleem heeft zich voorgedaan. Response code: 500",
         "Een algemene verbindingsprobleem heeft zich voorgedaan. Response code: 500"},
        {"Statuscode: 404", "Statuscode: 404"},
        {"Member name: Theater;\nEmail culture template: nl-NL;", "Member name: Theater;\nEmail culture template: nl-NL;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(RedactSecrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

// The spellings a person's data, a code or an address also reaches a log line in: each through the one
// routine, with what support needs (order ids, statuses, amounts, a card's last four) left readable.
TEST(Logging, EverySpellingOfPersonalDataCodesAndAddressesIsMasked)
{
    struct Case { const char* name; const char* in; const char* out; };
    const Case cases[] = {
        {"E_Mail", R"({"orderId":777,"E_Mail":"Jan Jansen thuis"})", R"({"orderId":777,"E_Mail":"***"})"},
        {"mail", "mail: Jan Jansen thuis\nstatus: 2", "mail: ***\nstatus: 2"},
        {"buyerName", R"({"buyerName":"Jan Jansen","amount":25.5})", R"({"buyerName":"***","amount":25.5})"},
        {"nested holder", R"({"holder":{"name":"Jan Jansen","dob":"1980-04-12"},"status":2})",
         R"({"holder":{"name":"***","dob":"***"},"status":2})"},
        {"visitorId with an e-mail address", R"({"visitorId":"jan.jansen@example.nl","orderId":777})",
         R"({"visitorId":"***","orderId":777})"},
        {"IBAN", R"({"IBAN":"NL91ABNA0417164300","orderId":777})", R"({"IBAN":"***","orderId":777})"},
        {"query string", "Request: GetVisitors?searchText=Jan%20Jansen&maxRows=10",
         "Request: GetVisitors?searchText=***&maxRows=10"},
        {"form body", "orderId=777&lastName=de Vries&E_Mail=jan%40example.nl&password=Zomer2024%21&status=2",
         "orderId=777&lastName=***&E_Mail=***&password=***&status=2"},
        {"terminal's additional response",
         "Declined. refusalReason=Declined&cardHolderName=J JANSEN&cardSummary=0011&cardHolder=Jan Jansen",
         "Declined. refusalReason=Declined&cardHolderName=***&cardSummary=0011&cardHolder=***"},
        {"JSON quoted inside JSON, twice",
         R"({"msgBody":"RESPONSE: {\"orderId\":777,\"cardCode\":1000000001,\"zkWalletCodes\":[\"ZK00012345\"],)"
         R"(\"note\":\"{\\\"E_Mail\\\":\\\"Jan Jansen\\\",\\\"ticketCode\\\":\\\"266100100305\\\"}\"}"})",
         R"({"msgBody":"RESPONSE: {\"orderId\":777,\"cardCode\":***0001,\"zkWalletCodes\":[\"***2345\"],)"
         R"(\"note\":\"{\\\"E_Mail\\\":\\\"***\\\",\\\"ticketCode\\\":\\\"***0305\\\"}\"}"})"},
        {"cards:[...]", "cards:[1000000001, 1000000002] orderId:777", "cards:[***0001, ***0002] orderId:777"},
        {"cards in JSON", R"({"cards":["1000000001","ZK00012345"],"orderId":777})",
         R"({"cards":["***0001","***2345"],"orderId":777})"},
        {"ticketCode", R"({"ticketCode":"266100100305","ticketTypeId":7})", R"({"ticketCode":"***0305","ticketTypeId":7})"},
        {"promoCode", R"({"promoCode":"ZOMER2024","promotionalCodeId":12})",
         R"({"promoCode":"***2024","promotionalCodeId":12})"},
        {"PromoCodes header", "PromoCodes: ZOMER2024\nactiveShowId: 3", "PromoCodes: ***2024\nactiveShowId: 3"},
        {"barcode in print text", "Printen mislukt: <RC10,10><F3>Hamlet<RC200,50><OP8><X3>^266100100305^<p>",
         "Printen mislukt: <RC10,10><F3>Hamlet<RC200,50><OP8><X3>^***0305^<p>"},
        {"QR code in a terminal's ticket", "Ticket: Hamlet{!266100100305!}", "Ticket: Hamlet{!***0305!}"},
        {"address with a path", "Error transferring https://cdn.example.nl:8443/CardPhoto/3000000001.png?s=64 - server replied: Not Found",
         "Error transferring https://cdn.example.nl:8443/… - server replied: Not Found"},
        {"address with a user", "GET http://kassa:geheim@10.0.0.5/api/GetVisitor/4711 failed",
         "GET http://10.0.0.5/… failed"},
        {"address with JSON's slashes", R"({"imageUrl":"https:\/\/cdn.example.nl\/CardPhoto\/3000000001.png"})",
         R"({"imageUrl":"https:\/\/cdn.example.nl/…"})"},
        // What support needs stays as it is.
        {"bare host", "Server: https://tillora.zelkora.nl:443/", "Server: https://tillora.zelkora.nl:443/"},
        {"order, status, amount", R"({"orderId":777,"TransactieStatus":2,"amount":"25.00","sendMail":"True","promotionalCodeId":12})",
         R"({"orderId":777,"TransactieStatus":2,"amount":"25.00","sendMail":"True","promotionalCodeId":12})"},
        {"session block", "Email culture template: nl-NL;\nCurrent order Id: 777;", "Email culture template: nl-NL;\nCurrent order Id: 777;"},
        {"running text", "x^2 + y^2 gaf 4 kaarten", "x^2 + y^2 gaf 4 kaarten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RedactSecrets(QString::fromUtf8(c.in)).toStdString(), c.out);
    }
}

// A payment card's number keeps its last four under whatever name it travels, and where it stands in
// free text; other long numbers and words that merely hold "pan" stay readable.
TEST(Logging, PaymentCardNumbersKeepTheirLastFourWhereverTheyStand)
{
    struct Case { const char* name; const char* in; const char* out; };
    const Case cases[] = {
        {"terminal's refusal text", "Declined. refusalReason=Refused&pan=5413330089099999&expiryDate=3%2f2030&cardSummary=9999",
         "Declined. refusalReason=Refused&pan=***9999&expiryDate=3%2f2030&cardSummary=9999"},
        {"pan first", "pan=5413330089099999&expiryDate=3%2f2030", "pan=***9999&expiryDate=3%2f2030"},
        {"PAN in JSON", R"({"PAN":"5413330089099999","amount":12.5})", R"({"PAN":"***9999","amount":12.5})"},
        {"primaryAccountNumber as a number", R"({"primaryAccountNumber":4111111111111111,"status":2})",
         R"({"primaryAccountNumber":***1111,"status":2})"},
        {"maskedPan", R"({"maskedPan":"541333******9999"})", R"({"maskedPan":"***9999"})"},
        {"header line", "PAN: 5413330089099999\nstatus: 2", "PAN: ***9999\nstatus: 2"},
        {"event text inside JSON",
         R"({"EventToNotify":"Reject","EventDetails":"message=Declined&pan=4761739001010010&tid=123"})",
         R"({"EventToNotify":"Reject","EventDetails":"message=Declined&pan=***0010&tid=123"})"},
        {"free text", "Kaart 5413330089099999 geweigerd", "Kaart ***9999 geweigerd"},
        {"free text in groups", "Kaart 5413 3300 8909 9999 en 4111-1111-1111-1111 geweigerd",
         "Kaart ***9999 en ***1111 geweigerd"},
        {"free text quoted in a mail", R"({"msgBody":"RESPONSE: \"Refused card 6703444444444449\""})",
         R"({"msgBody":"RESPONSE: \"Refused card ***4449\""})"},
        // No card: the check digit fails, the run is too short or too long, or "pan" is part of a word.
        {"time stamp", "Tijd 1734567890123 ms", "Tijd 1734567890123 ms"},
        {"order and show ids", "Current order Id: 777;\nCurrent show id: 40211;", "Current order Id: 777;\nCurrent show id: 40211;"},
        {"twenty digits", "ref 41111111111111112222 ok", "ref 41111111111111112222 ok"},
        {"a word holding pan", "Japan: 3\nspan=4\npanel: 5", "Japan: 3\nspan=4\npanel: 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RedactSecrets(QString::fromUtf8(c.in)).toStdString(), c.out);
    }
}

TEST(Logging, TheWriterRedactsToo)
{
    QTemporaryDir dir;
    TLogWriter writer;
    writer.SetFolder(dir.path());
    writer.SetProgramName(QStringLiteral("R"));
    writer.Error(QStringLiteral("ERROR request: Login, headers pw=geheim123&UserPW=nogeen"));
    const QStringList lines = ReadLines(QDir(dir.path()).filePath("R.00.log"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_FALSE(lines[0].contains(QStringLiteral("geheim123")));
    EXPECT_FALSE(lines[0].contains(QStringLiteral("nogeen")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("pw=***&UserPW=***")));
}

TEST(Logging, NoSecretOfAMemberLoginReachesTheLogFileOrTheMail)
{
    const QStringList secrets = {"eyJhbGciOiJIUzI1NiJ9.c2VjcmV0", "Zomer2024!", "pP-77x-Qa", "K0ff13b0ne"};
    const QString reply = QStringLiteral(
        R"({"memberId":12,"Token":"eyJhbGciOiJIUzI1NiJ9.c2VjcmV0","Password":"Zomer2024!","PrePittedPassWord":"pP-77x-Qa"})");
    const QStringList texts = {
        "ERROR request: Request: Loginmember, Exception: x\nRESPONSE: " + reply,
        "ERROR request: Request: Loginmember, Exception: x\nRESPONSE: " + reply.left(reply.indexOf("Zomer") + 4),
        "ERROR request: Request: Loginmember, Exception: x\nRESPONSE: " + reply.left(reply.indexOf("pP-77") + 3),
        "RESPONSE: <html><body>500 Internal Server Error<pre>Authorization: Bearer K0ff13b0ne\nm: theater</pre></body></html>",
    };
    QTemporaryDir dir;
    TLogWriter writer;
    writer.SetFolder(dir.path());
    writer.SetProgramName(QStringLiteral("S"));
    for (const QString& text : texts) {
        writer.Error(text);
        const QString mail = RedactSecrets(QStringLiteral("Foutrapport van kassa 3\n") + text);
        for (const QString& secret : secrets)
            EXPECT_FALSE(mail.contains(secret.left(4))) << mail.toStdString();
    }
    QFile file(QDir(dir.path()).filePath("S.00.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    for (const QString& secret : secrets)
        EXPECT_FALSE(written.contains(secret.left(4))) << written.toStdString();
    EXPECT_EQ(written.count(QStringLiteral("\"memberId\":12")), 3) << "the rest of the reply stays readable";
}

// The log names orders, visitors and cards: its files are the owner's only, the one being written, one
// an earlier run left readable to others and one made by the renewal alike.
TEST(Logging, TheLogFilesAreTheOwnersOnly)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto openToAll = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    for (const char* name : {"P.00.log", "P.03.log"}) {
        QFile f(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("een regel van een eerdere start\n");
        f.close();
        ASSERT_TRUE(f.setPermissions(openToAll));
    }
    TLogWriter writer;
    writer.SetFolder(dir.path());
    writer.SetProgramName(QStringLiteral("P"));
    writer.SetMaxFileSize(200);
    writer.Info(QStringLiteral("bestelling 61022"));
    writer.Info(QString(250, u'x'));   // renews: 00 becomes 01, and a new 00 is made
    writer.Info(QStringLiteral("bestelling 61023"));
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("P.*.log")}, QDir::Files);
    ASSERT_EQ(files.size(), 3);   // the new 00, the renewed 01, the earlier 03 moved up to 04
    for (const QFileInfo& info : files) {
        SCOPED_TRACE(info.fileName().toStdString());
        EXPECT_EQ(info.permissions() & (openToAll | QFileDevice::WriteGroup | QFileDevice::WriteOther | QFileDevice::ExeOwner),
                  ownerOnly);
    }
}
