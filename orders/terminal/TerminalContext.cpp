/*
 * One provider lives in a function-local static; CurrentTerminalContext calls it each time, or
 * returns an empty context when none is installed.
 */
#include "orders/terminal/TerminalContext.h"

namespace {

TTerminalContextProvider& Provider()
{
    static TTerminalContextProvider provider;
    return provider;
}

} // namespace

void SetTerminalContextProvider(TTerminalContextProvider provider)
{
    Provider() = std::move(provider);
}

TTerminalContext CurrentTerminalContext()
{
    return Provider() ? Provider()() : TTerminalContext();
}
