// The room map: layout of the seat list, loading with its headers and refusals, pointer handling at
// any zoom and scroll, hover texts, view and zoom settings, the legend, and a sale against the demo.
#include "core/Currency.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "programme/seating/uFormLegenda.h"
#include "programme/seating/uFrameRoommap.h"
#include "tests/core/SessionFixture.h"
#include "tests/programme/SaleFixture.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

namespace {

// Builds one seat record with rank 1. `extra` is pasted in after rankId, so it must begin with a
// comma, for example R"(,"orderId":45)".
QString SeatJson(int row, int column, const char* status, quint32 id, const char* rowLabel = "", const char* seatLabel = "",
                 const QString& extra = {})
{
    return QString(R"({"row":%1,"column":%2,"Status":"%3","Id":%4,"rowLabel":"%5","seatLabel":"%6","rankId":1%7})")
        .arg(row).arg(column).arg(status).arg(id).arg(rowLabel).arg(seatLabel).arg(extra);
}

// Joins the records into one JSON array, for example two records become "[{...},{...}]".
QByteArray Seats(const QStringList& records)
{
    return ("[" + records.join(',') + "]").toUtf8();
}

// ---------------------------------------------------------------- layout, texts and settings, no back end

class RoommapLayoutTest : public TSaleFixture
{
protected:
    void SetUp() override
    {
        TSaleFixture::SetUp();
        // Rank 1 "Parket" exists so that the hover text can name the rank of each seat that
        // SeatJson gives rankId 1.
        dm->TableRanks->Open();
        dm->TableRanks->AppendRecord({{"Id", 1}, {"Name", "Parket"}, {"SortOrder", 1}});
        frame = new TFrameRoommap(nullptr, host.get());
        frame->setGeometry(0, 0, 520, 420);
    }
    void TearDown() override
    {
        // The colour type is process-wide, so it is reset to the status view; otherwise a test
        // that switched views would colour the next one.
        SeatmapColorType = TSeatColorType::Status;
        TSaleFixture::TearDown();
    }
    void Lay(const QByteArray& json)
    {
        // The old map is cleared first, so each Lay replaces the seats instead of adding to them.
        frame->ClearSeatMap();
        QString error;
        // A fatal failure here returns only from Lay; the test goes on with whatever the frame
        // already held.
        ASSERT_TRUE(frame->TableSeats->LoadFromJson(json, {}, &error)) << error.toStdString();
        frame->LoadSeatsInMemory();
    }
    // Gives the top-left corner of each seat square in map units, not pixels, in load order.
    std::vector<QPoint> Positions() const
    {
        std::vector<QPoint> out;
        for (const auto& s : frame->SeatMap()->Seats)
            out.emplace_back(s->X, s->Y);
        return out;
    }
    // `rows` picks row labels (true) or column labels (false). Each label is written as
    // "text@x,y", for example "A@-10,28".
    QStringList LabelTexts(bool rows) const
    {
        QStringList out;
        for (const TSeatLabel& l : frame->Labels())
            if (l.RowLabel == rows)
                out << QString("%1@%2,%3").arg(l.Text).arg(l.Rect.x()).arg(l.Rect.y());
        return out;
    }
    TFrameRoommap* frame = nullptr;
};

TEST_F(RoommapLayoutTest, LinesEndWhereTheColumnsStopIncreasing)
{
    // Column 5 follows column 2, so the columns still increase and seat 5 stays on line A. The
    // column drop from 5 to 1 starts line B.
    Lay(Seats({SeatJson(1, 1, "0", 1, "A", "1"), SeatJson(1, 2, "0", 2, "A", "2"), SeatJson(1, 5, "0", 3, "A", "5"),
               SeatJson(2, 1, "0", 4, "B", "1"), SeatJson(2, 2, "0", 5, "B", "2")}));
    // Cells are 18 units apart from an origin of 30. The skipped columns 3 and 4 leave no space:
    // seat A5 sits at 66, straight after A2 at 48. Line B lies 18 units lower, at 48.
    EXPECT_EQ(Positions(), std::vector<QPoint>({{30, 30}, {48, 30}, {66, 30}, {30, 48}, {48, 48}}));
    // Row labels stand left of the squares at x -10, two units above the line's squares. Column
    // labels are at y 5 and take the seat labels of the first line.
    EXPECT_EQ(LabelTexts(true), QStringList({"A@-10,28", "B@-10,46"}));
    EXPECT_EQ(LabelTexts(false), QStringList({"1@30,5", "2@48,5", "5@66,5"}));
    EXPECT_EQ(frame->lblTotal->text(), "0 geselecteerd");
}

TEST_F(RoommapLayoutTest, GapsBorrowTheLabelsOfTheFirstRealSeat)
{
    // The second line starts with two gaps; the first line's gap takes the seat number below it.
    Lay(Seats({SeatJson(1, 1, "0", 1, "1", "1"), SeatJson(1, 2, "G", 2, "", ""), SeatJson(1, 3, "0", 3, "1", "3"),
               SeatJson(2, 1, "G", 4, "", ""), SeatJson(2, 2, "0", 5, "2", "2"), SeatJson(2, 3, "1", 6, "2", "3"),
               SeatJson(3, 1, "0", 7, "3", "1")}));
    EXPECT_EQ(LabelTexts(true), QStringList({"1@-10,28", "2@-10,46", "3@-10,64"}));
    EXPECT_EQ(LabelTexts(false), QStringList({"1@30,5", "2@48,5", "3@66,5"}));
    // A map of one line has no label over its last cell.
    Lay(Seats({SeatJson(1, 1, "0", 1, "1", "1"), SeatJson(1, 2, "0", 2, "1", "2"), SeatJson(1, 3, "0", 3, "1", "3")}));
    EXPECT_EQ(LabelTexts(false), QStringList({"1@30,5", "2@48,5"}));
}

TEST_F(RoommapLayoutTest, HoverTextsNameTheSeatAndItsOrder)
{
    dm->TableRanks->First();
    // The lock time is expected back in the hover text as 5-3-2024 19:45:00.
    const QString locked = "2024-03-05T19:45:00";
    Lay(Seats({SeatJson(3, 12, "1", 1, "3", "12",
                        QString(R"(,"sectionName":"A","orderId":45,"organisation":"Acme","lastName":"Jansen","accountName":"","basResult":-10,"dateTimeLocked":"%1")").arg(locked)),
               SeatJson(3, 13, "1", 2, "3", "13", R"(,"sectionName":"A","orderId":46,"accountName":"Kassa","basResult":0,"dateTimeLocked":"2024-03-05T19:45:00")"),
               SeatJson(3, 14, "0", 3, "3", "14")}));
    const auto& seats = frame->SeatMap()->Seats;
    // The point is 5 units inside the first seat's square, so the hover finds that seat.
    frame->DoMouseMove(QPointF(seats[0]->X + 5, seats[0]->Y + 5), false);
    // The rank name Parket comes from rankId 1 in TableRanks. The section, row and seat come from
    // the record itself.
    EXPECT_EQ(frame->lblSeat->text(), "Vak: A / Rang: Parket / Rij: 3 / Stoel: 12");
    // This seat has an organisation and a last name, an empty accountName shown as "Web", and
    // basResult -10 shown as "geen BAS".
    EXPECT_EQ(frame->lblOrderInfo->text(), "Transactie: 45 / Org: Acme / Naam: Jansen [Web, geen BAS, 5-3-2024 19:45:00]");
    frame->DoMouseMove(QPointF(seats[1]->X + 5, seats[1]->Y + 5), false);
    // Here accountName "Kassa" is shown as it is, and basResult 0 reads "via Bas". The seat has no
    // organisation or name parts.
    EXPECT_EQ(frame->lblOrderInfo->text(), "Transactie: 46 [Kassa, via Bas, 5-3-2024 19:45:00]");
    frame->DoMouseMove(QPointF(seats[2]->X + 5, seats[2]->Y + 5), false);
    // The seat has no sectionName, so the "Vak" part is left out. A free seat without an order
    // clears the order text.
    EXPECT_EQ(frame->lblSeat->text(), "Rang: Parket / Rij: 3 / Stoel: 14");
    EXPECT_EQ(frame->lblOrderInfo->text(), "");
}

TEST_F(RoommapLayoutTest, ClickAndDragAtHalfZoomAfterScrolling)
{
    // The grid is 40 by 60 seats, large enough to scroll even at half zoom. The ids run 1 to 2400
    // in row order.
    QStringList records;
    quint32 id = 1;
    for (int row = 1; row <= 40; ++row)
        for (int column = 1; column <= 60; ++column)
            records << SeatJson(row, column, "0", id++, "r", "s");
    Lay(Seats(records));
    frame->SetZoom(0.5);
    ShowHost();
    frame->pnlRoommap->horizontalScrollBar()->setValue(150);
    frame->pnlRoommap->verticalScrollBar()->setValue(120);
    // This lets the scroll and resize events be processed before positions are mapped.
    QTest::qWait(20);
    // The horizontal scroll must really have moved, or the test would not check the mapping
    // through a scroll offset.
    ASSERT_GT(frame->pnlRoommap->horizontalScrollBar()->value(), 0);
    int selected = -1;
    frame->SelectedSeatCountChanged = [&](int n) { selected = n; };

    // Seat at row 20, column 30 (index 19*60+29), pressed 4 units into its square. Positions on the
    // container are pixels: units times the zoom, so 3 units are 1.5 pixels.
    const TSeat* seat = frame->SeatMap()->Seats[19 * 60 + 29].get();
    QWidget* c = frame->SeatsContainer;
    const QPointF press((seat->X + 4) * 0.5, (seat->Y + 4) * 0.5);
    // The point must lie in the scrolled viewport, where the cashier can reach it.
    ASSERT_TRUE(frame->pnlRoommap->viewport()->rect().contains(c->mapTo(frame->pnlRoommap->viewport(), press.toPoint())));
    // Sends a mouse event straight to the seats container in its own pixel coordinates. The button
    // state is empty on release and holds the left button otherwise.
    auto send = [&](QEvent::Type type, const QPointF& at) {
        QMouseEvent e(type, at, c->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c, &e);
    };
    send(QEvent::MouseButtonPress, press);
    // 1.5 pixels at zoom 0.5 are 3 units, small enough to count as a click, which selects the
    // seat.
    send(QEvent::MouseButtonRelease, press + QPointF(1.5, 1.5));   // 3 units: a click
    EXPECT_TRUE(seat->HotStatus());
    EXPECT_EQ(frame->lblTotal->text(), "1 geselecteerd");
    EXPECT_EQ(selected, 1);
    send(QEvent::MouseButtonPress, press);
    // 2 pixels are 4 units, enough to count as a drag. The selection stays as it was, and the same
    // holds for the upward move that follows.
    send(QEvent::MouseButtonRelease, press + QPointF(2, 0));   // 4 units: a drag, no click
    EXPECT_TRUE(seat->HotStatus());
    send(QEvent::MouseButtonPress, press);
    send(QEvent::MouseButtonRelease, press + QPointF(0, -2));
    EXPECT_TRUE(seat->HotStatus());
    send(QEvent::MouseButtonPress, press);
    // A 3-unit move to the left is again a click, and a click on a selected seat unselects it.
    send(QEvent::MouseButtonRelease, press + QPointF(-1.5, 0));   // a click again: off
    EXPECT_FALSE(seat->HotStatus());
    send(QEvent::MouseButtonPress, press);
    // A release with no movement at all is a click, so the seat is selected again.
    send(QEvent::MouseButtonRelease, press);
    EXPECT_TRUE(seat->HotStatus());

    // A drag from it across the next seat.
    const TSeat* next = frame->SeatMap()->Seats[19 * 60 + 30].get();
    // The end point lies 8 units into the next seat, so the dragged rectangle covers both squares.
    const QPointF end((next->X + 8) * 0.5, (next->Y + 8) * 0.5);
    send(QEvent::MouseButtonPress, press);
    send(QEvent::MouseMove, end);
    EXPECT_TRUE(frame->MouseDrawing());
    send(QEvent::MouseButtonRelease, end);
    EXPECT_FALSE(frame->MouseDrawing());
    // The CSV lists the pressed seat first and then the next, in seat-map order.
    EXPECT_EQ(frame->GetHotSeatIdsCsv(), QString("%1,%2").arg(seat->id).arg(next->id));
    EXPECT_EQ(frame->lblTotal->text(), "2 geselecteerd");
}

// The map draws its squares by colour; the picture must be the one of drawing each square in turn.
TEST_F(RoommapLayoutTest, PaintShowsEverySquareInItsOwnColours)
{
    // A second rank lets rows 4 to 6 differ from rows 1 to 3.
    dm->TableRanks->AppendRecord({{"Id", 2}, {"Name", "Balkon"}, {"SortOrder", 2}});
    static const char* statuses[] = {"0", "1", "i", "B", "L", "G", "0", "1"};
    QStringList records;
    quint32 id = 1;
    for (int row = 1; row <= 6; ++row)
        for (int column = 1; column <= 9; ++column) {
            // Statuses cycle through eight entries by (row*3+column) % 8. For example, row 1
            // column 1 gives index 4, "L", and row 1 column 2 gives 5, "G".
            const char* status = statuses[(row * 3 + column) % 8];
            records << QString(R"({"row":%1,"column":%2,"Status":"%3","Id":%4,"rowLabel":"%1","seatLabel":"%2","rankId":%5,"orderId":%6})")
                           .arg(row).arg(column).arg(status).arg(id++).arg(row > 3 ? 2 : 1).arg(status[0] == '0' ? 0 : 40 + column % 3);
        }
    Lay(Seats(records));
    const QSize size = frame->SeatsContainer->size();
    // Paints through the frame's own PaintSeats, limited to `clip`, onto a transparent image of
    // the container's size.
    auto mapPicture = [&](const QRectF& clip) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        frame->SeatsContainer->PaintSeats(p, clip);
        return image;
    };
    // The reference picture. Each square is inset half a unit and is SEAT_WIDTH-1 wide. It gets a
    // pen only when its border colour has alpha, and a brush only when its fill has alpha. The
    // labels follow in black at 7.5 points.
    auto squareBySquare = [&] {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        for (const auto& s : frame->SeatMap()->Seats) {
            p.setPen(qAlpha(s->BorderColor) ? QPen(QColor::fromRgba(s->BorderColor), 1.0) : QPen(Qt::NoPen));
            p.setBrush(qAlpha(s->Fill) ? QBrush(QColor::fromRgba(s->Fill)) : QBrush(Qt::NoBrush));
            p.drawRect(QRectF(s->X + 0.5, s->Y + 0.5, SEAT_WIDTH - 1, SEAT_HEIGHT - 1));
        }
        p.setPen(Qt::black);
        QFont f = p.font();
        f.setPointSizeF(7.5);
        p.setFont(f);
        for (const TSeatLabel& l : frame->Labels())
            p.drawText(l.Rect, (l.RowLabel ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine, l.Text);
        return image;
    };
    const QRectF all(QPointF(0, 0), QSizeF(size));
    const auto& seats = frame->SeatMap()->Seats;
    // A part first, which leaves colours of the whole unused; then the whole, a selection and an
    // order under the pointer, each with colours the paint before did not have.
    const QImage part = mapPicture(QRectF(seats[0]->X, seats[0]->Y, 20, 20));
    EXPECT_NE(part, squareBySquare());
    EXPECT_EQ(part.pixel(seats[0]->X + 7, seats[0]->Y + 7), squareBySquare().pixel(seats[0]->X + 7, seats[0]->Y + 7));
    EXPECT_EQ(mapPicture(all), squareBySquare());
    // With nine seats per line, index 9 is row 2 column 1 and index 40 is row 5 column 5. The
    // rectangle between their centres selects the squares in between.
    frame->SeatMap()->MapSelect(QRectF(seats[9]->Bounds().center(), seats[40]->Bounds().center()), false);
    ASSERT_GT(frame->SeatMap()->HotSeatCount(), 0);
    EXPECT_EQ(mapPicture(all), squareBySquare());
    const TSeat* sold = nullptr;
    for (const auto& s : seats)
        if (!sold && s->Status == "1")
            sold = s.get();
    ASSERT_NE(sold, nullptr);
    // Hovering over a sold seat recolours that seat to the same-order colour, as the next assert
    // checks.
    frame->DoMouseMove(sold->Bounds().center(), false);
    ASSERT_EQ(sold->Fill, uCommon::SameOrderStyleBackgroundColor);
    EXPECT_EQ(mapPicture(all), squareBySquare());
    // And back: the selected squares white again.
    frame->SeatMap()->MapSelect(QRectF(0, 0, 1, 1), false);
    ASSERT_EQ(frame->SeatMap()->HotSeatCount(), 0);
    EXPECT_EQ(mapPicture(all), squareBySquare());
    // The pointer leaves the map: its order takes its own colours again.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(frame->SeatsContainer, &leave);
    EXPECT_NE(sold->Fill, uCommon::SameOrderStyleBackgroundColor);
    EXPECT_EQ(mapPicture(all), squareBySquare());
}

TEST_F(RoommapLayoutTest, PaymentViewRecoloursAndViewAndZoomAreStored)
{
    // Payment id 1 gets its own colour, used by the payment view.
    dm->PaymentColors = {{1, 0xFF123456}};
    Lay(Seats({SeatJson(1, 1, "1", 1, "1", "1", R"(,"paymentIds":"1")"), SeatJson(1, 2, "0", 2, "1", "2"),
               SeatJson(1, 3, "i", 3, "1", "3", R"(,"paymentIds":"1")")}));
    // The click lands 3 units inside the free second seat and selects it.
    frame->SeatMap()->OnClick(frame->SeatMap()->Seats[1]->X + 3, frame->SeatMap()->Seats[1]->Y + 3);
    EXPECT_EQ(frame->GetHotSeatIdsCsv(), "2");
    // In the status view, the sold seat has the fill 0xFFA10000.
    EXPECT_EQ(frame->SeatMap()->Seats[0]->Fill, 0xFFA10000u);
    frame->SetSeatView(1);
    // After switching to view 1, the seats whose paymentIds are "1" take the colour of payment id
    // 1.
    EXPECT_EQ(frame->SeatMap()->Seats[0]->Fill, 0xFF123456u);
    EXPECT_EQ(frame->SeatMap()->Seats[2]->Fill, 0xFF123456u);   // scanned, paid the same way
    EXPECT_EQ(frame->GetHotSeatIdsCsv(), "");   // laid out again: no selection
    // The view index is stored in the settings table, where a new frame reads it.
    EXPECT_EQ(helper->TableSettings.Current().AsInteger("RoommapTypeIndexSelection"), 1);
    frame->SetZoom(0.25);
    // The zoom is stored in the settings table and is also returned by StoredRoommapScaling.
    EXPECT_DOUBLE_EQ(helper->TableSettings.Current().AsFloat("ScalingRoommap"), 0.25);
    EXPECT_DOUBLE_EQ(StoredRoommapScaling(), 0.25);
    frame->SetZoom(7);   // beyond the track bar
    // A zoom of 7 ends up at a scale of 2.0.
    EXPECT_DOUBLE_EQ(frame->SeatsContainer->Scale(), 2.0);
    // A fresh frame picks both up from the settings.
    helper->TableSettings.Edit();
    // The stored scale is changed directly, as another session might have left it.
    helper->TableSettings.FieldByName("ScalingRoommap").SetAsFloat(0.5);
    helper->TableSettings.Post();
    TFrameRoommap second(nullptr, nullptr);
    // InitSeatMap on a frame with no owner and no show status hides both tool bars.
    second.InitSeatMap();   // no show status: the tool bars hide
    EXPECT_EQ(second.cmbSelectSeatView->currentIndex(), 1);
    EXPECT_TRUE(second.TQToolbar1->isHidden());
    EXPECT_TRUE(second.TQToolbar2->isHidden());
    bool called = false, outcome = true;
    second.LoadSeatmap([&](bool ok) { called = true; outcome = ok; });
    // The callback has already run when LoadSeatmap returns, and it reports failure because there
    // is no show status to load from.
    EXPECT_TRUE(called);
    EXPECT_FALSE(outcome);
}

TEST_F(RoommapLayoutTest, AShowWithoutRanksSendsNoRankOfTheShowBefore)
{
    // The member has ranks and a show is loaded, so InitSeatMap shows the rank picker.
    Fill(dm->TableMember, R"([{"HasRanks":true}])");
    Fill(dm->RestShowStatus, R"([{"loaded":1}])");
    uCommon::CurrentShowId = 42;
    dm->TableRanks->AppendRecord({{"Id", 2}, {"Name", "Balkon"}, {"SortOrder", 2}});
    frame->InitSeatMap();
    EXPECT_EQ(frame->cmbRanks->itemText(0), "Alle rangen");
    // The first item, "Alle rangen", stands for rank id -1.
    EXPECT_EQ(frame->GetRankId(), -1);
    // fBusy is set so the index change below does not start a load against a back end that does
    // not exist here.
    frame->fBusy = true;   // keep the picker's change from loading: no back end here
    // Index 0 is "Alle rangen", 1 is Parket and 2 is Balkon, so index 2 gives rank id 2.
    frame->cmbRanks->setCurrentIndex(2);
    EXPECT_EQ(frame->GetRankId(), 2);
    frame->fBusy = false;
    // With the ranks emptied, the next InitSeatMap hides the picker and the rank id falls back to
    // -1. The Balkon choice made above is not sent.
    dm->TableRanks->EmptyDataSet();
    frame->InitSeatMap();
    EXPECT_TRUE(frame->cmbRanks->isHidden());
    EXPECT_EQ(frame->GetRankId(), -1);
}

TEST_F(RoommapLayoutTest, LegendShowsTheStandardRowsAndOnePerPaymentType)
{
    dm->TablePaymentTypes->Open();
    dm->TablePaymentTypes->AppendRecord({{"id", 1}, {"name", "Contant"}, {"isInCurrentKassa", true}});
    // Only payment id 1 gets a colour below. Id 12 shows how a payment type without a colour
    // appears.
    dm->TablePaymentTypes->AppendRecord({{"id", 12}, {"name", "Cadeaubon"}, {"isInCurrentKassa", true}});
    dm->PaymentColors = {{1, 0xFF00AA00}};
    TFormBase owner;
    owner.resize(600, 700);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    frame->SetOwner(&owner);
    // Each click opens a new legend, so the two pointers must differ.
    TfrmLegend* first = frame->btnLegendaClick();
    TfrmLegend* second = frame->btnLegendaClick();
    ASSERT_NE(first, second);
    QTest::qWait(20);
    EXPECT_EQ(first->lblTitle->text(), "Legenda betaalwijzen");
    // These are the fixed status colours of the legend, one square per standard row.
    EXPECT_EQ(TfrmLegend::SquareColor(first->RectangleSelfLocked), 0xFF00FE00u);
    EXPECT_EQ(TfrmLegend::SquareColor(first->RectangleOther), 0xFF0CD40Cu);
    EXPECT_EQ(TfrmLegend::SquareColor(first->RectangleBusy), 0xFFA10000u);
    EXPECT_EQ(TfrmLegend::SquareColor(first->RectScanned), 0xFFFF0000u);
    EXPECT_EQ(TfrmLegend::SquareColor(first->RectSelected), 0xFF06A106u);
    EXPECT_EQ(TfrmLegend::SquareColor(first->RectangleBlocked), 0xFF666666u);
    EXPECT_EQ(TfrmLegend::SquareColor(first->RectangleSameOrder), 0xFFFE9800u);
    ASSERT_EQ(first->PaymentRows().size(), 2u);
    EXPECT_EQ(first->PaymentRows()[0]->findChild<QLabel*>()->text(), "Contant");
    EXPECT_EQ(TfrmLegend::SquareColor(first->PaymentRows()[0]->findChild<QFrame*>("rectPaymentColor0")), 0xFF00AA00u);
    // A payment type missing from PaymentColors reads as 0, fully transparent.
    EXPECT_EQ(TfrmLegend::SquareColor(first->PaymentRows()[1]->findChild<QFrame*>("rectPaymentColor1")), 0x00000000u);
    // QPointer becomes null if the second legend is deleted, which reveals whether closing the
    // first one took it along.
    QPointer<TfrmLegend> alive(second);
    first->btnYes->click();
    QTest::qWait(50);
    EXPECT_FALSE(alive.isNull());
    EXPECT_TRUE(second->isVisible());
    second->btnYes->click();
    QTest::qWait(50);
}

// ---------------------------------------------------------------- against the demo back end

int DemoSeatedShowToday()
{
    // The demo show id is the number of days since 2020-01-01, times 10, plus 2. For example,
    // 2020-01-03 gives 2*10+2 = 22.
    return static_cast<int>(QDate(2020, 1, 1).daysTo(QDate::currentDate())) * 10 + 2;
}

class RoommapDemoTest : public TSessionFixture
{
protected:
    void SetUp() override
    {
        TSessionFixture::SetUp();
        uCommon::CurrentShowId = 0;
        // The member, the till "Kassa Hal", the user and the preload must all succeed in turn
        // before any seat map can load.
        ASSERT_EQ(LoginMember(), std::optional<bool>(true));
        ASSERT_TRUE(dm->TableTilloras->Locate("name", "Kassa Hal"));
        const auto user = LoginUser();
        ASSERT_TRUE(user.has_value() && user->first);
        const auto preload = RunPreLoad();
        ASSERT_TRUE(preload.has_value() && !preload->HasError());
        host = std::make_unique<TFormBase>();
        host->resize(900, 700);
        // The frame is a child of host, so the host.reset() in TearDown also deletes it.
        frame = new TFrameRoommap(host.get(), host.get());
        frame->setGeometry(0, 0, 900, 700);
    }
    void TearDown() override
    {
        // The frame and its host are freed before the session fixture tears down the modules the
        // frame works with.
        host.reset();
        uCommon::CurrentShowId = 0;
        SeatmapColorType = TSeatColorType::Status;
        TSessionFixture::TearDown();
    }
    void LoadStatus(int showId)
    {
        // The global show id is set before ShowLoadStatus, so the loaded status and later seat
        // requests belong to the same show.
        uCommon::CurrentShowId = showId;
        std::optional<TServerResult> result;
        dm->ShowLoadStatus(showId, true, [&](const TServerResult& r) { result = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
        ASSERT_FALSE(result->HasError());
    }
    bool Load()
    {
        std::optional<bool> done;
        frame->LoadSeatmap([&](bool ok) { done = ok; });
        // Gives false on a timeout as well as when the load reports failure. has_value is checked
        // before the dereference.
        return QTest::qWaitFor([&] { return done.has_value(); }, 15000) && *done;
    }
    int Requests(const char* path) const
    {
        int n = 0;
        // Counts every request sent to the path so far, across all methods.
        for (const TFakeRequest& r : backend.Requests())
            n += r.Path == path;
        return n;
    }
    TSeat* SeatWithId(quint32 id) const
    {
        for (const auto& s : frame->SeatMap()->Seats)
            if (s->id == id)
                return s.get();
        return nullptr;
    }
    // Drags with the pointer across the squares of the given seats (one line) at the current zoom.
    void Drag(const TSeat* from, const TSeat* to)
    {
        const double z = frame->SeatsContainer->Scale();
        QWidget* c = frame->SeatsContainer;
        // The press lands 3 units into the first square and the release 10 units into the last,
        // both scaled to pixels. At zoom 1.3, X+3 = 33 becomes pixel 42.9, rounded to 43.
        const QPoint a = QPointF((from->X + 3) * z, (from->Y + 3) * z).toPoint();
        const QPoint b = QPointF((to->X + 10) * z, (to->Y + 10) * z).toPoint();
        QTest::mousePress(c, Qt::LeftButton, {}, a);
        QTest::mouseMove(c, b);
        QTest::mouseRelease(c, Qt::LeftButton, {}, b);
    }
    std::unique_ptr<TFormBase> host;
    TFrameRoommap* frame = nullptr;
};

TEST_F(RoommapDemoTest, LoadsWithTheShowRankAndSectionAndFollowsThePickers)
{
    LoadStatus(DemoSeatedShowToday());
    frame->InitSeatMap();   // selects "Alle rangen" without a load of its own
    QTest::qWait(20);
    // InitSeatMap alone sends no GetSeats request.
    EXPECT_EQ(Requests("/GetSeats"), 0);
    ASSERT_TRUE(Load());
    TFakeRequest sent = backend.LastRequest();
    EXPECT_EQ(sent.Header("showId"), std::to_string(DemoSeatedShowToday()));
    // With "Alle rangen" and "Alle vakken" chosen, both ids are sent as -1.
    EXPECT_EQ(sent.Header("rankId"), "-1");
    EXPECT_EQ(sent.Header("sectionId"), "-1");
    EXPECT_EQ(frame->cmbRanks->itemText(0), "Alle rangen");
    EXPECT_EQ(frame->cmbSelectSection->itemText(0), "Alle vakken");
    EXPECT_FALSE(frame->cmbSelectSection->isHidden());
    // The stalls, the balcony and the two rows of boxes, gap cells included.
    EXPECT_EQ(frame->SeatMap()->Seats.size(), 10u * 25 + 4 * 24 + 2 * 25);
    EXPECT_TRUE(frame->tbNoRoommapFound->isHidden());

    // A second load while one runs is refused at once.
    std::optional<bool> first, second;
    frame->LoadSeatmap([&](bool ok) { first = ok; });
    // The second call answers false before it returns, while the first load is still running.
    frame->LoadSeatmap([&](bool ok) { second = ok; });
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(*second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 15000));
    EXPECT_TRUE(*first);
    const int before = Requests("/GetSeats");

    // The section waits for refresh; the rank loads at once.
    frame->cmbSelectSection->setCurrentIndex(2);   // "Balkon"
    QTest::qWait(50);
    EXPECT_EQ(Requests("/GetSeats"), before);
    frame->btnRefreshClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->fBusy; }, 15000));
    EXPECT_EQ(backend.LastRequest().Header("sectionId"), "2");
    EXPECT_EQ(frame->SeatMap()->Seats.size(), 4u * 24);
    frame->cmbRanks->setCurrentIndex(1);   // "Rang 1"
    // A rank change loads by itself, so the count is before + 2: one request for the refresh and
    // one for the rank.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Requests("/GetSeats") == before + 2 && !frame->fBusy; }, 15000));
    EXPECT_EQ(backend.LastRequest().Header("rankId"), "1");
    EXPECT_EQ(frame->SeatMap()->Seats.size(), 0u);   // rank 1 has no balcony seats
    // An empty answer shows the "no roommap found" notice.
    EXPECT_FALSE(frame->tbNoRoommapFound->isHidden());
}

