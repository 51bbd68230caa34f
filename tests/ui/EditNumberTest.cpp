// The amount keypad: display, keys, limits, the zero confirmation and cancel.
#include "ui/TQComponents.h"
#include "ui/uFormEditNumber.h"
#include "ui/uFormSimpleTextDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

class EditNumberFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner = new TFormBase();
        owner->resize(900, 700);
        owner->show();
        // The owner is shown before the keypad is made for it; ErrorMessage later searches this
        // owner's window for the keypad's messages.
        dlg = TFormBase::ChildForm<TfrmEditNumber>(owner);
        // Every committed amount is only recorded here, so a test tells a commit from a refusal or
        // a cancel by the size of committed.
        dlg->OnCommitAmount = [this](Currency v) { committed.push_back(v); };
        // The keypad opens on 2550 cents, shown as "25,50" with a comma separator; the tests
        // expect this both as the display and as the selection, and "Alles" restores it.
        dlg->InitCurrencyInput("Contant", Currency::FromCents(2550));
        dlg->show();
    }
    void TearDown() override
    {
        // Deleting the owner takes its child widgets with it; sending the deferred deletes
        // afterwards means no form closed during the test outlives it.
        delete owner.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A closed keypad or message is removed through a deferred delete, so a test must flush before
    // dlg.isNull() can be true.
    void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void Key(QToolButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    QString Text() const { return dlg->EditNumber->text(); }
    // The message is larger than the keypad, so it may sit in the window rather than in the keypad.
    TSimpleTextDialog* ErrorMessage() const
    {
        // Takes the first simple text dialog in the owner's top window whose OwnerForm is this
        // keypad, or returns nullptr when none is open.
        for (auto* msg : owner->window()->findChildren<TSimpleTextDialog*>())
            if (msg->OwnerForm() == dlg)
                return msg;
        return nullptr;
    }

    // QPointer fields turn null when Qt deletes the form, which lets tests see that the keypad
    // closed; if the owner is already gone, TearDown's delete gets nullptr.
    QPointer<TFormBase> owner;
    QPointer<TfrmEditNumber> dlg;
    // Only OnCommitAmount fills this; an empty vector means nothing was committed.
    std::vector<Currency> committed;
};

} // namespace

TEST_F(EditNumberFixture, OpensWithTheAmountSelectedSoTheFirstDigitReplacesIt)
{
    EXPECT_EQ(Text(), QString("25,50"));
    EXPECT_EQ(dlg->EditNumber->selectedText(), QString("25,50"));
    EXPECT_FALSE(dlg->btnYes->isVisible());
    EXPECT_EQ(dlg->btnKeypadCommaSep->text(), QString(","));
    // The style book's general text size must not shrink the amount display.
    EXPECT_EQ(dlg->EditNumber->font().pixelSize(), 30);
    EXPECT_EQ(dlg->lblCurrencySymbol->font().pixelSize(), 24);
    // The whole amount is selected, so 1 then 2 give "12" rather than the digits added to "25,50".
    Key(dlg->btnKeypad[1]);
    Key(dlg->btnKeypad[2]);
    EXPECT_EQ(Text(), QString("12"));
}

// In an active window a tap on the keypad (its amount, its name or one of its keys) must not take the
// keys from the amount: it stays selected, and the first digit, from the screen or the keyboard,
// replaces it.
TEST_F(EditNumberFixture, ATapInAnActiveWindowLeavesTheAmountSelected)
{
    // Focus and selection act as on a device only in an active window; otherwise focusWidget may
    // not be the amount.
    QApplication::setActiveWindow(owner);
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner));
    // Through the window, so the tap lands where a finger would.
    auto tap = [](QWidget* target) {
        QWidget* top = target->window();
        // The target's centre is mapped into the top window and clicked there, so Qt delivers the
        // press to whatever widget lies at that spot, as it would for a finger.
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, target->mapTo(top, target->rect().center()));
    };
    // Types into whatever has the focus, so the digits reach the amount only if a tap left the
    // focus there.
    auto keyboard = [](const QString& digits) { QTest::keyClicks(QApplication::focusWidget(), digits); };
    // Each digit picks its key by digitValue: "12" taps btnKeypad[1] and then btnKeypad[2].
    auto keypad = [&](const QString& digits) {
        for (QChar d : digits)
            tap(dlg->btnKeypad[d.digitValue()]);
    };
    const struct
    {
        const char* name;
        QWidget* tapped;
        std::function<void(const QString&)> type;
    } cases[] = {
        {"keypad keys only", nullptr, keypad},
        {"keyboard only", nullptr, keyboard},
        {"the amount tapped, then the keyboard", dlg->EditNumber, keyboard},
        {"the name tapped, then the keypad", dlg->lblProductName, keypad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening on 25,50 selects the whole amount again for each case; the asserts check this
        // before any tap.
        dlg->InitCurrencyInput("Contant", Currency::FromCents(2550));
        ASSERT_EQ(QApplication::focusWidget(), dlg->EditNumber);
        ASSERT_EQ(dlg->EditNumber->selectedText(), QString("25,50"));
        if (c.tapped) {
            tap(c.tapped);
            EXPECT_EQ(QApplication::focusWidget(), dlg->EditNumber);
            EXPECT_EQ(dlg->EditNumber->selectedText(), QString("25,50"));
        }
        c.type(QStringLiteral("12"));
        // "12" shows that the first digit replaced the selected amount instead of being added to
        // it.
        EXPECT_EQ(Text(), QString("12"));
        EXPECT_EQ(QApplication::focusWidget(), dlg->EditNumber);
    }
}

