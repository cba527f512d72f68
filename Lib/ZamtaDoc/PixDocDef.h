// A document kind, defined by a script file (the item's "Url") that runs once in the document
// manager's script engine and answers the kind's name, type, pictures, links, sign slots,
// elements and appearance names.
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixDocDef;
class PixEnvironment;
class PixScriptEngine;
class PixZamtaDocElement;

enum DocDefLoadState : int
{
    DocDefLoadStateNew = 0,
    DocDefLoadStateLoading = 1,
    DocDefLoadStateLoaded = 2,
    DocDefLoadStateFailed = 3,
};

enum DocDefSignSlotKind : int
{
    DocDefSignSlotTitle = 0,
    DocDefSignSlotHeader = 1,
    DocDefSignSlotText = 2,
};

constexpr int DocDefMaxAppearanceNames = 8;
constexpr size_t DocDefShortTextLength = 31;
constexpr size_t DocDefLongTextLength = 191;

class ZAMTA_NETCLIENT_API PixDocDefUser
{
public:
    virtual void onDocDefLoaded(PixDocDef* def) = 0;
    virtual void onDocDefError(PixDocDef* def, const WChar* error) = 0;
    virtual void onDocDefGoingAway(PixDocDef* def) = 0;

protected:
    ~PixDocDefUser() = default;
};

class ZAMTA_NETCLIENT_API PixDocDef
{
public:
    // Each user is held once.
    virtual void addUser(PixDocDefUser* user) = 0;
    virtual void removeUser(PixDocDefUser* user) = 0;
    virtual int loadState() = 0;
    // Keeps the mode and makes the definition Operating, which loads its script.
    virtual void setKeptRunMode(RunMode mode) = 0;
    virtual RunMode keptRunMode() = 0;
    // Deletes the definition.
    virtual void release() = 0;
    virtual const WChar* scriptName() = 0;
    // Computed once from the script and cut to 31 (name, type) or 191 (icon, asset) characters;
    // the asset name is lower-cased.
    virtual const WChar* name() = 0;
    virtual const WChar* zamtaDocType() = 0;
    virtual const WChar* icon() = 0;
    virtual const WChar* assetName() = 0;
    // -1 when the kind puts that text on no sign.
    virtual int signSlot(int kind) = 0;
    virtual ScriptValue status(u64 poid) = 0;
    virtual ScriptValue buildMenu(u64 poid) = 0;
    virtual void onMenuItemSelected(u64 poid, const ScriptValue& item) = 0;
    virtual bool editable() = 0;
    virtual bool editableOnce() = 0;
    virtual bool couldBeListed() = 0;
    virtual bool hasLinks() = 0;
    virtual int totalLinks() = 0;
    virtual bool copyLimited() = 0;
    virtual int numAppearanceNames() = 0;
    // Null past the end.
    virtual const WChar* appearanceName(int i) = 0;
    virtual int numElements() = 0;
    // The template element; null past the end.
    virtual PixZamtaDocElement* element(int i) = 0;

protected:
    ~PixDocDef() = default;
};

class ZAMTA_NETCLIENT_API PoxDocDef : public RunModeMixIn
{
public:
    virtual PixDocDef* pixDocDef() = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setScriptEngine(PixScriptEngine* engine) = 0;
    // Copied.
    virtual void setScriptName(const WChar* name) = 0;
};

ZAMTA_NETCLIENT_API PoxDocDef* NewDocDef();
