/*
 * Turns a glob into a versioned binary image and loads such an image into a layout. The image is a
 * header, one file-wide record of names, materials and ranges, then a record per block.
 * Glob::writeGlob drives the writer in that order; the file-wide record is marshalled twice,
 * because the block count is known only at the end. The reader decodes the whole image first, then
 * hands the blocks to a layout operation that read() commits or cancels. Writer and reader are
 * process-wide objects whose members outlive a run, so a new run first releases the names left
 * from the last.
 */
#include "Glob/GlobWriter.h"

#include "Glob/Glob.h"
#include "Glob/GlobBlockUtil.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaProcessApi/LocalFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

static LogFacilityHandle sLog(u"Glob");

namespace {

StringIdLeaky LeakyOf(const StringId& id)
{
    return id.isNull() ? StringIdLeaky() : StringIdToStringIdLeaky(id);
}

// Gives back the string table reference a leaky name holds. Assigning over a StringIdLeaky is not
// relied on to do this, so names are dropped before their record is reset. Nulling the name makes
// a second drop do nothing.
void DropName(StringIdLeaky* name)
{
    if (name->isNull())
        return;
    SafeUnicodeStringTableDereferenceStringId(name->chars());
    *name = StringIdLeaky();
}

void SetName(StringIdLeaky* name, const StringId& id)
{
    if (*name == id) // already holds that text (or both none)
        return;
    DropName(name);
    *name = LeakyOf(id);
}

// A name can be non-null and still hold no text, so the first character is tested as well as the
// pointer.
bool IsEmptyName(const StringIdLeaky& name)
{
    return !name.chars() || !name.chars()[0];
}

void DropNames(GlobFilePreBlocks* r)
{
    for (GlobFileAssetName& n : r->textureArrayObsolete)
        DropName(&n.name);
    for (GlobFileAssetName& n : r->bublArray)
        DropName(&n.name);
}

// The overloads follow the nesting of the records: the names of the inner record go through its
// own overload, then the material names added around it.
void DropNames(GlobFilePreBlocks3* r)
{
    DropNames(&r->globFilePreBlocks);
    for (GlobFileMaterialAttr& m : r->customMaterialAttrArray) {
        DropName(&m.colorsLibAndFilename);
        DropName(&m.opacityLibAndFilename);
    }
}

void DropNames(GlobFilePreBlocks2* r)
{
    DropNames(&r->globFilePreBlocks);
    for (GlobFileAssetName& n : r->customMaterialNameArray)
        DropName(&n.name);
}

// Stores the first three columns, with element (row, column) in el(4 * row + column), so (3, 1)
// goes to el13. The fourth column is not kept, so a matrix survives the round trip only if that
// column is 0, 0, 0, 1.
void JointFromMatrix(const Mat4Float& m, GlobFileJoint* j)
{
    j->el0 = m.element(0, 0);
    j->el1 = m.element(0, 1);
    j->el2 = m.element(0, 2);
    j->el4 = m.element(1, 0);
    j->el5 = m.element(1, 1);
    j->el6 = m.element(1, 2);
    j->el8 = m.element(2, 0);
    j->el9 = m.element(2, 1);
    j->el10 = m.element(2, 2);
    j->el12 = m.element(3, 0);
    j->el13 = m.element(3, 1);
    j->el14 = m.element(3, 2);
}

// Inverse of JointFromMatrix: fills the unstored fourth column with 0, 0, 0, 1.
void MatrixFromJoint(const GlobFileJoint& j, Mat4Float* m)
{
    const float e[16] = {float(j.el0),  float(j.el1),  float(j.el2),  0.0f, float(j.el4),  float(j.el5),
                         float(j.el6),  0.0f,          float(j.el8),  float(j.el9), float(j.el10), 0.0f,
                         float(j.el12), float(j.el13), float(j.el14), 1.0f};
    m->set(e);
}

// Builds one image at a time. The expected order is begin or beginToFile, the file-wide setters,
// then beginBlock, block setters and endBlock for each block, and last finishGlob or abortGlob.
// The setters return nothing; a value out of range is remembered in error_ and makes endBlock and
// finishGlob return Error.
class GlobWriter1 final : public RunModeMixIn, public PixGlobWriter, public PixGlobBlockWriter
{
public:
    GlobWriter1() { reinitialise(); }

    void clearConfiguredState() override { reinitialise(); }

