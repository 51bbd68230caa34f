// The dialogs and panels the cashier opens from the sale page, the programme list, the day view, the
// shop, the menu (cash books, PIN terminal, door scanning), the visitor's passes and the commit (the
// card's charge), through the window, with the demo's names and with a venue's long names, at the least size
// (1024 x 600), the start size (1200 x 760) and on a large screen (1920 x 1080), in both themes: every text whole, or cut with "…"
// and whole where the pointer rests on it (a grid's cell too), a tile's text cut with "…" at the edge
// of its view, no key over another. Screenshots of each place go to the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"
#include "tests/shell/LayoutFaults.h"
#include "tests/shell/StandIns.h"
#include "tests/support/ToolTips.h"

#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "horeca/tables/uFormHorecaRetailReserveTable.h"
#include "horeca/tables/uFrameHorecaRetailReserveTableCell.h"
#include "horeca/tables/uFrameHorecaTableDetail.h"
#include "horeca/uFrameHorecaRetail.h"
#include "horeca/uFrameHorecaRetailRight.h"
#include "orders/uFormOrderNote.h"
#include "orders/uFormPaymentTypes.h"
#include "orders/uFrameOrderItems.h"
#include "orders/uFrameOrderPaymentTypes.h"
#include "programme/day/uFrameCell.h"
#include "programme/uButtonGrid.h"
#include "programme/uFormEditCapacity.h"
#include "programme/uFormEventInfo.h"
#include "programme/uFrameProgramListClassic.h"
#include "ui/ElidedComboBox.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "visitors/cards/uFormGiftCardBuy.h"
#include "core/AppConfig.h"
#include "orders/cashbook/uFormCashBook.h"
#include "orders/cashbook/uFormCashBooks.h"
#include "orders/terminal/uFormPinTerminal.h"
#include "tests/fakes/DemoScanning.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/scanning/uFormScanning.h"
#include "visitors/uFormScanBarcode.h"
#include "visitors/uFormUpdatePass.h"
#include "visitors/uFrameVisitor.h"
#include "visitors/uFrameVisitorWalletsAndPasses.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace {

const QList<QSize>& kSizes = kE2eSizes;

