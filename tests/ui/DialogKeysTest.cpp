// A child dialog keeps the keys and the focus while it is open, gives the focus back when it closes,
// and is never cut off by an owner smaller than itself.
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"
#include "ui/uFormDialogBase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTest>

namespace {

void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The window behind: its own key handler, a hot key and buttons of its own, all counted.
class TOwnerForm : public TFormBase
{
public:
    TOwnerForm()
    {
        search = new QLineEdit(pnlBase);
        TQLayout::SetAlign(search, TAlignLayout::Top);
        plus = new QPushButton(QStringLiteral("+"), pnlBase);
        TQLayout::SetAlign(plus, TAlignLayout::Top);
        QObject::connect(plus, &QPushButton::clicked, [this] { ++buttonClicks; });
        QObject::connect(btnClose, &QToolButton::clicked, [this] { ++buttonClicks; });
        auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
        QObject::connect(f5, &QShortcut::activated, [this] { ++hotKeys; });
    }
    QLineEdit* search;
    QPushButton* plus;
    int keys = 0;
    int hotKeys = 0;
    int buttonClicks = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        ++keys;
        TFormBase::keyPressEvent(e);
    }
};

// Keys as the keyboard sends them: each press and each release goes where the focus is at that moment.
void KeyAtFocus(QWidget* window, Qt::Key key)
{
    QTest::keyClick(window->windowHandle(), key);
}

void TypeAtFocus(QWidget* window, const char* text)
{
    for (const char* c = text; *c; ++c)
        QTest::keyClick(window->windowHandle(), *c);
}

// Counts the releases of Enter and Escape that reach a control.
class TReleaseCounter : public QObject
{
public:
    explicit TReleaseCounter(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }
    int releases = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            releases += key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
        }
        return false;
    }
};

class TEntryDialog : public TDialogBase
{
public:
    TEntryDialog()
    {
        amount = new QLineEdit(LayoutContent);
        amount->setGeometry(0, 0, 200, 30);
        note = new QLineEdit(LayoutContent);
        note->setGeometry(0, 40, 200, 30);
    }
    QLineEdit* amount;
    QLineEdit* note;
};

class DialogKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner = new TOwnerForm();
        owner->resize(900, 700);
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner));
        owner->activateWindow();
        owner->search->setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        delete owner.data();
        FlushDeletes();
    }
    QPointer<TOwnerForm> owner;
};

} // namespace

