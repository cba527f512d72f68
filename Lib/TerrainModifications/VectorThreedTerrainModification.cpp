/*
 * Runs a terrain modification in one of two roles, chosen at construction. The live role collects
 * records in warehouse_ until start() turns the header into samples_; the large record's bytes,
 * which may arrive before or after that, fill the samples, and applyLargeDasp() then registers
 * them with the terrain database. The sandbox role has no warehouse: configure() supplies a block
 * and its sample arrays, which writeStateRecords() and addLargeDaspFile() write out in record
 * form. The environment must be set before start(), because the database found there gives the
 * position and takes the registration. Leaving Operating unregisters the samples before
 * clearState() frees them.
 */
#include "TerrainModifications/VectorThreedTerrainModification.h"

#include "ContentVp/ContentVp1.h"
#include "DallocClient/PoxDallocMan1.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dob/DobPosition.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Swob/SwobLargeDaspFile.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "TerrainCoord/PixTerrainDb.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Terrain");

// One template serves both roles; each instantiation has its own static name and passes its flag
// on to the object it creates.
template <bool Sandbox>
class VtmFactory final : public PiDiraFactory
{
public:
    StringId typeName() override
    {
        static const StringId name = GetStringId(Sandbox ? SandboxVectorThreedTerrainModificationTypeName
                                                         : VectorThreedTerrainModificationTypeName);
        return name;
    }
    unsigned diraHeapSize() override { return VectorThreedTerrainModificationHeapSize; }
    unsigned diraLowWaterFids() override { return VectorThreedTerrainModificationLowWaterFids; }
    PiDira* createDira() override { return new VectorThreedTerrainModification(Sandbox); }
};

// The factory is built on the first call, so the registrants below can be handed a function
// without depending on the order in which static objects are initialised.
template <bool Sandbox>
PiDiraFactory* MakeVtmFactory()
{
    static VtmFactory<Sandbox> factory;
    return &factory;
}

const DiraFactoryRegistrant sRegistrant(MakeVtmFactory<false>);
const DiraFactoryRegistrant sSandboxRegistrant(MakeVtmFactory<true>);

// One record's text as a buffer of its own.
void AppendRecordText(PoTbufChain** chain, const VtmDasp& record)
{
    char text[VtmStateRecordTextSize];
    const int n = VtmDaspPrettyPrintToBuffer(text, sizeof text, &record);
    // A record that does not print adds nothing to the chain.
    if (n <= 0)
        return;
    PoTbufChain* block = MakeTbufChain(0, TBUF_HERE);
    // Copies n characters without the terminating null, so the records' texts join directly.
    std::memcpy(block->extend(u32(n), TBUF_HERE), text, size_t(n));
    TbufChainAppend(chain, block);
}

}  // namespace

VectorThreedTerrainModification::VectorThreedTerrainModification(bool sandbox)
    : sandbox_(sandbox), contentVp_(NewContentVp1())
{
    // Needs contentVp_, which the initialiser list has already created.
    makeLargeDaspMan();
    clearState();
}

VectorThreedTerrainModification::~VectorThreedTerrainModification()
{
    // Unregisters the samples while they still exist; the members are destroyed only after this
    // body.
    if (runMode_ == RunModeOperating)
        stop();
    // Releases the helper manager and with it the large record manager.
    contentVp_->deleteMe();
}

// The manager is added to contentVp_'s helpers and released with them, so largeDaspMan_ is a
// borrowed pointer that must not be deleted here. The prefix set here is the record code that
// receive() routes back to the manager, and as its user this object gets receiveLargeDasp().
void VectorThreedTerrainModification::makeLargeDaspMan()
{
    largeDaspMan_ = NewSwobLargeDaspMan();
    largeDaspMan_->setSwobLargeDaspManUser(this);
    largeDaspMan_->setDaspCodePrefix(VtmLargeDaspPrefix);
    largeDaspMan_->useLargeDaspCode(VtmLargeDaspCode);
    contentVp_->subthobMan()->addSubthob(largeDaspMan_->subthob());
}

