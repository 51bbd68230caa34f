// The order's memo: saved on the server on OK, dropped on cancel, the note button told both times.
#include "orders/uFormOrderNote.h"
#include "tests/orders/OrderDialogsFixture.h"
#include "ui/TQComponents.h"

#include <QPlainTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Adds a subscriber to the note-edit message that appends "note message" to Events, so each test
// can check whether the note button was told, how often, and whether that came before or after the
// server's answer.
class OrderNoteTest : public TOrderDialogsFixture
{
protected:
    void SetUp() override
    {
        TOrderDialogsFixture::SetUp();
        fNoteId = TMsg::Subscribe<TEditOrderNoteMessage>([this](const TEditOrderNoteMessage&) {
            Events << QStringLiteral("note message");
        });
    }
    void TearDown() override
    {
        // Unsubscribes before the base teardown, so no handler holding this fixture stays
        // subscribed after the fixture is gone.
        TMsg::UnSubscribe<TEditOrderNoteMessage>(fNoteId);
        TOrderDialogsFixture::TearDown();
    }

    // Opens the memo dialog as a child of the host form and shows it without blocking, so the test
    // can drive it and then wait until it deletes itself.
    TfrmOrderNote* Open()
    {
        auto* dialog = TFormBase::ChildForm<TfrmOrderNote>(form);
        dialog->show();
        return dialog;
    }

    QString OrderNote() const { return dm->TableOrder->Current().AsString("Note"); }

private:
    int fNoteId = 0;
};

TEST_F(OrderNoteTest, OkSavesTheNoteIntactAndClosesAfterTheAnswer)
{
    const int orderId = SellAndLoad(1);
    QPointer<TfrmOrderNote> dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Memo bij deze transactie"));
    EXPECT_TRUE(dialog->Memo1->hasFocus());
    const QString note = QStringLiteral("Rolstoelplek gevraagd\nbij de ingang: café");
    dialog->Memo1->setPlainText(note);
    // Dropping the sale and load requests leaves only what the OK button sends for the Sent check
    // below.
    backend.ClearRequests();
    dialog->btnYes->click();
    // The message waits for the server's answer, so right after the click nothing has been
    // recorded yet.
    EXPECT_TRUE(Events.isEmpty());   // only after the answer
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    EXPECT_EQ(Events, QStringList{"note message"});

    const auto sent = Sent("/SetNoteOrder");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Method, "GET");
    EXPECT_EQ(sent[0].Header("orderId"), std::to_string(orderId));
    // The note travels percent-encoded in a header; decoding it must give back the newline and the
    // "é" unchanged.
    EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(sent[0].Header("note"))), note);
    EXPECT_EQ(dm->TableOrder->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(OrderNote(), note);

    // The server kept it: the order loaded again carries it.
    dm->ResetTillora(false, false, false);
    // Loading after the reset reads the note from the fake server's answer, not from the row kept
    // in memory.
    ASSERT_TRUE(Load(orderId));
    EXPECT_EQ(OrderNote(), note);
}

TEST_F(OrderNoteTest, CancelAfterTypingKeepsTheNoteAndStillTellsTheNoteButton)
{
    SellAndLoad(1);
    // Posting straight into the row gives the dialog an existing note to show, without a request
    // to the server.
    dm->TableOrder->Edit();
    dm->TableOrder->FieldByName("Note").SetAsString("Oud");
    dm->TableOrder->Post();
    for (const bool viaEscape : {false, true}) {
        Events.clear();
        QPointer<TfrmOrderNote> dialog = Open();
        EXPECT_EQ(dialog->Memo1->toPlainText(), QStringLiteral("Oud"));
        dialog->Memo1->setPlainText("Nieuw");
        // Moving focus away from the memo already puts the row in edit state, so cancel has to
        // roll back a real edit.
        dialog->btnYes->setFocus();   // the memo hands its text to the order row
        EXPECT_EQ(dm->TableOrder->State(), TDataSetState::dsEdit);
        backend.ClearRequests();
        if (viaEscape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->btnNo->click();
        ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
        EXPECT_EQ(OrderNote(), QStringLiteral("Oud"));
        EXPECT_EQ(dm->TableOrder->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(Events, QStringList{"note message"});
        // Both ways of cancelling send nothing.
        EXPECT_TRUE(Sent("/SetNoteOrder").empty());
    }
}

TEST_F(OrderNoteTest, RefusedSaveClosesAndKeepsTheTextForTheNextTry)
{
    SellAndLoad(1);
    // A 400 answer with hasError makes the save fail.
    backend.On("GET", "/SetNoteOrder",
               TFakeAnswer::Json(R"({"hasError":"true","notification":2,"message":"Opslaan mislukt."})", 400));
    QPointer<TfrmOrderNote> dialog = Open();
    dialog->Memo1->setPlainText("Tweede poging");
    dialog->btnYes->click();
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    EXPECT_EQ(Events, QStringList{"note message"});
    EXPECT_FALSE(form->BusyMaskVisible());

    dialog = Open();
    // The refused text is still in the row, so the dialog opens with it again.
    EXPECT_EQ(dialog->Memo1->toPlainText(), QStringLiteral("Tweede poging"));
    dialog->btnNo->click();
}

} // namespace
