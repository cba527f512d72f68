/*
 * Plays one movie at a time through a GStreamer pipeline that load builds and unload tears down.
 * Video ends in an appsink that takeFrame polls, converting the newest picture into the slot's
 * back frame under the slot's mutex; audio passes gain and panorama elements to the output or to
 * the caller's tap. Events and errors arrive on the pipeline's bus, read by nextEvent and, while
 * loading, by loadFailure. Volume and balance are kept in the player, so they carry over from one
 * load to the next. MovieGstInit has to succeed first, or load reports failure.
 */
#include "Movie/MoviePlayerGst.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Movie/MovieAudio.h"
#include "Movie/MovieFrameConvert.h"

#include <gst/gst.h>

#include <chrono>
#include <cmath>
#include <mutex>

namespace
{
LogFacilityHandle sLog(u"Movie");

// Waits for the pipeline to reach playing at most this long.
constexpr GstClockTime LoadStep = 100 * GST_MSECOND;
// Times LoadStep this bounds the wait in load at about ten seconds, cut into steps so that the
// quit flag is seen within a tenth of a second.
constexpr int LoadSteps = 100;
// playbin's "flags" bit for its software colour-balance elements (GstPlayFlags).
constexpr guint PlayFlagSoftColorBalance = 1u << 10;

// Setting a property that a class lacks makes GObject log a warning, so onSourceSetup asks here
// first.
bool HasProperty(GObject* object, const char* name)
{
    return g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

// Doubles from 1 until n is reached: 720 gives 1024, 1024 stays, and zero or less gives 1. convert
// passes at most 8192, so the cap of 16384 is not reached from there.
int PowerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n && p < (1 << 14))
        p <<= 1;
    return p;
}

// Holds one reference to each element it keeps, all null while nothing is loaded. The signal
// handlers get a bare pointer to this object, so the pipeline must be stopped before the object
// goes.
class GstPlayer final : public PiMoviePlayer
{
public:
    explicit GstPlayer(const MovieGstOptions& options) : options_(options) {}
    // Stops the streaming threads before the members that onPcmSample uses, such as options_, are
    // destroyed.
    ~GstPlayer() override { unload(); }

    // The flag is borrowed and must outlive the loads that look at it; null means that a load
    // cannot be stopped early.
    void setQuitFlag(const std::atomic<bool>* quit) override { quit_ = quit; }

