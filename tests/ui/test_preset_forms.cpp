// The preset save form and the route and modifier preset popups in headless
// frames, over real files in a temporary data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "model/modifier_json.h"
#include "model/preset_library.h"
#include "model/preset_name.h"
#include "model/route_json.h"
#include "support/temp_home.h"
#include "ui/editors/preset_popups.h"
#include "ui/editors/preset_save_form.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "popup_items.h"
#include "widget_window.h"

namespace fs = std::filesystem;

namespace {

// Each test starts and ends with the preset form state and the preset library reset to their
// default values. Both are returned by reference from global accessors, so one test's typed names,
// metadata or refresh flags would otherwise carry into the next.
class PresetFormsTest : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        PresetForms() = PresetFormsState{};
        GetPresetLibrary() = PresetLibrary{};
        // Any log records queued before this test are dropped here, so the errors a later DrainLog
        // returns come only from this test.
        DrainLog();
    }
    void TearDown() override
    {
        PresetForms() = PresetFormsState{};
        GetPresetLibrary() = PresetLibrary{};
        TempHome::TearDown();
    }

    // The presets folder is where SaveRoutePreset and SaveModifiersPreset write, and where the
    // tests put their own files for the popups to list.
    fs::path Presets() const { return DataDir() / "presets"; }

    // Pops every queued log record, so the queue is empty afterwards. Only the messages of ERROR
    // and WARNING records are returned; records at other levels are discarded.
    static std::vector<std::string> DrainLog()
    {
        std::vector<std::string> errors;
        std::optional<LogRecord> record;
        // TryPopInto fills record and returns true while records remain, so the loop stops when
        // the queue is empty.
        while (LogQueue().TryPopInto(record))
            if (record->level == ERROR || record->level == WARNING)
                errors.push_back(record->message);
        return errors;
    }

    // Every file under the temporary root, relative to it.
    std::vector<std::string> AllFiles() const
    {
        std::vector<std::string> files;
        // Walks every folder under root and lists the regular files by their paths relative to
        // root, as in "data/Tarnwick/presets/Bass Chain.modifiers.json". ui.ini is left out of the
        // list.
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().filename() != "ui.ini")
                files.push_back(fs::relative(entry.path(), root).string());
        return files;
    }

    // A knob is clicked on its "/face" sub-item, not on its bare id.
    static bool ClickKnob(UiHarness& ui, const std::string& id) { return ui.ClickItem(id + "/face"); }

    // Builds a Transpose modifier. Only the id, the number and the transpose amount vary between
    // the modifiers the tests need.
    static Modifier MakeModifier(uint64_t id, uint32_t number, int8_t transpose)
    {
        Modifier modifier;
        modifier.uniqueId = id;
        modifier.number = number;
        modifier.type = ModifierType::Transpose;
        modifier.transpose = transpose;
        return modifier;
    }
};

// A window that opens the save popup on request and draws it every frame.
struct SavePopupWindow {
    // Set by a test to ask for the popup. The next drawn frame opens it and clears the flag, so
    // the popup is opened once and not reopened every frame.
    bool openNow = false;
    std::function<void()> Draw(std::function<void()> body)
    {
        // OpenPopup is called inside the same test window as the body, before it, so the popup id
        // matches the one the body's popup drawing looks for.
        return InTestWindow([this, body = std::move(body)] {
            if (openNow) {
                ImGui::OpenPopup("save_popup");
                openNow = false;
            }
            body();
        });
    }
};

} // namespace

