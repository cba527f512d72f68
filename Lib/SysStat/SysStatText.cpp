// The texts of process and system statistics: a block of HTML comments that collectors parse,
// followed by an HTML page for people.
#include "SysStat/PixSysStat.h"
#include "SysStat/SysStatMath.h"
#include "SysStat/SysStatScan.h"

#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <string>

namespace {

// The writers print these lines and the parsers search for the same constants, so both sides stay
// in step. The process parser looks only for its begin marker; the system parser needs both of its
// markers.
const char* const kProcBegin = "<!-- BEGIN SYSPROCSTAT PARSE BLOCK -->";
const char* const kProcEnd = "<!-- END SYSPROCSTAT PARSE BLOCK -->";
const char* const kSysBegin = "<!-- BEGIN SYSSTAT PARSE BLOCK -->";
const char* const kSysEnd = "<!-- END SYSSTAT PARSE BLOCK -->";

// Writes pieces into out while fewer than size - 1 characters were written.
class TextOut
{
public:
    // A null buffer counts as size 0, which turns each put into a no-op. Otherwise the buffer
    // starts as an empty string, so it is terminated even if nothing is put.
    TextOut(WChar* out, int size) : out_(out), size_(out ? size : 0)
    {
        if (size_ > 0)
            out_[0] = 0;
    }

    template <PrintfArgument... A>
    void put(const WChar* format, const A&... args)
    {
        // There must be room for one character and the terminator: with size 10, nothing more is
        // written once n_ is 9.
        if (n_ + 1 >= size_)
            return;
        // Each piece starts at the terminator of the one before, so the pieces join into one
        // string.
        n_ += SnprintfU(out_ + n_, static_cast<size_t>(size_ - n_), format, args...);
    }

    int count() const { return n_; }

private:
    // The caller's buffer, not owned; size_ counts WChar units, terminator included.
    WChar* out_;
    int size_;
    int n_ = 0;
};

// The 8-bit text (at most max bytes) as Latin-1 wide text with the HTML special characters
// replaced by entities.
std::u16string Html(const char* text, size_t max = static_cast<size_t>(-1))
{
    std::u16string out;
    // The index is compared with max before the character is read, so a single char without a
    // terminator can be passed with max 1. A null text gives an empty string.
    for (size_t i = 0; text && i < max && text[i]; ++i) {
        const char c = text[i];
        switch (c) {
        case '&': out += u"&amp;"; break;
        case '<': out += u"&lt;"; break;
        case '>': out += u"&gt;"; break;
        case '"': out += u"&quot;"; break;
        case '\'': out += u"&#39;"; break;
        // Going through unsigned char keeps byte 0xE9 at U+00E9; a signed char would be
        // sign-extended to 0xFFE9.
        default: out += static_cast<WChar>(static_cast<unsigned char>(c)); break;
        }
    }
    return out;
}

// A terminated copy of a fixed field that may lack its terminator.
template <size_t N>
std::string Field(const char (&field)[N])
{
    // strnlen stops at N, so a field filled to its last byte is not read past its end.
    return std::string(field, strnlen(field, N));
}

std::string DottedAddress(u32 addr)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", addr & 0xFF, (addr >> 8) & 0xFF, (addr >> 16) & 0xFF, addr >> 24);
    return text;
}

// The texts may contain markup, so they go into the page as they are and must not pass through
// Html, which would show the tags as text. State 1 has no case of its own and gives the default.
const WChar* TcpStateText(u32 state)
{
    switch (state) {
    case 2: return u"SYN_SENT";
    case 3: return u"SYN_RECV";
    case 4: return u"<b>FIN_WAIT_1</b>";
    case 5: return u"<b>FIN_WAIT_2</b>";
    case 6: return u"<b>TIME_WAIT</b>";
    case 7: return u"CLOSED";
    case 8: return u"CLOSE_WAIT";
    case 9: return u"LAST_ACK";
    case 10: return u"LISTEN";
    case 11: return u"CLOSING";
    default: return u"<b>Unknown</b>";
    }
}

