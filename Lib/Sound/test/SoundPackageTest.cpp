// The Sound module package on the real engine: its constants and read-only names, the records
// scripts describe sounds with (fields by name, embedded records as views or copies), and the
// functions that make drivers, mixers and playable sound files and publish the sound services.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "NullSoundManager3.h"
#include "RecordingSoundDriver.h"
#include "Sound/PixSoundAssetManager2.h"
#include "Sound/SoundMidiMixer.h"
#include "SoundDriver/MilesSoundDriver.h"
#include "SoundDriver/PlayableSoundFile.h"
#include "SoundDriver/SoundDrivers.h"
#include "SoundDriver/StubSoundDriver.h"

#include <string>

namespace {

// Drives the script engine by running source text against named globals, then checks the same
// objects from C++. Scripts build records or call the package's functions, Eval and ErrorOf give
// results and failures back as text, and object<T> fetches the pointer behind a global so that
// fields and addresses can be compared. A hashing environment, published as E, is where services
// are stored and looked up. Script globals act as bare pointers here, so each test deletes the
// records, drivers and files it made and takes its own locals out of the environment before they
// die.
class SoundPackage : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the registration below already uses the inherited
        // system.
        SharedStatesFixture::SetUp();
        store = NewHashingEnvironment();
        // The last argument is the type tag that the functions compare with the one they expect,
        // so its spelling matters as much as the pointer.
        system->setGlobalUserType("E", store->environment(), "PixEnvironment");
    }
    void TearDown() override
    {
        // E still names this environment after the call, so no script may use E from here on.
        store->deleteMe();
        SharedStatesFixture::TearDown();
    }
    // The cast passes through void and checks nothing, so T must be exactly the type under which
    // the pointer was registered. For a class with several bases, another T could yield a wrong
    // address without any error. The pointer goes stale when the script deletes the object.
    template <class T>
    T* object(const char* name)
    {
        return static_cast<T*>(static_cast<void*>(system->getGlobal(name)));
    }
    // The argument-check failure of a function: its text after the engine's "#f" marker.
    static std::string CheckFailure(const std::string& function)
    {
        // For ShutdownSound this gives "error in function 'ShutdownSound'. in func
        // toluaI_Sound_ShutdownSound00". Callers look for it with find, because the marker stands
        // in front of it in the full error.
        return "error in function '" + function + "'. in func toluaI_Sound_" + function + "00";
    }

    // Owned by the fixture: made in SetUp and released with deleteMe in TearDown.
    PoxHashingEnvironment* store = nullptr;
};

// A plain TEST, since the two helpers are handed just the package name and need neither E nor the
// store.
TEST(SoundModulePackage, IsFiledAtLevelZeroAndItsCloseRemovesEveryName)
{
    ExpectPackageFiled("Sound", 0);
    // A record type takes three names: the type, its new function and its delete function. The
    // distances are represented by one name, SoundAudibleDistanceUI.
    ExpectCloseRemoves("Sound",
                       {"SoundAssetManagerEnvName", "SoundBankEnvName", "SoundMidiDriverTypeDls", "SoundStateStopped",
                        "SoundMidiSequenceIdNull", "SoundMicIdNull", "SoundAudibleDistanceUI", "SoundModeDirect",
                        "SoundFormatMask", "SoundStreamFlagMask", "SoundRecorderStateRecording",
                        "SoundInstanceSensoryImportanceMax", "SoundPlayStateStopped", "SoundSampleDataFormatPcmData",
                        "SoundPcmSampleFormat16BitStereo", "SoundMasterVolumeGroupCount", "SoundSampleSourceAttrDesc",
                        "newSoundSampleSourceAttrDesc", "deleteSoundSampleSourceAttrDesc", "SoundSampleDataInfo",
                        "newSoundSampleDataInfo", "deleteSoundSampleDataInfo", "SoundSampleAttrDesc",
                        "newSoundSampleAttrDesc", "deleteSoundSampleAttrDesc", "NewPlayableSoundFileFromFileImageAndName",
                        "NewPcmPlayableSoundFileFromVorbisFileImage", "OneShot3dSoundSampleDesc",
                        "newOneShot3dSoundSampleDesc", "deleteOneShot3dSoundSampleDesc", "OneShotDirectSoundSampleDesc",
                        "newOneShotDirectSoundSampleDesc", "deleteOneShotDirectSoundSampleDesc", "SoundMidiAttrDesc",
                        "newSoundMidiAttrDesc", "deleteSoundMidiAttrDesc", "SoundMixedMidiId", "newSoundMixedMidiId",
                        "deleteSoundMixedMidiId", "SoundMixedMidiIdNull", "SoundMixedMidiDesc", "newSoundMixedMidiDesc",
                        "deleteSoundMixedMidiDesc", "Sound3dGeometryDesc", "newSound3dGeometryDesc",
                        "deleteSound3dGeometryDesc", "SoundScapeDesc", "newSoundScapeDesc", "deleteSoundScapeDesc",
                        "NewSoundMidiMixer", "PlaySound3dAtPresence", "NewMilesSoundDriver", "NewStubSoundDriver",
                        "NewSoundAssetManager2", "GetDlsSoundMidiDriver", "PutDlsSoundMidiDriver",
                        "GetGmSoundMidiDriver", "PutGmSoundMidiDriver", "GetSoundSampleDriver", "PutSoundSampleDriver",
                        "ShutdownSound", "MakeAndPutSoundAssetManager2Adaptor", "GetSoundAssetManager2",
                        "PutSoundAssetManager2"});
}