TEST_F(PresetFormsTest, SavingModifiersWritesTheFileNormalisesTheGroupAndReplacesOnASecondSave)
{
    UiHarness ui;
    SavePopupWindow window;
    std::vector<Modifier> chain{MakeModifier(11, 1, 5), MakeModifier(12, 2, -7)};
    // chain is captured by reference, so the modifier pushed before the second save is part of
    // what that save writes.
    ui.draw = window.Draw([&] { DrawSaveModifiersPresetPopup("save_popup", chain, "common.save_tooltip"); });
    PresetFormsState& forms = PresetForms();
    // The group is set before the popup opens. Opening copies the metadata into the group field,
    // which the first check below confirms.
    forms.modifiersPresetMetadata.group = "Ignored";
    window.openNow = true;
    // Two frames are stepped: one to open the popup and one more so that its items are drawn and
    // can be probed.
    ui.Step(2);
    EXPECT_STREQ(forms.modifiersForm.groupBuffer, "Ignored") << "reloaded from the metadata on opening";
    EXPECT_EQ(FindProbeItem("##callout:preset.name_not_a_file_name"), nullptr) << "nothing typed yet";
    ui.TypeText("Bass Chain"); // the name field has the keyboard focus
    // Writes into the group buffer directly, with a tab and spaces around the name. After the next
    // frame the metadata holds the trimmed "Low End".
    CopyToNameBuffer(forms.modifiersForm.groupBuffer, " \t Low End  ");
    ui.Step();
    EXPECT_STREQ(forms.modifiersPresetName, "Bass Chain");
    EXPECT_EQ(forms.modifiersPresetMetadata.group, "Low End");
    ASSERT_TRUE(ClickKnob(ui, "##preset_save_button"));
    ui.Step();
    EXPECT_EQ(FindProbeItem("##preset_name"), nullptr) << "Save closes the popup";
    EXPECT_TRUE(GetPresetLibrary().modifiersPresetsNeedRefresh);

    // The expected file is built with the same metadata and modifier serialisers, then compared
    // text for text at an indent of 2. Any change in key order or indent fails the comparison.
    json expected = json::object();
    PresetMetadata metadata;
    metadata.group = "Low End";
    PresetMetadataToJson(expected, metadata);
    to_json(expected["modifiers"], chain);
    EXPECT_EQ(ReadFile(Presets() / "Bass Chain.modifiers.json"), expected.dump(2));

    // Second save under the same name: one file, the second content. A group
    // holding a control character is stored as Default.
    GetPresetLibrary().modifiersPresetsNeedRefresh = false;
    chain.push_back(MakeModifier(13, 3, 12));
    // The literal is split in two because "\x01b" would be read as a single hex escape. The group
    // is "a", then byte 1, then "b".
    forms.modifiersPresetMetadata.group = "a\x01"
                                          "b";
    window.openNow = true;
    ui.Step(2);
    EXPECT_STREQ(forms.modifiersPresetName, "Bass Chain") << "the name stays after a save";
    EXPECT_STREQ(forms.modifiersForm.groupBuffer, "") << "the default group: an empty field under its hint";
    ASSERT_TRUE(ClickKnob(ui, "##preset_save_button"));
    ui.Step();
    EXPECT_TRUE(GetPresetLibrary().modifiersPresetsNeedRefresh);
    // Only the one preset file exists, so the second save replaced the first file rather than
    // adding another.
    EXPECT_EQ(AllFiles(), (std::vector<std::string>{"data/Tarnwick/presets/Bass Chain.modifiers.json"}));
    expected = json::object();
    PresetMetadataToJson(expected, PresetMetadata{});
    to_json(expected["modifiers"], chain);
    EXPECT_EQ(ReadFile(Presets() / "Bass Chain.modifiers.json"), expected.dump(2));
    EXPECT_TRUE(DrainLog().empty());
}

