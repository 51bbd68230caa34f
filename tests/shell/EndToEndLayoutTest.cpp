// The window at its least size (1024 x 600), its start size (1200 x 760) and on a large screen (1920 x 1080), against the demo
// venue at the foyer's desk (tickets and the shop), with the demo's own names and with a venue's long
// names (40 to 60 characters, a long unbroken word in each): card codes, amounts, names and the texts of keys
// show whole in every area the cashier works in, each key lies inside the window, and the work-area
// tabs fit their bar. Screenshots of the areas in both themes go to the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"
#include "tests/support/ToolTips.h"
#include "tests/shell/LayoutFaults.h"

#include "core/Helpers.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "horeca/tables/uFormHorecaRetailChecks.h"
#include "horeca/tables/uFrameHorecaRetailCheck.h"
#include "horeca/uDmHorecaRetail.h"
#include "orders/bookback/uFormBookback.h"
#include "orders/history/uFormSearchVisitorsAndOpenOrders.h"
#include "orders/uFormPaymentTypes.h"
#include "orders/uFrameOrderItemTicketDetail.h"
#include "orders/uFrameOrderPaymentType.h"
#include "programme/day/uFrameCell.h"
#include "programme/uFrameProgramListClassic.h"
#include "programme/sale/PopupPanel.h"
#include "programme/seating/uFormLegenda.h"
#include "programme/seating/uFrameRoommap.h"
#include "programme/seating/uFrameSeatmap.h"
#include "programme/sale/uFrameProducts.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "shell/uFormAbout.h"
#include "ui/ElidedChoice.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "ui/uFormEditNumber.h"
#include "visitors/cards/uFormGiftCardBuy.h"
#include "visitors/uFrameVisitorSummary.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

// The sizes of the runs through the window, the least one last: the start size and the large screen
// begin as a cashier's first hour does (no visitor loaded yet), the least size then has the visitor's
// summary open beside the work areas, its narrowest state.
const QList<QSize> kSizes{kE2eSizes[1], kE2eSizes[2], kE2eSizes[0]};

using LayoutCheck::ShownPart;

// Today's known faults, each as "<area> <kind> <where>" (the start of what LayoutCheck reports): the
// run lets them pass, and fails on any other fault, and on a listed one that no longer shows (it
// leaves the list with its mend).
const QStringList kKnownFaults{
};
// Those that show with a venue's long names only.
const QStringList kKnownLongFaults{
};

QStringList NotWhole(QWidget* area)
{
    return LayoutCheck::Faults(area);
}

// The cells of the grid's column whose text does not fit the column.
QStringList CutCells(QTableView* grid, int column, int beside = 0)
{
    QStringList cut;
    const QAbstractItemModel* model = grid->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString text = model->index(row, column).data().toString();
        const int need = grid->fontMetrics().horizontalAdvance(text) + 8 + beside;
        if (need > grid->columnWidth(column))
            cut << QStringLiteral("%1 (%2 > %3)").arg(text).arg(need).arg(grid->columnWidth(column));
    }
    return cut;
}

// The tooltip the cashier gets with the pointer on the middle of the widget: that of the widget the
// pointer rests on there, or of the key or tile around it.
// The tooltip that shows where the pointer rests on the middle of the widget.
QString TipUnderThePointer(QWidget* widget)
{
    return ToolTipAt(widget, widget->rect().center());
}

class EndToEndLayout : public TEndToEndFixture
{
protected:
    // Every area as the program has it; the login form, printer set-up and update check stay quiet.
    void InstallWorkAreas(TWorkAreaFactory& f) override
    {
        InstallAllButLogin(f);
    }
    // The cashier at the foyer's desk, which sells tickets and runs the shop; a planner, who may change
    // the capacities at the desk.
    bool OpenSession() override { return OpenFoyerSession({"ContigentenInKassaAanpassen"}); }
    // The run over every area, at every size.
    void ShowsWholeAtBothSizes();
    // Bram Visser, with an organisation, passes and wallets, loaded and his summary open.
    void ShowBramVisserInTheSummary()
    {
        if (dmMain->GetCurrentVisitorId() != 1004) {
            QPointer<TfrmSearchVisitorsAndOpenOrders> found;
            ASSERT_TRUE(SearchAtTheTop(QStringLiteral("Visser"), found));
            ASSERT_GE(found->GridVisitors->Model()->rowCount(), 1);
            QTest::mouseClick(found->GridVisitors->viewport(), Qt::LeftButton, {},
                              found->GridVisitors->visualRect(found->GridVisitors->Model()->index(0, 1)).center());
            ASSERT_TRUE(Step("Bram Visser", [&] { return dmMain->GetCurrentVisitorId() == 1004 && Idle(); }));
            MemTable* visitor = dmMain->TableVisitor;
            visitor->Edit();
            visitor->FieldByName(QStringLiteral("Organisation")).SetAsString(Named("Stichting Vrienden van het Theater"));
            visitor->Post();
        }
        ASSERT_TRUE(Step("the summary", [&] { return Summary() && !w->PanelVisitorSummary->isHidden(); }));
        if (Summary()->VisitorSummaryModus() != TVisitorSummaryModus::vsmFull)
            QTest::mouseClick(Summary()->btnOpenMode, Qt::LeftButton);
        ASSERT_TRUE(Step("the summary opens", [&] {
            return Summary()->VisitorSummaryModus() == TVisitorSummaryModus::vsmFull && Idle();
        }));
        QTest::qWait(500);   // the picture and the passes fade in
    }

    void TearDown() override
    {
        if (HasFailure())
            E2eShot(QStringLiteral("layout-failure") + SetTag(), w);
        TSaleFixture::TearDown();
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }

