// Name and doid lookups against a fake "AvPro" service; delimited id lists.
#include "AvProCommon/AvProFunctions.h"

#include "LocalServices.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the lookups on a real fiber against a fake service that records each call and replies with
// whatever answer or errorText the test has set.
class AvProTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        local.serve(&avPro);
        local.homeHere({42});
    }
    int onFiber(std::function<WaitResult(PixFiber*)> body) { return local.onFiber(std::move(body)); }

    // Must stay ahead of factory and outcome, whose initialisers read from it.
    LocalServices local;
    FakeAvManService avPro{u"AvPro"};
    PoxAvManClientFactory* const factory = local.factory;
    const RecordingOutcome& outcome = local.outcome;
};

TEST_F(AvProTest, NameOfADoid)
{
    avPro.answer = u"<A><AvatarName>Ann</AvatarName></A>";
    StringId name;
    EXPECT_EQ(onFiber([&](PixFiber* f) { return AvProSyncGetAvatarName(f, factory, 42, &name); }), 0);
    EXPECT_EQ(NarrowText(name.chars()), "Ann");
    // A lookup asks the service exactly once, and the key reaches it in lower case.
    ASSERT_EQ(avPro.calls.size(), 1u);
    EXPECT_EQ(NarrowText(avPro.calls[0].command.c_str()), "doidtoname");
    EXPECT_EQ(NarrowText(avPro.calls[0].query.c_str()), "avatardoid=42");
    // The authorising doid is the constant 1 set for each question, not the avatar's 42.
    EXPECT_EQ(avPro.calls[0].authDoid, 1u);

    // A missing element and an empty one must end alike, with result 1 and the same posted text.
    for (const char16_t* answer : {u"<A><Other>x</Other></A>", u"<A><AvatarName></AvatarName></A>"}) {
        avPro.answer = answer;
        EXPECT_EQ(onFiber([&](PixFiber* f) { return AvProSyncGetAvatarName(f, factory, 42, &name); }), 1);
        EXPECT_EQ(outcome.error, "Could not resolve name to doid for 42");
    }
    // Now the wait itself fails, so the lookup returns before searching the answer, and the error
    // carries the service's own text.
    avPro.errorText = u"down";
    EXPECT_EQ(onFiber([&](PixFiber* f) { return AvProSyncGetAvatarName(f, factory, 42, &name); }), WaitResultFailed);
    EXPECT_NE(outcome.error.find("down"), std::string::npos);
}

TEST_F(AvProTest, DoidOfAName)
{
    avPro.answer = u"<A><AvatarDoid>77</AvatarDoid></A>";
    u64 doid = 0;
    EXPECT_EQ(onFiber([&](PixFiber* f) { return AvProSyncGetAvatarDoid(f, factory, StringId(u"Bo Bo"), &doid); }), 0);
    EXPECT_EQ(doid, 77u);
    ASSERT_EQ(avPro.calls.size(), 1u);
    EXPECT_EQ(NarrowText(avPro.calls[0].command.c_str()), "nametodoid");
    // The space in the name arrives as a plus sign, so the value is encoded for the query.
    EXPECT_EQ(NarrowText(avPro.calls[0].query.c_str()), "avatarname=Bo+Bo");
    avPro.answer = u"<A><x>1</x></A>";
    EXPECT_EQ(onFiber([&](PixFiber* f) { return AvProSyncGetAvatarDoid(f, factory, StringId(u"Bo"), &doid); }), 1);
    EXPECT_EQ(outcome.error, "Could not resolve doid for avatar named Bo");
}

TEST(AvProToids, DelimitedTextToIds)
{
    // ids is what the vector must hold afterwards, also on failure, since ids read before the bad
    // spot stay appended.
    struct Case
    {
        const char16_t* text;
        WChar delimiter;
        Result result;
        std::vector<u64> ids;
    };
    // "12;34" stops at the semicolon with 12 already kept. The twenty nines exceed
    // 18446744073709551615, the largest u64, so that id is never appended.
    const Case cases[] = {
        {u"12, 34 ,56", u',', Ok, {12, 34, 56}},
        {u"  7", u',', Ok, {7}},
        {u"12;34", u',', Error, {12}},
        {u"0", u',', Error, {}},
        {u"", u',', Error, {}},
        {u"5,,6", u',', Error, {5}},
        {u"5,", u',', Error, {5}},
        {u"99999999999999999999", u',', Error, {}},
        {u"1|2", u'|', Ok, {1, 2}},
    };
    for (const Case& c : cases) {
        ToidVector toids;
        EXPECT_EQ(DelimitedStringToToidVector(toids, c.text, c.delimiter), c.result) << NarrowText(c.text);
        EXPECT_EQ(std::vector<u64>(toids.begin(), toids.end()), c.ids) << NarrowText(c.text);
    }
}

TEST(AvProToids, IdsToDelimitedText)
{
    ToidVector toids;
    // Starts from a non-null value to prove that the function itself writes the null.
    WChar* text = reinterpret_cast<WChar*>(1);
    EXPECT_EQ(ToidVectorToDelimitedString(toids, &text, u','), Error);
    EXPECT_EQ(text, nullptr);
    toids.append(1);
    toids.append(2);
    // The largest u64 has all bits set, which reads as -1 when signed.
    toids.append(18446744073709551615ull);
    ASSERT_EQ(ToidVectorToDelimitedString(toids, &text, u','), Ok);
    // Written as signed decimals.
    EXPECT_EQ(NarrowText(text), "1,2,-1");
    opdelete(text);
}

}  // namespace
