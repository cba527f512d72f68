/*
 * Shows a window in which avatars are picked from a tree or a name is typed, and reports the
 * outcome to the dialog's user. Options are set first; going Operating makes the window, collects
 * entries_ and starts a name lookup for each new avatar. The tree is filled once no lookup is
 * outstanding and no batch of custom avatars is open. A choice or a cancel goes through finish(),
 * which tells the user once and then frees the dialog, or closes its windows if an owner is to
 * delete it. The user may go away during a call to it; the dialog then ends at the next
 * endIfUserGone().
 */
#include "GuiMan/GuiManSelectAvatarDialog.h"

#include "AdaPages/DialogWithEditBox.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "AvCust/PixAvCustManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementNativeTreeView1.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiMan/GuiManGuiCommands.h"
#include "GuiMan/GuiManSelectAvatarDialogFaces.h"
#include "Group/Group.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "LogApi/Log.h"
#include "Naming/PixAvatarDirectory.h"
#include "Pob/FidSafePtr.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptValue.h"
#include "Ui/PiUiWindow.h"
#include "Wig/WidgitFont.h"
#include "WhosOnlineClient/PixWhosOnlineClient.h"
#include "World/PixWorld.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"GuiMan");

// The longest texts kept, in characters; Bounded() cuts the rest. A typed name of 40 characters is
// looked up by its first 32.
constexpr size_t TextCapacity = 255;
constexpr size_t CategoryCapacity = 31;
constexpr size_t EntryNameCapacity = 64;
constexpr size_t TypedNameCapacity = 32;

// Category bits of an entry.
constexpr u32 CategoryCustom = 1;
// Each category has its own bit because an avatar can be in several: an online buddy close to the
// pilot carries 4 | 8 | 16 = 28 and is shown under three headings.
constexpr u32 CategoryLocal = 2;
constexpr u32 CategoryNearby = 4;
constexpr u32 CategoryOnlineBuddy = 8;
constexpr u32 CategoryBuddy = 16;
constexpr u32 CategoryIgnored = 32;

// The layout's numbers, each replaceable by the script table SELECTAVATAR_DATA.
struct Layout
{
    int allButtonFontPointSize = 12;
    int textFontPointSize = 13;
    // Counted up from the bottom of the client area: 207 - 30 puts the top of the buttons at 177,
    // 17 below the end of the list box at 35 + 125 = 160.
    int allButtonYOffsetFromBottom = 30;
    int allButtonHeight = 20;
    // The size of the client area; startOperating() adds what the frame takes.
    int windowWidth = 256;
    int windowHeight = 207;
    int windowBackgroundColor = 0xDDF2F6;
    int windowBorderColor = 0xD3D0C7;
    int promptXPosition = 10;
    int promptYPosition = 10;
    int promptHeight = 20;
    int listBoxXPosition = 10;
    int listBoxYPosition = 35;
    int listBoxHeight = 125;
};

// Ties a key of the script table to the Layout member it replaces, so readLayout() can handle them
// in one loop.
struct LayoutField
{
    const char* name;
    int Layout::*field;
};

// A number can be replaced from the script only if it has a row here; a new Layout member needs
// one too.
constexpr LayoutField LayoutFields[] = {
    {"SelectAvatarAllButtonFontPointSize", &Layout::allButtonFontPointSize},
    {"SelectAvatarTextFontPointSize", &Layout::textFontPointSize},
    {"SelectAvatarAllButtonYOffsetFromBottom", &Layout::allButtonYOffsetFromBottom},
    {"SelectAvatarAllButtonHeight", &Layout::allButtonHeight},
    {"SelectAvatarWindowWidth", &Layout::windowWidth},
    {"SelectAvatarWindowHeight", &Layout::windowHeight},
    {"SelectAvatarWindowBackgroundColor", &Layout::windowBackgroundColor},
    {"SelectAvatarWindowBorderColor", &Layout::windowBorderColor},
    {"SelectAvatarPromptXPosition", &Layout::promptXPosition},
    {"SelectAvatarPromptYPosition", &Layout::promptYPosition},
    {"SelectAvatarPromptHeight", &Layout::promptHeight},
    {"SelectAvatarListBoxXPosition", &Layout::listBoxXPosition},
    {"SelectAvatarListBoxYPosition", &Layout::listBoxYPosition},
    {"SelectAvatarListBoxHeight", &Layout::listBoxHeight},
};

constexpr u32 ButtonColor = 0x77CCDD;

// Null gives an empty text, so the setters may store the result without a test.
std::u16string Bounded(const WChar* text, size_t capacity)
{
    std::u16string s = text != nullptr ? std::u16string(text) : std::u16string();
    if (s.size() > capacity)
        s.resize(capacity);
    return s;
}

// The message with the name put in place of its "%s", as a plain value.
std::u16string WithName(const char16_t* message, const std::u16string& name)
{
    std::u16string s(message);
    // Replaces the first "%s" only. The result is not searched again, so a name that itself
    // contains "%s" goes in as it is.
    const size_t at = s.find(u"%s");
    if (at != std::u16string::npos)
        s.replace(at, 2, name);
    return s;
}

class GuiManSelectAvatarDialog;

// The dialog as its owner sees it. It is a member of the dialog and lives exactly as long, and its
// calls are forwarded there. deleteMe() is the one that takes a different way: it goes to
// ownerDelete(), which may have to wait.
struct SelectFace final : PixGuiManSelectAvatarDialog
{
    explicit SelectFace(GuiManSelectAvatarDialog* owner) : dialog(owner) {}
    void setEnvironment(PixEnvironment* environment) override;
    void setPosition(int x, int y) override;
    void setTitleBarText(const WChar* text) override;
    void setPromptText(const WChar* text) override;
    void setFirstButtonText(const WChar* text) override;
    void setShowMorePeopleButton(bool show) override;
    void setShowTypeInButton(bool show, const WChar* prompt) override;
    void setShowCategoryNames(bool show) override;
    void setSelectionMode(int mode) override;
    void setHidePilot(bool hide) override;
    void setListLocals(bool list) override;
    void setListOnlineBuddies(bool list) override;
    void setListOfflineBuddies(bool list) override;
    void setExcludeBuddies(bool exclude) override;
    void setExcludeIgnores(bool exclude) override;
    void setListIgnores(bool list) override;
    void setListNearbies(double radius) override;
    void setCustomCategoryName(const WChar* name) override;
    void addCustomCategoryAvatar(u64 doid) override;
    void startCustomCategoryAvatars(bool starting) override;
    void setRunMode(int mode) override;
    void deleteMe() override;
    GuiManSelectAvatarDialog* dialog;
};