// The long long parameter holds both the signed and the unsigned counts of SYSSTAT unchanged. With
// max 128, -3 becomes 0 and 200 becomes 128.
int Clamp(long long v, int max)
{
    return v < 0 ? 0 : (v > max ? max : static_cast<int>(v));
}

// The line after the one that holds marker in text; null when the marker or its line end is
// missing.
const char* AfterMarkerLine(const char* text, const char* marker)
{
    // Takes the first occurrence, wherever it is in the text, so anything may come before the
    // block.
    const char* at = text ? std::strstr(text, marker) : nullptr;
    if (!at)
        return nullptr;
    const char* nl = std::strchr(at, '\n');
    return nl ? nl + 1 : nullptr;
}

}  // namespace

const char* SysStatReportKindName(int kind)
{
    // Indexed by SysStatReportKind, so the order must follow the enum's values 0 to 16; a new kind
    // needs its name at the same position.
    static const char* const names[] = {
        "Last Value",       "Count",           "Sum of Values",       "Minimum Value",
        "Maximum Value",    "Value Standard Deviation", "Mean of Values", "Last Interval",
        "Minimum Interval", "Maximum Interval", "Interval Standard Deviation", "Mean Interval",
        "Last dv/dt",       "Minimum dv/dt",   "Maximum dv/dt",       "dv/dt Standard Deviation",
        "Mean dv/dt",
    };
    // Kinds can come from parsed text, where any 32-bit number is accepted, so the range is tested
    // before indexing.
    if (kind < 0 || kind >= static_cast<int>(ZAMTA_ARRAY_COUNT(names)))
        return "Internal Error";
    return names[kind];
}

double SysStatReportValueOf(const SysStatValue& v)
{
    switch (v.reportKind) {
    case SysStatLastValue: return v.lastValue;
    case SysStatCount: return v.count;
    case SysStatSumOfValues: return v.sum;
    case SysStatMinimumValue: return v.minValue;
    case SysStatMaximumValue: return v.maxValue;
    // Worked out from the running sums: values 1 and 5 give sum 6, sum of squares 26 and count 2,
    // so 26 / 2 - 3 * 3 = 4.
    case SysStatValueStdDev: return SysStatSpread(v.sumSquares, v.sum, v.count);
    case SysStatMeanOfValues: return SysStatMean(v.sum, v.count);
    case SysStatLastInterval: return v.lastInterval;
    case SysStatMinimumInterval: return v.minInterval;
    case SysStatMaximumInterval: return v.maxInterval;
    // Intervals and dv/dt have no counter of their own; their means and spreads divide by the
    // entry's count of values.
    case SysStatIntervalStdDev: return SysStatSpread(v.intervalSumSquares, v.intervalSum, v.count);
    case SysStatMeanInterval: return SysStatMean(v.intervalSum, v.count);
    case SysStatLastDvDt: return v.lastDvDt;
    case SysStatMinimumDvDt: return v.minDvDt;
    case SysStatMaximumDvDt: return v.maxDvDt;
    case SysStatDvDtStdDev: return SysStatSpread(v.dvDtSumSquares, v.dvDtSum, v.count);
    case SysStatMeanDvDt: return SysStatMean(v.dvDtSum, v.count);
    default: return 0.0;
    }
}

// Frees only the map and leaves the other fields alone. The record itself stays with the caller.
void SysStatClearProcStats(SYSPROCSTAT* record)
{
    if (!record)
        return;
    delete record->values;
    // With the pointer null, a second call does nothing and a later parse allocates a new map.
    record->values = nullptr;
}

// --- Process statistics -----------------------------------------------------------------------

