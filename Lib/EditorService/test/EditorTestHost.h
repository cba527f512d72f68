// A host for the editor tests: a host manager over a table of admins, each holding a dira that
// gives a test editable object, and a requester that records the session's answer.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "AvManFakes.h"
#include "Editor/PixEditableObject.h"
#include "EditorService/HostObjectFaces.h"
#include "Zamta/InterfaceStringId.h"

#include <map>
#include <string>
#include <typeinfo>

class FakeEditorDira final : public PiDira
{
public:
    void* getInterface(const StringId& name, int index) override
    {
        ++asked;
        if (index == -1 && name == InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)))
            return editable;
        return nullptr;
    }
    PixEditableObject* editable = nullptr;
    int asked = 0;
};

class FakeEditorDiraAdmin final : public PixDiraAdmin
{
public:
    int kind() override { return kindValue; }
    PiDira* dira() override { return hasDira ? (elsewhere != nullptr ? elsewhere : &object) : nullptr; }
    StringId clide() override { return clideValue; }
    u32 visClass() override { return visClassValue; }
    void onDiraStateChanged(int what, int how) override
    {
        ++stateChanges;
        lastChange = {what, how};
    }
    void onDiraEdited() override { ++edits; }

    int kindValue = DiraAdminKindSob;
    bool hasDira = true;
    FakeEditorDira object;
    // A dira that lives in another domain, used instead of object when set.
    FakeEditorDira* elsewhere = nullptr;
    StringId clideValue;
    u32 visClassValue = 4;
    int stateChanges = 0;
    std::pair<int, int> lastChange{0, 0};
    int edits = 0;
};

class FakeEditorHostMan final : public PixHostMan
{
public:
    PixDiraAdmin* findDiraAdmin(u64 doid) override
    {
        auto it = admins.find(doid);
        return it == admins.end() ? nullptr : it->second;
    }
    std::map<u64, PixDiraAdmin*> admins;
};

// The answer a session gave: a result with its type, or an error text.
class RecordingAvManRequester final : public PixAvManRequester
{
public:
    void onAvManRequestResult(PoTbufChain* answer, int) override { take(answer, 0); }
    void onAvManRequestError(const WChar* text, int c, int) override
    {
        ++answers;
        error = NarrowText(text);
        code = c;
    }
    void onAvManResult(PoTbufChain* answer, int type) override { take(answer, type); }

    int answers = 0;
    int type = 0;
    int code = 0;
    std::string text;
    std::string error;

private:
    void take(PoTbufChain* answer, int t)
    {
        ++answers;
        type = t;
        text = Utf16ChainText(answer);
        TbufChainDelete(answer, TBUF_HERE);
    }
};
