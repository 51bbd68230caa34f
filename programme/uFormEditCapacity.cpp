/*
 * Dialog for editing the capacity schema of the current show: rows of rank, capacity group, count
 * and internet count. LoadData fetches the schema for uCommon::CurrentShowId in the background;
 * LoadAnswered accepts it only when CapacitySchemaOf reads it whole, copies it into
 * TableGetCapacities through TakeSchema and keeps it as fLoaded, and otherwise leaves editing and
 * saving disabled. RebuildGrid gives every table row its own combo boxes and spin boxes, whose
 * edits come back through EditCell, and UpdateFooter sums the counts below the grid. DoOk sends
 * the rows through a TGuardedRequest on SetCapacities together with the loaded schema, and
 * SaveAnswered or SaveNotSent settle the outcome. fRanksDisabled counts DisableControls calls on
 * dmMain's rank table so each is undone once.
 */
#include "programme/uFormEditCapacity.h"

#include "ui/ElidedComboBox.h"
#include "core/GuardedRequest.h"
#include "core/JsonWriter.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/ServerResult.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "ui/TQComponents.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <climits>

namespace {

// Makes one toolbar button at the fixed row height and appends it to the row layout; text and hint
// are read as UTF-8, the object name as Latin-1.
TTQButton* NavButton(QWidget* bar, QHBoxLayout* row, const char* name, const char* text, const char* hint)
{
    auto* b = new TTQButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint));
    b->setFixedHeight(uCommon::Row_Height);
    row->addWidget(b);
    return b;
}

// A drop-down that opens as soon as it gets the focus.
class TOpenOnFocus : public QObject
{
public:
    using QObject::QObject;
    // The popup is opened through a queued call, so it runs after the focus-in event has been
    // handled; returning false lets the combo box get the event as well.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            if (auto* combo = qobject_cast<QComboBox*>(watched))
                QMetaObject::invokeMethod(combo, [combo] { combo->showPopup(); }, Qt::QueuedConnection);
        return false;
    }
};

// Reads an integer field of a record by its Latin-1 name.
int IntOf(const TRecordView& r, const char* field)
{
    return r.AsInteger(QString::fromLatin1(field));
}

// Shown when the load answer cannot be read, and again when OK is pressed without a loaded schema.
const QString kLoadFailed = QStringLiteral("Het capaciteitenschema kon niet worden geladen. Er kan niets worden bewaard: "
                                           "sluit dit venster en probeer het opnieuw.");

} // namespace

