#pragma once
// TdmHorecaAndRetail: everything the shop needs that is not screen layout: the shop's products,
// categories and discounts (one request), the shows shop revenue is booked on, the hospitality table
// bookings and areas, saving a booking, the copy-receipt text, the local SQL views over these tables
// and the order lines the shop adds. It never posts order lines itself: finished items go to the
// main window over the message bus. One instance, created by the shop frame and reached through
// dmHorecaAndRetail; main thread only.
#include "core/DoubtBook.h"
#include "core/LocalSql.h"
#include "core/Messages.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmBase.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TdmShows;
class TRESTClient;

// The grid search: every word must occur (case ignored, literally) in the name or the barcode. The
// text is the filter as it is written down, kept for display and logs.
struct TProductSearch
{
    QStringList Words;
    QString Text;

    bool Matches(const QString& name, const QString& barcode) const;
};

// A booking a look-up found: the one a save whose answer was lost made (or changed). OrderId 0: none.
struct THorecaFoundBooking
{
    int BookingId = 0;
    int OrderId = 0;
    QString Guest;          // "Sanne Terpstra", "Sanne Terpstra (Bakkerij Terpstra)"
    QStringList Tables;     // the names of its tables, as the bookings list them
    // For the cashier: "Sanne Terpstra, transactie 61022 op Tafel 1".
    QString Named() const;
    static QString GuestOf(const QString& firstName, const QString& infix, const QString& lastName,
                           const QString& organisation);
};

class TdmHorecaAndRetail : public TdmBase
{
    Q_OBJECT
public:
    // The requests run on `client`; without one, on the main data module's client.
    explicit TdmHorecaAndRetail(QObject* owner = nullptr, TRESTClient* client = nullptr);
    ~TdmHorecaAndRetail() override;

    // ---- requests
    TZKRestFDMemTable* TableShopDataset = nullptr;              // GET GetShopProducts
    TZKRestFDMemTable* TableGetHardcopy = nullptr;              // GET GetHorecaHardcopy (with a body)
    TZKRestFDMemTable* TableHorecaTableTransactions = nullptr;  // GET GetHorecaTableTransactions
    TZKRestFDMemTable* TableSaveHorecaTable = nullptr;          // POST SaveHorecaTable
    TZKRestFDMemTable* TableLookUpHorecaBookings = nullptr;     // GET GetHorecaTableTransactions, for a lost save

    // ---- adapters
    TZKRESTResponseDataSetAdapter* dsaShopCategories = nullptr;
    TZKRESTResponseDataSetAdapter* dsShopProducts = nullptr;
    TZKRESTResponseDataSetAdapter* dsShopDiscounts = nullptr;
    TZKRESTResponseDataSetAdapter* dsShopProductsUpdater = nullptr;  // "shopProducts" of an AddOrderItem answer
    TZKRESTResponseDataSetAdapter* dsShopAreas = nullptr;

    // ---- memory tables
    MemTable* TableShopCategories = nullptr;
    MemTable* TableShopProducts = nullptr;
    MemTable* TableShopDiscounts = nullptr;
    MemTable* TableShopProductsShadow = nullptr;   // the grid's own copy of the products
    MemTable* TableShows = nullptr;                // the shows shop revenue can be booked on
    MemTable* TableShopAreas = nullptr;

    // ---- local SQL views (on the main data module's connection)
    TLocalSqlQuery* TableShopTotals = nullptr;          // parameter CategoryId
    TLocalSqlQuery* QryHorecaTableCount = nullptr;
    TLocalSqlQuery* QryOrderDiscountInOrderDetails = nullptr;
    TLocalSqlQuery* qryShopProductTotalInOrderDetails = nullptr;
    TLocalSqlQuery* qryShopGetFreeOrderIdForProductDiscount = nullptr;   // parameter TicketTypeId

    // ---- products, shows, grid copy
    void LoadShopProducts(std::function<void()> callback = {});
    void LoadShows(std::function<void()> callback = {});
    void GetProductsFromOrder();
    void Reset();
    void SetProductFilter(const QString& text);
    void ClearProductFilter();
    void StartBindProductShadow();
    void EndBindProductShadow();
    // The products of one category with their counts in the current order (TableShopTotals).
    bool OpenShopTotals(int categoryId, QString* error = nullptr);
    // The per-table view of the bookings (QryHorecaTableCount).
    bool OpenHorecaTableCount(QString* error = nullptr);
    static TProductSearch BuildProductFilter(const QString& text);

