// The visitor summary: the keys to detach the visitor by the order's status, the detach rule for an
// order with lines, the information labels and the docked strip's label, and the picture asked again
// at every switch to the full summary.
#include "tests/visitors/VisitorFixture.h"
#include "tests/visitors/MarkupProbe.h"

#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/VisitorOrderHistoryLink.h"
#include "visitors/uFrameVisitorSummary.h"

#include <QTextEdit>

namespace {

class VisitorSummary : public TVisitorFixture
{
protected:
    void SetUp() override
    {
        TVisitorFixture::SetUp();
        // The owner form is passed as both constructor arguments, and the summary is given the
        // owner form it would get in the main window.
        summary = new TfrmVisitorSummary(owner.get(), owner.get());
        summary->OwnerForm = owner.get();
        // The width is the open summary's width, so the full layout gets the room it has when the
        // summary is open.
        summary->resize(int(VisitorSummaryOpenWidth), 700);
        // Counting the removal callback lets a test see whether the detach rule let the removal
        // through: a refused detach leaves removed at 0.
        summary->OnRemoveVisitor = [this] { ++removed; };
    }
    // Fills the visitor table from one JSON record and closes the passes and wallets tables, so
    // only this record's fields reach the labels.
    void Visitor(const char* json)
    {
        Fill(dm->TableVisitor, json);
        dm->TableVisitorPasses->Close();
        dm->TableVisitorWallets->Close();
    }
    TfrmVisitorSummary* summary = nullptr;   // owned by the owner form
    int removed = 0;
};

// One row of the detach table: a name for the trace, the order status set before each mode switch,
// and whether a detach key should show.
struct TStatusCase
{
    const char* Name;
    int Status;   // -1: no order
    bool MayDetach;
};

} // namespace

TEST_F(VisitorSummary, APaidOrAuthorisedOrderKeepsItsVisitor)
{
    ASSERT_TRUE(LoadVisitor(kAnna));
    // Paid (0) and authorised (1) hide both detach keys, while an open order (2) or a closed order
    // table shows the key of the current mode.
    const TStatusCase cases[] = {{"paid", 0, false}, {"authorised", 1, false}, {"open", 2, true}, {"no order", -1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A closed order table stands for "no order"; otherwise order 4100 gets the case's status
        // before the keys are laid out again.
        if (c.Status < 0)
            dm->TableOrder->Close();
        else
            SetOrder(4100, c.Status);
        // The full summary can show only the remove key and keeps the close key hidden; the docked
        // summary swaps the two, so each mode checks both keys.
        summary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmFull);
        EXPECT_EQ(!summary->btnRemoveVisitor->isHidden(), c.MayDetach);
        EXPECT_TRUE(summary->btnCloseSummary->isHidden());
        summary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmDocked);
        EXPECT_EQ(!summary->btnCloseSummary->isHidden(), c.MayDetach);
        EXPECT_TRUE(summary->btnRemoveVisitor->isHidden());
    }
}

// With a ticket line in the order and only the Sale role, detaching is refused with a notice; once
// the role named in that notice is added, the close key removes the visitor.
TEST_F(VisitorSummary, AnOrderWithLinesKeepsItsVisitorWithoutTheRole)
{
    ShowOwner();
    ASSERT_TRUE(LoadVisitor(kAnna));
    ASSERT_TRUE(AddTicket(101, 1));
    SetRoles({"Sale"});
    summary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmFull);
    // The click handler is called directly; the refusal must leave the removal callback uncalled
    // and open a text dialog under the owner form.
    summary->btnRemoveVisitorClick();
    EXPECT_EQ(removed, 0);
    // The refusal notice is found as a child of the owner form, which ShowOwner put on screen
    // above.
    auto* message = owner->findChild<TSimpleTextDialog*>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->MemoText->toPlainText(),
              "In een actieve transactie kan de bezoeker niet worden verwijderd (Het recht om direct kaarten aan te "
              "passen).");
    // The refusal is shown as plain information, not in the dialog's error frame.
    EXPECT_FALSE(message->ErrorFrame());

    SetRoles({"Sale", "CanEditTicketTypeAndPriceDirectlyTillora"});
    summary->btnCloseSummary->click();   // the close key runs the same rule
    EXPECT_EQ(removed, 1);
}

// One address case: the visitor's JSON and the text expected on lblZipCode.
struct TAddressCase
{
    const char* Name;
    const char* Json;
    const char* Last;
};

