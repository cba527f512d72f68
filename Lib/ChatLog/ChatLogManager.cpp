#include "ChatLog/ChatLogManager.h"

#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Os/OsAutoResetEvent.h"
#include "Os/OsClock.h"
#include "Os/OsFile.h"
#include "Os/OsStream.h"
#include "Os/OsThread.h"
#include "Os/OsWorkerThread.h"
#include "ZamtaCore/StringId.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"ChatLogManager");

namespace {

constexpr size_t kFolderUnits = 192;
constexpr size_t kNameUnits = 192;
constexpr size_t kSpeakerBytes = 256;
constexpr size_t kTextBytes = 512;
constexpr size_t kRowBytes = 512;
constexpr size_t kEntryUnits = 128;
constexpr int kCloseWaitMilliseconds = 2000;
constexpr int kMaxManagers = 4;

const char kHeader[] = "<html><head><title>Chat History</title></head><body><table>\n";
const char kFooter[] = "</table></body></html>\n";

// Writes text as UTF-8 into out, whole characters only and at most limit - 1 bytes, with '<' as
// '(' when asked; an unpaired surrogate becomes U+FFFD. Answers the bytes written (no terminator).
size_t Utf8Into(char* out, const WChar* text, size_t limit, bool tagsToParens)
{
    if (text == nullptr || limit == 0)
        return 0;
    const size_t room = limit - 1;
    // Every unit takes at least one byte: no more than room units are ever needed.
    size_t count = 0;
    while (count < room && text[count] != 0)
        ++count;
    constexpr u64 kNonAscii = 0xFF80FF80FF80FF80ull;
    size_t used = 0;
    for (size_t i = 0; i < count;) {
        // Eight ASCII units at a time.
        if (i + 8 <= count && used + 8 <= room) {
            u64 low, high;
            std::memcpy(&low, text + i, sizeof low);
            std::memcpy(&high, text + i + 4, sizeof high);
            if (((low | high) & kNonAscii) == 0) {
                for (size_t k = 0; k < 8; ++k) {
                    const char c = static_cast<char>(text[i + k]);
                    out[used + k] = tagsToParens && c == '<' ? '(' : c;
                }
                i += 8;
                used += 8;
                continue;
            }
        }
        u32 c = text[i++];
        if (c < 0x80) {
            if (used + 1 > room)
                break;
            out[used++] = static_cast<char>(tagsToParens && c == '<' ? '(' : c);
            continue;
        }
        // The unit after the last one counted is still inside the text (or its terminator).
        if (c >= 0xD800 && c <= 0xDBFF && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        char bytes[4];
        size_t n;
        if (c < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (c >> 6));
            bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            bytes[0] = static_cast<char>(0xE0 | (c >> 12));
            bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
            n = 3;
        } else {
            bytes[0] = static_cast<char>(0xF0 | (c >> 18));
            bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
            n = 4;
        }
        if (used + n > room)
            break;
        std::memcpy(out + used, bytes, n);
        used += n;
    }
    return used;
}

std::string ToUtf8(const WChar* text, size_t limit, bool tagsToParens)
{
    std::string out(limit, '\0');
    out.resize(Utf8Into(out.data(), text, limit, tagsToParens));
    return out;
}

std::u16string FromUtf8(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        u32 c;
        size_t n;
        if (b < 0x80) {
            c = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            n = 4;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (i + n > text.size()) {
            out.push_back(0xFFFD);
            break;
        }
        for (size_t k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += n;
    }
    return out;
}

// The conversation name as part of a file name: cut to 192 units, without ':', '/', '\', control
// characters and leading dots, so that it names a file inside the folder.
std::u16string CleanName(const WChar* name)
{
    std::u16string cut = name != nullptr ? name : u"";
    if (cut.size() > kNameUnits)
        cut.resize(kNameUnits);
    std::u16string clean;
    for (char16_t c : cut) {
        if (c == u':' || c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F)
            continue;
        if (c == u'.' && clean.empty())
            continue;
        clean.push_back(c);
    }
    if (clean.empty())
        clean.push_back(u'_');
    return clean;
}

bool EndsWithHtm(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".htm") == 0;
}

class ChatLogManager;

class ChatLogFile final : public ChatLog
{
public:
    ChatLogFile(ChatLogManager* manager, std::FILE* file, std::u16string path)
        : manager_(manager), file_(file), path_(std::move(path)), pages_(new u8[ChatLogPageSize * 2])
    {
        current_ = pages_;
    }
    ~ChatLogFile()
    {
        if (file_ != nullptr)
            std::fclose(file_);
        delete[] pages_;
    }