    void beginGlob(bool ownBuffer, bool saveToFile, u8* buffer, u32 length, u32* sizeOut)
    {
        releaseBuffer();
        ownBuffer_ = ownBuffer;
        saveToFile_ = saveToFile;
        if (ownBuffer) {
            own_ = std::make_unique<u8[]>(GlobWriterBufferSize);
            start_ = own_.get();
            end_ = start_ + GlobWriterBufferSize;
        } else {
            start_ = buffer;
            end_ = buffer ? buffer + length : buffer;
        }
        current_ = start_;
        sizeOut_ = sizeOut;
        // The names must go before the reset below, which would overwrite the pointers and lose
        // their references.
        DropNames(&pre_);
        pre_ = GlobFilePreBlocks3{};
        std::fill(std::begin(map_), std::end(map_), GlobNoMaterial);
        // Has to be set before the header is marshalled, since room() reports 0 bytes while the
        // writer is inactive.
        active_ = true;
        inBlock_ = false;
        preWritten_ = false;
        error_ = GlobWriterNoError;
        GlobFileHeader1 header{};
        header.typeVersion.type = GlobFileType;
        header.typeVersion.version = GlobFileVersion;
        put(GlobFileHeader1Marshal(header, current_, room()));
        // Remembered so that finishGlob can marshal the file-wide record again at the same place.
        afterHeader_ = current_;
    }

    // PixGlobWriter
    void begin(u8* buffer, u32 length, u32* sizeOut) override { beginGlob(false, false, buffer, length, sizeOut); }
    void beginToFile() override { beginGlob(true, true, nullptr, 0, nullptr); }
    const WChar* errorText() override { return error_; }

    // Completes the image, saves it if asked, and ends the run whatever the outcome. A glob
    // without blocks has not had its file-wide record written yet, so that happens here. The error
    // text stays readable until the next begin.
    Result finishGlob() override
    {
        if (active_ && !preWritten_)
            writePreBlocks();
        if (active_ && failed() == false) {
            // Again over the first copy, now that the block count is known; the size is unchanged.
            const u32 size = GlobFilePreBlocks3Marshal(pre_, afterHeader_, u32(end_ - afterHeader_));
            // The block records already lie right behind the first copy, so a second copy of
            // another size would overlap them or leave a gap. File-wide values that affect the
            // record's size must therefore not change after the first beginBlock.
            if (size != preSize_)
                fail(GlobWriterNoRoom);
        }
        const u32 fileSize = u32(current_ - start_);
        if (!failed() && active_ && saveToFile_ && !LocalFileBsaveAsObjectName(fileName_, start_, fileSize))
            fail(GlobWriterNotSaved);
        const bool ok = active_ && !failed();
        // The caller's size is written only on success; after a failure it keeps its former value.
        if (ok && sizeOut_)
            *sizeOut_ = fileSize;
        releaseBuffer();
        start_ = current_ = end_ = nullptr;
        active_ = inBlock_ = false;
        return ok ? Ok : Error;
    }

    // Ends the run without saving. error_ is left alone, so the reason can still be read, and the
    // names in pre_ stay until the next begin.
    void abortGlob() override
    {
        releaseBuffer();
        active_ = inBlock_ = false;
    }

    void setFileName(const StringId& name) override { fileName_ = name; }
    void setNumCustomMaterials(u32 n) override
    {
        if (n > GlobCustomMaterialSlots)
            return fail(GlobWriterOutOfRange);
        pre_.numCustomMaterials = n;
    }
    void setCustomMaterial(u32 index, const GlobCustomMaterialDesc& material) override
    {
        if (index >= GlobCustomMaterialSlots)
            return fail(GlobWriterOutOfRange);
        GlobFileMaterialAttr& a = pre_.customMaterialAttrArray[index];
        SetName(&a.colorsLibAndFilename, material.colorsLibAndFilename);
        SetName(&a.opacityLibAndFilename, material.opacityLibAndFilename);
        a.flags = material.flags & 0xFF;
        a.combinerMode = material.combinerMode & 0xFF;
    }
    void setNumBubls(u32 n) override
    {
        if (n > GlobFileBublNames)
            return fail(GlobWriterOutOfRange);
        pre_.globFilePreBlocks.numBubls = n;
    }
    void setBublName(u32 index, const StringId& name) override
    {
        if (index >= GlobFileBublNames)
            return fail(GlobWriterOutOfRange);
        SetName(&pre_.globFilePreBlocks.bublArray[index].name, name);
    }

