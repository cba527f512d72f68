// The avatar name directory against a fake "AvPro" service on a virtual event queue.
#include "Naming/AvatarDirectoryViaSessionClient.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "LocalServices.h"
#include "NarrowText.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The name is copied out of the call's pointer, so a test can compare it after the response has
// returned.
struct Answer
{
    PixRequest* request;
    std::string name;  // "<null>" for a null name
    u64 doid;
};

class RecordingUser final : public PixAvatarDirectoryUser
{
public:
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override
    {
        // A null name is recorded apart from an empty one, so a test that expects an empty string
        // does not pass on a null.
        answers.push_back({request, name != nullptr ? NarrowText(name) : "<null>", doid});
    }
    std::vector<Answer> answers;
};

// A user whose answers only count (it lives in a domain that a test ends; it must not allocate).
class DomainUser final : public PixAvatarDirectoryUser
{
public:
    void nameAndDoidResponse(PixRequest*, const WChar*, u64) override { ++calls; }
    int calls = 0;
};

// Builds the service's XML answer with the name and then the doid in decimal. The name goes in
// unescaped, so it must hold no markup characters of its own.
std::u16string NameAnswer(const char16_t* name, u64 doid)
{
    std::u16string digits;
    // Decimal digits are ASCII, so widening each char alone gives the right UTF-16 text: 42
    // becomes the two units 4 and 2.
    for (char c : std::to_string(doid))
        digits.push_back(static_cast<char16_t>(c));
    return u"<A><AvatarName>" + std::u16string(name) + u"</AvatarName><AvatarDoid>" + digits + u"</AvatarDoid></A>";
}

// A user allocated in a domain of its own, which a test ends.
struct Domain
{
    // The new domain is made inside a system scope, and the user is then constructed in that
    // domain's memory by placement new. Nothing deletes the user; it goes when the domain ends.
    Domain()
    {
        StdFidImpl* m = FidProcessManager();
        FidSystemScope system;
        id = m->newFid(0x100);
        user = new (m->allocateIn(id, sizeof(DomainUser))) DomainUser;
    }
    // The user pointer keeps its old value after this, so it must not be followed any more.
    void end() { FidProcessManager()->terminateFid(id); }
    unsigned id = 0;
    DomainUser* user = nullptr;
};

// Each test gets a fresh directory that is already operating, with an empty cache and a fake
// service that counts its calls. The members outlive TearDown, so the directory is gone before the
// recording user, the queue and the services it works with.
class AvatarDirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        local.serve(&avPro);
        directory = NewAvatarDirectoryViaSessionClient();
        // The client factory and the queue are handed over before the run mode changes; a start
        // without a factory leaves lookups with no service client.
        directory->setAvManClientFactory(local.factory);
        directory->setEventQueue(local.vq.queue());
        directory->setRunMode(AvatarDirectoryOperating);
        faces = directory->avatarDirectory();
    }
    void TearDown() override
    {
        // The directory goes first, so the scan below also covers the lines it logs while shutting
        // down.
        directory->deleteMe();
        // Nothing secret reaches the log.
        for (const TestLogCapture::Line& line : log.lines) {
            const std::string text = NarrowText(line.message.c_str());
            EXPECT_EQ(text.find("password"), std::string::npos) << text;
            EXPECT_EQ(text.find("ticket"), std::string::npos) << text;
        }
    }
    void settle() { local.settle(); }
    // Copies the name at once, because the directory's buffer is overwritten by the next call.
    std::u16string nameOf(u64 doid) { return faces->nameOfDoid(doid); }

    // Declared first, so it captures from before the services are built until after they are
    // destroyed.
    TestLogCapture log{u"Naming"};
    LocalServices local;
    FakeAvManService avPro{u"AvPro"};
    PoxAvatarDirectoryViaSessionClient* directory = nullptr;
    PixAvatarDirectory* faces = nullptr;
    RecordingUser user;
};

