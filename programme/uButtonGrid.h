#pragma once
// The small grids of the programme list's series and packages panels: the rows of one memory table,
// with columns of row buttons before the table's fields, rebuilt whenever the table changes. A click
// on a row's button makes that row the table's current row before the handler runs. The panel that
// holds such a grid fades in each time it is shown.
#include "core/MemTable.h"
#include "ui/ElidedLabel.h"

#include <QPointer>
#include <QString>
#include <QTableWidget>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QToolButton;

struct TButtonGridColumn
{
    // A button column has a button name and caption; a field column names a field of the table.
    QString Name;          // the column's name ("UnboundApplySerial"); the field's name for a field column
    QString Header;        // the title; a field column without one takes the field's display label
    int Width = 100;
    bool Visible = true;
    QString ButtonName;    // non-empty: a button column; its buttons carry this object name
    QString ButtonText;

    bool IsButton() const { return !ButtonName.isEmpty(); }
};

// A field's text too long for its cell ends in "…" there and shows whole under the pointer.
class TButtonGrid : public QTableWidget, public TCutText
{
    Q_OBJECT
public:
    explicit TButtonGrid(QWidget* parent = nullptr);

    void SetColumns(const QList<TButtonGridColumn>& columns);
    const QList<TButtonGridColumn>& Columns() const { return fColumns; }
    // Shows the table's rows in its view order and follows its changes; null empties the grid.
    void SetDataSet(MemTable* table);
    MemTable* DataSet() const { return fTable; }
    void SetRowAndTitleHeight(int height);
    // Columns may be resized by the mouse.
    void SetColumnResizing(bool on);

    // A button was clicked: the table stands on its row.
    std::function<void(const QString& columnName, int row)> OnButtonClick;
    // Asked for every button after the grid was filled, with the row's view position in the table;
    // may enable, disable or hide it. Buttons start enabled.
    std::function<void(const QString& columnName, int row, QToolButton* button)> OnUpdateColumnControl;

    // The button of a row (view order) in a named button column; null when there is none.
    QToolButton* Button(const QString& columnName, int row) const;
    // The text a field column shows in a row.
    QString CellText(const QString& columnName, int row) const;
    int ColumnIndex(const QString& columnName) const;
    // Fills the grid from the table again (done by itself on every change of the table).
    void Rebuild();

    QString CutWhole() const override { return {}; }
    // The whole text of the field cell at `pos` (in the view's coordinates) when it shows cut.
    QString CutWholeOf(QPoint pos) const override;

private:
    void ButtonClicked(const QString& columnName, int row);

    QList<TButtonGridColumn> fColumns;
    QPointer<MemTable> fTable;
    QList<QMetaObject::Connection> fConnections;
    int fRowHeight = 36;
    bool fRebuildPending = false;
};

// A panel that fades in whenever it is shown; every step repaints the grid it names.
class TFadeInPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TFadeInPanel(QWidget* parent = nullptr);
    void SetRepaintTarget(QWidget* target) { fRepaintTarget = target; }
    // True while a fade runs.
    bool Fading() const;
    static constexpr int FadeMs = 250;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> fRepaintTarget;
    QPointer<QPropertyAnimation> fFade;
};