    // The pictures of the long names' run are marked as such.
    QString SetTag() const { return VenueNames == TDemoNames::Long ? QStringLiteral("-long") : QString(); }
    // Both themes of a widget at the window's size.
    void Shots(const QString& area, QWidget* widget)
    {
        const QString size = QStringLiteral("-%1x%2").arg(w->width()).arg(w->height());
        E2eInBothThemes([&] { E2eShot(QStringLiteral("layout-") + area + SetTag() + size, widget); }, 0);
    }
    // The area's faults, looked for in both themes, and its pictures; those on the list of known faults
    // are noted as seen and let pass.
    QString Check(const QString& area, QWidget* widget)
    {
        // A busy machine lays the window out late: a fault is one that stays once the layout is done.
        (void)QTest::qWaitFor([&] { return NotWhole(widget).isEmpty(); }, 2000);
        const QString size = QStringLiteral("-%1x%2").arg(w->width()).arg(w->height());
        QStringList cut;
        E2eInBothThemes([&] {
            for (const QString& fault : NotWhole(widget)) {
                const QString c = area + u' ' + fault;
                const QStringList& list = KnownFaults();
                const auto known = std::find_if(list.begin(), list.end(), [&](const QString& k) { return c.startsWith(k + u' '); });
                if (known != list.end())
                    fSeenKnown.insert(*known);
                else if (!cut.contains(c))
                    cut << c;
            }
            E2eShot(QStringLiteral("layout-") + area + SetTag() + size, widget);
        }, 0);
        return cut.join(u'\n');
    }
    // A known fault that no longer shows leaves the list.
    const QStringList& KnownFaults() const
    {
        static const QStringList withLong = kKnownFaults + kKnownLongFaults;
        return VenueNames == TDemoNames::Long ? withLong : kKnownFaults;
    }
    void ExpectEveryKnownFaultSeen()
    {
        // A known fault may show at one size only: only the run over every size can tell it is gone.
        if (E2eRunSizes(kSizes).size() != kSizes.size())
            return;
        for (const QString& known : KnownFaults())
            EXPECT_TRUE(fSeenKnown.contains(known)) << "no longer seen: " << known.toStdString();
    }
    QSet<QString> fSeenKnown;
    TfrmVisitorSummary* Summary() const { return w->frmVisitorSummary->Widget()->findChild<TfrmVisitorSummary*>(); }
};

// The same venue with long names in every field the cashier sees.
class EndToEndLayoutLongNames : public EndToEndLayout
{
protected:
    EndToEndLayoutLongNames() { VenueNames = TDemoNames::Long; }
};

} // namespace

TEST_F(EndToEndLayout, CodesAmountsTextsAndKeysShowWholeAtTheStartSizeAndOnALargeScreen)
{
    ShowsWholeAtBothSizes();
}

TEST_F(EndToEndLayoutLongNames, CodesAmountsTextsAndKeysShowWholeAtTheStartSizeAndOnALargeScreen)
{
    ShowsWholeAtBothSizes();
}

