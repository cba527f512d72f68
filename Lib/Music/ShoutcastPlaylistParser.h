// The Shoutcast playlist ("audio/scpls"): "[playlist]", "numberofentries=N", then for each entry
// "FileN=", "TitleN=" and "LengthN=-1", and a "Version=" line. Lines end at LF only.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <optional>
#include <string>
#include <vector>

constexpr int ShoutcastPlaylistMaxEntries = 50;
constexpr size_t ShoutcastPlaylistLineMax = 500;

class ShoutcastPlaylistParser
{
public:
    // Bytes of the playlist in order; a zero byte ends the piece it is in. False once parsing has
    // failed (logged).
    bool feed(const u8* data, size_t length);
    // After the last piece: true when the playlist was complete (logged either way).
    bool finish();
    bool failed() const { return failed_; }
    // The declared entries; an entry that no File line gave has no value.
    const std::vector<std::optional<std::u16string>>& entries() const { return entries_; }

private:
    bool line();
    bool fail();
    bool numbered(const char* word, const char* missing, const char* wrongNumber, const char* noEquals,
                  std::string* value);

    int state_ = 0;
    int entry_ = 1;
    int count_ = 0;
    bool failed_ = false;
    std::string line_;
    std::string received_;
    std::vector<std::optional<std::u16string>> entries_;
};
