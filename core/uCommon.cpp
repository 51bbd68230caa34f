/*
 * Picks a seat-map rank colour, wrapping past the table's end, and sends the order-load message.
 */
#include "core/uCommon.h"

#include "core/MessageBus.h"
#include "core/Messages.h"

namespace uCommon {

QRgb RankColor(int index)
{
    if (index < 0)
        index = 0;
    return RankColorsArray[std::size_t(index) % RankColorsArray.size()];
}

void LoadOrder(int OrderId)
{
    TMsg::Send(TOrderIdMessage{OrderId});
}

} // namespace uCommon
