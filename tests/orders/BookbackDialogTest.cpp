// The book-back dialog: the refund's payment type and till, the reservation form, and the book back
// itself against the demo venue.
#include "orders/bookback/uFormBookback.h"
#include "tests/orders/OrderDialogsFixture.h"
#include "ui/TQComponents.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Fixture for the book-back dialog tests. Open builds the dialog as a child of the fixture's form.
// The static helpers turn a list of tool buttons into caption strings, so tests can compare whole
// lists.
class BookbackDialogTest : public TOrderDialogsFixture
{
protected:
    // With waitForLoad the test waits until LoadDataBusy turns false. A load that never ends is
    // only recorded through EXPECT_TRUE, so the dialog is still returned and the test goes on.
    TfrmBookback* Open(bool waitForLoad = true)
    {
        auto* dialog = TFormBase::ChildForm<TfrmBookback>(form);
        dialog->show();
        if (waitForLoad)
            EXPECT_TRUE(WaitFor([&] { return !dialog->LoadDataBusy(); }));
        return dialog;
    }

    // Keeps the order of the given list, so comparing with a QStringList also checks the order:
    // "Kassa Hal" must come before "Kassa Foyer".
    static QStringList Captions(const QList<QToolButton*>& buttons)
    {
        QStringList out;
        for (const QToolButton* b : buttons)
            out << b->text();
        return out;
    }
    // Only checked buttons are kept, so an empty list means no choice is pressed. The tests
    // compare that with whether btnYes is enabled.
    static QStringList Pressed(const QList<QToolButton*>& buttons)
    {
        QStringList out;
        for (const QToolButton* b : buttons)
            if (b->isChecked())
                out << b->text();
        return out;
    }
    // Returns the first button whose caption matches. With no match it records a non-fatal failure
    // and returns nullptr.
    static QToolButton* Button(const QList<QToolButton*>& buttons, const QString& caption)
    {
        for (QToolButton* b : buttons)
            if (b->text() == caption)
                return b;
        ADD_FAILURE() << "no button " << caption.toStdString();
        return nullptr;
    }
};

TEST_F(BookbackDialogTest, ReservationOnlyAsksAndBooksBackWithoutPaymentAndTill)
{
    // The assertion below checks that this order loads with status 2. The dialog then takes its
    // reservation form.
    const int orderId = SellAndLoad(2, 0);
    ASSERT_EQ(dm->OrderStatus(), 2);
    CheckAll();
    // Requests are cleared after the selection, so Sent sees only what the dialog itself asks.
    backend.ClearRequests();
    QPointer<TfrmBookback> dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Geselecteerde items van deze reservering verwijderen?"));
    EXPECT_EQ(dialog->height(), 200);
    // The reservation form hides the payment and till grid and is only 200 high.
    EXPECT_FALSE(dialog->GridPanelLayout1->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->btnYes->isEnabled());
    EXPECT_TRUE(Sent("/GetPaymentTypes").empty());

    dialog->btnYes->click();
    // The QPointer turns null once the dialog is deleted, so this waits for the dialog to close
    // itself after the request.
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    const auto sent = Sent("/BookbackOrderItems");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Header("orderId"), std::to_string(orderId));
    // With no payment type and no till chosen, the request carries -1 and 0.
    EXPECT_EQ(sent[0].Header("paymentTypeId"), "-1");
    EXPECT_EQ(sent[0].Header("bookbackTilloraId"), "0");
    EXPECT_FALSE(form->BusyMaskVisible());
}

