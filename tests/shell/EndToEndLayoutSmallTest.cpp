// The places a small screen squeezes most, through the window, with a venue's long names, at
// 1024 x 768, at the window's least size, at the start size (1200 x 760) and on a large screen
// (1920 x 1080), in both themes: the cash book with counts of four-digit amounts, the visitor form
// with long interests and a long organisation, the shop's tiles with their stock, and the history.
// No amount is cut, a text that is cut ends in "…" with its whole under the pointer, and no key lies
// over another's text. Screenshots of each place go to the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"
#include "tests/shell/LayoutFaults.h"
#include "tests/shell/StandIns.h"
#include "tests/support/ToolTips.h"

#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "horeca/uFrameHorecaRetail.h"
#include "horeca/uFrameHorecaRetailCell.h"
#include "horeca/uFrameHorecaRetailMatrixCells.h"
#include "orders/cashbook/uFormCashBook.h"
#include "orders/cashbook/uFormCashBooks.h"
#include "ui/ElidedChoice.h"
#include "ui/MemTableModel.h"
#include "ui/OutsideCaption.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "visitors/VisitorDateEdit.h"
#include "visitors/uFrameAssociation.h"
#include "visitors/uFrameVisitor.h"
#include "visitors/uFrameVisitorSummary.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>

namespace {


// The bar's cashier at the foyer's desk (tickets, the shop and the cash books).
class EndToEndLayoutSmall : public TFoyerBarLongNamesFixture
{
protected:

    // 1024 x 768, the window's least size where it has one of its own, the start size and a large screen.
    QList<QSize> Sizes() const
    {
        // A window that cannot go as small as 1024 x 768 is checked at the least it allows.
        const QSize least = w->minimumSize();
        QList<QSize> sizes{QSize(1024, 768).expandedTo(least)};
        if (least.width() > 0 && least.height() > 0 && least != sizes.first() && least.width() <= 1024 && least.height() <= 768)
            sizes << least;
        sizes << QSize(1200, 760) << QSize(1920, 1080);
        return E2eRunSizes(sizes);
    }
    void Resize(QSize size)
    {
        w->resize(size);
        QTest::qWait(250);
        ASSERT_EQ(w->size(), size);
    }
    void Hands()
    {
        for (auto* setup : w->findChildren<TStandInPrinterConfigDialog*>())
            if (setup->isVisible())
                setup->DoOk();
        (void)QTest::qWaitFor([this] { return !Open<TStandInPrinterConfigDialog>() && Idle(); }, 10000);
        QTest::qWait(100);
    }
    // The layout check of one place in both themes (the dark one stays on), `more` in each, and its pictures.
    void Check(const QString& place, QWidget* root, const std::function<void()>& more = {})
    {
        const QString size = QStringLiteral("-%1x%2").arg(w->width()).arg(w->height());
        E2eInBothThemes([&] {
            EXPECT_EQ(LayoutCheck::AllFaults(root).join(u'\n').toStdString(), "") << place.toStdString();
            if (more)
                more();
            E2eShot(QStringLiteral("layout-small-") + place + size, root);
        });
    }
    // An amount shows whole: its text inside the label's room.
    static void ExpectWhole(const QLabel* amount, const QString& expected = {})
    {
        SCOPED_TRACE(amount->objectName().toStdString());
        if (!expected.isEmpty())
            EXPECT_EQ(amount->text(), expected);
        EXPECT_LE(amount->fontMetrics().horizontalAdvance(amount->text()), amount->contentsRect().width()) << amount->text().toStdString();
        EXPECT_EQ(LayoutCheck::ShownPart(amount), amount->rect()) << amount->text().toStdString();
    }
};

} // namespace

// ---------------------------------------------------------------- the cash book

