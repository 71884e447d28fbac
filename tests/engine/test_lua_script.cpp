/*
 * Exercises the Lua modifier engine through three entry points: ApplyLuaModifier rewrites a
 * message's fields in place, TestLuaModifier runs each defined handler on sample input and reports
 * the results or an error string, and LuaScriptState loads one script and records readiness,
 * handler presence, error text and bytes in use. States are cached per thread under
 * LuaPreviewPlace of an id. Each test therefore takes a fresh id from NextId, unless it reuses one
 * on purpose so globals persist between calls. The tests pin how handler results are clamped, the
 * instruction, CPU-time and memory limits, the reduced library set, load messages and the note
 * helpers given to scripts.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <lua.hpp>

#include "engine/lua_script.h"
#include "model/modifier.h"

namespace {

// A fresh id per script, so every test gets its own cached state.
uint64_t NextId()
{
    // The first id handed out is 1001, so generated ids never collide with id 0, which one test
    // passes directly and which is expected never to run a script.
    static uint64_t id = 1000;
    return ++id;
}

// The defaults are a note-on of note 60 and velocity 100 on zero-based channel 2, which scripts
// see as channel 3.
struct NoteOn {
    uint8_t note = 60;
    double velocity = 100;
    uint8_t channel = 2;
};

// The boolean true marks a note-on. The three null pointers after the ordinal and at the end leave
// out the controller number, the controller value and the pressure, so only the note-on handler
// can apply.
NoteOn RunNoteOn(const std::string& script, NoteOn message = {}, uint64_t ordinal = 1)
{
    ApplyLuaModifier(nullptr, NextId(), script, ordinal, true, nullptr, nullptr, message.velocity, message.note,
                     message.channel, nullptr);
    // The message was taken by value, so the returned copy carries whatever the handler changed.
    return message;
}

// Wraps a Lua return list in an onNoteOn handler taking all four arguments. For example,
// Handler("72") returns note 72 and nothing for velocity and channel, and those two fields are
// then left as they were.
std::string Handler(const std::string& returns)
{
    return "function onNoteOn(note, velocity, channel, input_index)\n  return " + returns + "\nend";
}

} // namespace

TEST(LuaScript, DefaultScriptIsTheIdentity)
{
    const NoteOn out = RunNoteOn(DefaultLuaScript);
    EXPECT_EQ(out.note, 60);
    EXPECT_EQ(out.velocity, 100);
    EXPECT_EQ(out.channel, 2);

    // This message is not a note-on and carries a controller. Note 255 and velocity 0 mark it as
    // having no note, and the default script must return the controller number, value and channel
    // unchanged.
    uint8_t number = 74;
    double value = 33.5;
    double velocity = 0;
    uint8_t note = 255;
    uint8_t channel = 15;
    ApplyLuaModifier(nullptr, NextId(), DefaultLuaScript, 1, false, &number, &value, velocity, note, channel, nullptr);
    EXPECT_EQ(number, 74);
    EXPECT_EQ(value, 33.5);
    EXPECT_EQ(channel, 15);
}

TEST(LuaScript, ResultsAreClampedAndRounded)
{
    struct Case {
        const char* returns;
        uint8_t note;
        double velocity;
        uint8_t channel;
    };
    // Each row is a handler's return list and the expected note, velocity and channel, starting
    // from 60, 100, 2. Notes clamp to 0..127 and round, so 60.6 becomes 61. Velocity clamps at 0
    // but keeps fractions, and numeric strings such as '64' convert. Script channels 0 and 17
    // clamp to zero-based 0 and 15. A table, a boolean, infinity, NaN or a non-numeric string
    // anywhere in the list leaves the whole message unchanged.
    const Case cases[] = {
        {"nil, nil, nil", 60, 100, 2},
        {"72", 72, 100, 2},
        {"200, nil, nil", 127, 100, 2},
        {"nil, -5, nil", 60, 0, 2},
        {"nil, 64.75, nil", 60, 64.75, 2},
        {"nil, nil, 0", 60, 100, 0},
        {"nil, nil, 17", 60, 100, 15},
        {"60.6", 61, 100, 2},
        {"nil, '64'", 60, 64, 2},
        {"{}, 1, 1", 60, 100, 2},
        {"1, true, 1", 60, 100, 2},
        {"1, 1, math.huge", 60, 100, 2},
        {"0/0", 60, 100, 2},
        {"'abc'", 60, 100, 2},
        {"note + input_index, velocity, channel", 61, 100, 2},
    };
    for (const Case& c : cases) {
        const NoteOn out = RunNoteOn(Handler(c.returns));
        EXPECT_EQ(out.note, c.note) << c.returns;
        EXPECT_EQ(out.velocity, c.velocity) << c.returns;
        EXPECT_EQ(out.channel, c.channel) << c.returns;
    }
}

TEST(LuaScript, ChannelIsOneBasedInScripts)
{
    // Zero-based channel 4 reaches the script as 5. Returned as the note it gives 5, and returned
    // as the channel it maps back to 4.
    const NoteOn out = RunNoteOn(Handler("channel, nil, channel"), {60, 100, 4});
    EXPECT_EQ(out.note, 5);
    EXPECT_EQ(out.channel, 4);
}

TEST(LuaScript, EndlessLoopsAreStopped)
{
    // Each body spins forever in a different way: a bare loop, loops inside pcall or xpcall bodies
    // and handlers that could swallow an error, unbounded recursion, and repeated pcall(error).
    for (const char* body : {"while true do end", "while true do pcall(function() while true do end end) end",
                             "local function f() return f() end f()",
                             "while true do xpcall(function() while true do end end, function() while true do end end) end",
                             "while true do local ok = pcall(error) end"}) {
        const std::string script = std::string("function onNoteOn(n, v, c) ") + body + " return 1, 1, 1 end";
        // A stopped handler leaves the message as it was, so its trailing return of 1, 1, 1 never
        // takes effect.
        const NoteOn out = RunNoteOn(script);
        EXPECT_EQ(out.note, 60) << body;
        EXPECT_EQ(out.velocity, 100) << body;

        LuaTestResult result;
        std::string error;
        // TestLuaModifier must fail with a message that begins with the handler name; rfind at
        // position 0 checks only that prefix.
        EXPECT_FALSE(TestLuaModifier(script, result, error)) << body;
        EXPECT_EQ(error.rfind("onNoteOn test: ", 0), 0u) << error;
    }
}

TEST(LuaScript, InstructionLimitMessage)
{
    for (const char* script : {"function onNoteOn() while true do end end",
                               "function onNoteOn() while true do pcall(function() while true do end end) end end"}) {
        LuaTestResult result;
        std::string error;
        EXPECT_FALSE(TestLuaModifier(script, result, error));
        EXPECT_EQ(error, "onNoteOn test: [string \"modifier\"]:1: modifier instruction limit exceeded") << script;
    }
}

TEST(LuaScript, EndlessTopLevelCodeFailsToLoad)
{
    // Top-level code runs during Load, so an endless chunk leaves the state not ready, with the
    // limit error stored in error.
    LuaScriptState state;
    state.Load("while true do pcall(function() while true do end end) end");
    EXPECT_FALSE(state.ready);
    EXPECT_NE(state.error.find("modifier instruction limit exceeded"), std::string::npos) << state.error;
}

TEST(LuaScript, TheLimitIsPerCall)
{
    // Each call may use most of the budget; globals persist between calls.
    const uint64_t id = NextId();
    // The id is reused on purpose: count starts at 0 once at load, and on the i-th call it becomes
    // i and is returned as the note.
    const std::string script = "count = 0\nfunction onNoteOn(n, v, c)\n  for i = 1, 2000 do end\n  count = count + 1\n"
                               "  return count, v, c\nend";
    for (int i = 1; i <= 5; ++i) {
        uint8_t note = 60;
        uint8_t channel = 0;
        double velocity = 100;
        ApplyLuaModifier(nullptr, id, script, 1, true, nullptr, nullptr, velocity, note, channel, nullptr);
        EXPECT_EQ(note, i);
    }
}

TEST(LuaScript, MemoryCapHolds)
{
    // Building this concatenation of 1.2 million bytes is expected to pass kLuaMemoryLimit. The
    // call then fails with Lua's out-of-memory message and the note stays 60.
    const std::string script = "function onNoteOn(n, v, c)\n  local s = string.rep('x', 600000) .. string.rep('y', 600000)\n"
                               "  return 1, 1, 1\nend";
    const NoteOn out = RunNoteOn(script);
    EXPECT_EQ(out.note, 60);

    LuaTestResult result;
    std::string error;
    EXPECT_FALSE(TestLuaModifier(script, result, error));
    EXPECT_NE(error.find("not enough memory"), std::string::npos) << error;

    LuaScriptState state;
    // A 2 MiB global built at load time also fails, and the bytes counted must stay within the
    // limit even after the refused allocation.
    state.Load("big = string.rep('x', 2 * 1024 * 1024)\nfunction onNoteOn() end");
    EXPECT_FALSE(state.ready);
    EXPECT_LE(state.bytesInUse, kLuaMemoryLimit);
}

TEST(LuaScript, AllocatorCountsAndRefuses)
{
    uint64_t inUse = 0;
    // When the pointer is null, Lua passes a type tag in place of the old size, so only the new
    // size of 1000 is counted.
    void* a = LuaLimitedAlloc(&inUse, nullptr, 5 /* a type tag, not a size */, 1000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(inUse, 1000u);
    // Asking for the whole limit on top of the 1000 bytes in use would exceed it, so the allocator
    // returns null and counts nothing.
    EXPECT_EQ(LuaLimitedAlloc(&inUse, nullptr, 0, kLuaMemoryLimit), nullptr);
    // Resizing subtracts the old size and adds the new one: 1000 - 1000 + 100 = 100.
    void* b = LuaLimitedAlloc(&inUse, a, 1000, 100);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(inUse, 100u);
    // A growth that would pass the limit returns null and leaves the count at 100.
    EXPECT_EQ(LuaLimitedAlloc(&inUse, b, 100, kLuaMemoryLimit + 1), nullptr);
    EXPECT_EQ(inUse, 100u);
    // A new size of zero frees the block, returns null as Lua's allocator contract requires, and
    // drops the count to zero.
    EXPECT_EQ(LuaLimitedAlloc(&inUse, b, 100, 0), nullptr);
    EXPECT_EQ(inUse, 0u);
}