TEST_F(BookbackDialogTest, PaidOrderOffersItsOwnPaymentAndTheLoggedInTill)
{
    const int orderId = SellAndLoad(2, 1);   // paid in cash
    CheckAll();
    backend.ClearRequests();
    QPointer<TfrmBookback> dialog = Open();
    // The order's payments are asked for exactly once, keyed by the order's id.
    const auto asked = Sent("/GetPaymentTypes");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Header("orderId"), std::to_string(orderId));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Terugboeken"));
    // OrginalBookedBackId holds the type the order was paid with. Here that is 1, the same id that
    // ends up pressed and in BookbackPaymentTypeId.
    EXPECT_EQ(dialog->OrginalBookedBackId, 1);

    const QStringList offered = Captions(dialog->PaymentTypeButtons());
    EXPECT_FALSE(offered.contains("Reservering"));   // id 7 is never offered
    EXPECT_TRUE(offered.contains("Contant"));
    EXPECT_EQ(Pressed(dialog->PaymentTypeButtons()), QStringList{"Contant"});
    EXPECT_EQ(dialog->BookbackPaymentTypeId, 1);
    EXPECT_TRUE(dialog->btnYes->isEnabled());
    EXPECT_TRUE(dialog->lblPaidWith->isVisibleTo(dialog));
    // The label lists each payment with its amount in euros, with a comma for decimals.
    EXPECT_EQ(dialog->lblPaidWith->text(), QStringLiteral("Betaald met: Contant € 999,00."));

    // The demo account may not book back at another till: all tills shown, its own pressed, fixed.
    EXPECT_EQ(Captions(dialog->TilloraButtons()), (QStringList{"Kassa Hal", "Kassa Foyer"}));
    EXPECT_EQ(Pressed(dialog->TilloraButtons()), QStringList{"Kassa Hal"});
    EXPECT_EQ(dialog->BookbackTilloraId, 1);
    // A disabled scroll box keeps the pressed till fixed.
    EXPECT_FALSE(dialog->VertScrollBoxTillora->isEnabled());
    // Cancel closes the dialog, and no book-back request is sent.
    dialog->btnNo->click();
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    EXPECT_TRUE(Sent("/BookbackOrderItems").empty());
}

TEST_F(BookbackDialogTest, WithTheRightToUseAnotherTillTheRefundGoesThere)
{
    SellAndLoad(1, 1);
    // Roles are set before Open, so the dialog loads with the right to pick another till.
    SetRoles({"Sale", "Terugboeken", "TerugboekenAndereKassa"});
    CheckAll();
    QPointer<TfrmBookback> dialog = Open();
    ASSERT_TRUE(dialog->VertScrollBoxTillora->isEnabled());
    // Till buttons act as one group: pressing Foyer releases Hal. The request then carries till 2,
    // while the payment type stays 1 from the order.
    Button(dialog->TilloraButtons(), "Kassa Foyer")->click();
    EXPECT_EQ(Pressed(dialog->TilloraButtons()), QStringList{"Kassa Foyer"});
    backend.ClearRequests();
    dialog->btnYes->click();
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    const auto sent = Sent("/BookbackOrderItems");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Header("bookbackTilloraId"), "2");
    EXPECT_EQ(sent[0].Header("paymentTypeId"), "1");
}

