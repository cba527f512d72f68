// What the Sound script package calls beyond the module's own functions: the factory of the
// sound-asset manager's object face (there is none), and the wrappers of the two playable-sound-
// file makers.
#pragma once

struct lua_State;

// Only a tag for scripts: no object of it is ever made.
class PoxSoundAssetManager2;

// Always null.
PoxSoundAssetManager2* NewPoxSoundAssetManager2();

// NewPlayableSoundFileFromFileImageAndName(image, length, name, format, file, fileLength) ->
// image, name, file, fileLength, and NewPcmPlayableSoundFileFromVorbisFileImage(image, length,
// file, fileLength) -> status, image, file, fileLength. A script hands the file image as one number
// whose low byte the wrapper keeps, so the image is that byte: a length other than 0 or 1 fails the
// argument check.
int SoundScriptNewPlayableSoundFileFromFileImageAndName(lua_State* L);
int SoundScriptNewPcmPlayableSoundFileFromVorbisFileImage(lua_State* L);
