// The art, music and movie helpers' records: every arm's bytes against the independent packer
// swob_helper_record_model.py (written from the field tables), their text forms, and the refused
// arms and short inputs.
#include "Swob/SwobArtHelperDasp.h"
#include "Swob/SwobMovieHelperDasp.h"
#include "Swob/SwobMusicHelperDasp.h"

#include "Tbuf/PoTbuf.h"

#include "RecordWireFile.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Codecs are constant and shared by the tests below. The dasp and deve forms are separate record
// types with their own code ranges: music uses 32 to 34 for dasp and 16 to 18 for deve, so a
// record must go through the codec of its own type.
const RecordCodec<SwobMusicHelperDasp> kMusicDasp = ZAMTA_RECORD_CODEC(SwobMusicHelperDasp);
const RecordCodec<SwobMusicHelperDeve> kMusicDeve = ZAMTA_RECORD_CODEC(SwobMusicHelperDeve);
const RecordCodec<SwobMovieHelperDasp> kMovieDasp = ZAMTA_RECORD_CODEC(SwobMovieHelperDasp);
const RecordCodec<SwobMovieHelperDeve> kMovieDeve = ZAMTA_RECORD_CODEC(SwobMovieHelperDeve);
const RecordCodec<SwobArtHelperDasp> kArt = ZAMTA_RECORD_CODEC(SwobArtHelperDasp);

// The name must match an entry in SwobHelperWire.txt; a new record needs its expected bytes there
// before Check can compare it.
std::vector<u8> Wire(const std::string& name)
{
    return RecordWire(std::string(ZAMTA_TEST_DATA_DIR) + "/SwobHelperWire.txt", name);
}

