/*
 * Builds the field layout that a product or discount answer is read into, places a category's
 * product tiles on a grid of a given width, and works out a discount amount from a share. The
 * three parts share no state. PlaceMatrixProducts works only on its arguments. DiscountAmount
 * checks the share with ValidShare before scaling the base by DiscountShare, so both keep the same
 * 0..1 bound.
 */
#include "horeca/ShopAnswer.h"

#include "core/MemTable.h"

#include <QSet>
#include <algorithm>

namespace ShopAnswer {

namespace {

// One field of the product layout: its name, its kind, and a size that stays 0 for kinds given
// without one.
struct TF
{
    const char* Name;
    TFieldKind Kind;
    int Size = 0;
};

} // namespace

void AddShopProductFields(MemTable* table)
{
    using K = TFieldKind;
    // Static, so the list of names and kinds is built once; a string field carries its length and
    // the others leave Size at 0.
    static const TF fields[] = {
        {"available", K::Boolean},
        {"barcode", K::String, 100},
        {"bookingPrice", K::Currency},
        {"capacity", K::Integer},
        {"capacityGroupId", K::Integer},
        {"capacityIsUnlimited", K::Boolean},
        {"categoryId", K::Integer},
        {"discountIsOnTransaction", K::Boolean},
        {"discountPercentage", K::Float},
        {"inProductShopOnly", K::Boolean},
        {"intersolveIssuedVoucherId", K::Integer},
        {"intersolveVoucherLeadingDigits", K::String, 50},
        {"Name", K::String, 50},
        {"priceId", K::Integer},
        {"prio", K::Integer},
        {"productColumn", K::Integer},
        {"productRow", K::Integer},
        {"rankId", K::Integer},
        {"salePrice", K::Currency},
        {"sortOrder", K::Integer},
        {"tax", K::Float},
        {"ticketTypeCategoryId", K::Integer},
        {"ticketTypeCategoryIds", K::String, 100},
        {"ticketTypeId", K::Integer},
    };
    // Fields are added in the array's order, so the table's field order follows this list.
    for (const TF& f : fields)
        table->AddField(QString::fromLatin1(f.Name), f.Kind, f.Size);
}

QList<TMatrixCell> PlaceMatrixProducts(const QList<TMatrixProduct>& products, int columns, int* rows)
{
    QList<TMatrixCell> cells;
    int used = 0;
    // No columns means no grid: no cells and, when asked, 0 rows.
    if (columns < 1) {
        if (rows)
            *rows = 0;
        return cells;
    }
    // Only a place inside both bounds counts as asked for; a row past MaxMatrixRows or a column
    // past the last one is treated like no place at all.
    auto placed = [columns](const TMatrixProduct& p) {
        return p.Row >= 1 && p.Row <= MaxMatrixRows && p.Column >= 1 && p.Column <= columns;
    };
    // Cells are numbered row by row; the products with a place take theirs first, the first of two
    // that ask for one cell holding it. The numbers stay small: placed rows are bounded and the free
    // cells are at most one per product further on.
    QSet<qint64> taken;
    QList<bool> holdsOwnCell(products.size(), false);
    for (qsizetype i = 0; i < products.size(); ++i) {
        const TMatrixProduct& p = products[i];
        if (!placed(p))
            continue;
        // Row r and column c, both counted from 1, give cell (r-1)*columns+(c-1): with 3 columns,
        // row 2 column 1 is cell 3.
        const qint64 cell = qint64(p.Row - 1) * columns + (p.Column - 1);
        if (taken.contains(cell))
            continue;
        taken.insert(cell);
        holdsOwnCell[i] = true;
        // used tracks the deepest row a tile sits in, counted from 1.
        used = std::max(used, p.Row);
    }
    qint64 nextFree = 0;
    // With 3 columns and products A(1,1), B(1,1), C(0,0) and D(2,5), A keeps cell 0, B and C take
    // cells 1 and 2 in row 0, D is skipped, and rows comes out as 1.
    for (qsizetype i = 0; i < products.size(); ++i) {
        const TMatrixProduct& p = products[i];
        // A column past the last gets no tile at all, whereas a bad row or no place falls through
        // to a free cell.
        if (p.Column > columns)
            continue;
        if (holdsOwnCell[i]) {
            cells.append({p.TicketTypeId, p.Row - 1, p.Column - 1});
            continue;
        }
        // nextFree only grows, so each search starts after the last free cell handed out.
        while (taken.contains(nextFree))
            ++nextFree;
        taken.insert(nextFree);
        const int row = int(nextFree / columns);
        cells.append({p.TicketTypeId, row, int(nextFree % columns)});
        used = std::max(used, row + 1);
    }
    if (rows)
        *rows = used;
    return cells;
}

bool ValidShare(double share)
{
    return share >= 0.0 && share <= 1.0;   // NaN fails both
}

std::optional<Currency> DiscountAmount(Currency base, double share)
{
    if (!ValidShare(share))
        return std::nullopt;
    // A base of 0 or below gives 0 before any scaling, so a negative base never yields a negative
    // discount.
    if (base <= Currency())
        return Currency();
    const Currency amount = (base * DiscountShare(share)).RoundToCents();
    // The clamp keeps the rounded amount between 0 and the base.
    return std::clamp(amount, Currency(), base);
}

Currency DiscountShare(double share)
{
    // The share is clamped into 0..1 here as well, so a caller that skipped ValidShare still gets
    // a bounded share.
    return Currency::FromDouble(std::clamp(share, 0.0, 1.0));
}

} // namespace ShopAnswer
