// Lua script modifiers.
//
// [SECTION] Allocator and instruction limit
// [SECTION] Script globals
// [SECTION] Sandbox guards (C functions whose work the count hook cannot see)
// [SECTION] Building a state
// [SECTION] Calling a handler
// [SECTION] Per-thread cache
// [SECTION] Time budgets and switching off
// [SECTION] ApplyLuaModifier
// [SECTION] TestLuaModifier
#include "engine/lua_script.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include <fmt/format.h>

#include "core/log.h"
#include "engine/ports_snapshot.h"

// [SECTION] Allocator and instruction limit

namespace {

// Reading the thread's CPU clock is a system call that costs more than a
// short handler (1.6 us on a virtual machine): a call reads only the steady
// clock, and the CPU clock is read from the count hook, which a call reaches
// only after kHookStride instructions. Frequent enough that a call whose
// instructions each work hard in C (long string copies) meets its time limit
// within a fraction of it.
constexpr int kHookStride = 100;

LuaScriptState* OwnerOf(lua_State* L)
{
    return *static_cast<LuaScriptState**>(lua_getextraspace(L));
}

int64_t ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

using SteadyTime = std::chrono::steady_clock::time_point;
constexpr int64_t kNoSharedLimit = -1;

int64_t NsBetween(SteadyTime from, SteadyTime to)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
}

// now: the steady clock at the call's start. sharedLeftNs: the CPU time the
// message or route may still spend, or kNoSharedLimit.
void ArmCallBudget(LuaScriptState& s, SteadyTime now, int64_t sharedLeftNs = kNoSharedLimit)
{
    s.instructionsRun = 0;
    s.limitTripped = false;
    s.sharedBudgetSpent = false;
    s.cpuStartNs = -1;
    s.callStart = now;
    s.deadline = now + kLuaCallTimeBudget;
    s.sharedLeftNs = sharedLeftNs;
    s.sharedCpuEndNs = std::numeric_limits<int64_t>::max();
    if (sharedLeftNs != kNoSharedLimit)
        s.deadline = std::min(s.deadline, now + std::chrono::nanoseconds(sharedLeftNs));
    lua_sethook(s.state, LuaInstructionLimitHook, LUA_MASKCOUNT, kHookStride);
}

void ArmCallBudget(LuaScriptState& s)
{
    ArmCallBudget(s, std::chrono::steady_clock::now());
}

void DisarmCallBudget(LuaScriptState& s)
{
    lua_sethook(s.state, nullptr, 0, 0);
}

enum class BudgetCheck { Left, OwnSpent, SharedSpent };

// Calls short enough never to reach the hook pay nothing; longer ones read
// the thread's CPU clock once, and again only when the wall clock says a
// budget may be gone (CPU time never runs ahead of wall time). Every budget
// counts CPU time: a worker preempted by a busy machine must not cut short,
// or switch off, a script that did nothing wrong.
BudgetCheck CheckCallBudget(LuaScriptState& s)
{
    const auto now = std::chrono::steady_clock::now();
    if (s.cpuStartNs < 0) {
        // The first stride (a hundred instructions) goes uncounted: its wall
        // time would count a preemption on a busy machine as the script's.
        s.cpuStartNs = ThreadCpuNs();
        if (s.sharedLeftNs != kNoSharedLimit)
            s.sharedCpuEndNs = s.cpuStartNs + s.sharedLeftNs;
    }
    if (now < s.deadline)
        return BudgetCheck::Left;
    const int64_t cpuNs = ThreadCpuNs();
    const int64_t budgetNs = std::chrono::nanoseconds(kLuaCallTimeBudget).count();
    const int64_t usedNs = cpuNs - s.cpuStartNs;
    // A call that used its own budget tripped its own limit, even when the
    // shared one ran out by the same check.
    if (usedNs >= budgetNs)
        return BudgetCheck::OwnSpent;
    if (cpuNs >= s.sharedCpuEndNs)
        return BudgetCheck::SharedSpent;
    s.deadline = now + std::chrono::nanoseconds(std::min(budgetNs - usedNs, s.sharedCpuEndNs - cpuNs));
    return BudgetCheck::Left;
}

