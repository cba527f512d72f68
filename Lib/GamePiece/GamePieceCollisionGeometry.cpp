/*
 * Tests whether a moving sphere touches a flat polygon, and shares each polygon by name among its
 * users. The manager's acquire finds or makes the geometry for a name and hands out an instance
 * pointing at it; release gives that instance back. A geometry answers false until build has
 * derived its plane and edges from the vertices, after which touches can be asked once per step.
 */
#include "GamePiece/GamePieceCollisionGeometry.h"

#include "Math/MathFunc.h"

#include <cmath>

#include <algorithm>
#include <cstring>

namespace {

double Dot(const Triple& a, const Triple& b)
{
    return Triple::dotProduct(a, b);
}

bool SameName(const WChar* a, const WChar* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

GamePieceCollisionGeometry::GamePieceCollisionGeometry(const WChar* name)
{
    // At most 35 characters are kept, and a null name becomes the empty one.
    u32 n = 0;
    while (name && name[n] && n < 35) {
        name_[n] = name[n];
        ++n;
    }
    name_[n] = 0;
}

bool GamePieceCollisionGeometry::build(u32 count, const Triple* v)
{
    // The first successful build wins: later vertices are ignored. A rejected build changes
    // nothing, so it can be tried again.
    if (built_)
        return true;
    if (count < 3)
        return false;
    Triple a, b, normal;
    a.setToDifference(v[1], v[0]);
    b.setToDifference(v[2], v[1]);
    normal.setToCrossProduct(a, b);
    const double length = normal.length();
    // Written as a negation so that a NaN length is refused too, along with collinear first
    // vertices.
    if (!(length > 0) || !std::isfinite(length))
        return false;
    normal.divide(length);
    normal_ = normal;
    d_ = Dot(normal_, v[0]);
    vertex_.assign(v, v + count);
    edgeNormal_.resize(count);
    edgeDirection_.resize(count);
    edgeDistance_.resize(count);
    edgeLength_.resize(count);
    scratch_.resize(count);
    for (u32 i = 0; i < count; ++i) {
        Triple e, en;
        e.setToDifference(v[(i + 1) % count], v[i]);
        // The plane normal follows the winding, so this points out of the polygon for either
        // winding. The inside tests rely on a convex, planar outline.
        en.setToCrossProduct(e, normal_);
        en.normalize();
        edgeNormal_[i] = en;
        edgeDistance_[i] = Dot(en, v[i]);
        edgeLength_[i] = e.length();
        e.normalize();
        edgeDirection_[i] = e;
    }
    built_ = true;
    return true;
}

bool GamePieceCollisionGeometry::touches(const GamePieceSphereMotion& m)
{
    if (!built_)
        return false;
    const u32 n = u32(vertex_.size());
    const Triple& c = m.centre;
    const double r = m.radius;
    const double x = Dot(normal_, c) - d_;
    // Resting contact counts only on the side the normal points to; a centre behind the plane is
    // left to the crossing test below.
    if (x >= 0 && x <= r) {
        bool inside = true;
        for (u32 i = 0; i < n; ++i) {
            scratch_[i] = Dot(edgeNormal_[i], c) - edgeDistance_[i];
            if (scratch_[i] > GamePieceInsideTolerance)
                inside = false;
        }
        if (inside)
            return true;
        for (u32 i = 0; i < n; ++i) {
            const double s = scratch_[i];
            // Distance from the centre to the edge's line: s = 3 and x = 4 give 5, so a radius of
            // 5 reaches it. The contact must also lie between the edge's ends or near its first
            // vertex.
            if (r >= MathSqrt(s * s + x * x)) {
                Triple toCentre;
                toCentre.setToDifference(c, vertex_[i]);
                const double t = Dot(toCentre, edgeDirection_[i]);
                if ((t >= 0 && t <= edgeLength_[i]) || toCentre.length() < r)
                    return true;
            }
        }
        return false;
    }
    Triple q;
    q.setToDifference(c, m.stepTravel);
    const double a = Dot(normal_, q) - d_;
    // Passes only strictly opposite signs, so the divisor below is never zero.
    if ((a >= 0 && x >= 0) || (a <= 0 && x <= 0))
        return false;
    // Fraction of the step at which the centre meets the plane: from a = 3 to x = -1 it is 3/4.
    const double f = a / (a - x);
    Triple p = q;
    p.addScaled(m.stepTravel, f);
    for (u32 i = 0; i < n; ++i)
        if (Dot(edgeNormal_[i], p) - edgeDistance_[i] > 0)
            return false;
    return true;
}

GamePieceCollisionGeometryInstance* GamePieceCollisionGeometryManager::acquire(const WChar* name)
{
    // The probe shortens the name exactly as the stored ones were, so long names still match.
    GamePieceCollisionGeometry probe(name);
    GamePieceCollisionGeometry* found = nullptr;
    for (auto& g : geometries_)
        if (SameName(g->name(), probe.name())) {
            found = g.get();
            break;
        }
    if (!found) {
        geometries_.push_back(std::make_unique<GamePieceCollisionGeometry>(probe.name()));
        found = geometries_.back().get();
    }
    ++found->references;
    auto* instance = new GamePieceCollisionGeometryInstance;
    instance->geometry = found;
    instance->manager = this;
    return instance;
}

void GamePieceCollisionGeometryManager::release(GamePieceCollisionGeometryInstance* instance)
{
    if (!instance)
        return;
    auto it = std::find_if(geometries_.begin(), geometries_.end(),
                           [&](const auto& g) { return SameName(g->name(), instance->geometry->name()); });
    // The last release destroys the geometry, and a later acquire of that name starts unbuilt.
    if (it != geometries_.end() && --(*it)->references == 0)
        geometries_.erase(it);
    delete instance;
}
