#include "visitors/VisitorDateEdit.h"

#include "ui/Styles.h"

#include <QLineEdit>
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
    // Left of the calendar arrow; the date's text keeps clear of it.
    const int side = height() - 6;
    ClearButton->setGeometry(width() - side - 28, 3, side, side);
    QLineEdit* text = lineEdit();
    const int overlap = text->geometry().right() + 1 - ClearButton->geometry().left();
    const QMargins m = text->textMargins();
    text->setTextMargins(m.left(), m.top(), qMax(0, overlap + 2), m.bottom());
}

QSize TVisitorDateEdit::sizeHint() const
{
    // The whole date beside the clear key.
    return QDateEdit::sizeHint() + QSize(ClearKeyRoom(), 0);
}

QSize TVisitorDateEdit::minimumSizeHint() const
{
    return QDateEdit::minimumSizeHint() + QSize(ClearKeyRoom(), 0);
}

int TVisitorDateEdit::ClearKeyRoom() const
{
    return QDateEdit::sizeHint().height() - 6 + 4;
}