    // The first call writes the file-wide record, which also fixes the material numbering that
    // setMaterialSubstitution depends on. The returned block writer is this same object, so a
    // block must be ended before the next one is begun.
    PixGlobBlockWriter* beginBlock() override
    {
        if (!preWritten_)
            writePreBlocks();
        inBlock_ = true;
        // Every field of the record is set here or at its end, so it needs no clearing first.
        GlobFileBlock2& b2 = block_.globFileBlock2;
        GlobFileBlock& b = b2.globFileBlock;
        b.flags = GlobFileFlagDefault;
        b.numJoints = 1;
        b.bublIndex = 0;
        b.blockFamilyIndex = 0;
        jointsSet_ = 0; // joints not set are cleared at the end of the block
        b.numTexSubs4Lods = 0;
        std::fill(std::begin(b.texSubArray), std::end(b.texSubArray), GlobNoMaterial);
        b.numGroups = 0;
        std::fill(std::begin(b.groupArray), std::end(b.groupArray), GlobNoGroup);
        b2.sku = 0xFFFF;
        b2.numAttributes = 0;
        std::fill(std::begin(b2.attributeArray), std::end(b2.attributeArray), 0xFFFFu);
        block_.numGroupAttributes = 0;
        std::fill(std::begin(block_.groupAttributeArray), std::end(block_.groupAttributeArray), 0u);
        std::memset(substitutions_, GlobNoMaterial, sizeof substitutions_);
        return this;
    }

    // Packs the values gathered since beginBlock into the form the file keeps, then marshals the
    // record. It does nothing but return Error when no block is open.
    Result endBlock() override
    {
        if (!inBlock_)
            return Error;
        inBlock_ = false;
        if (pre_.globFilePreBlocks.numBlocks >= GlobFileMaxBlocks) {
            fail(GlobWriterOutOfRange);
            return Error;
        }
        ++pre_.globFilePreBlocks.numBlocks;
        GlobFileBlock& b = block_.globFileBlock2.globFileBlock;
        // block_ is reused, so a joint that was not set would otherwise carry the values of an
        // earlier block.
        for (u32 j = 0; j < 2; ++j)
            if (!(jointsSet_ & (1u << j)))
                b.jointArray[j] = GlobFileJoint{};
        // n is the highest slot used in any LOD, plus one, and each LOD stores n entries. With
        // only LOD 2, slot 1 set, n is 2, the count is 8 and that entry lands at 2 * 2 + 1 = 5.
        u32 n = 0;
        for (u32 lod = 0; lod < 4; ++lod)
            for (u32 slot = 0; slot < 4; ++slot)
                if (substitutions_[lod][slot] != GlobNoMaterial)
                    n = std::max(n, slot + 1);
        b.numTexSubs4Lods = 4 * n;
        for (u32 lod = 0; lod < 4; ++lod)
            for (u32 slot = 0; slot < n; ++slot)
                b.texSubArray[lod * n + slot] = substitutions_[lod][slot];
        GlobFileBlock2& b2 = block_.globFileBlock2;
        // Closes the gaps in place; kept never passes i, so no value is overwritten before it is
        // read. For example 0xFFFF, 7, 0xFFFF, 9 becomes 7, 9 with a count of 2, and the original
        // positions are not recorded.
        u32 kept = 0;
        for (u32 i = 0; i < 16; ++i)
            if (b2.attributeArray[i] != 0xFFFF)
                b2.attributeArray[kept++] = b2.attributeArray[i];
        for (u32 i = kept; i < 16; ++i)
            b2.attributeArray[i] = 0xFFFF;
        b2.numAttributes = kept;
        // Counting stops at the first GlobNoGroup, so a group set after a gap is not counted.
        // Group attributes share this count because they pair with the groups by index.
        u32 groups = 0;
        while (groups < GlobGroupCount && b.groupArray[groups] != GlobNoGroup)
            ++groups;
        b.numGroups = groups;
        block_.numGroupAttributes = groups;
        // The reader multiplies by 10 for the same flag, so the two scalings cancel. The flag is
        // tested here, not in setWithoutModel, because joints and flags may be set in either
        // order.
        if (b.flags & GlobFileFlagWithoutModel)
            GlobScaleJointRotations(b.jointArray, b.numJoints, 0.1);
        put(GlobFileBlock3Marshal(block_, current_, room()));
        return failed() ? Error : Ok;
    }

    // Fractions are cut off, so 12.9 is stored as 12. Values that u32 cannot hold become 0, as
    // does NaN, which fails both comparisons; converting them directly would be undefined. A
    // lod0Range of 0 makes the reader leave the layout's ranges as they are.
    void setLodRanges(const double ranges[4]) override
    {
        GlobFilePreBlocks& p = pre_.globFilePreBlocks;
        u32* out[4] = {&p.lod0Range, &p.lod1Range, &p.lod2Range, &p.lod3Range};
        for (int i = 0; i < 4; ++i)
            *out[i] = ranges[i] > 0.0 && ranges[i] < 4294967296.0 ? u32(ranges[i]) : 0u;
    }

