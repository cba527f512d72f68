#include "GuiService/PoxGuiService.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr const WChar* kService = u"GuiService";

// The text written as an XML attribute value (quotes, "<", ">", "&" as entities).
std::u16string AttributeValue(const WChar* text)
{
    // Room beyond the measure: an entity is written only when it ends short of the last unit.
    std::u16string out(XmlEntityEscape(nullptr, 0, text) + 8, u'\0');
    out.resize(XmlEntityEscape(out.data(), out.size(), text));
    return out;
}

// The form of a simulation: a heading and one input per name.
void Form(PoPrintableTbufChain* out, const WChar* heading, const WChar* command,
          std::initializer_list<std::pair<const WChar*, const WChar*>> inputs)
{
    out->appendString(u"<HTML>\n");
    out->print(u"  <H2>%s</H2>\n", heading);
    out->print(u"  <FORM METHOD=GET ACTION=/%s/%s>\n", kService, command);
    for (const auto& [label, name] : inputs)
        out->print(u"    %s <INPUT NAME=%s><BR>\n", label, name);
    out->appendString(u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n");
    out->appendString(u"  </FORM>\n");
    out->appendString(u"</HTML>\n");
}

} // namespace

PoxGuiService::PoxGuiService() : AvManSynchronousMixInBase(kService, u"Gui Service", false)
{
    addSyncCommand(u"List Running Flash Movies", u"listFlashMovies", &PoxGuiService::listFlashMovies);
    addSyncCommand(u"Simulate FsCommand", u"simulateFsCommand", &PoxGuiService::simulateFsCommand);
    addSyncCommand(u"Simulate GuiCommand", u"simulateGuiCommand", &PoxGuiService::simulateGuiCommand);
}

StringId PoxGuiService::movieKey(PixGuiServiceMovie* movie)
{
    char identity[32];
    std::snprintf(identity, sizeof identity, "0x%llx - ",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(movie)));
    std::u16string key(identity, identity + std::char_traits<char>::length(identity));
    const StringId name = movie->movieName();
    if (!name.isNull())
        key += name.chars();
    return StringId(key.c_str());
}

PoxGuiService::~PoxGuiService()
{
    setEnvironment(nullptr);
}

void PoxGuiService::setEnvironment(PixEnvironment* env)
{
    const StringId name(GuiServiceMoviesEnvName);
    if (env_ != nullptr && env_->variable(name) == static_cast<void*>(static_cast<PixGuiService*>(this)))
        env_->setVariable(name, nullptr, true);
    env_ = env;
    if (env_ != nullptr)
        env_->setVariable(name, static_cast<PixGuiService*>(this), true);
}

void PoxGuiService::addFlashMovie(PixGuiServiceMovie* movie)
{
    if (movie == nullptr)
        return;
    const StringId key = movieKey(movie);
    for (const NamedFlashMovie& m : movies_)
        if (m.key == key)
            return;
    movies_.push_back({key, movie});
}

void PoxGuiService::removeFlashMovie(PixGuiServiceMovie* movie)
{
    if (movie == nullptr)
        return;
    const StringId key = movieKey(movie);
    std::erase_if(movies_, [&](const NamedFlashMovie& m) { return m.key == key; });
}

void PoxGuiService::listFlashMovies(PixFiber*, PixAvManSyncSession* session)
{
    PoPrintableTbufChain* out = session->outputText(AvManResultXml);
    const WChar* stylesheet = session->httpQuery() != nullptr ? session->httpQuery()->value(u"stylesheet") : nullptr;
    if (stylesheet != nullptr)
        out->print(u"<?xml-stylesheet type=\"text/xsl\" href=\"%s\"?>", AttributeValue(stylesheet).c_str());
    PoXmlElement* list = NewXmlElement();
    list->setTag(u"FlashMovies");
    for (const NamedFlashMovie& m : movies_) {
        PoXmlElement* named = AddComplexSubElement(list, u"NamedFlashMovie");
        AddWcharSubElement(named, u"MovieName", m.key.chars());
    }
    list->printToTbufChain(out, true, true, false);
    list->deleteMe();
}

void PoxGuiService::simulateFsCommand(PixFiber* fiber, PixAvManSyncSession* session)
{
    PoxHttpQuery* query = session->httpQuery();
    if (query == nullptr || query->numKeys() == 0) {
        Form(session->outputText(AvManResultText), u"Simulate FsCommand", u"simulateFsCommand",
             {{u"FlashMovie name", u"NamedFlashMovie"}, {u"FsCommand name", u"FsCommandName"},
              {u"FsCommand args", u"FsCommandArgs"}});
        return;
    }
    const WChar* name = nullptr;
    const WChar* command = nullptr;
    const WChar* args = nullptr;
    if (!session->inputValue(u"NamedFlashMovie", &name, fiber) || !session->inputValue(u"FsCommandName", &command, fiber) ||
        !session->inputValue(u"FsCommandArgs", &args, fiber))
        return;
    const StringId key(name);
    for (const NamedFlashMovie& m : movies_)
        if (m.key == key) {
            m.movie->onFsCommand(StringId(command), args);
            return;
        }
    fiber->postError(u"No movie found with specified name", -1);
}

void PoxGuiService::simulateGuiCommand(PixFiber* fiber, PixAvManSyncSession* session)
{
    PoxHttpQuery* query = session->httpQuery();
    if (query == nullptr || query->numKeys() == 0) {
        Form(session->outputText(AvManResultText), u"Simulate GuiCommand", u"simulateGuiCommand",
             {{u"Action", u"action"}, {u"Args", u"GuiCommandArgs"}});
        return;
    }
    const WChar* action = nullptr;
    const WChar* args = nullptr;
    if (!session->inputValue(u"action", &action, fiber) || !session->inputValue(u"GuiCommandArgs", &args, fiber))
        return;
    PixGuiManActionFacilitator* commands = env_ != nullptr ? GetGuiManActionFacilitator(env_) : nullptr;
    if (commands == nullptr) {
        fiber->postError(u"No GUI command handler", -1);
        return;
    }
    PoxHttpQuery* command = NewHttpQuery();
    command->setQueryString(args);
    command->setValue(u"action", action, true);
    // Not the user's own command: the handler's limits for outside origins hold.
    commands->performQueryFrom(command, GuiCommandOriginOutside);
    command->deleteMe();
}

PoxGuiService* NewGuiService()
{
    return ZAMTA_NEW(PoxGuiService)();
}
