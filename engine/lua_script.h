#pragma once
// Lua script modifiers: one sandboxed Lua state per script and thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

struct lua_State;
struct lua_Debug;

inline constexpr uint64_t kLuaMemoryLimit = 0x100000;   // bytes per script state
inline constexpr size_t kLuaScriptSizeLimit = 32768;     // bytes of source
inline constexpr int kLuaInstructionLimit = 10000;       // VM instructions per call
// CPU-time budget of one call: instructions that each do a lot of work in C
// (long string copies, big sorts) must not hold up the worker either. CPU
// time, not wall time, so that a thread preempted mid-call does not fail a
// script that did nothing wrong.
inline constexpr std::chrono::milliseconds kLuaCallTimeBudget{10};
// One stuck script must not hold up every route. All the scripts a message
// meets on its way to one output share a CPU-time budget, all the scripts
// of one route share another per second, and every state of the process
// together has a memory cap. A script that keeps tripping its own limits is
// switched off (kLuaStrikesToSwitchOff trips, each within kLuaStrikeWindow
// of the one before).
inline constexpr std::chrono::milliseconds kLuaMessageTimeBudget{20};
inline constexpr std::chrono::milliseconds kLuaRouteTimeBudgetPerSecond{200};
inline constexpr uint64_t kLuaTotalMemoryLimit = 64ull << 20;
inline constexpr int kLuaStrikesToSwitchOff = 3;
inline constexpr std::chrono::seconds kLuaStrikeWindow{10};

// Bytes held by every script state of the process, all threads together.
uint64_t LuaTotalBytesInUse();

// Where a script modifier sits. Every place keeps its own compiled state and
// globals: the same modifier ids in two lists, or equal texts on two routes,
// never share one.
enum class LuaScriptList : uint8_t { Route, InputPort, OutputPort, Preview };
struct LuaScriptPlace {
    uint64_t routeId = 0;
    uint64_t portKey = 0;     // the port of an input or output list; a preview's modifier id
    LuaScriptList list = LuaScriptList::Preview;
    uint32_t index = 0;       // position in the list
    bool operator==(const LuaScriptPlace&) const = default;
};
struct LuaScriptPlaceHash {
    size_t operator()(const LuaScriptPlace& p) const;
};
// The place of a modifier run outside a route (curve previews, tests).
LuaScriptPlace LuaPreviewPlace(uint64_t modifierId);

// Script time spent by one route in its current one-second window (worker only).
struct LuaRouteBudget {
    int64_t windowStartNs = 0;
    int64_t spentNs = 0;
};

// The script time one message has spent on its way to one output.
struct LuaMessageBudget {
    int64_t spentNs = 0;
    LuaRouteBudget* route = nullptr;   // looked up at the message's first script call
};

// What the engine tells a script call about where it runs.
struct LuaCallSite {
    LuaScriptPlace place;
    const char* routeName = "";       // for the switch-off message
    uint32_t modifierNumber = 0;
    LuaMessageBudget* budget = nullptr;
};

// One compiled script. The allocator counts into bytesInUse and the hook finds
// the record through the Lua state, so a record never moves while its state
// lives: keep it behind a pointer.
struct LuaScriptState {
    uint64_t bytesInUse = 0;
    lua_State* state = nullptr;
    std::string script;                 // the source the state was built from
    std::string error;                  // why the script cannot run; empty when it can
    bool hasOnNoteOn = false;
    bool hasOnCC = false;
    bool hasOnAftertouch = false;
    bool ready = false;                 // loaded, with at least one handler

    // The running call's budget (see LuaInstructionLimitHook).
    int instructionsRun = 0;
    bool limitTripped = false;        // the call ran past a limit of its own
    bool sharedBudgetSpent = false;   // the message's or route's time ran out
    std::chrono::steady_clock::time_point callStart{};
    std::chrono::steady_clock::time_point deadline{}; // before it, the budget cannot be spent
    int64_t sharedLeftNs = -1;                         // the message's or route's time left; -1: no such limit
    int64_t sharedCpuEndNs = INT64_MAX;                // thread CPU time at which the shared budget is spent
    int64_t cpuStartNs = -1;                           // thread CPU time at the call's start, from the first hook

    // Trips of its own limits; kLuaStrikesToSwitchOff close together switch it off.
    uint64_t modifierId = 0;          // the modifier the state was built for
    int strikes = 0;
    int64_t lastStrikeNs = 0;
    bool switchedOff = false;

    LuaScriptState() = default;
    ~LuaScriptState();
    LuaScriptState(const LuaScriptState&) = delete;
    LuaScriptState& operator=(const LuaScriptState&) = delete;

    // Builds the sandbox and runs the script's top level; a state loaded
    // before is closed first.
    void Load(const std::string& text);
};

// The calling thread's states by place; never used by two threads at once.
using LuaScriptCache = std::unordered_map<LuaScriptPlace, std::unique_ptr<LuaScriptState>, LuaScriptPlaceHash>;
LuaScriptCache& ThreadLuaScriptCache();
// Closes every state of the calling thread's cache; runs by itself when the thread ends.
void ClearLuaScriptCache();
// The routes run on whichever thread holds the engine (the worker, or the
// input thread while the worker is idle), and a script keeps one state
// whichever runs it: while `use` is set, the calling thread's cache and time
// accounts are the engine's. Only with the engine held.
void UseEngineLuaScripts(bool use);

// What the editor's test run got back; each field keeps its start value when
// its handler is missing or returns nil for it. Channels are 1-based.
struct LuaTestResult {
    uint8_t noteOnNote = 60;
    double noteOnVelocity = 64.0;
    uint8_t noteOnChannel = 1;
    uint8_t ccNumber = 74;
    double ccValue = 64.0;
    uint8_t ccChannel = 1;
    uint8_t aftertouchNote = 60;
    double aftertouchPressure = 64.0;
    uint8_t aftertouchChannel = 4;
};

// Runs the handler that fits the message and applies what it returns. Any
// failure (load, run time, limits) leaves every value as it came. Without a
// site (previews) the state is keyed by the modifier id and only the per-call
// limits apply.
void ApplyLuaModifier(const LuaCallSite* site, uint64_t modifierId, const std::string& script, uint64_t inputOrdinal,
                      bool isNoteOn, uint8_t* controllerNumber, double* controllerValue, double& velocity,
                      uint8_t& note, uint8_t& channel, double* pressure);

// Loads the script into a temporary state and runs each handler once with
// fixed inputs. False with a readable error when anything fails.
bool TestLuaModifier(const std::string& script, LuaTestResult& result, std::string& error);

// The string on top of the stack, or defaultMessage when that is not a string.
std::string LuaErrorString(lua_State* state, const char* defaultMessage);
void* LuaLimitedAlloc(void* userData, void* block, size_t oldSize, size_t newSize);
void LuaInstructionLimitHook(lua_State* state, lua_Debug* debug);