    // PixGlobBlockWriter
    void setNumJoints(u32 n) override
    {
        if (n > 2)
            return fail(GlobWriterOutOfRange);
        block_.globFileBlock2.globFileBlock.numJoints = n;
    }
    void setJoint(u32 index, const Mat4Float& matrix) override
    {
        if (index >= 2)
            return fail(GlobWriterOutOfRange);
        JointFromMatrix(matrix, &block_.globFileBlock2.globFileBlock.jointArray[index]);
        jointsSet_ |= 1u << index;
    }
    void setBublIndex(u32 index) override
    {
        // writeGlob passes this value for a block without a model. The stored 0 is then a filler,
        // as the reader ignores the index when GlobFileFlagWithoutModel is set.
        if (index == GlobDistinctModelsListed)
            index = 0;
        if (index >= GlobFileBublNames)
            return fail(GlobWriterOutOfRange);
        block_.globFileBlock2.globFileBlock.bublIndex = index;
    }
    void setId(u32 id) override { block_.globFileBlock2.sku = id & 0xFFFF; }
    void setAttribute(u32 index, u32 value) override
    {
        if (index >= 16)
            return fail(GlobWriterOutOfRange);
        // 0xFFFF marks an unused entry, so an attribute with that value in its low 16 bits is
        // removed by endBlock.
        block_.globFileBlock2.attributeArray[index] = value & 0xFFFF;
    }
    void setBlockFamilyIndex(u32 index) override
    {
        // 0xFFFFFFFF is what the reader gives blocks without a model; it is stored as 0 and
        // restored from the flag on reading.
        block_.globFileBlock2.globFileBlock.blockFamilyIndex = index == 0xFFFFFFFFu ? 0 : index & 0xFFFF;
    }
    // Takes the caller's material number and stores the compacted one from map_. A material
    // dropped for lacking a colours name turns into GlobNoMaterial here.
    void setMaterialSubstitution(u32 lod, u32 slot, u8 material) override
    {
        if (lod >= 4 || slot >= 4)
            return fail(GlobWriterOutOfRange);
        substitutions_[lod][slot] = material == GlobNoMaterial ? GlobNoMaterial : map_[material];
    }
    void setGroup(u32 index, u32 id) override
    {
        if (index >= GlobGroupCount)
            return fail(GlobWriterOutOfRange);
        block_.globFileBlock2.globFileBlock.groupArray[index] = id & 0xFF;
    }
    void setGroupAttribute(u32 index, u32 value) override
    {
        if (index >= GlobGroupCount)
            return fail(GlobWriterOutOfRange);
        block_.groupAttributeArray[index] = value;
    }
    void setWithoutModel(bool on) override { setFlag(GlobFileFlagWithoutModel, on); }
    void setFlag3(bool on) override { setFlag(GlobFileFlag3, on); }
    void setFlag4(bool on) override { setFlag(GlobFileFlag4, on); }

private:
    // Forgets the run but leaves the names in pre_ for the next begin to drop. end_ needs no reset
    // because room() tests current_ before using it.
    void reinitialise()
    {
        fileName_ = StringId();
        active_ = inBlock_ = false;
        start_ = current_ = nullptr;
    }

    void setFlag(u32 value, bool on)
    {
        u32& flags = block_.globFileBlock2.globFileBlock.flags;
        flags = on ? flags | value : flags & ~value;
    }

    // Answers 0 when there is no active run or no buffer, so the marshal calls are offered no
    // space.
    u32 room() const { return active_ && current_ ? u32(end_ - current_) : 0; }
    bool failed() const { return error_ != GlobWriterNoError; }
    // Keeps the first error, since later ones are often only its consequences.
    void fail(const WChar* text)
    {
        if (!failed())
            error_ = text;
    }
    // Advances by a record's bytes; 0 bytes means it did not fit.
    void put(u32 bytes)
    {
        if (bytes == 0)
            fail(GlobWriterNoRoom);
        current_ += bytes;
    }

    // Removes materials without a colours name and records in map_ where the others went. With
    // materials 0, 1 and 2 and an empty 1, map_ becomes 0, GlobNoMaterial, 1 and the count 2. It
    // renumbers pre_ in place, so it must run once per glob, which preWritten_ ensures.
    void compactMaterials()
    {
        u32 kept = 0;
        for (u32 i = 0; i < pre_.numCustomMaterials; ++i) {
            GlobFileMaterialAttr& a = pre_.customMaterialAttrArray[i];
            if (IsEmptyName(a.colorsLibAndFilename)) {
                map_[i] = GlobNoMaterial;
                DropName(&a.colorsLibAndFilename);
                DropName(&a.opacityLibAndFilename);
                continue;
            }
            map_[i] = u8(kept);
            if (kept != i) {
                // The references move with the entry. Clearing the source without dropping its
                // names leaves one owner, so DropNames will not release them twice.
                pre_.customMaterialAttrArray[kept] = a;
                a = GlobFileMaterialAttr{};
            }
            ++kept;
        }
        pre_.numCustomMaterials = kept;
    }

