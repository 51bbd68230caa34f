#pragma once
// TFrameTicketType: one row of the ticket-type panel: a button that stays pressed, showing the type's
// name and price and a badge with how many of the type the order holds, and a minus button at its
// left that removes one order line of the type. Both buttons carry the type's id ("Tag") and
// priority ("TagFloat") as properties.
#include <QFrame>

class QLabel;
class QToolButton;

class TFrameTicketType : public QFrame
{
    Q_OBJECT
public:
    explicit TFrameTicketType(QWidget* owner = nullptr);

    QToolButton* btnAddTicketTypes;
    QToolButton* btnDeleteTicketType;
    QLabel* lblTitle;
    QLabel* lblCurrency;
    QFrame* PanelPrice;   // the count badge
    QLabel* lblCount;

    // Id and priority of the ticket type on both buttons.
    void SetTags(int ticketTypeId, int prio);
    static int Tag(const QObject* button);
    static int TagFloat(const QObject* button);

    // Hides the minus button and indents the title by the button's width, so that it stays in line
    // with the titles of rows that show one (the button's margins stay in the row either way).
    void HideDeleteButtonKeepTitleInLine();
};