TEST_F(DialogKeys, TabCyclesOnlyThroughTheDialogAndStrayKeysReachNothingBehindIt)
{
    auto* dlg = TFormBase::ChildForm<TEntryDialog>(owner);
    dlg->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dlg->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dlg);

    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        QSet<QWidget*> visited;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget* now = QApplication::focusWidget();
            ASSERT_TRUE(now && dlg->isAncestorOf(now)) << "focus left the dialog after " << i + 1 << " presses";
            visited.insert(now);
        }
        // The walk went round: both entries and the dialog's buttons were reached.
        EXPECT_TRUE(visited.contains(dlg->amount));
        EXPECT_TRUE(visited.contains(dlg->note));
        EXPECT_TRUE(visited.contains(dlg->btnYes));
    }

    // Keys the dialog has no use for, sent wherever the focus is while it cycles.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        for (Qt::Key key : {Qt::Key_Plus, Qt::Key_F5})
            QTest::keyClick(QApplication::focusWidget(), key);
        if (QApplication::focusWidget() != dlg->btnYes && QApplication::focusWidget() != dlg->btnNo
            && QApplication::focusWidget() != dlg->btnClose)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    }
    EXPECT_EQ(owner->keys, 0);
    EXPECT_EQ(owner->hotKeys, 0);
    EXPECT_EQ(owner->buttonClicks, 0);
    EXPECT_TRUE(owner->isVisible());
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(DialogKeys, FocusGoesBackWhereItWasWhenTheDialogCloses)
{
    owner->plus->setFocus();
    QPointer<TEntryDialog> dlg = TFormBase::ChildForm<TEntryDialog>(owner);
    dlg->show();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(dlg->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    FlushDeletes();
    EXPECT_TRUE(dlg.isNull());
    EXPECT_EQ(QApplication::focusWidget(), owner->plus);
    // With the dialog gone the form's own keys work again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(owner->hotKeys, 1);
}

TEST_F(DialogKeys, ClosingTheUpperOfTwoDialogsGivesTheKeysToTheOther)
{
    auto* first = TFormBase::ChildForm<TEntryDialog>(owner);
    first->show();
    first->note->setFocus();
    QPointer<TEntryDialog> second = TFormBase::ChildForm<TEntryDialog>(owner);
    second->show();
    ASSERT_TRUE(second->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == second);
    second->Close();
    FlushDeletes();
    EXPECT_EQ(QApplication::focusWidget(), first->note);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(first->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(DialogKeys, ADialogLargerThanItsOwnerFitsIntoTheBiggerOfOwnerAndWindow)
{
    // An owner dialog of 430 x 445 opens one of 600 x 500: the window is bigger, so it sits there.
    auto* small = TFormBase::ChildForm<TEntryDialog>(owner);
    small->show();
    auto* big = TFormBase::ChildForm<TEntryDialog>(small);
    big->resize(600, 500);
    big->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(big->OwnerForm(), small);
    EXPECT_EQ(big->size(), QSize(600, 500));
    const QRect inWindow(big->mapTo(owner, QPoint(0, 0)), big->size());
    EXPECT_TRUE(owner->rect().contains(inWindow)) << "cut off by the window";
    EXPECT_TRUE(small->Mask->isVisible());

    // Taller than the window too: it shrinks to the window.
    auto* huge = TFormBase::ChildForm<TEntryDialog>(owner);
    huge->resize(1200, 1000);
    huge->show();
    QCoreApplication::processEvents();
    EXPECT_LE(huge->width(), owner->width());
    EXPECT_LE(huge->height(), owner->height());
    EXPECT_TRUE(owner->rect().contains(QRect(huge->mapTo(owner, QPoint(0, 0)), huge->size())));

    // The owner dialog closing takes the dialog that sat in the window with it, and its mask comes down.
    QPointer<TEntryDialog> bigGuard = big;
    small->Close();
    FlushDeletes();
    EXPECT_TRUE(bigGuard.isNull());
}

TEST_F(DialogKeys, ADialogThatMustMoveIntoTheWindowKeepsItsFocusAndLoadsOnce)
{
    struct TCountingDialog : TEntryDialog
    {
        int loads = 0;
        void LoadData() override
        {
            ++loads;
            TEntryDialog::LoadData();
        }
    };
    auto* small = TFormBase::ChildForm<TEntryDialog>(owner);
    small->resize(500, 500);
    small->show();
    auto* inner = TFormBase::ChildForm<TCountingDialog>(small);
    inner->setMinimumSize(300, 300);
    inner->resize(450, 450);
    inner->show();
    ASSERT_EQ(inner->parentWidget(), small);   // fits in its owner: stays there
    inner->note->setFocus();
    small->resize(440, 420);   // now the owner is too small for it
    QCoreApplication::processEvents();
    EXPECT_EQ(inner->parentWidget(), owner.data());
    EXPECT_EQ(inner->size(), QSize(450, 450));
    EXPECT_TRUE(inner->isVisible());
    EXPECT_EQ(inner->loads, 1);
    EXPECT_EQ(QApplication::focusWidget(), inner->note);
    EXPECT_TRUE(small->Mask->isVisible());
}

TEST_F(DialogKeys, TheDialogsOwnHotKeyRunsAndTheOneBehindDoesNot)
{
    auto* dlg = TFormBase::ChildForm<TEntryDialog>(owner);
    int own = 0;
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), dlg);
    QObject::connect(f5, &QShortcut::activated, [&] { ++own; });
    dlg->show();
    dlg->amount->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(owner->hotKeys, 0);
    // Typing in the dialog's own entry still works.
    QTest::keyClicks(dlg->amount, "12");
    EXPECT_EQ(dlg->amount->text(), QString("12"));
}

TEST_F(DialogKeys, EnterPressesTheDefaultKeyOfAMessageAndTheFocusedKeyOfAChoice)
{
    // A message: OK has the focus once it has loaded, and Enter on the text answers it too.
    int oks = 0, cancels = 0;
    owner->ShowTextMessage(QStringLiteral("Klaar."), QString(), false, false, true, [&] { ++oks; }, nullptr, QString());
    QCoreApplication::processEvents();
    TFormBase* message = owner->OpenChildDialog();
    ASSERT_NE(message, nullptr);
    auto* memo = message->findChild<QWidget*>(QStringLiteral("MemoText"));
    ASSERT_NE(memo, nullptr);
    memo->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    FlushDeletes();
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(owner->OpenChildDialog(), nullptr);

    // A choice: Enter presses the key that has the focus, Cancel when the cashier moved there.
    for (const bool onCancel : {false, true}) {
        SCOPED_TRACE(onCancel);
        oks = cancels = 0;
        owner->ShowTextMessage(QStringLiteral("Doorgaan?"), QString(), false, false, true, [&] { ++oks; },
                               [&] { ++cancels; }, QString());
        QCoreApplication::processEvents();
        auto* choice = qobject_cast<TDialogBase*>(owner->OpenChildDialog());
        ASSERT_NE(choice, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), choice->btnYes);
        if (onCancel)
            choice->btnNo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        FlushDeletes();
        EXPECT_EQ(oks, onCancel ? 0 : 1);
        EXPECT_EQ(cancels, onCancel ? 1 : 0);
        EXPECT_EQ(owner->OpenChildDialog(), nullptr);
    }
    EXPECT_EQ(owner->keys, 0);
}

