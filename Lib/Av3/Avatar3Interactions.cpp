/*
 * Decides which of an avatar's menu entries an asker may use, and runs a chosen one by packing it
 * into a query for the GUI's action facilitator. One index ties the parts together: the menu word,
 * the command string, the cases in available() and the extra parameters in executeNthInteraction()
 * share the same numbering. The avatar's id, the environment and its services are looked up again
 * on every call, so an answer can change between two calls as groups or annotations arrive.
 */
#include "Av3/Avatar3Interactions.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "AppApi/PixAvAnnotClient.h"
#include "AppApi/PixGuiManActionFacilitator.h"
#include "AvCust/PixAvCustManager.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobAvatar.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Naming/PixAvatarDirectory.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Avatar3");

// The order must match kActions. Moving an entry also means changing the case numbers in
// available() and the tests for 3 and 4 in executeNthInteraction().
GuiConstantsCommonWord kWords[Avatar3InteractionCount] = {
    GuiConstantsCommonWord(u"CommonWord: View Profile"),
    GuiConstantsCommonWord(u"CommonWord: IM"),
    GuiConstantsCommonWord(u"CommonWord: Add to Buddies"),
    GuiConstantsCommonWord(u"CommonWord: Email"),
    GuiConstantsCommonWord(u"CommonWord: Ignore"),
    GuiConstantsCommonWord(u"CommonWord: Stop Ignoring"),
    GuiConstantsCommonWord(u"CommonWord: Moderate"),
    GuiConstantsCommonWord(u"CommonWord: Add annotation"),
    GuiConstantsCommonWord(u"CommonWord: Edit/View annotation"),
};

const WChar* const kActions[Avatar3InteractionCount] = {
    u"profile", u"im", u"addBuddy", u"email", u"addIgnore", u"removeIgnore", u"moderate", u"addavannot", u"editviewavannot",
};

constexpr int kIgnoreGroup = AvCustGroupTypeIgnore;
constexpr int kBuddyGroup = AvCustGroupTypeBuddy;

}  // namespace

const WChar* Avatar3Interactions::ActionOf(int index)
{
    return index >= 0 && index < Avatar3InteractionCount ? kActions[index] : nullptr;
}

bool Avatar3Interactions::available(int index, PiWobAvatar* asker)
{
    PixEnvironment* env = subject_->interactionsEnvironment();
    // Without a facilitator executeNthInteraction() could run nothing, so no entry is offered
    // either.
    if (index < 0 || index >= Avatar3InteractionCount || env == nullptr || GetGuiManActionFacilitator(env) == nullptr)
        return false;
    const u64 doid = subject_->interactionsDoid();
    // On their own avatar users get entry 0 alone. A null asker never counts as the owner.
    const bool own = asker != nullptr && asker->doid() == doid;
    if (own)
        return index == 0;
    // While the groups are missing or not ready, entries 2, 4 and 5 are all withheld. Once ready,
    // exactly one of 4 and 5 is offered, depending on membership in the ignore group.
    auto* groups = static_cast<PixAvCustGroups*>(env->variable(AvCustGroupsEnvName));
    PixAvAnnotClient* annotations = GetAvAnnotClient(env);
    switch (index) {
    case 2:
        return groups != nullptr && groups->ready() && !groups->isMember(kBuddyGroup, doid);
    case 4:
        return groups != nullptr && groups->ready() && !groups->isMember(kIgnoreGroup, doid);
    case 5:
        return groups != nullptr && groups->ready() && groups->isMember(kIgnoreGroup, doid);
    case 6: {
        if (asker == nullptr)
            return false;
        // Starting from zero refuses the entry if privileges() writes nothing. Either of the two
        // low bits is enough: 1, 2 or 3 passes, 4 does not.
        u32 words[2] = {0, 0};
        asker->privileges(words);
        return (words[0] & 3u) != 0;
    }
    case 7:
        return annotations != nullptr && !annotations->hasValidAvAnnot(doid);
    case 8:
        return annotations != nullptr && annotations->hasValidAvAnnot(doid);
    default:
        return true;
    }
}

StringId Avatar3Interactions::interaction(int index, PiWobAvatar* asker, bool* shown)
{
    if (index < 0 || index >= Avatar3InteractionCount) {
        *shown = false;
        return StringId();
    }
    *shown = available(index, asker);
    // A valid index gets its word even when the entry is unavailable; only *shown tells the caller
    // whether to offer it.
    return kWords[index].stringId();
}

// Returns true once the query has been handed over, which says nothing about the command's
// outcome.
bool Avatar3Interactions::executeNthInteraction(int index, PiWobAvatar*)
{
    PixEnvironment* env = subject_->interactionsEnvironment();
    PixGuiManActionFacilitator* facilitator = env != nullptr ? GetGuiManActionFacilitator(env) : nullptr;
    if (facilitator == nullptr || index < 0 || index >= Avatar3InteractionCount)
        return false;
    const u64 doid = subject_->interactionsDoid();
    PoxHttpQuery query;
    query.setNumericValue(u"av", doid, true);
    query.setValue(u"action", kActions[index], true);
    if (index == 3)
        query.setSignedNumericValue(u"originCode", 3, true);
    if (index == 4) {
        auto* tracker = static_cast<PixAccAvatarTracker*>(env->variable(GetStringId(AccAvatarTrackerEnvName)));
        const WChar* name = tracker != nullptr ? tracker->avatarInfo(doid).accName : nullptr;
        // The parameter is set even when the tracker or the name is missing, then as an empty
        // text.
        query.setValue(u"avName", name != nullptr ? name : u"", true);
    }
    // The query lives in this stack frame, so its address is valid only until this method returns.
    FidGuardedCall(facilitator, [&] { facilitator->performQuery(&query); });
    return true;
}

bool Avatar3Interactions::executeNamedInteraction(const StringId& name, PiWobAvatar*)
{
    ZLOG(sLog, 3, u"Avatar3::executeNamedInteraction does not take interaction %s\n",
         name.chars() != nullptr ? name.chars() : u"");
    return false;
}

int Avatar3Interactions::defaultInteraction(PiWobAvatar* asker)
{
    // The lowest available index wins. Entry 0 passes for every asker once environment and
    // facilitator exist, so the result is 0 or -1.
    for (int i = 0; i < Avatar3InteractionCount; ++i) {
        if (available(i, asker))
            return i;
    }
    return -1;
}

char* Avatar3Interactions::interactableName(char* buffer, u32 length)
{
    if (length > 0) {
        // strncpy leaves a cut text unterminated, hence the explicit zero: length 4 gives "Ava".
        // Length 0 is excluded because length - 1 would wrap around.
        std::strncpy(buffer, "Avatar3", length - 1);
        buffer[length - 1] = 0;
    }
    return buffer;
}

const WChar* Avatar3Interactions::directoryName()
{
    PixAvatarDirectory* directory = subject_->interactionsDirectory();
    if (directory == nullptr)
        return nullptr;
    const WChar* name = directory->nameOfDoid(subject_->interactionsDoid());
    if (name == nullptr || std::u16string_view(name) == u"???")
        return nullptr;
    return name;
}

StringId Avatar3Interactions::objectName(bool flag)
{
    if (flag)
        return StringId();
    const WChar* name = directoryName();
    return name != nullptr ? StringId(name) : StringId();
}
