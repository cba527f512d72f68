// The sector map edit service behind the embedded HTTP server on 127.0.0.1, asked by curl.
#include "SecEdit/PoxSectorMapEditServiceFactory.h"

#include "SecTestSupport.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "ServiceHttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts a factory on the fixture's map behind the HTTP server. Tests send requests with get() and
// compare the answers with what they read directly from the same map.
class SectorMapEditHttpTest : public ServiceHttpFixture, public MapFixture
{
protected:
    // The base SetUp() runs first, and the factory gets its faces and environment before it is
    // registered, so a request cannot meet a half-configured factory.
    void SetUp() override
    {
        ServiceHttpFixture::SetUp();
        factory = NewSectorMapEditServiceFactory();
        factory->setEditFace(map->asEditFace());
        factory->setUpdateFace(map->asUpdateFace());
        env = NewHashingEnvironment();
        env->environment()->setVariable(StringId(u"coordSystem"), coord->coordinateSystem());
        factory->setEnvironment(env->environment());
        factory->registerWithHost(&services());
        // Sector 2 in quadrant 0 of face 0's root.
        paint(0, 0, 0, 2, 1, 1, 1);
        // Runs after paint(), so that the adjacency takes in the new sector 2.
        map->findAdjacentSectors();
    }
    // Goes in the reverse order of SetUp(): the factory is deleted before the environment it was
    // given, and the server fixture is taken down last.
    void TearDown() override
    {
        factory->deleteMe();
        env->deleteMe();
        ServiceHttpFixture::TearDown();
    }

    PoxSectorMapEditServiceFactory* factory = nullptr;
    PoxHashingEnvironment* env = nullptr;
};

// The expected bytes come from the same map through the update face, so the test needs no
// knowledge of the format. The picture is only checked for its type and for being a readable PNG.
TEST_F(SectorMapEditHttpTest, TheBinaryMapAndPicturesComeBackByteForByte)
{
    PoTbufChain* chain = map->asUpdateFace()->extractMapAsBinaryTbufChain();
    ASSERT_NE(chain, nullptr);
    const std::string expected = ChainBytes(chain);
    chain->deleteMe(__FILE__, __LINE__);

    const CurlAnswer got = get("/sectormapeditservice/getmap");
    ASSERT_TRUE(got.finished);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.header("content-type"), "application/octet-stream");
    EXPECT_EQ(got.body, expected);

    const CurlAnswer png = get("/sectormapeditservice/getimage?left=65500&top=65500&right=65600&bottom=65600&maponly=1");
    ASSERT_TRUE(png.finished);
    EXPECT_EQ(png.header("content-type"), "image/png");
    EXPECT_TRUE(ReadPng(png.body).ok);
}

TEST_F(SectorMapEditHttpTest, EncodedPositionsAndListsReachTheReaders)
{
    // The list decodes to "2,99". Sector 2 must still be described although 99 is refused in the
    // same answer.
    const CurlAnswer mash = get("/sectormapeditservice/sectormash?sector=2%2C99");
    ASSERT_TRUE(mash.finished);
    EXPECT_NE(mash.body.find("<SectorInfo><Sector>2</Sector>"), std::string::npos) << mash.body;
    EXPECT_NE(mash.body.find("<ErrorDetails>99 is an invalid sector Id</ErrorDetails>"), std::string::npos);

    // Decodes to "(1, 2,3)", with a blank after the first comma that the reader has to skip.
    const CurlAnswer pos = get("/sectormapeditservice/sectorofpos?pos=%281%2C%202%2C3%29");
    ASSERT_TRUE(pos.finished);
    EXPECT_NE(pos.body.find("<Success>1</Success>"), std::string::npos) << pos.body;
}

// Sends the same edit twice with different signers. The first must leave both the version and the
// painted cell unchanged; the second shows that the request itself works, by turning the cell from
// 2 to 1.
TEST_F(SectorMapEditHttpTest, ASignedNonAdministratorCannotChangeTheMap)
{
    const u32 version = map->asUpdateFace()->version();
    // Used for both the request and its signature, so the two must stay the same string.
    const std::string path = "/sectormapeditservice/editnode?nodeid=0&returntonodeid=0&quad0=1";
    const CurlAnswer refused = get(path, signedAs(123456789, path));
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.header("zamta-auth-result"), "1");
    EXPECT_NE(refused.body.find("You don't have permission to perform this operation"), std::string::npos)
        << refused.body;
    EXPECT_EQ(map->asUpdateFace()->version(), version);
    EXPECT_EQ(sectorAt(1, 1), 2);

    const CurlAnswer done = get(path, signedAs(42, path));
    ASSERT_TRUE(done.finished);
    EXPECT_EQ(sectorAt(1, 1), 1) << done.body;
}

}  // namespace