    // Blocks until the pipeline plays, fails or runs out of steps. Failures after the pipeline has
    // been set up leave it in place; the next load, unload or the destructor releases it.
    int load(const std::string& uri) override
    {
        unload();
        if (!gst_is_initialized())
            return MoviePlayerFailed;
        // A scheme without a source element here (mms without an mms plug-in) is not found.
        gchar* protocol = gst_uri_get_protocol(uri.c_str());
        // Text without a scheme yields a null protocol and counts as not found too.
        const bool supported = protocol != nullptr && gst_uri_protocol_is_supported(GST_URI_SRC, protocol);
        g_free(protocol);
        if (!supported)
            return MoviePlayerNotFound;
        playbin_ = gst_element_factory_make("playbin", nullptr);
        if (playbin_ == nullptr) {
            ZLOG(sLog, 3, u"loadMovieInternal: could not create filter graph for movie (%a)!", uri.c_str());
            return MoviePlayerFailed;
        }
        GError* error = nullptr;
        // TRUE exposes the unlinked pad as a ghost pad, through which playbin can connect the bin
        // as its sink.
        GstElement* video = gst_parse_bin_from_description(
            options_.paced ? "videoconvert ! video/x-raw,format=BGR ! appsink name=frames max-buffers=2 drop=true"
                           : "videoconvert ! video/x-raw,format=BGR ! appsink name=frames max-buffers=2 sync=false",
            TRUE, &error);
        // The parser can report an error and still return a bin, so the pointers decide below.
        // Clearing also resets error to null, as the next parse call requires.
        if (error != nullptr)
            g_clear_error(&error);
        // The tap's caps fix two channels of 16 bits, which onPcmSample relies on for its frame
        // count. Without emit-signals the appsink would not raise "new-sample".
        const char* audioDescription =
            options_.pcmTap ? "audioconvert ! volume name=gain ! audiopanorama name=pan method=simple ! audioconvert ! "
                              "audio/x-raw,format=S16LE,channels=2 ! appsink name=pcm emit-signals=true"
                            : "audioconvert ! volume name=gain ! audiopanorama name=pan method=simple ! audioconvert ! "
                              "autoaudiosink";
        GstElement* audio = gst_parse_bin_from_description(audioDescription, TRUE, &error);
        if (error != nullptr)
            g_clear_error(&error);
        // One bin may have been made although the other failed. Neither belongs to playbin yet, so
        // both are released here.
        if (video == nullptr || audio == nullptr) {
            if (video != nullptr)
                gst_object_unref(video);
            if (audio != nullptr)
                gst_object_unref(audio);
            ZLOG(sLog, 3, u"loadMovieInternal: Could not create texture renderer object!  hr=0x%x", 0x80004005u);
            gst_object_unref(playbin_);
            playbin_ = nullptr;
            return MoviePlayerFailed;
        }
        // The lookup by name returns a new reference, which is held until unload; the same goes
        // for gain_ and pan_.
        frames_ = gst_bin_get_by_name(GST_BIN(video), "frames");
        // Looked up once: the frames are polled for many times a frame.
        tryPullSample_ = frames_ != nullptr ? g_signal_lookup("try-pull-sample", G_OBJECT_TYPE(frames_)) : 0;
        gain_ = gst_bin_get_by_name(GST_BIN(audio), "gain");
        pan_ = gst_bin_get_by_name(GST_BIN(audio), "pan");
        if (options_.pcmTap) {
            GstElement* pcm = gst_bin_get_by_name(GST_BIN(audio), "pcm");
            g_signal_connect(pcm, "new-sample", G_CALLBACK(&GstPlayer::onPcmSample), this);
            // The bin keeps the element alive, and the connected handler stays with it, so this
            // reference is not needed any longer.
            gst_object_unref(pcm);
        }
        // Applied before the start, so the first samples already have the volume and balance set
        // before or during an earlier movie.
        applyVolume();
        // Nothing sets the picture's colour balance: without it each frame skips two of playbin's elements.
        guint flags = 0;
        // Reads the flags first so that only this one bit changes and playbin's other defaults
        // stay.
        g_object_get(playbin_, "flags", &flags, nullptr);
        g_object_set(playbin_, "flags", flags & ~PlayFlagSoftColorBalance, nullptr);
        // playbin takes ownership of both bins here; what remains to be released by unload are the
        // references taken by name.
        g_object_set(playbin_, "uri", uri.c_str(), "video-sink", video, "audio-sink", audio, nullptr);
        // Connected before the state change, because the source is created and announced during
        // it.
        g_signal_connect(playbin_, "source-setup", G_CALLBACK(&GstPlayer::onSourceSetup), this);
        bus_ = gst_element_get_bus(playbin_);

        // This usually returns before the pipeline plays, since the change goes on in other
        // threads; the loop below waits for its result.
        if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return loadFailure();
        for (int i = 0; i < LoadSteps; ++i) {
            if (quit_ != nullptr && quit_->load()) {
                ZLOG(sLog, 4, u"loadMovieInternal: stopped while loading");
                return MoviePlayerFailed;
            }
            GstState state = GST_STATE_NULL;
            const GstStateChangeReturn r = gst_element_get_state(playbin_, &state, nullptr, LoadStep);
            if (r == GST_STATE_CHANGE_FAILURE)
                return loadFailure();
            // NO_PREROLL is the successful answer of live sources, which deliver no data while
            // paused. ASYNC means that the step timed out, and the loop waits again.
            if (r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL)
                return MoviePlayerLoaded;
        }
        ZLOG(sLog, 3, u"loadMovieInternal: Could not run the DirectShow graph!  hr=0x%x", 0x80004005u);
        return MoviePlayerFailed;
    }

