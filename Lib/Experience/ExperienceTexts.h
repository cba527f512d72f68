// The fixed words, data-driven texts and data-warehouse fact types of the experiences, registered
// when the module is loaded.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

struct _dataDrivenSprintfHandle;
struct RegisteredFactData;

struct ExperienceWords
{
    StringId listConversation;  // "List Conversation"
    StringId lookAt;            // "Look At"
    StringId lookAtChecked;     // "Look At √"
    StringId sit;               // "sit"
    StringId changeAppearance;  // "change appearance"
    StringId chatPropTitle;     // "----------------"
    StringId chatPropHint;      // "Use arrow keys for more views."
    StringId chatMateManager;   // "chatMateManager"
    StringId labelObjectHighlights;  // "labelObjectHighlights"
};
const ExperienceWords& ExperienceWordsInstance();

struct ExperienceTextHandles
{
    _dataDrivenSprintfHandle* helperTagLeave;
    _dataDrivenSprintfHandle* holdCtrlToLeave;
    _dataDrivenSprintfHandle* removed;  // hostName, avName
    _dataDrivenSprintfHandle* banned;   // hostName, avName
    _dataDrivenSprintfHandle* youAreBanned;
};
const ExperienceTextHandles& ExperienceTexts();

// Fact codes sent by number.
constexpr u32 ExperienceFactTookSlot = 77;
constexpr u32 ExperienceFactSpaStarted = 53;
constexpr u32 ExperienceFactSpaStopped = 54;
constexpr u32 ExperienceFactLeftChatprop = 78;
constexpr u32 ExperienceFactChangeCamera = 259;
RegisteredFactData* ExperienceLeftChatpropFact();
RegisteredFactData* ExperienceChangeCameraFact();
