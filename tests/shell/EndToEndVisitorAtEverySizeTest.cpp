// The visitor's places through the window, with a venue's long names, at the window's least size and
// at 1024 x 768: the summary beside the sale page shows the passes and wallets of a visitor with
// several whole and readable; the wheel over a field of the visitor form or a card dialog that the
// cashier did not click scrolls the form and changes nothing; an interest cut with "…" shows its whole
// under the pointer; on the "Passen" tab the camera's picture keeps clear of the headings under it.
// Screenshots of the summary and the "Passen" tab at every size, in both themes.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"
#include "tests/shell/LayoutFaults.h"
#include "tests/shell/StandIns.h"
#include "tests/support/ToolTips.h"
#include "tests/support/WheelStep.h"

#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "orders/history/uFormSearchVisitorsAndOpenOrders.h"
#include "ui/ElidedChoice.h"
#include "ui/OutsideCaption.h"
#include "ui/Styles.h"
#include "visitors/VisitorDateEdit.h"
#include "visitors/cards/uFormGiftCardBuy.h"
#include "visitors/uFrameAssociation.h"
#include "visitors/uFrameHierarchy.h"
#include "visitors/uFrameVisitor.h"
#include "visitors/uFrameVisitorSummary.h"
#include "visitors/uFrameVisitorWalletsAndPasses.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTreeWidget>

namespace {

class EndToEndVisitorAtEverySize : public TFoyerBarLongNamesFixture
{
protected:

    // The window's least size (1024 x 600) and 1024 x 768.
    static QList<QSize> LowSizes() { return {QSize(1024, 600), QSize(1024, 768)}; }
    void Resize(QSize size)
    {
        w->resize(size);
        QTest::qWait(250);
        ASSERT_EQ(w->size(), size);
    }

    // Bram Visser (two passes, four wallet cards), found through the top search box.
    void LoadBram()
    {
        QPointer<TfrmSearchVisitorsAndOpenOrders> found;
        ASSERT_TRUE(SearchAtTheTop(QStringLiteral("Visser"), found));
        ASSERT_GE(found->GridVisitors->Model()->rowCount(), 1);
        QTest::mouseClick(found->GridVisitors->viewport(), Qt::LeftButton, {},
                          found->GridVisitors->visualRect(found->GridVisitors->Model()->index(0, 1)).center());
        ASSERT_TRUE(Step("Bram Visser", [&] { return dmMain->GetCurrentVisitorId() == 1004 && Idle(); }));
    }

    TfrmVisitorSummary* Summary() const { return w->frmVisitorSummary->Widget()->findChild<TfrmVisitorSummary*>(); }

    // The summary open beside the sale page, the balances of its cards in.
    void OpenSummary()
    {
        ASSERT_TRUE(ChooseGruffalo());
        ASSERT_TRUE(Step("the summary", [&] { return Summary() && !w->PanelVisitorSummary->isHidden(); }));
        if (Summary()->VisitorSummaryModus() != TVisitorSummaryModus::vsmFull)
            QTest::mouseClick(Summary()->btnOpenMode, Qt::LeftButton);
        ASSERT_TRUE(Step("the summary opens with the cards' balances", [&] {
            TFrameVisitorWalletsAndPasses* panel = Summary()->FrameWalletsAndPasses();
            if (Summary()->VisitorSummaryModus() != TVisitorSummaryModus::vsmFull || panel->LoadingWallets() || !Idle())
                return false;
            for (QPushButton* wallet : panel->WalletButtons())
                if (!wallet->findChild<QLabel*>(QStringLiteral("lblBalance")))
                    return false;
            return !panel->WalletButtons().isEmpty();
        }));
        QTest::qWait(400);   // the picture fades in
    }

    TFrameVisitor* VisitorForm(int tab)
    {
        Key(Qt::Key_F8);
        if (!Step("the visitor form", [&] { return w->ActiveLeftTab() == w->TabItemVisitor && Idle(); }))
            return nullptr;
        auto* form = w->TabItemVisitor->findChild<TFrameVisitor*>();
        if (!form)
            return nullptr;
        QTest::mouseClick(form->TabControlVisitor, Qt::LeftButton, {}, form->TabControlVisitor->tabRect(tab).center());
        if (!Step("the form's tab", [&] { return form->TabControlVisitor->currentIndex() == tab && Idle(); }))
            return nullptr;
        QTest::qWait(300);
        return form;
    }

