// Routes presets: the save-routes dialog, the Open and Open Recent lists and
// the routing window's routes preset popup, over real files in a temporary
// data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/editor_state.h"
#include "model/preset_library.h"
#include "model/routes_document.h"
#include "model/routes_file.h"
#include "model/undo.h"
#include "support/english_texts.h"
#include "support/temp_home.h"
#include "ui/editors/preset_save_form.h"
#include "ui/editors/routes_presets.h"
#include "ui/main_menu.h"
#include "ui/main_window.h"
#include "ui/labels.h"
#include "ui/main_window_state.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace fs = std::filesystem;

namespace {

// Builds an entry with only a name and a stored group set, which are the two fields the list
// filter and group titles read; everything else keeps its default value.
PresetEntry Entry(std::string name, std::string group)
{
    PresetEntry entry;
    entry.name = std::move(name);
    entry.metadata.group = std::move(group);
    return entry;
}

// Each shown row as "title|name" (title empty when none precedes it).
std::vector<std::string> Layout(const std::vector<PresetEntry>& entries, std::string_view filter)
{
    std::vector<std::string> shown;
    // Each row holds an index back into entries, so the name is looked up there; an empty title
    // means the row stays under the group of the row above it.
    for (const PresetListRow& row : LayoutPresetListRows(entries, filter))
        shown.push_back(row.title + "|" + entries[row.index].name);
    return shown;
}

// Runs each test over a temporary data folder. Reset runs both before and after each test, so no
// test sees state that another left in the process-wide editor state, routes document, undo
// history, window state, preset forms or preset library.
class RoutesPresetsTest : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        Reset();
    }
    void TearDown() override
    {
        Reset();
        TempHome::TearDown();
    }
    static void Reset()
    {
        GetEditorState() = EditorState{};
        RoutesDocument& document = GetRoutesDocument();
        document.routes.clear();
        document.metadata = PresetMetadata{};
        // The emptied document's own hash becomes the saved hash, so each test starts clean and
        // IsRoutesDocumentDirty turns true only after the test changes the routes.
        document.savedHash = MarkRoutesSaved(document);
        GetRoutesUndoHistory() = RoutesUndoHistory{};
        MainWindow() = MainWindowState{};
        PresetForms() = PresetFormsState{};
        GetPresetLibrary() = PresetLibrary{};
    }

    // Each routes preset lives here as "<name>.routes.json", and the tests both write and delete
    // files here directly.
    fs::path Presets() const { return DataDir() / "presets"; }

    // A routes file with one route of the given name.
    void WriteRoutesPreset(const std::string& name, const std::string& group, const std::string& routeName)
    {
        // Every preset written this way carries icon "moon" and a colour, so the open test can
        // check that metadata other than the group is loaded too.
        WriteFile(Presets() / (name + ".routes.json"),
                  R"({"metadata":{"group":")" + group + R"(","icon":"moon","color":[0,1,0]},"routes":[{"name":")" +
                      routeName + R"("}]})");
    }

    static std::vector<std::string> ShownRows()
    {
        std::vector<std::string> rows;
        // Keeps only the preset rows, in draw order: the filter field, the group titles and the
        // empty-list notice share the "##route_preset_" prefix and are skipped.
        for (const ProbeItem& item : Probe().items)
            if (item.id.rfind("##route_preset_", 0) == 0 && item.id != "##route_preset_filter" &&
                item.id != "##route_preset_group" && item.id != "##route_preset_empty")
                rows.push_back(item.label);
        return rows;
    }
    // Clicks the shown row of that name.
    static bool ClickRow(UiHarness& ui, const std::string& name)
    {
        // Clicks the first prefixed item with that label. It returns false when no such row is
        // drawn, and the callers' ASSERT_TRUE turns that into a failure.
        for (const ProbeItem& item : Probe().items)
            if (item.label == name && item.id.rfind("##route_preset_", 0) == 0)
                return ui.ClickItem(item.id);
        return false;
    }

    static void DrawDialogs()
    {
        // All three dialogs are drawn in every frame, so whichever one a menu item opens appears
        // without the test choosing which one to draw.
        DrawSaveRoutesDialogStep();
        DrawLoadRoutesDialog();
        DrawPreviousRoutesDialog();
    }
};

} // namespace

