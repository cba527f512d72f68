/*
 * Turns the bytes of an emotion file into an EmotionAssetData tree. EmotionFileRead checks the
 * header and picks a reader by version; that reader pulls records in file order from a
 * RecordReader, starting with the header again. Version 3 records are converted to the current
 * layout and put in one made-up group, while versions 5 and 6 share ReadGroups and differ only in
 * the group record. A failed read discards the partial tree and yields null.
 */
#include "Emotion/EmotionFile.h"

#include "LogApi/Log.h"

#include <memory>

namespace {

LogFacilityHandle sLog(u"Emotion");

// Reads records one after another within the data; the first failure sticks.
class RecordReader
{
public:
    RecordReader(const u8* data, u32 length) : data_(data), length_(length) {}

    template <typename R>
    bool read(Result (*demarshal)(const void*, unsigned, R*, unsigned*), R* out)
    {
        if (failed_)
            return false;
        unsigned used = 0;
        // Reported use beyond the bytes left counts as damage; with that check offset_ cannot pass
        // length_, so the subtractions here and in remaining() do not wrap.
        if (offset_ > length_ || demarshal(data_ + offset_, length_ - offset_, out, &used) != Ok ||
            used > length_ - offset_) {
            failed_ = true;
            return false;
        }
        offset_ += used;
        return true;
    }
    // Zero after a failure, so a check against it refuses any nonzero count.
    u32 remaining() const { return failed_ ? 0 : length_ - offset_; }

private:
    const u8* data_;
    u32 length_;
    u32 offset_ = 0;
    bool failed_ = false;
};

// Starts from a cleared record so that fields not set here still hold defined values; the
// amplitude range is fixed at 1.0 and both blend times at 5.
void FromOld(const EmotionExpressionDataOld& old, EmotionExpressionData* out)
{
    *out = EmotionExpressionData{};
    out->expressionName = old.expressionName;
    out->skinName = old.skinName;
    out->timingData = old.timingData;
    out->minAmplitudeMult = 1.0f;
    out->maxAmplitudeMult = 1.0f;
    out->amplitudeModifiable = 1;
    out->startBlendTime = 5;
    out->endBlendTime = 5;
}

void FromOld(const EmotionGestureDataOld& old, EmotionGestureData* out)
{
    *out = EmotionGestureData{};
    out->gestureName = old.gestureName;
    out->baseGestureName = StringIdLeaky();
    // Type 1 is the one the gesture engine adds on top of the pose, so version 3 gestures do not
    // replace the joints beneath them.
    out->type = 1;
    out->amplitudeModifiable = 1;
    out->timingData = old.timingData;
    out->subSkeletonBitField = old.subSkeletonBitField;
    // The engine draws min + r * (max - min), so equal limits of 1.0 give exactly 1.0 whatever the
    // draw.
    out->minAmplitudeMult = 1.0f;
    out->maxAmplitudeMult = 1.0f;
    out->startBlendTime = old.startBlendTime;
    out->endBlendTime = old.endBlendTime;
    out->unusedBlendWeight = 1.0f;
    out->unusedBlendChannel = 0;
}

void FromOld(const EmotionMoodicloudDataOld& old, EmotionMoodicloudData* out)
{
    *out = EmotionMoodicloudData{};
    out->type = old.type;
    out->textureName = old.textureName;
    out->cloudDuration = old.cloudDuration;
    out->moodiconDuration = old.moodiconDuration;
    out->creationInterval = old.creationInterval;
    out->width = old.width;
    out->height = old.height;
    out->billBoard = old.billBoard;
    out->textureFlip = old.textureFlip;
    out->reversed = 0;
    out->uintParam = 0;
    out->launchControlPoint = old.launchControlPoint;
    out->targetControlPoint = old.targetControlPoint;
    out->launchSoundName = old.launchSoundName;
    out->travelingSoundName = old.travelingSoundName;
    out->arrivalSoundName = old.arrivalSoundName;
}

EmotionAssetData* ReadVersion3(RecordReader& in, u32* size)
{
    EmotionFileHeaderOld header;
    if (!in.read(EmotionFileHeaderOldDemarshal, &header))
        return nullptr;
    // Held by unique_ptr so an early return frees the half-read tree; release() at the end passes
    // it to the caller.
    std::unique_ptr<EmotionAssetData> emotion(new EmotionAssetData());
    emotion->numGroups = 1;
    emotion->groups.resize(1);
    EmotionAssetGroupData& group = emotion->groups[0];
    EmotionGroupData& g = group.groupData;
    // Version 3 takes only the three counts from the file; the remaining group fields get these
    // fixed values, and autoReplay keeps its default of false.
    g.groupName = StringIdLeaky();
    g.probPlaying = 1.0f;
    g.canImmediatelyReplay = 1;
    g.gazeEnabled = 1;
    g.reserved = 0;
    g.minTimeoutSteps = 0;
    g.maxTimeoutSteps = 4095;
    g.minPlayBackSpeed = 1.0f;
    g.maxPlayBackSpeed = 1.0f;
    g.numExpressions = header.numExpressions;
    g.numGestures = header.numGestures;
    g.numMoodiclouds = header.numMoodiclouds;
    group.expressions.resize(header.numExpressions);
    // Records lie in the file as expressions, gestures, moodiclouds. The reader only moves
    // forward, so the loops must keep this order.
    for (EmotionExpressionData& e : group.expressions) {
        EmotionExpressionDataOld old;
        if (!in.read(EmotionExpressionDataOldDemarshal, &old))
            return nullptr;
        FromOld(old, &e);
    }
    group.gestures.resize(header.numGestures);
    for (EmotionGestureBlendData& e : group.gestures) {
        EmotionGestureDataOld old;
        if (!in.read(EmotionGestureDataOldDemarshal, &old))
            return nullptr;
        FromOld(old, &e.gesture);
    }
    group.moodiclouds.resize(header.numMoodiclouds);
    for (EmotionMoodicloudData& e : group.moodiclouds) {
        EmotionMoodicloudDataOld old;
        if (!in.read(EmotionMoodicloudDataOldDemarshal, &old))
            return nullptr;
        FromOld(old, &e);
    }
    *size = (header.numMoodiclouds + header.numGestures) * 64 + header.numExpressions * 40 + 72;
    // The size for 2 expressions, 1 gesture and 1 moodicloud is 2 * 64 + 2 * 40 + 72 = 280.
    return emotion.release();
}

// The blend header, axis headers and name grid after a gesture of the grid type.
bool ReadGrid(RecordReader& in, EmotionGestureBlendData* gesture, u32* tableBytes)
{
    EmotionGestureBlendDataHeader header;
    if (!in.read(EmotionGestureBlendDataHeaderDemarshal, &header))
        return false;
    if (header.numAxes != 2) {
        ZLOG(sLog, 3, u"Emotion gesture blend grid with %u axes refused.\n", header.numAxes);
        return false;
    }
    EmotionGestureBlendDataAxisHeader axis1, axis2;
    if (!in.read(EmotionGestureBlendDataAxisHeaderDemarshal, &axis1) ||
        !in.read(EmotionGestureBlendDataAxisHeaderDemarshal, &axis2))
        return false;
    gesture->axis1Rows = axis1.axisNumRows;
    gesture->axis2Rows = axis2.axisNumRows;
    // Axis 1 varies fastest, as gridName expects: with 3 rows on axis 1 and 2 on axis 2 there are
    // 6 names, and (1, 1) is index 1 * 3 + 1 = 4.
    const u32 count = axis1.axisNumRows * axis2.axisNumRows;
    // Each name takes at least one byte.
    if (count > in.remaining())
        return false;
    gesture->names.resize(count);
    for (StringIdLeaky& name : gesture->names) {
        EmotionGestureBlendDataAnimationName record;
        if (!in.read(EmotionGestureBlendDataAnimationNameDemarshal, &record))
            return false;
        name = record.gestureName;
        // The counted size of a name is 4 bytes plus two per unit and terminator, so a four-unit
        // name adds 4 + 2 * 5 = 14.
        u32 units = 0;
        for (const WChar* c = name.chars(); c && *c; ++c)
            ++units;
        *tableBytes += 4 + 2 * (units + 1);
    }
    *tableBytes += 4 * axis2.axisNumRows;
    return true;
}

// Lets ReadGroups be written once for both group layouts: the current record is copied whole, a
// version 5 record field by field.
template <typename G>
void TakeGroup(const G& record, EmotionGroupData* out);

template <>
void TakeGroup(const EmotionGroupData& record, EmotionGroupData* out)
{
    *out = record;
}

template <>
void TakeGroup(const EmotionGroupDataVersion5& record, EmotionGroupData* out)
{
    *out = EmotionGroupData{};
    out->groupName = record.groupName;
    out->probPlaying = record.probPlaying;
    out->canImmediatelyReplay = record.canImmediatelyReplay;
    out->gazeEnabled = 1;
    out->reserved = 0;
    out->minTimeoutSteps = record.minTimeoutSteps;
    out->maxTimeoutSteps = record.maxTimeoutSteps;
    out->minPlayBackSpeed = record.minPlayBackSpeed;
    out->maxPlayBackSpeed = record.maxPlayBackSpeed;
    out->numExpressions = record.numExpressions;
    out->numGestures = record.numGestures;
    out->numMoodiclouds = record.numMoodiclouds;
}

template <typename G>
EmotionAssetData* ReadGroups(RecordReader& in, Result (*groupDemarshal)(const void*, unsigned, G*, unsigned*),
                             u32* size)
{
    EmotionFileHeader header;
    EmotionGroupHeader groups;
    if (!in.read(EmotionFileHeaderDemarshal, &header) || !in.read(EmotionGroupHeaderDemarshal, &groups))
        return nullptr;
    if (groups.totalNumGroups == 0) {
        ZLOG(sLog, 3, u"Emotion file without groups refused.\n");
        return nullptr;
    }
    // Each group record takes at least one byte.
    if (groups.totalNumGroups > in.remaining())
        return nullptr;
    std::unique_ptr<EmotionAssetData> emotion(new EmotionAssetData());
    emotion->autoReplay = groups.autoReplay != 0;
    emotion->numGroups = groups.totalNumGroups;
    emotion->groups.resize(groups.totalNumGroups);
    // Extra bytes of the name grids, summed by ReadGrid across the groups. The rest of the size
    // comes from the header totals: 1 group, 2 expressions, 1 gesture and no moodicloud give 64 +
    // 80 + 60 + 12 = 216.
    u32 tableBytes = 0;
    for (EmotionAssetGroupData& group : emotion->groups) {
        G record;
        if (!in.read(groupDemarshal, &record))
            return nullptr;
        TakeGroup(record, &group.groupData);
        group.expressions.resize(group.groupData.numExpressions);
        for (EmotionExpressionData& e : group.expressions)
            if (!in.read(EmotionExpressionDataDemarshal, &e))
                return nullptr;
        group.gestures.resize(group.groupData.numGestures);
        for (EmotionGestureBlendData& e : group.gestures) {
            if (!in.read(EmotionGestureDataDemarshal, &e.gesture))
                return nullptr;
            // Grid data follows its own gesture record directly, so it must be read before the
            // next gesture.
            if (e.gesture.type == EmotionGestureTypeGrid && !ReadGrid(in, &e, &tableBytes))
                return nullptr;
        }
        group.moodiclouds.resize(group.groupData.numMoodiclouds);
        for (EmotionMoodicloudData& e : group.moodiclouds)
            if (!in.read(EmotionMoodicloudDataDemarshal, &e))
                return nullptr;
    }
    *size = (groups.totalNumGestures + groups.totalNumMoodiclouds) * 64 + groups.totalNumExpressions * 40 +
            groups.totalNumGroups * 60 + 12 + tableBytes;
    return emotion.release();
}

}  // namespace