    // Runs once, from the first beginBlock or from finishGlob, while current_ still stands right
    // after the header.
    void writePreBlocks()
    {
        compactMaterials();
        preWritten_ = true;
        preSize_ = GlobFilePreBlocks3Marshal(pre_, current_, room());
        put(preSize_);
    }

    void releaseBuffer() { own_.reset(); }

    GlobFilePreBlocks3 pre_{};
    GlobFileBlock3 block_{};
    // Bit j is set once joint j of the open block has been given.
    u32 jointsSet_ = 0;
    // Indexed by LOD, then slot, in compacted material numbers. It is kept apart from the record
    // because the stored row width is unknown until endBlock.
    u8 substitutions_[4][4] = {};
    std::unique_ptr<u8[]> own_;
    u8* start_ = nullptr;
    u8* current_ = nullptr;
    u8* end_ = nullptr;
    u8* afterHeader_ = nullptr;
    u32 preSize_ = 0;
    bool active_ = false;
    bool inBlock_ = false;
    bool preWritten_ = false;
    bool ownBuffer_ = false;
    bool saveToFile_ = false;
    u32* sizeOut_ = nullptr;
    StringId fileName_;
    const WChar* error_ = GlobWriterNoError;
    // From the caller's material number to the number in the file, or GlobNoMaterial for a dropped
    // material.
    u8 map_[GlobCustomMaterialSlots] = {};
};

// Reads format versions 1 to GlobFileVersion by lifting the older records into the newest ones, so
// that makeDesc handles a single record type.
class GlobReader1 final : public PixGlobReader, public RunModeMixIn
{
public:
    void setData(const u8* data) override { data_ = data; }
    void setLength(u32 length) override { length_ = length; }
    void setLayout(PixGlobLayout* layout) override { layout_ = layout; }

    // Uses the layout, data and length set beforehand and wraps readGlob in an operation of its
    // own, so blocks added before a failure are cancelled together. Returns 0 on success.
    u32 read(bool ignoreLodRanges, PixGlobReadObserver* observer) override
    {
        if (!layout_)
            return 1;
        PixGlobLayoutOperation* operation = layout_->beginOperation();
        const u32 result = readGlob(layout_, operation, data_, length_, ignoreLodRanges, observer);
        if (result == 0)
            operation->commit();
        else
            operation->cancel();
        return result;
    }

