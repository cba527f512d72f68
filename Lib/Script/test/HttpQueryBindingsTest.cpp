// The query package on the real engine: keys and values as script texts, the typed getters with
// their in-out numbers, the comma lists read into room of the binding's own, the constructor and
// map overloads, the script's own nodes, and iterators that learn when their query changes or dies.
#include "ScriptEngineTestSupport.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"

#include <string>

namespace {

// Both engines get the same C++ query as the global Q, so a pair set through one state is seen by
// the other. Each test starts from the three pairs made in SetUp.
class HttpQueryBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        // The base has to run first: it provides the two engines that the loop below binds Q into.
        SharedStatesFixture::SetUp();
        query = NewHttpQuery();
        // Parsing decodes the string into three pairs: a with "1", b with "x y" (the %20 becomes a
        // blank) and c with an empty text.
        query->setQueryString(u"A=1&b=x%20y&c");
        for (PixScriptEngine* e : {system, borrower}) e->setGlobalUserType("Q", query, "PoxHttpQuery");
    }
    void TearDown() override
    {
        // Iterators a state still owns go with it: the query outlives them here.
        SharedStatesFixture::TearDown();
        query->deleteMe();
    }
    PoxHttpQuery* query = nullptr;
};

TEST(HttpQueryBindingPackage, IsFiledAtLevelOneWithItsCloseAtFour)
{
    ExpectPackageFiled("PoHttpQuery", 1);
}

TEST_F(HttpQueryBindings, KeysAndValuesAreScriptTexts)
{
    for (PixScriptEngine* e : {system, borrower}) {
        // The upper-case A of the query string reads back as a, because the query ignores case
        // until setCaseSensitive is called. Keys keep the order of the string.
        EXPECT_EQ(Eval(e, "Q:numKeys() .. Q:nthKey(0) .. Q:nthKey(1) .. Q:nthKey(2)"), "3abc");
        // Index 3 is one past the last key and gives nil, not an error.
        EXPECT_EQ(Eval(e, "Q:nthKey(3)"), "nil");
        EXPECT_EQ(Eval(e, "Q:value('B')"), "x y");
        // The brackets tell an empty text from nil. The key c is present without a value and gives
        // "", while the absent d gives nil from value() but "" from ExtractKeyFromQuery.
        EXPECT_EQ(Eval(e, "'[' .. Q:value('c') .. ']'"), "[]");
        EXPECT_EQ(Eval(e, "Q:value('d')"), "nil");
        EXPECT_EQ(Eval(e, "'[' .. ExtractKeyFromQuery('d', Q) .. ']'"), "[]");
        EXPECT_EQ(Eval(e, "ExtractKeyFromQuery('b', Q)"), "x y");
        // The string is built again from the pairs: the blank is written as + where the input had
        // %20, and c comes out without an equals sign.
        EXPECT_EQ(Eval(e, "Q:queryString()"), "a=1&b=x+y&c");
    }
    EXPECT_EQ(ErrorOf(system, "ExtractKeyFromQuery('a', nil)"),
              "invalid 'query' in function 'ExtractKeyFromQuery' in func toluaI_PoHttpQuery_ExtractKeyFromQuery00");
}

TEST_F(HttpQueryBindings, TypedGettersGiveTheResultAndTheNumber)
{
    // The blanks around 42 are accepted by the numeric getter, but the letter after the 4 makes
    // '4x' fail as a number.
    RunOk(system, "Q:setValue('n', ' 42 '); Q:setValue('x', '4x'); Q:setValue('f', '2.5'); Q:setValue('y', 'Yes')\n"
                  "Q:setValue('z', '0')");
    // A getter returns a flag and then the number. On failure the flag is nil and the number is
    // the one passed in, so numericValue('x', 7) gives nil and 7.
    const struct
    {
        const char* expression;
        const char* value;
    } cases[] = {
        {"Q:numericValue('n', 7)", "1,42"},
        {"Q:numericValue('x', 7)", "nil,7"},
        {"Q:numericValue('missing', -1)", "nil,-1"},
        {"Q:doubleNumericValue('f', 0)", "1,2.5"},
        {"Q:doubleNumericValue('x', 0.5)", "nil,0.5"},
    };
    for (const auto& c : cases) {
        // The two results go into globals first, and R passes through tostring because joining nil
        // to a text is an error in Lua.
        RunOk(system, std::string("R, N = ") + c.expression);
        EXPECT_EQ(Eval(system, "tostring(R) .. ',' .. N"), c.value) << c.expression;
    }
    // True reaches the script as 1 and false as nil. 'Yes' counts as true and '0' as false.
    EXPECT_EQ(Eval(system, "Q:boolValue('y')"), "1");
    EXPECT_EQ(Eval(system, "Q:boolValue('z')"), "nil");
    RunOk(system, "Q:setBoolValue('t', 1)");
    EXPECT_EQ(Eval(system, "Q:value('t')"), "1");
}

