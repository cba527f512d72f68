// The emoticon list: a count, then "name file" lines; exact-case lookup of the first match,
// reloading replaces the set, a missing image is logged and ends the list.
#include "Font/EmoticonFont.h"

#include "Gui/ImageCompare.h"
#include "Os/OsClock.h"
#include "TestLogCapture.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Each case runs against its own temporary root folder, which holds three small PNG images, and
// loads list files written there on the spot. The images lie under Resources because the names in
// a list are looked up there, while the list itself is given by its full path. SetUp switches the
// root before any list is loaded, and TearDown deletes the font, puts the old root back and then
// removes the folder.
class EmoticonFontTest : public ::testing::Test
{
protected:
    // The root folder is set for each case (an earlier case may have read it already) and put
    // back after it.
    void SetUp() override
    {
        // The clock reading keeps the names apart, so a folder left by another run is not picked
        // up again.
        dir_ = std::filesystem::temp_directory_path() /
               ("zamta-emoticons-" + std::to_string(OsMonotonicNanoseconds()));
        std::filesystem::create_directories(dir_ / "Resources" / "emo");
        previousRoot_ = ZamtaRootPath();
        // This widens the path byte by byte into 16-bit units, which gives the right text as long
        // as the path is plain ASCII.
        const std::string root = dir_.string();
        ASSERT_TRUE(SetZamtaRootPath(std::u16string(root.begin(), root.end()).c_str()));
        image("emo/smile.png", 16, 16);
        image("emo/wink.png", 12, 10);
        image("emo/second.png", 8, 8);
        font_ = NewEmoticonFont();
    }
    void TearDown() override
    {
        // A failed assertion in SetUp still leads here, with the font not yet made.
        if (font_ != nullptr)
            font_->deleteMe();
        SetZamtaRootPath(previousRoot_.c_str());
        std::filesystem::remove_all(dir_);
    }
    void image(const std::string& name, int w, int h)
    {
        std::vector<u8> rgb(static_cast<size_t>(w) * h * 3, 200);
        ASSERT_TRUE(ImageCompare::WritePng((dir_ / "Resources" / name).string(), w, h, rgb));
    }
    std::u16string list(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = dir_ / name;
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before the loader opens it.
        std::ofstream(path) << text;
        const std::string s = path.string();
        return std::u16string(s.begin(), s.end());
    }

    std::filesystem::path dir_;
    std::u16string previousRoot_;
    PoxEmoticonFont* font_ = nullptr;
};

TEST_F(EmoticonFontTest, ListGivesTheNamedImagesExactCaseFirstMatch)
{
    font_->loadEmoticons("Faces", list("a.txt", "3\n:-) emo/smile.png\n;-) emo/wink.png\n:-) emo/second.png\n").c_str());
    EXPECT_STREQ(font_->emoticonSetName(), "Faces");
    // The second :-) line counts too, although the lookup gives the first: width 16 from
    // smile.png, not 8 from second.png.
    EXPECT_EQ(font_->numEmoticons(), 3);
    const GrasterDesc* smile = font_->emoticonRaster(u":-)");
    ASSERT_NE(smile, nullptr);
    EXPECT_EQ(smile->width, 16);
    EXPECT_EQ(smile->format, GraFormat5551);
    const GrasterDesc* wink = font_->emoticonRaster(u";-)");
    ASSERT_NE(wink, nullptr);
    EXPECT_EQ(wink->width, 12);
    EXPECT_EQ(wink->height, 10);
    EXPECT_EQ(font_->emoticonRaster(u":-("), nullptr);
    EXPECT_TRUE(font_->hasEmoticon(u";-)"));

    font_->loadEmoticons("Cased", list("b.txt", "1\nSmile emo/smile.png\n").c_str());
    EXPECT_EQ(font_->numEmoticons(), 1);
    EXPECT_EQ(font_->emoticonRaster(u":-)"), nullptr); // replaced
    EXPECT_NE(font_->emoticonRaster(u"Smile"), nullptr);
    EXPECT_EQ(font_->emoticonRaster(u"smile"), nullptr);
}

TEST_F(EmoticonFontTest, MissingImageIsLoggedAndEarlierOnesKept)
{
    TestLogCapture log(u"Font");
    // The image of c exists, but its line comes after the failed one and is not taken, which
    // leaves one of the three.
    font_->loadEmoticons("Broken", list("c.txt", "3\na emo/smile.png\nb emo/missing.png\nc emo/wink.png\n").c_str());
    EXPECT_EQ(font_->numEmoticons(), 1);
    EXPECT_NE(font_->emoticonRaster(u"a"), nullptr);
    EXPECT_TRUE(log.has(u"Emoticon image Resources/emo/missing.png could not be loaded\n"));
    // A count above the lines that follow keeps what is there; a missing list empties the set.
    font_->loadEmoticons("Short", list("d.txt", "5\na emo/smile.png\n").c_str());
    EXPECT_EQ(font_->numEmoticons(), 1);
    font_->loadEmoticons("None", u"/nonexistent/list.txt");
    EXPECT_EQ(font_->numEmoticons(), 0);
    // One emoticon is loaded again first, so that the zero at the end comes from the run mode
    // changes and not from the empty set before.
    font_->loadEmoticons("Again", list("e.txt", "1\na emo/smile.png\n").c_str());
    font_->setRunMode(RunModeOperating);
    font_->setRunMode(RunModeFrozen);
    EXPECT_EQ(font_->numEmoticons(), 0);
}

} // namespace
