// The interest and characteristic pickers: boxes two a row with the container's height, the ticked ids
// as one text, the flat tree of sub-characteristics, and a rebind that replaces what was there.
#include "core/MemTable.h"
#include "ui/OutsideCaption.h"
#include "ui/TQComponents.h"
#include "visitors/uFrameAssociation.h"
#include "visitors/uFrameHierarchy.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QSet>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Builds an open table with Id, ParentId and name, appends the rows in the given order and returns
// with the cursor on the first row. The caller owns the table and must keep it alive while a
// picker is bound to it.
std::unique_ptr<MemTable> Choices(std::initializer_list<std::tuple<int, int, const char*>> rows)
{
    auto t = std::make_unique<MemTable>();
    t->AddField(QStringLiteral("Id"), TFieldKind::Integer);
    t->AddField(QStringLiteral("ParentId"), TFieldKind::Integer);
    t->AddField(QStringLiteral("name"), TFieldKind::String, 250);
    t->Open();
    for (const auto& [id, parent, name] : rows)
        t->AppendRecord({{"Id", id}, {"ParentId", parent}, {"name", QString::fromUtf8(name)}});
    // Returning on the first row gives every test a known cursor position.
    t->First();
    return t;
}

} // namespace

TEST(InterestsPicker, FiveChoicesFillThreeLinesAndTheContainerFollowsTheFormula)
{
    TfrmAssociation picker;
    // At 420 pixels wide the picker puts two boxes on a line, as the checks below expect.
    picker.resize(420, 300);
    picker.show();
    auto genres = Choices({{1, 0, "Dans"}, {2, 0, "Muziek"}, {3, 0, "Jeugd"}, {4, 0, "Toneel"}, {5, 0, "Cabaret"}});
    // The cursor is moved to record 2 so the end of the test can show that Bind puts it back
    // there.
    genres->SetRecNo(2);
    picker.Bind(genres.get(), "Id", "name", {});
    const QList<QCheckBox*> boxes = picker.CheckBoxes();
    ASSERT_EQ(boxes.size(), 5);
    QSet<int> lines;
    for (QCheckBox* box : boxes)
        lines << box->y();
    // Five boxes two to a line take three lines: 2 + 2 + 1.
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(boxes[0]->y(), boxes[1]->y());
    EXPECT_LT(boxes[0]->x(), boxes[1]->x());
    // (bottom margin + (bottom - top) + box height) * boxes / 2 + 30
    EXPECT_EQ(picker.CheckboxContainer->height(), qRound((3 + TfrmAssociation::kCheckBoxHeight) * 2.5 + 30));
    // Boxes follow the dataset order, so the fifth row is the fifth box.
    EXPECT_EQ(boxes[4]->text(), "Cabaret");
    // The dataset stays where it was.
    EXPECT_EQ(genres->RecNo(), 2);
}

// One case of ticked ids, with the comma-separated text both pickers must return for it.
struct TSelectionCase
{
    const char* Name;
    QList<int> Selected;
    const char* Text;
};

