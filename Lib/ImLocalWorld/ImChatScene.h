// A conversation's 3-D scene: one avatar per participant around a chat prop in the conversation's
// local world. Each new avatar replaces the prop (a four-seat model below five avatars, else a
// seven-seat one), and the participants are seated at the new prop, retried every 0.33 s until it
// takes them all. Five seconds after the user's own avatar is placed, its look is checked.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "Math/Triple.h"

#include <set>
#include <string>
#include <vector>

// The local world's object host as the scene uses it.
class PixImSceneHost
{
public:
    // A new object of the class at the position with its edprops (an XML document); false when
    // the host could not make it.
    virtual bool addObject(const WChar* objectClass, u64 doid, const Triple& position,
                           const std::u16string& edprops) = 0;
    virtual void removeObject(u64 doid) = 0;

protected:
    ~PixImSceneHost() = default;
};

// What the scene asks of the objects in it.
class PixImSceneObjects
{
public:
    // Seats the participants, in ascending doid order, at the prop; true when the prop holds them all.
    virtual bool seatEverybody(u64 propDoid, const std::vector<u64>& doids) = 0;
    // The participant's avatar gives up its seat at the prop.
    virtual void leaveProp(u64 propDoid, u64 doid) = 0;
    // Compares the user's avatar's look with the one it was made with and saves a change.
    virtual void checkLook(u64 pilotDoid) = 0;

protected:
    ~PixImSceneObjects() = default;
};

constexpr double ImSceneHeight = 6000000.0;
constexpr u64 ImChatPropDoids[2] = {7777, 7778};
constexpr double ImSeatingRetryDelay = 0.33;
constexpr double ImLookCheckDelay = 5.0;
constexpr const WChar* ImAvatarClass = u"Avatar3";
constexpr const WChar* ImChatPropClass = u"Obstacle";
constexpr const WChar* ImChatPropScript = u"experience/imautoprop.zs";
// The look of an avatar whose edprops are not known.
constexpr const WChar* ImDummyEdprops = u"<edprops><WAVP><WA>/dummyEdprop</><WAT>EdpropTypeString</><WV>blah</></></>";

class PoXmlElement;

// The element as an edprops document's text (empty for null).
std::u16string ImEdpropsText(const PoXmlElement* element);

class ImChatScene final : public PiEventHandler
{
public:
    enum Placement
    {
        Placed,
        AlreadyPlaced,
        NotPlaced,
    };

    // The collaborators must outlive the scene; the pilot doid may be 0 (not known yet).
    ImChatScene(PixImSceneHost* host, PixImSceneObjects* objects, PiEventQueue* queue, u64 pilotDoid)
        : host_(host), objects_(objects), queue_(queue), pilot_(pilotDoid)
    {
    }
    ~ImChatScene();
    ImChatScene(const ImChatScene&) = delete;
    ImChatScene& operator=(const ImChatScene&) = delete;

    static Triple avatarPosition(u64 doid);
    static Triple propPosition() { return Triple(0.0, ImSceneHeight, 0.0); }
    // The prop's model for that many avatars in the scene.
    static const WChar* propModel(size_t avatars);
    // The prop's edprops document: its model and the experience script that seats the avatars.
    static std::u16string propEdprops(size_t avatars);

    void setPilotDoid(u64 doid) { pilot_ = doid; }
    // The first prop.
    void begin();
    // The participant's avatar with its edprops (the dummy look without); a participant that has
    // one already is left to the caller.
    Placement placeAvatar(u64 doid, const std::u16string* edprops);
    // The participant left: its avatar leaves its seat and goes.
    void removeParticipant(u64 doid);
    // Removes every avatar and both props and drops the pending events.
    void stop();

    bool hasAvatar(u64 doid) const { return participants_.count(doid) != 0; }
    size_t avatarCount() const { return participants_.size(); }
    u64 currentProp() const { return currentProp_; }
    u64 previousProp() const { return previousProp_; }
    bool seated() const { return seated_; }

    // PiEventHandler
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"ImChat"); }

private:
    u64 makeProp(u64 doid);
    void avatarPlaced(u64 doid);
    void scheduleSeating();
    void seat();

    PixImSceneHost* host_;
    PixImSceneObjects* objects_;
    PiEventQueue* queue_;
    u64 pilot_;
    std::set<u64> participants_;
    u64 currentProp_ = 0;
    u64 previousProp_ = 0;
    bool seated_ = false;
    unsigned seatingEvent_ = EventIdNull;
    unsigned lookEvent_ = EventIdNull;
};
