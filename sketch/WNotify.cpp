/*
 * Holds one replaceable set of callbacks and passes each notification on to the matching one, if
 * it is set.
 */
#include "sketch/WNotify.h"

#include <utility>

namespace WNotify {

namespace {
Hooks& Installed()
{
    static Hooks hooks;
    return hooks;
}

void Call(const std::function<void()>& hook)
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (hook)
        hook();
}
} // namespace

Hooks Install(Hooks hooks)
{
    return std::exchange(Installed(), std::move(hooks));
}

void Reset() { Installed() = Hooks{}; }

void UpdateMenus() { Call(Installed().UpdateMenus); }
void UpdateTitle() { Call(Installed().UpdateTitle); }
void RefreshPointWindow() { Call(Installed().RefreshPointWindow); }
void RefreshModeDisplay() { Call(Installed().RefreshModeDisplay); }
void FitSketch() { Call(Installed().FitSketch); }

} // namespace WNotify
