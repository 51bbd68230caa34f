// The cash-book editor against a fake back end over HTTPS: what a new and a stored cash book ask
// for, the counts and their totals, the payment-type grid, saving and printing.
#include "core/DoubtBook.h"
#include "core/GuardedRequest.h"
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "tests/fakes/UnclearAnswers.h"
#include "tests/orders/CashBookFixture.h"
#include "ui/MemTableModel.h"
#include "ui/Styles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimeEdit>
#include <QUrl>

#include <atomic>
#include <memory>

namespace {

// Drives the cash-book editor against a fake back end and checks what it asks for, computes, sends
// and prints, judged by the requests the back end records and the state of the editor's widgets.
// The helpers at the top type into count boxes and the payment grid key by key, so each keystroke
// runs the editor's own recalculation. Index maps a denomination suffix to its position in the
// per-denomination widget arrays. Most tests set the clock and the roles before OpenEditor (id −1
// for a new book, 5 for a stored one) and then wait with qWaitFor, because answers and messages
// arrive asynchronously. A large group covers saves whose answer is lost or unclear, where the
// editor must read the books again before anything goes out a second time.
QString Money(qint64 cents)
{
    // Expected texts go through the same grid money formatter the editor uses, so comparisons
    // match the label text exactly, separators included; Money(9985) is what 99,85 looks like on
    // screen.
    return TGridFormat::MoneyText(Currency::FromCents(cents));
}

// With TClockOverride set to this moment, a new book's period runs from 03:00 that day to 03:00
// the next day, which is why requests below carry T03:00:00.000Z bounds and the print label ends
// in 10:00:00.
const QDateTime kWednesday(QDate(2026, 12, 9), QTime(10, 0));

// A stored cash book: Kassa Hal, Jan Bakker, PIN counted 30,00.
const char* kStoredBook = R"({"cashBook":{"id":5,"datumVan":"2026-12-07T03:00:00","datumTot":"2026-12-08T03:00:00",
    "tilloraName":"Kassa Hal","aantalBegin50":2,"aantalEind50":3,"kasBegin":100.0,"kasEind":150.0,"kasBedrag":100.0,
    "closedForEdit":true,"notities":"Geteld"},
    "bedrijfsleider":{"id":9,"name":"Jan Bakker"},"tillora":{"id":1,"name":"Kassa Hal"},
    "cashBookOrderPaymentTypes":[{"paymentTypeId":1,"amount":50.0,"theoreticalAmount":50.0},
                                 {"paymentTypeId":2,"amount":30.0,"theoreticalAmount":50.0}]})";

// Select-all and Backspace clear the box first, so it ends up holding exactly text rather than
// text added to an earlier count. Typing key by key passes through the box's input rules and
// change signals, so the totals recalculate as they would for a cashier.
void TypeCount(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The amount editor only appears for a row that accepts typing. The ASSERT ends only this helper
// when the editor stays hidden. Return commits the value to the grid, so derived cells such as
// "Verschil" are updated before the caller checks them.
void TypeAmount(TfrmCashBook* editor, int gridRow, const QString& text)
{
    editor->EditAmountOfRow(gridRow);
    ASSERT_TRUE(editor->AmountEditor()->isVisible());
    editor->AmountEditor()->selectAll();
    QTest::keyClick(editor->AmountEditor(), Qt::Key_Backspace);
    QTest::keyClicks(editor->AmountEditor(), text);
    QTest::keyClick(editor->AmountEditor(), Qt::Key_Return);
}

// Returns the position of the denomination whose FieldSuffix equals suffix, or −1 when none does.
// That position indexes EditBegin, EditEind and LabelTotalBegin, so Index("20") picks the boxes of
// the "20" denomination.
int Index(const char* suffix)
{
    const auto& list = TfrmCashBook::Denominations();
    for (int i = 0; i < list.size(); ++i)
        if (QByteArray(list[i].FieldSuffix) == suffix)
            return i;
    return -1;
}

} // namespace

using CashBookEditor = TCashBookFixture;

TEST_F(CashBookEditor, NewBookAsksTheRevenueOfThePlayDayAtTheLoggedInTill)
{
    // The fixed clock decides the default period; without it, fromDateTime and toDateTime would
    // follow the real day.
    TClockOverride clock(kWednesday);
    TfrmCashBook* editor = OpenEditor(-1);
    ASSERT_FALSE(editor->LoadFailed());
    // A new book (id −1) reads only the revenue of its period; no stored book is fetched, as the
    // GetCashbook check below confirms.
    const auto asked = RequestsTo("/OrderedPaymentTypes");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Header("fromDateTime"), "2026-12-09T03:00:00.000Z");
    EXPECT_EQ(asked[0].Header("toDateTime"), "2026-12-10T03:00:00.000Z");
    // "2" is the logged-in till, Kassa Foyer; the session's till table keeps pointing at id 2 in
    // the next test, while Kassa Hal is id 1.
    EXPECT_EQ(asked[0].Header("tilloraIdPayments"), "2");
    EXPECT_TRUE(RequestsTo("/GetCashbook").empty());
    EXPECT_EQ(editor->DateFrom->date(), QDate(2026, 12, 9));
    EXPECT_EQ(editor->TimeFrom->time(), QTime(3, 0));
    EXPECT_EQ(editor->DateTo->date(), QDate(2026, 12, 10));
    EXPECT_TRUE(editor->DateFrom->isEnabled());
    EXPECT_EQ(editor->_cmbTilloras->currentText(), "Kassa Foyer");
    EXPECT_EQ(editor->_cmbAccounts->currentText(), "Petra de Vries");
    // Without the roles: no saving, no other till.
    EXPECT_FALSE(editor->btnYes->isEnabled());
    EXPECT_TRUE(editor->btnNo->isEnabled());
    EXPECT_FALSE(editor->_cmbTilloras->isEnabled());
    EXPECT_FALSE(editor->_cmbAccounts->isEnabled());
    EXPECT_FALSE(editor->LayoutKasverschileEind->isVisibleTo(editor));
    EXPECT_FALSE(editor->LayoutTheoOmzet->isVisibleTo(editor));
    // "Omzet ZK" and "Verschil" stay visible to everyone.
    EXPECT_EQ(PaymentCell(editor, 2, "Omzet ZK"), Money(5000));
}

TEST_F(CashBookEditor, RolesOpenSavingOtherTillsAndTheTurnover)
{
    // Granting these roles before OpenEditor is what enables OK, both combo boxes and the two
    // turnover layouts checked next.
    roles = {TRolls::KasOpmaakSluiten, TRolls::KasOpmaakVoorAndereKassaMaken, TRolls::KasOpmaakShowOmzet};
    TfrmCashBook* editor = OpenEditor(-1);
    EXPECT_TRUE(editor->btnYes->isEnabled());
    EXPECT_TRUE(editor->_cmbTilloras->isEnabled());
    EXPECT_TRUE(editor->_cmbAccounts->isEnabled());
    EXPECT_TRUE(editor->LayoutKasverschileEind->isVisibleTo(editor));
    EXPECT_TRUE(editor->LayoutTheoOmzet->isVisibleTo(editor));

    // Another till and employee: that till's revenue is asked at once, and the session's till stays.
    ASSERT_TRUE(ChooseTill(editor, "Kassa Hal"));
    ASSERT_EQ(RequestsTo("/OrderedPaymentTypes").size(), 2u);
    EXPECT_EQ(RequestsTo("/OrderedPaymentTypes")[1].Header("tilloraIdPayments"), "1");
    EXPECT_EQ(editor->_cmbTilloras->currentText(), "Kassa Hal");
    // Only the editor's own choice changes; the data module's till table stays on the session's
    // till, id 2.
    EXPECT_EQ(dm->TableTilloras->Current().AsInteger("id"), 2);
    editor->_cmbAccounts->setCurrentIndex(editor->_cmbAccounts->findText("Jan Bakker"));
    // Picking an employee in the combo box moves the editor's own accounts table to that row.
    EXPECT_EQ(editor->TableAccounts->Current().AsString("name"), "Jan Bakker");
}

