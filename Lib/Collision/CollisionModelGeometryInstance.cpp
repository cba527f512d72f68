/*
 * Answers collision queries for a particular step by first bringing cached state to that step and
 * then reading it. update() fetches the pose and scale, and recompute() refreshes the world
 * centre, the radii and the box when one of them changed or a refresh is pending. Segment and ball
 * tests then go to the mesh with the cached pose, while the radius, sphere, box and matrix queries
 * are served from the cache itself. A tested ball is also converted into the instance's own frame
 * for a listener and a further collider. The two functions at the end are independent of the
 * instance and build a matrix that scales along given axes.
 */
#include "Collision/CollisionModelGeometryInstance.h"

#include "Fid/Fid.h"
#include "Math/Mat3.h"
#include "Math/Mat4Float.h"
#include "Math/MathGeometry.h"

#include <cmath>

namespace {

// Holds the pose of one step at a time: a query for another step overwrites position, orientation
// and the cached sphere, so nothing read from the members may be assumed to belong to an earlier
// step.
class CollisionModelGeometryInstance final : public PixCollisionGeometry
{
public:
    void setModel(PixCollisionModel* model)
    {
        model_ = model;
        dirty_ = true;
    }

    bool segmentHit(const Triple& start, const Triple& end, double radius, u64 step, CollisionHitRecord* hit) override
    {
        FidInnerScope inside(this);
        if (listener_ && listener_->ignoresStep(step))
            return false;
        // Must come before the checks below, because it sets valid_ and the sphere they read. A
        // step the listener ignores returns earlier and leaves the cached pose as it was.
        update(step);
        PixCollisionMesh* mesh = loadedMesh();
        if (!valid_ || !mesh)
            return false;
        Triple crossing;
        // Rejects a segment clear of the bounding sphere before any polygon is looked at. A
        // segment wholly inside the sphere crosses no surface of it but can still hit the mesh, so
        // containment counts too.
        if (!MathLineIntersectsOrContainedBySphere(start, end, worldCentre_, meshRadius_, &crossing))
            return false;
        return mesh->segmentHit(start, end, radius, hit, pose(), nullptr, nullptr);
    }

    void addContacts(PixCollisionBall* ball) override
    {
        FidInnerScope inside(this);
        if (listener_ && listener_->ignoresStep(ball->step()))
            return;
        // An inactive collider on its own does not cause a pose read. Its balls are then measured
        // against the pose left by the last update() or setFixedPose().
        if (model_ || listener_ || (collider_ && collider_->isActive()))
            update(ball->step());
        if (!valid_)
            return;
        if (PixCollisionMesh* mesh = loadedMesh())
            mesh->collideBall(ball, pose(), nullptr, nullptr);
        if (!listener_ && !collider_)
            return;
        CollisionBallTested record;
        Triple d, local;
        // Offset from the instance's origin, turned back by its orientation, then divided per axis
        // by the scale. With no turn, a ball at x = 5, an instance at x = 1 and a scale of 2 give
        // a local x of 2. The velocity below is treated alike, relative to the instance's own.
        d.setToDifference(ball->position(), position_);
        FastOri::applyInverse(d, orientation_, &local);
        record.position = Triple(local.x() / scale_[0], local.y() / scale_[1], local.z() / scale_[2]);
        d.setToDifference(ball->velocity(), velocity_);
        FastOri::applyInverse(d, orientation_, &local);
        record.velocity = Triple(local.x() / scale_[0], local.y() / scale_[1], local.z() / scale_[2]);
        record.hitRadius = ball->hitRadius();
        if (listener_)
            listener_->ballTested(ball, record);
        if (collider_)
            offerToCollider(ball, record);
    }

    void setCollider(PixCollisionCollider* collider) override { collider_ = collider; }