TEST_F(SoundPackage, ConstantsHoldTheirValues)
{
    // Values are kept as text because Eval returns text. The formats fit in the low four bits
    // (mask 15) and the stream flags use the next four (16 + 32 + 64 + 128 = 240), so both can
    // share one number: 3 | 64 is 67, and 67 & 15 gives 3 back. Two similar names differ:
    // SoundStateStopped is 4, while SoundPlayStateStopped is 3.
    const struct
    {
        const char* name;
        const char* value;
    } constants[] = {
        {"SoundMidiDriverTypeNull", "0"}, {"SoundMidiDriverTypeGm", "1"}, {"SoundMidiDriverTypeDls", "2"},
        {"SoundStateNull", "0"}, {"SoundStateWaitingToPlayOneShot", "1"}, {"SoundStateOneShot", "2"},
        {"SoundStateLooping", "3"}, {"SoundStateStopped", "4"}, {"SoundMidiSequenceIdNull", "0"},
        {"SoundMicIdNull", "0"}, {"SoundAudibleDistanceDefault", "40"}, {"SoundAudibleDistanceBrassova", "200"},
        {"SoundAudibleDistanceGasMachine", "70"}, {"SoundAudibleDistanceElectricMachine", "50"},
        {"SoundAudibleDistanceClockwork", "30"}, {"SoundAudibleDistanceFriction", "20"},
        {"SoundAudibleDistanceWeaponFire", "120"}, {"SoundAudibleDistanceWeaponNoise", "40"},
        {"SoundAudibleDistanceVehicleEngine", "100"}, {"SoundAudibleDistanceVehicleRoadNoise", "75"},
        {"SoundAudibleDistanceVehicleSprings", "55"}, {"SoundAudibleDistanceVehicleIdle", "35"},
        {"SoundAudibleDistanceVehicleWind", "20"}, {"SoundAudibleDistanceShouting", "80"},
        {"SoundAudibleDistanceBarking", "50"}, {"SoundAudibleDistanceTalking", "45"},
        {"SoundAudibleDistanceWalking", "40"}, {"SoundAudibleDistanceImpactCrash", "110"},
        {"SoundAudibleDistanceImpactSplash", "80"}, {"SoundAudibleDistanceImpactSlap", "50"},
        {"SoundAudibleDistancePersonal", "15"}, {"SoundAudibleDistanceUI", "5"}, {"SoundModeNull", "0"},
        {"SoundMode3d", "1"}, {"SoundModeDirect", "2"}, {"SoundFormatNull", "0"}, {"SoundFormatPcm8000", "1"},
        {"SoundFormatPcmUWB", "2"}, {"SoundFormatPcmCD", "3"}, {"SoundFormatG728", "4"}, {"SoundFormatSpeexWB", "5"},
        {"SoundFormatSpeexUWB", "6"}, {"SoundFormatVorbisVBR", "7"}, {"SoundFormatMask", "15"},
        {"SoundStreamFlagSenderUnreliableSleep", "16"}, {"SoundStreamFlagReceiverUnreliableSleep", "32"},
        {"SoundStreamFlagSenderRealtimeSleep", "64"}, {"SoundStreamFlagReceiverRealtimeSleep", "128"},
        {"SoundStreamFlagMask", "240"}, {"SoundRecorderStateNull", "0"}, {"SoundRecorderStateOff", "1"},
        {"SoundRecorderStateRecording", "2"}, {"SoundInstanceSensoryImportanceNull", "0"},
        {"SoundInstanceSensoryImportance3dDecorative", "1"}, {"SoundInstanceSensoryImportance3dFocus", "2"},
        {"SoundInstanceSensoryImportance2dSustained", "3"}, {"SoundInstanceSensoryImportance2dInherent", "4"},
        {"SoundInstanceSensoryImportanceMax", "5"}, {"SoundPlayStateNull", "0"}, {"SoundPlayStateStarting", "1"},
        {"SoundPlayStatePlaying", "2"}, {"SoundPlayStateStopped", "3"}, {"SoundSampleDataFormatNull", "0"},
        {"SoundSampleDataFormatNamedSampleFile", "1"}, {"SoundSampleDataFormatPcmData", "2"},
        {"SoundPcmSampleFormatNull", "0"}, {"SoundPcmSampleFormat8BitMono", "1"},
        {"SoundPcmSampleFormat16BitMono", "2"}, {"SoundPcmSampleFormat8BitStereo", "3"},
        {"SoundPcmSampleFormat16BitStereo", "4"}, {"SoundMasterVolumeGroupUI", "0"},
        {"SoundMasterVolumeGroupZaruv", "1"}, {"SoundMasterVolumeGroupSoundScape", "2"},
        {"SoundMasterVolumeGroupCount", "3"}};
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the streamed name tells
    // which constant was wrong.
    for (const auto& c : constants)
        EXPECT_EQ(Eval(system, c.name), c.value) << c.name;
}