int SysStatProcStatsToText(const SYSPROCSTAT* r, WChar* out, int size)
{
    // Built before the null test, so a null record still leaves an empty string in the buffer.
    TextOut t(out, size);
    if (!r)
        return 0;
    // Named copies, because the pointers from c_str() are used in several calls below.
    const std::string name = Field(r->name), version = Field(r->version), cluster = Field(r->clusterId);
    // A state of 0 would put a terminator into the text.
    const char state = r->state ? r->state : '0';
    const unsigned valueCount = r->values ? static_cast<unsigned>(r->values->size()) : 0u;

    t.put(u"%a\n", kProcBegin);
    // The order is a contract with the scan format in SysStatParseProcStats and differs from the
    // struct: resident set size, fid heap, system heap. The braces let the three texts contain
    // blanks.
    t.put(u"<!-- {%a} {%a} {%a} %d %d %d %c %lu %lu %lu %lu %lu %lu %lu %lu %lu -->\n", name.c_str(),
          version.c_str(), cluster.c_str(), r->processId, r->priority, r->openFiles, state, r->minorFaults,
          r->majorFaults, r->userTime, r->systemTime, r->vmSize, r->residentSetSize, r->fidHeapSize,
          r->systemHeapSize, r->pendingSignals);
    // The parser reads exactly this many value lines, so the number has to come from the same map
    // as the loop below.
    t.put(u"<!-- %u -->\n", valueCount);
    // Names go out raw here and are escaped only in the page. The tag is printed as unsigned, so
    // -1 appears as 4294967295 and the parser casts it back. lastTime is not written.
    if (r->values) {
        for (const auto& [key, v] : *r->values)
            t.put(u"<!-- %a %ld %ld %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %lu -->\n", key.c_str(),
                  v.reportKind, v.count, v.lastValue, v.sum, v.sumSquares, v.minValue, v.maxValue, v.lastInterval,
                  v.intervalSum, v.intervalSumSquares, v.minInterval, v.maxInterval, v.lastDvDt, v.dvDtSum,
                  v.dvDtSumSquares, v.minDvDt, v.maxDvDt, static_cast<u32>(v.tag));
    }
    t.put(u"%a\n", kProcEnd);

    // Passes the address of a single char, hence the limit of 1.
    const std::u16string stateText = Html(&state, 1);
    // The strings returned by Html live until the end of the full statement, so their pointers
    // stay valid during the call.
    t.put(u"<h1>Process Stats for %s version %s</h1>\n<pre>Cluster ID: %s</pre>\n", Html(name.c_str()).c_str(),
          Html(version.c_str()).c_str(), Html(cluster.c_str()).c_str());
    t.put(u"<table border=1>\n<tr><th>Parameter</th><th>Value</th></tr>\n");
    t.put(u"<tr><td>Proccess ID</td><td>%d</td></tr>\n", r->processId);
    t.put(u"<tr><td>Priority</td><td>%d</td></tr>\n", r->priority);
    t.put(u"<tr><td>Number of open file descriptors</td><td>%d</td></tr>\n", r->openFiles);
    t.put(u"<tr><td>State (R == running, etc, like in ps)</td><td>%s</td></tr>\n", stateText.c_str());
    t.put(u"<tr><td>Minor Faults</td><td>%lu</td></tr>\n", r->minorFaults);
    t.put(u"<tr><td>Major Faults</td><td>%lu</td></tr>\n", r->majorFaults);
    // Integer division drops the rest: 1234 hundredths are shown as 12 seconds.
    t.put(u"<tr><td>User Time</td><td>%lu seconds</td></tr>\n", r->userTime / 100);
    t.put(u"<tr><td>System Time</td><td>%lu seconds</td></tr>\n", r->systemTime / 100);
    // Bytes to Kbytes, rounded down; the parse block above keeps the exact byte count.
    t.put(u"<tr><td>VM size</td><td>%lu Kbytes</td></tr>\n", r->vmSize / 1024);
    t.put(u"<tr><td>Resident Set Size</td><td>%lu pages</td></tr>\n", r->residentSetSize);
    t.put(u"<tr><td>Fid Heap Size</td><td>%lu Kbytes</td></tr>\n", r->fidHeapSize / 1024);
    t.put(u"<tr><td>System Heap Size</td><td>%lu Kbytes</td></tr>\n", r->systemHeapSize / 1024);
    // Printed as a bitmap in hexadecimal, padded with zeros to eight digits.
    t.put(u"<tr><td>Pending Signal Bitmap</td><td>%08lx</td></tr>\n", r->pendingSignals);
    t.put(u"</table>\n");

    // These 18 headings must keep the order of the 18 cells in the row format below, where dv/dt
    // comes before the intervals, unlike in the parse block.
    t.put(u"<h2>Process-Specific Values</h2>\n<table border=1>\n<tr><th>Value Name</th><th>Value Count</th>"
          u"<th>Last Value Added</th><th>Value Total</th><th>Value Mean</th><th>Value Std Dev</th>"
          u"<th>Min Value</th><th>Max Value</th><th>Last dv/dt</th><th>Mean dv/dt</th><th>Std Dev dv/dt</th>"
          u"<th>Min dv/dt</th><th>max dv/dt</th><th>Last Interval</th><th>Mean Interval</th>"
          u"<th>Std Dev Interval</th><th>Min Interval</th><th>Max Interval</th></tr>\n");
    // Means and spreads are computed only for the page; the parse block carries the raw sums, from
    // which a reader can derive them again. An entry with count 0 shows 0 for them.
    if (r->values) {
        for (const auto& [key, v] : *r->values)
            t.put(u"<tr><td>%s</td><td>%ld</td><td>%.3lf</td><td>%.3lf</td><td>%.3lf</td><td>%.3lf</td>"
                  u"<td>%.3lf</td><td>%.3lf</td><td>%.3lf</td><td>%.3lf</td><td>%.3lf</td><td>%.3lf</td>"
                  u"<td>%.3lf</td><td>%.3lf</td><td>%.3lf</td><td>%.3lf</td><td>%.3lf</td><td>%.3lf</td></tr>\n",
                  Html(key.c_str()).c_str(), v.count, v.lastValue, v.sum, SysStatMean(v.sum, v.count),
                  SysStatSpread(v.sumSquares, v.sum, v.count), v.minValue, v.maxValue, v.lastDvDt,
                  SysStatMean(v.dvDtSum, v.count), SysStatSpread(v.dvDtSumSquares, v.dvDtSum, v.count), v.minDvDt,
                  v.maxDvDt, v.lastInterval, SysStatMean(v.intervalSum, v.count),
                  SysStatSpread(v.intervalSumSquares, v.intervalSum, v.count), v.minInterval, v.maxInterval);
    }
    t.put(u"</table>\n");
    return t.count();
}

