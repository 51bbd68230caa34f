// The card scan at the commit against a fake back end: codes as typed and as stored, the strip-card
// checks in their order, redemption amounts and references, museum activation, Cineville visits and
// their undo, the auto-OK countdown, removing lines, and a voucher that names no ticket type.
#include "tests/core/OrderFixture.h"
#include "tests/visitors/CardAnswerCases.h"
#include "tests/visitors/MarkupProbe.h"
#include "tests/support/ToolTips.h"
#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "ui/ElidedComboBox.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/cards/uFormScanUnitcards.h"
#include "visitors/uDmCards.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <atomic>

namespace {

// Member settings read by the dialog. The wallet, visit and coupon flags are switched on. Ticket
// type 77 is what the visit lines use, 12 is what the museum line uses, and 909 is the product id
// that the museum test's product line carries as its TicketTypeId.
const char* kMember = R"({"HasZelkopay":true,"HasCinevilleCard":true,"CinevilleCardTicketTypeId":77,"HasInterSolve":true,
    "MuseaCard_A_TicketTypeId":11,"MuseaCard_B_TicketTypeId":12,"MuseaCard_C_TicketTypeId":13,"MuseaCard_ProductId":909,
    "interSolve_BGL_A_TicketTypeId":21})";

// A ticked ticket line; extra members after the common ones.
QByteArray Line(int id, const char* extra)
{
    // Builds one ticked, unbooked ticket line priced 10 with a booking price of 1.5. The extra
    // members go after a trailing comma, so every caller passes at least one member. Later members
    // such as "ShowId" or "IsProduct" appear twice in the text, and the tests expect the later
    // value to hold.
    return QStringLiteral(R"({"OrderItemId":%1,"IsChecked":true,"IsProduct":false,"BookedBackIn":0,"Count":1,"ShowId":7311,)"
                          R"("RankId":3,"SalePrice":10,"BookingPrice":1.5,"ShowTitle":"De Gruffalo","TicketTypeName":"Kaartje",%2})")
        .arg(id)
        .arg(QLatin1String(extra))
        .toUtf8();
}

// Joins the rows into a JSON array in the order given. The tests list the higher OrderItemId
// first, and grid row 0 then belongs to that line, as the "newest line first" tests show.
QByteArray Array(std::initializer_list<QByteArray> rows)
{
    return '[' + QByteArrayList(rows).join(',') + ']';
}

// A card as the look-up answers it.
std::string Card(int typeId, double balance, bool needsActivation = false, const char* vouchers = "[]",
                 const char* extra = "")
{
    // The look-up answer for one card. Balance is formatted by QString::arg, so 64.9 goes out as
    // "64.9". The vouchers text is inserted raw as a JSON array. Extra must start with a comma
    // when it is not empty. Notification 4 with an empty message is the answer every successful
    // fake call in this file uses.
    return QStringLiteral(R"({"giftCard":{"Id":"c","typeId":%1,"zkVisitorId":0,"currentBalance":%2,"cardIsUsable":true,)"
                          R"("needsActivation":%3,"giftCardVouchers":%4%5},"notification":4,"message":""})")
        .arg(typeId)
        .arg(balance)
        .arg(needsActivation ? "true" : "false")
        .arg(QLatin1String(vouchers))
        .arg(QLatin1String(extra))
        .toStdString();
}

// Fixture giving each test a fresh cards module, a member row, order 5001 and a fake back end. The
// code a test scans is answered from the answers map unless the test replaces the look-up route
// itself.
class CardScan : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        cards = std::make_unique<TdmCards>();
        Fill(dm->TableMember, kMember);
        Fill(dm->TableOrder, R"({"Id":5001,"Status":3})");
        dm->SetHotPaymentTypeId(1);
        // Card type 1 has no amount per unit and allows an extra payment. Types 2 and 3 are strip
        // cards worth 1000 and 500 per strip. The strip tests scan type 2 for lines with
        // WalletTypeId 2, so type 3 counts as the wrong strip card.
        Fill(cards->TableAvailableCardTypes, R"([{"Id":1,"amountPerUnit":0,"additionalPaymentAllowed":true,"sortOrder":1},
            {"Id":2,"amountPerUnit":1000,"sortOrder":2},{"Id":3,"amountPerUnit":500,"sortOrder":3}])");
        // The look-up is keyed by the cardIdentifier header exactly as sent, so letter case
        // matters. A code with no entry gets a 404 with notification 2, which is how the tests
        // make a look-up fail.
        backend.On("GET", "/GetGiftCardInfo", [this](const TFakeRequest& r) {
            const auto it = answers.find(r.Header("cardIdentifier"));
            return it == answers.end() ? TFakeAnswer::Json(R"({"notification":2,"message":"Deze kaart is niet bekend."})", 404)
                                       : TFakeAnswer::Json(it->second);
        });
        // The photo loader only records the requested URL and never calls its callback. No photo
        // is fetched or shown, and tests compare the recorded list.
        TfrmScanUnitCards::PhotoLoader = [this](const QString& url, std::function<void(const QByteArray&)>) { photos << url; };
    }
    void TearDown() override
    {
        // The dialog goes first, while the photo loader hook and the cards module still exist.
        // Deleting through the QPointer is a no-op when the widget is already gone.
        delete dialog.data();
        TfrmScanUnitCards::PhotoLoader = nullptr;
        cards.reset();
        TOrderFixture::TearDown();
    }
    // Fills the order lines before the dialog is built, so the dialog reads them on show. It then
    // waits until the dialog's own loading has finished, so a scan never races the load.
    void Open(TGiftCardKind kind, const QByteArray& lines, TExternalType type = TExternalType::StripCard,
              QWidget* owner = nullptr)
    {
        Fill(dm->TableOrderDetails, lines.constData());
        dialog = new TfrmScanUnitCards(owner);
        dialog->OnCompleted = [this] { ++completed; };
        dialog->CustomShow(kind, type, QStringLiteral("Kaarten invullen."));
        // A failed wait only ends this helper. The calling test carries on and fails on its next
        // check.
        ASSERT_TRUE(WaitFor([&] { return !dialog->LoadDataBusy(); }));
    }
    // Types a code in a line's cell and ends it with Enter (or the action button); waits for the answer.
    void Scan(int row, const QString& code, bool enter = true)
    {
        // Select-all first, so the typed keys replace whatever code the cell held from an earlier
        // scan of the same row.
        QLineEdit* edit = dialog->EditBarcode(row);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, code);
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            dialog->ActionButton(row)->click();
        // Waits on the busy mask, which covers the back-end round trip. The short extra wait lets
        // queued UI updates and message dialogs appear before the test checks them.
        ASSERT_TRUE(WaitFor([&] { return !dialog->BusyMaskVisible(); }));
        QTest::qWait(20);
    }
    void WriteField(int orderItemId, const char* field, const QVariant& value)
    {
        ASSERT_TRUE(dm->TableOrderDetails->Locate("OrderItemId", orderItemId));
        dm->TableOrderDetails->Edit();
        dm->TableOrderDetails->FieldByName(QString::fromLatin1(field)).SetValue(value);
        dm->TableOrderDetails->Post();
    }
    // Returns the record view of a line by OrderItemId. The check is an EXPECT, so a line that is
    // not found fails the test but still returns whatever record is current.
    TRecordView Main(int orderItemId)
    {
        EXPECT_TRUE(dm->TableOrderDetails->Locate("OrderItemId", orderItemId));
        return dm->TableOrderDetails->Current();
    }
    // Collects the texts of message dialogs owned by the scan dialog that are visible now. Closed
    // or hidden ones do not count.
    QStringList Messages() const
    {
        QStringList out;
        for (auto* m : dialog->findChildren<TSimpleTextDialog*>())
            if (m->isVisible())
                out << m->MemoText->toPlainText();
        return out;
    }
    // First visible message dialog, or null when none is open. Tests use it to press Yes or No on
    // a question.
    TSimpleTextDialog* Message() const
    {
        for (auto* m : dialog->findChildren<TSimpleTextDialog*>())
            if (m->isVisible())
                return m;
        return nullptr;
    }
    // Closes every message dialog the scan dialog owns, visible or not. The short wait lets the
    // close events run before the next step.
    void CloseMessages()
    {
        for (auto* m : dialog->findChildren<TSimpleTextDialog*>())
            m->close();
        QTest::qWait(10);
    }

    // Owned by the fixture. Several tests reset and rebuild it, after removing the
    // unsettled-charges file, so no charge record from an earlier loop case is read back in.
    std::unique_ptr<TdmCards> cards;
    // A QPointer, so it turns null when the widget is deleted elsewhere, as the cancel check in
    // the visit test allows.
    QPointer<TfrmScanUnitCards> dialog;
    // Look-up answers keyed by the exact cardIdentifier sent.
    std::map<std::string, std::string> answers;
    QStringList photos;
    // Counts OnCompleted calls. It only rises when the dialog finishes with OK.
    int completed = 0;
};

} // namespace

