/*
 * Turns the numbered trigger entries of a class table into polygons and tells the owner when a
 * participant touches one. configure makes the entries disabled, build shapes them from model
 * nodes and enables those that come out whole, and collide tests an actor's motion against the
 * enabled ones. Between calls the contacts remember which polygons a participant is inside, so a
 * report marks a new contact and is not repeated on every step of a touch. Whatever changes the
 * entries or the host ends in updateRegistration, which keeps the host's collider in line with
 * them.
 */
#include "GamePiece/GamePieceCollisionPolygons.h"

#include "Fid/Fid.h"
#include "GamePiece/GamePieceNodes.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "GamePiece/GamePieceScript.h"
#include "UnicodeApi/StdlibU.h"

#include <bitset>
#include <cstdio>

static LogFacilityHandle sLog(u"GameKit");

GamePieceCollisionPolygons::~GamePieceCollisionPolygons()
{
    // Detaching first leaves host_ null, so the updateRegistration inside release returns at once
    // and calls neither host nor owner.
    setHost(nullptr);
    release();
}

void GamePieceCollisionPolygons::configure(const ScriptValue& classTable, const WChar* modelName)
{
    // Dropping the old entries first keeps a second configure from stacking on them; a table
    // without a usable model then leaves none.
    release();
    if (!classTable.isTable() || !GamePieceField(classTable, "model").isString())
        return;
    for (u32 k = 1; k <= GamePieceMaxPolygons; ++k) {
        char key[16];
        std::snprintf(key, sizeof key, "collPoly%u", k);
        const ScriptValue value = GamePieceField(classTable, key);
        if (!value.isNumber())
            continue;
        GamePieceCollPoly entry;
        // Zero-based from here on: "collPoly3" becomes polygon 2, contact bit 4 and the shared
        // name "<model>_2", while its nodes keep the 3.
        entry.polygon = u8(k - 1);
        entry.detector = GamePieceLowByte(double(value));
        WChar name[64];
        SnprintfU(name, 64, u"%s_%d", modelName ? modelName : u"", int(k - 1));
        entry.instance = manager_.acquire(name);
        entries_.push_front(entry);
    }
    updateRegistration();
}

void GamePieceCollisionPolygons::build(GamePieceNodes* nodes, const WChar* pieceClass)
{
    double maxSquared = 0;
    const WChar* cls = pieceClass ? pieceClass : u"";
    for (GamePieceCollPoly& e : entries_) {
        const int n = e.polygon + 1;
        Triple vertices[GamePieceMaxPolygonVertices];
        u32 count = 0;
        bool complete = false;
        // Nodes are read from 1 upwards and the first missing one ends the polygon, so a gap in
        // the numbering cuts off the nodes after it.
        for (int j = 1;; ++j) {
            WChar name[32];
            SnprintfU(name, 32, u"CollPoly%d_%d", n, j);
            Triple p;
            if (!nodes->nodePose(name, &p, nullptr)) {
                if (count >= 3) {
                    complete = true;
                } else {
                    ZLOG(sLog, 2, u"tag=bc499d3a collPoly%d defined in script but CollPoly%d_%d not found in skeleton (%s)\n",
                         n, n, j, cls);
                }
                break;
            }
            // Reached only when a further node was found: exactly 16 nodes end above without a
            // warning, a 17th is dropped with one.
            if (count == GamePieceMaxPolygonVertices) {
                ZLOG(sLog, 2,
                     u"tag=04cec6ef CollPoly%d contains more than %d vertices, truncating (collision may not be shaped "
                     u"properly in %s)\n",
                     n, int(GamePieceMaxPolygonVertices), cls);
                complete = true;
                break;
            }
            vertices[count++] = p;
            // Taken before the polygon is known to be usable, so the radius also covers polygons
            // that stay disabled. A farthest vertex at (3, 4, 0) gives 25 here and a radius of 5.
            if (p.lengthSquared() > maxSquared)
                maxSquared = p.lengthSquared();
        }
        if (!complete)
            continue;
        if (!e.instance->geometry->build(count, vertices)) {
            ZLOG(sLog, 2, u"CollPoly%d has collinear first vertices and stays disabled (%s)\n", n, cls);
            continue;
        }
        e.enabled = true;
    }
    boundingRadius_ = MathSqrt(maxSquared);
    updateRegistration();
}