TEST(LuaScript, SandboxHasOnlyTheSafeLibraries)
{
    // Each of these globals or library tables must be absent, so calling it raises an error that
    // mentions a nil value.
    for (const char* call : {"print('x')", "load('return 1')", "dofile('/etc/passwd')", "loadfile('x')",
                             "collectgarbage()", "os.exit()", "io.open('x')", "require('os')", "debug.getinfo(1)",
                             "coroutine.create(print)", "package.loadlib('x', 'y')"}) {
        LuaTestResult result;
        std::string error;
        const std::string script = std::string("function onNoteOn() ") + call + " end";
        EXPECT_FALSE(TestLuaModifier(script, result, error)) << call;
        EXPECT_NE(error.find("nil"), std::string::npos) << call << ": " << error;
    }
    LuaTestResult result;
    std::string error;
    // The string, table, math and utf8 libraries stay usable. The digit count of the test note
    // (two), plus 1 for the concatenated 'a', plus 2 for utf8.len gives note 5.
    EXPECT_TRUE(TestLuaModifier("function onNoteOn(n, v, c) return math.floor(#string.format('%d', n) + "
                                "#table.concat({'a'}) + utf8.len('ab')), v, c end",
                                result, error))
        << error;
    EXPECT_EQ(result.noteOnNote, 5);
}

