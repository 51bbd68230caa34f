// TdmMain: what became of a request whose answer was lost. A commit or a book back may have been
// carried out by the back end although its answer never arrived; before it is sent again, the order
// is loaded to see.
#include "core/uDmMain.h"

void TdmMain::CheckOrderAfterLostAnswer(int OrderId,
                                        std::function<void(bool answered, const TServerResult& result)> Done)
{
    // Only the request's own row and answer are read: the cart and its lines stay as they are.
    ReqOrderDetails->RestRequestParams().ParameterByName(QStringLiteral("orderId")).Value = QString::number(OrderId);
    ReqOrderDetails->RestRequestExecuteAsync([this, OrderId, Done](const TServerResult& result) {
        const bool answered = !result.HasError() && HasRow(ReqOrderDetails)
                              && ReqOrderDetails->Current().AsInteger(QStringLiteral("orderId")) == OrderId;
        if (Done)
            Done(answered, result);
    });
}

TServerResult TdmMain::OutcomeStillUnknown(const QString& question, const TServerResult& checked)
{
    TServerResult unknown;
    unknown.SetNotificationType(TNotificationType::Error);
    unknown.Message = QStringLiteral("Het is nog niet bekend of ") + question + QStringLiteral(": ")
                      + (checked.Message.isEmpty() ? QStringLiteral("de server gaf geen antwoord.") : checked.Message)
                      + QStringLiteral(" Probeer het opnieuw.");
    return unknown;
}
