/*
 * Shows the cash books of a chosen period in a grid, loaded asynchronously from a REST GET whose
 * from and to headers carry the period. The constructor defines the table's fields, the delete
 * request, the toolbar and the grid, and wires the buttons. FormShow sets a period of the last
 * seven days. Clicking the period box or "Verleden" opens a date-range pop-up, and a chosen range
 * reloads the list. Edit and delete map the focused grid row to a table row and check that its id
 * was read. A closing editor reloads the list, and so does a confirmed delete once the back end
 * answers.
 */
#include "orders/cashbook/uFormCashBooks.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/MemTable.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "core/uRestTables.h"
#include "core/uTranslatorHelp.h"
#include "orders/cashbook/uDmCashBook.h"
#include "orders/cashbook/uFormCashBook.h"
#include "ui/MemTableModel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFrameControlDateRange.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

using K = TFieldKind;

// With an icon this makes a small icon-only tool button that shows its text as a tooltip; with an
// empty icon it makes a plain text button of at least 100 by 36 pixels.
TTQButton* ToolButton(QWidget* parent, const QString& name, const QString& text, const QString& icon)
{
    auto* button = new TTQButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setFocusPolicy(Qt::NoFocus);
    TStyles::SetStyleLookup(button, QStringLiteral("buttonstyle"));
    if (!icon.isEmpty()) {
        button->SetTQButtonType(TTQButtonType::btToolButtonSmall);
        TStyles::BindIcon(button, icon);
        button->setIconSize(QSize(22, 22));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedHeight(36);
        button->setToolTip(text);
    } else {
        button->SetTQButtonType(TTQButtonType::tqPlainType);
        button->setMinimumSize(100, 36);
    }
    return button;
}


// The back end's answer to a plain request, as the cashier should hear it.
TServerResult PlainResult(const TRESTResponse& response, const QString& error)
{
    // The fallback message is used only when the JSON body carries no "message". A numeric
    // "notification" sets the result's type. A successful answer without one becomes Information.
    TServerResult result;
    const QJsonObject o = response.JSONValue().object();
    const QJsonValue notification = o.value(QStringLiteral("notification"));
    result.StatusCode = response.StatusCode;
    result.Message = o.value(QStringLiteral("message")).toString();
    // A status of 0 counts as a failure just like any status from 400 up, so an answer that
    // carries no status is never reported as a success.
    if (!error.isEmpty() || response.StatusCode >= 400 || response.StatusCode == 0) {
        result.SetNotificationType(TNotificationType::Error);
        if (result.Message.isEmpty())
            result.Message = error.isEmpty() ? QStringLiteral("Onbekende communicatie fout met de server.") : error;
    } else if (notification.isDouble()) {
        result.SetNotification(notification.toInt());
        result.SetEnums();
    } else {
        result.SetNotificationType(TNotificationType::Information);
    }
    return result;
}

} // namespace