// A new book's booked revenue follows the till chosen: choosing another till reads that till's revenue
// at once, and what the cashier counted stays. While the chosen till's revenue has not been read, OK
// sends nothing, says so and reads it: a book never goes out with another till's revenue under its name.
TEST_F(CashBookEditor, ANewBookReadsTheRevenueOfTheTillChosen)
{
    TClockOverride clock(kWednesday);
    roles = {TRolls::KasOpmaakSluiten, TRolls::KasOpmaakVoorAndereKassaMaken, TRolls::KasOpmaakShowOmzet};
    // PIN booked 50,00 at the foyer and 80,00 in the hall; the hall's first answer is a gateway's page.
    auto hallFails = std::make_shared<std::atomic<bool>>(true);
    backend.On("GET", "/OrderedPaymentTypes", [hallFails](const TFakeRequest& r) {
        const bool hall = r.Header("tilloraIdPayments") == "1";
        if (hall && hallFails->exchange(false))
            return TFakeAnswer::Text("<html>502</html>", 502, "text/html");
        // The foyer books PIN at 50,00 and the hall at 80,00, so the grid shows which till's
        // revenue is loaded.
        return TFakeAnswer::Json(std::string(R"({"orderPayments":[{"paymentTypeId":2,"amount":)") + (hall ? "80.0" : "50.0")
                                 + "}]}");
    });
    backend.On("POST", "/SaveCashbook", TFakeAnswer::Json(R"({"notification":4,"message":"","id":78})"));
    QPointer<TfrmCashBook> editor = OpenEditor(-1);
    // 30,00 is counted for PIN; this count must survive the change of till.
    TypeAmount(editor, GridRowOf(editor, 2), "30");
    ASSERT_EQ(PaymentCell(editor, 2, "Omzet ZK"), Money(5000));

    editor->_cmbTilloras->setCurrentIndex(editor->_cmbTilloras->findText("Kassa Hal"));
    // Waits for Hall's first request, which comes back as the gateway page and leaves Hall's
    // revenue unread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RequestsTo("/OrderedPaymentTypes").size() == 2; }, 15000));
    EXPECT_EQ(RequestsTo("/OrderedPaymentTypes")[1].Header("tilloraIdPayments"), "1");
    QTest::qWait(200);   // the gateway's page has come back: the foyer's revenue still shows
    // OK must now refuse to send, because the book would carry Hall's id with Foyer's revenue.
    QTest::mouseClick(editor->btnYes, Qt::LeftButton);
    TSimpleTextDialog* message = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (message = MessageOver(editor)) != nullptr; }, 15000));
    EXPECT_EQ(message->MemoText->toPlainText(), "De omzet van de gekozen kassa is nog niet gelezen: er is niets verstuurd. "
                                                "De omzet wordt nu gelezen; controleer de cijfers en druk dan opnieuw op OK.");
    // Nothing was posted; instead, OK started reading Hall's revenue again, which is the third
    // OrderedPaymentTypes request counted below.
    EXPECT_TRUE(RequestsTo("/SaveCashbook").empty());
    message->close();

    // Hall's second read succeeds, so "Omzet ZK" becomes 80,00 while the counted amount stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return PaymentCell(editor, 2, "Omzet ZK") == Money(8000); }, 15000));
    EXPECT_EQ(RequestsTo("/OrderedPaymentTypes").size(), 3u);
    EXPECT_EQ(PaymentCell(editor, 2, "Omzet KAS"), Money(3000)) << "what was counted stays";
    // 30,00 counted − 80,00 booked = −50,00.
    EXPECT_EQ(PaymentCell(editor, 2, "Verschil"), Money(-5000));
    // The book's theoretischeOmzet follows the newly read booked total of 80,00.
    EXPECT_EQ(editor->TableCashbook->Current().AsCurrency("theoretischeOmzet"), Currency::FromCents(8000));
    QTest::mouseClick(editor->btnYes, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !RequestsTo("/SaveCashbook").empty(); }, 15000));
    const TFakeRequest save = RequestsTo("/SaveCashbook")[0];
    // The save carries Hall's id 1, and its PIN row pairs the 30 counted with the 80 booked at
    // Hall.
    EXPECT_EQ(save.Header("tilloraId"), "1");
    // The body is "payments=" followed by the percent-encoded JSON array; removing the prefix and
    // decoding leaves the array text.
    const QString payments = QUrl::fromPercentEncoding(QByteArray::fromStdString(save.Body).replace("payments=", ""));
    EXPECT_TRUE(payments.contains(R"({"PaymentTypeId":2,"Amount":30,"TheoreticalAmount":80})")) << payments.toStdString();
}

TEST_F(CashBookEditor, ARefreshOfANewBookKeepsWhatWasCounted)
{
    TfrmCashBook* editor = OpenEditor(-1);
    // 4 × 20,00 gives 80,00 begin; 7,50 is typed for payment type 12 with a decimal comma.
    TypeCount(editor->EditBegin[Index("20")], "4");
    TypeAmount(editor, GridRowOf(editor, 12), "7,5");
    // Refresh reads the revenue again, giving a second OrderedPaymentTypes request. It must not
    // reset the counts or add a second book record.
    QTest::mouseClick(editor->btnRefresh, Qt::LeftButton);
    // Waiting until LoadDataBusy is false makes sure the refresh has finished applying its answer
    // before the checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RequestsTo("/OrderedPaymentTypes").size() == 2 && !editor->LoadDataBusy(); }, 15000));
    EXPECT_EQ(editor->EditBegin[Index("20")]->text(), "4");
    EXPECT_EQ(editor->lblKasBegin->text(), Money(8000));
    // A single record shows the refresh reused the new book's record instead of appending another.
    EXPECT_EQ(editor->TableCashbook->RecordCount(), 1);
}

TEST_F(CashBookEditor, CountsGiveTheTotalsTheCashRowAndTheDifferences)
{
    TfrmCashBook* editor = OpenEditor(-1);
    // PIN booked 50,00 and nothing counted yet: the end difference is negative, in the error colour.
    EXPECT_EQ(PaymentCell(editor, 2, "Verschil"), Money(-5000));
    EXPECT_EQ(editor->TableCashbook->Current().AsCurrency("kasVerschilEind"), Currency::FromCents(-5000));
    // The error colour is applied through the label's style sheet; QColor::name() gives the
    // #rrggbb text searched for.
    EXPECT_TRUE(editor->lblKasverschilEind->styleSheet().contains(QColor::fromRgba(Helpers::GetFontColorError()).name()));

    TypeCount(editor->EditBegin[Index("50")], "2");
    TypeCount(editor->EditBegin[Index("005")], "3");
    // 2 × 50,00 = 100,00 and 3 × 0,05 = 0,15, so lblKasBegin, the sum of every begin row, is
    // 100,15.
    EXPECT_EQ(editor->LabelTotalBegin[Index("50")]->text(), Money(10000));
    EXPECT_EQ(editor->LabelTotalBegin[Index("005")]->text(), Money(15));
    EXPECT_EQ(editor->lblKasBegin->text(), Money(10015));

    TypeCount(editor->EditEind[Index("200")], "1");
    // With one 200,00 at the end, the counted cash is end minus begin: 200,00 − 100,15 = 99,85.
    // That value appears in the label, in kasVerschilSaldo and in the cash row (type 1).
    EXPECT_EQ(editor->lblKasEind->text(), Money(20000));
    EXPECT_EQ(editor->lblCalcKasOmzet->text(), Money(9985));
    EXPECT_EQ(editor->TableCashbook->Current().AsCurrency("kasVerschilSaldo"), Currency::FromCents(9985));
    EXPECT_EQ(PaymentCell(editor, 1, "Omzet KAS"), Money(9985));

    // Typing 100 as kasBedrag and moving focus away gives a begin difference of 100,15 − 100,00 =
    // 0,15.
    editor->EditKasBedrag->setFocus();
    QTest::keyClicks(editor->EditKasBedrag, "100");
    editor->MemoNotities->setFocus();
    EXPECT_EQ(editor->lblKasverschilBegin->text(), Money(15));

    // Nothing booked on the voucher: no "Omzet ZK", and its difference is what was counted; a typed
    // "." is the decimal comma.
    EXPECT_EQ(PaymentCell(editor, 12, "Omzet ZK"), "");
    // "12.5" is read as 12,50. With nothing booked on type 12, its difference equals what was
    // counted.
    TypeAmount(editor, GridRowOf(editor, 12), "12.5");
    EXPECT_EQ(PaymentCell(editor, 12, "Omzet KAS"), Money(1250));
    EXPECT_EQ(PaymentCell(editor, 12, "Verschil"), Money(1250));

    // 60,00 counted for PIN against 50,00 booked gives +10,00.
    TypeAmount(editor, GridRowOf(editor, 2), "60");
    // The end difference sums each row's difference: cash 99,85 + PIN 10,00 + type 12 12,50 =
    // 122,35, which is now positive.
    EXPECT_EQ(editor->TableCashbook->Current().AsCurrency("kasVerschilEind"), Currency::FromCents(9985 + 1000 + 1250));
    // Once the end difference is positive, the label's style sheet is cleared, which drops the
    // error colour.
    EXPECT_TRUE(editor->lblKasverschilEind->styleSheet().isEmpty());
    // kasOmzet sums the counted amounts, 99,85 + 60,00 + 12,50, while the theoretical turnover
    // stays at the 50,00 booked.
    EXPECT_EQ(editor->TableCashbook->Current().AsCurrency("kasOmzet"), Currency::FromCents(9985 + 6000 + 1250));
    EXPECT_EQ(editor->TableCashbook->Current().AsCurrency("theoretischeOmzet"), Currency::FromCents(5000));
}

