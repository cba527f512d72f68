// Script assets served from memory: a script asset manager over an in-memory file system, its
// files below "/Resources/", published in the environment for the engines made there.
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "MemFileSystem.h"
#include "Script/PoxScriptAssetManager.h"

#include <string>

struct MemScriptAssets
{
    MemScriptAssets(PixEnvironment* env, PiEventQueue* queue)
    {
        assets = NewScriptAssetManager();
        assets->setEnvironment(env);
        assets->setEventQueue(queue);
        assets->setFileSystem(&fs);
        assets->setNoPreload(true);
        assets->setRunMode(RunModeOperating);
        env->setVariable(ScriptAssetManagerEnvName, assets->myScriptAssetManager());
    }
    ~MemScriptAssets() { assets->deleteMe(); }
    MemScriptAssets(const MemScriptAssets&) = delete;
    MemScriptAssets& operator=(const MemScriptAssets&) = delete;

    // A script by its asset name (the manager asks for names in lower case).
    void put(std::u16string name, const std::string& text)
    {
        for (char16_t& c : name)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        fs.putFile(u"/Resources/" + name, text);
    }

    MemFileSystem fs;
    PoxScriptAssetManager* assets = nullptr;
};