TfrmCashBooks::TfrmCashBooks(QWidget* parent) : TDialogBase(parent)
{
    setWindowTitle(QStringLiteral("Kasboeken"));
    resize(1400, 600);   // every column whole on a large screen; narrower where the window is
    btnYes->setText(QStringLiteral("Sluiten"));
    btnNo->hide();

    // With no dmMain, the table and the delete request are both given a null client.
    TRESTClient* client = dmMain ? dmMain->RESTClientMain : nullptr;
    TableCashbooks = NewRestTable(this, client, QStringLiteral("TableCashbooks"), QStringLiteral("GetCashbooks"),
                                  TRESTRequestMethod::rmGET, QStringLiteral("cashBooks"));
    // LoadData fills these two headers by name, so the names here and there must stay the same.
    TableCashbooks->RestRequestParams().AddRawHeader(QStringLiteral("fromDateTime"), TRestRawFormat::rfIsoDateTime);
    TableCashbooks->RestRequestParams().AddRawHeader(QStringLiteral("toDateTime"), TRestRawFormat::rfIsoDateTime);
    // String fields get a size of 250 and other kinds 0. A call with only a name and a kind adds a
    // hidden column with width 0 and the default label.
    auto field = [this](const char* name, K kind, const char* label = nullptr, int width = 0, bool visible = false) -> TFieldDef& {
        TFieldDef& def = TableCashbooks->AddField(QString::fromUtf8(name), kind, kind == K::String ? 250 : 0);
        if (label)
            def.DisplayLabel = QString::fromUtf8(label);
        def.DisplayWidth = width;
        def.Visible = visible;
        return def;
    };
    field("id", K::Integer);
    field("tilloraName", K::String, "Kassa", 14, true);
    field("closedForEdit", K::Boolean, "Afgedragen", 5, true);
    field("datumVan", K::DateTime, "Van", 18, true).DisplayFormat = QStringLiteral("ddddd hh:mm");
    field("datumTot", K::DateTime, "Tot", 18, true).DisplayFormat = QStringLiteral("ddddd hh:mm");
    field("kasBegin", K::Currency, "Kas begin", 0, true);
    field("kasVerschilBegin", K::Currency, "Kas verschil begin", 16, true);
    field("kasEind", K::Currency, "Kas eind", 0, true);
    field("kasOmzet", K::Currency, "Kas omzet", 0, true);
    field("theoretischeOmzet", K::Currency, "Theo. omzet", 12, true);
    field("kasVerschilEind", K::Currency, "Kas verschil eind", 16, true);
    // These three money fields are loaded but not shown.
    for (const char* money : {"kasBedrag", "kasVerschilSaldo", "pin"})
        field(money, K::Currency);
    // This adds 2 × 14 = 28 hidden integer fields, for example "aantalBegin" + "050" gives
    // "aantalBegin050".
    for (const char* prefix : {"aantalBegin", "aantalEind"})
        for (const char* suffix : {"200", "100", "50", "20", "10", "5", "2", "1", "050", "020", "010", "005", "002", "001"})
            TableCashbooks->AddField(QString::fromLatin1(prefix) + QString::fromLatin1(suffix), K::Integer).Visible = false;
    field("notities", K::Memo);
    field("afdracht", K::Boolean);
    // The ":D" suffix sorts on datumVan in descending order, so the newest book comes first.
    TableCashbooks->SetIndexFieldNames(QStringLiteral("datumVan:D"));
    // A book with a value the list cannot read is still listed; that value shows as unreadable.
    TableCashbooks->RestResponseDataSetAdapter()->MarkUnreadableValues = true;
    // The turnover columns only for those allowed to see them.
    if (!IsInRole(TRolls::KasOpmaakShowOmzet)) {
        // The fields are found by name, so these two columns stay in the table and are only
        // hidden.
        TableCashbooks->FieldDef(TableCashbooks->FieldIndex(QStringLiteral("kasVerschilEind"))).Visible = false;
        TableCashbooks->FieldDef(TableCashbooks->FieldIndex(QStringLiteral("theoretischeOmzet"))).Visible = false;
    }

    // The "id" header is filled with the selected book's id in DeleteSelected, just before each
    // send.
    reqDeleteCashbook = new TZKRestRequest(this);
    reqDeleteCashbook->setObjectName(QStringLiteral("reqDeleteCashbook"));
    reqDeleteCashbook->SetClient(client);
    reqDeleteCashbook->Resource = QStringLiteral("DeleteCashbook");
    reqDeleteCashbook->Method = TRESTRequestMethod::rmPOST;
    reqDeleteCashbook->Params().AddHeader(QStringLiteral("id"));

    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QWidget(LayoutContent);
    bar->setObjectName(QStringLiteral("ToolbarCashBooks"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    btnAdd = ToolButton(bar, QStringLiteral("btnAdd"), QStringLiteral("Nieuw"), QStringLiteral("plus"));
    btnEdit = ToolButton(bar, QStringLiteral("btnEdit"), QStringLiteral("Wijzigen"), QStringLiteral("memo"));
    btnDelete = ToolButton(bar, QStringLiteral("btnDelete"), QStringLiteral("Verwijderen"), QStringLiteral("trash"));
    btnInPast = ToolButton(bar, QStringLiteral("btnInPast"), TLangHelper::DoGetText(TLangRes::Verleden), {});
    // This covers an empty translation, so the button never ends up with no text.
    if (btnInPast->text().isEmpty())
        btnInPast->setText(QStringLiteral("Verleden"));
    tbShowsRangeSelect = new QLineEdit(bar);
    tbShowsRangeSelect->setObjectName(QStringLiteral("tbShowsRangeSelect"));
    tbShowsRangeSelect->setReadOnly(true);
    tbShowsRangeSelect->setPlaceholderText(QStringLiteral("Van t/m"));
    tbShowsRangeSelect->setMinimumWidth(500);
    // The box is read-only. This filter lets a click in it open the pop-up, through eventFilter.
    tbShowsRangeSelect->installEventFilter(this);
    btnShowListRefresh = ToolButton(bar, QStringLiteral("btnShowListRefresh"), QStringLiteral("Vernieuwen"), QStringLiteral("refresh"));
    barLayout->addWidget(btnAdd);
    barLayout->addWidget(btnEdit);
    barLayout->addWidget(btnDelete);
    barLayout->addStretch(1);
    barLayout->addWidget(btnInPast);
    barLayout->addWidget(tbShowsRangeSelect);
    barLayout->addWidget(btnShowListRefresh);
    content->addWidget(bar);

    GridCashBooks = new TTQGrid(LayoutContent);
    GridCashBooks->setObjectName(QStringLiteral("GridCashBooks"));
    GridCashBooks->setAlternatingRowColors(true);
    GridCashBooks->setShowGrid(true);
    GridCashBooks->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridCashBooks->SetDefaultRowHeight(uCommon::Row_Height);
    content->addWidget(GridCashBooks, 1);

    // Visibility follows the role only. LoadData changes whether the button is enabled, never
    // whether it is shown.
    btnDelete->setVisible(IsInRole(TRolls::KasOpmaakVerwijderen));

    fControlHistoryDateRange = new TControlDateRange(this);
    fControlHistoryDateRange->UseDefaultLastMonth = false;
    fControlHistoryDateRange->hide();
    // As a Qt::Popup, the frame closes when the cashier clicks outside it.
    fDateRangePopup = new QFrame(this, Qt::Popup);
    fDateRangePopup->setObjectName(QStringLiteral("PopupDateRange"));

    connect(btnAdd, &QToolButton::clicked, this, [this] { OpenDetail(true); });
    connect(btnEdit, &QToolButton::clicked, this, [this] { OpenDetail(false); });
    connect(GridCashBooks, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Only a data row with a source row of 0 or more opens a book, and only while Edit is
        // enabled, which is the same guard the button has.
        if (GridCashBooks->Model()->SourceRow(index.row()) >= 0 && btnEdit->isEnabled())
            OpenDetail(false);
    });
    connect(btnDelete, &QToolButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnInPast, &QToolButton::clicked, this, [this] { DoShowDateRange(); });
    connect(btnShowListRefresh, &QToolButton::clicked, this, [this] { DoLoadData(); });
}

bool TfrmCashBooks::eventFilter(QObject* watched, QEvent* event)
{
    // The event goes on to the base class afterwards, so the line edit still handles the click.
    if (watched == tbShowsRangeSelect && event->type() == QEvent::MouseButtonRelease)
        DoShowDateRange();
    return TDialogBase::eventFilter(watched, event);
}

void TfrmCashBooks::FormShow()
{
    const QDateTime now = TClock::Now();
    // 168 hours is seven days. Opened on a Wednesday, the period starts on the previous
    // Wednesday's play day and ends after today's.
    SetProperDateRange(now.addSecs(-168 * 3600), now);
    FormatDateRange();
    TDialogBase::FormShow();
}

void TfrmCashBooks::SetProperDateRange(const QDateTime& from, const QDateTime& to)
{
    // From the play day of the first date to the end of the play day of the last: 03:00 the day
    // after, also when the clock changes in between.
    QDateTime unused;
    // Each call yields both ends of one date's play day. Only the start of the first date and the
    // end of the last are kept, and "unused" takes the other ends.
    Helpers::GetDateRange(from.date(), fDateFrom, unused);
    Helpers::GetDateRange(to.date(), unused, fDateTo);
}

void TfrmCashBooks::FormatDateRange()
{
    tbShowsRangeSelect->setText(TGridFormat::FormatDateTime(QStringLiteral("dddddd t"), fDateFrom) + QStringLiteral(" t/m ")
                                + TGridFormat::FormatDateTime(QStringLiteral("dddddd t"), fDateTo));
    // The longest day and month names need more than the box's usual width: it grows to its text.
    const int frame = tbShowsRangeSelect->textMargins().left() + tbShowsRangeSelect->textMargins().right() + 12;
    tbShowsRangeSelect->setMinimumWidth(qMax(500, tbShowsRangeSelect->fontMetrics().horizontalAdvance(tbShowsRangeSelect->text()) + frame));
}

void TfrmCashBooks::DoShowDateRange()
{
    // The pop-up opens on the current period's days, placed just below the box's lower-left
    // corner.
    fControlHistoryDateRange->SetRange(fDateFrom.date(), fDateTo.date());
    fDateRangePopup->move(tbShowsRangeSelect->mapToGlobal(QPoint(0, tbShowsRangeSelect->height())));
    // The empty second callback leaves the period and the list unchanged when the pop-up is
    // dismissed.
    ShowDateRange(fControlHistoryDateRange, fDateRangePopup,
                  [this](const QString&, QDate from, QDate to) { DateRangeChosen(from, to); }, [] {});
}

void TfrmCashBooks::DateRangeChosen(QDate from, QDate to)
{
    // Only the dates count, because SetProperDateRange reads just from.date() and to.date(). The
    // midnight times therefore do not change the result.
    SetProperDateRange(QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(0, 0)));
    FormatDateRange();
    DoLoadData();
}

