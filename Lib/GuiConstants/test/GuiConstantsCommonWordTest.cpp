// Common words before and after static data is loaded.
#include "GuiConstants/GuiConstantsCommonWord.h"

#include "DataDrivenRow.h"
#include "NarrowText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GuiConstantsCommonWord, WithoutDataAWordReadsItsMarkedDescription)
{
    // Formatting a handle that has no loaded row yields the description behind this marker.
    EXPECT_EQ(NarrowText(GuiConstantsCommonWordOk.text()), "*NO DATA*: CommonWord: Ok");
    // In decimal this is 2134724485, the DDSHASH of the "Ok" row that GeneratedTablesTest.cpp
    // leaves out when it loads its table.
    EXPECT_EQ(GuiConstantsCommonWordOk.handle()->portableId, 0x7F3D4F85u);
    EXPECT_EQ(NarrowText(GuiConstantsCommonWordAndLowercase.handle()->shortDescription.chars()), "CommonWord: and");
    EXPECT_EQ(NarrowText(GuiConstantsCommonWordLocalVoice.handle()->shortDescription.chars()),
              "CommonWord: Join Local Voice Chat");
    EXPECT_EQ(NarrowText(GuiConstantsCommonWordDontShowAgain.handle()->shortDescription.chars()),
              "CommonWord: Don't Show Again");
}

TEST(GuiConstantsCommonWord, ALoadedRowRewordsAWordNotYetAskedFor)
{
    // Must run before the first text() call on this word, which fixes its text for the rest of the
    // process.
    LoadDataDrivenRow(GuiConstantsCommonWordCancel.handle()->portableId, u"Abbrechen");
    EXPECT_EQ(NarrowText(GuiConstantsCommonWordCancel.text()), "Abbrechen");
    // Once asked for, a word keeps its text.
    LoadDataDrivenRow(GuiConstantsCommonWordCancel.handle()->portableId, u"Annuler");
    EXPECT_EQ(NarrowText(GuiConstantsCommonWordCancel.text()), "Abbrechen");
}

TEST(GuiConstantsCommonWord, WordsWithOneDescriptionShareAHandle)
{
    GuiConstantsCommonWord mine(u"CommonWord: Yes");
    EXPECT_EQ(mine.handle(), GuiConstantsCommonWordYes.handle());
    size_t words = 0;
    DataDrivenSprintfTable().forEach([&](DataDrivenFormatEntry& e) {
        // A match at position 0 makes this a prefix test.
        if (NarrowText(e.shortDescription.chars()).rfind("CommonWord: ", 0) == 0)
            ++words;
    });
    // Counts table entries, not objects: mine reuses the entry of Yes and adds nothing.
    EXPECT_EQ(words, 124u);
}

}  // namespace