// Builds the local tables, the two REST tables, the widgets and the footer; the schema itself is
// read later by LoadData. The rank and group lists are filled from dmMain only here, so changes
// there while the dialog is open do not reach its combo boxes; the ranks are copied only when
// dmMain's rank table is open, else every rank combo box is empty.
TfrmEditCapacity::TfrmEditCapacity(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmEditCapacity"));
    setWindowTitle(QStringLiteral("Capaciteiten wijzigen"));
    resize(550, 573);
    vCapIsLoading = false;
    using K = TFieldKind;

    TableRanks = new MemTable(this);
    TableRanks->setObjectName(QStringLiteral("TableRanks"));
    TableRanks->AddField(QStringLiteral("Id"), K::Integer);
    TableRanks->AddField(QStringLiteral("Name"), K::String, 250);
    TableRanks->AddField(QStringLiteral("SortOrder"), K::Integer);
    // Ranks are kept in SortOrder order, which is the order of the rank combo boxes' items.
    TableRanks->SetIndexFieldNames(QStringLiteral("SortOrder"));
    TableRanks->Open();
    TableCapacityGroups = new MemTable(this);
    TableCapacityGroups->setObjectName(QStringLiteral("TableCapacityGroups"));
    TableCapacityGroups->AddField(QStringLiteral("id"), K::Integer);
    TableCapacityGroups->AddField(QStringLiteral("Name"), K::String, 100);
    TableCapacityGroups->Open();

    TableGetCapacities = new TZKRestFDMemTable(this);
    TableGetCapacities->setObjectName(QStringLiteral("TableGetCapacities"));
    // Without dmMain the request has no client.
    TableGetCapacities->RestRequest()->SetClient(dmMain ? dmMain->RESTClientMain : nullptr);
    TableGetCapacities->RestRequest()->Resource = QStringLiteral("GetCapacities");
    TableGetCapacities->RestRequest()->Method = TRESTRequestMethod::rmGET;
    TableGetCapacities->RestResponseDataSetAdapter()->RootElement = QStringLiteral("capacities");
    TableGetCapacities->RestRequestParams().AddHeader(QStringLiteral("showId"));
    for (const char* name : {"capacityGroupId", "rankId", "count", "countInternet", "id"})
        TableGetCapacities->AddField(QString::fromLatin1(name), K::Integer);
    // The lookup fields turn ids into names: rankId is matched to Id in dmMain's rank table and
    // yields its Name, and CapGroupLookup does the same for capacityGroupId through dmMain's
    // capacity group table; without dmMain neither has a table to look in.
    TFieldDef& rank = TableGetCapacities->AddField(QStringLiteral("rankLookup"), K::String, 200);
    rank.Source = TFieldSource::Lookup;
    rank.LookupDataSet = dmMain ? dmMain->TableRanks : nullptr;
    rank.KeyFields = QStringLiteral("rankId");
    rank.LookupKeyFields = QStringLiteral("Id");
    rank.LookupResultField = QStringLiteral("Name");
    TFieldDef& group = TableGetCapacities->AddField(QStringLiteral("CapGroupLookup"), K::String, 300);
    group.Source = TFieldSource::Lookup;
    group.LookupDataSet = dmMain ? dmMain->tableCapGroups : nullptr;
    group.KeyFields = QStringLiteral("capacityGroupId");
    group.LookupKeyFields = QStringLiteral("id");
    group.LookupResultField = QStringLiteral("Name");

    TableSetCapacities = new TZKRestFDMemTable(this);
    TableSetCapacities->setObjectName(QStringLiteral("TableSetCapacities"));
    TableSetCapacities->RestRequest()->SetClient(dmMain ? dmMain->RESTClientMain : nullptr);
    TableSetCapacities->RestRequest()->Resource = QStringLiteral("SetCapacities");
    TableSetCapacities->RestRequest()->Method = TRESTRequestMethod::rmPOST;
    TableSetCapacities->RestRequestParams().AddHeader(QStringLiteral("showId"));
    TableSetCapacities->RestRequestParams().AddBody(QStringLiteral("capacities"), QStringLiteral("application/json"));
    TableSetCapacities->SetExchangeWords(CapacitySaveWords());
    // A save whose answer was lost stays in the data module's book of doubts, past this dialog and a
    // restart: the next save of the show's schema, in whichever editor, is looked up first (the look-up
    // is declared at start, beside the data module).
    fSave = std::make_unique<TGuardedRequest>(TableSetCapacities, QStringLiteral("SetCapacities"));

    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new TTQToolbar(LayoutContent);
    toolbar->setObjectName(QStringLiteral("ToolbarNavigator"));
    auto* nav = new QHBoxLayout(toolbar);
    nav->setContentsMargins(6, 4, 6, 4);
    btnInsert = NavButton(toolbar, nav, "btnInsert", "+", "Rij toevoegen");
    btnDelete = NavButton(toolbar, nav, "btnDelete", "−", "Rij verwijderen");
    btnPost = NavButton(toolbar, nav, "btnPost", "✓", "Rij bewaren");
    btnCancel = NavButton(toolbar, nav, "btnCancel", "✗", "Wijziging annuleren");
    nav->addStretch(1);
    content->addWidget(toolbar);

    lblMessage = new QLabel(LayoutContent);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setWordWrap(true);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMessage->setContentsMargins(6, 4, 6, 4);
    lblMessage->hide();
    content->addWidget(lblMessage);

    // Four columns whose cells hold editor widgets: rank and group combo boxes at 0 and 1, count
    // and internet count spin boxes at 2 and 3, the columns RankEditor, CapGroupEditor and
    // CountEditor read back.
    wwGridCapacities = new QTableWidget(0, 4, LayoutContent);
    wwGridCapacities->setObjectName(QStringLiteral("wwGridCapacities"));
    wwGridCapacities->setHorizontalHeaderLabels(
        {QStringLiteral("Rang"), QStringLiteral("Capaciteitsgroep"), QStringLiteral("Aantal"), QStringLiteral("Aantal Internet")});
    wwGridCapacities->setAlternatingRowColors(true);
    wwGridCapacities->setWordWrap(true);
    wwGridCapacities->verticalHeader()->hide();
    wwGridCapacities->verticalHeader()->setDefaultSectionSize(uCommon::Row_Height);
    wwGridCapacities->horizontalHeader()->setFixedHeight(uCommon::Row_Height);
    wwGridCapacities->setSelectionBehavior(QAbstractItemView::SelectRows);
    wwGridCapacities->setSelectionMode(QAbstractItemView::SingleSelection);
    // The same widths place the footer: a spacer of 150 + 150 = 300 pixels, then the two total
    // labels at 85 and 136, so each total sits under its count column.
    const int widths[] = {150, 150, 85, 136};
    for (int c = 0; c < 4; ++c)
        wwGridCapacities->setColumnWidth(c, widths[c]);
    content->addWidget(wwGridCapacities, 1);

    auto* footer = new QWidget(LayoutContent);
    footer->setObjectName(QStringLiteral("GridFooter"));
    footer->setFixedHeight(uCommon::Row_Height);
    auto* f = new QHBoxLayout(footer);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(0);
    f->addSpacing(widths[0] + widths[1]);
    lblTotalCount = new QLabel(footer);
    lblTotalCount->setObjectName(QStringLiteral("lblTotalCount"));
    lblTotalCount->setFixedWidth(widths[2]);
    lblTotalCountInternet = new QLabel(footer);
    lblTotalCountInternet->setObjectName(QStringLiteral("lblTotalCountInternet"));
    lblTotalCountInternet->setFixedWidth(widths[3]);
    f->addWidget(lblTotalCount);
    f->addWidget(lblTotalCountInternet);
    f->addStretch(1);
    content->addWidget(footer);

    connect(btnInsert, &QToolButton::clicked, this, [this] { btnInsertClick(); });
    connect(btnDelete, &QToolButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnPost, &QToolButton::clicked, this, [this] { btnPostClick(); });
    connect(btnCancel, &QToolButton::clicked, this, [this] { btnCancelClick(); });

    // The show's ranks and the capacity groups its capacities use.
    if (dmMain && dmMain->TableRanks && dmMain->TableRanks->Active())
        TableRanks->CopyDataSet(*dmMain->TableRanks);
    TableCapacityGroups->DisableControls();
    TableCapacityGroups->EmptyDataSet();
    if (dmMain) {
        // Called before its result query is read; the query's rows are copied only when it is
        // open, so without dmMain or an open query the group list stays empty.
        dmMain->GetCurrentCapacityGroupNames();
        MemTable* names = dmMain->QryCapgroupNamesInLoadedShow;
        if (names && names->Active())
            for (int i = 0; i < names->RecordCount(); ++i) {
                const TRecordView r = names->Record(i);
                TableCapacityGroups->AppendRecord({{"id", r.AsInteger(QStringLiteral("Id"))}, {"Name", r.AsString(QStringLiteral("Name"))}});
            }
    }
    TableCapacityGroups->First();
    TableCapacityGroups->EnableControls();
    // vCapIsLoading is false here, so the labels get their first totals.
    UpdateFooter();
}

