// Rows of static data for the activity flags' registered messages without arguments, each worded
// apart from its registered text, so that a test sees the text shown come from the table. Loaded
// for the whole test program before its first test: the failure text and the helper tag are
// formatted once in a process.
#pragma once

#include "ActivityFlag/ActivityFlagClientManager.h"
#include "ActivityFlag/ActivityFlagTexts.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"

#include "DataDrivenRow.h"

#include <gtest/gtest.h>

inline constexpr char16_t kTableVerifying[] = u"Table: checking whether you may list a flag...";
inline constexpr char16_t kTableCreating[] = u"Table: making your flag...";
inline constexpr char16_t kTableReplaceListed[] = u"Table: a new listing ends your listed flag. Go on?";
inline constexpr char16_t kTableSorry[] = u"Table: flags cannot be listed now, try again later.";
inline constexpr char16_t kTableRepossess[] = u"Table: get your things back with Repossess.";

// Words a registered message's body as the table row would.
inline void LoadMessageBodyRow(_dataDrivenSysMesgHandle* message, const char16_t* wording)
{
    ASSERT_NE(message, nullptr);
    LoadDataDrivenRow(message->bodyHandle, wording);
}

class ActivityFlagTextRows final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        LoadMessageBodyRow(ActivityFlagClientMessage(ActivityFlagTextVerifying), kTableVerifying);
        LoadMessageBodyRow(ActivityFlagClientMessage(ActivityFlagTextCreating), kTableCreating);
        LoadMessageBodyRow(ActivityFlagClientMessage(ActivityFlagTextReplaceListed), kTableReplaceListed);
        LoadMessageBodyRow(ActivityFlagSorryMessage(), kTableSorry);
        LoadMessageBodyRow(RepossessHelperTagMessage(), kTableRepossess);
    }
};

// Adds the rows' environment to the test program once, however many of its files ask:
//     [[maybe_unused]] const ::testing::Environment* const sRows = AddActivityFlagTextRows();
inline ::testing::Environment* AddActivityFlagTextRows()
{
    static ::testing::Environment* const rows = ::testing::AddGlobalTestEnvironment(new ActivityFlagTextRows);
    return rows;
}