TEST_F(PresetFormsTest, ANameThatIsNotABareFileNameCannotBeSavedOrLoaded)
{
    UiHarness ui;
    SavePopupWindow window;
    Route route;
    route.name = "Mine";
    ui.draw = window.Draw([&] { DrawSaveRoutePresetPopup("save_popup", route, "common.save_tooltip"); });
    // Files a path escape would reach, so that a load of them would succeed.
    WriteFile(DataDir() / "x.route.json", R"({"route":{"name":"Outside"}})");
    WriteFile(DataDir() / "x.modifiers.json", R"({"modifiers":[]})");
    const std::vector<std::string> before = AllFiles();
    // The flag is cleared so that any save in the loop would show up as a true value.
    GetPresetLibrary().routePresetsNeedRefresh = false;

    PresetFormsState& forms = PresetForms();
    // The rejected names are a parent escape, a path separator, an empty name, ".", ".." and a
    // name holding a control character.
    for (const std::string& name : {std::string("../x"), std::string("a/b"), std::string(""), std::string("."),
                                    std::string(".."), std::string("ctl\x01name")}) {
        // Prints the name in a readable form in failure traces; the last name holds a control
        // character.
        SCOPED_TRACE(PrintablePresetName(name));
        CopyToNameBuffer(forms.routePresetName, name);
        window.openNow = true;
        ui.Step(2);
        // An empty name is one not typed yet: Save waits for it, no warning.
        EXPECT_EQ(FindProbeItem("##callout:preset.name_not_a_file_name") != nullptr, !name.empty());
        // The click's result is not checked, because a disabled button may still be found and
        // clicked without any effect.
        ClickKnob(ui, "##preset_save_button");
        ui.Step();
        EXPECT_NE(FindProbeItem("##preset_name"), nullptr) << "Save stays disabled";
        EXPECT_FALSE(GetPresetLibrary().routePresetsNeedRefresh);
        // Clicks far from the popup, which closes it without saving.
        ui.Click(ImVec2(1200, 780)); // outside: the popup closes unsaved
        ui.Step();
        EXPECT_EQ(FindProbeItem("##preset_name"), nullptr);

        // The library rejects the same names without going through the UI. The loads return false
        // and leave the route and the two-item list unchanged, and the saves return false.
        Route target = route;
        EXPECT_FALSE(LoadRoutePreset(name, target));
        EXPECT_EQ(target.name, "Mine");
        std::vector<Modifier> list(2);
        EXPECT_FALSE(LoadModifiersPreset(name, list));
        EXPECT_EQ(list.size(), 2u);
        EXPECT_FALSE(SaveRoutePreset(name, route, {}));
        EXPECT_FALSE(SaveModifiersPreset(name, list, {}));
    }
    // Compared with the snapshot taken before the loop, no file was added or changed by any
    // attempt.
    EXPECT_EQ(AllFiles(), before) << "nothing written anywhere";

    // A bare name shows no warning and saves.
    CopyToNameBuffer(forms.routePresetName, "Split");
    window.openNow = true;
    ui.Step(2);
    EXPECT_EQ(FindProbeItem("##callout:preset.name_not_a_file_name"), nullptr);
    ASSERT_TRUE(ClickKnob(ui, "##preset_save_button"));
    ui.Step();
    EXPECT_TRUE(fs::is_regular_file(Presets() / "Split.route.json"));
    EXPECT_TRUE(GetPresetLibrary().routePresetsNeedRefresh);
}

TEST_F(PresetFormsTest, IconAndColourPickersSetTheMetadata)
{
    UiHarness ui;
    SavePopupWindow window;
    std::vector<Modifier> chain;
    ui.draw = window.Draw([&] { DrawSaveModifiersPresetPopup("save_popup", chain, "common.save_tooltip"); });
    PresetFormsState& forms = PresetForms();
    // A fresh form state starts with the icon "sliders".
    EXPECT_EQ(forms.modifiersPresetMetadata.icon, "sliders");
    window.openNow = true;
    ui.Step(2);
    // "sliders" is shown as the star, which the list marks as the current row.
    ASSERT_TRUE(ClickKnob(ui, "##preset_icon_button"));
    ui.Step();
    std::vector<std::string> rows = ShownPopupRows();
    // With no filter typed, every icon is listed, kPresetIconCount rows in all.
    ASSERT_EQ(rows.size(), kPresetIconCount);
    EXPECT_EQ(rows[0], "preset.icon.star");
    // Typed text goes to the list's filter, which leaves only the bell row.
    ui.TypeText("bell");
    ui.Step();
    ASSERT_EQ(ShownPopupRows(), (std::vector<std::string>{"preset.icon.bell"}));
    ASSERT_TRUE(ui.ClickItem("##filtered_item_37"));
    ui.Step();
    EXPECT_EQ(forms.modifiersPresetMetadata.icon, "bell");
    // Once the choice is made, no popup rows are shown while the save form itself stays open.
    EXPECT_TRUE(ShownPopupRows().empty()) << "the icon list closes after a choice";
    EXPECT_NE(FindProbeItem("##preset_name"), nullptr) << "the form stays open";

    // The colour button opens a colour picker probed as "##preset_color".
    ASSERT_TRUE(ClickKnob(ui, "##preset_color_button"));
    ui.Step();
    EXPECT_NE(FindProbeItem("##preset_color"), nullptr);
}

