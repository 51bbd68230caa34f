// The ticket-type panel over the show tables of the main data module: its tool bar, its rows with
// price, badge and minus button, adding and deleting, the count box and the ticket categories.
#include "programme/sale/PopupPanel.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "tests/programme/SaleFixture.h"
#include "tests/support/ToolTips.h"
#include "ui/ElidedLabel.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFrameButtonList.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>

namespace {

// The current show, set in SetUp: order lines with ShowId 7 count towards a badge or a minus, and
// lines of show 8 are ignored.
constexpr int kShow = 7;

// Two ranks so the rank button has a choice. After TableRanks->First() rank 1 is current, which is
// why the button reads "Rang 1" and rank 1's types are listed.
const char* const kRanks = R"([{"Id":1,"Name":"Rang 1","SortOrder":1},{"Id":2,"Name":"Rang 2","SortOrder":2}])";
// The row with Id 0 is the "Alles" entry: choosing it sets HotCapacityGroupId to 0 and removes the
// capacity-group condition. The three rows become three buttons, in this order.
const char* const kGroups = R"([{"Id":0,"Name":"Alles"},{"Id":1,"Name":"Zaal"},{"Id":2,"Name":"Balkon"}])";
// Rank 1 shows, in SortOrder: Kind, Loge, Volwassene, Arrangement (prio 3), Programmaboekje (prio 2).
const char* const kTypes = R"([
  {"TicketTypeId":101,"Name":"Volwassene","RankId":1,"CapacityGroupId":1,"Prio":1,"SortOrder":3,"SalePrice":25,"TicketTypeCategoryIds":"5"},
  {"TicketTypeId":102,"Name":"Kind","RankId":1,"CapacityGroupId":1,"Prio":1,"SortOrder":1,"SalePrice":12.5,"TicketTypeCategoryIds":"5"},
  {"TicketTypeId":103,"Name":"Loge","RankId":1,"CapacityGroupId":2,"Prio":1,"SortOrder":2,"SalePrice":1045,"TicketTypeCategoryIds":"5"},
  {"TicketTypeId":101,"Name":"Volwassene","RankId":2,"CapacityGroupId":2,"Prio":1,"SortOrder":3,"SalePrice":20,"TicketTypeCategoryIds":"5"},
  {"TicketTypeId":201,"Name":"Programmaboekje","RankId":1,"CapacityGroupId":0,"Prio":2,"SortOrder":5,"SalePrice":5,"TicketTypeCategoryIds":""},
  {"TicketTypeId":301,"Name":"Arrangement","RankId":1,"CapacityGroupId":1,"Prio":3,"SortOrder":4,"SalePrice":60,"TicketTypeCategoryIds":""}])";

// Titles of the frame's rows in display order, so one comparison checks both which types survived
// the filter and their SortOrder.
QStringList Titles(const TFrameTicketTypes& frame)
{
    QStringList out;
    for (const TFrameTicketType* row : frame.TicketTypeRows())
        out << row->lblTitle->text();
    return out;
}

// First row whose title equals `title`, or null when none matches; several tests ASSERT_NE on the
// result before using it.
TFrameTicketType* RowOf(const TFrameTicketTypes& frame, const QString& title)
{
    for (TFrameTicketType* row : frame.TicketTypeRows())
        if (row->lblTitle->text() == title)
            return row;
    return nullptr;
}

// Where a row's title text begins, in the row's coordinates.
int TitleTextX(const TFrameTicketType* row)
{
    // Maps the left edge of the label's contents rect into row coordinates, so label margins and
    // layout offsets are included; equal values across rows mean the names line up whether or not
    // a minus is shown.
    return row->lblTitle->mapTo(row, QPoint(row->lblTitle->contentsRect().left(), 0)).x();
}

} // namespace

// Each test gets a new TFrameTicketTypes on the fixture's host, sized the same, so widths and
// scroll ranges are comparable between tests.
class TicketTypesTest : public TSaleFixture
{
protected:
    void SetUp() override
    {
        TSaleFixture::SetUp();
        // Must be set before the frame reads any order details, otherwise the show-7 lines below
        // would not be matched.
        uCommon::CurrentShowId = kShow;
        frame = new TFrameTicketTypes(host.get());
        // 520 x 420 keeps the later checks concrete: the category grid may take at most 520 / 3 =
        // 173 pixels, and 21 types overflow the 420-pixel height.
        frame->setGeometry(0, 0, 520, 420);
    }

