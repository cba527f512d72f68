// The obstacle's floating buttons: which it offers an avatar, where, and what each does (a pick-up
// request, or the sign's edit or view page in the browser window "Zamta_Sign").
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Url/PoxUrlGenerator.h"

// Step 0, which also stands for a missing ContentVp, counts as carried, so no button is offered
// then. A false result therefore guarantees that cvp1_ is set, and listButtons relies on that.
bool Obstacle::carriedForButtons()
{
    const s64 now = cvp1_ != nullptr ? cvp1_->currentStepNumber() : 0;
    if (now == 0)
        return true;
    // Carried now, or by the latest carrier the records name.
    return carrierNow() != 0 ||
           (warehouse_.carriableDataPresent && warehouse_.carriableData.carriedByAfterTransitionStep != 0);
}

// Returns 0 when centre and radius were filled in and 1 otherwise; the caller may use them only
// after a 0. It needs a single instance whose model is loaded and shown.
int Obstacle::buttonPlacement(s64 step, Triple* centre, double* radius)
{
    ObstacleTrampoline* t = tramps_[0];
    if (group_.instanceCount() != 1 || t == nullptr || t->collidingModel() == nullptr ||
        !modelTypeShown(t->modelTypeIndex()))
        return 1;
    PiWobPresence* presence = t->obstacletteSelfPresence();
    if (presence == nullptr)
        return 1;
    // Starts as failure, so only an answer of 0 from the presence counts as success.
    int r = 1;
    FidGuardedCall(presence, [&] { r = presence->presencePositionAt(static_cast<u64>(step), centre, radius); });
    return r == 0 ? 0 : 1;
}

// Writes at most ObstacleMaxButtons entries to out, pick-up before sign, and returns how many it
// wrote.
u32 Obstacle::listButtons(PiWobAvatar* avatar, ObstacleButton* out)
{
    FidInnerScope inside(this);
    if (carriedForButtons() || avatar == nullptr)
        return 0;
    u64 actor = 0;
    FidGuardedCall(avatar, [&] { actor = avatar->doid(); });
    const bool mayPickUp = warehouse_.config.carriable && carrying()->mayBeCarriedBy(actor);
    const u64 owner = warehouse_.dStaticPresent ? warehouse_.dStatic.ownerDoid : 0;
    // Owner 0 means no known owner; without that test an actor of 0 would match it.
    const bool isOwner = owner != 0 && owner == actor;
    const bool hasSign = signTextShown();
    bool positioned = false;
    Triple left, right;
    // Only a sign together with pick-up needs places side by side. If the model gives no place,
    // neither button is listed.
    if (hasSign && mayPickUp) {
        Triple c;
        double r = 0.0;
        if (buttonPlacement(cvp1_->currentStepNumber(), &c, &r) != 0)
            return 0;
        Triple u, s;
        FastOri::apply(Triple(0, 1, 0), orientation_, &u);
        FastOri::apply(Triple(1, 0, 0), orientation_, &s);
        // One radius up from the centre and a sixth of it to the side, along the obstacle's own
        // axes. Upright and unturned, with centre (0, 10, 0) and radius 6, left is (-1, 16, 0) and
        // right is (1, 16, 0).
        auto at = [&](double side) {
            return Triple(c.x() + r * u.x() + side * r / 6.0 * s.x(), c.y() + r * u.y() + side * r / 6.0 * s.y(),
                          c.z() + r * u.z() + side * r / 6.0 * s.z());
        };
        left = at(-1.0);
        right = at(1.0);
        positioned = true;
    }
    u32 count = 0;
    if (mayPickUp) {
        ObstacleButton& b = out[count++];
        b = ObstacleButton{};
        b.kind = ObstacleButtonPickUp;
        b.text = GuiConstantsCommonWordPickUpAndPutAway.stringId();
        b.positioned = positioned ? 1 : 0;
        b.position = positioned ? left : Triple(0, 0, 0);
    }
    // The owner gets the sign button even in megaphone mode; others lose it there, and a pick-up
    // button placed above keeps its left position.
    if (hasSign && (isOwner || !group_.megaphoneMode)) {
        ObstacleButton& b = out[count++];
        b = ObstacleButton{};
        b.kind = ObstacleButtonSign;
        b.text = isOwner ? GuiConstantsCommonWordEdit.stringId() : GuiConstantsCommonWordRead.stringId();
        b.positioned = positioned ? 1 : 0;
        b.position = positioned ? right : Triple(0, 0, 0);
    }
    return count;
}

// Tests the carried state again, since it may have changed after the buttons were listed.
void Obstacle::activateButton(PiWobAvatar* avatar, u32 kind)
{
    FidInnerScope inside(this);
    if (carriedForButtons() || avatar == nullptr)
        return;
    u64 actor = 0;
    FidGuardedCall(avatar, [&] { actor = avatar->doid(); });
    if (kind == ObstacleButtonPickUp) {
        requestPickUp(actor);
        return;
    }
    if (kind != ObstacleButtonSign || actor == 0 || environment_ == nullptr)
        return;
    auto* urls = static_cast<PixUrlGenerate*>(environment_->variable(StringId(u"urlGenerator")));
    if (urls == nullptr)
        return;
    // Ownership is worked out at the press, so the page follows the present owner, whatever text
    // the button showed.
    const u64 owner = warehouse_.dStaticPresent ? warehouse_.dStatic.ownerDoid : 0;
    const bool isOwner = owner != 0 && owner == actor;
    StringId url;
    if (urls->getUrl(&url, isOwner ? u"SignEdit" : u"SignView", static_cast<unsigned long long>(doid_), u"OZ") != Ok)
        return;
    openPage(url, u"Zamta_Sign");
}
