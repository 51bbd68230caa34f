#pragma once
// What the two visitor pickers share: their tool bar with the stay-pressed select-all key and the
// title, and the ids of a choice list joined as the back end reads them ("3,12").
#include "ui/ElidedLabel.h"

#include <QList>
#include <QString>
#include <QTreeWidget>

class QLabel;
class QWidget;
class TTQButton;
class TTQToolbar;

namespace PickerParts {

struct TPickerToolbar
{
    TTQToolbar* Toolbar;
    TTQButton* SelectAll;
    QLabel* Title;
};
TPickerToolbar NewPickerToolbar(QWidget* parent);
// Gives a picker its column: the tool bar on top, then `content` filling the rest.
TPickerToolbar BuildPicker(QWidget* picker, QWidget* content);
// The ids in order, joined by ","; empty for none.
QString JoinIds(const QList<int>& ids);

} // namespace PickerParts

// The characteristics' list: a name cut with "…" by the list shows whole where the pointer rests on it.
class TPickerTree : public QTreeWidget, public TCutText
{
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;
    QString CutWhole() const override { return {}; }
    // `pos` in the list's view.
    QString CutWholeOf(QPoint pos) const override;
};