TEST(RoutesPresetLists, FilterMatchesNamesAndStoredGroupsAndTitlesFollowTheShownGroup)
{
    EnglishTexts english; // the default group's title is translated
    // "first" has an empty group and "plain" has "Default", so both sit under one Default title;
    // LIVE and Band differ only by name, which lets the filter show that it matches groups as well
    // as names.
    const std::vector<PresetEntry> entries{Entry("first", ""), Entry("plain", "Default"), Entry("Live Set", "Band"),
                                           Entry("Bass", "LIVE"), Entry("Pad", "LIVE"), Entry("Other", "Studio")};
    // Rows keep their input order, and a title is given only when the group differs from the row
    // above; "plain" continues Default without one.
    EXPECT_EQ(Layout(entries, ""), (std::vector<std::string>{"Default|first", "|plain", "Band|Live Set", "LIVE|Bass",
                                                             "|Pad", "Studio|Other"}));
    // "live" finds "Live Set" by name and Bass and Pad by their group "LIVE", so the match ignores
    // case. Band's title still shows because one of its rows is shown.
    EXPECT_EQ(Layout(entries, "live"), (std::vector<std::string>{"Band|Live Set", "LIVE|Bass", "|Pad"}));
    // The empty group is listed under Default but not found by it.
    EXPECT_EQ(Layout(entries, "default"), (std::vector<std::string>{"Default|plain"}));
    // When nothing matches, no rows are laid out at all, not even titles.
    EXPECT_TRUE(Layout(entries, "zzz").empty());

    // Recent lists follow recency, so a title can come back.
    const std::vector<PresetEntry> recent{Entry("Pad", "Keys"), Entry("Bass", "Low"), Entry("Lead", "Keys")};
    // Keys comes back as a title for Lead because Bass, of group Low, lies between Lead and Pad.
    EXPECT_EQ(Layout(recent, ""), (std::vector<std::string>{"Keys|Pad", "Low|Bass", "Keys|Lead"}));
}

TEST_F(RoutesPresetsTest, SaveDialogProposesANameSavesAndMakesTheDocumentClean)
{
    UiHarness ui;
    ui.draw = DrawDialogs;
    // A default route added to the empty document makes its hash differ from the saved one, so the
    // document is dirty.
    GetRoutesDocument().routes.push_back(Route{});
    ASSERT_TRUE(IsRoutesDocumentDirty());
    ASSERT_TRUE(RunMainMenuItem(0, 5)); // File > Save Routes
    ui.Step(2);
    ASSERT_NE(FindProbeItem("##preset_name"), nullptr);
    // No locale is loaded in this test, so the proposed default name reads as its key.
    EXPECT_EQ(FindProbeItem("##preset_name")->label, "routing.default_preset_name");

    // The name field has the keyboard focus: select all and type over it.
    UiMods ctrl;
    ctrl.ctrl = true;
    ui.PressNamedKey(ImGuiKey_A, ctrl);
    ui.TypeText("Gig");
    // The colour is set on the document just before saving, and the file read below shows that
    // saving writes the document's metadata.
    GetRoutesDocument().metadata.color = {0, 0, 1};
    GetPresetLibrary().routesPresetsNeedRefresh = false;
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##preset_save_button/face"));
    ui.Step();
    EXPECT_EQ(FindProbeItem("##preset_name"), nullptr) << "the dialog closed";
    EXPECT_FALSE(MainWindow().saveRoutesDialogRequested);
    EXPECT_TRUE(fs::is_regular_file(Presets() / "Gig.routes.json"));
    EXPECT_FALSE(IsRoutesDocumentDirty()) << "the routing window's \"*\" goes";
    EXPECT_EQ(ReadPresetMetadata(Presets() / "Gig.routes.json").color, (std::array<float, 3>{0, 0, 1}));

    // The Open list shows it at its next frame.
    ASSERT_TRUE(RunMainMenuItem(0, 2));
    ui.Step(2);
    EXPECT_EQ(ShownRows(), (std::vector<std::string>{"Gig"}));

    // Closing the dialog with its close button saves nothing and keeps the name.
    MainWindow().loadRoutesDialogOpen = false;
    ui.Step(2);
    // The name buffer is shared state, so reopening Save proposes what it holds, not the default
    // name.
    CopyToNameBuffer(MainWindow().routesPresetNameBuffer, "Typed");
    ASSERT_TRUE(RunMainMenuItem(0, 5));
    ui.Step(2);
    EXPECT_EQ(FindProbeItem("##preset_name")->label, "Typed");
    MainWindow().saveRoutesDialogRequested = false; // what the close button does
    ui.Step(2);
    EXPECT_EQ(FindProbeItem("##preset_name"), nullptr);
    EXPECT_FALSE(fs::exists(Presets() / "Typed.routes.json"));
    // Closing the dialog leaves the buffer as it was, so the next Save proposes "Typed" again.
    EXPECT_STREQ(MainWindow().routesPresetNameBuffer, "Typed");
}

