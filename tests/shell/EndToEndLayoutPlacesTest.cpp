// The pick-up list, the visitor, the day view, the schedule, the programme list and the title bar's
// message strip at the least size (1024 x 600), the start size (1200 x 760) and on a large screen (1920 x 1080), in both themes,
// against the demo venue at the foyer's desk, with the demo's own names and with a venue's long names: keys whole and apart, the buyer's name and the show
// tiles' texts in view, a message readable whole. Screenshots of each go to the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"
#include "tests/shell/LayoutFaults.h"

#include "core/Helpers.h"
#include "core/uDmMain.h"
#include "orders/history/uFormSearchVisitorsAndOpenOrders.h"
#include "programme/day/uFrameCell.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "shell/workareas/WorkAreaFactory.h"
#include "visitors/cards/uFormScanUnitcards.h"
#include "visitors/collecting/uFrameCollecting.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

namespace {

const QList<QSize>& kSizes = kE2eSizes;

QRect InWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

class EndToEndLayoutPlaces : public TEndToEndFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override { InstallAllButLogin(f); }
    // The cashier at the foyer's desk, who may let reservations lapse.
    bool OpenSession() override { return OpenFoyerSession({"ReserveringenLatenVervallen"}); }
    void TearDown() override
    {
        TSaleFixture::TearDown();
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }
    // Runs the check in both themes (the dark one stays on) and takes the area's pictures.
    void InBothThemes(const QString& area, QWidget* widget, const std::function<void()>& check)
    {
        const QString size = QStringLiteral("-%1x%2").arg(w->width()).arg(w->height());
        E2eInBothThemes([&] {
            check();
            // Every text the place shows, whatever shows it: whole, or cut with "…" and whole where the
            // pointer rests on it.
            const QStringList faults = LayoutCheck::Faults(widget);
            EXPECT_EQ(faults.join(u'\n').toStdString(), "") << area.toStdString();
            E2eShot(QStringLiteral("layout-places-") + area + (VenueNames == TDemoNames::Long ? QStringLiteral("-long") : QString()) + size,
                    widget);
        }, 0);
    }
    // The run over every place, at both sizes.
    void ShowWholeAtBothSizes();

    void Area(Qt::Key key, QWidget* tab, const char* name)
    {
        Key(key);
        ASSERT_TRUE(Step(name, [&] { return w->ActiveLeftTab() == tab && Idle(); }));
        QTest::qWait(200);
    }
};

// The same venue with long names in every field the cashier sees.
class EndToEndLayoutPlacesLongNames : public EndToEndLayoutPlaces
{
protected:
    EndToEndLayoutPlacesLongNames() { VenueNames = TDemoNames::Long; }
};

} // namespace

TEST_F(EndToEndLayoutPlaces, PickUpVisitorTilesListAndMessagesShowWholeAtBothSizes)
{
    ShowWholeAtBothSizes();
}

TEST_F(EndToEndLayoutPlacesLongNames, PickUpVisitorTilesListAndMessagesShowWholeAtBothSizes)
{
    ShowWholeAtBothSizes();
}

