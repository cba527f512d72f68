// Calls from zones and the manager into listeners run guarded: a listener whose domain ends during
// the call leaves the manager and the other listeners working, and a listener, user or client
// whose domain ends is forgotten, with a notice in the log.
#include "Fid/FidExceptFilter.h"

#include "ObjectInOwnDomain.h"
#include "Perm/PixPermChecker.h"
#include "TestLogCapture.h"
#include "World/PixWobPresenceDirectory.h"
#include "ZoneApi/PixZoneChangeListener.h"
#include "ZoneDouble.h"
#include "ZoneFixture.h"

namespace {

class EndingListener final : public PixZoneManListener
{
public:
    void onZoneManChanged(PixZoneMan*) override
    {
        ++told;
        FidExit();
    }
    int told = 0;
};

class CountingListener final : public PixZoneManListener
{
public:
    void onZoneManChanged(PixZoneMan*) override { ++told; }
    int told = 0;
};

// Counts its calls outside its own domain (whose memory goes when the domain ends).
class CountedListener final : public PixZoneManListener
{
public:
    explicit CountedListener(int* told) : told_(told) {}
    void onZoneManChanged(PixZoneMan*) override
    {
        ++*told_;
        FidExit();
    }

private:
    int* told_;
};

class QuietChangeListener final : public PixZoneChangeListener
{
public:
    void onZoneHelperModified(Zone*) override {}
    bool canSendCommon() override { return true; }
};

class QuietUser final : public PixZoneUser
{
public:
    void* getInterface(const char*, int) override { return nullptr; }
};

class QuietClient final : public PixZoneClient
{
public:
    void onZone(PixZone*) override {}
};

// Answers one face by name.
class AnsweringUser final : public PixZoneUser
{
public:
    explicit AnsweringUser(void* face) : face_(face) {}
    void* getInterface(const char* name, int) override
    {
        return std::string_view(name) == "PixActivityZone" ? face_ : nullptr;
    }

private:
    void* face_;
};

// Code of a domain of its own that faults when called.
class Faulting final
{
public:
    [[noreturn]] void fault()
    {
        FidInnerScope inside(this);
        FidExit();
    }
};

// Puts a zone that is not the manager's own into its directory at a point.
class ZonePresence final : public PiWobPresence
{
public:
    explicit ZonePresence(PixZone* zone) : zone_(zone) {}
    void* presenceQueryInterface(const StringId& name, s32) override
    {
        return name == GetStringId(u"PixZone") ? zone_ : nullptr;
    }
    Triple presencePosition() override { return kGround; }

private:
    PixZone* zone_;
};

const std::u16string kNotice = u"Zone: got Fid Termination for zone, cleaning up\n";

using ZoneGuard = ZoneFixture;

TEST_F(ZoneGuard, AListenerWhoseDomainEndsDoesNotStopTheOthers)
{
    ObjectInOwnDomain<EndingListener> doomed;
    CountingListener other;
    man_.addZoneManListener(doomed.object);
    man_.addZoneManListener(&other);
    man_.zoneChanged();
    EXPECT_EQ(other.told, 1);
    man_.removeZoneManListener(doomed.object);
    man_.zoneChanged();
    EXPECT_EQ(other.told, 2);
    man_.removeZoneManListener(&other);
}

TEST_F(ZoneGuard, AManagerListenerWhoseDomainEndsIsForgottenWithANotice)
{
    TestLogCapture log(u"Zone");
    int doomedTold = 0;
    ObjectInOwnDomain<CountedListener> doomed(&doomedTold);
    CountingListener other;
    man_.addZoneManListener(doomed.object);
    man_.addZoneManListener(&other);
    man_.zoneChanged();
    EXPECT_EQ(doomedTold, 1);
    EXPECT_EQ(log.count(kNotice), 1);
    man_.zoneChanged();  // the ended listener is not called again
    EXPECT_EQ(doomedTold, 1);
    EXPECT_EQ(other.told, 2);
    EXPECT_EQ(log.count(kNotice), 1);
    man_.removeZoneManListener(&other);
}

TEST_F(ZoneGuard, AZonesListenerUserAndClientWhoseDomainsEndAreForgotten)
{
    Zone* z = MakeZone(Square(10), 5);
    ObjectInOwnDomain<QuietChangeListener> listener;
    ObjectInOwnDomain<QuietUser> user;
    ObjectInOwnDomain<QuietClient> client;
    QuietChangeListener kept;
    z->setZoneChangeListener(listener.object);
    z->setUser(user.object);
    z->setZoneClient(client.object);
    TestLogCapture log(u"Zone");
    listener.end();
    EXPECT_EQ(z->zoneChangeListener(), nullptr);
    EXPECT_NE(z->user(), nullptr);
    user.end();
    EXPECT_EQ(z->user(), nullptr);
    EXPECT_NE(z->zoneClient(), nullptr);
    client.end();
    EXPECT_EQ(z->zoneClient(), nullptr);
    EXPECT_EQ(log.count(kNotice), 3);
    // A zone asked for a face its user would answer no longer calls into the ended user.
    EXPECT_EQ(z->getInterface("PiZoneNeighborhood", 0), nullptr);
    // A replaced listener is no longer watched.
    ObjectInOwnDomain<QuietChangeListener> replaced;
    z->setZoneChangeListener(replaced.object);
    z->setZoneChangeListener(&kept);
    replaced.end();
    EXPECT_EQ(z->zoneChangeListener(), &kept);
    EXPECT_EQ(log.count(kNotice), 3);
    z->setZoneChangeListener(nullptr);
}

// The checker its carrier hands answers "PixPermChecker" before the user is asked; taken back, or
// ended with its domain, the user answers again.
namespace {

class QuietChecker final : public PixPermChecker
{
public:
    ScriptValue checkPerm(const WChar*, const Triple&, int, const PermissionBinding*) override { return ScriptValue(2); }
};

}  // namespace

TEST_F(ZoneGuard, AHandedPermissionCheckerAnswersFirstUntilTakenBackOrEnded)
{
    Zone* z = MakeZone(Square(10), 5);
    int usersOwn = 0;
    AnsweringUser user(&usersOwn);
    z->setUser(&user);
    EXPECT_EQ(z->getInterface("PixPermChecker", 0), nullptr) << "its user has none";

    QuietChecker kept;
    z->setPermissionChecker(&kept);
    EXPECT_EQ(z->getInterface("PixPermChecker", 0), static_cast<void*>(static_cast<PixPermChecker*>(&kept)));
    EXPECT_EQ(z->getInterface("PixPermChecker", 1), nullptr) << "a later version is not this face";
    // Other names still go to the user.
    EXPECT_EQ(z->getInterface("PixActivityZone", 0), &usersOwn);
    z->setPermissionChecker(nullptr);
    EXPECT_EQ(z->getInterface("PixPermChecker", 0), nullptr);

    ObjectInOwnDomain<QuietChecker> doomed;
    z->setPermissionChecker(doomed.object);
    EXPECT_EQ(z->permissionChecker(), doomed.object);
    TestLogCapture log(u"Zone");
    doomed.end();
    EXPECT_EQ(z->permissionChecker(), nullptr);
    EXPECT_EQ(z->getInterface("PixPermChecker", 0), nullptr);
    EXPECT_EQ(log.count(kNotice), 1);
    z->setUser(nullptr);
}

// A zone that faults while asked for a face is passed over; the next zone answers.
TEST_F(ZoneGuard, AZoneFaultingInInterfaceAtIsPassedOver)
{
    Zone* z = MakeZone(Square(10), 5);
    int face = 0;
    AnsweringUser user(&face);
    z->setUser(&user);
    ObjectInOwnDomain<Faulting> doomed;
    ZoneDouble faulty;
    faulty.priorityValue = 9;
    faulty.containsFn = [](const Triple&) { return true; };
    faulty.interfaceFn = [&](const char*) -> void* { doomed.object->fault(); };
    ZonePresence presence(&faulty);
    WobPresenceNode* node = man_.directory()->addPresence(&presence);
    man_.directory()->updatePresence(node, kGround, 100.0);
    EXPECT_EQ(man_.interfaceAt(At(0, 0), "PixActivityZone"), &face);
    man_.directory()->removePresence(node);
    z->setUser(nullptr);
}

// The same while the zones at the position are collected: a zone faulting in its containment test
// is passed over.
TEST_F(ZoneGuard, AZoneFaultingWhileInterfaceAtCollectsTheZonesIsPassedOver)
{
    Zone* z = MakeZone(Square(10), 5);
    int face = 0;
    AnsweringUser user(&face);
    z->setUser(&user);
    ObjectInOwnDomain<Faulting> doomed;
    ZoneDouble faulty;
    faulty.priorityValue = 9;
    faulty.containsFn = [&](const Triple&) -> bool { doomed.object->fault(); };
    ZonePresence presence(&faulty);
    WobPresenceNode* node = man_.directory()->addPresence(&presence);
    man_.directory()->updatePresence(node, kGround, 100.0);
    EXPECT_EQ(man_.interfaceAt(At(0, 0), "PixActivityZone"), &face);
    man_.directory()->removePresence(node);
    z->setUser(nullptr);
}

}  // namespace