    // A venue with ranks, the show's ranks, groups and types, the first rank current.
    void LoadShow(const char* member = R"([{"HasRanks":true}])", const char* types = kTypes)
    {
        Fill(dm->TableMember, member);
        Fill(dm->TableRanks, kRanks);
        Fill(dm->TableCapacityGroups, kGroups);
        Fill(dm->TableTicketTypes, types);
        // TicketTypeSetFilter filters on the current rank, so the rank cursor must sit on rank 1
        // before the filter is set.
        dm->TableRanks->First();
        dm->TicketTypeSetFilter();
    }

    TFrameTicketTypes* frame = nullptr;
};

TEST_F(TicketTypesTest, RankAndCapacityGroupButtonsShowOnlyWhenThereIsAChoice)
{
    struct Case
    {
        const char* name;
        const char* member;
        const char* ranks;
        const char* groups;
        bool ranksShown;
        bool groupsShown;
    };
    const char* oneRank = R"([{"Id":1,"Name":"Rang 1","SortOrder":1}])";
    const char* twoGroupRows = R"([{"Id":0,"Name":"Alles"},{"Id":1,"Name":"Zaal"}])";
    // With HasRanks false the buttons stay hidden even with two ranks in the table. A second group
    // row besides "Alles" is not enough for a choice, while two real groups are.
    const Case cases[] = {
        {"two ranks, three group rows", R"([{"HasRanks":true}])", kRanks, kGroups, true, true},
        {"one rank, one real group", R"([{"HasRanks":true}])", oneRank, twoGroupRows, false, false},
        {"venue without ranks", R"([{"HasRanks":false}])", kRanks, "[]", false, false},
    };
    // The same frame is rebound for every case, so a button shown by one case must be hidden again
    // by the next bind, not only by a new frame.
    ShowHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(dm->TableMember, c.member);
        Fill(dm->TableRanks, c.ranks);
        Fill(dm->TableCapacityGroups, c.groups);
        Fill(dm->TableTicketTypes, kTypes);
        dm->TableRanks->First();
        // Binding alone decides the buttons; TicketTypeSetFilter is not called here.
        frame->BindTicketTypes();
        EXPECT_EQ(!frame->btnRanks->isHidden(), c.ranksShown);
        EXPECT_EQ(!frame->BtnCapacityGroup->isHidden(), c.groupsShown);
        if (c.ranksShown) {
            EXPECT_EQ(frame->btnRanks->text(), QString("Rang 1"));
            // One button per rank in the table.
            EXPECT_EQ(frame->RankList()->Buttons().size(), 2u);
        }
    }
    // A closed capacity-group table hides the button just like a table with no choice.
    dm->TableCapacityGroups->Close();
    frame->BindTicketTypes();
    EXPECT_TRUE(frame->BtnCapacityGroup->isHidden());
}

TEST_F(TicketTypesTest, ChoosingACapacityGroupFiltersOnItAndTheAllRowRemovesTheCondition)
{
    LoadShow();
    ShowHost();
    frame->BindTicketTypes();
    ASSERT_EQ(frame->CapacityGroupList()->Buttons().size(), 3u);

    frame->BtnCapacityGroupClick();
    EXPECT_TRUE(frame->PopupCapScheme->IsOpen());
    // Buttons follow kGroups' order: index 0 Alles, 1 Zaal, 2 Balkon.
    frame->CapacityGroupList()->Buttons()[2]->click();   // "Balkon"
    EXPECT_FALSE(frame->PopupCapScheme->IsOpen());
    EXPECT_EQ(dm->HotCapacityGroupId, 2);
    // Rank 1 still holds: the balcony box and the types of prio above 1.
    EXPECT_EQ(Titles(*frame), QStringList({"Loge", "Arrangement", "Programmaboekje"}));

    // Back to group 0, all five rank-1 types return in SortOrder 1 to 5, Zaal's Kind and
    // Volwassene included.
    frame->CapacityGroupList()->Buttons()[0]->click();   // "Alles"
    EXPECT_EQ(dm->HotCapacityGroupId, 0);
    EXPECT_EQ(Titles(*frame), QStringList({"Kind", "Loge", "Volwassene", "Arrangement", "Programmaboekje"}));
}