TEST_F(AvatarDirectoryTest, NameOfADoidIsAskedOnceThenAnsweredFromTheCache)
{
    avPro.answer = NameAnswer(u"Ann", 42);
    PixRequest* first = faces->asynchronousGetName(42, &user);
    ASSERT_NE(first, nullptr);
    first->startRequest();
    settle();
    ASSERT_EQ(user.answers.size(), 1u);
    EXPECT_EQ(user.answers[0].request, first);
    EXPECT_EQ(user.answers[0].name, "Ann");
    EXPECT_EQ(user.answers[0].doid, 42u);
    ASSERT_EQ(avPro.calls.size(), 1u);
    EXPECT_EQ(NarrowText(avPro.calls[0].command.c_str()), "doidtoname");
    // The doid is sent twice, under both parameter names.
    EXPECT_EQ(NarrowText(avPro.calls[0].query.c_str()), "avatardoid=42&homedoid=42");

    // A cached name: no request, and the answer comes from the queue, not from startRequest.
    PixRequest* second = faces->asynchronousGetName(42, &user);
    second->startRequest();
    // Still one answer: even a cached name must not call the user from inside startRequest, where
    // the caller may not expect it.
    EXPECT_EQ(user.answers.size(), 1u);
    settle();
    ASSERT_EQ(user.answers.size(), 2u);
    EXPECT_EQ(user.answers[1].name, "Ann");
    EXPECT_EQ(avPro.calls.size(), 1u);
    EXPECT_EQ(nameOf(42), u"Ann");
}

TEST_F(AvatarDirectoryTest, DoidOfANameIsAskedOnceThenAnsweredFromTheCache)
{
    // The space in the name also checks the query's encoding, where it becomes a plus sign.
    avPro.answer = NameAnswer(u"Bo Bo", 77);
    faces->asynchronousGetDoid(u"Bo Bo", &user)->startRequest();
    settle();
    ASSERT_EQ(avPro.calls.size(), 1u);
    EXPECT_EQ(NarrowText(avPro.calls[0].command.c_str()), "nametodoid");
    EXPECT_EQ(NarrowText(avPro.calls[0].query.c_str()), "avatarname=Bo+Bo");
    faces->asynchronousGetDoid(u"Bo Bo", &user)->startRequest();
    // Names are compared exactly: another case is another name.
    faces->asynchronousGetDoid(u"bo bo", &user)->startRequest();
    // Both lookups are pending here. The exact name comes from the cache and the lower-case one
    // goes to the service, so the calls rise from one to two while the answers rise to three.
    settle();
    ASSERT_EQ(user.answers.size(), 3u);
    EXPECT_EQ(user.answers[0].doid, 77u);
    EXPECT_EQ(user.answers[1].doid, 77u);
    EXPECT_EQ(avPro.calls.size(), 2u);
    // The pair serves the other direction too.
    EXPECT_EQ(nameOf(77), u"Bo Bo");
}

TEST_F(AvatarDirectoryTest, EmptyNameAnswersDoidZeroWithoutARequest)
{
    faces->asynchronousGetDoid(u"", &user)->startRequest();
    // Needing no request does not make the answer immediate; it still waits for the queue.
    EXPECT_TRUE(user.answers.empty());
    settle();
    ASSERT_EQ(user.answers.size(), 1u);
    EXPECT_EQ(user.answers[0].doid, 0u);
    EXPECT_TRUE(avPro.calls.empty());
}

TEST_F(AvatarDirectoryTest, LongNamesAreCutTo31Characters)
{
    const std::u16string longName(40, u'x');
    // The service answers with all 40 letters, so the cut shows on both sides: 31 in the query and
    // 31 in the cached name.
    avPro.answer = NameAnswer(longName.c_str(), 5);
    faces->asynchronousGetDoid(longName.c_str(), &user)->startRequest();
    settle();
    ASSERT_EQ(avPro.calls.size(), 1u);
    EXPECT_EQ(NarrowText(avPro.calls[0].query.c_str()), "avatarname=" + std::string(31, 'x'));
    EXPECT_EQ(nameOf(5), std::u16string(31, u'x'));
}

