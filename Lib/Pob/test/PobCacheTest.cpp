// The briefcase cache form: checksum against an independent CRC-32 over UTF-16LE pieces, the full
// digest and poid sum of an answer, refusal of edited, truncated and malformed files, sealing.
#include "Pob/PobCache.h"

#include "ParseText.h"

#include "PobMessage/Pob.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Golden values of data/pobCache_intact.xml: the checksum from data/pob_cache_checksum.py (Python's
// zlib.crc32 chained over UTF-16LE pieces), the full digest and poid sum folded by hand from the
// fixture's numbers with 64-bit wrapping.
constexpr u32 kGoldenChecksum = 961366054u;
constexpr u64 kGoldenFullDigest = 52620;
constexpr u64 kGoldenPoidSum = 5390;  // wraps at 64 bits

std::string ReadFixture(const char* name)
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The document parsed from ASCII text, or null when it does not parse.
PoXmlDocument* Parse(const std::string& ascii) { return ParseXmlText(std::u16string(ascii.begin(), ascii.end())); }

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(PobCache, FileNameCarriesThePilot)
{
    EXPECT_EQ(PobCacheFileName(77), u"77_pobCache.xml");
    EXPECT_EQ(PobCacheFileName(18446744073709551615ull), u"18446744073709551615_pobCache.xml");
}

TEST(PobCache, IntactFileIsAcceptedWithGoldenChecksumAndDigests)
{
    PoXmlDocument* doc = Parse(ReadFixture("pobCache_intact.xml"));
    ASSERT_NE(doc, nullptr);
    PoXmlElement* root = doc->rootElement();
    EXPECT_EQ(PobCacheChecksum(root), kGoldenChecksum);
    EXPECT_EQ(PobAnswerPoidSum(root), kGoldenPoidSum);
    u32 sum = 0;
    u64 full = 0;
    ASSERT_EQ(AcceptPobCache(root, &sum, &full), PobCacheCheck::Accepted);
    EXPECT_EQ(sum, kGoldenChecksum);
    EXPECT_EQ(full, kGoldenFullDigest);
    EXPECT_EQ(root->numChildren(u"txmlChecksum"), 0u);
    EXPECT_EQ(root->numChildren(u"Pob"), 3u);
    EXPECT_EQ(PobAnswerFullDigest(root), kGoldenFullDigest);
    doc->release();
}

TEST(PobCache, DamagedFilesAreRefusedAndLeftWhole)
{
    const std::string intact = ReadFixture("pobCache_intact.xml");
    struct Case
    {
        const char* what;
        std::string text;
        PobCacheCheck verdict;
    };
    const Case cases[] = {
        {"edited checksum", Replace(intact, "961366054", "4224083528"), PobCacheCheck::Mismatch},
        {"edited pob field", Replace(intact, "<Details>4242<", "<Details>4243<"), PobCacheCheck::Mismatch},
        {"checksum above 32 bits", Replace(intact, "961366054", "5256333350"), PobCacheCheck::Mismatch},
        {"checksum not a number", Replace(intact, "961366054", "42x"), PobCacheCheck::NoChecksum},
        {"checksum too big for 64 bits", Replace(intact, "961366054", "99999999999999999999999"),
         PobCacheCheck::NoChecksum},
        {"no checksum", Replace(intact, "<txmlChecksum>961366054</txmlChecksum>", ""), PobCacheCheck::NoChecksum},
        {"checksum inside a pob", Replace(Replace(intact, "<txmlChecksum>961366054</txmlChecksum>", ""),
                                          "<Flags>64</Flags>", "<Flags>64</Flags><txmlChecksum>961366054</txmlChecksum>"),
         PobCacheCheck::NotDirectChild},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PoXmlDocument* doc = Parse(c.text);
        ASSERT_NE(doc, nullptr);
        PoXmlElement* root = doc->rootElement();
        const u32 before = root->numChildren();
        u32 sum = 7;
        u64 full = 9;
        EXPECT_EQ(AcceptPobCache(root, &sum, &full), c.verdict);
        EXPECT_EQ(root->numChildren(), before);
        EXPECT_EQ(sum, 7u);
        EXPECT_EQ(full, 9u);
        doc->release();
    }
}

TEST(PobCache, TruncatedFileDoesNotParse)
{
    const std::string intact = ReadFixture("pobCache_intact.xml");
    for (size_t cut : {size_t(1), size_t(40), intact.size() / 2, intact.size() - 10, intact.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(Parse(intact.substr(0, cut)), nullptr);
    }
}

TEST(PobCache, SealedAnswerIsAcceptedAndEndsWithTheChecksum)
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"Answer");
    NewXmlElement(root, u"Success", u"%d", 1);
    for (u64 poid : {11ull, 12ull}) {
        PoxPob* pob = NewPob();
        pob->setPoid(poid);
        pob->setType(PobTypeDeed);
        pob->setDetails(poid * 3);
        pob->setRunMode(RunModeOperating);
        pob->pob()->printToXmlElement(root);
        pob->pob()->releasePob();
    }
    const u32 sealed = SealPobCacheAnswer(root);
    // The record prints its numbers through "cdata" children; the sum is that of the printed form.
    EXPECT_NE(sealed, root->checksum(0));
    PoXmlElement* last = root->nthChild(root->numChildren() - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::u16string(last->tag()), u"txmlChecksum");
    EXPECT_EQ(last->uint32Value(), sealed);
    // Printed as the file holds it and read back, the answer is accepted as it was sealed.
    PoXmlDocument* written = NewXmlDocument(__FILE__, __LINE__);
    written->setRootElement(root);
    PoTbufChain* text = written->tbufChain(true, false);
    ASSERT_NE(text, nullptr);
    PoXmlDocument* read = NewXmlDocument(__FILE__, __LINE__);
    ASSERT_TRUE(read->readFromTbufChain(text));
    u32 sum = 0;
    u64 full = 0;
    EXPECT_EQ(AcceptPobCache(read->rootElement(), &sum, &full), PobCacheCheck::Accepted);
    EXPECT_EQ(sum, sealed);
    EXPECT_EQ(read->rootElement()->checksum(0), sealed);
    // Each pob adds poid + type + details: (11 + 2 + 33) + (12 + 2 + 36).
    EXPECT_EQ(full, 96u);
    read->release();
    written->release();
}

} // namespace
