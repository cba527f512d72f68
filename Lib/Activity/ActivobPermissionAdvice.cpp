/*
 * Keeps the list of permission advisors and folds their answers into one result. A counter of
 * running questions decides whether a removal may shrink the list at once or has to leave a gap
 * for advise to clear.
 */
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
    if (advisor == nullptr)
        return;
    auto found = std::find(advisors_.begin(), advisors_.end(), advisor);
    if (found == advisors_.end())
        return;
    // Erasing now would shift the entries under the loop in advise and skip an advisor, so the
    // slot is emptied instead.
    if (asking_ > 0)
        *found = nullptr;
    else
        advisors_.erase(found);
}

size_t ActivobPermissionAdvice::advisorCount() const
{
    return advisors_.size() - static_cast<size_t>(std::count(advisors_.begin(), advisors_.end(), nullptr));
}

ScriptValue ActivobPermissionAdvice::advise(const WChar* action, const Triple& position, int bindingCount,
                                            const PermissionBinding* bindings)
{
    int result = PermResultDontCare;
    // A counter rather than a flag, as an advisor may ask again while it is being asked.
    ++asking_;
    // Advisors added while asking wait for the next question.
    const size_t count = advisors_.size();
    for (size_t i = 0; i < count; ++i) {
        PixPermChecker* advisor = advisors_[i];
        if (advisor == nullptr)
            continue;
        ScriptValue answer;
        if (!FidGuardedCall(advisor, [&] { answer = advisor->checkPerm(action, position, bindingCount, bindings); }))
            continue;
        if (!answer.isNumber())
            continue;
        const double n = static_cast<double>(answer);
        if (n == static_cast<double>(PermResultDeny)) {
            // A denial ends the round, so later advisors are not asked; an earlier allow is
            // overwritten.
            result = PermResultDeny;
            break;
        }
        if (n == static_cast<double>(PermResultAllow))
            result = PermResultAllow;
    }
    // Gaps are removed when the outermost question ends.
    if (--asking_ == 0)
        std::erase(advisors_, nullptr);
    return ScriptValue(result);
}
