// The shop tab, its product matrix, the discount dialog and the right-hand panel, against the fake
// back end: what the cashier sees and what reaches the order.
#include "HorecaFixture.h"

#include "core/uPrtRaw.h"
#include "horeca/uFormHorecaRetailDiscounts.h"
#include "horeca/uFrameHorecaRetail.h"
#include "horeca/uFrameHorecaRetailCell.h"
#include "horeca/uFrameHorecaRetailMatrixCells.h"
#include "horeca/uFrameHorecaRetailRight.h"
#include "tests/fakes/FakeBackend.h"
#include "tests/shell/E2eShots.h"
#include "tests/support/ToolTips.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFormBase.h"
#include "ui/uFormSimpleTextDialog.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Builds one shop product as the fake back end serves it. A negative capacity becomes capacity 0
// with capacityIsUnlimited set, and the price goes in as cents over 100, so the default 300 is
// served as 3.0. Column and row are passed through unchecked, so tests can place tiles outside the
// matrix.
QJsonObject Placed(int id, const QString& name, const QString& barcode, int capacity, int category, int column,
                    int row, int viewType = 0, int cents = 300)
{
    return QJsonObject{{"ticketTypeId", id}, {"name", name}, {"barcode", barcode}, {"salePrice", cents / 100.0},
                       {"capacity", capacity < 0 ? 0 : capacity}, {"capacityIsUnlimited", capacity < 0},
                       {"categoryId", category}, {"productColumn", column}, {"productRow", row},
                       {"horecaRetailViewType", viewType}, {"tax", 9}};
}

// Numbers the categories from 1, giving each the same number as its id and sortOrder. Count 3
// yields "Categorie 1" to "Categorie 3", and count 0 yields an empty array.
QJsonArray Categories(int count)
{
    QJsonArray a;
    for (int i = 1; i <= count; ++i)
        a.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Categorie %1").arg(i)}, {"sortOrder", i}});
    return a;
}

// Serialises the three shop arrays into one compact JSON body for /GetShopProducts. Discounts
// default to an empty array, so a shop without discounts still carries the key.
std::string Shop(const QJsonArray& categories, const QJsonArray& products, const QJsonArray& discounts = {})
{
    return QJsonDocument(QJsonObject{{"shopCategories", categories}, {"shopProduct", products}, {"shopDiscounts", discounts}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// The standard shop, laid out as the tile tests expect. Cola is unlimited, Sinas is limited to 5
// and Tripel has capacity 0. One product stands in column 6, one in row 4, and one each has view
// type 2 and 1. Koffie is the only product in category 2.
QJsonArray StandardProducts()
{
    return {Placed(11, "Cola", "8710001", -1, 1, 1, 1), Placed(12, "Sinas", "8710003", 5, 1, 2, 1),
            Placed(13, "Tripel", "8710206", 0, 1, 3, 1), Placed(14, "Zesde kolom", "", 5, 1, 6, 1),
            Placed(15, "Vierde rij", "", 5, 1, 1, 4), Placed(16, "Alleen grid", "", 5, 1, 4, 1, 2),
            Placed(17, "Alleen matrix", "", 5, 1, 5, 1, 1), Placed(21, "Koffie", "8710101", -1, 2, 1, 1)};
}

// Fixture that drives a real shop frame inside a shown form, against the fake back end and the
// fixture's recorded sends and notes.
class ShopFrame : public THorecaFixture
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp runs, so the base sees it while it builds its fixture.
        fCreateModule = false;
        THorecaFixture::SetUp();
        // Any request the frame makes for shows during a test gets an empty list from the fake
        // back end.
        backend.On("GET", "/shows", TFakeAnswer::Json(R"({"shows":[]})"));
        // Puts the till in normal sale mode with horeca mode on; the order-event test below shows
        // the frame ignores order events while horeca mode is off.
        main->CurrentTilloraMode = TTilloraMode::VerkopenNormaal;
        uCommon::HorecaMode = true;
        // The form is shown so that the frame's children can become visible and respond to clicks
        // and key presses.
        form = new TFormBase;
        form->resize(1200, 800);
        form->show();
        frame = new TFrameHorecaRetail(form, form);
        frame->resize(900, 700);
    }

    // Deletes only the form. It then resets the statics that the tests change, so nothing leaks
    // into the next test.
    void TearDown() override
    {
        delete form;
        uCommon::HorecaMode = false;
        uCommon::CurrentShowId = 0;
        Helpers::SetSystemPrinterProvider({});
        THorecaFixture::TearDown();
    }

    // Serves the shop and binds the frame as the main window does when the shop tab opens.
    void BindShop(const std::string& json)
    {
        // The route must be registered before Bind, because Bind is what sends the request for the
        // shop.
        backend.On("GET", "/GetShopProducts", TFakeAnswer::Json(json));
        int loaded = 0;
        // Counts load notifications. The subscription is removed before returning, so the lambda
        // never outlives the local counter it captures by reference.
        const int sub = TMsg::Subscribe<THorecaProductsLoaded>([&](THorecaProductsLoaded) { ++loaded; });
        frame->Bind();
        // Waits up to 15 s for exactly one load. A second load would also fail this wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded == 1; }, 15000));
        TMsg::UnSubscribe<THorecaProductsLoaded>(sub);
    }

    // Order line with the fixed name "Lijn" and an explicit Count. The tiles' badge sums Count
    // over all lines of a product.
    static QJsonObject Line(int id, int type, double price, int count = 1, bool shop = true)
    {
        QJsonObject line = THorecaFixture::Line(id, type, QStringLiteral("Lijn"), price, shop);
        line["Count"] = count;
        return line;
    }

    // Tab index, not category id. at() needs the index to exist, so call it only after a bind that
    // created that many tabs.
    TframeHorecaRetailMatrixCells* Category(int i) const { return frame->CategoryTabs().at(i)->frameHorecaRetailMatrixCells; }
    TframeHorecaRetailCell* Tile(int id) const
    {
        // Walks every category tab because a product id appears in at most the tab of its own
        // category. A missing key yields a null pointer from value(), so the result is null when
        // no tab has a tile for the id.
        for (auto* tab : frame->CategoryTabs())
            if (auto* tile = tab->frameHorecaRetailMatrixCells->ListMatrixCells.value(id))
                return tile;
        return nullptr;
    }
    size_t ShopRequests() const
    {
        // Counts shop reloads among all recorded requests. Each matching path adds 1 through the
        // bool-to-integer conversion.
        size_t n = 0;
        for (const TFakeRequest& r : backend.Requests())
            n += r.Path == "/GetShopProducts";
        return n;
    }
    QStringList NoteTexts() const
    {
        // Keeps the notes' order, so a comparison with a one-element list also proves there was
        // exactly one note.
        QStringList out;
        for (const auto& n : notes)
            out << n.msg;
        return out;
    }

    TFormBase* form = nullptr;
    TFrameHorecaRetail* frame = nullptr;
};

} // namespace

