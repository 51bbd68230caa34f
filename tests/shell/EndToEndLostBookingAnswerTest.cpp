// Through the window against the demo venue: a table booking and a new cash book whose answers are lost
// on the way back. The next "Boek tafel" finds the booking the back end stored and opens its order,
// nothing is booked twice; the guest then moves to another table and the booking moves with it. The cash
// book's next OK, after the period was corrected, finds the book the lost save made and names it; no
// second book is made. The runs go at each size of the window; pictures in both themes go to the build
// folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uCommon.h"
#include "core/DoubtBook.h"
#include "core/uDmMain.h"
#include "horeca/tables/uFormHorecaRetailReserveTable.h"
#include "horeca/tables/uFrameHorecaRetailReserveTableCell.h"
#include "horeca/uDmHorecaRetail.h"
#include "orders/cashbook/uFormCashBook.h"
#include "orders/cashbook/uFormCashBooks.h"
#include "ui/Styles.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QToolButton>

#include <atomic>
#include <memory>

namespace {

class EndToEndLostBookingAnswer : public TDemoDeskE2eFixture
{
protected:
    // The window at the size of the run, in both themes, with whatever it shows.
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
    // The message shown over the window, or none.
    TSimpleTextDialog* ShownMessage() const { return Open<TSimpleTextDialog>(); }
    // The first request's answer to that route is replaced after the demo carried it out.
    std::shared_ptr<std::atomic<int>> LoseTheFirstAnswer(const std::string& path, TFakeAnswer lost)
    {
        auto count = std::make_shared<std::atomic<int>>(0);
        TFakeHandler demo = backend.RouteFor("POST", path);
        backend.On("POST", path, [demo, count, lost](const TFakeRequest& r) {
            TFakeAnswer answer = demo(r);
            return ++*count == 1 ? lost : answer;
        });
        return count;
    }
    // The next answer of that route is replaced; the demo carries the request out only when `stores`.
    std::shared_ptr<std::atomic<int>> LoseTheNextAnswer(const std::string& path, TFakeAnswer lost, bool stores)
    {
        auto count = std::make_shared<std::atomic<int>>(0);
        TFakeHandler demo = backend.RouteFor("POST", path);
        backend.On("POST", path, [demo, count, lost, stores](const TFakeRequest& r) {
            if (++*count == 1 && !stores)
                return lost;
            TFakeAnswer answer = demo(r);
            return *count == 1 ? lost : answer;
        });
        return count;
    }
    // The program stops and starts again: what it kept in memory of the lost sends is gone, the book of
    // doubts is read back from the settings folder.
    void Restart()
    {
        dmMain->Doubts().Read();
        ASSERT_FALSE(dmMain->Doubts().Doubts().isEmpty()) << "the doubt was kept on disk";
    }
    // The message over the window that starts with `text`, closed.
    ::testing::AssertionResult Told(const QString& text, const QString& shot = QString())
    {
        TSimpleTextDialog* told = nullptr;
        auto r = Step("the cashier is told", [&] {
            return (told = ShownMessage()) != nullptr && told->MemoText->toPlainText().startsWith(text) && Idle();
        });
        if (!r)
            return r << (ShownMessage() ? ShownMessage()->MemoText->toPlainText().toStdString() : std::string());
        if (!shot.isEmpty())
            Shots(shot);
        Click(told->btnYes);
        return Step("the message closes", [&] { return ShownMessage() == nullptr && Idle(); });
    }
    QJsonObject LastBookingSent() const { return LastBodySent("/SaveHorecaTable"); }
};

} // namespace

