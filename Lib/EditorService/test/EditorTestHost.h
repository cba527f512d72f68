// A host for the editor tests: a host manager over a table of admins, each holding a dira that
// gives a test editable object.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "AvManAnswerRecorder.h"
#include "Editor/PixEditableObject.h"
#include "EditorService/HostObjectFaces.h"
#include "StubDiraAdmin.h"
#include "StubHostMan.h"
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
    // The rest of the dira is not used by the editor.
    void setRunMode(int) override {}
    int runMode() override { return 0; }
    void setDoid(u64) override {}
    u64 doid() override { return 0; }
    void setDiraType(u32) override {}
    void setEnvironment(PixEnvironment*) override {}
    unsigned daspPrettyPrint(char*, int, PoTbuf*) override { return 0; }
    unsigned daspPrettyParse(PoTbuf*&, const char*, int) override { return 0; }
    PiDobDaspSink* daspSink() override { return nullptr; }
    PiDobDeveSink* deveSink() override { return nullptr; }
    PiDobDanimSink* danimSink() override { return nullptr; }
    bool readyToGoOperating() override { return false; }
    int step() override { return 0; }
    Name name() override { return Name(u"FakeEditorDira"); }

    PixEditableObject* editable = nullptr;
    int asked = 0;
};

class FakeEditorDiraAdmin final : public StubDiraAdmin
{
public:
    int kind() override { return kindValue; }
    PiDira* dira() override { return hasDira ? (elsewhere != nullptr ? elsewhere : &object) : nullptr; }
    StringId clide() override { return clideValue; }
    u32 visClass() override { return visClassValue; }
    void wakeUp(bool force, bool changed) override
    {
        ++stateChanges;
        lastChange = {force, changed};
    }
    void checkpointSob() override { ++edits; }

    int kindValue = DiraAdminKindSob;
    bool hasDira = true;
    FakeEditorDira object;
    // A dira that lives in another domain, used instead of object when set.
    FakeEditorDira* elsewhere = nullptr;
    StringId clideValue;
    u32 visClassValue = 4;
    int stateChanges = 0;
    std::pair<bool, bool> lastChange{false, false};
    int edits = 0;
};

class FakeEditorHostMan final : public StubHostMan
{
public:
    PixDiraAdmin* findDiraAdmin(u64 doid) override
    {
        auto it = admins.find(doid);
        return it == admins.end() ? nullptr : it->second;
    }
    std::map<u64, PixDiraAdmin*> admins;
};
