// Small collision and target testers for physics tests (an infinite plane, an axis-aligned box and
// a sphere), the presences that hand them out, and a presence directory that lists presences in
// the order they were added.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"
#include "Math/MathFunc.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivSingleBall.h"
#include "World/PixWobPresenceDirectory.h"

#include <algorithm>
#include <vector>

// Base of the test shapes: class, identifier, known-through step and surface coefficients.
class RovivTestShape : public PixRovivCollTester, public PixRovivTargetTester, public PiWobPresence
{
public:
    u32 cls = 4;
    // One number serves as both the collision tester's id and the target value; doid is separate
    // and is what the presence reports.
    u64 id = 0;
    u64 doid = 0;
    // 2 to the power 60, so in practice the shape counts as known at every step until a test
    // lowers it.
    s64 knownThrough = 1ll << 60;
    double staticFriction = 1.0;
    double kineticFriction = 1.0;
    double bounce = 1.0;
    Triple surfaceVelocity{0, 0, 0};
    // These two switches decide which interfaces presenceQueryInterface hands out, so a test can
    // make a shape that is collided with but not targeted, or the reverse.
    bool offersColl = true;
    bool offersTarget = true;
    u8 surfaceFlag = 1;  // the contacts' second flag

    virtual ~RovivTestShape() = default;

    // Closest surface point to p, the outward normal there, and the signed distance of p from the
    // surface (negative inside).
    virtual void closest(const Triple& p, Triple* point, Triple* normal, double* distance) const = 0;
    // Bounding sphere for the directory.
    virtual Triple centre() const = 0;
    // Must reach the whole shape from centre(): a value too small makes presencesInSphere leave
    // the shape out of queries that touch it.
    virtual double boundingRadius() const = 0;

    // PixRovivCollTester
    const void* collTesterObject() override { return this; }
    u64 collTesterId() override { return id; }
    s64 knownThroughStep() override { return knownThrough; }
    u32 collisionClass() override { return cls; }
    // Gives at most one contact per call, taken at the ball's position before the step; the
    // shape's own motion enters only through surfaceVelocity.
    void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) override
    {
        Triple point, normal;
        double distance = 0.0;
        closest(state->positionBefore, &point, &normal, &distance);
        // The distance is measured from the ball's centre, so a hit radius of 0.5 keeps surfaces
        // up to 1.0 plus the band away. Inside the shape the distance is negative and passes,
        // however deep the ball is.
        if (distance > 2 * state->hitRadius + RovivContactBand)
            return;
        // Null means no slot was given for this contact, and the shape then adds nothing.
        RovivContactSlot* s = RovivAddContact(state, slots, count, point, distance);
        if (!s)
            return;
        // The slot keeps a plain pointer to the shape, so the shape must outlive the slots.
        s->other = this;
        s->flag2 = surfaceFlag;
        s->normal = normal;
        s->velocity = surfaceVelocity;
        s->corrected = point;
        // Where the ball's centre would rest on the surface: for the plane y = 0, a contact point
        // (3, 0, 2) and a contact radius of 0.5 give (3, 0.5, 2).
        s->corrected.addScaled(normal, state->contactRadius);
        s->staticFriction = staticFriction;
        s->kineticFriction = kineticFriction;
        s->bounce = bounce;
    }
    void addMedia(RovivBallContactState*, RovivMediumSlot*, int) override {}
    PixRovivCollResponder* collResponder() override { return nullptr; }

    // PixRovivTargetTester
    const void* targetTesterObject() override { return this; }
    u64 targetValue() override { return id; }
    bool segmentHit(const Triple& start, const Triple& end, double radius, double, double, RovivHitRecord* hit,
                    int) override
    {
        return march(start, end, radius, hit);
    }
    int sphereHit(const Triple& position, const Triple& target, double radius, RovivHitRecord* hit, int) override
    {
        return march(position, target, radius, hit) ? 1 : 0;
    }
    // The step is ignored: a shape stands in the same place at every step.
    bool hitAtStep(const Triple& position, const Triple& target, double radius, s64, RovivHitRecord* hit) override
    {
        return march(position, target, radius, hit);
    }

    // PiWobPresence
    Triple presencePosition() override { return centre(); }
    u64 presenceDoid() override { return doid; }
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        // The cast to the exact interface matters because the result travels as void*: with
        // several base classes, each base can sit at a different address within the object.
        if (offersColl && InterfaceQueryMatches<PixRovivCollTester>(name, index))
            return static_cast<PixRovivCollTester*>(this);
        if (offersTarget && InterfaceQueryMatches<PixRovivTargetTester>(name, index))
            return static_cast<PixRovivTargetTester*>(this);
        return nullptr;
    }