void EndToEndLayout::ShowsWholeAtBothSizes()
{
    ASSERT_TRUE(w->isVisible());

    const QList<QSize> sizes = E2eRunSizes(kSizes);
    for (const QSize size : sizes) {
        const std::string tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString();
        SCOPED_TRACE(tag);
        w->resize(size);
        QTest::qWait(300);
        ASSERT_EQ(w->size(), size);
        // The least size is looked at in its narrowest state, the visitor's summary open beside the
        // work areas, as the sizes before it leave the window; run on its own it starts there too.
        if (size == kE2eSizes.first())
            ShowBramVisserInTheSummary();
        if (HasFatalFailure())
            return;

        // ---- the work-area tabs fit their bar, or the bar shows its scroll keys to reach them
        QTabBar* tabs = w->TabControlMainLeft->tabBar();
        QList<QToolButton*> scrollKeys = tabs->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
        scrollKeys.removeIf([](QToolButton* k) { return !k->isVisible() || k->width() < 24; });
        int visibleTabs = 0;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i)) {
                ++visibleTabs;
                EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i)) || scrollKeys.size() == 2) << "tab " << i;
            }
        EXPECT_GE(visibleTabs, 6);
        EXPECT_TRUE(tabs->isTabVisible(w->TabControlMainLeft->indexOf(w->TabItemHorecaRetail))) << "the foyer's desk runs the shop";

        // ---- programme: the list, the matrix, the schedule; the venue's time slots with long names
        // too, so the day view's headers have more to show than their columns hold
        if (VenueNames == TDemoNames::Long && size == sizes.first())
            for (int r = 0; r < dmMain->TableTimeSlots->RecordCount(); ++r) {
                dmMain->TableTimeSlots->SetRecNo(r);
                dmMain->TableTimeSlots->Edit();
                TField slotName = dmMain->TableTimeSlots->FieldByName(QStringLiteral("Name"));
                slotName.SetAsString(slotName.AsString() + QStringLiteral(" & het Koninklijk Concertgebouworkest Noordwijkerhout"));
                dmMain->TableTimeSlots->Post();
            }
        for (const auto& [key, tab, name] : {std::tuple{Qt::Key_F4, w->TabItemList, "list"},
                                             std::tuple{Qt::Key_F3, w->TabItemMatrix, "matrix"},
                                             std::tuple{Qt::Key_F10, w->TabItemSchedule, "schedule"}}) {
            Key(key);
            ASSERT_TRUE(Step(name, [&] { return w->ActiveLeftTab() == tab && Idle(); }));
            QTest::qWait(200);
            EXPECT_EQ(Check(QString::fromLatin1(name), tab).toStdString(), "");
        }
        // On a large screen the list's titles take the room beside them rather than ending in "…".
        if (size.width() >= 1920) {
            auto* list = w->TabItemList->findChild<TTQGrid*>(QStringLiteral("GridShowList"));
            ASSERT_NE(list, nullptr);
            ASSERT_GT(list->Model()->rowCount(), 5);
            // A title still cut (whole as its tooltip) only where the last column has no room to spare.
            const int last = list->Model()->columnCount() - 1;
            if (!CutCells(list, 4, uCommon::Row_Height).isEmpty())   // an icon beside the title
                EXPECT_LE(list->columnWidth(last), list->horizontalHeader()->sectionSizeHint(last) + 60);
            // The demo's titles are short enough to show whole there.
            if (VenueNames == TDemoNames::Demo)
                for (const char* show : {"De Gruffalo - Familievoorstelling", "Jazz in de Foyer - Trio Vermeer"})
                    for (int row = 0; row < list->Model()->rowCount(); ++row)
                        if (list->Model()->index(row, 4).data().toString() == QString::fromLatin1(show))
                            EXPECT_LE(list->fontMetrics().horizontalAdvance(QString::fromLatin1(show)) + 8 + uCommon::Row_Height,
                                      list->columnWidth(4)) << show;
        }

        // ---- the products panel: every card key inside the window, whole
        Key(Qt::Key_F6);
        ASSERT_TRUE(Step("the products panel offers the four cards", [&] {
            if (w->ActiveLeftTab() != w->TabItemProducts || !FrameProducts || !Idle())
                return false;
            for (QToolButton* b : {FrameProducts->btnDutchCinema, FrameProducts->btnWalletAsUnitCard,
                                   FrameProducts->btnWalletAsWalletCard, FrameProducts->btnMuseumCard})
                if (!b->isVisible())
                    return false;
            return true;
        }));
        QTest::qWait(200);
        for (QToolButton* b : {FrameProducts->btnDutchCinema, FrameProducts->btnWalletAsUnitCard,
                               FrameProducts->btnWalletAsWalletCard, FrameProducts->btnMuseumCard}) {
            SCOPED_TRACE(b->text().toStdString());
            const QRect inWindow(b->mapTo(w, QPoint(0, 0)), b->size());
            EXPECT_TRUE(w->rect().contains(inWindow));
            EXPECT_EQ(ShownPart(b), b->rect());
        }
        EXPECT_EQ(Check(QStringLiteral("products"), w->TabItemProducts).toStdString(), "");

        // ---- the show's keys, the capacity key among them
        ASSERT_TRUE(ChooseGruffalo());
        ASSERT_TRUE(Step("the capacity key", [&] { return !w->btnEditCapacity->isHidden() && Idle(); }));
        EXPECT_EQ(Check(QStringLiteral("show-keys"), w->btnEditCapacity->parentWidget()).toStdString(), "");
        for (QToolButton* key : {static_cast<QToolButton*>(w->btnInfo), static_cast<QToolButton*>(w->btnEditCapacity)})
            if (!key->isHidden())
                EXPECT_LE(key->fontMetrics().horizontalAdvance(key->text()) + 12, key->width()) << key->text().toStdString();

        // ---- the sale page with two lines in the order: the ticket types beside the order column
        dmMain->ResetTillora(false, false, false);
        w->BindOrderDetailView(-1);
        for (const std::size_t type : {std::size_t(0), std::size_t(1)}) {
            ASSERT_GT(::FrameTicketTypes->TicketTypeRows().size(), type);
            const int lines = HasRow(dmMain->TableOrderDetails) ? dmMain->TableOrderDetails->RecordCount() : 0;
            QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[type]->btnAddTicketTypes, Qt::LeftButton);
            ASSERT_TRUE(Step("a ticket is added", [&] {
                return HasRow(dmMain->TableOrderDetails) && dmMain->TableOrderDetails->RecordCount() > lines && Idle();
            }));
        }
        QTest::qWait(300);
        EXPECT_EQ(Check(QStringLiteral("sale-lines"), w->TabItemRightTickets).toStdString(), "");
        // With the demo's names the keys and the order's lines beside them read whole at the start size
        // and on a large screen: the order column gives way where the keys need it. At the least size
        // the column is at its least already and the keys end in "…" (the check above holds them to
        // the cut-text rule), so there is nothing to drag it wider into.
        if (VenueNames != TDemoNames::Long && size != kE2eSizes.first()) {
            for (const TFrameTicketType* row : ::FrameTicketTypes->TicketTypeRows()) {
                const auto* title = static_cast<const TElidedLabel*>(row->lblTitle);
                EXPECT_FALSE(title->IsElided()) << title->text().toStdString() << " shown as " << title->ShownText().toStdString();
            }
            for (const auto* line : w->TabItemRightTickets->findChildren<TFrameOrderItemTicketDetail*>()) {
                const auto* name = static_cast<const TElidedLabel*>(line->lblTicketName);
                if (line->isVisible())
                    EXPECT_FALSE(name->IsElided()) << name->text().toStdString() << " shown as " << name->ShownText().toStdString();
            }
            // Dragged as wide as the page allows, the order column stays where the cashier put it and
            // is stored as it shows; the keys beside it end in "…" and show their whole as tooltip.
            const int before = w->LayoutCart->width();
            const int widest = w->TabControlMainRight->width() - 150;
            DragTheOrderColumnTo(widest);
            // It stays as dragged, or stops where a key would lose its price or its name's start.
            const int shown = w->LayoutCart->width();
            EXPECT_LE(shown, widest);
            EXPECT_GT(shown, before);
            if (shown < widest)
                EXPECT_EQ(::FrameTicketTypes->ShortOfLeastKeys().value_or(-1), 0) << "stops right where the keys need it";
            EXPECT_EQ(dmHelper->TableSettings.FieldByName(QStringLiteral("SplitterSummarySize")).AsInteger(), shown);
            int cut = 0;
            for (const TFrameTicketType* row : ::FrameTicketTypes->TicketTypeRows()) {
                const auto* title = static_cast<const TElidedLabel*>(row->lblTitle);
                if (!title->IsElided())
                    continue;
                ++cut;
                EXPECT_TRUE(title->ShownText().endsWith(QStringLiteral("…"))) << title->ShownText().toStdString();
                if (title->isVisible())
                    EXPECT_EQ(TipUnderThePointer(const_cast<TElidedLabel*>(title)), title->text());
            }
            EXPECT_GT(cut, 0) << "the widest column leaves the keys short of their names";
            EXPECT_EQ(Check(QStringLiteral("sale-dragged-wide"), w->LayoutCart).toStdString(), "");
            EXPECT_EQ(Check(QStringLiteral("sale-dragged-wide-keys"), ::FrameTicketTypes).toStdString(), "");
            Shots(QStringLiteral("sale-dragged-wide-page"), w->TabItemRightTickets);
            // Back to the venue's width for what follows.
            w->LayoutCart->resize(before, w->LayoutCart->height());
            w->SplitterRightMouseUp();
            dmHelper->TableSettings.Edit();
            dmHelper->TableSettings.FieldByName(QStringLiteral("SplitterSummarySize")).SetAsInteger(300);
            dmHelper->SaveSettings();
            w->SetSplitterSizes();
            QTest::qWait(100);
        }

        // ---- today's ballet: ranks and capacity groups on the ticket types' bar
        dmMain->ResetTillora(false, false, false);
        w->BindOrderDetailView(-1);
        uCommon::CurrentShowId = int(QDate(2020, 1, 1).daysTo(QDate::currentDate())) * 10 + 2;
        uCommon::CurrentShowTitle = Named("Het Zwanenmeer");
        w->LoadShowStatus(true, nullptr);
        ASSERT_TRUE(Step("the ballet's ticket types", [&] { return Idle() && HasRow(dmMain->TableTicketTypes); }));
        QTest::qWait(300);
        EXPECT_EQ(Check(QStringLiteral("sale-ranks"), w->TabItemRightTickets).toStdString(), "");
        // The rank and capacity-group pop-ups, open: what they list inside them, a long name cut with "…".
        for (const auto& [name, key, popup] :
             {std::tuple{"rank-popup", ::FrameTicketTypes->btnRanks, ::FrameTicketTypes->PopupRanks},
              std::tuple{"capacity-group-popup", ::FrameTicketTypes->BtnCapacityGroup, ::FrameTicketTypes->PopupCapScheme}}) {
            SCOPED_TRACE(name);
            ASSERT_FALSE(key->isHidden());
            QTest::mouseClick(key, Qt::LeftButton);
            ASSERT_TRUE(Step(name, [&] { return popup->IsOpen() && Idle(); }));
            QTest::qWait(150);
            EXPECT_FALSE(popup->findChildren<QToolButton*>().isEmpty());
            EXPECT_EQ(Check(QString::fromLatin1(name), popup).toStdString(), "");
            popup->ClosePopup();
            ASSERT_TRUE(Step("the pop-up closes", [&] { return !popup->IsOpen(); }));
        }

        // ---- its room map, the pointer on the sold seat with the longest line of its order
        Key(Qt::Key_F5);
        const auto map = [&] { return w->frameRoommap ? dynamic_cast<TFrameRoommap*>(w->frameRoommap->Widget()) : nullptr; };
        ASSERT_TRUE(Step("the room map", [&] {
            if (w->ActiveLeftTab() != w->TabItemRoommap || !map() || !map()->SeatMap() || !Idle())
                return false;
            for (const auto& seat : map()->SeatMap()->Seats)
                if (seat->OrderId > 0)
                    return true;
            return false;
        }));
        QTest::qWait(200);
        TSeat* longest = nullptr;
        qsizetype longestLine = 0;
        for (const auto& seat : map()->SeatMap()->Seats) {
            if (seat->OrderId <= 0)
                continue;
            map()->DoMouseMove(QPointF(seat->X + 5, seat->Y + 5), false);
            if (map()->lblOrderInfo->text().size() > longestLine)
                longest = seat.get(), longestLine = map()->lblOrderInfo->text().size();
        }
        ASSERT_NE(longest, nullptr);
        map()->DoMouseMove(QPointF(longest->X + 5, longest->Y + 5), false);
        QTest::qWait(100);
        EXPECT_TRUE(map()->lblOrderInfo->text().contains(Named("Demo Kassamedewerker"))) << map()->lblOrderInfo->text().toStdString();
        EXPECT_EQ(Check(QStringLiteral("roommap"), w->TabItemRoommap).toStdString(), "");
        // The pointer leaves the map: the seats of the order it rested on take their own colours again.
        {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(map()->SeatsContainer, &leave);
            for (const auto& seat : map()->SeatMap()->Seats)
                if (seat->OrderId == longest->OrderId)
                    EXPECT_NE(seat->Fill, uCommon::SameOrderStyleBackgroundColor) << seat->id;
        }
        // Its legend: every payment type's colour in view beside its name, every row reachable.
        {
            QPointer<TfrmLegend> legend = map()->btnLegendaClick();
            ASSERT_TRUE(Step("the legend", [&] { return legend && legend->isVisible() && !legend->LoadDataBusy() && Idle(); }));
            QTest::qWait(150);
            EXPECT_EQ(Check(QStringLiteral("legend"), legend).toStdString(), "");
            legend->DoCancel();
            ASSERT_TRUE(Step("the legend closes", [&] { return legend.isNull() || !legend->isVisible(); }));
        }
        ASSERT_TRUE(ChooseGruffalo());

        // ---- the card sale: a new voucher (activation and top-up), then an activated one
        for (const auto& [code, action] : {std::pair{"2000000002", "Opslaan voor activatie + opwaarderen"},
                                           std::pair{"2000000001", "Opslaan voor opwaarderen"}}) {
            TBuyGiveCardMessage message;
            message.Title = QStringLiteral("Bioscoopbon kaart");
            message.ShowId = 9060;
            message.GiftCardType = TGiftCardKind::BioscoopBon;
            TMsg::Send(message);
            QPointer<TfrmGiftCardBuy> sale;
            ASSERT_TRUE(Step("the card sale opens", [&] { return !(sale = Open<TfrmGiftCardBuy>()).isNull(); }));
            QTest::keyClicks(sale->tbCardNumber, QString::fromLatin1(code));
            QTest::keyClick(sale->tbCardNumber, Qt::Key_Return);
            ASSERT_TRUE(Step("the voucher is shown", [&] { return sale->grInfo->isVisible() && !sale->BusyMaskVisible(); }));
            EXPECT_EQ(sale->_btnActionOnCard->text(), QString::fromLatin1(action));
            EXPECT_EQ(Check(QStringLiteral("card-sale-") + QString::fromLatin1(code), sale).toStdString(), "");
            sale->DoCancel();
            ASSERT_TRUE(Step("the card sale closes", [&] { return sale.isNull() && Idle(); }));
        }

        // ---- the about dialog
        QTest::mouseClick(w->btnMenu, Qt::LeftButton);
        ASSERT_TRUE(Step("the menu", [&] { return w->MenuMainMultiView->isVisible(); }));
        QTest::mouseClick(w->btnMenuAboutZK, Qt::LeftButton);
        QPointer<TfrmAbout> about;
        ASSERT_TRUE(Step("the about dialog", [&] { return !(about = Open<TfrmAbout>()).isNull() && !about->LoadDataBusy(); }));
        EXPECT_EQ(Check(QStringLiteral("about"), about).toStdString(), "");
        about->DoCancel();
        ASSERT_TRUE(Step("the about dialog closes", [&] { return about.isNull(); }));
        if (w->MenuMainMultiView->isVisible())
            QTest::mouseClick(w->btnMenu, Qt::LeftButton);

        // ---- payment selection with a wallet card of 16 digits, and the keypad over it
        FakeOrder({Currency::FromCents(4000)});
        MemTable* pay = dmMain->TableOrderPaymentTypes;
        if (!pay->Active())
            pay->Open();
        pay->Append();
        pay->FieldByName(QStringLiteral("PaymentTypeId")).SetAsInteger(12);
        pay->FieldByName(QStringLiteral("Amount")).SetAsCurrency(Currency::FromCents(123456));
        pay->FieldByName(QStringLiteral("ExternalTypeId")).SetAsInteger(2);
        pay->FieldByName(QStringLiteral("ExternalRef1")).SetAsString(QStringLiteral("6280001234567890"));
        pay->FieldByName(QStringLiteral("CardCurrentBalance")).SetAsCurrency(Currency::FromCents(987654));
        pay->FieldByName(QStringLiteral("CardIsActivated")).SetAsBoolean(true);
        pay->FieldByName(QStringLiteral("CardIsReloadable")).SetAsBoolean(true);
        pay->FieldByName(QStringLiteral("ExternalIsOK")).SetAsBoolean(true);
        pay->FieldByName(QStringLiteral("CardExpiration")).SetAsDateTime(QDateTime(QDate(2027, 10, 10), QTime(23, 59)));
        pay->Post();
        w->BindOrderDetailView(-1);
        QTest::mouseClick(w->btnPaymentMore, Qt::LeftButton);
        QPointer<TfrmPaymentTypes> payment;
        ASSERT_TRUE(Step("payment selection with the card", [&] {
            return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy() && payment->LayoutCardTotals->isVisible();
        }));
        QTest::qWait(300);   // the card's panel fades in
        // The card's code shows its last four only.
        EXPECT_EQ(payment->lblCardBarcode->text(), QStringLiteral("***7890"));
        EXPECT_EQ(payment->DataGridOrderPayments->item(0, 2)->text(), QStringLiteral("***7890"));
        EXPECT_TRUE(payment->lblCardExpiration->text().endsWith(QStringLiteral("10-10-2027 23:59")))
            << payment->lblCardExpiration->text().toStdString();
        EXPECT_EQ(Check(QStringLiteral("payment-card"), payment).toStdString(), "");
        EXPECT_EQ(CutCells(payment->DataGridOrderPayments, 2).join(u'|').toStdString(), "");
        EXPECT_EQ(CutCells(payment->DataGridOrderPayments, 3).join(u'|').toStdString(), "");
        QTest::mouseClick(payment->btnEditAmount, Qt::LeftButton);
        QPointer<TfrmEditNumber> keypad;
        ASSERT_TRUE(Step("the keypad", [&] { return !(keypad = Open<TfrmEditNumber>()).isNull() && !keypad->LoadDataBusy(); }));
        EXPECT_TRUE(keypad->lblTitle->text().startsWith(QStringLiteral("Verander het bedrag van betaalwijze: ")));
        EXPECT_EQ(Check(QStringLiteral("keypad"), keypad).toStdString(), "");
        keypad->DoCancel();
        ASSERT_TRUE(Step("the keypad closes", [&] { return keypad.isNull(); }));
        payment->DoCancel();
        ASSERT_TRUE(Step("payment selection closes", [&] { return payment.isNull() && Idle(); }));
        dmMain->ResetTillora(false, false, false);
        w->BindOrderDetailView(-1);

        // ---- the open table bills; one opened, its table over the order
        if (!dmHorecaAndRetail)
            new TdmHorecaAndRetail(w);
        TWorkAreaFactory::Current().FormHorecaRetailChecks(w)->Dialog()->show();
        QPointer<TFormHorecaRetailChecks> bills;
        ASSERT_TRUE(Step("the open bills", [&] {
            bills = Open<TFormHorecaRetailChecks>();
            return bills && !bills->LoadDataBusy() && !bills->Tiles().empty() && Idle();
        }));
        EXPECT_EQ(Check(QStringLiteral("bills"), bills).toStdString(), "");
        const int billOrder = bills->Tiles()[0]->TransactionId;
        QTest::mouseClick(bills->Tiles()[0]->btnGotoOrder, Qt::LeftButton);
        ASSERT_TRUE(Step("the bill's order", [&] { return bills.isNull() && Idle() && dmMain->TableOrderId() == billOrder; }))
            << MessageTexts().join(u'|').toStdString() << " order " << dmMain->TableOrderId();
        QTest::qWait(200);
        EXPECT_EQ(Check(QStringLiteral("order-bill"), w->TabItemRightTickets).toStdString(), "");

        // ---- a paid order on a table, with a card payment
        uCommon::LoadOrder(4001);
        ASSERT_TRUE(Step("the paid order", [&] { return dmMain->TableOrderId() == 4001 && Idle(); }));
        QTest::qWait(200);
        ASSERT_TRUE(HasRow(dmMain->tblHorecaTablesInOrder));
        // Every line checked, so the pay keys carry their amounts and count badges.
        if (!w->btnSelectAll->isChecked())
            QTest::mouseClick(w->btnSelectAll, Qt::LeftButton);
        ASSERT_TRUE(Step("the lines checked", [&] { return !w->lblBookbackCount->isHidden() && Idle(); }));
        QTest::qWait(200);
        EXPECT_EQ(Check(QStringLiteral("order-paid"), w->TabItemRightTickets).toStdString(), "");

        // The actions on the checked lines, and the book back of them.
        QTest::mouseClick(w->btnOrderDetailActions, Qt::LeftButton);
        if (Step("the order-line actions", [&] { return w->PopupOrderDetailActions->isVisible() && Idle(); })) {
            QTest::qWait(200);
            EXPECT_EQ(Check(QStringLiteral("order-actions"), w->PopupOrderDetailActions).toStdString(), "");
            QTest::keyClick(w->PopupOrderDetailActions, Qt::Key_Escape);
            w->CloseOrderDetailActions();
        }
        ASSERT_TRUE(Step("the actions close", [&] { return w->PopupOrderDetailActions->isHidden() && Idle(); }));
        QTest::mouseClick(w->btnBookBackOrderItems, Qt::LeftButton);
        QPointer<TfrmBookback> bookback;
        ASSERT_TRUE(Step("the book back", [&] { return !(bookback = Open<TfrmBookback>()).isNull() && !bookback->LoadDataBusy(); }));
        QTest::qWait(300);
        EXPECT_EQ(Check(QStringLiteral("book-back"), bookback).toStdString(), "");
        bookback->DoCancel();
        ASSERT_TRUE(Step("the book back closes", [&] { return bookback.isNull() && Idle(); }));
        int cardLines = 0;
        for (TFrameOrderPaymentType* line : w->frameOrderItems->Widget()->findChildren<TFrameOrderPaymentType*>()) {
            // The card's code by its last four only.
            EXPECT_FALSE(line->lblExtraInfo->text().contains(QStringLiteral("6064361234567890")));
            cardLines += line->lblExtraInfo->text().contains(QStringLiteral("***7890"));
            EXPECT_EQ(NotWhole(line).join(u'\n').toStdString(), "");
        }
        EXPECT_EQ(cardLines, 1);
        for (TFrameOrderPaymentType* line : w->frameOrderItems->Widget()->findChildren<TFrameOrderPaymentType*>())
            if (line->lblExtraInfo->text().contains(QStringLiteral("***7890")))
                E2eInBothThemes([&] {   // the payments' panel, scrolled out of view or not
                    const QString file = QStringLiteral("%1/screenshots/e2e-%2-layout-order-payments%3-%4.png")
                                             .arg(QCoreApplication::applicationDirPath(),
                                                  TStyles::Instance().IsDarkTheme() ? QStringLiteral("dark") : QStringLiteral("light"),
                                                  SetTag(), QString::fromStdString(tag));
                    line->parentWidget()->parentWidget()->grab().save(file);
                }, 0);
        // The table's block: its title whole; the account beside it ends in "…" where it must (whole
        // as tooltip), never over the title.
        const auto accounts = w->frameOrderItems->Widget()->findChildren<QLabel*>(QStringLiteral("lblAccountInfo"));
        EXPECT_FALSE(accounts.isEmpty());
        for (QLabel* account : accounts) {
            EXPECT_FALSE(account->geometry().intersects(account->parentWidget()->findChild<QLabel*>(QStringLiteral("lblTablesText"))->geometry()));
            auto* elided = qobject_cast<TElidedLabel*>(account);
            EXPECT_TRUE(elided ? !elided->IsElided() || elided->ShownText().endsWith(QStringLiteral("…"))
                               : account->fontMetrics().horizontalAdvance(account->text()) <= account->contentsRect().width())
                << account->text().toStdString();
        }

        Shots(QStringLiteral("sale-page"), w->TabItemRightTickets);

        // ---- the visitor summary of a visitor with an organisation, passes and wallets
        ShowBramVisserInTheSummary();
        if (HasFatalFailure())
            return;
        EXPECT_EQ(Summary()->lblOrganisation->text(), Named("Stichting Vrienden van het Theater"));
        EXPECT_EQ(Check(QStringLiteral("visitor-summary"), Summary()).toStdString(), "");
        // The sale page beside the open summary: the ticket keys and the category column narrower.
        ASSERT_TRUE(ChooseGruffalo());
        QTest::qWait(300);
        EXPECT_EQ(Check(QStringLiteral("sale-beside-summary"), w->TabItemRightTickets).toStdString(), "");
        // Docked as the strip: the name written upwards ends in "…" where the strip is too short.
        QTest::mouseClick(Summary()->btnDockedMode, Qt::LeftButton);
        ASSERT_TRUE(Step("the summary's strip", [&] {
            return Summary()->VisitorSummaryModus() != TVisitorSummaryModus::vsmFull && Summary()->lblSideSummary->isVisible() && Idle();
        }));
        QTest::qWait(300);
        EXPECT_EQ(Check(QStringLiteral("visitor-strip"), Summary()).toStdString(), "");
        QTest::mouseClick(Summary()->btnOpenMode, Qt::LeftButton);
        ASSERT_TRUE(Step("the summary opens again", [&] {
            return Summary()->VisitorSummaryModus() == TVisitorSummaryModus::vsmFull && Idle();
        }));

        // ---- the visitor, the history and the pick-up list, with Bram Visser loaded
        for (const auto& [key, tab, name] : {std::tuple{Qt::Key_F8, w->TabItemVisitor, "visitor"},
                                             std::tuple{Qt::Key_F9, w->TabItemHistory, "history"},
                                             std::tuple{Qt::Key_F7, w->TabItemCollectors, "pick-up"}}) {
            Key(key);
            ASSERT_TRUE(Step(name, [&] { return w->ActiveLeftTab() == tab && Idle(); }));
            QTest::qWait(400);
            EXPECT_EQ(Check(QString::fromLatin1(name), tab).toStdString(), "");
        }

        // ---- the title bar with the longest messages of the back end
        for (const char* text : {"Deze gebruiker heeft geen rechten om te verkopen. (5024)",
                                 "De kaarten zijn verwerkt. Niet geprint (5017)"}) {
            Helpers::PushStandardNotification(QString::fromUtf8(text), TNotificationType::Warning);
            QTest::qWait(TfrmMain::MainTimings.NotifySlideMs + 60);
            EXPECT_EQ(Check(QStringLiteral("messages"), w->LayoutNotifyContainer->parentWidget()).toStdString(), "");
        }

        E2eShot(QStringLiteral("layout-window") + SetTag() + u'-' + QString::fromStdString(tag), w);
    }
    ExpectEveryKnownFaultSeen();
}

