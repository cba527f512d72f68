// Image lists: pictures stored in format 8 at the list's size (16 x 16 by default), masks, users
// told after every change in order, users dropped when their domain ends, and the manager's
// imageListResource.
#include "UiWin32/Win32UiImageList.h"
#include "UiWin32/Win32UiManager.h"

#include "Fid/StdFidImpl.h"
#include "Gra/GraPixels.h"
#include "RecordingNativeDesktop.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

// Points at the running fixture's notices vector. SetUp sets it and TearDown clears it after the
// list is released, so a User that is called while no test runs records nothing instead of writing
// to a dead vector.
std::vector<std::string>* gNotices = nullptr;

// Appends its own name on each notice, so the notices vector shows both who was told and in which
// order. One User registered twice would show up as a repeated name.
struct User final : PixUiImageListUser
{
    explicit User(std::string n) : name(std::move(n)) {}
    void onImageListChanged() override
    {
        if (gNotices)
            gNotices->push_back(name);
    }
    std::string name;
};

// Owns one raster for a test's scope: the constructor makes it and fills it with one 0xRRGGBB
// colour, and the destructor ends it with deleteMe. Code that draws into it goes through
// r->desc(), while d() gives the read-only view that the list's methods take.
struct Raster
{
    PoGraster* r;
    Raster(int w, int h, int format, u32 rgb) : r(NewGraster(w, h, format, StringIdNull)) { GraFill(r->desc(), rgb); }
    ~Raster() { r->deleteMe(); }
    const GrasterDesc& d() const { return r->desc(); }
};

class ImageListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gNotices = &notices;
        // list and face are two views of one object. It is made once here and released once,
        // through face, in TearDown; list must not be used after that.
        list = NewWin32UiImageList();
        list->setRunMode(RunModeOperating);
        face = list->uiImageList();
    }
    void TearDown() override
    {
        face->releaseUiImageList();
        gNotices = nullptr;
    }
    std::vector<std::string> notices;
    Win32UiImageList* list = nullptr;
    PixUiImageList* face = nullptr;
};

TEST_F(ImageListTest, ImagesAreStoredInFormatEightAtTheDefaultSize)
{
    EXPECT_EQ(face->imageWidth(), 16);
    EXPECT_EQ(face->imageHeight(), 16);
    Raster rgba(16, 16, GraFormatRgba, 0x123456);
    // -1 is the failure answer, since 0 is a real index: the first image added after
    // createImageList gets it.
    EXPECT_EQ(face->addImage(rgba.d()), -1); // no list created yet
    face->createImageList(7);
    EXPECT_EQ(face->imageListKind(), 7);
    EXPECT_EQ(face->addImage(rgba.d()), 0);
    EXPECT_EQ(face->numImages(), 1);
    GrasterDesc out;
    face->copyImageToRaster(0, &out, false);
    EXPECT_EQ(out.width, 16);
    EXPECT_EQ(out.height, 16);
    EXPECT_EQ(out.format, GraFormat1555);
    // 0x12, 0x34, 0x56 keep their top five bits: 2, 6, 10.
    EXPECT_EQ(GraLoad16(out.pixel(5, 5)) & 0x7FFF, (2 << 10) | (6 << 5) | 10);
    // Reading back shifts each five-bit value up by three and leaves the low bits zero: 2 becomes
    // 0x10, 6 becomes 0x30 and 10 becomes 0x50.
    EXPECT_EQ(GraGetPixel(out, 5, 5), 0x103050u);
}

TEST_F(ImageListTest, MaskedColourBecomesTransparent)
{
    face->createImageList(2);
    Raster image(16, 16, GraFormatRgba, 0xFF00FF);
    // Columns 0 to 7 turn green and 8 to 15 keep the key colour, so (2, 2) below samples a kept
    // pixel and (12, 2) a masked one.
    GraFillRect(image.r->desc(), 0, 0, 8, 16, 0x00FF00);
    ASSERT_EQ(face->addImageMasked(image.d(), 0xFF00FF), 0);
    GrasterDesc pixels, mask;
    face->copyImageToRaster(0, &pixels, false);
    face->copyImageToRaster(0, &mask, true);
    EXPECT_EQ(GraGetPixel(pixels, 2, 2), 0x00F800u); // green kept (5 bits)
    EXPECT_EQ(GraGetPixel(mask, 2, 2), 0x000000u);
    // A masked pixel is changed in both pictures: its colour is cleared to black and its mask is
    // set. A kept pixel has a black mask.
    EXPECT_EQ(GraGetPixel(pixels, 12, 2), 0x000000u);
    EXPECT_NE(GraGetPixel(mask, 12, 2), 0x000000u);
}

