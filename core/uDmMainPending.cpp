// Stand-ins for two operations of the show-status and visitor modules that the order operations call.
// Remove this file when those modules bring the real ones.
#include "core/uDmMain.h"

void TdmMain::CreateTableCapacitiesView() {}

QString TdmMain::GetActionCodes()
{
    return QString();
}