void VectorThreedTerrainModification::clearState()
{
    largeDaspArrived_ = false;
    largeDasp_.clear();
    // Has to come before samples_ and terrainDb_ are dropped. After stop() registered_ is already
    // false, so nothing is unregistered twice.
    if (registered_ && terrainDb_ != nullptr && samples_ != nullptr)
        terrainDb_->unregisterThreedMod(samples_.get());
    registered_ = false;
    samples_.reset();
    mask_ = nullptr;
    heights_ = nullptr;
    attributes_ = nullptr;
    warehouse_.reset();
    // The database pointer goes too, so setEnvironment() must run again before another start().
    terrainDb_ = nullptr;
    runMode_ = RunModeReboot;
    // Only the live role gets a warehouse; receive(), start() and readyToGoOperating() all test
    // for null.
    if (!sandbox_) {
        warehouse_ = std::make_unique<VtmDaspWarehouse>();
        warehouse_->clear();
    }
}

// --- The host's face -------------------------------------------------------------------------

void VectorThreedTerrainModification::setRunMode(int mode)
{
    FidInnerScope inside(this);
    if (mode == RunModeOperating) {
        if (runMode_ == RunModeReboot) {
            start();
            // Set only after start() returns. A large record delivered while start() runs is
            // therefore just stored, and start() applies it at its end.
            runMode_ = RunModeOperating;
        }
        return;
    }
    // Any mode other than Operating ends here and resets the object, even if it was not running.
    if (runMode_ == RunModeOperating)
        stop();
    clearState();
}

void* VectorThreedTerrainModification::getInterface(const StringId& name, int index)
{
    FidInnerScope inside(this);
    if (index > 0)
        return nullptr;
    // Each cast selects the base before the pointer becomes void*, since the bases can lie at
    // different addresses in the object. The caller must cast back to exactly the interface it
    // named.
    if (name == InterfaceStringId<PixEditableObject>())
        return static_cast<PixEditableObject*>(&editable_);
    if (name == InterfaceStringId<PoxSandboxVectorThreedTerrainModification>())
        return static_cast<PoxSandboxVectorThreedTerrainModification*>(this);
    // Null until start() has accepted a header.
    if (name == InterfaceStringId<PixThreedTerrainModification>())
        return samples_ != nullptr ? static_cast<PixThreedTerrainModification*>(samples_.get()) : nullptr;
    if (name == InterfaceStringId<PiDira>())
        return static_cast<PiDira*>(this);
    if (name == InterfaceStringId<PiWobPresence>())
        return static_cast<PiWobPresence*>(this);
    return nullptr;
}

void VectorThreedTerrainModification::setDoid(u64 doid)
{
    FidInnerScope inside(this);
    doid_ = doid;
    contentVp_->setDoid(doid);
}

void VectorThreedTerrainModification::setDiraType(u32 type)
{
    FidInnerScope inside(this);
    diraType_ = type;
    contentVp_->subthobMan()->setDiraType(type);
}

void VectorThreedTerrainModification::setEnvironment(PixEnvironment* environment)
{
    FidInnerScope inside(this);
    environment_ = environment;
    contentVp_->setEnvironment(environment);
    contentVp_->subthobMan()->setEnvironment(environment);
    terrainDb_ = environment != nullptr ? static_cast<PixTerrainDb*>(environment->variable(TerrainDbEnvName))
                                        : nullptr;
}

unsigned VectorThreedTerrainModification::daspPrettyPrint(char* buffer, int size, PoTbuf* state)
{
    FidInnerScope inside(this);
    if (buffer == nullptr || size <= 0)
        return 0;
    const int n = VtmDaspPrettyPrintTbuf(buffer, static_cast<unsigned>(size), state);
    return n > 0 ? static_cast<unsigned>(n) : 0u;
}

