#include "visitors/VisitorDateEdit.h"

#include "ui/Styles.h"

#include <QLineEdit>
#include <QResizeEvent>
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
    // At the right end of the date's text field, left of the calendar arrow; the date keeps clear of it.
    const int side = height() - 6;
    if (event->oldSize().height() != height())
        updateGeometry();   // the key's room follows the height
    QLineEdit* text = lineEdit();
    ClearButton->setGeometry(text->geometry().right() - side, 3, side, side);
    const QMargins m = text->textMargins();
    text->setTextMargins(m.left(), m.top(), side + 2, m.bottom());
}

QSize TVisitorDateEdit::sizeHint() const
{
    // The whole date beside the clear key, and the arrow and frame around them.
    const QSize hint = QDateEdit::sizeHint();
    const QLineEdit* text = lineEdit();
    const int around = testAttribute(Qt::WA_Resized) ? width() - text->width() : 26;
    const QFontMetrics fm = text->fontMetrics();
    const int date = qMax(fm.horizontalAdvance(QStringLiteral("00-00-0000")), fm.horizontalAdvance(text->displayText())) + 2 * 2 + 6;
    return {qMax(hint.width(), around + date + ClearKeyRoom()), hint.height()};
}

QSize TVisitorDateEdit::minimumSizeHint() const
{
    return {sizeHint().width(), QDateEdit::minimumSizeHint().height()};
}

int TVisitorDateEdit::ClearKeyRoom() const
{
    // The key (as wide as the edit is high, less 6) and the gap before it.
    const int side = (testAttribute(Qt::WA_Resized) ? height() : QDateEdit::sizeHint().height()) - 6;
    return side + 2;
}