// Category buttons go in rows of five, each 60 high. For example, 7 categories need two rows and a
// height of 120, 5 need one row and 60, and 6 need two rows again.
TEST_F(ShopFrame, CategoryButtonsFillRowsOfFiveWithoutThePseudoCategory)
{
    struct Case { int categories; int rows; };
    for (const Case c : {Case{7, 2}, Case{5, 1}, Case{6, 2}}) {
        SCOPED_TRACE(c.categories);
        // Reset clears the previous case's tabs, and clearing the requests keeps earlier loads out
        // of this case.
        frame->Reset();
        backend.ClearRequests();
        BindShop(Shop(Categories(c.categories), StandardProducts()));
        EXPECT_EQ(frame->CategoryTabs().size(), c.categories);
        EXPECT_EQ(frame->GridPanelMatrixCategories->height(), c.rows * 60);
        // As many buttons as categories, so no extra button is added for a pseudo category.
        EXPECT_EQ(frame->GridPanelMatrixCategories->findChildren<QToolButton*>().size(), c.categories);
    }
}

TEST_F(ShopFrame, TilesStandAtTheirPlacesAndShowTheProductsState)
{
    // Two Sinas lines with counts 2 and 1 are in the order before the bind, so Sinas's badge shows
    // their sum, 3.
    OrderLines({Line(900, 12, 3.0, 2), Line(901, 12, 3.0, 1)});
    BindShop(Shop(Categories(2), StandardProducts()));
    TframeHorecaRetailMatrixCells* first = Category(0);
    // Column 6 and the grid-only product get no tile; row 4 over rows 1 and 2 leaves row 3 empty.
    QList<int> ids = first->ListMatrixCells.keys();
    // Sorted before the comparison, so the check does not depend on the container's key order.
    std::sort(ids.begin(), ids.end());
    // 14 sits in column 6 and 16 has view type 2, so neither gets a tile. 17, with view type 1,
    // does.
    EXPECT_EQ(ids, (QList<int>{11, 12, 13, 15, 17}));
    // The product in row 4 gives the matrix four rows. 448 is four rows of 112, the per-row height
    // the placement test checks.
    EXPECT_EQ(first->RowCount(), 4);
    EXPECT_EQ(first->GridPanelMatrix->height(), 448);
    EXPECT_EQ(Category(1)->ListMatrixCells.keys(), QList<int>{21});

    // Cola is unlimited, so its tile shows no capacity text. It is not in the order, so it shows
    // no badge.
    const TframeHorecaRetailCell* cola = Tile(11);
    EXPECT_EQ(cola->Title(), "Cola");
    EXPECT_EQ(cola->CapacityText(), "");
    EXPECT_EQ(cola->Background(), QColor::fromRgba(0xFF2BB910));
    EXPECT_FALSE(cola->BadgeVisible());
    const TframeHorecaRetailCell* sinas = Tile(12);
    // A capacity of 5 is shown with the "Bs: " prefix.
    EXPECT_EQ(sinas->CapacityText(), "Bs: 5");
    EXPECT_TRUE(sinas->BadgeVisible());
    EXPECT_EQ(sinas->CountText(), "3");
    ASSERT_NE(sinas->MinusButton(), nullptr);
    EXPECT_FALSE(sinas->MinusButton()->isHidden());
    const TframeHorecaRetailCell* tripel = Tile(13);
    // Capacity 0 gives Tripel a background different from Cola's.
    EXPECT_EQ(tripel->Background(), QColor::fromRgba(0xFFFF2D2D));

    // The last unit goes: badge and minus disappear at the next rebind.
    OrderLines({});
    // The tile state changes only when the matrix is refreshed, which is why the order is emptied
    // first and then UpdateMatrixCells is called.
    frame->UpdateMatrixCells();
    EXPECT_FALSE(sinas->BadgeVisible());
    EXPECT_TRUE(sinas->MinusButton()->isHidden());

    // A tap on the red tile asks for it and is refused by the module.
    QTest::mouseClick(const_cast<TframeHorecaRetailCell*>(tripel), Qt::LeftButton);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(NoteTexts(), QStringList{"Niet beschikbaar"});
    // A tap on a green tile adds one unit of it, on the revenue show.
    QTest::mouseClick(const_cast<TframeHorecaRetailCell*>(cola), Qt::LeftButton);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].TicketTypeId, 11);
    EXPECT_EQ(sent[0].Ticketname, "Cola");
    // Cola's capacity was served as unlimited, so after its tile is tapped the frame reports the
    // last added product as unlimited.
    EXPECT_TRUE(frame->LastProductHasUnlimitedSupply());
}