TEST_F(SoundPackage, TheEnvironmentNamesAreReadOnly)
{
    EXPECT_EQ(Eval(system, "SoundAssetManagerEnvName"), "soundAssetManager2");
    EXPECT_EQ(Eval(system, "SoundBankEnvName"), "soundBankName");
    // A string offered to a string name and, below, a number offered to one are refused with the
    // same message, so the refusal does not depend on the type of the new value.
    EXPECT_EQ(ErrorOf(system, "SoundAssetManagerEnvName = 'mine'"), "value of const variable cannot be changed");
    EXPECT_EQ(ErrorOf(system, "SoundBankEnvName = 1"), "value of const variable cannot be changed");
    // Read again to show that the refused assignment left the old value in place.
    EXPECT_EQ(Eval(system, "SoundAssetManagerEnvName"), "soundAssetManager2");
}

TEST_F(SoundPackage, RecordFieldsConvertAsTheirTypes)
{
    // N is taken before the first assignment, so it records how an unset name reads. The fields
    // are then written from script and read from C++ below.
    RunOk(system, "S = newSoundScapeDesc(); N = tostring(S.assetName); S.assetName = 'rain.mid'; S.nestLevel = 2; "
                  "S.minVolume = 0.25");
    EXPECT_EQ(Eval(system, "N"), "nil");
    auto* scape = object<SoundScapeDesc>("S");
    ASSERT_NE(scape, nullptr);
    EXPECT_EQ(scape->assetName, StringId(u"rain.mid"));
    EXPECT_EQ(scape->nestLevel, 2u);
    // 0.25 has an exact binary form, so comparing with plain equality is sound here.
    EXPECT_EQ(scape->minVolume, 0.25);
    EXPECT_EQ(Eval(system, "S.assetName"), "rain.mid");
    // The scape pointer is dead after this line.
    RunOk(system, "deleteSoundScapeDesc(S)");
    // X is a record of another type, so the wrong delete function must refuse it by its tag. The
    // refusal leaves X alive, which is why its own delete function is called afterwards.
    RunOk(system, "X = newSoundMixedMidiId()");
    EXPECT_NE(ErrorOf(system, "deleteSoundScapeDesc(X)").find(CheckFailure("deleteSoundScapeDesc")), std::string::npos);
    RunOk(system, "deleteSoundMixedMidiId(X)");

    // Enumerations truncate toward zero; unsigned fields keep the low 32 bits and read unsigned; a
    // boolean is nil or 0 for false.
    RunOk(system, "A = newSoundSampleSourceAttrDesc(); A.soundMode = 2.9; A.looping = 0; "
                  "O = newOneShot3dSoundSampleDesc(); O.delaySteps = -1");
    auto* attributes = object<SoundSampleSourceAttrDesc>("A");
    // The script stored 2.9, which becomes 2, the value of SoundModeDirect; rounding to nearest
    // would have given 3.
    EXPECT_EQ(attributes->soundMode, SoundModeDirect);
    EXPECT_FALSE(attributes->looping);
    // The field was written as 0 but reads back as nil, so a script cannot expect to get the same
    // false value it stored.
    EXPECT_EQ(Eval(system, "A.looping"), "nil");
    RunOk(system, "A.looping = 1");
    EXPECT_TRUE(attributes->looping);
    EXPECT_EQ(Eval(system, "A.looping"), "1");
    // -1 keeps its low 32 bits and becomes 2^32 - 1 = 4294967295. The next check reads the same
    // number from script, where a signed reading would show -1.
    EXPECT_EQ(static_cast<u32>(object<OneShot3dSoundSampleDesc>("O")->delaySteps), 4294967295u);
    EXPECT_EQ(Eval(system, "O.delaySteps"), "4294967295");

    RunOk(system, "D = newSoundMixedMidiDesc()");
    // An empty table cannot become a number. The error names the setter, built from the package,
    // the record and the field, so a script author can see which assignment failed.
    const std::string error = ErrorOf(system, "D.volume = {}");
    EXPECT_NE(error.find("invalid type in variable assignment. in func toluaI_set_Sound_SoundMixedMidiDesc_volume"),
              std::string::npos)
        << error;
    RunOk(system, "deleteSoundSampleSourceAttrDesc(A); deleteOneShot3dSoundSampleDesc(O); deleteSoundMixedMidiDesc(D)");
}

