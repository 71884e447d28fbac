/*
 * Tests how the window's geometry is kept between runs: its sorted JSON text, lenient parsing of
 * numbers and booleans, size limits, and saving and loading a file under a temporary home, where
 * an unparsable file is copied to window.json.bak before the first overwrite. The rest checks the
 * placement rules: a saved or first-start geometry, whose x and y place the frame and whose width
 * and height are the inner size, is moved or shrunk so that the frame plus the window manager's
 * borders fits one display work area.
 */
#include <filesystem>
#include <tuple>

#include <gtest/gtest.h>

#include "app/window_state.h"
#include "core/log.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;

class WindowStateFile : public TempHome {
protected:
    // Empties the log queue, so messages from failed loads or saves do not reach the next test,
    // before the base class tears down the home.
    void TearDown() override
    {
        while (LogQueue().TryPop()) {
        }
        TempHome::TearDown();
    }
};

TEST(WindowStateJson, WrittenSortedPrettyWithoutTrailingNewline)
{
    // Keys come out in alphabetical order, indented by two spaces, with no newline at the end.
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
    // Fractions are cut toward zero (-5.9 → -5, 800.7 → 800), true and false become 1 and 0,
    // values past int32 are clamped to its limits, and extra keys are ignored; a missing key, a
    // string, null, an array, cut-off text or empty text gives nothing.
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
    // Width must lie in 400..10000 and height in 300..10000, both ends included; the position is
    // not limited.
    EXPECT_TRUE(IsPlausibleWindowState({-3000, -3000, 400, 300}));
    EXPECT_TRUE(IsPlausibleWindowState({0, 0, 10000, 10000}));
    EXPECT_FALSE(IsPlausibleWindowState({0, 0, 399, 800}));
    EXPECT_FALSE(IsPlausibleWindowState({0, 0, 1280, 10001}));
    EXPECT_FALSE(IsPlausibleWindowState({0, 0, 10001, 800}));
    EXPECT_FALSE(IsPlausibleWindowState({0, 0, 1280, 299}));
}

TEST_F(WindowStateFile, SavedThenLoaded)
{
    // With no file yet there is nothing to load, and since no earlier file existed, saving makes
    // no backup.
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
    // The file parses but its width of 399 is below the limit, so the whole state is dropped
    // rather than clamped.
    WriteFile(DataDir() / "window.json", R"({"x": 5, "y": 5, "width": 399, "height": 600})");
    EXPECT_FALSE(LoadWindowStateFile().has_value());
    ASSERT_TRUE(SaveWindowStateFile({1, 2, 800, 600}));
    EXPECT_FALSE(fs::exists(DataDir() / "window.json.bak")) << "a readable file needs no copy";
}

TEST_F(WindowStateFile, UnreadableFileIsKeptBeforeTheFirstOverwrite)
{
    // Unparsable text is copied byte for byte to the .bak file before the new state replaces it.
    WriteFile(DataDir() / "window.json", "{ not json");
    EXPECT_FALSE(LoadWindowStateFile().has_value());
    ASSERT_TRUE(SaveWindowStateFile({1, 2, 800, 600}));
    EXPECT_EQ(ReadFile(DataDir() / "window.json.bak"), "{ not json");
    EXPECT_EQ(ReadFile(DataDir() / "window.json"), WindowStateToJsonText({1, 2, 800, 600}));
}

TEST_F(WindowStateFile, UnknownDataDirectoryDisablesTheFile)
{
    // With neither variable set there is no data directory, so the path is empty and both save and
    // load fail.
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_TRUE(WindowStateFilePath().empty());
    EXPECT_FALSE(SaveWindowStateFile({1, 2, 800, 600}));
    EXPECT_FALSE(LoadWindowStateFile().has_value());
}

// Ten starts under a window manager that decorates the window: each start
// asks for the saved position, the frame lands there and the inner area sits
// below the title bar; each quit saves. The window stays where it was.
TEST_F(WindowStateFile, TenStartsUnderADecoratingWindowManagerDoNotMoveTheWindow)
{
    // A 24 px title bar with 5 px borders: from a saved 100,80 the inner area lands at 105,104,
    // and WindowStateFromInner must give back 100,80 for the file to stay byte-identical after ten
    // starts.
    const WindowBorders frame{24, 5, 5, 5};
    ASSERT_TRUE(SaveWindowStateFile({100, 80, 1280, 800}));
    for (int start = 1; start <= 10; ++start) {
        SCOPED_TRACE(start);
        std::optional<WindowState> saved = LoadWindowStateFile();
        ASSERT_TRUE(saved.has_value());
        const int32_t innerX = saved->x + frame.left;
        const int32_t innerY = saved->y + frame.top;
        ASSERT_TRUE(SaveWindowStateFile(WindowStateFromInner(innerX, innerY, saved->width, saved->height, frame)));
    }
    EXPECT_EQ(ReadFile(DataDir() / "window.json"),
              "{\n  \"height\": 800,\n  \"width\": 1280,\n  \"x\": 100,\n  \"y\": 80\n}");
}

