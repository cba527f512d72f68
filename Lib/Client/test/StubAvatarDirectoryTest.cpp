// The fallback avatar directory: names made from doids, doids read back from names, and the one
// pending request a second lookup replaces.
#include "Client/StubAvatarDirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Answer
{
    PixRequest* request;
    std::u16string name;
    u64 doid;
};

struct RecordingUser final : PixAvatarDirectoryUser
{
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override
    {
        answers.push_back({request, name != nullptr ? name : u"", doid});
    }
    std::vector<Answer> answers;
};

TEST(StubAvatarDirectoryTest, NameOfDoidLookupAnswersWhenStarted)
{
    std::unique_ptr<StubAvatarDirectory> directory(NewStubAvatarDirectory());
    RecordingUser user;
    PixRequest* request = directory->asynchronousGetName(42, &user);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(user.answers.empty());
    request->startRequest();
    ASSERT_EQ(user.answers.size(), 1u);
    EXPECT_EQ(user.answers[0].request, request);
    EXPECT_EQ(user.answers[0].name, u"[Av42]");
    EXPECT_EQ(user.answers[0].doid, 42u);
    // The user is forgotten after the answer.
    request->startRequest();
    EXPECT_EQ(user.answers.size(), 1u);
}

TEST(StubAvatarDirectoryTest, DoidOfNameTable)
{
    struct Case
    {
        std::u16string name;
        u64 doid;
    };
    const Case cases[] = {
        {u"[Av42]", 42},          // the closing bracket ends the number
        {u"[Av9]", 9},
        {u"[Av4", 0},             // 4 characters
        {u"Bob", 0},
        {u"[Av123456789012]", 123456789012ull},
        {u"xyzabc", 0},           // no digits after the first three characters
    };
    std::unique_ptr<StubAvatarDirectory> directory(NewStubAvatarDirectory());
    for (const Case& c : cases) {
        RecordingUser user;
        directory->asynchronousGetDoid(c.name.c_str(), &user)->startRequest();
        ASSERT_EQ(user.answers.size(), 1u);
        EXPECT_EQ(user.answers[0].name, c.name) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(user.answers[0].doid, c.doid) << std::string(c.name.begin(), c.name.end());
    }
}

TEST(StubAvatarDirectoryTest, SecondLookupBeforeStartReplacesFirst)
{
    std::unique_ptr<StubAvatarDirectory> directory(NewStubAvatarDirectory());
    RecordingUser first;
    RecordingUser second;
    PixRequest* a = directory->asynchronousGetName(1, &first);
    PixRequest* b = directory->asynchronousGetName(2, &second);
    EXPECT_EQ(a, b);
    a->startRequest();
    EXPECT_TRUE(first.answers.empty());
    ASSERT_EQ(second.answers.size(), 1u);
    EXPECT_EQ(second.answers[0].name, u"[Av2]");
}

TEST(StubAvatarDirectoryTest, CancelForgetsUserAndNameOfDoidAnswersAtOnce)
{
    std::unique_ptr<StubAvatarDirectory> directory(NewStubAvatarDirectory());
    RecordingUser user;
    PixRequest* request = directory->asynchronousGetName(7, &user);
    request->cancelRequest();
    request->startRequest();
    EXPECT_TRUE(user.answers.empty());
    EXPECT_EQ(std::u16string(directory->nameOfDoid(77)), u"[Av77]");
}

}  // namespace
