/*
 * Turns a model file's joint records into parallel tables with one entry per joint, and answers
 * lookups by index or name from them. setParents starts a build: it frees the tables of an earlier
 * one and fixes the entry count, and the other builders return at once while parents_ is null.
 * Index queries go through valid(), whose bound is total(), which is 0 until parents_ exists.
 * setPositions makes positions relative to the parent, and modelPosition adds them up again along
 * the parents. One object serves all three interfaces, and destroy frees it.
 */
#include "Som/LoadedSkeletonAsset.h"

#include "LogApi/Log.h"
#include "Math/FastOri.h"
#include "Ren/PixRenderer.h"
#include "Som/SomDasp.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

static LogFacilityHandle sLog(u"Graphics");

namespace {

// Never enters a count: total() reads keepRoot_ only once setParents has stored 0 or 1 in it.
constexpr u32 KeepRootUnset = 0xFFFFFFFFu;

class LoadedSkeletonAsset1 final : public PixLoadedSkeletonAsset,
                                   public PixSkeletonAssetQuery,
                                   public PixSkeletonAssetNameLookup
{
public:
    PixSkeletonAssetQuery* queryFace() override { return this; }

    void setParents(u32 count, bool keepRoot, const SomSkeletonJointParentIndex* records) override
    {
        // Before count_ and keepRoot_ change, because the old names are freed by the old total().
        freeTables();
        count_ = count;
        keepRoot_ = keepRoot ? 1 : 0;
        const u32 n = count + keepRoot_;
        memorySize_ += 4 * n;
        parents_ = ZAMTA_NEW_TAG("uint[ SKEL_TOTAL_NUM_JOINTS ]", SystemNew, false) s32[n];
        bool outside = false;
        for (u32 i = 0; i < n; ++i) {
            s32 parent;
            if (keepRoot_) {
                // With the root kept, record values are already table indexes: 3 stays 3, and 3001
                // becomes -1.
                const u32 v = records[i].parentIndex;
                parent = v == SomSkeletonMasterRootParent ? -1 : static_cast<s32>(v);
            } else {
                // Entry 0 of the records, the master root, is left out, so everything moves down
                // by one: value 3 becomes parent 2 and value 0, the root, becomes -1.
                const u32 v = records[i + 1].parentIndex;
                parent = v == 0 ? -1 : static_cast<s32>(v - 1);
            }
            // A parent that no joint is would index past the tables.
            if (parent >= static_cast<s32>(n)) {
                outside = true;
                parent = -1;
            }
            parents_[i] = parent;
        }
        if (outside)
            ZLOG(sLog, 4, u"LoadedSkeletonAsset1: parents outside the %d joints taken as none\n", static_cast<int>(n));
    }

    void setPositions(const SomTriple* in) override
    {
        if (!parents_)
            return;
        const u32 n = total();
        memorySize_ += 24 * n;
        positions_ = ZAMTA_NEW_TAG("SkelParentRelativePos[ SKEL_TOTAL_NUM_JOINTS ]", SystemNew, false) Triple[n];
        auto at = [&](u32 i) { return Triple(in[i].x, in[i].y, in[i].z); };
        auto difference = [](const Triple& a, const Triple& b) {
            Triple d;
            d.setToDifference(a, b);
            return d;
        };
        if (keepRoot_ == 0) {
            for (u32 i = 0; i < n; ++i) {
                const s32 p = parents_[i];
                // The input is measured from the master root, so a joint at (0, 5, 0) with its
                // parent at (0, 3, 0) gets (0, 2, 0); without a parent it keeps its input.
                positions_[i] = p != -1 ? difference(at(i), at(static_cast<u32>(p))) : at(i);
            }
        } else {
            // The input has no entry for the kept root, so table entry i reads input i - 1. A
            // parent of 0 is the root at the origin, with nothing to subtract; entry 3 under
            // parent 2 is input 2 minus input 1.
            positions_[0] = Triple(0, 0, 0);
            for (u32 i = 1; i < n; ++i) {
                const s32 p = parents_[i];
                positions_[i] = p != -1 && p != 0 ? difference(at(i - 1), at(static_cast<u32>(p) - 1)) : at(i - 1);
            }
        }
    }

    void setNames(const SomSkeletonJointName* names) override
    {
        if (!parents_)
            return;
        const u32 n = total();
        memorySize_ += 4 * n;
        names_ = ZAMTA_NEW_TAG("wchar_t *[ SKEL_TOTAL_NUM_JOINTS ]", SystemNew, false) WChar*[n];
        for (u32 i = 0; i < n; ++i) {
            const WChar* text = names[keepRoot_ ? i : i + 1].name.chars();
            if (!text)
                text = u"";
            const size_t length = WcslenU(text);
            memorySize_ += static_cast<u32>(2 * length + 4);
            names_[i] = ZAMTA_NEW_TAG("wchar_t[ len + 2 ]", SystemNew, false) WChar[length + 2];
            SnprintfU(names_[i], length + 1, u"%s", text);
        }
    }

    void setOrientations(const SomSkeletonJointMaxWorldOri* records, bool convert) override
    {
        if (!parents_)
            return;
        const u32 n = total();
        orientationsA_ = ZAMTA_NEW_TAG("FastOri[ SKEL_TOTAL_NUM_JOINTS ]", SystemNew, false) FastOri[n];
        orientationsB_ = ZAMTA_NEW_TAG("FastOri[ SKEL_TOTAL_NUM_JOINTS ]", SystemNew, false) FastOri[n];
        memorySize_ += 2 * 16 * n;
        for (u32 i = 0; i < n; ++i) {
            orientationsA_[i].demarshalAnimationDasp(records[keepRoot_ ? i : i + 1].ori);
            orientationsB_[i] = orientationsA_[i];
        }
        if (!convert)
            return;
        FastOri axes;
        axes.setRightUpBackward(Triple(-1, 0, 0), Triple(0, 0, 1), Triple(0, 1, 0));
        FastOri inverse = axes;
        inverse.invert();
        for (u32 i = 0; i < n; ++i) {
            FastOri& a = orientationsA_[i];
            FastOri& b = orientationsB_[i];
            // A quaternion and its negative are the same rotation, so flipping w alone gives the
            // inverse. Flipping z alone gives that inverse mirrored in z = 0. The z flip has to
            // come before the change of axes, which turns z into another direction.
            a.w = -a.w;
            b.z = -b.z;
            // Applying axes on one side and its inverse on the other expresses the same rotation
            // in the new axes.
            a.preApply(axes);
            b.preApply(axes);
            a.postApply(inverse);
            b.postApply(inverse);
        }
    }

    // A nominal figure: fixed sizes per entry, 4 for a parent or a name pointer, 24 for a position
    // and 16 for an orientation, plus the name texts.
    u32 memorySize() override { return memorySize_; }
    bool isComplete() override { return parents_ && positions_ && names_; }
    // Leaves out a kept master root, so the tables then hold one entry more than this.
    u32 jointCount() override { return parents_ ? count_ : 0; }
    const s32* parents() override { return parents_; }
    const Triple* positions() override { return positions_; }
    const WChar* const* names() override { return names_; }
    const FastOri* orientations(bool second) override { return second ? orientationsB_ : orientationsA_; }

    void destroy() override
    {
        // The destructor frees nothing, so the tables go first.
        freeTables();
        delete this;
    }

    // PixSkeletonAssetQuery
    PixSkeletonAssetNameLookup* nameLookup() override { return this; }

    void joint(int index, Triple* position, int* parent, const WChar** name) override
    {
        *position = Triple(0, 0, 0);
        *parent = -1;
        *name = nullptr;
        if (!valid(index))
            return;
        if (positions_)
            *position = positions_[index];
        *parent = parents_[index];
        if (names_)
            *name = names_[index];
    }

    void copyJoints(SomSkeletonAssetJoint* records, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const WChar* name = nullptr;
            int parent = -1;
            // A count beyond the joints is allowed; the extra records get the origin, parent -1
            // and an empty name.
            joint(i, &records[i].position, &parent, &name);
            records[i].parent = parent;
            SnprintfU(records[i].name, SomSkeletonJointNameCapacity, u"%s", name ? name : u"");
        }
    }