TEST_F(TicketTypesTest, ChoosingARankShowsItsTypesAndCounts)
{
    LoadShow();
    // The only line is for rank 2, so while rank 1 is current Volwassene shows no badge.
    Fill(dm->TableOrderDetails, R"([
      {"OrderItemId":1,"ShowId":7,"RankId":2,"TicketTypeId":101,"Count":4,"IsProduct":false}])");
    ShowHost();
    frame->BindTicketTypes();
    EXPECT_EQ(RowOf(*frame, "Volwassene")->PanelPrice->isHidden(), true);

    frame->btnRanksClick();
    EXPECT_TRUE(frame->PopupRanks->IsOpen());
    // Index 1 is "Rang 2". Choosing it closes the pop-up and rebinds the rows for that rank.
    frame->RankList()->Buttons()[1]->click();
    EXPECT_FALSE(frame->PopupRanks->IsOpen());
    EXPECT_EQ(frame->CurrentRankId(), 2);
    EXPECT_EQ(frame->btnRanks->text(), QString("Rang 2"));
    // Rank 2 holds only type 101 itself. Arrangement and Programmaboekje have RankId 1 yet still
    // appear, because types above prio 1 are listed for every rank.
    EXPECT_EQ(Titles(*frame), QStringList({"Volwassene", "Arrangement", "Programmaboekje"}));
    TFrameTicketType* adult = RowOf(*frame, "Volwassene");
    // Rank 2's own record of type 101 gives the price, 20 rather than rank 1's 25, in Dutch format
    // with a comma for decimals.
    EXPECT_EQ(adult->lblCurrency->text(), QString("€ 20,00"));
    EXPECT_FALSE(adult->PanelPrice->isHidden());
    // The badge is the sum of the Count values on matching lines; here a single line of 4.
    EXPECT_EQ(adult->lblCount->text(), QString("4"));
}

TEST_F(TicketTypesTest, RowsInSortOrderWithPriceBadgeAndMinusByPriority)
{
    LoadShow();
    // Traced for rank 1 of show 7: Volwassene gets 2 + 1 = 3. Item 3 is rank 2 and item 4 is show
    // 8, so both are left out. Programmaboekje's product line counts although it is rank 2.
    // Arrangement's line gives it no badge.
    Fill(dm->TableOrderDetails, R"([
      {"OrderItemId":1,"ShowId":7,"RankId":1,"TicketTypeId":101,"Count":2,"IsProduct":false},
      {"OrderItemId":2,"ShowId":7,"RankId":1,"TicketTypeId":101,"Count":1,"IsProduct":false},
      {"OrderItemId":3,"ShowId":7,"RankId":2,"TicketTypeId":101,"Count":5,"IsProduct":false},
      {"OrderItemId":4,"ShowId":8,"RankId":1,"TicketTypeId":101,"Count":4,"IsProduct":false},
      {"OrderItemId":5,"ShowId":7,"RankId":2,"TicketTypeId":201,"Count":2,"IsProduct":true},
      {"OrderItemId":6,"ShowId":7,"RankId":1,"TicketTypeId":301,"Count":1,"IsProduct":false}])");
    ShowHost();
    frame->BindTicketTypes();
    // Lets the layout settle so the title positions compared below are final.
    QTest::qWait(20);

    EXPECT_EQ(Titles(*frame), QStringList({"Kind", "Loge", "Volwassene", "Arrangement", "Programmaboekje"}));
    EXPECT_EQ(RowOf(*frame, "Kind")->lblCurrency->text(), QString("€ 12,50"));
    // 1045 shows a period as thousands separator: "€ 1.045,00".
    EXPECT_EQ(RowOf(*frame, "Loge")->lblCurrency->text(), QString("€ 1.045,00"));

    struct Expect
    {
        const char* title;
        const char* badge;   // nullptr: no badge
        bool minus;
    };
    const Expect expects[] = {
        {"Kind", nullptr, true},
        {"Volwassene", "3", true},          // this show and rank only
        {"Programmaboekje", "2", true},     // a product counts every rank
        {"Arrangement", nullptr, false},    // prio 3: never a badge or a minus
    };
    // Kind has neither badge nor lines, so its title position is the reference every other row
    // must match.
    const int alignedX = TitleTextX(RowOf(*frame, "Kind"));
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.title);
        TFrameTicketType* row = RowOf(*frame, e.title);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(!row->PanelPrice->isHidden(), e.badge != nullptr);
        if (e.badge)
            EXPECT_EQ(row->lblCount->text(), QString(e.badge));
        EXPECT_EQ(!row->btnDeleteTicketType->isHidden(), e.minus);
        EXPECT_EQ(TitleTextX(row), alignedX);
        // Both keys of a row carry the same tag, so the add handler and the minus handler resolve
        // the same ticket type.
        EXPECT_EQ(TFrameTicketType::Tag(row->btnAddTicketTypes), TFrameTicketType::Tag(row->btnDeleteTicketType));
    }
}

