// Icon assets: the lookup among the client's objects, the "Icon" service's answers, pictures,
// reload timing on the virtual clock, sharing and references, and domain ends.
#include "Icon/IconAssetManager1.h"

#include "Gra/GraAssetManager.h"
#include "Gra/Graster.h"
#include "GraTestSupport.h"
#include "Gui/RecordingObjectDirectory.h"
#include "Gui/SolidPng.h"
#include "LocalServices.h"
#include "MemFileSystem.h"
#include "NarrowText.h"
#include "TestEditable.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One notice as the user received it, kept so that a test can check the text, the sender and the
// cookie afterwards.
struct Heard
{
    std::string what;  // "loaded" or the error text
    PixIconAsset* asset;
    void* cookie;
};

// Keeps the notices in the order they arrive and never touches the asset or the record, so the
// test itself decides when to remove the user and release.
class RecordingIconUser final : public PixIconAssetUser
{
public:
    void onIconAssetLoadingError(IconAssetUserRecord*, PixIconAsset* asset, void* cookie, const WChar* text) override
    {
        heard.push_back({NarrowText(text), asset, cookie});
    }
    void onIconAssetLoaded(IconAssetUserRecord*, PixIconAsset* asset, void* cookie) override
    {
        heard.push_back({"loaded", asset, cookie});
    }
    // Recorded under a word of its own, so that a purge would break the comparisons with whats().
    void onIconAssetPurged(IconAssetUserRecord*, PixIconAsset*, void*) override { heard.push_back({"purged", nullptr, nullptr}); }

    // The texts alone, so that one comparison checks the number, the order and the content of the
    // notices.
    std::vector<std::string> whats() const
    {
        std::vector<std::string> out;
        for (const Heard& h : heard)
            out.push_back(h.what);
        return out;
    }
    std::vector<Heard> heard;
};

// Does its work in the constructor so that it can be a fixture member and take effect before the
// members declared after it are built.
struct FidsOn
{
    FidsOn() { FidEnableFidsInThread(); }
};

// A world object with a name and an icon file name among its edprops.
struct WorldObject
{
    // A null name or icon leaves that edprop out altogether. The name is added as a string and the
    // icon as a file name, the types the local lookup accepts.
    WorldObject(u64 doid, const WChar* name, const WChar* icon) : object(doid)
    {
        if (name != nullptr) {
            const u32 i = object.add(u"objectName", EdpropTypeString);
            object.edprop(i).value.string = StringIdToStringIdLeaky(GetStringId(name));
        }
        if (icon != nullptr) {
            const u32 i = object.add(u"icon", EdpropTypeFilename);
            object.edprop(i).value.filename = StringIdToStringIdLeaky(GetStringId(icon));
        }
    }
    TestEditable object;
};

// Runs the icon manager against an in-memory file system, a fake "Icon" service and a directory
// the tests fill. Nothing moves until a test calls settle() or advances the clock, so a test can
// look at the state between the steps.
struct Icons : ::testing::Test
{
    Icons()
    {
        local.factory->setNullHostAddrIsLocal(true);
        local.serve(&service);
        gra = NewGraAssetManager();
        // Both managers get the same queue, so one settle() carries a lookup through to the end of
        // its picture load.
        gra->setEventQueue(local.vq.queue());
        gra->setFileSystem(&fs);
        gra->setName(u"IconTest");
        // The graphic manager has to be operating before the icon manager is, because the latter
        // requests the blank icons through it on becoming operating.
        gra->setRunMode(RunModeOperating);
        // The blank picture is 4 pixels wide and the chair 8, so a test can tell from the width
        // which one an asset shows.
        fs.putFile(u"/resources/Icon/ico_blank.png", SolidPng(4, 4, 0x80, 0x80, 0x80));
        // Three different colour bytes, so that a swapped byte order would show in the corner
        // colour.
        fs.putFile(u"/resources/Pics/chair.png", SolidPng(8, 8, 0x12, 0x34, 0x56));
        manager = NewIconAssetManager1();
        manager->setAvManClientFactory(local.factory);
        manager->setGraAssetManager(gra->manager());
        manager->setEventQueue(local.vq.queue());
        manager->setObjectDirectory(&directory);
        // Comes after all the setters: this step already uses the graphic manager and the queue to
        // request the blank icons.
        manager->setRunMode(RunModeOperating);
        // Lets the requests for the blank icons finish, so that a test starts with none of them
        // under way.
        local.settle();
    }
    ~Icons() override
    {
        // The icon manager goes first, as it was given the graphic manager's face and its assets
        // hold pictures from there.
        manager->deleteMe();
        gra->deleteMe();
    }