std::atomic<uint64_t> totalBytesInUse{0};

// Takes `bytes` more from the process-wide cap; false when they do not fit.
bool ReserveTotalBytes(uint64_t bytes)
{
    uint64_t total = totalBytesInUse.load(std::memory_order_relaxed);
    do {
        if (total > kLuaTotalMemoryLimit || kLuaTotalMemoryLimit - total < bytes)
            return false;
    } while (!totalBytesInUse.compare_exchange_weak(total, total + bytes, std::memory_order_relaxed));
    return true;
}

} // namespace

uint64_t LuaTotalBytesInUse()
{
    return totalBytesInUse.load(std::memory_order_relaxed);
}

// Every byte a state counts is also counted once in the process total.
void* LuaLimitedAlloc(void* userData, void* block, size_t oldSize, size_t newSize)
{
    auto* inUse = static_cast<uint64_t*>(userData);
    if (newSize == 0) {
        if (block) {
            std::free(block);
            const uint64_t freed = std::min<uint64_t>(oldSize, *inUse);
            *inUse -= freed;
            totalBytesInUse.fetch_sub(freed, std::memory_order_relaxed);
        }
        return nullptr;
    }
    // For a new block the old size only names the kind of object.
    const uint64_t old = std::min<uint64_t>(block ? oldSize : 0, *inUse);
    const uint64_t growth = newSize > old ? newSize - old : 0;
    if (growth > 0) {
        const uint64_t room = *inUse < kLuaMemoryLimit ? kLuaMemoryLimit - *inUse : 0;
        if (room < growth || !ReserveTotalBytes(growth))
            return nullptr;
    }
    void* grown = std::realloc(block, newSize);
    if (!grown) {
        totalBytesInUse.fetch_sub(growth, std::memory_order_relaxed);
        return nullptr;
    }
    if (growth == 0)
        totalBytesInUse.fetch_sub(old - newSize, std::memory_order_relaxed);
    *inUse = *inUse - old + newSize;
    return grown;
}

void LuaInstructionLimitHook(lua_State* L, lua_Debug*)
{
    LuaScriptState* s = OwnerOf(L);
    if (s && !s->limitTripped && !s->sharedBudgetSpent) {
        s->instructionsRun += kHookStride;
        const BudgetCheck check =
            s->instructionsRun < kLuaInstructionLimit ? CheckCallBudget(*s) : BudgetCheck::OwnSpent;
        if (check == BudgetCheck::Left)
            return;
        // Stay tripped until the call returns: a script that catches the
        // error with pcall meets it again at its very next instruction.
        (check == BudgetCheck::OwnSpent ? s->limitTripped : s->sharedBudgetSpent) = true;
        lua_sethook(L, LuaInstructionLimitHook, LUA_MASKCOUNT, 1);
    }
    // Level 0 is the function that was interrupted: its line is the prefix.
    luaL_where(L, 0);
    lua_pushliteral(L, "modifier instruction limit exceeded");
    lua_concat(L, 2);
    lua_error(L);
}

std::string LuaErrorString(lua_State* L, const char* defaultMessage)
{
    if (lua_gettop(L) > 0 && lua_type(L, -1) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        return std::string(text, length);
    }
    return defaultMessage;
}

// [SECTION] Script globals