TEST_F(VisitorSummary, TheLabelsShowWhatTheVisitorHasAndCloseUp)
{
    // The city is trimmed, and without a postal code no space leads it ("Utrecht"); a postal code
    // without a city keeps its trailing space ("1234 AB ").
    const TAddressCase cases[] = {
        {"city alone", R"({"Id":5,"Firstname":"Jan","Lastname":"Smit","City":" Utrecht "})", "Utrecht"},
        {"postal code alone", R"({"Id":5,"Firstname":"Jan","Lastname":"Smit","Zipcode":"1234 AB"})", "1234 AB "},
        {"both", R"({"Id":5,"Firstname":"Jan","Lastname":"Smit","Zipcode":"1234 AB","City":"Demodorp"})",
         "1234 AB Demodorp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Visitor(c.Json);
        summary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmFull);
        EXPECT_EQ(summary->lblLastname->text(), "Jan Smit");
        EXPECT_EQ(summary->lblZipCode->text(), QString::fromLatin1(c.Last));
        // Fields the JSON leaves out hide their labels.
        EXPECT_TRUE(summary->lblEmail->isHidden());
        EXPECT_TRUE(summary->lblOrganisation->isHidden());
        // With email and organisation hidden, the address line closes up directly under the name
        // line, with no gap left for the hidden labels.
        EXPECT_EQ(summary->lblZipCode->y(), summary->lblLastname->y() + summary->lblLastname->height());
    }
    summary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmDocked);
    EXPECT_EQ(summary->lblSideSummary->text(), "Jan Smit");
    EXPECT_FALSE(summary->lblSideSummary->isHidden());
    // Organisation and email now present, the docked strip joins name, organisation and email with
    // ", ".
    Visitor(R"({"Id":5,"Firstname":"Jan","Lastname":"Smit","Organisation":"Theater","Email":"jan@example.org"})");
    summary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmDocked);
    EXPECT_EQ(summary->lblSideSummary->text(), "Jan Smit, Theater, jan@example.org");
}

TEST_F(VisitorSummary, EverySwitchToTheFullSummaryAsksThePictureAgain)
{
    ASSERT_TRUE(LoadVisitor(kAnna));
    // Clearing the log first means the count of picture requests below covers only this test's two
    // switches to the full summary.
    backend.ClearRequests();
    summary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmFull);
    ASSERT_TRUE(WaitFor([&] { return summary->HasImage(); }));
    EXPECT_EQ(summary->LastVisitorLoaded(), kAnna);
    EXPECT_FALSE(summary->CircleMain->isHidden());
    // Switching to no summary drops the picture, resets the last loaded visitor to 0 and hides the
    // content, so the next full switch has to ask the back end again.
    summary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmNone);
    EXPECT_FALSE(summary->HasImage());
    EXPECT_EQ(summary->LastVisitorLoaded(), 0);
    EXPECT_TRUE(summary->LayoutContent->isHidden());
    summary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmFull);
    ASSERT_TRUE(WaitFor([&] { return summary->HasImage(); }));
    EXPECT_EQ(Sent("/GetVisitorImage").size(), 2u);

    // A visitor without a picture shows the placeholder.
    ASSERT_TRUE(LoadVisitor(kBram));
    summary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmFull);
    // For a visitor without a picture, HasImage never turns true, so the wait is on the last
    // loaded visitor instead.
    ASSERT_TRUE(WaitFor([&] { return summary->LastVisitorLoaded() == kBram; }));
    EXPECT_FALSE(summary->HasImage());
    EXPECT_FALSE(summary->imgPlaceholder->isHidden());
    EXPECT_TRUE(summary->CircleMain->isHidden());
}

// Each key fires its own hook exactly once; the order-history hook also receives the summary as
// its opener.
TEST_F(VisitorSummary, TheKeysCallTheMainWindow)
{
    int docked = 0, undocked = 0, histories = 0;
    summary->OnDockVisitor = [&] { ++docked; };
    summary->OnUndockVisitor = [&] { ++undocked; };
    ShowVisitorOrderHistoryProc = [&](TframeBase* opener) {
        EXPECT_EQ(opener, summary);
        ++histories;
    };
    summary->btnDockedMode->click();
    summary->btnOpenMode->click();
    summary->btnHistoryList->click();
    // The global history hook is cleared before the locals it captures by reference go out of
    // scope.
    ShowVisitorOrderHistoryProc = nullptr;
    EXPECT_EQ(docked, 1);
    EXPECT_EQ(undocked, 1);
    EXPECT_EQ(histories, 1);
}

// Organisation, email and city all carry the probe's markup; each label must show it as literal
// text, and DrawsThePicture must stay false for the labels and the docked frame.
TEST_F(VisitorSummary, AVisitorsOwnFieldsShowAsPlainText)
{
    const TMarkupProbe probe;
    QJsonObject visitor{{"Id", 5}, {"Firstname", "Jan"}, {"Lastname", "Smit"}, {"Organisation", probe.Markup},
                        {"Email", probe.Markup}, {"City", probe.Markup}};
    // Building the record with QJsonDocument escapes the probe's markup, whatever characters it
    // holds.
    Visitor(QJsonDocument(visitor).toJson(QJsonDocument::Compact).constData());
    // Owner and summary are shown so the labels actually paint.
    owner->show();
    summary->show();
    summary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmFull);
    for (QLabel* label : {summary->lblEmail, summary->lblOrganisation, summary->lblZipCode}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->text(), probe.Markup);
        EXPECT_FALSE(TMarkupProbe::DrawsThePicture(label));
    }
    summary->SetVisitorSummaryModus(TVisitorSummaryModus::vsmDocked);
    EXPECT_FALSE(TMarkupProbe::DrawsThePicture(summary));
}