unsigned VectorThreedTerrainModification::daspPrettyParse(PoTbuf*& state, const char* text, int length)
{
    FidInnerScope inside(this);
    if (text == nullptr || length <= 0)
        return 0;
    PoTbuf* out = nullptr;
    // The caller's state is replaced only when the parse consumed something; otherwise it keeps
    // its old value.
    const unsigned used = VtmDasp::daspPrettyParse(&out, text, static_cast<unsigned>(length));
    if (used != 0)
        state = out;
    return used;
}

bool VectorThreedTerrainModification::readyToGoOperating()
{
    FidInnerScope inside(this);
    if (runMode_ == RunModeOperating)
        return true;
    // The large record is not waited for, since it can be applied while operating. The sandbox
    // role has no warehouse and so reports false until it is operating.
    return warehouse_ != nullptr && warehouse_->globalPresent != 0 && warehouse_->localPresent != 0 &&
           warehouse_->vtmHeaderPresent != 0;
}

int VectorThreedTerrainModification::step()
{
    FidInnerScope inside(this);
    return contentVp_->subthobMan()->step();
}

Name VectorThreedTerrainModification::name()
{
    return Name(VectorThreedTerrainModificationTypeName);
}

// --- Records -----------------------------------------------------------------------------------

bool VectorThreedTerrainModification::takeDasp(PoTbuf* buffer, u32 offset, u32 length)
{
    FidInnerScope inside(this);
    VtmDasp record{};
    unsigned used = 0;
    // On failure the buffer is left to the caller; on success it is consumed below.
    if (VtmDaspDemarshal(buffer, offset, length, &record, &used) != Ok)
        return false;
    receive(record);
    buffer->deleteMe(TBUF_HERE);
    return true;
}

void VectorThreedTerrainModification::receive(const VtmDasp& record)
{
    FidInnerScope inside(this);
    switch (record.code) {
    case 0:
    case 1:
    case 2:
    case 32:
        // The warehouse is gone once start() has used it, so state records that come later are
        // dropped.
        if (warehouse_ != nullptr)
            warehouse_->store(record);
        break;
    case VtmLargeDaspPrefix:
        if (largeDaspMan_ != nullptr)
            largeDaspMan_->receiveDasp(record.largeDaspManDasp);
        break;
    default:
        break;
    }
}

// --- Running -----------------------------------------------------------------------------------

void VectorThreedTerrainModification::start()
{
    contentVp_->setRunMode(RunModeOperating);
    if (warehouse_ == nullptr || warehouse_->vtmHeaderPresent == 0) {
        ZLOG(sLog, 2, u"VectorThreedTerrainModification %llu: operating without its records; nothing shown\n",
             static_cast<unsigned long long>(doid_));
        return;
    }
    // Kept in a local until the header is accepted, so a non-null samples_ means that a header was
    // taken.
    auto samples = std::make_unique<VtmTerrainSamples>(doid_);
    // A refused header is logged; the object stays unregistered.
    if (samples->setHeader(warehouse_->vtmHeader)) {
        computePosition(samples->first());
        samples_ = std::move(samples);
    }
    warehouse_.reset();
    if (largeDaspArrived_)
        applyLargeDasp();
}

void VectorThreedTerrainModification::stop()
{
    largeDasp_.clear();
    contentVp_->setRunMode(RunModeReboot);
    // Leaving Operating released the helpers, the large record manager among them.
    largeDaspMan_ = nullptr;
    if (registered_) {
        registered_ = false;
        if (terrainDb_ != nullptr && samples_ != nullptr)
            terrainDb_->unregisterThreedMod(samples_.get());
    }
}