    // The control scrolled into view in the nearest scroll area around it, as the cashier would.
    static void ScrollTo(QWidget* control)
    {
        for (QWidget* p = control->parentWidget(); p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                area->ensureWidgetVisible(control, 0, 0);
                break;
            }
        QTest::qWait(50);
    }
};

} // namespace

// The passes and wallets of a visitor with two passes and four cards: each key, scrolled to, shows
// whole, a wallet with its card's name and its balance; nothing in the summary is cut without "…".
TEST_F(EndToEndVisitorAtEverySize, TheSummaryShowsEachPassAndWalletWholeAtTheLeastSizes)
{
    LoadBram();
    // A long e-mail address and organisation take several lines above the passes.
    MemTable* visitor = dmMain->TableVisitor;
    visitor->Edit();
    visitor->FieldByName(QStringLiteral("Email")).SetAsString(
        QStringLiteral("bram.visser-hoogeveenvanderlinden@theatervrienden-demodorp-vriendenstichting.example.org"));
    visitor->FieldByName(QStringLiteral("Organisation")).SetAsString(
        QStringLiteral("Toneelvrienden & het Koninklijk Concertgebouworkest Noordwijkerhout en omstreken, afdeling Zuid-Holland"));
    visitor->Post();
    OpenSummary();
    TfrmVisitorSummary* summary = Summary();
    TFrameVisitorWalletsAndPasses* panel = summary->FrameWalletsAndPasses();
    ASSERT_EQ(panel->PassButtons().size(), 2);
    ASSERT_EQ(panel->WalletButtons().size(), 4);
    for (const QSize size : LowSizes()) {
        SCOPED_TRACE(size.height());
        Resize(size);
        E2eInBothThemes([&] { EXPECT_EQ(LayoutCheck::AllFaults(summary).join(u'\n').toStdString(), ""); });
        QList<QPushButton*> keys = panel->PassButtons();
        keys << panel->WalletButtons();
        for (QPushButton* key : keys) {
            SCOPED_TRACE(key->objectName().toStdString());
            ScrollTo(key);
            EXPECT_EQ(LayoutCheck::ShownPart(key, true), key->rect()) << "the whole key in view";
            EXPECT_GE(key->width(), 150);
            if (auto* balance = key->findChild<QLabel*>(QStringLiteral("lblBalance"))) {
                auto* name = key->findChild<TElidedLabel*>(QStringLiteral("lblCardType"));
                ASSERT_NE(name, nullptr);
                EXPECT_TRUE(balance->text().startsWith(QStringLiteral("Tegoed: "))) << balance->text().toStdString();
                EXPECT_LE(balance->fontMetrics().horizontalAdvance(balance->text()), balance->width());
                // The card's name above its balance, its start at least.
                EXPECT_GE(name->ShownText().size(), 6) << name->ShownText().toStdString();
                EXPECT_LT(name->y() + name->fontMetrics().height(), key->height() - 8 - balance->fontMetrics().height() + 2)
                    << "the name's line clear of the balance's";
            }
        }
    }
    summary->VertScrollBoxPasses->verticalScrollBar()->setValue(0);   // as it opens
    E2eShotsAtEverySize(w, QStringLiteral("visitor-summary"), summary);
}

