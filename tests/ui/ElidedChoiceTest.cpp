// Check boxes, radio keys and edits that carry outside text: a text longer than the room keeps its
// start and ends in "…", the whole shows where the pointer rests on it, a text that fits shows
// whole with no tooltip; an "&" shows as typed; an edit without the focus shows its start.
#include "ui/ElidedChoice.h"
#include "ui/OutsideCaption.h"
#include "tests/support/ToolTips.h"

#include <gtest/gtest.h>

#include <QSignalBlocker>
#include <QTest>

namespace {

const QString kLong = QStringLiteral("Jeugd & familievoorstellingen van het Koninklijk Concertgebouw");

// What a check box, radio key or edit shows and answers under the pointer, asked the same way.
struct TShown
{
    QString Shown;
    bool Elided;
    QString Tip;
};

template <class T>
TShown Look(T* control)
{
    return {control->ShownText(), control->IsElided(), ToolTipAt(control, control->rect().center())};
}

} // namespace

TEST(ElidedChoice, ALongCaptionKeepsItsStartEndsInAnEllipsisAndShowsWholeUnderThePointer)
{
    QWidget host;
    host.resize(900, 300);
    struct Case
    {
        const char* Name;
        QAbstractButton* Box;
        std::function<TShown()> Look;
        QString Whole;
        bool Cut;
    };
    auto* longBox = new TElidedCheckBox(&host);
    OutsideCaption::Set(longBox, kLong);
    auto* shortBox = new TElidedCheckBox(&host);
    OutsideCaption::Set(shortBox, QStringLiteral("Jazz & blues"));
    auto* longRadio = new TElidedRadioButton(&host);
    OutsideCaption::Set(longRadio, kLong);
    auto* shortRadio = new TElidedRadioButton(QStringLiteral("Vandaag"), &host);
    const Case cases[] = {
        {"a long interest", longBox, [&] { return Look(longBox); }, kLong, true},
        {"a short interest with an \"&\"", shortBox, [&] { return Look(shortBox); }, QStringLiteral("Jazz & blues"), false},
        {"a long radio key", longRadio, [&] { return Look(longRadio); }, kLong, true},
        {"a day key that fits", shortRadio, [&] { return Look(shortRadio); }, QStringLiteral("Vandaag"), false},
    };
    int y = 0;
    for (const Case& c : cases) {
        c.Box->setGeometry(0, y, 160, 28);
        y += 40;
    }
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TShown shown = c.Look();
        EXPECT_EQ(shown.Elided, c.Cut);
        if (c.Cut) {
            EXPECT_TRUE(shown.Shown.endsWith(QStringLiteral("…"))) << shown.Shown.toStdString();
            EXPECT_GT(shown.Shown.size(), 4) << "keeps its start";
            EXPECT_TRUE(c.Whole.startsWith(shown.Shown.chopped(1))) << shown.Shown.toStdString();
            EXPECT_LE(c.Box->fontMetrics().horizontalAdvance(shown.Shown), c.Box->width());
            EXPECT_EQ(shown.Tip, c.Whole);
        } else {
            EXPECT_EQ(shown.Shown, c.Whole);
            EXPECT_EQ(shown.Tip, QString());
        }
        // It gives way down to its mark and "…", and asks for the whole where it has the room.
        EXPECT_LT(c.Box->minimumSizeHint().width(), c.Box->sizeHint().width());
        c.Box->resize(c.Box->sizeHint().width(), 28);
        EXPECT_FALSE(c.Look().Elided) << "whole at its size hint";
    }
}

TEST(ElidedChoice, AnEditWithoutTheFocusShowsTheStartOfItsText)
{
    QWidget host;
    host.resize(600, 200);
    auto* organisation = new TElidedLineEdit(&host);
    organisation->setGeometry(0, 0, 180, 30);
    auto* other = new TElidedLineEdit(&host);
    other->setGeometry(0, 50, 180, 30);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

    struct Case
    {
        const char* Name;
        std::function<void()> Do;
        QString Whole;
        bool Cut;
    };
    const Case cases[] = {
        {"set from a record",
         [&] {
             other->setFocus();
             organisation->setText(kLong);
         },
         kLong, true},
        {"typed at its end and left",
         [&] {
             organisation->setFocus();
             organisation->end(false);
             QTest::keyClicks(organisation, QStringLiteral(" Noordwijkerhout"));
             other->setFocus();
         },
         kLong + QStringLiteral(" Noordwijkerhout"), true},
        {"filled by a form with its signals blocked",
         [&] {
             const QSignalBlocker quiet(organisation);
             organisation->setText(kLong + QStringLiteral(" en omstreken"));
         },
         kLong + QStringLiteral(" en omstreken"), true},
        {"a name that fits", [&] { organisation->setText(QStringLiteral("Toneelvrienden")); }, QStringLiteral("Toneelvrienden"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Do();
        QTest::qWait(20);   // painted
        ASSERT_FALSE(organisation->hasFocus());
        EXPECT_EQ(organisation->text(), c.Whole);
        EXPECT_EQ(organisation->cursorPosition(), 0) << "its start in view";
        const TShown shown = Look(organisation);
        EXPECT_EQ(shown.Elided, c.Cut);
        if (c.Cut) {
            EXPECT_TRUE(shown.Shown.endsWith(QStringLiteral("…")));
            EXPECT_TRUE(c.Whole.startsWith(shown.Shown.chopped(1))) << shown.Shown.toStdString();
            EXPECT_LE(organisation->fontMetrics().horizontalAdvance(shown.Shown), organisation->TextRoom().width());
            EXPECT_EQ(shown.Tip, c.Whole);
        } else {
            EXPECT_EQ(shown.Shown, c.Whole);
            EXPECT_EQ(shown.Tip, QString());
        }
    }
    // With the focus it edits as any edit: no "…" and no tooltip of a cut.
    organisation->setText(kLong);
    organisation->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(organisation->CutWhole(), QString());
}