// The first cash book, counted with notes of 200 and 100 and coins, so every total has four digits
// or more: each denomination's total, the drawer at the start and at the end and the cash turnover
// read whole at every size; "Kas omzet" and the other captions whole or cut with "…".
TEST_F(EndToEndLayoutSmall, TheCashBookShowsEveryAmountWholeAtEverySize)
{
    Hands();
    QPointer<TfrmCashBooks> books;
    ASSERT_TRUE(OpenCashBooks(books, true));
    QTest::mouseClick(books->GridCashBooks->viewport(), Qt::LeftButton, {},
                      books->GridCashBooks->visualRect(books->GridCashBooks->model()->index(0, 1)).center());
    Click(books->btnEdit);
    QPointer<TfrmCashBook> book;
    ASSERT_TRUE(Step("a cash book opens", [&] { return !(book = Open<TfrmCashBook>()).isNull() && !book->LoadDataBusy() && Idle(); }));
    // Counted as the cashier types them: 2 x 200 is € 400,00, 12 x 200 € 2.400,00.
    const struct
    {
        QList<QLineEdit*>* Edits;
        QList<QLabel*>* Totals;
        int Denomination;
        const char* Count;
        Currency Total;
    } counts[] = {
        {&book->EditBegin, &book->LabelTotalBegin, 0, "12", Currency::FromUnits(2400)},
        {&book->EditBegin, &book->LabelTotalBegin, 1, "15", Currency::FromUnits(1500)},
        {&book->EditBegin, &book->LabelTotalBegin, 11, "999", Currency::FromCents(4995)},
        {&book->EditEind, &book->LabelTotalEind, 0, "2", Currency::FromUnits(400)},
        {&book->EditEind, &book->LabelTotalEind, 1, "999", Currency::FromUnits(99900)},
        {&book->EditEind, &book->LabelTotalEind, 3, "48", Currency::FromUnits(960)},
    };
    for (const auto& c : counts) {
        QLineEdit* edit = (*c.Edits)[c.Denomination];
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::qWait(20);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.Count));
    }
    QTest::mouseClick(book->MemoNotities->viewport(), Qt::LeftButton);
    QTest::qWait(100);
    for (const QSize size : Sizes()) {
        SCOPED_TRACE(size.width());
        Resize(size);
        QTest::qWait(150);
        Check(QStringLiteral("cashbook"), book, [&] {
            for (const auto& c : counts)
                ExpectWhole((*c.Totals)[c.Denomination], TGridFormat::MoneyText(c.Total));
            for (QList<QLabel*>* totals : {&book->LabelTotalBegin, &book->LabelTotalEind})
                for (const QLabel* total : *totals)
                    ExpectWhole(total);
            for (const QLabel* amount : {book->lblKasBegin, book->lblKasEind, book->lblCalcKasOmzet, book->lblKasverschilBegin,
                                         book->lblOmzet})
                ExpectWhole(amount);
            EXPECT_GE(book->lblKasEind->text().size(), QStringLiteral("€ 1.000,00").size()) << book->lblKasEind->text().toStdString();
            // The payment types' amounts whole in their columns (the name gives way).
            TTQGrid* grid = book->gridPaymentTypes;
            ASSERT_GT(grid->Model()->rowCount(), 0);
            for (int row = 0; row < grid->Model()->rowCount(); ++row)
                for (int c = 1; c <= 3; ++c) {
                    const int column = grid->FixedColumns() + c;
                    const QString amount = grid->Model()->index(row, column).data().toString();
                    EXPECT_TRUE(amount.isEmpty() || amount.startsWith(QStringLiteral("€"))) << amount.toStdString();
                    EXPECT_LE(grid->fontMetrics().horizontalAdvance(amount) + 8, grid->columnWidth(column)) << amount.toStdString();
                }
        });
    }
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the cash book closes", [&] { return book.isNull() || !book->isVisible(); }));
}

// ---------------------------------------------------------------- the visitor form

