#pragma once
// What the shop takes from the back end's answer of its products and discounts, and the bounds it is
// taken within: the field layout of a product (and of a discount, which is laid out as one), the
// places of the product tiles in a category's matrix, and the amount a discount share gives. Outside
// data: a place outside the matrix or a share outside 0..1 is never taken as it stands. No widgets,
// so the readers can be tried on any answer without a window.
#include "core/Currency.h"

#include <QList>
#include <optional>

class MemTable;

namespace ShopAnswer {

// The deepest row a product may ask for: 100 rows of five tiles is far more than a till screen
// shows, and the grid stays small whatever the answer says.
constexpr int MaxMatrixRows = 100;

// The fields of a shop product as the back end sends them (shop products and shop discounts).
void AddShopProductFields(MemTable* table);

// A product of one category as the answer places it (row and column counted from 1; 0 for none).
struct TMatrixProduct
{
    int TicketTypeId = 0;
    int Row = 0;
    int Column = 0;
};

// A tile's cell in the grid, row and column counted from 0.
struct TMatrixCell
{
    int TicketTypeId = 0;
    int Row = 0;
    int Column = 0;
};

// The cells of a category's tiles, in the order of `products`. A product past the last column gets
// no tile; one without a place, with a place outside the matrix (a row below 1 or past
// MaxMatrixRows, a column below 1), or with the place of an earlier product, takes the next free cell
// (row by row from the top) once the placed ones hold theirs: no two tiles share a cell. `rows`
// receives the number of rows the tiles use.
QList<TMatrixCell> PlaceMatrixProducts(const QList<TMatrixProduct>& products, int columns, int* rows);

// Whether a discount share (a fraction: 0.15 for 15 %) can be taken: a number within 0..1.
bool ValidShare(double share);

// The amount a discount of `share` takes from `base`, rounded to cents;
// never below 0 nor above the base (a base of 0 or less gives 0). No amount for a share that is not
// a number within 0..1.
std::optional<Currency> DiscountAmount(Currency base, double share);

// The share as the order line carries it (four decimals); only for a share DiscountAmount takes.
Currency DiscountShare(double share);

} // namespace ShopAnswer
