// config.json forms, the merge of a refresh and the refresh of a closed
// session. The sequencer side of the refresh is tested in tests/alsa.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "midi/log_capture.h"
#include "midi/onscreen_keyboard.h"
#include "midi/port_config.h"
#include "midi/port_list.h"
#include "model/record_fields.h"
#include "support/field_list_checks.h"
#include "support/temp_home.h"

using nlohmann::json;

namespace {

// Builds a port the way the sequencer scan offers it. The endpoint name is the label up to its
// first colon, so "Synth: Port 3" gives "Synth". The uniqueId comes from MakePortKey over
// endpointId and direction. enabled is left at the Port default, which the merge tests rely on for
// ports nobody switched on.
Port ExternalPort(const char* kind, int client, int port, uint8_t direction, const std::string& label)
{
    Port p;
    p.endpointId = MakeAlsaPortId(kind, client, port);
    p.endpointIdHash = HashString(p.endpointId);
    p.endpointName = label.substr(0, label.find(':'));
    p.name = label;
    p.direction = direction;
    p.available = true;
    p.uniqueId = Midi::MakePortKey(p.endpointId, direction);
    return p;
}

// The tests that read or write config.json use this TempHome fixture, and the paths they build go
// through its DataDir().
class PortConfigFiles : public TempHome {};

} // namespace

TEST(PortConfigJson, WritesExactlyTheRecordKeysSorted)
{
    Port keyboard = Midi::MakeOnscreenKeyboardPort();
    // The implicit conversion writes one member per listed field. nlohmann's default object keeps
    // its keys in sorted order, which is why iteration yields the alphabetical list below.
    json j = keyboard;
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"available", "customName", "direction", "enabled", "endpointId",
                                              "endpointName", "group", "loopbackIndex", "name", "uniqueId"}));
    EXPECT_EQ(j.dump().find("endpointIdHash"), std::string::npos);
    // The keyboard's key is uint64 -2, so it must be written and read as an unsigned number, never
    // as -2.
    EXPECT_EQ(j["uniqueId"].get<uint64_t>(), 18446744073709551614ull);
    std::string text = PortsConfigToText({keyboard});
    EXPECT_NE(text.find("\"uniqueId\": 18446744073709551614"), std::string::npos);
    // rfind at position 0 checks for a prefix: the saved text opens with a "ports" array indented
    // by two spaces.
    EXPECT_EQ(text.rfind("{\n  \"ports\": [\n", 0), 0u);
    EXPECT_NE(text.back(), '\n');
}

TEST(PortConfigJson, RoundTripsEveryField)
{
    Port p = ExternalPort("destination", 24, 3, 2, "Synth: Port 3");
    p.customName = "Piano";
    p.enabled = true;
    p.group = 4;
    p.loopbackIndex = 5;
    std::vector<Port> back = PortsFromConfigJson(json::parse(PortsConfigToText({p})));
    ASSERT_EQ(back.size(), 1u);
    const Port& r = back[0];
    EXPECT_EQ(r.uniqueId, p.uniqueId);
    EXPECT_EQ(r.endpointId, p.endpointId);
    EXPECT_EQ(r.endpointName, p.endpointName);
    EXPECT_EQ(r.name, p.name);
    EXPECT_EQ(r.customName, "Piano");
    EXPECT_EQ(r.loopbackIndex, 5);
    EXPECT_EQ(r.direction, 2);
    EXPECT_EQ(r.group, 4);
    EXPECT_TRUE(r.available);
    EXPECT_TRUE(r.enabled);
    // endpointIdHash is never written, so a read-back record keeps the default Port value, all
    // bits set.
    EXPECT_EQ(r.endpointIdHash, ~uint64_t{0}); // not saved
}

// Each field of the port's list, changed on its own, reaches config.json under
// its own key and comes back; the one the list leaves unsaved does neither.
TEST(PortConfigJson, EachListedFieldReachesTheFile)
{
    Port base = ExternalPort("destination", 24, 3, 2, "Synth: Port 3");
    const json baseJson = base;
    // The JSON holds exactly the keys the field list names, no more and no fewer.
    EXPECT_EQ(KeysOf(baseJson), ListedKeys(base));
    // The callback runs once per listed field, with a Port that differs from base only in that
    // field. codecTag carries the field's codec type, and IsSaved tells whether that codec writes
    // the field.
    ForEachFieldChange(base, [&](const char* name, auto codecTag, const Port& changed) {
        SCOPED_TRACE(name);
        const bool saved = IsSaved<typename decltype(codecTag)::type>();
        const json written = changed;
        // A saved field changes only its own key. An unsaved one leaves the JSON identical to
        // base.
        EXPECT_EQ(DifferingKeys(baseJson, written), saved ? std::set<std::string>{name} : std::set<std::string>{});
        Port back = json::parse(written.dump()).get<Port>();
        // Parsing the written text and writing it again gives the same JSON.
        EXPECT_EQ(json(back), written);
        if (!saved) {
            EXPECT_EQ(back.endpointIdHash, Port{}.endpointIdHash);
        }
    });
}

