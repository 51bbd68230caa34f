#pragma once
// TfrmDebug: the developer's window: read-only views of the main data module's tables, with every
// password, token and API key shown as "***", and three buttons to provoke faults. A plain window,
// freed when it closes.
#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

class MemTable;
class QPushButton;
class QTabWidget;

// A table's rows as text, secrets hidden.
class TDebugTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TDebugTableModel(MemTable* table, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The text a value of the named field shows: "***" for a secret.
    static QString VisibleText(const QString& fieldName, const QString& value);

private:
    QPointer<MemTable> fTable;
};

class TfrmDebug : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmDebug(QWidget* parent = nullptr);

    void btnCauseExceptionClick();
    void btnEnableRankClick();
    void btnRe_enableDataSetClick();

    QTabWidget* Tabs;
    QPushButton* btnCauseException;
    QPushButton* btnEnableRank;
    QPushButton* btnRe_enableDataSet;

protected:
    void closeEvent(QCloseEvent* event) override;   // FormClose
};