    void setPoseSource(PixPoseSource* source) override { poseSource_ = source; }
    void setPoseQuery(PixPoseQuery* query) override { poseQuery_ = query; }
    // Clearing both sources keeps update() from replacing this pose. valid_ is set here as well
    // because addContacts() can run without calling update(), and dirty_ because the position
    // changes without passing through setPose().
    void setFixedPose(const Triple& position, const FastOri& orientation) override
    {
        position_ = position;
        orientation_ = orientation;
        poseSource_ = nullptr;
        poseQuery_ = nullptr;
        valid_ = true;
        dirty_ = true;
    }
    void setScaleSource(PixScaleSource* source) override { scaleSource_ = source; }
    void setScale(double x, double y, double z) override
    {
        scale_[0] = float(x);
        scale_[1] = float(y);
        scale_[2] = float(z);
    }
    void setSurfaceValue(u32 value) override { surfaceValue_ = value; }
    int loadState() override { return model_ && model_->isCollisionLoaded() ? 1 : 2; }
    double radiusAt(u64 step) override
    {
        FidInnerScope inside(this);
        update(step);
        return valid_ ? outerRadius_ : 0;
    }
    // The box has the scale applied but neither the orientation nor the position, since
    // recompute() hands the mesh only the scale matrix. When no pose could be read, the last box
    // is returned.
    void boundsAt(Extent* out, u64 step) override
    {
        FidInnerScope inside(this);
        update(step);
        *out = bounds_;
    }
    int sphereAt(u64 step, double* radius, Triple* centre) override
    {
        FidInnerScope inside(this);
        update(step);
        if (!valid_) {
            *radius = 0;
            *centre = Triple(0, 0, 0);
            return 1;
        }
        *radius = meshRadius_;
        *centre = worldCentre_;
        return 0;
    }
    void matrixAt(Mat4Float* out, u64 step) override
    {
        Extent e;
        boundsAt(&e, step);
        // The unit cube about the origin mapped onto the bounds.
        out->setIdentity();
        const Triple lo = e.minExtent(), hi = e.maxExtent();
        // Half the size goes on the diagonal and the middle into the translation. A box from x = 1
        // to x = 5 gives scale 2 and offset 3, so -1 maps to 1 and 1 maps to 5.
        out->setElement(0, 0, float((hi.x() - lo.x()) / 2));
        out->setElement(1, 1, float((hi.y() - lo.y()) / 2));
        out->setElement(2, 2, float((hi.z() - lo.z()) / 2));
        out->setElement(3, 0, float((hi.x() + lo.x()) / 2));
        out->setElement(3, 1, float((hi.y() + lo.y()) / 2));
        out->setElement(3, 2, float((hi.z() + lo.z()) / 2));
    }
    void setListener(PixCollisionGeometryListener* listener) override { listener_ = listener; }
    void lockGeometry() override { ++locks_; }
    // The count starts at 1, held by whoever made the instance, so one unlock without a further
    // lock destroys it. The interface's destructor is protected, which leaves this as the way for
    // callers to release it.
    void unlockGeometry() override
    {
        if (--locks_ == 0)
            delete this;
    }

private:
    // The collider sees balls whose path this step (one 30th of the velocity back) may come within
    // its bounding radius of the origin.
    void offerToCollider(PixCollisionBall* ball, const CollisionBallTested& record)
    {
        // A bounding radius of 1, a hit radius of 0.5 and a speed of 15 give a reach of 1 + 0.5 +
        // 0.5 = 2. A ball exactly 2 away is still handed over.
        const double reach = collider_->boundingRadius() + record.hitRadius + record.velocity.length() / 30.0;
        if (record.position.lengthSquared() > reach * reach)
            return;
        CollisionColliderActor actor;
        actor.doid = ball->actorDoid();
        actor.step = ball->step();
        actor.radius = record.hitRadius;
        CollisionColliderMotion motion;
        motion.position = record.position;
        motion.velocity = record.velocity;
        motion.radius = record.hitRadius;
        collider_->collide(actor, motion);
    }

    CollisionPose pose() const
    {
        CollisionPose p;
        p.position = position_;
        p.orientation = orientation_;
        p.surfaceVelocity = velocity_;
        p.surfaceValue = surfaceValue_;
        return p;
    }
    PixCollisionMesh* loadedMesh() { return model_ && model_->isCollisionLoaded() ? model_->collisionModel(0) : nullptr; }