// Money goes back at the desk in cash or by a type that pays out, not onto a card or by PIN: those are
// not offered. The order's payments show, with what to do about those; of the others the one that paid
// most is pressed, and the refund goes by the type the cashier leaves or presses.
TEST_F(BookbackDialogTest, TheRefundOfAnOrderPaidByCardAndCashGoesByTheTypeChosen)
{
    // Each field is one column of a case. payments is the JSON array the fake returns for
    // /GetPaymentTypes, pressed and paidWith are what the dialog should show, and sentType is the
    // expected paymentTypeId header.
    struct Case
    {
        const char* name;
        const char* payments;
        QStringList pressed;
        const char* paidWith;
        const char* choose;        // pressed by the cashier; none: what was pressed stays
        const char* sentType;
    };
    // Traced cases. PIN 40 plus cash 22.50 offers no PIN, so Contant is pressed and the PIN note
    // is added. Cash 10 plus invoice 52.50 presses the invoice, the larger amount, and the cashier
    // then switches to Contant. PIN alone presses nothing until Contant is clicked.
    const Case cases[] = {
        {"PIN and cash", R"([{"PaymentTypeId":2,"Amount":40},{"PaymentTypeId":1,"Amount":22.5}])", {"Contant"},
         "Betaald met: PIN € 40,00, Contant € 22,50. Met PIN kan aan de balie geen geld worden teruggegeven. Kies "
         "hieronder hoe het geld wordt terugbetaald.",
         nullptr, "1"},
        {"cash and invoice, the invoice chosen", R"([{"PaymentTypeId":1,"Amount":10},{"PaymentTypeId":8,"Amount":52.5}])",
         {"Op rekening"}, "Betaald met: Contant € 10,00, Op rekening € 52,50.", "Contant", "1"},
        {"PIN only: nothing pressed until chosen", R"([{"PaymentTypeId":2,"Amount":62.5}])", {},
         "Betaald met: PIN € 62,50. Met PIN kan aan de balie geen geld worden teruggegeven. Kies hieronder hoe het "
         "geld wordt terugbetaald.",
         "Contant", "1"},
    };
    SellAndLoad(1, 1);
    // Type 8 is added to the shared payment-type table only when it is missing, so a rerun adds no
    // second copy.
    if (!dm->TablePaymentTypes->Locate("id", 8))
        dm->TablePaymentTypes->AppendRecord({{"id", 8}, {"name", "Op rekening"}, {"isInCurrentKassa", true}, {"sortOrder", 9}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is replaced before each Open, so every dialog reads its own case's payments.
        backend.On("GET", "/GetPaymentTypes",
                   TFakeAnswer::Json(QStringLiteral(R"({"paymentTypes":%1})").arg(c.payments).toStdString()));
        CheckAll();
        QPointer<TfrmBookback> dialog = Open();
        const QStringList offered = Captions(dialog->PaymentTypeButtons());
        EXPECT_TRUE(offered.contains("Contant"));
        EXPECT_FALSE(offered.contains("PIN"));
        EXPECT_EQ(Pressed(dialog->PaymentTypeButtons()), c.pressed);
        EXPECT_EQ(dialog->lblPaidWith->text(), QString::fromUtf8(c.paidWith));
        // btnYes is enabled exactly when a type is pressed.
        EXPECT_EQ(dialog->btnYes->isEnabled(), !c.pressed.isEmpty());
        if (c.choose)
            Button(dialog->PaymentTypeButtons(), QString::fromUtf8(c.choose))->click();
        ASSERT_TRUE(dialog->btnYes->isEnabled());
        backend.ClearRequests();
        dialog->btnYes->click();
        ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
        const auto sent = Sent("/BookbackOrderItems");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Header("paymentTypeId"), c.sentType);
        // The next case books back the same order's line again: the fake takes it.
        QTest::qWait(50);
        // qWait lets queued events run first. Then the data module is reset and an order is loaded
        // fresh, so the next case opens on a clean order.
        dm->ResetTillora(false, false, false);
        SellAndLoad(1, 1);
    }
}

// Type 55 matches no offered button, so nothing is pressed, BookbackPaymentTypeId stays -1 and
// btnYes stays off until the cashier clicks Contant.
TEST_F(BookbackDialogTest, UnknownOriginalPaymentWaitsForAChoice)
{
    SellAndLoad(1, 1);
    backend.On("GET", "/GetPaymentTypes", TFakeAnswer::Json(R"({"paymentTypes":[{"PaymentTypeId":55,"Amount":10}]})"));
    CheckAll();
    QPointer<TfrmBookback> dialog = Open();
    EXPECT_EQ(dialog->OrginalBookedBackId, 55);
    EXPECT_TRUE(Pressed(dialog->PaymentTypeButtons()).isEmpty());
    EXPECT_EQ(dialog->BookbackPaymentTypeId, -1);
    EXPECT_FALSE(dialog->btnYes->isEnabled());
    Button(dialog->PaymentTypeButtons(), "Contant")->click();
    EXPECT_EQ(dialog->BookbackPaymentTypeId, 1);
    EXPECT_TRUE(dialog->btnYes->isEnabled());
    dialog->btnNo->click();
}