// These return null when that cell holds no widget of the asked type, as for a row beyond the
// grid.
QComboBox* TfrmEditCapacity::RankEditor(int row) const
{
    return qobject_cast<QComboBox*>(wwGridCapacities->cellWidget(row, 0));
}

QComboBox* TfrmEditCapacity::CapGroupEditor(int row) const
{
    return qobject_cast<QComboBox*>(wwGridCapacities->cellWidget(row, 1));
}

QSpinBox* TfrmEditCapacity::CountEditor(int row, bool internet) const
{
    return qobject_cast<QSpinBox*>(wwGridCapacities->cellWidget(row, internet ? 3 : 2));
}

// Undoes every DisableControls still counted, so closing the dialog while a load is running does
// not leave dmMain's rank table disabled.
TfrmEditCapacity::~TfrmEditCapacity()
{
    while (fRanksDisabled > 0)
        GiveRanksBack();
}

// No-op at zero, so the release in LoadAnswered and the ones in the destructor never undo more
// than LoadData did.
void TfrmEditCapacity::GiveRanksBack()
{
    if (fRanksDisabled <= 0)
        return;
    --fRanksDisabled;
    if (dmMain)
        dmMain->TableRanks->EnableControls();
}

// The show id is read when the load starts; the grid stays hidden and the footer frozen by
// vCapIsLoading until LoadAnswered. dmMain's rank table keeps its controls disabled for the whole
// round trip, and the counter records that.
void TfrmEditCapacity::LoadData()
{
    TableGetCapacities->RestRequestParams().ParameterByName(QStringLiteral("showId")).Value =
        QString::number(uCommon::CurrentShowId);
    wwGridCapacities->hide();
    if (dmMain) {
        dmMain->TableRanks->DisableControls();
        ++fRanksDisabled;
    }
    vCapIsLoading = true;
    // A guarded pointer: an answer that arrives after the dialog is gone does nothing.
    QPointer<TfrmEditCapacity> self(this);
    // The editor reads the schema itself, strictly, and says so when it cannot: an answer it cannot
    // read (a gateway's page) is no program fault to report and restart for.
    TableGetCapacities->RestRequestLookUpAsync([self](const TServerResult&) {
        if (self)
            self->LoadAnswered();
    });
}