// A wheel step over the date of birth and the gender the cashier did not click scrolls the form and
// leaves them as they are (a save would send them); clicked, the field takes the wheel. The same for
// the products' drop-down of the card sale opened from the visitor's wallet.
TEST_F(EndToEndVisitorAtEverySize, TheWheelOverAFieldNotClickedScrollsTheFormAndChangesNothing)
{
    LoadBram();
    Resize(QSize(1024, 600));
    TFrameVisitor* form = VisitorForm(TFrameVisitor::TabItemNormal);
    ASSERT_NE(form, nullptr);
    TVisitorDateEdit* born = form->DateTimeDateOfBirth;
    ASSERT_FALSE(born->IsEmpty());
    const QDate date = born->Value();
    QWidget* gender = form->cmbGender->isVisible() ? static_cast<QWidget*>(form->cmbGender) : nullptr;
    QScrollBar* bar = form->VertScrollBoxVisitor->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the form scrolls at this size";
    // The cashier was typing in the first name.
    form->tbFirstname->setFocus(Qt::MouseFocusReason);
    for (QWidget* field : {static_cast<QWidget*>(born), gender}) {
        if (!field)
            continue;
        SCOPED_TRACE(field->objectName().toStdString());
        const QString value = field == born ? born->text() : form->cmbGender->currentText();
        form->VertScrollBoxVisitor->ensureWidgetVisible(field, 0, 80);
        QTest::qWait(50);
        const int before = bar->value();
        const bool down = before < bar->maximum();
        WheelStep(field, field->rect().center(), down ? -1 : 1);
        EXPECT_EQ(field == born ? born->text() : form->cmbGender->currentText(), value);
        EXPECT_NE(bar->value(), before) << "the form scrolled";
        EXPECT_TRUE(form->tbFirstname->hasFocus());
    }
    EXPECT_EQ(born->Value(), date);
    // Clicked into, the date takes the step on its day.
    form->VertScrollBoxVisitor->ensureWidgetVisible(born, 0, 80);
    QTest::qWait(50);
    QTest::mouseClick(born->findChild<QLineEdit*>(), Qt::LeftButton, {}, QPoint(6, born->height() / 2));
    ASSERT_TRUE(born->hasFocus());
    born->setCurrentSection(QDateTimeEdit::DaySection);
    const int scrolled = bar->value();
    WheelStep(born, born->rect().center(), 1);
    EXPECT_EQ(born->Value(), date.addDays(1));
    EXPECT_EQ(bar->value(), scrolled);
    if (gender) {
        form->VertScrollBoxVisitor->ensureWidgetVisible(gender, 0, 80);
        QTest::qWait(50);
        form->cmbGender->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(form->cmbGender->hasFocus());
        const int index = form->cmbGender->currentIndex();
        WheelStep(gender, gender->rect().center(), index > 0 ? 1 : -1);
        EXPECT_NE(form->cmbGender->currentIndex(), index);
    }

    // The card sale of a wallet, from the products panel, with two products to choose from.
    backend.On("GET", "/GetProductsOnWalletType", TFakeAnswer::Json(R"({"productOnCardTypes": [
        {"showId": 9040, "name": "Cadeaubon", "salesAmount": 25.0, "bookingAmount": 0, "sortOrder": 1,
         "productId": 907, "variablePriceAsBookPrice": true},
        {"showId": 9041, "name": "Cadeaubon groot", "salesAmount": 50.0, "bookingAmount": 0, "sortOrder": 2,
         "productId": 909, "variablePriceAsBookPrice": true}]})"));
    ASSERT_TRUE(ChooseGruffalo());
    Key(Qt::Key_F6);
    QAbstractButton* topUp = nullptr;
    ASSERT_TRUE(Step("the products panel offers the top-up", [&] {
        topUp = w->TabItemProducts->findChild<QAbstractButton*>(QStringLiteral("btnWalletAsWalletCard"));
        return topUp && topUp->isVisible() && Idle();
    }));
    Click(topUp);
    QPointer<TfrmGiftCardBuy> sale;
    ASSERT_TRUE(Step("the card sale opens", [&] { return !(sale = Open<TfrmGiftCardBuy>()).isNull(); }));
    QTest::keyClicks(sale->tbCardNumber, QStringLiteral("1000000001"));
    QTest::keyClick(sale->tbCardNumber, Qt::Key_Return);
    ASSERT_TRUE(Step("the wallet shows with its products", [&] {
        return sale->grInfo->isVisible() && sale->_ddProductsOnCardTypes->isVisible() && sale->_ddProductsOnCardTypes->count() > 1
               && !sale->BusyMaskVisible();
    }));
    QComboBox* products = sale->_ddProductsOnCardTypes;
    if (products->hasFocus())
        sale->tbCardNumber->setFocus(Qt::TabFocusReason);
    const QString product = products->currentText();
    WheelStep(products, products->rect().center(), products->currentIndex() > 0 ? 1 : -1);
    EXPECT_EQ(products->currentText(), product);
    EXPECT_FALSE(products->hasFocus());
    products->setFocus(Qt::TabFocusReason);
    WheelStep(products, products->rect().center(), products->currentIndex() > 0 ? 1 : -1);
    EXPECT_NE(products->currentText(), product) << "the drop-down being edited takes the wheel";
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the card sale closes", [&] { return sale.isNull() || !sale->isVisible(); }));
}

