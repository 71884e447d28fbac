#include <filesystem>

#include <gtest/gtest.h>

#include "app/window_state.h"
#include "core/log.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;

class WindowStateFile : public TempHome {
protected:
    void TearDown() override
    {
        while (LogQueue().TryPop()) {
        }
        TempHome::TearDown();
    }
};

TEST(WindowStateJson, WrittenSortedPrettyWithoutTrailingNewline)
{
    EXPECT_EQ(WindowStateToJsonText({-20, 35, 1280, 800}),
              "{\n  \"height\": 800,\n  \"width\": 1280,\n  \"x\": -20,\n  \"y\": 35\n}");
}

TEST(WindowStateJson, ParsesNumbersAndBooleansAndRefusesTheRest)
{
    struct Case {
        const char* text;
        bool ok;
        WindowState state;
    };
    const Case cases[] = {
        {R"({"x": 1, "y": 2, "width": 800, "height": 600})", true, {1, 2, 800, 600}},
        {R"({"x": -5.9, "y": 2.9, "width": 800.7, "height": 600, "extra": "kept out"})", true, {-5, 2, 800, 600}},
        {R"({"x": true, "y": false, "width": 800, "height": 600})", true, {1, 0, 800, 600}},
        {R"({"x": 1e12, "y": -1e12, "width": 800, "height": 600})", true, {2147483647, -2147483648, 800, 600}},
        {R"({"x": 1, "y": 2, "width": 800})", false, {}},
        {R"({"x": "1", "y": 2, "width": 800, "height": 600})", false, {}},
        {R"({"x": null, "y": 2, "width": 800, "height": 600})", false, {}},
        {R"([1, 2, 800, 600])", false, {}},
        {R"({"x": 1, )", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        std::optional<WindowState> state = ParseWindowState(c.text);
        ASSERT_EQ(state.has_value(), c.ok) << c.text;
        if (state) {
            EXPECT_EQ(state->x, c.state.x) << c.text;
            EXPECT_EQ(state->y, c.state.y) << c.text;
            EXPECT_EQ(state->width, c.state.width) << c.text;
            EXPECT_EQ(state->height, c.state.height) << c.text;
        }
    }
}

TEST(WindowStateJson, PlausibleSizes)
{
    EXPECT_TRUE(IsPlausibleWindowState({-3000, -3000, 400, 300}));
    EXPECT_TRUE(IsPlausibleWindowState({0, 0, 10000, 10000}));
    EXPECT_FALSE(IsPlausibleWindowState({0, 0, 399, 800}));
    EXPECT_FALSE(IsPlausibleWindowState({0, 0, 1280, 10001}));
    EXPECT_FALSE(IsPlausibleWindowState({0, 0, 10001, 800}));
    EXPECT_FALSE(IsPlausibleWindowState({0, 0, 1280, 299}));
}

TEST_F(WindowStateFile, SavedThenLoaded)
{
    EXPECT_FALSE(LoadWindowStateFile().has_value());
    ASSERT_TRUE(SaveWindowStateFile({-10, 20, 1024, 700}));
    std::optional<WindowState> back = LoadWindowStateFile();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->x, -10);
    EXPECT_EQ(back->y, 20);
    EXPECT_EQ(back->width, 1024);
    EXPECT_EQ(back->height, 700);
    EXPECT_FALSE(fs::exists(DataDir() / "window.json.bak"));
}

TEST_F(WindowStateFile, ImplausibleSizeIsIgnoredWhole)
{
    WriteFile(DataDir() / "window.json", R"({"x": 5, "y": 5, "width": 399, "height": 600})");
    EXPECT_FALSE(LoadWindowStateFile().has_value());
    ASSERT_TRUE(SaveWindowStateFile({1, 2, 800, 600}));
    EXPECT_FALSE(fs::exists(DataDir() / "window.json.bak")) << "a readable file needs no copy";
}

TEST_F(WindowStateFile, UnreadableFileIsKeptBeforeTheFirstOverwrite)
{
    WriteFile(DataDir() / "window.json", "{ not json");
    EXPECT_FALSE(LoadWindowStateFile().has_value());
    ASSERT_TRUE(SaveWindowStateFile({1, 2, 800, 600}));
    EXPECT_EQ(ReadFile(DataDir() / "window.json.bak"), "{ not json");
    EXPECT_EQ(ReadFile(DataDir() / "window.json"), WindowStateToJsonText({1, 2, 800, 600}));
}

TEST_F(WindowStateFile, UnknownDataDirectoryDisablesTheFile)
{
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_TRUE(WindowStateFilePath().empty());
    EXPECT_FALSE(SaveWindowStateFile({1, 2, 800, 600}));
    EXPECT_FALSE(LoadWindowStateFile().has_value());
}

} // namespace
