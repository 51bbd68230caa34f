#pragma once
// TFrameOrderItemTicketDetail: one ticket line of the current-order panel: select button, ticket
// type (clickable to change it where allowed), scan state and price; the ticket number and seat;
// links to the orders on the other side of a book back or rebook; the line's extra text.
#include "core/MemTable.h"
#include "orders/OrderLinesCommon.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;

// The least room an order line gives its name: the name's first few characters and "…" (the whole
// where it is shorter), so a narrow order column never leaves a line without the name's start.
int OrderLineNameLeast(const QLabel* name);

class TFrameOrderItemTicketDetail : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameOrderItemTicketDetail(QWidget* parent = nullptr);

    // Shows the row (a row of the grouped order view); the fields below are set by the show block first.
    void Bind(const TRecordView& row);
    // Stores the state and sets the select button's pressed state.
    void SetIsChecked(bool value);
    bool IsChecked() const { return fIsCheck; }
    QString GetExtraInfoText() const { return fExtraInfoText; }
    static QString ExtraInfoText(const TRecordView& row);
    int Rows() const { return fRows; }
    // Whether the ticket number and scan state have a row of their own, over the seating texts: where
    // the line is too narrow to hold them whole beside the name and the seat.
    bool SeatingWrapped() const { return fWrapped; }
    // Called when the line's height followed its width (the seating texts took or gave up a row).
    std::function<void()> OnHeightChanged;

    int OrderItemId = 0;
    int RebookOrderId = 0;
    int BookedbackInDetailId = 0;
    int ShowId = 0;
    int RankId = 0;
    int TicketTypeId = 0;
    int Count = 0;

    QWidget* LayoutTicketDetail;
    QWidget* LayoutTicketDetailTitle;
    QToolButton* btnSelect;
    TClickLabel* lblTicketName;
    QLabel* lblScanned;
    QLabel* lblPrice;
    QWidget* LayoutSeating;
    QLabel* lblTicketNr;
    QLabel* lblRow;
    QLabel* lblSeat;
    QLabel* lblRankName;
    QLabel* lblSection;
    // Made when a line first needs them (most lines have neither links nor extra text); null until then.
    QWidget* LayoutOrderItemAction = nullptr;
    QPushButton* btnBookedBackIn = nullptr;
    QPushButton* btnRebookBy = nullptr;
    QPushButton* btnBookbackBy = nullptr;
    QLabel* lblExtraInfo = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void btnSelectClick();
    void lblTicketNameClick();
    void Arrange();
    void EnsureActionRow();
    void EnsureExtraInfo();
    void SetHeights();

    int fCustomRowHeight;
    bool fIsCheck = false;
    int fRows = 1;
    bool fWrapped = false;
    bool fArranging = false;
    QString fExtraInfoText;
    QList<QLabel*> fLeftTheRow;   // texts of the number's row that left it for the row and seat numbers
};