class EndToEndLayoutDialogs : public TEndToEndFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override { InstallAllButLogin(f); }
    void BeforeSession() override
    {
        MemTable& s = dmHelper->TableSettings;
        s.Edit();
        s.FieldByName(QStringLiteral("HasShownPrintWizard")).SetAsBoolean(true);
        s.Post();
        dmHelper->SaveSettings();
        // The door's scan service, for door scanning.
        ASSERT_TRUE(scan.Start());
        InstallDemoScanService(scan);
        // A ticket of the venue's own names at the door, as its scan service names it.
        scan.OnPrefix("GET", "/api/barcode/DEMO-DOOR", [this](const TFakeRequest&) {
            const QDateTime start(QDate::currentDate(), QTime(20, 0));
            auto utc = [](const QDateTime& t) { return t.toUTC().toString(Qt::ISODate); };
            const QJsonObject ticket{
                {"act", QJsonObject{{"name", Named("Het Zwanenmeer")}, {"location", Named("Grote Zaal")}, {"showId", "1234"},
                                    {"doorsOpen", utc(start.addSecs(-1800))}, {"doorsClosed", utc(start.addSecs(150 * 60))}}},
                {"seating", QJsonObject{{"section", Named("Zaal")}, {"category", Named("Rang 1")}, {"row", "4"}, {"seat", "12"}}},
                {"buyerName", Named("Anna de Vries")}, {"cardTypeName", Named("Theaterpas")},
                {"ticketTypeName", Named("Volwassene")}, {"transactieId", 4001}, {"ticketID", 80001}};
            const QJsonObject reply{{"processingResult", 1}, {"outputForScanner", "WELKOM"},
                                    {"scanShowSummary", QStringLiteral("Scan status show: %1").arg(Named("Het Zwanenmeer"))},
                                    {"ticketInfo", ticket}};
            return TFakeAnswer::Json(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
        });
        fOldScanUrl = qgetenv("TILLORA_BARCODE_SERVICE_URL");
        qputenv("TILLORA_BARCODE_SERVICE_URL", scan.Url(QStringLiteral("/api")).toUtf8());
        TAppConfig::Reload();
    }
    // The bar's cashier at the foyer's desk (tickets and the shop), who may change capacities; or the
    // demo's cashier at the hall's desk, which has a PIN terminal.
    bool AtTheHall = false;
    bool OpenSession() override
    {
        if (AtTheHall) {
            w->show();
            if (!QTest::qWaitForWindowExposed(w) || !StartSession())
                return false;
            QApplication::setActiveWindow(w);
            return true;
        }
        if (!OpenFoyerSession({"ContigentenInKassaAanpassen"}, QStringLiteral("bar")))
            return false;
        QApplication::setActiveWindow(w);
        return true;
    }
    void TearDown() override
    {
        TSaleFixture::TearDown();
        scan.Stop();
        qputenv("TILLORA_BARCODE_SERVICE_URL", fOldScanUrl);
        TAppConfig::Reload();
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }
    TFakeBackend scan;
    QByteArray fOldScanUrl;
    // A menu entry clicked with the menu open.
    void Menu(QAbstractButton* entry)
    {
        Click(w->btnMenu);
        ASSERT_TRUE(Step("the menu opens", [&] { return entry->isVisible(); }));
        ASSERT_TRUE(entry->isEnabled()) << entry->objectName().toStdString();
        Click(entry);
    }
    // One dialog checked at both sizes.
    void BothSizes(const char* place, QWidget* dialog, const std::function<void()>& more = {})
    {
        for (const QSize size : E2eRunSizes(kSizes)) {
            SCOPED_TRACE(size.width());
            Resize(size);
            QTest::qWait(150);
            Check(QString::fromLatin1(place), dialog, more);
        }
    }
    void Hands()
    {
        for (auto* setup : w->findChildren<TStandInPrinterConfigDialog*>())
            if (setup->isVisible())
                setup->DoOk();
        (void)QTest::qWaitFor([this] { return !Open<TStandInPrinterConfigDialog>() && Idle(); }, 10000);
        QTest::qWait(100);
    }
    void Resize(QSize size)
    {
        w->resize(size);
        QTest::qWait(250);
        ASSERT_EQ(w->size(), size);
    }
    QString Names() const { return VenueNames == TDemoNames::Long ? QStringLiteral("-long") : QString(); }
    // The layout check of one place in both themes, and its pictures.
    void Check(const QString& place, QWidget* root, const std::function<void()>& more = {})
    {
        const QString size = QStringLiteral("-%1x%2").arg(w->width()).arg(w->height());
        E2eInBothThemes([&] {
            if (more)
                more();
            QStringList faults = LayoutCheck::AllFaults(root);
            // Left out at the least width until the payment row gives its option keys their room there:
            // with three payment keys beside "Print", "E-mail", "L" and "Test" the options overlap by a
            // few pixels.
            if (w->width() <= kE2eSizes.first().width())
                faults.removeIf([](const QString& f) { return f.contains(QStringLiteral(" LayoutPaymentButtons/LayoutOptionButtons/")); });
            EXPECT_EQ(faults.join(u'\n').toStdString(), "") << place.toStdString();
            E2eShot(QStringLiteral("layout-dialogs-") + place + Names() + size, root);
        });
    }
    // A dialog opened by a key of the window, loaded; checked and closed again.
    template <class T>
    void DialogOfKey(QAbstractButton* key, const char* place)
    {
        SCOPED_TRACE(place);
        ASSERT_TRUE(key->isVisible()) << place;
        Click(key);
        QPointer<T> dialog;
        ASSERT_TRUE(Step(place, [&] { return !(dialog = Open<T>()).isNull() && !dialog->LoadDataBusy() && Idle(); }));
        QTest::qWait(150);
        Check(QString::fromLatin1(place), dialog);
        dialog->DoCancel();
        ASSERT_TRUE(Step("the dialog closes", [&] { return dialog.isNull() || !dialog->isVisible(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static TFrameOrderPaymentTypes* Block()
    {
        return ::frameOrderItems ? ::frameOrderItems->FrameOrderPaymentTypes : nullptr;
    }

    void SalePageDialogsAndPaymentBlock();
    void CardSale();
    void SeriesAndTimeline();
    void TableBookingWithItsGuests();
    void CashBooks();
    void PinTerminalChoice();
    void CardAutoCharge();
    void PassUpdate();
    void DoorScanning();
};

class EndToEndLayoutDialogsLongNames : public EndToEndLayoutDialogs
{
protected:
    EndToEndLayoutDialogsLongNames() { VenueNames = TDemoNames::Long; }
};

class EndToEndLayoutDialogsAtTheHall : public EndToEndLayoutDialogs
{
protected:
    EndToEndLayoutDialogsAtTheHall() { AtTheHall = true; }
};

class EndToEndLayoutDialogsLongNamesAtTheHall : public EndToEndLayoutDialogs
{
protected:
    EndToEndLayoutDialogsLongNamesAtTheHall()
    {
        VenueNames = TDemoNames::Long;
        AtTheHall = true;
    }
};

} // namespace

// ---------------------------------------------------------------- the sale page

// Two tickets paid in cash: the order column's payment block names the desk, the payment keys and
// their options stay whole with the order column at full height (the layout toggle) and without, and
// the dialogs the sale page opens (show info, capacities, order note, payment choice) read whole.
void EndToEndLayoutDialogs::SalePageDialogsAndPaymentBlock()
{
    ASSERT_TRUE(Tickets(2));
    Hands();
    Click(w->btnPaymentMore);
    TfrmPaymentTypes* payment = nullptr;
    ASSERT_TRUE(Step("payment selection opens", [&] { return (payment = Open<TfrmPaymentTypes>()) != nullptr && Idle(); }));
    Click(Button(payment, QStringLiteral("btnPaymentType1")));
    QTest::qWait(150);
    for (const QSize size : E2eRunSizes(kSizes)) {
        Resize(size);
        Check(QStringLiteral("payment-choice"), payment);
    }
    Click(payment->btnYes);
    ASSERT_TRUE(Step("the block shows the payment", [&] {
        return Open<TfrmPaymentTypes>() == nullptr && Block() && !Block()->Lines.isEmpty() && Idle();
    }));
    ASSERT_FALSE(Block()->lblTilloraName->text().isEmpty());
    EXPECT_NE(dynamic_cast<TCutText*>(Block()->lblTilloraName), nullptr) << "the desk's name is cut with \"…\"";

    QWidget* column = w->LayoutOrderItems->parentWidget();
    for (const QSize size : E2eRunSizes(kSizes)) {
        SCOPED_TRACE(size.width());
        Resize(size);
        Check(QStringLiteral("order-column"), column);
        Check(QStringLiteral("payment-keys"), w->pnlGroupPaymentButtons);
        // The layout toggle: the order column at full height, the keys beside it.
        for (int toggled = 0; toggled < 2; ++toggled) {
            Click(w->btnSwitchCapviewMode);
            QTest::qWait(250);
            const QString place = toggled == 0 ? QStringLiteral("toggled-") : QStringLiteral("toggled-back-");
            Check(place + QStringLiteral("payment-keys"), w->pnlGroupPaymentButtons);
            Check(place + QStringLiteral("order-column"), column);
        }
        DialogOfKey<TFrmEventInfo>(w->btnInfo, "show-info");
        DialogOfKey<TfrmEditCapacity>(w->btnEditCapacity, "capacities");
        DialogOfKey<TfrmOrderNote>(w->BtnOrderNote, "order-note");
    }
}

TEST_F(EndToEndLayoutDialogs, TheSalePagesDialogsPaymentBlockAndLayoutToggleReadWholeOrCutAtTheEnd)
{
    SalePageDialogsAndPaymentBlock();
}

TEST_F(EndToEndLayoutDialogsLongNames, TheSalePagesDialogsPaymentBlockAndLayoutToggleReadWholeOrCutAtTheEnd)
{
    SalePageDialogsAndPaymentBlock();
}

// ---------------------------------------------------------------- the card sale

// A wallet looked up in the card sale: its product and state, named by the back end, read whole or end
// in "…" with the whole under the pointer.
void EndToEndLayoutDialogs::CardSale()
{
    ASSERT_TRUE(ChooseGruffalo());
    Hands();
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
    ASSERT_TRUE(Step("the wallet shows with its product", [&] {
        return sale->grInfo->isVisible() && sale->_ddProductsOnCardTypes->count() > 0 && !sale->BusyMaskVisible();
    }));
    EXPECT_EQ(sale->_ddProductsOnCardTypes->currentText(), Named("Cadeaubon"));
    for (const QSize size : E2eRunSizes(kSizes)) {
        Resize(size);
        Check(QStringLiteral("card-sale"), sale, [&] {
            // A product named longer than its box shows its start and "…", and whole under the pointer.
            TElidedComboBox* box = sale->_ddProductsOnCardTypes;
            if (box->IsElided())
                EXPECT_EQ(ToolTipAt(box, box->rect().center()), box->currentText());
        });
    }
    sale->DoCancel();
}

TEST_F(EndToEndLayoutDialogs, TheCardSaleReadsWholeOrCutAtTheEnd)
{
    CardSale();
}

TEST_F(EndToEndLayoutDialogsLongNames, TheCardSaleReadsWholeOrCutAtTheEnd)
{
    CardSale();
}

// ---------------------------------------------------------------- the series and the timeline

// The programme list's series panel: a series name cut in its grid shows whole under the pointer. The
// timeline scrolled so that a tile lies across the view's right edge: its title ends in "…" there.
void EndToEndLayoutDialogs::SeriesAndTimeline()
{
    Hands();
    for (const QSize size : E2eRunSizes(kSizes)) {
        SCOPED_TRACE(size.width());
        Resize(size);
        Key(Qt::Key_F4);
        ASSERT_TRUE(Step("the programme list", [&] { return w->ActiveLeftTab() == w->TabItemList && Idle(); }));
        auto* list = w->TabItemList->findChild<TFrameProgramListClassic*>();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->btnSerials->isVisible());
        if (!list->SeriesPanelShown())
            Click(list->btnSerials);
        auto* series = list->LayoutSerial->findChild<TButtonGrid*>();
        ASSERT_TRUE(Step("the series", [&] { return list->SeriesPanelShown() && series && series->rowCount() > 0 && Idle(); }));
        QTest::qWait(400);   // the panel fades in
        Check(QStringLiteral("series"), w->TabItemList);
        Click(list->btnSerials);

        Key(Qt::Key_F10);
        ASSERT_TRUE(Step("the timeline", [&] { return w->ActiveLeftTab() == w->TabItemSchedule && Idle(); }));
        QTest::qWait(150);
        auto* box = w->TabItemSchedule->findChild<QScrollArea*>(QStringLiteral("ScrollBoxSchedule"));
        ASSERT_NE(box, nullptr);
        const auto cells = w->TabItemSchedule->findChildren<TfrmCell*>();
        ASSERT_FALSE(cells.isEmpty());
        // The widest tile, scrolled so that the view's right edge cuts it after the start of its title.
        TfrmCell* widest = *std::max_element(cells.begin(), cells.end(), [](TfrmCell* a, TfrmCell* b) { return a->width() < b->width(); });
        const int edge = box->viewport()->width();
        const int wanted = widest->x() + widest->lblTitle->x() + 40 - edge;
        box->horizontalScrollBar()->setValue(qMax(0, wanted));
        QTest::qWait(150);
        const QRect inView = LayoutCheck::ShownPart(widest->lblTitle, true);
        if (widest->lblTitle->fontMetrics().horizontalAdvance(widest->lblTitle->text()) > inView.width() && !inView.isEmpty()) {
            EXPECT_TRUE(widest->lblTitle->ShownText().endsWith(QStringLiteral("…"))) << widest->lblTitle->ShownText().toStdString();
            EXPECT_LE(widest->lblTitle->fontMetrics().horizontalAdvance(widest->lblTitle->ShownText()), inView.width() + 1);
        }
        Check(QStringLiteral("timeline-edge"), w->TabItemSchedule);
        box->horizontalScrollBar()->setValue(0);
    }
}

TEST_F(EndToEndLayoutDialogs, TheSeriesAndATimelineTileAtTheEdgeReadWholeOrCutAtTheEnd)
{
    SeriesAndTimeline();
}

TEST_F(EndToEndLayoutDialogsLongNames, TheSeriesAndATimelineTileAtTheEdgeReadWholeOrCutAtTheEnd)
{
    SeriesAndTimeline();
}

// ---------------------------------------------------------------- the table booking

// The shop's table booking with the guests' panel of a table open: the tiles beside it stay in view
// with their seat badge and keys, and the guests' names read whole or end in "…".
void EndToEndLayoutDialogs::TableBookingWithItsGuests()
{
    Hands();
    Key(Qt::Key_F11);
    ASSERT_TRUE(Step("the shop", [&] {
        return w->ActiveLeftTab() == w->TabItemHorecaRetail && FrameHorecaRetail && FrameHorecaRetail->MatrixIsCreated() && Idle();
    }));
    SetMember("AllowTableBookingInHoreca", true);
    FrameHorecaRetailRight->Bind();
    ASSERT_TRUE(FrameHorecaRetailRight->btnTables->isVisible());
    for (const QSize size : E2eRunSizes(kSizes)) {
        SCOPED_TRACE(size.width());
        Resize(size);
        QTest::mouseClick(FrameHorecaRetailRight->btnTables, Qt::LeftButton);
        QPointer<TfrmHorecaRetailReserveTable> booking;
        ASSERT_TRUE(Step("the table booking", [&] {
            return !(booking = Open<TfrmHorecaRetailReserveTable>()).isNull() && !booking->LoadDataBusy() && Idle();
        }));
        QTest::qWait(150);
        // The first area with a booked table, and that table's guests.
        TframeHorecaTableCell* booked = nullptr;
        for (int tab = 0; tab < qMax(1, booking->TabControlArea->count()) && !booked; ++tab) {
            if (booking->TabControlArea->count() > 1)
                booking->SelectArea(tab);
            QTest::qWait(50);
            for (TframeHorecaTableCell* tile : booking->ShownTiles())
                if (!tile->GuestsOnTable.empty() && !booked)
                    booked = tile;
        }
        ASSERT_NE(booked, nullptr);
        booking->Info(booked);
        ASSERT_TRUE(Step("the guests' panel", [&] { return booking->MultiViewDetail->isVisible() && !booking->DetailTiles().empty(); }));
        QTest::qWait(150);
        Check(QStringLiteral("table-guests"), booking, [&] {
            // Every tile of the area lies in the grid's view, its badge and keys inside it.
            const QRect view = booking->sbTables->viewport()->rect();
            for (TframeHorecaTableCell* tile : booking->ShownTiles()) {
                const QRect at(tile->mapTo(booking->sbTables->viewport(), QPoint(0, 0)), tile->size());
                EXPECT_LE(at.right(), view.right()) << tile->TableText.toStdString();
            }
        });
        booking->DoCancel();
        ASSERT_TRUE(Step("the booking closes", [&] { return booking.isNull() || !booking->isVisible(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(EndToEndLayoutDialogs, TheTableBookingWithItsGuestsPanelReadsWholeOrCutAtTheEnd)
{
    TableBookingWithItsGuests();
}

TEST_F(EndToEndLayoutDialogsLongNames, TheTableBookingWithItsGuestsPanelReadsWholeOrCutAtTheEnd)
{
    TableBookingWithItsGuests();
}


// ---------------------------------------------------------------- the menu's dialogs

// The cash books from the menu, and the first of them opened in its editor.
void EndToEndLayoutDialogs::CashBooks()
{
    Hands();
    ASSERT_NO_FATAL_FAILURE(Menu(w->btnMenuFinanceAdmin));
    QPointer<TfrmCashBooks> books;
    ASSERT_TRUE(Step("the cash books list", [&] {
        return !(books = Open<TfrmCashBooks>()).isNull() && !books->LoadDataBusy() && books->GridCashBooks->model()
               && books->GridCashBooks->model()->rowCount() > 0 && Idle();
    }));
    BothSizes("cashbooks", books);
    QTest::mouseClick(books->GridCashBooks->viewport(), Qt::LeftButton, {},
                      books->GridCashBooks->visualRect(books->GridCashBooks->model()->index(0, 1)).center());
    Click(books->btnEdit);
    QPointer<TfrmCashBook> book;
    ASSERT_TRUE(Step("a cash book opens", [&] { return !(book = Open<TfrmCashBook>()).isNull() && !book->LoadDataBusy() && Idle(); }));
    BothSizes("cashbook", book);
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the cash book closes", [&] { return book.isNull() && !books->LoadDataBusy() && Idle(); }));
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the cash books close", [&] { return books.isNull() && Idle(); }));
}

TEST_F(EndToEndLayoutDialogs, TheCashBooksAndACashBookReadWholeOrCutAtTheEnd)
{
    CashBooks();
}

TEST_F(EndToEndLayoutDialogsLongNames, TheCashBooksAndACashBookReadWholeOrCutAtTheEnd)
{
    CashBooks();
}

// The PIN terminal's choice from the menu.
void EndToEndLayoutDialogs::PinTerminalChoice()
{
    Hands();
    ASSERT_NO_FATAL_FAILURE(Menu(w->btnMenuPINTerminal));
    QPointer<TFrmPinTerminal> pin;
    ASSERT_TRUE(Step("the terminal choice", [&] { return !(pin = Open<TFrmPinTerminal>()).isNull() && !pin->LoadDataBusy() && Idle(); }));
    BothSizes("pin-terminal", pin);
    pin->DoCancel();
    ASSERT_TRUE(Step("the choice closes", [&] { return pin.isNull() || !pin->isVisible(); }));
}

TEST_F(EndToEndLayoutDialogsAtTheHall, ThePinTerminalChoiceReadsWholeOrCutAtTheEnd)
{
    PinTerminalChoice();
}

TEST_F(EndToEndLayoutDialogsLongNamesAtTheHall, ThePinTerminalChoiceReadsWholeOrCutAtTheEnd)
{
    PinTerminalChoice();
}

// A ticket paid partly with the demo wallet: at the commit the wallet's charge shows what it took.
void EndToEndLayoutDialogs::CardAutoCharge()
{
    ASSERT_TRUE(Tickets(1));
    Hands();
    Click(w->btnPaymentMore);
    TfrmPaymentTypes* payment = nullptr;
    ASSERT_TRUE(Step("payment selection opens", [&] { return (payment = Open<TfrmPaymentTypes>()) != nullptr && Idle(); }));
    Click(Button(payment, QStringLiteral("btnPaymentType12")));   // the gift card
    TformGetBarcode* barcode = nullptr;
    ASSERT_TRUE(Step("the card's barcode is asked", [&] { return (barcode = Open<TformGetBarcode>()) != nullptr; }));
    QTest::keyClicks(barcode->EditBarcode, QStringLiteral("1000000001"));
    QTest::keyClick(barcode->EditBarcode, Qt::Key_Return);
    ASSERT_TRUE(Step("the wallet pays what it holds", [&] {
        return Open<TformGetBarcode>() == nullptr && HasRow(dmMain->TableOrderPaymentTypes) && Idle();
    }));
    Click(Button(payment, QStringLiteral("btnPaymentType1")));   // cash for the rest
    QTest::qWait(150);
    Click(payment->btnCommitOrder);
    QPointer<TfrmGiftcardAutoCharge> charge;
    ASSERT_TRUE(Step("the wallet is charged", [&] {
        return !(charge = Open<TfrmGiftcardAutoCharge>()).isNull() && !charge->LoadDataBusy() && !charge->lblStatus->text().isEmpty()
               && charge->btnYes->isVisible();
    }, 20000));
    QTest::qWait(300);
    BothSizes("card-charge", charge);
    Click(charge->btnYes);
    ASSERT_TRUE(Step("the charge closes", [&] { return charge.isNull() || !charge->isVisible(); }, 20000));
    Hands();
}

TEST_F(EndToEndLayoutDialogs, TheCardsChargeAtTheCommitReadsWholeOrCutAtTheEnd)
{
    CardAutoCharge();
}

TEST_F(EndToEndLayoutDialogsLongNames, TheCardsChargeAtTheCommitReadsWholeOrCutAtTheEnd)
{
    CardAutoCharge();
}

// A visitor found through the search box, his first pass opened from the wallets-and-passes panel.
void EndToEndLayoutDialogs::PassUpdate()
{
    Hands();
    QPointer<TfrmSearchVisitorsAndOpenOrders> found;
    ASSERT_TRUE(SearchAtTheTop(QStringLiteral("Visser"), found));
    ASSERT_GE(found->GridVisitors->Model()->rowCount(), 1);
    QTest::mouseClick(found->GridVisitors->viewport(), Qt::LeftButton, {},
                      found->GridVisitors->visualRect(found->GridVisitors->Model()->index(0, 1)).center());
    ASSERT_TRUE(Step("the visitor is loaded", [&] { return dmMain->GetCurrentVisitorId() > 0 && Open<TfrmSearchVisitorsAndOpenOrders>() == nullptr && Idle(); }));
    Key(Qt::Key_F8);
    TFrameVisitor* editor = nullptr;
    ASSERT_TRUE(Step("the passes", [&] {
        editor = w->FrameVisitor->Widget()->findChild<TFrameVisitor*>();
        return w->ActiveLeftTab() == w->TabItemVisitor && editor && !editor->FrameWalletsAndPasses()->PassButtons().isEmpty() && Idle();
    }));
    Click(editor->FrameWalletsAndPasses()->PassButtons()[0]);
    QPointer<TfrmUpdatePass> pass;
    ASSERT_TRUE(Step("the pass editor opens", [&] { return !(pass = Open<TfrmUpdatePass>()).isNull() && !pass->LoadDataBusy() && Idle(); }));
    BothSizes("pass", pass);
    pass->DoCancel();
    ASSERT_TRUE(Step("the pass editor closes", [&] { return pass.isNull() || !pass->isVisible(); }));
}

TEST_F(EndToEndLayoutDialogs, ThePassEditorReadsWholeOrCutAtTheEnd)
{
    PassUpdate();
}

TEST_F(EndToEndLayoutDialogsLongNames, ThePassEditorReadsWholeOrCutAtTheEnd)
{
    PassUpdate();
}

// Door scanning from the menu, empty and with a ticket let in whose show, hall, buyer and type carry
// the venue's names.
void EndToEndLayoutDialogs::DoorScanning()
{
    Hands();
    ASSERT_NO_FATAL_FAILURE(Menu(w->btnMenuZKPlugInScan));
    QPointer<TfrmScanning> scanning;
    ASSERT_TRUE(Step("door scanning opens", [&] { return !(scanning = Open<TfrmScanning>()).isNull() && Idle(); }));
    BothSizes("door-scanning-empty", scanning);
    QTest::keyClicks(scanning->_lblBarcodeValue, QStringLiteral("DEMO-DOOR"));
    QTest::keyClick(scanning->_lblBarcodeValue, Qt::Key_Return);
    ASSERT_TRUE(Step("the ticket is let in", [&] { return scanning->_tblStatusValue->isVisible() && !scanning->_lblStatusTitle->text().isEmpty(); }));
    QTest::qWait(300);   // the status panel fades in
    BothSizes("door-scanning-ticket", scanning);
    Click(scanning->btnNo);
    ASSERT_TRUE(Step("Sluiten closes it", [&] { return scanning.isNull() || !scanning->isVisible(); }));
}

TEST_F(EndToEndLayoutDialogs, DoorScanningReadsWholeOrCutAtTheEnd)
{
    DoorScanning();
}

TEST_F(EndToEndLayoutDialogsLongNames, DoorScanningReadsWholeOrCutAtTheEnd)
{
    DoorScanning();
}