TEST_F(RoommapDemoTest, NoPlanAndFailedAnswers)
{
    LoadStatus(DemoSeatedShowToday());
    frame->InitSeatMap();
    ASSERT_TRUE(Load());
    const std::size_t seats = frame->SeatMap()->Seats.size();
    ASSERT_GT(seats, 0u);

    // A failed answer for the same show keeps its plan.
    backend.On("GET", "/GetSeats", TFakeAnswer::Json(R"({"notification":2,"message":"Storing"})", 500));
    // Load reports success even though the answer failed, and the seats of the same show stay on
    // screen.
    ASSERT_TRUE(Load());
    EXPECT_EQ(frame->SeatMap()->Seats.size(), seats);
    // For another show it does not show this show's seats.
    uCommon::CurrentShowId = DemoSeatedShowToday() + 10;
    ASSERT_TRUE(Load());
    EXPECT_EQ(frame->SeatMap()->Seats.size(), 0u);
    EXPECT_FALSE(frame->tbNoRoommapFound->isHidden());
    EXPECT_EQ(frame->tbNoRoommapFound->text(), "Geen plattegrond gevonden.");

    // The one empty record means no plan.
    backend.On("GET", "/GetSeats", TFakeAnswer::Json(R"({"seats":[{"Id":0}]})"));
    uCommon::CurrentShowId = DemoSeatedShowToday();
    ASSERT_TRUE(Load());
    EXPECT_EQ(frame->SeatMap()->Seats.size(), 0u);
    EXPECT_FALSE(frame->tbNoRoommapFound->isHidden());
    EXPECT_TRUE(frame->lblLocation->isHidden());
}

