/*
 * Moves a camera position and its focus so that nearby colliders do not block the line between
 * them. ensureVisible decides whether the held collider list is stale and has gatherColliders
 * refill it from the presence directory; castAgainstColliders then runs against that one list for
 * the main line, the side probes and the checks of the moved camera. Removal notices and failing
 * hit tests blank single rows until the next refill. Compass, directory and wob clock must be set
 * first, otherwise the outputs stay untouched.
 */
#include "Camera/CameraCollVisibilityEnsurer.h"

#include "Camera/CameraVectors.h"
#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivSingleBall.h"
#include "TimeApi/TimeClock.h"
#include "TimeApi/WobClock.h"
#include "World/PixWobPresenceDirectory.h"
#include "ZamtaCore/RunMode.h"

namespace {

using camera_vectors::along;
using camera_vectors::diff;
using camera_vectors::unit;

// A null tester marks a row that casts skip; rows are blanked in place and not compacted between
// refills. The presence pointer serves to match a removal notice.
struct Collider
{
    PixRovivTargetTester* tester;
    Triple centre;
    double radius;
    u64 doid;
    PiWobPresence* presence;
};

class CameraCollVisibilityEnsurer final : public PixCameraCollVisibilityEnsurer,
                                          public PixCameraVisibilityEnsurer,
                                          public PixWobPresenceDirectoryUser
{
public:
    explicit CameraCollVisibilityEnsurer(PiTimeClock* clock) : clock_(clock ? clock : PlatformDefaultTimeClock()) {}

    // --- main ---
    PixCameraVisibilityEnsurer* visibilityEnsurer() override { return this; }
    void setEnabled(int enabled) override { enabled_ = enabled; }
    int enabled() override { return enabled_; }
    void setCompass(PixRovivCompass* compass) override { compass_ = compass; }
    void setPresenceDirectory(PixWobPresenceDirectory* directory) override
    {
        FidInnerScope scope(this);
        if (directory_ && registered_)
            directory_->removeDirectoryUser(this);
        registered_ = false;
        directory_ = directory;
        if (directory_)
            registered_ = directory_->addDirectoryUser(this);
    }
    void setWobClock(WobClock* clock) override { wobClock_ = clock; }
    void setRunMode(int mode) override
    {
        FidInnerScope scope(this);
        if (runMode_ == RunModeReboot) {
            if (mode != RunModeReboot) {
                runMode_ = RunModeOperating;
                nextRefresh_ = 0.0;
            }
        } else if (mode != runMode_) {
            runMode_ = RunModeReboot;
            if (directory_ && registered_)
                directory_->removeDirectoryUser(this);
            registered_ = false;
            compass_ = nullptr;
            directory_ = nullptr;
            wobClock_ = nullptr;
            advisor_ = nullptr;
            mode_ = 0;
            // The rows must go together with the directory, since removal notices stop arriving
            // and their tester pointers could no longer be blanked.
            count_ = 0;
            enabled_ = 1;
        }
    }
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        delete this;
    }
    int runMode() override { return runMode_; }
    int colliderCount() override { return count_; }

    // --- PixCameraVisibilityEnsurer ---
    void ensureVisible(const Triple& subject, const Triple& ideal, double margin, Triple* pos, Triple* focus) override;
    void setMode(int mode) override { mode_ = mode; }
    void setTightenToPos(const Triple& pos) override { tightenTo_ = pos; }
    void setVisibilityAdvisor(PixCameraVisibilityAdvisor* advisor) override { advisor_ = advisor; }
    void resetEnsurer() override { nextRefresh_ = 0.0; }

    // --- PixWobPresenceDirectoryUser ---
    void onPresenceAdded(PiWobPresence* presence, void** data) override { *data = presence; }
    void onPresenceMoved(PiWobPresence*, const Triple&, double, void*) override {}
    void onPresenceRemoved(void* data) override
    {
        // data is the presence pointer that onPresenceAdded handed out. Blanking the tester leaves
        // the other rows at their indexes, so a cast loop under way does not skip one.
        for (int i = 0; i < count_; ++i)
            if (colliders_[i].presence == data)
                colliders_[i].tester = nullptr;
    }

private:
    ~CameraCollVisibilityEnsurer() = default;