void EndToEndLayoutPlaces::ShowWholeAtBothSizes()
{
    ASSERT_TRUE(ChooseGruffalo());
    for (const QSize size : E2eRunSizes(kSizes)) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        w->resize(size);
        QTest::qWait(300);
        ASSERT_EQ(w->size(), size);

        // ---- the pick-up list: the three lapse keys whole, inside their bar, none under the refresh key
        const int soldShow = uCommon::CurrentShowId;
        uCommon::CurrentShowId = PickUpShowId();
        Area(Qt::Key_F7, w->TabItemCollectors, "pick-up");
        auto* collecting = w->TabItemCollectors->findChild<TframeCollecting*>();
        ASSERT_NE(collecting, nullptr);
        ASSERT_TRUE(Step("the pick-up lines", [&] { return collecting->GridTicketToBeTaken->Model()->rowCount() > 0 && Idle(); }));
        InBothThemes(QStringLiteral("pick-up"), w->TabItemCollectors, [&] {
            QList<QWidget*> keys{collecting->ZKButtonRefresh};
            for (TTQButton* b : {collecting->btnDropReservations, collecting->btnDropWaitingList, collecting->btnDropCinevilleorders}) {
                SCOPED_TRACE(b->text().toStdString());
                ASSERT_TRUE(b->isVisible());
                EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 12, b->width());
                keys << b;
            }
            for (QWidget* key : keys) {
                EXPECT_TRUE(collecting->ToolbarCollecting->rect().contains(key->geometry())) << key->objectName().toStdString();
                for (QWidget* other : keys)
                    EXPECT_TRUE(key == other || !key->geometry().intersects(other->geometry()))
                        << key->objectName().toStdString() << " over " << other->objectName().toStdString();
            }
            // The buyers' names lie in view, whole; a long name begins in view and, where its column
            // cuts it, is whole as the cell's tooltip.
            TTQGrid* grid = collecting->GridTicketToBeTaken;
            const int name = 6;
            ASSERT_EQ(grid->Model()->headerData(name, Qt::Horizontal).toString(), QStringLiteral("Achternaam"));
            for (int row = 0; row < grid->Model()->rowCount(); ++row) {
                const QString buyer = grid->Model()->index(row, name).data().toString();
                const int need = grid->fontMetrics().horizontalAdvance(buyer) + 8;
                if (VenueNames == TDemoNames::Long) {
                    // A readable start: the name's first characters lie in view, not just its column's edge.
                    const int start = grid->fontMetrics().horizontalAdvance(buyer.left(6) + QStringLiteral("…")) + 8;
                    EXPECT_LE(grid->columnViewportPosition(name) + qMin(need, start), grid->viewport()->width()) << buyer.toStdString();
                    EXPECT_GE(grid->columnViewportPosition(name), 0) << buyer.toStdString();
                    if (need > grid->columnWidth(name))
                        EXPECT_EQ(grid->Model()->index(row, name).data(Qt::ToolTipRole).toString(), buyer);
                    continue;
                }
                EXPECT_LE(grid->columnViewportPosition(name) + need,
                          qMin(grid->viewport()->width(), grid->columnViewportPosition(name) + grid->columnWidth(name)))
                    << buyer.toStdString();
            }
        });
        uCommon::CurrentShowId = soldShow;

        // ---- the day view and the schedule: no icon key over a text of its tile
        for (const auto& [key, tab, name] : {std::tuple{Qt::Key_F3, w->TabItemMatrix, "matrix"},
                                             std::tuple{Qt::Key_F10, w->TabItemSchedule, "schedule"}}) {
            Area(key, tab, name);
            InBothThemes(QString::fromLatin1(name), tab, [&] {
                const auto cells = tab->findChildren<TfrmCell*>();
                ASSERT_FALSE(cells.isEmpty());
                for (TfrmCell* cell : cells) {
                    if (!cell->isVisible())
                        continue;
                    SCOPED_TRACE(cell->lblTitle->text().toStdString());
                    for (QToolButton* b : {cell->_btnRoommap, cell->_btnNoteFile, cell->_btnNote}) {
                        if (!b->isVisible())
                            continue;
                        EXPECT_GT(b->width(), 0);
                        EXPECT_TRUE(cell->btnCellTemplate->rect().contains(b->geometry()));
                        for (TCellText* t : {cell->lblTitle, cell->lblTime, cell->lblVpn, cell->lblCapacity})
                            EXPECT_TRUE(!t->isVisible() || !b->geometry().intersects(t->geometry()));
                    }
                    // A lengths text that is cut ends in "…" and is whole in the tile's tooltip.
                    if (cell->lblVpn->isVisible() && cell->lblVpn->sizeHint().width() > cell->lblVpn->width() + 1)
                        EXPECT_TRUE(cell->btnCellTemplate->toolTip().contains(cell->lblVpn->text().trimmed()));
                }
            });
        }

        // ---- the programme list
        Area(Qt::Key_F4, w->TabItemList, "list");
        auto* list = w->TabItemList->findChild<TTQGrid*>(QStringLiteral("GridShowList"));
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->Model()->rowCount(), 5);
        InBothThemes(QStringLiteral("list"), w->TabItemList, [&] {
            QHeaderView* header = list->horizontalHeader();
            const int last = list->Model()->columnCount() - 1;
            // Columns beyond the list's width are reached by scrolling.
            if (header->length() > list->viewport()->width()) {
                EXPECT_TRUE(list->horizontalScrollBar()->isVisible());
                EXPECT_GE(list->horizontalScrollBar()->maximum(), header->length() - list->viewport()->width());
            }
            // A title or a room ends in "…" only while the list has no room to spare for it (beyond
            // every column, the last one at what its caption needs), and is whole as its tooltip.
            const int spare = list->viewport()->width() - (header->length() - list->columnWidth(last) + header->sectionSizeHint(last));
            for (const auto& [caption, beside] : {std::pair{"Titel", uCommon::Row_Height}, std::pair{"Zaal", 0}}) {
                int column = -1;
                for (int c = 0; c <= last; ++c)
                    if (list->Model()->headerData(c, Qt::Horizontal).toString() == QString::fromLatin1(caption))
                        column = c;
                ASSERT_GE(column, 0) << caption;
                for (int row = 0; row < list->Model()->rowCount(); ++row) {
                    const QModelIndex cell = list->Model()->index(row, column);
                    const QString text = cell.data().toString();
                    const int need = list->fontMetrics().horizontalAdvance(text) + 8 + beside;
                    if (need <= list->columnWidth(column))
                        continue;
                    EXPECT_LT(spare, need - list->columnWidth(column)) << text.toStdString() << " while the list has "
                                                                        << spare << " px to spare";
                    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), text);
                }
            }
        });

        // ---- the card check at the commit, for each kind of card with the columns it shows: every
        // column in view, its caption whole, the message column the widest of the rest
        for (const auto& [kind, external, name] :
             {std::tuple{TGiftCardKind::InterSolveCoupon, TExternalType::InterSolve, "coupon"},
              std::tuple{TGiftCardKind::InterSolveGiftCardMusea, TExternalType::InterSolve, "museum"},
              std::tuple{TGiftCardKind::ZelkopayAsUnit, TExternalType::StripCard, "strip"}}) {
            SCOPED_TRACE(name);
            TWorkAreaFactory::Current().FrmScanUnitCards(w)->CustomShow(kind, external, QStringLiteral("Kaarten controleren"));
            QPointer<TfrmScanUnitCards> scan;
            ASSERT_TRUE(Step("the card check", [&] { return !(scan = Open<TfrmScanUnitCards>()).isNull() && !scan->LoadDataBusy() && Idle(); }));
            QTest::qWait(200);
            InBothThemes(QStringLiteral("card-check-") + QString::fromLatin1(name), scan, [&] {
                QTableWidget* grid = scan->GridTickets;
                EXPECT_TRUE(scan->rect().contains(QRect(grid->mapTo(scan, QPoint(0, 0)), grid->size())));
                EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
                for (int c = 0; c < grid->columnCount(); ++c) {
                    if (grid->isColumnHidden(c))
                        continue;
                    const QString caption = grid->horizontalHeaderItem(c) ? grid->horizontalHeaderItem(c)->text() : QString();
                    SCOPED_TRACE(caption.toStdString());
                    EXPECT_GE(grid->columnViewportPosition(c), 0);
                    EXPECT_LE(grid->columnViewportPosition(c) + grid->columnWidth(c), grid->viewport()->width());
                    EXPECT_LE(grid->horizontalHeader()->fontMetrics().horizontalAdvance(caption) + 12, grid->columnWidth(c));
                }
                EXPECT_GE(grid->columnWidth(TfrmScanUnitCards::colMessage), 160);
            });
            scan->DoCancel();
            ASSERT_TRUE(Step("the card check closes", [&] { return scan.isNull() || !scan->isVisible(); }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }

        // ---- the visitor: Bram Visser, of a foundation with a long name
        if (dmMain->GetCurrentVisitorId() != 1004) {
            TMsg::Send(TVisitorMessage{1004});
            ASSERT_TRUE(Step("Bram Visser", [&] { return dmMain->GetCurrentVisitorId() == 1004 && Idle(); }));
            MemTable* visitor = dmMain->TableVisitor;
            visitor->Edit();
            visitor->FieldByName(QStringLiteral("Organisation")).SetAsString(Named("Stichting Vrienden van het Theater"));
            visitor->Post();
        }
        Area(Qt::Key_F8, w->TabItemVisitor, "visitor");
        InBothThemes(QStringLiteral("visitor"), w->TabItemVisitor, [] {});

        // ---- a message on the strip, beside the last order's number: readable whole
        const QString refused = QStringLiteral("Deze gebruiker heeft geen rechten om te verkopen.");
        Helpers::PushStandardNotification(refused, TNotificationType::Error);
        w->SetLastOrderLabel(5024);
        QTest::qWait(TfrmMain::MainTimings.NotifySlideMs + 200);
        InBothThemes(QStringLiteral("message"), w->TQToolbar3, [&] {
            EXPECT_EQ(w->lblNotifyTitle->text(), refused);
            const QRect label = w->lblNotifyTitle->geometry();
            EXPECT_TRUE(w->RectNotifyTitleContainer->rect().contains(label))
                << label.x() << " + " << label.width() << " in " << w->RectNotifyTitleContainer->width();
            EXPECT_FALSE(InWindow(w->RectNotifyTitleContainer).intersects(InWindow(w->lblLastOrder)));
            QLabel* text = w->lblNotifyTitle;
            if (text->wordWrap())
                EXPECT_LE(text->heightForWidth(label.width()), label.height() + 1);
            else
                EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), label.width());
        });
        w->SetLastOrderLabel(0);
    }
}