int SysStatParseProcStats(const char* text, SYSPROCSTAT* r)
{
    if (!r)
        return -1;
    // The memset below would lose the only pointer to the map, so it is saved and put back. On
    // entry values must therefore be null or a valid map, never uninitialised memory.
    SysStatValueMap* keep = r->values;
    // Done before the text is looked at, so a failed parse does not leave old numbers in the
    // record.
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->values = keep;

    const char* after = AfterMarkerLine(text, kProcBegin);
    // At this point the map still has its earlier entries; they are removed only once both header
    // lines have matched.
    if (!after)
        return -1;
    SysStatLines lines(after);
    const char *b, *e;
    // hadBreak refuses a last line without a line break, which may have been cut short. The name
    // may hold only letters, digits, parentheses and spaces; version and cluster ID run up to the
    // "}". Each takes at most 80 bytes and may be empty.
    if (!lines.next(&b, &e) || !lines.hadBreak() ||
        !SysStatScanAll(b, e,
                        "<!-- {%[a-zA-Z0-9() ]} {%[^}]} {%[^}]} %d %d %d %c %u %u %lu %lu %lu %u %lu %lu %u -->",
                        ScanText(r->name), ScanText(r->version), ScanText(r->clusterId), ScanArg(&r->processId),
                        ScanArg(&r->priority), ScanArg(&r->openFiles), ScanArg(&r->state), ScanArg(&r->minorFaults),
                        ScanArg(&r->majorFaults), ScanArg(&r->userTime), ScanArg(&r->systemTime),
                        ScanArg(&r->vmSize), ScanArg(&r->residentSetSize), ScanArg(&r->fidHeapSize),
                        ScanArg(&r->systemHeapSize), ScanArg(&r->pendingSignals)))
        return -1;
    // Read as signed, so a negative count is recognised and refused.
    s32 count = 0;
    if (!lines.next(&b, &e) || !lines.hadBreak() || !SysStatScanAll(b, e, "<!-- %d -->", ScanArg(&count)) ||
        count < 0)
        return -1;

    // Allocated on first use and reused by later parses. The record owns it even when a value line
    // below fails, so SysStatClearProcStats is needed after a failure too.
    if (!r->values)
        r->values = ZAMTA_NEW_TAG("strMap", SystemNew, false) SysStatValueMap;
    // Without this, names from an earlier parse would remain next to the new ones.
    r->values->clear();
    // Nothing is reserved from count, so a huge number in the text costs no memory; the loop fails
    // at the first line that is missing.
    for (s32 i = 0; i < count; ++i) {
        // Takes names of up to 255 bytes; "%s" ends at a blank, and a longer name fails the whole
        // parse.
        char name[256];
        // Starts at zero, so lastTime, which the text does not carry, is 0 in each parsed entry.
        SysStatValue v{};
        s32 kind = 0, valueCount = 0;
        u32 tag = 0;
        if (!lines.next(&b, &e) || !lines.hadBreak() ||
            !SysStatScanAll(b, e,
                            "<!-- %s %ld %ld %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lu -->",
                            ScanText(name), ScanArg(&kind), ScanArg(&valueCount), ScanArg(&v.lastValue),
                            ScanArg(&v.sum), ScanArg(&v.sumSquares), ScanArg(&v.minValue), ScanArg(&v.maxValue),
                            ScanArg(&v.lastInterval), ScanArg(&v.intervalSum), ScanArg(&v.intervalSumSquares),
                            ScanArg(&v.minInterval), ScanArg(&v.maxInterval), ScanArg(&v.lastDvDt),
                            ScanArg(&v.dvDtSum), ScanArg(&v.dvDtSumSquares), ScanArg(&v.minDvDt), ScanArg(&v.maxDvDt),
                            ScanArg(&tag)))
            return -1;
        // Reached only when the whole line matched, so a broken line adds no entry, though the
        // entries before it stay in the map.
        v.reportKind = kind;
        v.count = static_cast<u32>(valueCount);
        // Turns 4294967295 back into -1. The assignment below replaces an earlier entry of the
        // same name, so the last of several duplicates wins and the map can end up smaller than
        // count.
        v.tag = static_cast<s32>(tag);
        (*r->values)[name] = v;
    }
    return 0;
}

