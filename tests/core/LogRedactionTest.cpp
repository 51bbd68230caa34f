// What reaches the log file and the error mail of a visitor's answer, a commit's print data and a
// failed photo download: the visitor's own data never, card codes and barcodes with their last four.
#include "core/DoubtBook.h"
#include "core/ErrorMail.h"
#include "core/Logging.h"
#include "core/MessageBus.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "tests/core/OrderFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

namespace {

class LogRedaction : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        WriteToLog().SetFolder(fDir.path());
        fErrors = TMsg::Subscribe<TRestLog>([this](TRestLog l) {
            if (l.IsError)
                errorLines << l.LogLine;
            if (l.Unreadable)
                unreadableLines << l.LogLine;
        });
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TRestLog>(fErrors);
        WriteToLog().SetFolder({});
        TOrderFixture::TearDown();
    }

    // The file the program writes with its empty tag.
    QString LogText() const
    {
        QFile file(QDir(fDir.path()).filePath(WriteToLog().FileName(0)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QStringList errorLines;
    QStringList unreadableLines;

private:
    int fErrors = 0;
};

// The visitor answer cut short (a dropped connection, a proxy's limit) is unreadable: the error line
// carries it to the log and the mail, without any of the visitor table's own data.
TEST_F(LogRedaction, AnUnreadableVisitorAnswerLeavesTheVisitorsDataOutOfTheLogAndTheMail)
{
    // Every field of the visitor table, each with a value of its own.
    QString answer = QStringLiteral(R"({"visitor":{"Id":4711)");
    QStringList personal;
    const MemTable& visitor = *dm->TableVisitor;
    for (int i = 0; i < visitor.FieldCount(); ++i) {
        const TFieldDef& def = visitor.FieldDef(i);
        switch (def.Kind) {
        case TFieldKind::String:
        case TFieldKind::Memo:
        case TFieldKind::DateTime:
        case TFieldKind::Date:
            personal << QStringLiteral("Waarde%1xq%2").arg(i).arg(def.Name.size() * 7919);
            answer += QStringLiteral(R"(,"%1":"%2")").arg(def.Name, personal.last());
            break;
        default:
            break;
        }
    }
    ASSERT_GE(personal.size(), 20);
    answer += QStringLiteral(R"(,"Phonenumber1":"0612345678","PhoneMobile":"06-87654321","Infix":"van der)");
    backend.On("GET", "/GetVisitor", TFakeAnswer::Json(answer.toStdString()));

    std::optional<TServerResult> result;
    dm->VisitorLoad(4711, [&](const TServerResult& r) { result = r; });
    ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(result->HasError());
    // An answer the back end sent that cannot be read is no fault to mail: one line names the answer, and
    // the answer itself stays out of the log.
    EXPECT_TRUE(errorLines.isEmpty()) << errorLines.join(u'\n').toStdString();
    ASSERT_FALSE(unreadableLines.isEmpty());
    const QString lines = unreadableLines.join(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("GetVisitor"))) << lines.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("\"visitor\""))) << lines.toStdString();
    for (const QString& value : personal)
        EXPECT_FALSE(lines.contains(value.left(8))) << value.toStdString();
    for (const char* value : {"0612345678", "5678", "87654321", "van der"})
        EXPECT_FALSE(lines.contains(QLatin1String(value))) << value;
}