// Covers the case where categories with no matrix tiles come before one that has them.
TEST_F(ShopFrame, EveryCategoryGetsItsTilesAfterCategoriesWithoutMatrixProducts)
{
    // A holds nothing, B only products of the grid; C, after them, still gets its tiles.
    const QJsonArray categories{QJsonObject{{"id", 1}, {"name", "Leeg"}, {"sortOrder", 1}},
                                QJsonObject{{"id", 2}, {"name", "Alleen grid"}, {"sortOrder", 2}},
                                QJsonObject{{"id", 3}, {"name", "Snacks"}, {"sortOrder", 3}}};
    // Product 21 has view type 2 and lands in category 2 with no tile. 31 has view type 0 and 32
    // has view type 1, and both are in category 3.
    BindShop(Shop(categories, {Placed(21, "Fles wijn", "8710305", 8, 2, 1, 1, 2), Placed(31, "Bitterballen", "8710401", 40, 3, 1, 1),
                               Placed(32, "Nootjes", "8710405", -1, 3, 2, 1, 1)}));
    ASSERT_EQ(frame->CategoryTabs().size(), 3);
    EXPECT_TRUE(Category(0)->ListMatrixCells.isEmpty());
    EXPECT_TRUE(Category(1)->ListMatrixCells.isEmpty());
    QList<int> ids = Category(2)->ListMatrixCells.keys();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int>{31, 32}));

    // The cashier opens C and sees its tiles filled.
    auto* c = frame->GridPanelMatrixCategories->findChild<QToolButton*>("btnCategory3");
    ASSERT_NE(c, nullptr);
    QTest::mouseClick(c, Qt::LeftButton);
    // Clicking the third button makes the third tab current.
    EXPECT_EQ(frame->TabControlMatrix->currentWidget(), frame->CategoryTabs().at(2));
    ASSERT_NE(Tile(31), nullptr);
    EXPECT_TRUE(Tile(31)->isVisibleTo(frame));
    EXPECT_EQ(Tile(31)->Title(), "Bitterballen");
    EXPECT_EQ(Tile(32)->Title(), "Nootjes");
    // Clicking a tile in a later category adds that product as the first sent line.
    QTest::mouseClick(Tile(31), Qt::LeftButton);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].TicketTypeId, 31);
    // The look-ups read the whole table again: the grid product of B is found by its barcode.
    frame->tbSearchEdit->setText("8710305");
    // Barcode lookup searches all products, including one that has no tile, so product 21 is added
    // as the second sent line.
    frame->AddOrderWhenBarcode();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].TicketTypeId, 21);
}

// The place of a tile comes from the back end: a row or column outside the matrix never stretches
// or breaks it; such a product takes the next free cell, as one without a place does.
TEST_F(ShopFrame, TilePlacesOutsideTheMatrixTakeTheNextFreeCell)
{
    // cellRow and cellColumn are zero-based grid positions, and rows is the expected matrix row
    // count. A column past 5 gives no tile. A row up to 100 is kept, while any other out-of-range
    // place, no place, or Cola's own cell sends Sinas to the next free cell (0,1).
    struct Case { const char* name; int row; int column; int cellRow; int cellColumn; int rows; };   // cellRow -1: no tile
    const Case cases[] = {
        {"in place", 3, 4, 2, 3, 3},
        {"last row of the matrix", 100, 5, 99, 4, 100},
        {"one row past the matrix", 101, 5, 0, 1, 1},
        {"row of twenty million", 20000000, 1, 0, 1, 1},
        {"largest row", 2147483647, 5, 0, 1, 1},
        {"smallest row", -2147483647 - 1, 2, 0, 1, 1},
        {"negative column", 2, -1, 0, 1, 1},
        {"no place", 0, 0, 0, 1, 1},
        {"the cell of the first product", 1, 1, 0, 1, 1},
        {"column past the matrix", 1, 6, -1, -1, 1},
        {"largest column", 1, 2147483647, -1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebinds from scratch, so tiles from the previous case cannot be found by
        // Tile().
        frame->Reset();
        // Cola holds the first cell; the product under test is Sinas.
        BindShop(Shop(Categories(1), {Placed(11, "Cola", "8710001", -1, 1, 1, 1), Placed(12, "Sinas", "8710003", 5, 1, c.column, c.row)}));
        TframeHorecaRetailMatrixCells* cells = Category(0);
        auto* grid = qobject_cast<QGridLayout*>(cells->GridPanelMatrix->layout());
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(cells->RowCount(), c.rows);
        // Height grows by 112 per row. The row-100 case therefore gives 11200, and every case that
        // falls back gives 112.
        EXPECT_EQ(cells->GridPanelMatrix->height(), 112 * c.rows);
        if (c.cellRow < 0) {
            // No tile also means RowCount stayed at 1, as that case's rows value states.
            EXPECT_EQ(Tile(12), nullptr);
            continue;
        }
        ASSERT_NE(Tile(12), nullptr);
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        // Reads where the layout actually put the tile, not where the product asked to be.
        grid->getItemPosition(grid->indexOf(Tile(12)), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, c.cellRow);
        EXPECT_EQ(column, c.cellColumn);
    }
}

// Two products the back end puts in one cell: the first keeps it, the second takes the next cell that
// no product asks for, so neither tile lies under the other.
TEST_F(ShopFrame, TwoProductsInOneCellEachGetTheirOwnTile)
{
    // Cola and Sinas both ask for column 1 of row 1, and Tripel and Water both ask for column 2 of
    // row 1.
    BindShop(Shop(Categories(1), {Placed(11, "Cola", "", -1, 1, 1, 1), Placed(12, "Sinas", "", 5, 1, 1, 1),
                                  Placed(13, "Tripel", "", 5, 1, 2, 1), Placed(14, "Water", "", 5, 1, 2, 1)}));
    auto* grid = qobject_cast<QGridLayout*>(Category(0)->GridPanelMatrix->layout());
    ASSERT_NE(grid, nullptr);
    // The first of each pair keeps its cell, which is why Cola sits at index 0 and Tripel at index
    // 1. The second of each pair takes the next cell nobody asked for, which is why Sinas sits at
    // index 2 and Water at index 3.
    const std::pair<int, int> expected[] = {{11, 0}, {12, 2}, {13, 1}, {14, 3}};
    for (const auto& [id, column] : expected) {
        SCOPED_TRACE(id);
        ASSERT_NE(Tile(id), nullptr);
        int row = -1, col = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(Tile(id)), &row, &col, &rowSpan, &columnSpan);
        EXPECT_EQ(row, 0);
        EXPECT_EQ(col, column);
    }
    // Displaced tiles stay in the first row, so the matrix keeps a single row.
    EXPECT_EQ(Category(0)->RowCount(), 1);

    // The matrix as the cashier sees it, at the till's two screen sizes in both themes.
    frame->btnMatrix->click();
    frame->UpdateMatrixCells();
    frame->show();
    for (const QSize size : {QSize(1200, 760), QSize(1920, 1080)}) {
        form->resize(size);
        frame->resize(size);
        for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"}) {
            // Each style book is applied and pending events are processed before the shot, so the
            // shot shows the new theme.
            TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
            QCoreApplication::processEvents();
            E2eShot(QStringLiteral("shop-matrix-one-cell-%1x%2").arg(size.width()).arg(size.height()), frame);
        }
    }
}

