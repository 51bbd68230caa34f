// TdmMain: the status of the show being sold (capacities, ranks, sections, categories, ticket types,
// scan counts), the capacities overview, the ticket-type filter and the cached ticket types of any show.
#include "core/uDmMain.h"

#include "core/uMemberSwitches.h"
#include "core/uTranslatorHelp.h"

#include <exception>

namespace {

// Reads one integer from the current row, or 0 when the table is missing a row. Callers treat 0 as
// "nothing chosen": TicketTypeSetFilter drops the rank part for it, and the capacities caption
// shows zeros before any scan counts arrive.
int CurrentInt(const MemTable* table, const char* field)
{
    return HasRow(table) ? table->Current().AsInteger(QString::fromLatin1(field)) : 0;
}

} // namespace

// ------------------------------------------------------------------------------ show status

void TdmMain::ShowLoadStatus(int id, bool IsTicket, std::function<void(const TServerResult&)> Finished)
{
    // These are stored before the request goes out. ShowStatusLoadingIsBusy stays true until the
    // callback clears it, whatever the result.
    CurrentStatusLoadIsTicket = IsTicket;
    uCommon::CurrentShowId = id;
    ShowStatusLoadingIsBusy = true;

    // The three names are the headers registered on RestShowStatus in CreateClientAndRequests.
    // ForcedKenmerkIds goes out as a raw id list.
    auto& params = RestShowStatus->RestRequestParams();
    params.ParameterByName(QStringLiteral("ShowId")).Value = QString::number(id);
    params.ParameterByName(QStringLiteral("VisitorId")).Value = QString::number(GetCurrentVisitorId());
    params.ParameterByName(QStringLiteral("ForcedKenmerkIds")).Value = GetActionCodeKenmerkIds();

    // The five tables are refilled by the adapters in the callback, so their bound controls are
    // held back until then. Four are re-enabled together after positioning; TableTicketTypes is
    // re-enabled only after its filter is set.
    for (MemTable* t : {TableTicketTypes, TableTicketCategories, TableScanStatus, TableRanks, TableSections})
        t->DisableControls();
    // The content type is set on the client that RestShowStatus sends through, not on the request
    // itself.
    RESTClientMain->ContentType = QStringLiteral("application/json");

    RestShowStatus->RestRequestExecuteAsync(
        [this, Finished = std::move(Finished)](const TServerResult& result) {
            // Cleared first, so the flag also drops when the request failed or a later step
            // throws.
            ShowStatusLoadingIsBusy = false;
            // An exception from the adapters or the view is held here. The controls are then
            // re-enabled and Finished is called before it is rethrown, so no table is left
            // disabled.
            std::exception_ptr failure;
            if (!result.HasError()) {
                try {
                    // Each adapter copies its part of the answer into one table. A failing adapter
                    // is only logged, and the rest still run. The capacities and scan status must
                    // be filled before CreateTableCapacitiesView reads them.
                    for (TZKRESTResponseDataSetAdapter* adapter :
                         {DSAdapterCapacitiesAvailable, DsAdapterTicketTypes, DsAdapterTicketCategories,
                          DSAdapterScanStatus, DSAdapterRanks, DsAdapterSections}) {
                        QString error;
                        if (!adapter->UpdateDataSet(&error))
                            WriteLog(QStringLiteral("ShowStatus %1: %2").arg(adapter->objectName(), error),
                                     TLogType::Error);
                    }
                    CreateTableCapacitiesView();
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            // This runs even after an error, so the category row follows
            // uCommon::CurrentCategoryId against whatever the table holds.
            SetCurrentCategoryIdInTable();
            for (MemTable* t : {TableTicketCategories, TableScanStatus, TableSections, TableRanks})
                t->EnableControls();
            // On an error the ticket types keep their earlier filter.
            if (!result.HasError())
                TicketTypeSetFilter();
            TableTicketTypes->EnableControls();
            // The caller learns the result before any held exception leaves this callback.
            if (Finished)
                Finished(result);
            if (failure)
                std::rethrow_exception(failure);
        },
        true);
}

void TdmMain::SetCurrentCategoryIdInTable()
{
    // A CurrentCategoryId of 0 means no category, and the current row is left where it is.
    if (uCommon::CurrentCategoryId != 0 && HasRow(TableTicketCategories))
        TableTicketCategories->Locate(QStringLiteral("Id"), uCommon::CurrentCategoryId);
}

void TdmMain::TicketTypeSetFilter()
{
    // An inactive table gets no filter at all.
    if (!TableTicketTypes->Active())
        return;
    // The rank comes from the current row of TableRanks. It is 0 when the table has no row, and
    // then it adds no condition.
    const int rankId = CurrentInt(TableRanks, "Id");
    const int capacityGroupId = HotCapacityGroupId;

    // The text and the predicate express the same rule. Example: group 3 and rank 5 give
    // "((CapacityGroupId=3) and (RankId=5)) OR (prio > 1)". Rank 5 alone gives "((RankId=5)) OR
    // (prio > 1)". When both are 0 the text and the predicate stay empty.
    const QString capacityPart =
        capacityGroupId > 0 ? QStringLiteral("(CapacityGroupId=%1)").arg(capacityGroupId) : QString();
    const QString rankPart = rankId > 0 ? QStringLiteral("(RankId=%1)").arg(rankId) : QString();
    const QString joiner = !capacityPart.isEmpty() && !rankPart.isEmpty() ? QStringLiteral(" and ") : QString();
    QString text = capacityPart + joiner + rankPart;

    std::function<bool(const TRecordView&)> predicate;
    if (!text.isEmpty()) {
        text = QStringLiteral("(") + text + QStringLiteral(")") + QStringLiteral(" OR (prio > 1)");
        // A row with Prio above 1 passes whatever rank or group is chosen; IsProduct counts Prio 2
        // as a product. Any other row must match each non-zero part.
        predicate = [capacityGroupId, rankId](const TRecordView& row) {
            if (row.AsInteger(QStringLiteral("Prio")) > 1)
                return true;
            return (capacityGroupId <= 0 || row.AsInteger(QStringLiteral("CapacityGroupId")) == capacityGroupId)
                   && (rankId <= 0 || row.AsInteger(QStringLiteral("RankId")) == rankId);
        };
    }
    // Filtering is switched off while the condition changes, then back on so the new condition is
    // applied to the rows.
    TableTicketTypes->SetFiltered(false);
    TableTicketTypes->SetFilter(text, std::move(predicate));
    TableTicketTypes->SetFiltered(true);
}

// ------------------------------------------------------------------- ticket types of any show

void TdmMain::GetTicketTypesOnly(int ShowId, int TicketTypeId, int RankId, std::function<void()> Finished)
{
    // The visitor is read once, so the cache key and the request carry the same value.
    const int visitorId = GetCurrentVisitorId();
    // Used on both paths. The filter is switched off while the rank condition changes, the row is
    // located, and then the filter is switched on again.
    const auto filterAndPosition = [this, TicketTypeId, RankId] {
        TableTicketTypesOnly->SetFiltered(false);
        TableTicketTypesOnly->SetFilter(QStringLiteral("rankId = ") + QString::number(RankId),
                                        [RankId](const TRecordView& row) {
                                            return row.AsInteger(QStringLiteral("RankId")) == RankId;
                                        });
        TableTicketTypesOnly->Locate(QStringLiteral("TicketTypeId"), TicketTypeId);
        TableTicketTypesOnly->SetFiltered(true);
    };

    // A cache hit needs show, rank and visitor to match the last successful load, with the table
    // still open. TicketTypeId is not part of the key because it only picks the row. On a hit
    // Finished runs at once, before this method returns.
    if (ShowId == fLastShowIdOfTableTicketTypesOnly && RankId == fLastRankIdOfTableTicketTypesOnly
        && visitorId == fLastVisitorIdOfTableTicketTypesOnly && TableTicketTypesOnly->Active()) {
        TableTicketTypesOnly->DisableControls();
        filterAndPosition();
        TableTicketTypesOnly->EnableControls();
        if (Finished)
            Finished();
        return;
    }

    auto& params = TableTicketTypesOnly->RestRequestParams();
    params.ParameterByName(QStringLiteral("ShowId")).Value = QString::number(ShowId);
    params.ParameterByName(QStringLiteral("VisitorId")).Value = QString::number(visitorId);
    params.ParameterByName(QStringLiteral("ForcedKenmerkIds")).Value = GetActionCodeKenmerkIds();
    // Controls stay disabled until the callback, which re-enables them on success and on error
    // alike.
    TableTicketTypesOnly->DisableControls();
    TableTicketTypesOnly->RestRequestExecuteAsync(
        [this, ShowId, RankId, visitorId, filterAndPosition, Finished = std::move(Finished)](
            const TServerResult& result) {
            // The key names the list the table holds: an error leaves the earlier list and its key, so
            // asking this question again sends the request again.
            if (!result.HasError() && TableTicketTypesOnly->Active()) {
                fLastShowIdOfTableTicketTypesOnly = ShowId;
                fLastRankIdOfTableTicketTypesOnly = RankId;
                fLastVisitorIdOfTableTicketTypesOnly = visitorId;
                filterAndPosition();
            }
            // Reached whatever the result, so Finished also runs after a failed request.
            TableTicketTypesOnly->EnableControls();
            if (Finished)
                Finished();
        },
        false);
}

// --------------------------------------------------------------------------- capacities view

void TdmMain::CreateTableCapacitiesView()
{
    // The group list is rebuilt from nothing on every call.
    if (TableCapacityGroups->Active())
        TableCapacityGroups->Close();
    // With no capacity rows the view closes and TableCapacityGroups stays closed.
    if (!HasRow(TableCapacitiesAvailable)) {
        TableCapacitiesView->Close();
        return;
    }

    // Row Id 0 is the "All" entry and always comes first.
    TableCapacityGroups->Open();
    TableCapacityGroups->AppendRecord(
        {{QStringLiteral("Id"), 0}, {QStringLiteral("Name"), TLangHelper::DoGetText(TLangRes::All)}});

    struct TGroup
    {
        int Id;
        QString Name;
    };
    // Distinct group ids are kept in the order first met, each with the name from its first row.
    // Their index i numbers the SQL parameters and the view columns.
    QList<TGroup> groups;
    TableCapacityGroups->DisableControls();
    // The lambda reads the current row of TableCapacitiesAvailable. A group id already listed
    // returns early, so each group is appended once to both lists.
    uDataHelper::OperateDataSetRow(*TableCapacitiesAvailable, [&] {
        const TRecordView row = TableCapacitiesAvailable->Current();
        const int id = row.AsInteger(QStringLiteral("capacityGroupId"));
        for (const TGroup& g : groups)
            if (g.Id == id)
                return;
        const QString name = row.AsString(QStringLiteral("capacityGroupname"));
        groups.append({id, name});
        TableCapacityGroups->AppendRecord({{QStringLiteral("Id"), id}, {QStringLiteral("Name"), name}});
    });
    TableCapacityGroups->EnableControls();

    // Group names come from the back end: they are captions only. The SQL names its columns after
    // their position and receives the group ids as parameters.
    const auto triple = [](const QString& capacity, const QString& sold) {
        // This builds capacity / free / sold as text. Example: capacity 100 and sold 30 give "100
        // / 70 / 30".
        return QStringLiteral("cast(%1 as text) || ' / ' || cast(%1 - %2 as text) || ' / ' || cast(%2 as text)")
            .arg(capacity, sold);
    };
    QVariantMap params;
    QString sql = QStringLiteral("select rankname as RankName");
    // Example: group ids 7 and 9 become G0=7 and G1=9, read by columns CapacityGroup0 and
    // CapacityGroup1.
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString param = QStringLiteral("G%1").arg(i);
        params.insert(param, groups[i].Id);
        const QString capacity =
            QStringLiteral("ifnull(sum(case when capacityGroupId = :%1 then capacity end), 0)").arg(param);
        const QString sold = QStringLiteral("ifnull(sum(case when capacityGroupId = :%1 then sold end), 0)").arg(param);
        // A rank with no row for a group gets null, so its cell stays empty rather than showing "0
        // / 0 / 0".
        sql += QStringLiteral(", case when count(case when capacityGroupId = :%1 then 1 end) = 0 then null else %2"
                              " end as CapacityGroup%3")
                   .arg(param, triple(capacity, sold))
                   .arg(i);
    }
    // The reserved sum appears only when the member has reservations; the locked sum always does.
    // Example: 100 capacity, 30 sold, 5 reserved and 2 locked give "100 / 70 / 30 (5) (2)", or
    // "100 / 70 / 30 (2)" without reservations.
    const bool hasReservations = MemberFlag(TableMember, QStringLiteral("HasReservations"));
    params.insert(QStringLiteral("HASRESERVATIONS"), hasReservations ? 1 : 0);
    sql += QStringLiteral(", %1"
                          " || case when :HASRESERVATIONS <> 0 then ' (' || ifnull(sum(reserved), 0) || ')' else '' end"
                          " || ' (' || ifnull(sum(locked), 0) || ')' as Totaal"
                          " from TableCapacitiesAvailable group by rankname, rankSortorder order by rankSortorder")
               .arg(triple(QStringLiteral("ifnull(sum(capacity), 0)"), QStringLiteral("ifnull(sum(sold), 0)")));

    // The fields are redefined on each call because the number of group columns changes per show.
    // Their names match the SQL aliases.
    TableCapacitiesView->Close();
    TableCapacitiesView->ClearFields();
    TFieldDef& rank = TableCapacitiesView->AddField(QStringLiteral("RankName"), TFieldKind::String, 250);
    rank.DisplayLabel = TLangHelper::DoGetText(TLangRes::Rank);
    // The rank column is hidden for members without HasRanks.
    rank.Visible = MemberFlag(TableMember, QStringLiteral("HasRanks"));
    for (qsizetype i = 0; i < groups.size(); ++i)
        TableCapacitiesView->AddField(QStringLiteral("CapacityGroup%1").arg(i), TFieldKind::String, 250).DisplayLabel =
            groups[i].Name;
    TFieldDef& total = TableCapacitiesView->AddField(QStringLiteral("Totaal"), TFieldKind::String, 250);
    total.DisplayLabel = QStringLiteral("Totaal");
    // Exits, scans of foreign tickets, all scans; zeros while no counts are known.
    total.DisplayLabel += QString::asprintf(" [-%d | %d | %d]", CurrentInt(TableScanStatus, "scanCountPeopleExit"),
                                            CurrentInt(TableScanStatus, "scanCountForeignTickets"),
                                            CurrentInt(TableScanStatus, "scanCount"));

    QString error;
    // A failed query is logged only. The view then holds the new fields and none of the query's
    // rows.
    if (!FDConnSqLite->Query(sql, params, *TableCapacitiesView, &error))
        WriteLog(QStringLiteral("TableCapacitiesView: ") + error, TLogType::Error);
}

QString TdmMain::GetRankName(int id)
{
    // Without an open rank table there is no name, and the result is empty.
    if (!TableRanks->Active())
        return {};
    // The lookup moves the current rank row, which TicketTypeSetFilter reads. The bookmark
    // restores the row afterwards, also when Locate throws.
    const MemTable::TBookmark here = TableRanks->GetBookmark();
    TableRanks->DisableControls();
    QString name;
    try {
        if (TableRanks->Locate(QStringLiteral("Id"), id))
            name = TableRanks->Current().AsString(QStringLiteral("Name"));
    } catch (...) {
        if (here)
            TableRanks->GotoBookmark(here);
        TableRanks->EnableControls();
        throw;
    }
    // An empty bookmark means there was no row to return to. An unknown id gives an empty name.
    if (here)
        TableRanks->GotoBookmark(here);
    TableRanks->EnableControls();
    return name;
}
