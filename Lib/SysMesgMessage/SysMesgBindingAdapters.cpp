/*
 * Lets scripts register, format and send data-driven system messages through cells that hold the
 * native handles. Cells and the set of live formatters are shared by the whole process, guarded by
 * mutexes and made in the system fid, since they outlast the script call that causes them. A
 * formatter enters the set when it is made for a script and leaves it when it is sent, so the
 * check for a live one has to run before the send.
 */
#include "SysMesgMessage/SysMesgBindingAdapters.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Fid/Fid.h"
#include "LogApi/PixSysMesgSender.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

_dataDrivenSysMesgHandle* HandleOf(const DataDrivenSysMesgHandle* cell) { return cell != nullptr ? cell->handle : nullptr; }

// Formatters that messageBodyFormatter gave to scripts and no sender has taken yet.
class LiveFormatters
{
public:
    static LiveFormatters& instance()
    {
        FidSystemScope system;
        static LiveFormatters* live = new LiveFormatters;
        return *live;
    }
    void add(const DataDrivenFormatter* f)
    {
        FidSystemScope system;
        std::lock_guard<std::mutex> hold(lock_);
        formatters_.insert(f);
    }
    // Compares the address and never follows it, so a pointer whose formatter is already gone can
    // be asked about.
    bool has(const DataDrivenFormatter* f)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return formatters_.count(f) != 0;
    }
    void remove(const DataDrivenFormatter* f)
    {
        std::lock_guard<std::mutex> hold(lock_);
        formatters_.erase(f);
    }

private:
    std::mutex lock_;
    std::unordered_set<const DataDrivenFormatter*> formatters_;
};

}  // namespace

DataDrivenSysMesgHandle* ToluaDataDrivenSysMesgCell(_dataDrivenSysMesgHandle* handle)
{
    if (handle == nullptr)
        return nullptr;
    // Cells live as long as the handles they hold: made in the system fid, never freed.
    FidSystemScope system;
    static std::mutex* lock = new std::mutex;
    static auto* cells = new std::unordered_map<_dataDrivenSysMesgHandle*, DataDrivenSysMesgHandle*>;
    std::lock_guard<std::mutex> hold(*lock);
    // A missing key is inserted with a null cell, and the reference lets the next lines fill it in
    // place; the lock covers both steps, so two threads cannot make two cells for one handle.
    DataDrivenSysMesgHandle*& cell = (*cells)[handle];
    if (cell == nullptr)
        cell = new DataDrivenSysMesgHandle{handle};
    return cell;
}

DataDrivenSysMesgHandle* ToluaRegisterDataDrivenSysMesg(const WChar* name, const WChar* description,
                                                       const WChar* bodyFormat)
{
    _dataDrivenSysMesgHandle* handle;
    {
        FidSystemScope system;
        handle = RegisterDataDrivenSysMesg(name, description, bodyFormat);
    }
    return ToluaDataDrivenSysMesgCell(handle);
}

DataDrivenSysMesgHandle* ToluaRegisterDataDrivenSysMesg(const WChar* name, const WChar* description,
                                                       const DataDrivenSprintfHandle* format)
{
    // The cast picks the text overload; a bare nullptr would fit both overloads.
    if (format == nullptr || format->handle == nullptr)
        return ToluaRegisterDataDrivenSysMesg(name, description, static_cast<const WChar*>(nullptr));
    _dataDrivenSysMesgHandle* handle;
    {
        FidSystemScope system;
        handle = RegisterDataDrivenSysMesg(name, description, PortableDataDrivenSprintfHandle(format->handle));
    }
    return ToluaDataDrivenSysMesgCell(handle);
}

bool ToluaFormatterIsLive(PixSysMesgSender*, const DataDrivenSysMesgHandle*, DataDrivenFormatter* body, u64*, u64, int)
{
    return body == nullptr || LiveFormatters::instance().has(body);
}

void ToluaSendDataDrivenSysMesg(PixSysMesgSender* sender, const DataDrivenSysMesgHandle* message,
                                DataDrivenFormatter* body, u64* target, u64 initiator, int type)
{
    // Taken out before the send, because the sender then owns the formatter. If it were freed and
    // its address given to a new formatter, a later removal would strike out the new one.
    if (body != nullptr)
        LiveFormatters::instance().remove(body);
    sender->sendDataDrivenSysMesg(HandleOf(message), body, *target, initiator, type);
}

DataDrivenFormatter* ToluaMessageBodyFormatter(PixSysMesgSender* sender, const DataDrivenSysMesgHandle* message)
{
    DataDrivenFormatter* body = sender->messageBodyFormatter(HandleOf(message));
    if (body != nullptr)
        LiveFormatters::instance().add(body);
    return body;
}

void ToluaSysMesgSendDataDrivenSysMesg(PixEnvironment* environment, const DataDrivenSysMesgHandle* message, u64 target,
                                       u64 initiator)
{
    // The live set is not involved: the function called here makes the formatter and passes it to
    // the sender itself.
    SysMesgSendDataDrivenSysMesg(environment, HandleOf(message), target, initiator);
}

void ToluaDeleteSysMesgMessage(SysMesgMessage* message)
{
    delete message;
}