TEST_F(RoutesPresetsTest, OpenListLoadsPutsTheNameFirstInTheRecentListAndRescansAVanishedPreset)
{
    WriteRoutesPreset("Live", "Stage", "Keys to synth");
    WriteRoutesPreset("Rehearsal", "", "Drums");
    WriteRoutesPreset("Studio", "Stage", "Piano");
    // The recent list puts Studio before Live, yet the Open list below shows Live before Studio,
    // so the Open list does not follow recency.
    GetEditorState().recentRoutePresets = {"Studio", "Live"};
    UiHarness ui;
    ui.draw = DrawDialogs;
    ASSERT_TRUE(RunMainMenuItem(0, 2)); // File > Open
    ui.Step(2);
    // Rehearsal's empty group sorts first, under Default, and then Live and Studio follow under
    // Stage.
    EXPECT_EQ(ShownRows(), (std::vector<std::string>{"Rehearsal", "Live", "Studio"}));

    // A preset deleted after the list was built: the dialog stays open and
    // shows the rescanned list.
    fs::remove(Presets() / "Studio.routes.json");
    // The row is still drawn because the list was built before the file was removed.
    ASSERT_TRUE(ClickRow(ui, "Studio"));
    ui.Step();
    EXPECT_TRUE(MainWindow().loadRoutesDialogOpen);
    EXPECT_EQ(ShownRows(), (std::vector<std::string>{"Rehearsal", "Live"}));

    ASSERT_TRUE(ClickRow(ui, "Live"));
    ui.Step();
    EXPECT_FALSE(MainWindow().loadRoutesDialogOpen);
    EXPECT_TRUE(ShownRows().empty()) << "the dialog closed";
    ASSERT_EQ(GetRoutesDocument().routes.size(), 1u);
    EXPECT_EQ(GetRoutesDocument().routes[0].name, "Keys to synth");
    EXPECT_FALSE(IsRoutesDocumentDirty());
    EXPECT_STREQ(MainWindow().routesPresetNameBuffer, "Live");
    EXPECT_EQ(GetRoutesDocument().metadata.group, "Stage");
    EXPECT_EQ(GetRoutesDocument().metadata.icon, "moon");
    // Studio's name is pruned from the recent list because its file is gone, and Live goes in as
    // the preset just loaded.
    EXPECT_EQ(GetEditorState().recentRoutePresets, (std::vector<std::string>{"Live"})) << "Studio is gone";
    // The recent list is written to editor.json in the data folder as well as kept in memory.
    EXPECT_NE(ReadFile(DataDir() / "editor.json").find("\"Live\""), std::string::npos);

    // Nothing matching, then nothing at all.
    ASSERT_TRUE(RunMainMenuItem(0, 2));
    ui.Step(2);
    // The filter is typed straight into its buffer instead of through key presses.
    CopyToNameBuffer(MainWindow().loadRoutesFilter, "zzz");
    ui.Step();
    ASSERT_NE(FindProbeItem("##route_preset_empty"), nullptr);
    // With presets present but none matching, the notice reads "no matches".
    EXPECT_EQ(FindProbeItem("##route_preset_empty")->label, "common.no_matches");
    for (const char* name : {"Live", "Rehearsal"})
        fs::remove(Presets() / (std::string(name) + ".routes.json"));
    // With every file removed, the refresh flag makes the library rescan the now-empty folder, and
    // clearing the filter makes the notice read "no presets available" instead of "no matches".
    GetPresetLibrary().routesPresetsNeedRefresh = true;
    MainWindow().loadRoutesFilter[0] = '\0';
    ui.Step(2);
    EXPECT_EQ(FindProbeItem("##route_preset_empty")->label, "routing.no_presets_available");
    ASSERT_TRUE(ui.ClickItem("##cancel"));
    ui.Step();
    EXPECT_FALSE(MainWindow().loadRoutesDialogOpen);
}

