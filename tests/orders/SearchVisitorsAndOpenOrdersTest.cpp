// The visitor and open-order search: what it sends, how the halves show what came back, where the
// focus goes, and what each choice asks of the main window.
#include "orders/history/uFormSearchVisitorsAndOpenOrders.h"
#include "tests/orders/HistoryFixture.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace {

// Two open-order lines with status codes 2 and 1, the second without an email, and a visitors
// array whose only row has Id 0, which the dialog reads as no visitors found.
const char* kOpenLinesNoVisitors = R"({"openOrders":[
 {"OrderId":4912,"OrderItemId":80002,"OrderDateTime":"2024-02-29T10:00:00","VistorId":1001,"OrderStatus":2,
  "ShowTitle":"De Gruffalo","ShowDateTimeStart":"2024-03-09T14:00:00","TicketTypeName":"Kind","Count":3,
  "VisitorName":"Vries","VisitorEmail":"anna@example.org"},
 {"OrderId":4960,"OrderItemId":80004,"OrderDateTime":"2024-03-04T10:00:00","VistorId":1003,"OrderStatus":1,
  "ShowTitle":"Jazz","ShowDateTimeStart":"2024-03-07T21:30:00","TicketTypeName":"CJP","Count":2,"VisitorName":"Dijk"}],
 "visitors":[{"Id":0}]})";

// The single openOrders row carries a lowercase "orderId" of 0 and counts as no open orders. The
// first visitor's names are filed in mixed case, with an infix and a leading space, so the grid's
// reformatting can be checked.
const char* kVisitorsOnly = R"({"openOrders":[{"orderId":0}],"visitors":[
 {"Id":1002,"Firstname":"piet","Infix":"Van","Lastname":" jansen","Email":"piet@example.org"},
 {"Id":1004,"Firstname":"Piet","Infix":"","Lastname":"pietersen"}]})";

// Each search answers with open lines only, unless a test registers another answer before calling
// CustomShow. The dialog is created as a child form of the owner that is already shown.
class SearchDialog : public THistoryFixture
{
protected:
    void SetUp() override
    {
        THistoryFixture::SetUp();
        // Registered before the dialog exists, so the search that CustomShow starts finds an
        // answer. A later On for the same route takes its place, as the visitors-only tests rely
        // on.
        backend.On("GET", "/GetVisitorsAndOpenOrders", TFakeAnswer::Json(kOpenLinesNoVisitors));
        ShowOwner();
        dialog = TFormBase::ChildForm<TfrmSearchVisitorsAndOpenOrders>(owner.get());
    }

    // Takes a fresh list on each call, so its size grows with every search sent.
    std::vector<TFakeRequest> Searches() const { return Sent("/GetVisitorsAndOpenOrders"); }

    bool Loaded()
    {
        // A dialog that has already closed itself also counts as loaded, so the wait never reads
        // through a null pointer.
        return WaitFor([&] { return dialog.isNull() || !dialog->LoadDataBusy(); });
    }

    static QWidget* Focused() { return QApplication::focusWidget(); }

    // A QPointer turns null once the dialog deletes itself after a choice, which the closing
    // checks rely on.
    QPointer<TfrmSearchVisitorsAndOpenOrders> dialog;
};

} // namespace

TEST_F(SearchDialog, OnlySpacesSendNothingAndLeaveTheDialogUsable)
{
    dialog->CustomShow("   ");
    ASSERT_TRUE(Loaded());
    // Gives a late request time to show up before checking that none was sent.
    QTest::qWait(100);
    EXPECT_TRUE(Searches().empty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->btnNo->isEnabled());
    EXPECT_FALSE(dialog->BusyMaskVisible());
    EXPECT_EQ(Focused(), dialog->tbSearchEdit);
    EXPECT_EQ(dialog->windowTitle(), "Zoeken");
    EXPECT_FALSE(dialog->btnYes->isVisible());
}