    // The asset of the doid in format 5 with the test's user added; the lookup runs to its end.
    PixIconAsset* icon(u64 doid, int format = 5)
    {
        PixIconAsset* a = manager->iconAssetManager()->iconAsset(doid, format);
        // Added before settle(), so the notice is still pending when the lookup ends and the user
        // hears the outcome. Each call overwrites record: a test that needs two icons must save
        // the first record itself.
        record = a->addIconAssetUser(&user, &user);
        local.settle();
        return a;
    }
    std::string name(PixIconAsset* a) { return NarrowText(a->iconName()); }
    std::string file(PixIconAsset* a) { return NarrowText(a->iconFileName().chars()); }

    // Members are constructed in the order of declaration, so fids are enabled before the services
    // and the rest are built.
    FidsOn fids;
    LocalServices local;
    MemFileSystem fs;
    FakeAvManService service{u"Icon"};
    RecordingObjectDirectory directory;
    PoGraAssetManager* gra = nullptr;
    PoIconAssetManager* manager = nullptr;
    RecordingIconUser user;
    // The user's record from the latest icon() call, or one the test stored here; it is of no use
    // once it has been removed from its asset.
    IconAssetUserRecord* record = nullptr;
};

TEST_F(Icons, AKnownObjectGivesItsNameAndPictureWithoutAsking)
{
    WorldObject chair(42, u"Red Chair", u"Pics/chair.png");
    directory.objects[42] = &chair.object;
    // Capturing starts before the asset is asked for, since the local lookup writes its lines
    // while it runs.
    TestLogCapture log(u"Icon");
    PixIconAsset* a = manager->iconAssetManager()->iconAsset(42, 5);
    local.settle();
    EXPECT_TRUE(service.calls.empty());
    // The picture was there at once: a user added now hears of it when it asks.
    record = a->addIconAssetUser(&user, &user);
    EXPECT_TRUE(user.heard.empty());
    a->renotifyIconAssetUsers(3);
    EXPECT_EQ(a->iconAssetState(), IconAssetLoaded);
    EXPECT_EQ(name(a), "Red Chair");
    EXPECT_EQ(file(a), "Pics/chair.png");
    EXPECT_EQ(user.whats(), std::vector<std::string>{"loaded"});
    EXPECT_EQ(user.heard[0].asset, a);
    EXPECT_EQ(user.heard[0].cookie, &user);
    ASSERT_NE(a->iconGrasterDesc(), nullptr);
    EXPECT_EQ(a->iconGrasterDesc()->width, 8);
    // Raster format 5 keeps RGBA bytes: the word of red 0x12, green 0x34, blue 0x56, opaque.
    EXPECT_EQ(a->iconCornerColor(), 0xFF563412u);
    EXPECT_EQ(a->iconGrasterFormat(), 5);
    EXPECT_TRUE(log.contains(u"IconAsset::lookForIconLocally for Doid 42.\n", 4));
    EXPECT_TRUE(log.contains(u"IconAsset::lookForIconLocally found Name: Red Chair, iconFileName: Pics/chair.png.\n", 4));
    EXPECT_TRUE(log.contains(
        u"IconAsset::notifyAllUsersNotYetNotifiedAssetLoaded (42) - Name: Red Chair, iconFileName: Pics/chair.png.\n", 4));
    // The user is removed before the release, because the last release destroys the asset that the
    // removal needs.
    a->removeIconAssetUser(record);
    a->release();
}