// At each size a guest is booked on Tafel 3; the back end stores the booking but a gateway answers 502.
// The dialog stays, not booked, and says so. The next "Boek tafel" looks the bookings up, finds the guest
// there and opens that order: one booking, sent once. Then the guest moves to another free table (on the
// terrace the other area's tab is shown first, the choice kept across it): "Wijzigen" edits that booking,
// and Tafel 3 holds nothing of it.
TEST_F(EndToEndLostBookingAnswer, ALostTableBookingIsFoundAndTheMovedGuestMovesItsBooking)
{
    struct TMove { int Table; const char* Name; int AreaTab; };
    const TMove moves[] = {{11, "Tafel 1", 0}, {21, "Terras 1", 1}, {23, "Terras 3", 1}};
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        const int run = int(kE2eSizes.indexOf(size));
        const TMove& to = moves[run % 3];
        SCOPED_TRACE(to.Name);
        AtSize(size);
        const auto saves = LoseTheFirstAnswer("/SaveHorecaTable", TFakeAnswer::Text("<html><body>502 Bad Gateway</body></html>",
                                                                                      502, "text/html"));
        Click(w->btnRefresh);   // a new sale: no order loaded
        ASSERT_TRUE(Step("the order column is empty", [&] { return dmMain->TableOrderId() == 0 && Idle(); }));
        uCommon::CurrentHorecaTableOrderId = 0;
        QPointer<TfrmHorecaRetailReserveTable> booking = OpenTableBooking(13);
        ASSERT_TRUE(booking);
        ASSERT_EQ(booking->TileOf(13)->TotalTransactions, 0);
        Click(booking->TileOf(13)->btnTable);
        EXPECT_EQ(booking->lblStatus->text(), QStringLiteral("Er is 1 tafel nu geselecteerd: (Tafel 3). "));
        Click(booking->btnYes);
        ASSERT_EQ(booking->Page(), 1);
        QTest::keyClicks(booking->tbFirstName, QStringLiteral("Sanne"));
        QTest::keyClicks(booking->tbLastname, QStringLiteral("Terpstra %1").arg(run));
        Click(booking->btnYes);
        TSimpleTextDialog* told = nullptr;
        ASSERT_TRUE(Step("the cashier is told the booking is not known", [&] {
            return (told = ShownMessage()) != nullptr && told->MemoText->toPlainText().contains(QStringLiteral("niet bekend"));
        }));
        EXPECT_TRUE(told->MemoText->toPlainText().contains(QStringLiteral("Boek tafel")));
        EXPECT_FALSE(booking.isNull()) << "not shown as booked";
        EXPECT_EQ(uCommon::CurrentHorecaTableOrderId, 0);
        EXPECT_EQ(dmMain->TableOrderId(), 0);
        Shots(QStringLiteral("lost-table-booking"));
        Click(told->btnYes);

        const int lookUpsBefore = CountRequests("/GetHorecaTableTransactions");
        Click(booking->btnYes);
        ASSERT_TRUE(Step("the stored booking's order is opened", [&] {
            return booking.isNull() && uCommon::CurrentHorecaTableOrderId > 0
                   && dmMain->TableOrderId() == uCommon::CurrentHorecaTableOrderId && Idle();
        }));
        const int orderId = uCommon::CurrentHorecaTableOrderId;
        EXPECT_EQ(*saves, 1) << "the guest is stored once";
        EXPECT_EQ(CountRequests("/GetHorecaTableTransactions"), lookUpsBefore + 2) << "read before the save, looked up once";

        // The guest moves from Tafel 3 to the other table.
        booking = OpenTableBooking(13);
        ASSERT_TRUE(booking);
        TframeHorecaTableCell* from = booking->TileOf(13);
        ASSERT_TRUE(from->btnTable->isChecked()) << "the bill's table";
        ASSERT_TRUE(booking->BookingWasEdit());
        for (int i = 0; i < 10 && from->btnTable->isChecked(); ++i)
            Click(from->btnMinus);
        EXPECT_FALSE(from->btnTable->isChecked());
        if (to.AreaTab != 0)
            QTest::mouseClick(booking->TabControlArea, Qt::LeftButton, {}, booking->TabControlArea->tabRect(to.AreaTab).center());
        ASSERT_TRUE(booking->TileOf(to.Table)->isVisible());
        Click(booking->TileOf(to.Table)->btnTable);
        EXPECT_EQ(booking->lblStatus->text(), QStringLiteral("Er is 1 tafel nu geselecteerd: (%1). ").arg(to.Name));
        Shots(QStringLiteral("moved-table-booking"));
        Click(booking->btnYes);
        EXPECT_EQ(booking->btnYes->text(), QStringLiteral("Wijzigen"));
        Click(booking->btnYes);
        ASSERT_TRUE(Step("the moved booking is saved", [&] { return booking.isNull() && *saves == 2 && Idle(); }));
        const QJsonObject sent = LastBookingSent();
        EXPECT_GT(sent.value(QStringLiteral("Id")).toInt(), 0) << "the booking is edited, not made again";
        EXPECT_EQ(sent.value(QStringLiteral("TransactionId")).toInt(), orderId);
        EXPECT_EQ(sent.value(QStringLiteral("TableIds")).toArray(),
                  (QJsonArray{QJsonObject{{"TableId", to.Table}, {"SeatCount", 1}}}));

        booking = OpenTableBooking(to.Table);
        ASSERT_TRUE(booking);
        EXPECT_TRUE(booking->TileOf(to.Table)->btnTable->isChecked());
        EXPECT_FALSE(booking->TileOf(13)->btnTable->isChecked());
        EXPECT_EQ(booking->TileOf(13)->TotalTransactions, 0) << "Tafel 3 holds nothing of the bill";
        EXPECT_EQ(booking->TileOf(to.Table)->TotalTransactions, 1);
        Shots(QStringLiteral("moved-table-booking-after"));
        Click(booking->btnNo);
        ASSERT_TRUE(Step("the booking dialog closes", [&] { return booking.isNull() && Idle(); }));
    }
}

