/*
 * Fills a read-only table widget from a memory table, one row per record, where each column shows
 * either a formatted field value or one tool button per row. SetDataSet connects the table's
 * refill, row-change, inactive-state and destroyed signals to Rebuild. Rebuild clears the cells
 * and recreates headers, widths, items and button widgets from the column list. A button click
 * moves the table to its row, selects that row and only then calls OnButtonClick, and
 * OnUpdateColumnControl is asked about each button after a rebuild. TFadeInPanel runs an opacity
 * animation from 0 to 1 each time it is shown.
 */
#include "programme/uButtonGrid.h"

#include "core/MemTable.h"
#include "ui/MemTableModel.h"
#include "ui/Styles.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>

namespace {

// Titles drawn in the grid's own colours, as the programme list's grid draws them (the platform's
// light header under the book's light text would be unreadable in the dark book).
class TButtonGridHeader : public QHeaderView
{
public:
    // The grid is kept to read its palette and style at paint time, so the titles follow the
    // grid's colours when they change.
    explicit TButtonGridHeader(QTableView* grid) : QHeaderView(Qt::Horizontal, grid), fGrid(grid) {}

protected:
    // Fills the section with the alternate base colour, draws only its right and bottom edges in
    // the style's grid-line colour, and draws the title non-bold, inset 4 px left and 3 px right,
    // elided at the right when too long.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        const QPalette& pal = fGrid->palette();
        QStyleOptionViewItem opt;
        opt.initFrom(fGrid);
        const QColor line =
            QColor::fromRgba(QRgb(fGrid->style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, fGrid)));
        painter->save();
        painter->fillRect(rect, pal.color(QPalette::AlternateBase));
        painter->setPen(line);
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        QFont f = font();
        f.setBold(false);
        painter->setFont(f);
        painter->setPen(pal.color(QPalette::Text));
        const QRect textRect = rect.adjusted(4, 0, -3, 0);
        // Without a model there is no title, and the section is drawn empty.
        const QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
        // A section narrower than the 7 px of insets gives a negative width, which is clamped to
        // 0.
        painter->drawText(textRect, Qt::AlignLeading | Qt::AlignVCenter,
                          QFontMetrics(f).elidedText(text, Qt::ElideRight, qMax(0, textRect.width())));
        painter->restore();
    }

private:
    QTableView* fGrid;
};

} // namespace

// ---------------------------------------------------------------------------- grid

