/*
 * Builds one open-bill tile. A single expanding button fills the frame and carries a three-row
 * grid of labels, so a click anywhere on the tile reaches that button. Bind falls back to the data
 * module's bookings table and fills the labels from its current row through BindRow, which also
 * keeps the order number. A click then hands that number to GotoOrder when a handler is set.
 */
#include "horeca/tables/uFrameHorecaRetailCheck.h"

#include "horeca/tables/uHorecaTableRules.h"
#include "horeca/uDmHorecaRetail.h"
#include "ui/ElidedLabel.h"
#include "ui/MemTableModel.h"

#include "ui/Styles.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

namespace {

// Names of tables, areas, guests and users end in "…" where the tile has no room, whole as tooltip;
// the amount, the time and the order number are short and show whole.
QLabel* TileLabel(QWidget* parent, const char* name, int pointDelta = 0, bool isName = true)
{
    // Only names get the eliding label. With isName false the amount, time and order number get a
    // plain QLabel, so they never shorten.
    QLabel* l = isName ? new TElidedLabel(parent) : new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);   // names and tables as the back end has them, never markup
    // The labels let mouse events pass through, so a press on any text lands on btnGotoOrder
    // underneath instead of stopping at the label.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A pointDelta of 0 keeps the inherited font size; 4 makes the table name and the amount four
    // points larger.
    if (pointDelta) {
        QFont f = l->font();
        f.setPointSizeF(f.pointSizeF() + pointDelta);
        l->setFont(f);
    }
    return l;
}

} // namespace

TFrameHorecaRetailCheck::TFrameHorecaRetailCheck(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QString());
    // The fixed height of 110 keeps every tile in a list the same size, whatever its texts are.
    setFixedHeight(110);
    btnGotoOrder = new QToolButton(this);
    btnGotoOrder->setObjectName(QStringLiteral("btnGotoOrder"));
    TStyles::SetStyleLookup(btnGotoOrder, QStringLiteral("buttonstyle"));
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(btnGotoOrder, 0, 0);
    btnGotoOrder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // The label grid is laid out on the button itself, so the labels are the button's children and
    // move and resize with it.
    auto* g = new QGridLayout(btnGotoOrder);
    g->setContentsMargins(10, 6, 10, 6);
    lblTable = TileLabel(btnGotoOrder, "lblTable");
    lblTableName = TileLabel(btnGotoOrder, "lblTableName", 4);
    lblTotalAmount = TileLabel(btnGotoOrder, "lblTotalAmount", 4, false);
    lblTotalAmount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblName = TileLabel(btnGotoOrder, "lblName");
    lblOrg = TileLabel(btnGotoOrder, "lblOrg");
    TStyles::SetStyleLookup(lblOrg, QStringLiteral("_labelSignalStyle"));
    lblDateTime = TileLabel(btnGotoOrder, "lblDateTime", 0, false);
    for (QLabel* l : {lblName, lblOrg, lblDateTime})
        l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    lblTransaction = TileLabel(btnGotoOrder, "lblTransaction", 0, false);
    lblAccount = TileLabel(btnGotoOrder, "lblAccount");
    lblAccount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(lblTable, 0, 0);
    g->addWidget(lblName, 0, 1);
    g->addWidget(lblAccount, 0, 2);
    g->addWidget(lblTableName, 1, 0);
    g->addWidget(lblOrg, 1, 1);
    g->addWidget(lblTotalAmount, 1, 2);
    g->addWidget(lblTransaction, 2, 0);
    g->addWidget(lblDateTime, 2, 1);
    // Column 1 (name, organisation, time) takes all spare width, while columns 0 and 2 keep their
    // size hints.
    g->setColumnStretch(1, 1);
    connect(btnGotoOrder, &QToolButton::clicked, this, [this] { btnGotoOrderClick(); });
}

void TFrameHorecaRetailCheck::Bind(MemTable* bookings)
{
    // An explicit table wins; a null argument falls back to the data module's bookings table, but
    // only while the data module exists.
    if (!bookings && dmHorecaAndRetail)
        bookings = dmHorecaAndRetail->TableHorecaTableTransactions;
    // Only a table with a row binds. Otherwise the labels keep their earlier texts and
    // TransactionId keeps its earlier value.
    if (HasRow(bookings))
        BindRow(bookings->Current());
}

void TFrameHorecaRetailCheck::BindRow(const TRecordView& row)
{
    // TransactionId is stored for btnGotoOrderClick; apart from the label texts it is the only
    // state BindRow leaves behind.
    TransactionId = row.AsInteger(QStringLiteral("TransactionId"));
    lblTransaction->setText(QString::number(TransactionId));
    lblTableName->setText(row.AsString(QStringLiteral("TableName")));
    lblTable->setText(row.AsString(QStringLiteral("AreaName")));
    lblAccount->setText(row.AsString(QStringLiteral("AccountName")));
    lblDateTime->setText(
        TGridFormat::FormatDateTime(QStringLiteral("ddd d-m-yy t"), row.AsDateTime(QStringLiteral("OrderTimeDateStamp"))));
    lblTotalAmount->setText(TGridFormat::MoneyText(row.AsCurrency(QStringLiteral("TotalAmount"))));
    // Organisation is trimmed, so a value of only spaces shows as empty.
    lblOrg->setText(row.AsString(QStringLiteral("Organisation")).trimmed());
    lblName->setText(HorecaTables::GuestName(row.AsString(QStringLiteral("FirstName")),
                                             row.AsString(QStringLiteral("Infix")),
                                             row.AsString(QStringLiteral("LastName"))));
}

void TFrameHorecaRetailCheck::btnGotoOrderClick()
{
    // Without a GotoOrder handler the click does nothing.
    if (GotoOrder)
        GotoOrder(TransactionId);
}
