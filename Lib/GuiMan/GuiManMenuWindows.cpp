#include "GuiMan/GuiManMenuWindows.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "Client/ClientViewportSize.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Label/PixLabelHelperTagManager.h"
#include "LogApi/Log.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/RunMode.h"

namespace {

LogFacilityHandle sLog(u"GuiMan");

// The load mode that starts a store's load.
constexpr int kStoreLoadMode = RunModeOperating;

_dataDrivenSprintfHandle* FunFinderTagText()
{
    static _dataDrivenSprintfHandle* const text = RegisterDataDrivenSprintfHandle(
        u"Helper Tag: To bring back the FunFinder, use Zamta->Preferences->Interface->FunFinder.", u"");
    return text;
}
_dataDrivenSprintfHandle* UseChangeMeTagText()
{
    static _dataDrivenSprintfHandle* const text =
        RegisterDataDrivenSprintfHandle(u"Helper Tag: Use ChangeMe to access your new item.", u"");
    return text;
}
// Registered with the other data-driven texts at start-up.
[[maybe_unused]] _dataDrivenSprintfHandle* const kRegisteredTexts[] = {FunFinderTagText(), UseChangeMeTagText()};

const WChar* Flag(bool on) { return on ? u"1" : u"0"; }

// A whole decimal number without sign.
bool DecimalNumber(const WChar* text, u64* out)
{
    if (text == nullptr || *text == 0)
        return false;
    u64 value = 0;
    for (; *text != 0; ++text) {
        if (*text < u'0' || *text > u'9' || value > (~0ull - 9) / 10)
            return false;
        value = value * 10 + static_cast<u64>(*text - u'0');
    }
    *out = value;
    return true;
}

}  // namespace

GuiManMenuWindows::GuiManMenuWindows(PixEnvironment* env, PixGuiManPageMaker* maker) : env_(env), maker_(maker) {}

GuiManMenuWindows::~GuiManMenuWindows()
{
    closeStore();
    if (changeMe_ != nullptr) {
        forgetChangeMeCursor();
        changeMe_->close();
        changeMe_ = nullptr;
    }
    for (PixGuiManPage** strip : {&shortcutBar_, &funFinder_})
        if (*strip != nullptr) {
            (*strip)->close();
            *strip = nullptr;
        }
}

PixGuiManPage* GuiManMenuWindows::makeStrip(const WChar* urlTag)
{
    const StringId url = GenerateGenericUrl(urlTag);
    if (url.isNull() || url.chars()[0] == 0 || maker_ == nullptr)
        return nullptr;
    PixGuiManPage* page = maker_->createNewGuiWindowPlugin();
    if (page == nullptr)
        return nullptr;
    page->setPluginName(url.chars());
    page->setPageUser(this);
    page->setDisplayMode(GuiManStripDisplayMode);
    return page;
}

void GuiManMenuWindows::makeStrips()
{
    if (shortcutBar_ == nullptr) {
        shortcutBar_ = makeStrip(u"ShortcutBar");
        if (shortcutBar_ != nullptr) {
            setShortcutBarOpen(false, false);
            reopenShortcutBar();
            kept_ = GuiManShortcutBarState();
        }
    }
    if (funFinder_ == nullptr) {
        funFinder_ = makeStrip(u"FunFinder");
        if (funFinder_ != nullptr) {
            setFunFinderOpen(false, false);
            reopenFunFinder();
            layOutFunFinder();
        }
    }
}

void GuiManMenuWindows::showStrip(PixGuiManPage* page, bool& shown, bool open)
{
    if (page == nullptr)
        return;
    page->setVisible(open);
    if (shown == open)
        return;
    shown = open;
    if (mainMenu_ != nullptr)
        mainMenu_->notifyMainMenuUsers();
}

void GuiManMenuWindows::remember(bool& remembered, const WChar* key, bool open)
{
    if (values_ == nullptr || remembered == open)
        return;
    remembered = open;
    values_->setIntValue(key, open ? 1 : 0);
    saveStore();
}

void GuiManMenuWindows::setShortcutBarOpen(bool open, bool rememberIt)
{
    showStrip(shortcutBar_, shortcutBarShown_, open);
    if (rememberIt)
        remember(shortcutBarRemembered_, GuiManShortcutBarOpenKey, open);
}

void GuiManMenuWindows::setFunFinderOpen(bool open, bool rememberIt)
{
    if (open)
        removeTag(funFinderTag_);
    showStrip(funFinder_, funFinderShown_, open);
    if (!rememberIt)
        return;
    if (!open && funFinderTag_ == -1)
        if (PixLabelHelperTagManager* tags = env_ != nullptr ? GetLabelHelperTagManager(env_) : nullptr)
            funFinderTag_ = tags->addHelperTag(StringIdDataDrivenSprintf(FunFinderTagText(), PoxHttpQuery()).chars());
    remember(funFinderRemembered_, GuiManFunFinderOpenKey, open);
}

