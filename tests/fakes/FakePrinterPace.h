#pragma once
// A fake network ticket printer slower than the network (tests/fakes/FakeBackend.h, TFakeTcpPrinter).
#include "tests/fakes/FakeBackend.h"

#include <chrono>
#include <cstddef>

// Before the printer's Start: it takes at most chunkBytes at a time and then waits pause before it reads
// again; with stopAfter > 0 it stops reading once it has that many bytes of a connection and keeps the
// connection open (a printer that hangs mid-job). Its receive buffer is kept small, so the sender feels
// the pace.
void ReadSlowly(TFakeTcpPrinter& printer, std::size_t chunkBytes, std::chrono::milliseconds pause,
                std::size_t stopAfter = 0);
