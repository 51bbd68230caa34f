// The list of what the book of doubts keeps: offered in the menu to those who manage the till, and its
// "Nu nagaan" runs a doubt's own look-up and says what it found; a doubt it cannot tell stays listed
// with what the look-up said.
#include "tests/shell/MainWindowFixture.h"

#include "core/DoubtBook.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "shell/uFormDoubts.h"
#include "ui/TQComponents.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

namespace {

using DoubtList = TMainWindowFixture;

} // namespace

TEST_F(DoubtList, IsOfferedInTheMenuToThoseWhoManageTheTill)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    // Before the management role is given, the doubts key in the menu stays hidden.
    EXPECT_TRUE(w->btnMenuDoubts->isHidden());
    // The role row is added to the roles table and the login message is sent again, so the window
    // takes up the new role before the menu is opened.
    dmMain->TableRoles->AppendRecord({{QStringLiteral("Rol"), QStringLiteral("KassaManagement")}});
    TMsg::Send(TLoginSuccesFullMessage{});
    ASSERT_TRUE(FakeWaitUntil([&] { return w->TilloraState().IsEmpty() && !w->BusyMaskVisible(); }, std::chrono::seconds(10)));
    CloseDialogs();
    w->resize(1024, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::mouseClick(w->btnMenu, Qt::LeftButton);
    ASSERT_TRUE(w->btnMenuDoubts->isVisible());
    EXPECT_TRUE(w->MenuMainMultiView->rect().contains(w->btnMenuDoubts->geometry())) << "inside the menu as it shows";
    w->btnMenuDoubts->click();
    TfrmDoubts* list = nullptr;
    // The list is looked for among the window's direct children; if more than one is shown, the
    // last one found is kept.
    for (QObject* o : w->children())
        if (auto* d = qobject_cast<TfrmDoubts*>(o); d && !d->isHidden())
            list = d;
    ASSERT_NE(list, nullptr);
    list->close();
}

TEST_F(DoubtList, NuNagaanRunsTheDoubtsLookUpAndSaysWhatItFound)
{
    TDoubtBook book;
    std::optional<TLookUpFind> answer;
    // The look-up answers only while `answer` holds a find; before the loop it is empty, so the
    // kept doubt is first listed as not yet asked.
    book.Declare({QStringLiteral("SaveThing"), QStringLiteral("id named"), [&](const TDoubt&, auto found) {
                      if (answer)
                          found(*answer);
                  }});
    TDoubt kept;
    kept.Request = QStringLiteral("SaveThing");
    kept.Subject = TDoubtSubject::Of({{"order", 5123}}, QStringLiteral("noord"));
    book.Keep(kept);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    auto* list = TFormBase::ChildForm<TfrmDoubts>(w);
    // The book is set before the list is shown, so the list fills from this book with its single
    // doubt.
    list->Book = &book;
    list->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->lstDoubts->count() == 1; }, 5000));
    EXPECT_TRUE(list->lstDoubts->item(0)->text().contains(QStringLiteral("bestelling 5123")));
    EXPECT_TRUE(list->lstDoubts->item(0)->text().contains(QStringLiteral("nog niet nagevraagd")));

    struct TCase
    {
        const char* Name;
        TLookUpFind Find;
        const char* Said;
        bool Stays;
    };
    // The order of the cases matters: "not known" leaves the doubt in the book, so row 0 can still
    // be chosen for "found done", which removes it.
    const TCase cases[] = {
        {"not known", TLookUpFind{TLookUpFound::NotKnown, {}, {}, QStringLiteral("De server gaf geen antwoord.")},
         "De server gaf geen antwoord.", true},
        {"found done", TLookUpFind{TLookUpFound::Done, {}, QStringLiteral("ding 5"), {}}, "verwerkt (ding 5)", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        answer = c.Find;
        list->lstDoubts->setCurrentRow(0);
        ASSERT_TRUE(list->btnLookUp->isEnabled());
        list->btnLookUp->click();
        // A doubt found done leaves the book, so the wait also ends on an empty book and not only
        // when the button takes input again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->btnLookUp->isEnabled() || book.Doubts().isEmpty(); }, 5000));
        EXPECT_TRUE(list->lblOutcome->text().contains(QString::fromUtf8(c.Said))) << list->lblOutcome->text().toStdString();
        EXPECT_EQ(book.Doubts().size(), c.Stays ? 1 : 0);
        if (c.Stays)
            EXPECT_TRUE(list->lstDoubts->item(0)->text().contains(QString::fromUtf8(c.Said))) << "listed with what it said";
    }
    // Once the book is empty, row 0 still holds an item, but it cannot be selected.
    EXPECT_FALSE(list->lstDoubts->item(0)->flags() & Qt::ItemIsSelectable) << "nothing left to list";
    EXPECT_FALSE(list->btnForget->isEnabled());
    list->close();
}