TEST_F(CashBookEditor, CountBoxesTakeThreeDigitsAndEnterMovesOn)
{
    TfrmCashBook* editor = OpenEditor(-1);
    QLineEdit* box = editor->EditBegin[Index("20")];
    box->setFocus();
    // The letter is refused and input stops at three digits, so "12a345" leaves "123"; 123 × 20,00
    // = 2460,00.
    QTest::keyClicks(box, "12a345");
    EXPECT_EQ(box->text(), "123");
    EXPECT_EQ(editor->lblKasBegin->text(), Money(246000));
    // Return moves focus to the next denomination's begin box ("10"), and Up moves it back.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(editor->EditBegin[Index("10")]->hasFocus());
    QTest::keyClick(editor->EditBegin[Index("10")], Qt::Key_Up);
    EXPECT_TRUE(box->hasFocus());
    // Emptied, the count counts as 0 and is stored empty.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(editor->lblKasBegin->text(), Money(0));
    EXPECT_TRUE(editor->TableCashbook->Current().IsNull("aantalBegin20"));
}

TEST_F(CashBookEditor, TheCashRowIsNotTypedIn)
{
    TfrmCashBook* editor = OpenEditor(-1);
    // Payment type 1 is the cash row, derived from the counts, so asking to edit it shows no
    // editor.
    editor->EditAmountOfRow(GridRowOf(editor, 1));
    EXPECT_FALSE(editor->AmountEditor()->isVisible());
}

TEST_F(CashBookEditor, AllPaymentTypesAddOtherTillsAndHiddenTypesButNeverThePseudoTypes)
{
    TfrmCashBook* editor = OpenEditor(-1);
    // For the session's till, only types 1, 2 and 12 are listed.
    EXPECT_EQ(PaymentTypeIds(editor), (QList<int>{1, 2, 12}));
    // 40,00 is counted for PIN before switching to all payment types.
    TypeAmount(editor, GridRowOf(editor, 2), "40");

    // "All payment types" adds types 4 and 15 from the back end; the test waits for 15 because the
    // list arrives asynchronously.
    QTest::mouseClick(editor->btnPaymentTypesAllTillora, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PaymentTypeIds(editor).contains(15); }, 15000));
    EXPECT_EQ(PaymentTypeIds(editor), (QList<int>{1, 2, 4, 12, 15}));
    // A new cash book's counted revenue is rebuilt empty.
    EXPECT_EQ(PaymentCell(editor, 2, "Omzet KAS"), "");
    // Another till's type in grey, except its amount column.
    const int row = GridRowOf(editor, 15);
    // Model rows are one lower than the grid row GridRowOf returns, and the name is the first
    // column after the fixed ones; the amount column is two further on.
    const QModelIndex name = editor->gridPaymentTypes->Model()->index(row - 1, editor->gridPaymentTypes->FixedColumns());
    EXPECT_EQ(name.data(Qt::ForegroundRole).value<QColor>(), QColor::fromRgba(Helpers::GetFontColorPastShows()));
    const QModelIndex amount = editor->gridPaymentTypes->Model()->index(row - 1, editor->gridPaymentTypes->FixedColumns() + 2);
    EXPECT_EQ(amount.data(Qt::BackgroundRole).value<QBrush>().color(), QColor::fromRgba(Helpers::GetBackColorGridSpecial()));
    // The session's own payment types are left filtered.
    EXPECT_TRUE(dm->TablePaymentTypes->Filtered());
    EXPECT_EQ(dm->TablePaymentTypes->RecordCount(), 3);

    QTest::mouseClick(editor->btnPaymentTypesThisTillora, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PaymentTypeIds(editor).contains(15); }, 15000));
    EXPECT_EQ(PaymentTypeIds(editor), (QList<int>{1, 2, 12}));
    // After switching back, the owner's and the editor's busy masks must not both be left showing.
    EXPECT_FALSE(owner->Mask->isVisible() && editor->Mask->isVisible());
}

TEST_F(CashBookEditor, StoredBookIsLoadedWithItsPeriodTillEmployeeAndAmounts)
{
    // The stored book is opened by id 5 and fetched with an id header of "5"; only the saving role
    // is granted.
    roles = {TRolls::KasOpmaakSluiten};
    backend.On("GET", "/GetCashbook", TFakeAnswer::Json(kStoredBook));
    TfrmCashBook* editor = OpenEditor(5);
    ASSERT_FALSE(editor->LoadFailed());
    const auto asked = RequestsTo("/GetCashbook");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Header("id"), "5");
    // A stored book's period is fixed, so its date and time edits are disabled.
    EXPECT_FALSE(editor->DateFrom->isEnabled());
    EXPECT_FALSE(editor->TimeTo->isEnabled());
    EXPECT_EQ(editor->DateFrom->date(), QDate(2026, 12, 7));
    EXPECT_EQ(editor->DateTo->date(), QDate(2026, 12, 8));
    EXPECT_EQ(editor->_cmbAccounts->currentText(), "Jan Bakker");
    EXPECT_EQ(editor->_cmbTilloras->currentText(), "Kassa Hal");
    // A stored book's revenue is read for its own period and till (Hall, id 1), not the session's.
    const auto payments = RequestsTo("/OrderedPaymentTypes");
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].Header("fromDateTime"), "2026-12-07T03:00:00.000Z");
    EXPECT_EQ(payments[0].Header("tilloraIdPayments"), "1");
    EXPECT_EQ(editor->EditBegin[Index("50")]->text(), "2");
    EXPECT_EQ(editor->EditEind[Index("50")]->text(), "3");
    EXPECT_TRUE(editor->cbAfgedragen->isChecked());
    EXPECT_EQ(editor->MemoNotities->toPlainText(), "Geteld");
    // The stored PIN amount is 30,00; the cash row is 150,00 end − 100,00 begin = 50,00.
    EXPECT_EQ(PaymentCell(editor, 2, "Omzet KAS"), Money(3000));
    EXPECT_EQ(PaymentCell(editor, 1, "Omzet KAS"), Money(5000));

    // "Alle betaalwijzen" gives a stored book its stored amounts again.
    QTest::mouseClick(editor->btnPaymentTypesAllTillora, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PaymentTypeIds(editor).contains(15); }, 15000));
    EXPECT_EQ(PaymentCell(editor, 2, "Omzet KAS"), Money(3000));
}

TEST_F(CashBookEditor, AFailedLoadEndsTheLoadWithCancelOnly)
{
    roles = {TRolls::KasOpmaakSluiten};
    struct Case { const char* name; const char* path; };
    // Each case makes one of the three reads a stored book needs fail with a 500 notification; any
    // one of them must end the load.
    const Case cases[] = {{"cash book", "/GetCashbook"}, {"accounts", "/GetAccounts"}, {"revenue", "/OrderedPaymentTypes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUpRoutes restores the default routes, so the previous case's failing route does not
        // carry over.
        SetUpRoutes();
        backend.On("GET", "/GetCashbook", TFakeAnswer::Json(kStoredBook));
        backend.On("GET", c.path, TFakeAnswer::Json(R"({"notification":2,"message":"Database niet bereikbaar."})", 500));
        TfrmCashBook* editor = OpenEditor(5);
        EXPECT_TRUE(editor->LoadFailed());
        EXPECT_FALSE(editor->btnYes->isEnabled());
        EXPECT_TRUE(editor->btnNo->isEnabled());
        EXPECT_FALSE(editor->BusyMaskVisible());
        QTest::mouseClick(editor->btnNo, Qt::LeftButton);
        // After Cancel the editor leaves the owner's children, which may only happen once the
        // event loop runs; hence the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return owner->findChildren<TfrmCashBook*>().isEmpty(); }, 5000));
    }
}

TEST_F(CashBookEditor, SavingSendsTheBookAsTheBackEndReadsIt)
{
    TClockOverride clock(kWednesday);
    roles = {TRolls::KasOpmaakSluiten};
    backend.On("POST", "/SaveCashbook", TFakeAnswer::Json(R"({"notification":4,"message":""})"));
    TfrmCashBook* editor = OpenEditor(-1);
    // 100 + 20 + 2 + 1 + 0,50 = 123,50
    for (const char* suffix : {"100", "20", "2", "1", "050"})
        TypeCount(editor->EditBegin[Index(suffix)], "1");
    TypeCount(editor->EditEind[Index("200")], "1");
    TypeAmount(editor, GridRowOf(editor, 2), "50");
    // Checking cbAfgedragen on a new book makes "closed" go out as True.
    QTest::mouseClick(editor->cbAfgedragen, Qt::LeftButton);
    editor->MemoNotities->setFocus();
    QTest::keyClicks(editor->MemoNotities, "Kas klopt & geteld");
    // The QPointer turns null if the editor is deleted once a successful save closes it, so the
    // final wait accepts either outcome.
    QPointer<TfrmCashBook> alive(editor);
    QTest::mouseClick(editor->btnYes, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !RequestsTo("/SaveCashbook").empty(); }, 15000));
    const TFakeRequest save = RequestsTo("/SaveCashbook")[0];
    EXPECT_EQ(save.Method, "POST");
    // A new book goes out as id −1, with employee 8 and the session's till 2.
    EXPECT_EQ(save.Header("id"), "-1");
    EXPECT_EQ(save.Header("accountId"), "8");
    EXPECT_EQ(save.Header("tilloraId"), "2");
    EXPECT_EQ(save.Header("datumVan"), "2026-12-09T03:00:00.000Z");
    EXPECT_EQ(save.Header("datumTot"), "2026-12-10T03:00:00.000Z");
    // Amounts are sent with a dot and two decimals. kasVerschilSaldo is 200,00 − 123,50 = 76,50,
    // and an untouched kasBedrag is 0.00.
    EXPECT_EQ(save.Header("kasBegin"), "123.50");
    EXPECT_EQ(save.Header("kasEind"), "200.00");
    EXPECT_EQ(save.Header("kasVerschilSaldo"), "76.50");
    EXPECT_EQ(save.Header("kasBedrag"), "0.00");
    EXPECT_EQ(save.Header("AantalBegin100"), "1");
    // Every denomination's count header is sent, an untyped one as an empty value;
    // "AantalBegin002" is not one of those headers and is absent.
    EXPECT_TRUE(save.HasHeader("AantalBegin200"));
    EXPECT_EQ(save.Header("AantalBegin200"), "");
    EXPECT_FALSE(save.HasHeader("AantalBegin002"));
    EXPECT_EQ(save.Header("closed"), "True");
    // The notes are percent-encoded, with a space as %20 and & as %26.
    EXPECT_EQ(save.Header("notities"), "Kas%20klopt%20%26%20geteld");
    EXPECT_TRUE(save.HasHeader("cashBookOrderPaymentTypes"));
    // The header is present but empty; the payment rows travel in the body.
    EXPECT_EQ(save.Header("cashBookOrderPaymentTypes"), "");
    const QString payments = QUrl::fromPercentEncoding(QByteArray::fromStdString(save.Body).replace("payments=", ""));
    // The rows follow grid order: the cash row at 76,50 with nothing booked, PIN at 50 against 50
    // booked, and type 12 all zero.
    EXPECT_EQ(payments, R"([{"PaymentTypeId":1,"Amount":76.5,"TheoreticalAmount":0},)"
                        R"({"PaymentTypeId":2,"Amount":50,"TheoreticalAmount":50},)"
                        R"({"PaymentTypeId":12,"Amount":0,"TheoreticalAmount":0}])");
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull() || !alive->isVisible(); }, 5000));
}

