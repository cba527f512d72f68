/*
 * Describes the root's eleven properties to an editor: type, limits, name, category and flags for
 * each. It also supplies the boolean and configuration file name descriptors, each paired with a
 * check that setEdpropValue applies before a write. The position of an entry in the table is the
 * property's index, so it must match the index enumeration in the editable object.
 */
#include "Animob/AnimobRootEdprops.h"

#include "Env/EnvAccessors.h"
#include "Swob/SwobEdprops.h"

#include <string>

namespace {

// A position edit farther than this from the origin is refused.
constexpr double PosOrDelMaxDistance = 3000000.0;
// The setter compares against its own constant of the same value, so a change here must be made
// there too.
constexpr u32 ObjectNameLength = 128;

void plain(EdpropTypeDesc* desc, EdpropType type)
{
    desc->type = type;
    desc->filename = {};
}

// One string serves as both name and editable id, so renaming a property changes its id as well.
// Type and limits are left as the earlier calls set them.
void entry(EdpropTypeDesc* desc, const WChar* name, const WChar* category, u64 flags)
{
    desc->name = name;
    desc->editableId = name;
    desc->category = category;
    desc->flags = flags;
}

} // namespace

void InitAnimobBooleanEdpropTypeDesc(EdpropTypeDesc* desc)
{
    desc->type = EdpropTypeIntegerRange;
    desc->integerRange = {0, 1, 1, {0, 0}};
}

// The type is tested first, so integerRange is read only from a value that carries one; 2 or -1 is
// refused.
bool CheckAnimobBooleanEdpropValue(const EdpropValue& value)
{
    return value.type == EdpropTypeIntegerRange && (value.integerRange == 0 || value.integerRange == 1);
}

void InitAnimobAconfFilenameEdpropTypeDesc(EdpropTypeDesc* desc)
{
    desc->type = EdpropTypeFilename;
    desc->filename = {};
    desc->filename.maxLength = EdpropFilenameMaxLength;
    desc->filename.directoryVariable = StringIdToStringIdLeaky(ScriptExpectedDirectoryEnvName);
    desc->filename.patternVariable = StringIdToStringIdLeaky(AnimobAconfExpectedFilePatternEnvName);
}

// The bound is strict: a name of exactly EdpropFilenameMaxLength characters is refused, while a
// null text counts as length 0 and passes.
bool CheckAnimobAconfFilenameEdpropValue(const EdpropValue& value)
{
    if (value.type != EdpropTypeFilename)
        return false;
    const WChar* chars = value.filename.chars();
    return (chars ? std::char_traits<WChar>::length(chars) : 0) < EdpropFilenameMaxLength;
}

const EdpropTypeDesc* InitAnimalRootEdpropTypeDescs()
{
    // Built on the first call and then shared, as setEdpropValue asks for the table at each edit.
    // The array is static, so the returned pointer stays valid after the lambda ends.
    static const EdpropTypeDesc* const table = [] {
        static EdpropTypeDesc t[AnimalRootEdpropCount];
        InitAnimobBooleanEdpropTypeDesc(&t[0]);
        entry(&t[0], u"doesUnlock", u"Standard", 0);
        InitAnimobBooleanEdpropTypeDesc(&t[1]);
        entry(&t[1], u"isLocked", u"Standard", 0);
        plain(&t[2], EdpropTypeString);
        t[2].string.maxLength = ObjectNameLength;
        entry(&t[2], u"objectName", u"Standard", 0);
        plain(&t[3], EdpropTypePosOrDel);
        t[3].posOrDel.maxDistance = PosOrDelMaxDistance;
        entry(&t[3], u"posOrDel", u"Standard", EdpropFlagSetLocally);
        InitAnimobAconfFilenameEdpropTypeDesc(&t[4]);
        entry(&t[4], u"aconf", u"Animob", 0);
        plain(&t[5], EdpropTypeDoid);
        entry(&t[5], u"productId", u"Product", 0);
        plain(&t[6], EdpropTypeDoid);
        entry(&t[6], u"ownerDoid", u"Owner", EdpropFlagClusterSpecific);
        InitSwobVisClassEdpropTypeDesc(&t[7]);
        entry(&t[7], u"visClass", u"Standard", 0);
        plain(&t[8], EdpropTypeUint64);
        entry(&t[8], u"retrieveStep", u"Standard", 0);
        InitAnimobBooleanEdpropTypeDesc(&t[9]);
        entry(&t[9], u"retainOldStep", u"Standard", 0);
        plain(&t[10], EdpropTypeUint64);
        entry(&t[10], u"droppedStep", u"Standard", 0);
        return t;
    }();
    return table;
}
