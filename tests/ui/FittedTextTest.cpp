// Texts fitted to the room they have: whole where they fit, over the lines there are, cut at the end
// only where those are too few; and keys whose captions follow their size.
#include "ui/FittedText.h"

#include "tests/support/ToolTips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QToolButton>

TEST(FittedText, WrapsOverTheLinesThereAreAndCutsOnlyAtTheEnd)
{
    const QFont font = QApplication::font();
    const QFontMetrics fm(font);
    // The room is the width of "Koffie en gebak" plus 4 pixels, so that phrase fills one line
    // exactly and the wrap and the cut fall after it.
    const int width = fm.horizontalAdvance(QStringLiteral("Koffie en gebak")) + 4;
    struct Case { const char* name; QString text; int lines; QStringList shown; bool cut; };
    const Case cases[] = {
        {"fits on one line", QStringLiteral("Koffie"), 2, {QStringLiteral("Koffie")}, false},
        {"wraps at a word", QStringLiteral("Koffie en gebak van de dag"), 2, {QStringLiteral("Koffie en gebak"), QStringLiteral("van de dag")}, false},
        {"too long keeps its start", QStringLiteral("Koffie en gebak van de dag met slagroom en een glaasje"), 2, {QStringLiteral("Koffie en gebak")}, true},
        {"one line only", QStringLiteral("Koffie en gebak van de dag"), 1, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool cut = false;
        // FitLines joins the shown lines with '\n' and reports through cut whether any text was
        // dropped.
        const QStringList lines = FitLines(c.text, font, width, c.lines, &cut).split(u'\n');
        EXPECT_EQ(cut, c.cut);
        // However the text is cut, there are never more lines than allowed and no line is wider
        // than the room.
        EXPECT_LE(lines.size(), c.lines);
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), width) << line.toStdString();
        for (int i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(lines.value(i), c.shown[i]);
        if (c.cut) {
            EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
            EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Koffie")));
        }
    }
    // One long word breaks anywhere and still reads from its start.
    const QString word = QStringLiteral("Koffiezetapparaatonderhoudsbeurtcertificaathouders");
    bool cut = false;
    // A word with no space is broken anywhere; the first line plus the second line without its "…"
    // must be the start of the word.
    const QStringList lines = FitLines(word, font, width, 2, &cut).split(u'\n');
    EXPECT_TRUE(cut);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(word.startsWith(lines[0] + lines[1].chopped(1)));
}

TEST(FittedText, AWrappedTextIsWiderThanItsRoomOnlyWhereAWordHasNoLineOfItsOwn)
{
    const QFont font = QApplication::font();
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("Koffie en gebak")) + 4;
    struct Case { const char* name; QString text; bool wider; };
    const Case cases[] = {
        {"one line", QStringLiteral("Koffie"), false},
        {"words over lines", QStringLiteral("Koffie en gebak van de dag met slagroom"), false},
        {"a word too long", QStringLiteral("Koffie Koffiezetapparaatonderhoudsbeurt"), true},
        {"in a later paragraph", QStringLiteral("Koffie\nKoffiezetapparaatonderhoudsbeurt"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A line grows wider than the room only when one word cannot fit on a line of its own,
        // whether in the first paragraph or in a later one after '\n'.
        EXPECT_EQ(WidestWrappedLine(c.text, font, width) > width, c.wider);
    }
}

TEST(FittedText, AKeysCaptionFollowsItsSizeWithTheWholeAsTooltipOnlyWhenCut)
{
    QToolButton key;
    key.show();   // a hidden key hears of its size only when it shows
    const QString caption = QStringLiteral("Bier & wijn van de foyer op de eerste verdieping");
    // At 700 pixels the caption fits; the key text doubles the "&", while FittedCaption returns
    // the caption as given.
    key.resize(700, 60);
    SetFittedCaption(&key, caption, 2);
    EXPECT_EQ(FittedCaption(&key), caption);
    EXPECT_EQ(key.text(), QStringLiteral("Bier && wijn van de foyer op de eerste verdieping"));   // "&" shows, no mnemonic
    EXPECT_TRUE(ToolTipAt(&key, key.rect().center()).isEmpty());
    // At 90 pixels the caption is cut to two lines, the last one ending in "…", and only then does
    // the tooltip give the whole caption.
    key.resize(90, 60);
    EXPECT_TRUE(key.text().startsWith(QStringLiteral("Bier &&")));
    EXPECT_TRUE(key.text().endsWith(QStringLiteral("…")));
    EXPECT_EQ(key.text().count(u'\n'), 1);
    EXPECT_EQ(ToolTipAt(&key, key.rect().center()), caption);
    // A tooltip of the key's own goes first.
    key.setToolTip(QStringLiteral("Bestellen"));
    EXPECT_EQ(ToolTipAt(&key, key.rect().center()), QStringLiteral("Bestellen"));
    key.setToolTip(QString());
    key.resize(90, 30);   // room for one line only
    // Only 30 pixels high, the key shows a single line even though up to 2 lines were allowed.
    EXPECT_EQ(key.text().count(u'\n'), 0);
}