    void modelPosition(int index, Triple* position) override
    {
        *position = Triple(0, 0, 0);
        if (!positions_)
            return;
        // At most one step per joint, so that a loop of parents ends.
        for (u32 steps = 0; valid(index) && steps < total(); ++steps) {
            // Offsets (0, 2, 0) and (0, 3, 0) up the chain give (0, 5, 0); a parent of -1 fails
            // valid() and ends the walk.
            position->add(positions_[index]);
            index = parents_[index];
        }
    }

    int jointIndex(const WChar* name) override
    {
        if (!names_ || !name)
            return -1;
        // Case is ignored and the lowest index wins among equal names.
        for (u32 i = 0; i < total(); ++i)
            if (WcsicmpU(names_[i], name) == 0)
                return static_cast<int>(i);
        return -1;
    }

    const WChar* jointName(int index) override { return valid(index) && names_ ? names_[index] : nullptr; }

    void logJoints() override
    {
        for (u32 i = 0; names_ && i < total(); ++i)
            ZLOG(sLog, 5, u"LoadedSkeletonAsset1: joint %d = %s\n", static_cast<int>(i), names_[i]);
    }

    void drawJoints(PixRenderer* renderer, u32 colorRgb, int lightingMode, int drawMode) override
    {
        if (!renderer)
            return;
        RenStateSlot* saved = renderer->pushState(1);
        renderer->setColor(colorRgb & 0xFFFFFFu);
        renderer->setAlpha(255);
        renderer->setLightingMode(lightingMode);
        renderer->setDrawMode(drawMode);
        for (u32 i = 0; i < total(); ++i) {
            Triple at;
            modelPosition(static_cast<int>(i), &at);
            renderer->drawSphere(at, 0.2, 5, 5);
        }
        renderer->popState(saved);
    }

