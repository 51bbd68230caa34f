// Through the window against the demo venue: the book of doubts, as the program finds it at start, holds
// an entry of this desk's new cash book that cannot be read whole. At log-in the cashier reads what it is
// and what to do; a new cash book is not sent while it stands (nothing is stored twice after it), and the
// message says why. The list from the menu shows it; "Vergeten" asks first and then ends it, and the next
// new cash book is stored once. The runs go at each size of the window; pictures in both themes go to the
// build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/DoubtBook.h"
#include "core/GuardedRequest.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmMain.h"
#include "orders/cashbook/uDmCashBook.h"
#include "orders/cashbook/uFormCashBook.h"
#include "orders/cashbook/uFormCashBooks.h"
#include "shell/uFormDoubts.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <atomic>
#include <memory>

namespace {

class EndToEndDoubtList : public TDemoDeskE2eFixture
{
protected:
    void Shots(const QString& area)
    {
        const QString tag = QStringLiteral("-%1x%2").arg(w->width()).arg(w->height());
        for (const QString& file : E2eShotsInBothThemes(area + tag, w))
            EXPECT_TRUE(QFileInfo(file).size() > 0) << file.toStdString();
    }
    void AtSize(const QSize size)
    {
        w->resize(size);
        QCoreApplication::processEvents();
        QTest::qWait(100);
    }
    TSimpleTextDialog* ShownMessage() const { return Open<TSimpleTextDialog>(); }
    QString ShownText() const { return ShownMessage() ? ShownMessage()->MemoText->toPlainText() : QString(); }
    // The book as the earlier run left it: this desk's new cash book in doubt, its list of the books
    // before it of the wrong kind.
    void WriteDamagedBook()
    {
        TGuardedRequest guard(dmMain->ReqOrderDetails, QStringLiteral("SaveCashbook"));
        const TDoubtSubject subject = guard.Filled(TdmCashBook::NewBookSubject());
        const QJsonObject entry{{"id", "e-1"},
                                {"request", "SaveCashbook"},
                                {"member", subject.Member},
                                {"subject", subject.Keys},
                                {"carried", QJsonObject{}},
                                {"before", QJsonArray{41, 499}},
                                {"sentAt", "2026-12-17T08:00:00.000Z"}};
        QFile file(TDoubtBook::DefaultFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"requestsInDoubt", QJsonArray{entry}}}).toJson());
    }
    std::shared_ptr<std::atomic<int>> CountSaves()
    {
        auto count = std::make_shared<std::atomic<int>>(0);
        TFakeHandler demo = backend.RouteFor("POST", "/SaveCashbook");
        backend.On("POST", "/SaveCashbook", [demo, count](const TFakeRequest& r) {
            ++*count;
            return demo(r);
        });
        return count;
    }
};

} // namespace

