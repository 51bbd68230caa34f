#include "orders/history/HistoryParts.h"

#include "core/Helpers.h"
#include "core/MemTable.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace {

// The grid's own cell painting with the text put at the left.
class TLeftAlignedDelegate : public TTQGridDelegate
{
public:
    using TTQGridDelegate::TTQGridDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        TTQGridDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignLeading | Qt::AlignVCenter;
    }
};

} // namespace

namespace OrderHistoryParts {

void AlignColumnLeft(TTQGrid* grid, int column)
{
    grid->setItemDelegateForColumn(column, new TLeftAlignedDelegate(grid));
}

void ColourStatusLabels(TTQGrid* grid, int labelColumn)
{
    if (labelColumn < 1 || labelColumn >= grid->ColumnCount())
        return;
    for (int row = 1; row < grid->RowCount(); ++row) {
        bool ok = false;
        const int status = grid->Cells(labelColumn - 1, row).trimmed().toInt(&ok);
        if (!ok)
            continue;
        if (const TAlphaColor colour = Helpers::GetStatusSolidColor(status); colour != 0)
            grid->SetCellFontColor(labelColumn, row, QColor::fromRgba(colour));
    }
}

void EmptyWhenBlankRow(MemTable* table, const QString& idField)
{
    if (table && table->Active() && table->RecordCount() == 1 && table->Record(0).AsInteger(idField) == 0)
        table->EmptyDataSet();
}

std::optional<int> RowId(const TTQGrid* grid, int row)
{
    if (row < 1 || row >= grid->RowCount())
        return std::nullopt;
    bool ok = false;
    const int id = grid->Cells(0, row).trimmed().toInt(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

THistoryToolbar NewHistoryToolbar(QWidget* parent)
{
    THistoryToolbar t;
    t.Toolbar = new TTQToolbar(parent);
    t.Toolbar->setObjectName(QStringLiteral("ToolbarHistory"));
    t.Toolbar->SetIsElastic(false);
    t.Toolbar->SetUseAnimation(false);
    t.Toolbar->setFixedHeight(50);

    t.Search = new QLineEdit(t.Toolbar);
    t.Search->setObjectName(QStringLiteral("tbSearchEdit"));
    t.Search->setPlaceholderText(QStringLiteral("Zoeken"));
    t.Search->setFixedSize(220, 30);
    TQLayout::SetAlign(t.Search, TAlignLayout::Left);
    TQLayout::SetMargins(t.Search, QMargins(0, 0, 10, 0));
    t.ClearSearch = AddEditClearButton(t.Search, QStringLiteral("btnClearSearch"));

    t.Range = new QLineEdit(t.Toolbar);
    t.Range->setObjectName(QStringLiteral("tbShowsRangeSelect"));
    t.Range->setReadOnly(true);
    t.Range->setPlaceholderText(QStringLiteral("Verleden"));
    t.Range->setFixedSize(190, 30);
    t.Range->setCursor(Qt::PointingHandCursor);
    TQLayout::SetAlign(t.Range, TAlignLayout::Left);
    TQLayout::SetMargins(t.Range, QMargins(0, 0, 10, 0));
    return t;
}

TTQButton* NewRefreshButton(TTQToolbar* toolbar)
{
    auto* b = new TTQButton(toolbar);
    b->setObjectName(QStringLiteral("btnRefresh"));
    b->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    b->setFocusPolicy(Qt::NoFocus);
    TStyles::BindIcon(b, QStringLiteral("refresh"));
    TQLayout::SetAlign(b, TAlignLayout::Right);
    return b;
}

} // namespace OrderHistoryParts
