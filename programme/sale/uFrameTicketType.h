#pragma once
// TFrameTicketType: one row of the ticket-type panel: a button that stays pressed, showing the type's
// name and price and a badge with how many of the type the order holds, and a minus button at its
// left that removes one order line of the type. Both buttons carry the type's id ("Tag") and
// priority ("TagFloat") as properties.
//
// Name, badge and price share one line where the name fits whole beside them; on a narrower key the
// badge and price go under the name, so the name keeps the key's width and ends in "…" (whole as
// its tooltip) only where even that is too little.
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

    // The key's width that shows name, badge and price whole on one line, and with badge and price
    // under the name.
    int OneLineWidth() const;
    int TwoLineWidth() const;
    // The narrowest key that still shows its price whole and its name's first letter before "…".
    int LeastWidth() const;
    bool IsTwoLines() const { return fTwoLines; }
    // Places name, badge and price for the key's width and texts (the panel calls it after setting them).
    void Arrange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TParts
    {
        int Left;     // where the name begins
        int Title;    // the name's need, its indent included
        int Badge;    // 0 without a badge
        int Price;
        int OneLine() const;    // the key's width for these on one line
        int TwoLines() const;   // and with badge and price under the name
    };
    TParts Parts() const;
    bool fTwoLines = false;
};
