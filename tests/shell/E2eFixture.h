#pragma once
// What the runs through the window share: waiting for a step by its name, the busy mask, a key where
// the focus is, the dialog that is up, a click on a key, and the window at its start size without a printer.
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "horeca/tables/uFormHorecaRetailReserveTable.h"
#include "horeca/uDmHorecaRetail.h"
#include "orders/cashbook/uFormCashBook.h"
#include "orders/cashbook/uFormCashBooks.h"
#include "orders/history/uFormSearchVisitorsAndOpenOrders.h"
#include "programme/seating/uFrameRoommap.h"
#include "programme/seating/uFrameSeatmap.h"
#include "programme/uFrameProgramListClassic.h"
#include "tests/shell/E2eShots.h"
#include "tests/shell/SaleFixture.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "ui/uFormEditNumber.h"
#include "visitors/uFrameVisitor.h"
#include "orders/uFormPaymentTypes.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QPointer>
#include <QTest>
#include <functional>

class TEndToEndFixture : public TSaleFixture
{
protected:
    // A work area's tab clicked in the tab bar (what its function key does).
    void OpenTab(QWidget* tab)
    {
        QTabBar* bar = w->TabControlMainLeft->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(w->TabControlMainLeft->indexOf(tab)).center());
    }
    // The order paid in cash, the whole amount, in the payment selection and committed from it.
    [[nodiscard]] ::testing::AssertionResult PayInCashAndCommit()
    {
        Click(w->btnPaymentMore);
        TfrmPaymentTypes* payment = nullptr;
        if (auto r = Step("payment selection opens", [&] { return (payment = Open<TfrmPaymentTypes>()) != nullptr; }); !r)
            return r;
        Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant
        if (auto r = Step("nothing left to settle", [&] {
                return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
            });
            !r)
            return r;
        const int commits = CountRequests("/CommitOrder");
        Click(payment->btnCommitOrder);
        if (auto r = Step("the order is committed", [&] {
                return CountRequests("/CommitOrder") == commits + 1 && dmMain->TableOrderId() == 0 && Idle();
            }, 20000);
            !r)
            return r << " (notes: " << NoteTexts().join(u'|').toStdString() << ")";
        return ::testing::AssertionSuccess();
    }
    // The visitor tab opened (F8) and a new visitor typed on its form: Lotte Smit, her e-mail, postcode and
    // house number. The form, or nullptr (the failure added) when a step did not come about.
    TFrameVisitor* TypeNewVisitor()
    {
        OpenTab(w->TabItemVisitor);
        if (auto r = Step("the visitor tab", [&] { return w->ActiveLeftTab() == w->TabItemVisitor && Idle(); }); !r) {
            ADD_FAILURE() << r.message();
            return nullptr;
        }
        TFrameVisitor* editor = w->FrameVisitor->Widget()->findChild<TFrameVisitor*>();
        if (!editor) {
            ADD_FAILURE() << "no visitor form";
            return nullptr;
        }
        QTest::mouseClick(editor->TabControlVisitor, Qt::LeftButton, {},
                          editor->TabControlVisitor->tabRect(TFrameVisitor::TabItemNormal).center());
        for (const auto& [edit, text] : {std::pair{editor->tbFirstname, "Lotte"}, std::pair{editor->tbLastname, "Smit"},
                                         std::pair{editor->tbEmail, "lotte.smit@example.org"},
                                         std::pair{editor->tbZipcode, "3511 AA"}, std::pair{editor->tbHousnr, "12"}}) {
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClicks(edit, QString::fromLatin1(text));
        }
        return editor;
    }
    // The cash books list opened from the menu and loaded; with `listed`, once it lists a book.
    [[nodiscard]] ::testing::AssertionResult OpenCashBooks(QPointer<TfrmCashBooks>& books, bool listed = false)
    {
        Click(w->btnMenu);
        if (auto r = Step("the menu opens", [&] { return w->btnMenuFinanceAdmin->isVisible(); }); !r)
            return r;
        Click(w->btnMenuFinanceAdmin);
        return Step("the cash books list", [&] {
            return !(books = Open<TfrmCashBooks>()).isNull() && !books->LoadDataBusy()
                   && (!listed || (books->GridCashBooks->model() && books->GridCashBooks->model()->rowCount() > 0)) && Idle();
        });
    }
    // The shop's module made as the shop makes it, and a table line of the order column asking for its
    // table: the booking dialog, loaded, on that table (none when it did not open).
    QPointer<TfrmHorecaRetailReserveTable> OpenTableBooking(int tableId)
    {
        if (!dmHorecaAndRetail)
            new TdmHorecaAndRetail(w);
        TMsg::Send(TShowHorecaTable{tableId});
        QPointer<TfrmHorecaRetailReserveTable> booking;
        const ::testing::AssertionResult opened = Step("the booking dialog opens on its table", [&] {
            booking = Open<TfrmHorecaRetailReserveTable>();
            return booking && !booking->LoadDataBusy() && booking->TileOf(tableId) && Idle();
        });
        if (!opened) {
            ADD_FAILURE() << opened.message();
            return nullptr;
        }
        return booking;
    }
    // The show chosen, then `count` tickets of its first type, one click each.
    ::testing::AssertionResult Tickets(int count)
    {
        if (!HasRow(dmMain->TableTicketTypes) && !ChooseGruffalo())
            return ::testing::AssertionFailure() << "no ticket types";
        if (auto r = Step("the ticket types show", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); }); !r)
            return r;
        for (int i = 0; i < count; ++i) {
            const int adds = CountRequests("/AddOrderItem");
            QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes, Qt::LeftButton);
            if (auto r = Step("a ticket is added", [&] { return AddsEnded(adds + 1); }); !r)
                return r << " (notes: " << NoteTexts().join(u'|').toStdString() << ")";
        }
        return ::testing::AssertionSuccess();
    }

    // The amount of the current payment row typed on the keypad.
    ::testing::AssertionResult TypeAmount(TfrmPaymentTypes* payment, const QString& typed)
    {
        Click(payment->btnEditAmount);
        TfrmEditNumber* keypad = nullptr;
        if (auto r = Step("the keypad opens", [&] { return (keypad = Open<TfrmEditNumber>()) != nullptr; }); !r)
            return r;
        QLineEdit* amount = keypad->findChild<QLineEdit*>(QStringLiteral("EditNumber"));
        if (!amount)
            return ::testing::AssertionFailure() << "no amount box";
        QWidget* top = amount->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, amount->mapTo(top, amount->rect().center()));
        QTest::keyClicks(QApplication::focusWidget(), typed);
        Click(Button(keypad, QStringLiteral("btnKeypadOK")));
        return Step("the keypad closes", [&] { return Open<TfrmEditNumber>() == nullptr; });
    }
    // The cashier drags the splitter beside the order column until the column is `width` wide.
    void DragTheOrderColumnTo(int width)
    {
        QFrame* splitter = w->SplitterRight;
        const QPoint at = splitter->rect().center();
        const QPoint global = splitter->mapToGlobal(at);
        const int dx = w->LayoutCart->width() - width;
        const auto send = [&](QEvent::Type type, int moved, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(at + QPoint(moved, 0)), QPointF(global + QPoint(moved, 0)), Qt::LeftButton, buttons, {});
            QApplication::sendEvent(splitter, &e);
        };
        send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step) {
            send(QEvent::MouseMove, dx * step / 4, Qt::LeftButton);
            QTest::qWait(30);
        }
        send(QEvent::MouseButtonRelease, dx, Qt::NoButton);
        QTest::qWait(200);
    }

    // Every work area as the program has it; the login form, printer set-up and update check stay
    // the fixture's quiet ones (the session starts through the data module).
    static void InstallAllButLogin(TWorkAreaFactory& f)
    {
        TWorkAreaFactory real = f;
        InstallRealWorkAreas(real);
        real.ShowLoginForm = f.ShowLoginForm;
        real.ShowPrinterConfig = f.ShowPrinterConfig;
        real.CheckForUpdate = f.CheckForUpdate;
        f = real;
    }

    // The demo's cashier at the foyer's desk (which sells tickets and runs the shop), logged in through
    // the data module, with the given roles beside those of the account.
    bool OpenFoyerSession(const QList<const char*>& roles, const QString& user = QStringLiteral("kassa"))
    {
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return false;
        std::optional<bool> member;
        dmMain->LoginAndSetMember(QStringLiteral("demo"), QStringLiteral("demo"), [&](bool ok, const QString&) { member = ok; });
        FakeWaitUntil([&] { return member.has_value(); }, std::chrono::seconds(10));
        if (!member.value_or(false) || !dmMain->TableTilloras->Locate(QStringLiteral("name"), Named("Kassa Foyer")))
            return false;
        std::optional<bool> loggedIn;
        dmMain->LoginAccountUser(user, QStringLiteral("demo"), [&](bool ok, const QString&) { loggedIn = ok; });
        FakeWaitUntil([&] { return loggedIn.has_value(); }, std::chrono::seconds(10));
        if (!loggedIn.value_or(false))
            return false;
        for (const char* role : roles)
            AddRole(role);
        TMsg::Send(TLoginSuccesFullMessage{});
        return FakeWaitUntil([&] { return w->TilloraState().IsEmpty() && !w->BusyMaskVisible(); }, std::chrono::seconds(10));
    }

    // Waits for a step; a step that does not come about in time fails with its name.
    [[nodiscard]] ::testing::AssertionResult Step(const char* name, const std::function<bool()>& done, int ms = 15000)
    {
        if (QTest::qWaitFor(done, ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "step did not complete in " << ms << " ms: " << name;
    }
    bool Idle() const { return !w->BusyMaskVisible(); }
    // The back end has had `count` adds and the last one's answer is taken in: the order's lines take
    // controls again (a refresh that ends meanwhile can take the busy mask down while an add is still on
    // its way, and a tap then is refused as too soon).
    bool AddsEnded(int count) const
    {
        return CountRequests("/AddOrderItem") == count && !dmMain->TableOrderDetails->ControlsDisabled() && Idle();
    }
    // The room map, a seat on it by id, a point on that seat (`offset` into it, in the map's own units)
    // and its status letter ("?" when the map does not hold it).
    TFrameRoommap* Map() const { return w->frameRoommap ? dynamic_cast<TFrameRoommap*>(w->frameRoommap->Widget()) : nullptr; }
    TSeat* Seat(quint32 id) const
    {
        for (const auto& s : Map()->SeatMap()->Seats)
            if (s->id == id)
                return s.get();
        return nullptr;
    }
    QPoint SeatPoint(quint32 id, int offset) const
    {
        const TSeat* s = Seat(id);
        const double z = Map()->SeatsContainer->Scale();
        return QPointF((s->X + offset) * z, (s->Y + offset) * z).toPoint();
    }
    QString SeatStatus(quint32 id) const
    {
        const TSeat* s = Seat(id);
        return s ? s->Status : QStringLiteral("?");
    }
    // F4, and the text typed in the programme list's search box; list is the list then.
    [[nodiscard]] ::testing::AssertionResult TypeInTheListSearch(const QString& text, TFrameProgramListClassic*& list)
    {
        Key(Qt::Key_F4);
        if (auto r = Step("F4 opens the programme list", [&] { return w->ActiveLeftTab() == w->TabItemList && Idle(); }); !r)
            return r;
        list = w->findChild<TFrameProgramListClassic*>();
        QLineEdit* search = list ? list->findChild<QLineEdit*>(QStringLiteral("tbSearchEdit")) : nullptr;
        if (!search)
            return ::testing::AssertionFailure() << "no programme list with a search box";
        QTest::mouseClick(search, Qt::LeftButton);
        QTest::keyClicks(search, text);
        return ::testing::AssertionSuccess();
    }
    // F4, "repetitie" typed in the list's search box and today's rehearsal clicked in the list.
    [[nodiscard]] ::testing::AssertionResult ClickTheRehearsalInTheList()
    {
        TFrameProgramListClassic* list = nullptr;
        if (auto r = TypeInTheListSearch(QStringLiteral("repetitie"), list); !r)
            return r;
        TTQGrid* grid = list->GridShowList;
        int row = -1;
        if (auto r = Step("the list shows the rehearsal", [&] {
                row = -1;
                for (int i = 0; i < grid->Model()->rowCount() && row < 0; ++i)
                    for (int c = 0; c < grid->Model()->columnCount(); ++c)
                        if (grid->Model()->index(i, c).data().toString() == Named("Open repetitie"))
                            row = i;
                return row >= 0 && Idle();
            });
            !r)
            return r;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->Model()->index(row, 4)).center());
        return ::testing::AssertionSuccess();
    }
    // The text typed over what the window's top search box holds, and Return, as the cashier does.
    void TypeAtTheTop(const QString& text)
    {
        QTest::mouseClick(w->tbSearch, Qt::LeftButton);
        QTest::keyClick(w->tbSearch, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w->tbSearch, text);
        QTest::keyClick(w->tbSearch, Qt::Key_Return);
    }
    // The same, until the search has ended (an order's number loads the order).
    [[nodiscard]] ::testing::AssertionResult Search(const QString& text)
    {
        TypeAtTheTop(text);
        return Step("the search ends", [&] { return !w->MainSearchingBusy() && Idle(); });
    }
    // The text searched in the window's top search box, until the visitors and open orders it found show.
    [[nodiscard]] ::testing::AssertionResult SearchAtTheTop(const QString& text, QPointer<TfrmSearchVisitorsAndOpenOrders>& found)
    {
        TypeAtTheTop(text);
        return Step("the search", [&] {
            return !(found = Open<TfrmSearchVisitorsAndOpenOrders>()).isNull() && !found->LoadDataBusy() && Idle();
        });
    }
    // No ticket printer and the print wizard seen, saved: for runs that do not look at the commit's
    // output. `more` sets further settings in the same edit.
    void SaveSettingsWithoutPrinter(const std::function<void(MemTable&)>& more = nullptr)
    {
        MemTable& s = dmHelper->TableSettings;
        s.Edit();
        s.FieldByName(QStringLiteral("PrinterTicketTypeId")).SetAsInteger(0);
        s.FieldByName(QStringLiteral("HasShownPrintWizard")).SetAsBoolean(true);
        if (more)
            more(s);
        s.Post();
        dmHelper->SaveSettings();
    }
    // The window at its start size, shown and active.
    void ShowAtStartSize()
    {
        w->resize(1200, 760);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QApplication::setActiveWindow(w);
    }
    // A click on a key that must be there and enabled.
    static void Click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // The key of that name inside a dialog or frame; null without one.
    static QAbstractButton* Button(QWidget* in, const QString& name)
    {
        return in ? in->findChild<QAbstractButton*>(name) : nullptr;
    }
    // A key pressed where the focus is, as on the keyboard.
    void Key(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : w, key);
    }
    // The shown dialog or frame of that kind, inside a window or a window of its own.
    template <class T>
    T* Open() const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (T* d : top->findChildren<T*>())
                if (d->isVisible())
                    return d;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<T*>(top); d && d->isVisible())
                return d;
        return nullptr;
    }
};