namespace {

lua_Integer CheckNote(lua_State* L)
{
    const lua_Integer note = luaL_checkinteger(L, 1);
    luaL_argcheck(L, note >= 0 && note <= 127, 1, "MIDI note must be between 0 and 127");
    return note;
}

bool IsBlackPitchClass(lua_Integer note)
{
    switch (note % 12) {
    case 1: case 3: case 6: case 8: case 10:
        return true;
    default:
        return false;
    }
}

int LuaIsBlackKey(lua_State* L)
{
    lua_pushboolean(L, IsBlackPitchClass(CheckNote(L)));
    return 1;
}

int LuaIsWhiteKey(lua_State* L)
{
    lua_pushboolean(L, !IsBlackPitchClass(CheckNote(L)));
    return 1;
}

int LuaToNoteString(lua_State* L)
{
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const lua_Integer note = CheckNote(L);
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld", kNames[note % 12], static_cast<long long>(note / 12 - 2));
    lua_pushstring(L, text);
    return 1;
}

int LuaPitchClass(lua_State* L)
{
    lua_pushinteger(L, CheckNote(L) % 12);
    return 1;
}

int LuaNoteOctave(lua_State* L)
{
    lua_pushinteger(L, CheckNote(L) / 12 - 2);
    return 1;
}

int LuaMidiNoteToFrequency(lua_State* L)
{
    const lua_Integer note = CheckNote(L);
    lua_pushnumber(L, 440.0 * std::pow(2.0, (static_cast<double>(note) - 69.0) / 12.0));
    return 1;
}

// [SECTION] Sandbox guards (C functions whose work the count hook cannot see)
//
// The count hook only sees VM instructions. A few library functions can do
// unbounded work inside one call, and finalizers run with hooks switched off;
// these wrappers refuse those forms before the original function runs.

// Calls the original function (upvalue 1) with every argument.
int CallOriginal(lua_State* L)
{
    const int args = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, args, LUA_MULTRET);
    return lua_gettop(L);
}

// A __gc finalizer would run with the hook off, at any allocation or when
// the state closes on the worker.
int GuardedSetMetatable(lua_State* L)
{
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        const int type = lua_rawget(L, 2);
        lua_pop(L, 1);
        if (type != LUA_TNIL)
            return luaL_error(L, "__gc metamethods are not allowed in modifier scripts");
    }
    return CallOriginal(L);
}

// Lua runs a message handler with hooks switched off when the error came
// from the hook itself, so xpcall's handler could loop for ever. This xpcall
// calls the handler after the protected call has returned, hooks on.
int GuardedXpcall(lua_State* L)
{
    const int count = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_insert(L, 1);  // handler, f, handler, args...
    lua_remove(L, 3);  // handler, f, args...
    if (lua_pcall(L, count - 2, LUA_MULTRET, 0) == LUA_OK) {
        lua_pushboolean(L, 1);
        lua_replace(L, 1);
        return lua_gettop(L);
    }
    lua_call(L, 1, 1); // handler(error)
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
}

