// A recording OpenGL: fills the renderer's entry-point table with functions that log each call
// with its arguments ("glEnable(2977)") and answer scripted glGetString and glGetIntegerv queries.
// Pointer arguments are logged as "ptr"; the light and fog vectors with their four floats. One
// recording is active at a time; its destructor empties the table.
#pragma once

#include "Ren/RenGlEntryPoints.h"

#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class RecordingGl
{
public:
    RecordingGl()
    {
        active() = this;
        RenClearEntryPoints();
        install();
    }
    ~RecordingGl()
    {
        RenClearEntryPoints();
        active() = nullptr;
    }
    RecordingGl(const RecordingGl&) = delete;
    RecordingGl& operator=(const RecordingGl&) = delete;

    static RecordingGl*& active()
    {
        static RecordingGl* current = nullptr;
        return current;
    }

    std::map<GLenum, std::string> strings;
    std::map<GLenum, GLint> integers;
    std::vector<std::string> calls;
    // When set, the value it gives at each call is kept beside the call (the active domain).
    unsigned (*domainProbe)() = nullptr;
    std::vector<unsigned> domains;

    void record(std::string call)
    {
        calls.push_back(std::move(call));
        if (domainProbe) domains.push_back(domainProbe());
    }
    void clear()
    {
        calls.clear();
        domains.clear();
    }
    int count(const std::string& name) const
    {
        int n = 0;
        for (const std::string& call : calls)
            if (call.compare(0, name.size() + 1, name + "(") == 0) ++n;
        return n;
    }
    bool has(const std::string& call) const
    {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }
    // The calls whose name starts with prefix, in order.
    std::vector<std::string> named(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }

    static std::string text(float v) { return number(static_cast<double>(v)); }
    static std::string text(double v) { return number(v); }
    template <class T>
    static std::string text(T v)
    {
        if constexpr (std::is_pointer_v<T>)
            return v ? "ptr" : "null";
        else
            return std::to_string(static_cast<long long>(v));
    }
    static std::string number(double v)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }

    template <class Tag, class F>
    struct Recorder;
    template <class Tag, class R, class... A>
    struct Recorder<Tag, R (*)(A...)>
    {
        static R GLAPIENTRY call(A... args)
        {
            RecordingGl* gl = active();
            std::string line = std::string(Tag::label()) + "(";
            bool first = true;
            ((line += (first ? "" : ", ") + text(args), first = false), ...);
            line += ")";
            gl->record(line);
            if constexpr (!std::is_void_v<R>) return R{};
        }
    };

private:
    static std::string vector4(const char* name, GLenum a, GLenum b, const GLfloat* v)
    {
        return std::string(name) + "(" + std::to_string(a) + ", " + std::to_string(b) + ", " + number(v[0]) + ", " +
               number(v[1]) + ", " + number(v[2]) + ", " + number(v[3]) + ")";
    }

    void install()
    {
#define REN_RECORDING_SLOT(name)                                                          \
    {                                                                                     \
        struct Tag                                                                        \
        {                                                                                 \
            static const char* label() { return #name; }                                 \
        };                                                                                \
        RenGl.name = &Recorder<Tag, decltype(RenGl.name)>::call;                          \
    }
#define REN_RECORDING_EXT_SLOT(name, type) REN_RECORDING_SLOT(name)
        REN_GL_CORE_ENTRY_POINTS(REN_RECORDING_SLOT)
        REN_GLU_ENTRY_POINTS(REN_RECORDING_SLOT)
        REN_GL_EXTENSION_ENTRY_POINTS(REN_RECORDING_EXT_SLOT)
#undef REN_RECORDING_SLOT
#undef REN_RECORDING_EXT_SLOT
        RenGl.glGetString = [](GLenum name) -> const GLubyte* {
            RecordingGl* gl = active();
            gl->record("glGetString(" + std::to_string(name) + ")");
            auto it = gl->strings.find(name);
            return it == gl->strings.end() ? nullptr : reinterpret_cast<const GLubyte*>(it->second.c_str());
        };
        RenGl.glGetIntegerv = [](GLenum name, GLint* out) {
            RecordingGl* gl = active();
            gl->record("glGetIntegerv(" + std::to_string(name) + ")");
            auto it = gl->integers.find(name);
            if (it != gl->integers.end()) *out = it->second;
        };
        RenGl.glGenBuffersARB = [](GLsizei n, GLuint* out) {
            RecordingGl* gl = active();
            gl->record("glGenBuffersARB(" + std::to_string(n) + ")");
            for (GLsizei i = 0; i < n; ++i) out[i] = ++gl->nextName_;
        };
        RenGl.glLightfv = [](GLenum light, GLenum name, const GLfloat* v) {
            active()->record(vector4("glLightfv", light, name, v));
        };
        RenGl.glFogfv = [](GLenum name, const GLfloat* v) {
            active()->record(vector4("glFogfv", name, 0, v));
        };
    }

    GLuint nextName_ = 0;
};
