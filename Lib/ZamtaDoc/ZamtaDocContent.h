// Reading a document's stored content file, and matching an answer against a document's correct
// answers: free functions over outside text, kept apart from the record so that they can be
// exercised on their own.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <optional>
#include <string>

class PoXmlElement;
class PixZamtaDocElement;

// The fields a content file gives a document. Missing texts read as empty; the appearance and
// the editor only when present and not empty.
struct ZamtaDocContent
{
    bool edited = false;
    bool answerRequired = false;
    int linksUsed = 0;
    std::u16string title;
    std::u16string header;
    std::u16string text;
    std::optional<std::u16string> appearanceName;
    std::optional<u64> editorDoid;
    std::u16string avatarName;
};

// Reads the values found anywhere in the tree, and gives each element whose name occurs a new
// value ("on" 1, "off" 0, else the decimal number, refused outside its limits; a text cut to its
// length), then clears its changed flag.
ZAMTA_NETCLIENT_API ZamtaDocContent ReadZamtaDocContent(const PoXmlElement* root, PixZamtaDocElement* const* elements,
                                                        int count);

// Whether the answer is one of the lines of the correct answer, without regard to case; a
// carriage return before a line feed belongs to its line.
ZAMTA_NETCLIENT_API bool ZamtaDocAnswerMatches(const WChar* correctAnswer, const WChar* answer);