TEST_F(TicketTypesTest, WithoutDeleteButtonsNoRowShowsItsMinus)
{
    LoadShow();
    Fill(dm->TableOrderDetails, R"([{"OrderItemId":1,"ShowId":7,"RankId":1,"TicketTypeId":101,"Count":2}])");
    // Set before binding, so no row, even one with lines, ever gets a minus. The badge is not
    // affected.
    frame->HasDeleteButton = false;
    ShowHost();
    frame->BindTicketTypes();
    // All five rank-1 types are still listed.
    ASSERT_EQ(frame->TicketTypeRows().size(), 5u);
    for (const TFrameTicketType* row : frame->TicketTypeRows())
        EXPECT_TRUE(row->btnDeleteTicketType->isHidden()) << row->lblTitle->text().toStdString();
    EXPECT_FALSE(RowOf(*frame, "Volwassene")->PanelPrice->isHidden());
}

TEST_F(TicketTypesTest, AClickPositionsTheTypeBeforeTheAddAndTheRebuiltListKeepsItPressedAndScrolled)
{
    // Enough types to scroll: ids 1001.. in rank 1, one with the same id in prio 2.
    QByteArray types = "[";
    // Type i gets id 1001 + i, so "Type 9" has id 1010, the same id as the prio-2 "Pakket" added
    // after the loop. Locating by id alone would be ambiguous.
    for (int i = 0; i < 20; ++i)
        types += QByteArray("{\"TicketTypeId\":") + QByteArray::number(1001 + i) + ",\"Name\":\"Type " +
                 QByteArray::number(i) + "\",\"RankId\":1,\"Prio\":1,\"SortOrder\":" + QByteArray::number(i) +
                 ",\"SalePrice\":10},";
    types += R"({"TicketTypeId":1010,"Name":"Pakket","RankId":1,"Prio":2,"SortOrder":30,"SalePrice":99}])";
    LoadShow(R"([{"HasRanks":true}])", types.constData());
    ShowHost();
    frame->BindTicketTypes();
    QTest::qWait(20);
    QScrollBar* bar = frame->ScrollBoxTicketTypes->verticalScrollBar();
    // The maximum must exceed 200, or setValue(200) would be clamped and the check that the scroll
    // position is kept would prove nothing.
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);

    int adds = 0;
    // Runs inside the click. The current record must already be Type 9's own record (prio 1, named
    // "Type 9"), not Pakket, which shares its id.
    frame->OnAddTicketType = [&] {
        ++adds;
        const TRecordView current = dm->TableTicketTypes->Current();
        EXPECT_EQ(current.AsInteger("TicketTypeId"), 1010);
        EXPECT_EQ(current.AsInteger("Prio"), 1);
        EXPECT_EQ(current.AsString("Name"), QString("Type 9"));
        frame->BindTicketTypes();   // the main window rebinds when the answer comes
    };
    TFrameTicketType* clicked = RowOf(*frame, "Type 9");
    // Moves the table cursor away first, so the click itself has to do the positioning.
    dm->TableTicketTypes->First();
    clicked->btnAddTicketTypes->click();
    EXPECT_EQ(adds, 1);
    QTest::qWait(20);

    // After the rebind inside the handler, the scroll offset is unchanged and only the clicked
    // type's key stays checked.
    EXPECT_EQ(bar->value(), 200);
    for (const TFrameTicketType* row : frame->TicketTypeRows())
        EXPECT_EQ(row->btnAddTicketTypes->isChecked(), row->lblTitle->text() == "Type 9")
            << row->lblTitle->text().toStdString();

    // A type the table no longer has is not added.
    dm->TableTicketTypes->EmptyDataSet();
    // With the table emptied, the clicked type cannot be positioned, so OnAddTicketType is not
    // called and `adds` stays 1.
    RowOf(*frame, "Pakket")->btnAddTicketTypes->click();
    EXPECT_EQ(adds, 1);

    LoadShow(R"([{"HasRanks":true}])", types.constData());
    // Reset(true) drops every row and scrolls back to 0. The next bind then starts with no key
    // checked.
    frame->Reset(true);
    EXPECT_TRUE(frame->TicketTypeRows().empty());
    EXPECT_EQ(bar->value(), 0);
    frame->OnAddTicketType = nullptr;
    frame->BindTicketTypes();
    for (const TFrameTicketType* row : frame->TicketTypeRows())
        EXPECT_FALSE(row->btnAddTicketTypes->isChecked());
}

