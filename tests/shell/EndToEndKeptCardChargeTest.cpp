// Through the window against the demo venue: a wallet charge of an earlier session whose answer never
// came is kept in the settings folder. After the login the cashier reads that it exists; its order
// (the demo's open order 4005) shows it in the payment selection and does not commit while it is
// there; scanning the card settles it (the balance shows the charge, so it becomes a charged payment
// of the order and is not charged again), and nothing is kept afterwards. Pictures of the message and
// of the payment selection go to the build folder, at both sizes in both themes.
#include "tests/shell/CardPaymentE2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/Utils.h"
#include "core/uDmHelper.h"
#include "orders/uFormPaymentTypes.h"
#include "ui/Styles.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/uDmCards.h"
#include "visitors/uFormScanBarcode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPasswordDigestor>
#include <QTextEdit>
#include <QUrl>

namespace {

const QString kCaption = QStringLiteral("Niet-bevestigde kaartafwaarderingen");

class EndToEndKeptCardCharge : public TCardPaymentE2eFixture
{
protected:
    virtual QByteArray KeptFile() const
    {
        // With the salted check of the card's whole code that tells the card again (PBKDF2, SHA-256,
        // 100000 rounds), as a session of this program writes it.
        const QByteArray salt("saltsaltsaltsalt");
        const QByteArray check =
            QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "1000000011", salt, 100000, 32).toBase64();
        return QByteArray(R"({"unsettledCardCharges":[{"orderId":4005,"row":"payment:1","lastFour":"0011","kind":3,
            "paymentTypeId":12,"at":"2026-12-14T16:02:00","amount":"15.0000","voucherId":"","reference":"",
            "codeSalt":")") + salt.toBase64() + R"(","codeCheck":")" + check + R"(",
            "before":{"balance":"65.0000","needsActivation":false,"vouchers":{}}}]})";
    }
    virtual QString LoginShots() const { return QStringLiteral("login"); }
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        // As an earlier session left it: 15,00 asked of the demo wallet 1000000011 for order 4005, when
        // it held 65,00 (it holds 50,00 now); the answer never came.
        QFile kept(TdmCards::UnsettledChargesFileName());
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write(KeptFile());
        kept.close();
        // The card module reads the settings folder as at the program's start.
        dmCards->LoadUnsettledCharges();
        ShowAtStartSize();
    }
    // The session starts; the message that follows the login is read and pictured before the
    // fixture closes what is open.
    bool OpenSession() override
    {
        TSimpleTextDialog* message = StartSessionToMessage(kCaption);
        if (!message)
            return false;
        loginMessage = message->MemoText->toPlainText();
        Shots(QStringLiteral("kept-card-charge-%1").arg(LoginShots()), w);
        loginOkText = message->btnYes->text();
        loginFocus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        loginSafeText = message->btnNo->isVisible() ? message->btnNo->text() : QString();
        unreadableAtLogin = dmCards->UnsettledFileUnreadable();
        Click(message->btnYes);
        return true;
    }

    // The widget at both sizes, in both themes.
    void Shots(const QString& area, QWidget* widget) { shots << E2eShotsAtEverySize(w, area, widget); }
    // The payments a commit of that order sent: payment type -> (amount, card).
    QMap<int, QPair<double, QString>> CommittedPayments(int orderId) const
    {
        QMap<int, QPair<double, QString>> out;
        for (const QJsonArray& commit : CommitsOf(orderId))
            for (const QJsonValue& v : commit)
                out[v.toObject().value("paymentTypeId").toInt()] =
                    qMakePair(v.toObject().value("amount").toDouble(), v.toObject().value("externalRef1").toString());
        return out;
    }

    QString loginMessage;
    QString loginOkText;            // the caption of the message's OK
    QString loginFocus;             // the key that had the focus in the message
    QString loginSafeText;          // the caption of its other key, when it has one
    bool unreadableAtLogin = false;
    QStringList shots;
};

// The same, with the file cut short as a crash while writing leaves it.
class EndToEndKeptCardChargeUnreadable : public EndToEndKeptCardCharge
{
protected:
    QByteArray KeptFile() const override { return EndToEndKeptCardCharge::KeptFile().left(90); }
    QString LoginShots() const override { return QStringLiteral("unreadable"); }
};

