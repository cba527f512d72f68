/*
 * Turns a heard line into one command value. The whole line is looked up among the interned texts
 * and matched against the word table, and only if that fails is it compared with the dog's name. A
 * word thus wins over a name: for a dog named "sit", the line "sit" is the command, while "Sit" is
 * the name.
 */
#include "Dog/DogVoiceCommand.h"

namespace {

struct Word
{
    const WChar* text;
    u32 command;
};

const Word kWords[] = {
    {u"dummy", ChatScold},  {u"no", ChatScold},       {u"stupid", ChatScold},  {u"great", ChatYes},
    {u"yes", ChatYes},      {u"good", ChatPraise},    {u"nice", ChatPraise},   {u"wag", ChatPraise},
    {u"bad", ChatBad},      {u"sit", ChatSit},        {u"stay", ChatStay},     {u"come", ChatCome},
    {u"here", ChatCome},    {u"cmere", ChatComeHere}, {u"stand", ChatStand},   {u"up", ChatStand},
    {u"down", ChatDown},    {u"speak", ChatSpeak},    {u"speek", ChatSpeak},   {u"talk", ChatSpeak},
    {u"lay", ChatLieDown},  {u"lie", ChatLieDown},    {u"shut up", ChatShutUp}, {u"by", ChatGoAway},
    {u"bye", ChatGoAway},   {u"go", ChatGoAway},      {u"goodbye", ChatGoAway}, {u"scoot", ChatGoAway},
    {u"scram", ChatGoAway}, {u"stop", ChatStop},      {u"heel", ChatHeel},     {u"walk?", ChatHeel},
    {u"walk", ChatHeel},    {u"walkies", ChatHeel},   {u"jump", ChatJump},     {u"bark", ChatBark},
    {u"run", ChatRun},      {u"back", ChatBack},      {u"ball", ChatBall},     {u"beg", ChatBeg},
    {u"paw", ChatShake},    {u"shake", ChatShake},    {u"die", ChatSleep},     {u"sleep", ChatSleep},
    {u"fetch", ChatFetch},  {u"get", ChatFetch},      {u"chase", ChatChase},   {u"fight", ChatAttack},
    {u"kill", ChatAttack},  {u"sicem", ChatAttack},   {u"sichim", ChatAttack}, {u"sickem", ChatAttack},
    {u"sickhim", ChatAttack}, {u"sickim", ChatAttack},
};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

size_t Length(const WChar* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// Holds the interned ids in the same order as kWords, so an index found here also picks the
// command. Its size follows the word list, and longest is worked out from it, so a new word needs
// only a new row.
struct Table
{
    StringIdLeaky ids[kWordCount];
    size_t longest = 0;

    Table()
    {
        for (size_t i = 0; i < kWordCount; ++i) {
            ids[i] = StringIdToStringIdLeaky(StringId(kWords[i].text));
            const size_t n = Length(kWords[i].text);
            longest = n > longest ? n : longest;
        }
    }
};

const Table& Words()
{
    static const Table table;
    return table;
}

// Letters outside A to Z pass unchanged, so an accented capital does not match its small form.
WChar FoldAsciiLetter(WChar c) { return c >= u'A' && c <= u'Z' ? static_cast<WChar>(c - u'A' + u'a') : c; }

// The first limit units of line compared with name, folding only A to Z; the line may be longer.
bool EqualsName(const WChar* line, const WChar* name)
{
    // A line shorter than the name fails at its own terminator, so the loop never reads past the
    // line's end.
    size_t i = 0;
    for (; name[i] != 0; ++i)
        if (FoldAsciiLetter(line[i]) != FoldAsciiLetter(name[i]))
            return false;
    // The line must end where the name does: "rex" matches "Rex", but "rexy" does not.
    return line[i] == 0;
}

} // namespace

u32 DogVoiceCommand(const WChar* line, const StringId& name)
{
    if (line == nullptr)
        return ChatOther;
    // Building the table interns the words, so this must come before LookupStringId, which finds
    // only texts already interned.
    const Table& table = Words();
    // A word is at most `longest` units long: a longer line is looked up no further.
    size_t n = 0;
    // Counts at most one unit past the longest word. The longest has 7 units, so a line of 8 or
    // more stops at n = 8 and skips the lookup, though it can still be the name.
    while (n <= table.longest && line[n] != 0)
        ++n;
    if (n <= table.longest) {
        const StringId id = LookupStringId(line);
        if (!id.isNull())
            for (size_t i = 0; i < kWordCount; ++i)
                if (table.ids[i] == id)
                    return kWords[i].command;
    }
    if (!name.isNull() && EqualsName(line, name.chars()))
        return ChatName;
    return ChatOther;
}