void VectorThreedTerrainModification::receiveLargeDasp(PixSwobLargeDaspMan* manager, u32 code)
{
    FidInnerScope inside(this);
    largeDaspArrived_ = true;
    // The bytes are copied out before the manager is told to release them. A failed copy leaves
    // the buffer empty.
    largeDasp_.assign(manager->largeDaspSize(code), 0);
    if (!manager->copyLargeDasp(code, 0, largeDasp_.data(), u32(largeDasp_.size())))
        largeDasp_.clear();
    manager->releaseLargeDasp(code);
    if (runMode_ == RunModeOperating)
        applyLargeDasp();
}

void VectorThreedTerrainModification::applyLargeDasp()
{
    std::vector<u8> bytes;
    // Empties largeDasp_ whatever the outcome, so the same bytes are not applied twice.
    bytes.swap(largeDasp_);
    // Undecodable samples (or no header) change nothing: the object stays as it was.
    if (samples_ == nullptr || !samples_->setSamples(bytes.data(), u32(bytes.size())))
        return;
    if (terrainDb_ == nullptr)
        return;
    // The first successful record registers the samples, already filled; later ones only announce
    // a change.
    if (registered_) {
        terrainDb_->threedModChanged(samples_.get());
        return;
    }
    registered_ = true;
    terrainDb_->registerThreedMod(samples_.get(), nullptr);
}

// Places the object at the centre of the block. A block is 2^(30 - level) units wide, so twice the
// index plus one, times half that width, is its middle: at level 10, x = 3 gives 7 * 2^19 =
// 3670016. Without a database position_ keeps its value, but the radius is still set.
void VectorThreedTerrainModification::computePosition(const TerrainBlockAddr& block)
{
    const int shift = 25 - int(block.level);
    TerrainCoord c;
    c.face = block.face;
    c.x = int32_t((u32((2 * s64(block.x) + 1) << shift)) << 4);
    c.y = int32_t((u32((2 * s64(block.y) + 1) << shift)) << 4);
    if (terrainDb_ != nullptr)
        terrainDb_->coordToPoint(c, 0.0, &position_);
    // Halves with each level: at level 10 the shift is 15 and the radius 211.
    radius_ = double(6928203 >> (block.level + 5));
}

// --- Presence ----------------------------------------------------------------------------------

u64 VectorThreedTerrainModification::presenceCurrentStep()
{
    return static_cast<u64>(contentVp_->currentStepNumber());
}

// The step is ignored because the object does not move. The radius reported is ten times the
// computed one, 2110 at level 10.
int VectorThreedTerrainModification::presencePositionAt(u64, Triple* position, double* radius)
{
    *position = position_;
    *radius = 10.0 * radius_;
    return 0;
}

int VectorThreedTerrainModification::presenceOrientationAt(u64, FastOri* orientation)
{
    *orientation = FastOri::identity();
    return 0;
}

// --- The sandbox -------------------------------------------------------------------------------

void VectorThreedTerrainModification::configure(const TerrainBlockAddr& block, int columns, int rows,
                                                const u32* editedMask, const TerrainHeight* heights,
                                                const TerrainAttrId* attributes, u32 stepLow, u32 stepHigh)
{
    FidInnerScope inside(this);
    block_ = block;
    columns_ = columns;
    rows_ = rows;
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 5
    // give 4294967301.
    stepNumber_ = (u64(stepHigh) << 32) | stepLow;
    // Only the pointers are kept, so the caller's arrays must outlive addLargeDaspFile() or the
    // next reset.
    mask_ = editedMask;
    heights_ = heights;
    attributes_ = attributes;
    computePosition(block);
}

