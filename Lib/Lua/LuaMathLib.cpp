// Mathematics library; trigonometric functions work in degrees. Every transcendental function
// comes from the simulation's one math seam.
#include "Lua/LuaAuxLib.h"
#include "Lua/LuaLib.h"
#include "Math/MathFunc.h"

#include <cmath>
#include <cstdlib>

namespace {

// Implements the number functions that scripts call. A function takes its arguments from the Lua
// stack by position, pushes its results and returns their count, which tells the interpreter how
// many values to hand back. lua_mathlibopen makes them global through the mathlib table, except
// math_pow, which it registers by hand because it also serves as a tag method. math_random and
// math_randomseed share the C library's generator, whose state belongs to the whole process and
// not to one lua_State.
constexpr double PI = 3.14159265358979323846;
constexpr double RADIANS_PER_DEGREE = PI / 180.0;
#define FROMRAD(a) ((a) / RADIANS_PER_DEGREE)
#define TORAD(a) ((a) * RADIANS_PER_DEGREE)

int math_abs(lua_State* L) { lua_pushnumber(L, std::fabs(luaL_check_number(L, 1))); return 1; }
int math_sin(lua_State* L) { lua_pushnumber(L, MathSin(TORAD(luaL_check_number(L, 1)))); return 1; }
int math_cos(lua_State* L) { lua_pushnumber(L, MathCos(TORAD(luaL_check_number(L, 1)))); return 1; }
int math_tan(lua_State* L) { lua_pushnumber(L, MathTan(TORAD(luaL_check_number(L, 1)))); return 1; }
int math_asin(lua_State* L) { lua_pushnumber(L, FROMRAD(MathAsin(luaL_check_number(L, 1)))); return 1; }
int math_acos(lua_State* L) { lua_pushnumber(L, FROMRAD(MathAcos(luaL_check_number(L, 1)))); return 1; }
int math_atan(lua_State* L) { lua_pushnumber(L, FROMRAD(MathAtan(luaL_check_number(L, 1)))); return 1; }
int math_atan2(lua_State* L)
{
    lua_pushnumber(L, FROMRAD(MathAtan2(luaL_check_number(L, 1), luaL_check_number(L, 2))));
    return 1;
}
int math_ceil(lua_State* L) { lua_pushnumber(L, std::ceil(luaL_check_number(L, 1))); return 1; }
int math_floor(lua_State* L) { lua_pushnumber(L, std::floor(luaL_check_number(L, 1))); return 1; }
int math_mod(lua_State* L)
{
    lua_pushnumber(L, MathFmod(luaL_check_number(L, 1), luaL_check_number(L, 2)));
    return 1;
}
int math_sqrt(lua_State* L) { lua_pushnumber(L, MathSqrt(luaL_check_number(L, 1))); return 1; }
int math_pow(lua_State* L)
{
    lua_pushnumber(L, MathPow(luaL_check_number(L, 1), luaL_check_number(L, 2)));
    return 1;
}
int math_log(lua_State* L) { lua_pushnumber(L, MathLog(luaL_check_number(L, 1))); return 1; }
int math_log10(lua_State* L) { lua_pushnumber(L, MathLog10(luaL_check_number(L, 1))); return 1; }
int math_exp(lua_State* L) { lua_pushnumber(L, MathExp(luaL_check_number(L, 1))); return 1; }
int math_deg(lua_State* L) { lua_pushnumber(L, luaL_check_number(L, 1) / RADIANS_PER_DEGREE); return 1; }
int math_rad(lua_State* L) { lua_pushnumber(L, luaL_check_number(L, 1) * RADIANS_PER_DEGREE); return 1; }

// Gives two results, the fraction first: 8 is 0.5 * 2^4, so the script gets 0.5 and 4. The first
// push must stay ahead of the second, since std::frexp fills e.
int math_frexp(lua_State* L)
{
    int e;
    lua_pushnumber(L, std::frexp(luaL_check_number(L, 1), &e));
    lua_pushnumber(L, e);
    return 2;
}

int math_ldexp(lua_State* L)
{
    lua_pushnumber(L, std::ldexp(luaL_check_number(L, 1), luaL_check_int(L, 2)));
    return 1;
}

int math_min(lua_State* L)
{
    int n = lua_gettop(L);
    // Read outside the loop, so that a call without arguments fails the check. The comparison
    // below is false for a NaN: one in first place stays the result, a later one is passed over.
    double dmin = luaL_check_number(L, 1);
    for (int i = 2; i <= n; i++) {
        double d = luaL_check_number(L, i);
        if (d < dmin) dmin = d;
    }
    lua_pushnumber(L, dmin);
    return 1;
}

int math_max(lua_State* L)
{
    int n = lua_gettop(L);
    double dmax = luaL_check_number(L, 1);
    for (int i = 2; i <= n; i++) {
        double d = luaL_check_number(L, i);
        if (d > dmax) dmax = d;
    }
    lua_pushnumber(L, dmax);
    return 1;
}

int math_random(lua_State* L)
{
    // The remainder is 0 to 32766, so r stays below 1 and the scaled values below cannot step past
    // the upper end of their interval.
    double r = static_cast<double>(std::rand() % 32767) / 32767.0;
    switch (lua_gettop(L)) {
    case 0: lua_pushnumber(L, r); break;
    case 1: {
        int u = luaL_check_int(L, 1);
        luaL_arg_check(L, 1 <= u, 1, "interval is empty");
        // With u = 6 the product runs from 0 to just under 6; the cast cuts it to 0 to 5, and
        // adding 1 gives 1 to 6.
        lua_pushnumber(L, static_cast<int>(r * u) + 1);
        break;
    }
    case 2: {
        int l = luaL_check_int(L, 1);
        int u = luaL_check_int(L, 2);
        luaL_arg_check(L, l <= u, 2, "interval is empty");
        // Both ends are included: for 3 and 5 the width is 3, the cut product 0 to 2 and the
        // result 3 to 5.
        lua_pushnumber(L, static_cast<int>(r * (static_cast<double>(u) - l + 1)) + l);
        break;
    }
    default: lua_error(L, "wrong number of arguments");
    }
    return 1;
}

int math_randomseed(lua_State* L)
{
    std::srand(static_cast<unsigned>(luaL_check_int(L, 1)));
    return 0;
}

const luaL_reg mathlib[] = {
    {"abs", math_abs},     {"sin", math_sin},     {"cos", math_cos},     {"tan", math_tan},
    {"asin", math_asin},   {"acos", math_acos},   {"atan", math_atan},   {"atan2", math_atan2},
    {"ceil", math_ceil},   {"floor", math_floor}, {"mod", math_mod},     {"frexp", math_frexp},
    {"ldexp", math_ldexp}, {"sqrt", math_sqrt},   {"min", math_min},     {"max", math_max},
    {"log", math_log},     {"log10", math_log10}, {"exp", math_exp},     {"deg", math_deg},
    {"rad", math_rad},     {"random", math_random}, {"randomseed", math_randomseed}};

}  // namespace

ZAMTA_EXPORT_C void lua_mathlibopen(lua_State* L)
{
    luaL_openl(L, mathlib);
    lua_pushcfunction(L, math_pow);
    // lua_setglobal and lua_settagmethod each take one value off the stack, so the function has to
    // be there twice.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "pow");
    // The `^' operator on two numbers reaches math_pow through this tag method.
    lua_settagmethod(L, LUA_TNUMBER, "pow");
    lua_pushnumber(L, PI);
    lua_setglobal(L, "PI");
}
