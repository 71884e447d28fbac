/*
 * Draws the log's toast notifications as cards stacked down from the top right of the work area.
 * DrawToasts reads the steady clock in nanoseconds and hands it to DrawToastsAt, which first ages
 * and expires the shared ToastList and then lays out the newest toasts. Each card's height comes
 * from its wrapped message, clamped to the height left. The card's hover state goes back to the
 * toast, and a frame request schedules the next redraw of its fade.
 */
#include "ui/toasts.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "core/app_info.h"
#include "core/log.h"
#include "ui/icons.h"
#include "ui/frame_requests.h"
#include "ui/imgui_compat.h"
#include "ui/text_wrap.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

// Only WARNING and ERROR get their own icon; every other level, DEBUG included, shows the info
// icon.
const char* LevelIcon(int32_t level)
{
    if (level == WARNING)
        return IconWarning;
    if (level == ERROR)
        return IconError;
    return IconInfo;
}

// Multiplies the colour's own alpha rather than replacing it, so a translucent palette colour
// stays proportionally translucent as the toast fades.
ImU32 WithAlpha(ImVec4 c, float factor)
{
    c.w *= factor;
    return ImGui::ColorConvertFloat4ToU32(c);
}

} // namespace

void DrawToasts()
{
    DrawToastsAt(std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count());
}

void DrawToastsAt(int64_t now)
{
    AgeToasts(ToastList, now);
    ExpireToasts(ToastList);
    if (ToastList.empty())
        return;

    ImVec2 workMin;
    ImVec2 workMax;
    CurrentWorkRect(workMin, workMax);
    const float f = ImGui::GetFontSize();
    // At a 16 px font u is 1; at 24 px it is 1.5, so the 380 width becomes 570.
    const float u = f / 16.0f; // one design pixel
    const float workWidth = workMax.x - workMin.x;
    const float workHeight = workMax.y - workMin.y;
    // With a 300 px work area and u = 1 this gives min(380, 268) = 268; a work area no wider than
    // 32u makes w zero or less and nothing is drawn.
    const float w = std::min(380.0f * u, workWidth - 32.0f * u);
    if (w <= 0.0f)
        return;

    ImFont* font = ImGui::GetFont();
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const ImVec4 textColor = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    const float right = workMax.x - 18.0f * u;
    // The message column sits 16u inside each side of the card; the floor of 1 keeps the wrap
    // width positive.
    const float wrap = std::max(w - 32.0f * u, 1.0f);
    float yOffset = 18.0f * u;
    size_t drawn = 0;
    // The newest toast is at the list's end, so reverse order puts it on top; toasts past
    // kMaxToasts are still aged but not drawn.
    for (auto it = ToastList.rbegin(); it != ToastList.rend() && drawn < kMaxToasts; ++it, ++drawn) {
        ToastEntry& toast = *it;
        // The height left below yOffset, capped at 220u; once the stack reaches the bottom, the
        // older toasts are skipped for this frame.
        const float heightLimit = std::min(workHeight - yOffset, 220.0f * u);
        if (heightLimit <= 0.0f)
            break;
        const char* message = toast.message.c_str();
        const std::string wrapped = WrapTextForFont(font, f, toast.message, wrap);
        const char* wrappedEnd = wrapped.c_str() + wrapped.size();
        const float messageHeight = font->CalcTextSizeA(f, FLT_MAX, 0.0f, wrapped.c_str(), wrappedEnd).y;
        // Top pad, bottom pad, header line, gap, then the message: at u = 1 and f = 16, a two-line
        // message of 32 px gives 13 + 13 + 16 + 8 + 32 = 82.
        const float h = std::min(13.0f * u + 13.0f * u + f + 8.0f * u + messageHeight, heightLimit);
        const ImVec2 min(right - w, workMin.y + yOffset);
        const ImVec2 max(right, workMin.y + yOffset + h);
        const bool hovered = ImGui::IsMouseHoveringRect(min, max, false);

        const float a = ToastFadeAlpha(toast.visibleAge, hovered);
        const ImVec4 accent = GetLogLevelColor(toast.level);
        draw->AddRectFilled(min, max, WithAlpha(PaletteColor(ThemeColor_ToastBackground), a * 0.97f), 12.0f * u);
        draw->AddRect(min, max, WithAlpha(PaletteColor(ThemeColor_ToastBorder), a * 0.8f), 12.0f * u, 0, 1.0f);
        draw->AddRectFilled(ImVec2(min.x + 1.0f * u, min.y + 12.0f * u), ImVec2(min.x + 4.0f * u, max.y - 12.0f * u),
                            WithAlpha(accent, a), 1.5f * u);

        const ImU32 accentU32 = WithAlpha(accent, a);
        const ImU32 textU32 = WithAlpha(textColor, a);
        ImVec2 header(min.x + 16.0f * u, min.y + 13.0f * u);
        const char* icon = LevelIcon(toast.level);
        draw->AddText(font, f, header, accentU32, icon);
        float x = header.x + font->CalcTextSizeA(f, FLT_MAX, 0.0f, icon).x + 8.0f * u;
        draw->AddText(font, f, ImVec2(x, header.y), textU32, kAppProductName);
        x += font->CalcTextSizeA(f, FLT_MAX, 0.0f, kAppProductName).x + 8.0f * u;
        draw->AddText(font, f, ImVec2(x, header.y), accentU32, LogLevelName(toast.level));

        // Clipping to the inner padding keeps a message taller than the clamped card from spilling
        // past it.
        const ImVec4 clip(min.x + 16.0f * u, min.y + 13.0f * u, max.x - 16.0f * u, max.y - 13.0f * u);
        draw->AddText(font, f, ImVec2(header.x, header.y + f + 8.0f * u), textU32, wrapped.c_str(), wrappedEnd, 0.0f, &clip);

        ProbeReportRect("##toast", message, min, max);
        // A hovered toast asks for no frame here; otherwise the fade start in nanoseconds is
        // turned into steady-clock milliseconds for RequestFrameAt.
        SetToastHovered(toast, hovered);
        // Ageing stops under the mouse; an opaque toast next changes when
        // its fade begins, a fading one every frame.
        if (!hovered && toast.visibleAge < kToastOpaqueNs)
            RequestFrameAt(static_cast<uint64_t>((now + kToastOpaqueNs - toast.visibleAge) / 1'000'000));
        else if (!hovered)
            RequestNextFrame();
        // A 10u gap separates the cards.
        yOffset += h + 10.0f * u;
    }
}
