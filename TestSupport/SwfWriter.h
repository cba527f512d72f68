// Writes small uncompressed SWF movies for tests: a stage, solid rectangles (DefineShape3 with an
// RGBA fill, placed by PlaceObject2), frames, and AS1/AS2 action blocks (DoAction) built from a
// few actions (push, variables, members, method calls, fscommand and loadVariables through
// GetURL2, anonymous functions, frame jumps), and for AS3 movies ActionScript byte code blocks
// (DoABC) of one script built with SwfAbc.
//
//     SwfWriter swf(100, 100, 30);
//     swf.rectangle(10, 10, 50, 50, 255, 0, 0, 128);
//     SwfActions a;
//     a.pushString("FSCommand:Log").pushString("hello").getUrl2(0);
//     swf.doAction(a);
//     swf.showFrame();
//     std::string bytes = swf.finish();
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Writes bit fields, most significant bit first, as the format packs them.
class SwfBits
{
public:
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ == 0)
                bytes_.push_back(0);
            if ((value >> i) & 1u)
                bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> used_));
            used_ = (used_ + 1) % 8;
        }
    }
    void putSigned(int32_t value, int bits) { put(static_cast<uint32_t>(value) & ((1u << bits) - 1u), bits); }
    // Bits a signed value needs.
    static int signedBits(int32_t value)
    {
        int bits = 1;
        while (value < -(1 << (bits - 1)) || value >= (1 << (bits - 1)))
            ++bits;
        return bits;
    }
    std::string take()
    {
        used_ = 0;
        std::string out;
        out.swap(bytes_);
        return out;
    }

private:
    std::string bytes_;
    int used_ = 0;
};

inline void SwfU16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

inline void SwfU32(std::string& out, uint32_t value)
{
    SwfU16(out, value & 0xffff);
    SwfU16(out, value >> 16);
}

// A rectangle in twips.
inline std::string SwfRect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax)
{
    int bits = 1;
    for (int32_t v : {xMin, xMax, yMin, yMax})
        bits = std::max(bits, SwfBits::signedBits(v));
    SwfBits b;
    b.put(static_cast<uint32_t>(bits), 5);
    for (int32_t v : {xMin, xMax, yMin, yMax})
        b.putSigned(v, bits);
    return b.take();
}

