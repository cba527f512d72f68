// Document kinds on a real script engine: definition scripts served from an in-memory file system
// through the script asset manager, and an event queue on a virtual clock.
#pragma once

#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "MemFileSystem.h"
#include "Script/PoxScriptAssetManager.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaDoc/PixDocDef.h"
#include "ZamtaDoc/PixZamtaDocElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A kind with two appearances, a title on sign slot 0 and three elements.
inline const char* LetterScript()
{
    return "return {\n"
           " nameFunc = function(t) return 'Letter' end,\n"
           " zamtaDocTypeFunc = function(t) return 'note' end,\n"
           " iconFunc = function(t) return 'icons/letter.png' end,\n"
           " assetNameFunc = function(t) return 'Pictures/Letter.PNG' end,\n"
           " titleSignSlotFunc = function(t) return 0 end,\n"
           " editableFunc = function(t) return 1 end,\n"
           " editableOnceFunc = function(t) return nil end,\n"
           " hasLinksFunc = function(t) return 1 end,\n"
           " totalLinksFunc = function(t) return 3 end,\n"
           " statusFunc = function(t) return t.poid + 1 end,\n"
           " elementsFunc = function(self, t) return {\n"
           "   { Name = 'Greeting', Type = 0, Prompt = 'Say hello', Limits = { MaxTextLength = 10 },\n"
           "     Value = 'hi', Editable = 1, SignSlot = 2 },\n"
           "   { Name = 'AllowTakeCopy', Type = 1, Prompt = 'Copies?',\n"
           "     Limits = { NumericValueMin = 0, NumericValueMax = 1 }, Value = 1, Editable = 1 },\n"
           "   { Name = 'Secret', Prompt = 'Owner only', Limits = { MaxTextLength = 20 }, OwnerOnly = 1 },\n"
           " } end,\n"
           " appearanceNameFunc = function(self, t) return { { name = 'plain' }, { name = 'fancy' } } end,\n"
           "}\n";
}

class RecordingDocDefUser final : public PixDocDefUser
{
public:
    void onDocDefLoaded(PixDocDef*) override { heard.push_back("loaded"); }
    void onDocDefError(PixDocDef*, const WChar*) override { heard.push_back("error"); }
    void onDocDefGoingAway(PixDocDef*) override { heard.push_back("gone"); }
    std::vector<std::string> heard;
};

class DocScriptFixture : public ::testing::Test
{
protected:
    DocScriptFixture()
    {
        FidEnableFidsInThread();
        previousStore_ = DefaultStore();
        SetDefaultStore(PlatformDefaultStore());
        store = NewHashingEnvironment();
        env = store->environment();
        assets = NewScriptAssetManager();
        assets->setEnvironment(env);
        assets->setEventQueue(vq.queue());
        assets->setFileSystem(&fs);
        assets->setNoPreload(true);
        assets->setRunMode(RunModeOperating);
        system = NewScriptLuaEngine1();
        system->setEnvironment(env);
        system->setName(StringId(u"System"));
        system->setRunMode(RunModeOperating);
        engineObject = NewScriptLuaEngine1();
        engineObject->setEnvironment(env);
        engineObject->setEventQueue(vq.queue());
        engineObject->setScriptAssetManager(assets->myScriptAssetManager());
        engineObject->setName(StringId(u"Documents"));
        engineObject->setRunMode(RunModeOperating);
        engine = engineObject->myScriptEngine();
    }
    ~DocScriptFixture() override
    {
        engineObject->deleteMe();
        system->deleteMe();
        assets->deleteMe();
        store->deleteMe();
        SetDefaultStore(previousStore_);
    }
    void putScript(const std::u16string& name, const std::string& text) { fs.putFile(u"/Resources/" + name, text); }
    // Lets the script requests poll.
    void settle(double seconds = 3.0)
    {
        for (double t = 0; t < seconds; t += 0.25)
            vq.advance(0.25);
    }
    PoxDocDef* newDef(const WChar* scriptName)
    {
        PoxDocDef* def = NewDocDef();
        def->setEnvironment(env);
        def->setScriptEngine(engine);
        def->setScriptName(scriptName);
        return def;
    }

    VirtualQueue vq;
    MemFileSystem fs;
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    PoxScriptAssetManager* assets = nullptr;
    PoxScriptLuaEngine1* system = nullptr;
    PoxScriptLuaEngine1* engineObject = nullptr;
    PixScriptEngine* engine = nullptr;

private:
    PixStore* previousStore_ = nullptr;
};