TEST_F(DialogKeys, EnterInAnEntryBoxPressesNothingAndOnAKeyPressesIt)
{
    auto* dlg = TFormBase::ChildForm<TEntryDialog>(owner);
    int oks = 0;
    dlg->OnOk = [&] { ++oks; };
    dlg->show();
    QCoreApplication::processEvents();
    dlg->amount->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(dlg->amount, Qt::Key_Return);
    EXPECT_EQ(oks, 0);
    EXPECT_TRUE(dlg->isVisible());
    dlg->btnYes->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(dlg->btnYes, Qt::Key_Return);
    EXPECT_EQ(oks, 1);
}

TEST_F(DialogKeys, AControlBehindThatTakesTheFocusGivesItBackAndHasItOnceTheDialogCloses)
{
    QPointer<TEntryDialog> dlg = TFormBase::ChildForm<TEntryDialog>(owner);
    dlg->show();
    dlg->note->setFocus(Qt::OtherFocusReason);
    // The window behind moves its focus while the dialog is up (a reset, a timer of its own).
    owner->plus->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), dlg->note);
    owner->Mask->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), dlg->note);
    TypeAtFocus(owner, "12");
    EXPECT_EQ(dlg->note->text(), QStringLiteral("12"));
    EXPECT_EQ(owner->search->text(), QString());

    KeyAtFocus(owner, Qt::Key_Escape);
    FlushDeletes();
    EXPECT_TRUE(dlg.isNull());
    EXPECT_EQ(QApplication::focusWidget(), owner->plus);   // where the window last wanted it
    EXPECT_EQ(owner->buttonClicks, 0);
}

TEST_F(DialogKeys, KeysSentToAControlBehindAnOpenDialogActOnTheDialog)
{
    QPointer<TEntryDialog> dlg = TFormBase::ChildForm<TEntryDialog>(owner);
    dlg->show();
    dlg->amount->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(owner->search, QStringLiteral("60951"));
    QTest::keyClick(owner->plus, Qt::Key_Space);
    EXPECT_EQ(owner->search->text(), QString());
    EXPECT_EQ(owner->buttonClicks, 0);
    EXPECT_EQ(owner->keys, 0);
    EXPECT_EQ(dlg->amount->text(), QStringLiteral("60951 "));
    QTest::keyClick(owner->search, Qt::Key_Escape);
    FlushDeletes();
    EXPECT_TRUE(dlg.isNull());
}

