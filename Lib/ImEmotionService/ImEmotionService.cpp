/*
 * Wraps an asset manager as a messenger service, with one template serving both emotions and
 * emoticons, and registers a factory for each during static initialisation. The manager is made
 * together with its service; configure publishes it in the environment, setOperating starts it,
 * and release undoes both and destroys the pair.
 */
#include "ImEmotionService/ImEmotionService.h"

#include "Emoticon/EmoticonAssetManager.h"
#include "Emotion/EmotionAssetManager.h"
#include "Env/PixEnvironment.h"
#include "Im/ImServices.h"
#include "ZamtaCore/Heap.h"

namespace {

// One asset manager published under its name while the service lives.
template <typename Manager, Manager* (*Make)(), const StringId& (*Name)(), typename Face, Face* (Manager::*Publish)()>
class AssetService final : public PixImService
{
public:
    void configure(const ImServiceContext& context) override
    {
        // Only the first environment counts; later calls change nothing, so release clears the
        // name in the same environment that received it.
        if (context.environment == nullptr || env_ != nullptr)
            return;
        env_ = context.environment;
        manager_->setEnvironment(env_);
        env_->setVariable(Name(), (manager_->*Publish)(), true);
    }
    void setOperating() override
    {
        if (manager_->runMode() != RunModeOperating)
            manager_->setRunMode(RunModeOperating);
    }
    void step() override {}
    void release() override
    {
        // The name is cleared before the manager is deleted, so the environment never holds a
        // dangling pointer.
        if (env_ != nullptr)
            env_->setVariable(Name(), nullptr, true);
        if (manager_->runMode() == RunModeOperating)
            manager_->setRunMode(RunModeFrozen);
        manager_->deleteMe();
        // The service ends itself, so it must come from the heap and not be used after release.
        delete this;
    }

private:
    Manager* manager_ = Make();
    PixEnvironment* env_ = nullptr;
};

using EmotionService = AssetService<EmotionAssetManager, NewEmotionAssetManager, EmotionAssetManagerEnvName,
                                    PixEmotionAssetManager, &EmotionAssetManager::emotionAssetManager>;
using EmoticonService = AssetService<EmoticonAssetManager, NewEmoticonAssetManager, EmoticonAssetManagerEnvName,
                                     PixEmoticonAssetManager, &EmoticonAssetManager::emoticonAssetManager>;

// These constants exist for their initialisers, which do the registering.
[[maybe_unused]] const bool sEmotions = ImRegisterService(ImServiceEmotionAssetManager, &NewImEmotionAssetService);
[[maybe_unused]] const bool sEmoticons = ImRegisterService(ImServiceEmoticonAssetManager, &NewImEmoticonAssetService);

}  // namespace

PixImService* NewImEmotionAssetService()
{
    return ZAMTA_NEW(EmotionService)();
}

PixImService* NewImEmoticonAssetService()
{
    return ZAMTA_NEW(EmoticonService)();
}
