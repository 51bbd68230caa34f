// Through the window against the demo venue: a new visitor goes out only once the visitors that match it
// already are known (should its answer be lost, its look-up must not take one of those for it). While
// the visitor search fails, "Opslaan" sends nothing and the red bar says so; once the search answers, the
// visitor is stored once, with one search before it. Screenshots of the visitor form at every size, in
// both themes.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/uDmMain.h"
#include "visitors/uFrameVisitor.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

namespace {

class EndToEndVisitorMatchesUnknown : public TDemoDeskE2eFixture
{
};

} // namespace

TEST_F(EndToEndVisitorMatchesUnknown, ANewVisitorWaitsUntilTheVisitorsAlreadyThereAreKnown)
{
    const TFakeHandler search = backend.RouteFor("GET", "/GetVisitorsAndOpenOrders");
    backend.On("GET", "/GetVisitorsAndOpenOrders", TFakeAnswer::Text("<html>502 Bad Gateway</html>", 502, "text/html"));
    TFrameVisitor* editor = TypeNewVisitor();
    ASSERT_NE(editor, nullptr);
    Click(editor->btnSave);
    ASSERT_TRUE(Step("nothing is sent and the bar says why", [&] {
        return CountRequests("/GetVisitorsAndOpenOrders") == 1 && Idle() && editor->rectValidationError->isVisible();
    }));
    EXPECT_EQ(editor->lblValidationError->text(), TFrameVisitor::kMatchesNotKnownMessage);
    EXPECT_EQ(CountRequests("/UpdateVisitor"), 0);
    EXPECT_FALSE(editor->SaveInDoubt());
    EXPECT_EQ(dmMain->GetCurrentVisitorId(), 0);
    const QStringList files =
        E2eShotsAtEverySize(w, QStringLiteral("visitor-matches-not-known"),
                            [&] { return QList<QPair<QString, QWidget*>>{{QString(), w->TabItemVisitor}}; });
    for (const QString& file : files)
        EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();

    backend.On("GET", "/GetVisitorsAndOpenOrders", search);
    Click(editor->btnSave);
    ASSERT_TRUE(Step("the visitor is stored and loaded", [&] {
        return dmMain->GetCurrentVisitorId() > 0 && CountRequests("/UpdateVisitor") == 1 && Idle();
    }));
    EXPECT_EQ(CountRequests("/GetVisitorsAndOpenOrders"), 2);
    EXPECT_FALSE(editor->SaveInDoubt());
}
