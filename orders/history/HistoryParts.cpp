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

} // namespace OrderHistoryParts