// Writes the three records that readyToGoOperating() asks for: global position, local position and
// header. configure() must have run first, as it supplies the position and the block.
void VectorThreedTerrainModification::writeStateRecords(PoTbufChain** chain)
{
    FidInnerScope inside(this);
    DobRefFrame frame;
    frame.setFromPos(position_);
    const DobGlobalPos g = frame.getDobGlobalPos();
    VtmDasp global{};
    global.code = 1;
    global.global.globalPos = g;
    global.global.globalParity = 0;
    AppendRecordText(chain, global);
    VtmDasp local{};
    local.code = 2;
    local.local.globalParity = 0;
    local.local.posMode = 0;
    // The global position carries the whole placement, so the local offset is zero.
    local.local.outAndAbout.localPos = {0.0, 0.0, 0.0};
    AppendRecordText(chain, local);
    VtmDasp header{};
    header.code = 32;
    header.vtmHeader.cubeFace = block_.face;
    header.vtmHeader.detailLevel = block_.level;
    header.vtmHeader.x0 = u64(s64(block_.x));
    header.vtmHeader.y0 = u64(s64(block_.y));
    // Sizes are stored less one, so a single column is written as 0.
    header.vtmHeader.xdeltaMinusOne = u32(columns_ - 1);
    header.vtmHeader.ydeltaMinusOne = u32(rows_ - 1);
    header.vtmHeader.stepNumber = stepNumber_;
    AppendRecordText(chain, header);
}

void VectorThreedTerrainModification::addLargeDaspFile(PixDallocManRequest* request)
{
    FidInnerScope inside(this);
    if (request == nullptr || mask_ == nullptr || heights_ == nullptr || attributes_ == nullptr)
        return;
    EdpropValue reread;
    reread.type = EdpropTypeIntegerRange;
    reread.integerRange = s32(VtmLargeDaspCode);
    request->edpropSink()->writeEdprop(u"largeDaspMan/largeDaspCodeToReread", reread, 0);
    auto data = std::make_unique<VtmData>();
    data->numSamples = 256;
    for (int i = 0; i < 256; ++i) {
        VtmSample& s = data->samples[i];
        // One bit a sample, lowest bit first in 32-bit words: sample 37 is bit 5 of word 1.
        s.edited = (mask_[i >> 5] >> (i & 31)) & 1u;
        // Unedited samples get the undefined markers, whatever the caller's arrays hold there.
        s.height = s.edited != 0 ? heights_[i] : VtmTerrainSamples::UndefinedHeight;
        s.type = s.edited != 0 ? attributes_[i] : VtmTerrainSamples::UndefinedAttribute;
    }
    PoTbuf* tbuf = VtmDataMarshal(*data);
    if (tbuf == nullptr)
        return;
    PoTbufChain* records = MakeTbufChain(tbuf);
    PoTbufChain* file = MakeSwobLargeDaspDigestedChain(records);
    // The source chain is released once the digested one has been made from it; that one is handed
    // to the request and not deleted here.
    records->deleteMe(TBUF_HERE);
    request->addFile(u"private/largedasp16", file);
}

void VectorThreedTerrainModification::release()
{
    {
        // The inner block ends this scope object, which was given this, before the object is
        // deleted.
        FidInnerScope inside(this);
        setRunMode(RunModeReboot);
    }
    delete this;
}

// --- The editable face -------------------------------------------------------------------------

WChar* VectorThreedTerrainModification::Editable::kindText(WChar* buffer)
{
    const std::u16string text = VectorThreedTerrainModificationTypeName;
    // Leaves room for the terminating null; the caller's buffer must hold
    // EditableObjectKindTextSize characters.
    const size_t n = std::min(text.size(), EditableObjectKindTextSize - 1);
    std::memcpy(buffer, text.data(), n * sizeof(WChar));
    buffer[n] = 0;
    return buffer;
}

// The large record manager's editable object is the only child, and there is none after stop() has
// cleared the pointer.
PixEditableObject* VectorThreedTerrainModification::Editable::child(u32 index)
{
    return index == 0 && owner_->largeDaspMan_ != nullptr ? owner_->largeDaspMan_->editableObject() : nullptr;
}

void VectorThreedTerrainModification::Editable::resetToDefaults(EdpropPosOrDel* position)
{
    if (PixEditableObject* c = child(0))
        c->resetToDefaults(position);
}