void TfrmCashBooks::LoadData()
{
    auto& p = TableCashbooks->RestRequestParams();
    p.ParameterByName(QStringLiteral("fromDateTime")).Value = TdmCashBook::IsoZ(fDateFrom);
    p.ParameterByName(QStringLiteral("toDateTime")).Value = TdmCashBook::IsoZ(fDateTo);
    // The buttons are enabled before every request. The answer disables them again only after an
    // error or when no row came back.
    btnEdit->setEnabled(true);
    btnDelete->setEnabled(true);
    // The answer can arrive after the dialog is gone. In that case the QPointer is null and the
    // callback returns without touching anything.
    QPointer<TfrmCashBooks> self(this);
    TableCashbooks->RestRequestExecuteAsync([self](const TServerResult& result) {
        if (!self)
            return;
        MemTable* t = self->TableCashbooks;
        // One row with id 0 stands for an empty period (an id that could not be read is no 0).
        if (t->RecordCount() == 1 && IsNothingFoundRow(t, 0, QStringLiteral("id")))
            t->EmptyDataSet();
        if (result.HasError() || !HasRow(t)) {
            self->btnEdit->setEnabled(HasRow(t));
            self->btnDelete->setEnabled(HasRow(t));
        }
        // The grid is rebound on every answer, including an error, so it never keeps rows from the
        // previous period.
        self->BindList();
        self->TDialogBase::LoadData();
    });
}