// The venue's interests and characteristics with long names: each one cut with "…" shows its whole
// under the pointer.
TEST_F(EndToEndVisitorAtEverySize, AnInterestCutWithAnEllipsisShowsItsWholeUnderThePointer)
{
    for (MemTable* choices : {dmMain->TableGenres, dmMain->TableVisitorChar}) {
        ASSERT_TRUE(HasRow(choices));
        for (int r = 0; r < choices->RecordCount(); ++r) {
            choices->SetRecNo(r);
            choices->Edit();
            TField name = choices->FieldByName(QStringLiteral("name"));
            name.SetAsString(name.AsString() + QStringLiteral(" & familievoorstellingen van het Concertgebouw")
                             + (choices == dmMain->TableVisitorChar ? QStringLiteral(" en het Koninklijk Conservatorium Den Haag") : QString()));
            choices->Post();
        }
    }
    LoadBram();
    for (const QSize size : LowSizes()) {
        SCOPED_TRACE(size.height());
        Resize(size);
        TFrameVisitor* form = VisitorForm(TFrameVisitor::TabItemNormal);
        ASSERT_NE(form, nullptr);
        TfrmAssociation* interests = form->FrmGenres();
        ASSERT_TRUE(Step("the interests", [&] { return !interests->CheckBoxes().isEmpty(); }));
        int cut = 0;
        for (QCheckBox* box : interests->CheckBoxes()) {
            auto* elided = qobject_cast<TElidedCheckBox*>(box);
            ASSERT_NE(elided, nullptr);
            if (!elided->IsElided())
                continue;
            ++cut;
            form->VertScrollBoxRight->ensureWidgetVisible(box, 0, 0);
            interests->ScrollBox->ensureWidgetVisible(box, 0, 0);
            QTest::qWait(50);
            const QString whole = OutsideCaption::Shown(box->text());
            QWidget* under = nullptr;
            EXPECT_EQ(ToolTipAt(box, QPoint(box->width() / 2, box->height() / 2), &under), whole)
                << elided->ShownText().toStdString() << " under " << (under ? under->objectName().toStdString() : "");
        }
        EXPECT_GT(cut, 0) << "the long names are cut at this size";
        // The characteristics' list: a name wider than its line shows whole under the pointer.
        QTreeWidget* tree = form->findChild<TframeHierarchy*>()->TreeView;
        ASSERT_GT(tree->topLevelItemCount(), 0);
        int cutItems = 0;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            tree->scrollToItem(item);
            const QRect line = tree->visualItemRect(item);
            // The item's line brought into the column's view, as the cashier scrolls to it.
            const QPoint inColumn = tree->viewport()->mapTo(form->VertScrollBoxRight->widget(), line.center());
            form->VertScrollBoxRight->ensureVisible(inColumn.x(), inColumn.y(), 0, line.height());
            QTest::qWait(30);
            if (tree->fontMetrics().horizontalAdvance(item->text(0)) <= line.width())
                continue;
            ++cutItems;
            EXPECT_EQ(ToolTipAt(tree->viewport(), line.center()), item->text(0));
        }
        EXPECT_GT(cutItems, 0) << "the long characteristics are cut at this size";
    }
}

// The "Passen" tab with the camera's picture: the picture heads the column beside the fields and the
// passes' heading and the characteristics' heading come under it, never over it.
TEST_F(EndToEndVisitorAtEverySize, TheCameraAreaStaysClearOfTheHeadingsOnThePassesTab)
{
    LoadBram();
    TFrameVisitor* form = nullptr;
    const auto check = [&] {
        form = VisitorForm(TFrameVisitor::TabItemPasses);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(form->LayoutPhoto->isVisible());
        const QRect photo(form->LayoutPhoto->mapTo(w, QPoint(0, 0)), form->LayoutPhoto->size());
        for (QLabel* heading : {form->FrameWalletsAndPasses()->lblPassesTitle,
                                form->findChild<TframeHierarchy*>()->lblTitle}) {
            ASSERT_NE(heading, nullptr);
            if (!heading->isVisible())
                continue;
            SCOPED_TRACE(heading->text().toStdString());
            const QRect title(heading->mapTo(w, QPoint(0, 0)), heading->size());
            EXPECT_FALSE(photo.intersects(title));
            EXPECT_GE(title.top(), photo.bottom()) << "the heading under the picture";
        }
        // The picture's key within reach: scrolled to, it shows whole.
        ScrollTo(form->btnTakePicture);
        EXPECT_EQ(LayoutCheck::ShownPart(form->btnTakePicture, true), form->btnTakePicture->rect());
        EXPECT_EQ(LayoutCheck::AllFaults(w->TabItemVisitor).join(u'\n').toStdString(), "");
    };
    for (const QSize size : LowSizes()) {
        SCOPED_TRACE(size.height());
        Resize(size);
        check();
        if (HasFatalFailure())
            return;
    }
    form->VertScrollBoxRight->verticalScrollBar()->setValue(0);   // the camera's picture first, as the tab opens
    E2eShotsAtEverySize(w, QStringLiteral("visitor-passes-tab"), w->TabItemVisitor);
}