// The whole program but the login form at a desk without a ticket printer, the window at its start size.
// A run that failed leaves a picture of the window named after its suite; the dark theme is back on after.
class TDemoDeskE2eFixture : public TEndToEndFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override { InstallAllButLogin(f); }
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        ShowAtStartSize();
    }
    void TearDown() override
    {
        if (HasFailure())
            E2eShot(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name())
                        + QStringLiteral("-failure"),
                    w);
        TSaleFixture::TearDown();
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }
};

// The bar's cashier at the foyer's desk with another venue's long names, the print wizard already seen;
// the dark theme is back on after each case.
class TFoyerBarLongNamesFixture : public TEndToEndFixture
{
protected:
    TFoyerBarLongNamesFixture() { VenueNames = TDemoNames::Long; }
    void InstallWorkAreas(TWorkAreaFactory& f) override { InstallAllButLogin(f); }
    void BeforeSession() override
    {
        MemTable& s = dmHelper->TableSettings;
        s.Edit();
        s.FieldByName(QStringLiteral("HasShownPrintWizard")).SetAsBoolean(true);
        s.Post();
        dmHelper->SaveSettings();
    }
    bool OpenSession() override
    {
        if (!OpenFoyerSession({"ContigentenInKassaAanpassen"}, QStringLiteral("bar")))
            return false;
        QApplication::setActiveWindow(w);
        return true;
    }
    void TearDown() override
    {
        TSaleFixture::TearDown();
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }
};