    void close() override { closeRequested_ = true; }
    void addLine(const WChar* name, const WChar* text, u32 colour) override;
    const WChar* fileName() override { return path_.c_str(); }

    // Main thread: bytes into the current page (a full page goes to the file first).
    void append(const char* bytes, size_t n);
    // Main thread, writer idle: the current page becomes the pending page.
    void swapPages();
    // Writes the pending page (writer thread, or main thread while the writer is idle).
    void writePending()
    {
        if (pending_ == nullptr)
            return;
        std::fwrite(pending_, 1, pendingLength_, file_);
        pending_ = nullptr;
        pendingLength_ = 0;
    }
    // Main thread, writer not running: writes what is left.
    void writeAllNow()
    {
        writePending();
        if (dirty_) {
            std::fwrite(current_, 1, used_, file_);
            used_ = 0;
            dirty_ = false;
        }
    }
    bool dirty() const { return dirty_; }
    bool hasPending() const { return pending_ != nullptr; }
    bool closeRequested() const { return closeRequested_; }

    ChatLogFile* prev = nullptr;
    ChatLogFile* next = nullptr;

private:
    ChatLogManager* manager_;
    std::FILE* file_;
    std::u16string path_;
    u8* pages_;
    u8* current_;
    u32 used_ = 0;
    u8* pending_ = nullptr;
    u32 pendingLength_ = 0;
    bool dirty_ = false;
    bool closeRequested_ = false;
};

class ChatLogManager final : public PoxChatLogManager, public PixChatLogFactory, public PiEventHandler
{
public:
    explicit ChatLogManager(u64 (*calendar)()) : calendar_(calendar != nullptr ? calendar : &OsCalendarSeconds)
    {
        lastTimestamp_ = calendar_();
        Register(this, true);
    }
    ~ChatLogManager() override
    {
        closeAllLogs();
        Register(this, false);
    }

    // --- Run-mode face ---
    void setDirectory(const WChar* path) override
    {
        folder_ = path != nullptr ? path : u"";
        if (folder_.size() > kFolderUnits)
            folder_.resize(kFolderUnits);
        OsFileMakeDirectory(ToUtf8(folder_.c_str(), OsFileNameMax, false).c_str());
        maybeExpireFiles();
    }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setEnvironment(PixEnvironment* environment) override
    {
        env_ = environment;
        maybeExpireFiles();
    }
    PixChatLogFactory* chatLogFactory() override { return this; }

    void startOperating() override
    {
        running_ = true;
        writerBusy_ = false;
        const unsigned pid = OsCurrentProcessId();
        complete_ = OsAutoResetEventCreate(("ChatLogComplete-" + std::to_string(pid)).c_str(), true);
        release_ = OsAutoResetEventCreate(("ChatLogRelease-" + std::to_string(pid)).c_str(), false);
        writer_ = complete_ != nullptr && release_ != nullptr ? OsStartWorkerThread(&WriterMain, this) : nullptr;
        if (writer_ == nullptr) {
            ZLOG(sLog, 2, u"ChatLogManager: the writer thread could not be started; logs are written directly\n");
            running_ = false;
            closeEvents();
        }
        if (queue_ != nullptr)
            event_ = queue_->addEventWithDelay(this, ChatLogFlushInterval);
    }
    void stopOperating() override
    {
        if (queue_ != nullptr && event_ != EventIdNull)
            queue_->removeEvent(event_);
        event_ = EventIdNull;
        closeAllLogs();
    }

