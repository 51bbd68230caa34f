// The shell's test program lives outside the program's folder: it names the build tree's folders of
// the PDF engine and the print module for every test that opens a PDF or prints.
#include "shell/uFormPdfViewer.h"
#include "ui/PrintModule.h"

#include <gtest/gtest.h>

namespace {

class TPdfModuleFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TFrmPdfViewer::PdfModuleTestFolder = QStringLiteral(TILLORA_PDF_MODULE_BUILD_DIR);
        TPrintModule::TestFolder = QStringLiteral(TILLORA_PRINT_MODULE_BUILD_DIR);
    }
};

[[maybe_unused]] ::testing::Environment* const kPdfModuleFolder =
    ::testing::AddGlobalTestEnvironment(new TPdfModuleFolder);

} // namespace
