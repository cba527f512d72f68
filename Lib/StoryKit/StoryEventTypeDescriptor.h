// Story-event types: which data-warehouse fact becomes which story event, with which arguments
// and from which senders. One table for the process, keyed by event id, filled from XML rows.
//
//     StoryEventTypeDescriptorTable& t = StoryEventTypeDescriptors();
//     StoryEventTypeDescriptorsReadDocument(document, true);   // "Row" children
//     const StoryEventTypeDescriptor* d = t.find(StoryKitEventGoLive);
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <map>

class PoXmlElement;

enum StoryEventParameterType : s32
{
    StoryEventParameterSourceAvatar = 1,
    StoryEventParameterTargetAvatar = 2,
    StoryEventParameterBuoy = 3,
};

constexpr u32 StoryEventMaxParameters = 20;

struct StoryEventParameter
{
    StringId parameterName;
    s32 parameterType = 0;
    bool required = false;
};

struct StoryEventTypeDescriptor
{
    u64 eventId = 0;
    StringId eventName;
    bool enabled = false;
    bool isPotentialJoinRequest = false;
    bool authStoryHost = false;
    bool authSourceAvatar = false;
    bool clientAuthenticated = false;
    bool allowExtraParams = false;
    s32 factId = 0;
    StringId filterKeyName;
    StringId filterValue;
    StoryEventParameter parameterArray[StoryEventMaxParameters];
};

// The process's descriptors in event-id order; nothing removes one.
class ZAMTA_NETCLIENT_API StoryEventTypeDescriptorTable
{
public:
    const StoryEventTypeDescriptor* find(u64 eventId) const;
    StoryEventTypeDescriptor* find(u64 eventId);
    void add(const StoryEventTypeDescriptor& descriptor);
    const std::map<u64, StoryEventTypeDescriptor>& all() const { return table_; }
    // For tests: starts over empty.
    void clearForTest() { table_.clear(); }

private:
    std::map<u64, StoryEventTypeDescriptor> table_;
};

ZAMTA_NETCLIENT_API StoryEventTypeDescriptorTable& StoryEventTypeDescriptors();

// Reads the children of the element present into the descriptor: a missing text child nulls its
// field, a missing number or boolean is logged and keeps its value; at most 20 "Item" children
// of "ParameterArray".
ZAMTA_NETCLIENT_API void StoryEventTypeDescriptorFromXml(const PoXmlElement* element,
                                                         StoryEventTypeDescriptor* descriptor);
// Appends a "StoryEventTypeDescriptor" element with every field to parent.
ZAMTA_NETCLIENT_API PoXmlElement* StoryEventTypeDescriptorToXml(const StoryEventTypeDescriptor& descriptor,
                                                                PoXmlElement* parent);
// Every "Row" child of the document updates the descriptor of its EventId, or adds one when new
// rows are allowed (otherwise it is logged and skipped).
ZAMTA_NETCLIENT_API void StoryEventTypeDescriptorsReadDocument(const PoXmlElement* document, bool allowNewRows);