    // Works in two passes: decode and check each record, then build descriptions and add them. The
    // caller owns the operation and must commit or cancel it. Returns 0 on success, 1 for a
    // refusal, or the first nonzero result of addBlock.
    u32 readGlob(PixGlobLayout* layout, PixGlobLayoutOperation* operation, const u8* data, u32 length,
                 bool ignoreLodRanges, PixGlobReadObserver* observer) override
    {
        if (!layout || !operation || (!data && length))
            return 1;
        u32 pos = 0;
        unsigned used = 0;
        GlobFileHeader1 header{};
        if (GlobFileHeader1Demarshal(data, length, &header, &used) != Ok || header.typeVersion.type != GlobFileType ||
            header.typeVersion.version < 1 || header.typeVersion.version > GlobFileVersion)
            return refuse(u"not a glob file of versions 1 to 5");
        const u32 version = header.typeVersion.version;
        pos += used;

        DropNames(&pre_);
        pre_ = GlobFilePreBlocks3{};
        // Version 1 has the plain record, 2 and 3 add material names and flags, and 4 onwards has
        // full material attributes. Block records change at other versions, see decodeBlock.
        if (version == 1) {
            if (GlobFilePreBlocksDemarshal(data + pos, length - pos, &pre_.globFilePreBlocks, &used) != Ok)
                return refuse(u"its file-wide record does not decode");
        } else if (version <= 3) {
            DropNames(&pre2_);
            pre2_ = GlobFilePreBlocks2{};
            if (GlobFilePreBlocks2Demarshal(data + pos, length - pos, &pre2_, &used) != Ok)
                return refuse(u"its file-wide record does not decode");
            pre_.globFilePreBlocks = pre2_.globFilePreBlocks;
            // The name references now belong to pre_. The old holder is cleared without dropping
            // them, otherwise the next read would release them twice; the material names below are
            // moved the same way.
            pre2_.globFilePreBlocks = GlobFilePreBlocks{};
            pre_.numCustomMaterials = pre2_.numCustomMaterials;
            for (u32 i = 0; i < pre_.numCustomMaterials; ++i) {
                GlobFileMaterialAttr& a = pre_.customMaterialAttrArray[i];
                a.colorsLibAndFilename = pre2_.customMaterialNameArray[i].name;
                pre2_.customMaterialNameArray[i].name = StringIdLeaky();
                // This older record supplies neither an opacity name nor a combiner mode, so both
                // get fixed values.
                a.opacityLibAndFilename = StringIdLeaky();
                a.flags = pre2_.customMaterialAttrFlagsArray[i];
                a.combinerMode = 2;
            }
        } else if (GlobFilePreBlocks3Demarshal(data + pos, length - pos, &pre_, &used) != Ok) {
            return refuse(u"its file-wide record does not decode");
        }
        pos += used;
        const GlobFilePreBlocks& p = pre_.globFilePreBlocks;

        // Every block record must decode within the data before anything changes.
        u8 listed[255];
        u32 listedCount = 0;
        bool tooManyGroups = false;
        // The decoded records are kept for the second pass.
        if (decoded_.size() < p.numBlocks)
            decoded_.resize(p.numBlocks);
        for (u32 i = 0; i < p.numBlocks; ++i) {
            GlobFileBlock3& block = decoded_[i];
            if (!decodeBlock(version, data, length, &pos, &block))
                return refuse(u"a block record does not decode");
            const GlobFileBlock& b = block.globFileBlock2.globFileBlock;
            for (u32 g = 0; g < b.numGroups; ++g) {
                const u8 id = u8(b.groupArray[g]);
                if (std::find(listed, listed + listedCount, id) != listed + listedCount)
                    continue;
                // An id is one byte, so 256 values are possible, and only a file that uses every
                // one of them is refused.
                if (listedCount == 255)
                    tooManyGroups = true;
                else
                    listed[listedCount++] = id;
            }
        }
        if (tooManyGroups)
            return refuse(u"it names more than 255 group ids");

        // A first range of 0 means the file has none to apply.
        if (p.lod0Range != 0 && !ignoreLodRanges) {
            const double ranges[4] = {double(p.lod0Range), double(p.lod1Range), double(p.lod2Range), double(p.lod3Range)};
            layout->setLodRanges(ranges);
        }
        // Version 1 has no custom materials, so each substitution index would be out of range.
        const u32 materialCount = version >= 2 ? pre_.numCustomMaterials : 0;
        for (u32 i = 0; i < materialCount; ++i) {
            const GlobFileMaterialAttr& a = pre_.customMaterialAttrArray[i];
            GlobCustomMaterialDesc& m = materials_[i];
            m = GlobCustomMaterialDesc();
            m.colorsLibAndFilename = StringId(a.colorsLibAndFilename);
            m.opacityLibAndFilename = StringId(a.opacityLibAndFilename);
            m.flags = a.flags;
            m.combinerMode = a.combinerMode;
            m.name = Glob::customMaterialKey(m);
        }

        // Group ids in the file may already be in use in the layout, so one unused id is requested
        // for each distinct one. If the file lists 7 and 3, blocks in group 3 get granted[1].
        u8 granted[256];
        if (layout->freeGroupIds(granted, listedCount) < listedCount)
            return 1;
        // A glob without blocks is valid, and its LOD ranges have been applied by now.
        if (p.numBlocks == 0)
            return 0;

        for (u32 i = 0; i < p.numBlocks; ++i) {
            GlobBlockDesc desc;
            makeDesc(decoded_[i], version, materialCount, listed, listedCount, granted, &desc);
            // The observer sees the finished description before the block is added, so it also
            // sees one that addBlock then rejects.
            if (observer)
                observer->seeBlock(desc);
            const u32 result = operation->addBlock(desc, materialCount, materials_, nullptr);
            if (result != 0)
                return result;
        }
        return 0;
    }

private:
    // Logs the reason and returns 1, so that readGlob can return the call itself.
    static u32 refuse(const WChar* why)
    {
        ZLOG(sLog, 2, u"Glob file refused: %s.\n", why);
        return 1;
    }