TEST_F(PresetFormsTest, ModifierPresetsPopupListsByGroupFiltersAndLoads)
{
    // Writes a modifiers preset file whose metadata holds the given group, the icon "bell" and a
    // colour. The modifiers array is inserted as raw JSON text.
    auto write = [&](const std::string& name, const std::string& group, const std::string& modifiers) {
        WriteFile(Presets() / (name + ".modifiers.json"),
                  R"({"metadata":{"group":")" + group + R"(","icon":"bell","color":[1,0,0]},"modifiers":)" +
                      modifiers + "}");
    };
    // The second modifier has the same number 3 as the first and no type. The load below renumbers
    // it, so the duplicate is not kept.
    const std::string two = R"([{"uniqueId":7,"number":3,"type":1,"transpose":2},{"uniqueId":8,"number":3}])";
    write("b", "drums", two);
    write("Zed", "Bass", two);
    write("a", "Bass", two);
    write("def-one", "Pads", two);
    write("plain", "Default", two);
    // An empty group is shown under the translated default group label, as the check on
    // modifiersPresetItems[0] shows.
    write("first", "", two);
    // The JSON is cut off midway, so the file cannot be parsed and its metadata cannot be read.
    WriteFile(Presets() / "broken.modifiers.json", R"({"metadata":{"group":"Bass"},"modifiers":[{"type":)");

    UiHarness ui;
    std::vector<Modifier> list{MakeModifier(1, 1, 0), MakeModifier(2, 2, 0), MakeModifier(3, 3, 0)};
    ui.draw = InTestWindow([&] {
        // The caption passed here is "Load". EmptyKindShowsItsEmptyLine passes "" instead, and the
        // load button then shows the tooltip key.
        DrawModifierPresetsPopup("modifier.load_preset", "modifier.no_presets_available", "Load", {}, list);
    });
    ui.Step();
    // The flag is set by hand so that the rescan done when the popup opens can be seen clearing
    // it.
    GetPresetLibrary().modifiersPresetsNeedRefresh = true;
    ASSERT_TRUE(ClickKnob(ui, "##preset_load_button"));
    ui.Step();
    EXPECT_FALSE(GetPresetLibrary().modifiersPresetsNeedRefresh) << "opening rescans";
    // Rows are sorted by the stored group string and then by name, in byte order. "" comes before
    // "Bass", then "Default", "Pads" and "drums", and "Zed" comes before "a" because upper case
    // sorts first.
    EXPECT_EQ(ShownPopupRows(), (std::vector<std::string>{"first", "Zed", "a", "broken", "plain", "def-one", "b"}));
    EXPECT_EQ(GetPresetLibrary().modifiersPresetItems[0].group, "preset.group_default") << "shown translated";

    ui.TypeText("def");
    ui.Step();
    // "broken" has no readable metadata, so it stands in the group Default.
    EXPECT_EQ(ShownPopupRows(), (std::vector<std::string>{"first", "broken", "plain", "def-one"}));

    // A corrupt preset keeps the list as it was and says why in the log; the
    // form keeps its name, so a Save does not write over the corrupt file.
    ui.Click(ImVec2(1200, 780)); // closes the popup
    // With the filter emptied, the rows are in the order checked above, so item 3 is "broken",
    // item 1 is "Zed" and item 6 is "b".
    ASSERT_TRUE(ClickKnob(ui, "##preset_load_button")); // reopens: the filter is emptied
    ui.Step();
    ASSERT_EQ(ShownPopupRows().size(), 7u);
    ASSERT_TRUE(ui.ClickItem("##filtered_item_3"));
    ui.Step();
    // The failed load leaves the three modifiers in the list as they were.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].uniqueId, 1u);
    std::vector<std::string> errors = DrainLog();
    ASSERT_EQ(errors.size(), 1u);
    // The single error names the file that failed to parse.
    EXPECT_NE(errors[0].find("broken.modifiers.json"), std::string::npos) << errors[0];
    EXPECT_STRNE(PresetForms().modifiersPresetName, "broken");

    // A good one replaces the list, numbered without duplicates; the form
    // takes its name and metadata.
    ASSERT_TRUE(ClickKnob(ui, "##preset_load_button"));
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##filtered_item_1"));
    ui.Step();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].uniqueId, 7u);
    EXPECT_EQ(list[0].transpose, 2);
    // The numbers {3, 3} from the file become {3, 1}. The first modifier keeps its number and the
    // duplicate takes another one.
    EXPECT_EQ(list[0].number, 3u);
    EXPECT_EQ(list[1].number, 1u);
    EXPECT_STREQ(PresetForms().modifiersPresetName, "Zed");
    EXPECT_EQ(PresetForms().modifiersPresetMetadata.group, "Bass");
    EXPECT_EQ(PresetForms().modifiersPresetMetadata.icon, "bell");

    // A preset deleted after the list was built loads nothing, and the form
    // keeps the name of the list still there.
    ASSERT_TRUE(ClickKnob(ui, "##preset_load_button"));
    ui.Step();
    // The file is removed after the popup listed it, so clicking its row points at a file that no
    // longer exists.
    fs::remove(Presets() / "b.modifiers.json");
    ASSERT_TRUE(ui.ClickItem("##filtered_item_6"));
    ui.Step();
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].uniqueId, 7u);
    EXPECT_STREQ(PresetForms().modifiersPresetName, "Zed");
    EXPECT_EQ(PresetForms().modifiersPresetMetadata.group, "Bass");
    // The missing file produces one error or warning in the log.
    EXPECT_EQ(DrainLog().size(), 1u);
}