TEST_F(SearchDialog, SendsTheTextAsTypedAndTheActualStateChoice)
{
    // Blank text is not sent at all, but text with content goes out with its spaces kept, as the
    // check on searchstring shows.
    dialog->CustomShow(" Jansen ");
    ASSERT_TRUE(Loaded());
    ASSERT_EQ(Searches().size(), 1u);
    EXPECT_EQ(Decoded(Searches().at(0), "searchstring"), " Jansen ");
    EXPECT_EQ(Raw(Searches().at(0), "getonlyActualData"), "True");   // ticked at start

    // Ticking the box does not search by itself: only the search click sends a request, which
    // brings the count to 2 with the flag now "False".
    QTest::mouseClick(dialog->cbActual, Qt::LeftButton);
    QTest::mouseClick(dialog->btnSearch, Qt::LeftButton);
    ASSERT_TRUE(Loaded());
    ASSERT_EQ(Searches().size(), 2u);
    EXPECT_EQ(Raw(Searches().at(1), "getonlyActualData"), "False");

    // Enter released in the search box searches again.
    dialog->tbSearchEdit->setFocus();
    // A full press-and-release of Return in the search box is the third search.
    QTest::keyClick(dialog->tbSearchEdit, Qt::Key_Return);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Searches().size(), 3u);
}

TEST_F(SearchDialog, OpenLinesWithoutVisitorsFocusTheOrderGrid)
{
    dialog->CustomShow("Vries");
    ASSERT_TRUE(Loaded());
    // With open lines but no visitors, the visitor half shows its label in place of the grid and
    // the focus goes to the order grid.
    EXPECT_TRUE(dialog->GridOrders->isVisible());
    EXPECT_FALSE(dialog->lblTicketsToBeTakenNotFound->isVisible());
    EXPECT_FALSE(dialog->GridVisitors->isVisible());
    EXPECT_TRUE(dialog->lblVisitorNotFound2->isVisible());
    EXPECT_EQ(dialog->lblVisitorNotFound2->text(), "Niets gevonden");
    EXPECT_EQ(Focused(), dialog->GridOrders);
    TTQGrid* grid = dialog->GridOrders;
    EXPECT_EQ(ColumnTexts(grid, 0), QStringList({"4912", "4960"}));
    // The column stays in the model, but at width 0 it takes no room on screen.
    EXPECT_EQ(grid->ColumnWidth(2), 0);   // "Bez. nr" collapsed
    EXPECT_EQ(grid->ColumnHeader(4), "Stat");
    // Status codes 2 and 1 are shown as short words, and the text colour of the status cell comes
    // from the helper's solid colour for the same code.
    EXPECT_EQ(ColumnTexts(grid, 4), QStringList({"Res.", "Macht."}));
    EXPECT_EQ(grid->Model()->index(0, 4).data(Qt::ForegroundRole).value<QColor>(),
              QColor::fromRgba(Helpers::GetStatusSolidColor(2)));
}

TEST_F(SearchDialog, AFirstRowWithIdZeroCountsAsNothingAndNamesReadAsFiled)
{
    backend.On("GET", "/GetVisitorsAndOpenOrders", TFakeAnswer::Json(kVisitorsOnly));
    dialog->CustomShow("piet");
    ASSERT_TRUE(Loaded());
    // The zero-id row hides the order grid, shows its label and puts no record into the table.
    EXPECT_FALSE(dialog->GridOrders->isVisible());
    EXPECT_TRUE(dialog->lblTicketsToBeTakenNotFound->isVisible());
    EXPECT_EQ(dialog->TableOrderDetails->RecordCount(), 0);
    EXPECT_TRUE(dialog->GridVisitors->isVisible());
    // With only visitors found, the focus moves to the visitor grid.
    EXPECT_EQ(Focused(), dialog->GridVisitors);
    TTQGrid* grid = dialog->GridVisitors;
    QStringList headers;
    for (int c = 0; c < grid->ColumnCount(); ++c)
        headers << grid->ColumnHeader(c);
    EXPECT_EQ(headers, QStringList({"Bez. nr", "E-mail", "Organisatie", "Voornaam", "Achternaam", "Straat", "Huis nr",
                                    "Postcode", "Woonplaats", "Infix"}));
    // First names are shown capitalised, however they were filed.
    EXPECT_EQ(ColumnTexts(grid, 3), QStringList({"Piet", "Piet"}));
    // The last name is trimmed and capitalised, then a lowercased infix follows after a comma. An
    // empty infix adds nothing.
    EXPECT_EQ(ColumnTexts(grid, 4), QStringList({"Jansen, van", "Pietersen"}));
}

