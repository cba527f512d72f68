/*
 * Turns the tree of a stored content file into plain fields and element values, and compares an
 * answer with the lines of a correct answer. ReadZamtaDocContent returns the document's own fields
 * in a struct but writes the element values straight into the caller's elements. Neither function
 * keeps state, so they can be called in any order.
 */
#include "ZamtaDoc/ZamtaDocContent.h"

#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaDoc/PixZamtaDocElement.h"

ZamtaDocContent ReadZamtaDocContent(const PoXmlElement* root, PixZamtaDocElement* const* elements, int count)
{
    ZamtaDocContent content;
    auto text = [&](const WChar* tag) {
        const WChar* value = root->searchTreeForStringValue(tag, -1);
        return std::u16string(value != nullptr ? value : u"");
    };
    u64 number = 0;
    content.edited = root->searchTreeForNumericValue(u"Edited", &number, -1) && number != 0;
    number = 0;
    content.answerRequired = root->searchTreeForNumericValue(u"AnswerRequired", &number, -1) && number != 0;
    // The search result is ignored for this tag, so number must be 0 beforehand. Only the low 32
    // bits are kept: 4294967295 reads as -1.
    number = 0;
    root->searchTreeForNumericValue(u"LinksUsed", &number, -1);
    content.linksUsed = static_cast<int>(static_cast<u32>(number));
    content.title = text(u"DocTitle");
    content.header = text(u"DocHeader");
    content.text = text(u"DocText");
    const WChar* appearance = root->searchTreeForStringValue(u"AppearanceName", -1);
    if (appearance != nullptr && *appearance != 0)
        content.appearanceName = appearance;
    const WChar* editor = root->searchTreeForStringValue(u"EditorAvoid", -1);
    if (editor != nullptr && *editor != 0)
        content.editorDoid = StrtoullU(editor, nullptr, 10);
    content.avatarName = text(u"AvatarName");
    for (int i = 0; i < count; ++i) {
        PixZamtaDocElement* e = elements[i];
        const WChar* value = e->name() != nullptr ? root->searchTreeForStringValue(e->name(), -1) : nullptr;
        // An element without a name, or whose name is not in the tree, keeps its value and its
        // changed flag.
        if (value == nullptr)
            continue;
        if (e->isNumeric()) {
            const int v = WcsicmpU(value, u"on") == 0    ? 1
                          : WcsicmpU(value, u"off") == 0 ? 0
                                                         : static_cast<int>(StrtolU(value, nullptr, 10));
            e->setNumericValue(v);
        } else {
            e->setTextValue(value);
        }
        // A value that came from the file is not an edit, so the flag a setter may have raised is
        // dropped.
        e->clearChanged();
    }
    return content;
}

bool ZamtaDocAnswerMatches(const WChar* correctAnswer, const WChar* answer)
{
    if (correctAnswer == nullptr || answer == nullptr)
        return false;
    const size_t answerLength = WcslenU(answer);
    const WChar* line = correctAnswer;
    // With "Oslo" and "Bergen" on two lines, the answer "bergen" fails the first on length (4
    // against 6) and matches the second. An empty answer matches an empty line, also the one after
    // a final line feed.
    for (;;) {
        const WChar* end = line;
        while (*end != 0 && *end != u'\n')
            ++end;
        const size_t lineLength = static_cast<size_t>(end - line);
        // Compared over the longer length: a line matches only the whole answer.
        if (lineLength == answerLength && WcsnicmpU(line, answer, lineLength) == 0)
            return true;
        if (*end == 0)
            return false;
        line = end + 1;
    }
}
