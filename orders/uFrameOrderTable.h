#pragma once
// TFrameOrderTable: one hospitality table of the order: its name and number of seats.
#include "core/MemTable.h"
#include "ui/uFrameBase.h"

class QLabel;

class TFrameOrderTable : public TframeBase
{
    Q_OBJECT
public:
    explicit TFrameOrderTable(QObject* owner = nullptr, QWidget* parent = nullptr);
    void Bind(const TRecordView& row);

    QWidget* FrameOrderLayout;
    QLabel* lblTableName;
    QLabel* lblSeatCount;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