TEST(LuaScript, PrecompiledChunksAreRefused)
{
    LuaScriptState state;
    // These leading bytes make the text a precompiled chunk. Load must refuse it with Lua's
    // binary-chunk error rather than run it.
    state.Load(std::string("\x1bLua\x54\x00", 6) + "garbage");
    EXPECT_FALSE(state.ready);
    EXPECT_NE(state.error.find("attempt to load a binary chunk"), std::string::npos) << state.error;
}

TEST(LuaScript, WorkHiddenInLibraryCallsIsRefused)
{
    // Each body makes one call do a huge amount of work: a vast repeat or move, a backtracking
    // pattern, a __len of 1e15 handed to table.insert, table.remove or table.concat, or a looping
    // __gc finalizer or xpcall handler. Every one must end in failure instead of hanging.
    for (const char* body : {"string.rep('x', 1e9)", "table.move({}, 1, 1e15, 1)",
                             "setmetatable({}, {__gc = function() while true do end end})",
                             "string.find(string.rep('a', 5000), '.-.-.-.-b')",
                             "string.rep('a', 100000):gsub('a*a*b', '')",
                             "table.insert(setmetatable({}, {__len = function() return 1e15 end}), 1, 0)",
                             "table.remove(setmetatable({}, {__len = function() return 1e15 end}), 1)",
                             "table.concat(setmetatable({}, {__index = rawlen}), '', 1, 1e15)",
                             "xpcall(function() while true do end end, function() while true do end end)"}) {
        LuaTestResult result;
        std::string error;
        const std::string script = std::string("function onNoteOn() ") + body + " end";
        EXPECT_FALSE(TestLuaModifier(script, result, error)) << body;
    }
    // Ordinary uses still work.
    LuaTestResult result;
    std::string error;
    // b is 72, t.x is 1 from __index, and u[1] is 1 after sorting, so the note is 72 + 1 + 1 - 1 =
    // 73. s is 'ab,ab,ab', whose length of 8 becomes the velocity. Repeating an empty string 1e15
    // times must still pass, since it produces nothing.
    EXPECT_TRUE(TestLuaModifier("function onNoteOn(n, v, c)\n  local s = string.rep('ab', 3, ',')\n"
                                "  local a, b = ('key=72'):match('(%a+)=(%d+)')\n"
                                "  local t = setmetatable({}, {__index = function() return 1 end})\n"
                                "  local u = {3, 1, 2} table.sort(u)\n"
                                "  assert(string.rep('', 1e15) == '' and string.rep('', 1e15, '') == '')\n"
                                "  return tonumber(b) + t.x + u[1] - 1, #s, c\nend",
                                result, error))
        << error;
    EXPECT_EQ(result.noteOnNote, 73);
    EXPECT_EQ(result.noteOnVelocity, 8);
}