void GuiManMenuWindows::reopenShortcutBar()
{
    if (!shortcutBarShown_ && barShown_ && values_ != nullptr && shortcutBarRemembered_)
        setShortcutBarOpen(true, false);
}

void GuiManMenuWindows::reopenFunFinder()
{
    if (!funFinderShown_ && barShown_ && values_ != nullptr && funFinderRemembered_)
        setFunFinderOpen(true, false);
}

void GuiManMenuWindows::setMainMenuBarShown(bool shown)
{
    barShown_ = shown;
    if (shown) {
        reopenShortcutBar();
        reopenFunFinder();
    } else {
        setShortcutBarOpen(false, false);
        setFunFinderOpen(false, false);
    }
    layOutFunFinder();
}

void GuiManMenuWindows::layOutFunFinder()
{
    if (funFinder_ == nullptr)
        return;
    const int offset = shortcutBarShown_ ? GuiManFunFinderOffsetAboveBar : GuiManFunFinderOffset;
    funFinder_->setPosition(0, static_cast<int>(ViewportClientAreaHeight()) - offset);
}

bool GuiManMenuWindows::checkConfiguration(const GuiManShortcutBarState& now)
{
    if (shortcutBar_ == nullptr)
        return false;
    shortcutBar_->setPosition(0, static_cast<int>(ViewportClientAreaHeight()) - GuiManShortcutBarOffset);
    if (now == kept_)
        return false;
    kept_ = now;
    PoxHttpQuery query;
    query.setCaseSensitive(true);  // the movie's variable names keep their case
    query.setValue(u"Zamta_ConfigurationChanged", u"1", true);
    query.setValue(u"Zamta_ThisPlaceEnabled", Flag(now.thisPlaceEnabled), true);
    query.setValue(u"Zamta_InStandardView", Flag(now.inStandardView), true);
    query.setValue(u"Zamta_InBodyView", Flag(now.inBodyView), true);
    query.setValue(u"Zamta_AerialViewAllowed", Flag(now.aerialViewAllowed), true);
    query.setValue(u"Zamta_EmotionsFlashing", Flag(now.emotionsFlashing), true);
    query.setValue(u"Zamta_LastWindowAvailable", Flag(now.lastWindowAvailable), true);
    query.setValue(u"Zamta_LastWindowTitle", now.lastWindowTitle.c_str(), true);
    shortcutBar_->setFlashVariables(query.queryString());
    return true;
}

void GuiManMenuWindows::onPageCommand(PixGuiManPage* page, const StringId& command, PoxHttpQuery* query)
{
    PixGuiManActionFacilitator* commands = env_ != nullptr ? GetGuiManActionFacilitator(env_) : nullptr;
    if (page == nullptr || query == nullptr || commands == nullptr)
        return;
    if (command == StringId(u"guiCommand")) {
        commands->performQueryFrom(query, GuiCommandOriginOutside);
        return;
    }
    if (page != changeMe_ || command != StringId(u"activePobAction") || pilotDoid_ == 0)
        return;
    const WChar* action = query->value(u"action");
    u64 poid = 0;
    if (action == nullptr || !DecimalNumber(query->value(u"poid"), &poid))
        return;
    PoxHttpQuery item;
    item.setCaseSensitive(true);
    item.setValue(u"action", u"activePobAction", true);
    item.setValue(u"verb", action, true);
    item.setValue(u"poid", query->value(u"poid"), true);
    commands->performQueryFrom(&item, GuiCommandOriginOutside);
}

bool GuiManMenuWindows::requestPageClose(PixGuiManPage* page)
{
    if (page == nullptr)
        return false;
    if (page == funFinder_) {
        setFunFinderOpen(false, true);
        return false;
    }
    if (page == shortcutBar_) {
        setShortcutBarOpen(false, true);
        return false;
    }
    if (page == changeMe_) {
        forgetChangeMeCursor();
        changeMe_ = nullptr;
        return true;
    }
    return true;
}

