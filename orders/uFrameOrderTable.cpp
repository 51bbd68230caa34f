/*
 * Shows one booked table as a single 24-pixel row: the table's name, elided, on the left and its
 * seat count in a fixed 60-pixel column on the right.
 */
#include "orders/uFrameOrderTable.h"

#include "ui/ElidedLabel.h"

#include <QLabel>

namespace {
constexpr int kRowHeight = 24;
}

TFrameOrderTable::TFrameOrderTable(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QString());
    // Mouse clicks pass through to the widget beneath, so inside the tables block they reach the
    // block's button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    FrameOrderLayout = new QWidget(this);
    FrameOrderLayout->setObjectName(QStringLiteral("FrameOrderLayout"));
    FrameOrderLayout->setFixedHeight(kRowHeight);
    lblTableName = new TElidedLabel(FrameOrderLayout);   // the venue's name for the table
    lblTableName->setObjectName(QStringLiteral("lblTableName"));
    lblSeatCount = new QLabel(FrameOrderLayout);
    lblSeatCount->setObjectName(QStringLiteral("lblSeatCount"));
    lblSeatCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TFrameOrderTable::Bind(const TRecordView& row)
{
    lblTableName->setText(row.AsString(QStringLiteral("TableName")));
    const int seats = row.AsInteger(QStringLiteral("SeatCount"));
    // A seat count of 0 is shown as a dash.
    lblSeatCount->setText(seats == 0 ? QStringLiteral("-") : QString::number(seats));
    // The line is exactly one row high; the tables block adds up these heights to size itself.
    setFixedHeight(FrameOrderLayout->height());
}

void TFrameOrderTable::resizeEvent(QResizeEvent* event)
{
    TframeBase::resizeEvent(event);
    FrameOrderLayout->setGeometry(0, 0, width(), FrameOrderLayout->height());
    lblSeatCount->setGeometry(width() - 60, 0, 60, kRowHeight);
    lblTableName->setGeometry(0, 0, qMax(0, width() - 60), kRowHeight);
}
