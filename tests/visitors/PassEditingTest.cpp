// Editing a pass of the loaded visitor and printing its documents: the roles, the "Onbeperkt" rule, the
// pass sent byte for byte, the answers, the copy that Cancel leaves untouched, and the three documents.
#include "tests/visitors/VisitorFixture.h"
#include "tests/visitors/MarkupProbe.h"

#include "core/Helpers.h"
#include "core/Messages.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/VisitorDateEdit.h"
#include "visitors/uFormPassPrinting.h"
#include "visitors/uFormUpdatePass.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Fixture for the pass dialog tests: each test starts with the visitor loaded and the owner form
// shown, and the forms ask the data module about roles, so SetRoles decides what a dialog opened
// afterwards enables.
class PassEditing : public TVisitorFixture
{
protected:
    // The order matters: the base SetUp creates dm before the role check that uses it is
    // installed, and a failed LoadVisitor stops the test before its body runs.
    void SetUp() override
    {
        TVisitorFixture::SetUp();
        // The lambda reads dm each time it is called, so roles changed with SetRoles apply to
        // every dialog opened after the change.
        TFormBase::RoleCheck = [this](TRolls role) { return dm->IsInRole(role); };
        ASSERT_TRUE(LoadVisitor(kBram));
        ShowOwner();
    }
    // Both static hooks are reset before the base teardown, because they capture this fixture or a
    // test's locals and would outlive them in the next test.
    void TearDown() override
    {
        TFormBase::RoleCheck = nullptr;
        TFormBase::PdfDocumentOpener = nullptr;
        TVisitorFixture::TearDown();
    }
    // Creates the dialog as a child form of the owner and sets PassId before show(), so the dialog
    // has the id when it starts loading that pass.
    TfrmUpdatePass* Open(int passId)
    {
        auto* d = TFormBase::ChildForm<TfrmUpdatePass>(owner.get());
        d->PassId = passId;
        d->show();
        return d;
    }
};

} // namespace

TEST_F(PassEditing, TheRolesDecideWhatMayBeChanged)
{
    SetRoles({"Sale"});
    // A QPointer becomes null when the dialog deletes itself, so later checks and the
    // reassignments below never touch a freed dialog.
    QPointer<TfrmUpdatePass> d = Open(601);
    // With only the Sale role, the pass can be viewed but not saved, its status can't be switched
    // and its barcode is read-only; its type and barcode still show.
    EXPECT_FALSE(d->btnYes->isEnabled());
    EXPECT_FALSE(d->SwitchStatus->isEnabled());
    EXPECT_TRUE(d->tbBarcode->isReadOnly());
    EXPECT_EQ(d->lblPassType->text(), "Theaterpas");
    EXPECT_EQ(d->tbBarcode->text(), "DP100200601");
    d->Close();

    // Adding the edit role enables saving and the notes, but the barcode stays read-only until the
    // barcode role is added below.
    SetRoles({"Sale", "CanEditPassesInTillora"});
    d = Open(601);
    EXPECT_TRUE(d->btnYes->isEnabled());
    EXPECT_TRUE(d->Memo1->isEnabled());
    EXPECT_TRUE(d->tbBarcode->isReadOnly());
    // A pass with an end date keeps its dates open; "Onbeperkt" closes them.
    EXPECT_TRUE(d->FromDateEdit->isEnabled());
    EXPECT_TRUE(d->UntilDateEdit->isEnabled());
    // Pass 601 has an end date, so its dates start enabled; switching to unlimited disables both
    // date editors.
    d->SwitchUnlimited->click();
    EXPECT_FALSE(d->FromDateEdit->isEnabled());
    EXPECT_FALSE(d->UntilDateEdit->isEnabled());
    d->Close();

    // Only the third role makes the barcode editable.
    SetRoles({"Sale", "CanEditPassesInTillora", "CanEditPassesBarcodeInTillora"});
    d = Open(601);
    EXPECT_FALSE(d->tbBarcode->isReadOnly());
    d->Close();
}

