// The chat scene's objects in a conversation's local world: avatars and chat props are made as
// sources of truth of the world's object host, from their class, position and edprops, and
// abandoned to remove them. Every call into an object runs in the object's domain.
//
//     ImChatSceneObjects objects(host);
//     ImChatScene scene(&objects, &objects, queue, pilot);
//     objects.setLookUser(user);           // hears a changed look of the user's avatar
#pragma once

#include "ImLocalWorld/ImChatScene.h"
#include "ImLocalWorld/ImLookCheck.h"

class HostMan;
class PixChatgroupParticipant;
class PixChatgroupProvider;
class PoXmlElement;

// Seats the participants at the chat group in ascending order of their doids: a group still empty
// on its source of truth is first placed between the first two and its object moved there; then
// each is asked to join. True when the group then holds as many participants as were given (joins
// take effect on the source of truth, so a first call may well answer false).
bool ImSeatChatgroup(PixChatgroupProvider* provider, const std::vector<PixChatgroupParticipant*>& participants);

class PixImSceneLookUser
{
public:
    // The user's avatar's look (its edprops cut down to what a user may change) differs from the
    // one it was made with; the element is the caller's.
    virtual void onLookChanged(u64 doid, PoXmlElement* edprops) = 0;

protected:
    ~PixImSceneLookUser() = default;
};

class ImChatSceneObjects final : public PixImSceneHost, public PixImSceneObjects
{
public:
    // The host must outlive the objects (or be taken away with setHost(nullptr)).
    explicit ImChatSceneObjects(HostMan* host) : host_(host) {}

    void setHost(HostMan* host) { host_ = host; }
    void setLookUser(PixImSceneLookUser* user) { lookUser_ = user; }
    // The look the user's avatar is made with, kept for the check.
    ImLookCheck& lookCheck() { return look_; }

    // The host holds an object of the doid (made, whether or not it is operating yet).
    bool hasObject(u64 doid);
    // Applies the edprops document to the existing object; false when the text does not parse,
    // the object has no editable face, or nothing applied.
    bool applyEdprops(u64 doid, const std::u16string& edprops);

    // PixImSceneHost
    bool addObject(const WChar* objectClass, u64 doid, const Triple& position, const std::u16string& edprops) override;
    void removeObject(u64 doid) override;
    // PixImSceneObjects
    bool seatEverybody(u64 propDoid, const std::vector<u64>& doids) override;
    void leaveProp(u64 propDoid, u64 doid) override;
    void checkLook(u64 pilotDoid) override;

private:
    // Calls fn(object) in the object's domain; false without an object or when its code died.
    template <class F>
    bool callObject(u64 doid, F&& fn);
    // The prop's chat group and the avatar's member face, each null when missing.
    PixChatgroupProvider* chatgroupOf(u64 propDoid);
    PixChatgroupParticipant* participantOf(u64 doid);

    HostMan* host_;
    PixImSceneLookUser* lookUser_ = nullptr;
    ImLookCheck look_;
};
