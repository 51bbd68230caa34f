#pragma once
// The demo venue's cards: the venue's card switches, a card of every kind and the back end's card
// requests. Codes (cardIdentifier):
//   wallet (ZelkopayAsWallet, also looked up as ZelkopayAsUnit): 1000000001 money, 12,50;
//     1000000002 expired and refused; 1000000012 expired but still taken (30,00); 1000000003 blocked;
//     1000000005 of a type the desk does not know;
//     1000000011 money, 50,00, held by Anna de Vries (1001);
//   strip cards (type 2, 10,00 a strip): 1000000004 (4 strips, 40,00), 1000000021 (4 strips, held by Piet
//     Jansen 1002), 1000000022 (1 strip, Piet Jansen), 1000000023 (no strips left), 1000000024 (not
//     activated: not usable, and a charge is refused, until a paid sale loads it);
//   national cinema voucher (BioscoopBon): 2000000001, 15,00, tops up by 10,00 to 100,00; 2000000002
//     to activate with 5,00 to 150,00 (both sold as product 910 of product show 9060; a paid sale
//     activates the voucher and loads it at the commit);
//   Cineville: 3000000001 (Anna de Vries, with a photo);
//   (Cineville, museum, BGL and coupon cards pay the card tickets of today's rehearsal.)
//   InterSolve coupon: 4000000001 (vouchers V1 "Gratis drankje" 2,50 and V2 "25% korting", Kees van Dijk 1003);
//   museum card: 5000000001 (activated), 5000000002 (not yet activated); for sale (product 909 of
//     product show 9090): 5000000000000000003 (new, 64,90), 5000000000000000004 (already activated);
//   BGL card: 6000000001, 6000000002 (refused at validation: already used).
// Charges lower the balances for the rest of the run; a charge above the balance is refused. A paid
// sale of a card loads and activates it at the commit (see TDemoCardSold).

#include "tests/fakes/FakeBackend.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <vector>

namespace Demo {
struct TProductShow;
}

// Sets the card switches and card ticket types of the demo member record.
void AddDemoCardSwitches(QJsonObject& member);

// The till's product shows that sell cards: the strip card (9050, of wallet type 2), the cinema
// voucher (9060) and the museum card (9090).
void AddDemoCardProductShows(std::vector<Demo::TProductShow>& shows);

// Registers "/GetGiftCardInfo", "/SaveCard", "/GetProductsOnWalletType", "/RegisterCardVisit",
// "/CancelVisitCard", "/ValidateGiftCard", "/CancelGiftCardPurchase", "/ChargeGiftCard" (behind the
// demo's login) and "/CardPhoto/<code>.png" (open, as photo links are). Gives back what the commit
// of a paid order calls for each card line it sold (its external type, the card code and the line's
// amount): a national cinema voucher (10), a wallet top-up (2) and a strip card (1) are loaded with the
// amount and activated; a museum card (50) is activated.
using TDemoCardSold = std::function<void(int externalType, const QString& code, qint64 cents)>;
TDemoCardSold InstallDemoCards(TFakeBackend& backend, std::function<bool(const TFakeRequest&)> authorised);
