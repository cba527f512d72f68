/*
 * Carries pilot input from the pilot's host through the sob to the clobs. addAction logs values by
 * step; step() settles whether this host is the pilot's and, if so, sendDue packs the due steps
 * through sendBlock, as a deve from a clob or a danim from the sob. receiveDeve and receiveDanim
 * decode blocks for process, which logs them, and the sob relays what it logged. action and
 * stepState read that log first and fall back on older values or state rows. Channels must be
 * added before setRovivStateMan fixes the row size and before start sizes the log.
 */
#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Dira/PixDiraAdmin.h"
#include "Dira/PoxSubthobMan.h"
#include "Dob/DobConstants.h"
#include "Dob/DobFunctions.h"
#include "LogApi/Log.h"
#include "Roviv/PixRovivPilotDoidSource.h"
#include "Roviv/PixRovivPilotHostAddrSource.h"
#include "Roviv/RovivStateManImpl.h"
#include "Roviv/RovivVsnCalc2.h"
#include "Sui/PixSuiTunnelDupSink.h"
#include "Sui/PoxSuiLog.h"
#include "Sui/PoxSuiTunnel.h"
#include "Sui/SuiInputBlock.h"
#include "SysStat/PixSysStat.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/WobClock.h"
#include "UnicodeApi/StdlibU.h"
#include "World/PixSuiTunnelStatsListener.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cstring>

static LogFacilityHandle sLog(u"SuiTunnel");