TEST_F(HttpQueryBindings, CommaListsAreReadIntoRoomOfTheBindingsOwn)
{
    // The long list holds 2000 fives and a six, 2001 numbers in total, which is more than the 1024
    // the last case gets back.
    RunOk(system, "Q:setValue('one', '7'); Q:setValue('list', '1,2,3'); Q:setValue('bad', '1,2,x')\n"
                  "Q:setValue('long', strrep('5,', 2000) .. '6')");
    // The arguments are the key, the starting value of the first number and the most numbers
    // wanted, where 0 sets no limit of the caller's. The results are the flag, the first number
    // and how many were read. With limit 2, 'bad' stops before its x and succeeds; with 0 it
    // reaches the x and gives nil, 1, 2.
    const struct
    {
        const char* call;
        const char* value;
    } cases[] = {
        {"Q:numericValuesCommaSeparated('one', 0, 1)", "1,7,1"},
        {"Q:numericValuesCommaSeparated('list', 0, 0)", "1,1,3"},
        {"Q:numericValuesCommaSeparated('list', 0, 1)", "1,1,1"},
        {"Q:numericValuesCommaSeparated('list', 0, 2)", "1,1,2"},
        {"Q:numericValuesCommaSeparated('list', 0, 9)", "1,1,3"},
        {"Q:numericValuesCommaSeparated('bad', 0, 2)", "1,1,2"},
        {"Q:numericValuesCommaSeparated('bad', 0, 0)", "nil,1,2"},
        {"Q:numericValuesCommaSeparated('missing', 9, 0)", "nil,9,0"},
        {"Q:numericValuesCommaSeparated('long', 0, 0)", "1,5,1024"},
    };
    for (const auto& c : cases) {
        RunOk(system, std::string("R, F, N = ") + c.call);
        EXPECT_EQ(Eval(system, "tostring(R) .. ',' .. F .. ',' .. N"), c.value) << c.call;
    }
}

TEST_F(HttpQueryBindings, SettersReplaceOrKeepEarlierPairs)
{
    // The nil third argument is a false replace flag, so a second a is added. The later
    // setNumericValue replaces the first n, which leaves a, b, c, a, n and d: six pairs.
    RunOk(system, "Q:setValue('a', '2', nil); Q:setNumericValue('n', 12.9); Q:setNumericValue('n', 13)\n"
                  "Q:setDoubleNumericValue('d', 0.5)");
    EXPECT_EQ(Eval(system, "Q:value('a')"), "1") << "replace false keeps the earlier pair first";
    EXPECT_EQ(Eval(system, "Q:numKeys()"), "6");
    EXPECT_EQ(Eval(system, "Q:value('n')"), "13");
    // Removing a takes away the first pair of that key and not the second, so the '2' added above
    // becomes visible.
    RunOk(system, "Q:unSetValue('a')");
    EXPECT_EQ(Eval(system, "Q:value('a')"), "2");
    PoPrintableTbufChain printable(__FILE__, __LINE__);
    // The one UTF-16 unit for the accented letter reaches the script as the two UTF-8 bytes c3 a9.
    printable.appendString(u"v\u00e9");
    system->setGlobalUserType("C", printable.getTbufChain(), "PoTbufChain");
    RunOk(system, "Q:setValueFromTbufChain('t', C)");
    EXPECT_EQ(Eval(system, "Q:value('t')"), "v\xc3\xa9");
    EXPECT_EQ(ErrorOf(system, "Q:setValueFromTbufChain('t', nil)"),
              "invalid 'chain' in function 'setValueFromTbufChain' in func "
              "toluaI_PoHttpQuery_PoxHttpQuery_setValueFromTbufChain00");
    EXPECT_EQ(ErrorOf(system, "Q:signedNumericValue('a', nil)"),
              "invalid 'value' in function 'signedNumericValue' in func toluaI_PoHttpQuery_PoxHttpQuery_signedNumericValue00");
    EXPECT_EQ(ErrorOf(system, "Q:setSignedNumericValue('a', nil)"),
              "invalid 'value' in function 'setSignedNumericValue' in func "
              "toluaI_PoHttpQuery_PoxHttpQuery_setSignedNumericValue00");
}