// The same charge beside one entry that cannot be read.
class EndToEndKeptCardChargeOneBadEntry : public EndToEndKeptCardCharge
{
protected:
    QByteArray KeptFile() const override
    {
        QByteArray file = EndToEndKeptCardCharge::KeptFile();
        file.replace("\"unsettledCardCharges\":[",
                     R"("unsettledCardCharges":[{"orderId":"vier","row":"payment:9","lastFour":"0022","amount":"3.0000"},)");
        return file;
    }
    QString LoginShots() const override { return QStringLiteral("one-bad-entry"); }
};

} // namespace

TEST_F(EndToEndKeptCardCharge, AChargeOfAnEarlierSessionIsSaidWaitsForItsCardAndIsSettledByAScan)
{
    // ---- after the login: said on screen, with its order, card, amount and time
    EXPECT_TRUE(loginMessage.startsWith(QStringLiteral("1 kaartafwaardering(en) zijn niet bevestigd")))
        << loginMessage.toStdString();
    EXPECT_TRUE(loginMessage.contains(QStringLiteral("• bestelling 4005: kaart ***0011, € 15,00, ma 14-12-2026 16:02")))
        << loginMessage.toStdString();
    EXPECT_FALSE(loginMessage.contains(QStringLiteral("1000000011")));

    // ---- its order, paid in cash: the commit waits
    ASSERT_TRUE(Search(QStringLiteral("4005")));
    ASSERT_TRUE(Step("order 4005 is open", [&] { return dmMain->TableOrderId() == 4005 && Idle(); }));
    EXPECT_FALSE(HasRow(dmMain->TableOrderPaymentTypes));
    Click(w->btnPayment1);   // Contant
    Click(w->btnCommitOrder);
    TSimpleTextDialog* waits = nullptr;
    ASSERT_TRUE(Step("the commit waits", [&] { return (waits = Message(QStringLiteral("Afrekenen wacht"))) != nullptr; }));
    EXPECT_TRUE(waits->MemoText->toPlainText().contains(QStringLiteral("• bestelling 4005: kaart ***0011, € 15,00")))
        << waits->MemoText->toPlainText().toStdString();
    QTest::qWait(200);
    EXPECT_EQ(CountRequests("/CommitOrder"), 0);
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 0);
    Shots(QStringLiteral("kept-card-charge-commit-waits"), w);
    Click(waits->btnYes);

    // ---- the payment selection shows it; its own commit button waits too
    Click(w->btnPaymentMore);
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(Step("payment selection opens", [&] {
        return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy() && payment->LayoutKeptCharges->isVisible();
    }));
    QLabel* kept = payment->findChild<QLabel*>(QStringLiteral("lblKeptCharge"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->text(), QStringLiteral("bestelling 4005: kaart ***0011, € 15,00, ma 14-12-2026 16:02"));
    EXPECT_FALSE(payment->btnCommitOrder->isEnabled());
    Shots(QStringLiteral("kept-card-charge-payment"), w);

    // ---- the card scanned: its balance shows the charge; it becomes a charged payment of the order
    Click(payment->findChild<QToolButton*>(QStringLiteral("btnKeptChargeScan")));
    TformGetBarcode* barcode = nullptr;
    ASSERT_TRUE(Step("the card's barcode is asked", [&] { return (barcode = Open<TformGetBarcode>()) != nullptr; }));
    QTest::keyClicks(barcode->EditBarcode, QStringLiteral("1000000011"));
    QTest::keyClick(barcode->EditBarcode, Qt::Key_Return);
    ASSERT_TRUE(Step("the scan settles it", [&] {
        return Open<TformGetBarcode>() == nullptr && !payment->LayoutKeptCharges->isVisible() && Idle();
    }));
    EXPECT_TRUE(payment->lblMessage->text().startsWith(QStringLiteral("Kaart ***0011 was al met € 15,00 afgewaardeerd")))
        << payment->lblMessage->text().toStdString();
    // Found carried out: no longer unsettled, but kept as charged until the commit that carries it.
    EXPECT_TRUE(dmCards->UnsettledCharges().empty());
    EXPECT_EQ(dmCards->ChargedOfOrder(4005).size(), 1u);
    Shots(QStringLiteral("kept-card-charge-settled"), w);

    // ---- cash for the rest, and the order commits with the card's 15,00, charged once (before)
    ASSERT_TRUE(CashAndCommit(payment, 4005)) << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 0) << "the card is not charged again";
    const auto committed = CommittedPayments(4005);
    EXPECT_EQ(committed.keys(), (QList<int>{1, 12}));
    EXPECT_DOUBLE_EQ(committed.value(12).first, 15.0);
    EXPECT_EQ(committed.value(12).second, QStringLiteral("1000000011"));
    EXPECT_FALSE(QFile::exists(TdmCards::UnsettledChargesFileName())) << "nothing kept any more";
    EXPECT_TRUE(dmCards->KeptCharges().empty());
    for (const QString& file : shots)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