TEST(LuaScript, LoadMessages)
{
    struct Case {
        std::string script;
        const char* error;
    };
    // Fixed messages cover empty text, text of more than 32768 bytes, no handler function (a
    // non-function onNoteOn does not count), and a load error whose value is not a string.
    const Case cases[] = {
        {"", "Script is empty."},
        {std::string(32769, ' '), "Script exceeds the 32 KiB limit."},
        {"x = 1", "Script must define at least one of onNoteOn, onCC, or onAftertouch."},
        {"onNoteOn = 5", "Script must define at least one of onNoteOn, onCC, or onAftertouch."},
        {"error({})", "Unable to load Lua script."},
    };
    for (const Case& c : cases) {
        LuaTestResult result;
        std::string error;
        EXPECT_FALSE(TestLuaModifier(c.script, result, error));
        EXPECT_EQ(error, c.error);
    }
    LuaTestResult result;
    std::string error;
    // A syntax error passes Lua's own message through, prefixed with the chunk name modifier and
    // the line.
    EXPECT_FALSE(TestLuaModifier("function onNoteOn(", result, error));
    EXPECT_EQ(error.rfind("[string \"modifier\"]:1:", 0), 0u) << error;

    // 32768 bytes are allowed.
    std::string longest = "function onCC(a, b, c) return a, b, c end\n";
    // Padding with spaces brings the text to exactly 32768 bytes, the largest size accepted.
    longest += std::string(32768 - longest.size(), ' ');
    EXPECT_TRUE(TestLuaModifier(longest, result, error)) << error;
}

TEST(LuaScript, OversizedOrEmptyScriptsNeverRun)
{
    // The text is one byte over the limit. Its handler would set note 1, but the script must never
    // run.
    std::string script = Handler("1, 1, 1");
    script += std::string(32769 - script.size(), ' ');
    EXPECT_EQ(RunNoteOn(script).note, 60);
    EXPECT_EQ(RunNoteOn("").note, 60);

    NoteOn message;
    // Id 0 must never run a script, even a valid one.
    ApplyLuaModifier(nullptr, 0, Handler("1, 1, 1"), 1, true, nullptr, nullptr, message.velocity, message.note,
                     message.channel, nullptr);
    EXPECT_EQ(message.note, 60);
}