TEST_F(AvatarDirectoryTest, RequestsAreAddressedByDoidWhenAsked)
{
    // Both doids the requests will be addressed to need a home here. A name lookup knows no doid
    // yet, so it goes to doid 1, while the doid lookup goes to 42 itself.
    local.homeHere({42, 1});
    directory->setAddressRequestsByDoid(true);
    avPro.answer = NameAnswer(u"Ann", 42);
    faces->asynchronousGetName(42, &user)->startRequest();
    faces->asynchronousGetDoid(u"Cy", &user)->startRequest();
    settle();
    ASSERT_EQ(local.home.lookups.size(), 2u);
    EXPECT_EQ(local.home.lookups[0].first, 42u);
    EXPECT_EQ(local.home.lookups[1].first, 1u);
    EXPECT_EQ(avPro.calls.size(), 2u);
}

TEST_F(AvatarDirectoryTest, LeastRecentlyUsedNameGoesWhenTheCacheIsFull)
{
    // The answer names no doid, so each name is cached under the doid that was asked, and one
    // fixed answer serves all 2000 lookups.
    avPro.answer = u"<A><AvatarName>N</AvatarName></A>";
    for (u64 doid = 1; doid <= AvatarDirectoryCacheSize; ++doid) {
        // One at a time, so that the names enter the cache in the order of the doids.
        faces->asynchronousGetName(doid, &user)->startRequest();
        settle();
    }
    settle();
    ASSERT_EQ(avPro.calls.size(), 2000u);
    // Doid 1 becomes the most recently used; 2 is now the least recently used.
    EXPECT_EQ(nameOf(1), u"N");
    faces->asynchronousGetName(2001, &user)->startRequest();
    settle();
    EXPECT_EQ(avPro.calls.size(), 2001u);
    for (u64 doid : {1, 3, 2000, 2001})
        EXPECT_EQ(nameOf(doid), u"N") << doid;
    EXPECT_EQ(avPro.calls.size(), 2001u);
    // Checked last because a miss starts a lookup, and its answer would push out another name. The
    // unchanged count of 2001 above shows that the four others came from the cache; this miss
    // makes it 2002.
    EXPECT_EQ(nameOf(2), u"???");
    settle();
    EXPECT_EQ(avPro.calls.size(), 2002u);
}

TEST_F(AvatarDirectoryTest, NameOfAnUncachedDoidStartsOneLookup)
{
    // Holding the answer keeps the first lookup running while the second question arrives, so a
    // second lookup would show as a second call.
    avPro.hold = true;
    avPro.answer = NameAnswer(u"Di", 9);
    EXPECT_EQ(nameOf(9), u"???");
    EXPECT_EQ(nameOf(9), u"???");
    settle();
    EXPECT_EQ(avPro.calls.size(), 1u);
    avPro.answerHeld();
    settle();
    EXPECT_EQ(nameOf(9), u"Di");
    EXPECT_EQ(avPro.calls.size(), 1u);
}

TEST_F(AvatarDirectoryTest, AnAnswerForAnotherDoidIsCachedUnderTheAskedOne)
{
    // The service replies for 99 although 42 was asked. The asked doid wins for both the user and
    // the cache; the mismatch is only logged.
    avPro.answer = NameAnswer(u"Ann", 99);
    faces->asynchronousGetName(42, &user)->startRequest();
    settle();
    ASSERT_EQ(user.answers.size(), 1u);
    EXPECT_EQ(user.answers[0].doid, 42u);
    EXPECT_TRUE(log.has(u"AvatarDirectorySession::Doids do not match up, 99 != 42\n", 3));
    EXPECT_EQ(nameOf(42), u"Ann");
    // This miss starts another lookup, so it stands at the end, after everything else is checked.
    EXPECT_EQ(nameOf(99), u"???");
}

TEST_F(AvatarDirectoryTest, AnAnswerWithoutAPairIsPassedOnButNotCached)
{
    avPro.answer = u"<A><Other>x</Other></A>";
    faces->asynchronousGetName(42, &user)->startRequest();
    settle();
    ASSERT_EQ(user.answers.size(), 1u);
    // An answer without a name still counts as an answer: the user is called once with an empty
    // name instead of waiting for a retry.
    EXPECT_EQ(user.answers[0].name, "");
    EXPECT_TRUE(log.has(u"AvatarDirectorySession::onAvManClientXmlUserResult - Doid: 42, Name: \n", 3));
    EXPECT_EQ(nameOf(42), u"???");
}

