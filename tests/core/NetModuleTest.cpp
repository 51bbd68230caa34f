// Qt Network is reached through a module loaded on first use. Without it, what needs the network says
// why and ends; nothing is let through.
#include "core/NetModule.h"
#include "core/TlsTrust.h"
#include "core/uDmMain.h"
#include "core/uPrtRaw.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

// Runs in the death test's own process, where the module has not been loaded yet. Exits 0 when all holds.
[[noreturn]] void NetworkUsesWithoutTheModule()
{
    const auto fail = [](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    };
    SetNetModuleFileName(QStringLiteral("libtillora_net-not-here.so"));

    try {
        Helpers::PrintToIpAddress(QStringLiteral("127.0.0.1"), QStringLiteral("9100"), QStringLiteral("x"));
        fail("printing without the module reported success");
    } catch (const TRawPrintError& e) {
        if (!QString::fromUtf8(e.what()).contains(NetModuleLoadFailureText()))
            fail(std::string("the printing error does not say why: ") + e.what());
    }

    bool answered = false;
    QList<TDnsRecord> records{{true, QStringLiteral("1.2.3.4")}};
    TdmMain::DefaultDnsResolver(QStringLiteral("localhost"), QString(), [&](QList<TDnsRecord> found) {
        answered = true;
        records = found;
    });
    if (!QTest::qWaitFor([&] { return answered; }, 2000) || !records.isEmpty())
        fail("the look-up did not end at once without addresses");

    if (TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())) != 0 || !TTlsTrust::ExtraCaPem().isEmpty())
        fail("a CA file was taken in without the module");
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

TEST(NetModuleDeathTest, WithoutTheModuleWhatNeedsTheNetworkSaysWhyAndEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(NetworkUsesWithoutTheModule(), ::testing::ExitedWithCode(0), "");
}
