// The main window and the card charges kept unsettled from an earlier moment (this session or one
// before): after the login the cashier reads that they exist, and an order that has one is not
// committed until each is settled in the payment selection. A file of them that could not be read is
// said too, with where it was set aside.
#include "shell/uFormMain.h"

#include "core/DoubtBook.h"
#include "core/uDmMain.h"
#include "ui/uFormSimpleTextDialog.h"
#include "orders/uCardPaymentsAtStake.h"
#include "visitors/uDmCards.h"
#include "visitors/uFormScanBarcode.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

QString KeptList(const std::vector<TUnsettledCardCharge>& kept)
{
    QString list;
    for (const TUnsettledCardCharge& c : kept)
        list += QStringLiteral("\n• ") + TdmCards::UnsettledChargeText(c);
    return list;
}

} // namespace

void TfrmMain::ShowDoubtBookNotices(std::function<void()> Then)
{
    const QStringList notices = dmMain ? dmMain->Doubts().Notices() : QStringList();
    if (notices.isEmpty()) {
        if (Then)
            Then();
        return;
    }
    auto* dialog = TFormBase::ChildForm<TSimpleTextDialog>(this);
    dialog->SetMemoText(notices.join(QStringLiteral("\n\n")));
    dialog->setWindowTitle(QStringLiteral("Onzekere verzoeken"));
    dialog->SetErrorFrame(true);
    dialog->SVG2LinkedImage1->setVisible(true);
    // However it is closed, what waited for it comes next.
    dialog->OnBeforeClose = std::move(Then);
    dialog->show();
}

void TfrmMain::ShowKeptCardCharges()
{
    if (!dmCards)
        return;
    // Records of an earlier version that no member took yet are this session's member's from now on.
    dmCards->TakeChargesWithoutMember();
    const std::vector<TUnsettledCardCharge> kept = dmCards->UnsettledCharges();
    std::vector<TUnsettledCardCharge> charged = dmCards->ChargedOfOrder(0);
    // Those whose order's state could not be read are named apart: opening the order does not tell.
    const std::vector<TUnsettledCardCharge> unreadableOrder = dmCards->ChargedOfUnreadableOrders();
    std::erase_if(charged, [](const TUnsettledCardCharge& c) { return c.OrderStateUnreadable; });
    const std::vector<TUnsettledCardCharge> committedWithout = dmCards->CommittedWithoutPayment();
    QString text;
    // A paragraph for each kind there is: how many (%1) and the list of them (%2).
    const auto addParagraph = [&text](const QString& paragraph, const std::vector<TUnsettledCardCharge>& charges) {
        if (charges.empty())
            return;
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += paragraph.arg(charges.size()).arg(KeptList(charges));
    };
    addParagraph(QStringLiteral("%1 kaartafwaardering(en) zijn niet bevestigd: de kaart kan zijn afgewaardeerd zonder dat de "
                                "bestelling is afgerond.\n%2\n\nOpen de bestelling en kies een betaalwijze: daar staat elke "
                                "afwaardering. Scan de kaart om haar saldo op te vragen, of kies \"Gecontroleerd\" nadat u in "
                                "Zelkora hebt gecontroleerd dat er niets is afgewaardeerd of dat het bedrag is teruggeboekt. "
                                "De bestelling wordt pas afgerond als elke afwaardering is afgehandeld."),
                 kept);
    // Charged for an order whose commit was not confirmed: the payment comes back with its order.
    addParagraph(QStringLiteral("%1 kaartafwaardering(en) zijn gelukt voor een bestelling waarvan de afronding niet is "
                                "bevestigd:%2\n\n"
                                "Open de bestelling. Is ze nog niet afgerond, dan staat de betaling er weer, voor het bedrag "
                                "dat is afgewaardeerd: scan de kaart opnieuw, dan gaat de betaling bij het afronden mee "
                                "zonder de kaart opnieuw af te waarderen. Is ze al afgerond, dan wordt de afwaardering met "
                                "haar betalingen vergeleken."),
                 charged);
    addParagraph(QStringLiteral("%1 kaartafwaardering(en) zijn gelukt voor een bestelling waarvan de server de stand geeft in "
                                "een vorm die deze kassa niet kan lezen:%2\n\n"
                                "Of de bestelling met deze betaling is afgerond, is niet bekend. Controleer het in Zelkora "
                                "(of verreken het bedrag daar) en sluit de afwaardering daarna af in het menu, \"Onzekere "
                                "verzoeken\"."),
                 unreadableOrder);
    // Charged for an order the back end committed without that payment: the money is settled in Zelkora.
    addParagraph(QStringLiteral("%1 kaartafwaardering(en) zijn gelukt voor een bestelling die is afgerond zonder deze "
                                "kaartbetaling:%2\n\n"
                                "Het bedrag is van de kaart afgewaardeerd, maar staat niet bij de betalingen van de "
                                "bestelling. Verreken het in Zelkora (terugboeken op de kaart, of alsnog bij de bestelling) "
                                "en sluit de afwaardering daarna af: kies \"Meer\" (ook zonder open bestelling) en daar "
                                "\"Afsluiten\"."),
                 committedWithout);
    const QString unreadable = dmCards->UnreadableUnsettledText();
    // The title names what the notice lists: charges not confirmed (or a file of them not read), or
    // charges that went through for orders still open or committed without them, or both.
    const QString title = !unreadable.isEmpty()                     ? QStringLiteral("Niet-bevestigde kaartafwaarderingen")
                          : !charged.empty()                        ? QStringLiteral("Kaartafwaarderingen van open bestellingen")
                          : kept.empty() && committedWithout.empty() && !unreadableOrder.empty()
                              ? QStringLiteral("Kaartafwaarderingen, stand onbekend")
                          : kept.empty() && !committedWithout.empty() ? QStringLiteral("Kaartafwaarderingen van afgeronde bestellingen")
                                                                      : QStringLiteral("Niet-bevestigde kaartafwaarderingen");
    if (!unreadable.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += unreadable;
        // "Gecontroleerd" lifts the safeguard: a reflex Enter must not, so the other key has the focus.
        ShowQuestion(
            text, title,
            [] {
                if (dmCards)
                    dmCards->UnreadableUnsettledChecked();
            },
            nullptr, QStringLiteral("Gecontroleerd"), QStringLiteral("Later"));
        return;
    }
    if (!text.isEmpty())
        ShowTextMessage(text, title, false, false, true, nullptr, nullptr, QString());
}