    void gatherColliders(const Triple& a, const Triple& b, const Triple& start);
    bool castAgainstColliders(const Triple& from, const Triple& to, double extra, double* distance);
    Triple upAt(const Triple& position)
    {
        Triple up(0.0, 0.0, 1.0);
        FidGuardedCall(compass_, [&] { compass_->upAt(&up, position, stepNow()); });
        return up;
    }
    s64 stepNow() const { return wobClock_->currentStepNumber + wobClock_->uiLead; }

    PiTimeClock* clock_;
    PixRovivCompass* compass_ = nullptr;
    PixWobPresenceDirectory* directory_ = nullptr;
    WobClock* wobClock_ = nullptr;
    PixCameraVisibilityAdvisor* advisor_ = nullptr;
    int mode_ = 0;
    Triple tightenTo_{};
    double nextRefresh_ = 0.0;
    int enabled_ = 1;
    bool registered_ = false;
    int runMode_ = RunModeReboot;
    Collider colliders_[CameraEnsurerMaxColliders] = {};
    int count_ = 0;
};

// Refills colliders_ with what lies around the points a and b and on the way to start. The old
// rows are discarded first, so a failed query leaves an empty list and casts then hit nothing.
void CameraCollVisibilityEnsurer::gatherColliders(const Triple& a, const Triple& b, const Triple& start)
{
    // The next refill is set before the query, so a failing directory is asked again after a
    // second and not at each call.
    nextRefresh_ = clock_->time() + 1.0;
    count_ = 0;
    Triple c;
    c.setToAverage(a, b);
    double r = Triple::distance(a, b) / 2.0;
    const double d = Triple::distance(start, c);
    // Grows the sphere to take in start: shifting the centre by d/2 and adding d/2 to the radius
    // still covers the old sphere. With a equal to b and start 10 away, r goes from 0 to 5 and the
    // query below uses 6.25.
    if (d > r) {
        r += d / 2.0;
        c.addScaled(diff(start, c), 0.5);
    }
    PixWobPresenceIterator* it = nullptr;
    FidGuardedCall(nullptr, [&] { it = directory_->presencesInSphere(c, 1.25 * r); });
    if (!it)
        return;
    for (;;) {
        Triple centre(0, 0, 0);
        double radius = 0.0;
        PiWobPresence* presence = nullptr;
        FidGuardedCall(nullptr, [&] { presence = it->nextPresenceWithPosition(&centre, &radius); });
        if (!presence || count_ >= CameraEnsurerMaxColliders)
            break;
        PixRovivTargetTester* tester = nullptr;
        u64 doid = 0;
        bool flag = false;
        FidGuardedCall(presence, [&] {
            auto* t = static_cast<PixRovivTargetTester*>(
                presence->presenceQueryInterface(InterfaceStringId<PixRovivTargetTester>(), 0));
            doid = presence->presenceDoid();
            if (t && t->collisionClass() == 4 && doid != 0) {
                tester = t;
                flag = presence->presenceKind() != 0;
            }
        });
        if (!tester)
            continue;
        if (advisor_) {
            bool ignore = false;
            FidGuardedCall(advisor_, [&] { ignore = advisor_->ignoreForCameraVisibility(doid, flag); });
            if (ignore)
                continue;
        }
        colliders_[count_++] = Collider{tester, centre, radius, doid, presence};
    }
    FidGuardedCall(nullptr, [&] { it->releaseIterator(); });
}