TEST_F(BookbackDialogTest, NoPaymentTypesIsSaidAndNothingCanBeConfirmed)
{
    SellAndLoad(1, 1);
    // With the local payment-type table emptied, there is nothing to offer, whatever the order was
    // paid with.
    dm->TablePaymentTypes->EmptyDataSet();
    CheckAll();
    QPointer<TfrmBookback> dialog = Open();
    EXPECT_TRUE(MessageShown("Geen betaalwijzen gevonden."));
    EXPECT_TRUE(dialog->PaymentTypeButtons().isEmpty());
    EXPECT_FALSE(dialog->btnYes->isEnabled());
}

TEST_F(BookbackDialogTest, FailedPaymentLookUpLeavesADialogThatCancelCloses)
{
    SellAndLoad(1, 1);
    // A 500 answer with an error body. The dialog must still be left without buttons and without a
    // busy mask, and Cancel must still close it.
    backend.On("GET", "/GetPaymentTypes",
               TFakeAnswer::Json(R"({"hasError":"true","notification":2,"message":"Storing."})", 500));
    CheckAll();
    QPointer<TfrmBookback> dialog = Open();
    EXPECT_TRUE(dialog->PaymentTypeButtons().isEmpty());
    EXPECT_TRUE(dialog->TilloraButtons().isEmpty());
    EXPECT_FALSE(dialog->btnYes->isEnabled());
    ASSERT_TRUE(dialog->btnNo->isEnabled());
    EXPECT_FALSE(form->BusyMaskVisible() || dialog->BusyMaskVisible());
    dialog->btnNo->click();
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
}

TEST_F(BookbackDialogTest, NothingSelectedIsSaidAndTheDialogStaysOpen)
{
    SellAndLoad(2, 1);
    // The selection is cleared and the totals recalculated, so counts and lines agree on zero.
    // btnYes then only shows a message, and the dialog stays usable.
    dm->OrderSelectAllItems(false, 0);
    dm->OrderCalcTotals();
    QPointer<TfrmBookback> dialog = Open();
    ASSERT_TRUE(dialog->btnYes->isEnabled());
    backend.ClearRequests();
    dialog->btnYes->click();
    ASSERT_TRUE(WaitFor([&] { return MessageShown("Selecteer eerst de regels die u wilt terugboeken."); }));
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->btnYes->isEnabled());
    EXPECT_TRUE(dialog->btnNo->isEnabled());
    EXPECT_FALSE(form->BusyMaskVisible() || dialog->BusyMaskVisible());
    EXPECT_TRUE(Sent("/BookbackOrderItems").empty());

    // With a line selected the same dialog books it back and closes.
    CheckAll();
    dialog->btnYes->click();
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    EXPECT_EQ(Sent("/BookbackOrderItems").size(), 1u);
}

TEST_F(BookbackDialogTest, SelectionThatDoesNotMatchTheTotalIsRefusedAndTheDialogCloses)
{
    SellAndLoad(2, 1);
    CheckAll();
    // No recalculation here, and the count is forced to 5 while one line is checked, so the dialog
    // finds a mismatch. It shows the notice, closes, and sends nothing.
    dm->OrderSelectAllItems(false, 0);   // the totals still count the old selection
    dm->SetIsCheckedFlag(dm->TableOrderDetails->Record(0).AsInteger("OrderItemId"), true);
    dm->CurrentCountSelectedOrderDetails = 5;
    QPointer<TfrmBookback> dialog = Open();
    backend.ClearRequests();
    dialog->btnYes->click();
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    EXPECT_TRUE(Notices.contains("Het aantal geselecteerde items klopt niet met het totaal. Maak een nieuwe selectie"));
    EXPECT_TRUE(Sent("/BookbackOrderItems").empty());
    EXPECT_FALSE(form->BusyMaskVisible());
}

} // namespace

