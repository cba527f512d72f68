#include "Dog/DogVoiceCommand.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case
{
    const char16_t* line;
    const char16_t* name;  // null: a dog without a name
    u32 command;
};

TEST(DogVoiceCommand, Lines)
{
    const Case cases[] = {
        {u"sit", u"Rex", 8},          {u"Sit", u"Rex", 1},         {u"SIT", u"Rex", 1},
        {u"sit!", u"Rex", 1},         {u"sit ", u"Rex", 1},        {u"sit down", u"Rex", 1},
        {u"walk?", u"Rex", 20},       {u"walk", u"Rex", 20},       {u"walkies", u"Rex", 20},
        {u"come?", u"Rex", 1},        {u"come", u"Rex", 10},       {u"here", u"Rex", 10},
        {u"cmere", u"Rex", 11},       {u"shut up", u"Rex", 16},    {u"shutup", u"Rex", 1},
        {u"shut  up", u"Rex", 1},     {u"rex", u"Rex", 7},         {u"REX", u"Rex", 7},
        {u"Rex!", u"Rex", 1},         {u"sit", u"sit", 8},         {u"Sit", u"sit", 7},
        {u"SIT", u"Sit", 7},          {u"", u"Rex", 1},            {u"", u"", 7},
        {u"", nullptr, 1},            {u"rex", nullptr, 1},        {u"good", u"Rex", 5},
        {u"nice", u"Rex", 5},         {u"wag", u"Rex", 5},         {u"great", u"Rex", 4},
        {u"yes", u"Rex", 4},          {u"bad", u"Rex", 6},         {u"no", u"Rex", 3},
        {u"stupid", u"Rex", 3},       {u"dummy", u"Rex", 3},       {u"stay", u"Rex", 9},
        {u"stand", u"Rex", 12},       {u"up", u"Rex", 12},         {u"down", u"Rex", 13},
        {u"speak", u"Rex", 14},       {u"speek", u"Rex", 14},      {u"talk", u"Rex", 14},
        {u"lay", u"Rex", 15},         {u"lie", u"Rex", 15},        {u"by", u"Rex", 18},
        {u"bye", u"Rex", 18},         {u"go", u"Rex", 18},         {u"goodbye", u"Rex", 18},
        {u"scoot", u"Rex", 18},       {u"scram", u"Rex", 18},      {u"stop", u"Rex", 19},
        {u"heel", u"Rex", 20},        {u"jump", u"Rex", 21},       {u"bark", u"Rex", 22},
        {u"run", u"Rex", 23},         {u"back", u"Rex", 24},       {u"ball", u"Rex", 26},
        {u"beg", u"Rex", 27},         {u"paw", u"Rex", 28},        {u"shake", u"Rex", 28},
        {u"die", u"Rex", 29},         {u"sleep", u"Rex", 29},      {u"fetch", u"Rex", 30},
        {u"get", u"Rex", 30},         {u"chase", u"Rex", 31},      {u"fight", u"Rex", 32},
        {u"kill", u"Rex", 32},        {u"sicem", u"Rex", 32},      {u"sichim", u"Rex", 32},
        {u"sickem", u"Rex", 32},      {u"sickhim", u"Rex", 32},    {u"sickim", u"Rex", 32},
        // Only A to Z fold: other letters must match exactly.
        {u"\u00c9clair", u"\u00e9clair", 1}, {u"\u00e9CLAIR", u"\u00e9clair", 7},
    };
    for (const Case& c : cases) {
        const StringId name = c.name ? StringId(c.name) : StringId();
        EXPECT_EQ(DogVoiceCommand(c.line, name), c.command)
            << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line));
    }
}

TEST(DogVoiceCommand, HeardLinesAreNotInterned)
{
    const StringId rex(u"Rex");
    DogVoiceCommand(u"sit", rex);  // the vocabulary is interned once, on first use
    TestLogCapture interned(u"Unicode");
    std::u16string longLine(10000, u'a');
    longLine[0] = u'q';
    longLine[9999] = u'z';
    EXPECT_EQ(DogVoiceCommand(longLine.c_str(), rex), 1u);
    EXPECT_TRUE(LookupStringId(longLine.c_str()).isNull());
    // A long line that starts with the name is no call either.
    std::u16string named = u"Rex" + std::u16string(10000, u' ');
    EXPECT_EQ(DogVoiceCommand(named.c_str(), rex), 1u);
    const char16_t* shortTalk = u"qzx sit 42";
    EXPECT_EQ(DogVoiceCommand(shortTalk, rex), 1u);
    EXPECT_TRUE(LookupStringId(shortTalk).isNull());
    // A name as long as the longest line still answers.
    std::u16string longName(300, u'b');
    const StringId longNameId(longName.c_str());
    const size_t before = interned.lines.size();
    EXPECT_EQ(DogVoiceCommand(longName.c_str(), longNameId), 7u);
    // Nothing was interned but the test's own name.
    EXPECT_EQ(interned.lines.size(), before);
    EXPECT_EQ(before, 1u);
}

} // namespace