void GamePieceCollisionPolygons::release()
{
    for (GamePieceCollPoly& e : entries_)
        manager_.release(e.instance);
    entries_.clear();
    boundingRadius_ = 0;
    updateRegistration();
}

void GamePieceCollisionPolygons::setHost(PixCollisionGeometry* host)
{
    // The old host must let go of this collider before host_ changes, or it would keep a pointer
    // nobody clears.
    if (host_)
        host_->setCollider(nullptr);
    host_ = host;
    updateRegistration();
}

void GamePieceCollisionPolygons::updateRegistration()
{
    if (!host_)
        return;
    // A motion source alone is enough to register; collide then returns early for lack of entries.
    const bool wanted = !entries_.empty() || owner_->colliderHasMotionSource();
    host_->setCollider(wanted ? this : nullptr);
}

double GamePieceCollisionPolygons::boundingRadius()
{
    FidInnerScope inside(owner_->colliderDomainObject());
    return boundingRadius_;
}

void GamePieceCollisionPolygons::collide(const CollisionColliderActor& actor, const CollisionColliderMotion& motion)
{
    // New contacts are list nodes allocated during the call, so the owner's domain is entered
    // before the work starts.
    FidInnerScope inside(owner_->colliderDomainObject());
    collideInside(actor, motion);
}

GamePieceContact* GamePieceCollisionPolygons::firstContact(u8 participant, u8 detector)
{
    for (GamePieceContact& c : contacts_)
        if (c.participant == participant && c.detector == detector)
            return &c;
    return nullptr;
}

void GamePieceCollisionPolygons::collideInside(const CollisionColliderActor& actor, const CollisionColliderMotion& motion)
{
    if (entries_.empty() || actor.doid == 0)
        return;
    const u64 step = actor.step;
    const u8 participant = owner_->colliderParticipant(actor.doid, step);
    if (participant == GamePieceNoParticipant)
        return;
    GamePieceSphereMotion m;
    m.centre = motion.position;
    m.stepTravel = motion.velocity;
    // Scales velocity to the travel of one step: 60 becomes 2.
    m.stepTravel.divide(30.0);
    m.radius = actor.radius;

    // One bit for each possible u8 detector, so no index can fall outside; it spares the list
    // search below when this participant has no contact for a detector.
    std::bitset<256> seenDetectors;
    u32 insideMask = 0;
    for (auto it = contacts_.begin(); it != contacts_.end();) {
        if (it->participant != participant) {
            ++it;
            continue;
        }
        const bool empty = (it->polygonMask & 0x3FF) == 0;
        // Adding on both sides avoids unsigned underflow when steps run backwards. With lastStep
        // 100 an empty contact survives steps 70 to 130 and is erased at 69 or 131.
        const bool stale = it->lastStep + GamePieceContactExpirySteps < step || step + GamePieceContactExpirySteps < it->lastStep;
        if (empty && stale) {
            it = contacts_.erase(it);
            continue;
        }
        seenDetectors.set(it->detector);
        insideMask |= it->polygonMask;
        ++it;
    }

    for (GamePieceCollPoly& e : entries_) {
        if (!e.enabled)
            continue;
        const bool hit = e.instance->geometry->touches(m);
        const u32 bit = 1u << e.polygon;
        const bool wasInside = (insideMask & bit) != 0;
        if (hit && !wasInside) {
            // Polygons that share a detector share the contact, so moving from one into the other
            // reports once. A contact left empty but not yet erased also counts, which mutes a
            // quick return.
            GamePieceContact* contact = seenDetectors.test(e.detector) ? firstContact(participant, e.detector) : nullptr;
            const bool created = contact == nullptr;
            if (created) {
                GamePieceContact fresh;
                fresh.participant = participant;
                fresh.detector = e.detector;
                contacts_.push_front(fresh);
                contact = &contacts_.front();
            }
            contact->polygonMask |= bit;
            // Renewed on entering and leaving only; a long stay needs no renewal, because a
            // contact with a polygon bit set does not expire.
            contact->lastStep = step;
            if (created)
                owner_->colliderReport(step, e.detector, participant);
        } else if (!hit && wasInside) {
            if (GamePieceContact* contact = firstContact(participant, e.detector)) {
                contact->polygonMask &= ~bit;
                contact->lastStep = step;
            }
        }
    }
}
