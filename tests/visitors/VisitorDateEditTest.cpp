// The date of birth's clear key sits beside the date, never on it: at the least width the edit asks
// for, at the width it would like and in a wide row, the whole date shows left of the key.
#include "visitors/VisitorDateEdit.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

TEST(VisitorDateEdit, TheClearKeyKeepsOffTheDateAtEveryWidth)
{
    QWidget host;
    host.resize(600, 100);
    auto* date = new TVisitorDateEdit(&host);
    date->SetValue(QDate(1976, 12, 16));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    struct Case
    {
        const char* Name;
        int Width;
    };
    const Case cases[] = {
        {"at its least width", date->minimumSizeHint().width()},
        {"at the width it asks for", date->sizeHint().width()},
        {"in a wide row", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        date->setGeometry(0, 0, c.Width, 30);
        QTest::qWait(20);
        auto* text = date->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->displayText(), QStringLiteral("16-12-1976"));
        // Where the date is drawn: from the text's left, as wide as the date.
        const QMargins m = text->textMargins();
        const QRect room = text->rect().adjusted(m.left() + 2, 0, -m.right() - 2, 0);
        const int need = text->fontMetrics().horizontalAdvance(text->displayText());
        EXPECT_LE(need, room.width()) << "the whole date has room; edit " << text->geometry().left() << ".." << text->geometry().right()
                                       << " margins " << m.left() << "/" << m.right() << " width " << c.Width;
        const QRect drawn(text->mapTo(date, room.topLeft()), QSize(need, room.height()));
        const QRect key = date->ClearButton->geometry();
        EXPECT_TRUE(date->ClearButton->isVisibleTo(date));
        EXPECT_FALSE(drawn.intersects(key)) << "date " << drawn.left() << ".." << drawn.right() << ", key from " << key.left();
    }
}
