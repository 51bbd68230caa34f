// The order column at its narrowest and widest beside the ticket keys, with a venue's long names, at
// 1200 x 760 and 1920 x 1080, and at 1024 x 768 with the visitor's summary open: the width it takes by
// itself, dragged to 200, dragged as wide as the page allows, and that wide width kept into a smaller
// window. Each time the layout check runs over the sale page, and an amount is never cut: every key
// keeps its price whole and its name's start, its badge under the name; every order line keeps its
// name's start and its amounts; the column's tool bar keys lie apart. Screenshots in both themes.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"
#include "tests/shell/LayoutFaults.h"

#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "orders/uFrameOrderItemProductDetail.h"
#include "orders/uFrameOrderItemTicketDetail.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "visitors/uFrameVisitorSummary.h"

#include <QPointer>
#include <QTimer>

namespace {


// The amount shows whole in its label, inside what holds it.
bool AmountWhole(const QLabel* amount)
{
    return amount->fontMetrics().horizontalAdvance(amount->text()) <= amount->contentsRect().width()
           && amount->parentWidget()->rect().contains(amount->geometry());
}

// A name cut keeps at least its first character before the "…".
bool KeepsItsStart(const TElidedLabel* name)
{
    const QString shown = name->ShownText();
    return name->text().isEmpty() || (shown.size() >= 2 && !shown.trimmed().startsWith(QStringLiteral("…")));
}

class EndToEndOrderColumnLongNames : public TEndToEndFixture
{
protected:
    EndToEndOrderColumnLongNames() { VenueNames = TDemoNames::Long; }
    void InstallWorkAreas(TWorkAreaFactory& f) override { InstallAllButLogin(f); }
    bool OpenSession() override { return OpenFoyerSession({"ContigentenInKassaAanpassen"}); }
    void TearDown() override
    {
        if (HasFailure())
            E2eShot(QStringLiteral("order-column-failure"), w);
        TSaleFixture::TearDown();
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }

    void Resize(QSize size)
    {
        w->resize(size);
        QTest::qWait(300);
        ASSERT_EQ(w->size(), size);
    }
    int StoredCartWidth() const { return dmHelper->TableSettings.FieldByName(QStringLiteral("SplitterSummarySize")).AsInteger(); }
    // The start width again, as at a desk where nobody dragged the column.
    void StartWidth()
    {
        dmHelper->TableSettings.Edit();
        dmHelper->TableSettings.FieldByName(QStringLiteral("SplitterSummarySize")).SetAsInteger(300);
        dmHelper->SaveSettings();
        w->SetSplitterSizes();
        QTest::qWait(300);
    }
    // De Gruffalo chosen and a ticket of each of its first two types in a new order.
    void TwoTickets()
    {
        dmMain->ResetTillora(false, false, false);
        w->BindOrderDetailView(-1);
        ASSERT_TRUE(ChooseGruffalo());
        for (const std::size_t type : {std::size_t(0), std::size_t(1)}) {
            ASSERT_GT(::FrameTicketTypes->TicketTypeRows().size(), type);
            const int lines = HasRow(dmMain->TableOrderDetails) ? dmMain->TableOrderDetails->RecordCount() : 0;
            QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[type]->btnAddTicketTypes, Qt::LeftButton);
            ASSERT_TRUE(Step("a ticket is added", [&] {
                return HasRow(dmMain->TableOrderDetails) && dmMain->TableOrderDetails->RecordCount() > lines && Idle();
            }));
        }
        QTest::qWait(300);
    }