// A file that cannot be read is said after the login with where it was kept; until the cashier has
// checked in Zelkora and says so, every card is asked about before it is charged.
TEST_F(EndToEndKeptCardChargeUnreadable, AFileThatCannotBeReadIsSaidKeptAsideAndCheckedByTheCashier)
{
    EXPECT_TRUE(loginMessage.startsWith(QStringLiteral(
        "Het bestand met niet-bevestigde kaartafwaarderingen van een eerdere sessie kon niet worden gelezen: het is "
        "afgebroken of geen geldige JSON")))
        << loginMessage.toStdString();
    // Kept aside, marked checked once the cashier said so: never deleted.
    const QStringList aside = QDir(Utils::GetSettingsPath()).entryList({"UnsettledCardCharges-gecontroleerd-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(loginMessage.contains(QStringLiteral("UnsettledCardCharges-onleesbaar-") + aside[0].mid(35)))
        << loginMessage.toStdString() << " " << aside[0].toStdString();
    EXPECT_FALSE(QFile::exists(TdmCards::UnsettledChargesFileName()));
    EXPECT_TRUE(unreadableAtLogin);
    // OK of the message says what pressing it means.
    EXPECT_EQ(loginOkText, QStringLiteral("Gecontroleerd"));
    EXPECT_FALSE(dmCards->UnsettledFileUnreadable());
    EXPECT_TRUE(TdmCards::SetAsideUnsettledFiles().isEmpty());
    for (const QString& file : shots)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

// One entry that does not read costs only itself: the good one is listed after the login and still
// holds its order; the bad one is kept aside and said. Enter on that message keeps the safeguard.
TEST_F(EndToEndKeptCardChargeOneBadEntry, TheGoodEntriesAreListedAndHoldTheirOrder)
{
    EXPECT_TRUE(loginMessage.contains(QStringLiteral("• bestelling 4005: kaart ***0011, € 15,00, ma 14-12-2026 16:02")))
        << loginMessage.toStdString();
    EXPECT_TRUE(loginMessage.contains(QStringLiteral(
        "1 kaartafwaardering(en) in het bestand van een eerdere sessie konden niet worden gelezen: het veld \"orderId\"")))
        << loginMessage.toStdString();
    EXPECT_EQ(loginSafeText, QStringLiteral("Later"));
    EXPECT_EQ(loginFocus, QStringLiteral("btnNo")) << "the safe answer has the focus";
    ASSERT_EQ(TdmCards::SetAsideUnsettledFiles().size() + QDir(Utils::GetSettingsPath())
                                                             .entryList({"UnsettledCardCharges-gecontroleerd-*"}, QDir::Files)
                                                             .size(),
              1);

    // Its order, paid in cash: the commit waits for the charge that was read.
    ASSERT_TRUE(Search(QStringLiteral("4005")));
    ASSERT_TRUE(Step("order 4005 is open", [&] { return dmMain->TableOrderId() == 4005 && Idle(); }));
    Click(w->btnPayment1);   // Contant
    Click(w->btnCommitOrder);
    TSimpleTextDialog* waits = nullptr;
    ASSERT_TRUE(Step("the commit waits", [&] { return (waits = Message(QStringLiteral("Afrekenen wacht"))) != nullptr; }));
    QTest::qWait(200);
    EXPECT_EQ(CountRequests("/CommitOrder"), 0);
    Click(waits->btnYes);
    for (const QString& file : shots)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}
