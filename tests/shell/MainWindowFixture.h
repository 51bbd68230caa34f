#pragma once
// The main window over the program's start-up against the fake back end's demo venue: settings in a
// temporary folder, the work areas on their stand-ins, the login form, printer set-up and update check
// counted, the strip's delays shortened.
#include "core/AppConfig.h"
#include "core/TlsTrust.h"
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "programme/uDmShows.h"
#include "shell/Tillora.h"
#include "shell/uFormMain.h"
#include "tests/shell/StandIns.h"
#include "tests/fakes/DemoVenue.h"
#include "tests/fakes/DemoVenueLongNames.h"
#include "tests/fakes/FakeBackend.h"
#include "ui/TQGrids.h"
#include "ui/uFormSimpleTextDialog.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <optional>

class TMainWindowFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }

    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        TRestExchangeQueue::ResetForTests();
        fOldDir = qgetenv("TILLORA_SETTINGS_DIR");
        qputenv("TILLORA_SETTINGS_DIR", fDir.path().toUtf8());
        TAppConfig::Reload();
        InitalRestBaseURL.clear();
        uCommon::UserisSuper = false;
        TfrmMain::MainTimings = TfrmMainTimings{300, 40};
        InstallDemoVenue(backend, VenueNames);
        ASSERT_TRUE(backend.Start());

        ResetToStandIns();
        TWorkAreaFactory& f = TWorkAreaFactory::Current();
        InstallWorkAreas(f);
        auto login = f.ShowLoginForm;
        f.ShowLoginForm = [this, login](TFormBase* owner) {
            ++loginFormsShown;
            login(owner);
        };
        auto printer = f.ShowPrinterConfig;
        f.ShowPrinterConfig = [this, printer](TFormBase* owner) {
            ++printerConfigsShown;
            printer(owner);
        };
        auto update = f.CheckForUpdate;
        f.CheckForUpdate = [this, update](TFormBase* owner, std::function<void(const QString&, TLogType)> log,
                                          std::function<void()> terminate, std::function<bool()> terminating) {
            ++updateChecks;
            update(owner, std::move(log), std::move(terminate), std::move(terminating));
        };

        startup.Start([this] {
            dmMain->RESTClientMain->BaseURL = backend.BaseUrl();
            return new TfrmMain();
        });
        w = startup.MainWindow();
        ASSERT_NE(w, nullptr);
    }

    void TearDown() override
    {
        startup.Shutdown();
        // Shutting down stops the request road for good; the next test starts a new run.
        TRestExchangeQueue::ResetForTests();
        backend.Stop();
        ResetToStandIns();
        TfrmMain::MainTimings = TfrmMainTimings{};
        qputenv("TILLORA_SETTINGS_DIR", fOldDir);
        TAppConfig::Reload();
        InitalRestBaseURL.clear();
    }

    // The data set the demo venue serves: a fixture for another venue's names sets it in its constructor.
    TDemoNames VenueNames = TDemoNames::Demo;
    // The name the venue shows for one of the demo's names.
    QString Named(const char* demoName) const { return DemoName(VenueNames, QString::fromUtf8(demoName)); }

    // A fixture that wants real pieces in place of some stand-ins puts them in here, before the
    // window is made.
    virtual void InstallWorkAreas(TWorkAreaFactory& factory) { Q_UNUSED(factory); }

    // The programme's and the orders' real frames in place of their stand-ins; the other areas and
    // the dialogs stay stand-ins.
    static void UseRealSaleWorkAreas(TWorkAreaFactory& f)
    {
        TWorkAreaFactory real = f;
        InstallRealWorkAreas(real);
        f.FrameProgramListClassic = real.FrameProgramListClassic;
        f.FrameTicketTypes = real.FrameTicketTypes;
        f.FrameProducts = real.FrameProducts;
        f.FramePromoCodes = real.FramePromoCodes;
        f.FrameOrderItems = real.FrameOrderItems;
        f.FrameOrderHistory = real.FrameOrderHistory;
        f.FrameRoommap = real.FrameRoommap;
        f.FrmSearchVisitorsAndOpenOrders = real.FrmSearchVisitorsAndOpenOrders;
        f.FrmCashBooks = real.FrmCashBooks;
        f.FrameOneDay = real.FrameOneDay;
    }

    // Member and user login through the main data module, as the login form does.
    bool LogIn(const QString& userName = QStringLiteral("kassa"))
    {
        std::optional<bool> member;
        dmMain->LoginAndSetMember(QStringLiteral("demo"), QStringLiteral("demo"), [&](bool ok, const QString&) { member = ok; });
        FakeWaitUntil([&] { return member.has_value(); }, std::chrono::seconds(10));
        if (!member.value_or(false))
            return false;
        std::optional<bool> user;
        dmMain->LoginAccountUser(userName, QStringLiteral("demo"),
                                 [&](bool ok, const QString&) { user = ok; });
        FakeWaitUntil([&] { return user.has_value(); }, std::chrono::seconds(10));
        return user.value_or(false);
    }

    // Until the login form sends it, the test sends the login's success itself.
    bool StartSession(const QString& userName = QStringLiteral("kassa"))
    {
        if (!LogIn(userName))
            return false;
        TMsg::Send(TLoginSuccesFullMessage{});
        return FakeWaitUntil([&] { return w->TilloraState().IsEmpty() && !w->BusyMaskVisible(); },
                             std::chrono::seconds(10));
    }

    // Clicks the programme list's first show without a room map and waits for its ticket keys. The
    // list starts at the first show still to come, so which show heads it depends on the hour; a seated
    // show takes no ticket from its keys. The list's rows are the show table's rows in view order.
    bool ClickFirstUnseatedShow(TTQGrid* grid)
    {
        MemTable* shows = dmShows->TableShows;
        for (int row = 0; row < shows->RecordCount() && row + 1 < grid->RowCount(); ++row) {
            if (shows->Record(row).AsInteger(QStringLiteral("RoommapId")) > 0)
                continue;
            const QModelIndex cell = grid->Model()->index(row, 4);
            grid->scrollTo(cell);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
            return FakeWaitUntil([&] { return !::FrameTicketTypes->TicketTypeRows().empty() && !w->BusyMaskVisible(); },
                                 std::chrono::seconds(10))
                && shows->Record(row).AsInteger(QStringLiteral("Id")) == uCommon::CurrentShowId;
        }
        return false;
    }

    // Text and error frame of the message dialogs open over the window, oldest first.
    QList<TSimpleTextDialog*> Messages() const
    {
        QList<TSimpleTextDialog*> list;
        for (QObject* o : w->children())
            if (auto* d = qobject_cast<TSimpleTextDialog*>(o); d && !d->isHidden())
                list << d;
        return list;
    }
    // The open message dialog with this caption.
    TSimpleTextDialog* Message(const QString& caption) const
    {
        for (TSimpleTextDialog* d : Messages())
            if (d->windowTitle() == caption)
                return d;
        return nullptr;
    }
    QStringList MessageTexts() const
    {
        QStringList texts;
        for (TSimpleTextDialog* d : Messages())
            texts << d->MemoText->toPlainText();
        return texts;
    }
    void CloseMessages()
    {
        for (TSimpleTextDialog* d : Messages())
            d->DoCancel();
        QCoreApplication::processEvents();
    }
    // Every dialog open over the window, the stand-in login form and printer set-up included.
    void CloseDialogs()
    {
        for (QObject* o : w->children())
            if (auto* d = qobject_cast<TDialogBase*>(o); d && !d->isHidden())
                d->DoCancel();
        QCoreApplication::processEvents();
    }

    template <class T>
    static T* StandIn(IWorkArea* area)
    {
        return area ? dynamic_cast<T*>(area->Widget()) : nullptr;
    }

    QTemporaryDir fDir;
    QByteArray fOldDir;
    TFakeBackend backend;
    TTilloraStartup startup;
    TfrmMain* w = nullptr;
    int loginFormsShown = 0;
    int printerConfigsShown = 0;
    int updateChecks = 0;
};
