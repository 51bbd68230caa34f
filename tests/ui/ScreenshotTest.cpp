// Renders a message dialog over a form in both style books into PNG files beside the test program,
// for a person to look at; checks that the two books really paint differently.
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"
#include "ui/uFormEditNumber.h"
#include "ui/uFormSimpleTextDialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTest>

TEST(Screenshots, DialogOverFormInBothStyleBooks)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    QColor backgrounds[2];
    int i = 0;
    for (const QString book : {QStringLiteral("sbDarkWaikawa"), QStringLiteral("sbLightWaikawa")}) {
        SCOPED_TRACE(book.toStdString());
        TStyles::ChosenThemeProvider = [book] { return book; };
        auto* form = new TFormBase();
        EXPECT_EQ(TStyles::Instance().CurrentStyleBook(), book);
        form->setWindowTitle(QStringLiteral("Tillora"));
        form->resize(1000, 700);
        auto* content = new QLabel(QStringLiteral("Programma van vandaag"), form->pnlBase);
        content->setAlignment(Qt::AlignCenter);
        TQLayout::SetAlign(content, TAlignLayout::Client);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        EXPECT_TRUE(form->grab().save(dir + QStringLiteral("/form-%1.png").arg(book)));
        form->ShowTextMessage(QStringLiteral("Er was een probleem met het printen van de bon.<br>Controleer de printer."),
                              QStringLiteral("Printen"), true, true, true, nullptr, [] {}, QString());
        QTest::qWait(50);
        const QImage shot = form->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(dir + QStringLiteral("/message-%1.png").arg(book)));
        backgrounds[i++] = shot.pixelColor(5, 100);
        auto* keypad = TFormBase::ChildForm<TfrmEditNumber>(form);
        keypad->setWindowTitle(QStringLiteral("Verander het bedrag van betaalwijze: Pin"));
        keypad->InitCurrencyInput(QStringLiteral("Pin"), Currency::FromCents(2550));
        keypad->show();
        QTest::qWait(50);
        EXPECT_TRUE(form->grab().save(dir + QStringLiteral("/keypad-%1.png").arg(book)));
        form->ShowBusyMask(true, QStringLiteral("Bezig met laden..."));
        QTest::qWait(20);
        EXPECT_TRUE(form->grab().save(dir + QStringLiteral("/busy-%1.png").arg(book)));
        delete form;
    }
    TStyles::ChosenThemeProvider = nullptr;
    TStyles::Instance().ApplyStyleBook(QString());
    EXPECT_NE(backgrounds[0], backgrounds[1]);
}

TEST(Styles, UnknownOrEmptyChoiceGivesTheDarkBook)
{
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