TEST_F(EditNumberFixture, TrimmingPadsOrCutsToTwoDecimals)
{
    struct Case { QString in, out; };
    // "12" gets ",00", "12,5" gets one zero, "12,567" loses its third decimal (12,56, not 12,57),
    // and a bare trailing separator gets two zeros.
    for (const Case& c : {Case{"12", "12,00"}, Case{"12,5", "12,50"}, Case{"12,567", "12,56"}, Case{"12,", "12,00"}}) {
        dlg->EditNumber->setText(c.in);
        dlg->TrimValueToCurrency();
        EXPECT_EQ(Text(), c.out) << c.in.toStdString();
    }
}

TEST_F(EditNumberFixture, KeypadAcceptsTypedAmountAndCloses)
{
    Key(dlg->btnKeypad[1]);
    Key(dlg->btnKeypad[2]);
    Key(dlg->btnKeypadCommaSep);
    Key(dlg->btnKeypadCommaSep);   // a second separator is ignored
    Key(dlg->btnKeypad[5]);
    Key(dlg->btnKeypad[6]);
    // The display takes a third decimal; only the commit drops it.
    Key(dlg->btnKeypad[7]);
    EXPECT_EQ(Text(), QString("12,567"));
    Key(dlg->btnKeypadOK);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0], Currency::FromCents(1256)) << "further digits are dropped, not rounded";
    // After the flush the keypad is deleted and the owner's Mask is hidden again.
    Flush();
    EXPECT_TRUE(dlg.isNull());
    EXPECT_FALSE(owner->Mask->isVisible());
}

TEST_F(EditNumberFixture, KeyboardTypingWithDotAndEnter)
{
    dlg->EditNumber->setFocus();
    // The amount starts selected, so "7" replaces it; the dot is shown as a comma.
    QTest::keyClicks(dlg->EditNumber, "7.5");
    QTest::keyClicks(dlg->EditNumber, ".");
    EXPECT_EQ(Text(), QString("7,5")) << "a dot is the separator, and only one is taken";
    // The minus is placed in front of the digits even though the cursor is at the end.
    QTest::keyClick(dlg->EditNumber, Qt::Key_Minus);
    EXPECT_EQ(Text(), QString("-7,5"));
    QTest::keyClick(dlg->EditNumber, Qt::Key_Return);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0], Currency::FromCents(-750));
}

TEST_F(EditNumberFixture, SignToggleBackspaceClearAndAll)
{
    Key(dlg->btnKeypad[1]);
    Key(dlg->btnKeypad[5]);
    // Each press toggles the leading minus; after three presses the sign is negative, so OK
    // commits -15.
    Key(dlg->btnPlusMin);
    EXPECT_EQ(Text(), QString("-15"));
    Key(dlg->btnPlusMin);
    EXPECT_EQ(Text(), QString("15"));
    Key(dlg->btnPlusMin);
    Key(dlg->btnKeypadOK);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0], Currency::FromUnits(-15));
}

TEST_F(EditNumberFixture, BackspaceOnOneDigitLeavesZeroSelected)
{
    // The single digit 4 replaces the amount; backspace on it leaves "0,00" selected rather than
    // an empty field, so the next digit replaces it.
    Key(dlg->btnKeypad[4]);
    Key(dlg->btnBackspace);
    EXPECT_EQ(Text(), QString("0,00"));
    EXPECT_EQ(dlg->EditNumber->selectedText(), QString("0,00"));
    Key(dlg->btnKeypad[3]);
    EXPECT_EQ(Text(), QString("3"));
    Key(dlg->btnKeypadClear);
    EXPECT_EQ(Text(), QString("0,00"));
    // Clear also gives "0,00", and the full-amount key brings back the 25,50 given to
    // InitCurrencyInput.
    Key(dlg->btnKeypadFull);
    EXPECT_EQ(Text(), QString("25,50")) << "\"Alles\" restores the full amount";
}

