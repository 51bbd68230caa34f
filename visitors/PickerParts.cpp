/*
 * Builds the shared parts of a picker: a 40-pixel toolbar with a checkable select-all button and
 * an eliding title. BuildPicker stacks that toolbar above the content, which takes all spare
 * height. The parts are returned in a TPickerToolbar for the caller to wire. JoinIds writes ids as
 * a comma list, and TPickerTree::CutWholeOf tells whether the item under a point has its text cut.
 */
#include "visitors/PickerParts.h"

#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <QStringList>

namespace PickerParts {

TPickerToolbar NewPickerToolbar(QWidget* parent)
{
    TPickerToolbar t;
    t.Toolbar = new TTQToolbar(parent);
    t.Toolbar->setObjectName(QStringLiteral("Toolbar"));
    t.Toolbar->SetIsElastic(false);
    t.Toolbar->setFixedHeight(40);

    t.SelectAll = new TTQButton(t.Toolbar);
    t.SelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    t.SelectAll->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    t.SelectAll->setCheckable(true);
    t.SelectAll->setToolTip(QStringLiteral("Alles selecteren"));
    // With no focus policy, clicking select-all leaves keyboard focus where it was.
    t.SelectAll->setFocusPolicy(Qt::NoFocus);
    TStyles::BindIcon(t.SelectAll, QStringLiteral("check"));
    TQLayout::SetAlign(t.SelectAll, TAlignLayout::Left);

    t.Title = new TElidedLabel(t.Toolbar);   // the heading ends in "…" where the picker is narrow
    t.Title->setObjectName(QStringLiteral("lblTitle"));
    TStyles::SetStyleLookup(t.Title, QStringLiteral("listboxheaderlabel"));
    TQLayout::SetAlign(t.Title, TAlignLayout::Client);
    TQLayout::SetMargins(t.Title, QMargins(8, 0, 0, 0));
    return t;
}

TPickerToolbar BuildPicker(QWidget* picker, QWidget* content)
{
    auto* layout = new QVBoxLayout(picker);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const TPickerToolbar bar = NewPickerToolbar(picker);
    layout->addWidget(bar.Toolbar);
    layout->addWidget(content, 1);
    return bar;
}

QString JoinIds(const QList<int>& ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    // Ids 3, 17 and 42 give "3,17,42"; an empty list gives an empty string.
    return parts.join(u',');
}

} // namespace PickerParts

QString TPickerTree::CutWholeOf(QPoint pos) const
{
    // Returns the item's full text only when it does not fit; a point off every item, or text that
    // fits, gives an empty string.
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {};
    // The option is built as the view paints the item, with a check indicator when the item has a
    // check state, so the text rectangle matches what is drawn.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.text = index.data(Qt::DisplayRole).toString();
    option.features |= QStyleOptionViewItem::HasDisplay;
    if (index.data(Qt::CheckStateRole).isValid())
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect room = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    // The view keeps a margin each side of the text (the style's focus frame margin, plus one).
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // With a 100-pixel text rectangle and a margin of 2, text wider than 96 pixels counts as cut.
    return option.fontMetrics.horizontalAdvance(option.text) > room.width() - 2 * margin ? option.text : QString();
}