// string.rep("", n) loops n times without allocating anything.
int GuardedStringRep(lua_State* L)
{
    size_t length = 0;
    size_t separatorLength = 0;
    luaL_checklstring(L, 1, &length);
    const lua_Integer count = luaL_checkinteger(L, 2);
    luaL_optlstring(L, 3, "", &separatorLength);
    if (count <= 0 || length + separatorLength == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (static_cast<lua_Unsigned>(count) > kLuaMemoryLimit)
        return luaL_error(L, "resulting string too large");
    return CallOriginal(L);
}

// Table functions walk a range in C, and a __len or __index metamethod can
// make that range as long as the script likes without allocating anything.
constexpr lua_Integer kTableRangeLimit = 1 << 14;

bool RangeTooLong(lua_Integer first, lua_Integer last)
{
    return last >= first &&
           static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(first) >= static_cast<lua_Unsigned>(kTableRangeLimit);
}

// table.insert, table.remove, table.sort: bounded by the table's length.
int GuardedTableByLength(lua_State* L)
{
    if (luaL_len(L, 1) > kTableRangeLimit)
        return luaL_error(L, "table too long for a modifier script");
    return CallOriginal(L);
}

int GuardedTableMove(lua_State* L)
{
    if (RangeTooLong(luaL_checkinteger(L, 2), luaL_checkinteger(L, 3)))
        return luaL_error(L, "too many elements to move");
    return CallOriginal(L);
}

int GuardedTableConcat(lua_State* L)
{
    const lua_Integer first = luaL_optinteger(L, 3, 1);
    const lua_Integer last = lua_isnoneornil(L, 4) ? luaL_len(L, 1) : luaL_checkinteger(L, 4);
    if (RangeTooLong(first, last))
        return luaL_error(L, "too many elements to concatenate");
    return CallOriginal(L);
}

// Pattern matching backtracks without instructions: its work grows with the
// subject length to the power of the pattern's repetition items. gsub may
// also call a C function for every match.
constexpr double kPatternWorkLimit = 2.5e5;

int GuardedPatternFunction(lua_State* L)
{
    size_t subjectLength = 0;
    size_t patternLength = 0;
    luaL_checklstring(L, 1, &subjectLength);
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    const bool plainFind = lua_toboolean(L, lua_upvalueindex(2)) && lua_toboolean(L, 4);
    int exponent = 1;
    if (!plainFind) {
        for (size_t i = 0; i < patternLength; ++i) {
            const char c = pattern[i];
            if (c == '*' || c == '+' || c == '-' || c == '?' || (c == '%' && i + 1 < patternLength && pattern[i + 1] == 'b'))
                ++exponent;
        }
        if (patternLength > 0 && pattern[0] == '^')
            --exponent;
    }
    double cost = static_cast<double>(patternLength + 1);
    for (int i = 0; i < exponent && cost <= kPatternWorkLimit; ++i)
        cost *= static_cast<double>(subjectLength + 1);
    if (cost > kPatternWorkLimit)
        return luaL_error(L, "pattern too complex for a subject this long");
    return CallOriginal(L);
}

void WrapField(lua_State* L, const char* table, const char* name, lua_CFunction guard, int extraUpvalue = -1)
{
    lua_getglobal(L, table);
    lua_getfield(L, -1, name);
    int upvalues = 1;
    if (extraUpvalue >= 0) {
        lua_pushboolean(L, extraUpvalue);
        upvalues = 2;
    }
    lua_pushcclosure(L, guard, upvalues);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// [SECTION] Building a state

// Runs protected: an allocation failure anywhere here is an error, never a panic.
int BuildScriptState(lua_State* L)
{
    auto* s = static_cast<LuaScriptState*>(lua_touserdata(L, 1));
    lua_settop(L, 0);

    luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
    lua_pop(L, 1);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
    lua_pop(L, 1);
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
    lua_pop(L, 1);
    luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
    lua_pop(L, 1);
    luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 1);
    lua_pop(L, 1);

    for (const char* name : {"dofile", "loadfile", "load", "collectgarbage", "print"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }

    lua_register(L, "isBlackKey", LuaIsBlackKey);
    lua_register(L, "isWhiteKey", LuaIsWhiteKey);
    lua_register(L, "toNoteString", LuaToNoteString);
    lua_register(L, "pitchClass", LuaPitchClass);
    lua_register(L, "noteOctave", LuaNoteOctave);
    lua_register(L, "midiNoteToFrequency", LuaMidiNoteToFrequency);

    WrapField(L, LUA_GNAME, "setmetatable", GuardedSetMetatable);
    lua_pushcfunction(L, GuardedXpcall);
    lua_setglobal(L, "xpcall");
    WrapField(L, LUA_STRLIBNAME, "rep", GuardedStringRep);
    WrapField(L, LUA_STRLIBNAME, "find", GuardedPatternFunction, 1);
    WrapField(L, LUA_STRLIBNAME, "match", GuardedPatternFunction, 0);
    WrapField(L, LUA_STRLIBNAME, "gmatch", GuardedPatternFunction, 0);
    WrapField(L, LUA_STRLIBNAME, "gsub", GuardedPatternFunction, 0);
    WrapField(L, LUA_TABLIBNAME, "move", GuardedTableMove);
    WrapField(L, LUA_TABLIBNAME, "concat", GuardedTableConcat);
    WrapField(L, LUA_TABLIBNAME, "insert", GuardedTableByLength);
    WrapField(L, LUA_TABLIBNAME, "remove", GuardedTableByLength);
    WrapField(L, LUA_TABLIBNAME, "sort", GuardedTableByLength);

    // Text only: precompiled chunks are refused.
    if (luaL_loadbufferx(L, s->script.data(), s->script.size(), "modifier", "t") != LUA_OK)
        return lua_error(L);
    lua_call(L, 0, 0);

    lua_getglobal(L, "onNoteOn");
    s->hasOnNoteOn = lua_type(L, -1) == LUA_TFUNCTION;
    lua_getglobal(L, "onCC");
    s->hasOnCC = lua_type(L, -1) == LUA_TFUNCTION;
    lua_getglobal(L, "onAftertouch");
    s->hasOnAftertouch = lua_type(L, -1) == LUA_TFUNCTION;
    lua_settop(L, 0);
    return 0;
}

} // namespace

LuaScriptState::~LuaScriptState()
{
    if (state)
        lua_close(state);
}

void LuaScriptState::Load(const std::string& text)
{
    if (state) {
        lua_close(state);
        state = nullptr;
    }
    bytesInUse = 0;
    error.clear();
    hasOnNoteOn = hasOnCC = hasOnAftertouch = ready = false;
    script = text;
    if (text.empty()) {
        error = "Script is empty.";
        return;
    }
    if (text.size() > kLuaScriptSizeLimit) {
        error = "Script exceeds the 32 KiB limit.";
        return;
    }
    state = lua_newstate(LuaLimitedAlloc, &bytesInUse);
    if (!state) {
        error = "Unable to create Lua state.";
        return;
    }
    *static_cast<LuaScriptState**>(lua_getextraspace(state)) = this;

    lua_pushcfunction(state, BuildScriptState);
    lua_pushlightuserdata(state, this);
    ArmCallBudget(*this);
    const int status = lua_pcall(state, 1, 0, 0);
    DisarmCallBudget(*this);
    if (status != LUA_OK) {
        error = LuaErrorString(state, "Unable to load Lua script.");
        lua_settop(state, 0);
        hasOnNoteOn = hasOnCC = hasOnAftertouch = false;
        return;
    }
    lua_settop(state, 0);
    ready = hasOnNoteOn || hasOnCC || hasOnAftertouch;
    if (!ready)
        error = "Script must define at least one of onNoteOn, onCC, or onAftertouch.";
}

// [SECTION] Calling a handler

namespace {

struct HandlerCall {
    const char* name;
    bool hasFirst;         // false: the first argument is nil
    lua_Integer first;
    double second;
    lua_Integer channel;   // 1-based
    lua_Integer inputOrdinal;
    bool found = false;
    bool outOfMemory = false;
};

// Runs protected: looking the handler up may run the script's own metamethods.
int CallHandler(lua_State* L)
{
    auto* call = static_cast<HandlerCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    if (lua_getglobal(L, call->name) != LUA_TFUNCTION)
        return 0;
    call->found = true;
    if (call->hasFirst)
        lua_pushinteger(L, call->first);
    else
        lua_pushnil(L);
    lua_pushnumber(L, call->second);
    lua_pushinteger(L, call->channel);
    lua_pushinteger(L, call->inputOrdinal);
    lua_call(L, 4, 3);
    return 3;
}

enum class CallOutcome { Done, Missing, Failed };

CallOutcome RunHandler(LuaScriptState& s, HandlerCall& call, SteadyTime now,
                       int64_t sharedLeftNs = kNoSharedLimit)
{
    lua_State* L = s.state;
    lua_settop(L, 0);
    lua_pushcfunction(L, CallHandler);
    lua_pushlightuserdata(L, &call);
    ArmCallBudget(s, now, sharedLeftNs);
    const int status = lua_pcall(L, 1, 3, 0);
    DisarmCallBudget(s);
    call.outOfMemory = status == LUA_ERRMEM;
    if (status != LUA_OK)
        return CallOutcome::Failed;
    return call.found ? CallOutcome::Done : CallOutcome::Missing;
}

// The three results at stack slots 1..3: nil keeps, anything else must be a
// finite number (numeric strings count). False when any result is unusable.
bool ReadResults(lua_State* L, bool present[3], double values[3])
{
    for (int i = 0; i < 3; ++i) {
        present[i] = !lua_isnil(L, i + 1);
        values[i] = 0;
        if (!present[i])
            continue;
        int isNumber = 0;
        values[i] = lua_tonumberx(L, i + 1, &isNumber);
        if (!isNumber || !std::isfinite(values[i]))
            return false;
    }
    return true;
}

uint8_t RoundedTo7Bit(double v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 127.0)));
}