bool TfrmMain::KeptCardChargesHoldCommit(bool paymentsOnly)
{
    if (!dmCards || !dmMain || dmMain->TableOrderId() <= 0)
        return false;
    // A card payment of nothing is not committed either: it would go as a card payment no card paid.
    if (const QString withoutAmount = CardPaymentsWithoutAmountText(); !withoutAmount.isEmpty()) {
        ShowTextMessage(withoutAmount, QStringLiteral("Afrekenen wacht"), false, false, true, nullptr, nullptr, QString());
        return true;
    }
    // Before the card checks: the payments whose row no longer carries their card (the charge settles
    // the others first). After them: whatever is left.
    std::vector<TUnsettledCardCharge> kept = paymentsOnly ? dmCards->UnsettledChargesToSettle(dmMain->TableOrderId())
                                                          : dmCards->UnsettledChargesOfOrder(dmMain->TableOrderId());
    if (paymentsOnly)
        std::erase_if(kept, [](const TUnsettledCardCharge& c) { return !c.IsPayment(); });
    if (kept.empty())
        return false;
    ShowTextMessage(QStringLiteral("Bestelling %1 wordt nog niet afgerond: deze kaartafwaardering(en) zijn niet bevestigd.\n%2"
                                   "\n\nKies een betaalwijze en handel elke afwaardering daar af: scan de kaart, of kies "
                                   "\"Gecontroleerd\" nadat u in Zelkora hebt gecontroleerd dat er niets is afgewaardeerd "
                                   "of dat het bedrag is teruggeboekt.")
                        .arg(dmMain->TableOrderId())
                        .arg(KeptList(kept)),
                    QStringLiteral("Afrekenen wacht"), false, false, true, nullptr, nullptr, QString());
    return true;
}

bool TfrmMain::ScanRestoredCardPayments(std::function<void()> then)
{
    if (!dmCards || !dmMain)
        return false;
    const QList<QPair<int, QString>> waiting = dmCards->PaymentsAwaitingScan();
    if (waiting.isEmpty())
        return false;
    auto* dialog = TFormBase::ChildForm<TformGetBarcode>(this);
    dialog->GiftCardKind = TGiftCardKind::ZelkopayAsWallet;
    dialog->SetTitle(waiting.size() == 1 ? QStringLiteral("kaart %1").arg(waiting.first().second)
                                         : QStringLiteral("%1 kaarten opnieuw scannen").arg(waiting.size()));
    QPointer<TformGetBarcode> scan(dialog);
    QPointer<TfrmMain> self(this);
    const QString why = dmCards->PaymentsAwaitingScanText();
    // Any of the cards that wait, in any order: the card tells which payment is its own.
    dialog->OnGetBarcode = [self, scan, then](const QString& typed) {
        if (!self || !scan || !dmCards)
            return;
        QString refused;
        if (dmCards->TakeScannedCard(typed, refused) == 0) {
            scan->lblMessage->setText(refused);
            scan->lblMessage->show();
            scan->EditBarcode->selectAll();
            return;
        }
        scan->close();
        self->BindPaymentType();
        // The next one, if any; then what waited for them.
        if (!self->ScanRestoredCardPayments(then) && then)
            then();
    };
    dialog->show();
    // What the scan is for stands above the code; a refusal takes its place.
    dialog->lblMessage->setText(why);
    dialog->lblMessage->show();
    return true;
}