TEST_F(PassEditing, ThePassIsSentByteForByteAndTheVisitorLoadedAgain)
{
    SetRoles({"Sale", "CanEditPassesInTillora", "CanEditPassesBarcodeInTillora"});
    // Collect gathers the messages of one type published from here on; reloads tells whether the
    // visitor was loaded again after the save.
    auto reloads = Collect<TVisitorMessage>();
    auto notices = Collect<TNotificationItem>();
    QPointer<TfrmUpdatePass> d = Open(601);
    // Leading and trailing spaces are typed so the body can show that the barcode is trimmed: "
    // DP999 " travels as "DP999".
    d->tbBarcode->setText("  DP999 ");
    d->SwitchStatus->setChecked(false);
    d->FromDateEdit->SetValue(QDate(2026, 1, 2));
    d->UntilDateEdit->SetValue(QDate(2027, 1, 1));
    d->Memo1->setPlainText(QStringLiteral("Foto volgt\nné"));
    // Clearing the recorded requests makes Sent see only what the save sends.
    backend.ClearRequests();
    d->btnYes->click();
    // A successful save closes the dialog on its own, and WaitFor polls until the QPointer is
    // null.
    ASSERT_TRUE(WaitFor([&] { return d.isNull(); }));
    const auto sent = Sent("/UpdatePass");
    ASSERT_EQ(sent.size(), 1u);
    // The whole body is compared, so the field order is fixed too: the status switched off gives
    // 0, NoExpirationDate is false because the pass has dates, and each date travels as midnight
    // UTC with milliseconds.
    EXPECT_EQ(sent[0].Body, "{\"Id\":601,\"Barcode\":\"DP999\",\"PasStatus\":0,\"NoExpirationDate\":false,"
                            "\"Notes\":\"Foto volgt\\u000an\\u00e9\",\"ValidFrom\":\"2026-01-02T00:00:00.000Z\","
                            "\"ValidTo\":\"2027-01-01T00:00:00.000Z\"}");
    // Exactly one reload message goes out, for the loaded visitor, after the save.
    ASSERT_EQ(reloads->size(), 1u);
    EXPECT_EQ(reloads->at(0).VisitorId, kBram);
    ASSERT_FALSE(notices->empty());
    EXPECT_EQ(notices->back().msg, "De pas wijzigingen zijn bewaard");   // notifications drop the full stop
    EXPECT_EQ(notices->back().NotificationType, TNotificationType::Information);

    // "Geldig" on sends 10.
    d = Open(601);
    d->SwitchStatus->setChecked(true);
    // PassJson builds the body without sending it, so the status value can be checked without a
    // second save.
    EXPECT_TRUE(d->PassJson().contains("\"PasStatus\":10,"));
    d->Close();
}

TEST_F(PassEditing, AnUnknownPassIsReportedAndTheDialogClosesOnOk)
{
    SetRoles({"Sale", "CanEditPassesInTillora"});
    // Id 999 is not a pass of the loaded visitor, so opening it raises a message instead of
    // filling the dialog.
    QPointer<TfrmUpdatePass> d = Open(999);
    TSimpleTextDialog* message = nullptr;
    // Only a visible message dialog counts; if more than one is visible, the last one found is the
    // one checked.
    for (auto* m : owner->findChildren<TSimpleTextDialog*>())
        if (m->isVisible())
            message = m;
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->MemoText->toPlainText(), "Niet gevonden.");
    // The long explanation is the window title and the short text is the memo, and the dialog is
    // marked as an error.
    EXPECT_EQ(message->windowTitle(), "De gekoppelde pas is niet gevonden, wellicht is deze verwijderd.");
    EXPECT_TRUE(message->ErrorFrame());
    message->btnYes->click();
    // OK on the message also closes the pass dialog.
    EXPECT_TRUE(WaitFor([&] { return d.isNull(); }));
}

TEST_F(PassEditing, AFailedSaveKeepsTheDialogAndCancelChangesNoPass)
{
    SetRoles({"Sale", "CanEditPassesInTillora", "CanEditPassesBarcodeInTillora"});
    // A JSON snapshot of the passes table taken before anything is edited, to be compared byte for
    // byte at the end.
    const QByteArray before = dm->TableVisitorPasses->ToJson();
    // The fake backend answers the save with 409 and an error notification, so the save fails.
    backend.On("POST", "/UpdatePass", TFakeAnswer::Json(R"({"notification":2,"message":"Barcode bestaat al"})", 409));
    QPointer<TfrmUpdatePass> d = Open(601);
    d->tbBarcode->setText("DP100200602");
    d->Memo1->setPlainText("gewijzigd");
    backend.ClearRequests();
    d->btnYes->click();
    // The save counts as handled once its request was recorded and the busy mask is gone.
    ASSERT_TRUE(WaitFor([&] { return !Sent("/UpdatePass").empty() && !d->BusyMaskVisible(); }));
    // The extra 50 ms lets a late close show up before the check that the dialog is still there.
    QTest::qWait(50);
    ASSERT_FALSE(d.isNull());
    // The dialog keeps what was typed so the user can correct it and try again.
    EXPECT_EQ(d->tbBarcode->text(), "DP100200602");
    d->btnNo->click();
    EXPECT_TRUE(WaitFor([&] { return d.isNull(); }));
    // Cancel after the failed save leaves the passes table exactly as it was: the dialog's edits
    // never reached it.
    EXPECT_EQ(dm->TableVisitorPasses->ToJson(), before);
}

