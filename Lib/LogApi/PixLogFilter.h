// Picker of lines from the client's own log file: every line holding a search text (or every
// line), up to a count, read from the start or from the end of the file, as one block of text.
// The client program implements it and publishes it in the environment (SetLogFilter).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Receives the text of every finished collection.
class LogFilterResultSink
{
public:
    virtual void onFilteredText(const char* text, u32 length) = 0;

protected:
    ~LogFilterResultSink() = default;
};

class PixLogFilter
{
public:
    // The text to look for, compared without regard to case (null: every line); with
    // fromFirstMatch the search ends at the first match, so that the lines beyond it all count.
    // False while a collection runs.
    virtual bool setSearchText(const WChar* text, bool fromFirstMatch) = 0;
    // Lines to collect, clamped to -10000..10000; a negative count reads from the end of the file.
    // False while a collection runs.
    virtual bool setMaxLines(int count) = 0;
    virtual void setResultSink(LogFilterResultSink* sink) = 0;
    // Runs a collection: a local one to its end before returning. False when the log file cannot
    // be opened or a collection runs.
    virtual bool startFilter(bool local) = 0;
    // The text of the last finished collection (null when none) and its length without the
    // terminator; valid until the next start.
    virtual const char* filteredText(u32* length) = 0;

protected:
    ~PixLogFilter() = default;
};
