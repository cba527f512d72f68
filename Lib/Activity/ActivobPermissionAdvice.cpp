#include "Activity/ActivobPermissionAdvice.h"

#include "Fid/Fid.h"
#include "Perm/PermKeys.h"
#include "Perm/PixPermChecker.h"

#include <algorithm>

void ActivobPermissionAdvice::addAdvisor(PixPermChecker* advisor)
{
    if (advisor != nullptr)
        advisors_.push_back(advisor);
}

void ActivobPermissionAdvice::removeAdvisor(PixPermChecker* advisor)
{
    auto found = std::find(advisors_.begin(), advisors_.end(), advisor);
    if (found != advisors_.end())
        advisors_.erase(found);
}

ScriptValue ActivobPermissionAdvice::advise(const WChar* action, const Triple& position, int bindingCount,
                                            const PermissionBinding* bindings) const
{
    int result = PermResultDontCare;
    const std::vector<PixPermChecker*> asked = advisors_;
    for (PixPermChecker* advisor : asked) {
        if (std::find(advisors_.begin(), advisors_.end(), advisor) == advisors_.end())
            continue;
        ScriptValue answer;
        if (!FidGuardedCall(advisor, [&] { answer = advisor->checkPerm(action, position, bindingCount, bindings); }))
            continue;
        if (!answer.isNumber())
            continue;
        const double n = static_cast<double>(answer);
        if (n == static_cast<double>(PermResultDeny))
            return ScriptValue(static_cast<int>(PermResultDeny));
        if (n == static_cast<double>(PermResultAllow))
            result = PermResultAllow;
    }
    return ScriptValue(result);
}
