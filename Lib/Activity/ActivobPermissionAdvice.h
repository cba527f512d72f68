// The activity zone's permission advice: the opinions of the advisors registered with the zone,
// asked in the order they were added, combined into one answer on the permission manager's scale
// (0 deny, 1 allow, 2 no opinion). The first advisor that denies decides; an advisor that allows
// makes the answer 1 unless a later one denies; any other answer is no opinion.
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixPermChecker;
class Triple;
struct PermissionBinding;

class ActivobPermissionAdvice
{
public:
    ActivobPermissionAdvice() = default;
    ActivobPermissionAdvice(const ActivobPermissionAdvice&) = delete;
    ActivobPermissionAdvice& operator=(const ActivobPermissionAdvice&) = delete;

    // Appends an entry (the same advisor may be added more than once); null is ignored.
    void addAdvisor(PixPermChecker* advisor);
    // Removes the first entry that holds the advisor.
    void removeAdvisor(PixPermChecker* advisor);
    size_t advisorCount() const;

    // Each advisor is asked inside its own domain; one that faults has no opinion. An advisor may
    // add or remove advisors while it is asked: one no longer registered when its turn comes is
    // not asked, one added is asked from the next question on.
    ScriptValue advise(const WChar* action, const Triple& position, int bindingCount,
                       const PermissionBinding* bindings);

private:
    // Entries removed while the advisors are asked are cleared and dropped once the asking is
    // over, so that the asking allocates nothing.
    std::vector<PixPermChecker*> advisors_;
    int asking_ = 0;
};
