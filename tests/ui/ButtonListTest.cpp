// The button list built from a data set: one button per record, the first pressed, a click moves
// the data set to its record.
#include "core/MemTable.h"
#include "ui/uFrameButtonList.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

TEST(ButtonList, OneButtonPerRecordAndAClickLocatesItsRecord)
{
    MemTable ranks;
    ranks.AddField("Id", TFieldKind::Integer);
    ranks.AddField("Name", TFieldKind::String);
    ranks.Open();
    ranks.AppendRecord({{"Id", 7}, {"Name", "Parterre"}});
    ranks.AppendRecord({{"Id", 3}, {"Name", "Balkon"}});
    ranks.AppendRecord({{"Id", 9}, {"Name", "Loge"}});
    ranks.SetIndexFieldNames("Name");   // view order differs from insertion order
    ranks.First();

    TFrameButtonList list;
    list.DataSet = &ranks;
    list.KeyField = "Id";
    list.TextField = "Name";
    std::vector<int> selected;
    list.OnButtonSelect = [&](int key) { selected.push_back(key); };
    list.Reset();
    ASSERT_EQ(list.Buttons().size(), 3u);
    EXPECT_EQ(list.Buttons()[0]->text(), QString("Balkon"));
    EXPECT_TRUE(list.Buttons()[0]->isChecked());
    EXPECT_EQ(list.ButtonPressed(), list.Buttons()[0]);

    list.show();
    QTest::mouseClick(list.Buttons()[2], Qt::LeftButton);
    EXPECT_EQ(selected, std::vector<int>{7});
    EXPECT_EQ(ranks.FieldByName("Id").AsInteger(), 7);
    EXPECT_TRUE(list.Buttons()[2]->isChecked());
    EXPECT_FALSE(list.Buttons()[0]->isChecked());

    ranks.EmptyDataSet();
    list.Reset();
    EXPECT_TRUE(list.Buttons().empty());
    EXPECT_EQ(list.ButtonPressed(), nullptr);
}