    // --- Log factory face ---
    ChatLog* newChatLog(const WChar* conversationName) override
    {
        ChatLog* made = nullptr;
        FidGuardedCall(this, [&] { made = makeLog(conversationName); });
        return made;
    }

    // --- Repeating event ---
    void onEvent(unsigned id) override
    {
        if (id != event_)
            return;
        event_ = queue_->addEventWithDelay(this, ChatLogFlushInterval);
        waitWriterIdle();
        for (ChatLogFile* log = first_; log != nullptr;) {
            ChatLogFile* next = log->next;
            if (log->closeRequested() && !log->dirty() && !log->hasPending()) {
                unlink(log);
                delete log;
            }
            log = next;
        }
        flush();
    }
    Name name() override { return Name(u"chatLogManager"); }

    // --- Pages ---
    // Waits until the writer has finished its batch.
    void waitWriterIdle()
    {
        if (writerBusy_) {
            OsAutoResetEventWait(complete_);
            writerBusy_ = false;
        }
    }
    void flush()
    {
        if (!running_) {
            for (ChatLogFile* log = first_; log != nullptr; log = log->next)
                log->writeAllNow();
            return;
        }
        waitWriterIdle();
        for (ChatLogFile* log = first_; log != nullptr; log = log->next) {
            if (log->dirty()) {
                log->swapPages();
                batch_.push_back(log);
            }
        }
        if (!batch_.empty()) {
            writerBusy_ = true;
            OsAutoResetEventReset(complete_);
            OsAutoResetEventSet(release_);
        }
    }

    void closeAllLogs()
    {
        for (ChatLogFile* log = first_; log != nullptr; log = log->next)
            log->append(kFooter, sizeof kFooter - 1);
        if (running_) {
            flush();
            waitWriterIdle();
            running_ = false;
            OsAutoResetEventSet(release_);
            OsAutoResetEventWait(complete_, kCloseWaitMilliseconds);
            OsJoinWorkerThread(writer_);
            writer_ = nullptr;
            closeEvents();
        }
        while (first_ != nullptr) {
            ChatLogFile* log = first_;
            unlink(log);
            log->writeAllNow();
            delete log;
        }
    }

    // Process exit: every manager's logs are finished.
    static void FinishAll()
    {
        std::lock_guard<std::mutex> hold(RegistryMutex());
        ChatLogManager** managers = Registry();
        for (int i = 0; i < kMaxManagers; ++i)
            if (managers[i] != nullptr)
                managers[i]->closeAllLogs();
    }

private:
    static std::mutex& RegistryMutex()
    {
        static std::mutex* mutex = new std::mutex;
        return *mutex;
    }
    static ChatLogManager** Registry()
    {
        static ChatLogManager* managers[kMaxManagers] = {};
        return managers;
    }
    static void Register(ChatLogManager* manager, bool add)
    {
        static std::once_flag once;
        std::call_once(once, [] { std::atexit(&ChatLogManager::FinishAll); });
        std::lock_guard<std::mutex> hold(RegistryMutex());
        ChatLogManager** managers = Registry();
        for (int i = 0; i < kMaxManagers; ++i) {
            if (add && managers[i] == nullptr) {
                managers[i] = manager;
                return;
            }
            if (!add && managers[i] == manager)
                managers[i] = nullptr;
        }
    }

    static void WriterMain(void* self) { static_cast<ChatLogManager*>(self)->writerLoop(); }
    void writerLoop()
    {
        FidEnableFidsInThread();
        while (running_) {
            OsAutoResetEventWait(release_);
            for (ChatLogFile* log : batch_)
                log->writePending();
            batch_.clear();
            OsAutoResetEventSet(complete_);
        }
        // The closing side may have cleared the running flag before this loop looked at it.
        OsAutoResetEventSet(complete_);
    }
    void closeEvents()
    {
        if (complete_ != nullptr)
            OsAutoResetEventClose(complete_);
        if (release_ != nullptr)
            OsAutoResetEventClose(release_);
        complete_ = release_ = nullptr;
    }