TEST_F(ImageListTest, UsersAreToldAfterEveryChangeInOrder)
{
    User a("a"), b("b");
    face->addUiImageListUser(&a);
    face->addUiImageListUser(&b);
    face->addUiImageListUser(&a); // once only
    // The address was never registered and no User lives there, so removal has to go by comparing
    // pointers; calling through it would be undefined.
    face->removeUiImageListUser(reinterpret_cast<PixUiImageListUser*>(&notices)); // not a user: nothing
    face->createImageList(2);
    Raster image(16, 16, GraFormat1555, 0xFFFFFF);
    face->addImage(image.d());
    face->addImageWithMask(image.d(), image.d());
    face->addImageMasked(image.d(), 0);
    face->replaceImage(1, image.d(), image.d());
    face->removeImage(0);
    EXPECT_EQ(face->numImages(), 2);
    // Five rounds of a then b, one for each of the three adds, the replace and the remove.
    // createImageList ran after both users were registered and adds no round, and a's second
    // registration does not make it appear twice in a round.
    EXPECT_EQ(notices, (std::vector<std::string>{"a", "b", "a", "b", "a", "b", "a", "b", "a", "b"}));
    notices.clear();
    face->removeAllImages();
    EXPECT_EQ(face->numImages(), 0);
    // Two images go but there is one round: removeAllImages counts as a single change.
    EXPECT_EQ(notices, (std::vector<std::string>{"a", "b"}));
    face->removeUiImageListUser(&a);
    notices.clear();
    face->addImage(image.d());
    EXPECT_EQ(notices, (std::vector<std::string>{"b"}));
}

TEST_F(ImageListTest, AUserIsDroppedWhenItsDomainEnds)
{
    FidEnableFidsInThread();
    StdFidImpl* m = FidProcessManager();
    unsigned domain = 0;
    User* user = nullptr;
    {
        FidSystemScope system;
        domain = m->newFid(0x100);
        // The user is built in memory that belongs to the new domain, so terminateFid takes that
        // memory away without the test removing the user from the list first. After that call the
        // pointer must not be used.
        user = new (m->allocateIn(domain, sizeof(User))) User("gone");
    }
    face->addUiImageListUser(user);
    face->createImageList(2);
    m->terminateFid(domain);
    Raster image(4, 4, GraFormat1555, 0);
    face->addImage(image.d());
    // Had the list kept the user, addImage would have called into the ended domain's memory or
    // recorded "gone".
    EXPECT_TRUE(notices.empty());
}

TEST_F(ImageListTest, NativeFaceByName)
{
    // The answer is an untyped pointer, so it must be the address of exactly the
    // PixWin32UiImageList part. Casting list to that type before void* compares the right base
    // even where the object's bases lie at different addresses.
    EXPECT_EQ(face->queryInterface(StringId(u"PixWin32UiImageList"), 0),
              static_cast<void*>(static_cast<PixWin32UiImageList*>(list)));
    // The name alone is not enough: the known name with a nonzero second argument is refused like
    // an unknown name.
    EXPECT_EQ(face->queryInterface(StringId(u"PixWin32UiImageList"), 1), nullptr);
    EXPECT_EQ(face->queryInterface(StringId(u"Other"), 0), nullptr);
}

TEST(ImageListResource, TheManagerHandsOutOperatingLists)
{
    // Declared before the manager, which holds a pointer to it, so that it is destroyed after the
    // manager.
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    manager.setRunMode(RunModeOperating);
    PiUiManager* face = &manager;
    PixUiImageList* list = face->imageListResource();
    ASSERT_NE(list, nullptr);
    // No setRunMode call on the list is needed here, unlike in the fixture above: the manager
    // hands it out already operating, so the first image gets index 0 straight away.
    list->createImageList(2);
    Raster image(16, 16, GraFormat1555, 0x808080);
    EXPECT_EQ(list->addImage(image.d()), 0);
    // The caller releases the list it was given, and does so before the manager leaves its
    // operating mode.
    list->releaseUiImageList();
    manager.setRunMode(RunModeFrozen);
}

} // namespace