TEST_F(EditNumberFixture, AmountsAboveTheLimitOrNotANumberAreRefused)
{
    EXPECT_EQ(TfrmEditNumber::MaxAmountMessage(), QString("Foutieve invoer: geen bedrag. (max. 10000,00)"));
    struct Case { QString text; bool accepted; };
    // A pasted "12.5" is no amount (it must not pass as 125 through thousands grouping).
    for (const Case& c : {Case{"10000", true}, Case{"10000,01", false}, Case{"1-2", false}, Case{"12.5", false},
                          Case{"1.000", false}}) {
        // 10000 is the limit and passes; 10000,01 is above it; "1-2" has a minus inside; any dot
        // is refused.
        SCOPED_TRACE(c.text.toStdString());
        committed.clear();
        // An accepted amount closes and deletes the keypad, so the next case opens a new one on an
        // empty Currency; refused cases keep the same keypad.
        if (!dlg) {
            dlg = TFormBase::ChildForm<TfrmEditNumber>(owner);
            dlg->OnCommitAmount = [this](Currency v) { committed.push_back(v); };
            dlg->InitCurrencyInput("Pin", Currency());
            dlg->show();
        }
        dlg->EditNumber->setText(c.text);
        Key(dlg->btnKeypadOK);
        EXPECT_EQ(committed.size(), c.accepted ? 1u : 0u);
        if (!c.accepted) {
            TSimpleTextDialog* msg = ErrorMessage();
            ASSERT_NE(msg, nullptr);
            EXPECT_EQ(msg->MemoText->toPlainText(), TfrmEditNumber::MaxAmountMessage());
            EXPECT_EQ(msg->lblTitle->text(), QString("Invoer fout."));
            EXPECT_TRUE(msg->ErrorFrame());
            EXPECT_TRUE(dlg->isVisible()) << "the keypad stays open";
            // The message is closed before the next case, so ErrorMessage never finds an older
            // one.
            msg->Close();
        }
        Flush();
    }
}

TEST_F(EditNumberFixture, ZeroNeedsConfirmationWithNoAsDefault)
{
    Key(dlg->btnKeypadClear);
    // OK on 0,00 does not commit; it opens a confirmation first.
    Key(dlg->btnKeypadOK);
    QMessageBox* box = dlg->ZeroConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString("Er is het bedrag 0,00 ingevuld. Weet u dit zeker?"));
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), QString("Nee"));
    // "Nee" is the default button, so Return refuses: nothing is committed and the keypad stays
    // open for another try.
    QTest::keyClick(box, Qt::Key_Return);   // the default answer
    Flush();
    EXPECT_TRUE(committed.empty());
    ASSERT_FALSE(dlg.isNull());

    Key(dlg->btnKeypadOK);
    box = dlg->ZeroConfirmation();
    ASSERT_NE(box, nullptr);
    // The "Ja" button is found by its text among the box's buttons; clicking it commits zero and
    // closes the keypad.
    for (QAbstractButton* b : box->buttons())
        if (b->text() == "Ja")
            QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_TRUE(committed[0].IsZero());
    Flush();
    EXPECT_TRUE(dlg.isNull());
}

TEST_F(EditNumberFixture, CancelNeverCommits)
{
    Key(dlg->btnKeypad[9]);
    // Escape after a typed 9 closes and deletes the keypad with nothing committed, and the owner's
    // Mask is hidden again.
    QTest::keyClick(dlg->EditNumber, Qt::Key_Escape);
    Flush();
    EXPECT_TRUE(dlg.isNull());
    EXPECT_TRUE(committed.empty());
    EXPECT_FALSE(owner->Mask->isVisible());
}

// A keypad too large for its owner sits in the owner's window; when the owner grows to hold it, it moves
// into the owner while open, and the amount stays selected for the first key.
TEST(EditNumberMove, MovingIntoItsGrownOwnerKeepsTheAmountSelected)
{
    QWidget window;
    window.resize(1200, 900);
    // A 300 by 300 owner inside a 1200 by 900 window is too small for the keypad, so the keypad is
    // parented to the window, as the assert after show checks.
    auto* owner = new TFormBase(&window);
    owner->setGeometry(10, 10, 300, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* dlg = TFormBase::ChildForm<TfrmEditNumber>(owner);
    dlg->InitCurrencyInput("Contant", Currency::FromCents(2550));
    dlg->show();
    ASSERT_EQ(dlg->parentWidget(), &window);
    ASSERT_EQ(dlg->EditNumber->selectedText(), QString("25,50"));

    // Growing the owner to 900 by 800 moves the open keypad into it; the focus and the 25,50
    // selection survive the move, so 7 replaces the amount.
    owner->resize(900, 800);
    ASSERT_EQ(dlg->parentWidget(), owner);
    EXPECT_EQ(QApplication::focusWidget(), dlg->EditNumber);
    EXPECT_EQ(dlg->EditNumber->selectedText(), QString("25,50"));
    QTest::mouseClick(dlg->btnKeypad[7], Qt::LeftButton);
    EXPECT_EQ(dlg->EditNumber->text(), QString("7"));
}