// Work areas as icewm leaves them (its taskbar at the bottom) and its frame:
// a title bar of 24 px and borders of 5.
TEST(WindowOnScreen, EveryStartFitsTheFrameIntoAWorkArea)
{
    const WindowBorders icewm{24, 5, 5, 5};
    const WindowBorders none{};
    const std::vector<DisplayRect> at1024{{0, 0, 1024, 674}};
    const std::vector<DisplayRect> at1600{{0, 0, 1600, 974}};
    const std::vector<DisplayRect> topPanel{{0, 30, 1366, 738}};
    const std::vector<DisplayRect> two{{0, 0, 1920, 1050}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* what;
        const std::vector<DisplayRect>* areas;
        WindowBorders decorations;
        WindowState saved;
        WindowState shown;
    };
    // Height counts the title bar and bottom border (29 px) and width both side borders (10 px),
    // so a 1014x645 window exactly fills 1024x674. At x -1270 only 20 px show, so x goes to 0 and
    // y to 1050 - 829 = 221. A window not on any area is centred on the first: (1920 - 1290) / 2 =
    // 315 and (1050 - 829) / 2 = 110. A window mostly on the second display moves fully onto it,
    // at 1920.
    const Case cases[] = {
        {"fits on the primary", &two, icewm, {100, 80, 1280, 800}, {100, 80, 1280, 800}},
        {"fits on the second display", &two, icewm, {2000, 100, 1000, 700}, {2000, 100, 1000, 700}},
        {"fills a work area exactly", &at1024, icewm, {0, 0, 1014, 645}, {0, 0, 1014, 645}},
        {"fills a screen without a window manager", &at1024, none, {0, 0, 1024, 674}, {0, 0, 1024, 674}},
        {"20 px showing at the left", &two, icewm, {-1270, 500, 1280, 800}, {0, 221, 1280, 800}},
        {"just off the left edge", &two, icewm, {-1290, 500, 1280, 800}, {315, 110, 1280, 800}},
        {"where a third display was", &two, icewm, {3300, 0, 1280, 800}, {315, 110, 1280, 800}},
        {"far below", &two, icewm, {0, 5000, 1280, 800}, {315, 110, 1280, 800}},
        {"at the ends of the range", &two, icewm, {2147483000, -2147483000, 1280, 800}, {315, 110, 1280, 800}},
        {"larger than any display, on none", &two, icewm, {-5000, 0, 2400, 1200}, {0, 0, 1910, 1021}},
        {"across two displays, mostly the second", &two, icewm, {1500, 100, 1000, 700}, {1920, 100, 1000, 700}},
        {"9000x9000 on a 1600x1000 screen", &at1600, icewm, {0, 0, 9000, 9000}, {0, 0, 1590, 945}},
        {"maximized at 1024x700 and quit", &at1024, icewm, {-128, -50, 1024, 655}, {0, 0, 1014, 645}},
        {"title bar under a top panel", &topPanel, icewm, {50, 0, 1200, 600}, {50, 30, 1200, 600}},
        {"right and bottom edges crossed", &at1600, none, {900, 700, 800, 400}, {800, 574, 800, 400}},
    };
    for (const Case& c : cases) {
        const WindowState shown = FitWindowToWorkAreas(c.saved, *c.areas, c.decorations);
        EXPECT_EQ(std::tie(shown.x, shown.y, shown.width, shown.height),
                  std::tie(c.shown.x, c.shown.y, c.shown.width, c.shown.height))
            << c.what;
    }
    const WindowState offside{-9000, -9000, 800, 600};
    // With no work area known, the saved position is kept as it is.
    const WindowState kept = FitWindowToWorkAreas(offside, {}, icewm);
    EXPECT_EQ(std::tie(kept.x, kept.y), std::tie(offside.x, offside.y)) << "no display known";
}

// The default 1280x800 of a first start, centred where there is room.
TEST(WindowOnScreen, AFirstStartIsCentredAndFitted)
{
    const WindowBorders icewm{24, 5, 5, 5};
    struct Case {
        DisplayRect area;
        WindowState shown;
    };
    const Case cases[] = {
        {{0, 0, 1024, 674}, {0, 0, 1014, 645}},       // 1024x700
        {{0, 0, 1366, 742}, {38, 0, 1280, 713}},      // 1366x768
        {{0, 0, 1600, 974}, {155, 72, 1280, 800}},    // 1600x1000
        {{100, 30, 1920, 1050}, {415, 140, 1280, 800}}, // a panel at the top, a display at the left
    };
    for (const Case& c : cases) {
        // Centres on the first area, not on the display to its left: for 1600x974, x = (1600 -
        // 1290) / 2 = 155 and y = (974 - 829) / 2 = 72; at 1366x742 the height shrinks to 742 - 29
        // = 713 and x becomes 38.
        const WindowState shown = FirstStartWindowState(1280, 800, {c.area, {-1280, 0, 1280, 1024}}, icewm);
        EXPECT_EQ(std::tie(shown.x, shown.y, shown.width, shown.height),
                  std::tie(c.shown.x, c.shown.y, c.shown.width, c.shown.height))
            << c.area.width << "x" << c.area.height;
    }
}

} // namespace
