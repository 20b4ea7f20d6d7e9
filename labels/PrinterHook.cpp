/*
 * Keeps one process-wide hook target in a function-local static, which Set, Clear, IsSet and
 * Device all read or replace.
 */
#include "PrinterHook.h"

namespace {

PrinterHook::Target& Hook()
{
    static PrinterHook::Target hook;
    return hook;
}

}  // namespace

namespace PrinterHook {

void Set(Target target) { Hook() = std::move(target); }
void Clear() { Hook() = nullptr; }
bool IsSet() { return static_cast<bool>(Hook()); }

QPaintDevice* Device(LabelPage& page)
{
    return Hook() ? Hook()(page) : nullptr;
}

}  // namespace PrinterHook
