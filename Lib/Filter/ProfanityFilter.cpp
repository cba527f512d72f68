/*
 * Runs the filter: loads two dictionaries through asynchronous file reads, masks texts against
 * them and tells the user once that a word was masked. Ready preferences or a reload start the
 * system read; its completion fills the table, opens the filter and starts the user read, whose
 * words join the same table. A soft error on the system read schedules another attempt on the
 * event queue. The object serves both the control and the filter interface, and is also the
 * listener for preferences and for the retry event.
 */
#include "Filter/ProfanityFilter.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Filter/ProfanityDictionary.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Settings/ClientPreferencesManager.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"

#include <algorithm>
#include <cstring>
#include <string>

static LogFacilityHandle sLog(u"ProfanityFilter");

namespace {

constexpr size_t kNameUnits = 128;
constexpr size_t kStackUnits = 256;
constexpr int kMaxRetries = 3;
constexpr double kRetryDelaySeconds = 45.0;

_dataDrivenSysMesgHandle* const sReminder = [] {
    _dataDrivenSprintfHandle* body = RegisterDataDrivenSprintfHandle(
        u"Profanity Filter Message: The profanity filter is enabled and has filtered a word.", u"");
    return RegisterDataDrivenSysMesg(u"ProfanityFilterSysMesgFilterEnabledReminder",
                                     u"The profanity filter masked a word for the first time",
                                     PortableDataDrivenSprintfHandle(body));
}();

const StringId& AccProfanityFilter()
{
    static const StringId id(u"AccProfanityFilter");
    return id;
}

const StringId& ProfanityFilterReminder()
{
    static const StringId id(u"ProfanityFilterReminder");
    return id;
}

std::u16string CutName(const WChar* name)
{
    std::u16string text = name != nullptr ? name : u"";
    if (text.size() > kNameUnits - 1)
        text.resize(kNameUnits - 1);
    return text;
}

u32 IntegerOf(const StringId& value)
{
    // Reads leading decimal digits and stops at the first other unit: "12x" gives 12, and a null,
    // empty or non-numeric value gives 0, which the callers take as off.
    const WChar* p = value.chars();
    u32 n = 0;
    while (p != nullptr && *p >= u'0' && *p <= u'9')
        n = n * 10 + static_cast<u32>(*p++ - u'0');
    return n;
}

class ProfanityFilter final : public PoxProfanityFilter,
                              public PixProfanityFilter,
                              public PixClientPreferencesNotify,
                              public PiEventHandler
{
public:
    // One dictionary file being read.
    struct Read final : PiTfsFileUser
    {
        Read(ProfanityFilter* o, bool s) : owner(o), system(s) {}
        // The owner deletes this Read while handling a completion or an error, so nothing may
        // touch its members after either call returns.
        void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override { owner->onDictionaryRead(this, data); }
        void onReadError(PiTfsFile*, u32, TfsResult result, const WChar* details) override
        {
            owner->onDictionaryError(this, result, details);
        }
        void onEndOfFile(PiTfsFile*) override {}
        void onWriteComplete(PiTfsFile*) override {}
        void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
        void onCacheInvalidateComplete(PiTfsFile*) override {}
        void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

        ProfanityFilter* owner;
        bool system;
        PiTfsFile* file = nullptr;
    };

    ~ProfanityFilter()
    {
        // Takes back everything that could still call into this object: the preferences listener,
        // both reads and the pending retry.
        if (preferences_ != nullptr)
            preferences_->removeClientPreferencesNotify(this);
        stopRead(systemRead_);
        stopRead(userRead_);
        if (retryEvent_ != EventIdNull && retryQueue_ != nullptr)
            retryQueue_->removeEvent(retryEvent_);
        emptyDictionary();
    }

    // --- Control face ---
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setSystemFileSystem(PiTfsFileSystem* fileSystem) override { systemFs_ = fileSystem; }
    void setUserDataFileSystem(PiTfsFileSystem* fileSystem) override { userFs_ = fileSystem; }
    void setSystemDictionaryName(const WChar* name) override { systemName_ = CutName(name); }
    void setUserDictionaryName(const WChar* name) override { userName_ = CutName(name); }
    void start() override
    {
        // Needs setEnvironment first. Without an environment there is neither reminder nor
        // preference news, and loading has to be triggered through reload.
        if (env_ != nullptr) {
            sender_ = GetSysMesgSender(env_);
            preferences_ = GetClientPreferencesManager(env_);
        }
        if (preferences_ != nullptr)
            preferences_->addClientPreferencesNotify(this);
    }
    void reload() override
    {
        // populate only appends, so the old words must go first. filterText answers false until a
        // system read completes.
        emptyDictionary();
        loadSystemDictionary();
    }
    void setReplacementCharacter(WChar c) override { replacement_ = c; }
    PixProfanityFilter* filterInterface() override
    {
        // Hands out this same object, so the returned face is valid only until deleteMe.
        ++holders_;
        return this;
    }
    void deleteMe() override { delete this; }

    // --- Filter face ---
    bool filterText(const WChar* text, WChar** out) override
    {
        // User words alone do not open the filter: it waits for the system dictionary, even an
        // empty one.
        if (!systemLoaded_ || text == nullptr)
            return false;
        const size_t length = std::char_traits<char16_t>::length(text);
        if (length == 0)
            return false;
        WChar stackBuffer[kStackUnits];
        std::u16string heapBuffer;
        WChar* work = stackBuffer;
        // mask gets the length and needs no terminator; up to 255 units are worked on without a
        // heap allocation.
        if (length >= kStackUnits) {
            heapBuffer.assign(text, length);
            work = heapBuffer.data();
        } else {
            std::memcpy(stackBuffer, text, length * sizeof(WChar));
        }
        if (!dictionary_.mask(text, length, work, replacement_))
            return false;
        // Allocated only after a hit, so a text without dictionary words leaves nothing for the
        // caller to free.
        WChar* result = new WChar[length + 1];
        std::memcpy(result, work, length * sizeof(WChar));
        result[length] = 0;
        *out = result;
        remindIfDue();
        return true;
    }
    void release() override { --holders_; }

    // --- Preferences ---
    void onPreferenceChanged(const StringId& name, const StringId& value, int reason) override
    {
        // This preference governs the reminder alone; masking goes on whatever its value. Only a
        // switch from off to on with reason 2 makes the reminder due again and stores that; with
        // any other reason just the new state is kept.
        if (name == AccProfanityFilter()) {
            const bool on = IntegerOf(value) != 0;
            const bool wasOn = reminderWanted_;
            reminderWanted_ = on;
            if (on && !wasOn && reason == 2) {
                reminderShown_ = false;
                if (preferences_ != nullptr)
                    preferences_->setIntegerPreference(ProfanityFilterReminder(), 0);
            }
        } else if (name == ProfanityFilterReminder()) {
            reminderShown_ = IntegerOf(value) != 0;
        }
    }
    void onPreferencesReady(bool ready) override
    {
        if (ready) {
            reminderShown_ = false;
            // Words may already be here from a reload; loading again would add each of them twice.
            if (!systemLoaded_)
                loadSystemDictionary();
        } else {
            // Closes the filter and holds the reminder back; the next ready call starts both
            // afresh.
            reminderShown_ = true;
            emptyDictionary();
        }
    }

    // --- Retry event ---
    void onEvent(unsigned id) override
    {
        if (id != retryEvent_)
            return;
        // Cleared before loading, because the read may fail inside the call and onDictionaryError
        // schedules a new retry only when none is pending.
        retryEvent_ = EventIdNull;
        loadSystemDictionary();
    }
    Name name() override { return Name(u"ProfanityFilter"); }

    // --- Loading ---
    void loadSystemDictionary()
    {
        // One slot per dictionary: an occupied slot means a read is running, and a second one
        // would add the words twice.
        if (systemRead_ != nullptr) {
            ZLOG(sLog, 3, u"::loadSystemDictionary - file load already in progress!\n");
            return;
        }
        if (systemFs_ == nullptr) {
            ZLOG(sLog, 3, u"::loadSystemDictionary - I am not configured with a system filesystem, skipping\n");
            return;
        }
        startRead(systemFs_, systemName_, true);
    }
    void loadUserDictionary()
    {
        if (userRead_ != nullptr) {
            ZLOG(sLog, 3, u"::loadUserDictionary - file load already in progress!\n");
            return;
        }
        if (userFs_ == nullptr) {
            ZLOG(sLog, 4, u"::loadUserDictionary - I am not configured with a userdata filesystem, skipping\n");
            return;
        }
        startRead(userFs_, userName_, false);
    }
    void startRead(PiTfsFileSystem* fs, const std::u16string& name, bool system)
    {
        Read* read = new Read(this, system);
        (system ? systemRead_ : userRead_) = read;
        read->file = fs->newFile(__FILE__, __LINE__);
        read->file->setFileUser(read);
        read->file->setName(name.c_str());
        read->file->setCacheTimeout(TfsCacheTimeoutInfinity);
        // Callbacks may come before startRequest returns and end the read.
        read->file->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
    }
    void stopRead(Read*& read)
    {
        if (read == nullptr)
            return;
        if (read->file != nullptr)
            read->file->releaseTfsFile();
        delete read;
        read = nullptr;
    }
    // Ends the read in the slot it occupies; null when it was already ended.
    void finishRead(Read* read)
    {
        Read*& slot = read->system ? systemRead_ : userRead_;
        if (slot == read)
            slot = nullptr;
        if (read->file != nullptr)
            read->file->releaseTfsFile();
        read->file = nullptr;
        delete read;
    }

    void onDictionaryRead(Read* read, PoTbufChain* data)
    {
        // Copied out because finishRead deletes the read before the flag is used again.
        const bool system = read->system;
        const std::u16string fileName = system ? systemName_ : userName_;
        const u32 size = TbufChainLength(data);
        bool accepted = true;
        // Checked before the bytes are copied; a file of exactly 1 MiB still passes. A refused
        // system dictionary leaves the filter closed and the user file unread, a refused user
        // dictionary leaves the system words in force.
        if (size > ProfanityFilterMaxDictionaryBytes) {
            ZLOG(sLog, 2, u"populateDictionary: refused dictionary '%s' of %u bytes (more than %u)\n",
                 fileName.c_str(), size, ProfanityFilterMaxDictionaryBytes);
            accepted = false;
        } else {
            std::string bytes(size, '\0');
            if (size != 0)
                data->copyChainData(0, bytes.data(), size);
            populateDictionary(bytes, system);
        }
        // The chain is freed here on both paths, accepted or refused.
        TbufChainDelete(data, TBUF_HERE);
        finishRead(read);
        // Any completed read, even a refused one, gives later loads their three retries back.
        retries_ = 0;
        if (!accepted)
            return;
        if (system) {
            // Set before the user read starts, so the system words count even if that read fails
            // or cannot start.
            systemLoaded_ = true;
            loadUserDictionary();
        } else {
            userLoaded_ = true;
        }
    }

    void onDictionaryError(Read* read, TfsResult result, const WChar* details)
    {
        const bool system = read->system;
        const std::u16string fileName = system ? systemName_ : userName_;
        ZLOG(sLog, 2, u"onReadError: failed to read dictionary '%s': result %s; details '%s'\n", fileName.c_str(),
             TfsResultToString(result), details != nullptr ? details : u"");
        finishRead(read);
        // Only soft errors of the system dictionary are retried. With failures throughout, the
        // reads come at 0, 45, 90 and 135 seconds, four in all, and then stop.
        if (!system || result != TfsResultSoftError || retries_ >= kMaxRetries || retryEvent_ != EventIdNull)
            return;
        // Kept so that the destructor removes the event from the queue it was added to, even if
        // the default queue has changed.
        retryQueue_ = DefaultEventQueue();
        if (retryQueue_ == nullptr)
            return;
        ++retries_;
        retryEvent_ = retryQueue_->addEventWithDelay(this, kRetryDelaySeconds);
    }

    void populateDictionary(const std::string& bytes, bool encoded)
    {
        ZLOG(sLog, 5, u"populateDictionary: received %d bytes of dictionary data, %s\n", static_cast<int>(bytes.size()),
             encoded ? u"encoded" : u"not encoded");
        std::vector<std::u16string> added;
        const int count = dictionary_.populate(bytes.data(), bytes.size(), encoded, &added);
        for (const std::u16string& word : added)
            ZLOG(sLog, 7, u"addToDictionary: adding '%s' to the dictionary\n", word.c_str());
        ZLOG(sLog, 5, u"populateDictionary: added %d words to the dictionary\n", count);
    }

    void emptyDictionary()
    {
        // The flags go with the words: systemLoaded_ left true would keep onPreferencesReady from
        // loading again.
        dictionary_.clear();
        systemLoaded_ = false;
        userLoaded_ = false;
    }

    void remindIfDue()
    {
        if (reminderShown_ || !reminderWanted_)
            return;
        // Spent even without a sender; in that case the preference is not written either.
        reminderShown_ = true;
        if (sender_ == nullptr)
            return;
        sender_->sendDataDrivenSysMesg(sReminder, sender_->messageBodyFormatter(sReminder), 0, 0,
                                       SysMesgMessageTypeInformation);
        if (preferences_ != nullptr)
            preferences_->setIntegerPreference(ProfanityFilterReminder(), 1);
    }

private:
    PixEnvironment* env_ = nullptr;
    PiTfsFileSystem* systemFs_ = nullptr;
    PiTfsFileSystem* userFs_ = nullptr;
    PixSysMesgSender* sender_ = nullptr;
    PixClientPreferencesManager* preferences_ = nullptr;
    std::u16string systemName_;
    std::u16string userName_;
    WChar replacement_ = u'*';
    ProfanityDictionary dictionary_;
    Read* systemRead_ = nullptr;
    Read* userRead_ = nullptr;
    bool systemLoaded_ = false;
    bool userLoaded_ = false;
    bool reminderWanted_ = true;
    bool reminderShown_ = false;
    int retries_ = 0;
    unsigned retryEvent_ = EventIdNull;
    PiEventQueue* retryQueue_ = nullptr;
    int holders_ = 0;
};

} // namespace

PoxProfanityFilter* NewProfanityFilter()
{
    // The caller ends the object with deleteMe; the interface's protected destructor rules out a
    // plain delete.
    return new ProfanityFilter();
}