namespace {

constexpr u32 DiraSob = 1;
constexpr u32 DiraClob = 2;
constexpr u32 NotRegistered = 0xffff;
// Steps the input log holds; writes that far ahead push older steps out.
constexpr u32 LogLifetime = 40;
constexpr u64 Interval = SuiTunnelStatsSampleInterval;
// Steps a block may be off from the current step, either way, before a clob ignores it or the sob
// counts it as far off.
constexpr s64 LateLimit = 20;
// Once the resend interval has doubled up to this value, unchanged values are no longer repeated.
constexpr u32 MaxResendInterval = 16;
// Bounds the steps one sendDue call sends after a gap.
constexpr u32 MaxCatchUpSteps = 16;
// When the next step to send lies further than this beyond the limit, sendDue takes it that the
// step number went back.
constexpr s64 FarAhead = 100;
constexpr u32 NameLength = 128;

// The values index StatNames and the arrays of SobStats, so their order must match.
enum Punctuality
{
    OnTime = 0,
    Late = 1,
    Early = 2
};

const char* const StatNames[3] = {"UiOntime", "UiLate", "UiEarly"};

// Arrivals of one statistics interval. endStep is the first step past it; sum adds up the step
// differences, from which the mean is taken when the interval is reported.
struct SobStats
{
    s64 endStep;
    u32 count[3];
    double sum[3];
};

struct Channel
{
    u32 actionType;
    u32 channelType;
    // Column in the state row, or -1 for a channel that keeps no state.
    s32 stateIndex;
    // Newest step stored in the log for this channel, 0 before the first; it is where held values
    // are looked up.
    u64 newestLogged;
};

// Such channels hold a value from step to step and so get a column in the state row; a one-shot
// action lives in the log alone.
bool isStateful(u32 channelType)
{
    return channelType == SuiChannelTypeContinuous || channelType == SuiChannelTypeContinuousPropogate;
}

SuiAction nullAction()
{
    return SuiAction{};
}

// The value as the block carries it: analog values on their grid.
double roundToGrid(double v, double n)
{
    // Rounds to the nearest of n steps, so the sender keeps the same value the receiver will
    // decode. With n = 31, 0.5 becomes step 23, which is about 0.4839; results outside 0..n are
    // clamped.
    double i = static_cast<double>(static_cast<s64>((v + 1.0) * n / 2.0 + 0.5));
    if (!(i >= 0.0))
        i = 0.0;
    if (i > n)
        i = n;
    return -1.0 + i * 2.0 / n;
}

// Gives %llu the exact type it expects, since u64 may be a different 64-bit type.
unsigned long long ull(u64 v)
{
    return v;
}

// One object behind five interfaces. The destructor is private, so its life ends through
// releaseSubthob.
class SuiTunnel final : public PoxSuiTunnel,
                        public PixSubthob,
                        public PixSuiTunnelDupSink,
                        public PixRovivVsnPeer,
                        public PixRovivStateManUser
{
public:
    SuiTunnel()
    {
        // These two objects live until releaseSubthob; resetFields leaves them alone, so the
        // tunnel can stop and start again.
        cvp_ = NewContentVp1();
        log_ = NewSuiLog();
        log_->setLifetime(LogLifetime);
        resetFields();
    }

    // PoxSuiTunnel
    PixSubthob* subthob() override { return this; }
    PixRovivVsnPeer* vsnPeer() override { return this; }
    PixSuiTunnelDupSink* dupSink() override { return this; }
    u32 pilotMode() override { return pilotMode_; }
    void setSobPilotMode(bool flag) override { sobPilotMode_ = flag; }
    u64 oldestUnseenUiStepNumber() override { return oldestUnseenUiStep_; }

    u32 addChannel(u32 actionType, u32 channelType) override
    {
        if (numChannels_ >= SuiTunnelMaxChannels) {
            ZLOG(sLog, 3, u"%s: addChannel: all %d channels are in use\n", name_, static_cast<int>(SuiTunnelMaxChannels));
            return SuiActionChannelIdNull;
        }
        Channel& c = channels_[numChannels_];
        c.actionType = actionType;
        c.channelType = channelType;
        // Columns are numbered apart from channels: a continuous, a one-shot and another
        // continuous channel get 0, -1 and 1.
        c.stateIndex = isStateful(channelType) ? static_cast<s32>(numStateful_++) : -1;
        c.newestLogged = 0;
        localValues_[numChannels_] = SuiChannelValue{};
        return numChannels_++;
    }

    void setRovivStateMan(PixRovivStateMan* stateMan) override
    {
        stateMan_ = stateMan;
        // The row size is fixed by this registration, so a stateful channel added afterwards would
        // not fit the rows. Without stateful channels nothing is registered.
        if (stateMan_ && numStateful_ > 0)
            stateIndex_ = stateMan_->registerUser(this, rowBytes());
    }

    void resetTunnelState(u64 step) override
    {
        if (numStateful_ == 0)
            return;
        if (stateMan_) {
            // A zeroed row means Null in each column. It has room for the largest channel count,
            // but only the registered size is handed over.
            SuiChannelState row[SuiTunnelMaxChannels] = {};
            if (stateIndex_ != NotRegistered)
                stateMan_->setUserState(stateIndex_, static_cast<s64>(step), row, rowBytes());
            return;
        }
        for (u32 c = 0; c < numChannels_; ++c)
            localValues_[c] = SuiChannelValue{};
    }

    void addAction(u64 step, u32 channel, const SuiAction& given) override
    {
        if (channel >= numChannels_) {
            ZLOG(sLog, 3, u"%s: addAction: no channel %d\n", name_, static_cast<int>(channel));
            return;
        }
        if (given.type_ == SuiActionTypeOpaque && given.opaque.length > 7) {
            // The block carries at most 7 opaque bytes.
            ZLOG(sLog, 3, u"%s: addAction: %d opaque bytes do not fit an input block (at most 7)\n", name_,
                 static_cast<int>(given.opaque.length));
            return;
        }
        // While operating, only the pilot's host may add input. While stopped, any host may,
        // because the action then sets a starting value instead of a log entry.
        if (runMode_ == RunModeOperating && pilotMode_ != 2)
            return;
        // Rounded before it is stored, so that what this host reads back equals what the others
        // receive.
        SuiAction a = given;
        if (a.type_ == SuiActionTypeCoarseAnalog)
            a.coarseAnalog = roundToGrid(a.coarseAnalog, 31.0);
        else if (a.type_ == SuiActionTypeFineAnalog)
            a.fineAnalog = roundToGrid(a.fineAnalog, 8191.0);
        if (runMode_ == RunModeOperating) {
            // Moves forward only for a stored action, since action() later looks that step up in
            // the log.
            if (log_->putAction(step, channel, a) && step > channels_[channel].newestLogged)
                channels_[channel].newestLogged = step;
            if (oldestUnseenUiStep_ == 0 || step < oldestUnseenUiStep_)
                oldestUnseenUiStep_ = step;
            if (step > newestUiStep_)
                newestUiStep_ = step;
            return;
        }
        if (numStateful_ == 0)
            return;
        if (stateMan_) {
            // A one-shot channel has no column, so there is no starting value to set.
            if (channels_[channel].stateIndex < 0)
                return;
            // The state manager takes whole rows, so one column is changed and the full row is
            // written back.
            SuiChannelState* row = stateRow(static_cast<s64>(step));
            if (row) {
                row[channels_[channel].stateIndex].currentValue = SuiActionToChannelValue(a);
                stateMan_->setUserState(stateIndex_, static_cast<s64>(step), row, rowBytes());
            }
            return;
        }
        localValues_[channel] = SuiActionToChannelValue(a);
    }

    // Looks in the log first, then for a value to hold. Where it searches depends on whether this
    // is the pilot's host, which has its own history, or another, which relies on the state rows.
    SuiAction action(u64 step, u32 channel, bool propagateOff) override
    {
        // Reading a step marks it and the earlier ones as seen. With unseen steps 10 to 12,
        // reading 10 leaves 11 as the oldest; reading 12 gives 13, past the newest, so it becomes
        // 0 for none.
        if (oldestUnseenUiStep_ != 0 && step >= oldestUnseenUiStep_) {
            oldestUnseenUiStep_ = step + 1;
            if (oldestUnseenUiStep_ > newestUiStep_)
                oldestUnseenUiStep_ = 0;
        }
        if (channel >= numChannels_)
            return nullAction();
        const Channel& c = channels_[channel];
        if (runMode_ != RunModeOperating) {
            if (!stateMan_)
                return SuiChannelValueToAction(localValues_[channel]);
            return c.stateIndex >= 0 ? rowValue(static_cast<s64>(step), channel) : nullAction();
        }
        SuiAction logged;
        if (log_->getAction(step, channel, &logged))
            return logged;
        if (!isStateful(c.channelType))
            return nullAction();
        // On the pilot's host a missing entry in a continuous channel means no input, so nothing
        // is held. propagateOff asks for the same in a propagating channel.
        if (pilotMode_ == 2 && (c.channelType == SuiChannelTypeContinuous || propagateOff))
            return nullAction();
        const s64 now = current();
        if (pilotMode_ == 2) {
            const u64 newest = c.newestLogged;
            const bool newestInWindow = inWindow(static_cast<s64>(newest) - now);
            SuiAction atNewest;
            const bool hasNewest = newestInWindow && log_->getAction(newest, channel, &atNewest);
            // Past the newest entry the last value given simply holds.
            if (step > newest && hasNewest)
                return atNewest;
            if (newestInWindow) {
                const s64 floor = now + clock_->stateWindowLow;
                // For a step at or before the newest entry, walks back to the closest earlier one,
                // stopping at the low end of the state window.
                for (s64 s = static_cast<s64>(step) - 1; s > floor; --s) {
                    SuiAction found;
                    if (log_->getAction(static_cast<u64>(s), channel, &found))
                        return found;
                }
            }
            return windowLowValue(channel);
        }
        // Elsewhere the previous step's state already holds the value to continue, because
        // stepState carried it forward.
        if (inWindow(static_cast<s64>(step) - now - 1) && stateMan_)
            return rowValue(static_cast<s64>(step) - 1, channel);
        return windowLowValue(channel);
    }

    u64 suggestedUiStepNumber() override
    {
        const s64 now = current();
        // The sob's own input does not travel before it is used, so the next step will do; other
        // hosts aim ahead by the lead. At step 1000 with a lead of 6 that is 1001 against 1007.
        if (diraType_ == DiraSob && pilotMode_ == 2)
            return static_cast<u64>(now + 1);
        return static_cast<u64>(now + uiLead() + 1);
    }

    u64 stepNumberLimit() override
    {
        return stepNumberLimitWith([this] { return stateMan_->latestLoggedStep(); });
    }

    void setRovivPilotHostAddrSource(PixRovivPilotHostAddrSource* source) override
    {
        hostSource_ = source;
        // While operating, the pilot's address is looked up at once; before that, start does it.
        if (runMode_ == RunModeOperating && stateMan_ && hostSource_) {
            pilotHostAddr_ = hostSource_->pilotHostAddr(stateMan_->latestLoggedStep());
            pilotModeDirty_ = true;
        }
    }

    void setRovivPilotDoidSource(PixRovivPilotDoidSource* source) override
    {
        doidSource_ = source;
        if (runMode_ == RunModeOperating)
            pilotModeDirty_ = true;
    }

    // PixSubthob
    void setRunMode(int mode) override
    {
        // start and stop run only when the operating state is entered or left, and before cvp_
        // changes its mode.
        if (mode == RunModeOperating && runMode_ != RunModeOperating)
            start();
        else if (mode != RunModeOperating && runMode_ == RunModeOperating)
            stop();
        cvp_->setRunMode(mode);
    }

    int runMode() override { return runMode_; }

    void releaseSubthob() override
    {
        // Stopping comes first because stop still uses the log, which is freed next.
        setRunMode(RunModeReboot);
        log_->deleteMe();
        cvp_->deleteMe();
        delete this;
    }

    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void setUser(PixSubthobUser* user) override { user_ = user; }

    void setEnvironment(PixEnvironment* env) override
    {
        cvp_->setEnvironment(env);
        // stop clears the clock and the listener, so they stay null until an environment is set
        // again; without a clock, step() does nothing.
        clock_ = cvp_->wobClock();
        listener_ = GetSuiTunnelStatsListener(env);
    }

    void setDoid(u64 doid) override
    {
        doid_ = doid;
        // The low byte of the doid also sets where this object's statistics intervals end.
        cvp_->setDoid(doid);
    }

    void setDiraType(u32 type) override
    {
        diraType_ = type;
        pilotModeDirty_ = true;
    }

    bool readyToGoOperating() override { return hostSource_ != nullptr; }

    int step() override
    {
        if (runMode_ != RunModeOperating || !clock_)
            return 0;
        if (stateMan_ && hostSource_) {
            // The log's latest step is looked up once (a search of the log).
            const s64 latest = stateMan_->latestLoggedStep();
            // Asks for the pilot at the later of the input limit and the latest logged state, so a
            // pilot change is noticed as soon as either reaches it.
            const s64 at = std::max(static_cast<s64>(stepNumberLimitWith([latest] { return latest; })), latest);
            const u64 addr = hostSource_->pilotHostAddr(at);
            if (addr != pilotHostAddr_) {
                pilotHostAddr_ = addr;
                pilotModeDirty_ = true;
            }
        }
        // Settled before sending, so a host that has just become the pilot's sends in this same
        // step.
        if (pilotModeDirty_)
            evaluatePilotMode();
        if (pilotMode_ == 2)
            sendDue();
        intervalBookkeeping();
        return 0;
    }

    // PixSuiTunnelDupSink
    void receiveDeve(u64 authDoid, const SuiTunnelDeve& holder) override
    {
        if (holder.type != 0)
            return;
        SuiInputBlock block;
        decode(holder.raw, &block);
        // With a doid source, a block is accepted only from the pilot expected at the current
        // step. When the expected doid is 0 the block is dropped without a log line.
        if (doidSource_) {
            const s64 now = current();
            const u64 first = DobExpandStepNumber(block.step, static_cast<u64>(now));
            const u64 expected = doidSource_->pilotDoid(now);
            if (authDoid != expected) {
                if (expected != 0)
                    ZLOG(sLog, 3,
                         u"%s: dropping deve of batch %d for step %llu at step %llu from wrong authDoid %llu "
                         u"(expecting %llu), was this forged?\n",
                         name_, static_cast<int>(block.entryCount), ull(first), ull(static_cast<u64>(now)),
                         ull(authDoid), ull(expected));
                return;
            }
        }
        // process may have moved the block to later steps, so the relay starts from the step it
        // returns and reads the values back from the log.
        const u64 relayFrom = process(block);
        if (relayFrom != 0)
            sendBlock(relayFrom, block.entryCount);
    }

    void receiveDanim(const SuiTunnelDanim& holder) override
    {
        if (runMode_ != RunModeOperating || diraType_ != DiraClob)
            return;
        // The pilot's clob already has its own input in the log, so it takes only the sob's
        // statistics and ignores relayed blocks.
        if (pilotMode_ == 2) {
            if (holder.type != 1 || !listener_)
                return;
            const SuiTunnelStats& s = holder.stats;
            // Rebuilds the low bits of the interval's end from the interval number and the doid's
            // low byte: interval 5 and byte 32 give 5 * 256 + 32 = 1312, which is then expanded
            // around the current step.
            const u32 low = (s.timeInterval & 15u) * 256u + static_cast<u32>(doid_ & 0xffu);
            const u64 end = DobExpandStepNumber(low, static_cast<u64>(current()));
            listener_->onSobReport(SuiTunnelSobReport{doid_, end, s.blocksReceivedOnTime, s.blocksReceivedLate,
                                                      s.blocksReceivedEarly});
            ZLOG(sLog, 4,
                 u"%s step %llu: sob reports rx %u on time (%u late, %u early); I sent %u; lost ui count = %d\n",
                 name_, ull(end), s.blocksReceivedOnTime, s.blocksReceivedLate, s.blocksReceivedEarly,
                 lastIntervalStepsSent_, static_cast<int>(lastIntervalStepsSent_ - s.blocksReceivedOnTime));
            return;
        }
        if (holder.type != 0)
            return;
        SuiInputBlock block;
        decode(holder.raw, &block);
        process(block);
    }

    // PixRovivVsnPeer
    s32 vsnLevel() override
    {
        // Tested first: being the pilot's host outranks both the no-pilot address and
        // sobPilotMode_.
        if (pilotMode_ == 2)
            return 1;
        if (pilotHostAddr_ == RovivPilotHostAddrNoPilot || sobPilotMode_)
            return 4;
        return 0;
    }
    // The level follows from the pilot state, so a requested level is ignored.
    void setVsnLevel(s32) override {}
    void refreshVsn() override {}

    // PixRovivStateManUser: one SuiChannelState per stateful channel.
    const char* rovivUserName() override { return "SuiTunnel"; }

    int marshalState(s64, const void* state, u8* buffer, u32 maximum, u32* length) override
    {
        const SuiChannelState* row = static_cast<const SuiChannelState*>(state);
        u32 used = 0;
        for (u32 i = 0; i < numStateful_; ++i) {
            const unsigned n = SuiChannelStateMarshal(row[i], buffer + used, maximum - used);
            // Zero bytes means the column could not be written; the call fails and *length is left
            // untouched.
            if (n == 0)
                return 1;
            used += n;
        }
        *length = used;
        return 0;
    }

    int demarshalState(s64, void* state, const u8* buffer, u32 remaining, u32* used) override
    {
        SuiChannelState* row = static_cast<SuiChannelState*>(state);
        u32 at = 0;
        for (u32 i = 0; i < numStateful_; ++i) {
            unsigned n = 0;
            if (SuiChannelStateDemarshal(buffer + at, remaining - at, &row[i], &n) != Ok)
                return 1;
            at += n;
        }
        *used = at;
        // After a state has been read in, the resend schedule starts over, so held values go out
        // again soon.
        resendInterval_ = 1;
        return 0;
    }

    void stepState(s64 step, const void* previous, void* state) override
    {
        const SuiChannelState* before = static_cast<const SuiChannelState*>(previous);
        SuiChannelState* row = static_cast<SuiChannelState*>(state);
        const u64 addr = hostSource_ ? hostSource_->pilotHostAddr(step - 1) : 0;
        // With no address or the local one, no remote pilot's input is on its way, so a continuous
        // channel without an entry falls to Null. With a remote pilot it keeps the previous value.
        const bool pilotless = addr == 0 || addr == cvp_->localHostAddr();
        for (u32 c = 0; c < numChannels_; ++c) {
            const s32 i = channels_[c].stateIndex;
            if (i < 0)
                continue;
            SuiAction logged;
            // Logged input wins over the previous state. When a step is computed again after late
            // input arrived, this is how that input enters the state.
            if (runMode_ == RunModeOperating && log_->getAction(static_cast<u64>(step), c, &logged))
                row[i].currentValue = SuiActionToChannelValue(logged);
            else if (before && !(channels_[c].channelType == SuiChannelTypeContinuous && pilotless))
                row[i] = before[i];
            else
                row[i] = SuiChannelState{};
        }
    }

    void initState(s64, void* state) override { std::memset(state, 0, rowBytes()); }
    void releaseState(void*) override {}
    // Distances to the last sent step mean little after a jump, so the resend schedule restarts.
    void onLatestStepNumberJump(s64) override { resendInterval_ = 1; }

private:
    // The newest step input may be given for; latest gives the log's latest step, asked only where
    // it is the limit.
    template <class Latest>
    u64 stepNumberLimitWith(Latest latest)
    {
        // The cases are tried in order. At step 1000 with a lead of 6, the sob's limit is 1000,
        // the pilot's clob's 1006, and a clob without a pilot gets 994; a clob following a pilot
        // goes by the latest logged state.
        const s64 now = current();
        if (diraType_ == DiraSob)
            return static_cast<u64>(now);
        if (pilotMode_ == 2)
            return static_cast<u64>(now + uiLead());
        if (pilotHostAddr_ != RovivPilotHostAddrNoPilot && stateMan_)
            return static_cast<u64>(latest());
        return static_cast<u64>(now - uiLead());
    }

    ~SuiTunnel() = default;

    u32 rowBytes() const { return numStateful_ * static_cast<u32>(sizeof(SuiChannelState)); }
    s64 current() const { return clock_ ? clock_->currentStepNumber : 0; }
    s64 uiLead() const { return clock_ ? clock_->uiLead : 0; }
    // Takes an offset from the current step, not a step number; without a clock nothing is in the
    // window.
    bool inWindow(s64 d) const { return clock_ && d >= clock_->stateWindowLow && d <= clock_->stateWindowHigh; }

    // Null when there is no registration or the manager has no state for the step, so callers must
    // test it.
    SuiChannelState* stateRow(s64 step)
    {
        if (!stateMan_ || stateIndex_ == NotRegistered)
            return nullptr;
        return static_cast<SuiChannelState*>(stateMan_->stateAt("SuiTunnel", stateIndex_, step));
    }

    // The stateful channel's value in the state row of the step (Null when there is none).
    SuiAction rowValue(s64 step, u32 channel)
    {
        const SuiChannelState* row = stateRow(step);
        if (!row || channels_[channel].stateIndex < 0)
            return nullAction();
        return SuiChannelValueToAction(row[channels_[channel].stateIndex].currentValue);
    }

    // The oldest kept state's value, or without a state manager the local value.
    SuiAction windowLowValue(u32 channel)
    {
        // Without a state manager there is no history, and the one local value stands for every
        // step.
        if (!stateMan_)
            return SuiChannelValueToAction(localValues_[channel]);
        return rowValue(current() + clock_->stateWindowLow, channel);
    }

    void decode(const SuiTunnelRaw& raw, SuiInputBlock* block)
    {
        // Types come from the local channel table, so both ends must add the same channels in the
        // same order or the fields are misread.
        u32 types[SuiTunnelMaxChannels];
        for (u32 c = 0; c < numChannels_; ++c)
            types[c] = channels_[c].actionType;
        SuiInputBlockDecode(raw.raw.bytes, raw.raw.count, types, numChannels_, block);
    }

    // Also used by stop, so it forgets the channels, the state manager and the clock. It does not
    // touch cvp_, the log, the doid or the doid source.
    void resetFields()
    {
        runMode_ = RunModeReboot;
        stateMan_ = nullptr;
        stateIndex_ = NotRegistered;
        user_ = nullptr;
        clock_ = nullptr;
        diraType_ = 0;
        hostSource_ = nullptr;
        listener_ = nullptr;
        pilotMode_ = 0;
        pilotHostAddr_ = 0;
        numChannels_ = 0;
        numStateful_ = 0;
        std::memset(static_cast<void*>(channels_), 0, sizeof channels_);
        std::memset(static_cast<void*>(localValues_), 0, sizeof localValues_);
        SnprintfU(name_, NameLength, u"(unknown).SuiTunnel");
        oldestUnseenUiStep_ = 0;
        newestUiStep_ = 0;
        nextStepToSend_ = 0;
        lastSentStep_ = 0;
        resendInterval_ = 1;
        sobPilotMode_ = false;
        lastIntervalStepsSent_ = 0;
        clobEnd_ = 0;
        clobSent_ = 0;
        clobSentNext_ = 0;
        sobCurrent_ = SobStats{};
        sobNext_ = SobStats{};
        intervalStart_ = 0;
        statsValid_ = false;
        pilotModeDirty_ = false;
    }

    // The first step after now whose low byte equals the doid's, which spreads the reports of
    // different objects over the interval. At step 1000 with low byte 32, 800 is already past, so
    // the end is 1056.
    s64 intervalEndFrom(s64 now) const
    {
        s64 end = (now & ~static_cast<s64>(0xff)) | static_cast<s64>(doid_ & 0xffu);
        if (end <= now)
            end += static_cast<s64>(Interval);
        return end;
    }

    void start()
    {
        PixDiraAdmin* dira = cvp_->ownDira();
        SnprintfU(name_, NameLength, u"%s.SuiTunnel", dira ? dira->adminName() : u"(unknown)");
        // Set before each start because the log forgets its size when it stops.
        log_->setNumChannels(numChannels_);
        log_->setLifetime(LogLifetime);
        log_->setRunMode(RunModeOperating);
        runMode_ = RunModeOperating;
        // Must precede evaluatePilotMode, which compares this address with the local one.
        if (stateMan_ && hostSource_)
            pilotHostAddr_ = hostSource_->pilotHostAddr(stateMan_->latestLoggedStep());
        const s64 end = intervalEndFrom(current());
        if (diraType_ == DiraClob)
            clobEnd_ = end;
        else
            sobCurrent_.endStep = end;
        sobNext_.endStep = end + static_cast<s64>(Interval);
        intervalStart_ = end - static_cast<s64>(Interval);
        // The first interval has usually begun before the start, so its counts are incomplete and
        // are not reported.
        statsValid_ = false;
        pilotModeDirty_ = true;
        evaluatePilotMode();
        if (PixSysStatValues* stats = GetSysStatValues()) {
            for (const char* name : StatNames)
                stats->setReportKind(name, 1);
            stats->setValueTag("UiLate", 1);
        }
    }

    void stop()
    {
        // The doid source survives a stop; the host address source and the state manager must be
        // given again.
        PixRovivPilotDoidSource* doidSource = doidSource_;
        resetFields();
        doidSource_ = doidSource;
        log_->setRunMode(RunModeReboot);
    }

    void evaluatePilotMode()
    {
        if (runMode_ != RunModeOperating)
            return;
        pilotModeDirty_ = false;
        // Without a state manager there is nobody to share input with, so this host counts as the
        // pilot's.
        if (!stateMan_) {
            pilotMode_ = 2;
            return;
        }
        if (cvp_->localHostAddr() == pilotHostAddr_) {
            pilotMode_ = 2;
        } else {
            // On losing the pilot, one last pair of steps is sent while pilotMode_ is still 2,
            // since sendBlock fills in held values only in that mode.
            if (pilotMode_ == 2) {
                const s64 next = static_cast<s64>(nextStepToSend_);
                if (inWindow(next - current()))
                    sendBlock(static_cast<u64>(next - 1), 2);
                nextStepToSend_ += 2;
            }
            pilotMode_ = 1;
        }
        // Zero makes the next sendDue start afresh from the recent steps instead of continuing an
        // old count.
        nextStepToSend_ = 0;
    }

    void sendDue()
    {
        const u64 limit = stepNumberLimit();
        // Nothing is due until the limit reaches the next step. If that step is more than FarAhead
        // beyond the limit, the code goes on so that it can be set anew.
        if (limit < nextStepToSend_ && nextStepToSend_ <= limit + FarAhead) {
            return;
        }
        // Covers the steps from nextStepToSend_ - 1 to the limit: with 102 next and a limit of
        // 103, n is 3 and the blocks hold 101 with 102, then 103. After a jump back n is negative,
        // nothing is sent and only the next step is reset.
        s64 n = static_cast<s64>(static_cast<s32>(static_cast<u32>(limit - nextStepToSend_))) + 2;
        if (n > static_cast<s64>(MaxCatchUpSteps))
            n = MaxCatchUpSteps;
        for (s64 s = static_cast<s64>(limit) - n + 1; s <= static_cast<s64>(limit); s += 2)
            sendBlock(static_cast<u64>(s), s + 1 <= static_cast<s64>(limit) ? 2 : 1);
        nextStepToSend_ = limit + 2;
    }

    // The value a stateful channel sends at s on the pilot's host; *changed as the block decides.
    SuiChannelValue pilotValue(u64 s, u32 c, bool logged, const SuiAction& action, bool* changed)
    {
        const Channel& ch = channels_[c];
        const s64 now = current();
        // A continuous channel without an entry sends Null, so the step after a release differs
        // from the one before and counts as a change.
        SuiAction value = logged ? action : nullAction();
        const s64 d = static_cast<s64>(s) - now - 1;
        // Outside the state window there is no dependable earlier value to compare with, so the
        // value counts as changed and is sent.
        if (!inWindow(d)) {
            if (!logged && ch.channelType == SuiChannelTypeContinuousPropogate)
                value = stateMan_ ? rowValue(static_cast<s64>(s), c) : SuiChannelValueToAction(localValues_[c]);
            *changed = true;
            return SuiActionToChannelValue(value);
        }
        SuiAction previous = nullAction();
        const bool hasPrevious = log_->getAction(s - 1, c, &previous);
        if (!hasPrevious)
            previous = nullAction();
        // A missing entry in a propagating channel means the value holds. It is taken from the
        // previous step, else from the newest entry in the window, else from the oldest kept
        // state.
        if (ch.channelType == SuiChannelTypeContinuousPropogate && !logged) {
            if (hasPrevious) {
                value = previous;
            } else {
                SuiAction base;
                if (!stateMan_) {
                    base = SuiChannelValueToAction(localValues_[c]);
                } else {
                    SuiAction atNewest;
                    if (inWindow(static_cast<s64>(ch.newestLogged) - now) &&
                        log_->getAction(ch.newestLogged, c, &atNewest))
                        base = atNewest;
                    else
                        base = rowValue(now + clock_->stateWindowLow, c);
                }
                value = base;
                // A held value is compared with itself, so holding alone does not count as a
                // change.
                previous = base;
            }
        }
        *changed = !SuiActionsEqual(value, previous);
        return SuiActionToChannelValue(value);
    }

    // Builds a block of one or two steps from the log and sends it, as a danim from the sob or a
    // deve from a clob. Which steps are worth sending is decided here, so a call may send nothing.
    void sendBlock(u64 first, u32 count)
    {
        if (count == 0 || count > SuiInputBlockMaxEntries)
            return;
        const bool sob = diraType_ == DiraSob;
        SuiInputBlock block{};
        block.step = static_cast<u32>(first % 4096);
        bool included = false;
        for (u32 i = 0; i < count; ++i) {
            const u64 s = first + i;
            SuiInputBlockEntry entry{};
            entry.channelCount = numChannels_;
            bool any = false, wanted = false;
            for (u32 c = 0; c < numChannels_; ++c) {
                SuiAction action;
                const bool logged = log_->getAction(s, c, &action);
                const bool stateful = isStateful(channels_[c].channelType);
                bool changed = false;
                // The pilot's host fills in held values; a relaying sob passes on just what is
                // logged and leaves the rest absent.
                if (pilotMode_ == 2 && stateful) {
                    entry.values[c] = pilotValue(s, c, logged, action, &changed);
                    if (changed)
                        resendInterval_ = 1;
                } else {
                    entry.values[c] = logged ? SuiActionToChannelValue(action) : SuiChannelValue{};
                }
                any = any || logged;
                // A one-shot action has no state to recover it from, so its step must go out.
                if (!stateful && logged && action.type_ != SuiActionTypeNull)
                    wanted = true;
                // Unchanged values are repeated at growing distances. A change sets the interval
                // to 1 and sending doubles it, so repeats follow after 2, 4 and 8 steps; at 16
                // they stop until the next reset.
                if (stateful && (changed || (resendInterval_ < MaxResendInterval &&
                                             static_cast<s64>(s - lastSentStep_) >= static_cast<s64>(resendInterval_))))
                    wanted = true;
            }
            // Leading steps with nothing to say are dropped and the block's step moves up: for 100
            // and 101 with only 101 wanted, it starts at 101. Once one is included the next must
            // follow, because entries carry no step number of their own.
            if (!included && !(sob ? any : wanted)) {
                block.step = static_cast<u32>((first + i + 1) % 4096);
                continue;
            }
            included = true;
            block.entries[block.entryCount++] = entry;
            if (!sob) {
                // Counted by the step's own number, so steps sent ahead across the boundary fall
                // into the next interval.
                if (static_cast<s64>(s) < clobEnd_)
                    ++clobSent_;
                else
                    ++clobSentNext_;
            }
        }
        if (block.entryCount == 0)
            return;
        u8 bytes[SuiInputBlockMaxBytes];
        bool complete = true;
        const u32 length = SuiInputBlockEncode(block, bytes, &complete);
        // A cut block would lose later channels without notice, so it is not sent.
        if (!complete) {
            ZLOG(sLog, 3, u"%s: the input block for step %llu does not fit %d bytes; not sent\n", name_, ull(first),
                 static_cast<int>(SuiInputBlockMaxBytes));
            return;
        }
        SuiTunnelRaw raw{};
        raw.raw.count = length;
        std::memcpy(raw.raw.bytes, bytes, length);
        PoTbuf* tbuf = nullptr;
        bool taken = false;
        if (sob) {
            SuiTunnelDanimHolder h{};
            h.code = DobStandardDanimCodeSuiTunnel;
            h.suiTunnel.type = 0;
            h.suiTunnel.raw = raw;
            tbuf = SuiTunnelDanimHolderMarshal(h);
            PiDobDanimSink* sink = cvp_->danimSender();
            taken = tbuf && sink && sink->takeDanim(tbuf, 0, tbuf->length());
        } else {
            // Only blocks from a clob drive the resend schedule; the sob relays whatever is
            // logged.
            lastSentStep_ = first + count - 1;
            if (resendInterval_ < MaxResendInterval)
                resendInterval_ *= 2;
            SuiTunnelDeveHolder h{};
            h.code = DobStandardDeveCodeSuiTunnel;
            h.suiTunnel.type = 0;
            h.suiTunnel.raw = raw;
            tbuf = SuiTunnelDeveHolderMarshal(h);
            PiDobDeveSink* sink = cvp_->deveSender();
            taken = tbuf && sink && sink->takeDeve(cvp_->pilotDoid(), tbuf, 0, tbuf->length());
        }
        // The buffer belongs to the sink only once it was taken; with no sink or a refusal it is
        // freed here.
        if (tbuf && !taken)
            tbuf->deleteMe(__FILE__, __LINE__);
    }

    // Adds to the object's interval and to the system statistics. A positive diff means the
    // block's first step had already passed.
    void count(SobStats& stats, Punctuality kind, s64 diff)
    {
        ++stats.count[kind];
        stats.sum[kind] += static_cast<double>(diff);
        if (PixSysStatValues* values = GetSysStatValues())
            values->addValue(StatNames[kind], 1.0);
    }

    // The step the relay starts from, or 0 when nothing is to be relayed.
    u64 process(const SuiInputBlock& block)
    {
        if (runMode_ != RunModeOperating)
            return 0;
        const s64 now = current();
        const u64 first = DobExpandStepNumber(block.step, static_cast<u64>(now));
        const s64 diff = now - static_cast<s64>(first);
        const bool sob = diraType_ == DiraSob;
        // A clob ignores blocks far from its current step, while the sob keeps them and moves them
        // to a step it can still use.
        if (!sob && (diff > LateLimit || diff < -LateLimit))
            return 0;
        u64 result = first;
        bool moved = false;
        u64 applyAt = first;
        for (u32 k = 0; k < block.entryCount; ++k) {
            const u64 s = first + k;
            if (sob) {
                // Chosen by the step's number, so early arrivals for the coming interval are not
                // credited to this one.
                SobStats& stats = static_cast<s64>(s) >= sobCurrent_.endStep ? sobNext_ : sobCurrent_;
                if (diff < -LateLimit)
                    count(stats, Early, diff);
                else if (diff > LateLimit)
                    count(stats, Late, diff);
                count(stats, static_cast<s64>(s) > now ? OnTime : Late, diff);
                // Input for a step already run, or too far ahead, is moved to the next step, and
                // later entries follow one by one. At step 1000, entries for 999 and 1000 are
                // logged at 1001 and 1002, and the relay starts at 1001.
                if (moved) {
                    ++applyAt;
                } else if (static_cast<s64>(s) <= now || static_cast<s64>(s) > now + LateLimit) {
                    applyAt = static_cast<u64>(now + 1);
                    if (k == 0)
                        result = applyAt;
                    moved = true;
                } else {
                    applyAt = s;
                }
            } else {
                applyAt = s;
                // Steps older than the oldest unseen one lower it, so that a reader can tell how
                // far back new input reaches.
                if (oldestUnseenUiStep_ != 0 && s < oldestUnseenUiStep_)
                    oldestUnseenUiStep_ = s;
            }
            const SuiInputBlockEntry& entry = block.entries[k];
            for (u32 c = 0; c < numChannels_ && c < entry.channelCount; ++c) {
                const SuiChannelValue& v = entry.values[c];
                // Absent in a propagating channel means no news, so nothing is logged and the
                // earlier value holds. In the other channels Null is logged, which ends a held
                // value.
                if (v.type == SuiActionTypeNull && channels_[c].channelType == SuiChannelTypeContinuousPropogate)
                    continue;
                if (log_->putAction(applyAt, c, SuiChannelValueToAction(v)) && applyAt > channels_[c].newestLogged)
                    channels_[c].newestLogged = applyAt;
            }
        }
        return result;
    }

    // Closes the statistics interval when it is over. The sob sends its arrival counts to the
    // clobs; the pilot's clob keeps its own sent count to set against that report.
    void intervalBookkeeping()
    {
        const s64 now = current();
        if (diraType_ == DiraSob) {
            if (now < sobCurrent_.endStep)
                return;
            const SobStats& s = sobCurrent_;
            // An interval that is incomplete or had no arrivals is not reported.
            if (statsValid_ && (s.count[OnTime] | s.count[Late] | s.count[Early]) != 0) {
                double mean[3];
                for (int k = 0; k < 3; ++k)
                    mean[k] = s.count[k] ? s.sum[k] / s.count[k] : 0.0;
                ZLOG(sLog, 5, u"%s step %llu: sob rx %u, %lf on time (%u, %lf late and %u, %lf early).\n", name_,
                     ull(static_cast<u64>(s.endStep)), s.count[OnTime], mean[OnTime], s.count[Late], mean[Late],
                     s.count[Early], mean[Early]);
                SuiTunnelDanimHolder h{};
                h.code = DobStandardDanimCodeSuiTunnel;
                h.suiTunnel.type = 1;
                // Four bits of interval number are enough, as the receiver adds the doid's low
                // byte and its own current step: an end at 1312 is sent as 5.
                h.suiTunnel.stats.timeInterval = static_cast<u32>((now / static_cast<s64>(Interval)) % 16);
                h.suiTunnel.stats.blocksReceivedOnTime = s.count[OnTime];
                h.suiTunnel.stats.blocksReceivedLate = s.count[Late];
                h.suiTunnel.stats.blocksReceivedEarly = s.count[Early];
                PoTbuf* tbuf = SuiTunnelDanimHolderMarshal(h);
                PiDobDanimSink* sink = cvp_->danimSender();
                if (tbuf && !(sink && sink->takeDanim(tbuf, 0, tbuf->length())))
                    tbuf->deleteMe(__FILE__, __LINE__);
            }
            // Counts already gathered for the coming interval become the current ones. The ends
            // advance by exactly one interval, which keeps their low byte equal to the doid's.
            sobCurrent_ = sobNext_;
            sobNext_ = SobStats{};
            intervalStart_ += static_cast<s64>(Interval);
            sobCurrent_.endStep = intervalStart_ + static_cast<s64>(Interval);
            sobNext_.endStep = sobCurrent_.endStep + static_cast<s64>(Interval);
            statsValid_ = true;
            return;
        }
        if (pilotMode_ != 2 || diraType_ != DiraClob)
            return;
        if (now <= clobEnd_) {
            // If the step number falls back before the interval's start, its steps may be sent and
            // counted twice, so the count is not reported.
            if (now < intervalStart_ && statsValid_) {
                ZLOG(sLog, 4,
                     u"SuiTunnel: now = %llu, going back in time to before stats interval started at %llu, "
                     u"invalidating stats",
                     ull(static_cast<u64>(now)), ull(static_cast<u64>(intervalStart_)));
                statsValid_ = false;
            }
            return;
        }
        if (statsValid_) {
            ZLOG(sLog, 4, u"%s step %llu: pilot tx %d deve blocks\n", name_, ull(static_cast<u64>(clobEnd_)),
                 static_cast<int>(clobSent_));
            if (listener_)
                listener_->onBlocksSent(SuiTunnelClobStats{doid_, static_cast<u64>(clobEnd_), clobSent_});
            // Kept for the sob's report on the same interval, which arrives later and is compared
            // with it.
            lastIntervalStepsSent_ = clobSent_;
        } else {
            lastIntervalStepsSent_ = 0;
        }
        clobSent_ = clobSentNext_;
        clobSentNext_ = 0;
        // Computed from the current step rather than the old end, so intervals missed in a jump
        // are skipped.
        clobEnd_ = intervalEndFrom(now);
        intervalStart_ = clobEnd_ - static_cast<s64>(Interval);
        statsValid_ = true;
    }

    int runMode_ = RunModeReboot;
    ContentVp1* cvp_ = nullptr;
    PoxSuiLog* log_ = nullptr;
    PixRovivStateMan* stateMan_ = nullptr;
    // The channels' values when there is no state manager.
    SuiChannelValue localValues_[SuiTunnelMaxChannels];
    u32 stateIndex_ = NotRegistered;
    PixSubthobUser* user_ = nullptr;
    WobClock* clock_ = nullptr;
    u32 diraType_ = 0;
    u64 doid_ = 0;
    PixRovivPilotHostAddrSource* hostSource_ = nullptr;
    PixRovivPilotDoidSource* doidSource_ = nullptr;
    PixSuiTunnelStatsListener* listener_ = nullptr;
    u32 pilotMode_ = 0;
    u64 pilotHostAddr_ = 0;
    u32 numChannels_ = 0;
    u32 numStateful_ = 0;
    Channel channels_[SuiTunnelMaxChannels];
    WChar name_[NameLength];
    // 0 when no step is waiting to be read.
    u64 oldestUnseenUiStep_ = 0;
    u64 newestUiStep_ = 0;
    // Usually the last limit sent for plus 2; 0 makes sendDue start afresh.
    u64 nextStepToSend_ = 0;
    u64 lastSentStep_ = 0;
    // Steps that must pass before unchanged values are repeated; it doubles with each block a clob
    // sends.
    u32 resendInterval_ = 1;
    bool sobPilotMode_ = false;
    u32 lastIntervalStepsSent_ = 0;
    s64 clobEnd_ = 0;
    u32 clobSent_ = 0;
    u32 clobSentNext_ = 0;
    SobStats sobCurrent_{};
    SobStats sobNext_{};
    s64 intervalStart_ = 0;
    bool statsValid_ = false;
    // Set where something the pilot mode depends on changes; step() then evaluates it once, before
    // sending.
    bool pilotModeDirty_ = false;
};

}  // namespace

// The caller ends the tunnel through releaseSubthob of its subthob(), as PoxSuiTunnel itself
// offers no way to delete it.
PoxSuiTunnel* NewSuiTunnel()
{
    return ZAMTA_NEW(SuiTunnel)();
}
