#pragma once
// TframeHorecaTableDetail: one booking of a table in full, with "Open transactie", which loads the
// booking's order unless an order with the locked status is being worked on.
#include "ui/uFrameBase.h"

class QLabel;
class QPlainTextEdit;
class QToolButton;
class MemTable;
class TRecordView;

class TframeHorecaTableDetail : public TframeBase
{
    Q_OBJECT
public:
    explicit TframeHorecaTableDetail(QObject* owner = nullptr, QWidget* parent = nullptr);
    void Bind(MemTable* bookings = nullptr);
    void BindRow(const TRecordView& row);

    QWidget* layContent;
    QLabel* lblName;
    QLabel* lblTransactionId;
    QLabel* lblSeatCount;
    QLabel* lblOrg;
    QPlainTextEdit* Memo;
    QToolButton* btnGotoOrder;
    QLabel* lblFirstName;
    QLabel* lblInfix;
    QLabel* lblTimeDate;
    QLabel* lblAccount;
    QLabel* lblTotalAmount;

    void btnGotoOrderClick();
};
