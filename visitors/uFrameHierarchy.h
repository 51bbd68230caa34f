#pragma once
// TframeHierarchy: a picker of characteristics as a list of ticked tree items. The rows of the dataset
// carry a parent id; the top-level groups (parent 0 or less) are not offered, so the tree shows the
// sub-characteristics as one flat list.
#include <QList>
#include <QString>
#include <QWidget>

class MemTable;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class TTQButton;
class TTQToolbar;

class TframeHierarchy : public QWidget
{
    Q_OBJECT
public:
    explicit TframeHierarchy(QWidget* parent = nullptr);

    // Refills the tree from an open dataset; a closed one leaves it as it is.
    void Bind(MemTable* dataset, const QString& idField, const QString& parentField, const QString& textField,
              const QList<int>& selected);
    void SelectAll(bool value);
    QString SelectedValueListAsString() const;
    void DoEnable(bool value);
    void Clear();
    void SetTitle(const QString& title);

    void btnSelectAllClick();

    // Item data: the id under Qt::UserRole, the parent id under Qt::UserRole + 1.
    static constexpr int kParentIdRole = Qt::UserRole + 1;

    QList<QTreeWidgetItem*> treeList;
    TTQToolbar* Toolbar;
    TTQButton* btnSelectAll;
    QLabel* lblTitle;
    QTreeWidget* TreeView;
};
