// The container helper: creates elements by kind, gives each an id and a slot among its widgit's
// children, lists them in the order of adding, finds and scans them, hit-tests them and brings one
// to the front.
#pragma once

#include "GuiElement/GuiElementFaces.h"
#include "Wig/GraContainerWidgit.h"

class PiEventQueue;
class PiGraAssetManager;
class PiGuiElementButton;
class PiGuiElementContainerController;
class PiGuiElementContainerLoadUser;
class PiGuiElementEditBox;
class PiGuiElementListBox;
class PiGuiElementLuaDebugger;
class PiGuiElementPanel;
class PiGuiElementPicture;
class PiGuiElementText;
class PiGuiElementTimer;
class PiUiFocusDistributor;
class PiGuiElementContainerHelper;
class PixEnvironment;
class PixGuiElementBrowser;
class PixGuiElementListBox2;
class PixGuiElementSimpleButton;
class PixGuiElementImageList;
class PixGuiElementListView;
class PixGuiElementProgressBar;
class PixGuiElementStatusBar;
class PixGuiElementTabControl;
class PixGuiElementTrackBar;
class PixGuiElementTreeView;
class PixSoundManager3;
class PoxSessionClient;
struct GraAssetBlockDesc;

// Kind codes the helper records with every element.
enum GuiElementKind
{
    GuiElementKindText = 0,
    GuiElementKindTimer = 1,
    GuiElementKindPicture = 2,
    GuiElementKindNativeButton = 3,
    GuiElementKindEditBox = 4,
    GuiElementKindNativeLuaDebugger = 5,
    GuiElementKindButton = 6,
    GuiElementKindListBox = 7,
    GuiElementKindNativeTrackBar = 8,
    GuiElementKindNativeListView = 9,
    GuiElementKindNativeTreeView = 10,
    GuiElementKindPanel = 12,
    GuiElementKindBrowser = 13,
    GuiElementKindProgressBar = 14,
    GuiElementKindStatusBar = 15,
};

class PiGuiElementContainer
{
public:
    virtual PoGraContainerWidgit* graContainerWidgit() = 0;
    virtual PiUiEventSink* uiEventSink() = 0;
    virtual PiGraAssetManager* graAssetManager() = 0;
    virtual int grasterFormat() = 0;
    virtual void redrawGuiContainer() = 0;
    virtual PiGuiElementContainerController* guiElementContainerController() = 0;
    virtual PixSoundManager3* soundManager3() = 0;
    virtual PiGuiElementUiWidgitAttributes* getElement(const WChar* id) = 0;
    virtual PiGuiElementText* getTextElement(const WChar* id) = 0;
    virtual PiGuiElementButton* getButtonElement(const WChar* id) = 0;
    virtual PiGuiElementEditBox* getEditBoxElement(const WChar* id) = 0;
    virtual void resetForwardScan() = 0;
    virtual void resetReverseScan() = 0;
    virtual PiGuiElementUiWidgitAttributes* getNext() = 0;
    virtual PiGuiElementUiWidgitAttributes* getPrevious() = 0;
    virtual PiUiPresence* nearestUiPresence(int x, int y) = 0;
    virtual void bringElementToFore(const WChar* id) = 0;

protected:
    ~PiGuiElementContainer() = default;
};

class PiGuiElementConstructor
{
public:
    virtual PiGuiElementText* createNewTextElement() = 0;
    virtual PiGuiElementTimer* createNewTimerElement(PixEnvironment* environment) = 0;
    virtual PiGuiElementPicture* createNewPictureElement() = 0;
    virtual PiGuiElementButton* createNewButtonElement() = 0;
    virtual PixGuiElementSimpleButton* createNewNativeButtonElement() = 0;
    virtual PiGuiElementEditBox* createNewEditBoxElement() = 0;
    virtual PiGuiElementEditBox* createNewNativeEditBoxElement() = 0;
    virtual PiGuiElementLuaDebugger* createNewNativeLuaDebuggerElement() = 0;
    virtual PiGuiElementListBox* createNewListBoxElement() = 0;
    virtual PixGuiElementListBox2* createNewNativeListBoxElement() = 0;
    virtual PixGuiElementListBox2* createNewNativeComboBoxElement() = 0;
    virtual PixGuiElementTrackBar* createNewNativeTrackBarElement() = 0;
    virtual PixGuiElementListView* createNewNativeListViewElement() = 0;
    virtual PixGuiElementTreeView* createNewNativeTreeViewElement() = 0;
    virtual PixGuiElementTabControl* createNewNativeTabControlElement() = 0;
    virtual PiGuiElementPanel* createNewPanelElement() = 0;
    virtual PixGuiElementBrowser* createNewBrowserElement() = 0;
    virtual PixGuiElementImageList* createNewImageList() = 0;
    virtual PixGuiElementProgressBar* createNewProgressBar() = 0;
    virtual PixGuiElementStatusBar* createNewStatusBar() = 0;
    // Forgets the first listed element with the id; the element lives on, its widgit slot is
    // emptied (the count and other indices stay).
    virtual void removeGuiElement(const WChar* id) = 0;
    virtual void addGuiElement(PiGuiElementUiWidgitAttributes* element, int kind) = 0;
    virtual void setUrl(const WChar* url, PiGuiElementContainerLoadUser* user) = 0;
    virtual PiGuiElementContainer* guiElementContainer() = 0;
    virtual void deleteAllElements() = 0;

protected:
    ~PiGuiElementConstructor() = default;
};