void TfrmCashBooks::BindList()
{
    // The table is opened first so that BindGrid always receives an active data set, even after
    // EmptyDataSet.
    if (!TableCashbooks->Active())
        TableCashbooks->Open();
    // Widths come from the fields' display widths, in characters of the grid's font.
    GridCashBooks->BindGrid(TableCashbooks, {}, {}, {}, true, 40, true, [this](int row) {
        // "Afgedragen" as a centred check mark rather than a word.
        const int column = GridCashBooks->Model()->ColumnOfField(TableCashbooks->FieldIndex(QStringLiteral("closedForEdit")));
        // Grid row 0 is the header, so grid row 1 is model row 0. SourceRow then maps that row
        // through the descending sort to its table record.
        const int source = GridCashBooks->Model()->SourceRow(row - 1);
        if (column < 0 || source < 0)
            return;
        const bool closed = TableCashbooks->Record(source).AsBoolean(QStringLiteral("closedForEdit"));
        // The cell is cleared for every row, so an open book shows an empty cell and only a closed
        // one gets the icon.
        GridCashBooks->SetCells(column, row, QString());
        if (closed)
            GridCashBooks->SetCellIcon(column, row, TStyles::Icon(QStringLiteral("check")), Qt::AlignCenter);
    });
}

bool TfrmCashBooks::BookIdReadable(int row)
{
    // An empty string means the id was read normally.
    if (TableCashbooks->UnreadableValueAt(row, TableCashbooks->FieldIndex(QStringLiteral("id"))).isEmpty())
        return true;
    ShowTextMessage(QStringLiteral("Het nummer van dit kasboek kon niet worden gelezen: het kan hier niet worden geopend of "
                                   "verwijderd. Open het in Zelkora."),
                    QStringLiteral("Kasboek onleesbaar"), false, false, true, nullptr, nullptr, QString());
    return false;
}

