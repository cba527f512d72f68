// The glob model: made from the `glob` record and registered as one of the obstacle's parts, its
// file read through the binary asset loader and the process-wide glob reader.
#include "Obstacle/Obstacle.h"

#include "Asset/PoxBinaryAssetLoader.h"
#include "ContentVp/ContentVp1.h"
#include "Fid/Fid.h"
#include "Glob/Glob.h"
#include "Glob/GlobWriter.h"
#include "Obstacle/ObstacleTexts.h"

u64 Obstacle::GlobUser::currentStep()
{
    // Nothing of a carried and hidden obstacle is drawn.
    if (o_->cvp1_ == nullptr || o_->posMode_ == ObstaclePosCarriedAndHidden)
        return 0;
    return static_cast<u64>(o_->cvp1_->currentStepNumber());
}

// Safe to repeat: a null request returns at once. The pointer is cleared even when the environment
// has no loader, so loadGlob() never polls a request from an earlier file name.
void Obstacle::releaseGlobRequest()
{
    if (globRequest_ == nullptr)
        return;
    if (PixBinaryAssetLoader* loader = GetBinaryAssetLoader(environment_))
        loader->release(globRequest_);
    globRequest_ = nullptr;
}

// Starts the glob over from the record's file name. The flags, the old content and the old request
// go first, so that loadGlob() cannot take data asked for under the previous name. An existing
// glob_ is emptied and reused, which keeps its registration with the parts' manager; an empty name
// leaves it allocated with hasGlob_ at 0.
void Obstacle::digestGlob()
{
    hasGlob_ = globReady_ = 0;
    if (glob_ != nullptr)
        glob_->clear();
    releaseGlobRequest();
    const StringIdLeaky& file = warehouse_.glob.filename;
    if (!file.isNull() && file.chars()[0] != 0) {
        hasGlob_ = 1;
        globFileLoaded_ = 0;
        if (glob_ == nullptr) {
            glob_ = NewGlob();
            // The parts' manager hands it the environment, the doid and the obstacle's glob-user face.
            if (!cvp1_->subthobMan()->addSubthob(glob_->subthob())) {
                // A glob the manager refuses is not kept, and hasGlob_ drops back to 0 so that the
                // obstacle counts as having none.
                glob_->deleteMe();
                glob_ = nullptr;
                hasGlob_ = 0;
            }
        }
        if (glob_ != nullptr) {
            glob_->setName(GetStringId(file.chars()));
            glob_->setPose(position_, orientation_);
        }
    }
    layoutRefresh_ = 1;
    lodRefresh_ = 1;
}

// Meant to be called repeatedly: true means the glob is still on its way (no loader yet, file not
// loaded, or glob not ready), false that there is nothing to wait for.
bool Obstacle::loadGlob()
{
    if (glob_ == nullptr)
        return false;
    if (!globFileLoaded_) {
        PixBinaryAssetLoader* loader = GetBinaryAssetLoader(environment_);
        if (loader == nullptr)
            return true;
        if (globRequest_ == nullptr) {
            globRequest_ = loader->getAsset(warehouse_.glob.filename.chars());
            if (globRequest_ == nullptr) {
                // A name outside the root: nothing is read.
                ObstacleLog(3, u"Obstacle %lld: glob file %s refused\n", static_cast<long long>(doid_),
                            warehouse_.glob.filename.chars());
                // Marked as loaded although nothing was read, so that later calls neither ask
                // again nor repeat the log line until digestGlob() resets the flag.
                globFileLoaded_ = 1;
                return false;
            }
        }
        if (!loader->isLoaded(globRequest_))
            return true;
        globFileLoaded_ = 1;
        u32 length = 0;
        const auto* data = static_cast<const u8*>(loader->getData(globRequest_, &length));
        // The reader is shared by the process, so layout, data and length are all set before each
        // read. Missing data counts as result 1 without calling the reader, and the layout edit is
        // closed on failure as well as on success.
        glob_->clear();
        PixGlobLayout* layout = glob_->beginLayoutEdit(nullptr, 0, false);
        PixGlobReader* reader = GetGlobReader();
        reader->setLayout(layout);
        reader->setData(data);
        reader->setLength(length);
        const u32 result = data != nullptr ? reader->read(false, nullptr) : 1;
        layout->endLayoutEdit(false);
        if (result != 0)
            ObstacleLog(3, u"Obstacle %lld: glob file %s could not be read (%d)\n", static_cast<long long>(doid_),
                        warehouse_.glob.filename.chars(), static_cast<int>(result));
        // Released only after the read, because the reader works on the bytes obtained through
        // this request.
        releaseGlobRequest();
        layoutRefresh_ = 1;
        // The file may have brought its own level-of-detail ranges.
        lodRefresh_ = 1;
    }
    if (!globReady_ && glob_->isReady()) {
        globReady_ = 1;
        if (globOverridesPending_)
            applyGlobOverrides();
    }
    // Called without outputs for its side effect: it hands the new radii to the obstacle's admin.
    if (globReady_)
        calculatePhysicsAndViewRadius(nullptr, nullptr, nullptr, nullptr);
    return globReady_ == 0;
}

// Takes the override bytes out of the manager and releases its entry on both paths. If the glob is
// not ready yet, the pending flag leaves the bytes for loadGlob() to apply; a failed copy leaves
// an empty list, which applies nothing.
void Obstacle::LargeDaspUser::receiveLargeDasp(PixSwobLargeDaspMan* manager, u32 code)
{
    FidInnerScope inside(o_);
    if (code != ObstacleGlobOverrideCode) {
        manager->releaseLargeDasp(code);
        return;
    }
    std::vector<u8>& bytes = o_->globOverrides_;
    bytes.assign(manager->largeDaspSize(code), 0);
    if (!manager->copyLargeDasp(code, 0, bytes.data(), static_cast<u32>(bytes.size())))
        bytes.clear();
    manager->releaseLargeDasp(code);
    o_->globOverridesPending_ = 1;
    if (o_->glob() != nullptr && o_->globReady_)
        o_->applyGlobOverrides();
}

// Needs a non-null glob_, which both callers have checked. The bytes are used once: they are
// dropped even when the glob refuses them.
void Obstacle::applyGlobOverrides()
{
    globOverridesPending_ = 0;
    if (!globOverrides_.empty() &&
        !glob_->setMaterialOverrides(globOverrides_.data(), static_cast<u32>(globOverrides_.size())))
        ObstacleLog(2, u"Obstacle %llu: material overrides of %u bytes refused\n",
                    static_cast<unsigned long long>(doid_), static_cast<u32>(globOverrides_.size()));
    globOverrides_.clear();
}

void Obstacle::publishGlobOverrides()
{
    if (glob() == nullptr || !glob_->anyModelChanged())
        return;
    // The buffer has the full capacity, but only the extracted length is sent.
    std::vector<u8> buffer(ObstacleGlobOverrideCapacity);
    u32 length = 0;
    if (glob_->extractMaterialOverrides(buffer.data(), static_cast<u32>(buffer.size()), &length) != 0) {
        ObstacleLog(2, u"Could not extract material overrides for glob %lld\n", static_cast<long long>(doid_));
        return;
    }
    largeDasp_->writeLargeDasp(ObstacleGlobOverrideCode, buffer.data(), length);
}
