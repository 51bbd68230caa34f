// The room map with 5,000 seats against plain Qt doing the same work:
//  1. clear, layout from the seats and one full repaint of the map into an image, against a plain
//     layout of the same seats (from plain rows in memory: places by the same pitch, colours by status,
//     row and column labels) and a QPainter loop drawing the same rectangles and the same labels with
//     the same pens, brushes and font into an image of the same size;
//  2. 1,000 hover hit tests through the map's own look-up (built on the first test after a layout),
//     against a plain look-up through a grid index built the same way.
// Runs interleaved, prints medians and ratios. Build in Release; run with QT_QPA_PLATFORM=offscreen.
#include "BenchSupport.h"
#include "core/ZelkoraRest.h"
#include "programme/seating/uFrameRoommap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFontMetrics>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rows = 100;
constexpr int Columns = 50;
constexpr int Runs = 15;
constexpr int HoverTests = 1000;

QByteArray MakeSeats()
{
    // A seat's status is picked by (row * 7 + column) % 10, so each row starts at a different
    // place in the table; for example, row 1, column 1 gives 8, which is "G", and row 1, column 2
    // gives 9, which is "1".
    static const char* statuses[] = {"0", "0", "0", "1", "i", "B", "L", "0", "G", "1"};
    QJsonArray seats;
    quint32 id = 1;
    for (int row = 1; row <= Rows; ++row)
        for (int column = 1; column <= Columns; ++column) {
            const char* status = statuses[(row * 7 + column) % 10];
            // Only seats whose status is "1", "i" or "L" count as taken and get an order id, a
            // last name and payment ids; "0", "G" and "B" seats leave them empty.
            const bool taken = status[0] != '0' && status[0] != 'G' && status[0] != 'B';
            seats.append(QJsonObject{{"row", row}, {"column", column}, {"seatLabel", QString::number(column)},
                                     {"rowLabel", QString::number(row)}, {"capacityGroupId", 1},
                                     {"orderId", taken ? 1000 + row : 0}, {"rankId", row > 80 ? 2 : 1},
                                     {"basResult", 0}, {"Status", status}, {"organisation", ""}, {"lastName", taken ? "Jansen" : ""},
                                     {"sectionName", "Zaal"}, {"accountName", ""}, {"paymentIds", taken ? "1" : ""},
                                     {"Id", double(id++)}});
        }
    return QJsonDocument(QJsonObject{{"seats", seats}}).toJson(QJsonDocument::Compact);
}


} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TFrameRoommap frame;
    frame.resize(1200, 900);
    QString error;
    // The seats are read into the frame's table under the name "seats"; on failure the message is
    // printed and the benchmark stops before any timing.
    if (!frame.TableSeats->LoadFromJson(MakeSeats(), QStringLiteral("seats"), &error)) {
        std::fprintf(stderr, "seats: %s\n", qPrintable(error));
        return 1;
    }
    // The first layout runs before the container size is read, so the image size used by both
    // sides is the one this layout gives.
    frame.LoadSeatsInMemory();
    const QSize size = frame.SeatsContainer->size();
    std::printf("%d seats, image %dx%d\n", int(frame.SeatMap()->Seats.size()), size.width(), size.height());

    // The plain side's input: the same seats as plain rows (place in the list, status, labels), and
    // the colours the map gives each status, so both sides draw the same picture.
    struct TPlainInput { int Column; QString Status, RowLabel, SeatLabel; QRgb Fill, Border; };
    std::vector<TPlainInput> input;
    {
        const int column = frame.TableSeats->FieldIndex("column"), status = frame.TableSeats->FieldIndex("Status"),
                  rowLabel = frame.TableSeats->FieldIndex("rowLabel"), seatLabel = frame.TableSeats->FieldIndex("seatLabel");
        const auto& seats = frame.SeatMap()->Seats;
        // Record i of the table is paired with Seats[i] of the map, so this relies on the map
        // keeping the table's order; the colours are copied so the plain side paints what the map
        // paints.
        for (int i = 0; i < frame.TableSeats->RecordCount(); ++i) {
            const TRecordView r = frame.TableSeats->Record(i);
            input.push_back({r.Value(column).toInt(), r.Value(status).toString(), r.Value(rowLabel).toString(),
                             r.Value(seatLabel).toString(), seats[size_t(i)]->Fill, seats[size_t(i)]->BorderColor});
        }
    }
    struct TPlainSeat { QRectF Rect; QRgb Fill, Border; };
    struct TPlainLabel { QString Text; QRectF Rect; bool Row; };
    std::vector<TPlainSeat> plain;
    std::vector<TPlainLabel> labels;
    const QFont labelFont = [&] { QFont f = frame.font(); f.setPointSizeF(7.5); return f; }();
    // A new line starts whenever a seat's column does not exceed the previous one; in this data
    // that happens at column 1 of each row, giving 100 lines of 50 seats.
    auto plainLayout = [&] {
        plain.clear();
        labels.clear();
        const int pitch = TFrameRoommap::SeatPitch, x0 = TFrameRoommap::startX, y0 = TFrameRoommap::startY;
        int x = x0, y = y0, lastColumn = -1;
        size_t rowLabel = 0;
        bool rowLabelSet = false;
        for (size_t i = 0; i < input.size(); ++i) {
            const TPlainInput& s = input[i];
            bool newLine = false;
            if (s.Column > lastColumn) {
                // The first seat stays at x0; every later seat on the same line moves one pitch to
                // the right.
                if (i > 0) x += pitch;
                lastColumn = s.Column;
                newLine = i == 0;
            } else {
                x = x0;
                y += pitch;
                // The line is reset to 0 rather than to the seat's column, so the next seat only
                // has to have a column above 0 to stay on this line.
                lastColumn = 0;
                newLine = true;
            }
            plain.push_back({QRectF(x + 0.5, y + 0.5, SEAT_WIDTH - 1, SEAT_HEIGHT - 1), s.Fill, s.Border});
            if (newLine) {
                // Each line gets an empty row label first, right-aligned in a 36-wide box ending 4
                // pixels left of x0; it is filled by the first seat on the line whose status is
                // not "G".
                labels.push_back({QString(), QRectF(x0 - 40, y - 2, 36, SEAT_HEIGHT), true});
                rowLabel = labels.size() - 1;
                rowLabelSet = false;
            }
            // In row 1, column 1 is "G", so its label comes from column 2's row label; a line made
            // only of "G" seats keeps an empty label, which is still drawn.
            if (!rowLabelSet && s.Status != QLatin1String("G")) {
                labels[rowLabel].Text = s.RowLabel;
                rowLabelSet = true;
            }
        }
        const QFontMetrics fm(frame.font());
        // Column labels come only from seats on the same y as the first seat, that is the first
        // line, stopping before the last seat of the whole list; each box is at least SEAT_WIDTH
        // wide, or the text's advance in the frame's font plus 2.
        for (size_t i = 0; i + 1 < plain.size() && plain[i].Rect.y() == plain.front().Rect.y(); ++i)
            labels.push_back({input[i].SeatLabel, QRectF(plain[i].Rect.x() - 0.5, y0 - 25,
                                                         std::max(SEAT_WIDTH, fm.horizontalAdvance(input[i].SeatLabel) + 2), SEAT_HEIGHT), false});
    };
    plainLayout();
    std::printf("labels: map %zu, plain %zu\n", frame.Labels().size(), labels.size());

    std::vector<QPointF> points;
    // The fixed seed gives the same 1,000 points in every run and on both sides.
    QRandomGenerator rng(42);
    for (int i = 0; i < HoverTests; ++i)
        points.emplace_back(rng.bounded(double(size.width())), rng.bounded(double(size.height())));

    std::vector<double> layoutOnly, clearOnly, paintOnly;
    std::vector<double> mapPaint, plainPaint, mapHover, plainHover;
    long long sink = 0;
    for (int run = 0; run < Runs; ++run) {
        {
            QElapsedTimer t;
            t.start();
            frame.ClearSeatMap();
            // clearOnly holds the clear alone, while layoutOnly reads the same timer later, so it
            // holds clear and layout together; mapPaint adds the paint as well.
            clearOnly.push_back(t.nsecsElapsed() / 1e6);
            frame.LoadSeatsInMemory();
            layoutOnly.push_back(t.nsecsElapsed() / 1e6);
            QImage image(frame.SeatsContainer->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            QElapsedTimer tp;
            tp.start();
            frame.SeatsContainer->PaintSeats(p, QRectF(QPointF(0, 0), QSizeF(image.size())));
            p.end();
            paintOnly.push_back(tp.nsecsElapsed() / 1e6);
            mapPaint.push_back(t.nsecsElapsed() / 1e6);
            // A pixel of each image goes into sink, which is printed at the end, so the drawing
            // results are read.
            sink += image.pixel(40, 40);
        }
        {
            QElapsedTimer t;
            t.start();
            plainLayout();
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, false);
            for (const TPlainSeat& s : plain) {
                // Seats with both colours fully transparent are skipped, and a zero-alpha border
                // or fill becomes no pen or no brush.
                if (qAlpha(s.Fill) == 0 && qAlpha(s.Border) == 0) continue;
                p.setPen(qAlpha(s.Border) ? QPen(QColor::fromRgba(s.Border), 1.0) : QPen(Qt::NoPen));
                p.setBrush(qAlpha(s.Fill) ? QBrush(QColor::fromRgba(s.Fill)) : QBrush(Qt::NoBrush));
                p.drawRect(s.Rect);
            }
            p.setPen(Qt::black);
            p.setFont(labelFont);
            for (const TPlainLabel& l : labels)
                p.drawText(l.Rect, (l.Row ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine, l.Text);
            p.end();
            plainPaint.push_back(t.nsecsElapsed() / 1e6);
            sink += image.pixel(40, 40);
        }
        {
            QElapsedTimer t;
            t.start();
            for (const QPointF& pt : points)
                sink += frame.SeatMap()->SeatIndexAt(pt.x(), pt.y());
            mapHover.push_back(t.nsecsElapsed() / 1e6);
        }
        {
            // A grid of cells of one pitch, each listing the seats that touch it, in list order.
            QElapsedTimer t;
            t.start();
            const double cell = TFrameRoommap::SeatPitch;
            // Two extra cells on each axis leave room for seats that reach past the image's last
            // whole cell.
            const int gw = int(size.width() / cell) + 2, gh = int(size.height() / cell) + 2;
            std::vector<std::vector<int>> grid(size_t(gw * gh));
            for (int i = 0; i < int(plain.size()); ++i) {
                // The inset is undone here, so a seat covers its full SEAT_WIDTH by SEAT_HEIGHT
                // box and is listed in every cell that box overlaps.
                const QRectF r(plain[size_t(i)].Rect.x() - 0.5, plain[size_t(i)].Rect.y() - 0.5, SEAT_WIDTH, SEAT_HEIGHT);
                for (int cy = int(r.top() / cell); cy <= int(r.bottom() / cell) && cy < gh; ++cy)
                    for (int cx = int(r.left() / cell); cx <= int(r.right() / cell) && cx < gw; ++cx)
                        grid[size_t(cy * gw + cx)].push_back(i);
            }
            for (const QPointF& pt : points) {
                int found = -1;
                const int cx = int(pt.x() / cell), cy = int(pt.y() / cell);
                // The points lie in [0, width) by [0, height), so the bounds check only matters if
                // that changes; a point found in no seat adds -1.
                if (cx >= 0 && cy >= 0 && cx < gw && cy < gh)
                    for (int i : grid[size_t(cy * gw + cx)]) {
                        const QRectF& pr = plain[size_t(i)].Rect;
                        // The edges are inclusive, and the first seat in list order wins, so a
                        // point on an edge that two seats share maps to the lower index.
                        if (pt.x() >= pr.x() - 0.5 && pt.x() <= pr.x() - 0.5 + SEAT_WIDTH && pt.y() >= pr.y() - 0.5
                            && pt.y() <= pr.y() - 0.5 + SEAT_HEIGHT) {
                            found = i;
                            break;
                        }
                    }
                sink += found;
            }
            plainHover.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    // Each median is taken over the 15 runs.
    const double mp = Median(mapPaint), pp = Median(plainPaint), mh = Median(mapHover), ph = Median(plainHover);
    std::printf("clear, layout + full repaint with labels: map %.2f ms, plain %.2f ms, ratio %.2f\n", mp, pp, mp / pp);
    std::printf("1,000 hover hit tests: map %.3f ms, plain grid index %.3f ms, ratio %.2f\n", mh, ph, mh / ph);
    // These two lines give just the ratios under fixed names.
    std::printf("roommap-paint %.2f\nroommap-hover %.2f\n", mp / pp, mh / ph);
    std::printf("(clear %.2f ms, clear and layout %.2f ms, paint %.2f ms)\n", Median(clearOnly), Median(layoutOnly), Median(paintOnly));
    std::printf("(sink %lld)\n", sink);
    return 0;
}
