/*
 * Checks a playlist line by line while it arrives in pieces of any size, and collects the stream
 * URLs. feed() gathers bytes into line_ and hands each finished line to line(), which moves state_
 * from 0 up to 6 as the expected lines come in. The first violation sets failed_, which stops
 * feed() and is not reset. After the last piece finish() has to be called, since it tells a
 * complete playlist from one that broke off.
 */
#include "Music/ShoutcastPlaylistParser.h"

#include "LogApi/Log.h"

#include <cstring>

namespace {
LogFacilityHandle sLog(u"Music");

// The received text kept for the log of an incomplete playlist.
constexpr size_t ReceivedLogMax = 4096;

// Works whether char is signed or not: a byte from 0x80 up is either negative or above 0x7E, and
// is dropped in both cases.
std::string Printable(const std::string& bytes)
{
    std::string out;
    for (char c : bytes)
        if (c >= 0x20 && c < 0x7F)
            out.push_back(c);
    return out;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Decimal value at text[*at] (sign allowed), moving *at past it; false without digits.
bool ReadNumber(const std::string& text, size_t* at, long long* value)
{
    // Counting on a copy of the position leaves *at and *value alone on failure. In "File12=" from
    // position 4, the value is 12 and *at becomes 6.
    size_t i = *at;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    const size_t digits = i;
    long long v = 0;
    // From 100000000000 on, further digits are passed over but no longer added, so a long run of
    // them cannot overflow.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v < 100000000000LL ? v * 10 + (text[i] - '0') : v;
    if (i == digits)
        return false;
    *at = i;
    *value = negative ? -v : v;
    return true;
}

void Accepted(const char* kind, const std::string& line)
{
    ZLOG(sLog, 5, u"ShoutcastPlaylistDecoder: %d char %a Line: %a", static_cast<int>(line.size()), kind,
         Printable(line).c_str());
}
}  // namespace

bool ShoutcastPlaylistParser::fail()
{
    failed_ = true;
    return false;
}

bool ShoutcastPlaylistParser::feed(const u8* data, size_t length)
{
    for (size_t i = 0; i < length && !failed_; ++i) {
        const char c = static_cast<char>(data[i]);
        // The unfinished line stays in line_, so the pieces "Fi" and "le1=" still join to
        // "File1=".
        if (c == '\0')
            break;
        if (received_.size() < ReceivedLogMax)
            received_.push_back(c);
        if (c != '\n') {
            // Bytes past the limit are dropped without failing, which bounds the memory for a line
            // that never ends.
            if (line_.size() < ShoutcastPlaylistLineMax)
                line_.push_back(c);
            continue;
        }
        line();
        line_.clear();
    }
    return !failed_;
}

// "<word><n>=" at the start of the line: the rest after "=" in *value.
bool ShoutcastPlaylistParser::numbered(const char* word, const char* missing, const char* wrongNumber,
                                       const char* noEquals, std::string* value)
{
    const std::string shown = Printable(line_);
    if (!StartsWith(line_, word)) {
        ZLOG(sLog, 2, u"%a%a\n", missing, shown.c_str());
        return fail();
    }
    size_t at = std::strlen(word);
    long long number = 0;
    // With entry_ at 2, "Title2=Jazz" yields "Jazz" and "Title3=Jazz" fails, so entries have to
    // come in order without gaps.
    if (!ReadNumber(line_, &at, &number) || number != entry_) {
        ZLOG(sLog, 2, u"%a%d, found: %a\n", wrongNumber, entry_, shown.c_str());
        return fail();
    }
    if (at >= line_.size() || line_[at] != '=') {
        ZLOG(sLog, 2, u"%a%d=, found: %a\n", noEquals, entry_, shown.c_str());
        return fail();
    }
    *value = line_.substr(at + 1);
    return true;
}

// A playlist of two entries runs through the states 0, 1, 2, 3, 4, 2, 3, 4, 5, 6, where 2, 3 and 4
// expect the File, Title and Length lines of entry_.
bool ShoutcastPlaylistParser::line()
{
    const std::string shown = Printable(line_);
    switch (state_) {
    case 0:
        // The match is exact and a CR before the LF belongs to the line, so a playlist with CR LF
        // line ends is refused here.
        if (line_ != "[playlist]") {
            ZLOG(sLog, 2, u"tag=c8e6631b ShoutcastPlaylistDecoder: Not a shoutcast playlist!\n");
            return fail();
        }
        Accepted("PLAYLIST", line_);
        state_ = 1;
        return true;
    case 1: {
        if (!StartsWith(line_, "numberofentries=")) {
            ZLOG(sLog, 2, u"tag=32b34dc9 ShoutcastPlaylistDecoder: was expecting numberofentries\n");
            return fail();
        }
        size_t at = std::strlen("numberofentries=");
        long long count = 0;
        // Without digits count stays 0, and the line is refused below like an empty playlist.
        ReadNumber(line_, &at, &count);
        if (count < 0 || count > ShoutcastPlaylistMaxEntries) {
            ZLOG(sLog, 2, u"tag=10d255fc ShoutcastPlaylistDecoder: Unusual number of entries %d!\n",
                 static_cast<int>(std::max<long long>(std::min<long long>(count, 0x7FFFFFFF), -0x7FFFFFFF)));
            return fail();
        }
        if (count == 0) {
            ZLOG(sLog, 3, u"ShoutcastPlaylistDecoder: playlist has no entries, aborting!\n");
            return fail();
        }
        Accepted("NUMENTRIES", line_);
        count_ = static_cast<int>(count);
        // All slots exist before the first File line. State 2 is entered only while entry_ is at
        // most count_, so the index entry_ - 1 stays in range.
        entries_.assign(static_cast<size_t>(count_), std::nullopt);
        state_ = 2;
        return true;
    }
    case 2: {
        // Other lines are skipped while a File line is awaited, but not between File, Title and
        // Length, where numbered() fails on them. The call to line() below goes one level deep, as
        // state 5 does not call it again.
        if (!StartsWith(line_, "File")) {
            ZLOG(sLog, 3,
                 u"tag=f1110eb9 ShoutcastPlaylistDecoder: expecting 'File' line, found '%a', possible premature end\n",
                 shown.c_str());
            if (!StartsWith(line_, "Version="))
                return true;
            // A version line ends the file list early.
            state_ = 5;
            return line();
        }
        std::string url;
        if (!numbered("File", "", "tag=bd907063 ShoutcastPlaylistDecoder: expecting File",
                      "tag=5772a788 ShoutcastPlaylistDecoder: expecting File", &url))
            return false;
        Accepted("FILE", line_);
        entries_[static_cast<size_t>(entry_ - 1)] = std::u16string(url.begin(), url.end());
        // Bytes become units one for one.
        std::u16string& wide = *entries_[static_cast<size_t>(entry_ - 1)];
        // The copy above can sign-extend where char is signed; going through u8 makes the byte
        // 0xE9 the unit 0x00E9 and not 0xFFE9.
        for (size_t i = 0; i < url.size(); ++i)
            wide[i] = static_cast<u8>(url[i]);
        state_ = 3;
        return true;
    }
    case 3: {
        std::string title;
        if (!numbered("Title", "tag=1d42adaa ShoutcastPlaylistDecoder: expecting 'Title' line, found ",
                      "tag=f4061a21 ShoutcastPlaylistDecoder: expecting Title",
                      "tag=d75765f0 ShoutcastPlaylistDecoder: expecting Title", &title))
            return false;
        Accepted("TITLE", line_);
        state_ = 4;
        return true;
    }
    case 4: {
        std::string length;
        if (!numbered("Length", "tag=cd11ab9d ShoutcastPlaylistDecoder: expecting 'Length' line, found ",
                      "tag=b4e8180a ShoutcastPlaylistDecoder: expecting Length",
                      "tag=0dd33e87 ShoutcastPlaylistDecoder: expecting Length", &length))
            return false;
        size_t at = 0;
        long long value = 0;
        ReadNumber(length, &at, &value);
        // Only an entry of length -1 is accepted: "Length1=180" fails, and so does a value without
        // digits, which reads as 0.
        if (value != -1) {
            ZLOG(sLog, 2, u"tag=a5c2897d ShoutcastPlaylistDecoder: was expecting length of -1, found length of %d!\n",
                 static_cast<int>(std::max<long long>(std::min<long long>(value, 0x7FFFFFFF), -0x7FFFFFFF)));
            return fail();
        }
        Accepted("LENGTH", line_);
        ++entry_;
        // With count_ 2, the Length line of entry 1 leads back to state 2 and that of entry 2 on
        // to state 5.
        state_ = entry_ > count_ ? 5 : 2;
        return true;
    }
    case 5:
        if (!StartsWith(line_, "Version=")) {
            ZLOG(sLog, 4, u"tag=c6c60768 ShoutcastPlaylistDecoder: was expecting a Version line, found: %a\n",
                 shown.c_str());
            return true;
        }
        Accepted("VERSION", line_);
        state_ = 6;
        return true;
    default:
        ZLOG(sLog, 3, u"tag=bcc904e7 ShoutcastPlaylistDecoder: found unexpected line beyond Version line: %a\n",
             shown.c_str());
        Accepted("OVERRUN", line_);
        return true;
    }
}

bool ShoutcastPlaylistParser::finish()
{
    // A last line without its LF never reached line(), so a final "Version=2" without one leaves
    // the state at 5 and the playlist counts as incomplete.
    if (!line_.empty())
        ZLOG(sLog, 2, u"tag=714153ff ShoutcastPlaylistDecoder: unexpected data on last line.\n");
    if (!failed_ && state_ == 6) {
        ZLOG(sLog, 4, u"ShoutcastPlaylistDecoder: successfully parsed %d URLs\n", count_);
        return true;
    }
    if (!failed_) {
        ZLOG(sLog, 2,
             u"tag=8e9b7e56 ShoutcastPlaylistDecoder: incomplete playlist received from server (show log5 for "
             u"details).\n");
        ZLOG(sLog, 5, u"ShoutcastPlaylistDecoder: %d chars rec'd: %a", static_cast<int>(received_.size()),
             Printable(received_).c_str());
    }
    failed_ = true;
    return false;
}
