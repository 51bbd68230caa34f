// Through the window against the demo venue, at the foyer's bar, at each size of the window: a guest
// booked on a table while another table's guests are looked at, the table's bill with two products and
// a product discount on each, the guest moved to another table, and the till reset with the bill on
// the desk. Pictures in both themes go to the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uCommon.h"
#include "horeca/tables/uFormHorecaRetailReserveTable.h"
#include "horeca/tables/uFrameHorecaRetailReserveTableCell.h"
#include "horeca/uDmHorecaRetail.h"
#include "orders/uFrameOrderItemProductDetail.h"
#include "orders/uFrameOrderItemTicket.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

namespace {

class EndToEndTableBill : public TDemoDeskE2eFixture
{
protected:
    // The bar's cashier at the foyer's desk, which runs the shop.
    bool OpenSession() override
    {
        if (!OpenFoyerSession({}, QStringLiteral("bar")))
            return false;
        QApplication::setActiveWindow(w);
        return true;
    }
    void AtSize(const QSize size)
    {
        w->resize(size);
        QCoreApplication::processEvents();
        QTest::qWait(100);
    }
    void Shots(const QString& area, QWidget* widget)
    {
        const QString tag = QStringLiteral("-%1x%2").arg(w->width()).arg(w->height());
        for (const QString& file : E2eShotsInBothThemes(area + tag, widget))
            EXPECT_TRUE(QFileInfo(file).size() > 0) << file.toStdString();
    }
    QJsonObject LastBookingSent() const { return LastBodySent("/SaveHorecaTable"); }
    int Discards() const { return CountRequests("/DiscardOrder") + CountRequests("/DiscardOrderItems"); }
    // A product of the shop on the table's bill, made and sent as a tap on its tile does.
    static void SendProduct(int ticketTypeId)
    {
        QString error;
        std::optional<TOrderItem> item = dmHorecaAndRetail->CreateOrderItem(ticketTypeId, TDiscountType::dtNone, error);
        ASSERT_TRUE(item.has_value()) << error.toStdString();
        dmHorecaAndRetail->SendShopProduct(*item);
    }
    static QStringList ProductLines()
    {
        QStringList names;
        for (const TFrameOrderItemProductDetail* line : OrderItemDetailProducts)
            names << line->lblProductName->text();
        return names;
    }
    static QToolButton* SeatKey(TfrmHorecaRetailReserveTable* booking, const QString& number)
    {
        for (QToolButton* b : booking->LayoutGuestCount->findChildren<QToolButton*>())
            if (b->text() == number)
                return b;
        return nullptr;
    }
};

} // namespace