// A preset that cannot be read leaves the routes playing as they were; the
// save form must then keep their name too, or the next Save would write them
// over the damaged file the musician could still mend by hand.
TEST_F(RoutesPresetsTest, AFailedLoadKeepsTheNameAndLooksOfTheRoutesStillPlaying)
{
    WriteRoutesPreset("Live", "Stage", "Keys to synth");
    // Gig is written by hand, not through WriteRoutesPreset, with the group Tour; the checks below
    // show that none of its content reaches the document.
    WriteFile(Presets() / "Gig.routes.json", R"({"metadata":{"group":"Tour"},"routes":[{"enabled":1}]})");
    UiHarness ui;
    ui.draw = DrawDialogs;
    ASSERT_TRUE(RunMainMenuItem(0, 2)); // File > Open
    ui.Step(2);
    ASSERT_TRUE(ClickRow(ui, "Live"));
    ui.Step();
    // Live is loaded first, so there is a name and metadata that the failed load must leave alone.
    ASSERT_STREQ(MainWindow().routesPresetNameBuffer, "Live");

    ASSERT_TRUE(RunMainMenuItem(0, 2));
    ui.Step(2);
    ASSERT_TRUE(ClickRow(ui, "Gig"));
    ui.Step();
    ASSERT_EQ(GetRoutesDocument().routes.size(), 1u);
    EXPECT_EQ(GetRoutesDocument().routes[0].name, "Keys to synth");
    EXPECT_STREQ(MainWindow().routesPresetNameBuffer, "Live");
    // The group is still Stage from Live, not Tour from Gig.
    EXPECT_EQ(GetRoutesDocument().metadata.group, "Stage");
}

