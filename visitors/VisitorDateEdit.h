#pragma once
// A date edit that may be left empty: the visitor's date of birth. Empty shows a blank field and
// reads as a null date; the clear key at its right empties it.
#include <QDate>
#include <QDateEdit>

class QToolButton;

class TVisitorDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit TVisitorDateEdit(QWidget* parent = nullptr);
    bool IsEmpty() const { return date() == minimumDate(); }
    void Clear() { setDate(minimumDate()); }
    // A null date empties the edit.
    void SetValue(const QDate& value);
    QDate Value() const { return IsEmpty() ? QDate() : date(); }

    QToolButton* ClearButton;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int ClearKeyRoom() const;
};