TEST_F(CardScan, CodesAreStoredAndLookedUpAsTheLineWantsThem)
{
    answers["1234"] = Card(2, 40);
    Open(TGiftCardKind::ZelkopayAsUnit, Array({Line(1, R"("WalletTypeId":2)")}));
    // Typed as "zk1234" on a strip-card line. Both the look-up header and ExternalRef1 must hold
    // "1234", so the typed prefix is dropped before either use.
    Scan(0, "zk1234");
    EXPECT_EQ(Sent("/GetGiftCardInfo").at(0).Header("cardIdentifier"), "1234");
    EXPECT_EQ(Main(1).AsString("ExternalRef1"), "1234");
    // The first dialog is deleted here so the coupon dialog below is the only one open.
    delete dialog.data();

    // A coupon line whose codes start with the prefix: added when missing, in any letter case.
    backend.ClearRequests();
    // Both spellings are answered because the look-up uses the code as sent. The checks below then
    // show which spelling went out.
    answers["AB9912345"] = Card(0, 0);
    answers["ab9912345"] = Card(0, 0);
    Open(TGiftCardKind::InterSolveCoupon,
         Array({Line(3, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"V1","IntersolveVoucherLeadingDigits":"AB99")"),
                Line(2, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"V1","IntersolveVoucherLeadingDigits":"AB99")")}),
         TExternalType::InterSolve);
    // "12345" does not start with the line's leading digits AB99, so the expected code is
    // "AB9912345".
    Scan(0, "12345");
    CloseMessages();
    // "ab9912345" already starts with the prefix when letter case is ignored. It is sent and
    // stored as typed, not upper-cased.
    Scan(1, "ab9912345");
    CloseMessages();
    const auto sent = Sent("/GetGiftCardInfo");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Header("cardIdentifier"), "AB9912345");
    EXPECT_EQ(sent[1].Header("cardIdentifier"), "ab9912345");
    EXPECT_EQ(Main(3).AsString("ExternalRef1"), "AB9912345");
    EXPECT_EQ(Main(2).AsString("ExternalRef1"), "ab9912345");
}

TEST_F(CardScan, StripCardsAreCheckedInTheirOrder)
{
    struct TCase
    {
        const char* Code;
        std::string Answer;
        const char* Label;
        const char* LineText;
    };
    // One case per check, in the order the dialog applies them. Type 99 is not among the available
    // types. Type 1 is the card type without strips, refused on a strip line. Type 3 is a strip
    // card other than the line's wallet type 2. A balance of 5 does not reach one strip: by the
    // count shown in the strip-type fetch test, 40 with 1000 per strip gives 4 strips, so 5 gives
    // half of one.
    const TCase cases[] = {
        {"S1", Card(99, 40), "Deze kaart is niet gevonden.", "Deze kaart is niet gevonden."},
        {"S2", Card(1, 40), "Probeert u een cadeaukaart of wallet te scannen? U dient een strippenkaart hier te scannen.",
         "Kaart niet correct."},
        {"S3", Card(3, 40), "De gekozen kaartsoort hoort niet bij deze strippenkaart.", "Kaart niet correct."},
        {"S4", Card(2, 5), "Er staat geen saldo op de kaart.", "Er staat geen saldo op de kaart."},
    };
    for (const auto& c : cases)
        answers[c.Code] = c.Answer;
    Open(TGiftCardKind::ZelkopayAsUnit, Array({Line(1, R"("WalletTypeId":2)")}));
    // All cases go into row 0 one after the other. Each must leave the line refused and OK
    // disabled, whatever the previous scan left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        Scan(0, QString::fromLatin1(c.Code));
        EXPECT_EQ(dialog->lblMessage->text(), QString::fromUtf8(c.Label));
        EXPECT_FALSE(dialog->lblMessage->isHidden());
        EXPECT_EQ(Main(1).AsString("InternalCardMessage"), QString::fromUtf8(c.LineText));
        EXPECT_FALSE(Main(1).AsBoolean("InternalCardOk"));
        EXPECT_FALSE(dialog->btnYes->isEnabled());
    }
}

TEST_F(CardScan, StripsMustSufficeAndTheCardBeActivated)
{
    // A balance of 10 with 1000 per strip is exactly one strip. The first line uses it, so the
    // same card on the second line needs two strips in all and falls short.
    answers["ONE"] = Card(2, 10);
    answers["NEW"] = Card(2, 40, true);
    Open(TGiftCardKind::ZelkopayAsUnit, Array({Line(2, R"("WalletTypeId":2)"), Line(1, R"("WalletTypeId":2)")}));
    // Newest line first: line 2, then line 1.
    Scan(0, "ONE");
    // An accepted strip line records the card type's amount per strip and external type 1.
    EXPECT_TRUE(Main(2).AsBoolean("InternalCardOk"));
    EXPECT_EQ(Main(2).AsInteger("InternalCardAmountPerUnit"), 1000);
    EXPECT_EQ(Main(2).AsInteger("ExternalType"), 1);
    Scan(1, "ONE");
    EXPECT_EQ(Messages(), QStringList{"Alle strippen van deze kaart opgeteld zijn niet voldoende."});
    EXPECT_FALSE(Main(1).AsBoolean("InternalCardOk"));
    // This refusal goes to a message dialog, not the line's own text, unlike the checks in the
    // strip-order test.
    EXPECT_EQ(Main(1).AsString("InternalCardMessage"), "");
    EXPECT_FALSE(dialog->btnYes->isEnabled());
    CloseMessages();

    // An unactivated card passes every check but is not accepted.
    Scan(1, "NEW");
    EXPECT_FALSE(Main(1).AsBoolean("InternalCardOk"));
    EXPECT_EQ(Main(1).AsString("InternalCardMessage"), "");
    EXPECT_FALSE(dialog->btnYes->isEnabled());
    EXPECT_TRUE(cards->MemberHasWalletAndNeedsToValidateUnitCards());
}

TEST_F(CardScan, CouponsAreRedeemedAtTheirVouchersValueUnderATickReference)
{
    // One percentage voucher and one fixed voucher of 250. Both lines are expected to charge the
    // same 12.50, that is the 10.00 price plus 2.50 from the voucher.
    const char* percent = R"([{"isValid":true,"title":"25% korting","valueIsPercentage":true,"voucherId":"V2","voucherValue":2500}])";
    const char* fixed = R"([{"isValid":true,"title":"Gratis drankje","valueIsPercentage":false,"voucherId":"V1","voucherValue":250}])";
    answers["P1"] = Card(0, 0, false, percent);
    answers["F1"] = Card(0, 0, false, fixed);
    backend.On("GET", "/ValidateGiftCard", TFakeAnswer::Json(R"({"status":{"Code":200,"Description":"OK"},"notification":4,"message":""})"));
    const QDateTime now(QDate(2026, 12, 14), QTime(15, 0, 0, 125));
    // The clock is frozen for the whole test, so both redemptions carry one and the same tick
    // reference.
    const TClockOverride clock(now);
    Open(TGiftCardKind::InterSolveCoupon,
         Array({Line(2, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"V2")"), Line(1, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"V1")")}),
         TExternalType::InterSolve);
    Scan(0, "P1");
    Scan(1, "F1");
    const auto sent = Sent("/ValidateGiftCard");
    ASSERT_EQ(sent.size(), 2u);
    const std::string ticks = std::to_string(Helpers::GetTicks(now));
    for (const auto& r : sent) {
        // Every redemption sends the charge as text with two decimals and the frozen clock's ticks
        // as refPos. The accepted line keeps that reference in ExternalRef2, and external type 50
        // marks it as a coupon line.
        EXPECT_EQ(r.Header("chargeAmount"), "12.50");
        EXPECT_EQ(r.Header("refPos"), ticks);
    }
    EXPECT_EQ(sent[0].Header("voucherId"), "V2");
    EXPECT_EQ(Main(2).AsString("ExternalRef2"), QString::fromStdString(ticks));
    EXPECT_EQ(Main(2).AsString("InterSolveChosenVoucherTitle"), "25% korting");
    EXPECT_EQ(Main(2).AsInteger("ExternalType"), 50);
    EXPECT_TRUE(Main(1).AsBoolean("InternalCardOk"));
    EXPECT_TRUE(dialog->btnYes->isEnabled());
}

