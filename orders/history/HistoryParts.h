#pragma once
// Small pieces the order histories and the visitor search share: a grid column shown left-aligned, the status colours of a grid's status-label column, the
// "send nothing" rule for answers that stand for an empty list, and the id in a clicked row.
#include <QString>
#include <optional>

class MemTable;
class QLineEdit;
class QWidget;
class TTQButton;
class TTQGrid;
class TTQToolbar;

namespace OrderHistoryParts {

// Shows the cells of one grid column left-aligned, whatever the field's kind.
void AlignColumnLeft(TTQGrid* grid, int column);

// Gives the data cells of `labelColumn` the status colour of the status number shown in the column
// before it; cells of a status without a colour keep the grid's own.
void ColourStatusLabels(TTQGrid* grid, int labelColumn);

// The columns of an order history share the grid's width. Where they do not all fit, the text columns
// (free text: not a short label whose width the field sets in characters) give way, the widest first,
// down to a readable start ("…", whole as tooltip), the title keeping the
// longest; numbers, dates and amounts keep their width. Call after each bind: the widths the bind set
// (the field's or the cashier's stored one) are what the columns want, and they get them back when the
// grid widens again. A column the cashier drags keeps the width given; nothing shared is stored. For a
// grid whose last column does not stretch.
void ShareColumnWidths(TTQGrid* grid, int titleColumn);

// The back end answers "nothing found" with one row whose id is 0: such a table is emptied.
void EmptyWhenBlankRow(MemTable* table, const QString& idField);

// A history row names what was sold. A line sold without a show (a bar or shop sale) may come without
// a title: it then shows its product's name there. A row whose answer names neither says so in the title. A row without an order id (a blank answer) is left alone.
void NameWhatWasSold(MemTable* table, const QString& idField, const QString& titleField, const QString& typeField);
inline const QString kNotNamedByTheServer = QStringLiteral("(niet genoemd door de server)");

// The id in the first cell of a clicked grid row: only a whole number above 0 counts.
std::optional<int> RowId(const TTQGrid* grid, int row);

// The top bar of an order history: "Zoeken" with its clear key, then the read-only "Verleden" box
// that opens the period choice; the caller adds what follows.
struct THistoryToolbar
{
    TTQToolbar* Toolbar;
    QLineEdit* Search;
    TTQButton* ClearSearch;
    QLineEdit* Range;
};
THistoryToolbar NewHistoryToolbar(QWidget* parent);
// The bar's refresh key, at its right end.
TTQButton* NewRefreshButton(TTQToolbar* toolbar);

} // namespace OrderHistoryParts