TEST(LuaScript, TestRunReportsEachHandler)
{
    LuaTestResult result;
    std::string error;
    // Only onCC is defined. The note-on and aftertouch fields keep their LuaTestResult defaults,
    // while the CC fields show the handler applied to the test input; for example, the CC number
    // 74 + 1 gives 75.
    ASSERT_TRUE(TestLuaModifier("function onCC(n, v, c, i) return n + 1, v / 2, c end", result, error)) << error;
    // A default-constructed result holds the values a handler that never ran leaves behind.
    const LuaTestResult start;
    EXPECT_EQ(result.noteOnNote, start.noteOnNote);
    EXPECT_EQ(result.noteOnVelocity, start.noteOnVelocity);
    EXPECT_EQ(result.ccNumber, 75);
    EXPECT_EQ(result.ccValue, 32);
    EXPECT_EQ(result.ccChannel, 4);
    EXPECT_EQ(result.aftertouchPressure, start.aftertouchPressure);

    // The default script returns its inputs, so these channels are the ones TestLuaModifier feeds
    // each handler: 1 for note-on, 4 for CC and aftertouch.
    ASSERT_TRUE(TestLuaModifier(DefaultLuaScript, result, error)) << error;
    EXPECT_EQ(result.noteOnChannel, 1);
    EXPECT_EQ(result.ccChannel, 4);
    EXPECT_EQ(result.aftertouchChannel, 4);

    // Wrong return types, and errors raised with a non-string value, produce fixed messages naming
    // the handler and its three fields.
    EXPECT_FALSE(TestLuaModifier("function onCC() return {} end", result, error));
    EXPECT_EQ(error, "onCC must return numbers or nil for CC number, CC value, and channel.");
    EXPECT_FALSE(TestLuaModifier("function onAftertouch() return 1, false end", result, error));
    EXPECT_EQ(error, "onAftertouch must return numbers or nil for note, pressure, and channel.");
    EXPECT_FALSE(TestLuaModifier("function onNoteOn() error({}) end", result, error));
    EXPECT_EQ(error, "onNoteOn test: Lua callback execution failed.");
}

TEST(LuaScript, OnlyOnCCLeavesNoteOnsAndPressure)
{
    const std::string script = "function onCC(n, v, c) return 1, 2, 3 end";
    // With only onCC defined, a note-on passes unchanged and aftertouch pressure stays at 50.
    EXPECT_EQ(RunNoteOn(script).note, 60);

    uint8_t note = 255;
    uint8_t channel = 0;
    double velocity = 0;
    double pressure = 50;
    ApplyLuaModifier(nullptr, NextId(), script, 1, false, nullptr, nullptr, velocity, note, channel, &pressure);
    EXPECT_EQ(pressure, 50);
}

TEST(LuaScript, ChannelPressureHasNoNote)
{
    // Note 255 means channel pressure, so the handler must receive nil for the note. Its returned
    // note 99 is dropped, while pressure 50 / 2 = 25 applies and script channel 5 becomes
    // zero-based 4.
    const std::string script =
        "function onAftertouch(note, pressure, channel) if note ~= nil then error('note') end return 99, pressure / 2, 5 end";
    uint8_t note = 255;
    uint8_t channel = 0;
    double velocity = 0;
    double pressure = 50;
    ApplyLuaModifier(nullptr, NextId(), script, 1, false, nullptr, nullptr, velocity, note, channel, &pressure);
    EXPECT_EQ(note, 255);
    EXPECT_EQ(pressure, 25);
    EXPECT_EQ(channel, 4);

    // A real note number makes this polyphonic aftertouch, so the returned note applies: 60 + 1 =
    // 61.
    uint8_t polyNote = 60;
    pressure = 50;
    ApplyLuaModifier(nullptr, NextId(), "function onAftertouch(n, p, c) return n + 1, p, c end", 1, false, nullptr,
                     nullptr, velocity, polyNote, channel, &pressure);
    EXPECT_EQ(polyNote, 61);
}

