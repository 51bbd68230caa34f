// The shell's test program lives outside the program's folder: it names the build tree's folder of
// the PDF engine for every test that opens a PDF.
#include "shell/uFormPdfViewer.h"

#include <gtest/gtest.h>

namespace {

class TPdfModuleFolder : public ::testing::Environment
{
public:
    void SetUp() override { TFrmPdfViewer::PdfModuleTestFolder = QStringLiteral(TILLORA_PDF_MODULE_BUILD_DIR); }
};

[[maybe_unused]] ::testing::Environment* const kPdfModuleFolder =
    ::testing::AddGlobalTestEnvironment(new TPdfModuleFolder);

} // namespace