TEST_F(ShopFrame, TheMinusRemovesTheFirstLineOfTheProduct)
{
    BindShop(Shop(Categories(1), StandardProducts()));
    // Both lines are Sinas at the same price, and the order lists 902 first.
    OrderLines({Line(902, 12, 3.0), Line(903, 12, 3.0)});
    frame->UpdateMatrixCells();
    std::vector<int> deleted;
    // Records every delete request. The subscription ends before the vector is checked.
    const int sub = TMsg::Subscribe<TDeleteShopOrderItem>([&](TDeleteShopOrderItem m) { deleted.push_back(m.OrderItemId); });
    QTest::mouseClick(Tile(12)->MinusButton(), Qt::LeftButton);
    // A product id with no line in the order sends no delete, which the single recorded id
    // confirms.
    frame->DeleteProductFromCart(99);   // not in the order: nothing
    TMsg::UnSubscribe<TDeleteShopOrderItem>(sub);
    EXPECT_EQ(deleted, std::vector<int>{903});   // the lines come newest first
    // No product has been added through the frame in this test, and the flag reads false.
    EXPECT_FALSE(frame->LastProductHasUnlimitedSupply());
}

TEST_F(ShopFrame, BarcodeAddsTheExactProductAndAlwaysEmptiesTheBox)
{
    BindShop(Shop(Categories(2), StandardProducts()));
    struct Case { const char* typed; int added; };
    // Surrounding spaces are ignored. A barcode prefix, an unknown text and an empty box add
    // nothing, and 0 stands for "no line sent".
    const Case cases[] = {{" 8710001 ", 11}, {"8710101", 21}, {"87100", 0}, {"unknown", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        sent.clear();
        frame->tbSearchEdit->setText(QString::fromUtf8(c.typed));
        frame->AddOrderWhenBarcode();
        EXPECT_EQ(sent.empty() ? 0 : sent[0].TicketTypeId, c.added);
        // The box is emptied whether or not a product was found.
        EXPECT_TRUE(frame->tbSearchEdit->text().isEmpty());
    }
    // Enter in the box does the same.
    sent.clear();
    // Enter is tested in grid mode, where the same box also filters the grid.
    frame->SetShopDisplayMode(TShopDisplayMode::sdmGrid);
    frame->tbSearchEdit->setText("8710003");
    QTest::keyClick(frame->tbSearchEdit, Qt::Key_Return);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].TicketTypeId, 12);
}

TEST_F(ShopFrame, GridSearchFiltersAndAClickOnANumberAddsTheProduct)
{
    BindShop(Shop(Categories(2), StandardProducts()));
    frame->SetShopDisplayMode(TShopDisplayMode::sdmGrid);
    // The lower-case text still finds Cola, which leaves two grid rows.
    frame->tbSearchEdit->setText("cola");
    ASSERT_EQ(frame->GridList->RowCount(), 2);
    // Column 0 has width zero, so the cashier never sees it. A click in that column adds nothing,
    // while a click in column 1 of the same row adds Cola.
    EXPECT_EQ(frame->GridList->ColumnWidth(0), 0);
    frame->GridList->OnCellClick(1, 0);   // the header row: no number
    EXPECT_TRUE(sent.empty());
    frame->GridList->OnCellClick(1, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].TicketTypeId, 11);
}