TEST_F(SoundPackage, EmbeddedRecordsReadAsViewsAndAreAssignedByCopy)
{
    // A local that the global V points at directly, so V must not be used once this test has
    // returned.
    Triple velocity(1, 2, 3);
    system->setGlobalUserType("V", &velocity, "Triple");
    RunOk(system, "G = newSound3dGeometryDesc(); P = G.pos; G.vel = V");
    auto* geometry = object<Sound3dGeometryDesc>("G");
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(Eval(system, "tolua.type(P)"), "Triple");
    // Equal addresses prove that reading G.pos made no copy. P therefore lives no longer than G.
    EXPECT_EQ(object<Triple>("P"), &geometry->pos);
    // The source is changed after the assignment. The field still holds 1 and 3 instead of 7 and
    // 9, so G.vel = V copied the value.
    velocity = Triple(7, 8, 9);
    EXPECT_EQ(geometry->vel.x(), 1.0);
    EXPECT_EQ(geometry->vel.z(), 3.0);
    EXPECT_NE(ErrorOf(system, "G.pos = 3").find("invalid type in variable assignment. in func "
                                                 "toluaI_set_Sound_Sound3dGeometryDesc_pos"),
              std::string::npos);

    // R is a view into Q, so R.index = 5 writes to Q itself. C.requestId = R copies that 5, and
    // the later R.index = 6 reaches Q but not C. The expected end is therefore 6 in Q and 5 in C.
    RunOk(system, "M = newSoundMidiAttrDesc(); I = M.midiSequenceId; Q = newSoundMixedMidiDesc(); R = Q.requestId; "
                  "R.index = 5; C = newSoundMixedMidiDesc(); C.requestId = R; R.index = 6");
    auto* midi = object<SoundMidiAttrDesc>("M");
    EXPECT_EQ(Eval(system, "tolua.type(I)"), "SoundMidiSequenceId");
    // The view points inside M, even though the embedded record has a type and tag of its own.
    EXPECT_EQ(object<SoundMidiSequenceId>("I"), &midi->midiSequenceId);
    EXPECT_EQ(object<SoundMixedMidiDesc>("Q")->requestId.index, 6u);
    EXPECT_EQ(object<SoundMixedMidiDesc>("C")->requestId.index, 5u);
    RunOk(system, "deleteSound3dGeometryDesc(G); deleteSoundMidiAttrDesc(M); deleteSoundMixedMidiDesc(Q); "
                  "deleteSoundMixedMidiDesc(C)");
}