// A visitor of an organisation with a long name, born on a date, and the venue's interests with
// long names: the form's fields show their start (cut with "…", whole under the pointer), the
// interests and their heading too, the date's clear key keeps off the date, and the passes' keys
// beside the form read whole or cut with "…".
TEST_F(EndToEndLayoutSmall, TheVisitorFormShowsTheStartOfLongTextsWithTheWholeUnderThePointer)
{
    const QString organisation = QStringLiteral("Toneelvrienden & het Koninklijk Concertgebouworkest Noordwijkerhout");
    MemTable* genres = dmMain->TableGenres;
    ASSERT_TRUE(HasRow(genres));
    for (int r = 0; r < genres->RecordCount(); ++r) {
        genres->SetRecNo(r);
        genres->Edit();
        TField name = genres->FieldByName(QStringLiteral("name"));
        name.SetAsString(name.AsString() + QStringLiteral(" & familievoorstellingen van het Concertgebouw"));
        genres->Post();
    }
    QPointer<TfrmSearchVisitorsAndOpenOrders> found;
    ASSERT_TRUE(SearchAtTheTop(QStringLiteral("Visser"), found));
    ASSERT_GE(found->GridVisitors->Model()->rowCount(), 1);
    QTest::mouseClick(found->GridVisitors->viewport(), Qt::LeftButton, {},
                      found->GridVisitors->visualRect(found->GridVisitors->Model()->index(0, 1)).center());
    ASSERT_TRUE(Step("Bram Visser", [&] { return dmMain->GetCurrentVisitorId() == 1004 && Idle(); }));
    MemTable* visitor = dmMain->TableVisitor;
    visitor->Edit();
    visitor->FieldByName(QStringLiteral("Organisation")).SetAsString(organisation);
    visitor->FieldByName(QStringLiteral("DateOfBirth")).SetAsDateTime(QDateTime(QDate(1976, 12, 16), QTime(0, 0)));
    visitor->Post();

    for (const QSize size : Sizes()) {
        SCOPED_TRACE(size.width());
        Resize(size);
        Key(Qt::Key_F9);
        ASSERT_TRUE(Step("the history", [&] { return w->ActiveLeftTab() == w->TabItemHistory && Idle(); }));
        Key(Qt::Key_F8);
        ASSERT_TRUE(Step("the visitor form", [&] { return w->ActiveLeftTab() == w->TabItemVisitor && Idle(); }));
        QTest::qWait(400);
        auto* form = w->TabItemVisitor->findChild<TFrameVisitor*>();
        ASSERT_NE(form, nullptr);
        TfrmAssociation* interests = form->FrmGenres();
        // The form's "Normaal" tab: the organisation, the date of birth and the interests.
        QTest::mouseClick(form->TabControlVisitor, Qt::LeftButton, {}, form->TabControlVisitor->tabRect(1).center());
        ASSERT_NE(interests, nullptr);
        ASSERT_TRUE(Step("the visitor's fields and interests", [&] {
            return form->textboxOrganisation->text() == organisation && !interests->CheckBoxes().isEmpty() && Idle();
        })) << form->textboxOrganisation->text().toStdString() << " " << interests->CheckBoxes().size() << " shown " << interests->isVisible()
           << " genres " << dmMain->TableGenres->RecordCount();
        Check(QStringLiteral("visitor"), w->TabItemVisitor, [&] {
            // The organisation from its first letter, whatever the field's width.
            auto* edit = qobject_cast<TElidedLineEdit*>(form->textboxOrganisation);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->cursorPosition(), 0);
            EXPECT_TRUE(edit->ShownText().startsWith(QStringLiteral("Toneel"))) << edit->ShownText().toStdString();
            if (edit->IsElided()) {
                // Where the window is low the field sits below the fold: scrolled to, as the cashier would.
                for (QWidget* p = edit->parentWidget(); p; p = p->parentWidget())
                    if (auto* area = qobject_cast<QScrollArea*>(p)) {
                        area->ensureWidgetVisible(edit, 0, 0);
                        break;
                    }
                QTest::qWait(50);
                EXPECT_EQ(ToolTipAt(edit, edit->TextRoom().center()), organisation);
            }
            // Each interest from its start, the whole under the pointer where it is cut.
            for (QCheckBox* box : interests->CheckBoxes()) {
                auto* elided = qobject_cast<TElidedCheckBox*>(box);
                ASSERT_NE(elided, nullptr);
                const QString whole = OutsideCaption::Shown(box->text());
                EXPECT_TRUE(whole.contains(QStringLiteral(" & familie"))) << whole.toStdString();
                if (elided->IsElided()) {
                    EXPECT_TRUE(elided->ShownText().endsWith(QStringLiteral("…")));
                    EXPECT_TRUE(whole.startsWith(elided->ShownText().chopped(1))) << elided->ShownText().toStdString();
                }
            }
            // The date's clear key beside the date, not on it.
            auto* date = form->findChild<TVisitorDateEdit*>();
            ASSERT_NE(date, nullptr);
            EXPECT_EQ(date->Value(), QDate(1976, 12, 16));
        });
        // The interests scrolled into view, for the pictures.
        if (auto* right = form->findChild<QScrollArea*>(QStringLiteral("VertScrollBoxRight"))) {
            right->ensureWidgetVisible(interests, 0, 0);
            QTest::qWait(100);
            E2eShotsInBothThemes(QStringLiteral("layout-small-visitor-interests-%1x%2").arg(size.width()).arg(size.height()),
                                 w->TabItemVisitor);
        }
        // The visitor's panel beside the sale page, open: its passes' keys keep their names' start.
        ASSERT_TRUE(ChooseGruffalo());
        auto summary = [&] { return w->frmVisitorSummary->Widget()->findChild<TfrmVisitorSummary*>(); };
        ASSERT_TRUE(Step("the summary", [&] { return summary() && !w->PanelVisitorSummary->isHidden(); }));
        if (summary()->VisitorSummaryModus() != TVisitorSummaryModus::vsmFull)
            QTest::mouseClick(summary()->btnOpenMode, Qt::LeftButton);
        ASSERT_TRUE(Step("the summary opens", [&] { return summary()->VisitorSummaryModus() == TVisitorSummaryModus::vsmFull && Idle(); }));
        // The picture and the passes fade in and the panel widens: the check waits for the panel to settle.
        QTest::qWait(500);
        (void)QTest::qWaitFor([&] { return LayoutCheck::AllFaults(summary()).isEmpty(); }, 5000);
        Check(QStringLiteral("visitor-summary"), summary());
    }
}