TEST_F(CashBookEditor, ARefusedSaveIsToldAndKeepsTheInput)
{
    roles = {TRolls::KasOpmaakSluiten};
    // A 400 with notification 2 is a refusal; its message is shown after the "Bewaren niet
    // gelukt:" prefix.
    backend.On("POST", "/SaveCashbook",
               TFakeAnswer::Json(R"({"notification":2,"message":"Er is al een kasboek voor deze periode."})", 400));
    TfrmCashBook* editor = OpenEditor(-1);
    TypeCount(editor->EditBegin[Index("10")], "7");
    QTest::mouseClick(editor->btnYes, Qt::LeftButton);
    TSimpleTextDialog* message = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (message = MessageOver(editor)) != nullptr; }, 15000));
    EXPECT_EQ(message->MemoText->toPlainText(), "Bewaren niet gelukt: Er is al een kasboek voor deze periode.");
    // The editor stays open with its count and total (7 × 10,00 = 70,00), and the busy mask is
    // gone.
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->EditBegin[Index("10")]->text(), "7");
    EXPECT_EQ(editor->lblKasBegin->text(), Money(7000));
    EXPECT_FALSE(editor->BusyMaskVisible());
}

// After a lost answer the books are read before anything goes again, for what that save sent: its till,
// its period and its counts, whatever the screen says by then (the period's start corrected, another
// till chosen, a count changed). A book listed before the save went out is never that book, however
// alike (book 499 of the same till, period and counts). Found and nothing changed since, nothing goes out
// and the stored book is shown; found and changed since, the change goes out as an edit of the book
// found, which is named. Not found, the book goes out once more as new with the cashier's entry.
TEST_F(CashBookEditor, ALostSaveIsLookedUpByWhatItSentNeverTakingABookListedBeforeIt)
{
    TClockOverride clock(kWednesday);
    roles = {TRolls::KasOpmaakSluiten, TRolls::KasOpmaakVoorAndereKassaMaken};
    // The kind of edit made between the lost save and the next OK.
    enum TChange { Nothing, Period, Till, Count };
    // Builds the JSON of one listed book for the play day from 03:00 to 03:00, with kasBegin
    // 70,00, the same as the 7 tens counted in each case.
    const auto book = [](int id, const char* till) {
        return QStringLiteral(R"({"id":%1,"tilloraName":"%2","datumVan":"2026-12-09T03:00:00.000Z",)"
                              R"("datumTot":"2026-12-10T03:00:00.000Z","kasBegin":70.0,"kasEind":0.0})")
            .arg(id)
            .arg(QString::fromUtf8(till));
    };
    // Wraps the books in the cashBooks list that the GetCashbooks route answers with.
    const auto list = [](const QStringList& books) { return QStringLiteral(R"({"cashBooks":[%1]})").arg(books.join(u',')); };
    struct TCase
    {
        const char* Name;
        TChange Change;
        QStringList Before;   // listed when the save goes out
        QStringList After;    // listed when it is looked up
        const char* SentAgain;   // the id of the second save; none: nothing goes again
    };
    // foyer499 matches the save in till, period and counts but is listed before the save went out,
    // so it must not be taken for it; hal41 belongs to another till.
    const QString foyer77 = book(77, "Kassa Foyer"), hal41 = book(41, "Kassa Hal"), foyer499 = book(499, "Kassa Foyer");
    // SentAgain "77" expects an edit of the book found, "-1" a new book, and nullptr no second
    // save.
    const TCase cases[] = {
        {"nothing changed, stored", Nothing, {hal41}, {hal41, foyer77}, nullptr},
        {"the period's start corrected, stored", Period, {hal41}, {hal41, foyer77}, "77"},
        {"another till chosen, stored", Till, {}, {hal41, foyer77}, "77"},
        {"a count changed, stored", Count, {}, {foyer77}, "77"},
        {"the period's start corrected, not stored", Period, {hal41}, {hal41}, "-1"},
        {"the same book listed before, not stored", Nothing, {foyer499}, {foyer499}, "-1"},
        {"the same book listed before, stored again", Nothing, {foyer499}, {foyer499, foyer77}, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        backend.ClearRequests();
        // Set when the first save arrives; from then on, the list route answers After instead of
        // Before.
        auto saved = std::make_shared<std::atomic<bool>>(false);
        // Dropped leaves the first save without an answer, so its outcome is unknown.
        backend.On("POST", "/SaveCashbook", [saved](const TFakeRequest&) {
            *saved = true;
            return TFakeAnswer::Dropped();
        });
        const std::string before = list(c.Before).toStdString(), after = list(c.After).toStdString();
        // The lambda captures copies of both JSON strings and the shared flag, so it stays valid
        // after this loop pass.
        backend.On("GET", "/GetCashbooks", [=](const TFakeRequest&) { return TFakeAnswer::Json(*saved ? after : before); });
        backend.On("GET", "/GetCashbook", TFakeAnswer::Json(kStoredBook));
        QPointer<TfrmCashBook> editor = OpenEditor(-1);
        TypeCount(editor->EditBegin[Index("10")], "7");
        editor->MemoNotities->setPlainText("PIN 30 geteld");
        // The helper presses OK and leaves the editor with its save in doubt; a fatal failure
        // inside it ends the case.
        ASSERT_NO_FATAL_FAILURE(SaveAndLoseTheAnswer(editor));
        // The period's books were read once, before the lost save went out.
        ASSERT_EQ(RequestsTo("/GetCashbooks").size(), 1u) << "the books listed before the save are read first";
        // The list is asked from 03:00 one day before the book's own period start.
        EXPECT_EQ(RequestsTo("/GetCashbooks")[0].Header("fromDateTime"), "2026-12-08T03:00:00.000Z");
        TSimpleTextDialog* message = nullptr;

        switch (c.Change) {
        case Nothing: break;
        case Period: editor->TimeFrom->setTime(QTime(6, 0)); break;
        case Till: ASSERT_TRUE(ChooseTill(editor, "Kassa Hal")); break;
        case Count: TypeCount(editor->EditBegin[Index("10")], "9"); break;
        }
        // The next save is confirmed, so a resend closes the editor.
        backend.On("POST", "/SaveCashbook", TFakeAnswer::Json(R"({"notification":4,"message":"","id":78})"));
        // told collects the notifications given to the cashier for the rest of this case.
        TToldCashier told;
        // Later counts are compared against this to see how many list reads the OK caused.
        const size_t readsBefore = RequestsTo("/GetCashbooks").size();
        QTest::mouseClick(editor->btnYes, Qt::LeftButton);
        if (c.SentAgain) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return RequestsTo("/SaveCashbook").size() == 2; }, 15000));
            const TFakeRequest again = RequestsTo("/SaveCashbook")[1];
            EXPECT_EQ(again.Header("id"), c.SentAgain);
            EXPECT_EQ(again.Header("notities"), "PIN%2030%20geteld") << "the cashier's entry goes, not another book's";
            // 7 × 10,00 = 70,00; in the Count case the 9 typed since gives 90,00.
            EXPECT_EQ(again.Header("kasBegin"), c.Change == Count ? "90.00" : "70.00");
            EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull() || !editor->isVisible(); }, 5000));
            EXPECT_TRUE(RequestsTo("/GetCashbook").empty()) << "no stored book is loaded over the entry";
            // Only an edit of book 77 is announced as holding what changed since.
            if (QByteArray(c.SentAgain) == "77")
                EXPECT_EQ(told.Texts, QStringList{"Het kasboek was al bewaard: kasboek 77 van Kassa Foyer, 09-12-2026 03:00 t/m "
                                            "10-12-2026 03:00. Wat daarna is gewijzigd, is in dat kasboek bewaard"});
            continue;
        }
        // Otherwise nothing goes out again; the wait skips any message that does not mention "al
        // bewaard".
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return (message = MessageOver(editor)) != nullptr && message->MemoText->toPlainText().contains("al bewaard");
        }, 15000));
        EXPECT_EQ(message->MemoText->toPlainText(),
                  "Het kasboek was al bewaard: kasboek 77 van Kassa Foyer, 09-12-2026 03:00 t/m 10-12-2026 03:00. Er is "
                  "niets opnieuw verstuurd; het bewaarde kasboek wordt getoond.");
        // This OK caused two reads: the read before saving and one look-up.
        EXPECT_EQ(RequestsTo("/GetCashbooks").size(), readsBefore + 2) << "read before and looked up once";
        // A short wait gives a wrongly queued second save time to arrive before the count is
        // checked.
        QTest::qWait(100);
        EXPECT_EQ(RequestsTo("/SaveCashbook").size(), 1u) << "no second book";
        EXPECT_FALSE(editor->SaveOutcomeUnknown());
        EXPECT_TRUE(editor->isVisible());
        // The editor takes the found book's id 77 and loads it with GetCashbook, replacing the
        // entry on screen.
        EXPECT_EQ(editor->Id, 77);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !RequestsTo("/GetCashbook").empty() && !editor->LoadDataBusy(); }, 15000));
        EXPECT_EQ(RequestsTo("/GetCashbook").back().Header("id"), "77") << "the stored book is shown";
        // Both are closed so the next case opens a fresh editor.
        message->close();
        editor->close();
    }
}