// --- System statistics ------------------------------------------------------------------------

int SysStatSysStatsToText(const SYSSTAT* r, WChar* out, int size)
{
    // As for process statistics, the buffer becomes an empty string even when the record is null.
    TextOut t(out, size);
    if (!r)
        return 0;
    const std::string cpu = Field(r->cpuType);
    // The limited counts drive both the printed numbers and the loops, so the text announces as
    // many lines as follow and no array is read past its end.
    const int interrupts = Clamp(r->interruptCount, SysStatMaxInterrupts);
    const int interfaces = Clamp(r->interfaceCount, SysStatMaxInterfaces);
    const int connections = Clamp(r->tcpListed, SysStatMaxConnections);
    using ull = unsigned long long;

    t.put(u"%a\n", kSysBegin);
    // Same order as the scan in SysStatParseSysStats, with free disk space last rather than after
    // the swap rates as in the struct. The ull casts give "%llu" exactly the type it names,
    // whatever u64 is defined as.
    t.put(u"<!-- {%a} %lf %llu %llu %llu %llu %llu %llu %lf %lf %lf %lu %lu %lu %lu %lf %lu %lu %lu %lu %lu -->\n",
          cpu.c_str(), r->cpuSpeed, ull{r->totalMemory}, ull{r->freeMemory}, ull{r->sharedMemory},
          ull{r->totalSwap}, ull{r->freeSwap}, ull{r->bufferMemory}, r->load1, r->load5, r->load15, r->blocksIn,
          r->blocksOut, r->swapIn, r->swapOut, r->uptime, r->userTime, r->systemTime, r->niceTime, r->idleTime,
          r->freeDisk);
    t.put(u"<!-- %d -->\n", interrupts);
    // There is no blank before "-->" on these lines, and the parser's format has none either; the
    // two must change together.
    for (int i = 0; i < interrupts; ++i)
        t.put(u"<!-- %a %u %lu-->\n", Field(r->interrupts[i].name).c_str(), r->interrupts[i].number,
              r->interrupts[i].count);
    t.put(u"<!-- %u -->\n", static_cast<unsigned>(interfaces));
    for (int i = 0; i < interfaces; ++i) {
        const SysStatInterface& f = r->interfaces[i];
        // All incoming counters come first, then the outgoing ones, then collisions; the parser
        // depends on this order.
        t.put(u"<!-- %a %llu %llu %llu %llu %llu %llu %llu %llu %llu -->\n", Field(f.name).c_str(), ull{f.inBytes},
              ull{f.inPackets}, ull{f.inDropped}, ull{f.inErrors}, ull{f.outBytes}, ull{f.outPackets},
              ull{f.outDropped}, ull{f.outErrors}, ull{f.collisions});
    }
    // The first number is the full total, the second the number of lines that follow, at most 128.
    // The two may differ.
    t.put(u"<!-- %u %u -->\n", r->tcpTotal, static_cast<unsigned>(connections));
    for (int i = 0; i < connections; ++i) {
        const SysStatConnection& c = r->connections[i];
        t.put(u"<!-- %lu %u %lu %u %u -->\n", c.localAddr, static_cast<unsigned>(c.localPort), c.peerAddr,
              static_cast<unsigned>(c.peerPort), c.state);
    }
    // The parser refuses a block without this line, so a block cut off by a small buffer is not
    // taken for a complete one.
    t.put(u"%a\n", kSysEnd);

    // Memory is kept in bytes and shown in KBytes.
    t.put(u"<h1>System Stats</h1>\n<table border=1>\n");
    // Escaped for the page, while the parse block has the same text raw.
    t.put(u"<tr><td>CPU type</td><td>%s</td></tr>\n", Html(cpu.c_str()).c_str());
    t.put(u"<tr><td>CPU speed</td><td>%.0lf MHz</td></tr>\n", r->cpuSpeed);
    // A shift by 10 divides by 1024 and rounds down: 2097152 bytes are shown as 2048 KBytes.
    t.put(u"<tr><td>Total memory</td><td>%llu KBytes</td></tr>\n", ull{r->totalMemory >> 10});
    t.put(u"<tr><td>Free memory</td><td>%llu KBytes</td></tr>\n", ull{r->freeMemory >> 10});
    t.put(u"<tr><td>Shared memory</td><td>%llu KBytes</td></tr>\n", ull{r->sharedMemory >> 10});
    t.put(u"<tr><td>Total swap</td><td>%llu KBytes</td></tr>\n", ull{r->totalSwap >> 10});
    t.put(u"<tr><td>Free swap</td><td>%llu KBytes</td></tr>\n", ull{r->freeSwap >> 10});
    t.put(u"<tr><td>Buffer memory</td><td>%llu KBytes</td></tr>\n", ull{r->bufferMemory >> 10});
    t.put(u"<tr><td>Load avg, last minute</td><td>%.2lf</td></tr>\n", r->load1);
    t.put(u"<tr><td>Load avg, last 5 minutes</td><td>%.2lf</td></tr>\n", r->load5);
    t.put(u"<tr><td>Load avg, last 15 minutes</td><td>%.2lf</td></tr>\n", r->load15);
    t.put(u"<tr><td>Blocks In</td><td>%lu blocks/sec</td></tr>\n", r->blocksIn);
    t.put(u"<tr><td>Blocks Out</td><td>%lu blocks/sec</td></tr>\n", r->blocksOut);
    t.put(u"<tr><td>Swap In</td><td>%lu KBytes/sec</td></tr>\n", r->swapIn);
    t.put(u"<tr><td>Swap Out</td><td>%lu KBytes/sec</td></tr>\n", r->swapOut);
    t.put(u"<tr><td>System uptime</td><td>%.0lf</td></tr>\n", r->uptime);
    t.put(u"<tr><td>System user time</td><td>%lu</td></tr>\n", r->userTime);
    t.put(u"<tr><td>System sys time</td><td>%lu</td></tr>\n", r->systemTime);
    t.put(u"<tr><td>System nice time</td><td>%lu</td></tr>\n", r->niceTime);
    t.put(u"<tr><td>System idle time</td><td>%lu</td></tr>\n", r->idleTime);
    t.put(u"<tr><td>Free disk space</td><td>%lu MBytes</td></tr>\n", r->freeDisk);
    t.put(u"</table>\n");

    t.put(u"<h2>Interrupt Counters</h2>\n<table border=1>\n<tr><th>Name</th><th>Number</th><th>Count</th></tr>\n");
    // Uses the same limited count as the parse block, so both parts list the same interrupts.
    for (int i = 0; i < interrupts; ++i)
        t.put(u"<tr><td>%s</td><td>%u</td><td>%lu</td></tr>\n", Html(Field(r->interrupts[i].name).c_str()).c_str(),
              r->interrupts[i].number, r->interrupts[i].count);
    t.put(u"</table>\n");

    t.put(u"<h2>Network Interfaces</h2>\n<table border=1>\n<tr><th>Name</th><th>In Bytes</th><th>In Packets</th>"
          u"<th>In Dropped</th><th>In Errors</th><th>Out Bytes</th><th>Out Packets</th><th>Out Dropped</th>"
          u"<th>Out Errors</th><th>Collisions</th></tr>\n");
    for (int i = 0; i < interfaces; ++i) {
        const SysStatInterface& f = r->interfaces[i];
        t.put(u"<tr><td>%s</td><td>%llu</td><td>%llu</td><td>%llu</td><td>%llu</td><td>%llu</td><td>%llu</td>"
              u"<td>%llu</td><td>%llu</td><td>%llu</td></tr>\n",
              Html(Field(f.name).c_str()).c_str(), ull{f.inBytes}, ull{f.inPackets}, ull{f.inDropped},
              ull{f.inErrors}, ull{f.outBytes}, ull{f.outPackets}, ull{f.outDropped}, ull{f.outErrors},
              ull{f.collisions});
    }
    t.put(u"</table>\n");

    // Shows the unlimited total, which can be larger than the number of rows in the table.
    t.put(u"<h2>TCP info</h2>\n<p>Total connections: %u</p>\n<h3>Connections not in Established state</h3>\n"
          u"<table border=1>\n<tr><th>Local Address</th><th>Local Port</th><th>Peer Address</th>"
          u"<th>Peer Port</th><th>State</th></tr>\n",
          r->tcpTotal);
    for (int i = 0; i < connections; ++i) {
        const SysStatConnection& c = r->connections[i];
        // "%a" takes the 8-bit address text and "%s" the wide state text; swapping them would
        // misread the characters.
        t.put(u"<tr><td>%a</td><td>%u</td><td>%a</td><td>%u</td><td>%s</td></tr>\n",
              DottedAddress(c.localAddr).c_str(), static_cast<unsigned>(c.localPort),
              DottedAddress(c.peerAddr).c_str(), static_cast<unsigned>(c.peerPort), TcpStateText(c.state));
    }
    t.put(u"</table>\n");
    return t.count();
}

