#pragma once
// Shared by the fuzz targets: every target defines LLVMFuzzerTestOneInput; libFuzzer drives it when
// the targets are built with it, otherwise FuzzReplayMain.cpp runs it over the corpus files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// A broken promise of the code under test: reported and ended like a crash, so the fuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                          \
    do {                                                                                          \
        if (!(cond)) {                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);        \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)
