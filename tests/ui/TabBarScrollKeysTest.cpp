// A tab bar too narrow for its tabs (icons only, as the work areas, or names) scrolls them with two keys
// the cashier can see and press, in both style books: each key wide enough to hit, with its arrow drawn,
// and pressing the right one brings the last tab into the bar.
#include "ui/Styles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// The bar's scroll keys, left one first.
QList<QToolButton*> ScrollKeys(QTabBar* bar)
{
    QList<QToolButton*> keys;
    for (QToolButton* key : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        keys << key;
    std::sort(keys.begin(), keys.end(), [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
    return keys;
}

// How many pixels in the middle of the key differ from its fill: its arrow.
int ArrowPixels(QToolButton* key)
{
    const QImage image = key->grab().toImage();
    const QRect middle = QRect(QPoint(0, 0), image.size()).adjusted(4, 4, -4, -4);
    const QRgb fill = image.pixel(middle.topLeft());
    int drawn = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            drawn += qAbs(qGray(image.pixel(x, y)) - qGray(fill)) > 60;
    return drawn;
}

} // namespace

TEST(TabBars, ABarTooNarrowForItsTabsShowsScrollKeysTheCashierCanSeeAndPress)
{
    struct Case
    {
        const char* Name;
        bool Icons;
    };
    const Case cases[] = {{"icons, as the work areas", true}, {"names", false}};
    for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"}) {
        SCOPED_TRACE(book);
        TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            QTabWidget tabs;
            tabs.setDocumentMode(true);
            tabs.setIconSize(QSize(22, 22));
            QPixmap icon(22, 22);
            icon.fill(Qt::darkGreen);
            for (int i = 0; i < 9; ++i) {
                if (c.Icons)
                    tabs.addTab(new QWidget, QIcon(icon), QString());
                else
                    tabs.addTab(new QWidget, QStringLiteral("Werkgebied %1").arg(i + 1));
            }
            tabs.resize(300, 200);
            tabs.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
            QTabBar* bar = tabs.tabBar();
            const int last = bar->count() - 1;
            ASSERT_GT(bar->tabRect(last).right(), bar->width()) << "the last tab starts beyond the bar";

            const QList<QToolButton*> keys = ScrollKeys(bar);
            ASSERT_EQ(keys.size(), 2);
            for (QToolButton* key : keys) {
                EXPECT_TRUE(key->isVisible());
                EXPECT_GE(key->width(), 24) << "wide enough to hit";
                EXPECT_GE(key->height(), 24);
                EXPECT_GT(ArrowPixels(key), 12) << "its arrow shows";
            }
            // The cashier presses the right key until the last tab lies in the bar, and chooses it.
            QToolButton* right = keys.last();
            for (int press = 0; press < bar->count() && bar->tabRect(last).right() > right->x(); ++press)
                QTest::mouseClick(right, Qt::LeftButton);
            EXPECT_LE(bar->tabRect(last).right(), keys.first()->x()) << "the last tab shows beside the keys";
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(last).center());
            EXPECT_EQ(tabs.currentIndex(), last);
        }
    }
    TStyles::Instance().ApplyStyleBook(QString());
}