TEST_F(TicketTypesTest, MinusDeletesTheLastMatchingLineOnePerClick)
{
    LoadShow();
    // Volwassene's rank-1 show-7 lines are 501, 502 and 505. Item 503 is rank 2 and 506 is show 8,
    // so neither is ever chosen for Volwassene.
    Fill(dm->TableOrderDetails, R"([
      {"OrderItemId":501,"ShowId":7,"RankId":1,"TicketTypeId":101,"Count":1,"IsProduct":false},
      {"OrderItemId":502,"ShowId":7,"RankId":1,"TicketTypeId":101,"Count":1,"IsProduct":false},
      {"OrderItemId":503,"ShowId":7,"RankId":2,"TicketTypeId":101,"Count":1,"IsProduct":false},
      {"OrderItemId":505,"ShowId":7,"RankId":1,"TicketTypeId":101,"Count":1,"IsProduct":false},
      {"OrderItemId":506,"ShowId":8,"RankId":1,"TicketTypeId":101,"Count":1,"IsProduct":false},
      {"OrderItemId":601,"ShowId":7,"RankId":1,"TicketTypeId":201,"Count":1,"IsProduct":true},
      {"OrderItemId":602,"ShowId":7,"RankId":2,"TicketTypeId":201,"Count":1,"IsProduct":true}])");
    ShowHost();
    std::vector<int> deleted;
    // As the main window does: delete that one line, then rebind.
    frame->OnDeleteTicketType = [&](int orderItemId) {
        deleted.push_back(orderItemId);
        // The callback receives an OrderItemId. The handler itself deletes the line and rebinds,
        // so each click sees the shortened table.
        ASSERT_TRUE(dm->TableOrderDetails->Locate("OrderItemId", orderItemId));
        dm->TableOrderDetails->Delete();
        frame->BindTicketTypes();
    };
    frame->BindTicketTypes();
    // The order-detail table lists the newest line first: the last matching row is the oldest line.
    ASSERT_EQ(dm->TableOrderDetails->Record(0).AsInteger("OrderItemId"), 602);
    // Each click removes one line, the last match in table order. With the newest first, that
    // gives 501, then 502, then 505.
    for (int click = 0; click < 3; ++click)
        RowOf(*frame, "Volwassene")->btnDeleteTicketType->click();
    EXPECT_EQ(deleted, std::vector<int>({501, 502, 505}));
    // Once all three are gone, the badge hides.
    EXPECT_TRUE(RowOf(*frame, "Volwassene")->PanelPrice->isHidden());

    // No line of the type left in this rank: nothing happens.
    RowOf(*frame, "Volwassene")->btnDeleteTicketType->click();
    // Calling the slot directly with the minus button behaves like a click and deletes nothing
    // here.
    frame->btnDeleteTicketTypesClick(RowOf(*frame, "Volwassene")->btnDeleteTicketType);
    // Kind has no lines at all, so its minus does nothing.
    RowOf(*frame, "Kind")->btnDeleteTicketType->click();
    EXPECT_EQ(deleted.size(), 3u);

    // A product's lines of every rank count: the last in the table goes.
    RowOf(*frame, "Programmaboekje")->btnDeleteTicketType->click();
    EXPECT_EQ(deleted.back(), 601);
    RowOf(*frame, "Programmaboekje")->btnDeleteTicketType->click();
    EXPECT_EQ(deleted.back(), 602);
}