TButtonGrid::TButtonGrid(QWidget* parent) : QTableWidget(parent)
{
    // Cells cannot be edited or focused; only the row buttons act.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setWordWrap(true);
    setShowGrid(false);
    setFocusPolicy(Qt::NoFocus);
    // The custom header is installed before the header settings below, so they apply to it and not
    // to a default header.
    setHorizontalHeader(new TButtonGridHeader(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Columns start at fixed widths, and rows and titles start at the default height of 36.
    SetColumnResizing(false);
    SetRowAndTitleHeight(fRowHeight);
}

// The column list is replaced whole and the grid is rebuilt at once; with no table only the titles
// are built.
void TButtonGrid::SetColumns(const QList<TButtonGridColumn>& columns)
{
    fColumns = columns;
    Rebuild();
}

void TButtonGrid::SetDataSet(MemTable* table)
{
    // Signals of the previous table are dropped, so it no longer triggers rebuilds.
    for (const auto& c : fConnections)
        disconnect(c);
    fConnections.clear();
    fTable = table;
    if (table) {
        fConnections << connect(table, &MemTable::Refilled, this, [this] { Rebuild(); });
        fConnections << connect(table, &MemTable::RowChanged, this, [this] { Rebuild(); });
        // Only the switch to inactive needs a rebuild, because an inactive table shows no rows.
        fConnections << connect(table, &MemTable::StateChanged, this, [this](TDataSetState state) {
            if (state == TDataSetState::dsInactive)
                Rebuild();
        });
        fConnections << connect(table, &QObject::destroyed, this, [this] { Rebuild(); });
    }
    Rebuild();
}

// The minimum row size is capped at 20, so heights below that still work: 16 gives a minimum of
// 16, and 36 gives 20.
void TButtonGrid::SetRowAndTitleHeight(int height)
{
    fRowHeight = height;
    verticalHeader()->setDefaultSectionSize(height);
    verticalHeader()->setMinimumSectionSize(std::min(height, 20));
    horizontalHeader()->setFixedHeight(height);
}

void TButtonGrid::SetColumnResizing(bool on)
{
    // The last column is set to stretch again after the mode changes, so it keeps filling the
    // view.
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
}

// The search ignores case and runs in order, so with duplicate names the first one wins. -1 means
// no such column.
int TButtonGrid::ColumnIndex(const QString& columnName) const
{
    for (int c = 0; c < fColumns.size(); ++c)
        if (fColumns[c].Name.compare(columnName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// Null for an unknown or non-button column, or a row out of range. The button sits inside a
// wrapper widget, hence findChild.
QToolButton* TButtonGrid::Button(const QString& columnName, int row) const
{
    const int c = ColumnIndex(columnName);
    if (c < 0 || !fColumns[c].IsButton() || row < 0 || row >= rowCount())
        return nullptr;
    QWidget* cell = cellWidget(row, c);
    return cell ? cell->findChild<QToolButton*>() : nullptr;
}

QString TButtonGrid::CellText(const QString& columnName, int row) const
{
    const int c = ColumnIndex(columnName);
    // Button columns have no item, so they give an empty string.
    const QTableWidgetItem* it = c >= 0 && row >= 0 && row < rowCount() ? item(row, c) : nullptr;
    return it ? it->text() : QString();
}

void TButtonGrid::Rebuild()
{
    // Old row buttons go with deleteLater, so a rebuild set off from a button's own click is safe.
    clearContents();
    setColumnCount(fColumns.size());
    for (int c = 0; c < fColumns.size(); ++c) {
        const TButtonGridColumn& col = fColumns[c];
        QString header = col.Header;
        // Only a field column without its own title borrows the field's label, and only when the
        // table has that field.
        if (header.isEmpty() && !col.IsButton() && fTable && fTable->HasField(col.Name))
            header = fTable->FieldDef(fTable->FieldIndex(col.Name)).Label();
        auto* headerItem = new QTableWidgetItem(header);
        headerItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setHorizontalHeaderItem(c, headerItem);
        // A key's caption ("Voeg korting toe") reads whole: its column is at least as wide as the key
        // needs (the cell's margins, the key's border and padding).
        const int keyNeed = col.IsButton() ? fontMetrics().horizontalAdvance(col.ButtonText) + 8 + 18 : 0;
        // Example: Width 100 with a caption 120 px wide gives max(100, 120 + 26) = 146.
        setColumnWidth(c, qMax(col.Width, keyNeed));
        setColumnHidden(c, !col.Visible);
    }
    // This is the last visible column, the one the header stretches; -1 when no column is visible.
    int lastVisible = -1;
    for (int c = 0; c < fColumns.size(); ++c)
        if (fColumns[c].Visible)
            lastVisible = c;
    // A null or inactive table gives zero rows, while the titles are still built.
    const bool hasRows = fTable && fTable->Active();
    const int rows = hasRows ? fTable->RecordCount() : 0;
    setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const TRecordView rec = fTable->Record(r);
        setRowHeight(r, fRowHeight);
        for (int c = 0; c < fColumns.size(); ++c) {
            const TButtonGridColumn& col = fColumns[c];
            if (col.IsButton()) {
                auto* cell = new QWidget(this);
                auto* cellLayout = new QHBoxLayout(cell);
                // The 4 px and 3 px margins keep the key off the cell's edges.
                cellLayout->setContentsMargins(4, 3, 4, 3);
                auto* button = new QToolButton(cell);
                cellLayout->addWidget(button);
                button->setObjectName(col.ButtonName);
                button->setText(col.ButtonText);
                button->setFocusPolicy(Qt::NoFocus);
                button->setToolButtonStyle(Qt::ToolButtonTextOnly);
                button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
                TStyles::SetStyleLookup(button, QStringLiteral("buttonstyle"));
                button->setStyleSheet(QStringLiteral("QToolButton { font-weight: normal; padding: 0px 2px; }"));
                const QString name = col.Name;
                // The row index is captured at build time. Each rebuild recreates every button, so
                // the index matches the current rows.
                connect(button, &QToolButton::clicked, this, [this, name, r] { ButtonClicked(name, r); });
                setCellWidget(r, c, cell);
                continue;
            }
            // A column that names no field gets an empty, left-aligned cell.
            const int field = fTable->FieldIndex(col.Name);
            QString text;
            Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
            if (field >= 0) {
                const TFieldDef& def = fTable->FieldDef(field);
                text = TGridFormat::CellText(def, rec.Value(field));
                if (def.Kind == TFieldKind::Integer || def.Kind == TFieldKind::Float || def.Kind == TFieldKind::Currency
                    || def.Kind == TFieldKind::Int64)
                    // Centred, except in the stretched last column, where it stays near its title.
                    align = c == lastVisible ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
            }
            auto* cell = new QTableWidgetItem(text);
            cell->setTextAlignment(align);
            // Selectable and enabled, but not editable.
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            setItem(r, c, cell);
        }
    }
    // This runs only after every row is built, so Button finds each cell widget.
    if (OnUpdateColumnControl)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < fColumns.size(); ++c)
                if (fColumns[c].IsButton())
                    if (QToolButton* button = Button(fColumns[c].Name, r))
                        OnUpdateColumnControl(fColumns[c].Name, r, button);
}

// Returns empty when no item is at pos, when its text is empty, or when the text fits the visible
// part of the cell.
QString TButtonGrid::CutWholeOf(QPoint pos) const
{
    const QTableWidgetItem* cell = itemAt(pos);
    if (!cell || cell->text().isEmpty())
        return {};
    // The cell as it shows: a column running past the view's edge is cut there.
    const QRect rect = visualItemRect(cell).intersected(viewport()->rect());
    // The focus frame margin plus 1 px is left free on each side.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QRect room = rect.adjusted(margin, 0, -margin, 0);
    const QFontMetrics fm = fontMetrics();
    const QString text = cell->text();
    if (fm.horizontalAdvance(text) <= room.width())
        return {};
    if (wordWrap()) {
        const QRect wrapped = fm.boundingRect(QRect(0, 0, qMax(1, room.width()), 100000), Qt::TextWordWrap, text);
        if (wrapped.width() <= room.width() && wrapped.height() <= room.height())
            return {};
    }
    return text;
}

void TButtonGrid::ButtonClicked(const QString& columnName, int row)
{
    // The rows may have changed since the button was made, so the table is checked again before
    // moving it.
    if (!fTable || !fTable->Active() || row < 0 || row >= fTable->RecordCount())
        return;
    // The table is moved before the handler runs, so the handler sees the table on the clicked
    // row.
    fTable->SetRecNo(row);
    selectRow(row);
    if (OnButtonClick)
        OnButtonClick(columnName, row);
}

// ---------------------------------------------------------------------------- fading panel

TFadeInPanel::TFadeInPanel(QWidget* parent) : QWidget(parent)
{
}

bool TFadeInPanel::Fading() const
{
    // fFade is a QPointer and the animation deletes itself when stopped, so this is false once a
    // fade ends.
    return fFade && fFade->state() == QAbstractAnimation::Running;
}

void TFadeInPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Stopping a running fade deletes it through DeleteWhenStopped before a new one starts.
    if (fFade)
        fFade->stop();
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.0);
    setGraphicsEffect(effect);   // replaces (and deletes) an earlier one
    fFade = new QPropertyAnimation(effect, "opacity", this);
    fFade->setStartValue(0.0);
    fFade->setEndValue(1.0);
    fFade->setDuration(FadeMs);
    connect(fFade, &QPropertyAnimation::valueChanged, this, [this] {
        if (fRepaintTarget)
            fRepaintTarget->update();
    });
    // Removing the effect deletes it, so a fully shown panel is drawn directly.
    connect(fFade, &QPropertyAnimation::finished, this, [this] {
        // Fully shown: drawn without the effect from now on.
        setGraphicsEffect(nullptr);
        if (fRepaintTarget)
            fRepaintTarget->update();
    });
    fFade->start(QAbstractAnimation::DeleteWhenStopped);
}
