// Toasts drawn: newest first, at most 64, hover pauses and restores a
// fading toast, nothing in a too narrow work area.
#include <imgui.h>

#include <string>

#include <gtest/gtest.h>

#include "core/log.h"
#include "ui/frame_requests.h"
#include "ui/toasts.h"
#include "ui_harness/ui_harness.h"

namespace {

// Toasts age by the clock of the frames that draw them; these frames all
// run at one fixed time, so a slow machine never ages them.
constexpr int64_t kNow = 1'000'000'000'000;

void DrawToastsNow()
{
    DrawToastsAt(kNow);
}

class Toasts : public ::testing::Test {
protected:
    void SetUp() override { ToastList.clear(); }
    void TearDown() override { ToastList.clear(); }
    static void Add(int32_t level, const std::string& message, int64_t visibleAge = 0)
    {
        ToastList.push_back({level, message, kNow, visibleAge, false});
    }
    static int DrawnToasts()
    {
        int count = 0;
        for (const ProbeItem& item : Probe().items)
            count += item.id == "##toast";
        return count;
    }
};

TEST_F(Toasts, NewestFirstInTheTopRightCorner)
{
    UiHarness ui;
    ui.draw = DrawToastsNow;
    Add(INFO, "first");
    Add(ERROR, "second");
    ui.Step();
    ASSERT_EQ(DrawnToasts(), 2);
    const ProbeItem& newest = Probe().items[0];
    EXPECT_EQ(newest.label, "second");
    EXPECT_FLOAT_EQ(newest.max.x, 1280 - 18);
    EXPECT_FLOAT_EQ(newest.max.x - newest.min.x, 380);
    EXPECT_FLOAT_EQ(newest.min.y, 18);
    const float f = ImGui::GetFontSize();
    EXPECT_FLOAT_EQ(newest.max.y - newest.min.y, 13 + 13 + f + 8 + ImGui::GetTextLineHeight());
    EXPECT_FLOAT_EQ(Probe().items[1].min.y, newest.max.y + 10);
}

TEST_F(Toasts, AtMostTheNewest64AndTheTallestFit)
{
    for (int i = 0; i < 100; ++i)
        Add(WARNING, "toast " + std::to_string(i));
    {
        UiHarness ui({ImVec2(1280, 8000)});
        ui.draw = DrawToastsNow;
        ui.Step();
        ASSERT_EQ(DrawnToasts(), 64);
        EXPECT_EQ(Probe().items[0].label, "toast 99");
    }

    // A short work area draws what fits; the rest still age.
    UiHarness small({ImVec2(1280, 200)});
    small.draw = DrawToastsNow;
    small.Step();
    EXPECT_GE(DrawnToasts(), 1);
    EXPECT_LT(DrawnToasts(), 4);
    for (const ProbeItem& item : Probe().items)
        EXPECT_LE(item.max.y, 200.0f);
}

TEST_F(Toasts, HoverPausesAndRestoresAFadingToast)
{
    UiHarness ui;
    ui.draw = DrawToastsNow;
    Add(INFO, "fading", 5'500'000'000);
    ui.Step();
    ASSERT_EQ(DrawnToasts(), 1);
    EXPECT_LT(ToastFadeAlpha(ToastList[0].visibleAge, false), 1.0f) << "it is fading";
    ASSERT_TRUE(ui.HoverItem("##toast"));
    EXPECT_TRUE(ToastList[0].paused);
    EXPECT_EQ(ToastList[0].visibleAge, kToastOpaqueNs) << "back to full opacity and held there";
    ui.Step(3);
    EXPECT_EQ(ToastList[0].visibleAge, kToastOpaqueNs);
    ui.MoveMouse(ImVec2(10, 700));
    EXPECT_FALSE(ToastList[0].paused);
    EXPECT_EQ(ToastList[0].visibleAge, kToastOpaqueNs);
    // Time runs again once the mouse has left: 0.7 s later it is gone.
    ui.draw = [] { DrawToastsAt(kNow + kToastFadeNs); };
    ui.Step();
    EXPECT_TRUE(ToastList.empty());
}

// The window draws only when asked: an opaque toast asks for the frame where
// its fade begins, a fading one for every frame, a hovered one for none.
TEST_F(Toasts, AskForTheFramesTheirFadeNeeds)
{
    UiHarness ui;
    ui.draw = DrawToastsNow;
    Add(INFO, "fresh", 1'000'000'000);
    TakeRequestedFrameMs();
    ui.Step();
    EXPECT_EQ(TakeRequestedFrameMs(), static_cast<uint64_t>((kNow + kToastOpaqueNs - 1'000'000'000) / 1'000'000));

    ToastList[0].visibleAge = kToastOpaqueNs + 1;
    ui.Step();
    EXPECT_EQ(TakeRequestedFrameMs(), 0u);

    ASSERT_TRUE(ui.HoverItem("##toast"));
    TakeRequestedFrameMs();
    ui.Step();
    EXPECT_EQ(TakeRequestedFrameMs(), kNoFrameWanted) << "paused under the mouse";
}

TEST_F(Toasts, ExpiredAndNarrowAreas)
{
    UiHarness narrow({ImVec2(30, 400)});
    narrow.draw = DrawToastsNow;
    Add(INFO, "kept");
    Add(INFO, "expired", kToastLifetimeNs);
    narrow.Step();
    EXPECT_EQ(DrawnToasts(), 0) << "no room for a toast";
    ASSERT_EQ(ToastList.size(), 1u) << "but toasts still expire";
    EXPECT_EQ(ToastList[0].message, "kept");
}

} // namespace
