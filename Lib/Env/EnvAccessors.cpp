/*
 * Generates the typed environment accessors by including one list, Env/EnvNames.def, three times
 * under different macro definitions. The first pass makes the name constants the accessors use,
 * the second the exported names, and the third the Get and Set functions. Since the macros are
 * defined anew for each pass, the list has to drop them at its end. The helpers below work on any
 * integer variable by reading it, computing the new value and storing it without override.
 */
#include "Env/EnvAccessors.h"

#include <cstdint>

// The second step lets an argument that is itself a macro expand before u is pasted on. For an N
// of Clock, #N gives "Clock" and the result is u"Clock".
#define ENV_WIDE_TEXT_(text) u##text
#define ENV_WIDE_TEXT(text) ENV_WIDE_TEXT_(text)

// Names of the accessors, made when the library loads.
namespace {
// Making the names once spares each accessor call the work of building a StringId. The accessors
// must not be called from static initialisers of other files, which may run before these constants
// exist.
#define ENV_SERVICE(N, T) const StringId N##AccessorName(ENV_WIDE_TEXT(#N));
#define ENV_NAMED_SERVICE(N, T, text) const StringId N##AccessorName(text);
#define ENV_INTEGER(N) const StringId N##AccessorName(ENV_WIDE_TEXT(#N));
#define ENV_LOW32(N) const StringId N##AccessorName(ENV_WIDE_TEXT(#N));
#include "Env/EnvNames.def"
}  // namespace

// The extern declaration in the header gives these constants external linkage; a const at
// namespace scope would otherwise be private to this file.
#define ENV_NAME(C, text) const StringId C(text);
#include "Env/EnvNames.def"

// The value travels as void*, so the cast back is right only if a T* was stored. Code that
// publishes by name must convert to T* first, as Set does by its parameter type.
#define ENV_SERVICE(N, T)                                              \
    T* Get##N(PixEnvironment* env)                                     \
    {                                                                  \
        return static_cast<T*>(env->variable(N##AccessorName, nullptr)); \
    }                                                                  \
    void Set##N(PixEnvironment* env, T* value)                         \
    {                                                                  \
        env->setVariable(N##AccessorName, value, false);               \
    }
#define ENV_INTEGER(N)                                                 \
    u64 Get##N(PixEnvironment* env)                                    \
    {                                                                  \
        return env->integerVariable(N##AccessorName, 0);               \
    }                                                                  \
    void Set##N(PixEnvironment* env, u64 value)                        \
    {                                                                  \
        env->setIntegerVariable(N##AccessorName, value, false);        \
    }
// The value is kept as a pointer variable of 32 bits, and reading extends its sign. Setting
// 0xFFFFFFFF reads back as 0xFFFFFFFFFFFFFFFF, and 0x100000005 reads back as 5.
#define ENV_LOW32(N)                                                                         \
    u64 Get##N(PixEnvironment* env)                                                          \
    {                                                                                        \
        const auto low = static_cast<u32>(reinterpret_cast<uintptr_t>(env->variable(N##AccessorName, nullptr))); \
        return static_cast<u64>(static_cast<s64>(static_cast<s32>(low)));                    \
    }                                                                                        \
    void Set##N(PixEnvironment* env, u64 value)                                              \
    {                                                                                        \
        env->setVariable(N##AccessorName, reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<u32>(value))), \
                         false);                                                             \
    }
#include "Env/EnvNames.def"

u64 EnvIntegerVariable(PixEnvironment* env, const StringId& name, u64 defaultValue)
{
    return env->integerVariable(name, defaultValue);
}

double EnvDoubleVariable(PixEnvironment* env, const StringId& name, double defaultValue)
{
    return env->doubleVariable(name, defaultValue);
}

StringId EnvStringVariable(PixEnvironment* env, const StringId& name, const StringId& defaultValue)
{
    return env->stringVariable(name, defaultValue);
}

void EnvSetInteger(PixEnvironment* env, const StringId& name, u64 value)
{
    env->setIntegerVariable(name, value, false);
}

// The sum is unsigned, so the largest value wraps to 0.
void EnvIncrementInteger(PixEnvironment* env, const StringId& name)
{
    env->setIntegerVariable(name, env->integerVariable(name, 0) + 1, false);
}

bool EnvToggleInteger(PixEnvironment* env, const StringId& name)
{
    // Any value other than 0 counts as on: 7 becomes 0, and the next call stores 1.
    const bool on = env->integerVariable(name, 0) == 0;
    env->setIntegerVariable(name, on ? 1 : 0, false);
    return on;
}

u64 EnvModToggleInteger(PixEnvironment* env, const StringId& name, u64 count)
{
    // With count 3 a value of 1 becomes 2, and 2 becomes 0. The test for 0 avoids a division by
    // zero.
    const u64 value = count == 0 ? 0 : (env->integerVariable(name, 0) + 1) % count;
    env->setIntegerVariable(name, value, false);
    return value;
}

StringId EnvVarPresenceTypeToString(EnvVarPresence presence)
{
    // The order must follow the numbers of EnvVarPresence, because the value is used as the index.
    static const StringId names[] = {StringId(u"unset"), StringId(u"Pointer"), StringId(u"Double"),
                                     StringId(u"Integer"), StringId(u"String")};
    static const StringId badType(u"badType");
    // As an unsigned number a negative value becomes large, so one comparison catches both ends of
    // the range.
    const auto index = static_cast<unsigned>(presence);
    return index < ZAMTA_ARRAY_COUNT(names) ? names[index] : badType;
}