TEST_F(SoundPackage, TheNullMixedMidiIdIsOneSharedConstantRecord)
{
    RunOk(system, "N1 = SoundMixedMidiIdNull(); N2 = SoundMixedMidiIdNull()");
    // Both calls yield the address that the C++ function returns, so nothing is allocated and the
    // test has nothing to delete.
    EXPECT_EQ(object<SoundMixedMidiId>("N1"), &SoundMixedMidiIdNull());
    EXPECT_EQ(object<SoundMixedMidiId>("N2"), &SoundMixedMidiIdNull());
    // The tag carries the const, which sets this record apart from one made by
    // newSoundMixedMidiId.
    EXPECT_EQ(Eval(system, "tolua.type(N1)"), "const SoundMixedMidiId");
    EXPECT_EQ(Eval(system, "N1.address"), "nil");
    EXPECT_EQ(Eval(system, "N1.index"), "0");
    // The function takes no arguments, so even one surplus argument fails the check.
    EXPECT_NE(ErrorOf(system, "SoundMixedMidiIdNull(1)").find(CheckFailure("SoundMixedMidiIdNull")), std::string::npos);
}

TEST_F(SoundPackage, DriversArePublishedAndReadBackThroughAnEnvironment)
{
    RecordingSoundDriver samples(2);
    RecordingMidiDriver gm(SoundMidiDriverTypeGm), dls(SoundMidiDriverTypeDls);
    // Each driver is cast to its interface before it is registered, because the address travels
    // untyped from here on. Registering the recording class's own pointer could give a different
    // address from the one the package and object<T> expect.
    system->setGlobalUserType("S", static_cast<PixSoundSampleDriver*>(&samples), "PixSoundSampleDriver");
    system->setGlobalUserType("G", static_cast<PixSoundMidiDriver*>(&gm), "PixSoundMidiDriver");
    system->setGlobalUserType("D", static_cast<PixSoundMidiDriver*>(&dls), "PixSoundMidiDriver");
    // An empty slot reads as nil and raises no error, so scripts can test whether a driver has
    // been published.
    EXPECT_EQ(Eval(system, "GetSoundSampleDriver(E)"), "nil");
    RunOk(system, "PutSoundSampleDriver(S, E)");
    // The C++ getter on the same environment sees what the script stored, so both sides use one
    // slot.
    EXPECT_EQ(GetSoundSampleDriver(store->environment()), &samples);
    RunOk(system, "S2 = GetSoundSampleDriver(E)");
    EXPECT_EQ(object<PixSoundSampleDriver>("S2"), &samples);
    EXPECT_EQ(Eval(system, "GetDlsSoundMidiDriver(E)"), "nil");
    // Both MIDI drivers share one type tag, so the check could not tell them apart. Storing two
    // different objects and comparing each on return shows that the slots are not swapped.
    RunOk(system, "PutDlsSoundMidiDriver(D, E); PutGmSoundMidiDriver(G, E); D2 = GetDlsSoundMidiDriver(E); "
                  "G2 = GetGmSoundMidiDriver(E)");
    EXPECT_EQ(object<PixSoundMidiDriver>("D2"), &dls);
    EXPECT_EQ(object<PixSoundMidiDriver>("G2"), &gm);
    EXPECT_EQ(Eval(system, "tolua.type(G2)"), "PixSoundMidiDriver");
    // Wrong tags and surplus arguments fail the check and store nothing.
    EXPECT_NE(ErrorOf(system, "PutSoundSampleDriver(G, E)").find(CheckFailure("PutSoundSampleDriver")),
              std::string::npos);
    // The first argument is right and the second is surplus, so the count alone causes this
    // failure.
    EXPECT_NE(ErrorOf(system, "GetGmSoundMidiDriver(E, E)").find(CheckFailure("GetGmSoundMidiDriver")),
              std::string::npos);
    // The rejected call with the MIDI driver must leave the earlier sample driver published.
    EXPECT_EQ(GetSoundSampleDriver(store->environment()), &samples);
    // The drivers are locals that die with this test, while the environment lives until TearDown.
    // Storing null first keeps it from holding pointers to dead objects.
    for (PixEnvironment* env : {store->environment()}) {
        PutSoundSampleDriver(nullptr, env);
        PutGmSoundMidiDriver(nullptr, env);
        PutDlsSoundMidiDriver(nullptr, env);
    }
}