// An action block (ends with ActionEnd when written).
class SwfActions
{
public:
    SwfActions& pushString(const std::string& text)
    {
        std::string item(1, '\0');
        item += text;
        item.push_back('\0');
        return longAction(0x96, item);
    }
    SwfActions& pushInt(int32_t value)
    {
        std::string item(1, '\7');
        SwfU32(item, static_cast<uint32_t>(value));
        return longAction(0x96, item);
    }
    SwfActions& pushNull() { return longAction(0x96, std::string(1, '\2')); }
    SwfActions& getVariable() { return action(0x1c); }
    SwfActions& setVariable() { return action(0x1d); }
    SwfActions& getMember() { return action(0x4e); }
    SwfActions& callMethod() { return action(0x52); }
    SwfActions& returnValue() { return action(0x3e); }
    SwfActions& pop() { return action(0x17); }
    SwfActions& play() { return action(0x06); }
    SwfActions& stop() { return action(0x07); }
    SwfActions& stringAdd() { return action(0x21); }
    // Pops the target and the URL: "FSCommand:<name>" with the arguments as target is fscommand;
    // flags 0xc0 load the answer's variables into the target (loadVariables).
    SwfActions& getUrl2(uint8_t flags) { return longAction(0x9a, std::string(1, static_cast<char>(flags))); }
    // Frame numbers count from 0.
    SwfActions& gotoFrame(uint16_t frame)
    {
        std::string data;
        SwfU16(data, frame);
        return longAction(0x81, data);
    }
    // An anonymous function with these parameters and body; it is pushed on the stack.
    SwfActions& defineFunction(const std::vector<std::string>& parameters, const SwfActions& body)
    {
        std::string data(1, '\0');  // no name
        SwfU16(data, static_cast<uint32_t>(parameters.size()));
        for (const std::string& p : parameters) {
            data += p;
            data.push_back('\0');
        }
        SwfU16(data, static_cast<uint32_t>(body.code_.size()));
        longAction(0x9b, data);
        code_ += body.code_;
        return *this;
    }
    // Calls object.method(arguments...): the arguments must already be pushed, last first; this
    // pushes their count, the object (a dotted path read with GetVariable and GetMember) and the
    // method's name.
    SwfActions& callOn(const std::string& objectPath, const std::string& method, int argumentCount)
    {
        pushInt(argumentCount);
        size_t start = 0;
        bool first = true;
        for (;;) {
            const size_t dot = objectPath.find('.', start);
            pushString(objectPath.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
            if (first)
                getVariable();
            else
                getMember();
            first = false;
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        pushString(method);
        return callMethod();
    }
    // fscommand(command, <value on the stack>).
    SwfActions& fscommandOfTop(const std::string& command)
    {
        // GetURL2 pops the target (the arguments) above the URL.
        pushString("FSCommand:" + command);
        code_ += swapLastPushBelow();
        return getUrl2(0);
    }
    const std::string& code() const { return code_; }

private:
    SwfActions& action(uint8_t code)
    {
        code_.push_back(static_cast<char>(code));
        return *this;
    }
    SwfActions& longAction(uint8_t code, const std::string& data)
    {
        code_.push_back(static_cast<char>(code));
        SwfU16(code_, static_cast<uint32_t>(data.size()));
        code_ += data;
        return *this;
    }
    // StackSwap (0x4d): the URL just pushed goes below the arguments.
    static std::string swapLastPushBelow() { return std::string(1, '\x4d'); }

    std::string code_;
};

// ActionScript byte code (ABC 46.16) of one script whose initialiser runs when its block is
// reached: constant pools of strings, package namespaces and qualified names, methods with their
// bodies, and the script's initialiser. Indexes are those the pools give back.
//
//     SwfAbc abc;
//     const uint32_t echo = abc.method(1, abc.code().getLocal(1).returnValue(), 1, 2);
//     SwfAbc::Code init;
//     init.getLocal(0).pushScope().getLex(abc.qname("flash.external", "ExternalInterface"))
//         .pushString(abc.string("echo")).newFunction(echo)
//         .callPropVoid(abc.qname("", "addCallback"), 2).returnVoid();
//     abc.script(abc.method(0, init, 3, 1));
//     swf.doAbc(abc.finish());
class SwfAbc
{
public:
    class Code
    {
    public:
        Code& getLocal(uint32_t n)
        {
            if (n <= 3)
                return op(static_cast<uint8_t>(0xd0 + n));
            return op(0x62).u30(n);
        }
        Code& pushScope() { return op(0x30); }
        Code& getLex(uint32_t multiname) { return op(0x60).u30(multiname); }
        Code& findPropStrict(uint32_t multiname) { return op(0x5d).u30(multiname); }
        Code& pushString(uint32_t string) { return op(0x2c).u30(string); }
        Code& newFunction(uint32_t method) { return op(0x40).u30(method); }
        Code& callPropVoid(uint32_t multiname, uint32_t arguments) { return op(0x4f).u30(multiname).u30(arguments); }
        Code& pop() { return op(0x29); }
        Code& returnValue() { return op(0x48); }
        Code& returnVoid() { return op(0x47); }
        const std::string& bytes() const { return bytes_; }

    private:
        Code& op(uint8_t code)
        {
            bytes_.push_back(static_cast<char>(code));
            return *this;
        }
        Code& u30(uint32_t value)
        {
            SwfAbc::putU30(bytes_, value);
            return *this;
        }
        std::string bytes_;
    };

    Code code() const { return Code(); }

    uint32_t string(const std::string& text)
    {
        for (size_t i = 0; i < strings_.size(); ++i)
            if (strings_[i] == text)
                return static_cast<uint32_t>(i + 1);
        strings_.push_back(text);
        return static_cast<uint32_t>(strings_.size());
    }
    // A package namespace ("" is the public one).
    uint32_t packageNamespace(const std::string& name)
    {
        const uint32_t s = string(name);
        for (size_t i = 0; i < namespaces_.size(); ++i)
            if (namespaces_[i] == s)
                return static_cast<uint32_t>(i + 1);
        namespaces_.push_back(s);
        return static_cast<uint32_t>(namespaces_.size());
    }
    // The qualified name of name in the package.
    uint32_t qname(const std::string& package, const std::string& name)
    {
        const uint32_t ns = packageNamespace(package);
        const uint32_t n = string(name);
        for (size_t i = 0; i < qnames_.size(); ++i)
            if (qnames_[i].first == ns && qnames_[i].second == n)
                return static_cast<uint32_t>(i + 1);
        qnames_.emplace_back(ns, n);
        return static_cast<uint32_t>(qnames_.size());
    }
    // A method of that many untyped parameters with its body; its index.
    uint32_t method(uint32_t parameters, const Code& body, uint32_t maxStack, uint32_t locals)
    {
        methods_.push_back({parameters, body.bytes(), maxStack, locals});
        return static_cast<uint32_t>(methods_.size() - 1);
    }
    void script(uint32_t initialiser) { script_ = initialiser; }

    std::string finish() const
    {
        std::string out;
        SwfU16(out, 16);
        SwfU16(out, 46);
        putU30(out, 0);  // ints
        putU30(out, 0);  // uints
        putU30(out, 0);  // doubles
        putU30(out, static_cast<uint32_t>(strings_.size() + 1));
        for (const std::string& s : strings_) {
            putU30(out, static_cast<uint32_t>(s.size()));
            out += s;
        }
        putU30(out, static_cast<uint32_t>(namespaces_.size() + 1));
        for (uint32_t name : namespaces_) {
            out.push_back(0x16);  // package namespace
            putU30(out, name);
        }
        putU30(out, 0);  // namespace sets
        putU30(out, static_cast<uint32_t>(qnames_.size() + 1));
        for (const auto& [ns, name] : qnames_) {
            out.push_back(0x07);  // QName
            putU30(out, ns);
            putU30(out, name);
        }
        putU30(out, static_cast<uint32_t>(methods_.size()));
        for (const Method& m : methods_) {
            putU30(out, m.parameters);
            putU30(out, 0);  // any return type
            for (uint32_t i = 0; i < m.parameters; ++i)
                putU30(out, 0);
            putU30(out, 0);  // no name
            out.push_back(0x00);  // no flags
        }
        putU30(out, 0);  // metadata
        putU30(out, 0);  // classes
        putU30(out, 1);  // one script without traits
        putU30(out, script_);
        putU30(out, 0);
        putU30(out, static_cast<uint32_t>(methods_.size()));
        for (size_t i = 0; i < methods_.size(); ++i) {
            const Method& m = methods_[i];
            putU30(out, static_cast<uint32_t>(i));
            putU30(out, m.maxStack);
            putU30(out, m.locals);
            putU30(out, 0);  // initial scope depth
            putU30(out, 1);  // deepest scope
            putU30(out, static_cast<uint32_t>(m.code.size()));
            out += m.code;
            putU30(out, 0);  // exceptions
            putU30(out, 0);  // traits
        }
        return out;
    }

    static void putU30(std::string& out, uint32_t value)
    {
        do {
            uint8_t byte = value & 0x7f;
            value >>= 7;
            if (value != 0)
                byte |= 0x80;
            out.push_back(static_cast<char>(byte));
        } while (value != 0);
    }

private:
    struct Method
    {
        uint32_t parameters;
        std::string code;
        uint32_t maxStack;
        uint32_t locals;
    };
    std::vector<std::string> strings_;
    std::vector<uint32_t> namespaces_;
    std::vector<std::pair<uint32_t, uint32_t>> qnames_;
    std::vector<Method> methods_;
    uint32_t script_ = 0;
};

class SwfWriter
{
public:
    // Stage in pixels, frames a second; SWF 8 (AS2) with network access. actionScript3: the movie's
    // code is AS3 (DoABC blocks; needs version 9 or later).
    SwfWriter(int width, int height, int frameRate, int version = 8, bool actionScript3 = false)
        : width_(width), height_(height), frameRate_(frameRate), version_(version)
    {
        std::string attributes;
        SwfU32(attributes, actionScript3 ? 0x09 : 0x01);
        tag(69, attributes);
    }

    // A solid rectangle (pixels) in this colour, placed at the next depth.
    void rectangle(int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        const int id = ++characters_;
        std::string shape;
        SwfU16(shape, static_cast<uint32_t>(id));
        const int32_t x0 = x * 20, y0 = y * 20, x1 = (x + width) * 20, y1 = (y + height) * 20;
        shape += SwfRect(x0, x1, y0, y1);
        shape.push_back(1);     // one fill style
        shape.push_back(0x00);  // solid
        shape.push_back(static_cast<char>(r));
        shape.push_back(static_cast<char>(g));
        shape.push_back(static_cast<char>(b));
        shape.push_back(static_cast<char>(a));
        shape.push_back(0x00);  // no line styles
        SwfBits bits;
        bits.put(1, 4);  // fill bits
        bits.put(0, 4);  // line bits
        // Move to the top-left corner with fill style 1.
        const int moveBits = std::max(SwfBits::signedBits(x0), SwfBits::signedBits(y0));
        bits.put(0, 1);
        bits.put(0b00101, 5);  // new styles 0, line 0, fill1 1, fill0 0, move 1
        bits.put(static_cast<uint32_t>(moveBits), 5);
        bits.putSigned(x0, moveBits);
        bits.putSigned(y0, moveBits);
        bits.put(1, 1);
        // Four straight edges: right, down, left, up.
        const int32_t w = x1 - x0, h = y1 - y0;
        const int32_t deltas[4][2] = {{w, 0}, {0, h}, {-w, 0}, {0, -h}};
        for (const auto& d : deltas) {
            const bool vertical = d[0] == 0;
            const int32_t value = vertical ? d[1] : d[0];
            const int n = std::max(2, SwfBits::signedBits(value));
            bits.put(1, 1);  // edge
            bits.put(1, 1);  // straight
            bits.put(static_cast<uint32_t>(n - 2), 4);
            bits.put(0, 1);  // not general
            bits.put(vertical ? 1 : 0, 1);
            bits.putSigned(value, n);
        }
        bits.put(0, 6);  // end of shape
        shape += bits.take();
        tag(32, shape);
        std::string place(1, '\x06');  // character and matrix
        SwfU16(place, static_cast<uint32_t>(++depth_));
        SwfU16(place, static_cast<uint32_t>(id));
        place.push_back(0x00);  // identity matrix
        tag(26, place);
    }

    void doAction(const SwfActions& actions)
    {
        std::string code = actions.code();
        code.push_back('\0');
        tag(12, code);
    }

    // An AS3 byte code block, run when the frame is reached (not lazily).
    void doAbc(const std::string& abc)
    {
        std::string data;
        SwfU32(data, 0);
        data.push_back('\0');  // no name
        tag(82, data + abc);
    }

    void showFrame()
    {
        tag(1, "");
        ++frames_;
    }

    std::string finish()
    {
        tag(0, "");
        std::string body = SwfRect(0, width_ * 20, 0, height_ * 20);
        SwfU16(body, static_cast<uint32_t>(frameRate_) << 8);
        SwfU16(body, static_cast<uint32_t>(frames_));
        body += tags_;
        std::string out = "FWS";
        out.push_back(static_cast<char>(version_));
        SwfU32(out, static_cast<uint32_t>(8 + body.size()));
        return out + body;
    }

private:
    void tag(int code, const std::string& data)
    {
        if (data.size() < 0x3f) {
            SwfU16(tags_, static_cast<uint32_t>(code << 6) | static_cast<uint32_t>(data.size()));
        } else {
            SwfU16(tags_, static_cast<uint32_t>(code << 6) | 0x3f);
            SwfU32(tags_, static_cast<uint32_t>(data.size()));
        }
        tags_ += data;
    }

    int width_;
    int height_;
    int frameRate_;
    int version_;
    int characters_ = 0;
    int depth_ = 0;
    int frames_ = 0;
    std::string tags_;
};
