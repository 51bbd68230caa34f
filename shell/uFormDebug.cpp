/*
 * Shows the main data module's tables read-only, one tab each. Each view has a TDebugTableModel
 * that reads its MemTable cell by cell as text. The model resets whole whenever the table refills,
 * changes a row or changes state. Each cell passes through VisibleText, which judges secrecy by
 * the field name and by the log's RedactSecrets. The window's three buttons throw an exception,
 * reopen the ranks table, or reopen the order details and append a row.
 */
#include "shell/uFormDebug.h"

#include "core/Logging.h"
#include "core/MemTable.h"
#include "core/uDmMain.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <stdexcept>

TDebugTableModel::TDebugTableModel(MemTable* table, QObject* parent) : QAbstractTableModel(parent), fTable(table)
{
    // Every change resets the whole model instead of naming single cells, so the view always
    // rereads row count, column count and every value.
    const auto reset = [this] {
        beginResetModel();
        endResetModel();
    };
    connect(table, &MemTable::Refilled, this, reset);
    connect(table, &MemTable::RowChanged, this, reset);
    connect(table, &MemTable::StateChanged, this, reset);
}

int TDebugTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no children; a closed table reports zero rows and
    // the view shows only its headers.
    return parent.isValid() || !fTable || !fTable->Active() ? 0 : fTable->RecordCount();
}

int TDebugTableModel::columnCount(const QModelIndex& parent) const
{
    // Columns do not depend on Active, so the field names stay in the header while the table is
    // closed.
    return parent.isValid() || !fTable ? 0 : fTable->FieldCount();
}

QString TDebugTableModel::VisibleText(const QString& fieldName, const QString& value)
{
    // An empty value has nothing to hide and shows empty.
    if (value.isEmpty())
        return value;
    // A field is secret by its name (passwords, tokens, keys), or when the log's redaction hides a
    // value under that name; any secret inside another value is hidden as in the log.
    const QString name = fieldName.toLower();
    // The name parts match as substrings of the lower-cased name, so "UserApiKey" becomes
    // "userapikey", contains "apikey" and is secret. "pw", "userpw" and "authorization" count only
    // as the whole name.
    static const char* const secretParts[] = {"password", "passwd", "token", "apikey", "api_key", "api-key", "secret"};
    bool secret = name == u"pw" || name == u"userpw" || name == u"authorization";
    for (const char* part : secretParts)
        secret = secret || name.contains(QLatin1String(part));
    // The value is framed as a "name: value" line so the log's redaction can judge it under its
    // field name as well as by its content.
    const QString asHeader = fieldName + QStringLiteral(": ") + value;
    const QString redacted = RedactSecrets(asHeader);
    // If the redaction yields name + ": ***" + the last four characters for a one-line value
    // longer than four, only that tail shows. For example, field "Card" with value "1234567890"
    // giving "Card: ***7890" shows "***7890".
    if (!secret && redacted != asHeader && !value.contains(u'\n') && !value.contains(u'\r')
        && value.size() > 4 && redacted == fieldName + QStringLiteral(": ***") + value.right(4))
        return QStringLiteral("***") + value.right(4);   // a card code: its last four characters
    // What was masked stands inside the value (an address's path, an e-mail address): the rest shows.
    const QString inside = RedactSecrets(value);
    // Redacting the framed line gives the same as redacting the value alone: the name added
    // nothing, so the value shows with only its content masked.
    if (!secret && redacted == fieldName + QStringLiteral(": ") + inside)
        return inside;
    // A secret name, or a line the redaction changed in any other way, hides the whole cell.
    if (secret || redacted != asHeader)
        return QStringLiteral("***");
    // Reached only for a non-secret name whose framed line came back unchanged, so the value's own
    // redaction is shown.
    return inside;
}

QVariant TDebugTableModel::data(const QModelIndex& index, int role) const
{
    // Only display text is served; there are no edit, tooltip or other roles.
    if (role != Qt::DisplayRole || !fTable || !index.isValid())
        return {};
    const QString value = fTable->ValueAt(index.row(), index.column()).toString();
    // The column's field name goes along so secrecy is judged per column.
    return VisibleText(fTable->FieldDef(index.column()).Name, value);
}

QVariant TDebugTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Column headers are field names; rows, and any column past FieldCount, are numbered from 1.
    if (orientation == Qt::Horizontal && fTable && section < fTable->FieldCount())
        return fTable->FieldDef(section).Name;
    return section + 1;
}

