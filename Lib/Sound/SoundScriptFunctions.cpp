/*
 * Carries script calls to the two playable-sound-file makers. Each wrapper checks the types on the
 * Lua stack, converts the arguments, calls its maker and pushes four results, whose count it
 * returns to Lua. No state is kept between calls.
 */
#include "Sound/SoundScriptFunctions.h"

#include "SoundDriver/PlayableSoundFile.h"
#include "Tolua/Tolua.h"
#include "Tolua/ToluaGuard.h"

PoxSoundAssetManager2* NewPoxSoundAssetManager2()
{
    return nullptr;
}

int SoundScriptNewPlayableSoundFileFromFileImageAndName(lua_State* L)
{
    const char* failure = "#ferror in function 'NewPlayableSoundFileFromFileImageAndName'. in func "
                          "toluaI_Sound_NewPlayableSoundFileFromFileImageAndName00";
    // The last test refuses surplus arguments. tolua_error() raises a Lua error and does not
    // return, so the conversions below see checked types only.
    if (!tolua_istype(L, 1, TOLUA_TNUMBER, 0) || !tolua_istype(L, 2, TOLUA_TNUMBER, 0) ||
        !tolua_istype(L, 3, TOLUA_TSTRING, 0) || !tolua_istype(L, 4, TOLUA_TNUMBER, 0) ||
        !tolua_istype(L, 5, TOLUA_TUSERDATA, 0) || !tolua_istype(L, 6, TOLUA_TNUMBER, 0) || !tolua_isnoobj(L, 7))
        tolua_error(L, failure);
    unsigned char image = ToluaInteger32<unsigned char>(tolua_getnumber(L, 1, 0));
    const int length = ToluaInteger32<int>(tolua_getnumber(L, 2, 0));
    // The image is a single local byte, so a length above 1 would make the maker read past it. A
    // negative length has to be caught before the cast to u32 turns it into a huge one.
    if (length < 0 || length > 1)
        tolua_error(L, failure);
    StringId name = ToluaStringId(tolua_getstring(L, 3, nullptr));
    const int format = ToluaInteger32<int>(tolua_getnumber(L, 4, 0));
    void* file = tolua_getuserdata(L, 5, nullptr);
    unsigned fileLength = ToluaInteger32<unsigned>(tolua_getnumber(L, 6, 0));
    // For any other format no maker runs, and the script gets its own file and fileLength back
    // unchanged.
    if (format == SoundSampleDataFormatNamedSampleFile || format == SoundSampleDataFormatPcmData) {
        PlayableSoundFile* record = nullptr;
        u32 recordLength = 0;
        NewPlayableSoundFileFromFileImageAndName(&image, static_cast<u32>(length), name, static_cast<u32>(format),
                                                 &record, &recordLength);
        file = record;
        fileLength = recordLength;
    }
    tolua_pushnumber(L, image);
    ToluaPushStringId(L, name);
    // Pushed as a bare pointer, so Lua's garbage collector does not free the record.
    tolua_pushuserdata(L, file);
    tolua_pushnumber(L, fileLength);
    return 4;
}

int SoundScriptNewPcmPlayableSoundFileFromVorbisFileImage(lua_State* L)
{
    const char* failure = "#ferror in function 'NewPcmPlayableSoundFileFromVorbisFileImage'. in func "
                          "toluaI_Sound_NewPcmPlayableSoundFileFromVorbisFileImage00";
    // Arguments 3 and 4 are checked for type but their values are not read; the record and its
    // length go back as results.
    if (!tolua_istype(L, 1, TOLUA_TNUMBER, 0) || !tolua_istype(L, 2, TOLUA_TNUMBER, 0) ||
        !tolua_istype(L, 3, TOLUA_TUSERDATA, 0) || !tolua_istype(L, 4, TOLUA_TNUMBER, 0) || !tolua_isnoobj(L, 5))
        tolua_error(L, failure);
    unsigned char image = ToluaInteger32<unsigned char>(tolua_getnumber(L, 1, 0));
    const int length = ToluaInteger32<int>(tolua_getnumber(L, 2, 0));
    if (length < 0 || length > 1)
        tolua_error(L, failure);
    PlayableSoundFile* record = nullptr;
    u32 recordLength = 0;
    const u32 status = NewPcmPlayableSoundFileFromVorbisFileImage(&image, static_cast<u32>(length), &record, &recordLength);
    // The status comes first here, a result the other wrapper does not have.
    tolua_pushnumber(L, status);
    tolua_pushnumber(L, image);
    tolua_pushuserdata(L, record);
    tolua_pushnumber(L, recordLength);
    return 4;
}
