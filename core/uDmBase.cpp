/*
 * Implements the data-module base: WriteLog forwards to the shared log, and Loaded closes each
 * directly owned memory table and deactivates each response adapter before the module's own
 * start-up runs.
 */
#include "core/uDmBase.h"

#include "core/MemTable.h"
#include "core/ZelkoraRest.h"

namespace Helpers {

void SetTableComponentsNonActive(QObject* owner)
{
    if (!owner)
        return;
    // Only direct children are searched, so a table owned by a nested object keeps its state.
    const auto tables = owner->findChildren<MemTable*>(Qt::FindDirectChildrenOnly);
    for (MemTable* table : tables) {
        if (table->Active())
            table->Close();
    }
    const auto adapters = owner->findChildren<TZKRESTResponseDataSetAdapter*>(Qt::FindDirectChildrenOnly);
    for (TZKRESTResponseDataSetAdapter* adapter : adapters)
        adapter->Active = false;
}

} // namespace Helpers

TdmBase::TdmBase(QObject* owner) : QObject(owner) {}

TdmBase::~TdmBase() = default;

void TdmBase::WriteLog(const QString& text, TLogType logType) const
{
    WriteToLog().Log(text, logType);
}

void TdmBase::Loaded()
{
    Helpers::SetTableComponentsNonActive(this);
    DataModuleCreate();
}