TEST_F(ShopFrame, OlderTransactionModesRefuseAndSendNothing)
{
    BindShop(Shop(Categories(1), StandardProducts()));
    // Each of these modes is refused with the same error note, and nothing is sent.
    for (TTilloraMode mode : {TTilloraMode::TerugboekenBM, TTilloraMode::Afgehaald, TTilloraMode::Init}) {
        notes.clear();
        main->CurrentTilloraMode = mode;
        frame->AddProductToCart(11, TDiscountType::dtNone);
        EXPECT_EQ(NoteTexts(), QStringList{"Niet mogelijk, oudere transactie actief"});
        EXPECT_EQ(notes[0].NotificationType, TNotificationType::Error);
    }
    EXPECT_TRUE(sent.empty());
    // Collecting a reservation is not an older transaction, so the same call sends Cola.
    main->CurrentTilloraMode = TTilloraMode::AfhalenReservering;
    frame->AddProductToCart(11, TDiscountType::dtNone);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ShopFrame, OrderEventsReloadOnlyInShopModeAndNotAfterAnUnlimitedProduct)
{
    BindShop(Shop(Categories(1), StandardProducts()));
    // A fixed 300 ms wait, long enough for an asynchronous reload to have started. Without it, a
    // check on the request count would pass too early.
    auto settle = [] { QTest::qWait(300); };
    const size_t start = ShopRequests();

    // With horeca mode off, none of these eight messages may reload the shop or send a line.
    uCommon::HorecaMode = false;
    for (auto send : std::vector<std::function<void()>>{
             [] { TMsg::Send(TOrderIsLoaded{}); }, [] { TMsg::Send(TOrderIsCommitedMessage{}); },
             [] { TMsg::Send(TOrderIsDeletedMessage{}); }, [] { TMsg::Send(TOrderItemIsDeletedMessage{1}); },
             [] { TMsg::Send(TBookbackMessage{}); }, [] { TMsg::Send(TTilloraIsReset{}); },
             [] { TMsg::Send(TOrderItemAddedMessage{11, true, "Cola", false}); },
             [] { TMsg::Send(TResponseUserSelectedProductForDiscountMessage{900, 11, "Cola", Currency::FromCents(300)}); }})
        send();
    settle();
    EXPECT_EQ(ShopRequests(), start);
    EXPECT_TRUE(sent.empty());

    uCommon::HorecaMode = true;
    // Adding Cola, which is unlimited, makes the frame skip the reload for the next order-loaded
    // event only.
    frame->AddProductToCart(11, TDiscountType::dtNone);   // unlimited
    TMsg::Send(TOrderIsLoaded{});
    settle();
    EXPECT_EQ(ShopRequests(), start);
    TMsg::Send(TOrderIsLoaded{});
    // The second order-loaded event reloads the shop once, so the skip after an unlimited product
    // lasts for one event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShopRequests() == start + 1; }, 15000));
}

TEST_F(ShopFrame, OnlyALimitedProductRecomputesTheTransactionDiscount)
{
    // A 10 % transaction discount, so its line should be 0.1 of the shop lines.
    BindShop(Shop(Categories(1), StandardProducts(),
                  {QJsonObject{{"ticketTypeId", 93}, {"name", "Personeel"}, {"discountPercentage", 0.1},
                               {"discountIsOnTransaction", true}, {"sortOrder", 1}}}));
    // The shop lines total 6.00, but the discount line holds only -0.30.
    OrderLines({Line(900, 12, 3.0), Line(901, 11, 3.0), Line(905, 93, -0.3, 1, false)});
    // The message for Cola, whose last field is true, leaves the discount line untouched.
    TMsg::Send(TOrderItemAddedMessage{11, true, "Cola", true});
    EXPECT_TRUE(sent.empty());
    TMsg::Send(TOrderItemAddedMessage{12, true, "Sinas", false});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].DoUpdateExisting);
    EXPECT_EQ(sent[0].OrgOrderDetailId, 905);
    EXPECT_EQ(sent[0].SalePrice, Currency::FromCents(-60));
}

TEST_F(ShopFrame, DisplayModeIsSavedAndUsedAtTheNextStart)
{
    BindShop(Shop(Categories(1), StandardProducts()));
    // What the settings file holds, read again as at the next start.
    auto saved = [&] {
        helper->TableSettings.Edit();
        helper->TableSettings.FieldByName("ShopDisplayMode").SetAsInteger(7);
        helper->TableSettings.Post();
        helper->LoadSettings();
        return helper->TableSettings.FieldByName("ShopDisplayMode").AsInteger();
    };
    frame->btnGrid->click();
    EXPECT_EQ(frame->TabControlShop->currentWidget(), frame->TabItemGrid);
    EXPECT_FALSE(frame->TQToolbarGrid->isHidden());
    // Grid mode reads back as 1 and matrix mode as 0.
    EXPECT_EQ(saved(), 1);

    // A fresh frame bound against the same settings starts in the mode that was saved, which is
    // grid here.
    auto* next = new TFrameHorecaRetail(form, form);
    next->Bind();
    EXPECT_EQ(next->ShopDisplayMode(), TShopDisplayMode::sdmGrid);
    next->btnMatrix->click();
    EXPECT_TRUE(next->TQToolbarGrid->isHidden());
    EXPECT_EQ(saved(), 0);
    delete next;
}

// ---- the discount dialog

