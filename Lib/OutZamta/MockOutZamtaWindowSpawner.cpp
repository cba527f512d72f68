#include "OutZamta/MockOutZamtaWindowSpawner.h"

#include "Gra/Graster.h"
#include "OutZamta/OutZamtaManager.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeApi/UnicodeFunctions.h"

namespace {

// Null gives a bare nil and an empty text gives a pair of quotes, so the two stay distinct in the
// log. The UTF-8 length is measured first to size the buffer. Quotes inside the text are not
// escaped.
std::string Quoted(const WChar* text)
{
    if (text == nullptr)
        return "nil";
    const u32 count = static_cast<u32>(WcslenU(text));
    std::string bytes(WcharToUtf8Length(text, count), '\0');
    ConvertWcharToUtf8(bytes.data(), static_cast<u32>(bytes.size()), text, count);
    return "\"" + bytes + "\"";
}

// Joins ready-made argument texts: spawnWindow with "a", nil and true becomes spawnWindow("a",
// nil, true).
std::string Line(const char* operation, std::initializer_list<std::string> arguments)
{
    std::string line = std::string(operation) + "(";
    bool first = true;
    for (const std::string& argument : arguments) {
        line += (first ? "" : ", ") + argument;
        first = false;
    }
    return line + ")";
}

} // namespace

// The texts are copied into members before lastCreator_ is pointed at them, because the caller's
// strings may be gone by the time a test looks. A null text stays null in lastCreator_, although
// the member string is then empty. The next keep overwrites both strings, so pointers taken from
// lastCreator_ last only until then.
void MockOutZamtaWindowSpawner::keep(const OutZamtaWindowCreator& creator)
{
    const WChar* name = creator.idName_;
    const WChar* url = creator.urlString_;
    idName_ = name != nullptr ? name : u"";
    url_ = url != nullptr ? url : u"";
    lastCreator_ = creator;
    lastCreator_.idName_ = name != nullptr ? idName_.c_str() : nullptr;
    lastCreator_.urlString_ = url != nullptr ? url_.c_str() : nullptr;
}

// Builds a creator from loose arguments and hands it to the other keep. The local creator may hold
// the caller's pointers since they are copied before it goes out of scope.
void MockOutZamtaWindowSpawner::keep(const WChar* id, const WChar* name, const WChar* url, u32 flags)
{
    OutZamtaWindowCreator creator;
    creator.idNameId_ = StringId(id);
    creator.idName_ = name;
    creator.urlString_ = url;
    creator.flags_ = flags;
    keep(creator);
}

void MockOutZamtaWindowSpawner::spawnWindow(const WChar* url, const WChar* windowName, bool raise)
{
    calls.push_back(Line("spawnWindow", {Quoted(url), Quoted(windowName), raise ? "true" : "false"}));
    // The window name serves as both id and name. raise appears only in the logged line.
    keep(windowName, windowName, url, OutZamtaWindowFlagHasEditBox);
}

void MockOutZamtaWindowSpawner::spawnPlugin(const WChar* pluginName, const WChar* query,
                                            StringId positionRecordName)
{
    // No keep here: lastCreator_ still shows the request before this one.
    calls.push_back(Line("spawnPlugin", {Quoted(pluginName), Quoted(query), Quoted(positionRecordName.chars())}));
}

void MockOutZamtaWindowSpawner::spawnBrowser(const WChar* url)
{
    calls.push_back(Line("spawnBrowser", {Quoted(url)}));
    keep(nullptr, nullptr, url, OutZamtaWindowFlagHasEditBox);
}

PixOutZamtaWindow* MockOutZamtaWindowSpawner::newOutZamtaWindow(const OutZamtaWindowCreator& creator)
{
    calls.push_back(Line("newOutZamtaWindow", {Quoted(creator.getIdName())}));
    keep(creator);
    return windowToReturn;
}

void MockOutZamtaWindowSpawner::newOrReuseOutZamtaWindow(const OutZamtaWindowCreator& creator)
{
    calls.push_back(Line("newOrReuseOutZamtaWindow", {Quoted(creator.getIdName())}));
    keep(creator);
}

void MockOutZamtaWindowSpawner::createOrReuseOutZamtaWindow(const WChar* target, const WChar* url,
                                                            bool navigationBar)
{
    calls.push_back(Line("createOrReuseOutZamtaWindow", {Quoted(target), Quoted(url), navigationBar ? "true" : "false"}));
    // The flag alone tells the two cases apart in lastCreator_: an address box when a navigation
    // bar is wanted, otherwise no bar.
    keep(target, target, url, navigationBar ? OutZamtaWindowFlagHasEditBox : OutZamtaWindowFlagNoNavigationBar);
}

void MockOutZamtaWindowSpawner::createOrReuseOutZamtaWindowWithId(const WChar* id, const WChar* name,
                                                                  const WChar* url, bool navigationBar)
{
    calls.push_back(Line("createOrReuseOutZamtaWindowWithId",
                         {Quoted(id), Quoted(name), Quoted(url), navigationBar ? "true" : "false"}));
    keep(id, name, url, navigationBar ? OutZamtaWindowFlagHasEditBox : OutZamtaWindowFlagNoNavigationBar);
}

bool MockOutZamtaWindowSpawner::hasNonMinimizedOutZamtaWindows()
{
    calls.push_back("hasNonMinimizedOutZamtaWindows()");
    return nonMinimized;
}

bool MockOutZamtaWindowSpawner::outZamtaWindowsObscureArea(const GraPointRect& rect)
{
    calls.push_back(Line("outZamtaWindowsObscureArea", {std::to_string(rect.x), std::to_string(rect.y),
                                                        std::to_string(rect.width), std::to_string(rect.height)}));
    return obscured;
}