// The venue lists a book's period as it pleases ("…T03:00", no seconds); the look-up of a lost save reads it
// as the list does. A book of the till whose period it cannot read at all may be the one the save made: not
// known, so nothing goes again and the cashier is told.
TEST_F(CashBookEditor, ALostSaveReadsAListedPeriodAsTheListDoesAndOneItCannotReadIsNotKnown)
{
    TClockOverride clock(kWednesday);
    roles = {TRolls::KasOpmaakSluiten};
    struct TCase
    {
        const char* Name;
        const char* Period;   // book 77 as the venue lists it once the lost save went out
        bool Found;
    };
    const TCase cases[] = {
        {"without seconds", R"("datumVan":"2026-12-09T03:00","datumTot":"2026-12-10T03:00")", true},
        {"a period that cannot be read", R"("datumVan":"woensdag 03:00","datumTot":"2026-12-10T03:00")", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        backend.ClearRequests();
        auto saved = std::make_shared<std::atomic<bool>>(false);
        backend.On("POST", "/SaveCashbook", [saved](const TFakeRequest&) {
            *saved = true;
            return TFakeAnswer::Dropped();
        });
        const std::string after = std::string(R"({"cashBooks":[{"id":77,"tilloraName":"Kassa Foyer",)") + c.Period
                                  + R"(,"kasBegin":70.0,"kasEind":0.0}]})";
        // An empty list before the save, and book 77 afterwards.
        backend.On("GET", "/GetCashbooks", [saved, after](const TFakeRequest&) {
            return TFakeAnswer::Json(*saved ? after : std::string(R"({"cashBooks":[]})"));
        });
        backend.On("GET", "/GetCashbook", TFakeAnswer::Json(kStoredBook));
        QPointer<TfrmCashBook> editor = OpenEditor(-1);
        TypeCount(editor->EditBegin[Index("10")], "7");
        ASSERT_NO_FATAL_FAILURE(SaveAndLoseTheAnswer(editor));

        // Nothing is changed; this OK only triggers the look-up.
        QTest::mouseClick(editor->btnYes, Qt::LeftButton);
        TSimpleTextDialog* message = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (message = MessageOver(editor)) != nullptr; }, 15000));
        EXPECT_EQ(message->MemoText->toPlainText(),
                  c.Found ? "Het kasboek was al bewaard: kasboek 77 van Kassa Foyer, 09-12-2026 03:00 t/m 10-12-2026 03:00. "
                            "Er is niets opnieuw verstuurd; het bewaarde kasboek wordt getoond."
                          : "Het is nog niet bekend of het kasboek al is bewaard. Probeer het opnieuw.");
        QTest::qWait(100);
        EXPECT_EQ(RequestsTo("/SaveCashbook").size(), 1u) << "no second book";
        // When the period is readable the book is found and takes id 77; when it is not, the
        // outcome stays unknown and Id stays −1.
        EXPECT_EQ(editor->SaveOutcomeUnknown(), !c.Found);
        EXPECT_EQ(editor->Id, c.Found ? 77 : -1);
        // When found, the stored book is loading, so the test waits for that to finish before
        // closing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->LoadDataBusy(); }, 15000));
        message->close();
        editor->close();
    }
}

// A new book's save whose answer was lost, and which the back end never stored: the cashier, told it may
// have been saved, corrects the period and presses OK again. The look-up finds the first book not there:
// that is said, naming it, and the corrected book goes out once.
TEST_F(CashBookEditor, ALostBookFoundNotStoredIsNamedAlsoWhenTheNextIsForAnotherPeriod)
{
    TClockOverride clock(kWednesday);
    roles = {TRolls::KasOpmaakSluiten};
    // The counter is shared with the lambda: the first save is dropped and the second is
    // confirmed.
    auto saves = std::make_shared<std::atomic<int>>(0);
    backend.On("POST", "/SaveCashbook", [saves](const TFakeRequest&) {
        return ++*saves == 1 ? TFakeAnswer::Dropped() : TFakeAnswer::Json(R"({"notification":4,"message":"","id":78})");
    });
    QPointer<TfrmCashBook> editor = OpenEditor(-1);
    TypeCount(editor->EditBegin[Index("10")], "7");
    ASSERT_NO_FATAL_FAILURE(SaveAndLoseTheAnswer(editor));

    // The start moves from 03:00 to 06:00, so the resend carries datumVan 06:00.
    editor->TimeFrom->setTime(QTime(6, 0));
    TToldCashier told;
    QTest::mouseClick(editor->btnYes, Qt::LeftButton);
    // No message is awaited: the corrected book goes out and the editor closes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isNull() || !editor->isVisible(); }, 15000));
    ASSERT_EQ(RequestsTo("/SaveCashbook").size(), 2u);
    // The first book was not found, so the corrected one goes out as new (−1).
    EXPECT_EQ(RequestsTo("/SaveCashbook")[1].Header("id"), "-1");
    EXPECT_EQ(RequestsTo("/SaveCashbook")[1].Header("datumVan"), "2026-12-09T06:00:00.000Z");
    EXPECT_TRUE(told.Texts.contains(
        TGuardedRequest::NotStoredText("het nieuwe kasboek van Kassa Foyer, 09-12-2026 03:00 t/m 10-12-2026 03:00").chopped(1)))
        << told.Texts.join(u'|').toStdString();
    // The doubt is settled and no longer kept.
    EXPECT_TRUE(dm->Doubts().Doubts().isEmpty());
}

// A new book's save whose answer was lost is not forgotten with its dialog: left with "Annuleren" the
// cashier is told it is kept, and the next new book, in a dialog opened again (after a restart too: the
// doubt read back from the settings folder), is looked up first. The book the lost save made is found:
// no second book goes out.
TEST_F(CashBookEditor, ALostSaveOutlivesItsDialogAndARestart)
{
    TClockOverride clock(kWednesday);
    roles = {TRolls::KasOpmaakSluiten};
    // The doubt store is opened on a file in the test's temporary folder, so Read can load it back
    // later.
    dm->Doubts().Open(QDir(fDir.path()).filePath("RequestsInDoubt.json"));
    // The first pass only opens the dialog again; the second also reads the doubt back from the
    // file.
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "the dialog opened again");
        backend.ClearRequests();
        auto saved = std::make_shared<std::atomic<bool>>(false);
        backend.On("POST", "/SaveCashbook", [saved](const TFakeRequest&) {
            *saved = true;
            return TFakeAnswer::Dropped();
        });
        // Book 77 is what the later look-up finds once saved is set.
        ListBook77Once(saved);
        backend.On("GET", "/GetCashbook", TFakeAnswer::Json(kStoredBook));
        QPointer<TfrmCashBook> editor = OpenEditor(-1);
        TypeCount(editor->EditBegin[Index("10")], "7");
        QTest::mouseClick(editor->btnYes, Qt::LeftButton);
        TSimpleTextDialog* message = nullptr;
        // The lost save is announced; that message is closed before cancelling.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (message = MessageOver(editor)) != nullptr; }, 15000));
        message->close();
        // The editor is cancelled with its save still in doubt, which keeps the doubt in the
        // store.
        ASSERT_NO_FATAL_FAILURE(CancelWithTheSaveInDoubt(editor, true));
        if (restart) {
            // Read loads the doubts back from the file, and exactly one is there.
            dm->Doubts().Read();
            ASSERT_EQ(dm->Doubts().Doubts().size(), 1) << "read back from the settings folder";
        }

        // A fresh dialog with the same 7 tens; its OK first looks up the kept doubt.
        editor = OpenEditor(-1);
        TypeCount(editor->EditBegin[Index("10")], "7");
        QTest::mouseClick(editor->btnYes, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return (message = MessageOver(editor)) != nullptr && message->MemoText->toPlainText().contains("al bewaard");
        }, 15000)) << (message ? message->MemoText->toPlainText().toStdString() : "");
        EXPECT_TRUE(message->MemoText->toPlainText().contains("kasboek 77 van Kassa Foyer"));
        QTest::qWait(100);
        // Only the lost save was ever posted; book 77 is taken and the doubt is removed.
        EXPECT_EQ(RequestsTo("/SaveCashbook").size(), 1u) << "no second book";
        EXPECT_EQ(editor->Id, 77);
        EXPECT_TRUE(dm->Doubts().Doubts().isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->LoadDataBusy(); }, 15000));
        message->close();
        editor->close();
    }
}