TEST_F(RoutesPresetsTest, OpenRecentPrunesVanishedNamesAndClosesWhenNoneIsLeft)
{
    WriteRoutesPreset("Pad", "Keys", "A");
    WriteRoutesPreset("Bass", "Low", "B");
    WriteRoutesPreset("Lead", "Keys", "C");
    GetEditorState().recentRoutePresets = {"Pad", "Bass", "Lead"};
    UiHarness ui;
    ui.draw = DrawDialogs;
    ASSERT_TRUE(RunMainMenuItem(0, 3)); // File > Open Recent
    ui.Step(2);
    // The rows follow the recent list's order, not the alphabetical order Bass, Lead, Pad.
    EXPECT_EQ(ShownRows(), (std::vector<std::string>{"Pad", "Bass", "Lead"}));
    std::vector<std::string> titles;
    for (const ProbeItem& item : Probe().items)
        if (item.id == "##route_preset_group")
            titles.push_back(item.label);
    // The groups alternate Keys, Low, Keys, so every row gets a title of its own.
    EXPECT_EQ(titles, (std::vector<std::string>{"Keys", "Low", "Keys"}));

    fs::remove(Presets() / "Bass.routes.json");
    // Clicking a recent entry whose file is gone loads nothing; it prunes the entry, saves
    // editor.json and keeps the dialog open with what is left.
    ASSERT_TRUE(ClickRow(ui, "Bass"));
    ui.Step();
    EXPECT_TRUE(MainWindow().previousRoutesDialogOpen);
    EXPECT_EQ(GetEditorState().recentRoutePresets, (std::vector<std::string>{"Pad", "Lead"}));
    EXPECT_EQ(ReadFile(DataDir() / "editor.json").find("\"Bass\""), std::string::npos);
    EXPECT_NE(ReadFile(DataDir() / "editor.json").find("\"Lead\""), std::string::npos);
    EXPECT_EQ(ShownRows(), (std::vector<std::string>{"Pad", "Lead"}));

    // Loading from the recent list puts the name first.
    ASSERT_TRUE(ClickRow(ui, "Lead"));
    ui.Step();
    EXPECT_FALSE(MainWindow().previousRoutesDialogOpen);
    // Lead moves to the front and Pad keeps its place behind it.
    EXPECT_EQ(GetEditorState().recentRoutePresets, (std::vector<std::string>{"Lead", "Pad"}));
    EXPECT_EQ(GetRoutesDocument().routes[0].name, "C");

    // The last remaining preset vanishes: the dialog closes.
    GetEditorState().recentRoutePresets = {"Pad"};
    ASSERT_TRUE(RunMainMenuItem(0, 3));
    ui.Step(2);
    fs::remove(Presets() / "Pad.routes.json");
    ASSERT_TRUE(ClickRow(ui, "Pad"));
    // Two frames: the first handles the click and prunes the entry, and the second shows that the
    // dialog has closed.
    ui.Step(2);
    EXPECT_TRUE(GetEditorState().recentRoutePresets.empty());
    EXPECT_FALSE(MainWindow().previousRoutesDialogOpen);
    EXPECT_TRUE(ShownRows().empty());
}

TEST_F(RoutesPresetsTest, ALongNameIsCutWithAnEllipsisAndShownWholeInItsTooltip)
{
    const std::string longName = "Sunday service with the brass section and the choir, second half, no click";
    WriteRoutesPreset(longName, "Church", "A");
    WriteRoutesPreset("Short", "Church", "B");
    GetEditorState().recentRoutePresets = {longName, "Short"};
    UiHarness ui;
    ui.draw = DrawDialogs;
    // The same checks run on the Open list (item 2) and on the Open Recent list (item 3), since
    // both draw their rows the same way.
    for (size_t menuItem : {size_t{2}, size_t{3}}) { // File > Open, File > Open Recent
        ASSERT_TRUE(RunMainMenuItem(0, menuItem));
        ui.Step(2);
        const ProbeItem* cut = nullptr;
        const ProbeItem* whole = nullptr;
        std::string cutId;
        for (const ProbeItem& item : Probe().items)
            if (item.id.rfind("##preset_row_text_", 0) == 0)
                (item.label == "Short" ? whole : cut) = &item;
        ASSERT_NE(cut, nullptr) << menuItem;
        ASSERT_NE(whole, nullptr);
        const std::string ellipsis = kEllipsis;
        ASSERT_GT(cut->label.size(), ellipsis.size());
        EXPECT_EQ(cut->label.substr(cut->label.size() - ellipsis.size()), ellipsis) << cut->label;
        // Once the ellipsis is removed, the cut text must be a prefix of the full name, not some
        // other shortening of it.
        EXPECT_EQ(longName.rfind(cut->label.substr(0, cut->label.size() - ellipsis.size()), 0), 0u);
        EXPECT_EQ(cut->min.x, whole->min.x) << "names start in one column";
        // The clickable row item keeps the full name as its label; its id is what gets hovered for
        // the tooltip.
        for (const ProbeItem& item : Probe().items)
            if (item.label == longName && item.id.rfind("##route_preset_", 0) == 0)
                cutId = item.id;
        ASSERT_TRUE(ui.HoverItem(cutId));
        ui.Step();
        EXPECT_EQ(ui.TooltipOf(cutId), longName);
        // Both dialogs are closed so that the next pass opens only the list its menu item names.
        MainWindow().loadRoutesDialogOpen = false;
        MainWindow().previousRoutesDialogOpen = false;
        ui.Step(2);
    }
}