    // ---- order lines
    // A new order line for a shop product or discount; nullopt with the error text set when refused.
    std::optional<TOrderItem> CreateOrderItem(int ticketTypeId, TDiscountType discountType, QString& error);
    void SendShopProduct(const TOrderItem& item);
    void SendDeleteShopProduct(int orderItemId);
    bool HasHorecaProductsInOrder();
    // Fetches the copy-receipt text of the selected lines; callback(error text, print text).
    void GetHorecaRetailPrint(int orderId, std::function<void(const QString&, const QString&)> callback);
    // The main window's price change: whether the entered price is the booking price too; nullopt when
    // the shop does not know the product.
    std::optional<bool> VariablePriceAsBookPrice(int ticketTypeId);

    // ---- table bookings
    void LoadHorecaTableTransactions(std::function<void()> callback, bool includeTablesAndAreas);
    // Sets the booking as the body of TableSaveHorecaTable, for a send through a guard.
    void SetSaveHorecaTableInfo(const TSaveHorecaTable& info);
    // What confirms a saved booking: the order it stands on.
    static TExchangeWords SaveHorecaTableWords();
    // The bookings there now, read just before a new booking's save goes out (its doubt's Before): `done`
    // gets their ids, nothing when the answer holds no readable list.
    void ReadBookingsBefore(std::function<void(std::optional<QSet<int>> ids)> done);
    static std::optional<QSet<int>> ListedBookingIds(const TRESTResponse& answer);
    // A save its look-up found not stored, for the cashier: "de tafel boeking voor Anna Vries".
    static QString NamedLostSave(const TSaveHorecaTable& sent);
    // Guest names (first name, infix, last name, organisation) as the back end may store them: capitals
    // and surrounding blanks aside.
    static bool SameGuestName(const QString& a, const QString& b);
    // The look-up of a save whose answer was lost: the bookings now, read for the booking that save
    // sent. `done` gets the booking found (its OrderId 0 when it is not there), nothing when the answer
    // cannot tell.
    void LookUpSavedBooking(const TSaveHorecaTable& sent, const QSet<int>& knownBookings,
                            std::function<void(std::optional<THorecaFoundBooking> found)> done);
    // The reading of that look-up's answer. A new booking (Id 0) is one not among `knownBookings` (the
    // bookings before the save went out); an edit is the booking of that Id. Either is the one sent when
    // it stands on exactly the tables sent, for the same guest (names and organisation by SameGuestName,
    // the visitor when one was sent) and on the order sent when one was.
    static std::optional<THorecaFoundBooking> SavedBooking(const TRESTResponse& answer, const TSaveHorecaTable& sent,
                                                           const QSet<int>& knownBookings);
    // Its order alone.
    static std::optional<int> SavedBookingOrderId(const TRESTResponse& answer, const TSaveHorecaTable& sent,
                                                  const QSet<int>& knownBookings);
    // The save as the book of doubts keeps it: its subject and the bookings there before it. The
    // declaration: a lost save is looked up in the bookings, never taking one there before it.
    static TDoubtSubject BookingSubject(const TSaveHorecaTable& booking);
    static QJsonObject BookingsBefore(const QSet<int>& ids);
    void DeclareSave(TDoubtBook& book);
    // Whether two saves ask the same of the back end: the same tables and seats, guest, visitor, memo.
    static bool SameBooking(const TSaveHorecaTable& a, const TSaveHorecaTable& b);
    // The JSON body of a saved booking: members in the back end's order, non-ASCII as \u escapes.
    static QByteArray SaveHorecaTableJson(const TSaveHorecaTable& info);
    // That body read back; nothing when a member is missing or of another kind.
    static std::optional<TSaveHorecaTable> SaveHorecaTableFromJson(const QJsonObject& body);

    // ---- discounts
    void TryAddDiscountToOrder(int discountTicketTypeId);
    void TryAddProductDiscountToOrder(const TResponseUserSelectedProductForDiscountMessage& picked);
    void UpdateOrderDiscountIfAny();
    bool OrderDiscountAlreadyApplied(bool transactionDiscountsOnly);
    // The order's shop total: the sale prices of the lines whose ticket type is a shop product.
    Currency RecalculateOrderDiscount();

protected:
    void DataModuleCreate() override;

private:
    void CreateTables(TRESTClient* client);
    void CreateQueries();
    TLocalSql* Sql() const;
    // The order item id of every (transaction) discount line of the order, in the order found.
    QList<int> DiscountLineIds(bool transactionDiscountsOnly);

    TdmShows* fdmShowsHoreca = nullptr;
    int fHotDiscountTypeId = 0;
    QString fHotDiscountName;
    double fHotDiscountPercentage = 0;
    bool fHotDiscountIsOnOrderPercentage = false;
    QString fProductFilterText;   // the grid search kept across a rebuild of the copy
    std::optional<TProductSearch> fProductSearch;
};

extern TdmHorecaAndRetail* dmHorecaAndRetail;
// The grid's focused product, kept across a rebuild of its copy.
extern int ProductsShadowticketTypeId;
