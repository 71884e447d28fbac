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
    bool limitTripped = false;
    std::chrono::steady_clock::time_point deadline{}; // before it, the budget cannot be spent
    int64_t cpuStartNs = -1;                           // thread CPU time at the first hook

    LuaScriptState() = default;
    ~LuaScriptState();
    LuaScriptState(const LuaScriptState&) = delete;
    LuaScriptState& operator=(const LuaScriptState&) = delete;

    // Builds the sandbox and runs the script's top level; a state loaded
    // before is closed first.
    void Load(const std::string& text);
};

// The calling thread's states by modifier uniqueId; never shared between threads.
using LuaScriptCache = std::unordered_map<uint64_t, std::unique_ptr<LuaScriptState>>;
LuaScriptCache& ThreadLuaScriptCache();
// Closes every state of the calling thread's cache; runs by itself when the thread ends.
void ClearLuaScriptCache();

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
// failure (load, run time, limits) leaves every value as it came.
void ApplyLuaModifier(uint64_t modifierId, const std::string& script, uint64_t inputOrdinal, bool isNoteOn,
                      uint8_t* controllerNumber, double* controllerValue, double& velocity, uint8_t& note,
                      uint8_t& channel, double* pressure);

// Loads the script into a temporary state and runs each handler once with
// fixed inputs. False with a readable error when anything fails.
bool TestLuaModifier(const std::string& script, LuaTestResult& result, std::string& error);

// The string on top of the stack, or defaultMessage when that is not a string.
std::string LuaErrorString(lua_State* state, const char* defaultMessage);
void* LuaLimitedAlloc(void* userData, void* block, size_t oldSize, size_t newSize);
void LuaInstructionLimitHook(lua_State* state, lua_Debug* debug);
