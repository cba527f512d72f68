// The tags of the edprops XML encoding and readers of the value children of its elements
// (inside the editor module). Tags are interned once, so lookups compare handles.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;
class Triple;

struct EdpropXmlTags
{
    StringId edprops, wavp, wa, wat, wv, wv0, wv1, edpflags;
};

const EdpropXmlTags& EdpropTags();

bool IsWavpElement(const PoXmlElement* element);
// The text of the first child with the tag ("" for a child without value), or null when absent.
const WChar* EdpropXmlChildText(const PoXmlElement* element, const StringId& tag);
// The child's text read as a decimal 64-bit number (a leading "-" negates, wrapping); false when
// the child is absent or holds no digits.
bool EdpropXmlChildUint64(const PoXmlElement* element, const StringId& tag, u64* out);
// The child's text read as a real; false when absent or not a number.
bool EdpropXmlChildReal(const PoXmlElement* element, const StringId& tag, double* out);
// "x,y,z" or "(x,y,z)"; false when absent or malformed.
bool EdpropXmlChildTriple(const PoXmlElement* element, const StringId& tag, Triple* out);
