#pragma once
// What the two visitor pickers share: their tool bar with the stay-pressed select-all key and the
// title, and the ids of a choice list joined as the back end reads them ("3,12").
#include <QList>
#include <QString>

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