TEST_F(TicketTypesTest, TheCountBoxStaysBetweenOneAndTheOrderLimit)
{
    ShowHost();
    // The count starts at 1 and the caption shows what one click adds.
    EXPECT_EQ(frame->btnCount->text(), QString("# 1"));
    frame->AddAmountTickets(-1);   // the keypad's minus at 1
    EXPECT_EQ(frame->spUserAmount->value(), 1);
    EXPECT_EQ(frame->btnCount->text(), QString("# 1"));
    frame->AddAmountTickets(1);
    EXPECT_EQ(frame->btnCount->text(), QString("# 2"));

    struct Case
    {
        const char* name;
        const char* member;
        std::function<int()> limit;
        int max;
    };
    const Case cases[] = {
        {"room maps", R"([{"HasRoommap":true}])", {}, 300},
        {"no room maps", R"([{"HasRoommap":false}])", {}, 500},
        {"the order's own limit", R"([{"HasRoommap":true}])", [] { return 42; }, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(dm->TableMember, c.member);
        // An empty OrderMaxItems falls back to the member's room-map setting: 300 with room maps,
        // 500 without. A set function overrides it, so 42 applies even with room maps.
        frame->OrderMaxItems = c.limit;
        frame->Reset(false);
        // Far above every limit, so the value is clamped; adding 1 at the limit leaves it
        // unchanged.
        frame->SetAmountTickets(100000);
        EXPECT_EQ(frame->spUserAmount->value(), c.max);
        EXPECT_EQ(frame->btnCount->text(), QString("# %1").arg(c.max));
        frame->AddAmountTickets(1);
        EXPECT_EQ(frame->spUserAmount->value(), c.max);
    }
}

TEST_F(TicketTypesTest, TheCountPopUpTakesTypedStepsAndEnter)
{
    ShowHost();
    frame->btnCountClick();
    ASSERT_TRUE(frame->PopupCountOrderItems->IsOpen());
    EXPECT_EQ(frame->lblCountTitle->text(), QString("Aantal kaarten"));
    // Opening selected the spin box text, so typing "7" replaces the 1 rather than making 17.
    QTest::keyClicks(frame->spUserAmount, "7");   // the text was selected on opening
    EXPECT_EQ(frame->spUserAmount->value(), 7);
    frame->btnUp->click();
    frame->btnUp->click();
    frame->btnDown->click();
    // 7 + 1 + 1 - 1 = 8.
    EXPECT_EQ(frame->spUserAmount->value(), 8);
    QTest::keyClick(frame->spUserAmount, Qt::Key_Return);
    EXPECT_FALSE(frame->PopupCountOrderItems->IsOpen());
    EXPECT_EQ(frame->btnCount->text(), QString("# 8"));

    frame->btnCountClick();
    frame->btnUp->click();
    // Ok applies the value just as Return does: 8 + 1 = 9.
    frame->btnOk->click();
    EXPECT_FALSE(frame->PopupCountOrderItems->IsOpen());
    EXPECT_EQ(frame->btnCount->text(), QString("# 9"));

    // Closed without Ok, the caption still says what a click adds.
    frame->btnCountClick();
    frame->btnDown->click();
    frame->PopupCountOrderItems->ClosePopup();
    EXPECT_EQ(frame->btnCount->text(), QString("# 8"));
}

// ---------------------------------------------------------------------------- categories

class TicketCategoriesTest : public TicketTypesTest
{
protected:
    // Categories are filled out of Id order. SortOrder puts Regulier (Id 5) first. The stored
    // CategoryViewMode goes into the settings row, where InitCategoryMode reads it: 0 is the left
    // grid, 2 the pop-up.
    void LoadCategories(int storedMode)
    {
        Fill(dm->TableMember, R"([{"HasRanks":true,"HasTicketCategories":true}])");
        Fill(dm->TableTicketCategories, R"([{"Id":12,"Name":"Korting","SortOrder":2},
            {"Id":5,"Name":"Regulier","SortOrder":1},{"Id":7,"Name":"Jongeren","SortOrder":3}])");
        helper->TableSettings.Edit();
        helper->TableSettings.FieldByName("CategoryViewMode").SetAsInteger(storedMode);
        helper->TableSettings.Post();
    }
};

TEST_F(TicketCategoriesTest, StoredModeZeroPutsTheGridLeftAtAThirdOfTheWidth)
{
    LoadCategories(0);
    ShowHost();
    frame->InitCategoryMode(true);
    QTest::qWait(20);
    EXPECT_EQ(frame->CategoryMode(), TCategoryMode::TCatModeLeft);
    EXPECT_TRUE(frame->LayoutGridTicketTypeCategories->isVisible());
    // Mode 0 docks the grid at the frame's left edge, with the ticket-type scroll box starting to
    // its right.
    EXPECT_EQ(frame->LayoutGridTicketTypeCategories->geometry().x(), 0);
    // As wide as the names need, never more than a third: the ticket types keep the rest.
    EXPECT_LE(frame->LayoutGridTicketTypeCategories->width(), frame->width() / 3);
    // At least wide enough for the name "Jongeren".
    EXPECT_GE(frame->LayoutGridTicketTypeCategories->width(),
              frame->GridTicketTypeCategories->fontMetrics().horizontalAdvance(QStringLiteral("Jongeren")));
    EXPECT_GE(frame->ScrollBoxTicketTypes->geometry().x(), frame->LayoutGridTicketTypeCategories->width());
    EXPECT_TRUE(frame->BtnCategory->isHidden());
    // Column 1 holds the names under the "Categorie" header. Column 0 holds the ids, kept 1 pixel
    // wide, so they are stored but not shown.
    EXPECT_EQ(frame->GridTicketTypeCategories->Cells(1, 0), QString("Categorie"));
    EXPECT_EQ(frame->GridTicketTypeCategories->Cells(1, 1), QString("Regulier"));
    EXPECT_EQ(frame->GridTicketTypeCategories->ColumnWidth(0), 1);

    // Passing false gives no category mode whatever the stored setting. A member without
    // HasTicketCategories also gives none.
    frame->InitCategoryMode(false);
    EXPECT_EQ(frame->CategoryMode(), TCategoryMode::TCatModeNone);
    EXPECT_TRUE(frame->LayoutGridTicketTypeCategories->isHidden());
    EXPECT_TRUE(frame->BtnCategory->isHidden());

    Fill(dm->TableMember, R"([{"HasTicketCategories":false}])");
    frame->InitCategoryMode(true);
    EXPECT_EQ(frame->CategoryMode(), TCategoryMode::TCatModeNone);
}