// One avatar of the dialog. addDoid() keeps a single entry per doid, and the tree items refer to
// it by its index in entries_, so entries are appended but never moved or removed.
struct Entry
{
    u64 doid = 0;
    u32 categories = 0;
    std::u16string name;
    // Set while the name is being looked up and null once it is answered or cancelled, so that
    // releaseResources() cancels running requests only.
    PixRequest* lookup = nullptr;
    bool named = false;
};

// Holds the window, the entries and the running lookups. Many methods can end in the dialog being
// freed, through finish() or endIfUserGone(), so they return directly afterwards without touching
// a member.
class GuiManSelectAvatarDialog final : public PoxGuiManSelectAvatarDialog,
                                       public PiGuiWindowUser,
                                       public PixAvatarDirectoryUser,
                                       public PixNoticeDialogWithEditBoxUser
{
public:
    explicit GuiManSelectAvatarDialog(PixGuiManSelectAvatarDialogUser* user) : face_(this)
    {
        user_.setContext(&userWatch_);
        // Stops watching first and calls the context last: the context may free the dialog, and
        // user_ is a part of it.
        user_.setTerminationCallback([](FidTerminationWatch* watch, const void*) {
            watch->watch(nullptr);
            if (FidTerminationWatch::Context* context = watch->context())
                context->onWatchedFidTerminated();
        });
        user_.watch(user);
    }
    ~GuiManSelectAvatarDialog() override = default;
    GuiManSelectAvatarDialog(const GuiManSelectAvatarDialog&) = delete;
    GuiManSelectAvatarDialog& operator=(const GuiManSelectAvatarDialog&) = delete;

    // PoxGuiManSelectAvatarDialog
    void setEnvironment(PixEnvironment* environment) override
    {
        env_ = environment;
        if (env_ == nullptr)
            return;
        manager_ = GetGuiWindowManager(env_);
        directory_ = GetAvatarDirectory(env_);
        // Comes before anything that measures the window: setPosition() and startOperating() use
        // the width read here.
        readLayout();
        if (PixWobLocatarDirectory* locatars = GetWobLocatarDirectory(env_))
            pilot_ = locatars->pilotDoid();
        // setHidePilot() does the same insertion, so the option works whether it is set before or
        // after the environment.
        if (hidePilot_ && pilot_ != 0)
            excluded_.insert(pilot_);
    }
    void setUser(PixGuiManSelectAvatarDialogUser* user) override { user_.watch(user); }
    void setPromptText(const WChar* text) override { prompt_ = Bounded(text, TextCapacity); }
    void setFirstButtonText(const WChar* text) override { selectText_ = Bounded(text, TextCapacity); }
    void setTitleBarText(const WChar* text) override { title_ = Bounded(text, TextCapacity); }
    void setPosition(int x, int y) override
    {
        // -1 asks for centring on that axis. Another x is taken only if the window fits: with a
        // viewport 1024 wide and a window of 256, x = 768 is taken and 769 leaves the earlier
        // setting. While the viewport width is unknown (0), x is taken as given and
        // startOperating() corrects it.
        if (x == -1) {
            centreX_ = true;
        } else if (viewportWidth() == 0 || x + layout_.windowWidth <= viewportWidth()) {
            centreX_ = false;
            x_ = x;
        }
        centreY_ = y == -1;
        if (y != -1)
            y_ = y;
    }
    void setShowMorePeopleButton(bool show) override { showMorePeople_ = show; }
    void setShowTypeInButton(bool show, const WChar* prompt) override
    {
        showTypeIn_ = show;
        // A null prompt keeps the earlier one, so the button can be switched without losing its
        // text.
        if (prompt != nullptr)
            typeInPrompt_ = Bounded(prompt, TextCapacity);
    }
    void setShowCategoryNames(bool show) override { showCategoryNames_ = show; }
    void setSelectionMode(int mode) override { selectionMode_ = mode; }
    void setHidePilot(bool hide) override
    {
        hidePilot_ = hide;
        if (hide && pilot_ != 0)
            excluded_.insert(pilot_);
    }
    void setCustomCategoryName(const WChar* name) override { customName_ = Bounded(name, CategoryCapacity); }
    void addCustomCategoryAvatar(u64 doid) override
    {
        // The excluded set is tested first, so the user is not asked about an avatar that is ruled
        // out anyway.
        if (excluded_.count(doid) != 0) {
            ZLOG(sLog, 3, u"SelectAvatarDlg: configured to reject custom doid %llu\n",
                 static_cast<unsigned long long>(doid));
            return;
        }
        if (!allowed(doid)) {
            ZLOG(sLog, 3, u"SelectAvatarDlg: user rejected custom doid %llu\n", static_cast<unsigned long long>(doid));
            return;
        }
        // allowed() has called the user, who may have gone away meanwhile. If the dialog ends here
        // it may be freed, so this has to come before the members are used.
        if (endIfUserGone())
            return;
        flags_ |= GuiManSelectAvatarListCustom;
        // The last argument is false because the checks were made above; the user is not asked a
        // second time.
        addDoid(doid, CategoryCustom, false);
    }
    void startCustomCategoryAvatars(bool starting) override
    {
        // Counts open batches, so they may overlap: two starts and one end leave 1, and the tree
        // still waits. An end without a start is held at 0, or the next batch would not hold the
        // tree back.
        batches_ += starting ? 1 : -1;
        batches_ = std::max(0, batches_);
        buildTreeWhenReady();
    }
    void setListLocals(bool list) override { setFlag(GuiManSelectAvatarListLocals, list); }
    void setListNearbies(double radius) override
    {
        radius_ = radius;
        // A radius of 0 or less switches the list off.
        setFlag(GuiManSelectAvatarListNearbies, radius > 0);
    }
    void setListOnlineBuddies(bool list) override { setFlag(GuiManSelectAvatarListOnlineBuddies, list); }
    void setListOfflineBuddies(bool list) override { setFlag(GuiManSelectAvatarListOfflineBuddies, list); }
    void setListIgnores(bool list) override { setFlag(GuiManSelectAvatarListIgnores, list); }
    void setExcludeBuddies(bool exclude) override { setFlag(GuiManSelectAvatarExcludeBuddies, exclude); }
    void setExcludeIgnores(bool exclude) override { setFlag(GuiManSelectAvatarExcludeIgnores, exclude); }
    PixGuiManSelectAvatarDialog* selectAvatarDialogFace() override { return &face_; }

    // RunModeMixIn
    void startOperating() override
    {
        if (manager_ == nullptr) {
            // Without a window the user would wait for ever: the dialog ends at once.
            ZLOG(sLog, 2, u"a select-avatar dialog without a window manager opens no window");
            finish([](PixGuiManSelectAvatarDialogUser* u) { u->notifyDialogTerminated(); });
            return;
        }
        const int w = layout_.windowWidth, h = layout_.windowHeight;
        // In a viewport of 1024 by 768 the default window is centred at (1024 - 256) / 2 = 384 and
        // (768 - 207) / 2 = 280.
        int x = centreX_ ? (viewportWidth() - w) / 2 : x_;
        int y = centreY_ ? (viewportHeight() - h) / 2 : y_;
        // A window reaching over the edge is pulled back inside with a margin: x = 900 becomes
        // 1024 - 10 - 256 = 758, and y = 600 becomes 768 - 30 - 207 = 531.
        if (x + w > viewportWidth())
            x = viewportWidth() - 10 - w;
        if (y + h > viewportHeight())
            y = viewportHeight() - 30 - h;
        // A native window, whose page holds the tree as a platform control; without the
        // platform's windows, one drawn over the view, which shows no tree.
        window_ = manager_->createNewGuiWindowStandardNative(nullptr);
        if (window_ == nullptr)
            window_ = manager_->createNewGuiWindowStandard();
        window_->setZOrderFlag(true);
        PiGuiWindow* window = window_->myGuiWindow();
        PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
        basic->setTitleBar(true);
        basic->setTitleBarText(title_.c_str());
        basic->setCloseButton(true);
        basic->setMinimizeButton(false);
        basic->setMaximizeButton(false);
        basic->setGuiWindowBackgroundColor(static_cast<u32>(layout_.windowBackgroundColor));
        basic->setBorder(true);
        basic->setBorderColor(static_cast<u32>(layout_.windowBorderColor));
        window_->setWindowPositionWrtParent(x, y);
        // From here on clicks and close requests come to this object, until closeWindows() takes
        // it out again.
        window->guiWindowAdvancedAttributes()->setGuiWindowUser(this);
        window_->setGuiWindowStandardRunMode(RunModeOperating);
        // The frame is there now: the client area gets the table's size.
        basic->setWidth(basic->windowWidthForInsetWidth(w));
        basic->setHeight(basic->windowHeightForInsetHeight(h));
        makeElements();
        basic->redrawGuiWindow();
        // buildTreeWhenReady() does nothing until this is set, so the elements have to exist by
        // now.
        operating_ = true;
        fillLists();
        // fillLists() asks the user about avatars and the user may go away during it. If the
        // dialog ended here it may be freed, so nothing may follow but the return.
        if (endIfUserGone())
            return;
        // Needed for the case in which no lookup is outstanding: no answer will come later to set
        // off the building.
        buildTreeWhenReady();
    }

    void stopOperating() override { closeWindows(); }

    // Can be called more than once: finish() may close the windows and the owner's deletion come
    // later, and the second call finds null pointers. With tree_ null, buildTreeWhenReady() and
    // selectChosen() leave the tree alone.
    void closeWindows()
    {
        operating_ = false;
        if (typeIn_ != nullptr) {
            PixNoticeDialogWithEditBox* typeIn = typeIn_;
            typeIn_ = nullptr;
            typeIn->deleteMe();
        }
        if (window_ != nullptr) {
            // This object stops being the window's user before the window is released, so the
            // release cannot call back into a dialog that is closing.
            window_->myGuiWindow()->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
            window_->releaseGuiWindowStandard();
        }
        window_ = nullptr;
        tree_ = nullptr;
        promptText_ = nullptr;
    }

    void releaseResources() override
    {
        // The lookups hold this object as the one to answer, so those still running are cancelled
        // before it goes. Each pointer is cleared before its cancel, so an answer arriving during
        // the call would match no entry.
        for (Entry& e : entries_)
            if (e.lookup != nullptr) {
                PixRequest* r = e.lookup;
                e.lookup = nullptr;
                r->cancelRequest();
            }
        if (typeInLookup_ != nullptr) {
            PixRequest* r = typeInLookup_;
            typeInLookup_ = nullptr;
            r->cancelRequest();
        }
        // Ends the watch, so that a user going away later does not reach this dialog.
        user_.watch(nullptr);
    }

    // PiGuiWindowUser
    void onChangedKeyboardFocus(bool, PiGuiWindow*) override {}
    void onStringEntered(const WChar*, const WChar*, PiGuiWindow*) override {}
    // The ids are those given in makeElements(). Nothing follows the chosen call, because finish()
    // may have freed the dialog.
    void onLeftClick(const WChar* id, PiGuiWindow*) override
    {
        if (GuiElementIdEquals(id, u"selectButton"))
            selectChosen();
        else if (GuiElementIdEquals(id, u"morePeople"))
            finish([](PixGuiManSelectAvatarDialogUser* u) { u->morePeopleSelected(); });
        else if (GuiElementIdEquals(id, u"cancelButton"))
            finish([](PixGuiManSelectAvatarDialogUser* u) { u->notifyDialogTerminated(); });
        else if (GuiElementIdEquals(id, u"typeInButton"))
            openTypeIn(typeInPrompt_.c_str());
    }
    void onRightClick(const WChar*, PiGuiWindow*) override {}
    void onDoubleClick(const WChar*, PiGuiWindow*) override {}
    void onGuiWindowRequestDestroy(PiGuiWindow*) override
    {
        // Closing the window by its title bar counts as a cancel.
        finish([](PixGuiManSelectAvatarDialogUser* u) { u->notifyDialogTerminated(); });
    }
    void onGuiWindowDestroyed(PiGuiWindow*) override {}
    void onGuiWindowResized(int, int, PiGuiWindow*) override {}
    void onGuiWindowMoved(int, int, PiGuiWindow*) override {}

    // PixAvatarDirectoryUser
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override
    {
        // The directory frees an answered request: it is never cancelled after.
        if (ended_) {
            // After the end an answer only clears the pointer that matches it, so
            // releaseResources() does not cancel a request that has been freed. Nothing is shown
            // or reported any more.
            if (request == typeInLookup_)
                typeInLookup_ = nullptr;
            for (Entry& e : entries_)
                if (e.lookup == request)
                    e.lookup = nullptr;
            return;
        }
        // Typed names and entry names are answered through this one callback; the request tells
        // them apart. The pointer is cleared before typedNameAnswered(), which may finish the
        // dialog and so release its requests.
        if (request == typeInLookup_) {
            typeInLookup_ = nullptr;
            typedNameAnswered(name, doid);
            return;
        }
        for (Entry& e : entries_) {
            if (e.lookup != request)
                continue;
            e.lookup = nullptr;
            e.named = true;
            if (name != nullptr && name[0] != 0) {
                e.name = Bounded(name, EntryNameCapacity);
            } else {
                // A failed lookup counts as answered too. The avatar is listed as "Unknown" and
                // stays selectable by its doid, and the tree is not held up by it.
                e.name = u"Unknown";
                ZLOG(sLog, 3, u"Name lookup failed for doid: %llu\n", static_cast<unsigned long long>(e.doid));
            }
            // The counterpart of the increment in addDoid(). When it reaches 0, the call below
            // fills the tree, provided no batch is open.
            --outstanding_;
            break;
        }
        buildTreeWhenReady();
    }

    // PixNoticeDialogWithEditBoxUser: the type-in dialog's answers.
    void onNoticeDialogWithEditBoxOk(PixNoticeDialogWithEditBoxResult* result, int) override
    {
        // Forgotten first, because openTypeIn() may store a new dialog further down;
        // closeWindows() deletes whatever is stored here.
        typeIn_ = nullptr;
        const WChar* text = result != nullptr && result->numEditBoxes() > 0 ? result->editBoxText(0) : u"";
        typedName_ = Bounded(text, TypedNameCapacity);
        // An empty name is not looked up; the question is put again with a message of its own.
        if (typedName_.empty()) {
            openTypeIn(u"Please enter a name or click Cancel.");
            return;
        }
        typeInLookup_ = directory_ != nullptr ? directory_->asynchronousGetDoid(typedName_.c_str(), this) : nullptr;
        // If no lookup can be made, the name is handled like one the directory does not know, so
        // the pilot gets a message and another try.
        if (typeInLookup_ == nullptr) {
            typedNameAnswered(nullptr, 0);
            return;
        }
        typeInLookup_->startRequest();
    }
    void onNoticeDialogWithEditBoxCancel(int) override
    {
        typeIn_ = nullptr;
        // Cancelling the type-in ends the whole select-avatar dialog, not just the small window.
        finish([](PixGuiManSelectAvatarDialogUser* u) { u->notifyDialogTerminated(); });
    }

private:
    friend struct SelectFace;

    void setFlag(u32 flag, bool on)
    {
        if (on)
            flags_ |= flag;
        else
            flags_ &= ~flag;
    }

    int viewportWidth() const
    {
        PiUiWindow* v = env_ != nullptr ? GetViewportWindow(env_) : nullptr;
        return v != nullptr ? v->clientWidth() : 0;
    }
    int viewportHeight() const
    {
        PiUiWindow* v = env_ != nullptr ? GetViewportWindow(env_) : nullptr;
        return v != nullptr ? v->clientHeight() : 0;
    }

    // Called with env_ already tested. A script table may name just some of the numbers: a missing
    // or non-numeric value keeps the default, and a fraction is cut off, so 12.9 becomes 12.
    void readLayout()
    {
        auto* engine = static_cast<PixScriptEngine*>(env_->variable(StringId(u"scriptEngine")));
        if (engine == nullptr)
            return;
        const ScriptValue table = engine->getGlobal("SELECTAVATAR_DATA");
        if (!table.isTable())
            return;
        for (const LayoutField& f : LayoutFields) {
            const ScriptValue v = engine->getTableValue(table, ScriptValue(f.name));
            if (v.isNumber())
                layout_.*f.field = static_cast<int>(static_cast<double>(v));
        }
    }

    // Asks the user about one avatar. The answer is no if the user is gone or the call did not
    // complete.
    bool allowed(u64 doid)
    {
        PixGuiManSelectAvatarDialogUser* user = user_.get();
        if (user == nullptr)
            return false;
        bool answer = false;
        // While this is above 0, userDomainEnded() only records that the user went away. Ending
        // the dialog at that point would free it beneath the code that is still waiting for the
        // answer.
        ++userCalls_;
        const bool completed = FidGuardedCall(user, [&] { answer = user->avatarAllowed(doid); });
        --userCalls_;
        return completed && answer;
    }

    // The user's domain ended: the dialog closes and frees itself, or, while it is inside a call
    // to the user, when that operation has returned (endIfUserGone).
    void userDomainEnded()
    {
        if (ended_)
            return;
        userGone_ = true;
        // Outside a call to the user the dialog can end at once; inside one, the operation that
        // made the call does it afterwards.
        if (userCalls_ == 0)
            endIfUserGone();
    }
    // True when the dialog was ended (and may be freed): nothing of it may be used after.
    bool endIfUserGone()
    {
        if (!userGone_ || ended_ || userCalls_ > 0)
            return false;
        ZLOG(sLog, 3, u"the select-avatar dialog's user went away; the dialog closes");
        ended_ = true;
        // The owner still holds the face, so the object must stay until deleteMe comes. Only the
        // windows are closed, and the answer is false because the members may still be used.
        if (ownerDeletes_ && !deleteAsked_) {
            closeWindows();
            return false;
        }
        RunModeMixIn::deleteMe();
        return true;
    }

    // Passes the end of the watched user on to the dialog.
    struct UserWatch final : FidTerminationWatch::Context
    {
        explicit UserWatch(GuiManSelectAvatarDialog* owner) : dialog(owner) {}
        void onWatchedFidTerminated() override { dialog->userDomainEnded(); }
        GuiManSelectAvatarDialog* dialog;
    };

    // Groups that are not ready count as absent. Until they are, excluded() knows only the avatars
    // in excluded_, and members() answers an empty list.
    PixAvCustGroups* groups() const
    {
        auto* g = env_ != nullptr ? static_cast<PixAvCustGroups*>(env_->variable(AvCustGroupsEnvName)) : nullptr;
        return g != nullptr && g->ready() ? g : nullptr;
    }

    // Excluded by the set or by the buddy and ignore exclusions.
    bool excluded(u64 doid) const
    {
        if (excluded_.count(doid) != 0)
            return true;
        PixAvCustGroups* g = groups();
        if (g == nullptr)
            return false;
        if ((flags_ & GuiManSelectAvatarExcludeIgnores) != 0 && g->isMember(AvCustGroupTypeIgnore, doid))
            return true;
        return (flags_ & GuiManSelectAvatarExcludeBuddies) != 0 && g->isMember(AvCustGroupTypeBuddy, doid);
    }

    void addDoid(u64 doid, u32 category, bool ask)
    {
        // Avatars found by the dialog itself are asked about here. Custom ones come with ask
        // false, since addCustomCategoryAvatar() has checked them.
        if (ask) {
            PixAvCustGroups* g = groups();
            const bool buddy = g != nullptr && g->isMember(AvCustGroupTypeBuddy, doid);
            if ((!allowed(doid) || excluded(doid)) && !buddy)
                return;
        }
        // An avatar met again gets one more category bit and no second entry or lookup: an online
        // buddy has 8 first, then 8 | 16 = 24.
        for (Entry& e : entries_)
            if (e.doid == doid) {
                e.categories |= category;
                return;
            }
        Entry e;
        e.doid = doid;
        e.categories = category;
        entries_.push_back(e);
        // The lookup is stored in the element inside the vector, not in the local copy, because
        // nameAndDoidResponse() finds the entry by comparing that pointer.
        Entry& added = entries_.back();
        added.lookup = directory_ != nullptr ? directory_->asynchronousGetName(doid, this) : nullptr;
        // Without a lookup no answer will come, so the entry gets its name now and is not counted
        // as outstanding. Counting it would keep the tree empty for good.
        if (added.lookup == nullptr) {
            added.named = true;
            added.name = u"Unknown";
            return;
        }
        // Pointer and count are both set before the start, so an answer arriving during
        // startRequest() finds its entry and leaves the count right.
        ++outstanding_;
        added.lookup->startRequest();
    }

    // The categories asked for, from the avatars around the pilot and the pilot's groups.
    void fillLists()
    {
        // Locals and nearbies share one walk over the tracker, and fillAround() decides between
        // them.
        if ((flags_ & (GuiManSelectAvatarListLocals | GuiManSelectAvatarListNearbies)) != 0)
            fillAround();
        if ((flags_ & (GuiManSelectAvatarListOnlineBuddies | GuiManSelectAvatarListOfflineBuddies)) != 0) {
            auto* online = static_cast<PixBuddyNotificationManager*>(
                env_->variable(StringId(BuddyNotificationManagerEnvName)));
            for (u64 doid : members(AvCustGroupTypeBuddy)) {
                // An online buddy is added in both categories and so appears under "On Line" and
                // under "My Buddies". Without the notification manager no buddy is known to be
                // online, and the second heading alone is used.
                if (online != nullptr && online->isBuddyOnline(doid))
                    addDoid(doid, CategoryOnlineBuddy, true);
                addDoid(doid, CategoryBuddy, true);
            }
        }
        if ((flags_ & GuiManSelectAvatarListIgnores) != 0)
            for (u64 doid : members(AvCustGroupTypeIgnore))
                addDoid(doid, CategoryIgnored, true);
    }

    // Locals: everybody the avatar tracker knows; else nearbies: those closer to the pilot than
    // the radius.
    void fillAround()
    {
        auto* tracker = static_cast<PixAccAvatarTracker*>(env_->variable(StringId(AccAvatarTrackerEnvName)));
        if (tracker == nullptr)
            return;
        const bool locals = (flags_ & GuiManSelectAvatarListLocals) != 0;
        const AccAvatarInfo& pilot = tracker->avatarInfo(pilot_);
        // Distances need the pilot's own position, so without a valid one there are no nearbies.
        // Locals are not measured and go on.
        if (!locals && pilot.valid == 0)
            return;
        // The tracker answers a reference, so the position is copied as well before the user is
        // asked about anybody.
        const Triple from = pilot.pos;
        // Copied first: the user asked about each may change the tracker.
        struct Near
        {
            u64 doid;
            bool valid;
            Triple pos;
        };
        std::vector<Near> around;
        const int count = tracker->numAvatars();
        for (int i = 0; i < count; ++i) {
            const AccAvatarInfo& info = tracker->nthAvatarInfo(i);
            if (info.doid != 0)
                around.push_back({info.doid, info.valid != 0, info.pos});
        }
        for (const Near& n : around) {
            if (hidePilot_ && n.doid == pilot_)
                continue;
            if (locals) {
                addDoid(n.doid, CategoryLocal, true);
                continue;
            }
            // The comparison is strict: with a radius of 10 an avatar at exactly 10 is left out.
            // One without a valid position is left out too, though it would be listed among the
            // locals.
            if (n.valid && Triple::distance(n.pos, from) < radius_)
                addDoid(n.doid, CategoryNearby, true);
        }
    }

    // The members of the pilot's buddy or ignore group, copied; none while the groups load.
    std::vector<u64> members(int type) const
    {
        std::vector<u64> doids;
        PixAvCustGroups* g = groups();
        PixGroup* group = g != nullptr ? g->group(type) : nullptr;
        if (group == nullptr)
            return doids;
        const u32 count = group->memberCount();
        for (u32 i = 0; i < count; ++i)
            if (const u64 doid = group->nthMember(i); doid != 0)
                doids.push_back(doid);
        return doids;
    }

    void makeElements()
    {
        PiGuiElementConstructor* constructor = window_->myGuiWindow()->guiElementConstructor();
        const int w = layout_.windowWidth;

        // May be null, in which case the window has its prompt and buttons only. The other uses of
        // tree_ test for that.
        tree_ = constructor->createNewNativeTreeViewElement();
        if (tree_ != nullptr) {
            PiGuiElementBasicAttributes* b = tree_->guiElementBasicAttributes();
            b->setElementId(u"avatarTree");
            b->setPosition(layout_.listBoxXPosition, layout_.listBoxYPosition);
            // Leaves the same margin on both sides: 256 - 2 * 10 = 236.
            b->setWidth(w - 2 * layout_.listBoxXPosition);
            b->setHeight(layout_.listBoxHeight);
            // Check boxes are there for multiple selection only; selectChosen() reads them in the
            // same mode.
            tree_->setCheckBoxes(selectionMode_ == GuiManSelectAvatarDialogSelectionModeMultiple);
            PiGuiElementFontAttributes* font = tree_->guiElementFontAttributes();
            font->setFont("Tahoma");
            font->setFontPointSize(layout_.textFontPointSize);
            tree_->setTreeViewRunMode(RunModeOperating);
        }

        promptText_ = constructor->createNewTextElement();
        PiGuiElementBasicAttributes* b = promptText_->guiElementBasicAttributes();
        b->setElementId(u"promptText");
        b->setPosition(layout_.promptXPosition, layout_.promptYPosition);
        b->setHeight(layout_.promptHeight);
        b->setWidth(w - 2 * layout_.promptXPosition);
        PiGuiElementFontAttributes* font = promptText_->guiElementFontAttributes();
        font->setFont("Tahoma");
        font->setFontPointSize(layout_.textFontPointSize);
        font->setFontAttributes(0);
        font->setFontColor(0);
        font->setFontBackgroundColor(layout_.windowBackgroundColor);
        font->setFontAlignment(FontAlignmentTopLeft);
        promptText_->setInteractable(false);
        promptText_->setTextValue(prompt_.c_str());
        promptText_->setRunMode(RunModeOperating);

        // Right to left along the bottom.
        int right = w - 12;
        // The buttons share this top edge, 207 - 30 = 177 with the default layout.
        const int y = layout_.windowHeight - layout_.allButtonYOffsetFromBottom;
        right = addButton(constructor, u"cancelButton", GuiConstantsCommonWordCancel.text(), u"Click here to cancel",
                          right, y);
        // Each further button ends 7 to the left of the one before: a Cancel button 50 wide
        // reaches from 194 to 244, and the next ends at 187. A button that is not wanted leaves no
        // gap, because right stays as it was.
        if (showTypeIn_)
            right = addButton(constructor, u"typeInButton", u"Type-In", u"Click here to typeIn", right - 7, y);
        if (showMorePeople_)
            right = addButton(constructor, u"morePeople", u"Search", u"Click here choose from more people",
                              right - 7, y);
        // The leftmost button exists only if it was given a text. It is the only way into
        // selectChosen(), so without it the tree serves for looking only.
        if (!selectText_.empty())
            addButton(constructor, u"selectButton", selectText_.c_str(), nullptr, right - 7, y);
    }

    // A button ending at `right`; answers its left edge.
    int addButton(PiGuiElementConstructor* constructor, const WChar* id, const WChar* text, const WChar* tooltip,
                  int right, int y)
    {
        int tw = 0, th = 0;
        if (PiWidgitFont* f = WidgitFont())
            f->stringWidthHeight(text, false, "Tahoma", 0, layout_.allButtonFontPointSize, 0, &tw, &th);
        // The text gets 16 of room, with a minimum of 50: a text 30 wide gives 50, one 60 wide
        // gives 76. Without a font the measured width stays 0 and the minimum applies.
        const int width = std::max(50, tw + 16);
        PiGuiElementButton* button = constructor->createNewButtonElement();
        PiGuiElementBasicAttributes* b = button->guiElementBasicAttributes();
        b->setElementId(id);
        b->setPosition(right - width, y);
        b->setWidth(width);
        b->setHeight(layout_.allButtonHeight);
        if (tooltip != nullptr)
            b->setTooltipText(tooltip);
        PiGuiElementFontAttributes* font = button->guiElementFontAttributes();
        font->setFont("Tahoma");
        font->setFontPointSize(layout_.allButtonFontPointSize);
        font->setFontAttributes(0);
        font->setFontColor(0);
        font->setFontBackgroundColor(static_cast<int>(ButtonColor));
        font->setFontAlignment(FontAlignmentCenterCenter);
        button->setButtonText(text);
        button->setRunMode(RunModeOperating);
        return right - width;
    }

    // With every name known, the tree shows the used categories and their avatars.
    void buildTreeWhenReady()
    {
        // Called at each point where a last condition may have been met: the start, a name's
        // answer and the end of a batch. As long as one is unmet nothing happens, and a later call
        // tries again.
        if (!operating_ || outstanding_ > 0 || batches_ > 0 || tree_ == nullptr)
            return;
        // Built anew each time, since custom avatars may be added after the first building.
        tree_->removeAllItems();
        // Sorts indices and leaves entries_ in place, because an item's value is the entry's index
        // and selectChosen() uses it to get back to the entry. The order is by doid, not by name.
        std::vector<size_t> order(entries_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return entries_[a].doid < entries_[b].doid; });
        // The headings in the order shown. "Nearby" takes two bits, as locals and nearbies share
        // it, and the custom heading has the name given by the user.
        const struct
        {
            u32 categories;
            std::u16string name;
        } nodes[] = {{CategoryBuddy, u"My Buddies"},
                     {CategoryIgnored, u"My Ignores"},
                     {CategoryLocal | CategoryNearby, u"Nearby"},
                     {CategoryCustom, customName_},
                     {CategoryOnlineBuddy, u"On Line"}};
        // Each item goes after the one before it (0 would put it first).
        UiTreeViewItemId lastHeading = 0;
        for (const auto& node : nodes) {
            // parent stays 0 until the first avatar of the category is met, so a category without
            // avatars gets no heading. An avatar with several bits gets an item under each of its
            // headings, all with the same index.
            UiTreeViewItemId parent = 0, last = 0;
            for (size_t i : order) {
                if ((entries_[i].categories & node.categories) == 0)
                    continue;
                if (parent == 0) {
                    // The value -1 marks a heading; selectChosen() ignores it, so a selected
                    // heading chooses nobody.
                    parent = tree_->insertItem(node.name.c_str(), 0, 0, 0, -1, lastHeading);
                    lastHeading = parent;
                }
                last = tree_->insertItem(entries_[i].name.c_str(), 0, 0, parent, static_cast<int>(i), last);
            }
        }
    }

    void selectChosen()
    {
        std::vector<size_t> chosen;
        if (tree_ != nullptr) {
            if (selectionMode_ == GuiManSelectAvatarDialogSelectionModeMultiple) {
                // The tree has two levels, headings and avatars, so two nested walks reach every
                // check box.
                for (UiTreeViewItemId node = tree_->firstChild(0); node != 0; node = tree_->nextSibling(node))
                    for (UiTreeViewItemId i = tree_->firstChild(node); i != 0; i = tree_->nextSibling(i))
                        if (tree_->itemChecked(i))
                            chosen.push_back(static_cast<size_t>(tree_->itemValue(i)));
            }
            // Used in single mode, and in multiple mode if nothing is ticked: the highlighted item
            // then counts as the choice.
            if (chosen.empty()) {
                const UiTreeViewItemId item = tree_->selectedItem();
                const int value = item != 0 ? tree_->itemValue(item) : -1;
                if (value >= 0)
                    chosen.push_back(static_cast<size_t>(value));
            }
        }
        // Copies of the entries, because the user is called with their names and may add avatars
        // during that call, which can move the elements of entries_.
        std::vector<Entry> picked;
        for (size_t i : chosen)
            if (i < entries_.size())
                picked.push_back(entries_[i]);
        // Pressing the button with nothing chosen ends the dialog like a cancel.
        if (picked.empty()) {
            finish([](PixGuiManSelectAvatarDialogUser* u) { u->notifyDialogTerminated(); });
            return;
        }
        finish([&](PixGuiManSelectAvatarDialogUser* u) {
            // One call for each avatar, with the third argument true for the last: of three
            // picked, the calls carry false, false and true. The user can tell from it when the
            // selection is complete.
            for (size_t i = 0; i < picked.size(); ++i)
                u->avatarSelected(picked[i].doid, picked[i].name.c_str(), i + 1 == picked.size(),
                                  u"SelectionMethod=SelectFromList");
        });
    }

    // Opens the question for a name, and opens it again after an empty, unknown or refused one,
    // with the reason as the message. This object receives the answer, and typeIn_ is kept so that
    // closeWindows() can delete a question still open.
    void openTypeIn(const WChar* message)
    {
        if (tree_ != nullptr)
            tree_->removeAllItems();
        typeIn_ = CreateDialogWithEditBox(manager_, title_.c_str(), message, u"", GuiConstantsCommonWordOk.text(), 0,
                                          this, false);
    }

    void typedNameAnswered(const WChar* name, u64 doid)
    {
        // A doid of 0 means that no such avatar was found; the message shows the name as it was
        // typed.
        if (doid == 0) {
            openTypeIn(WithName(u"Sorry, %s is misspelled or doesn't exist.  Please try again.", typedName_).c_str());
            return;
        }
        // The directory's form of the name is preferred to the typed one, which serves if the
        // answer has none.
        const std::u16string found = name != nullptr && name[0] != 0 ? Bounded(name, EntryNameCapacity) : typedName_;
        // Kept in a local because allowed() calls the user: whether the user still exists has to
        // be settled before the answer is acted on. An excluded avatar is refused without asking.
        const bool refused = excluded(doid) || !allowed(doid);
        if (endIfUserGone())
            return;
        if (refused) {
            openTypeIn(WithName(u"Sorry, %s is not allowed.  Please try again.", found).c_str());
            return;
        }
        finish([&](PixGuiManSelectAvatarDialogUser* u) {
            u->avatarSelected(doid, found.c_str(), true, u"SelectionMethod=TypeIn");
        });
    }

    // Tells the user inside its domain, then frees the dialog; a dialog of the maker closes its
    // window and waits for its owner's deleteMe, which may come during the call.
    template <class F>
    void finish(F&& tellUser)
    {
        // One outcome per dialog: a later click or close request finds ended_ set and does
        // nothing.
        if (ended_)
            return;
        // Set before the user is told, so that neither a second outcome nor the user's own end
        // during the call can start another ending.
        ended_ = true;
        finishing_ = true;
        if (PixGuiManSelectAvatarDialogUser* user = user_.get())
            if (!FidGuardedCall(user, [&] { tellUser(user); }))
                ZLOG(sLog, 3, u"the select-avatar dialog's user failed");
        finishing_ = false;
        // An owner that has not yet asked for deletion still holds the face, so the object stays.
        // If it asked during the call, deleteAsked_ is set and the deletion follows below.
        if (ownerDeletes_ && !deleteAsked_) {
            closeWindows();
            return;
        }
        RunModeMixIn::deleteMe();
    }

