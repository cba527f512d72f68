// Readers of the value children of edprop elements (inside the editor module).
#pragma once

#include "Zamta/ZamtaBase.h"

class PoXmlElement;
class Triple;

// The text of the first child with the tag ("" for a child without value), or null when absent.
const WChar* EdpropXmlChildText(const PoXmlElement* element, const WChar* tag);
// The child's text read as a decimal 64-bit number (a leading "-" negates, wrapping); false when
// the child is absent or holds no digits.
bool EdpropXmlChildUint64(const PoXmlElement* element, const WChar* tag, u64* out);
// The child's text read as a real; false when absent or not a number.
bool EdpropXmlChildReal(const PoXmlElement* element, const WChar* tag, double* out);
// "x,y,z" or "(x,y,z)"; false when absent or malformed.
bool EdpropXmlChildTriple(const PoXmlElement* element, const WChar* tag, Triple* out);
