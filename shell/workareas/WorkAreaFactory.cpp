// The program's factory: every entry builds the real piece.
#include "shell/workareas/WorkAreaFactory.h"

namespace {

TWorkAreaFactory RealFactory()
{
    TWorkAreaFactory f;
    InstallRealWorkAreas(f);
    return f;
}

} // namespace

TWorkAreaFactory& TWorkAreaFactory::Current()
{
    static TWorkAreaFactory factory = RealFactory();
    return factory;
}

void TWorkAreaFactory::ResetToDefaults()
{
    Current() = RealFactory();
}
