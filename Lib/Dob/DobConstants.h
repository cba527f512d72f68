// Constants of distributed objects: local positions and their quantisers, record sizes, dup kinds,
// record codes, distribution types, digests and reserved object ids.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/DoidConstants.h"

constexpr double DobLocalPosMin = -1024.0;
constexpr double DobLocalPosMax = 1024.0;
constexpr u32 DobLocalPosBits = 21;
constexpr double DobLocalVelMin = -1024.0;
constexpr double DobLocalVelMax = 1024.0;
constexpr u32 DobLocalVelBits = 18;
constexpr double DobSmallDeltaPosMin = -102.4;
constexpr double DobSmallDeltaPosMax = 102.4;
constexpr u32 DobSmallDeltaPosBits = 21;
constexpr double DobSmallDeltaVelMin = -102.4;
constexpr double DobSmallDeltaVelMax = 102.4;
constexpr u32 DobSmallDeltaVelBits = 18;

constexpr u32 DaspCodeNumStandardDasps = 16;
constexpr u32 DaspMarshalledSizeMax = 256;
constexpr u32 DaspPrettyPrintSizeMax = 5000;

// The members of the standard record.
constexpr u32 DobStandardDaspCodeStatic = 0;
constexpr u32 DobStandardDaspCodeGlobal = 1;
constexpr u32 DobStandardDaspCodeLocal = 2;
constexpr u32 DobStandardDaspCodeName = 5;
constexpr u32 DobStandardDaspCodePrivileges = 6;
constexpr u32 DobStandardDaspCodeInitialized = 7;
constexpr u32 DobStandardDaspCodeNetLod = 8;
constexpr u32 DobStandardDaspCodeRetrieve = 9;
constexpr u32 DobStandardDaspCodeDoidLinks = 10;
constexpr u32 DobStandardDaspCodeDaspDistTypes = 11;
constexpr u32 DobStandardDaspCodeBoundingSphere = 12;
constexpr u32 DobStandardDaspCodeAuthentication = 13;
constexpr u32 DobStandardDanimCodeMigrationAdvisory = 10;
constexpr u32 DobStandardDanimCodeSuiTunnel = 6;
constexpr u32 DobStandardDeveCodeSuiTunnel = 6;
constexpr u32 DobStandardDeveCodeDobOptions = 7;
constexpr u32 DobOptionValueMuteLocalVoice = 0;
constexpr u32 DobOptionValueAvatarSpeaking = 1;

// Subthob kinds and link kinds of the standard record.
constexpr u32 SubthobTypeBogusSubthob = 0;
constexpr u32 SubthobTypeZoneHelper = 1;
constexpr u32 DobDoidVisLinkTypeNonRequired = 0;
constexpr u32 DobDoidVisLinkTypeUnused1 = 1;
constexpr u32 DobDoidVisLinkTypeUnused2 = 2;
constexpr u32 DobDoidVisLinkTypeUnused3 = 3;

constexpr int DobDupTypeDasp = 1;
constexpr int DobDupTypeDeve = 2;
constexpr int DobDupTypeDanim = 3;

constexpr u32 DaspCodeNull = 0xFFFFFFFFu;
constexpr u32 DeveCodeNull = 0xFFFFFFFFu;
constexpr u32 DanimCodeNull = 0xFFFFFFFFu;
constexpr u32 TerminalDaspCodeMax = 128;
constexpr u32 TerminalDeveCodeMax = 128;
constexpr u32 TerminalDanimCodeMax = 128;
constexpr u32 SubthobDaspCodeMax = 256;
constexpr u32 SubthobDeveCodeMax = 256;
constexpr u32 SubthobDanimCodeMax = 256;

constexpr int DaspDistTypeAlwaysDelivered = 0;
constexpr int DaspDistTypeClientComputable = 1;
constexpr int DaspDistTypeServerSecret = 2;
constexpr int DaspDistTypeUsuallyUniform = 4;
constexpr int DaspDistTypeNull = 7;

constexpr u32 NumStepsPerDaspDigest = 16;
constexpr u32 DaspDigestMax = 7;
constexpr u32 DaspDigestEmpty = 8;
constexpr u32 DaspDigestUnset = 9;

constexpr u64 DoidVoiceChannelWhisper = 2;
constexpr u64 DoidVoiceChannelSpeak = 3;
constexpr u64 DoidVoiceChannelShout = 4;
constexpr u64 DoidVoiceChannelAdminBroadcast = 5;
constexpr u64 DoidGroupWithEveryone = 6;
constexpr u64 DoidGroupWithNoone = 7;
constexpr u64 DoidTerrain = 8;
constexpr u64 DoidObjectCreator = 9;
constexpr u64 DoidClothingPreserve = 10;
constexpr u64 DoidDummyDiraServer = 11;
constexpr u64 DoidFirstReplicatedOnAvMans = 9000;
constexpr u64 DoidLastReplicatedOnAvMans = 9999;
constexpr u64 DoidFirstNonReserved = 1000000;
constexpr u32 DoidDiraMapRequestIdNull = 0;
constexpr u32 UuVersionNull = 0;
constexpr u32 DobShortTermDurationInfinite = 1800;
constexpr u32 DobStateIdentifierLengthMax = 32;
constexpr u32 DobStateProcessBitSetMaxBits = 1024;

// A code moved up by one byte (codes of the next level start there).
constexpr u32 DaspCodeToDaspCodeOffset(u32 code)
{
    return (code & 0xFFFFFFu) * 256u;
}
constexpr u32 DeveCodeToDeveCodeOffset(u32 code)
{
    return DaspCodeToDaspCodeOffset(code);
}
constexpr u32 DanimCodeToDanimCodeOffset(u32 code)
{
    return DaspCodeToDaspCodeOffset(code);
}
constexpr u32 DupCodeToDupCodeOffset(u32 code)
{
    return DaspCodeToDaspCodeOffset(code);
}
