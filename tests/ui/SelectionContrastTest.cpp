// What is chosen stays readable in both style books: the text on a chosen key (also in a list the
// cashier may not change, as the book-back dialog's desks), a selected row, and the mark of a checked
// radio button against an unchecked one.
#include "ui/Styles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QListWidget>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

// The picture a case measured, beside the test program for a person to look at.
void Keep(const QString& name, const QImage& image)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString theme = TStyles::Instance().IsDarkTheme() ? QStringLiteral("dark") : QStringLiteral("light");
    image.save(dir + QStringLiteral("/contrast-%1-%2.png").arg(theme, name));
}

double Luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The most frequent colour of the part of the image, and the strongest contrast any pixel there has
// against it: the text on its background.
double TextContrast(const QImage& image, const QRect& part)
{
    QHash<QRgb, int> counts;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = qMax(best, Contrast(QColor(background), QColor(it.key())));
    return best;
}

// A chosen key in a column of keys, in a list that can be changed or (the book-back dialog's desks)
// cannot: the contrast of its text. The locked one's picture is kept.
double ChosenKeyContrast(bool enabled)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* key = new QToolButton(&host);
    key->setText(QStringLiteral("Kassa Hal"));
    key->setCheckable(true);
    key->setChecked(true);
    key->setMinimumSize(200, 44);
    column->addWidget(key);
    host.setEnabled(enabled);
    host.show();
    if (!enabled)
        Keep(QStringLiteral("locked-key"), key->grab().toImage());
    return TextContrast(key->grab().toImage(), key->rect().adjusted(3, 3, -3, -3));
}

} // namespace

TEST(SelectionContrast, ChosenKeysSelectedRowsAndCheckedRadiosAreReadableInBothStyleBooks)
{
    struct Case
    {
        const char* name;
        std::function<double()> contrast;
    };
    const Case cases[] = {
        {"a chosen key", [] { return ChosenKeyContrast(true); }},
        {"a chosen key in a list that cannot be changed", [] { return ChosenKeyContrast(false); }},
        {"a selected row",
         [] {
             QListWidget list;
             list.addItems({QStringLiteral("Kassa Hal"), QStringLiteral("Kassa Foyer"), QStringLiteral("Kassa Bar")});
             list.resize(240, 120);
             list.show();
             list.setCurrentRow(1);
             const QRect row = list.visualItemRect(list.item(1)).adjusted(2, 1, -2, -1);
             return TextContrast(list.viewport()->grab().toImage(), row);
         }},
        {"the mark of a checked radio button",
         [] {
             QWidget host;
             auto* column = new QVBoxLayout(&host);
             auto* on = new QRadioButton(QStringLiteral("Bonnenprinter"), &host);
             auto* off = new QRadioButton(QStringLiteral("Bonnenprinter"), &host);
             column->addWidget(on);
             column->addWidget(off);
             on->setAutoExclusive(false);
             off->setAutoExclusive(false);
             on->setChecked(true);
             host.show();
             QStyleOptionButton opt;
             opt.initFrom(on);
             const QRect mark = on->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, on) & on->rect();
             const QImage checked = on->grab().toImage();
             const QImage unchecked = off->grab().toImage();
             Keep(QStringLiteral("radio"), host.grab().toImage());
             double best = 1.0;
             for (int y = mark.top(); y <= mark.bottom(); ++y)
                 for (int x = mark.left(); x <= mark.right(); ++x)
                     best = qMax(best, Contrast(checked.pixelColor(x, y), unchecked.pixelColor(x, y)));
             return best;
         }},
    };
    for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"}) {
        SCOPED_TRACE(book);
        TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_GE(c.contrast(), 3.0);
        }
    }
    TStyles::Instance().ApplyStyleBook(QString());
}