TEST(LuaScript, NoteOffsNeverReachAHandler)
{
    NoteOn message;
    // A message that is neither a note-on nor carrying a controller or pressure is a note-off
    // here, and no handler may touch it.
    ApplyLuaModifier(nullptr, NextId(), Handler("1, 1, 1"), 1, false, nullptr, nullptr, message.velocity, message.note,
                     message.channel, nullptr);
    EXPECT_EQ(message.note, 60);
}

TEST(LuaScript, StateIsRebuiltWhenTheTextChanges)
{
    const uint64_t id = NextId();
    NoteOn message;
    // Reusing the id with new text rebuilds the state, so the note follows each new return value.
    ApplyLuaModifier(nullptr, id, Handler("1"), 1, true, nullptr, nullptr, message.velocity, message.note,
                     message.channel, nullptr);
    EXPECT_EQ(message.note, 1);
    ApplyLuaModifier(nullptr, id, Handler("2"), 1, true, nullptr, nullptr, message.velocity, message.note,
                     message.channel, nullptr);
    EXPECT_EQ(message.note, 2);
    // A broken text stays broken (and cached) until it changes again.
    ApplyLuaModifier(nullptr, id, "function (", 1, true, nullptr, nullptr, message.velocity, message.note,
                     message.channel, nullptr);
    // The failed load leaves the message at the previous call's result of 2.
    EXPECT_EQ(message.note, 2);
    // The broken state stays in this thread's cache at the same place, marked not ready.
    ASSERT_TRUE(ThreadLuaScriptCache().count(LuaPreviewPlace(id)));
    EXPECT_FALSE(ThreadLuaScriptCache().at(LuaPreviewPlace(id))->ready);
}

TEST(LuaScript, EachThreadHasItsOwnStates)
{
    const uint64_t id = NextId();
    // Two calls on this thread count up to 2. A new thread builds its own state for the same id,
    // so its first call returns 1.
    const std::string script = "count = 0\nfunction onNoteOn(n, v, c) count = count + 1 return count end";
    NoteOn main;
    ApplyLuaModifier(nullptr, id, script, 1, true, nullptr, nullptr, main.velocity, main.note, main.channel, nullptr);
    ApplyLuaModifier(nullptr, id, script, 1, true, nullptr, nullptr, main.velocity, main.note, main.channel, nullptr);
    EXPECT_EQ(main.note, 2);

    uint8_t other = 0;
    std::thread([&] {
        NoteOn message;
        ApplyLuaModifier(nullptr, id, script, 1, true, nullptr, nullptr, message.velocity, message.note,
                         message.channel, nullptr);
        other = message.note;
    }).join();
    EXPECT_EQ(other, 1);
}

TEST(LuaScript, Globals)
{
    LuaTestResult result;
    std::string error;
    // toNoteString names note 60 C3, so 0 is C-2 and 127 is G8. noteOctave follows the same
    // numbering, pitchClass(61) is 1, and midiNoteToFrequency puts note 69 at exactly 440.
    ASSERT_TRUE(TestLuaModifier(
        "function onNoteOn()\n"
        "  assert(toNoteString(61) == 'C#3', toNoteString(61))\n"
        "  assert(toNoteString(0) == 'C-2' and toNoteString(127) == 'G8')\n"
        "  assert(midiNoteToFrequency(69) == 440.0)\n"
        "  assert(isBlackKey(61) and not isBlackKey(60) and isWhiteKey(60) and not isWhiteKey(70))\n"
        "  assert(pitchClass(61) == 1 and noteOctave(60) == 3 and noteOctave(0) == -2)\n"
        "  return 1\nend",
        result, error))
        << error;

    // The note helpers raise an error for notes outside 0..127 and for numbers that are not whole.
    EXPECT_FALSE(TestLuaModifier("function onNoteOn() isBlackKey(128) end", result, error));
    EXPECT_NE(error.find("MIDI note must be between 0 and 127"), std::string::npos) << error;
    EXPECT_FALSE(TestLuaModifier("function onNoteOn() pitchClass(60.5) end", result, error));
    EXPECT_NE(error.find("number has no integer representation"), std::string::npos) << error;
}

