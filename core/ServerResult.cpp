/*
 * Decides which notification types mean failure and keeps a result's notification number and type
 * in step.
 */
#include "core/ServerResult.h"

bool IsErrorNotificationType(TNotificationType type)
{
    switch (type) {
    case TNotificationType::Critical:
    case TNotificationType::Severe:
    case TNotificationType::Error:
    case TNotificationType::ErrorPopup:
        return true;
    default:
        return false;
    }
}

void TServerResult::SetNotificationType(TNotificationType type)
{
    fNotificationType = type;
    fNotification = static_cast<int>(type);
}

void TServerResult::SetEnums()
{
    // Only the low byte counts: 258 (0x102) gives Error.
    fNotificationType = static_cast<TNotificationType>(fNotification & 0xFF);
}
