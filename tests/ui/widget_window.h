/*
 * Wraps a test's widgets in a fixed window at the origin, unmovable and unsaved, so their screen
 * positions are the same on every run.
 */
#pragma once
// A fixed test window around the widgets under test.
#include <imgui.h>

#include <functional>

inline std::function<void()> InTestWindow(std::function<void()> body, ImVec2 size = ImVec2(1000, 700))
{
    return [body = std::move(body), size] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size);
        ImGui::Begin("Widgets###widgets", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
    };
}

inline ImVec2 Centre(const ImVec2& min, const ImVec2& max)
{
    // Example: (0,0) to (100,40) gives (50,20).
    return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
}
