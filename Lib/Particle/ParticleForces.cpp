/*
 * Sums force fields at a point and bounces points off planes, for the particle step. Fields and
 * planes sit in two singly linked lists whose nodes the accumulator and the tester own and delete
 * in clear(). The raw pointers handed out by the add methods serve as update handles and stay
 * valid until then. New nodes go to the head, so the plane added last is tested first.
 */
#include "Particle/ParticleForces.h"

namespace {

void SetRadii(InternalParticleForceField* field)
{
    const ParticleForceFieldSettings& s = field->settings;
    // The floor keeps the squared radius above zero. With minRadius 0 it becomes 1e-24, so
    // forceAt() skips a point at the very centre and does not normalize a zero vector.
    field->minRadiusSquared = s.minRadius < 1e-12 ? 1e-24 : s.minRadius * s.minRadius;
    field->maxRadiusSquared = s.maxRadius * s.maxRadius;
}

}  // namespace

ParticleForceFieldAccumulator::~ParticleForceFieldAccumulator()
{
    clear();
}

InternalParticleForceField* ParticleForceFieldAccumulator::addField(const ParticleForceFieldSettings& settings)
{
    auto* field = new InternalParticleForceField;
    field->settings = settings;
    SetRadii(field);
    field->planeOffset = 0.0;
    field->next = fields_;
    fields_ = field;
    return field;
}

void ParticleForceFieldAccumulator::setFieldDirection(InternalParticleForceField* field, const Triple& worldDirection)
{
    if (field != nullptr)
        field->worldDirection = worldDirection;
}

void ParticleForceFieldAccumulator::updateField(InternalParticleForceField* field,
                                                const ParticleForceFieldSettings& settings)
{
    if (field == nullptr)
        return;
    field->settings = settings;
    SetRadii(field);
    // Uses the direction the field holds now, so a new direction has to be set with
    // setFieldDirection() before this call.
    field->planeOffset = Triple::dotProduct(settings.worldPosition, field->worldDirection);
}

Triple ParticleForceFieldAccumulator::forceAt(const Triple& p) const
{
    Triple sum(0, 0, 0);
    for (const InternalParticleForceField* f = fields_; f != nullptr; f = f->next) {
        switch (f->settings.type) {
        case ParticleFieldSphere: {
            Triple d;
            d.setToDifference(f->settings.worldPosition, p);
            const double r2 = d.lengthSquared();
            if (f->minRadiusSquared < r2 && r2 < f->maxRadiusSquared) {
                d.normalize();
                // Pulls toward the centre, harder near the outer radius: with scale 3 and
                // maxRadius 2 the force is 3 / (4 - 1) = 1 at distance 1, and 3 at a squared
                // distance of 3. The strict test above keeps the divisor positive.
                sum.addScaled(d, f->settings.scale / (f->maxRadiusSquared - r2));
            }
            break;
        }
        case ParticleFieldSin:
            // A linear pull, with no sine in it: plane offset 5, a point at 3 along the direction
            // and scale 2 give a force of 4 along the direction.
            sum.addScaled(f->worldDirection,
                          (f->planeOffset - Triple::dotProduct(f->worldDirection, p)) * f->settings.scale);
            break;
        case ParticleFieldDirectional: sum.addScaled(f->worldDirection, f->settings.scale); break;
        default: break;
        }
    }
    return sum;
}

void ParticleForceFieldAccumulator::clear()
{
    while (fields_ != nullptr) {
        InternalParticleForceField* next = fields_->next;
        delete fields_;
        fields_ = next;
    }
}

int ParticleForceFieldAccumulator::fieldCount() const
{
    int n = 0;
    for (const InternalParticleForceField* f = fields_; f != nullptr; f = f->next)
        ++n;
    return n;
}

ParticleCollisionTester::~ParticleCollisionTester()
{
    clear();
}

InternalParticlePlaneCollisionPrimitive* ParticleCollisionTester::addPlane(const Triple& point, const Triple& normal)
{
    auto* plane = new InternalParticlePlaneCollisionPrimitive;
    plane->point = point;
    plane->normal = normal;
    plane->next = planes_;
    planes_ = plane;
    return plane;
}

void ParticleCollisionTester::updatePlane(InternalParticlePlaneCollisionPrimitive* plane, const Triple& point,
                                          const Triple& normal)
{
    if (plane == nullptr)
        return;
    plane->point = point;
    plane->normal = normal;
}

bool ParticleCollisionTester::isInside(const Triple& p) const
{
    for (const InternalParticlePlaneCollisionPrimitive* q = planes_; q != nullptr; q = q->next) {
        Triple d;
        d.setToDifference(p, q->point);
        if (Triple::dotProduct(d, q->normal) < 0.0)
            return true;
    }
    return false;
}

bool ParticleCollisionTester::reflect(Triple* p, Triple* v) const
{
    for (const InternalParticlePlaneCollisionPrimitive* q = planes_; q != nullptr; q = q->next) {
        Triple d;
        d.setToDifference(*p, q->point);
        const double a = Triple::dotProduct(d, q->normal);
        // A point exactly on the plane counts as outside, so one that was just put there does not
        // bounce again.
        if (a >= 0.0)
            continue;
        const double vn = Triple::dotProduct(*v, q->normal);
        if (vn < 0.0) {
            // Needs a unit normal. With normal (0, 1, 0), a point at y -0.5 and a velocity of -3
            // in y, the velocity becomes 3 and the point moves to y 0.
            v->subtractScaled(q->normal, 2.0 * vn);
            p->subtractScaled(q->normal, a);
        }
        return true;
    }
    return false;
}

void ParticleCollisionTester::clear()
{
    while (planes_ != nullptr) {
        InternalParticlePlaneCollisionPrimitive* next = planes_->next;
        delete planes_;
        planes_ = next;
    }
}

int ParticleCollisionTester::planeCount() const
{
    int n = 0;
    for (const InternalParticlePlaneCollisionPrimitive* q = planes_; q != nullptr; q = q->next)
        ++n;
    return n;
}
