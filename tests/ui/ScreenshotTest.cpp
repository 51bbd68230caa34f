// Renders a message dialog over a form in both style books into PNG files beside the test program,
// for a person to look at; checks that the two books really paint differently.
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/TQRangeCalendar.h"
#include "ui/uFrameControlDateRange.h"
#include "core/Clock.h"
#include "ui/uFormBase.h"
#include "ui/uFormEditNumber.h"
#include "ui/uFormSimpleTextDialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>

// Each book is chosen through ChosenThemeProvider before its form is built, and four views of that
// form are grabbed: the bare form, the message, the keypad and the busy mask. Only the message
// shot feeds the final check, which needs the two books to paint one sampled pixel differently.
TEST(Screenshots, DialogOverFormInBothStyleBooks)
{
    // The pictures go to a "screenshots" folder beside the test program; mkpath makes any missing
    // parents and also succeeds when the folder already exists.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // One sample per book, filled in loop order: index 0 holds the dark book's pixel, index 1 the
    // light book's.
    QColor backgrounds[2];
    int i = 0;
    // The lambda below captures this copy of the name by value, so the provider owns its own
    // string for as long as it stays installed.
    for (const QString book : {QStringLiteral("sbDarkWaikawa"), QStringLiteral("sbLightWaikawa")}) {
        SCOPED_TRACE(book.toStdString());
        TStyles::ChosenThemeProvider = [book] { return book; };
        auto* form = new TFormBase();
        // The check comes straight after construction, because the form is expected to take the
        // provider's book while it is being built.
        EXPECT_EQ(TStyles::Instance().CurrentStyleBook(), book);
        form->setWindowTitle(QStringLiteral("Tillora"));
        form->resize(1000, 700);
        auto* content = new QLabel(QStringLiteral("Programma van vandaag"), form->pnlBase);
        content->setAlignment(Qt::AlignCenter);
        TQLayout::SetAlign(content, TAlignLayout::Client);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        // save returns false when the file cannot be written, so an unwritable folder fails here
        // instead of passing silently.
        EXPECT_TRUE(form->grab().save(dir + QStringLiteral("/form-%1.png").arg(book)));
        form->ShowTextMessage(QStringLiteral("Er was een probleem met het printen van de bon.<br>Controleer de printer."),
                              QStringLiteral("Printen"), true, true, true, nullptr, [] {}, QString());
        // The 50 ms wait lets the event loop lay out and paint the message before the grab.
        QTest::qWait(50);
        const QImage shot = form->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(dir + QStringLiteral("/message-%1.png").arg(book)));
        // The point sits 5 px from the left edge and 100 px down, in the message shot only; equal
        // colours there in both books fail the check after the loop.
        backgrounds[i++] = shot.pixelColor(5, 100);
        auto* keypad = TFormBase::ChildForm<TfrmEditNumber>(form);
        keypad->setWindowTitle(QStringLiteral("Verander het bedrag van betaalwijze: Pin"));
        // 2550 cents is an amount of 25.50.
        keypad->InitCurrencyInput(QStringLiteral("Pin"), Currency::FromCents(2550));
        keypad->show();
        QTest::qWait(50);
        EXPECT_TRUE(form->grab().save(dir + QStringLiteral("/keypad-%1.png").arg(book)));
        form->ShowBusyMask(true, QStringLiteral("Bezig met laden..."));
        QTest::qWait(20);
        EXPECT_TRUE(form->grab().save(dir + QStringLiteral("/busy-%1.png").arg(book)));
        // Deleting the form before the next round means the next book is picked up by a fresh
        // form.
        delete form;
    }
    // Both the provider and the applied book are reset, so later tests do not start under the
    // light book left by the last round.
    TStyles::ChosenThemeProvider = nullptr;
    TStyles::Instance().ApplyStyleBook(QString());
    EXPECT_NE(backgrounds[0], backgrounds[1]);
}

// Each round first applies the light book, so the dark result can only come from the fallback and
// not from a book left behind by an earlier test.
TEST(Styles, UnknownOrEmptyChoiceGivesTheDarkBook)
{
    // Both a null name and an unknown one are tried.
    for (const QString name : {QString(), QStringLiteral("sbNope")}) {
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbLightWaikawa"));
        EXPECT_FALSE(TStyles::Instance().IsDarkTheme());
        TStyles::ChosenThemeProvider = [name] { return name; };
        TFormBase form;
        EXPECT_EQ(TStyles::Instance().CurrentStyleBook(), QString("sbDarkWaikawa"));
        EXPECT_TRUE(TStyles::Instance().IsDarkTheme());
        EXPECT_FALSE(TStyles::StyleSheetText(QStringLiteral("dark")).isEmpty());
    }
    TStyles::ChosenThemeProvider = nullptr;
}