TEST_F(AvatarDirectoryTest, FailedNameLookupsRetryWithAGrowingDelay)
{
    avPro.errorText = u"down";
    faces->asynchronousGetName(42, &user)->startRequest();
    settle();
    ASSERT_EQ(avPro.calls.size(), 1u);
    EXPECT_TRUE(log.contains(u"AvatarDirectorySession::onAvManClientXmlUserError: down", 3));
    size_t expected = 1;
    // The delay doubles from 5 and is capped at 60: after 40 would come 80, so 60 is used and then
    // stays.
    for (double delay : {5.0, 10.0, 20.0, 40.0, 60.0, 60.0}) {
        // Stops just short of the retry to show that it is not early, then covers the last 0.01 to
        // show that it is not late. Six rounds take the calls from one to seven.
        local.vq.advance(delay - 0.01);
        EXPECT_EQ(avPro.calls.size(), expected) << delay;
        local.vq.advance(0.01);
        EXPECT_EQ(avPro.calls.size(), ++expected) << delay;
    }
    EXPECT_TRUE(user.answers.empty());
    avPro.errorText.clear();
    avPro.answer = NameAnswer(u"Ann", 42);
    // The next retry is again 60 away; it finds the service working and gives the user the first
    // and only answer.
    local.vq.advance(60.0);
    ASSERT_EQ(user.answers.size(), 1u);
    EXPECT_EQ(user.answers[0].name, "Ann");
}

TEST_F(AvatarDirectoryTest, FailedDoidLookupsAnswerAtOnceWithDoidZero)
{
    avPro.errorText = u"down";
    faces->asynchronousGetDoid(u"Ed", &user)->startRequest();
    settle();
    ASSERT_EQ(user.answers.size(), 1u);
    // The asked name comes back with doid 0, so the user can tell which lookup failed.
    EXPECT_EQ(user.answers[0].name, "Ed");
    EXPECT_EQ(user.answers[0].doid, 0u);
    // Far beyond the first retry delay of 5 for names, yet no second call: doid lookups are not
    // retried.
    local.vq.advance(100.0);
    EXPECT_EQ(avPro.calls.size(), 1u);
}

TEST_F(AvatarDirectoryTest, ALookupThatNobodyWaitsForEndsOnAFailure)
{
    avPro.errorText = u"down";
    // This lookup has no user, so its failure leaves nobody to retry for.
    EXPECT_EQ(nameOf(42), u"???");
    settle();
    local.vq.advance(100.0);
    EXPECT_EQ(avPro.calls.size(), 1u);
    // Asking again starts a new lookup.
    avPro.errorText.clear();
    avPro.answer = NameAnswer(u"Ann", 42);
    // Still unknown, but this call starts a lookup, which shows that the failed one no longer
    // counts as running.
    EXPECT_EQ(nameOf(42), u"???");
    settle();
    EXPECT_EQ(nameOf(42), u"Ann");
}

TEST_F(AvatarDirectoryTest, CancelEndsALookupWithoutAnAnswer)
{
    avPro.hold = true;
    PixRequest* request = faces->asynchronousGetName(42, &user);
    request->startRequest();
    settle();
    request->cancelRequest();
    EXPECT_EQ(avPro.cancels, 1);
    // The late answer must find nothing to deliver to. The request pointer is not used again after
    // the cancel.
    avPro.answerHeld();
    settle();
    EXPECT_TRUE(user.answers.empty());
}

