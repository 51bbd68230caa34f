// Column widths: the width a field asks for, the stored layout per grid, and saving it after a resize.
#include "ui/TQGrids.h"

#include "core/Helpers.h"
#include "core/Logging.h"

#include <QLocale>
#include <cmath>

namespace {

const QLocale& Dutch()
{
    // The locale is built once, on the first call, from the program locale. Group separators are
    // turned off, so widths are written without them.
    static const QLocale locale = [] {
        QLocale l = Helpers::ProgramLocale();
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return locale;
}

// A width as the layout file keeps it: a float in the program's (Dutch) number format.
QString WidthText(int width)
{
    // With 'g' and 15 significant digits, a whole width prints with no decimals: 120 becomes
    // "120".
    return Dutch().toString(double(width), 'g', 15);
}

std::optional<double> ReadWidth(const QString& text)
{
    bool ok = false;
    // Text the program locale rejects gets a second try with the C locale. Text that neither
    // parses, or that parses to infinity or NaN, gives nullopt.
    double v = Dutch().toDouble(text.trimmed(), &ok);
    if (!ok)
        v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// Display width in characters of a field that sets none. Strings take their declared length, but no
// more than a readable default: their declared lengths are storage limits, often 255 or more.
static int DefaultDisplayChars(const TFieldDef& def)
{
    switch (def.Kind) {
    // A declared length of 255 gives 30 characters, and a string with no length gives 20.
    case TFieldKind::String: return def.Size > 0 ? qMin(def.Size, 30) : 20;
    case TFieldKind::Memo: return 20;
    case TFieldKind::Integer:
    case TFieldKind::UInt32: return 10;
    case TFieldKind::Int64: return 15;
    case TFieldKind::Boolean: return 5;
    case TFieldKind::Float:
    case TFieldKind::Currency: return 10;
    case TFieldKind::DateTime: return 18;
    case TFieldKind::Date: return 12;
    case TFieldKind::Blob: return 10;
    }
    // Any kind the switch does not list gets 10 characters.
    return 10;
}

// The width is the larger of the data width and the header width. Example: 10 characters at an
// average of 7 px plus 12 px of padding gives 82 px of data width. A header label 50 px wide gives
// 50 + 12 + 14 = 76, or 102 with a filter button. The filter room is added only when the drop-down
// is on and the field's Tag is not −1.
int TTQGrid::NaturalColumnWidth(const TFieldDef& def) const
{
    constexpr int CellPadding = 12;       // the cell's text margins, both sides
    constexpr int SortMarkRoom = 14;      // what the header gives its sort mark
    constexpr int FilterButtonRoom = 26;  // what the header gives a filter button
    const int chars = def.DisplayWidth > 0 ? def.DisplayWidth : DefaultDisplayChars(def);
    const int data = chars * fontMetrics().averageCharWidth() + CellPadding;
    int header = fHeader->fontMetrics().horizontalAdvance(def.Label()) + CellPadding + SortMarkRoom;
    if (fFilterDropDown && def.Tag != -1)
        header += FilterButtonRoom;
    return qMax(data, header);
}

int TTQGrid::ContentWidth(int column) const
{
    constexpr int CellPadding = 12;
    constexpr int SortMarkRoom = 14;
    int width = fHeader->fontMetrics().horizontalAdvance(ColumnHeader(column)) + CellPadding + SortMarkRoom;
    // Cells are measured from row 1 up to RowCount() − 1. The header width is the starting value,
    // so the result is never narrower than the header.
    for (int row = 1; row < RowCount(); ++row)
        width = qMax(width, fontMetrics().horizontalAdvance(Cells(column, row)) + CellPadding);
    return width;
}

// Settings are matched to fields by their label, and only the first setting with that label
// counts. A width that does not parse is logged and left out, and so is any field with no setting.
// Widths are rounded to the nearest integer. The hash is empty when there are no settings or no
// data set.
QHash<int, int> TTQGrid::StoredWidths(const MemTable* dataSet, const QList<int>& fields) const
{
    QHash<int, int> stored;
    if (!fSettings || !dataSet)
        return stored;
    for (int field : fields) {
        const QString label = dataSet->FieldDef(field).Label();
        for (const TAppSetting& s : std::as_const(*fSettings)) {
            if (s.Id() != label)
                continue;
            if (const auto w = ReadWidth(s.Value()))
                stored.insert(field, int(std::nearbyint(*w)));
            else
                WriteToLog().Warn(QStringLiteral("Grid %1: stored width \"%2\" of column \"%3\" is not a number; skipped")
                                      .arg(objectName(), s.Value(), label));
            break;
        }
    }
    return stored;
}

void TTQGrid::DoSaveAppSettings()
{
    // The old list is copied first, because the live one is cleared next and grouped-away columns
    // take their entries from this copy.
    const TAppSettingList before = fSettings.value_or(TAppSettingList());
    if (!fSettings)
        fSettings = TAppSettingList();
    fSettings->clear();
    for (const auto& [text, field] : std::as_const(fColumnFields)) {
        const int column = fModel->ColumnOfField(field);
        if (column < 0) {
            // Grouped away: not on screen, so the width it had stays stored.
            // The binding is captured through a reference of its own: older compilers refuse a bare one.
            const auto old = std::find_if(before.cbegin(), before.cend(),
                                          [&id = text](const TAppSetting& s) { return s.Id() == id; });
            if (old != before.cend())
                fSettings->append(*old);
            continue;
        }
        // Every shown column is written under its label as "Visible" with its width. A hidden
        // column is stored as 0, which SetColumnWidth reads back as hidden.
        fSettings->append(TAppSetting(text, QStringLiteral("Visible"), WidthText(isColumnHidden(column) ? 0 : columnWidth(column))));
    }
    // The settings are handed to the callback only when one is set. The list itself is rebuilt
    // either way.
    if (fSaveAppSettings)
        fSaveAppSettings(objectName(), *fSettings);
}

void TTQGrid::DoColumnSized(int column, int width)
{
    const QString text = ColumnHeader(column);
    // The first entry whose label matches the resized column's header is used. If its field is
    // laid out in another column, that column gets the same width. The flag keeps OnSectionResized
    // from treating that change as a user resize.
    for (const auto& [label, field] : std::as_const(fColumnFields)) {
        if (label != text)
            continue;
        const int target = fModel->ColumnOfField(field);
        if (target >= 0 && target != column) {
            fApplyingWidths = true;
            setColumnWidth(target, width);
            fApplyingWidths = false;
        }
        break;
    }
    // The settings are saved whether or not a second column was matched.
    DoSaveAppSettings();
}

void TTQGrid::OnSectionResized(int logicalIndex, int, int newSize)
{
    // Widths set by the code itself are neither clamped nor remembered here.
    if (fApplyingWidths)
        return;
    const int min = ColumnMinWidth(logicalIndex);
    // A visible column dragged narrower than its minimum is pushed back to the minimum.
    if (newSize < min && !isColumnHidden(logicalIndex)) {
        fApplyingWidths = true;
        setColumnWidth(logicalIndex, min);
        fApplyingWidths = false;
    }
    // The column is only remembered here. It is saved when OnHeaderResizeEnded runs.
    if (fHeader->fMaybeResize)
        fResizedColumn = logicalIndex;
}

void TTQGrid::OnHeaderResizeEnded()
{
    const int column = fResizedColumn;
    // The column is cleared before saving, so a second end event saves nothing.
    fResizedColumn = -1;
    if (column >= 0)
        DoColumnSized(column, columnWidth(column));
}

int TTQGrid::ColumnWidth(int column) const
{
    return isColumnHidden(column) ? 0 : columnWidth(column);
}

void TTQGrid::SetColumnWidth(int column, int width)
{
    // A width of 0 or less hides the column and keeps its last width. The flag keeps
    // OnSectionResized from acting on these changes.
    fApplyingWidths = true;
    setColumnHidden(column, width <= 0);
    if (width > 0)
        setColumnWidth(column, width);
    fApplyingWidths = false;
}

int TTQGrid::ColumnMinWidth(int column) const
{
    const int field = fModel->FieldOfColumn(column);
    // The key is the field index, or −1 − column for a column with no field, so the two sets of
    // keys never collide: column 0 gives −1 and column 3 gives −4. A column with no entry has a
    // minimum of 1.
    return fColumnMinWidths.value(field >= 0 ? field : -1 - column, 1);
}

void TTQGrid::SetColumnMinWidth(int column, int width)
{
    const int field = fModel->FieldOfColumn(column);
    // A negative minimum is stored as 0, and EnforceMinWidth treats 0 as no minimum.
    fColumnMinWidths.insert(field >= 0 ? field : -1 - column, qMax(0, width));
    EnforceMinWidth(column);
}

void TTQGrid::EnforceMinWidth(int column)
{
    // Out-of-range and hidden columns are left alone.
    if (column < 0 || column >= ColumnCount() || isColumnHidden(column))
        return;
    const int min = ColumnMinWidth(column);
    if (min > 0 && columnWidth(column) < min)
        SetColumnWidth(column, min);
}