    // The sale page as the cashier sees it now, in both themes: the layout check and the rules for
    // amounts, names, badges and keys.
    void Check(const QString& place) { Check(place, {w->TabItemRightTickets}); }
    void Check(const QString& place, const QList<QWidget*>& parts)
    {
        SCOPED_TRACE(place.toStdString());
        const QString size = QStringLiteral("-%1x%2").arg(w->width()).arg(w->height());
        E2eInBothThemes([&] {
            for (QWidget* part : parts)
                EXPECT_EQ(LayoutCheck::Faults(part).join(u'\n').toStdString(), "") << part->objectName().toStdString();
            ExpectAmountsWholeAndNamesStarted();
            E2eShot(QStringLiteral("order-column-") + place + size, w->TabItemRightTickets);
        });
    }
    void ExpectAmountsWholeAndNamesStarted()
    {
        if (!w->LayoutTicketTypeAndPayments->isHidden())
            for (const TFrameTicketType* row : ::FrameTicketTypes->TicketTypeRows()) {
                if (!row->isVisible())
                    continue;
                const auto* title = static_cast<const TElidedLabel*>(row->lblTitle);
                SCOPED_TRACE(title->text().toStdString());
                EXPECT_TRUE(AmountWhole(row->lblCurrency)) << row->lblCurrency->text().toStdString() << " in "
                                                           << row->lblCurrency->width();
                EXPECT_TRUE(KeepsItsStart(title)) << "shown as \"" << title->ShownText().toStdString() << '"';
                if (row->PanelPrice->isVisible())
                    EXPECT_FALSE(row->PanelPrice->geometry().intersects(title->geometry())) << "the badge in the name's row";
            }
        for (const auto* line : w->TabItemRightTickets->findChildren<TFrameOrderItemTicketDetail*>()) {
            if (!line->isVisible())
                continue;
            const auto* name = static_cast<const TElidedLabel*>(line->lblTicketName);
            SCOPED_TRACE(name->text().toStdString());
            EXPECT_TRUE(KeepsItsStart(name)) << "shown as \"" << name->ShownText().toStdString() << '"';
            EXPECT_TRUE(AmountWhole(line->lblPrice)) << line->lblPrice->text().toStdString();
        }
        for (const auto* line : w->TabItemRightTickets->findChildren<TFrameOrderItemProductDetail*>()) {
            if (!line->isVisible())
                continue;
            const auto* name = static_cast<const TElidedLabel*>(line->lblProductName);
            SCOPED_TRACE(name->text().toStdString());
            EXPECT_TRUE(KeepsItsStart(name)) << "shown as \"" << name->ShownText().toStdString() << '"';
            EXPECT_TRUE(AmountWhole(line->lblPriceTotal)) << line->lblPriceTotal->text().toStdString();
            if (line->lblPrice->isVisible())
                EXPECT_TRUE(AmountWhole(line->lblPrice)) << line->lblPrice->text().toStdString();
        }
        // The column's tool bar: its keys inside it and apart.
        QList<const QWidget*> keys;
        for (const QObject* o : w->LayoutCartToolbar->children())
            if (auto* key = qobject_cast<const QAbstractButton*>(o); key && key->isVisible())
                keys << key;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            EXPECT_TRUE(w->LayoutCartToolbar->rect().contains(keys[i]->geometry())) << keys[i]->objectName().toStdString();
            for (qsizetype j = i + 1; j < keys.size(); ++j)
                EXPECT_FALSE(keys[i]->geometry().intersects(keys[j]->geometry()))
                    << keys[i]->objectName().toStdString() << " over " << keys[j]->objectName().toStdString();
        }
        // The ticket types beside the column, never under it.
        if (!w->LayoutTicketTypeAndPayments->isHidden())
            EXPECT_LE(w->LayoutTicketTypeAndPayments->mapTo(w, QPoint(w->LayoutTicketTypeAndPayments->width(), 0)).x(),
                      w->LayoutCart->mapTo(w, QPoint(0, 0)).x());
    }
    TfrmVisitorSummary* Summary() const { return w->frmVisitorSummary->Widget()->findChild<TfrmVisitorSummary*>(); }

    // The cashier presses the splitter beside the order column and moves it as far as would make the
    // column `width` wide, the button held down; Release lets go where the pointer is.
    void PressAndMoveTo(int width)
    {
        fAt = w->SplitterRight->rect().center();
        fGlobal = w->SplitterRight->mapToGlobal(fAt);
        fMoved = 0;
        SendToSplitter(QEvent::MouseButtonPress, Qt::LeftButton);
        const int dx = w->LayoutCart->width() - width;
        for (int step = 1; step <= 4; ++step) {
            fMoved = dx * step / 4;
            SendToSplitter(QEvent::MouseMove, Qt::LeftButton);
            QTest::qWait(30);
        }
        QTest::qWait(100);
    }
    void Release()
    {
        SendToSplitter(QEvent::MouseButtonRelease, Qt::NoButton);
        QTest::qWait(200);
    }
    void SendToSplitter(QEvent::Type type, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(fAt + QPoint(fMoved, 0)), QPointF(fGlobal + QPoint(fMoved, 0)), Qt::LeftButton, buttons, {});
        QApplication::sendEvent(w->SplitterRight, &e);
    }
    // The ticket keys at both ends of the drag: held down past each end, and let go there.
    void CheckBothEndsOfTheDrag(const QString& place)
    {
        const int widest = w->TabControlMainRight->width() - 150;
        PressAndMoveTo(widest + 100);
        const int held = w->LayoutCart->width();
        EXPECT_LE(held, widest);
        EXPECT_GE(held, 200);
        // Held at its widest (above its least), no key is short of its price or its name's start.
        if (held > 200)
            EXPECT_LE(::FrameTicketTypes->ShortOfLeastKeys().value_or(0), 0) << "held at " << held;
        Check(place + QStringLiteral("-held-widest"), {w->LayoutCart, ::FrameTicketTypes.data()});
        Release();
        EXPECT_EQ(w->LayoutCart->width(), held) << "let go where it was held";
        EXPECT_EQ(StoredCartWidth(), held);
        Check(place + QStringLiteral("-widest"), {w->LayoutCart, ::FrameTicketTypes.data()});

        PressAndMoveTo(120);
        EXPECT_EQ(w->LayoutCart->width(), 200) << "held below its least";
        Check(place + QStringLiteral("-held-narrowest"), {w->LayoutCart, ::FrameTicketTypes.data()});
        Release();
        EXPECT_EQ(w->LayoutCart->width(), 200);
        EXPECT_EQ(StoredCartWidth(), 200);
        Check(place + QStringLiteral("-narrowest"), {w->LayoutCart, ::FrameTicketTypes.data()});
    }
    // The visitor's summary of Bram Visser beside the page, open or docked as its strip.
    void SummaryOfBramVisser(TVisitorSummaryModus modus)
    {
        if (dmMain->GetCurrentVisitorId() != 1004) {
            QPointer<TfrmSearchVisitorsAndOpenOrders> found;
            ASSERT_TRUE(SearchAtTheTop(QStringLiteral("Visser"), found));
            ASSERT_GE(found->GridVisitors->Model()->rowCount(), 1);
            QTest::mouseClick(found->GridVisitors->viewport(), Qt::LeftButton, {},
                              found->GridVisitors->visualRect(found->GridVisitors->Model()->index(0, 1)).center());
            ASSERT_TRUE(Step("Bram Visser", [&] { return dmMain->GetCurrentVisitorId() == 1004 && Idle(); }));
        }
        ASSERT_TRUE(Step("the summary", [&] { return Summary() && !w->PanelVisitorSummary->isHidden(); }));
        if (Summary()->VisitorSummaryModus() != modus)
            QTest::mouseClick(modus == TVisitorSummaryModus::vsmFull ? Summary()->btnOpenMode : Summary()->btnDockedMode,
                              Qt::LeftButton);
        ASSERT_TRUE(Step("the summary's mode", [&] { return Summary()->VisitorSummaryModus() == modus && Idle(); }));
        QTest::qWait(300);
    }

    QPoint fAt, fGlobal;
    int fMoved = 0;
};

} // namespace