TEST_F(RoommapDemoTest, ThreeDraggedSeatsSellThreeTicketsAndASoldSeatOpensItsOrder)
{
    const int show = DemoSeatedShowToday();
    LoadStatus(show);
    auto* tickets = new TFrameTicketTypes(host.get());
    tickets->hide();
    tickets->Reset(true);
    tickets->BindTicketTypes();
    // As the main window wires them.
    frame->SelectedSeatCountChanged = [&](int n) { tickets->SetAmountTickets(n == 0 ? 1 : n); };
    int selectedOrder = 0;
    frame->SelectOrder = [&](int orderId) { selectedOrder = orderId; };
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    frame->InitSeatMap();
    ASSERT_TRUE(Load());

    // Row 2, seats 5 to 7 (ids 205 to 207).
    Drag(SeatWithId(205), SeatWithId(207));
    EXPECT_EQ(frame->GetHotSeatIdsCsv(), "205,206,207");
    EXPECT_EQ(frame->lblTotal->text(), "3 geselecteerd");
    EXPECT_EQ(tickets->btnCount->text(), "# 3");

    // Ticket type 101 must be current, since OrderAddItem adds to it.
    ASSERT_TRUE(dm->TableTicketTypes->Locate("TicketTypeId", 101));
    std::optional<TServerResult> added;
    // The amount is the spinner's value, 3 after the drag, and the seats go along as their id CSV.
    ASSERT_TRUE(dm->OrderAddItem(tickets->spUserAmount->value(), frame->GetHotSeatIdsCsv(),
                                 [&](const TServerResult& r, int, bool) { added = r; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.has_value(); }, 15000));
    ASSERT_FALSE(added->HasError()) << added->Message.toStdString();
    TFakeRequest add;
    for (const TFakeRequest& r : backend.Requests())
        if (r.Path == "/AddOrderItem")
            add = r;
    EXPECT_EQ(add.Header("SeatsIdCsv"), "205,206,207");
    // A line per ticket, each with its own seat (newest line first), together the price of three.
    MemTable* lines = dm->TableOrderDetails;
    ASSERT_EQ(lines->RecordCount(), 3);
    // The newest line comes first, so the lines hold seats 7, 6 and 5 in that order.
    const char* const seatLabels[] = {"7", "6", "5"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(lines->Record(r).AsInteger("Count"), 1);
        EXPECT_EQ(lines->Record(r).AsString("RoommapRow"), "2");
        EXPECT_EQ(lines->Record(r).AsString("RoommapSeat"), seatLabels[r]);
    }
    dm->OrderCalcTotals();
    // Three tickets of type 101 come to 75 in total.
    EXPECT_EQ(dm->CurrentSumSelectedOrderDetails, Currency::FromDouble(75));
    const int orderId = dm->TableOrderId();

    // Laid out again: the seats are held by this order, in its own colour.
    ASSERT_TRUE(Load());
    for (quint32 id : {205u, 206u, 207u}) {
        ASSERT_NE(SeatWithId(id), nullptr);
        EXPECT_EQ(SeatWithId(id)->Status, "L");
        EXPECT_EQ(SeatWithId(id)->OrderId, orderId);
        // The seats locked by this order have the same fill as the legend's self-locked square.
        EXPECT_EQ(SeatWithId(id)->Fill, 0xFF00FE00u);
    }
    EXPECT_EQ(frame->lblTotal->text(), "0 geselecteerd");
    // The reload empties the selection, and the count callback turns 0 into one ticket.
    EXPECT_EQ(tickets->btnCount->text(), "# 1");

    // Paid in cash and committed: the seats are sold and carry the payment type.
    dm->SetHotPaymentTypeId(1);
    dm->TableOrderPaymentTypes->Open();
    // A cash payment of the full 75 must be present before the commit.
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 1}, {"Amount", QVariant::fromValue(Currency::FromDouble(75))}});
    dm->OrderCalcTotals();
    std::optional<TServerResult> committed;
    dm->OrderCommit(false, false, false, false, [&](const TServerResult& r) { committed = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return committed.has_value(); }, 15000));
    ASSERT_FALSE(committed->HasError()) << committed->Message.toStdString();
    ASSERT_TRUE(Load());
    for (quint32 id : {205u, 206u, 207u}) {
        EXPECT_EQ(SeatWithId(id)->Status, "1");
        EXPECT_EQ(SeatWithId(id)->PaymentIds, "1");
        // Sold seats in the status view have the fill of the legend's busy square.
        EXPECT_EQ(SeatWithId(id)->Fill, 0xFFA10000u);
    }

    // A sold seat (row 5, seat 5: order of Jansen) asks for its order, which loads.
    TSeat* sold = SeatWithId(505);
    ASSERT_NE(sold, nullptr);
    ASSERT_EQ(sold->Status, "1");
    const double z = frame->SeatsContainer->Scale();
    // A click on a sold seat hands its order id to SelectOrder instead of selecting the seat.
    QTest::mouseClick(frame->SeatsContainer, Qt::LeftButton, {}, QPointF((sold->X + 5) * z, (sold->Y + 5) * z).toPoint());
    ASSERT_GT(selectedOrder, 0);
    EXPECT_EQ(selectedOrder, sold->OrderId);
    EXPECT_FALSE(sold->HotStatus());
    std::optional<TServerResult> loaded;
    dm->OrderLoad(selectedOrder, [&](const TServerResult& r) { loaded = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 15000));
    EXPECT_EQ(dm->TableOrderId(), selectedOrder);
}