// At the window's least width, with a venue's long names and the visitor summary open: the history tab
// is reached by the cashier's own clicks (the tab bar's scroll keys where the tabs do not all fit), the
// "L" key's pop-up shows its language keys whole and the language chosen shows, and both search boxes
// show the start of a long text when the cashier is elsewhere, whole under the pointer.
TEST_F(EndToEndLayoutLongNames, TheHistoryTabTheLanguageKeysAndTheSearchBoxesAreReachedAndReadAtTheLeastWidth)
{
    ASSERT_TRUE(w->isVisible());
    const QString longSearch = QStringLiteral("Stichting Vrienden van het Koninklijk Concertgebouworkest Noordwijkerhout");
    for (const QSize size : E2eRunSizes({QSize(1024, 600), QSize(1024, 768)})) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(tag.toStdString());
        w->resize(size);
        QTest::qWait(300);
        ASSERT_EQ(w->size(), size);

        // ---- a visitor with passes and wallets, the summary open beside the work areas
        if (dmMain->GetCurrentVisitorId() != 1004) {
            QPointer<TfrmSearchVisitorsAndOpenOrders> found;
            ASSERT_TRUE(SearchAtTheTop(QStringLiteral("Visser"), found));
            ASSERT_GE(found->GridVisitors->Model()->rowCount(), 1);
            QTest::mouseClick(found->GridVisitors->viewport(), Qt::LeftButton, {},
                              found->GridVisitors->visualRect(found->GridVisitors->Model()->index(0, 1)).center());
            ASSERT_TRUE(Step("Bram Visser", [&] { return dmMain->GetCurrentVisitorId() == 1004 && Idle(); }));
        }
        ASSERT_TRUE(Step("the summary", [&] { return Summary() && !w->PanelVisitorSummary->isHidden(); }));
        if (Summary()->VisitorSummaryModus() != TVisitorSummaryModus::vsmFull)
            QTest::mouseClick(Summary()->btnOpenMode, Qt::LeftButton);
        ASSERT_TRUE(Step("the summary opens", [&] { return Summary()->VisitorSummaryModus() == TVisitorSummaryModus::vsmFull && Idle(); }));
        Key(Qt::Key_F4);
        ASSERT_TRUE(Step("the programme list", [&] { return w->ActiveLeftTab() == w->TabItemList && Idle(); }));
        QTest::qWait(300);

        // ---- the history tab, by clicks only
        QTabBar* bar = w->TabControlMainLeft->tabBar();
        const int history = w->TabControlMainLeft->indexOf(w->TabItemHistory);
        ASSERT_TRUE(bar->isTabVisible(history));
        QList<QToolButton*> keys = bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
        keys.removeIf([](QToolButton* k) { return !k->isVisible(); });
        std::sort(keys.begin(), keys.end(), [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
        const int room = keys.isEmpty() ? bar->width() : keys.first()->x();
        if (bar->tabRect(history).right() >= room) {
            ASSERT_EQ(keys.size(), 2) << "a tab beyond the bar is reached by its scroll keys";
            for (QToolButton* key : keys) {
                EXPECT_GE(key->width(), 24) << "a scroll key wide enough to see and hit";
                EXPECT_TRUE(w->rect().contains(QRect(key->mapTo(w, QPoint(0, 0)), key->size())));
            }
            E2eShotsInBothThemes(QStringLiteral("least-tabs-scroll-keys-") + tag, bar);
            for (int press = 0; press < bar->count() && bar->tabRect(history).right() >= keys.first()->x(); ++press)
                QTest::mouseClick(keys.last(), Qt::LeftButton);
        }
        ASSERT_LT(bar->tabRect(history).right(), keys.isEmpty() ? bar->width() : keys.first()->x()) << "the history tab in view";
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(history).center());
        ASSERT_TRUE(Step("the history, by a click on its tab", [&] { return w->ActiveLeftTab() == w->TabItemHistory && Idle(); }));
        QTest::qWait(300);
        E2eShotsInBothThemes(QStringLiteral("least-history-") + tag, w);

        // ---- the "L" key's pop-up: every language key whole, inside the window
        ASSERT_TRUE(ChooseGruffalo());
        ASSERT_TRUE(Step("the payment keys", [&] { return w->btnLangETicket->isVisible() && Idle(); }));
        QTest::mouseClick(w->btnLangETicket, Qt::LeftButton);
        ASSERT_TRUE(Step("the language pop-up", [&] { return w->PopupEMailLangSelection->isVisible(); }));
        QTest::qWait(100);
        QFrame* popup = w->PopupEMailLangSelection;
        EXPECT_TRUE(w->rect().contains(popup->geometry()));
        int shown = 0;
        for (TTQButton* key : {w->btnEmailDutch, w->btnEmailEnglish, w->btnEmailGerman, w->btnEmailFrench, w->btnEmailSpanish}) {
            if (key->isHidden())
                continue;
            ++shown;
            SCOPED_TRACE(key->Caption().toStdString());
            EXPECT_TRUE(key->isVisible());
            EXPECT_EQ(ShownPart(key), key->rect()) << "the key whole in its pop-up";
            EXPECT_GE(key->height(), key->fontMetrics().height() + 8);
            EXPECT_FALSE(key->IsElided()) << key->ShownText().toStdString();
        }
        EXPECT_EQ(shown, 2) << "the demo venue mails in Dutch and English";
        EXPECT_EQ(LayoutCheck::AllFaults(popup).join(u'\n').toStdString(), "");
        E2eShotsInBothThemes(QStringLiteral("least-language-popup-") + tag, w);
        // English chosen: the e-mail key on and its caption, the "L" key's tooltip and the chosen key say so.
        w->cbPrint->setChecked(true);
        QTest::mouseClick(w->btnEmailEnglish, Qt::LeftButton);
        EXPECT_TRUE(popup->isHidden());
        EXPECT_EQ(w->cbSendMail->text(), QStringLiteral("E-mail E"));
        EXPECT_TRUE(w->cbSendMail->isChecked());
        EXPECT_FALSE(w->cbPrint->isChecked());
        EXPECT_EQ(ToolTipAt(w->btnLangETicket, w->btnLangETicket->rect().center()), QStringLiteral("Taal e-ticket: Engels"));
        QTest::mouseClick(w->btnLangETicket, Qt::LeftButton);
        ASSERT_TRUE(Step("the language pop-up again", [&] { return popup->isVisible(); }));
        EXPECT_TRUE(w->btnEmailEnglish->isChecked());
        EXPECT_FALSE(w->btnEmailDutch->isChecked());
        QTest::mouseClick(w->btnEmailDutch, Qt::LeftButton);
        EXPECT_EQ(ToolTipAt(w->btnLangETicket, w->btnLangETicket->rect().center()), QStringLiteral("Taal e-ticket: Nederlands"));

        // ---- the search boxes, the cashier elsewhere: the start, "…", the whole under the pointer
        TFrameProgramListClassic* list = nullptr;
        ASSERT_TRUE(TypeInTheListSearch(longSearch, list));
        auto* listSearch = list->findChild<TElidedLineEdit*>(QStringLiteral("tbSearchEdit"));
        ASSERT_NE(listSearch, nullptr);
        QTest::mouseClick(w->tbSearch, Qt::LeftButton);
        QTest::keyClick(w->tbSearch, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w->tbSearch, longSearch);
        auto* topSearch = qobject_cast<TElidedLineEdit*>(w->tbSearch);
        ASSERT_NE(topSearch, nullptr);
        bar->setFocus(Qt::MouseFocusReason);   // the cashier goes on elsewhere
        ASSERT_FALSE(topSearch->hasFocus());
        QTest::qWait(100);
        for (TElidedLineEdit* search : {listSearch, topSearch}) {
            SCOPED_TRACE(search->objectName().toStdString());
            ASSERT_TRUE(search->IsElided());
            EXPECT_TRUE(search->ShownText().startsWith(QStringLiteral("Stichting"))) << search->ShownText().toStdString();
            EXPECT_TRUE(search->ShownText().endsWith(QStringLiteral("…")));
            EXPECT_EQ(ToolTipAt(search, search->TextRoom().center()), longSearch);
            EXPECT_EQ(LayoutCheck::Faults(search->parentWidget()).filter(search->objectName()).join(u'\n').toStdString(), "");
        }
        E2eShotsInBothThemes(QStringLiteral("least-search-top-") + tag, w->tbSearch->parentWidget());
        E2eShotsInBothThemes(QStringLiteral("least-search-list-") + tag, listSearch->parentWidget());
        listSearch->clear();
        w->tbSearch->clear();
    }
}
