// A piece's configured trigger polygons and the collider that reports participants touching them:
// entries from the class table, polygons laid out by model nodes, and one contact per participant
// and detector that remembers which polygons it is inside.
#pragma once

#include "Collision/CollisionModelGeometryInstance.h"
#include "GamePiece/GamePieceCollisionGeometry.h"
#include "Script/ScriptValue.h"

#include <list>

class GamePieceNodes;

constexpr u32 GamePieceMaxPolygons = 10;
constexpr u64 GamePieceContactExpirySteps = 30;
constexpr u8 GamePieceNoParticipant = 255;

// What the collider asks of its piece.
class GamePieceColliderOwner
{
public:
    // The participant (player block id) an object's doid is at a step; 255 when none.
    virtual u8 colliderParticipant(u64 doid, u64 step) = 0;
    virtual void colliderReport(u64 step, u32 detector, u8 participant) = 0;
    virtual bool colliderHasMotionSource() = 0;
    // The object whose domain the collider's calls run in.
    virtual const void* colliderDomainObject() = 0;

protected:
    ~GamePieceColliderOwner() = default;
};

struct GamePieceCollPoly
{
    u8 polygon = 0;
    u8 detector = 0;
    bool enabled = false;
    GamePieceCollisionGeometryInstance* instance = nullptr;
};

struct GamePieceContact
{
    u8 participant = 0;
    u8 detector = 0;
    u32 polygonMask = 0;
    u64 lastStep = 0;
};

class GamePieceCollisionPolygons final : public PixCollisionCollider
{
public:
    explicit GamePieceCollisionPolygons(GamePieceColliderOwner* owner) : owner_(owner) {}
    ~GamePieceCollisionPolygons();

    // Entries for the class table's "collPoly1".."collPoly10" numbers, only when "model" is a
    // string; the polygons are shared under "<model>_<n>".
    void configure(const ScriptValue& classTable, const WChar* modelName);
    // Lays the entries' polygons out of the model's "CollPoly<n>_<j>" nodes and sets the bounding
    // radius; pieceClass names the class in log lines.
    void build(GamePieceNodes* nodes, const WChar* pieceClass);
    void release();

    // The collision geometry instance the collider is registered with (null: none).
    void setHost(PixCollisionGeometry* host);
    // Registers the collider when there are entries or a motion source, else registers none.
    void updateRegistration();

    double boundingRadius() override;
    void collide(const CollisionColliderActor& actor, const CollisionColliderMotion& motion) override;
    bool isActive() override { return owner_->colliderHasMotionSource(); }

    const std::list<GamePieceCollPoly>& entries() const { return entries_; }
    const std::list<GamePieceContact>& contacts() const { return contacts_; }
    u32 geometryCount() const { return manager_.geometryCount(); }

private:
    void collideInside(const CollisionColliderActor& actor, const CollisionColliderMotion& motion);
    GamePieceContact* firstContact(u8 participant, u8 detector);

    GamePieceColliderOwner* owner_;
    GamePieceCollisionGeometryManager manager_;
    std::list<GamePieceCollPoly> entries_;
    std::list<GamePieceContact> contacts_;
    double boundingRadius_ = 0;
    PixCollisionGeometry* host_ = nullptr;
};