    // Takes at most one message and waits up to a millisecond for it. False means either that none
    // came or that its kind has no event code, and then code is left untouched.
    bool nextEvent(int* code) override
    {
        if (bus_ == nullptr)
            return false;
        GstMessage* message = gst_bus_timed_pop(bus_, GST_MSECOND);
        if (message == nullptr)
            return false;
        bool event = true;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            *code = MovieEventComplete;
            break;
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            // Stream errors, such as data that cannot be decoded, are told apart from the other
            // domains, such as resource errors.
            gst_message_parse_error(message, &error, nullptr);
            *code = error != nullptr && error->domain == GST_STREAM_ERROR ? MovieEventStreamErrorStopped
                                                                           : MovieEventErrorAbort;
            ZLOG(sLog, 3, u"movie player error: %a", error != nullptr ? error->message : "unknown");
            if (error != nullptr)
                g_error_free(error);
            break;
        }
        case GST_MESSAGE_BUFFERING:
            *code = MovieEventBuffering;
            break;
        case GST_MESSAGE_DURATION_CHANGED:
            *code = MovieEventLengthChanged;
            break;
        default:
            event = false;
        }
        // A popped message belongs to the caller, whichever case it took.
        gst_message_unref(message);
        return event;
    }

    // GStreamer counts nanoseconds, so dividing by 100 gives 100-ns units: 65 s is 65000000000 ns,
    // or 650000000. An unknown duration is reported as 0 with a true result; an unknown position
    // returns false and writes nothing.
    bool position(s64* position, s64* duration) override
    {
        if (playbin_ == nullptr)
            return false;
        gint64 at = 0;
        gint64 length = 0;
        if (!gst_element_query_position(playbin_, GST_FORMAT_TIME, &at))
            return false;
        if (!gst_element_query_duration(playbin_, GST_FORMAT_TIME, &length))
            length = 0;
        *position = at / 100;
        *duration = length / 100;
        return true;
    }

    // Works without a loaded movie as well: the values are stored and load applies them. Repeating
    // the same pair touches no element.
    void setVolume(double hundredthsOfDb, double balance) override
    {
        if (hundredthsOfDb == volume_ && balance == balance_)
            return;
        volume_ = hundredthsOfDb;
        balance_ = balance;
        applyVolume();
    }

    // True means that the change was accepted; the pipeline may reach the paused state only later.
    bool pause() override
    {
        return playbin_ != nullptr && gst_element_set_state(playbin_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
    }
    bool run() override
    {
        return playbin_ != nullptr && gst_element_set_state(playbin_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }
    // Refuses negative times. The flush drops data already queued, so pictures from before the
    // jump do not play out first.
    bool seek(double seconds) override
    {
        if (playbin_ == nullptr || seconds < 0)
            return false;
        // Accurate: ASF without an index snaps a key-unit seek to a key frame far before the time.
        return gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                                       static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                       static_cast<gint64>(seconds * GST_SECOND));
    }

    // Empties the appsink and converts only the newest sample, so a caller that polls late skips
    // to the current picture instead of lagging behind. False leaves the caller with the picture
    // it had.
    bool takeFrame(MovieSlot& slot) override
    {
        if (frames_ == nullptr)
            return false;
        GstSample* newest = nullptr;
        for (;;) {
            GstSample* sample = nullptr;
            // A timeout of zero returns at once, with null when no sample is waiting. A sample
            // that does come is owned here and must be released.
            g_signal_emit(frames_, tryPullSample_, 0, static_cast<GstClockTime>(0), &sample);
            if (sample == nullptr)
                break;
            if (newest != nullptr)
                gst_sample_unref(newest);
            newest = sample;
        }
        if (newest == nullptr)
            return false;
        const bool taken = convert(newest, slot);
        gst_sample_unref(newest);
        return taken;
    }

    // Setting the NULL state comes first, as it ends the streaming threads that could still call
    // back; only then are the references dropped. The pointers are nulled, so a repeated call does
    // nothing.
    void unload() override
    {
        if (playbin_ != nullptr)
            gst_element_set_state(playbin_, GST_STATE_NULL);
        for (GstElement** element : {&frames_, &gain_, &pan_, &playbin_}) {
            if (*element != nullptr)
                gst_object_unref(*element);
            *element = nullptr;
        }
        if (bus_ != nullptr)
            gst_object_unref(bus_);
        bus_ = nullptr;
    }

private:
    // Expects bus_ to be set. Without an error message, or with one of another kind, the result
    // stays MoviePlayerFailed.
    int loadFailure()
    {
        int result = MoviePlayerFailed;
        // Messages of other kinds ahead of the error are discarded by this call.
        GstMessage* message = gst_bus_pop_filtered(bus_, GST_MESSAGE_ERROR);
        if (message != nullptr) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            if (error != nullptr) {
                if (error->domain == GST_RESOURCE_ERROR &&
                    (error->code == GST_RESOURCE_ERROR_NOT_FOUND || error->code == GST_RESOURCE_ERROR_OPEN_READ))
                    result = MoviePlayerNotFound;
                ZLOG(sLog, 3, u"movie player error: %a", error->message);
                g_error_free(error);
            }
            gst_message_unref(message);
        }
        return result;
    }

    // Does nothing for elements that are not there, so setVolume can call it at any time. The gain
    // is capped at 10, the largest value the volume element accepts.
    void applyVolume()
    {
        if (gain_ != nullptr)
            g_object_set(gain_, "volume", std::min(10.0, MovieLinearGain(volume_)), nullptr);
        if (pan_ != nullptr)
            g_object_set(pan_, "panorama", static_cast<gfloat>(MoviePanorama(balance_)), nullptr);
    }

    // Returns false, with the slot unchanged, for samples without usable caps, size or data. The
    // size limit of 8192 also bounds the texture, to 8192 * 8192 pixels.
    bool convert(GstSample* sample, MovieSlot& slot)
    {
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (caps == nullptr || buffer == nullptr || gst_caps_get_size(caps) == 0)
            return false;
        const GstStructure* structure = gst_caps_get_structure(caps, 0);
        int width = 0;
        int height = 0;
        if (!gst_structure_get_int(structure, "width", &width) || !gst_structure_get_int(structure, "height", &height) ||
            width <= 0 || height <= 0 || width > 8192 || height > 8192)
            return false;
        const int pitch = MovieSourcePitch(width);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return false;
        bool done = false;
        // Guards the conversion against reading past the mapped data when the buffer is shorter
        // than the caps promise.
        if (map.size >= static_cast<size_t>(pitch) * static_cast<size_t>(height)) {
            // Read once, so that width and height follow the same choice even if another thread
            // changes it meanwhile.
            const bool powerOfTwo = slot.powerOfTwoTextures.load();
            const int textureWidth = powerOfTwo ? PowerOfTwoAtLeast(width) : width;
            const int textureHeight = powerOfTwo ? PowerOfTwoAtLeast(height) : height;
            MovieFrame frame;
            {
                // The back frame's buffer is reused for this one: until it is back, nothing is fresh.
                std::lock_guard<std::mutex> hold(slot.frameMutex);
                std::swap(frame, slot.back);
                slot.backFresh = false;
            }
            // The conversion runs without the lock, so a thread wanting the slot waits only for
            // the two swaps and not for the pixel work.
            frame.pixels.resize(static_cast<size_t>(textureWidth) * static_cast<size_t>(textureHeight));
            frame.width = textureWidth;
            frame.height = textureHeight;
            MovieConvertToX8R8G8B8(map.data, width, height, pitch, frame.pixels.data(), textureWidth, textureHeight,
                                   true);
            // Pixels and flag change under one lock, so whoever holds it never sees the fresh flag
            // with a half-written picture.
            std::lock_guard<std::mutex> hold(slot.frameMutex);
            std::swap(frame, slot.back);
            slot.backFresh = true;
            done = true;
        }
        gst_buffer_unmap(buffer, &map);
        return done;
    }

    // Which element the source is depends on the address, so each property is set only where it
    // exists. ssl-strict makes an HTTPS source reject servers whose certificate does not verify.
    static void onSourceSetup(GstElement*, GstElement* source, gpointer data)
    {
        auto* self = static_cast<GstPlayer*>(data);
        GObject* object = G_OBJECT(source);
        if (HasProperty(object, "timeout"))
            g_object_set(object, "timeout", static_cast<guint>(self->options_.networkTimeoutSeconds), nullptr);
        if (HasProperty(object, "ssl-strict"))
            g_object_set(object, "ssl-strict", TRUE, nullptr);
    }

    // Runs on a streaming thread, so the tap delays the audio branch for as long as it takes. A
    // null sample means end of stream or a stopped sink.
    static GstFlowReturn onPcmSample(GstElement* sink, gpointer data)
    {
        auto* self = static_cast<GstPlayer*>(data);
        GstSample* sample = nullptr;
        g_signal_emit_by_name(sink, "pull-sample", &sample);
        if (sample == nullptr)
            return GST_FLOW_EOS;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // A stereo S16 frame takes 4 bytes, so 4096 bytes are 1024 frames. The pointer holds
            // only until the unmap below; a tap that keeps samples must copy them.
            self->options_.pcmTap(reinterpret_cast<const s16*>(map.data), map.size / 4);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    MovieGstOptions options_;
    const std::atomic<bool>* quit_ = nullptr;
    GstElement* playbin_ = nullptr;
    GstElement* frames_ = nullptr;
    GstElement* gain_ = nullptr;
    GstElement* pan_ = nullptr;
    GstBus* bus_ = nullptr;
    guint tryPullSample_ = 0;
    double volume_ = 0;
    double balance_ = 0;
};
}  // namespace

// The result of the first call is kept: after a failure later calls return false without another
// attempt. Threads that arrive during the start wait for it in call_once.
bool MovieGstInit()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        FidSystemScope system;
        GError* error = nullptr;
        ready = gst_init_check(nullptr, nullptr, &error);
        if (!ready) {
            ZLOG(sLog, 2, u"MovieGstInit: GStreamer could not be started: %a",
                 error != nullptr ? error->message : "unknown error");
            if (error != nullptr)
                g_error_free(error);
        }
    });
    return ready;
}

// Creates no pipeline yet; that is left to load.
std::unique_ptr<PiMoviePlayer> NewMovieGstPlayer(const MovieGstOptions& options)
{
    return std::make_unique<GstPlayer>(options);
}