TEST_F(EndToEndOrderColumnLongNames, AtItsNarrowestAndWidestNoAmountIsCutAndEveryNameKeepsItsStart)
{
    for (const QSize size : {QSize(1200, 760), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        Resize(size);
        StartWidth();
        TwoTickets();
        ASSERT_FALSE(HasFatalFailure());
        Check(QStringLiteral("by-itself"));

        // Dragged to its least: it stays there and is stored so.
        DragTheOrderColumnTo(200);
        EXPECT_EQ(w->LayoutCart->width(), 200);
        EXPECT_EQ(StoredCartWidth(), 200);
        Check(QStringLiteral("dragged-200"));

        // Dragged as wide as the page allows: it stops where a key would lose its price or its name's
        // start, and is stored as it shows.
        const int widest = w->TabControlMainRight->width() - 150;
        DragTheOrderColumnTo(widest);
        const int shown = w->LayoutCart->width();
        EXPECT_LE(shown, widest);
        EXPECT_GT(shown, 300);
        EXPECT_EQ(StoredCartWidth(), shown);
        Check(QStringLiteral("dragged-widest"));

        // That width kept into a smaller window gives way the same way, and comes back as dragged when
        // the window is large again; the stored width stays the cashier's.
        if (size.width() > 1200) {
            Resize(QSize(1200, 760));
            EXPECT_LT(w->LayoutCart->width(), shown);
            EXPECT_EQ(StoredCartWidth(), shown);
            Check(QStringLiteral("kept-wide"));
            Resize(size);
            EXPECT_EQ(w->LayoutCart->width(), shown);
        }

        // A paid order's lines (seated, scanned, an action code, shop products), loaded with the column
        // dragged to its least: with no keys beside it the column takes the page.
        DragTheOrderColumnTo(200);
        uCommon::LoadOrder(4001);
        ASSERT_TRUE(Step("the paid order", [&] { return dmMain->TableOrderId() == 4001 && Idle(); }));
        QTest::qWait(300);
        Check(QStringLiteral("paid-order"));
    }

    // 1024 x 768 with the visitor's summary open: the column gives way before a key's price is cut.
    Resize(QSize(1024, 768));
    StartWidth();
    QPointer<TfrmSearchVisitorsAndOpenOrders> found;
    ASSERT_TRUE(SearchAtTheTop(QStringLiteral("Visser"), found));
    ASSERT_GE(found->GridVisitors->Model()->rowCount(), 1);
    QTest::mouseClick(found->GridVisitors->viewport(), Qt::LeftButton, {},
                      found->GridVisitors->visualRect(found->GridVisitors->Model()->index(0, 1)).center());
    ASSERT_TRUE(Step("Bram Visser", [&] { return dmMain->GetCurrentVisitorId() == 1004 && Idle(); }));
    ASSERT_TRUE(Step("the summary", [&] { return Summary() && !w->PanelVisitorSummary->isHidden(); }));
    if (Summary()->VisitorSummaryModus() != TVisitorSummaryModus::vsmFull)
        QTest::mouseClick(Summary()->btnOpenMode, Qt::LeftButton);
    ASSERT_TRUE(Step("the summary opens", [&] { return Summary()->VisitorSummaryModus() == TVisitorSummaryModus::vsmFull && Idle(); }));
    TwoTickets();
    ASSERT_FALSE(HasFatalFailure());
    // (The payment keys' row under them is not this run's: at this width its option keys lie over
    // each other whatever the column does.)
    Check(QStringLiteral("beside-summary"), {w->LayoutCart, w->LayoutSummaryAndCapacity, ::FrameTicketTypes.data()});
}

// The window cannot be made smaller than its least size, and there, as at 1024 x 768, every ticket key
// keeps its price at both ends of the order column's drag, while it is held and after it is let go,
// beside the visitor's summary open or docked; and the order column at its narrowest shows whole or
// ending in "…": the empty order's hint, a dear ticket without a number, a seated ticket's row and seat,
// and the message after a commit.
TEST_F(EndToEndOrderColumnLongNames, AtTheLeastWindowAndBothEndsOfTheDragEveryPriceAndTextHolds)
{
    EXPECT_EQ(w->minimumSize(), TfrmMain::LeastSize);
    for (const QSize smaller : {QSize(900, 600), QSize(TfrmMain::LeastSize.width() - 1, TfrmMain::LeastSize.height()),
                                QSize(TfrmMain::LeastSize.width(), TfrmMain::LeastSize.height() - 1)}) {
        w->resize(smaller);
        QTest::qWait(100);
        EXPECT_EQ(w->size(), TfrmMain::LeastSize) << smaller.width() << 'x' << smaller.height();
    }

    for (const QSize size : {QSize(1024, 768), TfrmMain::LeastSize}) {
        SCOPED_TRACE(size.width() * 10000 + size.height());
        Resize(size);
        StartWidth();
        dmMain->ResetTillora(false, false, false);
        TwoTickets();
        ASSERT_FALSE(HasFatalFailure());
        Check(QStringLiteral("least-by-itself"), {w->LayoutCart, ::FrameTicketTypes.data()});
        CheckBothEndsOfTheDrag(QStringLiteral("least"));

        for (const TVisitorSummaryModus modus : {TVisitorSummaryModus::vsmFull, TVisitorSummaryModus::vsmDocked}) {
            const QString place = modus == TVisitorSummaryModus::vsmFull ? QStringLiteral("least-summary") : QStringLiteral("least-strip");
            SCOPED_TRACE(place.toStdString());
            SummaryOfBramVisser(modus);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(ChooseGruffalo());
            QTest::qWait(300);
            Check(place, {w->LayoutCart, w->LayoutSummaryAndCapacity, ::FrameTicketTypes.data()});
            CheckBothEndsOfTheDrag(place);
        }
        StartWidth();

        // ---- the order column at its narrowest
        DragTheOrderColumnTo(200);
        ASSERT_EQ(w->LayoutCart->width(), 200);
        // No lines: the hint whole, on as many lines as it needs.
        dmMain->ResetTillora(false, false, false);
        w->BindOrderDetailView(-1);
        QTest::qWait(TOrderPanelTimings{}.NoItemsFadeMs + 100);
        auto* hint = w->LayoutCart->findChild<QLabel*>(QStringLiteral("lblNoItems"));
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->isVisible());
        Check(QStringLiteral("least-empty-order"), {w->LayoutCart});

        // A dear ticket without a number, and a seated one: the name's start beside the amount, the row
        // and seat whole.
        FakeOrder({});
        AddLine(5001, 90001, Currency::FromCents(104500), 101, false, true,
                {{QStringLiteral("TicketTypeName"), Named("Volwassene")}, {QStringLiteral("Barcode"), QString()}});
        AddLine(5001, 90002, Currency::FromCents(2250), 101, false, true,
                {{QStringLiteral("TicketTypeName"), Named("Volwassene")}, {QStringLiteral("Barcode"), QStringLiteral("DEMO9000212345678-12")},
                 {QStringLiteral("HasRoommap"), true}, {QStringLiteral("RoommapSection"), Named("Balkon links")},
                 {QStringLiteral("RoommapRow"), QStringLiteral("12")}, {QStringLiteral("RoommapSeat"), QStringLiteral("104")},
                 {QStringLiteral("RankName"), Named("Rang 1")}});
        dmMain->OrderCalcTotals();
        w->BindOrderDetailView(-1);
        QTest::qWait(300);
        Check(QStringLiteral("least-dear-ticket"), {w->LayoutCart});
        for (const auto* line : w->LayoutCart->findChildren<TFrameOrderItemTicketDetail*>()) {
            if (!line->isVisible() || line->lblRow->isHidden())
                continue;
            for (const QLabel* label : {line->lblRow, line->lblSeat})
                EXPECT_FALSE(static_cast<const TElidedLabel*>(label)->IsElided())
                    << label->text().toStdString() << " shown as " << static_cast<const TElidedLabel*>(label)->ShownText().toStdString();
        }

        // A commit: the message about it in the title bar whole or ending in "…" (whole under the pointer).
        dmMain->ResetTillora(false, false, false);
        w->BindOrderDetailView(-1);
        ASSERT_TRUE(Tickets(1));
        const int commits = CountRequests("/CommitOrder");
        Click(w->btnCommitOrder);
        ASSERT_TRUE(Step("the commit is done", [&] { return CountRequests("/CommitOrder") == commits + 1 && dmMain->TableOrderId() == 0 && Idle(); }, 20000))
            << NoteTexts().join(u'|').toStdString();
        // The last message has slid in and come to rest.
        QLabel* note = w->lblNotifyTitle;
        EXPECT_TRUE(Step("the message at rest", [&] {
            const int x = note->x();
            QTest::qWait(50);
            return !note->text().isEmpty() && x >= 0 && note->x() == x;
        }, 5000));
        w->TimerNotify->start(60000);   // it stays while it is looked at
        E2eShot(QStringLiteral("order-column-least-after-commit-window-%1x%2").arg(w->width()).arg(w->height()), w);
        Check(QStringLiteral("least-after-commit"), {w->LayoutNotifyContainer->parentWidget(), w->LayoutCart});
    }
}