// The commit answer's ticket print data holds each ticket's barcode in the printer's own text; in the
// log only its last four are left, as everywhere else.
TEST_F(LogRedaction, TheCommitAnswersPrintDataKeepsTheLastFourOfEveryBarcode)
{
    auto helper = std::make_unique<TdmHelper>();
    SetOrder(777, 3);
    Fill(dm->TableOrderDetails, R"([
        {"OrderId":777,"OrderItemId":501,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true,"Barcode":"ZK40912345501"},
        {"OrderId":777,"OrderItemId":502,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true,"Barcode":"ZK40912345502"}])");
    Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":1,"Amount":25}])");
    backend.On("POST", "/CommitOrder", TFakeAnswer::Json(R"({"OrderId":777,"TransactieStatus":0,)"
        R"("ClientPrintLineA":"<RC10,10><F3>Hamlet<RC80,10>ZK40912345501<p><RC10,10><F3>Hamlet<RC80,10><BC>ZK40912345502-1<p>",)"
        R"("ClientPrintLineB":"Bestelling 777","ClientDoc":"","ClientProcessByteArray":""})"));
    std::optional<TServerResult> result;
    dm->OrderCommit(true, false, false, false, [&](const TServerResult& r) { result = r; });
    ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
    const QString log = LogText();
    const qsizetype response = log.indexOf(QStringLiteral("Commit response: "));
    ASSERT_GE(response, 0) << log.toStdString();
    const QString line = log.mid(response, log.indexOf(u'\n', response) - response);
    EXPECT_FALSE(line.contains(QStringLiteral("409123455"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("<RC80,10>***5501<p>"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("<BC>***5502-1<p>"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("\"ClientPrintLineB\":\"Bestelling 777\"")));
}

// At a real venue the barcodes are handed out by the commit answer itself: the order lines sent with the
// commit have none yet, and the print data is the only place that names them (marked for the ticket
// printer, and once more as text under the barcode).
TEST_F(LogRedaction, BarcodesThatOnlyTheCommitAnswerHoldsKeepTheirLastFour)
{
    auto helper = std::make_unique<TdmHelper>();
    SetOrder(778, 3);
    Fill(dm->TableOrderDetails, R"([
        {"OrderId":778,"OrderItemId":601,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true},
        {"OrderId":778,"OrderItemId":602,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true}])");
    Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":1,"Amount":25}])");
    backend.On("POST", "/CommitOrder", TFakeAnswer::Json(R"({"OrderId":778,"TransactieStatus":2,)"
        R"("ClientPrintLineA":"<RC10,10><F3>Hamlet<RC200,50><OP8><X3>^266100100305^<RC380,50><F2>266100100305<p>)"
        R"(<RC10,10><F3>Hamlet<RC200,50><OP8><X3>^266100100306^<RC380,50><F2>266100100306<p>",)"
        R"("ClientPrintLineB":"Bestelling 778\n2 x Volwassene  25,00","ClientDoc":"","ClientProcessByteArray":""})"));
    std::optional<TServerResult> result;
    dm->OrderCommit(true, false, false, false, [&](const TServerResult& r) { result = r; });
    ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
    const QString log = LogText();
    const qsizetype response = log.indexOf(QStringLiteral("Commit response: "));
    ASSERT_GE(response, 0) << log.toStdString();
    const QString line = log.mid(response, log.indexOf(u'\n', response) - response);
    EXPECT_FALSE(line.contains(QStringLiteral("26610010030"))) << line.toStdString();
    for (const char* kept : {"<X3>^***0305^<RC380,50><F2>***0305<p>", "<X3>^***0306^<RC380,50><F2>***0306<p>",
                             "Bestelling 778", "\"OrderId\":778", "\"TransactieStatus\":2"})
        EXPECT_TRUE(line.contains(QLatin1String(kept))) << kept << "\n" << line.toStdString();
}

// A photo that is not there: the transfer's own error text repeats the address, and the line keeps
// its server only.
TEST_F(LogRedaction, AFailedDownloadsWholeLineNamesTheServerOnly)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
    });
    const quint16 port = server.serverPort();
    int calls = 0;
    uDmHelper::LoadFromUrl(QStringLiteral("http://127.0.0.1:%1/CardPhoto/3000000001.png?size=64").arg(port),
                           [&](bool, QIODevice&) { ++calls; });
    ASSERT_TRUE(WaitFor([&] { return LogText().contains(QStringLiteral("Download of")); }));
    const QString log = LogText().trimmed();
    const QString message = log.mid(log.indexOf(QStringLiteral("Download of")));
    EXPECT_EQ(message, QStringLiteral("Download of http://127.0.0.1:%1/… failed: Error transferring "
                                      "http://127.0.0.1:%1/… - server replied: Not Found []")
                           .arg(port));
    EXPECT_EQ(calls, 0);
}

