/*
 * Scans a folder for files whose names begin with "crashdump", renames the ".txt" ones to ".dmp"
 * and counts them as new crashes. Each dump that stays is listed with its modification time, taken
 * before the renaming. After the scan the count goes out as a fact, then the list is sorted newest
 * first and trimmed by count and by age. File operations report through error codes, so one file
 * that fails is logged or passed over and the others are still handled.
 */
#include "Client/ClientCrashDumps.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

LogFacilityHandle sLog(u"Client");

constexpr s64 kExpirySeconds = 432000;  // 5 days
constexpr size_t kKept = 3;

RegisteredFactData* CrashDumpFact()
{
    // Registered at the first call; later calls return the same pointer.
    static RegisteredFactData* fact =
        RegisterFactType(349, u"CrashDumpCount", u"newCrashes=1", DataWarehouseFactOriginNone);
    return fact;
}

bool StartsWithCrashdump(const std::string& name)
{
    static const char prefix[] = "crashdump";
    // sizeof counts the terminator, so the prefix is sizeof - 1 = 9 characters. A shorter name is
    // refused here, before the loop indexes it.
    if (name.size() < sizeof prefix - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof prefix; ++i) {
        const char c = name[i];
        // Folds ASCII capitals of the name to lower case, so "CrashDump_1.txt" matches too. The
        // ending is compared by EndsWith with its case as it stands.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i])
            return false;
    }
    return true;
}

bool EndsWith(const std::string& name, const char* ending)
{
    const std::string e(ending);
    // The size test comes first, as otherwise the subtraction would wrap for a name shorter than
    // the ending.
    return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
}

s64 ModificationTime(const fs::path& path, std::error_code& error)
{
    const fs::file_time_type t = fs::last_write_time(path, error);
    if (error)
        return 0;
    // The file clock's epoch is left to the implementation, so the time is converted to the system
    // clock: whole seconds since 1970.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::file_clock::to_sys(t).time_since_epoch())
        .count();
}

struct Dump
{
    fs::path path;
    s64 time;
};

}  // namespace

int MaybeCleanupCrashdumps(const std::string& folder, PixDataWarehouseFactSender* sender, u64 doid, double time)
{
    std::vector<Dump> dumps;
    s64 minTime = LLONG_MAX;
    s64 maxTime = 0;
    int newCrashes = 0;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        ZLOG(sLog, 2, u"ClientApp::maybeCleanupCrashdumps(): %a\n", error.message().c_str());
        return 0;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            ZLOG(sLog, 2, u"ClientApp::maybeCleanupCrashdumps(): %a\n", error.message().c_str());
            return newCrashes;
        }
        fs::path path = it->path();
        const std::string name = path.filename().string();
        if (!StartsWithCrashdump(name))
            continue;
        std::error_code statError;
        // Links are not followed: only regular files are renamed or deleted.
        const fs::file_status status = fs::symlink_status(path, statError);
        if (statError) {
            ZLOG(sLog, 2, u"ClientApp::maybeCleanupCrashdumps(): path: %a  Stat Error!\n", path.c_str());
            continue;
        }
        if (!fs::is_regular_file(status)) {
            ZLOG(sLog, 4, u"ClientApp::maybeCleanupCrashdumps(): file: %a  is not a file\n", path.c_str());
            continue;
        }
        // Read while the file still has its old name; the list below uses this value also after
        // the rename.
        const s64 mtime = ModificationTime(path, statError);
        ZLOG(sLog, 4, u"crashdump: %a  date: %lld\n", name.c_str(), static_cast<long long>(mtime));
        if (EndsWith(name, ".txt")) {
            ZLOG(sLog, 4, u"ClientApp::maybeCleanupCrashdumps - found new crash dump '%a', renaming\n", name.c_str());
            // Counted before the rename is tried, so a report whose rename fails, or whose ".dmp"
            // name is taken, is still a new crash.
            ++newCrashes;
            fs::path target = path;
            target.replace_extension(".dmp");
            std::error_code renameError;
            // The link itself is looked at, not what it points to, so even a dangling link under
            // the ".dmp" name counts as taken.
            if (fs::exists(fs::symlink_status(target, renameError))) {
                // The dump is kept; the report under the same name goes.
                fs::remove(path, renameError);
                continue;
            }
            fs::rename(path, target, renameError);
            if (renameError) {
                ZLOG(sLog, 2, u"ClientApp::maybeCleanupCrashdumps(): %a\n", renameError.message().c_str());
                continue;
            }
            path = target;
        }
        minTime = std::min(minTime, mtime);
        maxTime = std::max(maxTime, mtime);
        dumps.push_back({path, mtime});
    }

    if (newCrashes > 0 && sender != nullptr && CrashDumpFact() != nullptr) {
        PoxHttpQuery query;
        const std::string count = std::to_string(newCrashes);
        // The count is all ASCII digits, so widening it character by character gives correct
        // UTF-16.
        const std::u16string countText(count.begin(), count.end());
        query.setValue(u"newCrashes", countText.c_str(), true);
        const float position[3] = {0.0f, 0.0f, 0.0f};
        sender->sendRegisteredFact(CrashDumpFact(), doid, position, time, &query);
    }
    // Without dumps minTime still holds LLONG_MAX; zero makes the log line read 0 and the span
    // below 0.
    if (dumps.empty())
        minTime = 0;
    ZLOG(sLog, 4, u"crashdump mtime min = %lld, max = %lld, file count = %d\n", static_cast<long long>(minTime),
         static_cast<long long>(maxTime), static_cast<int>(dumps.size()));
    if (maxTime - minTime <= kExpirySeconds && dumps.size() <= kKept)
        return newCrashes;

    ZLOG(sLog, 4, u"ClientApp::maybeCleanupCrashdumps(): Found %lld crashdumps spanning %d seconds; expiring some...\n",
         static_cast<long long>(dumps.size()), static_cast<int>(maxTime - minTime));
    // Newest first, so dumps[0] is the reference for age and the index is the rank.
    std::sort(dumps.begin(), dumps.end(), [](const Dump& a, const Dump& b) { return a.time > b.time; });
    int cleaned = 0;
    for (size_t i = 0; i < dumps.size(); ++i) {
        // Example with ages of 0, 1, 6 and 7 days: the third file goes by date, as 518400 exceeds
        // 432000 seconds, and the fourth by count, whatever its age.
        const bool byCount = i >= kKept;
        if (!byCount && dumps[0].time - dumps[i].time <= kExpirySeconds)
            continue;
        std::error_code removeError;
        if (fs::remove(dumps[i].path, removeError))
            ++cleaned;
        else if (byCount)
            ZLOG(sLog, 2, u"Cannot unlink crashdump file (by count): %a\n", dumps[i].path.c_str());
        else
            ZLOG(sLog, 2, u"Cannot unlink crashdump file (by date): %a\n", dumps[i].path.c_str());
    }
    ZLOG(sLog, 4,
         u"ClientApp::maybeCleanupCrashdumps(): Cleaned up %d old crashdump files. We should try to crash less in the "
         u"future.\n",
         cleaned);
    return newCrashes;
}
