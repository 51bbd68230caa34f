#pragma once
// The program's terminal addresses (live and test) pointed at a fake terminal, and back to the defaults.
#include "core/AppConfig.h"
#include "tests/fakes/FakeTerminal.h"

#include <QtGlobal>

inline void PointTerminalUrlsAt(const TFakeTerminal& terminal)
{
    qputenv("TILLORA_TERMINAL_URL_LIVE", terminal.SyncUrl().toUtf8());
    qputenv("TILLORA_TERMINAL_URL_TEST", terminal.SyncUrl().toUtf8());
    TAppConfig::Reload();
}

inline void ForgetTerminalUrls()
{
    qunsetenv("TILLORA_TERMINAL_URL_LIVE");
    qunsetenv("TILLORA_TERMINAL_URL_TEST");
    TAppConfig::Reload();
}