// One row per print button: the button's object name, the passTemplate header it must send, and
// the caption and rotation the PDF must open with.
struct TDocumentCase
{
    const char* Button;
    const char* Template;
    const char* Caption;
    int Rotation;
};

TEST_F(PassEditing, EachPrintButtonFetchesItsDocumentAsPdf)
{
    struct TOpened
    {
        QByteArray Bytes;
        QString Caption;
        int Rotation;
    };
    std::vector<TOpened> opened;
    // The hook replaces opening the PDF and records what the print form hands over, so the test
    // can check the bytes, caption and rotation.
    TFormBase::PdfDocumentOpener = [&](TFormBase*, const QByteArray& bytes, const QString& caption, int rotation) {
        opened.push_back({bytes, caption, rotation});
    };
    SetRoles({"Sale", "CanEditPassesInTillora"});
    QPointer<TfrmUpdatePass> d = Open(601);
    // The print button opens the printing form and publishes it through the global PassPrinting
    // pointer, which is held in a QPointer from here on.
    d->btnPrint->click();
    QPointer<TPassPrinting> printing = PassPrinting;
    ASSERT_FALSE(printing.isNull());
    EXPECT_EQ(printing->TempPassId, 601);
    EXPECT_EQ(printing->windowTitle(), "Pas printen");
    // Only the pass itself opens rotated (3); the temporary pass and the authorisation open with
    // rotation 0.
    const TDocumentCase cases[] = {{"btnPass", "1", "Pas", 3},
                                   {"btnTempPass", "2", "Tijdelijke pas", 0},
                                   {"btnAuthorisation", "3", "Machtiging", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        backend.ClearRequests();
        opened.clear();
        // The button is looked up by its object name so the table can name it as text.
        printing->findChild<TTQButton*>(QString::fromLatin1(c.Button))->click();
        // The opener is called only after the PDF has arrived, so waiting on it waits for the
        // whole fetch.
        ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }));
        const auto sent = Sent("/GetPassTemplate");
        ASSERT_EQ(sent.size(), 1u);
        // The pass id and the template go as headers, and the request asks for a PDF through
        // Accept.
        EXPECT_EQ(sent[0].Header("passId"), "601");
        EXPECT_EQ(sent[0].Header("passTemplate"), c.Template);
        EXPECT_EQ(sent[0].Header("Accept"), "application/pdf");
        // The bytes reach the opener as the backend sent them, starting with the PDF signature.
        EXPECT_TRUE(opened[0].Bytes.startsWith("%PDF"));
        EXPECT_EQ(opened[0].Caption, QString::fromLatin1(c.Caption));
        EXPECT_EQ(opened[0].Rotation, c.Rotation);
    }
    // An unknown pass opens nothing and says so; the next ordinary request asks for JSON.
    auto notices = Collect<TNotificationItem>();
    // Pointing the form at the unknown pass makes the fetch fail.
    printing->TempPassId = 999;
    opened.clear();
    printing->btnPass->click();
    ASSERT_TRUE(WaitFor([&] { return !notices->empty(); }));
    EXPECT_EQ(notices->back().msg, "Het pasdocument kon niet worden opgehaald");
    EXPECT_EQ(notices->back().NotificationType, TNotificationType::Error);
    // A failed fetch opens nothing; the error notice is all the user gets.
    EXPECT_TRUE(opened.empty());
    backend.ClearRequests();
    // A later request must ask for JSON again, which shows that the PDF Accept header did not stay
    // set after the failed fetch.
    ASSERT_TRUE(LoadVisitor(kBram));
    EXPECT_EQ(Sent("/GetVisitor").at(0).Header("Accept"), "application/json");
    printing->btnNo->click();
}

TEST_F(PassEditing, ThePassTitleShowsAsPlainText)
{
    // DrawsThePicture is expected to be false below, meaning the label does not render the probe's
    // markup.
    const TMarkupProbe probe;
    MemTable* passes = dm->TableVisitorPasses;
    // Needs a current row in the passes table, whose id is the pass opened below.
    ASSERT_TRUE(HasRow(passes));
    const int passId = passes->Current().AsInteger("Id");
    // The markup is written into the title field of the current pass, which the dialog shows as
    // the pass type.
    passes->Edit();
    passes->FieldByName("title").SetAsString(probe.Markup);
    passes->Post();
    TfrmUpdatePass* d = Open(passId);
    // The label is filled only when loading has finished, so the test waits for that first.
    ASSERT_TRUE(WaitFor([&] { return !d->LoadDataBusy(); }));
    // The text stays exactly as stored.
    EXPECT_EQ(d->lblPassType->text(), probe.Markup);
    EXPECT_FALSE(TMarkupProbe::DrawsThePicture(d->lblPassType));
}
