// A data-driven text without arguments, registered when it is made (at program start for a static
// one) and formatted into a buffer of its own, so that the text can be handed on to a caller.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

struct _dataDrivenSprintfHandle;

class DswobText
{
public:
    static constexpr size_t Units = 256;

    explicit DswobText(const WChar* description);
    DswobText(const DswobText&) = delete;
    DswobText& operator=(const DswobText&) = delete;

    _dataDrivenSprintfHandle* handle() const { return handle_; }
    // Formats the text as its static data words it; the buffer holds it until the next call.
    const WChar* text();

private:
    _dataDrivenSprintfHandle* handle_;
    WChar buffer_[Units] = {};
};