// A lost save kept from an earlier dialog, found stored, is not corrected by a later book of another till:
// that book goes out as new (the found one named), never as an edit overwriting the book found.
TEST_F(CashBookEditor, ALaterBookOfAnotherTillIsNeverSentOverTheBookALostSaveStored)
{
    TClockOverride clock(kWednesday);
    roles = {TRolls::KasOpmaakSluiten, TRolls::KasOpmaakVoorAndereKassaMaken};
    auto saved = std::make_shared<std::atomic<bool>>(false);
    backend.On("POST", "/SaveCashbook", [saved](const TFakeRequest&) {
        *saved = true;
        return TFakeAnswer::Dropped();
    });
    // Book 77 of Kassa Foyer is listed once the dropped save has arrived.
    ListBook77Once(saved);
    QPointer<TfrmCashBook> editor = OpenEditor(-1);
    TypeCount(editor->EditBegin[Index("10")], "7");
    QTest::mouseClick(editor->btnYes, Qt::LeftButton);
    TSimpleTextDialog* message = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (message = MessageOver(editor)) != nullptr; }, 15000));
    message->close();
    // Cancel leaves the doubt behind, and a message saying so may appear over the owner.
    QTest::mouseClick(editor->btnNo, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isNull() || !editor->isVisible(); }, 5000));
    // That message, when shown, is closed so it does not get in the way of the next dialog.
    if ((message = MessageOver(owner.get())))
        message->close();

    backend.On("POST", "/SaveCashbook", TFakeAnswer::Json(R"({"notification":4,"message":"","id":78})"));
    TToldCashier told;
    editor = OpenEditor(-1);
    // The next book is for Kassa Hal with 9 tens, which does not match the kept save.
    ASSERT_TRUE(ChooseTill(editor, "Kassa Hal"));
    TypeCount(editor->EditBegin[Index("10")], "9");
    QTest::mouseClick(editor->btnYes, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RequestsTo("/SaveCashbook").size() == 2; }, 15000));
    // Book 77 belongs to another till, so the new book goes out as new.
    EXPECT_EQ(RequestsTo("/SaveCashbook")[1].Header("id"), "-1") << "a new book, not an edit of book 77";
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull() || !editor->isVisible(); }, 5000));
    EXPECT_TRUE(told.Texts.contains("Het vorige kasboek was al bewaard: kasboek 77 van Kassa Foyer, 09-12-2026 03:00 t/m "
                              "10-12-2026 03:00. Dit kasboek wordt als nieuw kasboek bewaard"))
        << told.Texts.join(u'|').toStdString();
    // The look-up settles the kept doubt.
    EXPECT_TRUE(dm->Doubts().Doubts().isEmpty());
}

// Before a new book goes out the books of its period are read; a list that cannot be read sends nothing.
TEST_F(CashBookEditor, ANewBookIsNotSentWhenTheBooksBeforeItCannotBeRead)
{
    TClockOverride clock(kWednesday);
    roles = {TRolls::KasOpmaakSluiten};
    // The read before a new save gets an HTML 502 page, which is not a list of books.
    backend.On("GET", "/GetCashbooks", TFakeAnswer::Text("<html>502</html>", 502, "text/html"));
    backend.On("POST", "/SaveCashbook", TFakeAnswer::Json(R"({"notification":4,"message":"","id":78})"));
    QPointer<TfrmCashBook> editor = OpenEditor(-1);
    TypeCount(editor->EditBegin[Index("10")], "7");
    QTest::mouseClick(editor->btnYes, Qt::LeftButton);
    TSimpleTextDialog* message = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (message = MessageOver(editor)) != nullptr; }, 15000));
    // Nothing is posted, and the editor keeps its count.
    EXPECT_EQ(message->MemoText->toPlainText(), "De kasboeken konden niet worden gelezen: er is niets verstuurd. Probeer het opnieuw.");
    EXPECT_TRUE(RequestsTo("/SaveCashbook").empty());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->EditBegin[Index("10")]->text(), "7");
}

// Only the back end's own words settle a save of a new cash book. After any other answer the book may
// have been made: the next OK reads the books first; the book found is taken as saved, never made a
// second time. A refusal is saved again at once; a confirmation goes out once.
TEST_F(CashBookEditor, ASaveAnswerThatNeitherConfirmsNorRefusesIsAskedAboutBeforeTheNextSave)
{
    TClockOverride clock(kWednesday);
    roles = {TRolls::KasOpmaakSluiten};
    // Notification 4 with id 77 is the answer that confirms a save.
    const TFakeAnswer confirmation = TFakeAnswer::Json(R"({"notification":4,"message":"Kasboek bewaard.","id":77})");
    // Each case pairs a save answer with its meaning (refused, confirmed or unknown).
    for (const TExchangeAnswerCase& c : MoneyAnswerCases(BackendRefusal(), confirmation)) {
        for (const bool carriedOut : {true, false}) {
            // A refusal the back end carried out and a confirmation it did not are not real
            // situations, so those two pairs are skipped.
            if ((c.Meaning == TAnswerMeaning::Refused && carriedOut) || (c.Meaning == TAnswerMeaning::Confirmed && !carriedOut))
                continue;
            SCOPED_TRACE(c.Name + (carriedOut ? ", carried out" : ", not carried out"));
            backend.ClearRequests();
            auto made = std::make_shared<std::atomic<bool>>(false);
            // Captured by value, so each pass's handler keeps its own c, carriedOut and flag.
            backend.On("POST", "/SaveCashbook", [=](const TFakeRequest&) {
                if (carriedOut)
                    *made = true;
                return c.Answer;
            });
            // Book 77 is listed to the look-up only if the first save was made.
            ListBook77Once(made);
            backend.On("GET", "/GetCashbook", TFakeAnswer::Json(kStoredBook));
            QPointer<TfrmCashBook> editor = OpenEditor(-1);
            TypeCount(editor->EditBegin[Index("10")], "7");
            QTest::mouseClick(editor->btnYes, Qt::LeftButton);
            // A confirmation closes the editor after a single save.
            if (c.Meaning == TAnswerMeaning::Confirmed) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull() || !editor->isVisible(); }, 15000));
                EXPECT_EQ(RequestsTo("/SaveCashbook").size(), 1u);
                continue;
            }
            TSimpleTextDialog* message = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (message = MessageOver(editor)) != nullptr; }, 15000));
            const bool unknown = c.Meaning == TAnswerMeaning::Unknown;
            // Only an unknown answer leaves the outcome in doubt; a refusal is settled.
            EXPECT_EQ(editor->SaveOutcomeUnknown(), unknown);
            EXPECT_TRUE(editor->isVisible()) << "the counted book stays on screen";
            if (c.Meaning == TAnswerMeaning::Refused)
                EXPECT_EQ(message->MemoText->toPlainText(), "Bewaren niet gelukt: Geweigerd door de server.");
            message->close();

            // From now on, saves are confirmed.
            backend.On("POST", "/SaveCashbook", confirmation);
            QTest::mouseClick(editor->btnYes, Qt::LeftButton);
            if (unknown && carriedOut) {
                // The book the lost save made is found: it is that book, nothing goes out again.
                ASSERT_TRUE(QTest::qWaitFor([&] {
                    return (message = MessageOver(editor)) != nullptr && message->MemoText->toPlainText().contains("al bewaard");
                }, 15000));
                // The three reads are the one before the first OK, the one before this OK, and the
                // look-up.
                EXPECT_EQ(RequestsTo("/GetCashbooks").size(), 3u) << "read before each OK and looked up once";
                EXPECT_EQ(RequestsTo("/SaveCashbook").size(), 1u) << "a book is never made twice";
                EXPECT_EQ(editor->Id, 77);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->LoadDataBusy(); }, 15000));
                message->close();
                editor->close();
                continue;
            }
            // Not carried out, or refused: the book goes out again as a new book.
            ASSERT_TRUE(QTest::qWaitFor([&] { return RequestsTo("/SaveCashbook").size() == 2; }, 15000));
            // An unknown answer adds the look-up to the two reads before each OK; a refusal has
            // only those two.
            EXPECT_EQ(RequestsTo("/GetCashbooks").size(), unknown ? 3u : 2u) << "read before each OK, looked up when in doubt";
            EXPECT_EQ(RequestsTo("/SaveCashbook")[1].Header("id"), "-1");
            EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull() || !editor->isVisible(); }, 5000));
        }
    }
}