TEST_F(SoundPackage, FactoriesMakeFrozenDriversAndMixersAndNoAssetManager)
{
    // The first three names receive new objects, which this test must delete; the last factory
    // yields nil.
    RunOk(system, "X = NewSoundMidiMixer(); T = NewStubSoundDriver(); W = NewMilesSoundDriver(); "
                  "A = NewSoundAssetManager2()");
    EXPECT_EQ(Eval(system, "tolua.type(X)"), "PoxSoundMidiMixer");
    EXPECT_EQ(Eval(system, "tolua.type(T)"), "PoxStubSoundDriver");
    EXPECT_EQ(Eval(system, "tolua.type(W)"), "PoxMilesSoundDriver");
    EXPECT_EQ(Eval(system, "A"), "nil");
    auto* mixer = object<PoxSoundMidiMixer>("X");
    auto* stub = object<PoxStubSoundDriver>("T");
    auto* miles = object<PoxMilesSoundDriver>("W");
    // ASSERT stops the test before a null pointer is used below.
    ASSERT_NE(mixer, nullptr);
    ASSERT_NE(stub, nullptr);
    ASSERT_NE(miles, nullptr);
    // The factories only construct. Nothing runs until someone changes the run mode, so a script
    // that makes a driver must also start it.
    EXPECT_EQ(mixer->runMode(), RunModeFrozen);
    EXPECT_EQ(miles->runMode(), RunModeFrozen);
    EXPECT_EQ(stub->midiDriver()->numPlayers(), 0u);
    // Without a started driver the shutdown does nothing.
    RunOk(system, "ShutdownSound(); ShutdownSound()");
    // The Miles driver exists but was never started, and two shutdown calls in a row left its mode
    // alone.
    EXPECT_EQ(miles->runMode(), RunModeFrozen);
    // Deleted from C++ through each object's own deleteMe; X, T and W are stale afterwards.
    mixer->deleteMe();
    stub->deleteMe();
    miles->deleteMe();
}

TEST_F(SoundPackage, TheAdaptorIsPublishedInTheFirstEnvironment)
{
    // The manager is a local, so the adaptor built on it has to be released before this test
    // returns.
    NullSoundManager3 manager;
    PoxHashingEnvironment* own = NewHashingEnvironment();
    system->setGlobalUserType("M", static_cast<PixSoundManager3*>(&manager), "PixSoundManager3");
    system->setGlobalUserType("O", own->environment(), "PixEnvironment");
    // E and O are different environments so that the result shows which argument receives the
    // adaptor: B, read from E, is the new object, while C, read from O, is nil.
    RunOk(system, "A = MakeAndPutSoundAssetManager2Adaptor(M, nil, E, O); B = GetSoundAssetManager2(E); "
                  "C = GetSoundAssetManager2(O)");
    auto* assets = object<PixSoundAssetManager2>("A");
    ASSERT_NE(assets, nullptr);
    EXPECT_EQ(Eval(system, "tolua.type(A)"), "PixSoundAssetManager2");
    EXPECT_EQ(object<PixSoundAssetManager2>("B"), assets);
    EXPECT_EQ(Eval(system, "C"), "nil");
    // Publishing by hand puts the same object into the second environment, so two slots now refer
    // to one adaptor.
    RunOk(system, "PutSoundAssetManager2(A, O)");
    EXPECT_EQ(GetSoundAssetManager2(own->environment()), assets);
    // The release below is given only the first environment, so the entry in the second one is
    // cleared by hand beforehand. Otherwise it would keep pointing at the released adaptor.
    PutSoundAssetManager2(nullptr, own->environment());
    ReleaseSoundAssetManager2Adaptor(assets, store->environment());
    own->deleteMe();
}