// Qt::Window makes this a top-level window even when it has a parent.
TfrmDebug::TfrmDebug(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmDebug"));
    setWindowTitle(QStringLiteral("Debug"));
    resize(1000, 650);
    auto* column = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout();
    btnCauseException = new QPushButton(QStringLiteral("Cause exception"), this);
    btnCauseException->setObjectName(QStringLiteral("btnCauseException"));
    btnEnableRank = new QPushButton(QStringLiteral("Open ranks"), this);
    btnEnableRank->setObjectName(QStringLiteral("btnEnableRank"));
    btnRe_enableDataSet = new QPushButton(QStringLiteral("Reopen order details"), this);
    btnRe_enableDataSet->setObjectName(QStringLiteral("btnRe_enableDataSet"));
    buttons->addWidget(btnCauseException);
    buttons->addWidget(btnEnableRank);
    buttons->addWidget(btnRe_enableDataSet);
    buttons->addStretch(1);
    column->addLayout(buttons);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    column->addWidget(Tabs, 1);

    // Without the data module the window has only its buttons and an empty tab widget.
    if (dmMain) {
        TdmMain& m = *dmMain;
        const QList<QPair<QString, MemTable*>> tables = {
            {"Member", m.TableMember}, {"Kassa's", m.TableTilloras}, {"Account", m.TableAccount},
            {"Rollen", m.TableRoles}, {"Pasprefixen", m.TableBarcodePreChars}, {"Producten", m.TableProducts},
            {"Genres", m.TableGenres}, {"Locaties", m.TableLocation}, {"Betaalwijzen", m.TablePaymentTypes},
            {"Bezoekerkenmerken", m.TableVisitorChar}, {"Series", m.TableSeries}, {"Tijdvakken", m.TableTimeSlots},
            {"Capaciteit", m.TableCapacitiesAvailable}, {"Rangen", m.TableRanks},
            {"Capaciteit view", m.TableCapacitiesView}, {"Kaartsoorten", m.TableTicketTypes},
            {"Categorieen", m.TableTicketCategories}, {"Orderregels", m.TableOrderDetails}, {"Bezoeker", m.TableVisitor},
            {"Geslachten", m.tableGenders}, {"Kaartsoort totalen", m.FDQueryTicketTypesTotals},
            {"Promocode", m.TableGetPromocode}, {"Order betaalwijzen", m.TableOrderPaymentTypes},
            {"Orderregels gegroepeerd", m.vqOrderDetailsGrouped}, {"Passen", m.TableVisitorPasses},
            {"Kaartsoorten los", m.TableTicketTypesOnly}, {"Order klaar", m.TableOrderDoneInfo},
            {"Horeca tafels", m.tblHorecaTablesInOrder}};
        for (const auto& [caption, table] : tables) {
            // A table the module does not have gets no tab.
            if (!table)
                continue;
            auto* view = new QTableView(Tabs);
            view->setObjectName(table->objectName());
            view->setEditTriggers(QAbstractItemView::NoEditTriggers);
            // The model is a child of its view and goes with it; its QPointer turns empty if the
            // table is destroyed first, and it then shows no rows.
            view->setModel(new TDebugTableModel(table, view));
            view->horizontalHeader()->setDefaultSectionSize(120);
            Tabs->addTab(view, caption);
        }
    }

    connect(btnCauseException, &QPushButton::clicked, this, [this] { btnCauseExceptionClick(); });
    connect(btnEnableRank, &QPushButton::clicked, this, [this] { btnEnableRankClick(); });
    connect(btnRe_enableDataSet, &QPushButton::clicked, this, [this] { btnRe_enableDataSetClick(); });
}

void TfrmDebug::btnCauseExceptionClick()
{
    // Escapes the click handler and takes the error-report road.
    throw std::runtime_error("Division by zero");
}

void TfrmDebug::btnEnableRankClick()
{
    // Does nothing without the data module.
    if (dmMain)
        dmMain->TableRanks->Open();
}

void TfrmDebug::btnRe_enableDataSetClick()
{
    if (!dmMain)
        return;
    MemTable* details = dmMain->TableOrderDetails;
    // Close and Open reload the order details; Append then leaves the reopened table in append
    // state with a new row.
    details->Close();
    details->Open();
    details->Append();
}

void TfrmDebug::closeEvent(QCloseEvent* event)
{
    // Accepting lets the close go on, and WA_DeleteOnClose then frees the window.
    event->accept();
}
