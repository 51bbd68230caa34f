#pragma once
// TdmBase: the base of the program's data modules. It gives them the log entry and the rule that a
// module starts with every table it owns closed.
#include "core/Logging.h"

#include <QObject>
#include <QString>

namespace Helpers {
// Closes every open memory table and switches off every response adapter that `owner` owns (its
// direct QObject children), so nothing stays open from construction; code opens what it needs.
void SetTableComponentsNonActive(QObject* owner);
} // namespace Helpers

class TdmBase : public QObject
{
    Q_OBJECT
public:
    explicit TdmBase(QObject* owner = nullptr);
    ~TdmBase() override;

    // One log line with this level and an empty tag.
    void WriteLog(const QString& text, TLogType logType) const;

protected:
    // A derived module calls this once it has built its tables: every table it owns is closed,
    // then DataModuleCreate runs.
    virtual void Loaded();
    // The module's own start-up work; nothing in the base.
    virtual void DataModuleCreate() {}
};
