// Through the window against the demo venue: the payment selection names money still owed as owed, and
// the order's payment block follows a wiped payment at once, also when the selection is then closed
// without OK. Pictures of the selection and the order column go to the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "orders/uFormPaymentTypes.h"
#include "orders/uFrameOrderItems.h"
#include "orders/uFrameOrderPaymentTypes.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "ui/Styles.h"
#include "ui/uFormEditNumber.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {

class EndToEndPaymentBlock : public TDemoDeskE2eFixture
{
protected:

    static TFrameOrderPaymentTypes* Block()
    {
        return ::frameOrderItems ? ::frameOrderItems->FrameOrderPaymentTypes : nullptr;
    }
    void ShotsOfTheOrderColumn(const QString& area) { E2eShotsAtEverySize(w, area, w->LayoutOrderItems->parentWidget()); }
};

} // namespace

TEST_F(EndToEndPaymentBlock, OwedMoneyIsNamedSoAndAWipedPaymentLeavesTheBlockAtOnce)
{
    ASSERT_TRUE(Tickets(2));
    dmMain->OrderCalcTotals();
    const Currency due = dmMain->CurrentSumSelectedOrderDetails;
    ASSERT_GT(due, Currency::FromUnits(5));

    // Cash lowered to 5,00: the rest is still owed, and the line says so without a minus sign.
    Click(w->btnPaymentMore);
    TfrmPaymentTypes* payment = nullptr;
    ASSERT_TRUE(Step("payment selection opens", [&] { return (payment = Open<TfrmPaymentTypes>()) != nullptr; }));
    Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant
    ASSERT_TRUE(TypeAmount(payment, QStringLiteral("5")));
    const Currency owed = due - Currency::FromUnits(5);
    EXPECT_EQ(payment->_lblTotal->text(), QStringLiteral("Nog te verrekenen: ") + owed.ToDutch(true));
    E2eShotsAtEverySize(w, QStringLiteral("payment-owed"), payment);

    // PIN for the rest, and OK: the order's block shows both payments.
    Click(Button(payment, QStringLiteral("btnPaymentType2")));
    ASSERT_TRUE(Step("nothing left to settle", [&] {
        return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
    }));
    Click(payment->btnYes);
    ASSERT_TRUE(Step("the block shows both payments", [&] {
        return Open<TfrmPaymentTypes>() == nullptr && Block() && Block()->Lines.size() == 2
               && Block()->lblTotal->text() == due.ToDutch(true);
    })) << (Block() ? Block()->lblTotal->text().toStdString() : std::string("no block"));

    // The PIN row wiped, then the selection closed without OK: the block holds the cash alone.
    Click(w->btnPaymentMore);
    ASSERT_TRUE(Step("payment selection opens again", [&] { return (payment = Open<TfrmPaymentTypes>()) != nullptr; }));
    ASSERT_EQ(payment->DataGridOrderPayments->rowCount(), 2);
    auto* wipe = qobject_cast<QAbstractButton*>(payment->DataGridOrderPayments->cellWidget(1, 0));
    ASSERT_NE(wipe, nullptr);
    Click(wipe);
    ASSERT_TRUE(Step("the block follows the wipe", [&] {
        return Block() && Block()->Lines.size() == 1
               && Block()->lblTotal->text() == Currency::FromUnits(5).ToDutch(true);
    })) << (Block() ? Block()->lblTotal->text().toStdString() : std::string("no block"));
    Click(payment->btnClose);
    ASSERT_TRUE(Step("the selection closes", [&] { return Open<TfrmPaymentTypes>() == nullptr && Idle(); }));
    ASSERT_NE(Block(), nullptr);
    EXPECT_EQ(Block()->Lines.size(), 1);
    EXPECT_EQ(Block()->lblTotal->text(), Currency::FromUnits(5).ToDutch(true));
    ShotsOfTheOrderColumn(QStringLiteral("payment-block-after-wipe"));
}