TEST(Pickers, TheTickedIdsComeBackAsOneText)
{
    // Every row has ParentId 7, which is not an Id here, so the tree picker lists all four rows,
    // as the interests picker does.
    auto rows = Choices({{3, 7, "Student"}, {5, 7, "Gezin"}, {12, 7, "65-plus"}, {99, 7, "Vriend"}});
    const TSelectionCase cases[] = {
        {"two", {3, 12}, "3,12"}, {"none", {}, ""}, {"one", {12}, "12"}, {"unknown ids ignored", {42, 5}, "5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // New pickers for each case, so no ticks carry over from the previous case.
        TfrmAssociation interests;
        interests.Bind(rows.get(), "Id", "name", c.Selected);
        EXPECT_EQ(interests.SelectedValueListAsString(), QString::fromLatin1(c.Text));
        TframeHierarchy characteristics;
        characteristics.Bind(rows.get(), "Id", "ParentId", "name", c.Selected);
        EXPECT_EQ(characteristics.SelectedValueListAsString(), QString::fromLatin1(c.Text));
    }
}

// The select-all button toggles: the first click ticks every choice and the second clears them
// all.
TEST(Pickers, SelectAllTicksAndClearsEveryChoice)
{
    auto rows = Choices({{3, 7, "Student"}, {12, 7, "65-plus"}});
    TfrmAssociation interests;
    interests.Bind(rows.get(), "Id", "name", {});
    TframeHierarchy characteristics;
    characteristics.Bind(rows.get(), "Id", "ParentId", "name", {});
    interests.btnSelectAll->click();
    characteristics.btnSelectAll->click();
    EXPECT_EQ(interests.SelectedValueListAsString(), "3,12");
    EXPECT_EQ(characteristics.SelectedValueListAsString(), "3,12");
    interests.btnSelectAll->click();
    characteristics.btnSelectAll->click();
    EXPECT_EQ(interests.SelectedValueListAsString(), "");
    EXPECT_EQ(characteristics.SelectedValueListAsString(), "");
}

TEST(CharacteristicsPicker, TopLevelGroupsAreNotListedAndTheRestIsOneFlatList)
{
    // Id 7 is a group with ParentId 0 and id 10 has ParentId -1; neither is listed, and the two
    // children of 7 are listed side by side at the top level.
    auto rows = Choices({{7, 0, "Doelgroep"}, {8, 7, "Student"}, {9, 7, "Gezin"}, {10, -1, "Oud"}});
    TframeHierarchy picker;
    picker.Bind(rows.get(), "Id", "ParentId", "name", {9});
    ASSERT_EQ(picker.TreeView->topLevelItemCount(), 2);
    EXPECT_EQ(picker.TreeView->topLevelItem(0)->text(0), "Student");
    // The flat item still carries its parent's id under kParentIdRole.
    EXPECT_EQ(picker.TreeView->topLevelItem(0)->data(0, TframeHierarchy::kParentIdRole).toInt(), 7);
    // The second item is id 9, which was passed as selected, so it starts ticked.
    EXPECT_EQ(picker.TreeView->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(picker.SelectedValueListAsString(), "9");
    // DoEnable(false) disables both the tree and the select-all button.
    picker.DoEnable(false);
    EXPECT_FALSE(picker.TreeView->isEnabled());
    EXPECT_FALSE(picker.btnSelectAll->isEnabled());
}

TEST(Pickers, BindingAgainReplacesTheChoices)
{
    auto first = Choices({{1, 7, "Dans"}, {2, 7, "Muziek"}, {3, 7, "Jeugd"}});
    auto second = Choices({{4, 7, "Toneel"}});
    TfrmAssociation interests;
    TframeHierarchy characteristics;
    interests.Bind(first.get(), "Id", "name", {1, 2});
    characteristics.Bind(first.get(), "Id", "ParentId", "name", {1, 2});
    interests.Bind(second.get(), "Id", "name", {4});
    characteristics.Bind(second.get(), "Id", "ParentId", "name", {4});
    // Binding again throws away the first three choices: one box is left, ticked from the new
    // selection.
    ASSERT_EQ(interests.CheckBoxes().size(), 1);
    EXPECT_EQ(interests.SelectedValueListAsString(), "4");
    ASSERT_EQ(characteristics.treeList.size(), 1);
    EXPECT_EQ(characteristics.SelectedValueListAsString(), "4");
    // An empty dataset leaves the boxes as they are; the tree follows an open one, empty or not.
    auto empty = Choices({});
    // Binding an empty table leaves the interests picker's single box from the previous bind,
    // while the tree is emptied.
    interests.Bind(empty.get(), "Id", "name", {});
    characteristics.Bind(empty.get(), "Id", "ParentId", "name", {});
    EXPECT_EQ(interests.CheckBoxes().size(), 1);
    EXPECT_TRUE(characteristics.treeList.isEmpty());
    EXPECT_EQ(characteristics.SelectedValueListAsString(), "");
}

// An interest named with "&" shows on its box as typed: "Jeugd & familie" showed "Jeugd _familie" and
// "Bar&Buffet" answered Alt+B.
TEST(InterestsPicker, AnAmpersandInANameShowsAsTypedOnItsBox)
{
    // One name with a spaced "&", one with "&" before a letter, and one with "&&".
    auto rows = Choices({{1, 0, "Jeugd & familie"}, {2, 0, "Bar&Buffet"}, {3, 0, "R&&D"}});
    TfrmAssociation interests;
    interests.Bind(rows.get(), "Id", "name", {});
    const QList<QCheckBox*> boxes = interests.CheckBoxes();
    ASSERT_EQ(boxes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // OutsideCaption::Shown gives what a box shows for its text; it must equal the stored
        // name, so each "&" is escaped on the box.
        EXPECT_EQ(OutsideCaption::Shown(boxes[i]->text()), rows->Record(i).AsString(QStringLiteral("name")));
        // No mnemonic is left in the text, so no Alt key reaches the box.
        EXPECT_TRUE(QKeySequence::mnemonic(boxes[i]->text()).isEmpty());
    }
}