// The voucher's title in its line reads whole where the dialog can grow for it (as far as the window
// it opens over allows), and otherwise ends in "…" with the whole title where the pointer rests on it.
TEST_F(CardScan, AVouchersTitleReadsWholeOrEndsInAnEllipsisWithTheWholeAsTooltip)
{
    // The visible owner bounds the dialog: it may grow for the title only as far as this 1200 by
    // 760 window.
    QWidget window;
    window.resize(1200, 760);
    window.show();
    struct Case { const char* name; QString title; bool whole; };
    const Case cases[] = {
        {"short", QStringLiteral("Gratis drankje"), true},
        {"longer than the window", QStringLiteral("Gratis drankje & het Koninklijk Concertgebouworkest Noordwijkerhout ").repeated(4), false},
    };
    backend.On("GET", "/ValidateGiftCard", TFakeAnswer::Json(R"({"status":{"Code":200,"Description":"OK"},"notification":4,"message":""})"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built with QJsonDocument so the title's characters are escaped as JSON before going into
        // the look-up answer.
        const QByteArray vouchers = QJsonDocument(QJsonArray{QJsonObject{{"isValid", true}, {"title", c.title},
                                                                         {"valueIsPercentage", false}, {"voucherId", "V1"},
                                                                         {"voucherValue", 250}}})
                                        .toJson(QJsonDocument::Compact);
        answers["F1"] = Card(0, 0, false, vouchers.constData());
        Open(TGiftCardKind::InterSolveCoupon, Array({Line(1, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"V1")")}),
             TExternalType::InterSolve, &window);
        Scan(0, "F1");
        QTest::qWait(50);
        auto* box = dynamic_cast<TElidedComboBox*>(dialog->VoucherCombo(0));
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->currentText(), c.title);
        // In both cases the dialog stays inside the window, and the grid never scrolls sideways to
        // show the title.
        EXPECT_TRUE(window.rect().contains(dialog->geometry()));
        EXPECT_EQ(dialog->GridTickets->horizontalScrollBar()->maximum(), 0);
        if (c.whole) {
            EXPECT_EQ(box->ShownText(), c.title);
        } else {
            EXPECT_TRUE(box->ShownText().endsWith(QStringLiteral("…"))) << box->ShownText().toStdString();
            // Hides any tip left from before, so the tip found after hovering is the combo box's
            // own.
            QToolTip::hideText();
            Hover(box, box->rect().center());
            ASSERT_NE(ShownTip(), nullptr);
            EXPECT_EQ(QToolTip::text(), c.title);
        }
        delete dialog.data();
    }
}

TEST_F(CardScan, AMuseumCardIsActivatedOnlyWithItsProductInTheOrder)
{
    const char* museum = R"([{"isValid":true,"title":"Museumkaart","valueIsPercentage":false,"voucherId":"MK","voucherValue":0}])";
    // A museum card with balance 64.9 that needs activation. The voucher of value 0 gives it a
    // title.
    answers["M1"] = Card(0, 64.9, true, museum);
    // The redemption answer has code 0 and notification 3. The line is still accepted, but marked
    // for a later retry.
    backend.On("GET", "/ValidateGiftCard", TFakeAnswer::Json(R"({"status":{"Code":0,"Description":""},"notification":3,"message":"Later opnieuw"})"));
    Open(TGiftCardKind::InterSolveGiftCardMusea, Array({Line(1, R"("TicketTypeId":12)")}), TExternalType::InterSolve);
    // Without a line carrying product 909 the card is refused before any redemption goes out.
    Scan(0, "M1");
    EXPECT_EQ(Messages(), QStringList{"Er is geen Museum kaart als product toegevoegd. Zorg ervoor dat het aantal producten "
                                      "gelijk is aan het aantal te activeren kaarten."});
    EXPECT_TRUE(Sent("/ValidateGiftCard").empty());
    CloseMessages();
    delete dialog.data();

    // Now the order holds the museum product, so the scan goes on to the activation question.
    Open(TGiftCardKind::InterSolveGiftCardMusea,
         Array({Line(1, R"("TicketTypeId":12)"), Line(5, R"("TicketTypeId":909,"IsProduct":true)")}), TExternalType::InterSolve);
    Scan(0, "M1");
    ASSERT_NE(Message(), nullptr);
    EXPECT_EQ(Message()->MemoText->toPlainText(), "Deze kaart is niet geactiveerd.\n\nWordt geactiveerd.");
    // The question offers Yes only: the card must be activated to be used.
    EXPECT_TRUE(Message()->btnNo->isHidden());
    Message()->btnYes->click();
    ASSERT_TRUE(WaitFor([&] { return Sent("/ValidateGiftCard").size() == 1 && !dialog->BusyMaskVisible(); }));
    QTest::qWait(20);
    const TFakeRequest sent = Sent("/ValidateGiftCard")[0];
    EXPECT_EQ(sent.Header("paramStrings"), "NeedsActivation=True");
    // The charge is the card's balance, 64.9, sent with two decimals.
    EXPECT_EQ(sent.Header("chargeAmount"), "64.90");
    // A museum card's warning: the redemption is to be tried again later.
    EXPECT_EQ(Main(1).AsString("ExternalRef2"), "RETRY");
    EXPECT_TRUE(Main(1).AsBoolean("InternalCardOk"));
}

TEST_F(CardScan, ACinevilleVisitIsUndoneBeforeCancelOrRemoval)
{
    answers["CV1"] = Card(0, 0, false, "[]", R"(,"name":"Anna de Vries","photoThumb":"HTTPS://fotos.example/anna.png")");
    // The visit answer carries VisitId VIS-1, which the line keeps in ExternalRef2 so its undo can
    // name it.
    backend.On("GET", "/RegisterCardVisit", TFakeAnswer::Json(R"({"VisitId":"VIS-1","notification":4,"message":""})"));
    // The first undo is refused with a 409. The route is replaced further down to let the second
    // undo through.
    backend.On("GET", "/CancelVisitCard", TFakeAnswer::Json(R"({"notification":2,"message":"Bezoek al verlopen"})", 409));
    Open(TGiftCardKind::Cineville, Array({Line(1, R"("TicketTypeId":77)")}), TExternalType::Cineville);
    Scan(0, "CV1");
    EXPECT_EQ(Main(1).AsString("ExternalRef2"), "VIS-1");
    EXPECT_EQ(Main(1).AsInteger("ExternalType"), 51);
    // Once the visit is registered, the row's action button turns into the undo button.
    EXPECT_EQ(dialog->ActionButton(0)->text(), "Teruggeven");
    EXPECT_EQ(dialog->lblCinevilleName->text(), "Anna de Vries");
    EXPECT_EQ(photos, QStringList{"HTTPS://fotos.example/anna.png"});

    // Cancel is refused while a registered visit stands, and the dialog stays open.
    dialog->btnNo->click();
    EXPECT_EQ(Messages(), QStringList{"U dient eerst al aangemelde kaarten af te melden voordat u verder kan gaan."});
    EXPECT_TRUE(dialog->isVisible());
    CloseMessages();
    dialog->RemoveButton(0)->click();
    EXPECT_EQ(Messages(), QStringList{"U dient eerst de kaart af te melden voordat u het kan verwijderen."});
    CloseMessages();

    // The undo is refused. The label shows the back end's message after "Fout: ", and the line
    // stays accepted because the visit still stands.
    dialog->ActionButton(0)->click();
    ASSERT_TRUE(WaitFor([&] { return Sent("/CancelVisitCard").size() == 1 && !dialog->BusyMaskVisible(); }));
    QTest::qWait(20);
    EXPECT_EQ(Sent("/CancelVisitCard")[0].Header("visitId"), "VIS-1");
    EXPECT_EQ(dialog->lblMessage->text(), "Fout: Bezoek al verlopen");
    EXPECT_TRUE(Main(1).AsBoolean("InternalCardOk"));

    backend.On("GET", "/CancelVisitCard", TFakeAnswer::Json(R"({"notification":4,"message":""})"));
    dialog->ActionButton(0)->click();
    ASSERT_TRUE(WaitFor([&] { return Sent("/CancelVisitCard").size() == 2 && !dialog->BusyMaskVisible(); }));
    QTest::qWait(20);
    // With the visit undone the line is open again. Cancel then closes the dialog without
    // OnCompleted being called.
    EXPECT_FALSE(Main(1).AsBoolean("InternalCardOk"));
    dialog->btnNo->click();
    EXPECT_TRUE(dialog.isNull() || dialog->isHidden());
    EXPECT_EQ(completed, 0);
}

TEST_F(CardScan, EnterOnTheLastAcceptedLineCountsDownToOk)
{
    answers["S1"] = Card(2, 40);
    Open(TGiftCardKind::ZelkopayAsUnit, Array({Line(2, R"("WalletTypeId":2)"), Line(1, R"("WalletTypeId":2)")}));
    // The action button accepts without a countdown.
    Scan(0, "S1", false);
    EXPECT_TRUE(dialog->btnAutoClose->isHidden());
    EXPECT_FALSE(dialog->TimerAutoClose->isActive());
    // Enter on the last line, once every line is accepted, starts the countdown at 5 with a 500 ms
    // tick, which is about 2.5 s to OK.
    Scan(1, "S1");
    ASSERT_FALSE(dialog->btnAutoClose->isHidden());
    EXPECT_EQ(dialog->btnAutoClose->text(), "Stop auto Ok (5)");
    EXPECT_EQ(dialog->TimerAutoClose->interval(), 500);
    // Pressed: no OK.
    dialog->btnAutoClose->click();
    QTest::qWait(700);
    EXPECT_EQ(completed, 0);

    // Again by Enter, and left alone: four more captions, then OK.
    dialog->TimerAutoClose->setInterval(20);
    QStringList captions;
    QObject::connect(dialog->TimerAutoClose, &QTimer::timeout, dialog, [&] { captions << dialog->btnAutoClose->text(); },
                     Qt::DirectConnection);
    Scan(1, "S1");
    ASSERT_TRUE(WaitFor([&] { return completed == 1; }, 3000));
    ASSERT_GE(captions.size(), 4);
    EXPECT_EQ(captions.mid(0, 4), (QStringList{"Stop auto Ok (4)", "Stop auto Ok (3)", "Stop auto Ok (2)", "Stop auto Ok (1)"}));
}

TEST_F(CardScan, RemovingALineTakesItOutAndOkAsksFirst)
{
    Open(TGiftCardKind::ZelkopayAsUnit, Array({Line(2, R"("WalletTypeId":2)"), Line(1, R"("WalletTypeId":2)")}));
    QStringList events;
    // Subscribes around the removal to record which bus messages it sends and in what order.
    const int a = TMsg::Subscribe<TBindCardMessage>([&](const TBindCardMessage&) { events << "card"; });
    const int b = TMsg::Subscribe<TBindTotalsMessage>([&](const TBindTotalsMessage&) { events << "totals"; });
    dialog->RemoveButton(0)->click();
    TMsg::UnSubscribe<TBindCardMessage>(a);
    TMsg::UnSubscribe<TBindTotalsMessage>(b);
    // A removal publishes the card message before the totals message and unticks the line in the
    // table. The grid row disappears afterwards, so it is waited for.
    EXPECT_EQ(events, (QStringList{"card", "totals"}));
    EXPECT_FALSE(Main(2).AsBoolean("IsChecked"));
    ASSERT_TRUE(WaitFor([&] { return dialog->LineCount() == 1 && dialog->GridTickets->rowCount() == 1; }));

    // OK asks; No keeps the dialog open.
    answers["S1"] = Card(2, 40);
    Scan(0, "S1", false);
    ASSERT_TRUE(dialog->btnYes->isEnabled());
    // Because a line was removed, OK first asks whether the removed tickets may leave the
    // transaction. No keeps the dialog open with nothing completed, and Yes completes it once.
    dialog->btnYes->click();
    ASSERT_NE(Message(), nullptr);
    EXPECT_EQ(Message()->windowTitle(), "Er zijn kaarten verwijderd.");
    EXPECT_EQ(Message()->MemoText->toPlainText(), "De verwijderde kaarten worden ook verwijderd uit deze transactie. Weet u het zeker?");
    Message()->btnNo->click();
    QTest::qWait(10);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(completed, 0);
    dialog->btnYes->click();
    Message()->btnYes->click();
    EXPECT_EQ(completed, 1);
}

// An order opened from the back end whose state cannot be read (a status this program does not know) may
// be paid: OK after a removed line asks without saying the removed tickets leave the order.
TEST_F(CardScan, RemovingALineFromAnOrderWhoseStateIsNotKnownAsksWithoutSayingWhatHappens)
{
    // Status 9 is one the program does not know, so the loaded order's state reads as not known.
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(R"({"orderId":5001,"orderStatus":9,
        "orderDetails":[{"OrderId":5001,"OrderItemId":2,"WalletTypeId":2,"Count":1},{"OrderId":5001,"OrderItemId":1,"WalletTypeId":2,"Count":1}],
        "paymentDetails":[]})"));
    std::optional<TServerResult> loaded;
    // The order load is asynchronous. The test waits for its callback before opening the dialog.
    dm->OrderLoad(5001, [&](const TServerResult& r) { loaded = r; });
    ASSERT_TRUE(WaitFor([&] { return loaded.has_value(); }));
    ASSERT_EQ(dm->TableOrderId(), 5001);
    ASSERT_EQ(dm->LoadedOrderState(), TOrderState::NotKnown);

    Open(TGiftCardKind::ZelkopayAsUnit, Array({Line(2, R"("WalletTypeId":2)"), Line(1, R"("WalletTypeId":2)")}));
    dialog->RemoveButton(0)->click();
    ASSERT_TRUE(WaitFor([&] { return dialog->LineCount() == 1; }));
    answers["S1"] = Card(2, 40);
    Scan(0, "S1", false);
    ASSERT_TRUE(dialog->btnYes->isEnabled());
    dialog->btnYes->click();
    ASSERT_NE(Message(), nullptr);
    const QString text = Message()->MemoText->toPlainText();
    // The question mentions that the state is not known. It says neither that the removed tickets
    // leave the order nor anything about a partial pickup.
    EXPECT_TRUE(text.contains(QStringLiteral("niet bekend"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("worden ook verwijderd"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Dit wordt een deelafhaling"))) << text.toStdString();
    Message()->btnNo->click();
    QTest::qWait(10);
    EXPECT_EQ(completed, 0) << "No keeps the dialog open";
}

TEST_F(CardScan, AVoucherThatNamesNoTicketTypeIsRefused)
{
    // The card carries V1, which belongs to the line's ticket type 6, and V9, which no ticket type
    // lists.
    const char* vouchers = R"([{"isValid":true,"title":"Gratis drankje","valueIsPercentage":false,"voucherId":"V1","voucherValue":250},
        {"isValid":true,"title":"Onbekend","valueIsPercentage":false,"voucherId":"V9","voucherValue":100}])";
    answers["C1"] = Card(0, 0, false, vouchers);
    backend.On("GET", "/ValidateGiftCard", TFakeAnswer::Json(R"({"status":{"Code":200,"Description":"OK"},"notification":4,"message":""})"));
    // These routes are answered so that any cancel or ticket-type fetch the voucher change makes
    // gets a normal reply.
    backend.On("GET", "/CancelGiftCardPurchase", TFakeAnswer::Json(R"({"notification":4,"message":""})"));
    backend.On("GET", "/TicketTypes", TFakeAnswer::Json(
        R"({"ticketTypes":[{"Name":"Kaartje","TicketTypeId":6,"RankId":3,"SalePrice":10,"IntersolveIssuedVoucherId":"V1"}],"notification":4,"message":""})"));
    Open(TGiftCardKind::InterSolveCoupon, Array({Line(1, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"V1")")}),
         TExternalType::InterSolve);
    Scan(0, "C1");
    ASSERT_TRUE(Main(1).AsBoolean("InternalCardOk"));
    // Choosing V9 looks it up among the ticket types. None carries it, so a message names the
    // voucher and no ticket type change is sent for the line.
    dialog->VoucherChosen(0, "V9");
    ASSERT_TRUE(WaitFor([&] { return !Messages().isEmpty(); }));
    EXPECT_EQ(Messages(), QStringList{"Dit voucher nummer: V9 is niet gekoppeld aan een kaartsoort in Zelkora."});
    EXPECT_TRUE(Sent("/OrderItemUpdateTicketType").empty());
}

TEST_F(CardScan, StripCardTypesAreFetchedWhenNothingLoadedThemYet)
{
    // Closing the types table makes the dialog find no card types loaded. The scan must then fetch
    // them once from the back end.
    cards->TableAvailableCardTypes->Close();
    backend.On("GET", "/GetAvailableCardTypes", TFakeAnswer::Json(
        R"({"cardTypes":[{"Id":2,"Name":"Strippenkaart","amountPerUnit":1000,"sortOrder":1}],"notification":4,"message":""})"));
    answers["S1"] = Card(2, 40);
    Open(TGiftCardKind::ZelkopayAsUnit, Array({Line(1, R"("WalletTypeId":2)")}));
    Scan(0, "S1");
    EXPECT_EQ(Sent("/GetAvailableCardTypes").size(), 1u);
    EXPECT_TRUE(Main(1).AsBoolean("InternalCardOk"));
    // Strips left is the balance over the amount per strip: 40 × 100 / 1000 = 4.
    EXPECT_EQ(dialog->lblStripUnitsLeft->text(), "4");
}

TEST_F(CardScan, TheHoldersPhotoIsFetchedOverHttpsOnly)
{
    backend.On("GET", "/RegisterCardVisit", TFakeAnswer::Json(R"({"VisitId":"VIS-1","notification":4,"message":""})"));
    struct Case {
        const char* photo;
        bool fetched;
    };
    // Only the first URL passes, with the https scheme and a host. Plain http, file, ftp, an https
    // URL without a host, and a scheme-relative URL are never handed to the loader. The visit is
    // accepted in every case, with or without a photo.
    const Case cases[] = {
        {"https://fotos.example/anna.png", true},   {"http://fotos.example/anna.png", false},
        {"file:///etc/passwd", false},              {"ftp://fotos.example/anna.png", false},
        {"https:///anna.png", false},               {"//fotos.example/anna.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo);
        photos.clear();
        answers["CV1"] = Card(0, 0, false, "[]", QStringLiteral(R"(,"name":"Anna","photoThumb":"%1")").arg(QLatin1String(c.photo)).toUtf8().constData());
        Open(TGiftCardKind::Cineville, Array({Line(1, R"("TicketTypeId":77)")}), TExternalType::Cineville);
        Scan(0, "CV1");
        EXPECT_EQ(photos, c.fetched ? QStringList{QString::fromLatin1(c.photo)} : QStringList{});
        EXPECT_TRUE(Main(1).AsBoolean("InternalCardOk"));
        // The visit is undone so the next case starts from an open line.
        WriteField(1, "InternalCardOk", false);
        delete dialog.data();
    }
}

TEST_F(CardScan, ARedemptionWhoseAnswerWasLostIsSettledByTheCardNeverSentAgainBlind)
{
    const char* valid = R"([{"isValid":true,"title":"Gratis drankje","valueIsPercentage":false,"voucherId":"V1","voucherValue":250},
        {"isValid":true,"title":"Popcorn","valueIsPercentage":false,"voucherId":"V9","voucherValue":100}])";
    struct Case {
        const char* name;
        // A null entry here means the code is taken out of the look-up answers, so the second
        // look-up gets the 404.
        const char* vouchersAfterwards;   // on the card at the second scan; none: the look-up fails
        std::size_t redemptions;          // ValidateGiftCard received in all
        bool accepted;
        const char* message;              // the message label after the second scan
    };
    const Case cases[] = {
        {"the voucher was used", R"([{"isValid":true,"title":"Popcorn","valueIsPercentage":false,"voucherId":"V9","voucherValue":100}])",
         1, true, "Kaart ***2345 was al ingewisseld; er is niet opnieuw ingewisseld."},
        {"the voucher is marked used",
         R"([{"isValid":false,"title":"Gratis drankje","valueIsPercentage":false,"voucherId":"V1","voucherValue":250},
             {"isValid":true,"title":"Popcorn","valueIsPercentage":false,"voucherId":"V9","voucherValue":100}])",
         1, true, "Kaart ***2345 was al ingewisseld; er is niet opnieuw ingewisseld."},
        {"the card is as before", valid, 2, true, ""},
        {"the card cannot be looked up", nullptr, 1, false,
         "Ongeldige aanmelding: Deze kaart is niet bekend. Het is niet bekend of het eerdere inwisselen van kaart ***2345 is "
         "gelukt; er is niets ingewisseld. Controleer in Zelkora of deze kaart voor bestelling 5001 al is ingewisseld "
         "voordat u verder gaat."},
        {"the card changed otherwise",
         R"([{"isValid":true,"title":"Gratis drankje","valueIsPercentage":false,"voucherId":"V1","voucherValue":250}])", 1,
         false,
         "Het antwoord op het eerdere inwisselen van kaart ***2345 is niet aangekomen, en het is niet vast te stellen of dat "
         "is gelukt. Er is niets ingewisseld. Controleer in Zelkora of deze kaart voor bestelling 5001 al is ingewisseld "
         "voordat u verder gaat."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh cards module and no unsettled-charges file, so no record from the previous case
        // is read back.
        cards.reset();
        QFile::remove(TdmCards::UnsettledChargesFileName());
        cards = std::make_unique<TdmCards>();
        Fill(cards->TableAvailableCardTypes, R"([{"Id":1,"amountPerUnit":0,"sortOrder":1}])");
        backend.ClearRequests();
        std::atomic<int> sent{0};
        // The first redemption's answer is dropped, so whether it went through is unknown. Any
        // later redemption is confirmed.
        backend.On("GET", "/ValidateGiftCard", [&](const TFakeRequest&) {
            return ++sent == 1 ? TFakeAnswer::Dropped()
                               : TFakeAnswer::Json(R"({"status":{"Code":200,"Description":"OK"},"notification":4,"message":""})");
        });
        // The message texts show a card only by its last four digits, so this code appears there
        // as ***2345.
        answers["8000012345"] = Card(0, 0, false, valid);
        Open(TGiftCardKind::InterSolveCoupon, Array({Line(1, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"V1")")}),
             TExternalType::InterSolve);
        // After the lost answer the line stays open and the label says the answer did not arrive.
        // The reference sent is kept, to compare with what the line takes on when the card is
        // later found redeemed.
        Scan(0, "8000012345");
        ASSERT_EQ(Sent("/ValidateGiftCard").size(), 1u);
        EXPECT_FALSE(Main(1).AsBoolean("InternalCardOk"));
        EXPECT_TRUE(dialog->lblMessage->text().startsWith("Het antwoord op het inwisselen van kaart ***2345 is niet aangekomen"))
            << dialog->lblMessage->text().toStdString();
        const std::string firstReference = Sent("/ValidateGiftCard")[0].Header("refPos");

        if (c.vouchersAfterwards)
            answers["8000012345"] = Card(0, 0, false, c.vouchersAfterwards);
        else
            answers.erase("8000012345");
        // Scanning again looks the card up before anything else. If V1 is gone or marked invalid,
        // the earlier redemption counts as done and the line is accepted under its first reference
        // without a new redemption. If the card is unchanged, V1 is redeemed again. If the look-up
        // fails, or the card changed in any other way (here V9 vanished), nothing is sent and the
        // line stays open with a message to check the order.
        Scan(0, "8000012345");
        CloseMessages();
        EXPECT_EQ(Sent("/ValidateGiftCard").size(), c.redemptions);
        EXPECT_EQ(Main(1).AsBoolean("InternalCardOk"), c.accepted);
        EXPECT_EQ(dialog->btnYes->isEnabled(), c.accepted);
        if (c.accepted && c.redemptions == 1)   // accepted under the reference it was redeemed with
            EXPECT_EQ(Main(1).AsString("ExternalRef2").toStdString(), firstReference);
        if (*c.message)
            EXPECT_EQ(dialog->lblMessage->text(), QString::fromUtf8(c.message));
        WriteField(1, "InternalCardOk", false);
        delete dialog.data();
    }
}

TEST_F(CardScan, OnlyAReadableAnswerSettlesARedemptionAnyOtherIsLookedUpBeforeTheNext)
{
    const char* unused = R"([{"isValid":true,"title":"Gratis drankje","valueIsPercentage":false,"voucherId":"V1","voucherValue":250}])";
    const char* used = R"([{"isValid":false,"title":"Gratis drankje","valueIsPercentage":false,"voucherId":"V1","voucherValue":250}])";
    const std::string ok = R"({"status":{"Code":200,"Description":"OK"},"notification":4,"message":""})";
    // This local list shadows the fixture's answers map. The look-up route is replaced below
    // anyway, so the map plays no part in this test.
    std::vector<TCardAnswerCase> answers = UnsettlingCardAnswers();
    answers.push_back({"refused", TFakeAnswer::Json(R"({"status":{"Code":409,"Description":"Deze kaart is al gebruikt."},"notification":4,"message":""})"), true});
    for (const TCardAnswerCase& a : answers)
        for (const bool carriedOut : {true, false}) {
            SCOPED_TRACE(std::string(a.Name) + (carriedOut ? ", carried out" : ", not carried out"));
            cards.reset();
            QFile::remove(TdmCards::UnsettledChargesFileName());
            cards = std::make_unique<TdmCards>();
            Fill(cards->TableAvailableCardTypes, R"([{"Id":1,"amountPerUnit":0,"sortOrder":1}])");
            backend.ClearRequests();
            std::atomic<bool> voucherUsed{false};
            std::atomic<int> redemptions{0};
            // The look-up shows V1 as used once a redemption has taken effect, so the second
            // scan's look-up tells the two runs apart.
            backend.On("GET", "/GetGiftCardInfo",
                       [&](const TFakeRequest&) { return TFakeAnswer::Json(Card(0, 0, false, voucherUsed ? used : unused)); });
            backend.On("GET", "/ValidateGiftCard", [&](const TFakeRequest&) {
                if (++redemptions == 1) {
                    if (carriedOut)
                        voucherUsed = true;
                    return a.Answer;
                }
                voucherUsed = true;
                return TFakeAnswer::Json(ok);
            });
            Open(TGiftCardKind::InterSolveCoupon, Array({Line(1, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"V1")")}),
                 TExternalType::InterSolve);
            Scan(0, "8000012345");
            ASSERT_EQ(redemptions.load(), 1);
            EXPECT_FALSE(Main(1).AsBoolean("InternalCardOk"));
            EXPECT_FALSE(dialog->btnYes->isEnabled());
            // A readable refusal shows the back end's words. Any other answer says the card may
            // have been redeemed after all and asks for a new scan, which looks the card up first.
            if (a.Readable)
                EXPECT_EQ(dialog->lblMessage->text(), "Ongeldige aanmelding: Deze kaart is al gebruikt.");
            else
                EXPECT_TRUE(dialog->lblMessage->text().endsWith(
                    "de kaart kan toch zijn ingewisseld. Scan de kaart opnieuw: eerst wordt de kaart opgevraagd, er wordt "
                    "niet dubbel ingewisseld.", Qt::CaseInsensitive))
                    << dialog->lblMessage->text().toStdString();
            const std::string firstReference = Sent("/ValidateGiftCard")[0].Header("refPos");

            // The card scanned again: what went out unsettled is settled by the look-up; after a refusal the
            // card is simply redeemed again.
            Scan(0, "8000012345");
            // Only an unreadable answer where the voucher really was used is settled by the
            // look-up alone. In every other run the second scan redeems again, and all runs end
            // with the line accepted and no message dialog open.
            const bool settledByLookUp = !a.Readable && carriedOut;
            EXPECT_EQ(redemptions.load(), settledByLookUp ? 1 : 2);
            EXPECT_TRUE(Main(1).AsBoolean("InternalCardOk"));
            if (settledByLookUp) {
                EXPECT_EQ(dialog->lblMessage->text(), "Kaart ***2345 was al ingewisseld; er is niet opnieuw ingewisseld.");
                EXPECT_EQ(Main(1).AsString("ExternalRef2").toStdString(), firstReference);
            }
            EXPECT_TRUE(Messages().isEmpty());
            WriteField(1, "InternalCardOk", false);
            delete dialog.data();
        }
}

// A redemption is acted on as the rule reads its answer, whatever the spelling: a confirmation (at 200
// or 201) accepts the line once; a refusal (the card's own status, the error flag alone in any spelling,
// the error notification as text) leaves it open with the back end's words, and it may simply go again.
// The answers that settle nothing are the next test's.
TEST_F(CardScan, ARedemptionIsActedOnAsTheRuleReadsItsAnswer)
{
    const char* unused = R"([{"isValid":true,"title":"Gratis drankje","valueIsPercentage":false,"voucherId":"V1","voucherValue":250}])";
    const TFakeAnswer ok = TFakeAnswer::Json(R"({"status":{"Code":200,"Description":"OK"},"notification":4,"message":""})");
    const TFakeAnswer refused = TFakeAnswer::Json(
        R"({"status":{"Code":409,"Description":"Deze kaart is al gebruikt."},"notification":4,"message":""})");
    answers["8000012345"] = Card(0, 0, false, unused);
    // Answer cases built around one refusal and one confirmation. Those meaning unknown are
    // skipped here, since the previous test covers them.
    for (const TExchangeAnswerCase& c : MoneyAnswerCases(refused, ok)) {
        if (c.Meaning == TAnswerMeaning::Unknown)
            continue;
        SCOPED_TRACE(c.Name);
        cards.reset();
        QFile::remove(TdmCards::UnsettledChargesFileName());
        cards = std::make_unique<TdmCards>();
        Fill(cards->TableAvailableCardTypes, R"([{"Id":1,"amountPerUnit":0,"sortOrder":1}])");
        backend.ClearRequests();
        // Shared and captured by value, so the route's handler holds its own counter that lives as
        // long as the handler does.
        auto redemptions = std::make_shared<std::atomic<int>>(0);
        backend.On("GET", "/ValidateGiftCard", [=](const TFakeRequest&) { return ++*redemptions == 1 ? c.Answer : ok; });
        Open(TGiftCardKind::InterSolveCoupon, Array({Line(1, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"V1")")}),
             TExternalType::InterSolve);
        Scan(0, "8000012345");
        EXPECT_EQ(redemptions->load(), 1);
        const bool confirmed = c.Meaning == TAnswerMeaning::Confirmed;
        EXPECT_EQ(Main(1).AsBoolean("InternalCardOk"), confirmed) << dialog->lblMessage->text().toStdString();
        if (confirmed) {
            // A confirmed line keeps as ExternalRef2 the refPos its redemption was sent with.
            EXPECT_EQ(Main(1).AsString("ExternalRef2").toStdString(), Sent("/ValidateGiftCard")[0].Header("refPos"));
        } else {
            EXPECT_TRUE(dialog->lblMessage->text().startsWith("Ongeldige aanmelding: ")) << dialog->lblMessage->text().toStdString();
            // After a refusal nothing is left unsettled, so the next scan redeems at once.
            Scan(0, "8000012345");
            EXPECT_EQ(redemptions->load(), 2) << "a refusal is settled: it may go again at once";
            EXPECT_TRUE(Main(1).AsBoolean("InternalCardOk"));
        }
        WriteField(1, "InternalCardOk", false);
        delete dialog.data();
    }
}

// A redemption moves money as a charge does: its record is on disk before its request leaves (the
// back end, answering, finds it there as sent), so a stop while it is under way leaves it known. Its
// answer then replaces it in one write: confirmed, kept until the order's commit; refused, gone;
// settling nothing, unknown.
TEST_F(CardScan, ARedemptionIsOnDiskBeforeItsRequestLeaves)
{
    const char* unused = R"([{"isValid":true,"title":"Gratis drankje","valueIsPercentage":false,"voucherId":"V1","voucherValue":250}])";
    answers["8000012345"] = Card(0, 0, false, unused);
    struct Case {
        const char* name;
        TFakeAnswer answer;
        const char* stateAfter;   // of the record on disk after the answer; empty: none
    };
    const Case cases[] = {
        {"confirmed", TFakeAnswer::Json(R"({"status":{"Code":200,"Description":"OK"},"notification":4,"message":""})"), "confirmed"},
        {"refused", TFakeAnswer::Json(R"({"status":{"Code":409,"Description":"Deze kaart is al gebruikt."},"notification":4,"message":""})"), ""},
        {"answer lost", TFakeAnswer::Dropped(), "unknown"},
    };
    // The states of the records of order 5001 on disk, as "row=state".
    const auto onDisk = [] {
        QStringList out;
        QFile file(TdmCards::UnsettledChargesFileName());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).object().value("unsettledCardCharges").toArray())
            if (v.toObject().value("orderId").toInt() == 5001)
                out << v.toObject().value("row").toString() + u'=' + v.toObject().value("state").toString();
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cards.reset();
        QFile::remove(TdmCards::UnsettledChargesFileName());
        cards = std::make_unique<TdmCards>();
        Fill(cards->TableAvailableCardTypes, R"([{"Id":1,"amountPerUnit":0,"sortOrder":1}])");
        backend.ClearRequests();
        auto seen = std::make_shared<QStringList>();
        // Reads the file at the moment the back end receives the request. The record must already
        // be there, marked sent, for row line:1.
        backend.On("GET", "/ValidateGiftCard", [=](const TFakeRequest&) {
            *seen = onDisk();
            return c.answer;
        });
        Open(TGiftCardKind::InterSolveCoupon, Array({Line(1, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"V1")")}),
             TExternalType::InterSolve);
        Scan(0, "8000012345");
        ASSERT_EQ(Sent("/ValidateGiftCard").size(), 1u);
        EXPECT_EQ(*seen, QStringList{QStringLiteral("line:1=sent")}) << "on disk while the request is under way";
        // After the answer the record is confirmed, gone, or unknown, according to the case.
        EXPECT_EQ(onDisk(), *c.stateAfter ? QStringList{QStringLiteral("line:1=") + QString::fromUtf8(c.stateAfter)}
                                          : QStringList{});
        CloseMessages();
        // Reopens the line so the next case's dialog starts from an unaccepted line.
        WriteField(1, "InternalCardOk", false);
        delete dialog.data();
    }
}

// Undoing a visit or a redemption follows the same rule: only a confirmed undo opens the line again. A
// refusal, or an answer that settles nothing (the visit or the redemption may still stand), leaves the
// line as it was and says so; nothing goes out on its own.
TEST_F(CardScan, AnUndoThatIsNotConfirmedLeavesTheLineAsItWas)
{
    const char* unused = R"([{"isValid":true,"title":"Gratis drankje","valueIsPercentage":false,"voucherId":"V1","voucherValue":250}])";
    answers["CV1"] = Card(0, 0, false, "[]", R"(,"name":"Anna de Vries")");
    answers["8000012345"] = Card(0, 0, false, unused);
    backend.On("GET", "/RegisterCardVisit", TFakeAnswer::Json(R"({"VisitId":"VIS-1","notification":4,"message":""})"));
    backend.On("GET", "/ValidateGiftCard", TFakeAnswer::Json(R"({"status":{"Code":200,"Description":"OK"},"notification":4,"message":""})"));
    struct TRoad
    {
        const char* Name;
        TGiftCardKind Kind;
        TExternalType Type;
        QByteArray Line;
        const char* Code;
        const char* Undo;
    };
    // Two roads to one rule. A visit line with show 12 is undone through the visit cancel, and a
    // coupon line is undone through the purchase cancel.
    const TRoad roads[] = {
        {"visit", TGiftCardKind::Cineville, TExternalType::Cineville, Line(1, R"("TicketTypeId":77,"ShowId":12)"), "CV1",
         "/CancelVisitCard"},
        {"redemption", TGiftCardKind::InterSolveCoupon, TExternalType::InterSolve,
         Line(1, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"V1")"), "8000012345", "/CancelGiftCardPurchase"},
    };
    const TFakeAnswer undone = TFakeAnswer::Json(R"({"notification":4,"message":""})");
    for (const TRoad& road : roads)
        for (const TExchangeAnswerCase& c : MoneyAnswerCases(BackendRefusal(409), undone)) {
            SCOPED_TRACE(std::string(road.Name) + ", " + c.Name);
            cards.reset();
            QFile::remove(TdmCards::UnsettledChargesFileName());
            cards = std::make_unique<TdmCards>();
            Fill(cards->TableAvailableCardTypes, R"([{"Id":1,"amountPerUnit":0,"sortOrder":1}])");
            backend.ClearRequests();
            // Only the undo route varies by case. The scan itself is always confirmed, so the line
            // is accepted before the undo is tried.
            backend.On("GET", road.Undo, c.Answer);
            Open(road.Kind, Array({road.Line}), road.Type);
            Scan(0, road.Code);
            ASSERT_TRUE(Main(1).AsBoolean("InternalCardOk"));
            dialog->ActionButton(0)->click();
            ASSERT_TRUE(WaitFor([&] { return Sent(road.Undo).size() == 1 && !dialog->BusyMaskVisible(); }));
            QTest::qWait(20);
            const bool confirmed = c.Meaning == TAnswerMeaning::Confirmed;
            // Only a confirmed undo opens the line. Any other answer keeps it accepted, and the
            // label starts with "Fout: ". An unknown outcome says so, and a refusal gives the
            // fixed refusal text.
            EXPECT_EQ(Main(1).AsBoolean("InternalCardOk"), !confirmed);
            if (!confirmed) {
                const QString text = dialog->lblMessage->text();
                EXPECT_TRUE(text.startsWith("Fout: ")) << text.toStdString();
                if (c.Meaning == TAnswerMeaning::Unknown)
                    EXPECT_TRUE(text.contains("is niet bekend of")) << text.toStdString();
                else
                    EXPECT_EQ(text, "Fout: Geweigerd door de server.");
            }
            // Waits past the undo's answer to show that no second undo goes out by itself.
            QTest::qWait(50);
            EXPECT_EQ(Sent(road.Undo).size(), 1u) << "an undo is never sent again by itself";
            WriteField(1, "InternalCardOk", false);
            delete dialog.data();
        }
}

// Cineville has no look-up of a visit: after an answer that neither confirms nor refuses the visit (no
// visit id its undo could use), the pass scanned again asks the cashier before the visit goes out again.
// A refusal is registered again at once; a confirmation goes out once.
TEST_F(CardScan, AVisitAnswerThatNeitherConfirmsNorRefusesIsAskedAboutBeforeTheNext)
{
    answers["CV1234"] = Card(0, 0, false, "[]", R"(,"name":"Anna de Vries")");
    const TFakeAnswer confirmation = TFakeAnswer::Json(R"({"VisitId":"VIS-1","notification":4,"message":""})");
    for (const TExchangeAnswerCase& c : MoneyAnswerCases(BackendRefusal(409), confirmation)) {
        SCOPED_TRACE(c.Name);
        cards.reset();
        cards = std::make_unique<TdmCards>();
        backend.ClearRequests();
        auto visits = std::make_shared<std::atomic<int>>(0);
        // The first visit gets the case's answer, and any later visit is confirmed with VIS-1.
        backend.On("GET", "/RegisterCardVisit", [=](const TFakeRequest&) { return ++*visits == 1 ? c.Answer : confirmation; });
        Open(TGiftCardKind::Cineville, Array({Line(1, R"("TicketTypeId":77,"ShowId":12)")}), TExternalType::Cineville);
        Scan(0, "CV1234");
        EXPECT_EQ(visits->load(), 1);
        if (c.Meaning == TAnswerMeaning::Confirmed) {
            EXPECT_TRUE(Main(1).AsBoolean("InternalCardOk"));
            EXPECT_EQ(Main(1).AsString("ExternalRef2"), "VIS-1");
            delete dialog.data();
            continue;
        }
        const bool unknown = c.Meaning == TAnswerMeaning::Unknown;
        EXPECT_FALSE(Main(1).AsBoolean("InternalCardOk"));
        // A line that is not accepted never holds a visit id.
        EXPECT_TRUE(Main(1).AsString("ExternalRef2").isEmpty()) << "no line without a visit id its undo can use";
        EXPECT_EQ(dialog->lblMessage->text().startsWith("Ongeldige aanmelding: "), !unknown)
            << dialog->lblMessage->text().toStdString();
        // The pass is marked unsettled for show 12 only when the answer settled nothing. A refusal
        // leaves nothing to ask about.
        EXPECT_EQ(cards->VisitOutcomeUnknown("CV1234", 12), unknown);

        // For a refusal the second scan registers the visit at once. For an unknown outcome a
        // question comes first, and No sends nothing and leaves the pass unsettled.
        Scan(0, "CV1234");
        if (unknown) {
            EXPECT_EQ(visits->load(), 1) << "the cashier is asked first";
            TSimpleTextDialog* question = Message();
            ASSERT_NE(question, nullptr);
            EXPECT_TRUE(question->MemoText->toPlainText().contains("Controleer in Zelkora of dit bezoek"))
                << question->MemoText->toPlainText().toStdString();
            // "Nee": nothing goes out, the pass stays unsettled.
            question->btnNo->click();
            QTest::qWait(50);
            EXPECT_EQ(visits->load(), 1);
            EXPECT_TRUE(cards->VisitOutcomeUnknown("CV1234", 12));
            Scan(0, "CV1234");
            question = Message();
            ASSERT_NE(question, nullptr);
            // Yes sends the visit again. The confirmed visit accepts the line with VIS-1 and
            // clears the unsettled mark.
            question->btnYes->click();
            ASSERT_TRUE(WaitFor([&] { return visits->load() == 2 && !dialog->BusyMaskVisible(); }));
            QTest::qWait(20);
        }
        EXPECT_EQ(visits->load(), 2);
        EXPECT_TRUE(Main(1).AsBoolean("InternalCardOk"));
        EXPECT_EQ(Main(1).AsString("ExternalRef2"), "VIS-1");
        EXPECT_FALSE(cards->VisitOutcomeUnknown("CV1234", 12));
        delete dialog.data();
    }
}

TEST_F(CardScan, CardFieldsAndTheBackEndsMessagesShowAsPlainText)
{
    const TMarkupProbe probe;
    // Double quotes are escaped so the probe's markup can sit inside a JSON string. The same text
    // goes into the card's name and into the refused visit's message.
    const QString quoted = QString(probe.Markup).replace("\"", "\\\"");
    answers["CV1"] = Card(0, 0, false, "[]", (QStringLiteral(R"(,"name":")") + quoted + u'"').toUtf8().constData());
    backend.On("GET", "/RegisterCardVisit",
               TFakeAnswer::Json(QStringLiteral(R"({"notification":2,"message":"%1"})").arg(quoted).toStdString(), 409));
    Open(TGiftCardKind::Cineville, Array({Line(1, R"("TicketTypeId":77)")}), TExternalType::Cineville);
    Scan(0, "CV1");
    // Both labels show the markup as literal characters, and the probe finds nothing drawn from
    // it.
    EXPECT_EQ(dialog->lblCinevilleName->text(), probe.Markup);
    EXPECT_EQ(dialog->lblMessage->text(), QStringLiteral("Ongeldige aanmelding: ") + probe.Markup);
    EXPECT_FALSE(TMarkupProbe::DrawsThePicture(dialog));
}

// A coupon's redemption for a line confirmed and kept, the line's reference lost (a reload): scanned
// again, the very card is not redeemed a second time; another card whose code ends in the same four
// digits is not that card, whatever its vouchers show, and is redeemed for the line as any card.
TEST_F(CardScan, ARedemptionKeptForALineIsTheKeptCardsAloneNotOneEndingTheSame)
{
    const char* valid = R"([{"isValid":true,"title":"Gratis drankje","valueIsPercentage":false,"voucherId":"V1","voucherValue":250}])";
    struct Case {
        const char* name;
        const char* code;
        std::size_t redemptions;   // ValidateGiftCard sent for the scan
        const char* message;       // the message label after the scan; empty: none asked of it
    };
    const Case cases[] = {
        {"the kept card", "8000012345", 0, "Kaart ***2345 was al ingewisseld; er is niet opnieuw ingewisseld."},
        {"another card ending in the same four", "8000992345", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cards.reset();
        QFile::remove(TdmCards::UnsettledChargesFileName());
        cards = std::make_unique<TdmCards>();
        Fill(cards->TableAvailableCardTypes, R"([{"Id":1,"amountPerUnit":0,"sortOrder":1}])");
        TUnsettledCardCharge redeemed;
        redeemed.OrderId = 5001;
        redeemed.Row = TUnsettledCardCharge::LineRow(1);
        redeemed.Code = QStringLiteral("8000012345");
        redeemed.Amount = Currency::FromCents(1250);   // the line's 10,00 and the voucher's 2,50
        redeemed.Kind = int(TGiftCardKind::InterSolveCoupon);
        redeemed.VoucherId = QStringLiteral("V1");
        redeemed.Reference = QStringLiteral("639012345678");
        cards->NoteChargeConfirmed(redeemed, redeemed.Amount, std::nullopt);
        backend.ClearRequests();
        backend.On("GET", "/ValidateGiftCard",
                   TFakeAnswer::Json(R"({"status":{"Code":200,"Description":"OK"},"notification":4,"message":""})"));
        answers[c.code] = Card(0, 0, false, valid);
        Open(TGiftCardKind::InterSolveCoupon, Array({Line(1, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"V1")")}),
             TExternalType::InterSolve);
        // The kept card is accepted without a new redemption, taking over the kept reference. A
        // different code with the same last four digits is redeemed normally and gets a new
        // reference.
        Scan(0, QString::fromLatin1(c.code));
        CloseMessages();
        const auto sent = Sent("/ValidateGiftCard");
        ASSERT_EQ(sent.size(), c.redemptions);
        if (!sent.empty())
            EXPECT_EQ(sent[0].Header("cardIdentifier"), c.code);
        EXPECT_TRUE(Main(1).AsBoolean("InternalCardOk"));
        EXPECT_EQ(dialog->lblMessage->text(), QString::fromUtf8(c.message));
        if (c.redemptions == 0)
            EXPECT_EQ(Main(1).AsString("ExternalRef2"), redeemed.Reference) << "accepted under the reference it was redeemed with";
        else
            EXPECT_NE(Main(1).AsString("ExternalRef2"), redeemed.Reference);
        delete dialog.data();
    }
}