TEST_F(HttpQueryBindings, SignedValuesGoThroughACell)
{
    // The script's S is a pointer to this local. The setter reads -5 through it and the getter
    // writes -17 back into it, so the cell must stay alive while the script uses S.
    int cell = -5;
    system->setGlobalUserType("S", &cell, "sint32");
    RunOk(system, "Q:setSignedNumericValue('s', S)");
    EXPECT_EQ(Eval(system, "Q:value('s')"), "-5");
    RunOk(system, "Q:setValue('t', '-17'); R = Q:signedNumericValue('t', S)");
    EXPECT_EQ(Eval(system, "R"), "1");
    EXPECT_EQ(cell, -17);
}

TEST_F(HttpQueryBindings, ConstructorsAndTheirOverloads)
{
    // With case sensitivity on, K is stored as written and becomes the fourth pair. The query made
    // from Q takes over the four pairs and the setting, so its lookup of k finds nothing.
    RunOk(system, "Q:setCaseSensitive(1); Q:setValue('K', 'v'); N = PoxHttpQuery:new(Q); E = PoxHttpQuery:new()");
    EXPECT_EQ(Eval(system, "N:isCaseSensitive()"), "1");
    EXPECT_EQ(Eval(system, "N:value('K') .. ',' .. tostring(N:value('k')) .. ',' .. N:numKeys()"), "v,nil,4");
    EXPECT_EQ(Eval(system, "E:numKeys() .. tostring(E:isCaseSensitive())"), "0nil");
    // A number fits neither form of the constructor, and the error text is that of the form
    // without arguments.
    EXPECT_EQ(ErrorOf(system, "PoxHttpQuery:new(5)"),
              "error in function 'new'. in func toluaI_PoHttpQuery_PoxHttpQuery_new00\n"
              "     argument #2 is 'number'; '[no object]' expected.\n");
    // swap exchanges the contents of the two queries: the empty E gets the four pairs and N is
    // left with none.
    RunOk(system, "E:swap(N)");
    EXPECT_EQ(Eval(system, "E:numKeys() .. ',' .. N:numKeys()"), "4,0");
    RunOk(system, "N:delete(); E:releaseStringMap()");
}

TEST_F(HttpQueryBindings, ConstQueriesUseTheConstAccessors)
{
    const PoxHttpQuery* constant = query;
    // The const_cast only satisfies the parameter type. What makes the binding refuse setValue is
    // the "const PoxHttpQuery" type name given here.
    system->setGlobalUserType("K", const_cast<PoxHttpQuery*>(constant), "const PoxHttpQuery");
    EXPECT_EQ(Eval(system, "K:numKeys() .. K:nthKey(1) .. K:value('a')"), "3b1");
    EXPECT_EQ(ErrorOf(system, "K:setValue('a', '2')"),
              "error in function 'setValue'. in func toluaI_PoHttpQuery_PoxHttpQuery_setValue00\n"
              "     argument #1 is 'const PoxHttpQuery'; 'PoxHttpQuery' expected.\n");
}

