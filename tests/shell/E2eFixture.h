#pragma once
// What the runs through the window share: waiting for a step by its name, the busy mask, a key where
// the focus is, and the dialog that is up.
#include "tests/shell/SaleFixture.h"

#include <QApplication>
#include <QTest>
#include <functional>

class TEndToEndFixture : public TSaleFixture
{
protected:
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

    // Waits for a step; a step that does not come about in time fails with its name.
    [[nodiscard]] ::testing::AssertionResult Step(const char* name, const std::function<bool()>& done, int ms = 15000)
    {
        if (QTest::qWaitFor(done, ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "step did not complete in " << ms << " ms: " << name;
    }
    bool Idle() const { return !w->BusyMaskVisible(); }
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