TEST(Screenshots, GridAndDateRangeInBothStyleBooks)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // The override is a local object, so it stays in force until the test ends.
    TClockOverride clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
    MemTable table;
    table.AddField("Id", TFieldKind::Integer);
    table.AddField("Naam", TFieldKind::String, 60).DisplayLabel = "Voorstelling";
    table.AddField("Zaal", TFieldKind::String, 20).DisplayWidth = 8;
    table.AddField("Begin", TFieldKind::DateTime);
    table.AddField("Prijs", TFieldKind::Currency);
    // The table is opened only after all five fields are added; the records follow.
    table.Open();
    // Room numbers cycle as i % 3 + 1, for example i = 1 gives "Zaal 2" and i = 3 gives "Zaal 1".
    // Prices run 1350 to 2050 cents. The day 20 + i runs 21 to 28; more than 11 records would pass
    // day 31 and give an invalid QDate.
    for (int i = 1; i <= 8; ++i)
        table.AppendRecord({{"Id", i}, {"Naam", QStringLiteral("Voorstelling %1").arg(i)}, {"Zaal", QStringLiteral("Zaal %1").arg(i % 3 + 1)},
                            {"Begin", QDateTime(QDate(2024, 3, 20 + i), QTime(20, 0))},
                            {"Prijs", QVariant::fromValue(Currency::FromCents(1250 + i * 100))}});
    for (const QString book : {QStringLiteral("sbDarkWaikawa"), QStringLiteral("sbLightWaikawa")}) {
        SCOPED_TRACE(book.toStdString());
        TStyles::ChosenThemeProvider = [book] { return book; };
        auto* form = new TFormBase();
        form->resize(900, 420);
        auto* grid = new TTQGrid(form->pnlBase);
        TQLayout::SetAlign(grid, TAlignLayout::Client);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        // The grid is bound only after the form has been exposed.
        grid->BindGrid(&table, {}, {}, {}, true, 50, true, {}, -1);
        grid->SetCellColor(4, 3, QColor(0x2E, 0x8B, 0x57));
        grid->SetCellFontColor(4, 4, QColor(0xE0, 0x40, 0x40));
        grid->DoSortClick(3);
        QTest::qWait(20);
        EXPECT_TRUE(form->grab().save(dir + QStringLiteral("/grid-form-%1.png").arg(book)));

        // The owner lives on the stack for one round, so the popup and date range parented to it
        // go with it at the end of that round.
        QWidget owner;
        auto* popup = new QFrame(&owner, Qt::Popup);
        auto* range = new TControlDateRange(&owner);
        ShowDateRange(range, popup, [](const QString&, QDate, QDate) {}, [] {});
        range->SetRange(QDate(2024, 3, 3), QDate(2024, 3, 6));
        // The event days are given out of order.
        range->SetEventDays({QDate(2024, 3, 8), QDate(2024, 3, 12), QDate(2024, 3, 5)});
        QTest::qWait(20);
        // Only the popup is grabbed, not the form.
        EXPECT_TRUE(popup->grab().save(dir + QStringLiteral("/daterange-%1.png").arg(book)));
        delete form;
    }
    TStyles::ChosenThemeProvider = nullptr;
    TStyles::Instance().ApplyStyleBook(QString());
}

// An icon key filled with the accent keeps a white icon in both books; a plain key takes the book's
// icon colour (blue in the light book), also after switching books.
TEST(Styles, IconOnAnAccentKeyStaysVisibleInBothBooks)
{
    // Averages every pixel of the icon's 32×32 pixmap with alpha above 200, leaving out edge and
    // transparent pixels. With no such pixel it returns an invalid QColor, which the ASSERTs below
    // catch.
    const auto dominant = [](QAbstractButton* b) {
        const QImage image = b->icon().pixmap(QSize(32, 32)).toImage();
        qint64 r = 0, g = 0, bl = 0, n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > 200) {
                    r += c.red();
                    g += c.green();
                    bl += c.blue();
                    ++n;
                }
        // The sums are divided as integers, so each channel is rounded down.
        return n ? QColor(int(r / n), int(g / n), int(bl / n)) : QColor();
    };
    QWidget host;
    auto* accent = new QToolButton(&host);
    TStyles::SetStyleLookup(accent, QStringLiteral("buttonstyle"));
    TStyles::BindIcon(accent, QStringLiteral("plus"));
    auto* plain = new QToolButton(&host);
    TStyles::BindIcon(plain, QStringLiteral("plus"));
    // Light is applied again after dark, to check that the colours come back after a switch and
    // not only on the first apply.
    for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa", "sbLightWaikawa"}) {
        SCOPED_TRACE(book);
        TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
        const QColor onAccent = dominant(accent);
        ASSERT_TRUE(onAccent.isValid());
        // A lightness above 240 means close to white.
        EXPECT_GT(onAccent.lightness(), 240) << onAccent.name().toStdString();
        const QColor onPlain = dominant(plain);
        ASSERT_TRUE(onPlain.isValid());
        // In the dark book the plain icon must also be near white; in the light book its blue must
        // exceed its red by more than 100.
        if (TStyles::Instance().IsDarkTheme())
            EXPECT_GT(onPlain.lightness(), 240) << onPlain.name().toStdString();
        else
            EXPECT_GT(onPlain.blue() - onPlain.red(), 100) << onPlain.name().toStdString();
    }
    TStyles::Instance().ApplyStyleBook(QString());
}