class PiGuiElementContainerHelper
{
public:
    virtual PiGuiElementContainer* guiElementContainer() = 0;
    virtual PiGuiElementConstructor* guiElementConstructor() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PiGuiElementContainerHelper() = default;
};

class PoGuiElementContainerHelper1
{
public:
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlockId(const GraAssetBlockDesc* block) = 0;
    virtual void setSoundManager3(PixSoundManager3* manager) = 0;
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setSessionClient(PoxSessionClient* client) = 0;
    virtual void setParentWidgitListener(PiWidgitContainer* listener) = 0;
    virtual void setGrasterFormat(int format) = 0;
    virtual void setGuiElementUser(PiGuiElementUser* user) = 0;
    virtual void setGuiElementContainerController(PiGuiElementContainerController* controller) = 0;
    virtual void setNativeParentWindow(void* window) = 0;
    virtual PiGuiElementContainerHelper* guiElementContainerHelper() = 0;
    virtual void deleteMe() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;

protected:
    ~PoGuiElementContainerHelper1() = default;
};

PoGuiElementContainerHelper1* NewGuiElementContainerHelper1();

// --- Element makers -------------------------------------------------------------------------

// The creating operations, in the constructor's order.
enum class GuiElementMakerSlot
{
    Text,
    Timer,
    Picture,
    Button,
    NativeButton,
    EditBox,
    NativeEditBox,
    NativeLuaDebugger,
    ListBox,
    NativeListBox,
    NativeComboBox,
    NativeTrackBar,
    NativeListView,
    NativeTreeView,
    NativeTabControl,
    Panel,
    Browser,
    ImageList,
    ProgressBar,
    StatusBar,
    Count,
};

// The services a helper hands to the elements it creates.
struct GuiElementServices
{
    PiGuiElementContainer* container = nullptr;
    // The helper's constructor face, which lists the element.
    PiGuiElementConstructor* constructor = nullptr;
    PoGraContainerWidgit* parent = nullptr;
    PiUiFocusDistributor* focus = nullptr;
    PiEventQueue* eventQueue = nullptr;
    PoxSessionClient* sessionClient = nullptr;
    PiGraAssetManager* assetManager = nullptr;
    const GraAssetBlockDesc* assetBlock = nullptr;
    PixSoundManager3* soundManager = nullptr;
    void* nativeParentWindow = nullptr;
    PixEnvironment* environment = nullptr;
    PiGuiElementUser* user = nullptr;
};

// A new element: its main face (a pointer to the kind's main face type), its widgit attributes
// and how to set its run mode.
struct GuiElementMade
{
    void* mainFace = nullptr;
    PiGuiElementUiWidgitAttributes* attributes = nullptr;
    void (*setRunMode)(void* mainFace, int mode) = nullptr;
    // Given to setRunMode instead of the main face when set.
    void* runModeTarget = nullptr;
};

// Makes one element of a kind; false when it could not.
using GuiElementMaker = bool (*)(const GuiElementServices& services, GuiElementMade& made);

// Installs the maker of a creating operation; returns the previous one. Operations without a
// maker create nothing and answer null.
GuiElementMaker GuiElementSetMaker(GuiElementMakerSlot slot, GuiElementMaker maker);

// Fills the record of a new element from its setup face and main face.
template <class Main, class Setup>
bool GuiElementMadeFrom(Setup* setup, Main* main, GuiElementMade& made)
{
    made.mainFace = main;
    made.attributes = setup->guiElementUiWidgitAttributes();
    made.setRunMode = [](void* face, int mode) { static_cast<Main*>(face)->setRunMode(mode); };
    return true;
}