private:
    // First point of the segment whose distance from the surface is at most radius, by sphere
    // tracing (exact for the convex shapes here).
    bool march(const Triple& a, const Triple& b, double radius, RovivHitRecord* hit) const
    {
        Triple dir;
        dir.setToDifference(b, a);
        const double length = dir.length();
        // A segment of no length has no direction to follow, so it is a miss even when it starts
        // on the surface.
        if (length == 0.0)
            return false;
        dir.scale(1.0 / length);
        double t = 0.0;
        // The cap ends the loop for a path that skims just outside the radius, where the steps
        // become tiny; running out of passes counts as a miss.
        for (int i = 0; i < 200 && t <= length; ++i) {
            Triple p = a;
            p.addScaled(dir, t);
            Triple point, normal;
            double d = 0.0;
            closest(p, &point, &normal, &d);
            // The tolerance lets a path that only converges on the surface count as arrived. A
            // start already within the radius, or inside the shape, hits at once with distance 0.
            if (d - radius <= 1e-12) {
                hit->point = point;
                hit->normal = normal;
                // This is how far the moving centre travelled, while the point above lies on the
                // surface.
                hit->distance = t;
                hit->velocity = surfaceVelocity;
                hit->staticFriction = staticFriction;
                hit->kineticFriction = kineticFriction;
                hit->restitution = bounce;
                return true;
            }
            // No surface is nearer than d, so this advance cannot jump over one. From (0, 3, 0)
            // down to the plane y = 0 with radius 1, the first step is 2, and the next pass hits
            // at distance 2.
            t += d - radius;
        }
        return false;
    }
};

// The plane normal . p = offset (normal of unit length); below it a dense medium.
class RovivTestPlane : public RovivTestShape
{
public:
    Triple normal{0, 1, 0};
    double offset = 0.0;
    RovivMedium above{0.0013, 1.0, Triple(0, 0, 0), 20.0, 9.8};
    RovivMedium below{1.0, 1.0, Triple(0, 0, 0), 20.0, 9.8};
    int mediumMode = 0;
    // While false, the plane gives contacts but no media, and above, below and mediumMode have no
    // effect.
    bool fillsMedia = false;

    void closest(const Triple& p, Triple* point, Triple* n, double* distance) const override
    {
        *distance = Triple::dotProduct(p, normal) - offset;
        *point = p;
        // Drops p onto the plane along the normal: with normal +y and offset 2, (3, 5, 2) has
        // distance 3 and lands on (3, 2, 2). A normal not of unit length would spoil both results.
        point->subtractScaled(normal, *distance);
        *n = normal;
    }
    Triple centre() const override { return Triple(0, 0, 0); }
    // A plane has no end, so this huge radius around the origin stands for it and brings it into
    // any directory query of ordinary size, whatever the offset.
    double boundingRadius() const override { return 1e9; }
    void addMedia(RovivBallContactState* state, RovivMediumSlot* media, int) override
    {
        if (fillsMedia)
            RovivFillPlaneContacts(state, media, mediumMode, normal, offset, above, below);
    }
};

class RovivTestSphere : public RovivTestShape
{
public:
    Triple at{0, 0, 0};
    double radius = 1.0;

    void closest(const Triple& p, Triple* point, Triple* n, double* distance) const override
    {
        Triple d;
        d.setToDifference(p, at);
        const double l = d.length();
        // At the very centre every direction is equally near and scaling would divide by zero, so
        // +x is chosen; the distance is then minus the radius.
        if (l == 0.0)
            d.set(1, 0, 0);
        else
            d.scale(1.0 / l);
        *n = d;
        *point = at;
        point->addScaled(d, radius);
        *distance = l - radius;
    }
    Triple centre() const override { return at; }
    double boundingRadius() const override { return radius; }
};