TEST_F(DialogKeys, TheKeyThatAnswersAMessageDoesNotComeUpBehindIt)
{
    struct Case
    {
        const char* name;
        bool question;   // OK and cancel, or OK alone
        Qt::Key key;
        int oks;
        int cancels;
    };
    const Case cases[] = {
        {"message, Enter", false, Qt::Key_Return, 1, 0},
        {"message, Escape", false, Qt::Key_Escape, 0, 0},
        {"question, Enter", true, Qt::Key_Return, 1, 0},
        {"question, keypad Enter", true, Qt::Key_Enter, 1, 0},
        {"question, Escape", true, Qt::Key_Escape, 0, 1},
    };
    auto* releases = new TReleaseCounter(owner->search);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner->search->setFocus(Qt::OtherFocusReason);
        releases->releases = 0;
        owner->keys = 0;
        int oks = 0, cancels = 0;
        owner->ShowTextMessage(QStringLiteral("Alle strippen van deze kaart opgeteld zijn niet voldoende."), QString(),
                               false, false, true, [&] { ++oks; },
                               c.question ? std::function<void()>([&] { ++cancels; }) : nullptr, QString());
        QCoreApplication::processEvents();
        QPointer<TFormBase> message = owner->OpenChildDialog();
        ASSERT_NE(message, nullptr);
        ASSERT_TRUE(message->isAncestorOf(QApplication::focusWidget()));
        KeyAtFocus(owner, c.key);
        FlushDeletes();
        EXPECT_TRUE(message.isNull());
        EXPECT_EQ(oks, c.oks);
        EXPECT_EQ(cancels, c.cancels);
        EXPECT_EQ(releases->releases, 0);
        EXPECT_EQ(owner->keys, 0);
        EXPECT_EQ(QApplication::focusWidget(), owner->search);
        // The next key is the window's own again, down and up.
        KeyAtFocus(owner, Qt::Key_Return);
        EXPECT_EQ(releases->releases, 1);
    }
}

TEST_F(DialogKeys, ADialogWithoutOKOpensWithTheKeysInItsFirstControlThatIsNoKey)
{
    // A key of the content before the entry; the entry left out in one case.
    struct TKeyFirstDialog : TDialogBase
    {
        TKeyFirstDialog()
        {
            remove = new QPushButton(QStringLiteral("Verwijderen"), LayoutContent);
            remove->setGeometry(0, 0, 120, 30);
            QObject::connect(remove, &QPushButton::clicked, [this] { ++removes; });
        }
        void AddEntry()
        {
            entry = new QLineEdit(LayoutContent);
            entry->setGeometry(0, 40, 200, 30);
        }
        QPushButton* remove;
        QLineEdit* entry = nullptr;
        int removes = 0;
    };
    for (const bool withEntry : {true, false}) {
        SCOPED_TRACE(withEntry ? "a key, then an entry" : "a key only");
        QPointer<TKeyFirstDialog> dlg = TFormBase::ChildForm<TKeyFirstDialog>(owner);
        if (withEntry)
            dlg->AddEntry();
        dlg->btnYes->hide();
        dlg->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), withEntry ? static_cast<QWidget*>(dlg->entry) : dlg.data());
        TypeAtFocus(owner, "1000000021");
        KeyAtFocus(owner, Qt::Key_Return);
        if (withEntry)
            EXPECT_EQ(dlg->entry->text(), QStringLiteral("1000000021"));
        EXPECT_EQ(dlg->removes, 0);
        EXPECT_EQ(owner->search->text(), QString());
        KeyAtFocus(owner, Qt::Key_Escape);
        FlushDeletes();
        EXPECT_TRUE(dlg.isNull());
    }
}

