/*
 * Offers the sub-characteristics of a dataset as a flat list of checkable tree items. Bind
 * rebuilds the items, storing each row's id under Qt::UserRole and its parent id under
 * kParentIdRole, and ticks those whose id is in the selected list. Every item is also kept in
 * treeList, and SelectAll and SelectedValueListAsString walk that list rather than the tree, so
 * Clear must empty both together. The toolbar, its select-all key and the title come from the
 * shared picker builder, and the click handler ties that key to SelectAll.
 */
#include "visitors/uFrameHierarchy.h"

#include "core/MemTable.h"
#include "ui/TQComponents.h"
#include "visitors/PickerParts.h"

#include <QLabel>
#include <QTreeWidget>

TframeHierarchy::TframeHierarchy(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameHierarchy"));
    TreeView = new TPickerTree(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setRootIsDecorated(false);
    TreeView->setFrameShape(QFrame::NoFrame);
    // The shared builder supplies the toolbar, its select-all key and the title label for this
    // tree. The pointers are kept for SetTitle, DoEnable and the click handler.
    const PickerParts::TPickerToolbar bar = PickerParts::BuildPicker(this, TreeView);
    Toolbar = bar.Toolbar;
    btnSelectAll = bar.SelectAll;
    lblTitle = bar.Title;

    connect(btnSelectAll, &QToolButton::clicked, this, [this] { btnSelectAllClick(); });
}

void TframeHierarchy::SetTitle(const QString& title)
{
    lblTitle->setText(title);
}

void TframeHierarchy::Bind(MemTable* dataset, const QString& idField, const QString& parentField,
                           const QString& textField, const QList<int>& selected)
{
    // A null or closed dataset returns before Clear, so the earlier items and their ticks stay.
    if (!dataset || !dataset->Active())
        return;
    // Repaints are held off while the tree is emptied and refilled, and turned back on only after
    // expandAll.
    TreeView->setUpdatesEnabled(false);
    Clear();
    uDataHelper::OperateDataSet(*dataset, [&] {
        for (dataset->First(); !dataset->Eof(); dataset->Next()) {
            const TRecordView row = dataset->Current();
            const int parentId = row.AsInteger(parentField);
            // Rows with a parent id of 0 or less are the top groups and give no item. A row with
            // parent 4 becomes an item, but one with parent 0 is skipped.
            if (parentId <= 0)
                continue;
            const int id = row.AsInteger(idField);
            // Each item is made at the tree's top level, so the sub-characteristics form one flat
            // list.
            auto* item = new QTreeWidgetItem(TreeView);
            item->setText(0, row.AsString(textField));
            item->setData(0, Qt::UserRole, id);
            item->setData(0, kParentIdRole, parentId);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, selected.contains(id) ? Qt::Checked : Qt::Unchecked);
            treeList << item;
        }
    });
    TreeView->expandAll();
    TreeView->setUpdatesEnabled(true);
}

void TframeHierarchy::Clear()
{
    TreeView->clear();
    treeList.clear();
}

void TframeHierarchy::SelectAll(bool value)
{
    for (QTreeWidgetItem* item : treeList)
        item->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
}

QString TframeHierarchy::SelectedValueListAsString() const
{
    QList<int> ids;
    for (QTreeWidgetItem* item : treeList)
        if (item->checkState(0) == Qt::Checked)
            ids << item->data(0, Qt::UserRole).toInt();
    // The ids are gathered in treeList order, which is the dataset's row order.
    return PickerParts::JoinIds(ids);
}

void TframeHierarchy::DoEnable(bool value)
{
    btnSelectAll->setEnabled(value);
    TreeView->setEnabled(value);
}

void TframeHierarchy::btnSelectAllClick()
{
    // The key's checked state decides the result: checked ticks every item and unchecked clears
    // them all.
    SelectAll(btnSelectAll->isChecked());
}