void TfrmCashBooks::OpenDetail(bool isNew)
{
    // -1 is passed to CustomShow for a new book. Otherwise the selected book's id is passed.
    int id = -1;
    if (!isNew) {
        // FocusedRow counts the header as row 0, so a positive row is mapped through the model.
        // When no grid row is focused, the table's own current record is used.
        const int row = GridCashBooks->FocusedRow() > 0 ? GridCashBooks->Model()->SourceRow(GridCashBooks->FocusedRow() - 1)
                                                        : TableCashbooks->RecNo();
        if (!HasRow(TableCashbooks) || row < 0 || !BookIdReadable(row))
            return;
        id = TableCashbooks->Record(row).AsInteger(QStringLiteral("id"));
    }
    TfrmCashBook* editor = TFormBase::ChildForm<TfrmCashBook>(this);
    fCashBook = editor;
    QPointer<TfrmCashBooks> self(this);
    // The callback is guarded by QPointer, so an editor closing after this dialog is gone does
    // nothing.
    editor->OnBeforeClose = [self] {
        if (self)
            self->DoLoadData();
    };
    editor->CustomShow(id);
}

void TfrmCashBooks::btnDeleteClick()
{
    // The same guard runs again in DeleteSelected, which finds the row afresh when the cashier
    // confirms. The book deleted is therefore the one focused at that moment.
    if (!HasRow(TableCashbooks) || !btnDelete->isEnabled())
        return;
    QPointer<TfrmCashBooks> self(this);
    ShowTextMessage(QStringLiteral("Dit kasboek zal worden verwijderd. Dit is een onherstelbare actie."),
                    TLangHelper::DoGetText(TLangRes::AreYouSure), true, false, true,
                    [self] {
                        if (self)
                            self->DeleteSelected();
                    },
                    [] {}, QString());
}

void TfrmCashBooks::DeleteSelected()
{
    const int row = GridCashBooks->FocusedRow() > 0 ? GridCashBooks->Model()->SourceRow(GridCashBooks->FocusedRow() - 1)
                                                    : TableCashbooks->RecNo();
    if (!HasRow(TableCashbooks) || row < 0 || !BookIdReadable(row))
        return;
    // The id is sent as a decimal string in the request's "id" header.
    reqDeleteCashbook->Params().ParameterByName(QStringLiteral("id")).Value =
        QString::number(TableCashbooks->Record(row).AsInteger(QStringLiteral("id")));
    QPointer<TfrmCashBooks> self(this);
    reqDeleteCashbook->ExecuteAsync([self](const TRESTResponse& response, const QString& error) {
        if (!self)
            return;
        const TServerResult result = PlainResult(response, error);
        // A refused delete is told, not swallowed; the list shows what the back end now holds.
        if (result.HasError())
            self->ShowTextMessage(result.Message, QString(), false, true, true, nullptr, nullptr, QString());
        // The list is reloaded after both success and failure.
        self->DoLoadData();
    });
}