TEST(PortConfigJson, MissingMembersTakeDefaultsAndNullIsADefaultRecord)
{
    // A null element still yields a record, with every member at its default. The third element
    // keeps its explicit key 7.
    std::vector<Port> ports =
        PortsFromConfigJson(json::parse(R"({"ports":[{"name":"A"},null,{"name":"B","uniqueId":7}]})"));
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, "A");
    EXPECT_EQ(ports[0].direction, 255);
    EXPECT_EQ(ports[0].loopbackIndex, -1);
    EXPECT_FALSE(ports[0].enabled);
    // Records without a uniqueId each get a fresh key, so two of them never collide.
    EXPECT_NE(ports[0].uniqueId, ports[1].uniqueId); // fresh random keys
    EXPECT_EQ(ports[2].uniqueId, 7u);
    // A document without "ports" is no error; it simply gives no ports.
    EXPECT_TRUE(PortsFromConfigJson(json::parse("{}")).empty());
}

TEST(PortConfigJson, WrongTypesAreErrors)
{
    // Each text fails on a type: the whole document as null or as an array, ports as an object,
    // members of the wrong type, and a number where a record belongs. Note that null is accepted
    // as an element but not as the document.
    const char* bad[] = {
        "null", "[]", R"({"ports":{}})", R"({"ports":[{"enabled":"yes"}]})", R"({"ports":[{"name":3}]})",
        R"({"ports":[{"uniqueId":"x"}]})", R"({"ports":[5]})",
    };
    for (const char* text : bad)
        EXPECT_THROW(PortsFromConfigJson(json::parse(text)), json::exception) << text;
}

TEST_F(PortConfigFiles, InvalidUtf8NamesNeverAbortTheSave)
{
    // "\xC3(" is a truncated two-byte sequence and "\xFF" is never valid UTF-8. The endpoint name,
    // cut at the colon, carries the first of these bad bytes too.
    Port p = ExternalPort("source", 20, 0, 1, "Bad\xC3(name: \xFF port");
    MasterPortList = {Midi::MakeOnscreenKeyboardPort(), p};
    ASSERT_TRUE(SavePortsConfig());
    std::string text = ReadFile(DataDir() / "config.json");
    json parsed = json::parse(text); // valid JSON
    // Each invalid byte is written as U+FFFD (EF BF BD), so the save succeeds and produces
    // parsable JSON.
    EXPECT_EQ(parsed["ports"][1]["name"].get<std::string>(), "Bad\xEF\xBF\xBD(name: \xEF\xBF\xBD port");
}

TEST(PortListMerge, KeepsCustomNamesAndSwitchesAndReportsChanges)
{
    LogCapture log;
    log.Clear();
    Port a = ExternalPort("source", 20, 0, 1, "Keys: In");
    Port b = ExternalPort("destination", 21, 0, 2, "Synth: Out");
    std::vector<Port> master;
    std::unordered_set<uint64_t> warned;

    // The first merge appends the offered ports in their order, so master[1] is a.
    Midi::MergeOfferedPorts(master, {Midi::MakeOnscreenKeyboardPort(), a, b}, warned);
    ASSERT_EQ(master.size(), 3u);
    master[1].customName = "My keys";
    master[1].enabled = true;
    master[1].direction = 0; // as if edited in config.json: replaced while present

    // a disappears: warned once, not twice.
    Midi::MergeOfferedPorts(master, {Midi::MakeOnscreenKeyboardPort(), b}, warned);
    // After the first miss, a's key is in warned, so this second miss adds no warning.
    Midi::MergeOfferedPorts(master, {Midi::MakeOnscreenKeyboardPort(), b}, warned);
    // The warning names the port by its custom name.
    EXPECT_EQ(log.Count(WARNING, "Enabled MIDI port My keys is unavailable."), 1);
    ASSERT_EQ(master.size(), 3u);
    // A missing port stays in the list, marked unavailable, with its switch kept.
    EXPECT_FALSE(master[1].available);
    EXPECT_TRUE(master[1].enabled);

    // a returns, with a new label: custom name and switch survive.
    Port a2 = a;
    a2.name = "Keys: Renamed";
    // When a returns, the label and direction come from the offered record (direction goes back to
    // 1). The custom name and switch come from the master record, and a's key leaves warned.
    Midi::MergeOfferedPorts(master, {Midi::MakeOnscreenKeyboardPort(), a2, b}, warned);
    EXPECT_EQ(log.Count(INFO, "MIDI port My keys is available again."), 1);
    EXPECT_TRUE(master[1].available);
    EXPECT_TRUE(master[1].enabled);
    EXPECT_EQ(master[1].customName, "My keys");
    EXPECT_EQ(master[1].name, "Keys: Renamed");
    EXPECT_EQ(master[1].direction, 1);
    EXPECT_TRUE(warned.empty());
}