TEST_F(SoundPackage, PlayingAtANilPresenceDoesNothing)
{
    // The table gathers whatever the call returns, and getn then counts it. Nil passes the
    // argument check for both parameters, while E below fails it, because an object with another
    // tag is not the same as no object.
    RunOk(system, "R = {PlaySound3dAtPresence(nil, nil)}; N = getn(R)");
    EXPECT_EQ(Eval(system, "N"), "0");
    EXPECT_NE(ErrorOf(system, "PlaySound3dAtPresence(E, nil)").find(CheckFailure("PlaySound3dAtPresence")),
              std::string::npos);
}

TEST_F(SoundPackage, PlayableSoundFilesAreMadeFromTheOneImageByte)
{
    // Format 1: the byte becomes a named-sample-file record of one byte.
    RunOk(system, "B, N, F, L = NewPlayableSoundFileFromFileImageAndName(321, 1, 'drum.bin', 1, E, 7)");
    // The script passed 321, which is 256 + 65, and 65 comes back: the image argument is cut down
    // to a single byte. The same 65 is the record's data below.
    EXPECT_EQ(Eval(system, "B"), "65");
    EXPECT_EQ(Eval(system, "N"), "drum.bin");
    auto* record = object<PlayableSoundFile>("F");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->info.dataFormat, SoundSampleDataFormatNamedSampleFile);
    ASSERT_EQ(record->info.length, 1u);
    EXPECT_EQ(record->info.data[0], 65);
    EXPECT_EQ(record->info.fileName, StringId(u"drum.bin"));
    // The returned length is the size of the whole record, header plus one data byte, and replaces
    // the 7 that was passed in.
    EXPECT_EQ(Eval(system, "L"), std::to_string(PlayableSoundFileHeaderSize + 1));
    // F does not own the record, so it is freed here, before the same pointer variable and global
    // are reused.
    FreePlayableSoundFile(record);

    // Format 2 with a WAVE name that does not parse falls back to a named sample file.
    RunOk(system, "B, N, F, L = NewPlayableSoundFileFromFileImageAndName(1, 1, 'x.wav', 2, E, 7)");
    record = object<PlayableSoundFile>("F");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->info.dataFormat, SoundSampleDataFormatNamedSampleFile);
    FreePlayableSoundFile(record);

    // Other formats hand the in-out values back unchanged.
    RunOk(system, "B, N, F, L = NewPlayableSoundFileFromFileImageAndName(66, 1, 'x.wav', 3, E, 7)");
    EXPECT_EQ(Eval(system, "B"), "66");
    EXPECT_EQ(Eval(system, "N"), "x.wav");
    // F is the very object passed as the fifth argument, so it is fetched as an environment and
    // must not be freed as a sound file.
    EXPECT_EQ(object<PixEnvironment>("F"), store->environment());
    EXPECT_EQ(Eval(system, "L"), "7");

    // An image longer than the byte the script can hand over is refused.
    EXPECT_NE(ErrorOf(system, "NewPlayableSoundFileFromFileImageAndName(1, 2, 'x.wav', 1, E, 7)")
                  .find(CheckFailure("NewPlayableSoundFileFromFileImageAndName")),
              std::string::npos);
    // The Vorbis function applies the same limit to its length argument: 4096 bytes cannot come
    // from one number.
    EXPECT_NE(ErrorOf(system, "NewPcmPlayableSoundFileFromVorbisFileImage(1, 4096, E, 7)")
                  .find(CheckFailure("NewPcmPlayableSoundFileFromVorbisFileImage")),
              std::string::npos);

    // One byte is no Vorbis stream: status 1, no file, length 0.
    RunOk(system, "S, B, F, L = NewPcmPlayableSoundFileFromVorbisFileImage(79, 1, E, 7)");
    // A failed decode is reported through this status, not as a script error, so a script has to
    // look at S before it uses F.
    EXPECT_EQ(Eval(system, "S"), "1");
    EXPECT_EQ(Eval(system, "B"), "79");
    EXPECT_EQ(Eval(system, "F"), "nil");
    // The 7 passed in is overwritten, unlike the unchanged length in the case of format 3 above.
    EXPECT_EQ(Eval(system, "L"), "0");
}

}  // namespace
