// Outside text in tooltips and captions shows as typed: a tooltip never reads markup it holds (an
// "<img src=…>" would load the file it names), an "&" in a caption is no keyboard shortcut.
#include "ui/ElidedLabel.h"
#include "ui/OutsideCaption.h"
#include "tests/support/MemoryCap.h"
#include "tests/support/ToolTips.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <functional>

namespace {

const QString kMarkup = QStringLiteral(R"(Jansen <img src="/dev/zero"><b>vet</b> & co)");

class Tooltips : public ::testing::Test
{
protected:
    void SetUp() override
    {
        layout = new QVBoxLayout(&host);
        host.resize(400, 500);
    }
    void Show()
    {
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    void TearDown() override
    {
        QToolTip::hideText();
        QTest::qWait(50);
    }
    QWidget host;
    QVBoxLayout* layout = nullptr;
};

} // namespace

// Every road by which a tooltip shows: a widget's own, a tab's, a cell's and a header's data, a tool
// bar action's, an elided label's whole text and a direct call. Each shows the text as typed, and
// none reads the image it names (under the cap a read of "/dev/zero" fails at once).
TEST_F(Tooltips, EveryRoadShowsOutsideMarkupAsTyped)
{
    auto* key = new QToolButton(&host);
    key->setText(QStringLiteral("Rang"));
    key->setToolTip(kMarkup);
    auto* tabs = new QTabBar(&host);
    tabs->addTab(QStringLiteral("Zaal"));
    tabs->setTabToolTip(0, kMarkup);
    auto* model = new QStandardItemModel(1, 1, &host);
    model->setData(model->index(0, 0), QStringLiteral("Jansen"));
    model->setData(model->index(0, 0), kMarkup, Qt::ToolTipRole);
    model->setHeaderData(0, Qt::Horizontal, QStringLiteral("Naam"));
    model->setHeaderData(0, Qt::Horizontal, kMarkup, Qt::ToolTipRole);
    auto* view = new QTableView(&host);
    view->setModel(model);
    auto* bar = new QToolBar(&host);
    QAction* action = bar->addAction(QStringLiteral("Zoek"));
    action->setToolTip(kMarkup);
    auto* elided = new TElidedLabel(kMarkup + QStringLiteral(" en nog veel meer tekst"), &host);
    elided->setFixedWidth(60);
    auto* plainKey = new QToolButton(&host);
    for (QWidget* w : std::initializer_list<QWidget*>{key, tabs, view, bar, elided, plainKey})
        layout->addWidget(w);
    Show();

    const QString elidedWhole = elided->text();
    struct Road { const char* name; std::function<void()> hover; QString shown; };
    const Road roads[] = {
        {"a key's own", [&] { Hover(key, key->rect().center()); }, kMarkup},
        {"a tab's", [&] { Hover(tabs, tabs->tabRect(0).center()); }, kMarkup},
        {"a cell's", [&] { Hover(view->viewport(), view->visualRect(model->index(0, 0)).center()); }, kMarkup},
        {"a header's",
         [&] {
             QHeaderView* header = view->horizontalHeader();
             Hover(header->viewport(), QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
         },
         kMarkup},
        {"a tool bar action's", [&] { Hover(bar->widgetForAction(action), QPoint(5, 5)); }, kMarkup},
        {"an elided label's whole text", [&] { Hover(elided, QPoint(5, 5)); }, elidedWhole},
        {"a direct call", [&] { QToolTip::showText(plainKey->mapToGlobal(QPoint(2, 2)), kMarkup, plainKey); }, kMarkup},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QToolTip::hideText();
        QTest::qWait(20);
        {
            TMemoryCap cap(512);
            road.hover();
            if (QLabel* tip = ShownTip()) {
                tip->sizeHint();
                tip->grab();
            }
        }
        QLabel* tip = ShownTip();
        ASSERT_TRUE(tip);
        EXPECT_EQ(QToolTip::text(), road.shown);
        EXPECT_EQ(tip->textFormat(), Qt::PlainText);
    }
}

// The program's own markup is the one exception, asked for by the widget that carries it. A tooltip
// that follows it on the same tooltip label is plain again, and the program's own one that follows
// outside text does not read that text as markup on the way.
TEST_F(Tooltips, OnlyTheProgramsOwnMarkupShowsAsMarkup)
{
    auto* own = new QToolButton(&host);
    SetOwnMarkupToolTip(own, QStringLiteral("<b>Vrij</b> 12"));
    auto* outside = new QToolButton(&host);
    outside->setToolTip(kMarkup);
    layout->addWidget(own);
    layout->addWidget(outside);
    Show();
    EXPECT_TRUE(HasOwnMarkupToolTip(own));
    EXPECT_FALSE(HasOwnMarkupToolTip(outside));

    struct Step { const char* name; QToolButton* button; Qt::TextFormat format; };
    const Step steps[] = {
        {"own markup", own, Qt::RichText},
        {"outside text after it", outside, Qt::PlainText},
        {"own markup while outside text shows", own, Qt::RichText},
        {"outside text again", outside, Qt::PlainText},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        {
            TMemoryCap cap(512);
            Hover(s.button, s.button->rect().center());
            if (QLabel* tip = ShownTip())
                tip->grab();
        }
        QLabel* tip = ShownTip();
        ASSERT_TRUE(tip);
        EXPECT_EQ(QToolTip::text(), s.button->toolTip());
        EXPECT_EQ(tip->textFormat(), s.format);
    }
}

// A name with "&" on a key, choice, check box and tab shows as typed and answers no Alt key.
TEST(OutsideCaptions, AnAmpersandShowsAsTypedAndIsNoShortcut)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* key = new QToolButton(&host);
    auto* push = new QPushButton(&host);
    auto* choice = new QRadioButton(&host);
    auto* check = new QCheckBox(&host);
    auto* tabs = new QTabBar(&host);
    tabs->addTab(QStringLiteral("Zaal"));
    const int tab = OutsideCaption::AddTab(tabs, QString());
    for (QWidget* w : std::initializer_list<QWidget*>{key, push, choice, check, tabs})
        layout->addWidget(w);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

    int clicks = 0;
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{key, push, choice, check})
        QObject::connect(b, &QAbstractButton::clicked, &host, [&clicks] { ++clicks; });