// What the object holds decides between the local answer and the service request.
TEST_F(Icons, TheLocalLookupNeedsATextNameAndAFileName)
{
    struct Case
    {
        const char* what;
        // False does not leave the name out: objectName is then present as an integer.
        bool textName;
        const WChar* icon;
        const WChar* grabHelperIcon;
        // True when the object alone must answer, with no request to the service.
        bool local;
    };
    const Case cases[] = {
        {"icon edprop", true, u"Pics/chair.png", nullptr, true},
        {"grabHelper/icon only", true, nullptr, u"Pics/chair.png", true},
        {"name of another type", false, u"Pics/chair.png", nullptr, false},
        {"empty file name", true, u"", nullptr, false},
        {"no icon at all", true, nullptr, nullptr, false},
    };
    // Each case takes a new doid, 101 to 105, so none can meet an asset or an entry of the case
    // before.
    u64 doid = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++doid;
        TestEditable object(doid);
        // Attached to the object only in the case that gives it an icon of its own.
        TestEditable grabHelper;
        if (c.textName) {
            const u32 i = object.add(u"objectName", EdpropTypeString);
            object.edprop(i).value.string = StringIdToStringIdLeaky(GetStringId(u"Lamp"));
        } else {
            // The name exists but is no string, so the lookup must turn to the service although
            // the icon is usable.
            object.addInteger(u"objectName", 7);
        }
        if (c.icon != nullptr) {
            const u32 i = object.add(u"icon", EdpropTypeFilename);
            object.edprop(i).value.filename = StringIdToStringIdLeaky(GetStringId(c.icon));
        }
        if (c.grabHelperIcon != nullptr) {
            const u32 i = grabHelper.add(u"icon", EdpropTypeFilename);
            grabHelper.edprop(i).value.filename = StringIdToStringIdLeaky(GetStringId(c.grabHelperIcon));
            object.addChild(u"grabHelper", &grabHelper);
        }
        directory.objects[doid] = &object;
        // The count below is for this case only.
        service.calls.clear();
        PixIconAsset* a = icon(doid);
        EXPECT_EQ(service.calls.size(), c.local ? 0u : 1u);
        if (c.local) {
            EXPECT_EQ(name(a), "Lamp");
            EXPECT_EQ(file(a), "Pics/chair.png");
        } else {
            EXPECT_EQ(service.calls[0].command, u"GetIcon");
            // Decimal digits are ASCII, so copying them one by one widens them correctly: the
            // third case expects the query "doid=103".
            const std::string number = std::to_string(doid);
            EXPECT_EQ(service.calls[0].query, u"doid=" + std::u16string(number.begin(), number.end()));
        }
        a->removeIconAssetUser(record);
        a->release();
        // The object lives for one pass of the loop while the directory keeps its address, so the
        // entry must go before the pass ends.
        directory.objects.erase(doid);
    }
}