void TfrmEditCapacity::LoadAnswered()
{
    // The rank table is released first, whatever the answer.
    GiveRanksBack();
    // Only a schema that reads whole can be edited and saved: after a failed load (an error, a page
    // that is not the back end's, `{}`) OK would store an empty or partial schema over the show's own.
    const std::optional<TCapacitySchema> schema = CapacitySchemaOf(TableGetCapacities->RestResponse());
    if (schema) {
        TakeSchema(*schema);
    } else {
        // Without fLoaded DoOk refuses to save, and the emptied table gives an empty grid.
        fLoaded.reset();
        TableGetCapacities->EmptyDataSet();
    }
    // Cleared before UpdateFooter, which does nothing while it is set.
    vCapIsLoading = false;
    RebuildGrid();
    UpdateFooter();
    wwGridCapacities->setVisible(schema.has_value());
    // No totals of a schema that is not there.
    lblTotalCount->setVisible(schema.has_value());
    lblTotalCountInternet->setVisible(schema.has_value());
    // The grid, not a drop-down, has the focus at first: a drop-down opens when it gets it.
    if (schema)
        wwGridCapacities->setFocus();
    // The five buttons are set after the base class's LoadData, so their enabled state follows
    // whether the schema was read.
    TDialogBase::LoadData();
    for (QWidget* w : {static_cast<QWidget*>(btnYes), static_cast<QWidget*>(btnInsert), static_cast<QWidget*>(btnDelete),
                       static_cast<QWidget*>(btnPost), static_cast<QWidget*>(btnCancel)})
        w->setEnabled(schema.has_value());
    if (!schema) {
        ShowMessage(kLoadFailed);
        btnNo->setFocus(Qt::OtherFocusReason);
    }
}

// Replaces the table's rows with Schema and makes Schema the new baseline in fLoaded, so the next
// save is compared against it. A pending edit or insert is cancelled before emptying, and a table
// never opened is opened first. The grid is not touched: callers rebuild it.
void TfrmEditCapacity::TakeSchema(const TCapacitySchema& Schema)
{
    TableGetCapacities->DisableControls();
    if (TableGetCapacities->Active())
        TableGetCapacities->Cancel();
    else
        TableGetCapacities->Open();
    TableGetCapacities->EmptyDataSet();
    for (const TCapacityRow& r : Schema)
        TableGetCapacities->AppendRecord({{"id", r.Id}, {"rankId", r.RankId}, {"capacityGroupId", r.CapacityGroupId},
                                          {"count", r.Count}, {"countInternet", r.CountInternet}});
    TableGetCapacities->First();
    TableGetCapacities->EnableControls();
    fLoaded = Schema;
}

// Empty text hides the label, so ShowMessage(QString()) clears a message.
void TfrmEditCapacity::ShowMessage(const QString& Text)
{
    lblMessage->setText(Text);
    lblMessage->setVisible(!Text.isEmpty());
}

