/*
 * Plays sound files asynchronously through GStreamer and keeps count of how each one ended. A play
 * request opens the file, hands its descriptor to a new pipeline and returns while GStreamer's own
 * threads do the reading. Those threads report the end or an error only through an atomic state in
 * the sound. The caller's thread later reaps ended sounds, which updates the counters and tears
 * the pipelines down. Nothing locks the list or the counters, so calls on one player must not
 * overlap.
 */
#include "UiQt/UiQtSound.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Os/OsFileIo.h"
#include "Os/OsLocalFile.h"

#include <gst/gst.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

static LogFacilityHandle sLog(u"UiWin32");

namespace {

bool EnsureGstreamer()
{
    // Runs once per process; a failed start is remembered too, so later sounds fail without
    // another attempt.
    static const bool ready = [] {
        GError* error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error))
            return true;
        ZLOG(sLog, 3, u"UiQtSoundPlayer: GStreamer could not be started: %a\n",
             error != nullptr ? error->message : "unknown error");
        if (error != nullptr)
            g_error_free(error);
        return false;
    }();
    return ready;
}

// One sound in flight: its pipeline, the file it reads and how it ended (set on GStreamer's
// streaming thread).
struct Sound
{
    ~Sound()
    {
        // The order matters: going to NULL stops the streaming threads, so none still reads the
        // descriptor when it is closed or reaches this object through the bus handler.
        if (pipeline != nullptr) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
        if (fd >= 0)
            OsFdClose(fd);
    }
    GstElement* pipeline = nullptr;
    int fd = -1;
    std::atomic<int> state{0};  // 0 playing, 1 finished, 2 failed
};

GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* sound = static_cast<Sound*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS: {
        // Only a sound still at 0 becomes finished; after an error (2), a late end of stream
        // changes nothing.
        int playing = 0;
        sound->state.compare_exchange_strong(playing, 1);
        break;
    }
    case GST_MESSAGE_ERROR: {
        // The first error of a sound is logged; the elements after it report the same failure.
        int playing = 0;
        if (!sound->state.compare_exchange_strong(playing, 2))
            break;
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        ZLOG(sLog, 3, u"UiQtSoundPlayer: playing failed: %a\n", error != nullptr ? error->message : "unknown error");
        if (error != nullptr)
            g_error_free(error);
        break;
    }
    default:
        break;
    }
    return GST_BUS_DROP;
}

}  // namespace

struct UiQtSoundPlayer::Impl
{
    std::string folder;
    std::string audioSink;
    // Held by pointer because the bus handler keeps each Sound's address, which must stay the same
    // when the vector grows or erases.
    std::vector<std::unique_ptr<Sound>> sounds;
    int finished = 0;
    int failed = 0;
};

UiQtSoundPlayer::UiQtSoundPlayer(std::string folder, std::string audioSink) : impl_(new Impl)
{
    impl_->folder = std::move(folder);
    impl_->audioSink = std::move(audioSink);
}

UiQtSoundPlayer::~UiQtSoundPlayer()
{
    // Sounds still playing are cut off here, uncounted.
    delete impl_;
}

// Playback results show up only after a reap; a file that could not be opened counts as failed at
// once.
int UiQtSoundPlayer::finishedCount() const { return impl_->finished; }
int UiQtSoundPlayer::failedCount() const { return impl_->failed; }

// Moves ended sounds into the counters. With states 0, 1 and 2 in the list, finished and failed
// each rise by one, and 1 is returned.
int UiQtSoundPlayer::reapFinished()
{
    auto& sounds = impl_->sounds;
    for (auto it = sounds.begin(); it != sounds.end();) {
        const int state = (*it)->state.load();
        if (state == 0) {
            ++it;
            continue;
        }
        (state == 1 ? impl_->finished : impl_->failed)++;
        // The streaming threads end here, on the thread that started the sound.
        it = sounds.erase(it);
    }
    return static_cast<int>(sounds.size());
}

void UiQtSoundPlayer::playSoundFile(const char* fileName)
{
    FidSystemScope system;
    reapFinished();
    const char* name = fileName != nullptr ? fileName : "";
    // The name is one below the sound folder by the rule of every name from data; GStreamer reads
    // the file opened here, so nothing swapped in later leads it elsewhere.
    auto sound = std::make_unique<Sound>();
    // An empty name skips the open and is given EXDEV below, so it is logged as refused.
    sound->fd = name[0] != 0 ? OsFdOpenBelow(impl_->folder.c_str(), name, OsFileBelowOpen::Read) : -1;
    if (sound->fd < 0) {
        // errno is read before any other call can overwrite it.
        const int error = name[0] != 0 ? errno : EXDEV;
        if (error == EXDEV || error == ELOOP)
            ZLOG(sLog, 3, u"UiQtSoundPlayer: refused the sound name \"%a\"\n", name);
        else
            ZLOG(sLog, 3, u"UiQtSoundPlayer: playing failed: %a: %a\n", name, std::strerror(error));
        ++impl_->failed;
        return;
    }
    if (!EnsureGstreamer()) {
        ++impl_->failed;
        return;
    }
    sound->pipeline = gst_element_factory_make("playbin", nullptr);
    if (sound->pipeline == nullptr) {
        ZLOG(sLog, 3, u"UiQtSoundPlayer: cannot play %a: no playbin element\n", name);
        ++impl_->failed;
        return;
    }
    const std::string uri = "fd://" + std::to_string(sound->fd);
    g_object_set(sound->pipeline, "uri", uri.c_str(), nullptr);
    if (!impl_->audioSink.empty()) {
        // If the named sink cannot be made, playbin keeps its default output.
        if (GstElement* sink = gst_element_factory_make(impl_->audioSink.c_str(), nullptr))
            g_object_set(sound->pipeline, "audio-sink", sink, nullptr);
    }
    GstBus* bus = gst_element_get_bus(sound->pipeline);
    // Set before the pipeline starts, so that an error raised during start-up is not missed.
    gst_bus_set_sync_handler(bus, OnBusMessage, sound.get(), nullptr);
    gst_object_unref(bus);
    // A sound that fails to start is still listed, and the next reap counts it.
    if (gst_element_set_state(sound->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        sound->state.store(2);
    impl_->sounds.push_back(std::move(sound));
}

namespace {

// The process's player: the sounds beside the executable, made on the first sound.
class DefaultPlayer final : public PiUiSoundPlayer
{
public:
    void playSoundFile(const char* fileName) override
    {
        // For "/opt/app/player" the folder is "/opt/app/resources/sounds"; without an executable
        // path it stays relative to the working directory.
        static UiQtSoundPlayer* player = [] {
            FidSystemScope system;
            char exe[PATH_MAX] = {};
            std::string folder = "resources/sounds";
            if (OsExecutablePath(exe, sizeof exe)) {
                std::string dir = exe;
                const size_t slash = dir.rfind('/');
                if (slash != std::string::npos)
                    folder = dir.substr(0, slash) + "/resources/sounds";
            }
            return new UiQtSoundPlayer(folder);
        }();
        player->playSoundFile(fileName);
    }
};

struct Install
{
    Install()
    {
        // Constructing this does no GStreamer or path work, which keeps it cheap during static
        // initialisation.
        static DefaultPlayer player;
        Win32SetUiSoundPlayer(&player);
    }
} sInstall;

}  // namespace