public:
    // Set by SelectAvatarMaker before the face is handed out; it decides whether an ending frees
    // the dialog or only closes its windows.
    void setOwnerDeletes() { ownerDeletes_ = true; }
    // The owner's deleteMe: during the outcome's call it waits for the call's end.
    void ownerDelete()
    {
        // finish() is still running in this object, so the wish is only noted; finish() carries it
        // out once the user's call has returned.
        if (finishing_) {
            deleteAsked_ = true;
            return;
        }
        RunModeMixIn::deleteMe();
    }

private:

    SelectFace face_;
    // Declared before user_, which refers to it: members are destroyed in reverse order, so the
    // watch goes before its context.
    UserWatch userWatch_{this};
    FidSafePtr<PixGuiManSelectAvatarDialogUser> user_;
    int userCalls_ = 0;
    bool userGone_ = false;
    PixEnvironment* env_ = nullptr;
    PiGuiWindowManager* manager_ = nullptr;
    PixAvatarDirectory* directory_ = nullptr;
    Layout layout_;
    std::u16string prompt_, selectText_, title_, typeInPrompt_, customName_, typedName_;
    int x_ = 0, y_ = 0;
    // Centred on both axes until setPosition() gives a coordinate.
    bool centreX_ = true, centreY_ = true;
    bool showMorePeople_ = false, showTypeIn_ = false, showCategoryNames_ = false;
    int selectionMode_ = GuiManSelectAvatarDialogSelectionModeSingle;
    bool hidePilot_ = false;
    u64 pilot_ = 0;
    u32 flags_ = 0;
    double radius_ = 0;
    // Doids that are never offered, whatever the user would answer; the hidden pilot is put here.
    std::set<u64> excluded_;
    std::vector<Entry> entries_;
    // Name lookups started and not yet answered; the tree waits for 0.
    int outstanding_ = 0;
    int batches_ = 0;
    bool operating_ = false;
    // Once set, the outcome is settled: answers that still arrive are only tidied up.
    bool ended_ = false;
    bool finishing_ = false;
    bool ownerDeletes_ = false;
    bool deleteAsked_ = false;
    PiGuiWindowStandard* window_ = nullptr;
    PixGuiElementTreeView* tree_ = nullptr;
    PiGuiElementText* promptText_ = nullptr;
    PixNoticeDialogWithEditBox* typeIn_ = nullptr;
    PixRequest* typeInLookup_ = nullptr;
};