// Recreates all row widgets from the table. fRebuilding makes EditCell ignore the valueChanged
// signals that setValue emits while the editors are filled, which would otherwise put the table
// into edit on every row. RecNo serves as the 0-based row index, as in EditCell, so the current
// record's row is selected again.
void TfrmEditCapacity::RebuildGrid()
{
    fRebuilding = true;
    const int current = TableGetCapacities->RecNo();
    // Dropping to zero rows first removes every old cell widget, so no editor from the previous
    // build keeps pointing at a row index.
    wwGridCapacities->setRowCount(0);
    const int rows = TableGetCapacities->RecordCount();
    wwGridCapacities->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const TRecordView r = TableGetCapacities->Record(row);
        // Ranks and groups are named by the venue: a long name ends in "…" within its column.
        auto* rank = new TElidedComboBox();
        rank->setObjectName(QStringLiteral("wwLookupComboRangen"));
        for (int i = 0; i < TableRanks->RecordCount(); ++i)
            rank->addItem(TableRanks->Record(i).AsString(QStringLiteral("Name")), TableRanks->Record(i).AsInteger(QStringLiteral("Id")));
        // An id not among the items gives index -1, an empty combo box.
        rank->setCurrentIndex(rank->findData(IntOf(r, "rankId")));
        auto* group = new TElidedComboBox();
        group->setObjectName(QStringLiteral("wwLookupComboCapLookup"));
        group->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (int i = 0; i < TableCapacityGroups->RecordCount(); ++i)
            group->addItem(TableCapacityGroups->Record(i).AsString(QStringLiteral("Name")),
                           TableCapacityGroups->Record(i).AsInteger(QStringLiteral("id")));
        group->setCurrentIndex(group->findData(IntOf(r, "capacityGroupId")));
        for (QComboBox* combo : {rank, group}) {
            combo->setFocusPolicy(Qt::StrongFocus);
            combo->installEventFilter(new TOpenOnFocus(combo));
        }
        auto* count = new QSpinBox();
        // Counts run from 0 to INT_MAX, so no negative count can be entered.
        count->setRange(0, INT_MAX);
        count->setValue(IntOf(r, "count"));
        auto* internet = new QSpinBox();
        internet->setRange(0, INT_MAX);
        internet->setValue(IntOf(r, "countInternet"));
        wwGridCapacities->setCellWidget(row, 0, rank);
        wwGridCapacities->setCellWidget(row, 1, group);
        wwGridCapacities->setCellWidget(row, 2, count);
        wwGridCapacities->setCellWidget(row, 3, internet);
        // activated fires only on a user's choice, not on the setCurrentIndex above; the captured
        // row is the index at build time, valid until the next rebuild.
        connect(rank, &QComboBox::activated, this, [this, row, rank](int) { EditCell(row, QStringLiteral("rankId"), rank->currentData()); });
        connect(group, &QComboBox::activated, this,
                [this, row, group](int) { EditCell(row, QStringLiteral("capacityGroupId"), group->currentData()); });
        connect(count, &QSpinBox::valueChanged, this, [this, row](int v) { EditCell(row, QStringLiteral("count"), v); });
        connect(internet, &QSpinBox::valueChanged, this, [this, row](int v) { EditCell(row, QStringLiteral("countInternet"), v); });
    }
    if (current >= 0 && current < rows)
        wwGridCapacities->selectRow(current);
    fRebuilding = false;
}

// Writes one editor's value into its table row, ignored during a rebuild and for rows outside the
// table. Example: with row 1 current, a change in row 3 moves to row 3, which posts row 1's edit,
// the footer is refreshed for that post, and row 3 then goes into edit holding the new value.
void TfrmEditCapacity::EditCell(int row, const QString& field, const QVariant& value)
{
    if (fRebuilding || row < 0 || row >= TableGetCapacities->RecordCount())
        return;
    if (TableGetCapacities->RecNo() != row) {
        TableGetCapacities->SetRecNo(row);   // posts an edit of another row
        UpdateFooter();
    }
    TableGetCapacities->Edit();
    TableGetCapacities->FieldByName(field).SetValue(value);
}

void TfrmEditCapacity::UpdateFooter()
{
    if (vCapIsLoading)
        return;
    // qint64 sums, so many counts near INT_MAX add up without overflow; the whole method is
    // skipped while a load runs.
    qint64 count = 0, internet = 0;
    for (int i = 0; i < TableGetCapacities->RecordCount(); ++i) {
        const TRecordView r = TableGetCapacities->Record(i);
        count += IntOf(r, "count");
        internet += IntOf(r, "countInternet");
    }
    lblTotalCount->setText(QStringLiteral("Totaal: ") + QString::number(count));
    lblTotalCountInternet->setText(QStringLiteral("Totaal: ") + QString::number(internet));
}