// ---------------------------------------------------------------- the shop and the history

// The shop's tiles with their stock ("Bs: 12") beside or above the price, never over it; the price
// whole on every tile. The history's day keys clear of the refresh key.
TEST_F(EndToEndLayoutSmall, TheShopsTilesAndTheHistoryKeepTheirTextsApart)
{
    Hands();
    for (const QSize size : Sizes()) {
        SCOPED_TRACE(size.width());
        Resize(size);
        Key(Qt::Key_F9);
        ASSERT_TRUE(Step("the history", [&] { return w->ActiveLeftTab() == w->TabItemHistory && Idle(); }));
        QTest::qWait(300);
        Check(QStringLiteral("history"), w->TabItemHistory, [&] {
            auto* refresh = w->TabItemHistory->findChild<QWidget*>(QStringLiteral("btnRefresh"));
            ASSERT_NE(refresh, nullptr);
            const QRect key(refresh->mapTo(w, QPoint(0, 0)), refresh->size());
            for (QRadioButton* day : w->TabItemHistory->findChildren<QRadioButton*>()) {
                EXPECT_FALSE(QRect(day->mapTo(w, QPoint(0, 0)), day->size()).intersects(key)) << day->text().toStdString();
                EXPECT_NE(qobject_cast<TElidedRadioButton*>(day), nullptr) << "a day key too short ends in \"…\"";
            }
        });

        Key(Qt::Key_F11);
        ASSERT_TRUE(Step("the shop", [&] {
            return w->ActiveLeftTab() == w->TabItemHorecaRetail && FrameHorecaRetail && FrameHorecaRetail->MatrixIsCreated()
                   && !FrameHorecaRetail->CategoryTabs().isEmpty() && Idle();
        }));
        QTest::qWait(300);
        E2eShotsInBothThemes(QStringLiteral("layout-small-shop-%1x%2").arg(size.width()).arg(size.height()), w->TabItemHorecaRetail);
        Check(QStringLiteral("shop-tiles"), FrameHorecaRetail->ActiveCategoryTab(), [&] {
            int withStock = 0;
            for (auto* tab : FrameHorecaRetail->CategoryTabs())
                for (TframeHorecaRetailCell* tile : tab->frameHorecaRetailMatrixCells->ListMatrixCells) {
                    if (!tile->isVisible())
                        continue;
                    SCOPED_TRACE(tile->Title().toStdString());
                    const QFontMetrics fm(tile->font());
                    const QRect price = tile->PriceRect();
                    const int priceWidth = fm.horizontalAdvance(tile->PriceText());
                    EXPECT_LE(priceWidth, price.width()) << tile->PriceText().toStdString();
                    if (tile->CapacityText().isEmpty())
                        continue;
                    ++withStock;
                    // The stock, right-aligned in its rect, keeps off the price's text.
                    const QRect capacity = tile->CapacityRect();
                    const int stockWidth = fm.horizontalAdvance(tile->ShownCapacity());
                    const QRect priceText(price.left(), price.top(), priceWidth, price.height());
                    const QRect stockText(capacity.right() + 1 - stockWidth, capacity.top(), stockWidth, capacity.height());
                    EXPECT_FALSE(priceText.adjusted(0, 0, 3, 0).intersects(stockText))
                        << tile->PriceText().toStdString() << " | " << tile->ShownCapacity().toStdString();
                    EXPECT_LE(stockText.bottom(), price.bottom());
                    EXPECT_GE(capacity.top(), tile->TitleRect().bottom()) << "the stock under the name";
                    if (tile->ShownCapacity() != tile->CapacityText()) {
                        EXPECT_TRUE(tile->ShownCapacity().endsWith(QStringLiteral("…")));
                        EXPECT_TRUE(ToolTipAt(tile, capacity.center()).contains(tile->CapacityText()));
                    }
                }
            EXPECT_GT(withStock, 0) << "the shop has products with stock";
        });
    }
}
