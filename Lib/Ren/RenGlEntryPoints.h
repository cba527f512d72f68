// The process-wide table of OpenGL, GLU and extension entry points. Nothing links against the
// driver: the platform loads it and fills this table by name; every renderer file calls through
// it (RenGl.glBegin(GL_QUADS)). A pointer is null until bound, and stays null when the driver has
// no such function.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

// Driver memory for vertex array ranges (no header of this system declares them).
using RenAllocateMemoryNvProc = void* (*)(GLsizei size, GLfloat readFrequency, GLfloat writeFrequency,
                                          GLfloat priority);
using RenFreeMemoryNvProc = void (*)(void* memory);

#include "Ren/RenGlEntryList.h"

struct RenGlEntryPoints
{
#define REN_GL_SLOT(name) decltype(&::name) name;
#define REN_GL_EXT_SLOT(name, type) type name;
    REN_GL_CORE_ENTRY_POINTS(REN_GL_SLOT)
    REN_GLU_ENTRY_POINTS(REN_GL_SLOT)
    REN_GL_EXTENSION_ENTRY_POINTS(REN_GL_EXT_SLOT)
#undef REN_GL_SLOT
#undef REN_GL_EXT_SLOT
};

// Written on the main thread while nothing renders, read afterwards.
extern RenGlEntryPoints RenGl;

enum class RenGlGroup
{
    Core,
    Glu,
    Extension,
};

// One slot of the table, by name.
struct RenGlEntry
{
    const char* name;
    RenGlGroup group;
    // The address of the slot (a function pointer of the entry's own type).
    void* slot;
};

constexpr int RenGlCoreEntryCount = 336;
constexpr int RenGluEntryCount = 10;
constexpr int RenGlExtensionEntryCount = 41;
constexpr int RenGlEntryCount = RenGlCoreEntryCount + RenGluEntryCount + RenGlExtensionEntryCount;

// The slots in binding order: core, GLU, extensions.
const RenGlEntry* RenGlEntries();
// Stores address (may be null) into the slot.
void RenGlSetEntry(const RenGlEntry& entry, void* address);
// The slot's present address.
void* RenGlEntryAddress(const RenGlEntry& entry);
// The entry of that name, or null.
const RenGlEntry* RenGlFindEntry(const char* name);

// Fills the core and GLU groups from the loaded libraries (null libraries leave their groups
// null). Called once, after the driver is loaded.
void RenBindCoreEntryPoints(void* glLibrary, void* gluLibrary);

// A lookup of extension functions, answered while a context is current.
using RenGlLookup = void* (*)(void* context, const char* name);
// Fills the extension group through lookup, then serves the compiled-vertex-array names from the
// SGI functions when only those exist, and emulates glDrawRangeElements (logged) when it is missing.
// Called each time a window context has been made current.
void RenBindExtensionEntryPoints(RenGlLookup lookup, void* context);

// Empties the whole table (tests, and a platform that failed to open).
void RenClearEntryPoints();
