// The English tables generated at build time, loaded back.
#include "GuiConstants/GuiConstantsCommonWord.h"

#include "FakeXmlSource.h"
#include "NarrowText.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TestLogCapture.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/HashFunctions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::u16string ReadUtf8(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text(bytes.size(), u'\0');
    text.resize(ConvertUtf8ToWchar(text.data(), static_cast<u32>(text.size()), bytes.data(),
                                   static_cast<u32>(bytes.size())));
    return text;
}

// A text of the client program that the tables' libraries do not register, as the program does.
_dataDrivenSprintfHandle* const sMatchMessage =
    RegisterDataDrivenSprintfHandle(u"System Message: You Have a ZamtaMatch.", u"avatarName=%s");

// Loads the file's rows; the row of "Ok" is left out, so that the word's test without data holds
// whatever order the tests run in.
void Load(PixStaticDataServiceFactory* service, const std::string& file)
{
    FakeXmlSource source;
    source.document = ReadUtf8(std::string(ZAMTA_GENERATED_MESSAGES_DIR) + "/" + file);
    ASSERT_FALSE(source.document.empty()) << file;
    const std::u16string ok = u"<Row><DDSHASH>2134724485</DDSHASH><FORMAT_STRING>Ok</FORMAT_STRING></Row>\n";
    const size_t at = source.document.find(ok);
    if (at != std::u16string::npos)
        source.document.erase(at, ok.size());
    service->setXmlSource(&source);
    service->loadStaticData();
    service->deleteMe();
}

TEST(GeneratedTables, CommonWordsAndTextsReadAsWordsOnceLoaded)
{
    TestLogCapture log(u"StaticDataHelper");
    Load(NewDataDrivenSprintfServiceFactory(), "data_driven_sprintf.en.xml");
    Load(NewSysMesgMessageServiceFactory(), "data_driven_sysmesg.en.xml");
    // The tables hold the program modules' texts too, which this test does not register: only
    // those rows are refused, never one of a text registered here.
    for (const auto& line : log.lines) {
        const std::string text = NarrowText(line.message.c_str());
        if (text.find("Invalid xml data") == std::string::npos)
            continue;
        const std::string prefix = "Invalid xml data (no such registered item: ";
        ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
        const u32 id = static_cast<u32>(std::stoul(text.substr(prefix.size())));
        EXPECT_EQ(DataDrivenSprintfHandleFromPortableHandle(id), nullptr) << text;
    }

    EXPECT_EQ(NarrowText(GuiConstantsCommonWordMyThings.text()), "My Things");
    EXPECT_EQ(NarrowText(GuiConstantsCommonWordAndLowercase.text()), "and");
    EXPECT_EQ(NarrowText(GuiConstantsCommonWordDontShowAgain.text()), "Don't Show Again");
    WChar out[256];
    DataDrivenFormatter yes(GuiConstantsCommonWordYes.handle());
    yes.format(out, 256);
    EXPECT_EQ(NarrowText(out), "Yes");

    // A text with arguments keeps its placeholders' order.
    DataDrivenFormatter timed(DataDrivenSprintfHandleFromPortableHandle(
        StringHashPortable(u"You cannot $action for $amountOfTimeString.", -1)));
    timed.setArg(u"action", u"chat");
    timed.setArg(u"amountOfTimeString", u"another minute");
    EXPECT_EQ(NarrowText(timed.format().chars()), "You cannot chat for another minute.");

    // The client program's texts registered outside the linked libraries have their rows too.
    DataDrivenFormatter match(sMatchMessage);
    match.setArg(u"avatarName", u"Ann");
    EXPECT_EQ(NarrowText(match.format().chars()), "System Message: You Have a ZamtaMatch.");
}

}  // namespace
