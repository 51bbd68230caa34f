// The wheel over a field that does not have the focus scrolls the form and leaves the value alone;
// over the field being edited it changes the value; lists and scroll areas scroll under it as before.
#include "ui/WheelRule.h"
#include "tests/support/WheelStep.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// A low window with a tall form in a scroll area: room, an edit (where the focus rests), each field of
// the table, a list of its own, and room below.
struct TForm
{
    QWidget Window;
    QScrollArea* Area;
    QWidget* Content;
    QLineEdit* Start;
    QComboBox* Combo;
    QDateEdit* Date;
    QTimeEdit* Time;
    QSpinBox* Spin;
    QDoubleSpinBox* Amount;
    QSlider* Slider;
    QListWidget* List;

    TForm()
    {
        auto* outer = new QVBoxLayout(&Window);
        Area = new QScrollArea(&Window);
        Area->setWidgetResizable(true);
        outer->addWidget(Area);
        Content = new QWidget();
        auto* rows = new QVBoxLayout(Content);
        Start = new QLineEdit(Content);
        Combo = new QComboBox(Content);
        Combo->addItems({QStringLiteral("Vrouw"), QStringLiteral("Man"), QStringLiteral("Anders")});
        Combo->setCurrentIndex(0);
        Date = new QDateEdit(QDate(1968, 4, 2), Content);
        Time = new QTimeEdit(QTime(20, 15), Content);
        Spin = new QSpinBox(Content);
        Spin->setValue(12);
        Amount = new QDoubleSpinBox(Content);
        Amount->setValue(12.5);
        Slider = new QSlider(Qt::Horizontal, Content);
        Slider->setRange(0, 100);
        Slider->setValue(50);
        List = new QListWidget(Content);
        for (int i = 0; i < 60; ++i)
            List->addItem(QStringLiteral("Regel %1").arg(i));
        List->setFixedHeight(120);
        rows->addSpacing(300);
        for (QWidget* w : std::initializer_list<QWidget*>{Start, Combo, Date, Time, Spin, Amount, Slider, List})
            rows->addWidget(w);
        rows->addSpacing(1500);
        Area->setWidget(Content);
        Window.resize(400, 300);
        Window.show();
        QApplication::setActiveWindow(&Window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        Start->setFocus();
        QCoreApplication::processEvents();
    }
    int Scrolled() const { return Area->verticalScrollBar()->value(); }
};

// What a field holds, as text, to compare before and after a step.
QString ValueOf(const QWidget* field)
{
    if (auto* c = qobject_cast<const QComboBox*>(field))
        return c->currentText();
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(field))
        return s->text();
    if (auto* s = qobject_cast<const QSlider*>(field))
        return QString::number(s->value());
    return {};
}

} // namespace

TEST(WheelRule, AStepOverAFieldWithoutTheFocusScrollsTheFormAndKeepsTheValue)
{
    TForm form;
    for (QWidget* field : std::initializer_list<QWidget*>{form.Combo, form.Date, form.Time, form.Spin, form.Amount, form.Slider}) {
        SCOPED_TRACE(field->metaObject()->className());
        form.Area->verticalScrollBar()->setValue(0);
        form.Area->ensureWidgetVisible(field, 0, 120);
        const int before = form.Scrolled();
        const QString value = ValueOf(field);
        WheelStep(field, field->rect().center(), -1);   // towards the cashier: the form moves down
        EXPECT_EQ(ValueOf(field), value);
        EXPECT_GT(form.Scrolled(), before) << "the form scrolls";
        EXPECT_FALSE(field->hasFocus()) << "a wheel step makes no field the edited one";
        EXPECT_TRUE(form.Start->hasFocus());
        // Back up over the same field: the form again, not the field.
        const int down = form.Scrolled();
        WheelStep(field, field->rect().center(), 1);
        EXPECT_EQ(ValueOf(field), value);
        EXPECT_LT(form.Scrolled(), down);
    }
}

TEST(WheelRule, TheFieldBeingEditedTakesTheWheelAndTheFormStays)
{
    TForm form;
    const struct
    {
        QWidget* Field;
        QString After;   // one step towards the cashier on the field with the focus
    } cases[] = {
        {form.Combo, QStringLiteral("Man")},
        {form.Spin, QStringLiteral("11")},
        {form.Slider, QString()},   // moves, by the style's step
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field->metaObject()->className());
        form.Area->ensureWidgetVisible(c.Field, 0, 50);
        c.Field->setFocus(Qt::TabFocusReason);   // tabbed into
        QCoreApplication::processEvents();
        ASSERT_TRUE(c.Field->hasFocus());
        const QString value = ValueOf(c.Field);
        const int scrolled = form.Scrolled();
        WheelStep(c.Field, c.Field->rect().center(), -1);
        EXPECT_NE(ValueOf(c.Field), value);
        if (!c.After.isEmpty())
            EXPECT_EQ(ValueOf(c.Field), c.After);
        EXPECT_EQ(form.Scrolled(), scrolled);
    }
    // A date steps the part under its cursor (the day, where it is clicked first).
    form.Area->ensureWidgetVisible(form.Date, 0, 50);
    form.Date->setFocus();
    form.Date->setCurrentSection(QDateTimeEdit::DaySection);
    WheelStep(form.Date, form.Date->rect().center(), 1);
    EXPECT_EQ(form.Date->date(), QDate(1968, 4, 3));
}

TEST(WheelRule, AListScrollsItsOwnRowsAndGivesTheStepToTheFormAtItsEnd)
{
    TForm form;
    form.Area->ensureWidgetVisible(form.List, 0, 10);
    const int formBefore = form.Scrolled();
    QWidget* rows = form.List->viewport();
    WheelStep(rows, rows->rect().center(), -1);
    EXPECT_GT(form.List->verticalScrollBar()->value(), 0) << "the list's own rows move";
    EXPECT_EQ(form.Scrolled(), formBefore);
    EXPECT_TRUE(form.Start->hasFocus());
    // A field inside a list at its end: the step goes on to the form around it.
    auto* inList = new QComboBox();
    inList->addItems({QStringLiteral("A"), QStringLiteral("B")});
    form.List->setItemWidget(form.List->item(59), inList);
    form.List->scrollToBottom();
    QCoreApplication::processEvents();
    ASSERT_TRUE(inList->isVisible());
    const int formAtList = form.Scrolled();
    WheelStep(inList, inList->rect().center(), -1);
    EXPECT_EQ(inList->currentText(), QStringLiteral("A"));
    EXPECT_GT(form.Scrolled(), formAtList);
}

TEST(WheelRule, AFieldOutsideAnyScrollingFormKeepsItsValue)
{
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(&dialog);
    auto* combo = new QComboBox(&dialog);
    combo->addItems({QStringLiteral("Vrouw"), QStringLiteral("Man")});
    layout->addWidget(edit);
    layout->addWidget(combo);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    edit->setFocus();
    WheelStep(combo, combo->rect().center(), -1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Vrouw"));
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus) << "a click or a key still reaches it";
}
