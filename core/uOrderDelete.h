#pragma once
// When deleting lines of the open order throws the whole order away: TdmMain::OrderDeleteItems then
// sends DiscardOrder (for an order whose commit is in doubt only once the back end has it still open),
// and the order's payments go with it. Callers that must ask before that (a card
// charged for the order) read it here, from the same rule the deletion follows.
#include <QStringList>

class TdmMain;

// Deleting these line ids leaves no line of the order and the order holds no table.
bool DeletingDiscardsWholeOrder(const TdmMain& dm, const QStringList& ids);
// The same for TdmMain::OrderDeleteItems(OrderItemId): one line above 0, else the checked lines.
bool OrderDeleteDiscardsOrder(TdmMain& dm, int OrderItemId);