// Deleting one ticket of two frees its own seat; the other ticket keeps its seat.
TEST_F(RoommapDemoTest, DeletingATicketFreesItsOwnSeat)
{
    LoadStatus(DemoSeatedShowToday());
    ASSERT_TRUE(dm->TableTicketTypes->Locate("TicketTypeId", 101));
    std::optional<TServerResult> added;
    // Two tickets for seats 305 and 306. The newest line comes first, so record 0 holds seat 6.
    ASSERT_TRUE(dm->OrderAddItem(2, "305,306", [&](const TServerResult& r, int, bool) { added = r; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.has_value(); }, 15000));
    ASSERT_FALSE(added->HasError()) << added->Message.toStdString();
    MemTable* lines = dm->TableOrderDetails;
    ASSERT_EQ(lines->RecordCount(), 2);
    ASSERT_EQ(lines->Record(0).AsString("RoommapSeat"), "6");

    std::optional<bool> deleted;
    dm->OrderDeleteItems(lines->Record(0).AsInteger("OrderItemId"), [&](bool orderDeleted, bool) { deleted = orderDeleted; });
    // The wait covers both the callback and the refreshed line count, since either may come last.
    ASSERT_TRUE(QTest::qWaitFor([&] { return deleted.has_value() && dm->TableOrderDetails->RecordCount() == 1; }, 15000));
    // false means the order itself was not deleted; one line is left.
    EXPECT_FALSE(*deleted);
    EXPECT_EQ(lines->Record(0).AsString("RoommapSeat"), "5");
    ASSERT_TRUE(Load());
    // Seat 305 stays locked by the remaining ticket, and 306 is free again.
    EXPECT_EQ(SeatWithId(305)->Status, "L");
    EXPECT_EQ(SeatWithId(306)->Status, "0");
}