void GuiManMenuWindows::toggleChangeMeWindow()
{
    removeTag(changeMeTag_);
    if (changeMe_ != nullptr) {
        forgetChangeMeCursor();
        changeMe_->close();
        changeMe_ = nullptr;
        return;
    }
    if (maker_ == nullptr)
        return;
    PixGuiManCursorPreferenceManager* cursor = env_ != nullptr ? GetGuiManCursorPreferenceManager(env_) : nullptr;
    if (cursor != nullptr)
        cursor->addCursorPreferenceUser(this, GuiManChangeMeCursorMode, GuiManChangeMeCursorPriority, nullptr);
    PixGuiManPage* page = maker_->createNewGuiWindowPlugin();
    if (page == nullptr) {
        if (cursor != nullptr)
            cursor->removeCursorPreferenceUser(this);
        return;
    }
    page->setKeepOnScreen(true);
    const StringId url = GenerateGenericUrl(u"ChangeMe");
    if (url.isNull() || url.chars()[0] == 0) {
        ZLOG(sLog, 2, u"tag=4f18e93c GuiManMenuSupport2::toggleChangeMeWindow - GenerateGenericUrl returned StringIdNull.");
        page->close();
        if (cursor != nullptr)
            cursor->removeCursorPreferenceUser(this);
        return;
    }
    page->setPluginName(url.chars());
    page->setPageUser(this);
    page->setWindowName(GuiManChangeMeWindowName);
    page->setFlashVariable(u"Zamta_TreatmentsEnabled", u"1");
    changeMe_ = page;
}

void GuiManMenuWindows::showUseChangeMeTag(float x, float y)
{
    if (changeMeTag_ != -1)
        return;
    PixLabelHelperTagManager* tags = env_ != nullptr ? GetLabelHelperTagManager(env_) : nullptr;
    if (tags == nullptr)
        return;
    changeMeTag_ = tags->addHelperTag(StringIdDataDrivenSprintf(UseChangeMeTagText(), PoxHttpQuery()).chars());
    if (changeMeTag_ != -1)
        tags->placeHelperTag(changeMeTag_, x, y);
}

void GuiManMenuWindows::removeTag(int& id)
{
    if (id == -1)
        return;
    if (PixLabelHelperTagManager* tags = env_ != nullptr ? GetLabelHelperTagManager(env_) : nullptr)
        tags->removeHelperTag(id, false);
    id = -1;
}

void GuiManMenuWindows::forgetChangeMeCursor()
{
    if (PixGuiManCursorPreferenceManager* cursor = env_ != nullptr ? GetGuiManCursorPreferenceManager(env_) : nullptr)
        cursor->removeCursorPreferenceUser(this);
}

void GuiManMenuWindows::onPilotDoid(u64 doid)
{
    closeStore();
    pilotDoid_ = doid;
    if (doid == 0 || env_ == nullptr)
        return;
    PixAvCustManager* manager = GetAvCustManager(env_);
    PixAvCustInterfaces* interfaces = manager != nullptr ? manager->avCustInterfaces() : nullptr;
    store_ = interfaces != nullptr ? interfaces->newAvCustResource() : nullptr;
    if (store_ == nullptr)
        return;
    store_->setResourceName(GuiManMenuWindowsStore);
    store_->setAvCustResourceUser(this);
    store_->setRunMode(kStoreLoadMode);
}

void GuiManMenuWindows::onAvCustResourceReady(PixAvCustResource1* resource)
{
    if (resource == nullptr || resource != store_)
        return;
    values_ = store_->avCustResourceValues();
    if (values_ == nullptr)
        return;
    s64 value = 1;
    // A strip shown for the last pilot closes first; each then opens when this pilot wants it.
    funFinderRemembered_ = !values_->intValue(GuiManFunFinderOpenKey, &value) || value != 0;
    if (funFinderShown_)
        setFunFinderOpen(false, false);
    reopenFunFinder();
    value = 0;
    shortcutBarRemembered_ = values_->intValue(GuiManShortcutBarOpenKey, &value) && value != 0;
    if (shortcutBarShown_)
        setShortcutBarOpen(false, false);
    reopenShortcutBar();
    layOutFunFinder();
}

void GuiManMenuWindows::saveStore()
{
    if (store_ == nullptr)
        return;
    if (pendingSave_ != nullptr)
        pendingSave_->cancelRequest();
    pendingSave_ = store_->save();
    if (pendingSave_ != nullptr)
        pendingSave_->startRequest();
}

void GuiManMenuWindows::forgetSave(PixRequest* save)
{
    if (save == pendingSave_)
        pendingSave_ = nullptr;
}

void GuiManMenuWindows::closeStore()
{
    shortcutBarRemembered_ = false;
    funFinderRemembered_ = true;
    if (pendingSave_ != nullptr)
        pendingSave_->cancelRequest();
    pendingSave_ = nullptr;
    values_ = nullptr;
    if (store_ != nullptr) {
        store_->setRunMode(RunModeFrozen);
        store_->deleteMe();
    }
    store_ = nullptr;
}
