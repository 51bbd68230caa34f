// Renders the current-order panel with loaded demo orders into PNG files beside the test program,
// for a person to look at.
#include "tests/orders/OrderPanelFixture.h"
#include "ui/Styles.h"

#include <QDir>

using OrderPanelScreenshot = TOrderPanelFixture;

// Each style book is combined with each order, and every pair writes its own PNG file named after
// the shot and the book.
TEST_F(OrderPanelScreenshot, LoadedOrdersInBothStyleBooks)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    // mkpath creates the folder and any missing parents, and it also succeeds when the folder
    // already exists.
    QDir().mkpath(dir);
    // With both times at zero, no fade is still running when the panel is grabbed; the fixture's
    // TearDown puts the times back.
    OrderPanelTimings.FadeDelayMs = 0;
    OrderPanelTimings.FadeMs = 0;
    // The taller form and panel give the longer orders room to show all their lines.
    form->resize(460, 1500);
    panel->setGeometry(0, 0, 440, 1100);
    // Grabbed on its own, the panel paints the window's background itself.
    panel->setAttribute(Qt::WA_StyledBackground);
    TStyles::SetStyleLookup(panel, QStringLiteral("_formBackgroundstyle"));
    for (const QString book : {QStringLiteral("sbDarkWaikawa"), QStringLiteral("sbLightWaikawa")}) {
        TStyles::Instance().ApplyStyleBook(book);
        struct Shot { int order; const char* name; };
        for (const Shot shot : {Shot{4001, "paid"}, Shot{4002, "bookback"}, Shot{4003, "rebooked"}, Shot{4005, "open"},
                                Shot{4006, "tables"}}) {
            SCOPED_TRACE(shot.name);
            panel->OrderNrText = QStringLiteral("Bestelling %1").arg(shot.order);
            panel->StatusText = shot.order == 4005 ? QStringLiteral("Nog niet betaald") : QStringLiteral("Betaald");
            Load(shot.order);
            // Order 4005 gets two payment rows, one carrying an external reference and extra info,
            // then a rebind and a discount request, so the open order shows these parts too.
            if (shot.order == 4005) {
                dm->TableOrderPaymentTypes->Open();
                dm->TableOrderPaymentTypes->EmptyDataSet();
                dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 1}, {"Amount", QVariant::fromValue(Currency::FromUnits(20))}});
                dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 12}, {"Amount", QVariant::fromValue(Currency::FromCents(2250))},
                                                          {"ExternalTypeId", 2}, {"ExternalRef1", "6064361234567890"},
                                                          {"ExtraInfo", "saldo € 7,50"}});
                panel->Bind(-1);
                TMsg::Send(TRequestUserSelectedProductForDiscountMessage{});
            }
            // The wait lets layout and painting finish before the grab.
            QTest::qWait(60);
            const QImage image = panel->grab().toImage();
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(dir + QStringLiteral("/order-panel-%1-%2.png").arg(shot.name, book)));
            // Closing the payment table keeps the rows added for 4005 out of the later shots.
            dm->TableOrderPaymentTypes->Close();
        }
    }
    // Leaves the dark style book applied, not the light one from the loop's last pass.
    TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
}
