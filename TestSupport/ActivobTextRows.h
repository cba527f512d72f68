// Rows of static data for the activity zone's texts, worded as the English table words them, loaded
// for the whole test program before its first test; and a rewording of one text for a while, so
// that a test sees the text shown come from its row.
#pragma once

#include "Activity/ActivobTexts.h"
#include "DataDriven/DataDrivenSprintf.h"

#include "DataDrivenRow.h"

#include <gtest/gtest.h>

struct ActivobTextRow
{
    ActivobText text;
    const char16_t* format;
    const char16_t* keyOrder;
};

inline const ActivobTextRow kActivobEnglishRows[] = {
    {ActivobText::TooManyPeople, u"System Message: Sorry, there are too many people in here.", nullptr},
    {ActivobText::WelcomeWithConversation,
     u"System Message: Welcome to %s! Open Chat History from the Communicate menu to see nearby chat.   To chat with "
     u"everyone inside this FunZone, type in the window above.",
     u"key=zoneName"},
    {ActivobText::NoLongerNewbie,
     u"FunZone System Message: You are no longer a newbie, but this is a newbie-only FunZone, so you are not allowed "
     u"in.",
     nullptr},
    {ActivobText::Welcome, u"System Message: Welcome to %s!", u"key=zoneName"},
    {ActivobText::OwnerEntered, u"System Message: %s has entered zone %s", u"key=avName&key=zoneName"},
    {ActivobText::OwnerRejected, u"System Message: %s was rejected from zone %s", u"key=avName&key=zoneName"},
    {ActivobText::NotOperator, u"System Message: You are not allowed in because you are not the operator of this zone.",
     nullptr},
    {ActivobText::NoPermission,
     u"System Message: You are not allowed in because you do not have the operator's permission.", nullptr},
    {ActivobText::NoOneAllowed, u"System Message: You are not allowed in because no one is allowed in at this time.",
     nullptr},
    {ActivobText::ZoneFull, u"System Message: You are not allowed in because the zone is full.", nullptr},
    {ActivobText::UnknownReason, u"System Message: You are not allowed in for an unknown reason.", nullptr},
};

inline void LoadActivobTextRow(ActivobText text, const char16_t* format, const char16_t* keyOrder)
{
    _dataDrivenSprintfHandle* handle = ActivobTextHandle(text);
    ASSERT_NE(handle, nullptr);
    LoadDataDrivenRow(PortableDataDrivenSprintfHandle(handle), format, keyOrder);
}

inline void LoadActivobEnglishRow(ActivobText text)
{
    for (const ActivobTextRow& row : kActivobEnglishRows)
        if (row.text == text)
            LoadActivobTextRow(row.text, row.format, row.keyOrder);
}

class ActivobTextRows final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        for (const ActivobTextRow& row : kActivobEnglishRows)
            LoadActivobTextRow(row.text, row.format, row.keyOrder);
    }
};

// Adds the rows' environment to the test program once, however many of its files ask:
//     [[maybe_unused]] const ::testing::Environment* const sRows = AddActivobTextRows();
inline ::testing::Environment* AddActivobTextRows()
{
    static ::testing::Environment* const rows = ::testing::AddGlobalTestEnvironment(new ActivobTextRows);
    return rows;
}

// Words one text as given while it lives; the English row again afterwards.
class ActivobRewording
{
public:
    ActivobRewording(ActivobText text, const char16_t* format, const char16_t* keyOrder = nullptr) : text_(text)
    {
        LoadActivobTextRow(text, format, keyOrder);
    }
    ~ActivobRewording() { LoadActivobEnglishRow(text_); }
    ActivobRewording(const ActivobRewording&) = delete;
    ActivobRewording& operator=(const ActivobRewording&) = delete;

private:
    ActivobText text_;
};
