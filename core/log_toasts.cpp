// Toast ageing, expiry and fade: the time rules behind DrawToasts, kept apart
// from the drawing so they can be checked without a GUI.
#include <algorithm>

#include "core/log.h"

void AgeToasts(std::vector<ToastEntry>& toasts, int64_t nowSteadyNs)
{
    for (ToastEntry& toast : toasts) {
        if (!toast.paused)
            toast.visibleAge += nowSteadyNs - toast.lastUpdate;
        toast.lastUpdate = nowSteadyNs;
    }
}

void ExpireToasts(std::vector<ToastEntry>& toasts)
{
    std::erase_if(toasts, [](const ToastEntry& toast) { return toast.visibleAge >= kToastLifetimeNs; });
}

float ToastFadeAlpha(int64_t visibleAge, bool hovered)
{
    if (hovered || visibleAge <= kToastOpaqueNs)
        return 1.0f;
    double t = static_cast<double>(visibleAge - kToastOpaqueNs) / static_cast<double>(kToastFadeNs);
    t = std::clamp(t, 0.0, 1.0);
    return static_cast<float>(1.0 - t * t * (3.0 - 2.0 * t));
}

void SetToastHovered(ToastEntry& toast, bool hovered)
{
    toast.paused = hovered;
    if (hovered && toast.visibleAge > kToastOpaqueNs)
        toast.visibleAge = kToastOpaqueNs;
}