TEST_F(ShopFrame, DiscountDialogListsTheDiscountsInOrderAndClosesAfterARefusal)
{
    // The JSON lists Vaste gast first, but with sortOrder 2, and Happy hour with sortOrder 1.
    const QJsonArray discounts{
        QJsonObject{{"ticketTypeId", 92}, {"name", "Vaste gast"}, {"discountPercentage", 0.15}, {"discountIsOnTransaction", true}, {"sortOrder", 2}},
        QJsonObject{{"ticketTypeId", 91}, {"name", "Happy hour"}, {"discountPercentage", 0.5}, {"discountIsOnTransaction", false}, {"sortOrder", 1}}};
    BindShop(Shop(Categories(1), StandardProducts(), discounts));
    auto* dialog = TFormBase::ChildForm<TFormDiscounts>(form);
    dialog->show();
    QStringList texts;
    for (QToolButton* b : dialog->DiscountButtons())
        texts << b->text();
    // Keys follow sortOrder, not the order in the JSON.
    EXPECT_EQ(texts, (QStringList{"Happy hour", "Vaste gast"}));

    // A transaction discount on an order that already has one is refused; the dialog goes all the same.
    OrderLines({Line(900, 12, 3.0), Line(905, 92, -0.45, 1, false)});
    // The guarded pointer becomes null if the dialog is deleted, so the wait below holds whether
    // the dialog hides or is destroyed.
    QPointer<TFormDiscounts> alive(dialog);
    dialog->DiscountButtons()[1]->click();
    EXPECT_EQ(NoteTexts(), QStringList{"Een transactie korting kan niet gecombineerd worden met een andere korting"});
    EXPECT_TRUE(sent.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive || alive->isHidden(); }, 5000));
}

// The keys take the dialog's width: a long name wraps and ends in "…" with the whole name where the
// pointer rests on its key, a short one reads whole, and stepping through the keys never scrolls the
// list sideways.
TEST_F(ShopFrame, DiscountKeysFitTheDialogAndALongNameEndsInAnEllipsis)
{
    // The name holds an '&' and is three times a long phrase. It is too wide for one key and must
    // be shortened.
    const QString longName = QStringLiteral("Vaste gast & het Koninklijk Concertgebouworkest Noordwijkerhout ").repeated(3).trimmed();
    const QJsonArray discounts{
        QJsonObject{{"ticketTypeId", 91}, {"name", "Happy hour"}, {"discountPercentage", 0.5}, {"discountIsOnTransaction", false}, {"sortOrder", 1}},
        QJsonObject{{"ticketTypeId", 92}, {"name", longName}, {"discountPercentage", 0.15}, {"discountIsOnTransaction", true}, {"sortOrder", 2}}};
    BindShop(Shop(Categories(1), StandardProducts(), discounts));
    auto* dialog = TFormBase::ChildForm<TFormDiscounts>(form);
    dialog->show();
    QCoreApplication::processEvents();
    const auto keys = dialog->DiscountButtons();
    ASSERT_EQ(keys.size(), 2);
    QScrollArea* list = dialog->VertScrollBox1;
    // Three passes: one before any Tab and two after a Tab each, so moving focus between keys is
    // checked too.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        // The list's content is no wider than its viewport, and the list never scrolls sideways.
        EXPECT_LE(list->widget()->width(), list->viewport()->width());
        EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
        for (QToolButton* key : keys) {
            EXPECT_TRUE(list->viewport()->rect().contains(QRect(key->mapTo(list->viewport(), QPoint(0, 0)), key->size())));
            // '&' is doubled in a button's text to show a literal '&', so the pair is folded back
            // before measuring. Each wrapped line must fit the key's width minus 14.
            for (const QString& line : key->text().replace(QStringLiteral("&&"), QStringLiteral("&")).split(u'\n'))
                EXPECT_LE(key->fontMetrics().horizontalAdvance(line), key->width() - 14) << line.toStdString();
        }
        // Tab goes to whichever widget has focus, falling back to the dialog when none has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(keys[0]->text(), QStringLiteral("Happy hour"));
    EXPECT_TRUE(keys[1]->text().endsWith(QStringLiteral("…"))) << keys[1]->text().toStdString();
    // Any tooltip left from earlier is hidden first, so the tooltip found below belongs to the
    // hovered key.
    QToolTip::hideText();
    Hover(keys[1], keys[1]->rect().center());
    ASSERT_NE(ShownTip(), nullptr);
    // The tooltip carries the full name, untrimmed by the ellipsis on the key.
    EXPECT_EQ(QToolTip::text(), longName);
    dialog->close();
}

TEST_F(ShopFrame, DiscountDialogWithoutDiscountsHasNoButton)
{
    BindShop(Shop(Categories(1), StandardProducts()));
    auto* dialog = TFormBase::ChildForm<TFormDiscounts>(form);
    dialog->show();
    // With no discounts the dialog has no keys. It offers only the No button, and Yes is hidden.
    EXPECT_TRUE(dialog->DiscountButtons().isEmpty());
    EXPECT_FALSE(dialog->btnNo->isHidden());
    EXPECT_TRUE(dialog->btnYes->isHidden());
    dialog->close();
}

// ---- the right-hand panel

namespace {

// Adds the right-hand panel to the shop frame fixture. The panel is created on the same form.
class ShopPanel : public ShopFrame
{
protected:
    void SetUp() override
    {
        ShopFrame::SetUp();
        right = new TFrameHorecaRetailRight(form, form);
    }
    void Roles(const char* json, bool tables = false)
    {
        QString error;
        // Roles come first. The member table decides only whether the venue allows table booking,
        // and the panel reads both when it binds.
        ASSERT_TRUE(main->TableRoles->LoadFromJson(json, {}, &error)) << error.toStdString();
        ASSERT_TRUE(main->TableMember->LoadFromJson(
            QStringLiteral(R"([{"AllowTableBookingInHoreca":%1}])").arg(tables ? "true" : "false").toUtf8(), {}, &error));
        // The panel applies roles and the venue flag only when it binds, so it is rebound after
        // every change.
        right->Bind();
    }
    void Order(int status)
    {
        // Close and Open empty the order table, so it then holds exactly one order, 5001, with the
        // given status.
        main->TableOrder->Close();
        main->TableOrder->Open();
        main->TableOrder->AppendRecord({{"Id", 5001}, {"Status", status}});
    }
    // The text of the message dialog over the form, if one is open.
    QString MessageShown() const
    {
        // Only a visible dialog counts. A closed dialog waiting for deletion returns nothing.
        for (auto* d : form->findChildren<TSimpleTextDialog*>())
            if (d->isVisible())
                return d->MemoText->toPlainText();
        return {};
    }
    TFrameHorecaRetailRight* right = nullptr;
};

} // namespace