uint8_t RoundedChannel(double v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 1.0, 16.0)));
}

} // namespace

// [SECTION] Per-thread cache

size_t LuaScriptPlaceHash::operator()(const LuaScriptPlace& p) const
{
    uint64_t h = p.routeId * 0x9E3779B97F4A7C15ull;
    h ^= p.portKey + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= (uint64_t{p.index} << 8 | static_cast<uint8_t>(p.list)) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
}

LuaScriptPlace LuaPreviewPlace(uint64_t modifierId)
{
    return LuaScriptPlace{0, modifierId, LuaScriptList::Preview, 0};
}

namespace {

struct ThreadLuaScripts {
    LuaScriptCache* cache = nullptr;
    std::unordered_map<uint64_t, LuaRouteBudget>* routeBudgets = nullptr;
    void Clear()
    {
        delete cache;
        cache = nullptr;
        delete routeBudgets;
        routeBudgets = nullptr;
    }
    ~ThreadLuaScripts() { Clear(); }
};
thread_local ThreadLuaScripts threadScripts;

// The routes' states, kept by whichever thread holds the engine. Never
// destroyed: the worker clears it when it stops.
ThreadLuaScripts& EngineScripts()
{
    static ThreadLuaScripts* const scripts = new ThreadLuaScripts();
    return *scripts;
}
thread_local ThreadLuaScripts* heldEngineScripts = nullptr;

ThreadLuaScripts& Scripts()
{
    return heldEngineScripts != nullptr ? *heldEngineScripts : threadScripts;
}

// The calling thread's time accounts of the routes, by route id.
LuaRouteBudget& RouteBudget(uint64_t routeId)
{
    ThreadLuaScripts& scripts = Scripts();
    if (!scripts.routeBudgets)
        scripts.routeBudgets = new std::unordered_map<uint64_t, LuaRouteBudget>;
    return (*scripts.routeBudgets)[routeId];
}

} // namespace

