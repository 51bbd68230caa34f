/*
 * Shows one checkbox per dataset row in a scroll area, tags each box with the row's id, and checks
 * it when that id is in the given selection. The checked ids are read back as a joined string.
 * Bind sizes the container to the viewport, deletes the old boxes, creates new ones, estimates the
 * container's height and then places the boxes with FlowBoxes. Resize events of the viewport
 * resize the container and the boxes and flow them again, so the layout follows the width.
 */
#include "visitors/uFrameAssociation.h"

#include "core/MemTable.h"
#include "ui/ElidedChoice.h"
#include "ui/TQComponents.h"
#include "ui/OutsideCaption.h"
#include "visitors/PickerParts.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>

#include <cmath>

TfrmAssociation::TfrmAssociation(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmAssociation"));
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::StyledPanel);
    // The container is sized by hand in Bind and on viewport resize, not by the scroll area.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CheckboxContainer = new QWidget();
    CheckboxContainer->setObjectName(QStringLiteral("CheckboxContainer"));
    ScrollBox->setWidget(CheckboxContainer);
    ScrollBox->viewport()->installEventFilter(this);
    const PickerParts::TPickerToolbar bar = PickerParts::BuildPicker(this, ScrollBox);
    Toolbar = bar.Toolbar;
    btnSelectAll = bar.SelectAll;
    lblTitle = bar.Title;

    connect(btnSelectAll, &QToolButton::clicked, this, [this] { btnSelectAllClick(); });
}

void TfrmAssociation::SetTitle(const QString& title)
{
    lblTitle->setText(title);
}

int TfrmAssociation::BoxWidth() const
{
    const int width = CheckboxContainer->width();
    // Each column's share, less the side margins and 20 more; with width 600, 3 columns and
    // margins of 5, that gives 600/3-5-5-20 = 170, and the result is never below 60.
    const int box = width / ColumnCount - CheckboxMargin.left() - CheckboxMargin.right() - 20;
    return std::max(box, 60);
}

void TfrmAssociation::Bind(MemTable* dataset, const QString& idField, const QString& textField,
                           const QList<int>& selected)
{
    // An inactive or empty dataset leaves the old boxes in place.
    if (!dataset || !dataset->Active() || dataset->IsEmpty())
        return;
    // Sized first, because BoxWidth reads the container's width.
    CheckboxContainer->resize(ScrollBox->viewport()->width(), CheckboxContainer->height());
    const int boxWidth = BoxWidth();
    // The old boxes are deleted at once, so CheckBoxes returns only the new ones.
    Clear();
    // Painting is off while the boxes are created and placed.
    setUpdatesEnabled(false);
    int boxes = 0;
    uDataHelper::OperateDataSet(*dataset, [&] {
        for (dataset->First(); !dataset->Eof(); dataset->Next()) {
            const TRecordView row = dataset->Current();
            auto* box = new TElidedCheckBox(CheckboxContainer);   // a long name ends in "…"
            box->setObjectName(QStringLiteral("CheckBox%1").arg(boxes));
            box->resize(boxWidth, kCheckBoxHeight);
            OutsideCaption::Set(box, row.AsString(textField));
            const int id = row.AsInteger(idField);
            // The id is kept in the "tag" property, which SelectedValueListAsString reads back.
            box->setProperty("tag", id);
            box->setChecked(selected.contains(id));
            box->show();
            ++boxes;
        }
    });
    const int bottom = CheckboxMargin.bottom();
    const double lines = double(boxes) / double(ColumnCount);
    // Fractional lines make this an estimate; 7 boxes in 3 columns with margins of 5 and a box
    // height of 24 give round(29 × 2.333 + 30) = 98.
    const int height = int(std::lround((bottom + (bottom - CheckboxMargin.top()) + kCheckBoxHeight) * lines + 30));
    CheckboxContainer->resize(CheckboxContainer->width(), height);
    FlowBoxes();
    setUpdatesEnabled(true);
}

void TfrmAssociation::Clear()
{
    for (QCheckBox* box : CheckBoxes())
        delete box;
}

QList<QCheckBox*> TfrmAssociation::CheckBoxes() const
{
    return CheckboxContainer->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly);
}

void TfrmAssociation::FlowBoxes()
{
    // Boxes go left to right and wrap when the next one would pass the width, but a row's first
    // box is always placed, even when it is wider.
    const int width = CheckboxContainer->width();
    int x = 0;
    int y = 0;
    for (QCheckBox* box : CheckBoxes()) {
        const int outer = CheckboxMargin.left() + box->width() + CheckboxMargin.right();
        if (x > 0 && x + outer > width) {
            x = 0;
            y += CheckboxMargin.top() + box->height() + CheckboxMargin.bottom();
        }
        box->move(x + CheckboxMargin.left(), y + CheckboxMargin.top());
        x += outer;
    }
}

bool TfrmAssociation::eventFilter(QObject* watched, QEvent* event)
{
    // The container is as wide as the scroll box; the boxes follow a change of width.
    if (watched == ScrollBox->viewport() && event->type() == QEvent::Resize) {
        CheckboxContainer->resize(ScrollBox->viewport()->width(), CheckboxContainer->height());
        const int boxWidth = BoxWidth();
        for (QCheckBox* box : CheckBoxes())
            box->resize(boxWidth, kCheckBoxHeight);
        FlowBoxes();
    }
    // The resize is not consumed, so the viewport still handles it.
    return QWidget::eventFilter(watched, event);
}

void TfrmAssociation::SelectAll(bool value)
{
    for (QCheckBox* box : CheckBoxes())
        box->setChecked(value);
}

QString TfrmAssociation::SelectedValueListAsString() const
{
    QList<int> ids;
    for (QCheckBox* box : CheckBoxes())
        if (box->isChecked())
            ids << box->property("tag").toInt();
    return PickerParts::JoinIds(ids);
}

void TfrmAssociation::btnSelectAllClick()
{
    // The button's checked state after the click decides whether every box is checked or cleared.
    SelectAll(btnSelectAll->isChecked());
}
