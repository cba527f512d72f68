/*
 * Keeps the global table of OpenGL function pointers and a constant list that ties each slot to
 * its name and group. Binding walks that list, asks a library or a lookup callback for each
 * address by name, and stores it in the slot. Fallbacks for missing extensions are chosen last,
 * once the whole extension group has been looked up.
 */
#include "Ren/RenGlEntryPoints.h"

#include "LogApi/Log.h"
#include "Os/OsLibrary.h"

#include <cstring>

RenGlEntryPoints RenGl{};

namespace {

LogFacilityHandle sLog(u"Graphics");

// The # operator turns each listed name into the string that is looked up, so glBegin becomes
// {"glBegin", Core, &RenGl.glBegin}.
const RenGlEntry kEntries[] = {
#define REN_GL_CORE(name) {#name, RenGlGroup::Core, &RenGl.name},
#define REN_GLU(name) {#name, RenGlGroup::Glu, &RenGl.name},
#define REN_GL_EXT(name, type) {#name, RenGlGroup::Extension, &RenGl.name},
    REN_GL_CORE_ENTRY_POINTS(REN_GL_CORE) REN_GLU_ENTRY_POINTS(REN_GLU) REN_GL_EXTENSION_ENTRY_POINTS(REN_GL_EXT)
#undef REN_GL_CORE
#undef REN_GLU
#undef REN_GL_EXT
};
// Changing an entry list means changing its count in the header too: 336 + 10 + 41 = 387 rows.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == RenGlEntryCount);

// Every slot holds a plain function pointer, the size of a data pointer on this platform.
static_assert(sizeof(RenGlEntryPoints) == RenGlEntryCount * sizeof(void*));

// The two ignored arguments bound the index values; they only help the driver and do not change
// what is drawn.
void GLAPIENTRY EmulatedDrawRangeElements(GLenum mode, GLuint, GLuint, GLsizei count, GLenum type,
                                          const void* indices)
{
    RenGl.glDrawElements(mode, count, type, indices);
}

}  // namespace

const RenGlEntry* RenGlEntries()
{
    return kEntries;
}

void RenGlSetEntry(const RenGlEntry& entry, void* address)
{
    // A byte copy, because the slots have many function pointer types and entry.slot is only a
    // void*.
    std::memcpy(entry.slot, &address, sizeof address);
}

void* RenGlEntryAddress(const RenGlEntry& entry)
{
    void* address = nullptr;
    std::memcpy(&address, entry.slot, sizeof address);
    return address;
}

const RenGlEntry* RenGlFindEntry(const char* name)
{
    for (const RenGlEntry& entry : kEntries)
        if (std::strcmp(entry.name, name) == 0) return &entry;
    return nullptr;
}

void RenBindCoreEntryPoints(void* glLibrary, void* gluLibrary)
{
    for (const RenGlEntry& entry : kEntries) {
        if (entry.group == RenGlGroup::Core)
            RenGlSetEntry(entry, OsLibrarySymbol(glLibrary, entry.name));
        else if (entry.group == RenGlGroup::Glu)
            RenGlSetEntry(entry, OsLibrarySymbol(gluLibrary, entry.name));
    }
}

void RenBindExtensionEntryPoints(RenGlLookup lookup, void* context)
{
    // Every extension slot is rewritten on each call, so pointers and fallbacks from an earlier
    // context do not linger; a null lookup empties the group.
    for (const RenGlEntry& entry : kEntries)
        if (entry.group == RenGlGroup::Extension) RenGlSetEntry(entry, lookup ? lookup(context, entry.name) : nullptr);
    if (!RenGl.glLockArraysEXT && RenGl.glLockArraysSGI) RenGl.glLockArraysEXT = RenGl.glLockArraysSGI;
    if (!RenGl.glUnlockArraysEXT && RenGl.glUnlockArraysSGI) RenGl.glUnlockArraysEXT = RenGl.glUnlockArraysSGI;
    if (!RenGl.glDrawRangeElements) {
        ZLOG(sLog, 3, u"glDrawRangeElements() is not supported; emulating...\n");
        RenGl.glDrawRangeElements = &EmulatedDrawRangeElements;
    }
}

void RenClearEntryPoints()
{
    RenGl = RenGlEntryPoints{};
}