// At each size a new cash book is counted and saved; the demo stores it but the connection drops before
// the answer. The cashier leaves the dialog with "Annuleren" and is told the doubt is kept; the program
// starts again; a new book with the same counts is looked up first: the book the lost save made is found
// and named, nothing is stored twice. Then a book identical to that one, now listed, loses its save before
// the demo stores it: closed, opened again and saved, the listed book is passed by and the book is sent
// once more, stored once, and the cashier is told the first was not stored.
TEST_F(EndToEndLostBookingAnswer, ALostCashBookSaveOutlivesItsDialogAndARestartAndIsStoredOnce)
{
    dmMain->Doubts().Open(TDoubtBook::DefaultFileName());
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        const int run = int(kE2eSizes.indexOf(size)) + 1;
        AtSize(size);
        QPointer<TfrmCashBooks> books;
        ASSERT_TRUE(OpenCashBooks(books));
        const int listed = books->TableCashbooks->RecordCount();
        const auto newBook = [&](QPointer<TfrmCashBook>& book) {
            Click(books->btnAdd);
            ASSERT_TRUE(Step("a new cash book opens", [&] { return !(book = Open<TfrmCashBook>()).isNull() && !book->LoadDataBusy() && Idle(); }));
            QTest::mouseClick(book->EditBegin[0], Qt::LeftButton);
            QTest::keyClicks(book->EditBegin[0], QString::number(run + 1));
            Click(book->btnYes);
        };
        for (const bool stored : {true, false}) {
            SCOPED_TRACE(stored ? "the lost save stored" : "identical to a listed book, the lost save not stored");
            const auto saves = LoseTheNextAnswer("/SaveCashbook", TFakeAnswer::Dropped(), stored);
            QPointer<TfrmCashBook> book;
            newBook(book);
            ASSERT_TRUE(Told(QStringLiteral("Het antwoord op het bewaren is niet aangekomen")));
            Click(book->btnNo);
            ASSERT_TRUE(Step("the dialog closes", [&] { return book.isNull() && !books->LoadDataBusy() && Idle(); }));
            ASSERT_TRUE(Told(QStringLiteral("Het is nog niet bekend of het kasboek is bewaard"),
                             stored ? QStringLiteral("cash-book-doubt-kept") : QString()));
            Restart();
            QStringList told;
            const int listening = TMsg::Subscribe<TNotificationItem>([&told](const TNotificationItem& n) { told << n.msg; });
            newBook(book);
            if (stored) {
                ASSERT_TRUE(Step("the book the lost save made is found and named", [&] {
                    return ShownMessage() && ShownMessage()->MemoText->toPlainText().startsWith(QStringLiteral("Het kasboek was al bewaard: kasboek "))
                           && !book.isNull() && !book->LoadDataBusy() && Idle();
                }));
                EXPECT_TRUE(ShownMessage()->MemoText->toPlainText().contains(QStringLiteral("van Kassa Hal")));
                Shots(QStringLiteral("cash-book-found-after-restart"));
                ASSERT_TRUE(Told(QStringLiteral("Het kasboek was al bewaard")));
                EXPECT_EQ(*saves, 1) << "no second book";
                Click(book->btnNo);
            } else {
                ASSERT_TRUE(Step("sent once more and stored", [&] { return book.isNull() && *saves == 2 && !books->LoadDataBusy() && Idle(); }));
                // The cashier, told it may have been saved, is told the first book was not.
                const QString notStored = QStringLiteral("Het vorige verzoek is niet bewaard: het nieuwe kasboek van Kassa Hal, ");
                EXPECT_EQ(told.filter(notStored).size(), 1) << told.join(u'|').toStdString();
                ASSERT_TRUE(Told(notStored, QStringLiteral("cash-book-not-stored-named")));
            }
            TMsg::UnSubscribe<TNotificationItem>(listening);
            ASSERT_TRUE(Step("the list reloads", [&] { return book.isNull() && !books->LoadDataBusy() && Idle(); }));
            EXPECT_EQ(books->TableCashbooks->RecordCount(), listed + (stored ? 1 : 2)) << "each book stored once";
        }
        EXPECT_TRUE(dmMain->Doubts().Doubts().isEmpty());
        Click(books->btnYes);
        ASSERT_TRUE(Step("the list closes", [&] { return books.isNull() && Idle(); }));
    }
}

