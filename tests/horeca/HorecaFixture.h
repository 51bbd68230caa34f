/*
 * Sets up each test with the shop's data module talking to a fake back end over HTTPS. SetUp
 * points the settings variable at a fresh temporary folder and builds the helper and main modules.
 * It trusts the fake back end's CA, starts the back end and aims the main REST client at it.
 * Unless a frame turned `fCreateModule` off, it then makes the horeca module. Four message
 * subscriptions gather what the module sends into `sent`, `notes`, `pickRequests` and
 * `productsLoaded`. Tests register routes with `backend.On` before they start a load, and `Reload`
 * waits on the products-loaded counter. TearDown unsubscribes by the index order SetUp used,
 * destroys the modules and then stops the back end.
 */
#pragma once
// The shop's data module against the fake back end: settings in a temporary folder, the main data
// module, the horeca module, and a fake back end whose routes each test registers. Items and
// notifications the module sends are caught.
#include "core/Clock.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/TlsTrust.h"
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "horeca/uDmHorecaRetail.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

class THorecaFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old value is kept so TearDown can put it back. The variable is set before any module
        // is constructed, so anything they read at construction comes from the temporary folder.
        fOldDir = qgetenv("TILLORA_SETTINGS_DIR");
        qputenv("TILLORA_SETTINGS_DIR", fDir.path().toUtf8());
        helper = std::make_unique<TdmHelper>();
        main = std::make_unique<TdmMain>();
        // The CA file is trusted before the back end starts, so the first TLS request to it is
        // accepted.
        TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile()));
        // A failed ASSERT here ends SetUp, so no module is made and the test body does not run.
        ASSERT_TRUE(backend.Start());
        main->RESTClientMain->BaseURL = backend.BaseUrl();
        // SetUp runs after the fixture's constructor, so a derived frame must set this to false in
        // its constructor for the flag to take effect.
        if (fCreateModule)
            horeca = std::make_unique<TdmHorecaAndRetail>();
        uCommon::CurrentHorecaTableOrderId = 0;
        // The order of these four pushes is what TearDown's `fSubs[0]`..`fSubs[3]` depend on. A
        // new subscription must be appended and unsubscribed at the matching index.
        fSubs.push_back(TMsg::Subscribe<TOrderItem>([this](const TOrderItem& i) { sent.push_back(i); }));
        fSubs.push_back(TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) { notes.push_back(n); }));
        fSubs.push_back(TMsg::Subscribe<TRequestUserSelectedProductForDiscountMessage>(
            [this](TRequestUserSelectedProductForDiscountMessage) { ++pickRequests; }));
        fSubs.push_back(TMsg::Subscribe<THorecaProductsLoaded>([this](THorecaProductsLoaded) { ++productsLoaded; }));
    }

    void TearDown() override
    {
        TMsg::UnSubscribe<TOrderItem>(fSubs[0]);
        TMsg::UnSubscribe<TNotificationItem>(fSubs[1]);
        TMsg::UnSubscribe<TRequestUserSelectedProductForDiscountMessage>(fSubs[2]);
        TMsg::UnSubscribe<THorecaProductsLoaded>(fSubs[3]);
        // The modules are destroyed in reverse order of creation, and all of them before the back
        // end stops.
        horeca.reset();
        main.reset();
        helper.reset();
        backend.Stop();
        TClock::Reset();
        uCommon::CurrentHorecaTableOrderId = 0;
        qputenv("TILLORA_SETTINGS_DIR", fOldDir);
    }

