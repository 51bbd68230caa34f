// The shop's answer of products and discounts (GetShopProducts) as the shop reads it: the products
// fill the shop's product layout from "shopProduct", the discounts from "shopDiscounts". Whatever the
// answer says, every category's tiles stand inside a matrix of bounded height, one tile per product
// of the matrix and no two in one cell, the first product that asks for a place inside the matrix at
// that place; and a discount either is refused or takes an amount in whole cents between nothing and
// the total it is taken from.
#include "FuzzSupport.h"

#include "core/MemTable.h"
#include "horeca/ShopAnswer.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <exception>
#include <limits>

namespace {

constexpr int kColumns = 5;   // the shop's matrix

void CheckMatrix(MemTable& products)
{
    QHash<int, QList<ShopAnswer::TMatrixProduct>> byCategory;
    for (int r = 0; r < products.RecordCount(); ++r) {
        const TRecordView row = products.Record(r);
        const int view = row.AsInteger(QStringLiteral("HorecaRetailViewType"));
        if (view != 0 && view != 1)
            continue;
        byCategory[row.AsInteger(QStringLiteral("categoryId"))].append(
            {row.AsInteger(QStringLiteral("ticketTypeId")), row.AsInteger(QStringLiteral("productRow")),
             row.AsInteger(QStringLiteral("productColumn"))});
    }
    for (const QList<ShopAnswer::TMatrixProduct>& wanted : byCategory) {
        int rows = -1;
        const QList<ShopAnswer::TMatrixCell> cells = ShopAnswer::PlaceMatrixProducts(wanted, kColumns, &rows);
        qsizetype shown = 0;
        for (const ShopAnswer::TMatrixProduct& p : wanted)
            shown += p.Column <= kColumns ? 1 : 0;
        FUZZ_CHECK(cells.size() == shown);
        // Placed rows are bounded; beyond them the matrix grows by one row per five products at most.
        FUZZ_CHECK(rows >= 0 && rows <= ShopAnswer::MaxMatrixRows + (shown + kColumns - 1) / kColumns);
        qsizetype next = 0;
        QSet<qint64> asked, held;
        for (const ShopAnswer::TMatrixProduct& p : wanted) {
            if (p.Column > kColumns)
                continue;
            const ShopAnswer::TMatrixCell& c = cells[next++];
            FUZZ_CHECK(c.TicketTypeId == p.TicketTypeId);
            FUZZ_CHECK(c.Row >= 0 && c.Row < rows && c.Column >= 0 && c.Column < kColumns);
            const qint64 cell = qint64(c.Row) * kColumns + c.Column;
            FUZZ_CHECK(!held.contains(cell));   // no tile lies under another
            held.insert(cell);
            // The first product that asks for a cell inside the matrix gets it.
            if (p.Row >= 1 && p.Row <= ShopAnswer::MaxMatrixRows && p.Column >= 1) {
                const qint64 own = qint64(p.Row - 1) * kColumns + (p.Column - 1);
                if (!asked.contains(own))
                    FUZZ_CHECK(c.Row == p.Row - 1 && c.Column == p.Column - 1);
                asked.insert(own);
            }
        }
    }
}

void CheckDiscounts(MemTable& discounts, MemTable& products)
{
    // The totals a discount may be taken from: the answer's own prices and a few of the till's ends.
    QList<Currency> bases = {Currency(), Currency::FromCents(1), Currency::FromRaw(5), Currency::FromCents(2000),
                             Currency::FromRaw(113390), Currency::FromCents(-300),
                             Currency::FromRaw(std::numeric_limits<int64_t>::max()),
                             Currency::FromRaw(std::numeric_limits<int64_t>::min())};
    for (int r = 0; r < products.RecordCount() && r < 64; ++r)
        bases << products.Record(r).AsCurrency(QStringLiteral("salePrice"));
    for (int r = 0; r < discounts.RecordCount(); ++r) {
        const double share = discounts.Record(r).AsFloat(QStringLiteral("discountPercentage"));
        for (const Currency base : bases) {
            const std::optional<Currency> amount = ShopAnswer::DiscountAmount(base, share);
            FUZZ_CHECK(amount.has_value() == ShopAnswer::ValidShare(share));
            if (!amount)
                continue;
            FUZZ_CHECK(*amount >= Currency());
            FUZZ_CHECK(*amount <= std::max(base, Currency()));
            FUZZ_CHECK(*amount == amount->RoundToCents() || *amount == base);
            const Currency carried = ShopAnswer::DiscountShare(share);
            FUZZ_CHECK(carried >= Currency() && carried <= Currency::FromUnits(1));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        MemTable products;
        products.setObjectName(QStringLiteral("TableShopProducts"));
        ShopAnswer::AddShopProductFields(&products);
        products.AddField(QStringLiteral("HorecaRetailViewType"), TFieldKind::Integer);
        MemTable discounts;
        discounts.setObjectName(QStringLiteral("TableShopDiscounts"));
        ShopAnswer::AddShopProductFields(&discounts);

        QString error;
        if (!products.LoadFromJson(json, QStringLiteral("shopProduct"), &error))
            FUZZ_CHECK(products.RecordCount() == 0);
        if (!discounts.LoadFromJson(json, QStringLiteral("shopDiscounts"), &error))
            FUZZ_CHECK(discounts.RecordCount() == 0);
        CheckMatrix(products);
        CheckDiscounts(discounts, products);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception: %s\n", e.what());
        std::abort();
    }
    return 0;
}
