#pragma once
// The main window in a started session against the demo venue, with helpers to put a sale together
// directly in the order tables (lines, payments, visitor, roles) and to read what the cashier sees:
// notifications, message dialogs and the stand-in dialogs the sale opens.
#include "tests/shell/MainWindowFixture.h"

#include "core/Clock.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "shell/uCommitOutput.h"
#include "ui/TQComponents.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

class TSaleFixture : public TMainWindowFixture
{
public:
    using TMainWindowFixture::backend;
    using TMainWindowFixture::w;

protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        fNotes = TMsg::Subscribe<TNotificationItem>(
            [this](const TNotificationItem& n) { Notes.append({n.msg, n.NotificationType}); });
        BeforeSession();
        ASSERT_TRUE(OpenSession());
        CloseDialogs();
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TNotificationItem>(fNotes);
        TfrmMain::CardAnswers = nullptr;
        TfrmMain::ShopVariablePriceAsBookPrice = nullptr;
        TfrmScanUnitCardsIsCompleted = nullptr;
        GiftcardAutoChargeIsCompleted = nullptr;
        TMainWindowFixture::TearDown();
    }

    // Runs after the window stands and before the session starts (settings a session reads).
    virtual void BeforeSession() {}
    // Starts the session; by default through the data module, as the login form would.
    virtual bool OpenSession() { return StartSession(); }