// The "GetIcon" answers and what the users hear.
TEST_F(Icons, TheServiceAnswerGivesTheNameThePictureOrTheError)
{
    struct Case
    {
        const char* what;
        std::u16string answer;
        // When not empty, the request itself fails with this text and no answer is read.
        std::u16string errorText;
        // The whole text heard, or just its beginning when errorText is set.
        std::string heard;
        std::string name;
        std::string file;
        std::u16string logLine;
        int logPriority;
    };
    // The success value counts directly under Answer as well as inside Result. Success without a
    // name is still an error, and a name without a success value is one too. A missing or refused
    // file name is not: the asset counts as loaded, keeps its name and shows the blank picture.
    const Case cases[] = {
        {"name and file", u"<Answer><Success>1</Success><Name>Oak</Name><IconFileName>Pics/chair.png</IconFileName></Answer>",
         u"", "loaded", "Oak", "Pics/chair.png",
         u"IconAsset::readFromXmlElement found Name: Oak, iconFileName: Pics/chair.png.\n", 4},
        {"name without file", u"<Answer><Result><Success>1</Success><Name>Oak</Name></Result></Answer>", u"", "loaded",
         "Oak", "Icon/ico_blank.png", u"IconAsset::onAvManClientXmlUserResult (7) - success indicated from server.\n", 4},
        {"success without name", u"<Answer><Success>1</Success></Answer>", u"", "Incomlete answer from server", "",
         "Icon/ico_blank.png", u"IconAsset::readFromXmlElement - no name element in Xml from server.\n", 3},
        {"refusal with text", u"<Answer><Success>0</Success><Error>No such object</Error></Answer>", u"",
         "No such object", "", "Icon/ico_blank.png",
         u"IconAsset::notifyAllUsersNotYetNotifiedAssetError (7) - error: No such object.\n", 3},
        {"no success value", u"<Answer><Name>Oak</Name></Answer>", u"", "Server unspecified error", "",
         "Icon/ico_blank.png", u"IconAsset::onAvManClientXmlUserResult (7) - no success element from server.\n", 4},
        {"request failure", u"", u"host unreachable", "host unreachable", "", "Icon/ico_blank.png",
         u"IconAsset::onAvManClientXmlUserError (7) - Error: 'host unreachable", 3},
        {"file name leaving the root",
         u"<Answer><Success>1</Success><Name>Oak</Name><IconFileName>../../etc/passwd</IconFileName></Answer>", u"",
         "loaded", "Oak", "Icon/ico_blank.png", u"IconAsset refused name outside the resources: '../../etc/passwd'\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The service's reply must be set before icon(), which runs the whole lookup.
        service.answer = c.answer;
        service.errorText = c.errorText;
        // The user is shared by all cases, so what it heard in the last one is dropped.
        user.heard.clear();
        TestLogCapture log;
        PixIconAsset* a = icon(7);
        // The request's own error text starts with the service's and adds where it went.
        ASSERT_EQ(user.heard.size(), 1u);
        if (c.errorText.empty())
            EXPECT_EQ(user.heard[0].what, c.heard);
        else
            EXPECT_EQ(user.heard[0].what.substr(0, c.heard.size()), c.heard);
        EXPECT_EQ(a->iconAssetState(), c.heard == "loaded" ? IconAssetLoaded : IconAssetFailed);
        EXPECT_EQ(name(a), c.name);
        EXPECT_EQ(file(a), c.file);
        // Failures show the blank icon all the same.
        ASSERT_NE(a->iconGrasterDesc(), nullptr);
        EXPECT_EQ(a->iconGrasterDesc()->width, c.file == "Pics/chair.png" ? 8 : 4);
        EXPECT_TRUE(log.contains(c.logLine, c.logPriority));
        // Wrapping the text in std::string compares characters rather than pointers. A success
        // value of 0 is present all the same, so the line about a missing element must not appear.
        if (c.what == std::string("refusal with text")) {
            EXPECT_FALSE(log.contains(u"no success element"));
        }
        a->removeIconAssetUser(record);
        // The last reference: without this the next case would get this asset for doid 7 again,
        // with its old outcome and no new request.
        a->release();
    }
}

TEST_F(Icons, OneAssetPerDoidAndFormatSharedByReferences)
{
    service.answer = u"<Answer><Success>1</Success><Name>Oak</Name><IconFileName>Pics/chair.png</IconFileName></Answer>";
    PixIconAssetManager* m = manager->iconAssetManager();
    PixIconAsset* a = m->iconAsset(9, 5);
    PixIconAsset* same = m->iconAsset(9, 5);
    // Same doid but another format, so this is a separate asset with a request of its own.
    PixIconAsset* other = m->iconAsset(9, 8);
    local.settle();
    EXPECT_EQ(same, a);
    EXPECT_NE(other, a);
    EXPECT_EQ(other->iconGrasterFormat(), 8);
    // Three calls made two requests: one shared by the two format 5 calls and one for format 8.
    EXPECT_EQ(service.calls.size(), 2u);
    // Two references: after one release the asset is still the one handed out.
    a->release();
    // This call adds a reference too: the count went from 2 to 1 and is now 2 again, hence the two
    // releases below.
    EXPECT_EQ(m->iconAsset(9, 5), a);
    EXPECT_EQ(service.calls.size(), 2u);
    a->release();
    a->release();
    other->release();
    // All gone: the next call makes a new asset, which asks again.
    PixIconAsset* fresh = m->iconAsset(9, 5);
    local.settle();
    EXPECT_EQ(service.calls.size(), 3u);
    EXPECT_EQ(fresh->iconAssetState(), IconAssetLoaded);
    fresh->release();
}

TEST_F(Icons, ReloadsWaitForTheShortestDelayAskedFor)
{
    service.answer = u"<Answer><Success>0</Success></Answer>";
    PixIconAsset* a = icon(11);
    ASSERT_EQ(a->iconAssetState(), IconAssetFailed);
    ASSERT_EQ(service.calls.size(), 1u);
    a->requestIconAssetReload(30, record);
    // The state changes within the request itself, before any time has passed.
    EXPECT_EQ(a->iconAssetState(), IconAssetWaitingToRetry);
    local.vq.advance(5);
    // The first request is due at 30 s. This one, made at 5 s, is due at 15 s and wins, so nothing
    // may be sent at 14.9 s.
    a->requestIconAssetReload(10, record);
    local.vq.advance(9.9);
    EXPECT_EQ(service.calls.size(), 1u);
    // Swapped in before the retry is due, so the second lookup succeeds where the first failed.
    service.answer = u"<Answer><Success>1</Success><Name>Oak</Name><IconFileName>Pics/chair.png</IconFileName></Answer>";
    local.vq.advance(0.1);  // 10 s after the second request
    local.settle();
    EXPECT_EQ(service.calls.size(), 2u);
    // The user had already heard the failure; asking for a reload made its notice pending again,
    // so it hears the new outcome as well.
    EXPECT_EQ(user.whats(), (std::vector<std::string>{"Server unspecified error", "loaded"}));
    // No second retry from the first request's 30 s.
    local.vq.advance(40);
    // The clock now stands 55 s after the first request, well past its due time of 30 s.
    EXPECT_EQ(service.calls.size(), 2u);
    // Once loaded, a reload request is answered at once.
    a->requestIconAssetReload(30, record);
    // There is no settle() in between: the notice comes from within the request call.
    EXPECT_EQ(user.whats(), (std::vector<std::string>{"Server unspecified error", "loaded", "loaded"}));
    a->removeIconAssetUser(record);
    a->release();
}

TEST_F(Icons, LateUsersHearThePastOutcomeOnlyWhenTheyAsk)
{
    service.answer = u"<Answer><Success>0</Success><Error>Gone</Error></Answer>";
    PixIconAsset* a = icon(12);
    RecordingIconUser late;
    IconAssetUserRecord* r = a->addIconAssetUser(&late, nullptr);
    local.settle();
    EXPECT_TRUE(late.heard.empty());
    a->renotifyIconAssetUsers(2);
    EXPECT_TRUE(late.heard.empty());
    a->renotifyIconAssetUsers(3);
    // The server's "Gone" reaches only the user that was waiting when the answer came; a later one
    // gets this fixed text.
    EXPECT_EQ(late.whats(), std::vector<std::string>{"Load unsuccessful"});
    // Told once: a second renotify says nothing more.
    a->renotifyIconAssetUsers(3);
    EXPECT_EQ(late.heard.size(), 1u);
    // Already told, so the renotifications passed this user by.
    EXPECT_EQ(user.whats(), std::vector<std::string>{"Gone"});
    a->removeIconAssetUser(r);
    a->removeIconAssetUser(record);
    a->release();
}

TEST_F(Icons, ADomainsEndDropsItsUsersAndReferences)
{
    // Keeps the request in flight, so that the domain can end in the middle of the lookup.
    service.hold = true;
    const unsigned d = NewTestDomain();
    RecordingIconUser inDomain;
    PixIconAsset* a = nullptr;
    {
        // While this is in scope, d is the calling domain, so the reference and the record made
        // here belong to it.
        DomainScope s(d);
        a = manager->iconAssetManager()->iconAsset(13, 5);
        a->addIconAssetUser(&inDomain, nullptr);
    }
    // A reference of the test's own domain, which keeps the asset and its request alive when d
    // ends.
    PixIconAsset* kept = manager->iconAssetManager()->iconAsset(13, 5);
    ASSERT_EQ(kept, a);
    record = a->addIconAssetUser(&user, nullptr);
    local.settle();
    // Two calls and two users share a single request.
    ASSERT_EQ(service.held.size(), 1u);
    EndTestDomain(d);
    // The held request is answered with what is set here, after the domain has ended.
    service.answer = u"<Answer><Success>1</Success><Name>Oak</Name><IconFileName>Pics/chair.png</IconFileName></Answer>";
    service.answerHeld();
    local.settle();
    EXPECT_TRUE(inDomain.heard.empty());
    EXPECT_EQ(user.whats(), std::vector<std::string>{"loaded"});
    a->removeIconAssetUser(record);
    // The ended domain's reference went with it: this release is the last one.
    a->release();
    PixIconAsset* fresh = manager->iconAssetManager()->iconAsset(13, 5);
    local.settle();
    EXPECT_EQ(service.calls.size(), 2u);
    // Releasing an asset whose request is in flight cancels the request.
    fresh->release();
    // The test leaves hold on, so the fresh asset's request was still unanswered when its only
    // reference went.
    EXPECT_EQ(service.cancels, 1);
}

}  // namespace