    void update(u64 step)
    {
        bool moved = false, rescaled = false;
        if (poseQuery_) {
            Triple p, v;
            FastOri o;
            o.setIdentity();
            // The query takes precedence over the pose source. On failure the previous pose, scale
            // and bounds stay in place but are marked invalid, and a pending dirty_ is kept for a
            // later step that succeeds.
            if (poseQuery_->poseAt(step, &p, &v, &o, 0) != 0) {
                valid_ = false;
                return;
            }
            moved = setPose(p, v, o);
        } else if (poseSource_) {
            moved = setPose(poseSource_->positionAt(step), poseSource_->velocityAt(step), poseSource_->orientationAt(step));
        }
        if (scaleSource_) {
            const float s[3] = {scaleSource_->scaleXAt(step), scaleSource_->scaleYAt(step), scaleSource_->scaleZAt(step)};
            for (int k = 0; k < 3; ++k)
                if (s[k] != scale_[k]) {
                    scale_[k] = s[k];
                    rescaled = true;
                }
        }
        valid_ = true;
        // dirty_ alone does not trigger the work while the model is still loading, as there is no
        // mesh to measure yet.
        if (moved || rescaled || (dirty_ && model_ && model_->isCollisionLoaded()))
            recompute();
    }
    bool setPose(const Triple& p, const Triple& v, const FastOri& o)
    {
        // Compared exactly, so the smallest difference counts as a move, and so does a change of
        // velocity alone.
        const bool changed = p.x() != position_.x() || p.y() != position_.y() || p.z() != position_.z() ||
                             v.x() != velocity_.x() || v.y() != velocity_.y() || v.z() != velocity_.z() ||
                             o.x != orientation_.x || o.y != orientation_.y || o.z != orientation_.z ||
                             o.w != orientation_.w;
        position_ = p;
        velocity_ = v;
        orientation_ = o;
        return changed;
    }
    void recompute()
    {
        dirty_ = false;
        // Stands as the box while there is no mesh; matrixAt() turns it into the identity.
        bounds_.set(Triple(-1, -1, -1), Triple(1, 1, 1));
        PixCollisionMesh* mesh = loadedMesh();
        if (!mesh) {
            worldCentre_ = position_;
            meshRadius_ = outerRadius_ = 0;
            return;
        }
        Mat4Float s;
        s.setIdentity();
        s.setElement(0, 0, scale_[0]);
        s.setElement(1, 1, scale_[1]);
        s.setElement(2, 2, scale_[2]);
        // At unit scale the mesh gets no matrix and reads its stored vertices directly instead of
        // transforming each one.
        const bool unit = scale_[0] == 1 && scale_[1] == 1 && scale_[2] == 1;
        Triple c;
        meshRadius_ = mesh->boundingRadius(&c, unit ? nullptr : &s, nullptr);
        mesh->bounds(&bounds_, unit ? nullptr : &s, nullptr);
        // Measured from the instance's origin, so it covers the mesh however it is turned: a
        // centre 3 away with a mesh radius of 2 gives 5.
        outerRadius_ = c.length() + meshRadius_;
        Triple turned;
        FastOri::apply(c, orientation_, &turned);
        worldCentre_.setToSum(position_, turned);
    }

    PixCollisionModel* model_ = nullptr;
    int locks_ = 1;
    PixPoseSource* poseSource_ = nullptr;
    PixPoseQuery* poseQuery_ = nullptr;
    PixScaleSource* scaleSource_ = nullptr;
    Triple position_{0, 0, 0}, velocity_{0, 0, 0};
    FastOri orientation_ = [] {
        FastOri o;
        o.setIdentity();
        return o;
    }();
    bool valid_ = false;
    float scale_[3] = {1, 1, 1};
    Triple worldCentre_{0, 0, 0};
    double meshRadius_ = 0, outerRadius_ = 0;
    Extent bounds_;
    u32 surfaceValue_ = 0;
    PixCollisionCollider* collider_ = nullptr;
    PixCollisionGeometryListener* listener_ = nullptr;
    bool dirty_ = false;
};

} // namespace

PixCollisionGeometry* MakeCollisionModelGeometryInstance(PixCollisionModel* model)
{
    // Made in the calling domain, which owns it.
    auto* made = new CollisionModelGeometryInstance();
    made->setModel(model);
    return made;
}

// Element (i, j) sums factor * axis[i] * axis[j] over the three axes, which must be orthonormal
// for a pure scale. With u = (0.6, 0.8, 0), v = (-0.8, 0.6, 0), w = (0, 0, 1), a = 2 and b = c =
// 1, the first row is 1.36, 0.48, 0.
void MathScaleAlongAxes(const double u[3], const double v[3], const double w[3], double a, double b, double c,
                        Mat3* out)
{
    const double* r[3] = {u, v, w};
    const double f[3] = {a, b, c};
    double m[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += r[k][i] * (f[k] == 1 ? r[k][j] : f[k] * r[k][j]);
            m[3 * i + j] = sum;
        }
    out->read(m);
}

void MathScaleAlongAxes(const FastOri& axes, double a, double b, double c, Mat3* out)
{
    Triple right, up, back;
    axes.rightUpBackward(&right, &up, &back);
    const double u[3] = {right.x(), right.y(), right.z()}, v[3] = {up.x(), up.y(), up.z()},
                 w[3] = {back.x(), back.y(), back.z()};
    MathScaleAlongAxes(u, v, w, a, b, c, out);
}