// Record fields hold a StringIdLeaky, so the literal is turned into a StringId first and then
// converted.
StringIdLeaky Leaky(const char16_t* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// Value-initialises the record before setting its code, so fields a test leaves alone hold no
// leftover stack contents and the packed bytes stay repeatable.
template <class R>
R Coded(u32 code)
{
    R r{};
    r.code = code;
    return r;
}

// Compares a record with its named model bytes, then feeds the codec shortened copies of the same
// bytes. Codes of 256 or more skip that second part and pass false as the last argument; here that
// is just musicBase136, with code 34850.
template <class R>
void Check(const RecordCodec<R>& c, const R& r, const std::string& name)
{
    const std::vector<u8> bytes = Wire(name);
    CheckRecordBytes(c, r, bytes, name, r.code < 256);
    if (r.code < 256)
        CheckRecordTruncations(c, bytes, name);
}

TEST(SwobHelperRecordsTest, MusicRecordsPackAsTheModel)
{
    auto channel = Coded<SwobMusicHelperDasp>(32);
    channel.channel.url.url = Leaky(u"http://radio.example/list.pls");
    channel.channel.mimeType = 1;
    Check(kMusicDasp, channel, "musicChannel");
    // Same arm with the url and mime type untouched, which covers the unset string.
    Check(kMusicDasp, Coded<SwobMusicHelperDasp>(32), "musicChannelEmpty");
    auto playing = Coded<SwobMusicHelperDasp>(33);
    playing.playing = 31;
    Check(kMusicDasp, playing, "musicPlaying");
    auto volume = Coded<SwobMusicHelperDasp>(34);
    volume.volume = 7;
    Check(kMusicDasp, volume, "musicVolume");
    // 136 * 256 + 34 is 34850. Its low byte is still 34, so volume is the field to fill, as in the
    // plain volume record above.
    auto based = Coded<SwobMusicHelperDasp>(136 * 256 + 34);
    based.volume = 2;
    Check(kMusicDasp, based, "musicBase136");

    auto deveChannel = Coded<SwobMusicHelperDeve>(16);
    deveChannel.channel.url.url = Leaky(u"a");
    deveChannel.channel.mimeType = 1;
    Check(kMusicDeve, deveChannel, "musicDeveChannel");
    auto start = Coded<SwobMusicHelperDeve>(17);
    start.playing = 1;
    Check(kMusicDeve, start, "musicDevePlaying");
    Check(kMusicDeve, Coded<SwobMusicHelperDeve>(18), "musicDeveVolume");

    // The expected text has a space after an opening brace where the nested record starts with
    // another record, as in channel={ url={, but none in textureName={filename= further down. The
    // trailing newline is part of the text.
    EXPECT_EQ(RecordText(kMusicDasp, channel),
              "SwobMusicHelperDasp={code=32 channel={ url={url=\"http://radio.example/list.pls\"} mimeType=1}}\n");
    EXPECT_EQ(RecordText(kMusicDeve, start), "SwobMusicHelperDeve={code=17 playing=1}\n");
}

TEST(SwobHelperRecordsTest, MovieRecordsPackAsTheModel)
{
    auto texture = Coded<SwobMovieHelperDasp>(32);
    texture.textureName.filename = Leaky(u"screen.tga");
    Check(kMovieDasp, texture, "movieTexture");
    // The names, the values and the field pointers below run in parallel: index i belongs to code
    // 33 + i. For i = 3 that is code 36, unloadRadius, value 255 and the bytes named movieUnload.
    // Reordering one list means reordering the others.
    const char* radii[] = {"movieFullVolume", "movieZeroVolume", "movieViewable", "movieUnload", "movieChannel"};
    const u32 values[] = {10, 20, 30, 255, 3};
    for (u32 i = 0; i < 5; ++i) {
        auto r = Coded<SwobMovieHelperDasp>(33 + i);
        // Rebuilt on each pass because the pointers refer to this pass's own record.
        u32* fields[] = {&r.fullVolumeRadius, &r.zeroVolumeRadius, &r.viewableRadius, &r.unloadRadius,
                         &r.currentChannel};
        *fields[i] = values[i];
        Check(kMovieDasp, r, radii[i]);
    }
    // Code 38 follows the five numeric arms, 33 to 37, and carries a string instead.
    auto rating = Coded<SwobMovieHelperDasp>(38);
    rating.screenRating = Leaky(u"PG-13");
    Check(kMovieDasp, rating, "movieRating");
    Check(kMovieDasp, Coded<SwobMovieHelperDasp>(38), "movieRatingEmpty");
    auto deveTexture = Coded<SwobMovieHelperDeve>(16);
    deveTexture.textureName.filename = Leaky(u"t");
    Check(kMovieDeve, deveTexture, "movieDeveTexture");
    // The deve code sits as far above 16 as the dasp rating sits above 32: 16 + 6 is 22 and 32 + 6
    // is 38.
    auto deveRating = Coded<SwobMovieHelperDeve>(22);
    deveRating.screenRating = Leaky(u"R");
    Check(kMovieDeve, deveRating, "movieDeveRating");

    EXPECT_EQ(RecordText(kMovieDasp, rating), "SwobMovieHelperDasp={code=38 screenRating=\"PG-13\"}\n");
    EXPECT_EQ(RecordText(kMovieDasp, texture), "SwobMovieHelperDasp={code=32 textureName={filename=\"screen.tga\"}}\n");
}

TEST(SwobHelperRecordsTest, ArtRecordsPackAsTheModel)
{
    auto header = Coded<SwobArtHelperDasp>(32);
    header.header.model.filename = Leaky(u"chair.som");
    header.header.hasSkinHeader = 1;
    header.header.hasSkinComponent = 1;
    Check(kArt, header, "artHeader");
    auto skin = Coded<SwobArtHelperDasp>(33);
    SwobArtHelperSkinHeader& h = skin.skinHeader;
    h.step = 7;
    h.version = 1;
    h.skeletonName.filename = Leaky(u"skel");
    // Counts are set by hand beside the arrays they describe, so a weight or colour added here
    // needs its count raised too.
    h.numSiblingWeights = 3;
    h.siblingWeights[0] = -2.0f;
    h.siblingWeights[1] = 0.0f;
    // 1.984375 is 127/64, an exact binary fraction like the other weights, so the literal itself
    // brings no decimal rounding into the comparison.
    h.siblingWeights[2] = 1.984375f;
    h.numFeatureColors = 2;
    h.featureColors[0] = 0x123456;
    h.featureColors[1] = 0xFFFFFF;
    h.numSkins = 4;
    Check(kArt, skin, "artSkinHeader");
    auto component = Coded<SwobArtHelperDasp>(34);
    SwobArtHelperSkinComponent& s = component.skinComponent;
    s.step = 4095;
    s.skuteName.filename = Leaky(u"upper");
    s.numTextureNames = 2;
    s.textureNames[0].filename = Leaky(u"a.tga");
    s.textureNames[1].filename = Leaky(u"bb.tga");
    s.numPhenomorphWeights = 2;
    s.phenomorphWeights[0] = 0.5f;
    s.phenomorphWeights[1] = -1.0f;
    Check(kArt, component, "artSkinComponent");
    auto large = Coded<SwobArtHelperDasp>(128);
    // This inner code belongs to the nested record and is separate from the outer 128 that selects
    // the arm. The time has eight different bytes, so a swapped or dropped byte shows up in the
    // comparison.
    large.largeDaspMan.code = 3;
    large.largeDaspMan.largeDaspTime = 0x0102030405060708ull;
    Check(kArt, large, "artLargeDasp");

    EXPECT_EQ(RecordText(kArt, header),
              "SwobArtHelperDasp={code=32 header={ model={filename=\"chair.som\"} hasSkinHeader=1 "
              "hasSkinComponent=1}}\n");
    const std::string text = RecordText(kArt, skin);
    // Colours print in decimal: 0x123456 is 1193046 and 0xFFFFFF is 16777215. The search pins
    // these parts of the text and leaves the weights' formatting open.
    EXPECT_NE(text.find(" featureColors=[color=1193046, color=16777215] numSkins=4}"), std::string::npos) << text;
    EXPECT_NE(text.find(" skeletonName={filename=\"skel\"}"), std::string::npos) << text;
}

TEST(SwobHelperRecordsTest, UnknownArmsAndShortInputAreRefused)
{
    TestLogCapture log(u"daspc");
    // 35 is one past the highest music dasp code used above; 23 below is likewise one past the
    // deve rating's 22.
    const u8 music35[] = {35, 0};
    SwobMusicHelperDasp music{};
    unsigned used = 0;
    EXPECT_NE(kMusicDasp.demarshal(music35, 2, &music, &used), Ok);
    EXPECT_TRUE(log.has(u"bad union selector: 35\n"));
    const u8 movie23[] = {23, 0};
    SwobMovieHelperDeve movie{};
    EXPECT_NE(kMovieDeve.demarshal(movie23, 2, &movie, &used), Ok);
    EXPECT_TRUE(log.has(u"bad union selector: 23\n"));
    // For art, 35 falls in the gap between the skin component at 34 and the large dasp at 128, so
    // a simple upper bound on the code would not refuse it.
    const u8 art35[] = {35, 0};
    SwobArtHelperDasp art{};
    EXPECT_NE(kArt.demarshal(art35, 2, &art, &used), Ok);
    const std::vector<u8> rating = Wire("movieRating");
    SwobMovieHelperDasp r{};
    // Drops the lines logged by the refusals above, so the match below must come from the
    // shortened record.
    log.lines.clear();
    // The selector is valid here and just the last byte is missing, so the failure comes from the
    // length and not from the arm.
    EXPECT_NE(kMovieDasp.demarshal(rating.data(), static_cast<unsigned>(rating.size() - 1), &r, &used), Ok);
    EXPECT_TRUE(log.contains(u"daspc: 0x"));
    TestLogCapture all;
    PoTbuf* out = nullptr;
    // A return of 0 is how the parser reports text it could not read.
    EXPECT_EQ(SwobMusicHelperDeve::daspPrettyParse(&out, "x", 1), 0u);
    EXPECT_TRUE(all.contains(u"SwobMusicHelperDeve::daspPrettyParse: cannot parse my state: "));
}

}  // namespace