// A lost save is settled only by a list of books: an answer to the look-up that holds none leaves it
// unknown, no second new book goes out, and the cashier is told.
TEST_F(CashBookEditor, ALostSaveIsNotSettledByALookUpWithoutAList)
{
    TClockOverride clock(kWednesday);
    roles = {TRolls::KasOpmaakSluiten};
    // Every save is dropped.
    backend.On("POST", "/SaveCashbook", TFakeAnswer::Dropped());
    QPointer<TfrmCashBook> editor = OpenEditor(-1);
    TypeCount(editor->EditBegin[Index("10")], "7");
    QTest::mouseClick(editor->btnYes, Qt::LeftButton);
    TSimpleTextDialog* message = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (message = MessageOver(editor)) != nullptr; }, 15000));
    ASSERT_TRUE(editor->SaveOutcomeUnknown());
    message->close();

    // The list of books is there when the next OK reads what is there now, not when the lost save is looked up.
    auto reads = std::make_shared<std::atomic<int>>(0);
    backend.On("GET", "/GetCashbooks", [reads](const TFakeRequest&) {
        // The first read (before the OK) gets an empty list; the look-up gets "{}", which holds no
        // cashBooks list.
        return TFakeAnswer::Json(++*reads == 1 ? R"({"cashBooks":[]})" : "{}");
    });
    QTest::mouseClick(editor->btnYes, Qt::LeftButton);
    // Waits for both reads and the message that follows them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *reads == 2 && (message = MessageOver(editor)) != nullptr; }, 15000));
    EXPECT_EQ(message->MemoText->toPlainText(), "Het is nog niet bekend of het kasboek al is bewaard. Probeer het opnieuw.");
    QTest::qWait(100);
    EXPECT_EQ(RequestsTo("/SaveCashbook").size(), 1u) << "no second new book on a guess";
    EXPECT_TRUE(editor->SaveOutcomeUnknown());
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(CashBookEditor, StoredBookIsSavedUnderItsIdWithClosedFalse)
{
    roles = {TRolls::KasOpmaakSluiten};
    backend.On("GET", "/GetCashbook", TFakeAnswer::Json(kStoredBook));
    backend.On("POST", "/SaveCashbook", TFakeAnswer::Json(R"({"notification":4,"message":""})"));
    TfrmCashBook* editor = OpenEditor(5);
    // The stored book is checked as "Afgedragen"; clicking unchecks it, so closed goes out as
    // False.
    QTest::mouseClick(editor->cbAfgedragen, Qt::LeftButton);
    QTest::mouseClick(editor->btnYes, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !RequestsTo("/SaveCashbook").empty(); }, 15000));
    const TFakeRequest save = RequestsTo("/SaveCashbook")[0];
    EXPECT_EQ(save.Header("id"), "5");
    EXPECT_EQ(save.Header("closed"), "False");
    // Employee 9, till 1, the period and the counts all come from the stored book.
    EXPECT_EQ(save.Header("accountId"), "9");
    EXPECT_EQ(save.Header("tilloraId"), "1");
    EXPECT_EQ(save.Header("datumVan"), "2026-12-07T03:00:00.000Z");
    // 2 × 50,00 = 100,00 begin; the end count of 3 fifties is sent as stored.
    EXPECT_EQ(save.Header("kasBegin"), "100.00");
    EXPECT_EQ(save.Header("AantalEind50"), "3");
}

// A stored book's save overwrites it. Its answer lost, the book is read again before anything goes again,
// for what that save sent: holding it, nothing goes out and the cashier is told (a change made since goes
// as an edit of it, named); not holding it, the cashier is told so and the save goes once more; a book
// that cannot be read sends nothing. The doubt outlives the dialog and a restart: left with "Annuleren"
// the cashier is told, and the book opened again is read first.
TEST_F(CashBookEditor, ALostOverwriteIsLookedUpInItsBookBeforeItGoesAgain)
{
    roles = {TRolls::KasOpmaakSluiten};
    dm->Doubts().Open(QDir(fDir.path()).filePath("RequestsInDoubt.json"));
    // How the notifications name book 5, with its till and period.
    const QString named = QStringLiteral("kasboek 5 van Kassa Hal, 07-12-2026 03:00 t/m 08-12-2026 03:00");
    enum TNext { OkAgain, CountChanged, Restarted };
    struct TCase
    {
        const char* Name;
        bool Stored;      // the back end stored the lost save
        bool Readable;    // the book can be read when it is looked up
        TNext Next;
        bool SentAgain;
        QString Told;     // the notification; empty: none
    };
    const TCase cases[] = {
        {"stored, OK again", true, true, OkAgain, false, "Het kasboek was al bewaard: " + named + ". Er is niets opnieuw verstuurd"},
        {"stored, the dialog closed and the program started again", true, true, Restarted, false,
         "Het kasboek was al bewaard: " + named + ". Er is niets opnieuw verstuurd"},
        {"stored, a count changed since", true, true, CountChanged, true,
         "Het kasboek was al bewaard: " + named + ". Wat daarna is gewijzigd, is in dat kasboek bewaard"},
        {"not stored", false, true, OkAgain, true, TGuardedRequest::NotStoredText("de wijziging van kasboek 5").chopped(1)},
        // Last: its doubt stays.
        {"the book cannot be read", true, false, OkAgain, false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        backend.ClearRequests();
        auto saved = std::make_shared<std::atomic<bool>>(false);
        // Each case decides whether the dropped save counts as stored.
        backend.On("POST", "/SaveCashbook", [saved, stored = c.Stored](const TFakeRequest&) {
            *saved = stored;
            return TFakeAnswer::Dropped();
        });
        // Stored, the book is no longer marked "Afgedragen".
        const std::string after = QString::fromUtf8(kStoredBook).replace("\"closedForEdit\":true", "\"closedForEdit\":false").toStdString();
        backend.On("GET", "/GetCashbook", [=](const TFakeRequest&) {
            // In the unreadable case, a count that is not a number comes back once the save is
            // stored.
            if (*saved && !c.Readable)
                return TFakeAnswer::Json(R"({"cashBook":{"id":5,"aantalBegin50":"twee"}})");
            return TFakeAnswer::Json(*saved ? after : std::string(kStoredBook));
        });
        QPointer<TfrmCashBook> editor = OpenEditor(5);
        // Unchecking cbAfgedragen makes the save differ from the book as first stored.
        QTest::mouseClick(editor->cbAfgedragen, Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(SaveAndLoseTheAnswer(editor));
        TSimpleTextDialog* message = nullptr;

        // Restarted: cancel, read the doubt back from the file and open book 5 again; its fetch
        // already shows the stored save.
        if (c.Next == Restarted) {
            ASSERT_NO_FATAL_FAILURE(CancelWithTheSaveInDoubt(editor, false));
            dm->Doubts().Read();
            ASSERT_EQ(dm->Doubts().Doubts().size(), 1) << "read back from the settings folder";
            // Opened again, it shows the book as stored.
            editor = OpenEditor(5);
            // The reopened book shows the stored save's unchecked mark.
            EXPECT_FALSE(editor->cbAfgedragen->isChecked());
        }
        if (c.Next == CountChanged)
            TypeCount(editor->EditBegin[Index("10")], "1");
        backend.On("POST", "/SaveCashbook", TFakeAnswer::Json(R"({"notification":4,"message":"","id":5})"));
        TToldCashier told;
        // The OK must read the book exactly once more before deciding.
        const size_t readsBefore = RequestsTo("/GetCashbook").size();
        QTest::mouseClick(editor->btnYes, Qt::LeftButton);
        if (c.Readable) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull() || !editor->isVisible(); }, 15000));
            EXPECT_EQ(RequestsTo("/GetCashbook").size(), readsBefore + 1) << "the book is read once first";
            const auto saves = RequestsTo("/SaveCashbook");
            ASSERT_EQ(saves.size(), c.SentAgain ? 2u : 1u);
            if (c.SentAgain) {
                EXPECT_EQ(saves[1].Header("id"), "5");
                EXPECT_EQ(saves[1].Header("closed"), "False");
                // The resent begin is 100,00, or 110,00 after the extra ten.
                EXPECT_EQ(saves[1].Header("kasBegin"), c.Next == CountChanged ? "110.00" : "100.00");
            }
            // Exactly one notification is expected when Told is set, and none otherwise.
            EXPECT_EQ(told.Texts, c.Told.isEmpty() ? QStringList{} : QStringList{c.Told});
            EXPECT_TRUE(dm->Doubts().Doubts().isEmpty());
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return (message = MessageOver(editor)) != nullptr; }, 15000));
        // An unreadable book leaves the save unknown: nothing goes out and the doubt stays.
        EXPECT_EQ(message->MemoText->toPlainText(), "Het is nog niet bekend of het kasboek al is bewaard. Probeer het opnieuw.");
        QTest::qWait(100);
        EXPECT_EQ(RequestsTo("/SaveCashbook").size(), 1u) << "nothing goes on a guess";
        EXPECT_TRUE(editor->SaveOutcomeUnknown());
        EXPECT_TRUE(editor->isVisible());
        message->close();
        editor->close();
    }
}

