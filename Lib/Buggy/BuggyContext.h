// The buggy's object context: keeps its environment and doid, and carries what the object sends
// (state records, updates to the source of truth, animation events to every copy) to the host's
// entry of the object; riders are found by doid through it.
#pragma once

#include "ContentVp/ContentVp1.h"
#include "Dswob/DswobStateMachine.h"
#include "Tbuf/PiTbufSink.h"

class ContentVp1;
class PixEnvironment;

class BuggyContext final : public PixDswobPresenceLookup
{
public:
    BuggyContext();
    ~BuggyContext();
    BuggyContext(const BuggyContext&) = delete;
    BuggyContext& operator=(const BuggyContext&) = delete;

    void setEnvironment(PixEnvironment* environment);
    void setDoid(u64 doid);
    // Operating or not; the environment and doid are kept either way.
    void setOperating(bool operating);

    PiTbufSink* states() { return &states_; }
    PiTbufSink* events() { return &events_; }
    PiTbufSink* broadcasts() { return &broadcasts_; }

    // PixDswobPresenceLookup: riders are found, and watched, in the doid map of the object's
    // provider.
    PiWobPresence* findPresence(u64 doid) override;
    PixDoidDiraMap* presenceDoidMap() override;

private:
    using Kind = ContentVpRecordKind;
    struct Out final : PiTbufSink
    {
        Out(BuggyContext* owner, Kind kind) : owner(owner), kind(kind) {}
        bool doTbuf(PoTbuf* tbuf) override;
        void setTbufSinkListener(PiTbufSinkListener*) override {}
        Name name() override;
        BuggyContext* owner;
        Kind kind;
    };

    ContentVp1* cvp_;
    PixEnvironment* environment_ = nullptr;
    u64 doid_ = 0;
    Out states_{this, Kind::State};
    Out events_{this, Kind::Event};
    Out broadcasts_{this, Kind::Animation};
};