EmotionAssetData* EmotionFileRead(const u8* data, u32 length, u32* size)
{
    static const u8 none = 0;
    // convertChain may pass an empty vector's data(), which can be null. Pointing at a static byte
    // with length 0 keeps the pointer arithmetic and the demarshaller off null.
    if (!data)
        data = &none, length = 0;
    EmotionFileHeader header;
    unsigned used = 0;
    if (EmotionFileHeaderDemarshal(data, length, &header, &used) != Ok || header.type != EmotionFileType)
        return nullptr;
    // Starts at offset 0, not after the header just checked, because the version readers each read
    // a header of their own.
    RecordReader in(data, length);
    u32 loaded = 0;
    EmotionAssetData* emotion = nullptr;
    switch (header.version) {
    case 3:
        emotion = ReadVersion3(in, &loaded);
        break;
    case 5:
        emotion = ReadGroups(in, EmotionGroupDataVersion5Demarshal, &loaded);
        break;
    case 6:
        emotion = ReadGroups(in, EmotionGroupDataDemarshal, &loaded);
        break;
    default:
        ZLOG(sLog, 3, u"Emotion file version %u refused.\n", header.version);
        return nullptr;
    }
    // *size is written only on success, and size itself may be null.
    if (emotion && size)
        *size = loaded;
    return emotion;
}