// At each size a stored cash book is opened from the list and a count changed; the demo stores the save but
// its answer is lost. "Annuleren" says the doubt is kept; the program starts again; the book opened again
// shows what the lost save stored, and its OK reads the book first: it holds what is saved, so nothing
// goes out again and the cashier is told.
TEST_F(EndToEndLostBookingAnswer, ALostOverwriteOfAStoredCashBookIsReadBackAndNotSentAgain)
{
    dmMain->Doubts().Open(TDoubtBook::DefaultFileName());
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        const int run = int(kE2eSizes.indexOf(size)) + 1;
        AtSize(size);
        QPointer<TfrmCashBooks> books;
        ASSERT_TRUE(OpenCashBooks(books, true));
        const auto openFirst = [&](QPointer<TfrmCashBook>& book) {
            QTest::mouseClick(books->GridCashBooks->viewport(), Qt::LeftButton, {},
                              books->GridCashBooks->visualRect(books->GridCashBooks->model()->index(0, 1)).center());
            Click(books->btnEdit);
            ASSERT_TRUE(Step("the stored cash book opens", [&] {
                return !(book = Open<TfrmCashBook>()).isNull() && !book->LoadDataBusy() && Idle();
            }));
        };
        const auto saves = LoseTheNextAnswer("/SaveCashbook", TFakeAnswer::Dropped(), true);
        QPointer<TfrmCashBook> book;
        openFirst(book);
        const int id = book->Id;
        book->EditEind[0]->setFocus();
        book->EditEind[0]->selectAll();
        QTest::keyClicks(book->EditEind[0], QString::number(run));
        Click(book->btnYes);
        ASSERT_TRUE(Told(QStringLiteral("Het antwoord op het bewaren is niet aangekomen")));
        Click(book->btnNo);
        ASSERT_TRUE(Step("the dialog closes", [&] { return book.isNull() && !books->LoadDataBusy() && Idle(); }));
        ASSERT_TRUE(Told(TfrmCashBook::DoubtKeptText(false), QStringLiteral("cash-book-overwrite-doubt-kept")));
        Restart();

        QStringList told;
        const int listening = TMsg::Subscribe<TNotificationItem>([&told](const TNotificationItem& n) { told << n.msg; });
        openFirst(book);
        ASSERT_EQ(book->Id, id);
        EXPECT_EQ(book->EditEind[0]->text(), QString::number(run)) << "the book as the lost save stored it";
        Click(book->btnYes);
        ASSERT_TRUE(Step("read back, found stored, and closed", [&] { return book.isNull() && !books->LoadDataBusy() && Idle(); }));
        TMsg::UnSubscribe<TNotificationItem>(listening);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("Het kasboek was al bewaard: kasboek %1 van ").arg(id))) << told[0].toStdString();
        EXPECT_TRUE(told[0].endsWith(QStringLiteral("Er is niets opnieuw verstuurd"))) << told[0].toStdString();
        // Said whole: in the strip where the list leaves the title bar room enough, else in a message.
        QTest::qWait(TfrmMain::MainTimings.NotifySlideMs + 200);
        EXPECT_EQ(Notice(), told[0].endsWith(u'.') ? told[0] : told[0] + u'.');
        Shots(QStringLiteral("cash-book-overwrite-found"));
        CloseNoticeMessages();
        EXPECT_EQ(*saves, 1) << "the overwrite went once";
        EXPECT_TRUE(dmMain->Doubts().Doubts().isEmpty());
        Click(books->btnYes);
        ASSERT_TRUE(Step("the list closes", [&] { return books.isNull() && Idle(); }));
    }
}