    // Decodes one record into the newest type and moves *pos past it. Versions 1 and 2 use the
    // basic record, 3 and 4 add an id and attributes, and 5 adds group attributes. On a decoding
    // failure *pos stays where it was.
    static bool decodeBlock(u32 version, const u8* data, u32 length, u32* pos, GlobFileBlock3* out)
    {
        *out = GlobFileBlock3{};
        // Records of versions 1 and 2 carry no id; 0xFFFF becomes -1 in makeDesc.
        out->globFileBlock2.sku = 0xFFFF;
        unsigned used = 0;
        Result r;
        if (version <= 2)
            r = GlobFileBlockDemarshal(data + *pos, length - *pos, &out->globFileBlock2.globFileBlock, &used);
        else if (version <= 4)
            r = GlobFileBlock2Demarshal(data + *pos, length - *pos, &out->globFileBlock2, &used);
        else
            r = GlobFileBlock3Demarshal(data + *pos, length - *pos, out, &used);
        if (r != Ok || used > length - *pos)
            return false;
        *pos += used;
        const GlobFileBlock& b = out->globFileBlock2.globFileBlock;
        // The loops over groupArray rely on this bound, since the count comes from the file.
        return b.numGroups <= GlobGroupCount && out->numGroupAttributes <= GlobGroupCount;
    }

    // Turns a decoded record into a block description, replacing file-local numbers: group ids
    // through listed and granted, the model index by its name. Each id is found in listed, because
    // the first pass put it there.
    void makeDesc(const GlobFileBlock3& record, u32 version, u32 materialCount, const u8* listed, u32 listedCount,
                  const u8* granted, GlobBlockDesc* desc)
    {
        const GlobFileBlock2& b2 = record.globFileBlock2;
        // A copy, because the joints may be rescaled below while the decoded record stays
        // unchanged.
        GlobFileBlock b = b2.globFileBlock;
        GlobInitBlockDesc(desc);
        desc->flags = 0;
        desc->blockFamilyIndex = b.blockFamilyIndex;
        std::fill(std::begin(desc->attributes), std::end(desc->attributes), u16(0xFFFF));
        for (u32 i = 0; i < b2.numAttributes && i < 16; ++i)
            desc->attributes[i] = u16(b2.attributeArray[i]);
        desc->id = s16(u16(b2.sku));
        if (b.numJoints == 2)
            desc->flags |= GlobBlockFlagTwoTransforms;
        if (b.flags & GlobFileFlag3)
            desc->flags |= GlobBlockFlag3;
        if (b.flags & GlobFileFlag4)
            desc->flags |= GlobBlockFlag4;
        GlobClearGroups(desc);
        for (u32 g = 0; g < b.numGroups; ++g) {
            const u8 id = u8(b.groupArray[g]);
            const u32 at = u32(std::find(listed, listed + listedCount, id) - listed);
            desc->groups[g] = granted[at];
            // Files before version 5 have no group attributes, so their groups get 0.
            desc->groupAttributes[g] = g < record.numGroupAttributes ? record.groupAttributeArray[g] : 0;
        }
        // For a block without a model, the stored family and model index are fillers and are
        // replaced rather than read.
        if (b.flags & GlobFileFlagWithoutModel) {
            desc->flags |= GlobBlockFlagPlaceholder;
            desc->blockFamilyIndex = 0xFFFFFFFFu;
            desc->bublName = StringId();
        } else {
            const GlobFilePreBlocks& p = pre_.globFilePreBlocks;
            desc->bublName = b.bublIndex < p.numBubls ? StringId(p.bublArray[b.bublIndex].name) : StringId();
        }
        GlobClearSubstitutions(desc);
        if (version >= 2) {
            // Undoes the packing of endBlock: a count of 8 gives n = 2, and entry 5 returns to LOD
            // 2, slot 1, which is index 9 of the description. The cap at 4 keeps k within a row of
            // four slots.
            const u32 n = std::min(b.numTexSubs4Lods / 4, 4u);
            for (u32 r = 0; r < 4; ++r)
                for (u32 k = 0; k < n; ++k) {
                    const u32 s = b.texSubArray[r * n + k];
                    // An index past the file's materials names none.
                    desc->materialSubstitutions[r * 4 + k] = s < materialCount ? u8(s) : GlobNoMaterial;
                }
            // Depends on the stored count alone, so it is set even if each index turned out to
            // name no material.
            if (n != 0)
                desc->flags |= GlobBlockFlagDrawVariant;
        }
        // Must come before the matrices are built from the joints.
        if (b.flags & GlobFileFlagWithoutModel)
            GlobScaleJointRotations(b.jointArray, b.numJoints, 10.0);
        MatrixFromJoint(b.jointArray[0], &desc->transform1);
        // With a single joint both transforms are the same, so code that reads transform2 still
        // finds a usable matrix.
        if (b.numJoints >= 2)
            MatrixFromJoint(b.jointArray[1], &desc->transform2);
        else
            desc->transform2 = desc->transform1;
    }

