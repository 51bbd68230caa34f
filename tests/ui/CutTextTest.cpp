// A text that does not fit ends in "…" and shows whole where the pointer rests on it: on the control
// itself, or on the line or key that carries it where the text lets the pointer through; a tooltip
// of the carrier's own goes first, and a text that fits shows none.
#include "ui/ElidedLabel.h"
#include "tests/support/ToolTips.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

namespace {

const QString kLong = QStringLiteral("Parket & het Koninklijk Concertgebouworkest Noordwijkerhout aan Zee");

// A carrier (a line of an order, a key) with one label on it, placed by hand.
TElidedLabel* LabelOn(QWidget* carrier, const QString& text, bool passesPointer)
{
    auto* label = new TElidedLabel(text, carrier);
    label->setGeometry(4, 4, 120, 24);
    label->setAttribute(Qt::WA_TransparentForMouseEvents, passesPointer);
    return label;
}

} // namespace

TEST(CutText, TheWholeShowsWhereThePointerRestsOnTheText)
{
    QWidget host;
    host.resize(900, 300);
    auto* line = new QFrame(&host);
    line->setGeometry(0, 0, 300, 32);
    TElidedLabel* onLine = LabelOn(line, kLong, true);

    auto* key = new QToolButton(&host);
    key->setGeometry(0, 40, 300, 32);
    key->setToolTip(QStringLiteral("Bestellen"));
    TElidedLabel* onKey = LabelOn(key, kLong, true);

    auto* shortLine = new QFrame(&host);
    shortLine->setGeometry(0, 80, 300, 32);
    TElidedLabel* fits = LabelOn(shortLine, QStringLiteral("Parket"), true);

    auto* own = LabelOn(&host, kLong, false);
    own->move(0, 120);

    auto* tile = new QToolButton(&host);
    tile->setGeometry(0, 160, 120, 32);
    tile->setText(QStringLiteral("Parket & het…"));
    SetCutWhole(tile, kLong);

    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_TRUE(onLine->IsElided());
    ASSERT_FALSE(fits->IsElided());

    struct Case { const char* name; QWidget* on; QString tip; };
    const Case cases[] = {
        {"a cut name that lets the pointer through: its line shows it", onLine, kLong},
        {"a tooltip of the key's own goes first", onKey, QStringLiteral("Bestellen")},
        {"a name that fits shows none", fits, QString()},
        {"a cut label under the pointer itself", own, kLong},
        {"a caption cut where it was set", tile, kLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToolTipAt(c.on, c.on->rect().center()), c.tip);
    }

    // Room enough: the label's text shows whole, and so no tooltip; nor once the mark is cleared.
    line->resize(onLine->sizeHint().width() + 16, line->height());
    onLine->resize(onLine->sizeHint().width() + 4, onLine->height());
    EXPECT_FALSE(onLine->IsElided());
    EXPECT_EQ(ToolTipAt(onLine, onLine->rect().center()), QString());
    SetCutWhole(tile, QString());
    EXPECT_EQ(ToolTipAt(tile, tile->rect().center()), QString());
    QToolTip::hideText();
}
