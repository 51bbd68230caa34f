/*
 * Shows one booking of a table in full: a form of labels, a read-only memo and an "Open
 * transactie" button. Bind falls back to the data module's bookings table and fills the form from
 * its current row. BindRow also stores the order id on the button and fits the frame's height to
 * its content. A click reads that id back and refuses while the main data module reports an order
 * busy with the locked status. Otherwise it sends a TOrderIdMessage and closes the owning form.
 */
#include "horeca/tables/uFrameHorecaTableDetail.h"

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmMain.h"
#include "horeca/tables/uHorecaTableRules.h"
#include "horeca/uDmHorecaRetail.h"
#include "ui/ElidedLabel.h"
#include "ui/MemTableModel.h"
#include "ui/uFormBase.h"

#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

TframeHorecaTableDetail::TframeHorecaTableDetail(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QString());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    layContent = new QWidget(this);
    layContent->setObjectName(QStringLiteral("layContent"));
    outer->addWidget(layContent);
    auto* form = new QFormLayout(layContent);
    auto label = [this](const char* name) {
        // The booking as the back end has it, never markup; a long name ends in "…", whole as tooltip.
        auto* l = new TElidedLabel(layContent);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lblName = label("lblName");
    lblTransactionId = label("lblTransactionId");
    lblSeatCount = label("lblSeatCount");
    lblOrg = label("lblOrg");
    Memo = new QPlainTextEdit(layContent);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    // The memo is capped at 60 pixels, so a long memo scrolls inside its box instead of making the
    // tile taller.
    Memo->setMaximumHeight(60);
    btnGotoOrder = new QToolButton(layContent);
    btnGotoOrder->setObjectName(QStringLiteral("btnGotoOrder"));
    btnGotoOrder->setText(QStringLiteral("Open transactie"));
    lblFirstName = label("lblFirstName");
    lblInfix = label("lblInfix");
    lblTimeDate = label("lblTimeDate");
    lblAccount = label("lblAccount");
    lblTotalAmount = label("lblTotalAmount");
    form->addRow(QStringLiteral("Achternaam"), lblName);
    form->addRow(QStringLiteral("Transactie"), lblTransactionId);
    form->addRow(QStringLiteral("Aantal gasten"), lblSeatCount);
    form->addRow(QStringLiteral("Organisatie"), lblOrg);
    form->addRow(QStringLiteral("Memo"), Memo);
    // An empty label text puts the button in the field column, lined up under the values.
    form->addRow(QString(), btnGotoOrder);
    form->addRow(QStringLiteral("Voornaam"), lblFirstName);
    form->addRow(QStringLiteral("Tussenvoegsel"), lblInfix);
    form->addRow(QStringLiteral("Datum/tijd"), lblTimeDate);
    form->addRow(QStringLiteral("Gebruiker"), lblAccount);
    form->addRow(QStringLiteral("Bedrag"), lblTotalAmount);
    connect(btnGotoOrder, &QToolButton::clicked, this, [this] { btnGotoOrderClick(); });
}

void TframeHorecaTableDetail::Bind(MemTable* bookings)
{
    // An explicit table wins; a null argument falls back to the data module's bookings table while
    // the data module exists. With no row, the form keeps its earlier texts.
    if (!bookings && dmHorecaAndRetail)
        bookings = dmHorecaAndRetail->TableHorecaTableTransactions;
    if (HasRow(bookings))
        BindRow(bookings->Current());
}

void TframeHorecaTableDetail::BindRow(const TRecordView& row)
{
    const int transactionId = row.AsInteger(QStringLiteral("TransactionId"));
    lblTransactionId->setText(QString::number(transactionId));
    lblAccount->setText(row.AsString(QStringLiteral("AccountName")));
    lblName->setText(row.AsString(QStringLiteral("LastName")));
    lblFirstName->setText(row.AsString(QStringLiteral("FirstName")));
    lblInfix->setText(row.AsString(QStringLiteral("Infix")));
    lblTimeDate->setText(
        TGridFormat::FormatDateTime(QStringLiteral("ddd dd-mmm t"), row.AsDateTime(QStringLiteral("OrderTimeDateStamp"))));
    lblTotalAmount->setText(TGridFormat::MoneyText(row.AsCurrency(QStringLiteral("TotalAmount"))));
    lblOrg->setText(row.AsString(QStringLiteral("Organisation")));
    Memo->setPlainText(row.AsString(QStringLiteral("Memo")));
    lblSeatCount->setText(HorecaTables::SeatCountText(row.AsInteger(QStringLiteral("SeatCount"))));
    // The order id travels on the button as the "tag" property and is read back on click. A tile
    // that was never bound has no tag, and toInt on an empty QVariant gives 0.
    btnGotoOrder->setProperty("tag", transactionId);
    // adjustSize runs before sizeHint, so the fixed height follows the texts just set, plus 20
    // pixels: a content hint of 240 makes the frame 260 high.
    layContent->adjustSize();
    setFixedHeight(layContent->sizeHint().height() + 20);
}

void TframeHorecaTableDetail::btnGotoOrderClick()
{
    TFormBase* owner = GetOwnerForm();
    // Without dmMain the locked-status check is skipped and the message is sent.
    if (dmMain && dmMain->OrderIsBusyWithLockedStatus()) {
        if (owner)
            owner->ShowSimpleMessage(
                QStringLiteral("Er is nog een transactie actief. Sluit of rond eerst deze transactie af."));
        // The early return sends no message and leaves the form open, whether or not an owner form
        // was found to show the text.
        return;
    }
    // The message goes out before the owner closes, and the owner only closes when the send is
    // done.
    TMsg::Send(TOrderIdMessage{btnGotoOrder->property("tag").toInt()});
    if (owner)
        owner->Close();
}
