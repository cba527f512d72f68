// Desktop sounds through GStreamer's playbin, played asynchronously; failures are logged, never
// shown. The process's player (installed into the window layer during static initialisation)
// plays the files of the "resources/sounds" folder beside the executable.
#pragma once

#include "UiWin32/PiUiManager.h"

#include <string>

class UiQtSoundPlayer final : public PiUiSoundPlayer
{
public:
    // Files are taken from folder; audioSink names the GStreamer sink element to play into (empty:
    // the platform's default output).
    explicit UiQtSoundPlayer(std::string folder, std::string audioSink = std::string());
    ~UiQtSoundPlayer();
    UiQtSoundPlayer(const UiQtSoundPlayer&) = delete;
    UiQtSoundPlayer& operator=(const UiQtSoundPlayer&) = delete;

    // Starts the file playing and returns. The name is one below the folder by the rule of
    // OsFile.h (subfolders, '\\' and other case are found); a name that leaves it is refused.
    void playSoundFile(const char* fileName) override;
    // Releases the sounds that have ended; the number still playing.
    int reapFinished();
    // Sounds that played to their end, and those that failed (not found, no output, bad data).
    int finishedCount() const;
    int failedCount() const;

private:
    struct Impl;
    Impl* impl_;
};