TEST_F(TicketCategoriesTest, PopUpModeShowsTheGridOnlyFromTheCategoryButton)
{
    LoadCategories(2);
    ShowHost();
    frame->InitCategoryMode(true);
    QTest::qWait(20);
    EXPECT_EQ(frame->CategoryMode(), TCategoryMode::TCatModePopUp);
    EXPECT_FALSE(frame->LayoutGridTicketTypeCategories->isVisible());
    EXPECT_FALSE(frame->BtnCategory->isHidden());

    // In pop-up mode the button toggles the pop-up, and the grid is visible only while it is open.
    frame->BtnCategoryClick();
    EXPECT_TRUE(frame->PopupCategories->IsOpen());
    EXPECT_TRUE(frame->LayoutGridTicketTypeCategories->isVisible());
    frame->BtnCategoryClick();
    EXPECT_FALSE(frame->PopupCategories->IsOpen());
    EXPECT_FALSE(frame->LayoutGridTicketTypeCategories->isVisible());

    // Back to the left grid, the grid leaves the pop-up.
    LoadCategories(0);
    frame->InitCategoryMode(true);
    QTest::qWait(20);
    // Switching back to mode 0 moves the grid out of the pop-up and into the frame again.
    EXPECT_EQ(frame->LayoutGridTicketTypeCategories->parentWidget(), frame);
    EXPECT_TRUE(frame->LayoutGridTicketTypeCategories->isVisible());
}

TEST_F(TicketCategoriesTest, ARowClickChoosesTheCategoryAndAHeaderClickOnlyClearsIt)
{
    LoadCategories(0);
    ShowHost();
    frame->InitCategoryMode(true);
    QTest::qWait(20);
    int calls = 0;
    // Counts how often a category choice is reported to the owner.
    frame->OnCategoryClick = [&] { ++calls; };

    TTQGrid* grid = frame->GridTicketTypeCategories;
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));   // "Korting", the second row
    // A real mouse click on a data cell sets both uCommon::CurrentCategoryId and the table's
    // current record to Korting's Id 12, and reports it once.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(uCommon::CurrentCategoryId, 12);
    EXPECT_EQ(dm->TableTicketCategories->Current().AsInteger("Id"), 12);
    EXPECT_EQ(calls, 1);

    // The header cell clears the choice to 0 without calling OnCategoryClick.
    frame->GridTicketTypeCategoriesCellClick(0, 0);
    EXPECT_EQ(uCommon::CurrentCategoryId, 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(TicketCategoriesTest, ATicketTypeSelectsTheFirstNumberOfItsCategoryIds)
{
    LoadCategories(0);
    Fill(dm->TableRanks, kRanks);
    // The ids strings mix separators and junk. "x;12,5" yields 12, the first number. "" and "abc"
    // yield none. " 7 ;5" yields 7 despite the spaces. Type 404 is rank 2.
    Fill(dm->TableTicketTypes, R"([
      {"TicketTypeId":401,"Name":"A","RankId":1,"Prio":2,"SortOrder":1,"TicketTypeCategoryIds":"x;12,5"},
      {"TicketTypeId":402,"Name":"B","RankId":1,"Prio":2,"SortOrder":2,"TicketTypeCategoryIds":""},
      {"TicketTypeId":403,"Name":"C","RankId":1,"Prio":2,"SortOrder":3,"TicketTypeCategoryIds":"abc"},
      {"TicketTypeId":404,"Name":"D","RankId":2,"Prio":1,"SortOrder":4,"TicketTypeCategoryIds":" 7 ;5"}])");
    dm->TableRanks->First();
    dm->TicketTypeSetFilter();   // rank 1: type 404 is filtered out, and still found
    ShowHost();
    frame->InitCategoryMode(true);
    int calls = 0;
    frame->OnCategoryClick = [&] { ++calls; };

    struct Case
    {
        int ticketTypeId;
        int category;   // expected afterwards; 5 is where every case starts
        int calls;
    };
    // 999 is not in the table, so the category stays 5 and nothing is reported. A callback happens
    // only when a category number is found.
    const Case cases[] = {{401, 12, 1}, {402, 5, 0}, {403, 5, 0}, {404, 7, 1}, {999, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticketTypeId);
        uCommon::CurrentCategoryId = 5;
        calls = 0;
        const int visible = dm->TableTicketTypes->RecordCount();
        frame->SetCategoryOfTicketTypeId(c.ticketTypeId);
        EXPECT_EQ(uCommon::CurrentCategoryId, c.category);
        EXPECT_EQ(calls, c.calls);
        // The lookup must leave the rank filter and the visible record count as it found them,
        // even though finding 404 means looking past the filter.
        EXPECT_TRUE(dm->TableTicketTypes->Filtered());
        EXPECT_EQ(dm->TableTicketTypes->RecordCount(), visible);
        if (c.calls) {
            EXPECT_EQ(dm->TableTicketCategories->Current().AsInteger("Id"), c.category);
            const int row = frame->GridTicketTypeCategories->FocusedRow();
            // Column 0 of the focused grid row holds the chosen category's id.
            EXPECT_EQ(frame->GridTicketTypeCategories->Cells(0, row), QString::number(c.category));
        }
    }
}

