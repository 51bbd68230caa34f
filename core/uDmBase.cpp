#include "core/uDmBase.h"

#include "core/MemTable.h"

namespace Helpers {

void SetTableComponentsNonActive(QObject* owner)
{
    if (!owner)
        return;
    const auto tables = owner->findChildren<MemTable*>(Qt::FindDirectChildrenOnly);
    for (MemTable* table : tables) {
        if (table->Active())
            table->Close();
    }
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
