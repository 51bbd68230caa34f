#include "visitors/VisitorDateEdit.h"

#include "ui/Styles.h"

#include <QToolButton>

TVisitorDateEdit::TVisitorDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    setCalendarPopup(true);
    setMinimumDate(QDate(1800, 1, 1));
    setSpecialValueText(QStringLiteral(" "));
    setToolTip(QStringLiteral("Datum invoeren"));
    ClearButton = new QToolButton(this);
    ClearButton->setObjectName(QStringLiteral("btnClearDate"));
    ClearButton->setFocusPolicy(Qt::NoFocus);
    ClearButton->setCursor(Qt::ArrowCursor);
    TStyles::SetStyleLookup(ClearButton, QStringLiteral("cleareditbutton"));
    TStyles::BindIcon(ClearButton, QStringLiteral("close"));
    connect(ClearButton, &QToolButton::clicked, this, [this] { Clear(); });
    Clear();
}

void TVisitorDateEdit::SetValue(const QDate& value)
{
    if (value.isValid() && value > minimumDate())
        setDate(value);
    else
        Clear();
}

void TVisitorDateEdit::resizeEvent(QResizeEvent* event)
{
    QDateEdit::resizeEvent(event);
    // Left of the calendar arrow.
    const int side = height() - 6;
    ClearButton->setGeometry(width() - side - 28, 3, side, side);
}
