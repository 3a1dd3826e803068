// The VBScript interpreter against Lua 5.4 running the same algorithms in the same process:
// a numeric loop, recursive fib(27), building a 1,000,000-character string by concatenation,
// filling and summing a 1,000,000-element array, and 1,000,000 calls of a two-argument script
// function. Each case runs a few times in both, alternating; the best times give our time /
// Lua's time.
// Prints "RATIO vbscript_<case> <ratio> goal 3.0" per case.
#include "platform/vbscript/vbscript.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Case {
    const char* name;
    const char16_t* vbscript; // defines Sub Main
    const char* lua;          // a chunk
};

// The string case appends 100-character pieces: both languages copy the whole string on
// every concatenation, so single characters would measure memcpy of 10^12 bytes.
const Case kCases[] = {
    {"numeric_loop",
     u"Sub Main\n Dim i, s\n s = 0\n For i = 1 To 10000000\n  s = s + i\n Next\n"
     u" If s <> 50000005000000 Then Err.Raise 5\nEnd Sub",
     "local s = 0\nfor i = 1, 10000000 do s = s + i end\n"
     "assert(s == 50000005000000)"},
    {"fib27",
     u"Function Fib(n)\n If n < 2 Then\n  Fib = n\n Else\n  Fib = Fib(n - 1) + Fib(n - 2)\n"
     u" End If\nEnd Function\nSub Main\n If Fib(27) <> 196418 Then Err.Raise 5\nEnd Sub",
     "local function fib(n) if n < 2 then return n else return fib(n - 1) + fib(n - 2) end end\n"
     "assert(fib(27) == 196418)"},
    {"string_concat",
     u"Sub Main\n Dim s, piece, i\n piece = String(100, \"x\")\n s = \"\"\n"
     u" For i = 1 To 10000\n  s = s & piece\n Next\n If Len(s) <> 1000000 Then Err.Raise 5\nEnd "
     u"Sub",
     "local piece = string.rep('x', 100)\nlocal s = ''\n"
     "for i = 1, 10000 do s = s .. piece end\nassert(#s == 1000000)"},
    {"array_fill_sum",
     u"Sub Main\n Dim a(), i, s\n ReDim a(999999)\n For i = 0 To 999999\n  a(i) = i\n Next\n"
     u" s = 0\n For i = 0 To 999999\n  s = s + a(i)\n Next\n"
     u" If s <> 499999500000 Then Err.Raise 5\nEnd Sub",
     "local a = {}\nfor i = 0, 999999 do a[i + 1] = i end\nlocal s = 0\n"
     "for i = 1, 1000000 do s = s + a[i] end\nassert(s == 499999500000)"},
    {"function_calls",
     u"Function Add(x, y)\n Add = x + y\nEnd Function\nSub Main\n Dim i, s\n s = 0\n"
     u" For i = 1 To 1000000\n  s = Add(s, i)\n Next\n"
     u" If s <> 500000500000 Then Err.Raise 5\nEnd Sub",
     "local function add(x, y) return x + y end\nlocal s = 0\n"
     "for i = 1, 1000000 do s = add(s, i) end\nassert(s == 500000500000)"},
};

constexpr int kRuns = 7;

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// One run of the case in a fresh engine.
double RunVbscript(const Case& c) {
    vbs::Engine engine;
    vbs::ScriptError error;
    if (!engine.execute(c.vbscript, &error)) {
        std::fprintf(stderr, "%s: compile error %d\n", c.name, error.number);
        std::exit(1);
    }
    com::Variant result;
    auto start = std::chrono::steady_clock::now();
    bool ok = engine.call(u"Main", {}, result, &error);
    double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (!ok) {
        std::fprintf(stderr, "%s: run-time error %d at line %d\n", c.name, error.number,
                     error.line + 1);
        std::exit(1);
    }
    return seconds;
}

// One run of the case in a fresh Lua state.
double RunLua(const Case& c) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, c.lua) != LUA_OK) {
        std::fprintf(stderr, "%s: %s\n", c.name, lua_tostring(L, -1));
        std::exit(1);
    }
    auto start = std::chrono::steady_clock::now();
    int status = lua_pcall(L, 0, 0, 0);
    double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (status != LUA_OK) {
        std::fprintf(stderr, "%s: %s\n", c.name, lua_tostring(L, -1));
        std::exit(1);
    }
    lua_close(L);
    return seconds;
}

} // namespace

int main() {
    for (const Case& c : kCases) {
        // The two alternate, so that a busy spell of the machine weighs on both alike; the
        // best time of each counts.
        double ours = 1e30, lua = 1e30;
        for (int run = 0; run < kRuns; ++run) {
            ours = std::min(ours, RunVbscript(c));
            lua = std::min(lua, RunLua(c));
        }
        std::printf("RATIO vbscript_%s %.2f goal 3.0\n", c.name, ours / lua);
        std::fflush(stdout);
    }
    return 0;
}