// A card holder's photo lives at an address that holds the card's number: a failed download names
// the server, not the address.
TEST_F(LogRedaction, AFailedPhotoDownloadLogsTheServerNotTheCardNumber)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    int calls = 0;
    uDmHelper::LoadFromUrl(QStringLiteral("http://127.0.0.1:%1/CardPhoto/3000000001.png?size=64").arg(port),
                           [&](bool, QIODevice&) { ++calls; });
    ASSERT_TRUE(WaitFor([&] { return LogText().contains(QStringLiteral("Download of")); }));
    const QString log = LogText();
    EXPECT_FALSE(log.contains(QStringLiteral("3000000001"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("CardPhoto"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Download of http://127.0.0.1:%1/… failed: ").arg(port))) << log.toStdString();
    EXPECT_EQ(calls, 0);
}

} // namespace

// A lost save of a new visitor, and of a guest's table booking, is kept in the book of doubts, whose log
// lines name the subject and what went out: the person's name, postcode, infix, organisation and memo
// stay out of them, in whatever form they stand; the ids stay whole.
TEST_F(LogRedaction, TheBookOfDoubtsLogsNoPersonsData)
{
    TDoubtBook book;
    TDoubt visitor;
    visitor.Request = QStringLiteral("UpdateVisitor");
    visitor.Subject = TDoubtSubject::Of({{"visitor", 0}, {"name", "piet van der bakker"}, {"email", ""}, {"zipcode", "1234ab"}});
    visitor.Carried = QJsonObject{{"id", 0},         {"firstname", "Piet"},  {"infix", "van der"},
                                  {"lastname", "Bakker"}, {"email", ""}, {"zipcode", "1234 AB"}};
    const QString visitorId = book.Keep(visitor);
    TDoubt booking;
    booking.Request = QStringLiteral("SaveHorecaTable");
    booking.Subject = TDoubtSubject::Of({{"booking", "nieuw"}});
    booking.Carried = QJsonObject{{"Id", 0},           {"TransactionId", 61022},      {"Memo", "Allergisch voor noten"},
                                  {"LastName", "Visser"}, {"Infix", "ter"},          {"Organisation", "Bakkerij Zoet"}};
    book.Keep(booking);
    book.Settle(visitorId);
    // Ended by the cashier from the list.
    ASSERT_TRUE(book.Forget(book.Keep(visitor)));

    const QString log = LogText();
    ASSERT_TRUE(log.contains(QStringLiteral("UpdateVisitor"))) << log.toStdString();
    ASSERT_TRUE(log.contains(QStringLiteral("Vergeten door de kassier"))) << log.toStdString();
    for (const char* value : {"piet", "Piet", "bakker", "Bakker", "1234", "van der", "Allergisch", "Visser", "\"ter\"",
                              "Bakkerij", "Zoet"})
        EXPECT_FALSE(log.contains(QLatin1String(value))) << value << "\n" << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("61022"))) << log.toStdString();
}

// A value of a visitor's answer that does not fit its field is named in the error text by its field and
// why, never by the value itself.
TEST_F(LogRedaction, AFillErrorOfAPersonalFieldDoesNotWriteItsValue)
{
    backend.On("GET", "/GetVisitor",
               TFakeAnswer::Json(R"({"visitor":{"Id":4711,"Lastname":"Bakker","DateOfBirth":"1980-02-31T00:00:00"}})"));
    std::optional<TServerResult> result;
    dm->VisitorLoad(4711, [&](const TServerResult& r) { result = r; });
    ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
    const QString said = result->Message + u'\n' + unreadableLines.join(u'\n') + u'\n' + errorLines.join(u'\n') + u'\n' + LogText();
    EXPECT_TRUE(said.contains(QStringLiteral("DateOfBirth"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("1980"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("02-31"))) << said.toStdString();
}

// An id the program gives a record (a doubt's, a kept charge's) names it in the log whole, also where a
// run of its digits would pass for a card's number.
TEST_F(LogRedaction, AnIdIsNeverMasked)
{
    const QString ids[] = {QStringLiteral("0f8c2f4e-9a1b-4c3d-8e7f-a1b2c3d4e5f6"),
                           QStringLiteral("12345678-1234-0002-4321-567890123456")};
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        const QString line = QStringLiteral(R"(Een onzeker verzoek kon niet worden gelezen: [{"id":"%1","request":"SaveThing"}])").arg(id);
        EXPECT_EQ(RedactSecrets(line), line);
        EXPECT_EQ(RedactSecrets(QStringLiteral("Afgehandeld: %1").arg(id)), QStringLiteral("Afgehandeld: %1").arg(id));
    }
    // A card's number in running text still keeps only its last four.
    EXPECT_EQ(RedactSecrets(QStringLiteral("kaart 1234567812340002 geweigerd")), QStringLiteral("kaart ***0002 geweigerd"));
}