    void orientation(FastOri* result, int index, bool second) override
    {
        const FastOri* table = second ? orientationsB_ : orientationsA_;
        if (table && valid(index))
            *result = table[index];
        else
            result->setIdentity();
    }

private:
    ~LoadedSkeletonAsset1() = default;

    // Entries of each table: the joints and the master root when it is kept.
    u32 total() const { return parents_ ? count_ + keepRoot_ : 0; }
    bool valid(int index) const { return index >= 0 && static_cast<u32>(index) < total(); }

    void freeTables()
    {
        // While parents_ is still set, because total() is 0 without it and the name texts would
        // never be freed.
        if (names_)
            for (u32 i = 0; i < total(); ++i)
                delete[] names_[i];
        delete[] names_;
        delete[] parents_;
        delete[] positions_;
        delete[] orientationsA_;
        delete[] orientationsB_;
        names_ = nullptr;
        parents_ = nullptr;
        positions_ = nullptr;
        orientationsA_ = orientationsB_ = nullptr;
        memorySize_ = 0;
    }

    u32 count_ = 0;
    u32 keepRoot_ = KeepRootUnset;
    s32* parents_ = nullptr;
    Triple* positions_ = nullptr;
    WChar** names_ = nullptr;
    FastOri* orientationsA_ = nullptr;
    FastOri* orientationsB_ = nullptr;
    u32 memorySize_ = 0;
};

}  // namespace

PixLoadedSkeletonAsset* NewLoadedSkeletonAsset1()
{
    return ZAMTA_NEW(LoadedSkeletonAsset1);
}
