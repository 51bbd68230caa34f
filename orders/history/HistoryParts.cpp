/*
 * Provides helpers shared by the order-history grids: column-width sharing, left alignment, status
 * colouring, removal of a blank "nothing found" row, filling in missing titles, reading a row's
 * id, and building the toolbar and its refresh button. Each grid gets one column sharer, found
 * again by its object name. The sharer remembers the widths the cashier drags columns to. On every
 * viewport resize it gives free-text string columns whatever width the other columns leave. Those
 * other columns keep the width they want.
 */
#include "orders/history/HistoryParts.h"

#include "core/Helpers.h"
#include "core/MemTable.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>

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
        // Only the alignment is replaced. Everything else the base delegate sets up stays as it
        // is.
        option->displayAlignment = Qt::AlignLeading | Qt::AlignVCenter;
    }
};

// Holds what each column of a history grid wants and shares the grid's width out again whenever it
// changes. Lives as long as its grid.
class TColumnSharer : public QObject
{
public:
    static constexpr const char* kName = "HistoryColumnSharer";
    // The grid is the parent, so the sharer is deleted together with its grid.
    TColumnSharer(TTQGrid* grid, int titleColumn) : QObject(grid), TitleColumn(titleColumn), fGrid(grid)
    {
        // ShareColumnWidths looks this name up to reuse the grid's existing sharer instead of
        // adding another.
        setObjectName(QString::fromLatin1(kName));
        // What the cashier drags a column to is what it wants from then on.
        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
            // Widths that Share sets itself are ignored because fApplying is true during Share. A
            // size of 0, as from hiding a column, is not stored either.
            if (!fApplying && size > 0)
                fWanted.insert(column, size);
        });
        grid->viewport()->installEventFilter(this);
    }

    int TitleColumn;

    // The grid's current widths replace everything wanted so far, including earlier drags.
    void TakeWanted()
    {
        fWanted.clear();
        for (int c = 0; c < fGrid->ColumnCount(); ++c)
            fWanted.insert(c, fGrid->ColumnWidth(c));
    }

    void Share()
    {
        const MemTable* table = fGrid->BindedDataSet();
        if (!table || !fGrid->Model())
            return;
        constexpr int kPadding = 12;   // the cell's text margins
        constexpr int kTitleChars = 16, kTextChars = 8;
        const int average = fGrid->fontMetrics().averageCharWidth();
        QList<int> texts, wanted, least;
        int fixed = 0;
        for (int c = 0; c < fGrid->ColumnCount(); ++c) {
            // A column the cashier never dragged wants its current width.
            const int want = fWanted.value(c, fGrid->ColumnWidth(c));
            if (want <= 0 || fGrid->isColumnHidden(c))
                continue;
            const int field = fGrid->Model()->FieldOfColumn(c);
            // Free text gives way; a short label whose width the field sets in characters does not.
            const bool text = field >= 0 && field < table->FieldCount() && table->FieldDef(field).Kind == TFieldKind::String
                              && table->FieldDef(field).DisplayWidth <= 0;
            if (!text) {
                fixed += want;
                continue;
            }
            texts << c;
            wanted << want;
            // Example with a character width of 7: the title column needs at least 16 × 7 + 12 =
            // 124 pixels and other text columns 68. A title column that wants only 90 pixels has a
            // least width of 90.
            least << qMin(want, (c == TitleColumn ? kTitleChars : kTextChars) * average + kPadding);
        }
        // Free text shares the viewport width that is left after all fixed columns.
        const QList<int> widths = TQLayout::SharedWidths(wanted, least, fGrid->viewport()->width() - fixed);
        fApplying = true;
        for (qsizetype i = 0; i < texts.size() && i < widths.size(); ++i)
            if (fGrid->ColumnWidth(texts[i]) != widths[i])
                fGrid->SetColumnWidth(texts[i], qMax(fGrid->ColumnMinWidth(texts[i]), widths[i]));
        fApplying = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == fGrid->viewport())
            Share();
        // The resize is never consumed here, so the viewport still handles it.
        return false;
    }