int SysStatParseSysStats(const char* text, SYSSTAT* r)
{
    // Unlike the process parser, this one does not clear the record, so fields the parse does not
    // reach keep what the caller left there.
    if (!r)
        return -1;
    const char* after = AfterMarkerLine(text, kSysBegin);
    // Both markers are required before anything is stored, so a text without them leaves the
    // record untouched. This also catches a cut-off block, and the lines below are not tested with
    // hadBreak.
    if (!after || !std::strstr(after, kSysEnd))
        return -1;
    SysStatLines lines(after);
    const char *b, *e;
    // The CPU type runs up to the "}", may contain blanks and takes at most 79 bytes. Fields are
    // stored as they convert, so a line that fails halfway leaves the earlier ones changed.
    if (!lines.next(&b, &e) ||
        !SysStatScanAll(b, e,
                        "<!-- {%[^}]} %lf %llu %llu %llu %llu %llu %llu %lf %lf %lf %lu %lu %lu %lu %lf %lu %lu %lu "
                        "%lu %lu -->",
                        ScanText(r->cpuType), ScanArg(&r->cpuSpeed), ScanArg(&r->totalMemory),
                        ScanArg(&r->freeMemory), ScanArg(&r->sharedMemory), ScanArg(&r->totalSwap),
                        ScanArg(&r->freeSwap), ScanArg(&r->bufferMemory), ScanArg(&r->load1), ScanArg(&r->load5),
                        ScanArg(&r->load15), ScanArg(&r->blocksIn), ScanArg(&r->blocksOut), ScanArg(&r->swapIn),
                        ScanArg(&r->swapOut), ScanArg(&r->uptime), ScanArg(&r->userTime), ScanArg(&r->systemTime),
                        ScanArg(&r->niceTime), ScanArg(&r->idleTime), ScanArg(&r->freeDisk)))
        return -1;

    // Held in a local until its range is known, because it becomes the bound for writing into the
    // fixed array: 17 is accepted, 18 fails.
    s32 interrupts = 0;
    if (!lines.next(&b, &e) || !SysStatScanAll(b, e, "<!-- %d -->", ScanArg(&interrupts)) || interrupts < 0 ||
        interrupts > SysStatMaxInterrupts)
        return -1;
    // Set before the entries are read, so after a failure in the loop it can be larger than the
    // number of entries filled.
    r->interruptCount = interrupts;
    for (int i = 0; i < interrupts; ++i) {
        SysStatInterrupt& q = r->interrupts[i];
        // The name is one word of 1 to 31 bytes. "-->" directly after "%lu" matches the writer's
        // line, which has no blank there.
        if (!lines.next(&b, &e) ||
            !SysStatScanAll(b, e, "<!-- %s %u %lu-->", ScanText(q.name), ScanArg(&q.number), ScanArg(&q.count)))
            return -1;
    }

    // Unsigned, so a minus sign already fails the conversion and only the upper bound needs a
    // test.
    u32 interfaces = 0;
    if (!lines.next(&b, &e) || !SysStatScanAll(b, e, "<!-- %u -->", ScanArg(&interfaces)) ||
        interfaces > SysStatMaxInterfaces)
        return -1;
    r->interfaceCount = interfaces;
    for (u32 i = 0; i < interfaces; ++i) {
        SysStatInterface& f = r->interfaces[i];
        // The counters are full 64-bit values, and a number too large for that fails the line
        // instead of wrapping.
        if (!lines.next(&b, &e) ||
            !SysStatScanAll(b, e, "<!-- %s %llu %llu %llu %llu %llu %llu %llu %llu %llu -->", ScanText(f.name),
                            ScanArg(&f.inBytes), ScanArg(&f.inPackets), ScanArg(&f.inDropped), ScanArg(&f.inErrors),
                            ScanArg(&f.outBytes), ScanArg(&f.outPackets), ScanArg(&f.outDropped),
                            ScanArg(&f.outErrors), ScanArg(&f.collisions)))
            return -1;
    }

    // Only listed is bounded, since it sizes the loop over the array; total is just a number to
    // report.
    u32 total = 0, listed = 0;
    if (!lines.next(&b, &e) || !SysStatScanAll(b, e, "<!-- %u %u -->", ScanArg(&total), ScanArg(&listed)) ||
        listed > SysStatMaxConnections)
        return -1;
    r->tcpTotal = total;
    r->tcpListed = listed;
    for (u32 i = 0; i < listed; ++i) {
        SysStatConnection& c = r->connections[i];
        // "%hu" limits the ports to 65535, so 65536 makes the parse fail. The addresses are read
        // back as the same numbers the writer printed, with no change of byte order.
        if (!lines.next(&b, &e) ||
            !SysStatScanAll(b, e, "<!-- %lu %hu %lu %hu %u -->", ScanArg(&c.localAddr), ScanArg(&c.localPort),
                            ScanArg(&c.peerAddr), ScanArg(&c.peerPort), ScanArg(&c.state)))
            return -1;
    }
    return 0;
}