TEST_F(EndToEndDoubtList, ADamagedBookIsToldAtLogInHoldsItsSubjectAndIsEndedFromTheList)
{
    AddRole("KassaManagement");
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        const int run = int(kE2eSizes.indexOf(size)) + 1;
        AtSize(size);
        WriteDamagedBook();
        // The program starts again on that book, and the cashier logs in.
        dmMain->Doubts().Open(TDoubtBook::DefaultFileName());
        ASSERT_EQ(dmMain->Doubts().Doubts().size(), 1);
        TMsg::Send(TLoginSuccesFullMessage{});
        ASSERT_TRUE(Step("the cashier is told at log-in", [&] {
            return ShownMessage() && ShownMessage()->windowTitle() == QStringLiteral("Onzekere verzoeken") && Idle();
        }));
        EXPECT_TRUE(ShownText().contains(QStringLiteral("\"kasboek bewaren\""))) << ShownText().toStdString();
        EXPECT_TRUE(ShownText().contains(QStringLiteral("Controleer op de server")));
        Shots(QStringLiteral("doubt-book-damaged-at-log-in"));
        Click(ShownMessage()->btnYes);
        ASSERT_TRUE(Step("the message closes", [&] { return ShownMessage() == nullptr && Idle(); }));

        // A new cash book of this desk is held while the damaged entry stands.
        const auto saves = CountSaves();
        QPointer<TfrmCashBooks> books;
        ASSERT_TRUE(OpenCashBooks(books));
        const int listed = books->TableCashbooks->RecordCount();
        const auto newBook = [&](QPointer<TfrmCashBook>& book) {
            Click(books->btnAdd);
            ASSERT_TRUE(Step("a new cash book opens", [&] {
                return !(book = Open<TfrmCashBook>()).isNull() && !book->LoadDataBusy() && Idle();
            }));
            QTest::mouseClick(book->EditBegin[0], Qt::LeftButton);
            QTest::keyClicks(book->EditBegin[0], QString::number(run + 1));
            Click(book->btnYes);
        };
        QPointer<TfrmCashBook> book;
        newBook(book);
        ASSERT_TRUE(Step("the cashier reads why nothing went", [&] {
            return ShownText().contains(QStringLiteral("beschadigd")) && Idle();
        })) << ShownText().toStdString();
        EXPECT_EQ(*saves, 0) << "nothing is stored twice";
        Shots(QStringLiteral("doubt-book-damaged-held"));
        Click(ShownMessage()->btnYes);
        ASSERT_TRUE(Step("the message closes", [&] { return ShownMessage() == nullptr && Idle(); }));
        Click(book->btnNo);
        // The list says the new book is still in doubt.
        ASSERT_TRUE(Step("the book closes", [&] { return book.isNull() && ShownMessage() && !books->LoadDataBusy() && Idle(); }));
        Click(ShownMessage()->btnYes);
        ASSERT_TRUE(Step("the message closes", [&] { return ShownMessage() == nullptr && Idle(); }));
        Click(books->btnYes);
        ASSERT_TRUE(Step("the list closes", [&] { return books.isNull() && Idle(); }));

        // The list from the menu shows it; "Vergeten" asks, then ends it.
        Click(w->btnMenu);
        ASSERT_TRUE(Step("the menu opens", [&] { return w->btnMenuDoubts->isVisible(); }));
        Click(w->btnMenuDoubts);
        QPointer<TfrmDoubts> list;
        ASSERT_TRUE(Step("the list opens", [&] { return !(list = Open<TfrmDoubts>()).isNull() && Idle(); }));
        ASSERT_EQ(list->lstDoubts->count(), 1);
        EXPECT_TRUE(list->lstDoubts->item(0)->text().startsWith(QStringLiteral("kasboek bewaren – kasboek nieuw")))
            << list->lstDoubts->item(0)->text().toStdString();
        Shots(QStringLiteral("doubt-list"));
        Click(list->btnForget);
        ASSERT_TRUE(Step("the question", [&] { return ShownText().contains(QStringLiteral("Vergeten betekent")) && Idle(); }));
        EXPECT_TRUE(ShownText().contains(QStringLiteral("Controleer daarom eerst op de server")));
        EXPECT_EQ(dmMain->Doubts().Doubts().size(), 1) << "asked first";
        Shots(QStringLiteral("doubt-list-forget-question"));
        Click(ShownMessage()->btnYes);
        ASSERT_TRUE(Step("ended", [&] { return ShownMessage() == nullptr && dmMain->Doubts().Doubts().isEmpty() && Idle(); }));
        EXPECT_EQ(list->lstDoubts->count(), 1);
        EXPECT_FALSE(list->lstDoubts->item(0)->flags() & Qt::ItemIsSelectable) << "the list says it holds nothing";
        Click(list->btnYes);
        ASSERT_TRUE(Step("the list closes", [&] { return list.isNull() && Idle(); }));

        // The next new cash book goes, once.
        ASSERT_TRUE(OpenCashBooks(books));
        newBook(book);
        ASSERT_TRUE(Step("stored", [&] { return book.isNull() && *saves == 1 && !books->LoadDataBusy() && Idle(); }));
        EXPECT_EQ(books->TableCashbooks->RecordCount(), listed + 1);
        Click(books->btnYes);
        ASSERT_TRUE(Step("the list closes", [&] { return books.isNull() && Idle(); }));
    }
}