// One value of the wrong kind does not empty what was found: both halves show what they can read and
// mark the rest "onleesbaar", also a first row's id where a 0 would stand for "nothing found".
TEST_F(SearchDialog, AValueThatCannotBeReadIsMarkedAndTheRestOfWhatWasFoundShows)
{
    // An order id, a count and a visitor id each arrive as text where a number is expected.
    backend.On("GET", "/GetVisitorsAndOpenOrders", TFakeAnswer::Json(R"({"openOrders":[
 {"OrderId":"vier","OrderItemId":80002,"OrderDateTime":"2024-02-29T10:00:00","OrderStatus":2,"ShowTitle":"De Gruffalo","Count":3},
 {"OrderId":4960,"OrderItemId":80004,"OrderDateTime":"2024-03-04T10:00:00","OrderStatus":1,"ShowTitle":"Jazz","Count":"twee"}],
 "visitors":[{"Id":"1002a","Firstname":"piet","Lastname":"jansen"},{"Id":1004,"Firstname":"Piet","Lastname":"pietersen"}]})"));
    dialog->CustomShow("piet");
    ASSERT_TRUE(Loaded());
    EXPECT_TRUE(dialog->GridOrders->isVisible());
    EXPECT_TRUE(dialog->GridVisitors->isVisible());
    EXPECT_EQ(ColumnTexts(dialog->GridOrders, 0), QStringList({"onleesbaar", "4960"}));
    EXPECT_EQ(ColumnTexts(dialog->GridOrders, 5), QStringList({"De Gruffalo", "Jazz"}));
    // The grid column of Count is found through its field index, so the check does not depend on
    // where that column sits.
    const int count = dialog->GridOrders->Model()->ColumnOfField(dialog->TableOrderDetails->FieldIndex("Count"));
    EXPECT_EQ(ColumnTexts(dialog->GridOrders, count), QStringList({"3", "onleesbaar"}));
    // An unreadable id in the first visitor row is not taken for the 0 that means nothing found,
    // so both rows stay.
    EXPECT_EQ(ColumnTexts(dialog->GridVisitors, 0), QStringList({"onleesbaar", "1004"}));
    EXPECT_EQ(ColumnTexts(dialog->GridVisitors, 4), QStringList({"Jansen", "Pietersen"}));
}

TEST_F(SearchDialog, NothingAtAllPutsTheFocusBackInTheSearchBoxWithTheTextSelected)
{
    // Both halves come back with a zero id, with the key names in a different case than in filled
    // rows.
    backend.On("GET", "/GetVisitorsAndOpenOrders",
               TFakeAnswer::Json(R"({"openOrders":[{"orderId":0}],"visitors":[{"id":0}]})"));
    dialog->CustomShow("Onbekend");
    ASSERT_TRUE(Loaded());
    EXPECT_TRUE(dialog->lblTicketsToBeTakenNotFound->isVisible());
    EXPECT_TRUE(dialog->lblVisitorNotFound2->isVisible());
    EXPECT_EQ(Focused(), dialog->tbSearchEdit);
    EXPECT_EQ(dialog->tbSearchEdit->selectedText(), "Onbekend");
    // The whole 8-character text is selected with the cursor at its end, so typing replaces the
    // search.
    EXPECT_EQ(dialog->tbSearchEdit->cursorPosition(), 8);

    // A failed search shows nothing found too and leaves the dialog usable.
    backend.On("GET", "/GetVisitorsAndOpenOrders", TFakeAnswer::Json(R"({"notification":2,"message":"Fout"})", 500));
    QTest::mouseClick(dialog->btnSearch, Qt::LeftButton);
    ASSERT_TRUE(Loaded());
    EXPECT_TRUE(dialog->lblTicketsToBeTakenNotFound->isVisible());
    EXPECT_TRUE(dialog->btnNo->isEnabled());
}