TEST_F(HttpQueryBindings, IteratorsWalkThePairsAndLearnOfChanges)
{
    // The empty value of c must arrive as a text, since joining nil to T would stop the loop with
    // an error.
    RunOk(system, "I = HttpQueryIterator:new(Q); T = ''\n"
                  "while I:valid() do T = T .. I:key() .. '=' .. I:value() .. ';'; I:next() end");
    EXPECT_EQ(Eval(system, "T"), "a=1;b=x y;c=;");
    RunOk(system, "I:reset(); J = HttpQueryIterator:new(Q); Q:setValue('d', '4')");
    for (const char* it : {"I", "J"}) {
        const std::string i = it;
        EXPECT_EQ(Eval(system, i + ":valid()"), "nil") << it;
        EXPECT_EQ(Eval(system, i + ":key()"), "nil") << it;
        EXPECT_EQ(Eval(system, i + ":value()"), "nil") << it;
        // Stepping an iterator that is no longer valid must do nothing and raise no error.
        RunOk(system, i + ":next()");
    }
    // reset makes the iterator usable again after a change and puts it back on the first pair.
    RunOk(system, "I:reset()");
    EXPECT_EQ(Eval(system, "I:key()"), "a");
    RunOk(system, "E = PoxHttpQuery:new(); K = HttpQueryIterator:new(E)");
    EXPECT_EQ(Eval(system, "K:valid()"), "nil") << "an empty query has no pair";
    EXPECT_EQ(ErrorOf(system, "HttpQueryIterator:new(nil)"),
              "invalid 'query' in function 'new' in func toluaI_PoHttpQuery_HttpQueryIterator_new00");
    RunOk(system, "E:deleteMe()");
}

TEST_F(HttpQueryBindings, IteratorsOutliveTheirQueryAndAreCollected)
{
    RunOk(system, "E = PoxHttpQuery:new(); E:setValue('k', 'v'); I = HttpQueryIterator:new(E)\n"
                  "for n = 1, 50 do local dropped = HttpQueryIterator:new(E) end\n"
                  "collectgarbage(); E:setValue('k2', 'v2')");
    RunOk(system, "E:deleteMe()");
    EXPECT_EQ(Eval(system, "I:valid()"), "nil");
    // With the query gone, reset has nothing to return to. It must leave the iterator invalid
    // without touching the deleted query.
    RunOk(system, "I:reset(); I:next()");
    EXPECT_EQ(Eval(system, "I:key()"), "nil");
    // Iterators the collector freed left the query's list: changing it touches none of them.
    RunOk(system, "F = HttpQueryIterator:new(Q); F = nil; collectgarbage()");
    query->setValue(u"e", u"5", true);
    EXPECT_EQ(Eval(system, "Q:value('e')"), "5");
}

TEST_F(HttpQueryBindings, ScriptNodesOwnTheirTexts)
{
    // The second assignment to N.key replaces a text the node already owns. N.next links the two
    // nodes but does not hand M over to N.
    RunOk(system, "N = newHqNode(); M = newHqNode(); N.key = 'k'; N.key = 'cl\xc3\xa9'; N.value = 'v'; N.next = M\n"
                  "M.value = 'w'");
    EXPECT_EQ(Eval(system, "N.key .. '=' .. N.value .. ',' .. N.next.value"), "cl\xc3\xa9=v,w");
    EXPECT_EQ(Eval(system, "M.key"), "nil") << "a new node starts empty";
    EXPECT_EQ(Eval(system, "M.next"), "nil");
    // M goes first, so N still links to a deleted node when its turn comes. Deleting a node must
    // not follow its next.
    RunOk(system, "deleteHqNode(M); deleteHqNode(N)");
    EXPECT_EQ(Eval(system, "castToHqNode"), "nil");
}

TEST(HttpQueryBindingPackage, CloseRemovesThePackageGlobals)
{
    ExpectClosesRemove({"PoHttpQuery"}, {"HqNode", "newHqNode", "deleteHqNode", "PoxHttpQuery", "castToPoxHttpQuery",
                                         "HttpQueryIterator", "castToHttpQueryIterator", "ExtractKeyFromQuery"});
}

}  // namespace
