// Stand-alone fake back end: serves the demo venue over HTTPS on 127.0.0.1 until it is stopped,
// and with --terminal-port the fake payment terminal service on a second port (payments succeed,
// prints are accepted; the demo's terminal key is checked), and with --scan-port the demo's
// barcode-scan service for door scanning on a third port; with --long-names the demo venue shows long
// names (40 to 60 characters) in every field a cashier sees.
//   fake_backend --demo [--port N] [--garble-key K] [--terminal-port N] [--scan-port N] [--long-names]
#include "tests/fakes/DemoScanning.h"
#include "tests/fakes/DemoVenue.h"
#include "tests/fakes/DemoVenueLongNames.h"
#include "tests/fakes/FakeBackend.h"
#include "tests/fakes/FakeTerminal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>

namespace {

// Why a service could not start, on stderr: a port in use is named as such, so a second demo on the
// same ports stops with a message the person who started it can act on.
void CannotServe(const char* what, int port)
{
    if (TFakeBackend::PortInUse(port))
        std::fprintf(stderr,
                     "fake_backend: port %d on 127.0.0.1 is already in use (is another demo back end running?): "
                     "cannot serve the %s there. Stop the other one or choose another port.\n",
                     port, what);
    else
        std::fprintf(stderr, "fake_backend: cannot serve the %s on 127.0.0.1:%d (certificates in %s)\n", what, port,
                     TFakeBackend::CertDir().c_str());
}

} // namespace

int main(int argc, char** argv)
{
    bool demo = false;
    int port = 8443;
    int terminalPort = -1;
    int scanPort = -1;
    TDemoVenueOptions options;
    TDemoNames names = TDemoNames::Demo;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--demo") {
            demo = true;
        } else if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--terminal-port" && i + 1 < argc) {
            terminalPort = std::atoi(argv[++i]);
        } else if (arg == "--scan-port" && i + 1 < argc) {
            scanPort = std::atoi(argv[++i]);
        } else if (arg == "--long-names") {
            names = TDemoNames::Long;
        } else if (arg == "--garble-key" && i + 1 < argc) {
            options.GarbleKey = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s --demo [--port N] [--garble-key K] [--terminal-port N] [--scan-port N] [--long-names]\n", argv[0]);
            return 2;
        }
    }
    if (!demo || port < 0 || port > 65535 || terminalPort > 65535 || scanPort > 65535) {
        std::fprintf(stderr, "usage: %s --demo [--port N] [--garble-key K] [--terminal-port N] [--scan-port N] [--long-names]\n", argv[0]);
        return 2;
    }

    // Block the stop signals before the server threads start, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TFakeBackend backend;
    InstallDemoVenue(backend, names, options);
    if (!backend.Start(port)) {
        CannotServe("demo venue", port);
        return 1;
    }
    std::printf("fake_backend: demo venue on %s (member \"%s\", user \"%s\")\n",
                backend.BaseUrl().toStdString().c_str(), options.MemberName.c_str(), options.UserName.c_str());
    std::fflush(stdout);

    TFakeTerminal terminal;
    if (terminalPort >= 0) {
        terminal.SetDemoAnswers(true);
        terminal.SetExpectedKey(DemoTerminalKey);
        if (!terminal.Start(terminalPort)) {
            CannotServe("payment terminal", terminalPort);
            backend.Stop();
            return 1;
        }
        std::printf("fake_backend: payment terminal on %s (set TILLORA_TERMINAL_URL_LIVE to it)\n",
                    terminal.SyncUrl().toStdString().c_str());
        std::fflush(stdout);
    }

    TFakeBackend scan;
    if (scanPort >= 0) {
        InstallDemoScanService(scan);
        if (!scan.Start(scanPort)) {
            CannotServe("barcode-scan service", scanPort);
            terminal.Stop();
            backend.Stop();
            return 1;
        }
        std::printf("fake_backend: barcode-scan service on %s (set TILLORA_BARCODE_SERVICE_URL to it)\n",
                    scan.Url("/api").toStdString().c_str());
        std::fflush(stdout);
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    scan.Stop();
    terminal.Stop();
    backend.Stop();
    return 0;
}