TEST(LuaScript, XpcallStillHandsTheErrorToItsHandler)
{
    LuaTestResult result;
    std::string error;
    // Whatever limits apply, xpcall must still pass the error to its handler and use the handler's
    // result. Extra arguments and multiple results must also pass through.
    ASSERT_TRUE(TestLuaModifier(
        "function onNoteOn()\n"
        "  local ok, message = xpcall(function() error('boom', 0) end, function(e) return 'handled ' .. e end)\n"
        "  assert(not ok and message == 'handled boom', tostring(message))\n"
        "  local ok2, a, b = xpcall(function(x, y) return x + y, y end, tostring, 2, 3)\n"
        "  assert(ok2 and a == 5 and b == 3)\n"
        "  return 1\nend",
        result, error))
        << error;
    EXPECT_EQ(result.noteOnNote, 1);
}

TEST(LuaScript, CallsThatWorkHardInsideLibraryFunctionsRunOutOfBudget)
{
    // Each pass copies 200 KB inside string.upper: the instruction limit alone
    // would allow some 1600 passes, the CPU-time budget stops it far sooner.
    const uint64_t id = NextId();
    // passes is a global so it can be read from the cached state after the endless call is
    // stopped.
    const std::string script = "passes = 0\nlocal s = string.rep('x', 200000)\n"
                               "function onNoteOn(n, v, c)\n  while true do passes = passes + 1; local t = s:upper() end\nend";
    NoteOn message;
    ApplyLuaModifier(nullptr, id, script, 1, true, nullptr, nullptr, message.velocity, message.note,
                     message.channel, nullptr);
    EXPECT_EQ(message.note, 60);
    // Reads straight from this thread's cached lua_State; lua_settop(L, 0) removes the pushed
    // value again.
    lua_State* L = ThreadLuaScriptCache().at(LuaPreviewPlace(id))->state;
    lua_getglobal(L, "passes");
    const lua_Integer passes = lua_tointeger(L, -1);
    lua_settop(L, 0);
    EXPECT_GT(passes, 0);
    EXPECT_LT(passes, 1000);
}

TEST(LuaScript, StateRecoversAfterRunningOutOfMemory)
{
    const uint64_t id = NextId();
    // The 400000-byte global fits under the cap at load time. A velocity over 100 builds a
    // 100000-entry table that is expected to run out of memory.
    const std::string script = "big = string.rep('x', 400000)\n"
                               "function onNoteOn(n, v, c)\n"
                               "  if v > 100 then local t = {} for i = 1, 100000 do t[i] = i end end\n"
                               "  return n + 1, v, c\nend";
    auto play = [&](double velocity) {
        NoteOn message{60, velocity, 0};
        ApplyLuaModifier(nullptr, id, script, 1, true, nullptr, nullptr, message.velocity, message.note,
                         message.channel, nullptr);
        return message.note;
    };
    EXPECT_EQ(play(90), 61);
    EXPECT_EQ(play(120), 60); // ran out of memory: unchanged
    EXPECT_LE(ThreadLuaScriptCache().at(LuaPreviewPlace(id))->bytesInUse, kLuaMemoryLimit);
    // After the failure, the same state works again without a reload, with its counted bytes back
    // under the cap.
    EXPECT_EQ(play(90), 61);
}

TEST(LuaScript, LoadingAgainReplacesTheState)
{
    // Each Load replaces the previous state. A script without handlers clears hasOnCC, and empty
    // text leaves no lua_State, zero bytes counted and the empty-script message.
    LuaScriptState state;
    state.Load("function onCC() end");
    ASSERT_TRUE(state.ready);
    EXPECT_TRUE(state.hasOnCC);
    state.Load("x = 1");
    EXPECT_FALSE(state.ready);
    EXPECT_FALSE(state.hasOnCC);
    state.Load("");
    EXPECT_EQ(state.state, nullptr);
    EXPECT_EQ(state.bytesInUse, 0u);
    EXPECT_EQ(state.error, "Script is empty.");
}
