// The orders' test program lives outside the program's folder: it names the build tree's folder of the
// print module for every test that prints.
#include "ui/PrintModule.h"

#include <gtest/gtest.h>

namespace {

class TPrintModuleFolder : public ::testing::Environment
{
public:
    void SetUp() override { TPrintModule::TestFolder = QStringLiteral(TILLORA_PRINT_MODULE_BUILD_DIR); }
};

[[maybe_unused]] ::testing::Environment* const kPrintModuleFolder =
    ::testing::AddGlobalTestEnvironment(new TPrintModuleFolder);

} // namespace
