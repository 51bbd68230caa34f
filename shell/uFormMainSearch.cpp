// The main window's search box: Return tries the text as a promo code (at venues that use them) and
// otherwise tells a visitor's pass, an external card code, a transaction barcode and an order number
// apart from free text, and opens what fits; free text goes to the visitor and open-order search.
#include "shell/uFormMain.h"

#include "core/Helpers.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>

namespace {

bool HasCurrentRow(const MemTable* table)
{
    return table && table->Active() && !table->IsEmpty();
}

// A plain decimal order number: digits only, and small enough for an order id.
bool ReadOrderNumber(const QString& text, int& number)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return false;
    bool ok = false;
    number = text.toInt(&ok, 10);
    return ok;
}

} // namespace

void TfrmMain::tbEditSearchKeyUp(QObject* sender, int& key, QChar& keyChar, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(sender);
    Q_UNUSED(shift);
    if (key != 13 || fMainSearchingBusy)
        return;
    const QString text = tbSearch->text().trimmed();
    if (text.isEmpty())
        return;
    fMainSearchingBusy = true;
    key = 0;
    keyChar = QChar();
    if (MemberFlag("HasPromoCode")) {
        LoadPromoCode(text);
        return;
    }
    QPointer<TfrmMain> self(this);
    DoStandardSearchFlow(text, [self] {
        if (self)
            self->fMainSearchingBusy = false;
    });
}

bool TfrmMain::InputIsPasBarcode(const QString& text)
{
    return MemberFlag("HasPassen") && dmMain->ValueStartsWithPassCode(text);
}

void TfrmMain::FilterInputForTransactionBarcode(QString& text)
{
    if (!text.startsWith(QLatin1String("ZK"), Qt::CaseInsensitive))
        return;
    text.remove(QStringLiteral("$TID"));
    int number = 0;
    if (ReadOrderNumber(text.mid(2), number))
        text = QString::number(number);
}

void TfrmMain::DoStandardSearchFlow(const QString& text, std::function<void()> done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    if (IsInRole(TRolls::UserCannotAccessVisitorData)) {
        finish();
        return;
    }

    QPointer<TfrmMain> self(this);
    if (InputIsPasBarcode(text)) {
        ShowBusyMask(false, QString());
        const bool hadVisitor = dmMain->VisitorIsLoaded();
        dmMain->VisitorLoadByPassBarcode(text, [self, done, finish, hadVisitor](const TServerResult& result) {
            if (!self)
                return;
            self->HideBusyMask();
            // The error itself reaches the cashier through the central result handling; an answer that
            // could not be read took the visitor off the sale, and the window follows.
            if (result.HasError()) {
                if (hadVisitor && !dmMain->VisitorIsLoaded())
                    self->VisitorLeftSale();
                finish();
                return;
            }
            self->DockVisitorSummary(false);
            self->BindPaymentType();
            self->SetGuiElementsVisibility(true);
            self->FrameVisitor->Bind();
            self->ReloadShowStatus(done);
            self->btnClearTopSearch->setFocus(Qt::OtherFocusReason);
        });
        return;
    }

    // External card codes.
    if (text.startsWith(QLatin1String("cp$"), Qt::CaseInsensitive)
        || (text.size() == 19 && (text.startsWith(QLatin1String("60643")) || text.startsWith(QLatin1String("70000"))))) {
        ShowStandardSearchFlow(text, done);
        return;
    }
    if (text.startsWith(u'0')) {
        ShowStandardSearchFlow(text, done);
        return;
    }

    QString value = text;
    FilterInputForTransactionBarcode(value);
    int orderId = 0;
    if (!ReadOrderNumber(value, orderId)) {
        ShowStandardSearchFlow(value, done);
        return;
    }
    LoadOrderItems(orderId, [self, value, done, finish] {
        if (!self)
            return;
        // An order found without lines (a table booking) is shown as it is; a number that found no
        // order goes on to the search of visitors and open orders, the open order untouched.
        if (!dmMain->OrderLoadFound())
            self->ShowStandardSearchFlow(value, done);
        else
            finish();
    }, finish);
}

void TfrmMain::ShowStandardSearchFlow(const QString& text, std::function<void()> done)
{
    if (IfrmSearchVisitorsAndOpenOrders* dialog = TWorkAreaFactory::Current().FrmSearchVisitorsAndOpenOrders(this))
        dialog->CustomShow(text);
    if (done)
        done();
}

// ---------------------------------------------------------------- promo codes

int TfrmMain::FirstPromoTicketTypeId(const QString& ticketTypeIds)
{
    QString list = ticketTypeIds;
    list.remove(u'[').remove(u']');
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString& piece : list.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = piece.trimmed().toInt(&ok, 10);
        if (ok)
            return id;
    }
    return 0;
}

void TfrmMain::LoadPromoCode(const QString& searchValue)
{
    TZKRestFDMemTable* table = dmMain->TableGetPromocode;
    // A code looked up before must never stand in for this one: only this answer's row counts.
    if (table->Active())
        table->EmptyDataSet();
    ShowBusyMask(false, QString());
    table->RestRequestParams().ParameterByName(QStringLiteral("code")).Value = searchValue;
    QPointer<TfrmMain> self(this);
    table->RestRequestExecuteAsync(
        [self, table, searchValue](const TServerResult& result) {
            if (!self)
                return;
            self->HideBusyMask();
            // A failed look-up ends here; its error reaches the cashier through the central handling.
            if (result.HasError()) {
                self->fMainSearchingBusy = false;
                return;
            }
            if (HasCurrentRow(table)) {
                table->First();
                if (table->Current().AsInteger(QStringLiteral("id")) == 0
                    && table->Current().AsInteger(QStringLiteral("kenmerkId")) == 0)
                    table->Delete();
            }
            if (!HasCurrentRow(table)) {
                // No promo code: the text is searched the standard way.
                self->DoStandardSearchFlow(searchValue, [self] {
                    if (self)
                        self->fMainSearchingBusy = false;
                });
                return;
            }
            self->fMainSearchingBusy = false;
            self->tbSearch->clear();
            const TRecordView code = table->Current();
            if (!code.AsBoolean(QStringLiteral("isValid"))) {
                Helpers::PushStandardNotification(QStringLiteral("Actiecode niet (meer) geldig."),
                                                  TNotificationType::Information);
                return;
            }
            if (code.AsBoolean(QStringLiteral("used"))) {
                Helpers::PushStandardNotification(QStringLiteral("Actiecode verbruikt."), TNotificationType::Information);
                return;
            }
            // One code is applied once, however it was typed.
            if (dmMain->ActionCodeApplied()) {
                Helpers::PushStandardNotification(QStringLiteral("Actiecode al ingevuld."), TNotificationType::Information);
                return;
            }
            Helpers::PushStandardNotification(QStringLiteral("Actiecode: ") + code.AsString(QStringLiteral("name")),
                                              TNotificationType::Information);
            const int firstPromTicketId = FirstPromoTicketTypeId(code.AsString(QStringLiteral("ticketTypeIds")));
            dmMain->AddActionCode();
            self->btnPeekActionCodes->show();
            self->ReloadShowStatus([self, firstPromTicketId] {
                if (self)
                    self->FrameTicketTypes->SetCategoryOfTicketTypeId(firstPromTicketId);
            });
        },
        true);
}