// What a stored book read again says of an overwrite in doubt: it holds what was sent only when every
// value the cashier can change there is the one sent; a value of another kind, or another book, says nothing.
TEST(CashBookOverwrite, AStoredBookHoldsTheSaveOnlyWhenEveryValueSentIsThere)
{
    // The headers a save of book 5 sent: employee 9, till 1, kasBedrag, notes, closed False and
    // the payment rows.
    QJsonObject sent{{"accountId", "9"}, {"tilloraId", "1"}, {"kasBedrag", "100.00"}, {"notities", "Geteld"}, {"closed", "False"},
                     {"payments", R"([{"PaymentTypeId":1,"Amount":50,"TheoreticalAmount":50},)"
                                  R"({"PaymentTypeId":2,"Amount":30,"TheoreticalAmount":50},{"PaymentTypeId":4,"Amount":0,"TheoreticalAmount":0}])"}};
    // Every count header is sent empty, then the stored book's two counts are filled in.
    for (const TCashDenomination& d : TfrmCashBook::Denominations())
        for (const char* part : {"Begin", "Eind"})
            sent.insert(QStringLiteral("Aantal") + part + d.FieldSuffix, QString());
    sent["AantalBegin50"] = "2";
    sent["AantalEind50"] = "3";
    // The stored book as it reads after the save was stored.
    const QString stored = QString::fromUtf8(kStoredBook).replace("\"closedForEdit\":true", "\"closedForEdit\":false");
    struct TCase
    {
        const char* Name;
        QString From;
        QString To;
        // true or false when the book can be compared; nullopt when it cannot tell.
        std::optional<bool> Holds;
    };
    // Each case edits the body once. A changed value gives false; another book, a count of another
    // type, a payment row without its type, or no cashBook gives nullopt.
    const TCase cases[] = {
        {"as sent", {}, {}, true},
        {"counts written as decimals", "\"aantalEind50\":3", "\"aantalEind50\":3.0", true},
        {"a count not sent", "\"aantalEind50\":3", "\"aantalEind50\":3,\"aantalEind20\":1", false},
        {"the closed mark as before", "\"closedForEdit\":false", "\"closedForEdit\":true", false},
        {"another note", "Geteld", "Geteld (2)", false},
        {"another counted revenue", "\"amount\":30.0", "\"amount\":35.0", false},
        {"another employee", "\"id\":9", "\"id\":8", false},
        {"another book", "\"id\":5", "\"id\":6", std::nullopt},
        {"a count of another kind", "\"aantalEind50\":3", "\"aantalEind50\":\"drie\"", std::nullopt},
        {"a revenue without its type", "{\"paymentTypeId\":2,", "{", std::nullopt},
        {"no book", "\"cashBook\":", "\"book\":", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString body = stored;
        if (!c.From.isEmpty()) {
            // Makes sure From is present, so a case cannot silently test the unchanged body.
            ASSERT_TRUE(body.contains(c.From));
            // Only the first occurrence is replaced, so "\"id\":5" changes only the cash book's
            // own id.
            body.replace(body.indexOf(c.From), c.From.size(), c.To);
        }
        // Builds a 200 JSON response by hand, so StoredBookHolds is called without any request.
        TRESTResponse answer;
        answer.StatusCode = 200;
        answer.ContentType = QStringLiteral("application/json");
        answer.RawBytes = body.toUtf8();
        // 5 is the id the answer must belong to.
        EXPECT_EQ(TdmCashBook::StoredBookHolds(answer, 5, sent), c.Holds);
    }
}

// ---------------------------------------------------------------------------------------- printing

TEST(CashBookPrint, DarkPixelsBecomeTheirGreyNegativeWithAlphaKept)
{
    // ARGB32 keeps alpha per pixel, so the check can see that it is preserved.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 128));
    image.setPixel(1, 0, qRgba(255, 255, 255, 255));
    TfrmCashBook::InvertColor(image);
    // (10 + 20 + 30) / 3 = 20 and 255 − 20 = 235 on all three channels; alpha 128 is kept.
    EXPECT_EQ(image.pixel(0, 0), qRgba(235, 235, 235, 128));
    // White inverts to black, keeping alpha 255.
    EXPECT_EQ(image.pixel(1, 0), qRgba(0, 0, 0, 255));
}

TEST(CashBookPrint, ThePictureStandsAtFiftyAndFillsThePageLessAHundred)
{
    // A 50 margin on each side leaves 600 − 100 = 500 wide; a 250-wide picture is scaled ×2, so
    // its 100 height becomes 200.
    EXPECT_EQ(TfrmCashBook::PrintRect(600, QSize(250, 100)), QRectF(50, 50, 500, 200));
    QImage page(600, 400, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QImage shot(250, 100, QImage::Format_ARGB32);
    shot.fill(Qt::red);
    {
        QPainter painter(&page);
        TfrmCashBook::PaintPrint(painter, page.width(), shot);
    }
    // White outside the margin, red inside the picture up to 550 by 250.
    EXPECT_EQ(page.pixel(49, 49), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(51, 51), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(548, 248), qRgb(255, 0, 0));
    // Just right of 550 and just below 250, the page stays white.
    EXPECT_EQ(page.pixel(552, 100), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(300, 252), qRgb(255, 255, 255));
}

TEST_F(CashBookEditor, PrintsTheDialogToThePrinterChosenWithItsMoment)
{
    TClockOverride clock(kWednesday);
    TfrmCashBook* editor = OpenEditor(-1);
    QTemporaryDir dir;
    const QString file = dir.filePath("kasboek.pdf");
    int asked = 0;
    // PrinterChooser is replaced by a function that hands over a PDF printer at once, with no
    // dialog.
    TfrmCashBook::PrinterChooser = [&](TfrmCashBook*, std::function<void(QPrinter*)> chosen) {
        ++asked;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        // Calling chosen is what prints; the label then shows the moment of printing from the
        // fixed clock.
        chosen(&printer);
    };
    QTest::mouseClick(editor->btnPrint, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(editor->lblPrint->isVisible());
    // Day and month have no leading zero, and seconds are included.
    EXPECT_EQ(editor->lblPrint->text(), "9-12-2026 10:00:00");
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(4) == "%PDF");
    // A "%PDF" start and more than 1000 bytes show that the picture reached the file.
    EXPECT_GT(pdf.size(), 1000);

    // A cancelled choice prints nothing and leaves the label alone.
    TfrmCashBook::PrinterChooser = [&](TfrmCashBook*, std::function<void(QPrinter*)>) { ++asked; };
    editor->lblPrint->setText("x");
    QTest::mouseClick(editor->btnPrint, Qt::LeftButton);
    EXPECT_EQ(editor->lblPrint->text(), "x");
}

TEST_F(CashBookEditor, TheSystemPrintDialogOpensWithoutWaitingAndItsCancelPrintsNothing)
{
    TfrmCashBook* editor = OpenEditor(-1);
    QTest::mouseClick(editor->btnPrint, Qt::LeftButton);   // returns: nothing waits for the dialog
    auto* dialog = editor->findChild<QPrintDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The dialog offers a page range.
    EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
    dialog->reject();
    // Lets the rejection be processed before the label is checked.
    QTest::qWait(20);
    EXPECT_FALSE(editor->lblPrint->isVisible());
}

TEST_F(CashBookEditor, TheLightThemePrintsAsShownTheDarkOneAsGreyNegative)
{
    TfrmCashBook* editor = OpenEditor(-1);
    TStyles::Instance().ApplyStyleBook(QStringLiteral("sbLightWaikawa"));
    ASSERT_FALSE(Helpers::isDarkTheme());
    // LayoutContent's area in pnlBase's coordinates; grabbing that area gives what prints.
    const QRect area(editor->LayoutContent->mapTo(editor->pnlBase, QPoint(0, 0)), editor->LayoutContent->size());
    QImage shown = editor->pnlBase->grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.size(), editor->LayoutContent->size());
    // With the light theme, the print image is the screen image unchanged.
    EXPECT_EQ(editor->PrintImage(), shown);
    TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    ASSERT_TRUE(Helpers::isDarkTheme());
    shown = editor->pnlBase->grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage expected = shown;
    // With the dark theme, the print image is the same grab passed through InvertColor.
    TfrmCashBook::InvertColor(expected);
    EXPECT_EQ(editor->PrintImage(), expected);
}