TEST_F(AvatarDirectoryTest, AUserWhoseDomainEndedIsForgotten)
{
    // Two domains, because each case ends its own: one user goes while an answer is held, the
    // other while a retry is scheduled.
    Domain answered, retried;
    avPro.hold = true;
    avPro.answer = NameAnswer(u"Ann", 42);
    faces->asynchronousGetName(42, answered.user)->startRequest();
    settle();
    answered.end();
    // The answer is cached, but nobody is called.
    avPro.answerHeld();
    settle();
    EXPECT_EQ(nameOf(42), u"Ann");

    avPro.hold = false;
    avPro.errorText = u"down";
    faces->asynchronousGetName(43, retried.user)->startRequest();
    // The failure is handled while the user still exists, so a retry is waiting when the domain
    // ends.
    settle();
    EXPECT_EQ(avPro.calls.size(), 2u);
    retried.end();
    // The scheduled retry finds its user gone and asks no more.
    local.vq.advance(100.0);
    EXPECT_EQ(avPro.calls.size(), 2u);
}

TEST_F(AvatarDirectoryTest, NoServiceClientAnswersFromTheQueue)
{
    // Stopping drops the client factory given in SetUp. Only the queue is set again, so the
    // restarted directory has no way to reach the service.
    directory->setRunMode(AvatarDirectoryStopped);
    directory->setEventQueue(local.vq.queue());
    directory->setRunMode(AvatarDirectoryOperating);
    faces->asynchronousGetDoid(u"Fay", &user)->startRequest();
    EXPECT_TRUE(user.answers.empty());
    settle();
    ASSERT_EQ(user.answers.size(), 1u);
    EXPECT_EQ(user.answers[0].doid, 0u);
    EXPECT_TRUE(log.has(u"AvatarDirectorySession::onAvManClientXmlUserError: no service client\n", 3));
}

TEST_F(AvatarDirectoryTest, StoppingEndsLookupsAndEmptiesTheCacheOnRestart)
{
    avPro.answer = NameAnswer(u"Ann", 42);
    faces->asynchronousGetName(42, &user)->startRequest();
    settle();
    // Doid 42 is now cached and 43 stays in flight, so the stop meets both a finished and a
    // running lookup.
    avPro.hold = true;
    faces->asynchronousGetName(43, &user)->startRequest();
    settle();
    directory->setRunMode(AvatarDirectoryStopped);
    EXPECT_EQ(avPro.cancels, 1);
    EXPECT_EQ(directory->runMode(), AvatarDirectoryStopped);
    // Stopped: no lookups; the cache stays until the next start.
    EXPECT_EQ(faces->asynchronousGetName(42, &user), nullptr);
    EXPECT_EQ(nameOf(42), u"Ann");
    EXPECT_EQ(nameOf(44), u"???");
    EXPECT_EQ(avPro.calls.size(), 2u);
    // The factory has to be given again after a stop, before the directory operates.
    directory->setAvManClientFactory(local.factory);
    directory->setEventQueue(local.vq.queue());
    directory->setRunMode(AvatarDirectoryOperating);
    EXPECT_EQ(nameOf(42), u"???");
    settle();
    // The three calls are 42, 43 and 42 again after the restart; the question for 44 while stopped
    // sent nothing, even later. The cancelled 43 never answers, so the user keeps one answer.
    EXPECT_EQ(avPro.calls.size(), 3u);
    EXPECT_EQ(user.answers.size(), 1u);
}

// The directory is never started here; only its interface pointer is stored and read back.
TEST(AvatarDirectoryEnvironment, IsPublishedThroughTheEnvironmentAccessors)
{
    PoxHashingEnvironment* hashing = NewHashingEnvironment();
    hashing->setRunMode(RunModeOperating);
    PixEnvironment* env = hashing->environment();
    EXPECT_EQ(GetAvatarDirectory(env), nullptr);
    PoxAvatarDirectoryViaSessionClient* directory = NewAvatarDirectoryViaSessionClient();
    SetAvatarDirectory(env, directory->avatarDirectory());
    EXPECT_EQ(GetAvatarDirectory(env), directory->avatarDirectory());
    // The variable is an untyped pointer, so it must be made from the interface pointer: the
    // address of the whole object could differ from it.
    EXPECT_EQ(env->variable(StringId(u"AvatarDirectory")), static_cast<void*>(directory->avatarDirectory()));
    // Cleared before the directory is deleted, so the environment never holds a pointer to a dead
    // object.
    SetAvatarDirectory(env, nullptr);
    directory->deleteMe();
    hashing->deleteMe();
}

}  // namespace