LuaScriptCache& ThreadLuaScriptCache()
{
    ThreadLuaScripts& scripts = Scripts();
    if (!scripts.cache)
        scripts.cache = new LuaScriptCache;
    return *scripts.cache;
}

void ClearLuaScriptCache()
{
    Scripts().Clear();
}

void UseEngineLuaScripts(bool use)
{
    heldEngineScripts = use ? &EngineScripts() : nullptr;
}

// [SECTION] Time budgets and switching off

namespace {

int64_t SteadyNs(SteadyTime t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The script CPU time this message may still spend; 0 or less when none is left.
int64_t SharedTimeLeftNs(LuaMessageBudget& budget, uint64_t routeId, SteadyTime now)
{
    if (!budget.route)
        budget.route = &RouteBudget(routeId);
    LuaRouteBudget& route = *budget.route;
    const int64_t nowNs = SteadyNs(now);
    if (route.windowStartNs == 0 || nowNs - route.windowStartNs >= 1'000'000'000) {
        route.windowStartNs = nowNs;
        route.spentNs = 0;
    }
    const int64_t messageLeft = std::chrono::nanoseconds(kLuaMessageTimeBudget).count() - budget.spentNs;
    const int64_t routeLeft = std::chrono::nanoseconds(kLuaRouteTimeBudgetPerSecond).count() - route.spentNs;
    return std::min(messageLeft, routeLeft);
}

// Adds the script time since `from` to the message's and route's spending:
// wall time, except that a call long enough to have read the CPU clock is
// charged the CPU time it took.
void Charge(LuaMessageBudget& budget, SteadyTime from, const LuaScriptState& s)
{
    const auto now = std::chrono::steady_clock::now();
    int64_t spent = NsBetween(from, now);
    if (s.cpuStartNs >= 0 && s.callStart >= from)
        spent = NsBetween(from, s.callStart) + (ThreadCpuNs() - s.cpuStartNs);
    spent = std::max<int64_t>(0, spent);
    budget.spentNs += spent;
    if (budget.route)
        budget.route->spentNs += spent;
}

std::string PortName(uint64_t key)
{
    PortsSnapshotPtr ports = LoadPortsSnapshot();
    if (const Port* port = FindSnapshotPort(ports.get(), key))
        return port->customName.empty() ? port->name : port->customName;
    return "?";
}

void LogSwitchedOff(const LuaCallSite& site)
{
    std::string where = fmt::format("Route \"{}\"", site.routeName);
    if (site.place.list == LuaScriptList::InputPort)
        where += fmt::format(", modifiers of input \"{}\"", PortName(site.place.portKey));
    else if (site.place.list == LuaScriptList::OutputPort)
        where += fmt::format(", modifiers of output \"{}\"", PortName(site.place.portKey));
    LogMessage(ERROR, fmt::format("{}: the Lua script of modifier {} kept running over its time or memory limit "
                                  "and is switched off until its text changes or Tarnwick restarts.",
                                  where, site.modifierNumber));
}

// One more trip of the script's own limits; trips close together switch it
// off, which also gives its memory back.
void Strike(LuaScriptState& s, const LuaCallSite& site, SteadyTime now)
{
    const int64_t nowNs = SteadyNs(now);
    if (s.strikes > 0 && nowNs - s.lastStrikeNs > std::chrono::nanoseconds(kLuaStrikeWindow).count())
        s.strikes = 0;
    ++s.strikes;
    s.lastStrikeNs = nowNs;
    if (s.strikes < kLuaStrikesToSwitchOff)
        return;
    lua_close(s.state);
    s.state = nullptr;
    s.ready = false;
    s.switchedOff = true;
    s.error = "Switched off: the script kept running over its limits.";
    LogSwitchedOff(site);
}

} // namespace

// [SECTION] ApplyLuaModifier

void ApplyLuaModifier(const LuaCallSite* site, uint64_t modifierId, const std::string& script, uint64_t inputOrdinal,
                      bool isNoteOn, uint8_t* controllerNumber, double* controllerValue, double& velocity,
                      uint8_t& note, uint8_t& channel, double* pressure)
{
    if (modifierId == 0 || script.empty() || script.size() > kLuaScriptSizeLimit)
        return;
    const bool isController = controllerNumber && controllerValue;
    if (!(isNoteOn || isController || pressure))
        return;

    LuaMessageBudget* budget = site ? site->budget : nullptr;
    const SteadyTime start = std::chrono::steady_clock::now();
    int64_t sharedLeftNs = kNoSharedLimit;
    if (budget) {
        sharedLeftNs = SharedTimeLeftNs(*budget, site->place.routeId, start);
        if (sharedLeftNs <= 0)
            return; // the message or the route has no script time left: it passes unchanged
    }

    std::unique_ptr<LuaScriptState>& entry = ThreadLuaScriptCache()[site ? site->place : LuaPreviewPlace(modifierId)];
    SteadyTime callStart = start;
    if (!entry || entry->script != script || entry->modifierId != modifierId) {
        // A script that failed, or was switched off, stays so until its text changes.
        auto fresh = std::make_unique<LuaScriptState>();
        fresh->Load(script);
        fresh->modifierId = modifierId;
        entry = std::move(fresh);
        callStart = std::chrono::steady_clock::now(); // the handler's own limit starts after the loading
    }
    LuaScriptState& s = *entry;
    if (!s.ready) {
        if (budget)
            Charge(*budget, start, s);
        return;
    }

    HandlerCall call{};
    call.channel = static_cast<lua_Integer>(channel) + 1;
    call.inputOrdinal = static_cast<lua_Integer>(inputOrdinal);
    call.hasFirst = true;
    if (pressure) {
        call.name = "onAftertouch";
        call.hasFirst = note != 255;
        call.first = note;
        call.second = *pressure;
    } else if (isController) {
        call.name = "onCC";
        call.first = *controllerNumber;
        call.second = *controllerValue;
    } else {
        call.name = "onNoteOn";
        call.first = note;
        call.second = velocity;
    }

    lua_State* L = s.state;
    bool present[3];
    double values[3];
    const bool usable =
        RunHandler(s, call, callStart, sharedLeftNs) == CallOutcome::Done && ReadResults(L, present, values);
    lua_settop(L, 0);
    if (budget) {
        Charge(*budget, start, s);
        if (s.limitTripped || call.outOfMemory)
            Strike(s, *site, std::chrono::steady_clock::now());
    }
    if (!usable)
        return;

    if (present[0]) {
        if (pressure) {
            if (note != 255)
                note = RoundedTo7Bit(values[0]);
        } else if (isController) {
            *controllerNumber = RoundedTo7Bit(values[0]);
        } else {
            note = RoundedTo7Bit(values[0]);
        }
    }
    if (present[1]) {
        const double value = std::clamp(values[1], 0.0, 127.0);
        if (pressure)
            *pressure = value;
        else if (isController)
            *controllerValue = value;
        else
            velocity = value;
    }
    if (present[2])
        channel = static_cast<uint8_t>(RoundedChannel(values[2]) - 1);
}

// [SECTION] TestLuaModifier

bool TestLuaModifier(const std::string& script, LuaTestResult& result, std::string& error)
{
    error.clear();
    LuaScriptState s;
    s.Load(script);
    if (!s.ready) {
        error = s.error.empty() ? "Unable to load Lua script." : s.error;
        return false;
    }
    result = LuaTestResult{};

    struct TestCase {
        bool defined;
        HandlerCall call;
        const char* prefix;
        const char* badResults;
        uint8_t* first;
        double* second;
        uint8_t* channel;
    };
    TestCase cases[] = {
        {s.hasOnNoteOn, {"onNoteOn", true, 60, 64.0, 1, 1}, "onNoteOn test: ",
         "onNoteOn must return numbers or nil for note, velocity, and channel.", &result.noteOnNote,
         &result.noteOnVelocity, &result.noteOnChannel},
        {s.hasOnCC, {"onCC", true, 74, 64.0, 4, 1}, "onCC test: ",
         "onCC must return numbers or nil for CC number, CC value, and channel.", &result.ccNumber, &result.ccValue,
         &result.ccChannel},
        {s.hasOnAftertouch, {"onAftertouch", true, 60, 64.0, 4, 1}, "onAftertouch test: ",
         "onAftertouch must return numbers or nil for note, pressure, and channel.", &result.aftertouchNote,
         &result.aftertouchPressure, &result.aftertouchChannel},
    };
    for (TestCase& test : cases) {
        if (!test.defined)
            continue;
        const CallOutcome outcome = RunHandler(s, test.call, std::chrono::steady_clock::now());
        if (outcome == CallOutcome::Failed) {
            error = std::string(test.prefix) + LuaErrorString(s.state, "Lua callback execution failed.");
            return false;
        }
        if (outcome == CallOutcome::Missing)
            continue;
        bool present[3];
        double values[3];
        if (!ReadResults(s.state, present, values)) {
            error = test.badResults;
            return false;
        }
        lua_settop(s.state, 0);
        if (present[0])
            *test.first = RoundedTo7Bit(values[0]);
        if (present[1])
            *test.second = std::clamp(values[1], 0.0, 127.0);
        if (present[2])
            *test.channel = RoundedChannel(values[2]);
    }
    return true;
}
