#pragma once
// What the runs through the window with a wallet card payment share: the demo venue with every work area
// as the program has it, the payments of the order, the question or message that is up, the card and
// the rest cash paid through payment selection, the charge the commit opens and what the commits sent.
#include "tests/shell/E2eFixture.h"

#include "orders/uFormPaymentTypes.h"
#include "ui/Styles.h"
#include "ui/uFormDialogBase.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/uDmCards.h"
#include "visitors/uFormScanBarcode.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

class TCardPaymentE2eFixture : public TEndToEndFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override { InstallAllButLogin(f); }
    void TearDown() override
    {
        TSaleFixture::TearDown();
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }

    // Every card charge answered after chargeDelayMs (none while it is 0).
    void DelayCardCharges()
    {
        const TFakeHandler charges = backend.RouteFor("GET", "/ChargeGiftCard");
        backend.On("GET", "/ChargeGiftCard", [this, charges](const TFakeRequest& r) {
            TFakeAnswer answer = charges(r);
            answer.Delay = std::chrono::milliseconds(chargeDelayMs.load());
            return answer;
        });
    }

    // Once armed (loseNextCommitAnswer), the back end carries a commit out and its answer is lost on
    // the way back.
    void LoseArmedCommitAnswers()
    {
        const TFakeHandler commits = backend.RouteFor("POST", "/CommitOrder");
        backend.On("POST", "/CommitOrder", [this, commits](const TFakeRequest& r) {
            const TFakeAnswer answer = commits(r);
            return loseNextCommitAnswer.exchange(false) ? TFakeAnswer::Dropped() : answer;
        });
    }
    // The session started past the message with `caption` that follows the login (its OK pressed).
    bool StartSessionPastMessage(const QString& caption)
    {
        TSimpleTextDialog* message = StartSessionToMessage(caption);
        if (!message)
            return false;
        Click(message->btnYes);
        return true;
    }

    // Payment selection opened with "Meer".
    ::testing::AssertionResult OpenPaymentSelection(QPointer<TfrmPaymentTypes>& payment)
    {
        Click(w->btnPaymentMore);
        return Step("payment selection opens",
                    [&] { return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy() && Idle(); });
    }
    // The card key, then the code typed and Enter; waits until the barcode dialog is gone.
    ::testing::AssertionResult AddCard(TfrmPaymentTypes* payment, const QString& code)
    {
        Click(Button(payment, QStringLiteral("btnPaymentType12")));   // Cadeaubon
        TformGetBarcode* barcode = nullptr;
        if (auto r = Step("the card's barcode is asked", [&] { return (barcode = Open<TformGetBarcode>()) != nullptr; }); !r)
            return r;
        QTest::keyClicks(barcode->EditBarcode, code);
        QTest::keyClick(barcode->EditBarcode, Qt::Key_Return);
        return Step("the card is looked up", [&] { return Open<TformGetBarcode>() == nullptr && Idle(); });
    }
    // A wallet card's charge of `code` confirmed for `orderId` on payment row `row`, as a session keeps it.
    static void NoteCardChargeConfirmed(int orderId, int row, const QString& code, const Currency& amount, const Currency& before)
    {
        TUnsettledCardCharge c;
        c.OrderId = orderId;
        c.Row = TUnsettledCardCharge::PaymentRow(row);
        c.Code = code;
        c.Kind = int(TGiftCardKind::ZelkopayAsWallet);
        c.PaymentTypeId = 12;
        c.Amount = amount;
        c.Before = TCardSnapshot{before, false, {}};
        dmCards->NoteChargeConfirmed(c, amount, before - amount);
    }

    static MemTable* Payments() { return dmMain->TableOrderPaymentTypes; }
    // The payment row that carries `code`: its index, -1 without one.
    static int RowOf(const QString& code)
    {
        for (int i = 0; HasRow(Payments()) && i < Payments()->RecordCount(); ++i)
            if (Payments()->Record(i).AsString("ExternalRef1") == code)
                return i;
        return -1;
    }
    // The question about a card payment, when one is up.
    static TSimpleTextDialog* Question()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (TSimpleTextDialog* d : top->findChildren<TSimpleTextDialog*>())
                if (d->isVisible() && d->btnNo->isVisible() && d->btnNo->text() == QStringLiteral("Nee"))
                    return d;
        return nullptr;
    }
    // The message dialog with this caption that is up, wherever it was opened from.
    static TSimpleTextDialog* ShownMessage(const QString& caption)
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (TSimpleTextDialog* d : top->findChildren<TSimpleTextDialog*>())
                if (d->isVisible() && d->windowTitle() == caption)
                    return d;
        return nullptr;
    }
    // The texts of the dialogs that are up (a question, an error).
    static QStringList DialogTexts()
    {
        QStringList out;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (TSimpleTextDialog* d : top->findChildren<TSimpleTextDialog*>())
                if (d->isVisible())
                    out << d->MemoText->toPlainText();
        return out;
    }

    // The session started, and the message with `caption` that follows the login up and alone (the
    // fixture's stand-in login form goes first, so a picture shows what the cashier sees); null when
    // it does not come.
    TSimpleTextDialog* StartSessionToMessage(const QString& caption)
    {
        if (!StartSession())
            return nullptr;
        TSimpleTextDialog* message = nullptr;
        if (!QTest::qWaitFor([&] { return (message = Message(caption)) != nullptr; }, 10000))
            return nullptr;
        for (QObject* o : w->children())
            if (auto* d = qobject_cast<TDialogBase*>(o); d && d != message && !d->isHidden())
                d->DoCancel();
        QTest::qWait(50);
        return message;
    }
    // The payments each commit of the order sent, oldest first.
    QList<QJsonArray> CommitsOf(int orderId) const
    {
        QList<QJsonArray> out;
        for (const auto& r : backend.Requests()) {
            if (r.Path != "/CommitOrder" || QString::fromStdString(r.Header("orderId")).toInt() != orderId)
                continue;
            const QByteArray json = QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8();
            out << QJsonDocument::fromJson(json).array();
        }
        return out;
    }

    // Through payment selection, opened with "Meer": 5,00 on the card `code` (typed on the keypad) and
    // the rest cash, then "Ja"; waits until payment selection has closed.
    ::testing::AssertionResult PayCardAndRestCash(const QString& code)
    {
        Click(w->btnPaymentMore);
        QPointer<TfrmPaymentTypes> payment;
        if (auto r = Step("payment selection opens", [&] { return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy(); }); !r)
            return r;
        Click(Button(payment, QStringLiteral("btnPaymentType12")));   // Cadeaubon
        TformGetBarcode* barcode = nullptr;
        if (auto r = Step("the card's barcode is asked", [&] { return (barcode = Open<TformGetBarcode>()) != nullptr; }); !r)
            return r;
        QTest::keyClicks(barcode->EditBarcode, code);
        QTest::keyClick(barcode->EditBarcode, Qt::Key_Return);
        if (auto r = Step("the card is on the payment", [&] { return Open<TformGetBarcode>() == nullptr && RowOf(code) >= 0 && Idle(); }); !r)
            return r;
        if (auto r = TypeAmount(payment, QStringLiteral("5")); !r)
            return r;
        Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant
        if (auto r = Step("nothing left to settle", [&] {
                return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
            });
            !r)
            return r;
        Click(payment->btnYes);
        return Step("payment selection closes", [&] { return (payment.isNull() || payment->isHidden()) && Idle(); });
    }

    // Cash for what is left in payment selection, then "Afrekenen": waits until order `orderId` is
    // committed, as the first commit of the run.
    ::testing::AssertionResult CashAndCommit(TfrmPaymentTypes* payment, int orderId)
    {
        Click(payment->findChild<QToolButton*>(QStringLiteral("btnPaymentType1")));
        if (auto r = Step("nothing left to settle", [&] {
                return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
            });
            !r)
            return r;
        Click(payment->btnCommitOrder);
        const std::string committed = QStringLiteral("order %1 is committed").arg(orderId).toStdString();
        return Step(committed.c_str(), [&] {
            return CountRequests("/CommitOrder") == 1 && dmMain->TableOrderId() == 0 && Idle();
        }, 20000);
    }

    // Two programme booklets (10,00) added to a new order.
    ::testing::AssertionResult AddBooklets()
    {
        TOrderItem booklets;
        booklets.ShowId = 9010;
        booklets.TicketTypeId = 901;
        booklets.Count = 2;
        const int adds = CountRequests("/AddOrderItem");
        TMsg::Send(booklets);
        return Step("the booklets are added",
                    [&] { return AddsEnded(adds + 1) && dmMain->TableOrderId() > 0; });
    }
    // The order's payments set straight on the table: 5,00 on the card `code` (its balance 50,00), not
    // yet charged, and 5,00 cash.
    void CardAndCashPayments(const QString& code)
    {
        MemTable* p = Payments();
        if (!p->Active())
            p->Open();
        p->Append();
        p->FieldByName(QStringLiteral("PaymentTypeId")).SetAsInteger(12);   // Cadeaubon
        p->FieldByName(QStringLiteral("Amount")).SetAsCurrency(Currency::FromUnits(5));
        p->FieldByName(QStringLiteral("ExternalTypeId")).SetAsInteger(2);
        p->FieldByName(QStringLiteral("ExternalRef1")).SetAsString(code);
        p->FieldByName(QStringLiteral("ExternalIsOK")).SetAsBoolean(true);
        p->FieldByName(QStringLiteral("CardCurrentBalance")).SetAsCurrency(Currency::FromUnits(50));
        p->Post();
        p->Append();
        p->FieldByName(QStringLiteral("PaymentTypeId")).SetAsInteger(1);   // Contant
        p->FieldByName(QStringLiteral("Amount")).SetAsCurrency(Currency::FromUnits(5));
        p->Post();
        w->BindOrderDetailView(-1);
    }
    // The charge the commit's checks open, run to its end; `outcome` is what it reported.
    ::testing::AssertionResult RunTheCharge(std::optional<bool>& outcome)
    {
        QPointer<TfrmGiftcardAutoCharge> charge = TFormBase::ChildForm<TfrmGiftcardAutoCharge>(w);
        charge->OnCompleted = [&](bool ok) { outcome = ok; };
        charge->CustomShow(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet,
                           QStringLiteral("Automatisch afwaarderen cadeaubon"));
        auto r = Step("the card's charge ends", [&] { return outcome.has_value() && Idle(); });
        delete charge;
        QCoreApplication::processEvents();
        return r;
    }

    std::atomic<int> chargeDelayMs{0};
    std::atomic<bool> loseNextCommitAnswer{false};
};