TEST_F(ShopPanel, RolesDecideTheDiscountButtonsAndTheVenueTheTableButtons)
{
    // comp, discount and marks follow the roles alone, while tableButtons follows only the venue
    // flag.
    struct Case { const char* roles; bool tables; bool comp, discount, marks, tableButtons; };
    const Case cases[] = {
        {R"([{"Rol":"HorecaRetailDamages"}])", false, true, false, true, false},
        {R"([{"Rol":"SecurityUserCanAddDiscountsInTillora"}])", true, true, true, false, true},
        {R"([{"Rol":"SecurityUserCanAddDiscountsInTillora"},{"Rol":"HorecaRetailDamages"}])", false, true, true, true, false},
        {R"([{"Rol":"Sale"}])", true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roles);
        Roles(c.roles, c.tables);
        // The compensation button shows with either the damages role or the discount role, and
        // with neither it is hidden.
        EXPECT_EQ(!right->btnShowDiscountComp->isHidden(), c.comp);
        EXPECT_EQ(!right->btnDiscount->isHidden(), c.discount);
        for (TTQButton* b : {right->btnDamaged, right->btnPromotion, right->btnOwnUse})
            EXPECT_EQ(!b->isHidden(), c.marks);
        EXPECT_EQ(!right->btnTables->isHidden(), c.tableButtons);
        EXPECT_EQ(!right->btnOpenChecks->isHidden(), c.tableButtons);
    }
}

TEST_F(ShopPanel, MarkingsNeedAShopProductAndTellTheOrderPanel)
{
    Roles(R"([{"Rol":"SecurityUserCanAddDiscountsInTillora"},{"Rol":"HorecaRetailDamages"}])");
    std::vector<TRevenueTypeSelectTypeMessage> marks;
    const int sub = TMsg::Subscribe<TRevenueTypeSelectTypeMessage>([&](const TRevenueTypeSelectTypeMessage& m) { marks.push_back(m); });
    // Opens the discount pop-up before the clicks, since its buttons are reached through it.
    right->OpenDiscountPopup();
    EXPECT_TRUE(right->PopupDiscount->isVisible());

    // The order holds only a ticket line, so there is no shop line to mark or discount.
    OrderLines({Line(903, 101, 25.0, 1, false)});   // a ticket only
    for (TTQButton* b : {right->btnDamaged, right->btnDiscount}) {
        b->click();
        EXPECT_EQ(MessageShown(), "Sla eerst product(en) aan.");
        // The message dialog is closed and its deferred deletion run before the next button. The
        // second click's message is then the one checked.
        for (auto* d : form->findChildren<TSimpleTextDialog*>())
            d->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(marks.empty());
    // The refusal stops the discount button before it opens its dialog.
    EXPECT_TRUE(form->findChildren<TFormDiscounts*>().isEmpty());

    OrderLines({Line(900, 12, 3.0)});
    right->btnDamaged->click();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].RevenueType, TRevenueType::rtDamaged);
    EXPECT_EQ(marks[0].MarkText, "Breuk");
    // A marking closes the pop-up. The test reopens it before the next button.
    EXPECT_FALSE(right->PopupDiscount->isVisible());
    right->OpenDiscountPopup();
    right->btnOwnUse->click();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].RevenueType, TRevenueType::rtOwnUse);
    EXPECT_EQ(marks[1].MarkText, "Eigen gebruik");

    // "Korting" opens the dialog over the form and leaves the pop-up open.
    right->OpenDiscountPopup();
    right->btnDiscount->click();
    // Exactly one dialog is opened, as a child of the form.
    ASSERT_EQ(form->findChildren<TFormDiscounts*>().size(), 1);
    EXPECT_EQ(form->findChildren<TFormDiscounts*>()[0]->windowTitle(), "Kies uw korting");
    EXPECT_TRUE(right->PopupDiscount->isVisible());
    TMsg::UnSubscribe<TRevenueTypeSelectTypeMessage>(sub);
}