public:
    // ---- a sale put together in the tables

    // An order in progress (locked) with one checked ticket line per price.
    void FakeOrder(const QList<Currency>& prices, int orderId = 5001)
    {
        MemTable* order = dmMain->TableOrder;
        order->Close();
        order->Open();
        order->AppendRecord({{QStringLiteral("Id"), orderId}, {QStringLiteral("Status"), 3},
                             {QStringLiteral("IsPayed"), false}, {QStringLiteral("PinConfirmed"), false}});
        MemTable* lines = dmMain->TableOrderDetails;
        lines->Close();
        lines->Open();
        int item = 90001;
        for (const Currency& price : prices)
            AddLine(orderId, item++, price);
        dmMain->OrderCalcTotals();
    }
    // A ticket line of tomorrow's De Gruffalo; `more` sets or adds fields of the line.
    void AddLine(int orderId, int orderItemId, Currency price, int ticketTypeId = 101, bool isProduct = false,
                 bool checked = true, const QVariantMap& more = {})
    {
        QVariantMap line{{QStringLiteral("OrderId"), orderId}, {QStringLiteral("OrderItemId"), orderItemId},
                         {QStringLiteral("TicketTypeId"), ticketTypeId}, {QStringLiteral("TicketTypeName"), QStringLiteral("Volwassene")},
                         {QStringLiteral("ShowId"), 1}, {QStringLiteral("ShowTitle"), QStringLiteral("De Gruffalo")},
                         {QStringLiteral("ShowDateTimeStart"), TClock::Now().addDays(1)},
                         {QStringLiteral("SalePrice"), QVariant::fromValue(price)}, {QStringLiteral("Count"), 1},
                         {QStringLiteral("IsChecked"), checked}, {QStringLiteral("IsProduct"), isProduct},
                         {QStringLiteral("TicketScanStatus"), QStringLiteral("N")}, {QStringLiteral("BookedBackIn"), 0}};
        line.insert(more);
        dmMain->TableOrderDetails->AppendRecord(line);
    }
    // A strip-card line of € 10,00 (wallet type 2) on order 5001.
    void AddStripCardLine(int orderItemId, int ticketTypeId, const QVariantMap& more = {})
    {
        QVariantMap card{{QStringLiteral("TicketTypeName"), QStringLiteral("Strippenkaart")}, {QStringLiteral("WalletTypeId"), 2}};
        card.insert(more);
        AddLine(5001, orderItemId, Currency::FromCents(1000), ticketTypeId, false, true, card);
    }
    void AddPayment(int paymentTypeId, Currency amount)
    {
        MemTable* p = dmMain->TableOrderPaymentTypes;
        if (!p->Active())
            p->Open();
        p->Append();
        p->FieldByName(QStringLiteral("PaymentTypeId")).SetAsInteger(paymentTypeId);
        p->FieldByName(QStringLiteral("Amount")).SetAsCurrency(amount);
        p->Post();
    }
    void AddRole(const char* role)
    {
        dmMain->TableRoles->AppendRecord({{QStringLiteral("Rol"), QString::fromLatin1(role)}});
    }
    void RemoveRole(const char* role)
    {
        while (dmMain->TableRoles->Locate(QStringLiteral("Rol"), QString::fromLatin1(role)))
            dmMain->TableRoles->Delete();
    }
    void SetMember(const char* field, const QVariant& value)
    {
        dmMain->TableMember->Edit();
        dmMain->TableMember->FieldByName(QString::fromLatin1(field)).SetValue(value);
        dmMain->TableMember->Post();
    }
    void LoadFakeVisitor(bool lightUser = false)
    {
        MemTable* v = dmMain->TableVisitor;
        v->Close();
        v->Open();
        v->AppendRecord({{QStringLiteral("Id"), 12}, {QStringLiteral("Lastname"), QStringLiteral("Jansen")},
                         {QStringLiteral("IsLightUser"), lightUser}});
        dmMain->TablePaymentTypes->Refresh();
    }
    // The ticket type becomes a pass product.
    void MakePassProduct(int ticketTypeId)
    {
        MemTable* passes = dmMain->TablePassProducts;
        if (!passes->Active())
            passes->Open();
        passes->AppendRecord({{QStringLiteral("productId"), ticketTypeId}});
    }

    // ---- what the cashier sees

    QStringList NoteTexts() const
    {
        QStringList t;
        for (const auto& n : Notes)
            t << n.first;
        return t;
    }
    bool HasNote(const QString& text, TNotificationType type) const
    {
        return Notes.contains(qMakePair(text, type));
    }
    // The messages a notice came in because the strip could not show it whole: their texts are those of
    // notices pushed (as the strip writes them, on one line ending in a full stop).
    QList<TSimpleTextDialog*> NoticeMessages() const
    {
        QList<TSimpleTextDialog*> out;
        for (TSimpleTextDialog* d : Messages()) {
            const QString text = d->MemoText->toPlainText();
            for (const auto& n : Notes) {
                QString said = n.first;
                said.replace(u'\r', u' ');
                said.remove(u'\n');
                said = said.trimmed();
                if (!said.isEmpty() && (text == said || text == said + u'.')) {
                    out << d;
                    break;
                }
            }
        }
        return out;
    }
    // A notice as the cashier reads it: the newest one in a message, else the strip's whole text.
    QString Notice() const
    {
        if (const QList<TSimpleTextDialog*> messages = NoticeMessages(); !messages.isEmpty())
            return messages.last()->MemoText->toPlainText();
        const QLabel* label = w->lblNotifyTitle;
        if (label->property("notifyShownText").toString() == label->text())
            return label->property("notifyWholeText").toString();
        return label->text();
    }
    void CloseNoticeMessages()
    {
        for (TSimpleTextDialog* d : NoticeMessages())
            d->DoCancel();
        QCoreApplication::processEvents();
    }
    // "caption|text" of the open message dialogs.
    QStringList Dialogs() const
    {
        QStringList t;
        for (TSimpleTextDialog* d : Messages())
            t << d->windowTitle() + u'|' + d->MemoText->toPlainText();
        return t;
    }
    // The calls of the open stand-in dialogs, "title:call".
    QStringList StandInDialogCalls() const
    {
        QStringList t;
        for (QObject* o : w->children())
            if (auto* d = qobject_cast<TStandInDialog*>(o); d && !d->isHidden())
                for (const QString& call : d->Calls)
                    t << d->windowTitle() + u':' + call;
        return t;
    }
    QStringList OpenStandInDialogTitles() const
    {
        QStringList t;
        for (QObject* o : w->children())
            if (auto* d = qobject_cast<TStandInDialog*>(o); d && !d->isHidden())
                t << d->windowTitle();
        return t;
    }
    int CountRequests(const std::string& path) const
    {
        int n = 0;
        for (const auto& r : backend.Requests())
            n += r.Path == path;
        return n;
    }
    // The body of the last request to `path` as JSON; empty when none went out.
    QJsonObject LastBodySent(const std::string& path) const
    {
        QJsonObject sent;
        for (const auto& r : backend.Requests())
            if (r.Path == path)
                sent = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
        return sent;
    }
    bool WaitIdle(int ms = 10000)
    {
        return FakeWaitUntil([&] { return !w->BusyMaskVisible(); }, std::chrono::milliseconds(ms));
    }

    // The first day from tomorrow on that the demo's "De Gruffalo" (unseated, free seating) plays.
    static int GruffaloShowId(QDate* day = nullptr)
    {
        const QDate today = QDate::currentDate();
        for (int d = 1; d <= 7; ++d) {
            const QDate date = today.addDays(d);
            if (QByteArray("0010011")[date.dayOfWeek() - 1] == '1') {
                if (day)
                    *day = date;
                return int(QDate(2020, 1, 1).daysTo(date)) * 10 + 1;
            }
        }
        return 0;
    }
    // The next De Gruffalo that starts after now (the demo started moments before; today's too when it
    // is still to come): the show the demo's pick-up lists hang on.
    static int PickUpShowId()
    {
        const QDateTime now = QDateTime::currentDateTime();
        QDate day = now.date();
        while (QByteArray("0010011")[day.dayOfWeek() - 1] != '1' || QDateTime(day, QTime(14, 0)) <= now)
            day = day.addDays(1);
        return int(QDate(2020, 1, 1).daysTo(day)) * 10 + 1;
    }
    // Chooses the show as the programme list does and loads its status.
    bool ChooseGruffalo()
    {
        QDate day;
        uCommon::CurrentShowId = GruffaloShowId(&day);
        uCommon::CurrentShowTitle = Named("De Gruffalo");
        uCommon::CurrentShowStart = QDateTime(day, QTime(14, 0));
        w->LoadShowStatus(true, nullptr);
        return WaitIdle() && HasRow(dmMain->TableTicketTypes);
    }

    QList<QPair<QString, TNotificationType>> Notes;

private:
    int fNotes = 0;
};