// Finds the nearest hit on the way from one point to the other. *distance starts at the full
// length plus extra and keeps that value when nothing is hit. For points 8 apart with extra 0.5,
// only a hit nearer than 8.5 counts.
bool CameraCollVisibilityEnsurer::castAgainstColliders(const Triple& from, const Triple& to, double extra,
                                                       double* distance)
{
    *distance = Triple::distance(from, to) + extra;
    bool hit = false;
    for (int i = 0; i < count_; ++i) {
        Collider& collider = colliders_[i];
        if (!collider.tester)
            continue;
        Triple crossing;
        if (!MathLineIntersectsOrContainedBySphere(from, to, collider.centre, collider.radius, &crossing))
            continue;
        PixRovivTargetTester* tester = collider.tester;
        RovivHitRecord record;
        bool found = false;
        const bool completed = FidGuardedCall(tester->targetTesterObject(), [&] {
            found = tester->segmentHit(from, to, 0.0, 2.0, 0.0, &record, 1);
        });
        if (!completed) {
            collider.tester = nullptr;
            continue;
        }
        if (found) {
            const double d = Triple::distance(from, record.point);
            if (d < *distance) {
                *distance = d;
                hit = true;
            }
        }
    }
    return hit;
}

// Modes 2 and 3 cast a single line, modes 0 and 1 add probes to both sides, and modes 1 and 3 let
// the focus slide towards tightenTo_. Mode 4 casts no sight line and just lifts the camera off the
// ground.
void CameraCollVisibilityEnsurer::ensureVisible(const Triple& subject, const Triple& ideal, double margin, Triple* pos,
                                                Triple* focus)
{
    FidInnerScope scope(this);
    if (!compass_ || !directory_ || !wobClock_)
        return;
    if (mode_ == CameraEnsurerModeKeepAboveGround) {
        *focus = subject;
        *pos = ideal;
        const Triple up = upAt(*pos);
        Triple ground;
        bool found = false;
        FidGuardedCall(nullptr, [&] { found = RovivFindSurfacePointAlong(directory_, nullptr, *pos, up, 1.0, &ground); });
        if (found) {
            // The camera stays at least 2 above the surface found: with ground at height 5 a
            // camera at 6 goes to 7, one at 9 is left alone.
            const Triple lowest = along(ground, up, 2.0);
            if (Triple::dotProduct(diff(*pos, lowest), up) < 0.0)
                *pos = lowest;
        }
        return;
    }

    // Beyond 10 units the casts start 10 units from the ideal position; the rest is added back.
    double e = Triple::distance(subject, ideal) + margin;
    double excess = 0.0;
    Triple start = subject;
    if (e > 10.0) {
        excess = e - 10.0;
        e = 10.0;
        start = along(ideal, unit(diff(subject, ideal)), 10.0);
    }
    const bool tighten = mode_ == 1 || mode_ == 3;
    const double now = clock_->time();
    // A refill is set at most 1 second ahead, so a time more than 2 seconds ahead means the clock
    // went back; without that test the list would stay stale.
    const bool refresh = now > nextRefresh_ || nextRefresh_ > now + 2.0;

    double t = 0.0;
    bool hit0 = false;
    if (mode_ == 2 || mode_ == 3) {
        if (refresh)
            gatherColliders(ideal, ideal, start);
        hit0 = castAgainstColliders(start, ideal, margin, &t);
    } else {
        const Triple toSubject = diff(subject, ideal);
        Triple side;
        // side is not normalised, so its length, and with it the spread of the probes, grows with
        // the distance to the subject. The offsets of 1.75 below equal five probe steps of 0.35.
        side.setToCrossProduct(upAt(ideal), toSubject);
        if (refresh) {
            Triple a = along(ideal, side, 1.75), b = along(ideal, side, -1.75);
            a.addScaled(toSubject, -margin);
            b.addScaled(toSubject, -margin);
            gatherColliders(a, b, start);
        }
        hit0 = castAgainstColliders(start, ideal, margin, &t);
        double nearest = t;
        for (const double s : {-1.0, 1.0}) {
            double w = 0.9;
            bool found = false;
            Triple probe = ideal;
            for (int k = 0; k < 5; ++k) {
                probe.addScaled(side, 0.35 * s);
                double d = 0.0;
                const bool hit = castAgainstColliders(start, probe, margin, &d);
                // One more probe beyond the first hit refines the result. nearest still holds t
                // from before the first pull, and the two pulled values are averaged.
                if (found) {
                    if (hit && d < nearest) {
                        nearest += MathPow(w, d + 0.1) * (d - nearest);
                        t = (nearest + t) / 2.0;
                    }
                    break;
                }
                if (hit) {
                    // A hit is known already and the first probe is blocked too, so t moves half
                    // way to the pulled value and this side ends.
                    if (hit0 && k == 0) {
                        nearest = t;
                        t = (t + MathPow(w, d + 0.1) * (d - t) + t) / 2.0;
                        break;
                    }
                    if (d < t) {
                        hit0 = true;
                        nearest = t;
                        // The pull weakens for outer probes and for farther hits. With t 6 and d 2
                        // the first probe (w 0.9) gives about 2.93, the fifth (w 0.18) about 5.95.
                        t += MathPow(w, d + 0.5) * (d - t);
                        found = true;
                    }
                }
                w -= 0.18;
            }
        }
    }
    t += excess;

    // The focus moves from the subject towards the tighten-to position as the camera comes in.
    auto focusFor = [&](double distance) {
        if (!tighten)
            return subject;
        // k runs from 0 at distance e to 1 at 0.1: with e 10, a distance of 5.05 puts the focus
        // half way. The span test avoids a division by zero and gives the tighten-to position.
        const double span = e - 0.1;
        const double k = span > 1e-12 ? 1.0 - (distance - 0.1) / span : 1.0;
        return along(subject, diff(tightenTo_, subject), k);
    };

    bool close = false;
    Triple f = subject, p = ideal;
    bool done = false;
    if (hit0) {
        t -= margin;
        if (t <= 0.1) {
            t = 0.1;
            close = true;
        }
        f = focusFor(t);
        p = along(f, unit(diff(ideal, f)), t);
        double d = 0.0;
        if (castAgainstColliders(f, p, margin, &d)) {
            t = d - margin;
            if (close) {
                // At the minimum distance the camera cannot come closer, so the shortfall becomes
                // a shift of camera and focus together: margin 0.5 and a hit at 0.2 move both 0.3
                // forward.
                t = -t;
            } else if (t > 0.1) {
                f = focusFor(t);
                p = along(f, unit(diff(ideal, f)), t);
                done = true;
            } else {
                t = 0.1 - t;
                if (tighten)
                    f = tightenTo_;
                p = along(f, unit(diff(ideal, f)), 0.1);
                close = true;
            }
            if (!done) {
                const Triple n = unit(diff(f, p));
                p.addScaled(n, t);
                f.addScaled(n, t);
            }
        }
    }

    // Below the line of sight.
    const Triple up = upAt(p);
    double d = 0.0;
    // Both ends drop by margin, so an object that the sight line just clears still counts; with
    // extra 0 a hit must be nearer than the lowered camera point.
    if (castAgainstColliders(along(f, up, -margin), along(p, up, -margin), 0.0, &d)) {
        bool finished = false;
        if (!close) {
            if (d > 0.1) {
                f = focusFor(d);
                p = along(f, unit(diff(ideal, f)), d);
                finished = true;
            } else {
                d = 0.1 - d;
                if (tighten)
                    f = tightenTo_;
                p = along(f, unit(diff(ideal, f)), 0.1);
            }
        }
        if (!finished) {
            const Triple n = unit(diff(f, p));
            p.addScaled(n, -d);
            f.addScaled(n, -d);
        }
    }
    *pos = p;
    *focus = f;
}

} // namespace

PixCameraCollVisibilityEnsurer* NewCameraCollVisibilityEnsurer(PiTimeClock* clock)
{
    return new CameraCollVisibilityEnsurer(clock);
}