// At each size a table booking's answer is lost (the demo stored it). "Annuleren" says the doubt is kept;
// the program starts again; the same guest booked again from the start is looked up first and found: its
// order opens, nothing is booked twice. Then another lost booking, closed and opened again, is changed
// (another table, another guest): the booking found is named with its order, and "Wijzigen" sends the
// change as an edit of it.
TEST_F(EndToEndLostBookingAnswer, ALostTableBookingOutlivesItsDialogAndARestartAndAChangeIsSentAsAnEdit)
{
    dmMain->Doubts().Open(TDoubtBook::DefaultFileName());
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        const int run = int(kE2eSizes.indexOf(size));
        AtSize(size);
        const auto book = [&](int table, const QString& lastName) {
            Click(w->btnRefresh);   // a new sale: no order loaded
            EXPECT_TRUE(Step("the order column is empty", [&] { return dmMain->TableOrderId() == 0 && Idle(); }));
            uCommon::CurrentHorecaTableOrderId = 0;
            QPointer<TfrmHorecaRetailReserveTable> d = OpenTableBooking(table);
            if (!d)
                return d;
            Click(d->TileOf(table)->btnTable);
            if (d->PopupChooseGuest->isVisible())
                Click(d->btnNewGuest);   // the table holds a booking now: a new guest beside it
            Click(d->btnYes);
            QTest::keyClicks(d->tbFirstName, QStringLiteral("Sanne"));
            QTest::keyClicks(d->tbLastname, lastName);
            Click(d->btnYes);
            if (TSimpleTextDialog* asked = ShownMessage(); asked && asked->MemoText->toPlainText().startsWith(QStringLiteral("Er bestaat")))
                Click(asked->btnYes);   // an extra bill at that table: yes
            return d;
        };
        for (const bool changed : {false, true}) {
            SCOPED_TRACE(changed ? "another table and guest" : "the same guest");
            const QString guest = QStringLiteral("Kramer %1%2").arg(run).arg(changed ? "b" : "a");
            const auto saves = LoseTheNextAnswer("/SaveHorecaTable", TFakeAnswer::Text("<html>504 Gateway Timeout</html>", 504, "text/html"), true);
            QPointer<TfrmHorecaRetailReserveTable> d = book(12, guest);
            ASSERT_TRUE(d);
            ASSERT_TRUE(Told(QStringLiteral("Het is niet bekend of de tafel boeking is vastgelegd")));
            Click(d->btnNo);
            ASSERT_TRUE(Step("the dialog closes", [&] { return d.isNull() && Idle(); }));
            ASSERT_TRUE(Told(QStringLiteral("Het is nog niet bekend of de tafel boeking is vastgelegd"),
                             changed ? QString() : QStringLiteral("table-booking-doubt-kept")));
            if (!changed)
                Restart();
            d = book(changed ? 13 : 12, changed ? QStringLiteral("Visser %1").arg(run) : guest);
            ASSERT_TRUE(d);
            if (!changed) {
                ASSERT_TRUE(Step("the stored booking's order is opened", [&] {
                    return d.isNull() && uCommon::CurrentHorecaTableOrderId > 0
                           && dmMain->TableOrderId() == uCommon::CurrentHorecaTableOrderId && Idle();
                }));
                EXPECT_EQ(*saves, 1) << "booked once";
                continue;
            }
            TSimpleTextDialog* asked = nullptr;
            ASSERT_TRUE(Step("the found booking is named", [&] {
                return (asked = ShownMessage()) != nullptr
                       && asked->MemoText->toPlainText().startsWith(QStringLiteral("De vorige boeking is al vastgelegd")) && Idle();
            }));
            const QString text = asked->MemoText->toPlainText();
            EXPECT_TRUE(text.contains(QStringLiteral("Sanne %1, transactie ").arg(guest))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral(" op Tafel 2."))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Sanne Visser %1 op Tafel 3").arg(run))) << text.toStdString();
            EXPECT_EQ(*saves, 1) << "nothing goes out before the cashier chooses";
            Shots(QStringLiteral("changed-booking-asked"));
            Click(asked->btnYes);
            ASSERT_TRUE(Step("the change is saved", [&] { return d.isNull() && *saves == 2 && Idle(); }));
            const QJsonObject sent = LastBookingSent();
            EXPECT_GT(sent.value(QStringLiteral("Id")).toInt(), 0) << "an edit of the booking found";
            EXPECT_GT(sent.value(QStringLiteral("TransactionId")).toInt(), 0);
            EXPECT_EQ(sent.value(QStringLiteral("LastName")).toString(), QStringLiteral("Visser %1").arg(run));
            EXPECT_EQ(sent.value(QStringLiteral("TableIds")).toArray(),
                      (QJsonArray{QJsonObject{{"TableId", 13}, {"SeatCount", 1}}}));
        }
        EXPECT_TRUE(dmMain->Doubts().Doubts().isEmpty());
    }
}