void TfrmEditCapacity::btnInsertClick()
{
    // The new row is kept at once, empty, so its editors can fill it.
    TableGetCapacities->Append();
    TableGetCapacities->Post();
    RebuildGrid();
    UpdateFooter();
    // RecNo is now the appended row, so the selection moves to it.
    wwGridCapacities->selectRow(TableGetCapacities->RecNo());
}

void TfrmEditCapacity::btnDeleteClick()
{
    // The grid's selected row wins; only when no grid row is selected does the table's current
    // record choose. An index outside the table does nothing.
    const int row = wwGridCapacities->currentRow() >= 0 ? wwGridCapacities->currentRow() : TableGetCapacities->RecNo();
    if (row < 0 || row >= TableGetCapacities->RecordCount())
        return;
    if (TableGetCapacities->RecNo() != row)
        TableGetCapacities->SetRecNo(row);
    TableGetCapacities->Delete();
    RebuildGrid();
    UpdateFooter();
}

void TfrmEditCapacity::btnPostClick()
{
    const auto state = TableGetCapacities->State();
    // Only an open edit or insert is posted; in any other state the call just refreshes the
    // totals.
    if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert)
        TableGetCapacities->Post();
    UpdateFooter();
}

void TfrmEditCapacity::btnCancelClick()
{
    // Cancel drops the current record's unposted edit, and the rebuild brings the editors back to
    // the table's values.
    TableGetCapacities->Cancel();
    RebuildGrid();
    UpdateFooter();
}

// Reads every record in table order as id, rankId, capacityGroupId, count and countInternet.
TCapacitySchema TfrmEditCapacity::CapacitiesInTable() const
{
    TCapacitySchema schema;
    for (int i = 0; i < TableGetCapacities->RecordCount(); ++i) {
        const TRecordView r = TableGetCapacities->Record(i);
        schema.append({IntOf(r, "id"), IntOf(r, "rankId"), IntOf(r, "capacityGroupId"), IntOf(r, "count"),
                       IntOf(r, "countInternet")});
    }
    return schema;
}

// The table's rows in the JSON form CapacitySchemaJson writes.
QByteArray TfrmEditCapacity::CapacitiesJson()
{
    return CapacitySchemaJson(CapacitiesInTable());
}

// Saves the table's rows, or closes without a request when there is nothing to store; without a
// loaded schema it only shows the load failure again.
void TfrmEditCapacity::DoOk()
{
    if (!fLoaded) {
        ShowMessage(kLoadFailed);
        return;
    }
    // A value still being typed counts as entered.
    for (QSpinBox* box : wwGridCapacities->findChildren<QSpinBox*>())
        if (box->hasFocus())
            box->interpretText();
    // The current row's edit is posted before the rows are read.
    btnPostClick();
    const TCapacitySchema sent = CapacitiesInTable();
    // An empty schema goes out only when the planner emptied one; an empty one left empty stores nothing.
    const int showId = uCommon::CurrentShowId;
    // Example: loaded empty and still empty, with no earlier save of this show in doubt, closes
    // without a request; three loaded rows all deleted send an empty schema; an earlier save in
    // doubt sends even an empty one, so that doubt is settled first.
    if (sent.isEmpty() && fLoaded->isEmpty() && !fSave->InDoubt(CapacitySubject(showId))) {
        TDialogBase::DoOk();
        return;
    }
    auto& p = TableSetCapacities->RestRequestParams();
    p.ParameterByName(QStringLiteral("showId")).Value = QString::number(showId);
    p.ParameterByName(QStringLiteral("capacities")).Value = QString::fromUtf8(CapacitySchemaJson(sent));
    ShowMessage(QString());
    // OK stays disabled until one of the two callbacks enables it again; fFound is cleared so a
    // find from an earlier send is never reused.
    btnYes->setEnabled(false);
    fFound.reset();
    // Both callbacks check the guarded pointer; the second stores the find in fFound before
    // SaveNotSent reads it.
    QPointer<TfrmEditCapacity> self(this);
    // Should this send's answer be lost: the schema is asked again and compared with what went out.
    fSave->Send(
        {CapacitySubject(showId), CapacitySchemaObject(sent), CapacitySchemaObject(*fLoaded)},
        [self](const TServerResult&) {
            if (self)
                self->SaveAnswered();
        },
        [self](TNotSent why, const TLookUpFind& find) {
            if (!self)
                return;
            self->fFound = CapacityFindOf(find);
            self->SaveNotSent(why, find);
        });
}