namespace {

// Icons of two objects showing one picture: releasing one leaves the other's picture loaded.
TEST_F(Icons, IconsSharingAPictureKeepItWhileOneRemains)
{
    service.answer = u"<Answer><Success>1</Success><Name>Oak</Name><IconFileName>Pics/chair.png</IconFileName></Answer>";
    PixIconAsset* first = icon(21);
    // Saved because the next icon() call overwrites record.
    IconAssetUserRecord* firstRecord = record;
    PixIconAsset* second = icon(22);
    ASSERT_EQ(first->iconAssetState(), IconAssetLoaded);
    ASSERT_EQ(second->iconAssetState(), IconAssetLoaded);
    first->removeIconAssetUser(firstRecord);
    first->release();
    local.settle();
    const StringId chair = GetStringId(u"Pics/chair.png");
    // The graphic asset is found by file name and raster format; the second icon's use of it must
    // have kept it.
    EXPECT_NE(gra->manager()->findAsset(chair, 5, 0), nullptr);
    ASSERT_NE(second->iconGrasterDesc(), nullptr);
    EXPECT_EQ(second->iconCornerColor(), 0xFF563412u);
    second->removeIconAssetUser(record);
    // No settle() follows before the check, so the picture has to go within this release.
    second->release();
    // The last icon gone, so is the picture.
    EXPECT_EQ(gra->manager()->findAsset(chair, 5, 0), nullptr);
}

}  // namespace

