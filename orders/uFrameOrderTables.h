#pragma once
// TfrmOrderTables: the block of the hospitality tables booked in the order. The whole block is one
// button that opens table booking on the first table.
#include "orders/OrderLinesCommon.h"
#include "ui/uFrameBase.h"

#include <QList>

class QLabel;
class QPushButton;
class TFrameOrderTable;

class TfrmOrderTables : public TframeBase
{
    Q_OBJECT
public:
    explicit TfrmOrderTables(QObject* owner = nullptr, QWidget* parent = nullptr);
    void Bind();
    bool TableIsFreed() const { return fTableIsFreed; }
    int GotoTableId() const { return fGotoTableTag; }

    QFrame* PanelWrap;
    QPushButton* btnGotoTable;
    QWidget* LayoutTitle;
    QLabel* lblTablesText;
    QLabel* lblIcon;
    QLabel* lblAccountInfo;
    TOrderStack* LayoutContent;
    QList<TFrameOrderTable*> Lines;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void btnGotoTableClick();
    void Arrange();

    bool fTableIsFreed = false;
    int fGotoTableTag = 0;   // the button's tag: the first table's id
};