    struct Case { const char* text; Qt::Key alt; };
    const Case cases[] = {
        {"Bar&Buffet", Qt::Key_B}, {"Jeugd & familie", Qt::Key_Space}, {"R&&D", Qt::Key_D},
        {"&", Qt::Key_unknown},    {"Kinderen &amp; ouders", Qt::Key_A},
    };
    const QList<QAbstractButton*> buttons{key, push, choice, check};
    auto clearAll = [&] {
        for (QAbstractButton* b : buttons)
            b->setText(QString());
        tabs->setTabText(tab, QString());
        tabs->setCurrentIndex(0);
        clicks = 0;
    };
    // One caption at a time: two captions answering the same Alt key would only move the focus.
    auto pressAlt = [&](const Case& c) {
        if (c.alt != Qt::Key_unknown)
            QTest::keyClick(&host, c.alt, Qt::AltModifier);
        QTest::qWait(150);   // a key's shortcut clicks it after a short press (animateClick)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        for (QAbstractButton* b : buttons) {
            SCOPED_TRACE(b->metaObject()->className());
            clearAll();
            OutsideCaption::Set(b, text);
            EXPECT_EQ(OutsideCaption::Shown(b->text()), text);
            EXPECT_TRUE(QKeySequence::mnemonic(b->text()).isEmpty());
            pressAlt(c);
            EXPECT_EQ(clicks, 0);
        }
        clearAll();
        OutsideCaption::SetTab(tabs, tab, text);
        EXPECT_EQ(OutsideCaption::Shown(tabs->tabText(tab)), text);
        EXPECT_TRUE(QKeySequence::mnemonic(tabs->tabText(tab)).isEmpty());
        pressAlt(c);
        EXPECT_EQ(tabs->currentIndex(), 0);
    }

    // The same key with the name put on as it stands answers Alt+B: the check above can see it.
    clearAll();
    key->setText(QStringLiteral("Bar&Buffet"));
    QTest::keyClick(&host, Qt::Key_B, Qt::AltModifier);
    QTest::qWait(150);
    EXPECT_EQ(clicks, 1);
}

// A caption cut to its key's width measures the text as it shows: an "&" counts once, and the "…"
// comes before the escaping, so a cut never splits a doubled "&".
TEST(OutsideCaptions, AnElidedCaptionMeasuresTheTextAsItShows)
{
    QToolButton key;
    const QFontMetrics fm = key.fontMetrics();
    const QString name = QStringLiteral("Bar&Buffet");
    const int whole = fm.horizontalAdvance(name);

    EXPECT_EQ(OutsideCaption::Elided(name, fm, whole), QStringLiteral("Bar&&Buffet"));   // fits as it shows

    const QString longName = QStringLiteral("Bar&Buffet & Bistro aan de Gracht");
    for (int width = fm.horizontalAdvance(QStringLiteral("B…")); width < fm.horizontalAdvance(longName); width += 3) {
        SCOPED_TRACE(width);
        const QString caption = OutsideCaption::Elided(longName, fm, width);
        EXPECT_EQ(OutsideCaption::Shown(caption), fm.elidedText(longName, Qt::ElideRight, width));
        EXPECT_TRUE(QKeySequence::mnemonic(caption).isEmpty());
        EXPECT_LE(fm.horizontalAdvance(OutsideCaption::Shown(caption)), width);
    }
}