TEST_F(ShopPanel, TheDiscountMenuStaysOpenUntilItsCloseKeyEscapeOrAnotherWorkArea)
{
    BindShop(Shop(Categories(1), StandardProducts(),
                  {QJsonObject{{"ticketTypeId", 92}, {"name", "Vaste gast"}, {"discountPercentage", 0.15},
                               {"discountIsOnTransaction", true}, {"sortOrder", 1}}}));
    Roles(R"([{"Rol":"SecurityUserCanAddDiscountsInTillora"}])");
    OrderLines({Line(900, 12, 3.0)});
    // The panel sits in the shop's column, which the window hides when another work area shows.
    auto* column = new QWidget(form);
    right->setParent(column);
    column->show();
    right->show();
    form->show();
    // The form must be exposed before key presses can reach it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    // Returns the last visible discount dialog, or null if none is visible. The guarded pointer
    // turns null if the dialog is deleted later.
    auto openDialog = [&] {
        QPointer<TFormDiscounts> dialog;
        for (TFormDiscounts* d : form->findChildren<TFormDiscounts*>())
            if (d->isVisible())
                dialog = d;
        return dialog;
    };
    // A discount chosen or the dialog cancelled: the dialog goes, the menu stays for the next choice.
    right->OpenDiscountPopup();
    for (bool choose : {true, false}) {
        SCOPED_TRACE(choose);
        right->btnDiscount->click();
        QPointer<TFormDiscounts> dialog = openDialog();
        ASSERT_FALSE(dialog.isNull());
        ASSERT_EQ(dialog->DiscountButtons().size(), 1);
        if (choose)
            dialog->DiscountButtons()[0]->click();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull() || dialog->isHidden(); }, 5000));
        EXPECT_TRUE(right->PopupDiscount->isVisible());
        // The closed dialog's deferred deletion is run, so the next pass finds only the new
        // dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Only the pass that chose a discount sent a line, and that line is Vaste gast.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].TicketTypeId, 92);

    struct Case { const char* name; std::function<void()> close; };
    const Case cases[] = {
        {"its close key", [&] { right->btnClose->click(); }},
        {"Escape in the window", [&] { QTest::keyClick(form, Qt::Key_Escape); }},
        {"another work area", [&] { column->hide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each way of closing starts from a shown column and an open menu.
        column->show();
        right->OpenDiscountPopup();
        ASSERT_TRUE(right->PopupDiscount->isVisible());
        c.close();
        EXPECT_FALSE(right->PopupDiscount->isVisible());
    }
    // Escape with the menu gone is the window's own again.
    column->show();
    bool seen = false;
    // An event filter on the form records whether Escape reaches it. It returns false so the key
    // still goes on to the form.
    struct TSeen : QObject {
        bool* Seen;
        explicit TSeen(bool* s) : Seen(s) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
                *Seen = true;
            return false;
        }
    } watch(&seen);
    form->installEventFilter(&watch);
    QTest::keyClick(form, Qt::Key_Escape);
    // With the menu closed, Escape is no longer taken by the menu and reaches the window.
    EXPECT_TRUE(seen);
}

TEST_F(ShopPanel, CopyReceiptOnlyForAPaidOrderAndPrintedOnTheHorecaPrinter)
{
    // The fake print queue records each job and its arguments in place of a real print command.
    TFakeLp lp;
    // Two printers are offered. The setting "Epson" must pick the one whose queue is epson_tm.
    Helpers::SetSystemPrinterProvider([] {
        return QList<TSystemPrinter>{{QStringLiteral("Kassa BOCA Lemur"), QStringLiteral("boca_lemur")},
                                     {QStringLiteral("Epson TM-T88"), QStringLiteral("epson_tm")}};
    });
    helper->TableSettings.Edit();
    helper->TableSettings.FieldByName("PrinterHorecaName").SetAsString("Epson");
    helper->TableSettings.FieldByName("PrinterHorecaTypeId").SetAsInteger(6);   // the terminal: not used here
    helper->TableSettings.Post();
    OrderLines({Line(900, 12, 3.0), Line(901, 11, 3.0)});
    Roles("[]");

    // Status -1 leaves no order record. Both -1 and status 2 disable the button, and a direct call
    // only warns.
    for (int status : {-1, 2}) {
        SCOPED_TRACE(status);
        if (status >= 0)
            Order(status);
        right->Bind();
        EXPECT_FALSE(right->btnPrintCurrentSelectedOrder->isEnabled());
        notes.clear();
        right->PrintSelectedShopHorecaBon();
        EXPECT_EQ(NoteTexts(), QStringList{"Niet mogelijk met deze transactie"});
        EXPECT_EQ(notes[0].NotificationType, TNotificationType::Warning);
    }
    // Both refusals happen before any request reaches the back end.
    EXPECT_EQ(backend.RequestCount(), 0u);

    // Status 0 enables the copy button for order 5001.
    Order(0);
    right->Bind();
    EXPECT_TRUE(right->btnPrintCurrentSelectedOrder->isEnabled());
    main->SetIsCheckedFlag(900, false);   // the copy takes every line that is not booked back
    backend.On("GET", "/GetHorecaHardcopy", TFakeAnswer::Json(R"({"ClientPrintLine":"KOPIE BON\n2 x 3,00"})"));
    notes.clear();
    right->btnPrintCurrentSelectedOrder->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.empty(); }, 15000));
    EXPECT_EQ(NoteTexts(), QStringList{"Klaar met printen van bon"});
    ASSERT_EQ(lp.Jobs().size(), 1u);
    // The job goes to the queue of the printer chosen by name, not to the first printer offered.
    EXPECT_EQ(lp.Jobs()[0].Args[1], "epson_tm");
    // The printed bytes are the back end's receipt text as prepared for the queue.
    EXPECT_EQ(QByteArray::fromStdString(lp.Jobs()[0].Content), Helpers::QueueJobBytes("KOPIE BON\n2 x 3,00"));
    const TFakeRequest r = backend.LastRequest();
    EXPECT_EQ(r.Header("orderId"), "5001");
    // Both order lines are sent in the request body.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).array().size(), 2);

    // An empty receipt, and a print queue that refuses the job.
    backend.On("GET", "/GetHorecaHardcopy", TFakeAnswer::Json(R"({"ClientPrintLine":""})"));
    notes.clear();
    right->PrintSelectedShopHorecaBon();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.empty(); }, 15000));
    EXPECT_EQ(NoteTexts(), QStringList{"Geen bon gevonden"});
    EXPECT_EQ(notes[0].NotificationType, TNotificationType::Error);

    backend.On("GET", "/GetHorecaHardcopy", TFakeAnswer::Json(R"({"ClientPrintLine":"KOPIE"})"));
    // A print queue that exits with code 1 makes the panel open a dialog titled "Print fout.",
    // which the wait below looks for.
    lp.SetExitCode(1);
    right->PrintSelectedShopHorecaBon();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto* d : form->findChildren<TSimpleTextDialog*>())
            if (d->isVisible() && d->windowTitle() == "Print fout.")
                return true;
        return false;
    }, 15000));
}