private:
    TTQGrid* fGrid;
    QHash<int, int> fWanted;   // by column
    bool fApplying = false;
};

} // namespace

namespace OrderHistoryParts {

void ShareColumnWidths(TTQGrid* grid, int titleColumn)
{
    // Only direct children are searched, so a sharer belonging to a nested widget is not picked
    // up.
    auto* sharer = static_cast<TColumnSharer*>(
        grid->findChild<QObject*>(QString::fromLatin1(TColumnSharer::kName), Qt::FindDirectChildrenOnly));
    if (!sharer)
        sharer = new TColumnSharer(grid, titleColumn);
    sharer->TitleColumn = titleColumn;
    sharer->TakeWanted();
    sharer->Share();
}

void AlignColumnLeft(TTQGrid* grid, int column)
{
    // Each call adds a new delegate parented to the grid.
    grid->setItemDelegateForColumn(column, new TLeftAlignedDelegate(grid));
}

void ColourStatusLabels(TTQGrid* grid, int labelColumn)
{
    // The status number sits in the column left of the label, so a label column of 0 has nothing
    // to read from.
    if (labelColumn < 1 || labelColumn >= grid->ColumnCount())
        return;
    for (int row = 1; row < grid->RowCount(); ++row) {
        bool ok = false;
        const int status = grid->Cells(labelColumn - 1, row).trimmed().toInt(&ok);
        if (!ok)
            continue;
        // A colour of 0 leaves the cell's font colour unchanged.
        if (const TAlphaColor colour = Helpers::GetStatusSolidColor(status); colour != 0)
            grid->SetCellFontColor(labelColumn, row, QColor::fromRgba(colour));
    }
}

void EmptyWhenBlankRow(MemTable* table, const QString& idField)
{
    // A single row whose id marks "nothing found" stands for an empty result and is removed.
    if (table && table->RecordCount() == 1 && IsNothingFoundRow(table, 0, idField))
        table->EmptyDataSet();
}

void NameWhatWasSold(MemTable* table, const QString& idField, const QString& titleField, const QString& typeField)
{
    if (!table || !table->Active() || !table->HasField(titleField))
        return;
    const int id = table->FieldIndex(idField);
    const int title = table->FieldIndex(titleField);
    const int type = table->FieldIndex(typeField);
    bool changed = false;
    // Only rows with a positive id and an empty, readable title are filled in. They get the
    // trimmed type text, or kNotNamedByTheServer when that is empty too.
    for (int r = 0; r < table->RecordCount(); ++r) {
        // A title the answer gave in a form that could not be read stays marked as such.
        if (id < 0 || table->ValueAt(r, id).toInt() <= 0 || !table->ValueAt(r, title).toString().trimmed().isEmpty()
            || !table->UnreadableValueAt(r, title).isEmpty())
            continue;
        const QString product = type >= 0 ? table->ValueAt(r, type).toString().trimmed() : QString();
        table->SetRecNo(r);
        table->Edit();
        table->Field(title).SetAsString(product.isEmpty() ? kNotNamedByTheServer : product);
        table->Post();
        changed = true;
    }
    // The rows are walked with SetRecNo, so after any change the cursor goes back to the first
    // row.
    if (changed)
        table->First();
}

std::optional<int> RowId(const TTQGrid* grid, int row)
{
    // Row 0 is the header. Rows outside the grid have no id.
    if (row < 1 || row >= grid->RowCount())
        return std::nullopt;
    bool ok = false;
    // A cell that is not a number, or a number that is 0 or below, yields no id.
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
    // The object name is the same as that of the cash books dialog's period box.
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
    // Aligning it to the right keeps the refresh button at the toolbar's far end, opposite the
    // search and range boxes.
    TQLayout::SetAlign(b, TAlignLayout::Right);
    return b;
}

} // namespace OrderHistoryParts
