// The XML form in which a Flash movie and its host call each other's functions:
//
//     <invoke name="f" returntype="xml"><arguments><string>a &amp; b</string><number>2</number>
//       <array><property id="0"><true/></property></array></arguments></invoke>
//
// Values: <undefined/>, <null/>, <true/>, <false/>, <number>, <string>, and <array> or <object>
// holding <property id="..."> elements, each with one value. An answer is one value alone.
//
// The reader takes exactly this form: double-quoted attributes, the five named entities and
// numeric character references, white space between elements. It refuses, with one log line,
// texts over MaxBytes (as UTF-16), elements nested deeper than MaxDepth, and anything else.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

struct FlashMember;

struct FlashValue
{
    enum class Type
    {
        Undefined,
        Null,
        False,
        True,
        Number,
        String,
        Array,
        Object,
    };

    Type type = Type::Undefined;
    double number = 0;
    std::u16string text;
    // Array or object members in order.
    std::vector<FlashMember> members;

    static FlashValue String(std::u16string text);
    static FlashValue Number(double number);
    static FlashValue Bool(bool value);
};

// A property of an array or an object: its id and its value.
struct FlashMember
{
    std::u16string id;
    FlashValue value;
};

bool operator==(const FlashValue& a, const FlashValue& b);
bool operator==(const FlashMember& a, const FlashMember& b);

struct FlashInvoke
{
    std::u16string name;
    std::u16string returnType = u"xml";
    std::vector<FlashValue> arguments;
};

class FlashInvokeCodec
{
public:
    static constexpr size_t MaxBytes = 64 * 1024;
    static constexpr int MaxDepth = 16;

    // False (and one log line naming why) when the text is not a call in the form above.
    static bool decodeInvoke(const std::u16string& xml, FlashInvoke* out);
    // An answer: one value.
    static bool decodeValue(const std::u16string& xml, FlashValue* out);

    static std::u16string encodeInvoke(const FlashInvoke& call);
    static std::u16string encodeValue(const FlashValue& value);
    // Text with "&", "<", ">", '"' and "'" written as entities.
    static std::u16string escape(const std::u16string& text);
};
