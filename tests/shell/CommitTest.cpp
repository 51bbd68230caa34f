// The commit from the main window against the demo venue: the checks before anything is sent, in
// their order and with their texts; the card dialogs that run the checks again; "Bijpinnen"; the
// answers by order status with printing, invoice and pass printing; one commit at a time; and a sale
// from login to the tickets on a network ticket printer.
#include "tests/shell/SaleFixture.h"

#include "core/Helpers.h"
#include "core/Logging.h"
#include "core/uDmHelper.h"
#include "core/uPrtRaw.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

namespace {

// The card dialogs as the checks open them: title and call, nothing more.
class TScanRecorder : public TStandInDialog, public IfrmScanUnitCards
{
public:
    // Stands in for the card scan dialog. Its calls are recorded with the dialog's title, which
    // gives the "Kaarten scannen:CustomShow(" prefix of kScan.
    TScanRecorder() : TStandInDialog(QStringLiteral("Kaarten scannen")) {}
    TDialogBase* Dialog() override { return this; }
    // Records only the caption; the kind and type decide nothing in these tests. show() makes the
    // dialog count as opened.
    void CustomShow(TGiftCardKind, TExternalType, const QString& caption) override
    {
        Calls.append(QStringLiteral("CustomShow(%1)").arg(caption));
        show();
    }
};

// Same as TScanRecorder for the charge dialog, titled "Kaarten opwaarderen" to match kCharge.
class TChargeRecorder : public TStandInDialog, public IfrmGiftcardAutoCharge
{
public:
    TChargeRecorder() : TStandInDialog(QStringLiteral("Kaarten opwaarderen")) {}
    TDialogBase* Dialog() override { return this; }
    void CustomShow(TExternalType, TGiftCardKind, const QString& caption) override
    {
        Calls.append(QStringLiteral("CustomShow(%1)").arg(caption));
        show();
    }
};

class Commit : public TSaleFixture
{
protected:
    // Makes the main window create the two recorders instead of the real card dialogs, so a check
    // that opens one only leaves a recorded call.
    void InstallWorkAreas(TWorkAreaFactory& f) override
    {
        f.FrmScanUnitCards = [](TFormBase* owner) -> IfrmScanUnitCards* { return TFormBase::ChildForm<TScanRecorder>(owner); };
        f.FrmGiftcardAutoCharge = [](TFormBase* owner) -> IfrmGiftcardAutoCharge* {
            return TFormBase::ChildForm<TChargeRecorder>(owner);
        };
    }
};
using Q = TfrmMain::TCardQuestion;

Currency Euro(int units)
{
    return Currency::FromUnits(units);
}

// The expected recorded call is this prefix plus the caption and ")".
const QString kScan = QStringLiteral("Kaarten scannen:CustomShow(");
const QString kCharge = QStringLiteral("Kaarten opwaarderen:CustomShow(");

// The card module answers yes to the given questions; the rebook check fails with its reason when
// rebookReason is set.
void CardsSay(QSet<Q> yes, QString rebookReason = {})
{
    // Replaces the card module's answers through a static hook, so the setting outlives a test
    // unless reset. Tests reset it with CardsSay({}) or by setting it to nullptr.
    TfrmMain::CardAnswers = [yes, rebookReason](Q q, QString* reason) -> std::optional<bool> {
        // The rebook check passes only when no reason is given, and hands the reason back whenever
        // a pointer is passed.
        if (q == Q::ValidateRebook) {
            if (reason)
                *reason = rebookReason;
            return rebookReason.isEmpty();
        }
        return yes.contains(q);
    };
}

// Builds a CommitOrder answer for order 5001. ReservationId is set only for status 2, and
// ClientDoc is null when there is no invoice, so no invoice is shown.
std::string CommitAnswer(int status, const QString& message = {}, const QByteArray& invoice = {}, int passId = 0,
                         const QString& tickets = {})
{
    QJsonObject o{{"OrderId", 5001}, {"PassId", passId}, {"ReservationId", status == 2 ? 5001 : 0},
                  {"TransactieStatus", status}, {"ClientPrintLineA", tickets}, {"ClientPrintLineB", ""},
                  {"ClientDoc", invoice.isEmpty() ? QJsonValue() : QJsonValue(QString::fromLatin1(invoice))},
                  {"ClientProcessByteArray", QJsonValue()}, {"notification", 4}, {"message", message}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

// ---------------------------------------------------------------- the checks, in their order

TEST_F(Commit, EveryCheckStopsTheCommitWithItsOwnWordsInItsTurn)
{
    enum class TOutcome { Nothing, Dialog, Note, CardDialog, Commit };
    struct Row
    {
        const char* Check;
        std::function<void(Commit*)> Arrange;
        TOutcome Outcome;
        // The expected captions are the dialog's caption, a bar, then its text, so an empty
        // caption starts with "|".
        QString Expected;   // "caption|text" of a dialog, a notification's text, a card dialog's call
        TNotificationType NoteType = TNotificationType::Error;
    };
    const QString notPossible = QStringLiteral("Niet mogelijk|");
    // Each row arranges one failing check on a clean sale; the first check to fail must be the one
    // that answers. Card rows also say yes to a later question, such as the wallet charge, to show
    // the earlier check wins.
    const std::vector<Row> rows = {
        {"1 product to pick", [](Commit* t) { t->w->frameOrderItems->SelectProductForProcessingModus = true; },
         TOutcome::Dialog,
         QStringLiteral("|Kies een product voor korting, breuk, promotie of eigen gebruik. Wil je dit niet? Verwijder "
                        "dan de actie uit de transactie.")},
        {"2 no order", [](Commit*) { dmMain->TableOrder->Close(); }, TOutcome::Nothing, {}},
        {"3 no lines", [](Commit*) { dmMain->TableOrderDetails->Close(); }, TOutcome::Nothing, {}},
        {"4 no payment types", [](Commit*) { dmMain->TablePaymentTypes->Close(); }, TOutcome::Dialog,
         QStringLiteral("|Er zijn geen betaalwijzen actief voor deze kassa. Koppel in de backoffice minimaal 1 "
                        "betaalwijze aan deze kassa.")},
        {"5 too many lines",
         [](Commit* t) {
             // 500 extra lines plus the order's own line go past the limit of 300 in the note.
             for (int i = 0; i < 500; ++i)
                 t->AddLine(5001, 91000 + i, Euro(1));
         },
         TOutcome::Note, QStringLiteral("Maximaal te bestellen is: 300"), TNotificationType::Error},
        {"6a pass without visitor",
         [](Commit* t) {
             t->AddLine(5001, 90100, Euro(10), 201, true);
             t->MakePassProduct(201);
         },
         TOutcome::Dialog, notPossible + QStringLiteral("Een pas kan alleen op naam worden verkocht.")},
        {"6b quick visitor on account",
         [](Commit* t) {
             t->LoadFakeVisitor(true);
             // An invoice payment of 25 for the row's quick visitor.
             t->AddPayment(uCommon::INVOICE_ID, Euro(25));
         },
         TOutcome::Dialog,
         notPossible + QStringLiteral("Het is voor een snelle bezoeker niet mogelijk om op rekening te kopen.")},
        {"6c quick visitor buys a pass",
         [](Commit* t) {
             t->LoadFakeVisitor(true);
             t->AddLine(5001, 90100, Euro(10), 201, true);
             t->MakePassProduct(201);
         },
         TOutcome::Dialog, notPossible + QStringLiteral("Het is voor een snelle bezoeker niet mogelijk een pas te kopen.")},
        {"8 PIN desk without port",
         [](Commit* t) {
             // Marks the till as a PIN till and pays with type 2; the check also needs the card
             // module to report something to charge or register.
             dmMain->TableTilloras->Edit();
             dmMain->TableTilloras->FieldByName(QStringLiteral("hasPinTerminal")).SetAsBoolean(true);
             dmMain->TableTilloras->Post();
             t->AddPayment(2, Euro(25));
             CardsSay({Q::ExternalToChargeOrToRegister});
         },
         TOutcome::Dialog,
         notPossible + QStringLiteral("Dit is een pinkassa maar de com poort is niet gekoppeld.\n\nKies een andere "
                                      "betaalwijze of stel de correcte com poort in.")},
        {"9 rebook on cards",
         [](Commit*) {
             // The rebook reason comes back verbatim as the dialog text.
             CardsSay({}, QStringLiteral("Cineville kaarten kunnen niet worden omgeboekt. De klant dient zelf online "
                                         "te annuleren."));
         },
         TOutcome::Dialog,
         notPossible + QStringLiteral("Cineville kaarten kunnen niet worden omgeboekt. De klant dient zelf online te "
                                      "annuleren.")},
        {"10 InterSolve", [](Commit*) { CardsSay({Q::InterSolveCardsToRedeem, Q::WalletAndNeedsToChargeWallet}); },
         TOutcome::CardDialog, kScan + QStringLiteral("InterSolve kaart(en) invullen.)")},
        {"11 museum", [](Commit*) { CardsSay({Q::MuseaCardsToRedeem, Q::BGLCardsToRedeem}); }, TOutcome::CardDialog,
         kScan + QStringLiteral("Museum kaart(en) invullen.)")},
        {"12 BGL", [](Commit*) { CardsSay({Q::BGLCardsToRedeem}); }, TOutcome::CardDialog,
         kScan + QStringLiteral("BGL kaart(en) invullen.)")},
        {"13 payments short of the total",
         [](Commit* t) {
             // 20 paid against 25 due. The payment check answers before the wallet charge that is
             // also asked for.
             t->AddPayment(1, Euro(20));
             CardsSay({Q::WalletAndNeedsToChargeWallet});
         },
         TOutcome::Note, QStringLiteral("Totaal bedrag klopt niet met meerdere betaalwijze"),
         TNotificationType::ErrorPopup},
        {"14 Cineville with Print on",
         [](Commit* t) {
             // With Print on and enabled, Cineville cards go to the scan dialog.
             t->w->cbPrint->setEnabled(true);
             t->w->cbPrint->setChecked(true);
             CardsSay({Q::CinevilleAndNeedsToCharge, Q::WalletAndNeedsToChargeWallet});
         },
         TOutcome::CardDialog, kScan + QStringLiteral("Cineville kaart(en) invullen.)")},
        {"14 Cineville, Print off and no printer",
         [](Commit* t) {
             // With Print off and disabled the message adds the hint to pick a printer in the
             // menu. The next row, enabled but unchecked, gets the message without that hint.
             t->w->cbPrint->setChecked(false);
             t->w->cbPrint->setEnabled(false);
             CardsSay({Q::CinevilleAndNeedsToCharge});
         },
         TOutcome::Dialog,
         QStringLiteral("|Een Cineville kaart kan alleen worden afgehaald en aangemeld als een printer is geselecteerd en "
                        "Print aan staat.\n\nGa naar het Menu en kies een printer.")},
        {"14 Cineville, Print released",
         [](Commit* t) {
             t->w->cbPrint->setEnabled(true);
             t->w->cbPrint->setChecked(false);
             CardsSay({Q::CinevilleAndNeedsToCharge});
         },
         TOutcome::Dialog,
         QStringLiteral("|Een Cineville kaart kan alleen worden afgehaald en aangemeld als een printer is geselecteerd en "
                        "Print aan staat.")},
        {"15 strip cards to check", [](Commit*) { CardsSay({Q::WalletAndNeedsToValidateUnitCards, Q::WalletAndNeedsToChargeWallet}); },
         TOutcome::CardDialog, kScan + QStringLiteral("Strippenkaart(en) invullen.)")},
        {"16 strip cards to charge", [](Commit*) { CardsSay({Q::WalletAndNeedsToChargeUnitCards, Q::WalletAndNeedsToChargeWallet}); },
         TOutcome::CardDialog, kCharge + QStringLiteral("Automatisch afwaarderen strippenkaarten.)")},
        {"17 cinema voucher to charge", [](Commit*) { CardsSay({Q::DutchCinemaCardAndNeedsToChargeCard, Q::WalletAndNeedsToChargeWallet}); },
         TOutcome::CardDialog, kCharge + QStringLiteral("Automatisch afwaarderen Digitale Bioscoopbon)")},
        {"18 wallet to charge", [](Commit*) { CardsSay({Q::WalletAndNeedsToChargeWallet}); }, TOutcome::CardDialog,
         kCharge + QStringLiteral("Automatisch afwaarderen cadeaubon)")},
        {"19 all clear", [](Commit*) {}, TOutcome::Commit, {}},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.Check);
        // A sale of one ticket of 25, nothing paid yet, Contant chosen.
        CloseDialogs();
        // Clears any card answers left by the previous row before the sale is rebuilt.
        TfrmMain::CardAnswers = nullptr;
        dmMain->TableVisitor->Close();
        dmMain->TablePassProducts->Close();
        dmMain->TableOrderPaymentTypes->Close();
        dmMain->TableTilloras->Edit();
        dmMain->TableTilloras->FieldByName(QStringLiteral("hasPinTerminal")).SetAsBoolean(false);
        dmMain->TableTilloras->Post();
        // Row 4 closed the payment types; they return only by loading the venue context again,
        // which is waited for up to 10 seconds.
        if (!HasRow(dmMain->TablePaymentTypes)) {
            // The desk's payment types come back with the venue context.
            bool loaded = false;
            dmMain->PreLoad([&](const TServerResult&) { loaded = true; });
            ASSERT_TRUE(FakeWaitUntil([&] { return loaded; }, std::chrono::seconds(10)));
        }
        dmMain->TablePaymentTypes->Refresh();
        w->frameOrderItems->SelectProductForProcessingModus = false;
        // A one-ticket order of 25 with Contant chosen as the quick payment type 1; each row then
        // changes one thing.
        FakeOrder({Euro(25)});
        w->BindPaymentType();
        w->btnPayment1->setChecked(true);
        dmMain->SetHotPaymentTypeId(1);
        row.Arrange(this);
        // Cleared after arranging, so only what the commit itself says is checked.
        Notes.clear();
        backend.ClearRequests();

        w->DoCommitWithPreChecks(false, false, false, w->cbPrint->isChecked());

        const QStringList dialogs = Dialogs();
        const QStringList cards = StandInDialogCalls();
        switch (row.Outcome) {
        case TOutcome::Nothing:
            EXPECT_TRUE(dialogs.isEmpty());
            EXPECT_TRUE(Notes.isEmpty());
            EXPECT_TRUE(cards.isEmpty());
            break;
        case TOutcome::Dialog:
            EXPECT_EQ(dialogs, QStringList{row.Expected});
            EXPECT_TRUE(cards.isEmpty());
            break;
        case TOutcome::Note:
            EXPECT_EQ(Notes.size(), 1);
            EXPECT_TRUE(HasNote(row.Expected, row.NoteType)) << NoteTexts().join(u'|').toStdString();
            // An error popup shows the same text in a dialog.
            for (const QString& d : dialogs)
                EXPECT_EQ(d.section(u'|', 1), row.Expected);
            break;
        case TOutcome::CardDialog:
            EXPECT_EQ(cards, QStringList{row.Expected});
            EXPECT_TRUE(dialogs.isEmpty());
            break;
        case TOutcome::Commit:
            EXPECT_TRUE(dialogs.isEmpty());
            EXPECT_TRUE(cards.isEmpty());
            break;
        }
        // Only a sale that passes every check leaves the commit busy.
        EXPECT_EQ(dmMain->OrderCommitIsBusy(), row.Outcome == TOutcome::Commit);
        if (row.Outcome == TOutcome::Commit) {
            ASSERT_TRUE(WaitIdle());
            ASSERT_EQ(CountRequests("/CommitOrder"), 1);
            // The chosen quick payment covers the order.
            const QByteArray payments = QUrl::fromPercentEncoding(
                QByteArray::fromStdString(backend.Requests().back().Header("orderPayments"))).toUtf8();
            EXPECT_TRUE(payments.contains("\"paymentTypeId\":1")) << payments.toStdString();
            EXPECT_TRUE(payments.contains("\"amount\":25")) << payments.toStdString();
        }
    }
}

// The quick key beside card payments already charged (fixed, as one restored for its order) pays the
// rest with its payment type, as payment selection would; beside anything else it adds nothing, and
// payments short of the total are said as before.
TEST_F(Commit, TheQuickKeyPaysTheRestBesideChargedCardPayments)
{
    struct TRow
    {
        int PaymentTypeId;
        int Euros;
        bool ChargedCard;   // a wallet card payment charged (ExtenalIsComplete)
    };
    struct TCase
    {
        const char* Name;
        QList<TRow> Rows;
        bool Commits;
        const char* Sent;   // the payments the commit carries, in their order
    };
    // Card 5 charged leaves 25-5 = 20 for the quick key; cards 5 and 10 leave 10; a card for 25
    // leaves nothing to add. A card not charged yet, or cash beside a card, stops the commit with
    // the mismatch note.
    const TCase cases[] = {
        {"a charged card for part", {{12, 5, true}}, true, R"([[12,5],[1,20]])"},
        {"two charged cards for part", {{12, 5, true}, {12, 10, true}}, true, R"([[12,5],[12,10],[1,10]])"},
        {"a charged card for all", {{12, 25, true}}, true, R"([[12,25]])"},
        {"a card not charged yet", {{12, 5, false}}, false, ""},
        {"cash beside a charged card", {{12, 5, true}, {1, 10, false}}, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CloseDialogs();
        CardsSay({});
        FakeOrder({Euro(25)});
        w->BindPaymentType();
        w->btnPayment1->setChecked(true);
        dmMain->SetHotPaymentTypeId(1);
        // Starts each case with no payment rows.
        dmMain->TableOrderPaymentTypes->Close();
        int card = 0;
        for (const TRow& r : c.Rows) {
            AddPayment(r.PaymentTypeId, Euro(r.Euros));
            // Only type 12 rows are turned into wallet card payments; other rows stay plain
            // payments.
            if (r.PaymentTypeId != 12)
                continue;
            MemTable* p = dmMain->TableOrderPaymentTypes;
            p->Edit();
            p->FieldByName(QStringLiteral("ExternalTypeId")).SetAsInteger(2);
            // ++card gives each card its own reference, such as 1000000011 and 1000000012.
            p->FieldByName(QStringLiteral("ExternalRef1")).SetAsString(QStringLiteral("100000001%1").arg(++card));
            p->FieldByName(QStringLiteral("ExternalIsOK")).SetAsBoolean(true);
            // The card holds enough: a card not charged yet keeps its amount.
            p->FieldByName(QStringLiteral("CardCurrentBalance")).SetAsCurrency(Euro(50));
            // The field name is spelled "ExtenalIsComplete", as the table has it.
            p->FieldByName(QStringLiteral("ExtenalIsComplete")).SetAsBoolean(r.ChargedCard);
            p->Post();
        }
        Notes.clear();
        backend.ClearRequests();

        w->DoCommitWithPreChecks(false, false, false, false);
        ASSERT_TRUE(WaitIdle());
        ASSERT_EQ(CountRequests("/CommitOrder"), c.Commits ? 1 : 0) << NoteTexts().join(u'|').toStdString();
        if (!c.Commits) {
            EXPECT_TRUE(HasNote(QStringLiteral("Totaal bedrag klopt niet met meerdere betaalwijze"), TNotificationType::ErrorPopup))
                << NoteTexts().join(u'|').toStdString();
            // A refused commit adds no payment row for the quick key.
            EXPECT_EQ(dmMain->TableOrderPaymentTypes->RecordCount(), c.Rows.size()) << "nothing added";
            continue;
        }
        // Reduces each sent payment to [type, amount] so the order and the amounts compare as one
        // compact JSON text.
        QJsonArray sent;
        const QByteArray payments =
            QUrl::fromPercentEncoding(QByteArray::fromStdString(backend.Requests().back().Header("orderPayments"))).toUtf8();
        for (const QJsonValue& v : QJsonDocument::fromJson(payments).array())
            sent.append(QJsonArray{v.toObject().value("paymentTypeId").toInt(), v.toObject().value("amount").toDouble()});
        EXPECT_EQ(QJsonDocument(sent).toJson(QJsonDocument::Compact), QByteArray(c.Sent)) << payments.toStdString();
    }
}

TEST_F(Commit, CardDialogsRunTheChecksAgainButAFailedChargeDoesNot)
{
    FakeOrder({Euro(25)});
    w->BindPaymentType();
    CardsSay({Q::WalletAndNeedsToChargeWallet});
    // Only the wallet charge is asked for, so the charge dialog opens and its completion callback
    // is set.
    w->DoCommitWithPreChecksHelper();
    ASSERT_EQ(StandInDialogCalls(), QStringList{kCharge + QStringLiteral("Automatisch afwaarderen cadeaubon)")});
    CloseDialogs();
    ASSERT_TRUE(GiftcardAutoChargeIsCompleted);

    // The charge failed: the cashier presses pay again.
    GiftcardAutoChargeIsCompleted(false);
    EXPECT_TRUE(StandInDialogCalls().isEmpty());
    EXPECT_FALSE(dmMain->OrderCommitIsBusy());

    // A unit-card dialog confirmed: the checks run again from the start.
    CardsSay({Q::InterSolveCardsToRedeem});
    w->DoCommitWithPreChecksHelper();
    CloseDialogs();
    // The card module now answers no, so when the scan dialog completes the checks run again from
    // the start, all pass and the commit starts.
    CardsSay({});
    TfrmScanUnitCardsIsCompleted();
    EXPECT_TRUE(dmMain->OrderCommitIsBusy());
    ASSERT_TRUE(WaitIdle());

    // A charge that succeeded goes on to the commit.
    FakeOrder({Euro(25)});
    CardsSay({Q::WalletAndNeedsToChargeWallet});
    w->DoCommitWithPreChecksHelper();
    CloseDialogs();
    CardsSay({});
    backend.ClearRequests();
    // A successful charge goes on to the commit without the cashier pressing again.
    GiftcardAutoChargeIsCompleted(true);
    EXPECT_TRUE(dmMain->OrderCommitIsBusy());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(CountRequests("/CommitOrder"), 1);
}

TEST_F(Commit, UncheckedLinesAreConfirmedFirstExceptWhenCollectingAReservation)
{
    FakeOrder({Euro(25)});
    AddLine(5001, 90002, Euro(10), 101, false, false);
    w->BindPaymentType();
    // The added line is unchecked, so the pay key first asks whether the unchecked lines may be
    // removed.
    w->btnCommitOrderClick();
    ASSERT_EQ(MessageTexts(), QStringList{QStringLiteral("Niet alles is aangevinkt, deze zullen worden verwijderd.")});
    // No stops the commit.
    Messages()[0]->btnNoClick();
    EXPECT_FALSE(dmMain->OrderCommitIsBusy());

    w->btnCommitOrderClick();
    ASSERT_FALSE(Messages().isEmpty());
    Messages().last()->btnYesClick();
    EXPECT_TRUE(dmMain->OrderCommitIsBusy());
    ASSERT_TRUE(WaitIdle());

    FakeOrder({Euro(25)});
    AddLine(5001, 90002, Euro(10), 101, false, false);
    CloseDialogs();
    // When collecting a reservation the question is skipped and the commit starts at once.
    dmMain->CurrentTilloraMode = TTilloraMode::AfhalenReservering;
    w->btnCommitOrderClick();
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_TRUE(dmMain->OrderCommitIsBusy());
    ASSERT_TRUE(WaitIdle());
}

// ---------------------------------------------------------------- Bijpinnen

TEST_F(Commit, PaymentsOverTheTotalPayTheDifferenceOutOnceConfirmed)
{
    // 25 paid on an order of 20 leaves 5 over.
    FakeOrder({Euro(20)});
    AddPayment(1, Euro(25));
    w->BindPaymentType();

    // Without the role the payments simply do not match.
    RemoveRole("CanWithdrawExtraCash");
    w->DoCommitWithPreChecksHelper();
    EXPECT_TRUE(HasNote(QStringLiteral("Totaal bedrag klopt niet met meerdere betaalwijze"), TNotificationType::ErrorPopup));
    EXPECT_FALSE(dmMain->OrderCommitIsBusy());
    CloseDialogs();

    AddRole("CanWithdrawExtraCash");
    w->DoCommitWithPreChecksHelper();
    ASSERT_EQ(Messages().size(), 1);
    TSimpleTextDialog* ask = Messages()[0];
    EXPECT_EQ(ask->windowTitle(), QStringLiteral("Bijpinnen"));
    // The question states the amount to pay out, here 25-20 = € 5,00.
    EXPECT_EQ(ask->MemoText->toPlainText(),
              QStringLiteral("Het totaal bedrag van de betaalwijzen is anders dan het totaal bedrag van de kaarten. Is "
                             "bijpinnen / contant geld uitgeven de bedoeling?\n\n\nUitgifte bedrag: € 5,00"));
    EXPECT_EQ(ask->btnYes->text(), QStringLiteral("Bijpinnen / geld uitgeven"));

    // Cancel changes nothing; pay again asks again.
    ask->btnNoClick();
    EXPECT_EQ(dmMain->TableOrderPaymentTypes->RecordCount(), 1);
    EXPECT_FALSE(dmMain->TableOrder->Current().AsBoolean(QStringLiteral("PinConfirmed")));
    EXPECT_FALSE(dmMain->OrderCommitIsBusy());
    w->DoCommitWithPreChecksHelper();
    ASSERT_FALSE(Messages().isEmpty());
    Messages().last()->btnYesClick();

    // Yes sets PinConfirmed and adds a second row of type 1 for -5, so the payments sum to the
    // order's 20.
    EXPECT_TRUE(dmMain->TableOrder->Current().AsBoolean(QStringLiteral("PinConfirmed")));
    ASSERT_EQ(dmMain->TableOrderPaymentTypes->RecordCount(), 2);
    Currency paidOut;
    for (int i = 0; i < 2; ++i) {
        const TRecordView row = dmMain->TableOrderPaymentTypes->Record(i);
        if (row.AsCurrency(QStringLiteral("Amount")) < Currency()) {
            EXPECT_EQ(row.AsInteger(QStringLiteral("PaymentTypeId")), 1);
            paidOut = row.AsCurrency(QStringLiteral("Amount"));
        }
    }
    EXPECT_EQ(paidOut, Euro(-5));
    EXPECT_TRUE(dmMain->OrderCommitIsBusy());
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(CountRequests("/CommitOrder"), 1);
}

TEST_F(Commit, ATicketThatMayNotBePrintedYetHoldsThePrintedCommit)
{
    FakeOrder({Euro(25)});
    dmMain->TableOrderDetails->Edit();
    // The show starts in two hours and the line blocks printing until 30 minutes before the start,
    // so a printed commit is held.
    dmMain->TableOrderDetails->FieldByName(QStringLiteral("ShowDateTimeStart")).SetAsDateTime(TClock::Now().addSecs(2 * 3600));
    dmMain->TableOrderDetails->FieldByName(QStringLiteral("MinutesBlockagePrinting")).SetAsInteger(30);
    dmMain->TableOrderDetails->Post();
    AddPayment(1, Euro(25));

    w->DoCommit(false, false, false, true);
    ASSERT_EQ(Messages().size(), 1);
    const QString text = MessageTexts()[0];
    EXPECT_TRUE(text.startsWith(QStringLiteral("Het is alleen mogelijk om kaartsoort 'Volwassene' voor 'De Gruffalo / ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("' 30 minuten voor aanvang af te halen."))) << text.toStdString();
    EXPECT_FALSE(dmMain->OrderCommitIsBusy());
    CloseDialogs();

    // Without Print, or with the line unchecked, the commit goes.
    w->DoCommit(false, false, false, false);
    EXPECT_TRUE(dmMain->OrderCommitIsBusy());
    ASSERT_TRUE(WaitIdle());
    FakeOrder({Euro(25)});
    AddLine(5001, 90002, Euro(10));
    dmMain->TableOrderDetails->SetRecNo(0);
    dmMain->TableOrderDetails->Edit();
    dmMain->TableOrderDetails->FieldByName(QStringLiteral("ShowDateTimeStart")).SetAsDateTime(TClock::Now().addSecs(2 * 3600));
    dmMain->TableOrderDetails->FieldByName(QStringLiteral("MinutesBlockagePrinting")).SetAsInteger(30);
    // The blocked first line is unchecked, and the commit with Print goes without a message.
    dmMain->TableOrderDetails->FieldByName(QStringLiteral("IsChecked")).SetAsBoolean(false);
    dmMain->TableOrderDetails->Post();
    w->DoCommit(false, false, false, true);
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_TRUE(dmMain->OrderCommitIsBusy());
    ASSERT_TRUE(WaitIdle());
}

// ---------------------------------------------------------------- the answer

TEST_F(Commit, AnswersByStatusWithAndWithoutPrintAndInvoice)
{
    QStringList printed;
    TCommitOutputHooks hooks;
    // Answers at once with success, so each answer's print output can be read right after the
    // commit.
    hooks.PrintRaw = [&](const TRawPrintTarget& t, QByteArray data, TRawPrintDone done) {
        printed << QStringLiteral("raw %1 [%2]").arg(t.Host, QString::fromUtf8(data));
        done({true});
    };
    hooks.ShowPdf = [&](const QByteArray& pdf, const QString& caption) { printed << QStringLiteral("pdf %1 [%2]").arg(caption, QString::fromUtf8(pdf)); };
    hooks.Notify = [&](const QString& text, TNotificationType) { printed << QStringLiteral("note ") + text; };
    hooks.ShowMessage = [&](const QString& text, const QString&, bool, bool) { printed << QStringLiteral("dialog ") + text; };
    // The window's output is deleted and replaced with one that uses these hooks.
    delete w->CommitOutput;
    w->CommitOutput = new TCommitOutput(w, hooks, w);
    dmHelper->TableSettings.Edit();
    // Ticket type 3 with an address sends the answer's tickets raw to 127.0.0.1.
    dmHelper->TableSettings.FieldByName(QStringLiteral("PrinterTicketTypeId")).SetAsInteger(3);
    dmHelper->TableSettings.FieldByName(QStringLiteral("PrinterIpAddress")).SetAsString(QStringLiteral("127.0.0.1"));
    dmHelper->TableSettings.Post();

    struct Case
    {
        const char* Name;
        int Status;
        bool Print;
        QString Message;
        QByteArray Invoice;
        int PassId;
        int HttpStatus;
        QStringList Notes;          // in order
        QStringList Printed;
        bool Reset;
        bool ReservationPopup = false;
        QString Dialog;
    };
    const QByteArray invoice = QByteArray("%PDF-factuur").toBase64();
    // Status 1 prints its tickets even with Print off, and a message is added to the note. Status
    // 0 with Print off says "Niet geprint". Status 2 shows the reservation number from
    // ReservationId, and status 4 says nothing. A 409 refusal keeps the order, and its note drops
    // the message's final full stop.
    const Case cases[] = {
        {"paid, print on", 1, true, {}, {}, 0, 200, {QStringLiteral("De kaarten zijn verwerkt")},
         {QStringLiteral("note Start printen ticket(s)"), QStringLiteral("raw 127.0.0.1 [T1<p>]"),
          QStringLiteral("note Klaar met printen van 1 kaart(en) en/of product(en).")},
         true},
        {"paid, print off", 0, false, {}, {}, 0, 200,
         {QStringLiteral("De kaarten zijn verwerkt"), QStringLiteral("De kaarten zijn verwerkt. Niet geprint")}, {}, true},
        {"authorised with a message, print off, invoice", 1, false, QStringLiteral("Fijne voorstelling!"), invoice, 0, 200,
         // the back end's message also shows as every result's message does
         {QStringLiteral("Kaarten verwerkt. Fijne voorstelling!"), QStringLiteral("Fijne voorstelling!")},
         {QStringLiteral("note Start printen ticket(s)"), QStringLiteral("raw 127.0.0.1 [T1<p>]"),
          QStringLiteral("note Klaar met printen van 1 kaart(en) en/of product(en)."),
          QStringLiteral("note Start printen factuur/facturen."),
          QStringLiteral("pdf Factuur transactienummer: 5001 [%PDF-factuur]")},
         true},
        {"reservation with its pop-up", 2, true, {}, {}, 0, 200, {QStringLiteral("Reservering gemaakt. ")}, {}, true, true,
         QStringLiteral("Reserveringsnummer: R5001")},
        {"waiting list", 4, true, {}, {}, 0, 200, {}, {}, true},
        {"refused by the back end", 1, true, QStringLiteral("Deze bestelling is al afgerond."), {}, 0, 409,
         {QStringLiteral("Deze bestelling is al afgerond")}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CloseDialogs();
        // Turns the reservation pop-up on only for the case that expects it.
        SetMember("HasReservationPopup", c.ReservationPopup);
        FakeOrder({Euro(25)});
        AddPayment(1, Euro(25));
        // A 200 answer carries the ticket "T1<p>"; any other status gets a bare error body with
        // the message.
        const std::string body = c.HttpStatus == 200
                                     ? CommitAnswer(c.Status, c.Message, c.Invoice, c.PassId, QStringLiteral("T1<p>"))
                                     : QJsonDocument(QJsonObject{{"notification", 2}, {"message", c.Message}})
                                           .toJson(QJsonDocument::Compact)
                                           .toStdString();
        backend.On("POST", "/CommitOrder", TFakeAnswer::Json(body, c.HttpStatus));
        w->cbPrint->setEnabled(true);
        w->cbPrint->setChecked(c.Print);
        Notes.clear();
        printed.clear();

        w->DoCommit(false, false, false, c.Print);
        ASSERT_TRUE(FakeWaitUntil([&] { return !dmMain->OrderCommitIsBusy() && !w->BusyMaskVisible(); },
                                  std::chrono::seconds(10)));
        // Lets notes queued after the commit arrive before they are read.
        QTest::qWait(20);
        QStringList notes = NoteTexts();
        EXPECT_EQ(notes.join(u'|').toStdString(), c.Notes.join(u'|').toStdString());
        EXPECT_EQ(printed.join(u'|').toStdString(), c.Printed.join(u'|').toStdString());
        // Every accepted answer clears the order; the refused one leaves it.
        EXPECT_EQ(dmMain->TableOrderId() == 0, c.Reset) << "order left: " << dmMain->TableOrderId();
        EXPECT_EQ(MessageTexts(), c.Dialog.isEmpty() ? QStringList() : QStringList{c.Dialog});
    }
}

TEST_F(Commit, APassIdInTheAnswerOpensPassPrinting)
{
    FakeOrder({Euro(25)});
    AddPayment(1, Euro(25));
    // Status 0 with PassId 33 in the answer.
    backend.On("POST", "/CommitOrder", TFakeAnswer::Json(CommitAnswer(0, {}, {}, 33)));
    w->DoCommit(false, false, false, false);
    ASSERT_TRUE(FakeWaitUntil([&] { return !dmMain->OrderCommitIsBusy(); }, std::chrono::seconds(10)));
    IPassPrinting* printing = nullptr;
    // Finds a shown pass printing dialog among the window's children.
    for (QObject* o : w->children())
        if (auto* d = dynamic_cast<IPassPrinting*>(o); d && !d->Dialog()->isHidden())
            printing = d;
    ASSERT_NE(printing, nullptr);
    EXPECT_EQ(printing->TempPassId, 33);
    EXPECT_FALSE(w->Mask->isHidden());

    // A zero pass id opens nothing more, so exactly one pass printing dialog stays open.
    w->ShowPassPrintingIfAny(0);   // no pass: nothing more opens
    int open = 0;
    for (QObject* o : w->children())
        if (auto* d = dynamic_cast<IPassPrinting*>(o); d && !d->Dialog()->isHidden())
            ++open;
    EXPECT_EQ(open, 1);
}

TEST_F(Commit, OneCommitAtATime)
{
    FakeOrder({Euro(25)});
    AddPayment(1, Euro(25));
    w->BindOrderDetailView(-1);
    ASSERT_TRUE(w->btnCommitOrder->isEnabled());
    TFakeAnswer slow = TFakeAnswer::Json(CommitAnswer(1));
    // A 400 ms answer keeps the first commit busy while the second press comes in.
    slow.Delay = std::chrono::milliseconds(400);
    backend.On("POST", "/CommitOrder", slow);

    w->DoCommit(false, false, false, false);
    // The pay button is disabled as soon as the commit starts.
    EXPECT_FALSE(w->btnCommitOrder->isEnabled());
    w->DoCommit(false, false, false, false);
    EXPECT_TRUE(HasNote(QStringLiteral("De bestelling wordt al afgerond. Een ogenblik geduld"), TNotificationType::Error));
    ASSERT_TRUE(FakeWaitUntil([&] { return !dmMain->OrderCommitIsBusy() && !w->BusyMaskVisible(); },
                              std::chrono::seconds(10)));
    // The refused second press sends nothing.
    EXPECT_EQ(CountRequests("/CommitOrder"), 1);
}

TEST_F(Commit, ALostAnswerIsCheckedAtTheNextPressAndAnOrderCommittedMeanwhileIsNotCommittedAgain)
{
    FakeOrder({Euro(25)});
    AddPayment(1, Euro(25));
    w->BindOrderDetailView(-1);
    // The connection drops, so the till cannot know whether the order was committed.
    backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
    w->DoCommit(false, false, false, false);
    ASSERT_TRUE(FakeWaitUntil([&] { return !dmMain->OrderCommitIsBusy() && !w->BusyMaskVisible(); },
                              std::chrono::seconds(10)));
    EXPECT_TRUE(dmMain->CommitOutcomeUnknown());
    const QString dialogs = Dialogs().join(u'\n');
    EXPECT_TRUE(dialogs.contains(QStringLiteral("Afronding onbekend|Het antwoord van de server op de afronding is niet aangekomen")))
        << dialogs.toStdString();
    // The unknown outcome is reported without asking for a restart.
    EXPECT_FALSE(dialogs.contains(QStringLiteral("opnieuw opstarten"))) << dialogs.toStdString();
    for (TSimpleTextDialog* d : Messages())
        d->close();

    // Meanwhile the back end committed the order: the next press sends no second commit.
    backend.On("GET", "/GetOrderDetails",
               TFakeAnswer::Json(R"({"orderId":5001,"orderStatus":0,"OrderIsPayed":true,"orderDetails":[
                   {"OrderId":5001,"OrderItemId":90001,"TicketTypeId":101,"SalePrice":25,"Count":1,"BookedBackIn":0}]})"));
    w->DoCommit(false, false, false, false);
    // Waits for two look-ups: one to learn the order's state and one to load the paid order again.
    ASSERT_TRUE(FakeWaitUntil([&] { return CountRequests("/GetOrderDetails") >= 2 && !w->BusyMaskVisible(); },
                              std::chrono::seconds(10)));
    EXPECT_EQ(CountRequests("/CommitOrder"), 1) << "nothing is committed twice";
    EXPECT_TRUE(Dialogs().join(u'\n').contains(QStringLiteral("De bestelling 5001 was al afgerond")))
        << Dialogs().join(u'\n').toStdString();
    // The sale shows the order as the back end has it: paid.
    ASSERT_TRUE(FakeWaitUntil([&] { return dmMain->OrderIsPayed(); }, std::chrono::seconds(10)));
    EXPECT_EQ(dmMain->TableOrderId(), 5001);
    EXPECT_FALSE(dmMain->CommitOutcomeUnknown());
    // The sale is over, as after any commit: its payments do not wait for the next order.
    EXPECT_FALSE(HasRow(dmMain->TableOrderPaymentTypes));
}

// One press after a lost commit looks the order up once, whatever the checks ask on the way: a look-up
// that cannot tell, or finds the order paid, ends in what the commit says on that answer, also with cards
// still to register; an automatic charge that reports done while its check still asks for it ends in a
// message. Nothing is committed again and no look-up follows.
TEST_F(Commit, OnePressAfterALostCommitLooksTheOrderUpOnce)
{
    struct TCase
    {
        const char* Name;
        const char* Order;   // the look-up's answer, %1 the order
        QSet<Q> Cards;
        const char* Says;    // what the cashier reads, in a dialog
        // One load when the look-up cannot tell or the order is still open; two when it is found
        // paid and opened again.
        int Loads;           // GetOrderDetails of the press: the look-up, and the paid order opened again
    };
    const TCase cases[] = {
        {"the answer does not tell, a Cineville card to register",
         R"({"orderId":%1,"OrderIsPayed":false,"orderDetails":[]})", {Q::CinevilleAndNeedsToCharge},
         "Afronding onbekend|Het is niet bekend of bestelling", 1},
        {"found paid, a museum card to redeem", R"({"orderId":%1,"orderStatus":0,"OrderIsPayed":true,"orderDetails":[]})",
         {Q::MuseaCardsToRedeem}, "was al afgerond", 2},
        {"still open, a strip card the charge leaves to charge",
         R"({"orderId":%1,"orderStatus":3,"OrderIsPayed":false,"orderDetails":[]})", {Q::WalletAndNeedsToChargeUnitCards},
         "Afrekenen wacht|Het afwaarderen van de kaarten is afgelopen", 1},
    };
    // Each case uses its own order id so answers for one case cannot match another.
    int orderId = 5100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++orderId;
        CloseDialogs();
        CardsSay({});
        FakeOrder({Euro(25)}, orderId);
        AddPayment(1, Euro(25));
        w->BindOrderDetailView(-1);
        backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
        w->DoCommit(false, false, false, false);
        ASSERT_TRUE(FakeWaitUntil([&] { return !dmMain->OrderCommitIsBusy() && !w->BusyMaskVisible(); },
                                  std::chrono::seconds(10)));
        ASSERT_TRUE(dmMain->CommitOutcomeUnknown());
        CloseDialogs();

        backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(QString::fromLatin1(c.Order).arg(orderId).toStdString()));
        // Requests are counted from the press onward only.
        backend.ClearRequests();
        CardsSay(c.Cards);
        w->btnCommitOrderClick();
        // Only the strip card case opens the charge dialog. Its completion reports success while
        // the check still asks for a charge, which ends in the "Afrekenen wacht" message.
        if (c.Cards.contains(Q::WalletAndNeedsToChargeUnitCards)) {
            // The charge run says it charged every card; the check still sees one to charge.
            ASSERT_TRUE(FakeWaitUntil([&] { return !StandInDialogCalls().isEmpty(); }, std::chrono::seconds(10)));
            ASSERT_TRUE(GiftcardAutoChargeIsCompleted);
            CloseDialogs();
            GiftcardAutoChargeIsCompleted(true);
        }
        ASSERT_TRUE(FakeWaitUntil([&] { return Dialogs().join(u'\n').contains(QString::fromUtf8(c.Says)); },
                                  std::chrono::seconds(10)))
            << Dialogs().join(u'\n').toStdString();
        // Waits long enough that a late second look-up or commit would be counted.
        QTest::qWait(800);
        EXPECT_EQ(CountRequests("/GetOrderDetails"), c.Loads) << "one look-up for the press";
        EXPECT_EQ(CountRequests("/CommitOrder"), 0) << "nothing is committed again";
        EXPECT_FALSE(dmMain->OrderCommitIsBusy());
    }
    CardsSay({});
}

// ---------------------------------------------------------------- from login to printed tickets

class CommitEndToEnd : public TSaleFixture
{
protected:
    // Settings are written and saved before the session starts so the login reads them. The
    // receipt name "Epson" matches the one system printer, epson_tm.
    void BeforeSession() override
    {
        ASSERT_TRUE(printer.Start());
        Helpers::SetSystemPrinterProvider(
            [] { return QList<TSystemPrinter>{{QStringLiteral("Epson TM-T88"), QStringLiteral("epson_tm")}}; });
        // The ticket printer on the network, the receipt through the print queue.
        MemTable& s = dmHelper->TableSettings;
        s.Edit();
        s.FieldByName(QStringLiteral("PrinterTicketTypeId")).SetAsInteger(3);
        s.FieldByName(QStringLiteral("PrinterIpAddress")).SetAsString(QStringLiteral("127.0.0.1"));
        s.FieldByName(QStringLiteral("PrinterIpPort")).SetAsString(QString::number(printer.Port()));
        s.FieldByName(QStringLiteral("PrinterHorecaName")).SetAsString(QStringLiteral("Epson"));
        s.FieldByName(QStringLiteral("HasShownPrintWizard")).SetAsBoolean(true);
        s.Post();
        dmHelper->SaveSettings();
    }
    void TearDown() override
    {
        // The fixture is torn down first, then the printer list is cleared.
        TSaleFixture::TearDown();
        Helpers::SetSystemPrinterProvider({});
    }
    // The fake printer and fake queue live as long as the fixture, so the whole sale prints into
    // them.
    TFakeTcpPrinter printer;
    TFakeLp lp;
};

TEST_F(CommitEndToEnd, LogInSellTicketsPayCashAndPrintThemOnTheNetworkPrinter)
{
    // Print starts on from the saved settings.
    ASSERT_TRUE(w->cbPrint->isChecked());

    // The cashier picks the show and adds two adults, one at a time.
    ASSERT_TRUE(ChooseGruffalo());
    for (int i = 0; i < 2; ++i) {
        // Each pass locates rank 3 and ticket type 101 and then adds one ticket.
        ASSERT_TRUE(dmMain->TableRanks->Locate(QStringLiteral("Id"), 3));
        ASSERT_TRUE(dmMain->TableTicketTypes->Locate(QStringLiteral("TicketTypeId"), 101));
        w->FrameTicketTypes->OnAddTicketType();
        ASSERT_TRUE(WaitIdle());
    }
    ASSERT_EQ(dmMain->TableOrderDetails->RecordCount(), 2);
    // Two tickets of 25 make "Betaal € 50,00".
    EXPECT_EQ(w->btnCommitOrder->text(), QStringLiteral("Betaal € 50,00"));
    EXPECT_EQ(w->lblCount->text(), QStringLiteral("2"));

    // Cash, then pay.
    ASSERT_FALSE(w->btnPayment1->isHidden());
    ASSERT_EQ(w->btnPayment1->text(), QStringLiteral("Contant"));
    QTest::mouseClick(w->btnPayment1, Qt::LeftButton);
    // The payment click leaves the order with an id, which the receipt must name.
    const int orderId = dmMain->TableOrderId();
    ASSERT_GT(orderId, 0);
    // Each printed ticket carries its line's barcode, the one the door scans.
    QStringList barcodes;
    // The barcodes are read before paying because the commit clears the order.
    for (int r = 0; r < dmMain->TableOrderDetails->RecordCount(); ++r)
        barcodes << dmMain->TableOrderDetails->Record(r).AsString(QStringLiteral("Barcode"));
    QTest::mouseClick(w->btnCommitOrder, Qt::LeftButton);

    // Waits up to 15 seconds for the ticket connection to close.
    ASSERT_TRUE(printer.WaitForClosed(1, std::chrono::milliseconds(15000)));
    const std::string tickets = printer.Connections()[0];
    EXPECT_NE(tickets.find("De Gruffalo"), std::string::npos) << tickets;
    EXPECT_NE(tickets.find("Volwassene"), std::string::npos) << tickets;
    ASSERT_EQ(barcodes.size(), 2);
    for (const QString& barcode : barcodes) {
        EXPECT_TRUE(barcode.startsWith(QStringLiteral("DEMO"))) << barcode.toStdString();
        // Each ticket prints its line's barcode inside "<RC80,10>...<p>".
        EXPECT_NE(tickets.find("<RC80,10>" + barcode.toStdString() + "<p>"), std::string::npos) << barcode.toStdString() << tickets;
    }
    EXPECT_TRUE(HasNote(QStringLiteral("De kaarten zijn verwerkt"), TNotificationType::Information));
    // The receipt goes as one print queue job naming the order.
    ASSERT_EQ(lp.Jobs().size(), 1u);
    EXPECT_NE(lp.Jobs()[0].Content.find(QStringLiteral("Bestelling %1").arg(orderId).toStdString()), std::string::npos);

    // The commit paid the whole order in cash, and the sale is ready for the next customer.
    int commits = 0;
    for (const auto& r : backend.Requests())
        if (r.Path == "/CommitOrder") {
            ++commits;
            const QByteArray payments =
                QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8();
            EXPECT_TRUE(payments.contains("\"paymentTypeId\":1")) << payments.toStdString();
            EXPECT_TRUE(payments.contains("\"amount\":50")) << payments.toStdString();
        }
    EXPECT_EQ(commits, 1);
    // After the commit the order is cleared and the pay key reads € 0,00.
    EXPECT_EQ(dmMain->TableOrderId(), 0);
    EXPECT_EQ(w->btnCommitOrder->text(), QStringLiteral("Betaal € 0,00"));
}

// "Betaal" while the trash's look-up of an order whose commit is in doubt is under way: one refusal
// ("wordt al afgerond"), logged; no card is charged, no "Afronding onbekend" beside it, nothing is sent
// and no mask stays up.
TEST_F(Commit, BetaalDuringTheDropsLookUpIsRefusedOnceAndLogged)
{
    QTemporaryDir logs;
    // Logging goes to a temporary folder so the file can be read afterwards.
    WriteToLog().SetFolder(logs.path());
    FakeOrder({Euro(25)});
    AddPayment(1, Euro(25));
    w->BindOrderDetailView(-1);
    backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
    w->DoCommit(false, false, false, false);
    ASSERT_TRUE(FakeWaitUntil([&] { return !dmMain->OrderCommitIsBusy() && !w->BusyMaskVisible(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(dmMain->CommitOutcomeUnknown());
    for (TSimpleTextDialog* d : Messages())
        d->close();

    // The look-up answers after 800 ms, so both presses below come while it is still running.
    TFakeAnswer slow = TFakeAnswer::Json(R"({"orderId":5001,"orderStatus":3,"OrderIsPayed":false,"orderDetails":[
        {"OrderId":5001,"OrderItemId":90001,"TicketTypeId":101,"SalePrice":25,"Count":1,"BookedBackIn":0}]})");
    slow.Delay = std::chrono::milliseconds(800);
    backend.On("GET", "/GetOrderDetails", slow);
    std::optional<TdmMain::TDropLookUp> found;
    dmMain->LookUpOrderBeforeDrop([&](TdmMain::TDropLookUp f) { found = f; });
    // The look-up counts as a commit in progress.
    ASSERT_TRUE(dmMain->OrderCommitIsBusy());

    // A wallet charge is asked for, so a press that ran its checks would open the charge dialog.
    CardsSay({Q::WalletAndNeedsToChargeWallet});
    Notes.clear();
    const int commits = CountRequests("/CommitOrder");
    // One press through the checks and one straight to the commit; each is refused once.
    w->DoCommitWithPreChecks(false, false, false, false);
    w->DoCommit(false, false, false, false);
    EXPECT_FALSE(StandInDialogCalls().join(u'|').contains(kCharge)) << "no card is charged";
    int refusals = 0;
    for (const auto& n : Notes)
        refusals += n == qMakePair(QStringLiteral("De bestelling wordt al afgerond. Een ogenblik geduld"), TNotificationType::Error);
    EXPECT_EQ(refusals, 2) << "one refusal per press";
    EXPECT_FALSE(w->BusyMaskVisible()) << "no mask stays up";
    ASSERT_TRUE(FakeWaitUntil([&] { return found.has_value(); }, std::chrono::seconds(10)));
    QTest::qWait(50);
    // When the look-up ends it does not also show "Afronding onbekend".
    EXPECT_FALSE(Dialogs().join(u'\n').contains(QStringLiteral("Afronding onbekend"))) << Dialogs().join(u'\n').toStdString();
    EXPECT_EQ(CountRequests("/CommitOrder"), commits);

    // The folder is reset before the file is read, and the file is still read from the temporary
    // folder.
    WriteToLog().SetFolder(QString());   // back to the settings folder of whatever runs next
    QFile log(QDir(logs.path()).filePath(WriteToLog().FileName(0)));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    // Each refused press writes one log line for order 5001.
    EXPECT_EQ(logged.count(QStringLiteral("CommitOrder van bestelling 5001 gaat niet uit: De bestelling wordt al afgerond.")), 2)
        << logged.toStdString();
}

// The look-up cannot read the order's state (a lost commit's, or an order opened "Stand onbekend"): the
// cashier's "Opnieuw afronden", through its warning, sends as any commit does. Every check runs first: a
// card payment not yet charged opens its charge and nothing goes out until it is charged, then it goes out
// with its charge; an order that shows no payment goes out with the payment the pay key shows, never
// without one.
TEST_F(Commit, OpnieuwAfrondenRunsEveryCheckOfACommit)
{
    struct TCase
    {
        const char* Name;
        bool CardAndCash;    // 12,50 on a gift card not charged yet and 12,50 cash; else no payment shown
        const char* Sent;    // the payments the commit carries, in their order
    };
    // 12,50 on the card plus 12,50 cash is sent as is, card first. With no payment shown, the pay
    // key's type 1 pays all 25.
    const TCase cases[] = {
        {"a gift card not charged and cash", true, R"([[12,12.5],[1,12.5]])"},
        {"no payment shown, the pay key pays", false, R"([[1,25]])"},
    };
    int orderId = 5400;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++orderId;
        CloseDialogs();
        CardsSay({});
        FakeOrder({Euro(25)}, orderId);
        w->BindPaymentType();
        w->btnPayment1->setChecked(true);
        dmMain->SetHotPaymentTypeId(1);
        dmMain->TableOrderPaymentTypes->Close();
        if (c.CardAndCash) {
            // 1250 cents is 12,50.
            AddPayment(12, Currency::FromCents(1250));
            MemTable* p = dmMain->TableOrderPaymentTypes;
            p->Edit();
            p->FieldByName(QStringLiteral("ExternalTypeId")).SetAsInteger(2);
            p->FieldByName(QStringLiteral("ExternalRef1")).SetAsString(QStringLiteral("1000000001"));
            p->FieldByName(QStringLiteral("ExternalIsOK")).SetAsBoolean(true);
            p->FieldByName(QStringLiteral("CardCurrentBalance")).SetAsCurrency(Euro(50));
            p->Post();
            AddPayment(1, Currency::FromCents(1250));
        }
        w->BindOrderDetailView(-1);
        // The order opened with a state this till cannot read: its commit looks it up first.
        dmMain->NoteCommitOutcomeUnknown(orderId, std::nullopt);
        backend.On("GET", "/GetOrderDetails",
                   TFakeAnswer::Json(QStringLiteral(R"({"orderId":%1,"orderStatus":9,"orderDetails":[]})").arg(orderId).toStdString()));
        backend.On("POST", "/CommitOrder",
                   TFakeAnswer::Json(QStringLiteral(R"({"OrderId":%1,"TransactieStatus":0})").arg(orderId).toStdString()));
        backend.ClearRequests();
        CardsSay(c.CardAndCash ? QSet<Q>{Q::WalletAndNeedsToChargeWallet} : QSet<Q>{});

        w->btnCommitOrderClick();
        TSimpleTextDialog* question = nullptr;
        ASSERT_TRUE(FakeWaitUntil([&] { return (question = Message(QStringLiteral("Afronding onbekend"))) != nullptr; },
                                  std::chrono::seconds(10)))
            << Dialogs().join(u'\n').toStdString();
        // Nothing is sent while the question is open.
        ASSERT_EQ(CountRequests("/CommitOrder"), 0);
        // The question's other button is the one that starts "Opnieuw afronden".
        auto* again = question->findChild<QToolButton*>(QStringLiteral("btnOther"));
        ASSERT_NE(again, nullptr);
        again->click();
        TSimpleTextDialog* warning = nullptr;
        ASSERT_TRUE(FakeWaitUntil([&] { return (warning = Message(QStringLiteral("Opnieuw afronden"))) != nullptr; },
                                  std::chrono::seconds(5)));
        warning->btnYes->click();
        ASSERT_TRUE(WaitIdle());
        // Gives a wrong early commit time to show before the count is checked.
        QTest::qWait(300);
        if (c.CardAndCash) {
            // The card is charged before anything goes out.
            EXPECT_EQ(CountRequests("/CommitOrder"), 0) << "no commit with a card payment not charged";
            ASSERT_EQ(StandInDialogCalls(), QStringList{kCharge + QStringLiteral("Automatisch afwaarderen cadeaubon)")});
            ASSERT_TRUE(GiftcardAutoChargeIsCompleted);
            CloseDialogs();
            // Marks the card charged as the charge would, and then lets the check pass before
            // completing with success.
            MemTable* p = dmMain->TableOrderPaymentTypes;
            ASSERT_TRUE(p->Locate(QStringLiteral("PaymentTypeId"), 12));
            p->Edit();
            p->FieldByName(QStringLiteral("ExtenalIsComplete")).SetAsBoolean(true);
            p->Post();
            CardsSay({});
            GiftcardAutoChargeIsCompleted(true);
        }
        ASSERT_TRUE(FakeWaitUntil([&] { return CountRequests("/CommitOrder") == 1 && !w->BusyMaskVisible(); },
                                  std::chrono::seconds(10)))
            << Dialogs().join(u'\n').toStdString() << NoteTexts().join(u'|').toStdString();
        QJsonArray sent;
        QByteArray payments;
        for (const auto& r : backend.Requests())
            if (r.Path == "/CommitOrder")
                payments = QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8();
        for (const QJsonValue& v : QJsonDocument::fromJson(payments).array()) {
            sent.append(QJsonArray{v.toObject().value("paymentTypeId").toInt(), v.toObject().value("amount").toDouble()});
            // The card payment carries its reference in the commit.
            if (v.toObject().value("paymentTypeId").toInt() == 12)
                EXPECT_EQ(v.toObject().value("externalRef1").toString(), QStringLiteral("1000000001"));
        }
        EXPECT_EQ(QJsonDocument(sent).toJson(QJsonDocument::Compact), QByteArray(c.Sent)) << payments.toStdString();
    }
    // Leaves no card answers for the next test.
    CardsSay({});
}