// Axis-aligned box from lo to hi.
class RovivTestBox : public RovivTestShape
{
public:
    Triple lo{-1, -1, -1};
    Triple hi{1, 1, 1};

    void closest(const Triple& p, Triple* point, Triple* n, double* distance) const override
    {
        bool inside = true;
        Triple c;
        for (int i = 0; i < 3; ++i) {
            const double v = p.element(i), l = lo.element(i), h = hi.element(i);
            // A point exactly on a face counts as inside, so the outside branch always has a
            // distance above zero to divide by.
            if (v < l || v > h)
                inside = false;
            // Clamping each axis gives the nearest point of the box: for the default box (2, 2, 0)
            // becomes (1, 1, 0), and the normal there runs diagonally off the edge.
            c.setElement(i, std::clamp(v, l, h));
        }
        if (!inside) {
            Triple d;
            d.setToDifference(p, c);
            *distance = d.length();
            d.scale(1.0 / *distance);
            *n = d;
            *point = c;
            return;
        }
        // Inside: the nearest face.
        int axis = 0;
        double best = 1e300, sign = 1.0;
        for (int i = 0; i < 3; ++i) {
            const double toLo = p.element(i) - lo.element(i), toHi = hi.element(i) - p.element(i);
            // The strict comparison keeps the first of equal faces, so the middle of the default
            // box gets the low x face, normal -x and distance -1.
            if (toLo < best) {
                best = toLo;
                axis = i;
                sign = -1.0;
            }
            if (toHi < best) {
                best = toHi;
                axis = i;
                sign = 1.0;
            }
        }
        *point = p;
        // Only the chosen axis moves: in the default box (0.5, 0, 0) goes to (1, 0, 0), with
        // normal +x and distance -0.5.
        point->setElement(axis, sign > 0 ? hi.element(axis) : lo.element(axis));
        n->set(0, 0, 0);
        n->setElement(axis, sign);
        *distance = -best;
    }
    Triple centre() const override
    {
        Triple c;
        c.setToAverage(lo, hi);
        return c;
    }
    // Half the diagonal, so the sphere reaches the corners; about 1.73 for the default box.
    double boundingRadius() const override { return Triple::distance(lo, hi) * 0.5; }
};

// A presence directory over a fixed list: queries give the presences whose bounding sphere meets
// the query, in the order they were added.
class RovivTestDirectory : public PixWobPresenceDirectory
{
public:
    // Filled directly by the test, since addPresence stores nothing. The directory does not own
    // the shapes, so they must outlive it and its iterators.
    std::vector<RovivTestShape*> shapes;

    bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return false; }
    void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
    WobPresenceNode* addPresence(PiWobPresence*) override { return nullptr; }
    void updatePresence(WobPresenceNode*, const Triple&, double) override {}
    void removePresence(WobPresenceNode*) override {}
    void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}

    PixWobPresenceIterator* presencesInSphere(const Triple& centre, double radius) override
    {
        Iterator* it = new Iterator;
        // Spheres that just touch count: a shape of radius 1 whose centre is 3 away is listed for
        // a query of radius 2.
        for (RovivTestShape* s : shapes)
            if (Triple::distance(s->centre(), centre) <= s->boundingRadius() + radius)
                it->list.push_back(s);
        return it;
    }
    PixWobPresenceIterator* presencesOnLine(const Triple&, const Triple&) override
    {
        Iterator* it = new Iterator;
        // The line is not tested: every shape is returned, and the caller's own hit test has to
        // sort them out.
        it->list.assign(shapes.begin(), shapes.end());
        return it;
    }

private:
    struct Iterator : PixWobPresenceIterator
    {
        std::vector<RovivTestShape*> list;
        size_t next = 0;
        // At the end it gives null without advancing, so asking again is harmless.
        PiWobPresence* nextPresence() override { return next < list.size() ? list[next++] : nullptr; }
        // The position and radius outputs are left unwritten.
        PiWobPresence* nextPresenceWithPosition(Triple*, double*) override { return nextPresence(); }
        // The iterator lives on the heap and frees itself here, so the caller must release it
        // exactly once and not use it afterwards.
        void releaseIterator() override { delete this; }
        virtual ~Iterator() = default;
    };
};

// A compass whose up is +x everywhere.
class RovivTestSideCompass final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        out->set(1, 0, 0);
        return out;
    }
};