// The notice goes to the owner form only when a save of this show is in doubt; the dialog closes
// either way.
void TfrmEditCapacity::DoCancel()
{
    // The doubt is the data layer's, not this dialog's: it stays, and the next save of the schema is
    // looked up first.
    if (fSave->InDoubt(CapacitySubject(uCommon::CurrentShowId)))
        if (TFormBase* owner = OwnerForm())
            owner->ShowTextMessage(QStringLiteral("Het is nog niet bekend of het capaciteitsschema is bewaard. Dat blijft "
                                                  "onthouden, ook na het afsluiten van het programma: bij het volgende "
                                                  "bewaren van dit schema wordt eerst opgevraagd wat de server heeft."),
                                   QString(), false, false, true, nullptr, nullptr, QString());
    TDialogBase::DoCancel();
}

// Handles the answer of a send: Confirmed reloads the show status and closes, while Unknown,
// Refused and NotSent keep the dialog open with OK enabled for another try, each with its own
// message.
void TfrmEditCapacity::SaveAnswered()
{
    btnYes->setEnabled(true);
    switch (TableSetCapacities->ExchangeOutcome()) {
    case TExchangeOutcome::Confirmed:
        TMsg::Send(TReloadShowStatus{});
        TDialogBase::DoOk();
        return;
    case TExchangeOutcome::Unknown:
        // The rows sent without an id may now be stored: the next OK asks the back end first.
        ShowMessage(QStringLiteral("Het antwoord op het bewaren is niet aangekomen; het schema kan toch bewaard zijn. "
                                   "Bij het volgende bewaren, ook in een nieuw venster, wordt eerst opgevraagd wat de "
                                   "server heeft."));
        return;
    case TExchangeOutcome::Refused:
    case TExchangeOutcome::NotSent:
        // The dialog and its edits stay for another try; the result itself is shown by the main window.
        ShowMessage(QStringLiteral("Het schema is niet bewaard; de wijzigingen staan nog in dit venster."));
        return;
    }
}

// Handles a send that did not go out. Only when the look-up found the back end's schema, FoundDone
// or FoundOther with fFound set, does the editor act on it: a schema changed otherwise replaces
// the rows, a match with what is on screen closes as a success, and any other result replaces the
// rows as the new baseline. Every other reason shows the guarded request's own text.
void TfrmEditCapacity::SaveNotSent(TNotSent Why, const TLookUpFind& Find)
{
    btnYes->setEnabled(true);
    // The look-up settled the lost save and found the schema the back end holds: the editor shows it.
    if ((Why == TNotSent::FoundDone || Why == TNotSent::FoundOther) && fFound) {
        const TCapacityFind found = *fFound;
        if (found.ChangedOtherwise) {
            // Neither what was sent nor what was loaded: its schema is the one to work on (what the lost
            // save stored, if anything, is in it).
            TakeSchema(found.Schema);
            RebuildGrid();
            UpdateFooter();
            TMsg::Send(TReloadShowStatus{});
            ShowMessage(QStringLiteral("Het schema op de server is intussen gewijzigd; er is niets verstuurd. Het staat hier "
                                       "nu zoals de server het heeft: controleer het en bewaar opnieuw."));
            return;
        }
        // The back end holds what the planner has on screen: saved, as after a confirmed answer.
        if (CapacitySaveFound(*fLoaded, CapacitiesInTable(), found.Schema) == TLookUpFound::Done) {
            TMsg::Send(TReloadShowStatus{});
            TDialogBase::DoOk();
            return;
        }
        // TakeSchema also makes the found schema fLoaded, so a later OK is compared with what the
        // back end has.
        TakeSchema(found.Schema);
        RebuildGrid();
        UpdateFooter();
        TMsg::Send(TReloadShowStatus{});
        ShowMessage(QStringLiteral("Het vorige bewaren was al door de server verwerkt; er is niets opnieuw verstuurd. "
                                   "Het schema staat hier nu zoals de server het heeft: breng latere wijzigingen "
                                   "opnieuw aan."));
        return;
    }
    ShowMessage(TGuardedRequest::NotSentText(Why, Find));
}