TEST_F(TicketTypesTest, AKeyTooNarrowForNameBadgeAndPriceOnOneLinePutsBadgeAndPriceUnderTheName)
{
    LoadShow(R"([{"HasRanks":true}])", R"([
      {"TicketTypeId":101,"Name":"Reserveringskosten","RankId":1,"Prio":1,"SortOrder":1,"SalePrice":1045}])");
    Fill(dm->TableOrderDetails, R"([{"OrderItemId":1,"ShowId":7,"RankId":1,"TicketTypeId":101,"Count":12}])");
    ShowHost();
    frame->BindTicketTypes();
    TFrameTicketType* row = RowOf(*frame, "Reserveringskosten");
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->PanelPrice->isHidden());
    const auto* title = static_cast<TElidedLabel*>(row->lblTitle);
    const int oneLine = row->OneLineWidth(), twoLines = row->TwoLineWidth();
    // Stacking badge and price under the name needs less width than one line.
    ASSERT_LT(twoLines, oneLine);

    struct Case
    {
        const char* name;
        int width;   // of the key
        bool twoLines;
        bool elided;
        bool badgeBesideName = false;
    };
    // The narrowest key whose second line holds badge and price side by side.
    row->btnAddTicketTypes->setFixedWidth(twoLines);
    QCoreApplication::processEvents();
    // The badge's offset from the title at the twoLines width is subtracted. For example, twoLines
    // 200 with the badge 30 pixels right of the title gives 170, the narrowest key where badge and
    // price still sit side by side.
    const int sideBySide = twoLines - (row->PanelPrice->geometry().left() - row->lblTitle->geometry().left());
    // Below sideBySide the badge moves up beside the name; their vertical centres then differ by
    // at most 1 pixel.
    const Case cases[] = {
        {"room for one line", oneLine, false, false},
        {"one pixel short of one line", oneLine - 1, true, false},
        {"just two lines", twoLines, true, false},
        {"too narrow for the name", twoLines - 20, true, true},
        {"too narrow for badge and price side by side", sideBySide - 1, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row->btnAddTicketTypes->setFixedWidth(c.width);
        QCoreApplication::processEvents();
        // The key must really take the fixed width, or the layout cases would test a different
        // width.
        ASSERT_EQ(row->btnAddTicketTypes->width(), c.width);
        EXPECT_EQ(row->IsTwoLines(), c.twoLines);
        EXPECT_EQ(title->IsElided(), c.elided) << title->ShownText().toStdString();
        // The name lets the pointer through to the key, which shows it whole where it is cut.
        const QString tip = ToolTipAt(row->btnAddTicketTypes, row->lblTitle->geometry().center());
        EXPECT_EQ(tip, c.elided ? QString("Reserveringskosten") : QString());
        // Name, badge and price lie inside the key and apart.
        const QRect key = row->btnAddTicketTypes->rect();
        const QRect name = row->lblTitle->geometry(), badge = row->PanelPrice->geometry(), price = row->lblCurrency->geometry();
        for (const QRect& part : {name, badge, price})
            EXPECT_TRUE(key.contains(part)) << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
        EXPECT_FALSE(badge.intersects(price));
        EXPECT_FALSE(name.intersects(badge));
        EXPECT_FALSE(name.intersects(price));
        // Price and badge are never cut: each is at least as wide as its text.
        EXPECT_GE(price.width(), row->lblCurrency->fontMetrics().horizontalAdvance(QString("€ 1.045,00")));
        EXPECT_GE(badge.width(), row->lblCount->fontMetrics().horizontalAdvance(QString("12")));
        if (c.twoLines && !c.badgeBesideName)
            EXPECT_GE(badge.top(), name.bottom());
        else
            EXPECT_NEAR(badge.center().y(), name.center().y(), 1);
    }
}