// A pop-up over the form's see-through mask (no dialog of its own) is modal as a dialog is: Tab and
// Shift+Tab go round its controls, a control behind that takes the focus gives it back, and once it
// has gone the form's own Tab order holds again.
TEST_F(DialogKeys, TabGoesRoundAPopupOverTheMaskAndNeverBehindIt)
{
    auto* popup = new QFrame(owner);
    popup->setFocusPolicy(Qt::ClickFocus);
    popup->setGeometry(100, 100, 300, 200);
    QList<QPushButton*> keys;
    for (int i = 0; i < 3; ++i) {
        keys << new QPushButton(QStringLiteral("Actie %1").arg(i), popup);
        keys.last()->setGeometry(10, 10 + 40 * i, 200, 30);
    }
    owner->ShowFormModalMask(TModalMaskOpacityMode::mmNone);
    popup->raise();
    popup->show();
    keys.first()->setFocus(Qt::PopupFocusReason);
    QCoreApplication::processEvents();

    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        QSet<QWidget*> visited;
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(owner->windowHandle(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget* now = QApplication::focusWidget();
            ASSERT_TRUE(now && popup->isAncestorOf(now)) << "focus left the pop-up after " << i + 1 << " presses";
            visited.insert(now);
        }
        EXPECT_EQ(visited.size(), 3);
    }
    // A control behind that takes the focus hands it back; a key typed there lands in the pop-up.
    owner->search->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(popup->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(owner->search, Qt::Key_5);
    EXPECT_EQ(owner->search->text(), QString());

    popup->hide();
    owner->HideFormModalMask();
    owner->search->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(owner->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), owner->plus);
}

// A choice made with a key that stays down or an option is never made again by Enter: Enter answers
// with the default key when it may be pressed, and does nothing while it may not.
TEST_F(DialogKeys, EnterAfterAChoiceAnswersWithTheDefaultKeyNotTheChoice)
{
    struct TChoiceDialog : TDialogBase
    {
        TChoiceDialog()
        {
            auto* group = new QButtonGroup(this);
            for (int i = 0; i < 2; ++i) {
                auto* b = new QToolButton(LayoutContent);
                b->setText(QStringLiteral("Kassa %1").arg(i));
                b->setCheckable(true);
                b->setGeometry(0, 40 * i, 200, 30);
                group->addButton(b);
                choices << b;
            }
            option = new QRadioButton(QStringLiteral("Geen printer"), LayoutContent);
            option->setGeometry(0, 80, 200, 30);
            QObject::connect(group, &QButtonGroup::buttonClicked, [this] { ++chosen; });
            QObject::connect(option, &QRadioButton::clicked, [this] { ++chosen; });
        }
        QList<QToolButton*> choices;
        QRadioButton* option;
        int chosen = 0;
    };
    struct Case
    {
        const char* name;
        bool option;    // the radio button, else a key that stays down
        bool okShown;   // OK may be pressed
    };
    const Case cases[] = {
        {"a key that stays down, OK enabled", false, true},
        {"an option, OK enabled", true, true},
        {"a key that stays down, OK disabled", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int oks = 0;
        QPointer<TChoiceDialog> dlg = TFormBase::ChildForm<TChoiceDialog>(owner);
        dlg->OnOk = [&] { ++oks; };
        dlg->show();
        QCoreApplication::processEvents();
        dlg->btnYes->setEnabled(c.okShown);
        QAbstractButton* choice = c.option ? static_cast<QAbstractButton*>(dlg->option) : dlg->choices.at(1);
        QTest::mouseClick(choice, Qt::LeftButton);
        choice->setFocus(Qt::MouseFocusReason);   // as a click on a key that takes the focus leaves it
        ASSERT_EQ(dlg->chosen, 1);
        KeyAtFocus(owner, Qt::Key_Return);
        FlushDeletes();
        EXPECT_EQ(oks, c.okShown ? 1 : 0);
        EXPECT_EQ(dlg.isNull() || !dlg->isVisible(), c.okShown);
        if (dlg) {
            EXPECT_EQ(dlg->chosen, 1);
            dlg->Close();
            FlushDeletes();
        }
    }
}
