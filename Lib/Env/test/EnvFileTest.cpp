/*
 * Covers the text file from which a store takes variables and to which it writes them. A new store
 * reads resources/envtestfile.txt while it is being made, so the loading tests write the file
 * first and then look at the variables and at the captured log lines. Setting ENV_LOAD repeats the
 * load on a live store; setting ENV_SAVE, or calling doSaveCmd(), writes the file, which is then
 * compared byte for byte. The path is relative, so the tests depend on the fixture having moved
 * the current folder to a temporary one.
 */
#include "EnvTestSupport.h"

#include "ZamtaCore/HashFunctions.h"

#include <functional>
#include <map>

namespace {

using EnvFileTest = EnvStoreTest;

// What a variable ended up as: "I:<n>", "D:<g>", "S:<text>" or "-" when unset.
std::string Describe(PixEnvironment* env, const std::u16string& name)
{
    const StringId id = Id(name);
    // The presence is asked first so that the matching getter is used; a getter of the wrong kind
    // would write to the log that the tests examine.
    switch (env->variablePresence(id)) {
    case EnvVarInteger: return "I:" + std::to_string(env->integerVariable(id, 0));
    // std::to_string prints six decimals, so 3.25 is expected as "D:3.250000".
    case EnvVarDouble: return "D:" + std::to_string(env->doubleVariable(id, 0));
    case EnvVarString: {
        const std::u16string s = Text(env->stringVariable(id));
        // Copies character by character, which is right for ASCII text only.
        return "S:" + std::string(s.begin(), s.end());
    }
    case EnvVarPointer: return "P";
    case EnvVarUnset: break;
    }
    return "-";
}

// One input file and what loading it must leave behind. A variable expected as "-" must be unset;
// a variable that is not listed is not checked.
struct GrammarCase
{
    const char* what;
    std::string file;
    std::map<std::u16string, std::string> variables;
    std::vector<std::u16string> messages;  // priority 2 lines, in order
    std::u16string summary;                 // the final line
};

TEST_F(EnvFileTest, Grammar)
{
    const std::string longValue(250, 'v');
    // Hides a keyword far along a comment line. The whole line must count once, which is why that
    // case expects 4 lines in its summary.
    const std::string longLine = "# " + std::string(1500, 'c') + " Variable: hidden\n";
    const GrammarCase cases[] = {
        {"type before name, hexadecimal",
         "Type: Integer\nVariable: a\nValue: 0x10\n",
         {{u"a", "I:16"}},
         {},
         u"resources/envtestfile.txt loaded: 3 lines, 1 variables\n"},
        {"automatic bases and signs",
         "Variable: oct\nType: Integer\nValue: 010\nVariable: dec\nType: Integer\nValue: 10\n"
         "Variable: neg\nType: Integer\nValue: -1\nVariable: hexcaps\nType: Integer\nValue: 0XfF\n"
         "Variable: zero\nType: Integer\nValue: 0\n",
         {{u"oct", "I:8"}, {u"dec", "I:10"}, {u"neg", "I:18446744073709551615"}, {u"hexcaps", "I:255"},
          {u"zero", "I:0"}},
         {},
         u"resources/envtestfile.txt loaded: 15 lines, 5 variables\n"},
        {"doubles and strings, keywords in any case, blanks and comments",
         "# comment\n\n   \t\n  VARIABLE:pi\n\ttype:   double\nvalue: 3.25\n"
         "Variable: greeting\nType: STRING\nValue: hello  world\n  # indented comment\n",
         {{u"pi", "D:3.250000"}, {u"greeting", "S:hello  world"}},
         {},
         u"resources/envtestfile.txt loaded: 10 lines, 2 variables\n"},
        {"value without a variable",
         "\nType: Integer\nValue: 5\n",
         {},
         {u"tag=0d934f2c loadEnvFile(): bad line 3: Value: '5' without a Variable\n"},
         u"resources/envtestfile.txt loaded: 3 lines, 0 variables\n"},
        {"value without a type, unknown type",
         "Variable: a\nValue: 5\nType: Float\nValue: 6\nType: Integer\nValue: 7\n",
         {{u"a", "I:7"}},
         {u"tag=9cf1326e loadEnvFile(): bad line 2: Value: '5' without a Type\n",
          u"tag=fab2310d loadEnvFile(): bad line 3: unknown type 'Float'\n",
          u"tag=9cf1326e loadEnvFile(): bad line 4: Value: '6' without a Type\n"},
         u"resources/envtestfile.txt loaded: 6 lines, 1 variables\n"},
        {"a value uses up its name and type",
         "Variable: a\nType: Integer\nValue: 1\nValue: 2\n",
         {{u"a", "I:1"}},
         {u"tag=0d934f2c loadEnvFile(): bad line 4: Value: '2' without a Variable\n"},
         u"resources/envtestfile.txt loaded: 4 lines, 1 variables\n"},
        {"bad keyword and lines that do not split",
         "Colour: red\nno colon here\nVariable:\n:value\n",
         {},
         {u"tag=52d4b89b loadEnvFile(): bad line 1: bad keyword/value pair Colour:red\n",
          u"tag=7903a814 loadEnvFile(): bad line 2: no colon here\n",
          u"tag=7903a814 loadEnvFile(): bad line 3: Variable:\n",
          u"tag=7903a814 loadEnvFile(): bad line 4: :value\n"},
         u"resources/envtestfile.txt loaded: 4 lines, 0 variables\n"},
        {"end stops reading, in any case",
         "Variable: a\nType: Integer\nValue: 1\n  end  \nVariable: b\nType: Integer\nValue: 2\n",
         {{u"a", "I:1"}, {u"b", "-"}},
         {},
         u"resources/envtestfile.txt loaded: 4 lines, 1 variables\n"},
        {"numbers that do not read",
         "Variable: a\nType: Integer\nValue: 12abc\nVariable: b\nType: Double\nValue: x1\n"
         "Variable: c\nType: Integer\nValue: 99999999999999999999\n",
         {{u"a", "-"}, {u"b", "-"}, {u"c", "-"}},
         {u"loadEnvFile(): bad line 3: Value: '12abc' is not a number\n",
          u"loadEnvFile(): bad line 6: Value: 'x1' is not a number\n",
          u"loadEnvFile(): bad line 9: Value: '99999999999999999999' is not a number\n"},
         u"resources/envtestfile.txt loaded: 9 lines, 0 variables\n"},
        {"line ends of any kind, trailing blanks on numbers",
         "Variable: a\r\nType: Integer\r\nValue: 42  \r\nVariable: s\r\nType: String\r\nValue: x\r\n",
         {{u"a", "I:42"}, {u"s", "S:x"}},
         {},
         u"resources/envtestfile.txt loaded: 6 lines, 2 variables\n"},
        {"values are cut at 199 characters",
         "Variable: long\nType: String\nValue: " + longValue + "\n",
         {{u"long", "S:" + std::string(199, 'v')}},
         {},
         u"resources/envtestfile.txt loaded: 3 lines, 1 variables\n"},
        {"the rest of an overlong line is not a line of its own",
         longLine + "Variable: a\nType: Integer\nValue: 3\n",
         {{u"a", "I:3"}, {u"hidden", "-"}},
         {},
         u"resources/envtestfile.txt loaded: 4 lines, 1 variables\n"},
        {"the last line needs no line end",
         "Variable: a\nType: Integer\nValue: 9",
         {{u"a", "I:9"}},
         {},
         u"resources/envtestfile.txt loaded: 3 lines, 1 variables\n"},
    };
    for (const GrammarCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeEnvFile(c.file);
        // The capture has to be alive before the store is made, because the load and its messages
        // happen inside newEnv().
        EnvLog log;
        PixEnvironment* env = newEnv();
        for (const auto& [name, expected] : c.variables)
            EXPECT_EQ(Describe(env, name), expected) << std::string(name.begin(), name.end());
        std::vector<std::u16string> messages;
        for (const EnvLog::Line& l : log.lines)
            if (l.priority == 2)
                messages.push_back(l.message);
        // Comparing the whole list makes an additional or misplaced error fail the case, not just
        // a missing one.
        EXPECT_EQ(messages, c.messages);
        EXPECT_TRUE(log.has(u"HashingEnvironment1::loadEnvFile( resources/envtestfile.txt )\n", 4));
        EXPECT_TRUE(log.has(c.summary, 4));
    }
}

TEST_F(EnvFileTest, LoadedValuesDoNotOverrideKinds)
{
    writeEnvFile("Variable: a\nType: String\nValue: text\nVariable: b\nType: Double\nValue: 1.5\n");
    PixEnvironment* env = newEnv();
    // The new store has already loaded "a" as a string and "b" as a double, so override is needed
    // to turn both into integers before the second load.
    env->setIntegerVariable(StringId(u"a"), 5, true);
    env->setIntegerVariable(StringId(u"b"), 5, true);
    EnvLog log;
    // Loads the file again. The integer "a" refuses a string, whereas the integer "b" accepts a
    // double and becomes one.
    env->setIntegerVariable(StringId(u"ENV_LOAD"), 1);
    EXPECT_EQ(Describe(env, u"a"), "I:5");
    EXPECT_EQ(Describe(env, u"b"), "D:1.500000");
    EXPECT_TRUE(log.has(u"HashingEnvironment1::setStringVariable: error, trying to change variable a to type String\n",
                        2));
    // The summary counts 2 variables although "a" was refused: it does not tell how many values
    // the store took.
    EXPECT_TRUE(log.has(u"resources/envtestfile.txt loaded: 6 lines, 2 variables\n", 4));
}

TEST_F(EnvFileTest, CommandsInsideTheFileAreIgnored)
{
    // Obeying ENV_LOAD from within a load would start the same load again, and ENV_SAVE would
    // overwrite the file being read. Both are skipped with a message, and reading goes on to
    // "after".
    writeEnvFile("Variable: ENV_LOAD\nType: Integer\nValue: 1\nVariable: ENV_SAVE\nType: Integer\nValue: 1\n"
                 "Variable: after\nType: Integer\nValue: 2\n");
    EnvLog log;
    PixEnvironment* env = newEnv();
    EXPECT_EQ(Describe(env, u"after"), "I:2");
    EXPECT_EQ(Describe(env, u"ENV_LOAD"), "-");
    EXPECT_TRUE(log.has(u"HashingEnvironment1: ENV_LOAD ignored while loading the environment file\n", 2));
    EXPECT_TRUE(log.has(u"HashingEnvironment1: ENV_SAVE ignored while loading the environment file\n", 2));
    // The file was not rewritten.
    EXPECT_EQ(readEnvFile().substr(0, 18), "Variable: ENV_LOAD");
}

TEST_F(EnvFileTest, MissingFileIsNormal)
{
    EnvLog log;
    PixEnvironment* env = newEnv();
    EXPECT_EQ(env->variablePresence(StringId(u"envSelfDumpService")), EnvVarPointer);
    const std::u16string cwd = Wide(std::filesystem::current_path().string());
    // The current folder is logged too, since the file name in the failure message is relative to
    // it.
    EXPECT_TRUE(log.has(u"GetCwdU(): " + cwd + u"\n", 4));
    EXPECT_TRUE(log.has(u"HashingEnvironment::loadEnvFile( resources/envtestfile.txt ) failed\n", 4));
    // Nothing may be logged at priority 2, where the errors of a bad file go, or at a lower
    // number.
    for (const EnvLog::Line& l : log.lines)
        EXPECT_GT(l.priority, 2) << std::string(l.message.begin(), l.message.end());
}

TEST_F(EnvFileTest, FileNameIsFoundWithoutRegardToCase)
{
    // Folder and file both differ in case from the name the store asks for, so on a case-sensitive
    // file system an exact open would miss them.
    tree_.file("Resources/EnvTestFile.txt", "Variable: found\nType: Integer\nValue: 1\n");
    PixEnvironment* env = newEnv();
    EXPECT_EQ(Describe(env, u"found"), "I:1");
}

// Must match the written file exactly, including the final blank line. It appears once the store
// holds a record of whatever kind; an empty store writes none of it.
const char* const Header =
    "# Environment dump file: resources/envtestfile.txt.\n"
    "# Any empty line or line starting with a hash (#) is ignored.\n"
    "# The hashed lines in this file are for debugging purposes and\n"
    "# can be removed if you want to.\n"
    "# Note that a variable definition MUST be split in three lines:\n"
    "# Variable: {name}\n"
    "# Type: {Integer|Double|String}\n"
    "# Value: {number|word}\n"
    "\n";

TEST_F(EnvFileTest, SavedFormOfAStoreWithOnlyAPointer)
{
    // Saving does not create the folder, so each test that expects a file makes it first.
    tree_.dir("resources");
    PoxHashingEnvironment* store = newStore();  // holds only its dump service
    EnvLog log;
    store->doSaveCmd();
    // The first added line end closes the bucket that holds the pointer; the second belongs to the
    // total.
    EXPECT_EQ(readEnvFile(), std::string(Header) + "\n" + "\n# GRAND TOTAL: 1 variables\n\n");
    EXPECT_TRUE(log.has(u"HashingEnvironment1::saveEnvFile( resources/envtestfile.txt )\n", 4));
}

TEST_F(EnvFileTest, SavedFormOfAnEmptyStore)
{
    tree_.dir("resources");
    // ENV_SAVE works as a command and is not itself counted, so the total stays 0.
    newEmptyEnv()->setIntegerVariable(StringId(u"ENV_SAVE"), 1);
    EXPECT_EQ(readEnvFile(), "\n# GRAND TOTAL: 0 variables\n\n");
}

TEST_F(EnvFileTest, SavedFormOfEachKind)
{
    tree_.dir("resources");
    struct Case
    {
        const char* what;
        std::function<void(PixEnvironment*)> set;
        std::string lines;
    };
    // Integers are written as signed, so the u64 made from -5 is saved as -5. Doubles keep six
    // significant digits. Characters beyond ASCII and the tab become "?", one for each character,
    // while 0x7f passes unchanged.
    const Case cases[] = {
        {"integer", [](PixEnvironment* e) { e->setIntegerVariable(StringId(u"n"), static_cast<u64>(-5)); },
         "Variable: n\nType: Integer\nValue: -5\n"},
        {"double", [](PixEnvironment* e) { e->setDoubleVariable(StringId(u"d"), 1234567.0); },
         "Variable: d\nType: Double\nValue: 1.23457e+06\n"},
        {"string", [](PixEnvironment* e) { e->setStringVariable(StringId(u"s"), StringId(u"caf\u00e9 ok\x7f")); },
         "Variable: s\nType: String\nValue: caf? ok\x7f\n"},
        {"name", [](PixEnvironment* e) { e->setIntegerVariable(StringId(u"n\u0101me\tx"), 1); },
         "Variable: n?me?x\nType: Integer\nValue: 1\n"},
        {"unassigned",
         [](PixEnvironment* e) {
             // Static, so that the watcher outlives both this lambda and the store, which is
             // released only in TearDown(). Watching alone creates a record without a value.
             static QuietWatcher quiet;
             e->watchVariable(StringId(u"w"), &quiet);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own empty store, or earlier variables would add to the total of 1.
        PixEnvironment* env = newEmptyEnv();
        c.set(env);
        env->setIntegerVariable(StringId(u"ENV_SAVE"), 1);
        // Pointer and unassigned records count, but have no lines.
        EXPECT_EQ(readEnvFile(), std::string(Header) + c.lines + "\n" + "\n# GRAND TOTAL: 1 variables\n\n");
    }
}

TEST_F(EnvFileTest, SavedFormWalksBucketByBucket)
{
    tree_.dir("resources");
    PixEnvironment* env = newEmptyEnv();
    const std::u16string names[] = {u"alpha", u"beta", u"gamma", u"delta", u"epsilon"};
    // The ordered map yields buckets by rising index, the order in which the store writes them.
    // The mask 511 stands for 512 buckets and has to agree with the store's own table.
    std::map<unsigned, std::string> buckets;
    for (const std::u16string& n : names) {
        env->setIntegerVariable(Id(n), n.size());
        // Newest first within a bucket.
        std::string& b = buckets[StringIdHash(Id(n)) & 511];
        // Putting the new entry in front matches a bucket that lists its latest variable first;
        // this matters only when two of the names share a bucket.
        b = "Variable: " + std::string(n.begin(), n.end()) + "\nType: Integer\nValue: " + std::to_string(n.size()) +
            "\n" + b;
    }
    env->setIntegerVariable(StringId(u"ENV_SAVE"), 1);
    std::string expected = Header;
    // Each bucket in use ends with one blank line, and unused buckets leave no trace.
    for (const auto& [bucket, lines] : buckets)
        expected += lines + "\n";
    expected += "\n# GRAND TOTAL: 5 variables\n\n";
    EXPECT_EQ(readEnvFile(), expected);
}

TEST_F(EnvFileTest, SavedFileLoadsBack)
{
    tree_.dir("resources");
    PixEnvironment* env = newEnv();
    // The top bit is set, so this is saved as a negative decimal number and must wrap back to the
    // same 64 bits when read.
    env->setIntegerVariable(StringId(u"big"), 0xFEDCBA9876543210ull);
    env->setIntegerVariable(StringId(u"small"), 3);
    // Fits within six significant digits, so it returns exactly and can be compared with ==.
    env->setDoubleVariable(StringId(u"ratio"), -0.375);
    env->setStringVariable(StringId(u"label"), StringId(u"two words"));
    env->setVariable(StringId(u"service"), env);
    env->setIntegerVariable(StringId(u"ENV_SAVE"), 1);

    // Making a second store is what loads the saved file. The pointer "service" was not written,
    // so it is unset here.
    PixEnvironment* loaded = newEnv();
    EXPECT_EQ(loaded->integerVariable(StringId(u"big"), 0), 0xFEDCBA9876543210ull);
    EXPECT_EQ(loaded->integerVariable(StringId(u"small"), 0), 3u);
    EXPECT_EQ(loaded->doubleVariable(StringId(u"ratio"), 0), -0.375);
    EXPECT_EQ(Text(loaded->stringVariable(StringId(u"label"))), u"two words");
    EXPECT_EQ(loaded->variablePresence(StringId(u"service")), EnvVarUnset);
}

TEST_F(EnvFileTest, SaveFailureIsLogged)
{
    PoxHashingEnvironment* store = newStore();  // no "resources" folder
    EnvLog log;
    store->doSaveCmd();
    EXPECT_TRUE(log.has(u"tag=a318ba9d HashingEnvironment1::saveEnvFile( resources/envtestfile.txt ) failed\n", 2));
    // A failed save must not leave a folder behind either.
    EXPECT_FALSE(std::filesystem::exists(tree_.root() / "resources"));
}

}  // namespace