TEST_F(RoutesPresetsTest, RoutingWindowPopupLoadsAndItsSavePopupAsksForRescans)
{
    WriteRoutesPreset("Live", "Stage", "Keys to synth");
    WriteRoutesPreset("Gone", "Old", "X");
    UiHarness ui;
    bool openSave = false;
    // OpenPopup is called inside the draw callback, within the frame, so the popup id matches the
    // DrawSaveRoutesPopup call that follows it in the same window.
    ui.draw = InTestWindow([&] {
        DrawRoutesPresetPopup("routing.select_preset", "routing.no_presets_available", "Load", {});
        if (openSave) {
            ImGui::OpenPopup("save_routes");
            openSave = false;
        }
        DrawSaveRoutesPopup("save_routes", "common.save_tooltip");
    });
    ui.Step();
    // The flag is set before opening the popup; opening it rescans and clears both this flag and
    // the library's.
    PresetForms().routingWindowPresetsNeedRefresh = true;
    ASSERT_TRUE(ui.ClickItem("##preset_load_button/face"));
    ui.Step();
    EXPECT_FALSE(PresetForms().routingWindowPresetsNeedRefresh);
    EXPECT_FALSE(GetPresetLibrary().routesPresetsNeedRefresh);

    // A file that vanished after the list was built loads nothing, and the
    // save form keeps the name and metadata of the routes still there.
    Route mine;
    mine.name = "Mine";
    GetRoutesDocument().routes = {mine};
    fs::remove(Presets() / "Gone.routes.json");
    ASSERT_TRUE(ui.ClickItem("##filtered_item_0")); // "Old" sorts before "Stage"
    ui.Step();
    ASSERT_EQ(GetRoutesDocument().routes.size(), 1u);
    EXPECT_EQ(GetRoutesDocument().routes[0].name, "Mine");
    // The empty name and the Default group are what Reset left, which shows that the failed load
    // changed nothing.
    EXPECT_STREQ(MainWindow().routesPresetNameBuffer, "");
    EXPECT_EQ(GetRoutesDocument().metadata.group, "Default");

    ASSERT_TRUE(ui.ClickItem("##preset_load_button/face"));
    ui.Step();
    // Gone's entry has gone from the rescanned list, so Live is now item 0.
    ASSERT_TRUE(ui.ClickItem("##filtered_item_0"));
    ui.Step();
    EXPECT_EQ(GetRoutesDocument().routes[0].name, "Keys to synth");
    // Loading from the popup also puts the name into the recent list.
    EXPECT_EQ(GetEditorState().recentRoutePresets, (std::vector<std::string>{"Live"}));

    // The routing window's save popup shares name and metadata with the dialog.
    openSave = true;
    ui.Step(2);
    // The name comes from the buffer that the popup's load just filled, the same one the Save
    // dialog uses.
    EXPECT_EQ(FindProbeItem("##preset_name")->label, "Live");
    ASSERT_TRUE(ui.ClickItem("##preset_save_button/face"));
    ui.Step();
    // Saving asks both the popup's list and the library to rescan, so both show the new file.
    EXPECT_TRUE(PresetForms().routingWindowPresetsNeedRefresh);
    EXPECT_TRUE(GetPresetLibrary().routesPresetsNeedRefresh);
    // The Stage group loaded with Live is written back on saving.
    EXPECT_EQ(ReadPresetMetadata(Presets() / "Live.routes.json").group, "Stage");
}