    ChatLog* makeLog(const WChar* conversationName)
    {
        const std::u16string clean = CleanName(conversationName);
        u64 now = calendar_();
        if (now <= lastTimestamp_)
            now = lastTimestamp_ + 1;
        lastTimestamp_ = now;
        OsLocalTimeFields t{};
        OsLocalTime(now, &t);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d.%02d.%02d.%02d", t.year, t.month + 1, t.day, t.hour,
                      t.minute, t.second);
        const std::string path = ToUtf8(folder_.c_str(), OsFileNameMax, false) + "/" +
                                 ToUtf8(clean.c_str(), OsFileNameMax, false) + "." + stamp + ".htm";
        const std::u16string widePath = FromUtf8(path);
        ZLOG(sLog, 4, u"Creating ChatLog %s\n", widePath.c_str());
        std::FILE* file = OsOpenPrivateStream(path.c_str(), "wb");
        if (file == nullptr) {
            ZLOG(sLog, 3, u"newChatLog( %s ) failed (can't open file)\n", widePath.c_str());
            return nullptr;
        }
        // The pages are the buffers: each one goes to the file in one write, as it is handed over.
        std::setvbuf(file, nullptr, _IONBF, 0);
        ChatLogFile* log = new ChatLogFile(this, file, widePath);
        log->append(kHeader, sizeof kHeader - 1);
        log->next = first_;
        if (first_ != nullptr)
            first_->prev = log;
        first_ = log;
        return log;
    }

    void unlink(ChatLogFile* log)
    {
        if (log->prev != nullptr)
            log->prev->next = log->next;
        else
            first_ = log->next;
        if (log->next != nullptr)
            log->next->prev = log->prev;
        log->prev = log->next = nullptr;
    }

    void maybeExpireFiles();

    u64 (*calendar_)();
    std::u16string folder_;
    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    unsigned event_ = EventIdNull;
    ChatLogFile* first_ = nullptr;
    std::vector<ChatLogFile*> batch_;
    OsWorkerThread* writer_ = nullptr;
    OsAutoResetEvent* complete_ = nullptr;
    OsAutoResetEvent* release_ = nullptr;
    std::atomic<bool> running_{false};
    bool writerBusy_ = false;
    u64 lastTimestamp_ = 0;
    friend class ChatLogFile;
};

void ChatLogFile::append(const char* bytes, size_t n)
{
    if (ChatLogPageSize - used_ < n) {
        manager_->waitWriterIdle();
        swapPages();
        writePending();
    }
    std::memcpy(current_ + used_, bytes, n);
    used_ += static_cast<u32>(n);
    dirty_ = true;
}

void ChatLogFile::swapPages()
{
    if (pending_ != nullptr) {
        manager_->waitWriterIdle();
        writePending();
    }
    pending_ = current_;
    pendingLength_ = used_;
    current_ = current_ == pages_ ? pages_ + ChatLogPageSize : pages_;
    used_ = 0;
    dirty_ = false;
}

void ChatLogFile::addLine(const WChar* name, const WChar* text, u32 colour)
{
    FidGuardedCall(this, [&] {
        // "<tr><td><b>%s</b></td><td><font color=#%02x%02x%02x>%s</font></td></tr>\n", put together
        // in place; the row is then cut to kRowBytes - 1 bytes on a character boundary.
        static constexpr char kHead[] = "<tr><td><b>";
        static constexpr char kMiddle[] = "</b></td><td><font color=#";
        static constexpr char kTail[] = "</font></td></tr>\n";
        static constexpr char kHex[] = "0123456789abcdef";
        char row[kSpeakerBytes + kTextBytes + 128];
        size_t length = 0;
        auto put = [&](const char* bytes, size_t n) {
            std::memcpy(row + length, bytes, n);
            length += n;
        };
        put(kHead, sizeof kHead - 1);
        length += Utf8Into(row + length, name, kSpeakerBytes, true);
        put(kMiddle, sizeof kMiddle - 1);
        for (int shift = 20; shift >= 0; shift -= 4)
            row[length++] = kHex[(colour >> shift) & 0xFu];
        row[length++] = '>';
        length += Utf8Into(row + length, text, kTextBytes, true);
        put(kTail, sizeof kTail - 1);
        if (length > kRowBytes - 1) {
            length = kRowBytes - 1;
            while (length > 0 && (static_cast<unsigned char>(row[length]) & 0xC0) == 0x80)
                --length;
        }
        append(row, length);
    });
}