public:
    // A shop product as the back end sends it; capacity -1 is unlimited.
    static QJsonObject Product(int id, const QString& name, const QString& barcode, int cents, int capacity,
                               int categoryId = 1, int viewType = 0)
    {
        // Example: `Product(11, "Cola", ..., 300, -1)` gives capacity 0, `capacityIsUnlimited`
        // true and salePrice 3.0. Any negative capacity is mapped to unlimited, so a real negative
        // capacity has to be set on the object afterwards. `variablePriceAsBookPrice` is true
        // exactly for even ids.
        return QJsonObject{{"ticketTypeId", id}, {"name", name}, {"barcode", barcode},
                           {"salePrice", cents / 100.0}, {"bookingPrice", 0}, {"capacity", capacity < 0 ? 0 : capacity},
                           {"capacityIsUnlimited", capacity < 0}, {"categoryId", categoryId}, {"tax", 21},
                           {"productColumn", 1}, {"productRow", 1}, {"horecaRetailViewType", viewType},
                           {"variablePriceAsBookPrice", id % 2 == 0}};
    }

    static QJsonObject Discount(int id, const QString& name, double percentage, bool onTransaction, int sort = 1)
    {
        return QJsonObject{{"ticketTypeId", id}, {"name", name}, {"discountPercentage", percentage},
                           {"discountIsOnTransaction", onTransaction}, {"sortOrder", sort}};
    }

    // The back end's key for products is the singular "shopProduct". By default there is one
    // category, "Frisdrank" with id 1.
    static std::string ShopJson(const QJsonArray& products, const QJsonArray& discounts = {},
                                const QJsonArray& categories = {QJsonObject{{"id", 1}, {"name", "Frisdrank"}, {"sortOrder", 1}}})
    {
        return QJsonDocument(QJsonObject{{"shopCategories", categories}, {"shopProduct", products},
                                         {"shopDiscounts", discounts}})
            .toJson(QJsonDocument::Compact)
            .toStdString();
    }

protected:
    // Serves the products and loads them; true when the load finished.
    bool LoadShop(const std::string& json)
    {
        // Later tests register the same GET path again to change the answer. They rely on the
        // newest route for a method and path being the one served.
        backend.On("GET", "/GetShopProducts", TFakeAnswer::Json(json));
        return Reload();
    }

    bool Reload()
    {
        // A counter is used rather than a flag, so back-to-back reloads each wait for their own
        // loaded message. After 15 s without one, the result is false.
        const int before = productsLoaded;
        horeca->LoadShopProducts();
        return QTest::qWaitFor([&] { return productsLoaded > before; }, 15000);
    }

    // Order lines of the current order, straight into the main module's table.
    void OrderLines(const QJsonArray& lines)
    {
        QString error;
        // An ASSERT inside a void helper only returns from this helper, so the calling test goes
        // on after a failed load.
        ASSERT_TRUE(main->TableOrderDetails->LoadFromJson(QJsonDocument(lines).toJson(), {}, &error))
            << error.toStdString();
    }

    static QJsonObject Line(int orderItemId, int ticketTypeId, const QString& name, double price, bool shop = true,
                            int discountedDealId = 0)
    {
        // Every line belongs to order 5001 with Count 1 and is checked. Tests change count or
        // checked state afterwards where they need to.
        return QJsonObject{{"OrderId", 5001}, {"OrderItemId", orderItemId}, {"TicketTypeId", ticketTypeId},
                           {"TicketTypeName", name}, {"SalePrice", price}, {"Count", 1}, {"IsShopProduct", shop},
                           {"IsProduct", true}, {"IsChecked", true}, {"discountedDealId", discountedDealId}};
    }

    QStringList Column(MemTable* t, const char* field) const
    {
        QStringList out;
        // Values come out as text in record order, so integers compare as strings such as "-1".
        const int f = t->FieldIndex(QString::fromLatin1(field));
        for (int r = 0; r < t->RecordCount(); ++r)
            out << t->Record(r).Value(f).toString();
        return out;
    }

    // Gives an empty string when nothing was sent.
    QString LastNote() const { return notes.empty() ? QString() : notes.back().msg; }

    bool fCreateModule = true;   // false: the test's frame makes the module
    QTemporaryDir fDir;
    QByteArray fOldDir;
    std::unique_ptr<TdmHelper> helper;
    std::unique_ptr<TdmMain> main;
    std::unique_ptr<TdmHorecaAndRetail> horeca;
    TFakeBackend backend;
    std::vector<TOrderItem> sent;
    std::vector<TNotificationItem> notes;
    int pickRequests = 0;
    int productsLoaded = 0;
    std::vector<int> fSubs;
};
