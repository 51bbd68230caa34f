/*
 * Shows the shop's discounts as a scrolling column of tall buttons, one for each row of the data
 * module's discount table. Each time the dialog is shown, Bind throws away the previous buttons
 * and builds new ones. A tap passes that row's ticketTypeId to the data module and closes the
 * dialog.
 */
#include "horeca/uFormHorecaRetailDiscounts.h"

#include "horeca/uDmHorecaRetail.h"
#include "ui/Styles.h"
#include "ui/FittedText.h"
#include "ui/TQComponents.h"

#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// The global instance; the destroyed handler set up in the constructor resets it to null, but only
// while it still points at this dialog.
TFormDiscounts* FormDiscounts = nullptr;

TFormDiscounts::TFormDiscounts(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("FormDiscounts"));
    resize(420, 480);
    // The dialog offers no confirm key, because a tap on a discount button is the whole action.
    btnYes->hide();
    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    VertScrollBox1 = new QScrollArea(LayoutContent);
    VertScrollBox1->setObjectName(QStringLiteral("VertScrollBox1"));
    VertScrollBox1->setFrameShape(QFrame::NoFrame);
    VertScrollBox1->setWidgetResizable(true);
    // Together with the buttons' small minimum width, this keeps the list scrolling only up and
    // down.
    VertScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    fButtonsLayout = new QVBoxLayout(inner);
    fButtonsLayout->setContentsMargins(8, 8, 8, 8);
    fButtonsLayout->setSpacing(8);
    // The stretch stays last in the column, so the buttons pack at the top instead of spreading
    // over the height.
    fButtonsLayout->addStretch(1);
    VertScrollBox1->setWidget(inner);
    content->addWidget(VertScrollBox1);
    connect(this, &QObject::destroyed, [this] {
        if (FormDiscounts == this)
            FormDiscounts = nullptr;
    });
}

void TFormDiscounts::FormShow()
{
    TDialogBase::FormShow();
    Bind();
}

void TFormDiscounts::Bind()
{
    // Rebuilding on every show means the column reflects the discount table as it is at that
    // moment.
    qDeleteAll(fButtons);
    fButtons.clear();
    MemTable* discounts = dmHorecaAndRetail ? dmHorecaAndRetail->TableShopDiscounts : nullptr;
    // With no data module, or when HasRow rejects the table, the dialog stays empty.
    if (!HasRow(discounts))
        return;
    for (int r = 0; r < discounts->RecordCount(); ++r) {
        const TRecordView row = discounts->Record(r);
        auto* button = new QToolButton(VertScrollBox1->widget());
        // The property carries the ticketTypeId, which the click handler reads back later.
        button->setProperty("tag", row.AsInteger(QStringLiteral("ticketTypeId")));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(56);
        // The keys take the dialog's width, never more: a long name wraps and ends in "…", so the list
        // never scrolls sideways.
        button->setMinimumWidth(40);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        SetFittedCaption(button, row.AsString(QStringLiteral("Name")), 2);
        TStyles::SetStyleLookup(button, QStringLiteral("buttonstyle"));
        connect(button, &QToolButton::clicked, this, [this, button] { btnCategoryTemplateClick(button); });
        // Inserting at the current count puts each button just before the stretch, keeping the
        // table's row order: with two buttons placed, the third goes to position 2.
        fButtonsLayout->insertWidget(fButtons.size(), button);
        fButtons.append(button);
    }
}

void TFormDiscounts::btnCategoryTemplateClick(QToolButton* sender)
{
    if (!sender)
        return;
    if (dmHorecaAndRetail)
        dmHorecaAndRetail->TryAddDiscountToOrder(sender->property("tag").toInt());
    // The dialog closes even when there is no data module to take the discount.
    close();
}
