#include "programme/uFormEditCapacity.h"

#include "ui/ElidedComboBox.h"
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
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            if (auto* combo = qobject_cast<QComboBox*>(watched))
                QMetaObject::invokeMethod(combo, [combo] { combo->showPopup(); }, Qt::QueuedConnection);
        return false;
    }
};

int IntOf(const TRecordView& r, const char* field)
{
    return r.AsInteger(QString::fromLatin1(field));
}

} // namespace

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
    TableRanks->SetIndexFieldNames(QStringLiteral("SortOrder"));
    TableRanks->Open();
    TableCapacityGroups = new MemTable(this);
    TableCapacityGroups->setObjectName(QStringLiteral("TableCapacityGroups"));
    TableCapacityGroups->AddField(QStringLiteral("id"), K::Integer);
    TableCapacityGroups->AddField(QStringLiteral("Name"), K::String, 100);
    TableCapacityGroups->Open();

    TableGetCapacities = new TZKRestFDMemTable(this);
    TableGetCapacities->setObjectName(QStringLiteral("TableGetCapacities"));
    TableGetCapacities->RestRequest()->SetClient(dmMain ? dmMain->RESTClientMain : nullptr);
    TableGetCapacities->RestRequest()->Resource = QStringLiteral("GetCapacities");
    TableGetCapacities->RestRequest()->Method = TRESTRequestMethod::rmGET;
    TableGetCapacities->RestResponseDataSetAdapter()->RootElement = QStringLiteral("capacities");
    TableGetCapacities->RestRequestParams().AddHeader(QStringLiteral("showId"));
    for (const char* name : {"capacityGroupId", "rankId", "count", "countInternet", "id"})
        TableGetCapacities->AddField(QString::fromLatin1(name), K::Integer);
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
    UpdateFooter();
}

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

TfrmEditCapacity::~TfrmEditCapacity()
{
    while (fRanksDisabled > 0)
        GiveRanksBack();
}

void TfrmEditCapacity::GiveRanksBack()
{
    if (fRanksDisabled <= 0)
        return;
    --fRanksDisabled;
    if (dmMain)
        dmMain->TableRanks->EnableControls();
}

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
    QPointer<TfrmEditCapacity> self(this);
    TableGetCapacities->RestRequestExecuteAsync(
        [self](const TServerResult& result) {
            if (!self)
                return;
            self->GiveRanksBack();
            // A failed load shows an empty schema rather than one of another show.
            if (result.HasError() || result.StatusCode < 200 || result.StatusCode >= 300)
                self->TableGetCapacities->EmptyDataSet();
            self->vCapIsLoading = false;
            self->RebuildGrid();
            self->UpdateFooter();
            self->wwGridCapacities->show();
            // The grid, not a drop-down, has the focus at first: a drop-down opens when it gets it.
            self->wwGridCapacities->setFocus();
            self->TDialogBase::LoadData();
        },
        true);
}

void TfrmEditCapacity::RebuildGrid()
{
    fRebuilding = true;
    const int current = TableGetCapacities->RecNo();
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
        count->setRange(0, INT_MAX);
        count->setValue(IntOf(r, "count"));
        auto* internet = new QSpinBox();
        internet->setRange(0, INT_MAX);
        internet->setValue(IntOf(r, "countInternet"));
        wwGridCapacities->setCellWidget(row, 0, rank);
        wwGridCapacities->setCellWidget(row, 1, group);
        wwGridCapacities->setCellWidget(row, 2, count);
        wwGridCapacities->setCellWidget(row, 3, internet);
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
    wwGridCapacities->selectRow(TableGetCapacities->RecNo());
}

void TfrmEditCapacity::btnDeleteClick()
{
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
    if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert)
        TableGetCapacities->Post();
    UpdateFooter();
}

void TfrmEditCapacity::btnCancelClick()
{
    TableGetCapacities->Cancel();
    RebuildGrid();
    UpdateFooter();
}

QByteArray TfrmEditCapacity::CapacitiesJson()
{
    TJsonWriter w;
    w.BeginArray();
    for (int i = 0; i < TableGetCapacities->RecordCount(); ++i) {
        const TRecordView r = TableGetCapacities->Record(i);
        w.BeginObject()
            .Member(u"Id", IntOf(r, "id"))
            .Member(u"RankId", IntOf(r, "rankId"))
            .Member(u"CapacityGroupId", IntOf(r, "capacityGroupId"))
            .Member(u"Count", IntOf(r, "count"))
            .Member(u"CountInternet", IntOf(r, "countInternet"))
            .EndObject();
    }
    w.EndArray();
    return w.ToUtf8();
}

void TfrmEditCapacity::DoOk()
{
    // A value still being typed counts as entered.
    for (QSpinBox* box : wwGridCapacities->findChildren<QSpinBox*>())
        if (box->hasFocus())
            box->interpretText();
    btnPostClick();
    const QByteArray body = CapacitiesJson();
    auto& p = TableSetCapacities->RestRequestParams();
    p.ParameterByName(QStringLiteral("showId")).Value = QString::number(uCommon::CurrentShowId);
    p.ParameterByName(QStringLiteral("capacities")).Value = QString::fromUtf8(body);
    QPointer<TfrmEditCapacity> self(this);
    TableSetCapacities->RestRequestExecuteAsync(
        [self](const TServerResult& result) {
            if (!self)
                return;
            // A refused save keeps the dialog and its edits for another try.
            if (result.HasError() || result.StatusCode < 200 || result.StatusCode >= 300)
                return;
            TMsg::Send(TReloadShowStatus{});
            self->TDialogBase::DoOk();
        },
        true);
}
