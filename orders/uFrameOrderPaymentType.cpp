/*
 * Shows one payment of the order as a title row with the payment type's name and amount, plus a
 * detail row for a wallet or cinema card. The owner stores the values with SetPayment and then
 * calls Bind. Bind fills the labels, picks the widget's fixed height and lays it out. Arrange
 * repeats that layout on each resize: it sizes the amount to its text and gives the name what is
 * left of the row.
 */
#include "orders/uFrameOrderPaymentType.h"

#include "orders/OrderLinesCommon.h"
#include "ui/ElidedLabel.h"
#include "visitors/uDmCards.h"

#include <QLabel>

namespace {
// Heights in pixels of the title row and of one detail line; the detail block is one or two of
// these lines high.
constexpr int kTitleHeight = 26;
constexpr int kDetailHeight = 20;
} // namespace

TFrameOrderPaymentType::TFrameOrderPaymentType(QWidget* parent) : QWidget(parent)
{
    LayoutPaymenTypeTitle = new QWidget(this);
    LayoutPaymenTypeTitle->setObjectName(QStringLiteral("LayoutPaymenTypeTitle"));
    lblPaymenTypeName = new TElidedLabel(LayoutPaymenTypeTitle);   // a long payment type ends in "…"
    lblPaymenTypeName->setObjectName(QStringLiteral("lblPaymenTypeName"));
    lblPrice = new QLabel(LayoutPaymenTypeTitle);
    lblPrice->setObjectName(QStringLiteral("lblPrice"));
    lblPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LayoutPaymentTypeDetail = new QWidget(this);
    LayoutPaymentTypeDetail->setObjectName(QStringLiteral("LayoutPaymentTypeDetail"));
    lblExtraInfo = new QLabel(LayoutPaymentTypeDetail);
    lblExtraInfo->setObjectName(QStringLiteral("lblExtraInfo"));
    OrderLines::SetStyle(lblExtraInfo, QStringLiteral("_labelnoticestyle"));
    // A card's code and what the card says (a balance) wrap onto a second line rather than being cut.
    lblExtraInfo->setWordWrap(true);
    lblExtraInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TFrameOrderPaymentType::SetPayment(int paymentTypeId, const QString& name, Currency amount, int externalRefTypeId,
                                        const QString& externalRef1, const QString& externalRef2,
                                        const QString& extraInfo)
{
    // Only stores the values; nothing is shown until Bind.
    fPaymentTypeId = paymentTypeId;
    fPaymentTypeName = name;
    fAmount = amount;
    fExternalRefTypeId = externalRefTypeId;
    fExternalRef1 = externalRef1;
    fExternalRef2 = externalRef2;
    fExtraInfo = extraInfo;
}

void TFrameOrderPaymentType::Bind()
{
    int height = kTitleHeight;
    lblPrice->setText(OrderLines::MoneyText(fAmount));
    lblPaymenTypeName->setText(fPaymentTypeName);
    // Any other external type, NoExternal included, leaves the label empty, so the detail row
    // stays hidden.
    ExternalType = static_cast<TExternalType>(fExternalRefTypeId);
    QString label;
    if (ExternalType == TExternalType::Wallet || ExternalType == TExternalType::DutchCinemaCard)
        label = QStringLiteral("Barcode:");
    if (label.isEmpty()) {
        LayoutPaymentTypeDetail->hide();
    } else {
        LayoutPaymentTypeDetail->show();
        const QString ref2 = fExternalRef2.isEmpty() ? QString() : QStringLiteral("ref: ") + fExternalRef2 + u')';
        // Two detail lines when there is a reference or a note, otherwise one: a wallet payment
        // with neither is 26 + 20 = 46 pixels high, one with a reference 26 + 40 = 66.
        height += (ref2.isEmpty() && fExtraInfo.trimmed().isEmpty() ? 1 : 2) * kDetailHeight;
        // The card's code by its last four, also where the card's own note repeats it.
        const QString code = fExternalRef1.trimmed();
        const QString shown = code.isEmpty() ? fExternalRef1 : TdmCards::MaskedCode(code);
        QString extraInfo = fExtraInfo;
        // The card's note gets the same masking as the code; this step is skipped when the code is
        // blank.
        if (!code.isEmpty())
            extraInfo.replace(code, shown);
        lblExtraInfo->setText(QStringLiteral("%1 %2 %3 %4").arg(label, shown, ref2, extraInfo));
    }
    // Arrange is called directly because the amount's width changes with its text even when the
    // widget's size stays the same, and then no resize event comes.
    setFixedHeight(height);
    Arrange();
}

void TFrameOrderPaymentType::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Arrange();
}

void TFrameOrderPaymentType::Arrange()
{
    const int w = width();
    LayoutPaymenTypeTitle->setGeometry(0, 0, w, kTitleHeight);
    // The amount gets exactly its text width plus 12 pixels at the right edge; the name is elided
    // into the rest, never below zero width.
    const int priceWidth = lblPrice->fontMetrics().horizontalAdvance(lblPrice->text()) + 12;
    lblPrice->setGeometry(w - priceWidth, 0, priceWidth, kTitleHeight);
    lblPaymenTypeName->setGeometry(0, 0, qMax(0, w - priceWidth), kTitleHeight);
    if (!LayoutPaymentTypeDetail->isHidden()) {
        // The detail fills the space under the title and is at least one line high, for example 66
        // - 26 = 40 for two lines.
        const int detailHeight = qMax(kDetailHeight, height() - kTitleHeight);
        LayoutPaymentTypeDetail->setGeometry(0, kTitleHeight, w, detailHeight);
        lblExtraInfo->setGeometry(0, 0, w, detailHeight);
    }
}
