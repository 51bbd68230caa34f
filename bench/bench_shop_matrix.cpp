// The shop's product matrix for 500 products in 10 categories: from the products answer to every
// tile built, with the first category bound and painted, against plain widgets of the same shape (per
// category a grid of frames with three labels each, the first category painted) built from the same
// answer. Both sides build all 500 tiles and bind only the first category's 50, as the shop does until
// the cashier opens another category. Interleaved rounds; prints both medians and their ratio.
#include "BenchSupport.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "horeca/uDmHorecaRetail.h"
#include "horeca/uFrameHorecaRetail.h"
#include "horeca/uFrameHorecaRetailMatrixCells.h"
#include "ui/MemTableModel.h"
#include "ui/Styles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Categories = 10;
constexpr int PerCategory = 50;
constexpr int Columns = 5;
constexpr int Rounds = 15;

// Values differ row by row, as in a real answer.
QByteArray Answer()
{
    QJsonArray categories, products;
    for (int c = 1; c <= Categories; ++c)
        categories.append(QJsonObject{{"id", c}, {"name", QStringLiteral("Categorie %1").arg(c)}, {"sortOrder", c}});
    for (int i = 0; i < Categories * PerCategory; ++i) {
        const int inCategory = i % PerCategory;
        const bool unlimited = i % 3 == 0;
        products.append(QJsonObject{
            {"ticketTypeId", 5000 + i}, {"name", QStringLiteral("Product %1 %2").arg(i).arg(QChar('A' + i % 26))},
            {"barcode", QString::number(87100000 + i)}, {"salePrice", (150 + (i * 37) % 900) / 100.0},
            {"capacity", unlimited ? 0 : (i * 7) % 40}, {"capacityIsUnlimited", unlimited},
            {"categoryId", 1 + i / PerCategory}, {"productColumn", 1 + inCategory % Columns},
            {"productRow", 1 + inCategory / Columns}, {"horecaRetailViewType", 0}, {"tax", 9}});
    }
    return QJsonDocument(QJsonObject{{"shopCategories", categories}, {"shopProduct", products}, {"shopDiscounts", QJsonArray{}}})
        .toJson(QJsonDocument::Compact);
}

// The shop's own road from the answer: the module's adapters fill its tables, the grid copy is made,
// the matrix is built and the first category bound.
void BuildShop(TFrameHorecaRetail& frame, const QByteArray& answer)
{
    TdmHorecaAndRetail* dm = dmHorecaAndRetail;
    dm->TableShopDataset->RestResponse().RawBytes = answer;
    dm->StartBindProductShadow();
    for (TZKRESTResponseDataSetAdapter* a : {dm->dsaShopCategories, dm->dsShopProducts, dm->dsShopDiscounts})
        a->UpdateDataSet();
    dm->TableShopCategories->AppendRecord({{"Id", -1}, {"name", QStringLiteral("Geen categorie")}, {"sortOrder", -1}});
    dm->EndBindProductShadow();
    frame.DestroyMatrix();
    frame.BindMatrix();
}

// The plain side: the same answer read with Qt's JSON, one page per category with a grid of frames of
// three labels (name, price, capacity) for every product, the labels of the first category's tiles
// filled, the first page shown.
void BuildPlain(QStackedWidget& pages, const QByteArray& answer)
{
    while (pages.count() > 0) {
        QWidget* w = pages.widget(0);
        pages.removeWidget(w);
        delete w;
    }
    const QJsonObject doc = QJsonDocument::fromJson(answer).object();
    std::vector<QGridLayout*> grids;
    for (int c = 0; c < Categories; ++c) {
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* grid = new QGridLayout(content);
        grid->setSpacing(0);
        area->setWidget(content);
        pages.addWidget(area);
        grids.push_back(grid);
    }
    for (const QJsonValue& v : doc.value("shopProduct").toArray()) {
        const QJsonObject p = v.toObject();
        const int category = p.value("categoryId").toInt();
        auto* tile = new QFrame;
        tile->setFixedHeight(112);
        auto* labels = new QVBoxLayout(tile);
        auto* name = new QLabel;
        auto* price = new QLabel;
        auto* capacity = new QLabel;
        labels->addWidget(name);
        labels->addWidget(price);
        labels->addWidget(capacity);
        if (category == 1) {
            name->setText(p.value("name").toString());
            price->setText(TGridFormat::MoneyText(Currency::FromDouble(p.value("salePrice").toDouble())));
            capacity->setText(p.value("capacityIsUnlimited").toBool()
                                  ? QString()
                                  : QStringLiteral("Bs: %1").arg(p.value("capacity").toInt()));
        }
        grids[size_t(category - 1)]->addWidget(tile, p.value("productRow").toInt() - 1,
                                               p.value("productColumn").toInt() - 1);
    }
    pages.setCurrentIndex(0);
}



} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    PrepareWindowBenchmark(settings);
    QApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("BENCH_NO_STYLE"))
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    TdmHelper helper;
    TdmMain dm;
    uCommon::HorecaMode = true;
    const QByteArray answer = Answer();

    QWidget shopWindow;
    shopWindow.resize(900, 800);
    auto* frame = new TFrameHorecaRetail(nullptr, &shopWindow);
    frame->setGeometry(0, 0, 900, 800);
    shopWindow.show();

    QWidget plainWindow;
    plainWindow.resize(900, 800);
    auto* pages = new QStackedWidget(&plainWindow);
    pages->setGeometry(0, 0, 900, 800);
    plainWindow.show();
    Settle();

    // Warm up both once.
    BuildShop(*frame, answer);
    shopWindow.repaint();
    BuildPlain(*pages, answer);
    plainWindow.repaint();
    Settle();

    std::vector<double> shopMs, plainMs;
    QElapsedTimer timer;
    for (int round = 0; round < Rounds; ++round) {
        timer.start();
        BuildShop(*frame, answer);
        Settle();
        shopWindow.repaint();
        shopMs.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        BuildPlain(*pages, answer);
        Settle();
        plainWindow.repaint();
        plainMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    int tiles = 0;
    for (auto* tab : frame->CategoryTabs())
        tiles += tab->frameHorecaRetailMatrixCells->ListMatrixCells.size();
    int plainTiles = 0;
    for (int i = 0; i < pages->count(); ++i)
        plainTiles += int(static_cast<QScrollArea*>(pages->widget(i))
                              ->widget()->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly).size());
    const double a = Median(shopMs), b = Median(plainMs);
    std::printf("tiles built: all, on both sides (shop %d in %d categories, plain %d); bound: the first category's %d, "
                "on both sides\n", tiles, int(frame->CategoryTabs().size()), plainTiles, PerCategory);
    std::printf("shop matrix from the answer, first category bound, painted:                        median %.2f ms\n", a);
    std::printf("plain pages of frames with three labels from the same answer, first page painted:   median %.2f ms\n", b);
    std::printf("ratio shop / plain: %.2f (%d interleaved rounds)\n", a / b, Rounds);
    return 0;
}