void ChatLogManager::maybeExpireFiles()
{
    const std::u16string folder = folder_;
    if (folder.empty() || env_ == nullptr) {
        ZLOG(sLog, 4, u"maybeExpireFiles() dir '%s' env 0x%08x -- not yet time\n", folder.c_str(),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(env_)));
        return;
    }
    ZLOG(sLog, 4, u"maybeExpireFiles() dir '%s' env 0x%08x -- expiring\n", folder.c_str(),
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(env_)));
    const u64 maxAge = env_->integerVariable(StringId(u"chatLogFileAgeMax"), ChatLogFileAgeMaxDefault);
    ZLOG(sLog, 4, u"maybeExpireFiles() chatLogFileAgeMax = %lld seconds\n", static_cast<long long>(maxAge));
    const std::string root = ToUtf8(folder.c_str(), OsFileNameMax, false);
    OsDirectory* dir = OsDirectoryOpenBelow(root.c_str(), "");
    if (dir == nullptr) {
        ZLOG(sLog, 2, u"ChatLogManager::maybeExpireFiles(): %s\n", FromUtf8(std::strerror(errno)).c_str());
        return;
    }
    struct Entry
    {
        std::string name;
        s64 mtime;
    };
    std::vector<Entry> files;
    s64 newest = 0, oldest = 0;
    while (const char* entry = OsDirectoryRead(dir, nullptr)) {
        const std::string name = entry;
        if (name == "." || name == "..")
            continue;
        const std::u16string wide = FromUtf8(name);
        OsFileStatus status{};
        bool isLink = false;
        if (OsFileStatBelow(root.c_str(), name.c_str(), &status, &isLink) != 0 && !isLink) {
            ZLOG(sLog, 5, u"path: %s  Stat Error!\n", wide.c_str());
            continue;
        }
        if (isLink || !status.isRegularFile || !EndsWithHtm(name)) {
            ZLOG(sLog, 5, u"file: %s  is not a file\n", wide.c_str());
            continue;
        }
        ZLOG(sLog, 5, u"file: %s  date: %lld\n", wide.c_str(), static_cast<long long>(status.modificationTime));
        if (wide.size() >= kEntryUnits)
            continue;
        if (files.empty() || status.modificationTime > newest)
            newest = status.modificationTime;
        if (files.empty() || status.modificationTime < oldest)
            oldest = status.modificationTime;
        files.push_back({name, status.modificationTime});
    }
    OsDirectoryClose(dir);
    ZLOG(sLog, 4, u"mtime min = %lld, max = %lld, file count = %d\n", static_cast<long long>(oldest),
         static_cast<long long>(newest), static_cast<int>(files.size()));
    const s64 age = static_cast<s64>(maxAge);
    const s64 reference = newest < age ? age : newest;
    const s64 limit = reference - age;
    for (const Entry& f : files) {
        const std::u16string wide = FromUtf8(f.name);
        if (f.mtime < limit) {
            if (OsFileUnlinkBelow(root.c_str(), f.name.c_str()) == 0)
                ZLOG(sLog, 5, u"file: %s  mtime: %lld  unlinked\n", wide.c_str(), static_cast<long long>(f.mtime));
            else
                ZLOG(sLog, 3, u"Unable to unlink file: %s  (errno %d)\n", wide.c_str(), errno);
        } else {
            ZLOG(sLog, 5, u"file: %s  mtime: %lld  preserved\n", wide.c_str(), static_cast<long long>(f.mtime));
        }
    }
}

} // namespace

PoxChatLogManager* NewChatLogManager(u64 (*calendar)())
{
    FidSystemScope system;
    return new ChatLogManager(calendar);
}
