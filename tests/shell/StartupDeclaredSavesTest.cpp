// The saves of the work areas (a show's capacity schema, a visitor) are declared with the book of doubts
// at start, beside the data module: a save whose answer was lost in an earlier run is looked up after a
// restart before the window that sends it has ever been opened.
#include "core/DoubtBook.h"
#include "core/TlsTrust.h"
#include "core/ZelkoraRest.h"
#include "core/uDmMain.h"
#include "programme/uCapacitySchema.h"
#include "programme/uFormEditCapacity.h"
#include "shell/Tillora.h"
#include "tests/fakes/FakeBackend.h"
#include "visitors/VisitorSave.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

class StartupDeclaredSaves : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fSettingsDir.isValid());
        qputenv("TILLORA_SETTINGS_DIR", QFile::encodeName(fSettingsDir.path()));
        TRestExchangeQueue::ResetForTests();
        TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile()));
        ASSERT_TRUE(backend.Start());
    }
    void TearDown() override
    {
        TRestExchangeQueue::ResetForTests();
        qunsetenv("TILLORA_SETTINGS_DIR");
    }
    QTemporaryDir fSettingsDir;
    TFakeBackend backend;
};

} // namespace

TEST_F(StartupDeclaredSaves, ASaveLostInAnEarlierRunIsLookedUpBeforeItsWindowIsOpened)
{
    const VisitorSave::TSent pim{0, "Pim", "", "Post", "pim.post@example.org", "1234 AB"};
    {
        // The book as the earlier run left it: both saves went out and their answers were lost.
        TDoubtBook earlier(TDoubtBook::DefaultFileName());
        TDoubt capacity;
        capacity.Request = QStringLiteral("SetCapacities");
        capacity.Subject = CapacitySubject(40);
        capacity.Carried = CapacitySchemaObject({{0, 1, 2, 10, 4}});
        capacity.Before = CapacitySchemaObject({});
        earlier.Keep(capacity);
        TDoubt visitor;
        visitor.Request = QStringLiteral("UpdateVisitor");
        visitor.Subject = VisitorSave::Subject(pim);
        visitor.Carried = VisitorSave::Carried(pim);
        visitor.Before = VisitorSave::Before({812});   // a Pim Post who was there before the save
        earlier.Keep(visitor);
    }
    // The back end stored both: the schema's new row under id 77, the visitor as 905.
    backend.On("GET", "/GetCapacities",
               TFakeAnswer::Json(R"({"capacities":[{"id":77,"rankId":1,"capacityGroupId":2,"count":10,"countInternet":4}]})"));
    backend.On("GET", "/GetVisitorsAndOpenOrders", TFakeAnswer::Json(R"({"openOrders":[{"orderId":0}],"visitors":[
        {"Id":812,"Firstname":"Pim","Infix":"","Lastname":"Post","Email":"pim.post@example.org","Zipcode":"1234AB"},
        {"Id":905,"Firstname":"Pim","Infix":"","Lastname":"Post","Email":"pim.post@example.org","Zipcode":"1234 AB"}]})"));

    TTilloraStartup startup;
    startup.Start();
    dmMain->RESTClientMain->BaseURL = backend.BaseUrl();
    TDoubtBook& book = dmMain->Doubts();
    ASSERT_EQ(book.Doubts().size(), 2);

    struct TCase
    {
        const char* Request;
        const char* Path;
        QString Named;
    };
    for (const TCase& c : {TCase{"SetCapacities", "/GetCapacities", "het capaciteitsschema van voorstelling 40"},
                           TCase{"UpdateVisitor", "/GetVisitorsAndOpenOrders", "bezoeker 905"}}) {
        SCOPED_TRACE(c.Request);
        std::optional<TDoubt> doubt;
        for (const TDoubt& d : book.Doubts())
            if (d.Request == QLatin1String(c.Request))
                doubt = d;
        ASSERT_TRUE(doubt.has_value());
        backend.ClearRequests();
        std::optional<TLookUpFind> find;
        book.LookUp(doubt->Id, [&](const TLookUpFind& f) { find = f; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return find.has_value(); }, 15000));
        EXPECT_EQ(find->Found, TLookUpFound::Done) << find->Message.toStdString();
        EXPECT_EQ(find->Named, c.Named);
        ASSERT_EQ(backend.Requests().size(), 1u);
        EXPECT_EQ(backend.LastRequest().Path, c.Path);
        EXPECT_FALSE(book.Doubt(doubt->Id).has_value());
    }
    // The visitor is sought by what its save carried.
    EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(backend.LastRequest().Header("searchstring"))),
              pim.Email);
    for (QWidget* w : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<TfrmEditCapacity*>(w), nullptr) << "the capacity editor was never opened";
    startup.Shutdown();
}