TEST_F(PresetFormsTest, RoutePresetLoadKeepsTheRoutesIdAndPlaceAndRenewsModifierIds)
{
    Route stored;
    stored.uniqueId = 500;
    stored.name = "Split Keys";
    stored.inputs = {41, 42};
    stored.modifiers = {MakeModifier(61, 1, 12), MakeModifier(62, 1, -12)};
    stored.inputModifiers[41] = {MakeModifier(63, 1, 1)};
    Processor processor;
    processor.uniqueId = 777;
    stored.processors.push_back(processor);
    PresetMetadata metadata;
    metadata.group = "Stage";
    // Stores the route through the library with the group "Stage". The ids 500, 61 to 63 and 777
    // are checked against what the loads give back.
    ASSERT_TRUE(SaveRoutePreset("Split", stored, metadata));
    // An older file that says divisiScheme.
    json old = json::parse(ReadFile(Presets() / "Split.route.json"));
    old["route"].erase("voiceSplitting");
    old["route"]["divisiScheme"] = 2;
    WriteFile(Presets() / "Old.route.json", old.dump());
    // inputs holds a string where a list is read, so the load fails and logs.
    WriteFile(Presets() / "Bad.route.json", R"({"route":{"inputs":"none"}})");

    std::vector<Route> routes(3);
    for (size_t i = 0; i < routes.size(); ++i) {
        // Routes 0, 1 and 2 get the ids 100, 101 and 102. A load must keep these ids rather than
        // take 500 from the file.
        routes[i].uniqueId = 100 + i;
        routes[i].name = "Route " + std::to_string(i);
    }
    UiHarness ui;
    // targetIndex is captured by reference, so changing it between calls to choose makes the popup
    // load into another route.
    size_t targetIndex = 1;
    ui.draw = InTestWindow([&] {
        DrawRoutePresetPopup("routing.select_route_preset", "routing.no_presets_available", "", {},
                             routes[targetIndex]);
    });
    // Opens the popup and clicks the row with the given name. With no filter typed, a row's
    // position in the list is its filtered_item index.
    auto choose = [&](const std::string& name) {
        ui.Step();
        ASSERT_TRUE(ClickKnob(ui, "##preset_load_button"));
        ui.Step();
        std::vector<std::string> rows = ShownPopupRows();
        auto it = std::find(rows.begin(), rows.end(), name);
        ASSERT_NE(it, rows.end()) << name;
        ASSERT_TRUE(ui.ClickItem("##filtered_item_" + std::to_string(it - rows.begin())));
        ui.Step();
    };

    choose("Split");
    const Route& loaded = routes[1];
    // The route keeps its own id 101 and not the stored 500, and routes 0 and 2 keep their names.
    EXPECT_EQ(loaded.uniqueId, 101u);
    EXPECT_EQ(loaded.name, "Split Keys");
    EXPECT_EQ(loaded.inputs, stored.inputs);
    ASSERT_EQ(loaded.modifiers.size(), 2u);
    // The modifiers get new ids on loading, and their numbers differ from each other.
    EXPECT_NE(loaded.modifiers[0].uniqueId, 61u);
    EXPECT_NE(loaded.modifiers[0].number, loaded.modifiers[1].number);
    EXPECT_NE(loaded.inputModifiers.at(41)[0].uniqueId, 63u);
    ASSERT_EQ(loaded.processors.size(), 1u);
    EXPECT_EQ(loaded.processors[0].uniqueId, 777u) << "processors keep the file's ids";
    EXPECT_EQ(routes[0].name, "Route 0");
    EXPECT_EQ(routes[2].name, "Route 2");
    EXPECT_STREQ(PresetForms().routePresetName, "Split Keys") << "the form proposes the loaded route's name";
    EXPECT_EQ(PresetForms().routePresetMetadata.group, "Stage");

    // A second route loaded from the same preset gets other modifier ids.
    targetIndex = 2;
    choose("Split");
    EXPECT_EQ(routes[2].uniqueId, 102u);
    EXPECT_NE(routes[2].modifiers[0].uniqueId, routes[1].modifiers[0].uniqueId);
    EXPECT_NE(routes[2].modifiers[1].uniqueId, routes[1].modifiers[1].uniqueId);

    targetIndex = 0;
    choose("Old");
    EXPECT_EQ(routes[0].voiceSplitting, VoiceSplittingMode::TopDown);
    EXPECT_EQ(routes[0].uniqueId, 100u);

    // A bad file leaves the route as it was; the form takes its name.
    const Route before = routes[0];
    // Drains the log so that the one error expected below comes only from the bad file.
    DrainLog();
    choose("Bad");
    EXPECT_EQ(routes[0], before);
    EXPECT_EQ(DrainLog().size(), 1u);
    EXPECT_STREQ(PresetForms().routePresetName, "Split Keys");
}

TEST_F(PresetFormsTest, EmptyKindShowsItsEmptyLine)
{
    UiHarness ui;
    std::vector<Modifier> list;
    ui.draw = InTestWindow([&] {
        // The caption is "", so the load button's label falls back to the tooltip key, as checked
        // on the last line.
        DrawModifierPresetsPopup("modifier.load_preset", "modifier.no_presets_available", "", {}, list);
    });
    ui.Step();
    ASSERT_TRUE(ClickKnob(ui, "##preset_load_button"));
    ui.Step();
    ASSERT_NE(FindProbeItem("##filtered_empty"), nullptr);
    EXPECT_EQ(FindProbeItem("##filtered_empty")->label, "modifier.no_presets_available");
    EXPECT_EQ(FindProbeItem("##preset_load_button")->label, "modifier.load_preset") << "caption from the tooltip key";
}