TEST(PortListMerge, DisabledMissingPortsGetNoMessagesAndLoopbacksAreAlwaysEnabled)
{
    LogCapture log;
    log.Clear();
    Port a = ExternalPort("source", 20, 0, 1, "Keys: In");
    Port loop;
    loop.endpointId = "alsa:loopback:1";
    loop.name = loop.endpointName = "Tarnwick 1";
    loop.loopbackIndex = 0;
    loop.direction = 1;
    loop.available = loop.enabled = true;
    loop.uniqueId = Midi::MakePortKey(loop.endpointId, 1);

    std::vector<Port> master;
    std::unordered_set<uint64_t> warned;
    Midi::MergeOfferedPorts(master, {a, loop}, warned);
    // master[1] is the loopback. Switching it off here is undone by the next merge.
    master[1].enabled = false;
    master[1].customName = "Bus";
    // a is missing, but since it was never enabled, no warning is logged. Its return gives no info
    // line either.
    Midi::MergeOfferedPorts(master, {loop}, warned);
    Midi::MergeOfferedPorts(master, {a, loop}, warned);
    EXPECT_TRUE(master[1].enabled);
    EXPECT_EQ(master[1].customName, "Bus");
    EXPECT_EQ(log.CountPrefix(WARNING, "Enabled MIDI port"), 0);
    EXPECT_EQ(log.CountPrefix(INFO, "MIDI port"), 0);
}

TEST_F(PortConfigFiles, RefreshWithoutSessionRestoresTheKeyboardRecord)
{
    WriteFile(DataDir() / "config.json", R"({"ports":[{"uniqueId":18446744073709551614,"enabled":false,
        "direction":2,"name":"Other","customName":"Keys","available":false}]})");
    // No session is open here, so the only offered port is the keyboard. Its record is rebuilt
    // from the fixed values, and only customName survives from the file.
    Midi::RefreshAlsaMidiPorts();
    ASSERT_EQ(MasterPortList.size(), 1u);
    const Port& k = MasterPortList[0];
    EXPECT_TRUE(k.enabled);
    EXPECT_TRUE(k.available);
    EXPECT_EQ(k.direction, 1);
    EXPECT_EQ(k.name, "On-screen Keyboard");
    EXPECT_EQ(k.endpointId, "tarnwick:onscreen-keyboard-input");
    EXPECT_EQ(k.customName, "Keys");
}

TEST_F(PortConfigFiles, UnreadableConfigEmptiesTheListAndIsKeptAsBackup)
{
    const std::string broken = R"({"ports":{"not":"an array"}})";
    WriteFile(DataDir() / "config.json", broken);
    // Starting from an empty list shows that the refresh itself adds the keyboard record.
    MasterPortList = {};
    Midi::RefreshAlsaMidiPorts();
    ASSERT_EQ(MasterPortList.size(), 1u);
    EXPECT_EQ(MasterPortList[0].uniqueId, OnscreenKeyboardPortKey);
    // The next save keeps the unreadable text as config.json.bak, then writes a file that parses.
    ASSERT_TRUE(SavePortsConfig());
    EXPECT_EQ(ReadFile(DataDir() / "config.json.bak"), broken);
    EXPECT_NO_THROW(PortsFromConfigJson(json::parse(ReadFile(DataDir() / "config.json"))));
}

TEST_F(PortConfigFiles, MissingConfigLeavesTheListAsItIs)
{
    Port a = ExternalPort("source", 20, 0, 1, "Keys: In");
    MasterPortList = {Midi::MakeOnscreenKeyboardPort(), a};
    // With no config.json in the temporary home, the refresh keeps a, even though no session
    // offers it.
    Midi::RefreshAlsaMidiPorts();
    EXPECT_EQ(MasterPortList.size(), 2u);
}
