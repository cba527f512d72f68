// Gives the content view providers the compass operations and the surface probes.
#include "ContentVp/ContentVp1.h"
#include "Fid/Fid.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivSingleBall.h"

namespace {

// Entries are matched to the members of ContentVpRovivHooks by position, so their order here must
// follow the order of its declaration. The lambdas capture nothing, which lets them convert to
// plain function pointers. Calls on a compass go through FidGuardedCall with that compass as the
// guarded object, while the surface probes call the functions of RovivContact.h directly.
const ContentVpRovivHooks Hooks = {
    [](PixRovivCompass* c, const Triple& p, Triple* right, Triple* up, Triple* backward) {
        FidGuardedCall(c, [&] { c->frameAt(p, right, up, backward); });
    },
    [](PixRovivCompass* c, Triple* out, const Triple& p) {
        FidGuardedCall(c, [&] { c->rightAt(out, p); });
        return out;
    },
    [](PixRovivCompass* c, Triple* out, const Triple& p, s64 step) {
        FidGuardedCall(c, [&] { c->upAt(out, p, step); });
        return out;
    },
    [](PixRovivCompass* c, Triple* out, const Triple& p) {
        FidGuardedCall(c, [&] { c->backwardAt(out, p); });
        return out;
    },
    [](PixRovivCompass* c, const Triple& p, FastOri* out) { FidGuardedCall(c, [&] { c->orientationAt(p, out); }); },
    [](PixRovivCompass* c, Triple* out, const Triple& p) {
        FidGuardedCall(c, [&] { c->pointAbove(out, p); });
        return out;
    },
    [](PixWobPresenceDirectory* d, const Triple& point, const Triple& direction, double maximum) {
        return RovivSignedDistanceAlong(d, nullptr, point, direction, maximum);
    },
    [](PixWobPresenceDirectory* d, const Triple& point, const Triple& direction, double length, Triple* hit) {
        return RovivFindSurfacePointAlong(d, nullptr, point, direction, length, hit);
    },
    [](PixWobPresenceDirectory* d, const Triple& point, const Triple& direction, RovivHitRecord* hit, bool* found,
       double length, double radius) {
        // The hook's signature has no room for a and b, so both are fixed at 0.0.
        RovivFindSurfaceAlong(d, nullptr, point, direction, hit, found, 0.0, 0.0, length, radius);
    },
};

// Registration happens as a side effect of initialising this constant. Nothing outside the unnamed
// namespace can refer to it, so the object file must be linked in for the hooks to be set.
[[maybe_unused]] const bool Registered = [] {
    ContentVpSetRovivHooks(&Hooks);
    return true;
}();

}  // namespace
