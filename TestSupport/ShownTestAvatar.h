// A real "Avatar3" of skeleton "ft0" for tests of what reaches an avatar: made operating in the
// environment given (which offers it a viewer and an emotion instance factory when the test wants it
// shown, with an emotion player: ShownAvatarServices), registered with the host's directory under
// its doid, and found through this doid map when the test offers it in the environment.
#pragma once

#include "Av3/Avatar3.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Emotion/EmotionEngine.h"
#include "Emotion/EmotionInstance.h"
#include "Env/EnvAccessors.h"
#include "Script/FidSafeScriptFactory.h"
#include "Tbuf/PoTbuf.h"

#include "AskedEmotionFiles.h"
#include "DirectDoidDiraMap.h"
#include "ParsedEmoticonTables.h"
#include "RecordingViewer.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"

#include <string>

// What shows an avatar with its emotions, in an environment until it goes: a viewer, an emotion
// engine over emotion files that are only asked for, and chat-emotion tables of the lines given.
class ShownAvatarServices
{
public:
    ShownAvatarServices(PixEnvironment* environment, const std::u16string& chatEmotionLines)
        : env_(environment), tables(chatEmotionLines)
    {
        SetViewer(env_, &viewer);
        env_->setVariable(EmotionAssetManagerEnvName(), static_cast<PixEmotionAssetManager*>(&files));
        engine->setEnvironment(env_);
        engine->setRunMode(RunModeOperating);
        env_->setVariable(EmotionInstanceFactoryEnvName(), engine->instanceFactory());
        env_->setVariable(EmoticonAssetManagerEnvName(), static_cast<PixEmoticonAssetManager*>(&tables), true);
    }
    ~ShownAvatarServices()
    {
        SetViewer(env_, nullptr);
        for (const StringId& name : {EmotionAssetManagerEnvName(), EmotionInstanceFactoryEnvName(),
                                     EmoticonAssetManagerEnvName()})
            env_->setVariable(name, nullptr, true);
    }
    ShownAvatarServices(const ShownAvatarServices&) = delete;
    ShownAvatarServices& operator=(const ShownAvatarServices&) = delete;

private:
    PixEnvironment* env_;

public:
    RecordingViewer viewer;
    AskedEmotionFiles files;
    OwnedEmotionEngine engine;  // goes after the avatars whose players it made
    ParsedEmoticonTables tables;
};

class ShownTestAvatar final : public DirectDoidDiraMap
{
public:
    ShownTestAvatar(PixEnvironment* environment, StubDiraMan& hosts, u64 doid, u32 diraType = 1)
        : env_(environment)
    {
        hosts.admins[doid] = &admin_;
        avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
        avatar->setEnvironment(environment);
        avatar->setDoid(doid);
        Avatar3Dasp header{};
        header.code = 50;
        header.skinHeader.skeletonName.filename = StringIdToStringIdLeaky(GetStringId(u"ft0"));
        PoTbuf* t = Avatar3DaspMarshal(header);
        if (!avatar->daspSink()->takeDasp(t, 0, t->length()))
            t->deleteMe(TBUF_HERE);
        avatar->setRunMode(RunModeOperating);
        avatar->setDiraType(diraType);
    }
    ~ShownTestAvatar()
    {
        avatar->setControllerDetails(nullptr);
        delete avatar;
        if (MyFidScriptEngineIfExists(env_) != nullptr)
            DeleteMyFidScriptEngine(env_);
        DeleteDefaultScriptFactory(env_);
    }
    ShownTestAvatar(const ShownTestAvatar&) = delete;
    ShownTestAvatar& operator=(const ShownTestAvatar&) = delete;

    // Offers this map as the environment's doid map.
    void offerIn(PixEnvironment* environment)
    {
        environment->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(this), true);
    }
    void* interfaceOfDoid(u64 doid, const StringId& name, int index) override
    {
        return doid == avatar->doid() ? avatar->getInterface(name, index) : nullptr;
    }
    // The player's event of that emotion name (null: none, or no player).
    const EmotionEvent* playing(const char* name) const
    {
        EmotionInstance* player = avatar->emotionInstance();
        for (int i = 0; player != nullptr && i < EmotionInstanceEventQueueMax; ++i) {
            const EmotionEvent* e = player->slot(i);
            if (e == nullptr || e->state == EmotionEventFree || e->info.emotionName.isNull())
                continue;
            std::string narrow;
            for (const WChar* c = e->info.emotionName.chars(); *c != 0; ++c)
                narrow += static_cast<char>(*c);
            if (narrow == name)
                return e;
        }
        return nullptr;
    }

    Avatar3* avatar = nullptr;

private:
    PixEnvironment* env_;
    StubDiraAdmin admin_;
};