    const u8* data_ = nullptr;
    u32 length_ = 0;
    PixGlobLayout* layout_ = nullptr;
    GlobFilePreBlocks3 pre_{};
    GlobFilePreBlocks2 pre2_{};
    GlobCustomMaterialDesc materials_[GlobCustomMaterialSlots];
    // Grows but does not shrink, to reuse its memory. Entries beyond the current file's numBlocks
    // may be left from an earlier one, so loops must go by numBlocks and not by size().
    std::vector<GlobFileBlock3> decoded_;
};

GlobReader1* sReader = nullptr;
GlobWriter1* sWriter = nullptr;

} // namespace

PixGlobReader* GetGlobReader()
{
    if (!sReader) {
        // Process-wide: made in the system domain, never destroyed.
        FidSystemScope system;
        sReader = new GlobReader1();
        sReader->setRunMode(RunModeOperating);
    }
    return sReader;
}

PixGlobWriter* GetGlobWriter()
{
    if (!sWriter) {
        FidSystemScope system;
        sWriter = new GlobWriter1();
        sWriter->setRunMode(RunModeOperating);
    }
    return sWriter;
}

// Creates both objects ahead of their first use and returns the writer.
PixGlobWriter* GlobMakeInstances()
{
    GetGlobReader();
    return GetGlobWriter();
}

// Writes to buffer, or with a null buffer to the file whose name was given to the same writer
// through setFileName. sizeOut is used only with a buffer. Returns 0 on success and 1 on failure.
u32 Glob::writeGlob(u8* buffer, u32 size, u32* sizeOut, PixGlobBlockFilter* filter)
{
    PixGlobWriter* w = GetGlobWriter();
    if (buffer)
        w->begin(buffer, size, sizeOut);
    else
        w->beginToFile();
    PixSom* models[GlobDistinctModelsListed];
    const u32 modelCount = distinctModels(models);
    w->setNumBubls(modelCount);
    for (u32 i = 0; i < modelCount; ++i)
        w->setBublName(i, models[i]->name());
    // All slots are passed, used or not, so that the substitutions in the blocks can keep the
    // glob's own slot numbers. The writer then drops the empty ones and renumbers.
    w->setNumCustomMaterials(GlobCustomMaterialSlots);
    const GlobCustomMaterialDesc unused; // bound, not copied, for each free entry
    for (u32 i = 0; i < GlobCustomMaterialSlots; ++i)
        w->setCustomMaterial(i, custom_[i].references ? custom_[i].desc : unused);
    w->setLodRanges(lodRanges_);
    if (blockCount_ == 0)
        return w->finishGlob() == Ok ? 0 : 1;
    GlobBlockDesc filtered;
    for (u32 i = 0; i < blockCount_; ++i) {
        GlobBlock* block = table_[i];
        PixGlobBlockWriter* b = w->beginBlock();
        // The filter changes a copy, so the glob's stored description stays as it was.
        if (filter) {
            filtered = block->desc;
            filter->filterBlock(block, &filtered);
        }
        const GlobBlockDesc& desc = filter ? filtered : block->desc;
        // The block's model index, from the list made above.
        u32 modelIndex = GlobDistinctModelsListed;
        // The model comes from the block itself, so a filter that edits the description does not
        // alter which model is written.
        if (!block->isPlaceholder()) {
            modelIndex = 0;
            for (u32 m = 0; m < modelCount; ++m)
                if (models[m] == block->model) {
                    modelIndex = m;
                    break;
                }
        }
        b->setBlockFamilyIndex(desc.blockFamilyIndex);
        b->setBublIndex(modelIndex);
        b->setFlag3(desc.flags & GlobBlockFlag3);
        b->setFlag4(desc.flags & GlobBlockFlag4);
        for (u32 lod = 0; lod < 4; ++lod)
            for (u32 slot = 0; slot < 4; ++slot)
                b->setMaterialSubstitution(lod, slot, desc.materialSubstitutions[lod * 4 + slot]);
        // The second joint is handed over in either case; the joint count tells the reader whether
        // to use it.
        const bool two = desc.flags & GlobBlockFlagTwoTransforms;
        b->setNumJoints(two ? 2 : 1);
        b->setJoint(0, desc.transform1);
        b->setJoint(1, desc.transform2);
        for (u32 g = 0; g < GlobGroupCount; ++g) {
            b->setGroup(g, desc.groups[g]);
            b->setGroupAttribute(g, desc.groupAttributes[g]);
        }
        b->setWithoutModel(desc.flags & GlobBlockFlagPlaceholder);
        b->setId(u16(desc.id));
        for (u32 a = 0; a < 16; ++a)
            b->setAttribute(a, desc.attributes[a]);
        // Range errors from the setters above also show up here, since those calls return nothing.
        if (w->endBlock() != Ok) {
            w->abortGlob();
            return 1;
        }
    }
    return w->finishGlob() == Ok ? 0 : 1;
}
