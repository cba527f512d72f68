/*
 * Formats the registered text anew at each call, leaving an empty string when formatting reports
 * an error.
 */
#include "Dswob/DswobText.h"

#include "DataDriven/DataDrivenSprintf.h"

DswobText::DswobText(const WChar* description) : handle_(RegisterDataDrivenSprintfHandle(description, u""))
{
}

const WChar* DswobText::text()
{
    const DataDrivenFormatter f(handle_);
    if (f.format(buffer_, Units) < 0)
        buffer_[0] = 0;
    return buffer_;
}
