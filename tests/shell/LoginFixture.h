#pragma once
// The login form over a stand-in main window, against the fake back end's demo venue over real HTTPS:
// settings in a temporary folder with the demo chosen as the LAN server, fresh settings and main data
// modules, and a terminator that counts instead of ending the test run.
#include "core/AppConfig.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/TlsTrust.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "shell/uFormLogin.h"
#include "tests/fakes/DemoVenue.h"
#include "tests/fakes/FakeBackend.h"
#include "ui/uFormBase.h"
#include "ui/uFormSimpleTextDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TLoginFixture : public ::testing::Test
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
        uCommon::UserisSuper = false;
        TFormBase::Timings.RequestBusyMs = 50;
        InstallDemoVenue(backend);
        ASSERT_TRUE(backend.Start());
        helper = std::make_unique<TdmHelper>();
        dm = std::make_unique<TdmMain>();
        SetSettings({{"UseLAN", true}, {"LAN_SERVER_SELECTED", LanAddress(backend)}});
        TformLogin::ApplicationTerminator = [this] { ++terminated; };
        loginMessages = 0;
        fLoginSubscription = TMsg::Subscribe<TLoginSuccesFullMessage>([this](TLoginSuccesFullMessage) { ++loginMessages; });
        owner = new TFormBase();
        owner->setWindowTitle(QStringLiteral("Tillora"));
        owner->resize(1000, 700);
        owner->show();
    }

    void TearDown() override
    {
        delete owner.data();
        TMsg::UnSubscribe<TLoginSuccesFullMessage>(fLoginSubscription);
        TformLogin::ApplicationTerminator = nullptr;
        dm.reset();
        helper.reset();
        backend.Stop();
        qputenv("TILLORA_SETTINGS_DIR", fOldDir);
        TAppConfig::Reload();
        uCommon::UserisSuper = false;
        TFormBase::Timings = {};
        TRestExchangeQueue::ResetForTests();
    }

    static QString LanAddress(const TFakeBackend& b) { return QStringLiteral("127.0.0.1:%1").arg(b.Port()); }

    // Sets settings fields and saves them, as a previous run would have.
    void SetSettings(const QList<QPair<QString, QVariant>>& values)
    {
        MemTable& s = helper->TableSettings;
        s.Edit();
        for (const auto& [name, value] : values)
            s.FieldByName(name).SetValue(value);
        s.Post();
        ASSERT_TRUE(helper->SaveSettings());
    }

    // The value as the settings file holds it now.
    QString StoredSetting(const QString& name)
    {
        helper->LoadSettings();
        return helper->TableSettings.FieldByName(name).AsString();
    }

    TformLogin* OpenLogin()
    {
        login = TFormBase::ChildForm<TformLogin>(owner);
        login->show();
        QApplication::setActiveWindow(owner);
        return login;
    }

    bool WaitFor(const std::function<bool()>& done, int ms = 10000)
    {
        return FakeWaitUntil(done, std::chrono::milliseconds(ms));
    }

    // Waits until the form has an outcome of its member login (or has shown where to type).
    bool WaitForMemberStep()
    {
        return WaitFor([this] { return login && !login->BusyMaskVisible() && !login->LoadDataBusy(); });
    }

    int CountRequests(const std::string& path) const
    {
        int n = 0;
        for (const auto& r : backend.Requests())
            n += r.Path == path;
        return n;
    }

    // The message dialog open over the login form, if any.
    // A dialog larger than the form sits in the form's window: look for it there.
    TSimpleTextDialog* MessageDialog() const
    {
        return login ? qobject_cast<TSimpleTextDialog*>(login->OpenChildDialog()) : nullptr;
    }

    QTemporaryDir fDir;
    QByteArray fOldDir;
    TFakeBackend backend;
    std::unique_ptr<TdmHelper> helper;
    std::unique_ptr<TdmMain> dm;
    QPointer<TFormBase> owner;
    QPointer<TformLogin> login;
    int terminated = 0;
    int loginMessages = 0;
    int fLoginSubscription = 0;
};