TEST_F(EndToEndTableBill, SeatKeysDiscountsAMovedGuestAndAResetKeepTheTablesBill)
{
    struct TRun { int Table; const char* Name; };
    const TRun runs[] = {{11, "Tafel 1"}, {13, "Tafel 3"}, {21, "Terras 1"}};
    const int withGuests = 12;   // Tafel 2: two guests of the demo
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        const int run = int(kE2eSizes.indexOf(size));
        const TRun& at = runs[run % 3];
        SCOPED_TRACE(at.Name);
        AtSize(size);
        Click(w->btnRefresh);
        ASSERT_TRUE(Step("the order column is empty", [&] { return dmMain->TableOrderId() == 0 && Idle(); }));
        uCommon::CurrentHorecaTableOrderId = 0;
        Key(Qt::Key_F11);
        ASSERT_TRUE(Step("F11 shows the shop", [&] {
            return w->ActiveLeftTab() == w->TabItemHorecaRetail && dmHorecaAndRetail && Idle();
        }));

        // The table chosen, then the other table's guests looked at: its pop-up, closed with
        // "Annuleren", and its drawer. The seat key then acts on the chosen table.
        QPointer<TfrmHorecaRetailReserveTable> booking = OpenTableBooking(at.Table);
        ASSERT_TRUE(booking);
        if (booking->TabControlArea->count() > 1 && !booking->TileOf(at.Table)->isVisible())
            for (int tab = 0; tab < booking->TabControlArea->count(); ++tab)
                if (booking->TabControlArea->tabData(tab).toInt() == booking->TileOf(at.Table)->AreaId)
                    QTest::mouseClick(booking->TabControlArea, Qt::LeftButton, {}, booking->TabControlArea->tabRect(tab).center());
        Click(booking->TileOf(at.Table)->btnTable);
        ASSERT_EQ(booking->lblSelectedTable->text(), QString::fromUtf8(at.Name));
        const QString otherBadge = booking->TileOf(withGuests)->lblSeatCount->text();
        const int chosenArea = booking->TileOf(at.Table)->AreaId;
        const bool otherArea = !booking->TileOf(withGuests)->isVisible();
        // Another area's tab builds the grid anew: its tiles are taken after it.
        if (otherArea)
            QTest::mouseClick(booking->TabControlArea, Qt::LeftButton, {}, booking->TabControlArea->tabRect(0).center());
        TframeHorecaTableCell* other = booking->TileOf(withGuests);
        ASSERT_TRUE(other && other->isVisible());
        Click(other->btnTable);
        ASSERT_TRUE(Step("the guest pop-up", [&] { return booking->PopupChooseGuest->isVisible() && Idle(); }));
        EXPECT_EQ(booking->lblPopupTitle->text(), QStringLiteral("Nieuwe gast of bestaande boeking wijzigen?"));
        E2eInBothThemes([&] {
            // The heading's letters stand out from what is behind them, as the window shows it.
            QLabel* title = booking->lblPopupTitle;
            const QImage shot = w->grab(QRect(title->mapTo(w, QPoint(0, 0)), title->size())).toImage();
            const QColor back = shot.pixelColor(shot.width() - 2, shot.height() / 2);
            int contrast = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    contrast = qMax(contrast, std::abs(shot.pixelColor(x, y).lightness() - back.lightness()));
            EXPECT_GT(contrast, 120) << "behind the heading: " << back.name().toStdString();
        });
        Shots(QStringLiteral("table-guest-popup"), booking);
        Click(booking->btnPopupCancel);
        Click(other->btnInfo);
        ASSERT_TRUE(booking->MultiViewDetail->isVisible());
        if (otherArea) {
            // The grid of another area leaves the seat keys to the tables it shows: the chosen table
            // keeps its seat, and its keys come back with its own area's tile.
            EXPECT_FALSE(booking->pnlSeats->isEnabled());
            EXPECT_EQ(booking->TableSeatCounts().Seats(at.Table), 1);
            for (int tab = 0; tab < booking->TabControlArea->count(); ++tab)
                if (booking->TabControlArea->tabData(tab).toInt() == chosenArea)
                    QTest::mouseClick(booking->TabControlArea, Qt::LeftButton, {}, booking->TabControlArea->tabRect(tab).center());
            Click(booking->TileOf(at.Table)->btnTable);
            ASSERT_EQ(booking->lblSelectedTable->text(), QString::fromUtf8(at.Name));
            other = booking->TileOf(withGuests);
        }
        Click(SeatKey(booking, QStringLiteral("3")));
        EXPECT_FALSE(other->btnTable->isChecked());
        EXPECT_EQ(other->lblSeatCount->text(), otherBadge);
        EXPECT_TRUE(booking->TileOf(at.Table)->btnTable->isChecked());
        EXPECT_EQ(booking->TableSeatCounts().Seats(at.Table), 3);
        EXPECT_FALSE(booking->TableSeatCounts().Has(withGuests));
        EXPECT_EQ(booking->lblStatus->text(), QStringLiteral("Er is 1 tafel nu geselecteerd: (%1). ").arg(QString::fromUtf8(at.Name)));
        Shots(QStringLiteral("table-seats-beside-drawer"), booking);

        // A refusal in the window's strip while the dialog is open: the strip stays in sight above it.
        // Pushed in each theme, as a restyle starts the strip over.
        const QString tag = QStringLiteral("-%1x%2").arg(w->width()).arg(w->height());
        E2eInBothThemes([&] {
            // One the strip shows whole at every size (a longer one comes in a message of its own).
            Helpers::PushStandardNotification(QStringLiteral("De tafel kon niet worden gereserveerd: geen verbinding"),
                                              TNotificationType::Error);
            // Its own text on the strip (not an earlier message sliding out), and its slide in done.
            ASSERT_TRUE(Step("the strip", [&] {
                return w->RectNotifyTitleContainer->isVisible()
                       && w->lblNotifyTitle->text() == QStringLiteral("De tafel kon niet worden gereserveerd: geen verbinding.");
            }));
            QTest::qWait(TfrmMain::MainTimings.NotifySlideMs + 60);
            ASSERT_TRUE(w->RectNotifyTitleContainer->isVisible());
            const int stripBottom =
                w->RectNotifyTitleContainer->mapTo(w, QPoint(0, w->RectNotifyTitleContainer->height())).y();
            EXPECT_LE(stripBottom, booking->mapTo(w, QPoint(0, 0)).y()) << "the dialog leaves the strip in sight";
            EXPECT_LE(booking->mapTo(w, QPoint(0, booking->height())).y(), w->height());
            EXPECT_GT(QFileInfo(E2eShot(QStringLiteral("table-booking-under-the-strip") + tag, w)).size(), 0);
        });

        Click(booking->btnYes);
        ASSERT_EQ(booking->Page(), 1);
        QTest::keyClicks(booking->tbFirstName, QStringLiteral("Sanne"));
        QTest::keyClicks(booking->tbLastname, QStringLiteral("Terpstra %1").arg(run));
        booking->MemoOrder->setPlainText(QStringLiteral("Verjaardag; taart om 21:30"));
        Click(booking->btnYes);
        ASSERT_TRUE(Step("the booking's order is loaded", [&] {
            return booking.isNull() && uCommon::CurrentHorecaTableOrderId > 0
                   && dmMain->TableOrderId() == uCommon::CurrentHorecaTableOrderId && Idle();
        }));
        const int orderId = uCommon::CurrentHorecaTableOrderId;
        EXPECT_EQ(LastBookingSent().value(QStringLiteral("TableIds")).toArray(),
                  (QJsonArray{QJsonObject{{"TableId", at.Table}, {"SeatCount", 3}}}));

        // Koffie and Cola on the bill, and the happy hour's discount on each, picked in the order column.
        ASSERT_EQ(uCommon::CurrentHorecaTableOrderId, orderId);
        SendProduct(3201);
        ASSERT_TRUE(Step("the coffee", [&] { return dmMain->TableOrderDetails->RecordCount() == 1 && Idle(); }));
        SendProduct(3101);
        ASSERT_TRUE(Step("the cola", [&] { return dmMain->TableOrderDetails->RecordCount() == 2 && Idle(); }));
        for (const char* product : {"Koffie", "Cola"}) {
            SCOPED_TRACE(product);
            const int lines = dmMain->TableOrderDetails->RecordCount();
            dmHorecaAndRetail->TryAddDiscountToOrder(3901);
            TFrameOrderItemProductDetail* line = nullptr;
            ASSERT_TRUE(Step("the order column asks for the product", [&] {
                line = nullptr;
                for (TFrameOrderItemProductDetail* l : OrderItemDetailProducts)
                    if (l->lblProductName->text() == QString::fromUtf8(product) && l->lblProductName->HitTest())
                        line = l;
                return line != nullptr;
            }));
            QTest::mouseClick(line->lblProductName, Qt::LeftButton);
            ASSERT_TRUE(Step("the discount line", [&] { return dmMain->TableOrderDetails->RecordCount() == lines + 1 && Idle(); }))
                << NoteTexts().join(u'|').toStdString();
        }
        // Each discount under its own line, newest product first.
        ASSERT_TRUE(Step("the order column shows the four lines", [&] { return ProductLines().size() == 4 && Idle(); }));
        EXPECT_EQ(ProductLines(), (QStringList{QStringLiteral("Cola"), QStringLiteral("Cola / Happy hour"),
                                               QStringLiteral("Koffie"), QStringLiteral("Koffie / Happy hour")}));
        Shots(QStringLiteral("table-bill-discounts"), w->LayoutCart);

        // The guest moves to Tafel 2 (beside its other guests): the booking keeps its names and memo.
        booking = OpenTableBooking(at.Table);
        ASSERT_TRUE(booking);
        ASSERT_TRUE(booking->BookingWasEdit());
        if (const int area = booking->TileOf(at.Table)->AreaId; !booking->TileOf(at.Table)->isVisible())
            for (int tab = 0; tab < booking->TabControlArea->count(); ++tab)
                if (booking->TabControlArea->tabData(tab).toInt() == area)
                    QTest::mouseClick(booking->TabControlArea, Qt::LeftButton, {}, booking->TabControlArea->tabRect(tab).center());
        TframeHorecaTableCell* from = booking->TileOf(at.Table);
        ASSERT_TRUE(from && from->isVisible());
        for (int i = 0; i < 10 && from->btnTable->isChecked(); ++i)
            Click(from->btnMinus);
        EXPECT_FALSE(from->btnTable->isChecked());
        if (!booking->TileOf(withGuests)->isVisible())
            QTest::mouseClick(booking->TabControlArea, Qt::LeftButton, {}, booking->TabControlArea->tabRect(0).center());
        Click(booking->TileOf(withGuests)->btnTable);
        ASSERT_TRUE(Step("the guest pop-up", [&] { return booking->PopupChooseGuest->isVisible() && Idle(); }));
        Click(booking->btnNewGuest);
        EXPECT_EQ(booking->lblStatus->text(), QStringLiteral("Er is 1 tafel nu geselecteerd: (Tafel 2). "));
        Click(booking->btnYes);
        EXPECT_EQ(booking->btnYes->text(), QStringLiteral("Wijzigen"));
        EXPECT_EQ(booking->tbLastname->text(), QStringLiteral("Terpstra %1").arg(run));
        EXPECT_EQ(booking->MemoOrder->toPlainText(), QStringLiteral("Verjaardag; taart om 21:30"));
        Shots(QStringLiteral("table-moved-names"), booking);
        const int saves = CountRequests("/SaveHorecaTable");
        Click(booking->btnYes);
        ASSERT_TRUE(Step("the moved booking is saved and its order loaded", [&] {
            return booking.isNull() && CountRequests("/SaveHorecaTable") == saves + 1 && dmMain->TableOrderId() == orderId
                   && HasRow(dmMain->tblHorecaTablesInOrder) && Idle();
        }));
        const QJsonObject moved = LastBookingSent();
        EXPECT_EQ(moved.value(QStringLiteral("TableIds")).toArray(),
                  (QJsonArray{QJsonObject{{"TableId", withGuests}, {"SeatCount", 1}}}));
        EXPECT_EQ(moved.value(QStringLiteral("FirstName")).toString(), QStringLiteral("Sanne"));
        EXPECT_EQ(moved.value(QStringLiteral("LastName")).toString(), QStringLiteral("Terpstra %1").arg(run));
        EXPECT_EQ(moved.value(QStringLiteral("Memo")).toString(), QStringLiteral("Verjaardag; taart om 21:30"));

        // The reset with the table's bill on the desk: the bill leaves the desk as it stands.
        const int discards = Discards();
        Click(w->btnRefresh);
        ASSERT_TRUE(Step("the desk is empty", [&] { return dmMain->TableOrderId() == 0 && Idle(); }));
        QTest::qWait(200);
        EXPECT_EQ(Discards(), discards) << "nothing of the table's bill is thrown away";
        EXPECT_FALSE(NoteTexts().contains(QStringLiteral("Transactie verwijderd")));
        uCommon::LoadOrder(orderId);
        ASSERT_TRUE(Step("the bill loads again", [&] { return dmMain->TableOrderId() == orderId && Idle(); }));
        EXPECT_EQ(dmMain->TableOrderDetails->RecordCount(), 4) << "still on its table, lines and all";
        ASSERT_TRUE(HasRow(dmMain->tblHorecaTablesInOrder));
        EXPECT_EQ(dmMain->tblHorecaTablesInOrder->Current().AsInteger(QStringLiteral("Id")), withGuests);
        Shots(QStringLiteral("table-bill-after-reset"), w);
    }
}