namespace {

// A user that drops its reference, the last one, when it hears the outcome.
class ReleasingUser final : public PixIconAssetUser
{
public:
    void onIconAssetLoadingError(IconAssetUserRecord* r, PixIconAsset* asset, void*, const WChar*) override
    {
        done(r, asset);
    }
    void onIconAssetLoaded(IconAssetUserRecord* r, PixIconAsset* asset, void*) override { done(r, asset); }
    void onIconAssetPurged(IconAssetUserRecord*, PixIconAsset*, void*) override {}
    // The record is removed first, while the asset surely exists. The release may destroy the
    // asset, so nothing here touches it afterwards.
    void done(IconAssetUserRecord* r, PixIconAsset* asset)
    {
        ++told;
        asset->removeIconAssetUser(r);
        asset->release();
    }
    int told = 0;
};

TEST_F(Icons, AUserMayReleaseTheLastReferenceWhileItIsTold)
{
    service.answer = u"<Answer><Success>1</Success><Name>Oak</Name><IconFileName>Pics/chair.png</IconFileName></Answer>";
    ReleasingUser first, second;
    // The only reference, shared by both users: whichever is told first gives it up.
    PixIconAsset* a = manager->iconAssetManager()->iconAsset(31, 5);
    a->addIconAssetUser(&second, nullptr);
    a->addIconAssetUser(&first, nullptr);  // newest first: told first
    // The asset is destroyed while it is going through its users, so it must stop there and not go
    // on to the next record.
    local.settle();
    // The first user's release was the last reference: the asset went and told no one else.
    EXPECT_EQ(first.told, 1);
    EXPECT_EQ(second.told, 0);
    PixIconAsset* fresh = manager->iconAssetManager()->iconAsset(31, 5);
    local.settle();
    EXPECT_EQ(service.calls.size(), 2u);
    // Told at once on a reload request once loaded, the user may release here too.
    ReleasingUser late;
    IconAssetUserRecord* r = fresh->addIconAssetUser(&late, nullptr);
    // The user is told inside this call and releases the last reference there, so neither fresh
    // nor r may be used after it.
    fresh->requestIconAssetReload(5, r);
    EXPECT_EQ(late.told, 1);
    // The old asset is gone, so this call makes a new one; with no settle() since, its lookup is
    // still under way.
    EXPECT_EQ(manager->iconAssetManager()->iconAsset(31, 5)->iconAssetState(), IconAssetLookingUp);
}

}  // namespace