namespace {

// The seat states of one show as the back end hands them to the room map.
QHash<int, QString> SeatStates(TdmMain* dm, int showId)
{
    // Sends GetSeats for the show with rank and section -1, then waits up to 15 seconds for the
    // async answer. On timeout the hash is empty, so lookups give an empty string and the
    // comparisons fail instead of crashing.
    TZKRestRequest request;
    request.SetClient(dm->RESTClientMain);
    request.Resource = QStringLiteral("GetSeats");
    request.Params().AddHeader(QStringLiteral("showId"), QString::number(showId));
    request.Params().AddHeader(QStringLiteral("rankId"), QStringLiteral("-1"));
    request.Params().AddHeader(QStringLiteral("sectionId"), QStringLiteral("-1"));
    std::optional<QJsonDocument> answer;
    request.ExecuteAsync([&](const TRESTResponse& r, const QString&) { answer = r.JSONValue(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 15000));
    QHash<int, QString> out;
    if (!answer)
        return out;
    for (const QJsonValue& v : answer->object().value("seats").toArray())
        out[v.toObject().value("Id").toInt()] = v.toObject().value("Status").toString();
    return out;
}

TEST_F(BookbackDialogTest, SeatsOfALoadedOrderBookedBackToCashAreFreeOnTheMap)
{
    // Today's seated show, seats 205 and 206.
    const int show = int(QDate(2020, 1, 1).daysTo(QDate::currentDate())) * 10 + 2;
    uCommon::CurrentShowId = show;
    dm->RestShowStatus->RestRequestParams().ParameterByName("ShowId").Value = QString::number(show);
    // Show status, ticket types and ranks are loaded, and ticket type 101 is made current, before
    // the seats are added.
    ASSERT_TRUE(Run(dm->RestShowStatus));
    ASSERT_TRUE(dm->DsAdapterTicketTypes->UpdateDataSet());
    ASSERT_TRUE(dm->DSAdapterRanks->UpdateDataSet());
    ASSERT_TRUE(dm->TableTicketTypes->Locate("TicketTypeId", 101));
    std::optional<TServerResult> added;
    // The callback stores the server result, and the wait below ends once it has arrived.
    ASSERT_TRUE(dm->OrderAddItem(2, "205,206", [&](const TServerResult& r, int, bool) { added = r; }));
    ASSERT_TRUE(WaitFor([&] { return added.has_value(); }));
    ASSERT_FALSE(added->HasError()) << added->Message.toStdString();
    dm->TableOrderPaymentTypes->Open();
    // The order is paid by type 2, amount 999, before the commit.
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 2}, {"Amount", QVariant::fromValue(Currency::FromDouble(999))}});
    const auto committed = Commit();
    ASSERT_TRUE(committed.has_value() && !committed->HasError());
    const int orderId = dm->TableOrderId();
    // After the sale both seats report status "1".
    EXPECT_EQ(SeatStates(dm.get(), show).value(205), "1");
    EXPECT_EQ(SeatStates(dm.get(), show).value(206), "1");

    // The data module is reset and the committed order loaded again, so the book back works on a
    // loaded order.
    dm->ResetTillora(false, false, false);
    ASSERT_TRUE(Load(orderId));
    CheckAll();
    QPointer<TfrmBookback> dialog = Open();
    // Paid by PIN, nothing is pressed, so Contant is clicked before confirming.
    Button(dialog->PaymentTypeButtons(), "Contant")->click();
    backend.ClearRequests();
    dialog->btnYes->click();
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    ASSERT_EQ(Sent("/BookbackOrderItems").size(), 1u);
    EXPECT_EQ(Sent("/BookbackOrderItems")[0].Header("paymentTypeId"), "1");
    const QHash<int, QString> seats = SeatStates(dm.get(), show);
    // After booking back to cash, both seats report status "0".
    EXPECT_EQ(seats.value(205), "0");
    EXPECT_EQ(seats.value(206), "0");
}

} // namespace
