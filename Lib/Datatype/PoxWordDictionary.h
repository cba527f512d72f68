// The curse-word dictionary: listed words and phrases (one per line of the word file, read from
// "/resources/censor/badwords.txt") against which names and texts are tested and by which texts
// are censored in place.
//
// A phrase is stored as its prefixes of whole words (lower case, joined by one space); a prefix
// that a longer phrase extends "continues", a prefix that is a whole phrase is a "phrase end".
// Every use of a dictionary's table holds the process-wide lock "CurseWordDictionary".
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTfsFileSystem;
class PoTbufChain;
class PoXmlElement;

class PixWordDictionary
{
public:
    // The next listed phrase at or after *position: *position moves to its first character and
    // *length gives its characters (the longest matching phrase wins); the phrase's text, or null
    // when the text holds none (*position is then left at the text's end).
    virtual const WChar* findNextMatch(const WChar** position, int* length) = 0;
    // Whether the letters and digits of the text (joined, at most 511, case ignored) contain any
    // entry of one word, phrase prefixes included.
    virtual bool containsWord(const WChar* text) = 0;

protected:
    ~PixWordDictionary() = default;
};

class PoxWordDictionary : public RunModeMixIn, public PixWordDictionary
{
public:
    // Operating reads the word file through the file system when one is set; Frozen cancels the
    // read and empties the table; a reboot forgets the file system.
    virtual void setFileSystem(PiTfsFileSystem* fileSystem) = 0;
    // Adds the UTF-16 text of the chain, one phrase per line (CR or LF ends a line); the caller
    // keeps the chain.
    virtual void addWordsFromChain(PoTbufChain* chain) = 0;
    virtual PixWordDictionary* myWordDictionary() = 0;
};

// The word file's name.
inline constexpr const WChar* CurseWordFileName = u"/resources/censor/badwords.txt";

ZAMTA_NETCLIENT_API PoxWordDictionary* NewWordDictionary();
// The process-wide dictionary, made Frozen and empty on the first call.
ZAMTA_NETCLIENT_API PoxWordDictionary* DefaultCurseWordDictionary();

// Overwrites every listed phrase in the text with the characters "#%!*", cycling; true when
// something was replaced. False when the process-wide dictionary has not been made.
ZAMTA_NETCLIENT_API bool deVulgarize(WChar* text);
// Censors the element's text value and, recursively, every child element's; true when any changed.
ZAMTA_NETCLIENT_API bool deVulgarize(PoXmlElement* element);
// False for null or without the process-wide dictionary; else whether it flags the text.
ZAMTA_NETCLIENT_API bool isVulgar(const WChar* text);
// False for null; true without the process-wide dictionary; else whether it does not flag the text.
ZAMTA_NETCLIENT_API bool notVulgar(const WChar* text);