TEST_F(SearchDialog, AnOrderClickLoadsTheOrderAndCloses)
{
    // Collect is set up before the click so that the message sent on the click is caught.
    auto orders = Collect<TOrderIdMessage>();
    dialog->CustomShow("Vries");
    ASSERT_TRUE(Loaded());
    // Model row 1 is the second order line. Any cell of the row picks it, so id 4960 is expected.
    QTest::mouseClick(dialog->GridOrders->viewport(), Qt::LeftButton, {},
                      dialog->GridOrders->visualRect(dialog->GridOrders->Model()->index(1, 5)).center());
    ASSERT_EQ(orders->size(), 1u);
    EXPECT_EQ(orders->at(0).OrderId, 4960);
    EXPECT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    // Closing after the choice also hides the owner's mask.
    EXPECT_FALSE(owner->Mask->isVisible());
}

TEST_F(SearchDialog, NewVisitorAsksForANewVisitorAndCloses)
{
    auto asked = Collect<TNewVisitorMessage>();
    dialog->CustomShow("Vries");
    ASSERT_TRUE(Loaded());
    // The message goes out at once and the dialog closes without a visitor being chosen.
    QTest::mouseClick(dialog->btnNewVisitor, Qt::LeftButton);
    EXPECT_EQ(asked->size(), 1u);
    EXPECT_TRUE(WaitFor([&] { return dialog.isNull(); }));
}

TEST_F(SearchDialog, AVisitorClickDuringASaleNeedsTheRightToChangeTicketsDirectly)
{
    backend.On("GET", "/GetVisitorsAndOpenOrders", TFakeAnswer::Json(kVisitorsOnly));
    auto visitors = Collect<TVisitorMessage>();
    // An order line in the data module together with a loaded visitor make a sale in progress.
    Fill(dm->TableOrderDetails, R"([{"OrderId":5001,"OrderItemId":90001,"ShowTitle":"Hamlet","Count":1}])");
    Fill(dm->TableVisitor, R"([{"Id":1001,"Firstname":"Anna","Lastname":"Vries"}])");
    dialog->CustomShow("piet");
    ASSERT_TRUE(Loaded());
    // The second argument counts rows from 1 and skips a fixed top row, so row 1 is the first
    // visitor, 1002. Model index row 1 in the mouse-click test below is the second visitor.
    dialog->GridVisitorsCellClick(1, 1);
    // Gives a visitor message time to arrive before checking that none did.
    QTest::qWait(50);
    EXPECT_TRUE(visitors->empty());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    auto* message = dialog->findChild<TSimpleTextDialog*>();
    ASSERT_NE(message, nullptr);
    // Compared with the class constant and with the literal text, so a change to either shows up.
    EXPECT_EQ(message->MemoText->toPlainText(), TfrmSearchVisitorsAndOpenOrders::VisitorRefusedText);
    EXPECT_EQ(message->MemoText->toPlainText(),
              "In een actieve transactie kan de bezoeker niet worden verwijderd of u heeft het recht niet (Het recht "
              "om direct kaarten aan te passen).");
    // The refused click leaves the sale's order line and the current visitor as they were.
    EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 1);
    EXPECT_EQ(dm->GetCurrentVisitorId(), 1001);
    message->Close();

    // Once the role is in the roles table, the same click goes through with the dialog still open.
    Fill(dm->TableRoles, R"([{"Rol":"CanEditTicketTypeAndPriceDirectlyTillora"}])");
    dialog->GridVisitorsCellClick(1, 1);
    ASSERT_EQ(visitors->size(), 1u);
    EXPECT_EQ(visitors->at(0).VisitorId, 1002);
    EXPECT_TRUE(WaitFor([&] { return dialog.isNull(); }));
}

TEST_F(SearchDialog, AVisitorClickWithoutASaleChoosesTheVisitor)
{
    backend.On("GET", "/GetVisitorsAndOpenOrders", TFakeAnswer::Json(kVisitorsOnly));
    auto visitors = Collect<TVisitorMessage>();
    dialog->CustomShow("piet");
    ASSERT_TRUE(Loaded());
    // Without a sale, no right is checked, and model row 1 picks the second visitor, 1004.
    QTest::mouseClick(dialog->GridVisitors->viewport(), Qt::LeftButton, {},
                      dialog->GridVisitors->visualRect(dialog->GridVisitors->Model()->index(1, 4)).center());
    ASSERT_EQ(visitors->size(), 1u);
    EXPECT_EQ(visitors->at(0).VisitorId, 1004);
    EXPECT_TRUE(WaitFor([&] { return dialog.isNull(); }));
}
