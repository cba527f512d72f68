/*
 * Builds the shared words, text handles and fact types as function-local statics, so each set is
 * created once, on the first call to its accessor. An initializer at the end calls all four
 * accessors at load time. Code that asks earlier, during another static initialization, still gets
 * a complete set, because the accessor builds it on demand.
 */
#include "Experience/ExperienceTexts.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "UnicodeApi/StdlibU.h"

const ExperienceWords& ExperienceWordsInstance()
{
    // The values fill ExperienceWords by position, so their order must match the fields in the
    // header. All are StringIds, and a swapped pair would still compile.
    static const ExperienceWords words{
        StringId(u"List Conversation"),
        StringId(u"Look At"),
        StringId(u"Look At \u221A"),
        StringId(u"sit"),
        StringId(u"change appearance"),
        StringId(u"----------------"),
        StringId(u"Use arrow keys for more views."),
        StringId(u"chatMateManager"),
        StringId(u"labelObjectHighlights"),
    };
    return words;
}

const ExperienceTextHandles& ExperienceTexts()
{
    // These are positional too: the third and fourth entries fill removed and banned, which take
    // the same two parameters and differ in wording alone.
    static const ExperienceTextHandles handles{
        RegisterDataDrivenSprintfHandle(
            u"Helper Tag: To leave the chatgroup, choose Leave from the Action Tag over your avatar.", u""),
        RegisterDataDrivenSprintfHandle(u"System Message: Hold Ctrl to leave chat group.", u""),
        RegisterDataDrivenSprintfHandle(u"System Message: $hostName removed $avName from the experience.",
                                        u"hostName=%s&avName=%s"),
        RegisterDataDrivenSprintfHandle(u"System Message: $hostName banned $avName from the experience.",
                                        u"hostName=%s&avName=%s"),
        RegisterDataDrivenSprintfHandle(u"System Message: You've been banned from the experience.", u""),
    };
    return handles;
}

RegisteredFactData* ExperienceLeftChatpropFact()
{
    static RegisteredFactData* const fact = [] {
        // The query serves to build a sample string with the name and a typical value of each
        // field. It is released after the registration call has been given that string.
        PoxHttpQuery* q = NewHttpQuery();
        q->setCaseSensitive(true);
        q->setNumericValue(u"avdoid", 999, true);
        q->setNumericValue(u"experienceDoid", 999, true);
        q->setNumericValue(u"experienceSlotId", 2, true);
        q->setNumericValue(u"experienceNumSlots", 4, true);
        q->setNumericValue(u"isAutoChatGrp", 1, true);
        q->setNumericValue(u"numParticipants", 3, true);
        q->setDoubleNumericValue(u"durationInMinutes", 120.0, true);
        RegisteredFactData* f = RegisterFactType(ExperienceFactLeftChatprop, u"ExperienceFramework: Left Chatprop",
                                                 q->queryString(), DataWarehouseFactOriginClient);
        q->deleteMe();
        return f;
    }();
    return fact;
}

RegisteredFactData* ExperienceChangeCameraFact()
{
    static RegisteredFactData* const fact = [] {
        WChar sample[128];
        // The sample comes out as 46 characters, well within the 128 units of the buffer.
        SnprintfU(sample, 128, u"%s=911&%s=Unknown&%s=0", u"experienceDoid", u"camera", u"cameraType");
        return RegisterFactType(ExperienceFactChangeCamera, u"ExperienceFramework:Change Camera", sample,
                                DataWarehouseFactOriginFixedHost);
    }();
    return fact;
}

namespace {
// Registered when the module is loaded, so the static-data services list them from the start.
[[maybe_unused]] const bool sRegistered = [] {
    ExperienceWordsInstance();
    ExperienceTexts();
    ExperienceLeftChatpropFact();
    ExperienceChangeCameraFact();
    return true;
}();
}  // namespace
