// The activity zone's messages: data-driven texts registered when the program starts, with the
// zone's name (and, for the owner's notices, the avatar's name) as their arguments.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

struct _dataDrivenSprintfHandle;

enum class ActivobText : int
{
    TooManyPeople,
    WelcomeWithConversation,
    NoLongerNewbie,
    Welcome,
    OwnerEntered,
    OwnerRejected,
    NotOperator,
    NoPermission,
    NoOneAllowed,
    ZoneFull,
    UnknownReason,
    Count,
};

// The registered text, or null for a value out of range.
_dataDrivenSprintfHandle* ActivobTextHandle(ActivobText text);

// The text as its static data words it, the names filled in as arguments (never as a format), in at
// most 255 characters; the avatar's name only where the text takes one.
std::u16string ActivobFormatText(ActivobText text, const std::u16string& zoneName,
                                 const WChar* avatarName = nullptr);