TEST_F(RoommapDemoTest, ScreenshotOfTheDemoHall)
{
    LoadStatus(DemoSeatedShowToday());
    uCommon::CurrentShowLocation = "Grote Zaal";
    // The dark style book and the form background make the screenshots look as the cashier sees
    // them.
    TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    TStyles::SetStyleLookup(host.get(), QStringLiteral("_formBackgroundstyle"));
    host->setAttribute(Qt::WA_StyledBackground);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    frame->InitSeatMap();
    ASSERT_TRUE(Load());
    frame->SetZoom(1.3);
    // mkpath creates the screenshots folder next to the test executable if it does not exist yet.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // Row 7, seats 9 to 11, are selected before the shot.
    Drag(SeatWithId(709), SeatWithId(711));
    frame->DoMouseMove(QPointF(SeatWithId(506)->X + 5, SeatWithId(506)->Y + 5), false);   // Jansen's order
    QTest::qWait(50);
    EXPECT_TRUE(host->grab().save(dir + "/roommap-demo.png"));
    TfrmLegend* legend = frame->btnLegendaClick();
    QTest::qWait(50);
    EXPECT_TRUE(host->grab().save(dir + "/roommap-demo-legend.png"));
    legend->btnYes->click();
    // The payment view, laid out again, is captured last.
    frame->SetSeatView(1);
    QTest::qWait(20);
    EXPECT_TRUE(host->grab().save(dir + "/roommap-demo-payment.png"));
}

} // namespace