void SelectFace::setEnvironment(PixEnvironment* environment) { dialog->setEnvironment(environment); }
void SelectFace::setPosition(int x, int y) { dialog->setPosition(x, y); }
void SelectFace::setTitleBarText(const WChar* text) { dialog->setTitleBarText(text); }
void SelectFace::setPromptText(const WChar* text) { dialog->setPromptText(text); }
void SelectFace::setFirstButtonText(const WChar* text) { dialog->setFirstButtonText(text); }
void SelectFace::setShowMorePeopleButton(bool show) { dialog->setShowMorePeopleButton(show); }
void SelectFace::setShowTypeInButton(bool show, const WChar* prompt) { dialog->setShowTypeInButton(show, prompt); }
void SelectFace::setShowCategoryNames(bool show) { dialog->setShowCategoryNames(show); }
void SelectFace::setSelectionMode(int mode) { dialog->setSelectionMode(mode); }
void SelectFace::setHidePilot(bool hide) { dialog->setHidePilot(hide); }
void SelectFace::setListLocals(bool list) { dialog->setListLocals(list); }
void SelectFace::setListOnlineBuddies(bool list) { dialog->setListOnlineBuddies(list); }
void SelectFace::setListOfflineBuddies(bool list) { dialog->setListOfflineBuddies(list); }
void SelectFace::setExcludeBuddies(bool exclude) { dialog->setExcludeBuddies(exclude); }
void SelectFace::setExcludeIgnores(bool exclude) { dialog->setExcludeIgnores(exclude); }
void SelectFace::setListIgnores(bool list) { dialog->setListIgnores(list); }
void SelectFace::setListNearbies(double radius) { dialog->setListNearbies(radius); }
void SelectFace::setCustomCategoryName(const WChar* name) { dialog->setCustomCategoryName(name); }
void SelectFace::addCustomCategoryAvatar(u64 doid) { dialog->addCustomCategoryAvatar(doid); }
void SelectFace::startCustomCategoryAvatars(bool starting) { dialog->startCustomCategoryAvatars(starting); }
void SelectFace::setRunMode(int mode) { dialog->setRunMode(static_cast<RunMode>(mode)); }
// Does not delete directly, since the owner may call this from inside the call that reports the
// outcome.
void SelectFace::deleteMe() { dialog->ownerDelete(); }

struct SelectAvatarMaker final : PixGuiManSelectAvatarDialogMaker
{
    PixGuiManSelectAvatarDialog* newSelectAvatarDialog(PixGuiManSelectAvatarDialogUser* user) override
    {
        // The cast holds because that function makes objects of exactly this class.
        auto* dialog = static_cast<GuiManSelectAvatarDialog*>(NewGuiManSelectAvatarDialog(user));
        dialog->setOwnerDeletes();
        // The caller gets the face only and has to end the dialog through its deleteMe().
        return dialog->selectAvatarDialogFace();
    }
};

}  // namespace

// A dialog made directly here frees itself after its outcome, so the caller must not use the
// pointer after the user was told. One from the maker waits for its owner instead.
PoxGuiManSelectAvatarDialog* NewGuiManSelectAvatarDialog(PixGuiManSelectAvatarDialogUser* user)
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("GuiManSelectAvatarDialog", SystemNew, false) GuiManSelectAvatarDialog(user);
}

PixGuiManSelectAvatarDialogMaker* GuiManSelectAvatarDialogMaker()
{
    // Made at the first call and shared by all callers, which works because the maker has no state
    // of its own.
    static SelectAvatarMaker maker;
    return &maker;
}
