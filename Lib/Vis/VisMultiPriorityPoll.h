// The clocks of several prioritised work sources, asked from the router's thread and the main
// thread: when is the next poll due.
#pragma once

#include "ZamtaCore/Lock.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixVisPollSource
{
public:
    // Seconds until the source wants the next poll.
    virtual double timeUntilDue() = 0;

protected:
    ~PixVisPollSource() = default;
};

class VisMultiPriorityPoll
{
public:
    static constexpr double MaxInterval = 0.02;

    VisMultiPriorityPoll() : lock_(u"VisMultiPriorityPoll") {}

    // The smallest of 0.02 s and each source's time until due.
    double nextPollTime();
    void add(PixVisPollSource* source);
    void remove(PixVisPollSource* source);

private:
    Lock lock_;
    std::vector<PixVisPollSource*> sources_;
};
