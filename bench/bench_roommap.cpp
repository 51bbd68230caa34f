// The room map with 5,000 seats against plain Qt doing the same drawing and hit testing:
//  1. layout from the seat table plus one full repaint of the map into an image; against a plain
//     QPainter loop drawing the same rectangles with the same pens and brushes into an image of the
//     same size;
//  2. 1,000 hover hit tests through the map's own look-up; against a plain loop over the same
//     rectangles.
// Runs interleaved, prints medians and ratios. Build in Release; run with QT_QPA_PLATFORM=offscreen.
#include "core/ZelkoraRest.h"
#include "programme/seating/uFrameRoommap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    static const char* statuses[] = {"0", "0", "0", "1", "i", "B", "L", "0", "G", "1"};
    QJsonArray seats;
    quint32 id = 1;
    for (int row = 1; row <= Rows; ++row)
        for (int column = 1; column <= Columns; ++column) {
            const char* status = statuses[(row * 7 + column) % 10];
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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TFrameRoommap frame;
    frame.resize(1200, 900);
    QString error;
    if (!frame.TableSeats->LoadFromJson(MakeSeats(), QStringLiteral("seats"), &error)) {
        std::fprintf(stderr, "seats: %s\n", qPrintable(error));
        return 1;
    }
    frame.LoadSeatsInMemory();
    const QSize size = frame.SeatsContainer->size();
    std::printf("%d seats, image %dx%d\n", int(frame.SeatMap()->Seats.size()), size.width(), size.height());

    // The plain side draws what the map's squares hold, with their pens and brushes.
    struct TPlainSeat { QRectF Rect; QRgb Fill, Border; };
    std::vector<TPlainSeat> plain;
    for (const auto& s : frame.SeatMap()->Seats)
        plain.push_back({QRectF(s->X + 0.5, s->Y + 0.5, SEAT_WIDTH - 1, SEAT_HEIGHT - 1), s->Fill, s->BorderColor});

    std::vector<QPointF> points;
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
            sink += image.pixel(40, 40);
        }
        {
            QElapsedTimer t;
            t.start();
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            for (const TPlainSeat& s : plain) {
                p.setPen(qAlpha(s.Border) ? QPen(QColor::fromRgba(s.Border), 1.0) : QPen(Qt::NoPen));
                p.setBrush(qAlpha(s.Fill) ? QBrush(QColor::fromRgba(s.Fill)) : QBrush(Qt::NoBrush));
                p.drawRect(s.Rect);
            }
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
            QElapsedTimer t;
            t.start();
            for (const QPointF& pt : points) {
                int found = -1;
                for (int i = 0; i < int(plain.size()); ++i) {
                    const QRectF r(plain[std::size_t(i)].Rect.x() - 0.5, plain[std::size_t(i)].Rect.y() - 0.5, SEAT_WIDTH, SEAT_HEIGHT);
                    if (pt.x() >= r.left() && pt.x() <= r.right() && pt.y() >= r.top() && pt.y() <= r.bottom()) {
                        found = i;
                        break;
                    }
                }
                sink += found;
            }
            plainHover.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    const double mp = Median(mapPaint), pp = Median(plainPaint), mh = Median(mapHover), ph = Median(plainHover);
    std::printf("layout + full repaint: map %.2f ms, plain QPainter %.2f ms, ratio %.2f\n", mp, pp, mp / pp);
    std::printf("1,000 hover hit tests: map %.3f ms, plain loop %.3f ms, ratio %.2f\n", mh, ph, mh / ph);
    std::printf("(clear %.2f ms, clear and layout %.2f ms, paint %.2f ms)\n", Median(clearOnly), Median(layoutOnly), Median(paintOnly));
    std::printf("(sink %lld)\n", sink);
    return 0;
}
