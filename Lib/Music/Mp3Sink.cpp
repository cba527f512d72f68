#include "Music/Mp3Sink.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Sound/PixSoundAssetManager2.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include <gst/gst.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace {
LogFacilityHandle sLog(u"Music");

// The decoder hands on at least 100 ms of PCM a buffer (about four frames), so that fewer buffers
// cross the elements after it.
const char* const StandardPipeline =
    "appsrc name=mp3in format=bytes block=false ! mpegaudioparse ! mpg123audiodec min-latency=100000000 ! "
    "audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=44100 ! appsink name=pcmout sync=false";

// Source blocks handed to the pipeline at once, in one buffer (one wake of its streaming thread and
// one pass through the parser's input), about one network read's worth.
constexpr u32 BlocksPerPush = 8;

std::string& PipelineOverride()
{
    static std::string* text = new std::string;
    return *text;
}
std::mutex& PipelineLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// The stopped pipeline of the last sink closed without a fault, kept for the next sink of the same
// pipeline text: stopping and starting one costs about half of making and destroying it.
struct SparePipeline
{
    std::string text;
    GstElement* pipeline = nullptr;
};
SparePipeline& Spare()
{
    static SparePipeline* spare = new SparePipeline;
    return *spare;
}

void DestroyPipeline(GstElement* pipeline)
{
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// The spare pipeline made from this text, if there is one (its reference passes to the caller).
GstElement* TakeSparePipeline(const std::string& text)
{
    std::lock_guard<std::mutex> hold(PipelineLock());
    SparePipeline& spare = Spare();
    if (spare.pipeline == nullptr || spare.text != text)
        return nullptr;
    GstElement* pipeline = spare.pipeline;
    spare.pipeline = nullptr;
    return pipeline;
}

// Keeps a stopped pipeline (and its reference) as the spare; the one it replaces is destroyed.
void KeepSparePipeline(const std::string& text, GstElement* pipeline)
{
    GstElement* replaced = nullptr;
    {
        std::lock_guard<std::mutex> hold(PipelineLock());
        SparePipeline& spare = Spare();
        replaced = spare.pipeline;
        spare.text = text;
        spare.pipeline = pipeline;
    }
    if (replaced != nullptr)
        DestroyPipeline(replaced);
}

bool GstReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        FidSystemScope system;
        GError* error = nullptr;
        ready = gst_init_check(nullptr, nullptr, &error);
        if (!ready) {
            ZLOG(sLog, 2, u"Mp3Sink: GStreamer could not be started: %a",
                 error != nullptr ? error->message : "unknown error");
            if (error != nullptr)
                g_error_free(error);
        }
    });
    return ready;
}

class Mp3SinkImpl final : public Mp3Sink
{
public:
    explicit Mp3SinkImpl(PiStreamingSoundPlayer* player) : player_(player)
    {
        ZLOG(sLog, 4, u"MP3 Decoder starting\n");
        open();
    }
    ~Mp3SinkImpl() override
    {
        close();
        TbufChainDelete(input_, TBUF_HERE);
    }

    bool hasDecoder() override { return hasDecoder_; }
    u32 pendingBytes() override { return TbufChainLength(input_); }
    void endOfStream() override { ended_ = true; }
    bool finished() override { return finished_; }
    bool preBuffering() override { return preBuffering_; }
    const WChar* sinkName() override { return u"MP3 Decoder"; }

    bool receiveMp3Data(PoTbuf* tbuf) override
    {
        if (!hasDecoder_) {
            tbuf->deleteMe(TBUF_HERE);
            return false;
        }
        tbuf->setNext(nullptr);
        TbufChainAppend(&input_, PoTbufChain::fromTbuf(tbuf));
        if (TbufChainLength(input_) > Mp3SinkMaxBacklogBytes)
            return false;
        if (preBuffering_ && TbufChainLength(input_) < Mp3SinkPrebufferBytes)
            return true;
        preBuffering_ = false;
        return decode();
    }

    bool decode() override
    {
        if (!hasDecoder_)
            return false;
        deliver();
        // Blocks of 522 bytes go a few at a time; the player's room is asked before each block.
        for (bool room = true; room && TbufChainLength(input_) >= Mp3SinkBlockBytes;) {
            const u32 available = TbufChainLength(input_) / Mp3SinkBlockBytes;
            u32 blocks = 0;
            while (blocks < std::min(available, BlocksPerPush) && (room = playerHasRoom()))
                ++blocks;
            if (blocks == 0)
                return true;
            if (!convertBlocks(blocks)) {
                close();
                return false;
            }
            input_ = input_->deleteBytesAtFront(blocks * Mp3SinkBlockBytes, TBUF_HERE);
            deliver();
        }
        if (TbufChainLength(input_) >= Mp3SinkBlockBytes)
            return true;
        if (ended_ && !finished_) {
            if (!playerHasRoom())
                return true;
            if (!finish()) {
                close();
                return false;
            }
        }
        return true;
    }

private:
    bool playerHasRoom()
    {
        const double fill = player_ != nullptr ? player_->bufferedTime() / Mp3SinkPlayerCapacitySeconds : 0.0;
        return fill <= Mp3SinkMaxFill;
    }

    void open()
    {
        if (!GstReady()) {
            ZLOG(sLog, 2, u"tag=464b4000 No MP3 decoder available (GStreamer could not start)");
            return;
        }
        std::string text;
        {
            std::lock_guard<std::mutex> hold(PipelineLock());
            text = PipelineOverride().empty() ? StandardPipeline : PipelineOverride();
        }
        FidSystemScope system;
        GError* error = nullptr;
        GstElement* pipeline = TakeSparePipeline(text);
        if (pipeline != nullptr)
            ZLOG(sLog, 5, u"MP3 decoder pipeline reused\n");
        else
            pipeline = gst_parse_launch(text.c_str(), &error);
        if (error != nullptr) {
            ZLOG(sLog, 2, u"tag=464b4000 No MP3 decoder available: %a", error->message);
            g_error_free(error);
            if (pipeline != nullptr)
                gst_object_unref(pipeline);
            return;
        }
        GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "mp3in");
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "pcmout");
        if (source != nullptr) {
            GstCaps* caps = gst_caps_from_string("audio/mpeg,mpegversion=(int)1");
            g_object_set(source, "caps", caps, nullptr);
            gst_caps_unref(caps);
        }
        // The end of the stream reaches the bus at once; what the sink holds is taken after it.
        if (sink != nullptr && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "wait-on-eos") != nullptr)
            g_object_set(sink, "wait-on-eos", FALSE, nullptr);
        if (source == nullptr || sink == nullptr ||
            gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            ZLOG(sLog, 2, u"tag=4a2d3980 The MP3 decoder pipeline could not start\n");
            if (source != nullptr)
                gst_object_unref(source);
            if (sink != nullptr)
                gst_object_unref(sink);
            DestroyPipeline(pipeline);
            return;
        }
        text_ = text;
        pipeline_ = pipeline;
        source_ = source;
        sink_ = sink;
        bus_ = gst_element_get_bus(pipeline);
        pushBuffer_ = g_signal_lookup("push-buffer", G_OBJECT_TYPE(source));
        endOfStream_ = g_signal_lookup("end-of-stream", G_OBJECT_TYPE(source));
        tryPullSample_ = g_signal_lookup("try-pull-sample", G_OBJECT_TYPE(sink));
        hasDecoder_ = true;
        ZLOG(sLog, 3, u"MP3 decoder ready for data!");
    }

    void close()
    {
        if (!hasDecoder_)
            return;
        FidSystemScope system;
        // Stopping flushes what the elements hold; the bus drops what is left on it.
        const bool reusable =
            !faulty_ && gst_element_set_state(pipeline_, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
        gst_bus_set_flushing(bus_, TRUE);
        gst_bus_set_flushing(bus_, FALSE);
        gst_object_unref(bus_);
        gst_object_unref(source_);
        gst_object_unref(sink_);
        if (reusable)
            KeepSparePipeline(text_, pipeline_);
        else
            DestroyPipeline(pipeline_);
        bus_ = nullptr;
        source_ = sink_ = pipeline_ = nullptr;
        hasDecoder_ = false;
        ZLOG(sLog, 3, u"MP3 decoder deleted\n");
    }

    // Pushes the last partial block and the end of the stream, waits for the pipeline's end (at
    // most two seconds), then hands on everything it holds: one wait, not one a decoded frame.
    bool finish()
    {
        if (const u32 rest = TbufChainLength(input_); rest > 0) {
            u8 tail[Mp3SinkBlockBytes];
            input_->copyChainData(0, tail, rest);
            if (!convert(tail, rest))
                return false;
            TbufChainDelete(input_, TBUF_HERE);
            input_ = nullptr;
        }
        bool failed = false;
        {
            FidSystemScope system;
            GstFlowReturn flow = GST_FLOW_OK;
            g_signal_emit(source_, endOfStream_, 0, &flow);
            GstMessage* message = gst_bus_timed_pop_filtered(
                bus_, 2 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            if (message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                logError(message);
                failed = true;
            }
            faulty_ = faulty_ || message == nullptr;
            if (message != nullptr)
                gst_message_unref(message);
        }
        deliver();
        if (failed)
            return false;
        finished_ = true;
        return true;
    }

    void logError(GstMessage* message)
    {
        faulty_ = true;
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        ZLOG(sLog, 2, u"tag=075cbac1 MP3Sink: the MP3 decoder failed: %a\n",
             error != nullptr ? error->message : "unknown error");
        if (error != nullptr)
            g_error_free(error);
    }

    // False (logged) once the pipeline has reported an error.
    bool pipelineFailed()
    {
        GstMessage* message = gst_bus_pop_filtered(bus_, GST_MESSAGE_ERROR);
        if (message == nullptr)
            return false;
        logError(message);
        gst_message_unref(message);
        return true;
    }

    bool pushed(GstFlowReturn flow)
    {
        if (flow == GST_FLOW_OK)
            return true;
        faulty_ = true;
        ZLOG(sLog, 2, u"tag=075cbac1 MP3Sink: unexpected return code from MP3 decoder: %d\n", static_cast<int>(flow));
        return false;
    }

    // Pushes source bytes; false when the pipeline has failed.
    bool convert(const u8* block, u32 length)
    {
        FidSystemScope system;
        if (pipelineFailed())
            return false;
        GstBuffer* buffer = gst_buffer_new_memdup(block, length);
        GstFlowReturn flow = GST_FLOW_OK;
        g_signal_emit(source_, pushBuffer_, 0, buffer, &flow);
        gst_buffer_unref(buffer);
        return pushed(flow);
    }

    // Pushes the input's first blocks together in one buffer.
    bool convertBlocks(u32 blocks)
    {
        FidSystemScope system;
        if (pipelineFailed())
            return false;
        const u32 bytes = blocks * Mp3SinkBlockBytes;
        GstBuffer* all = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        GstMapInfo map;
        if (all == nullptr || !gst_buffer_map(all, &map, GST_MAP_WRITE)) {
            if (all != nullptr)
                gst_buffer_unref(all);
            ZLOG(sLog, 2, u"tag=075cbac1 MP3Sink: no buffer for %u source bytes\n", bytes);
            return false;
        }
        input_->copyChainData(0, map.data, bytes);
        gst_buffer_unmap(all, &map);
        GstFlowReturn flow = GST_FLOW_OK;
        g_signal_emit(source_, pushBuffer_, 0, all, &flow);
        gst_buffer_unref(all);
        return pushed(flow);
    }

    // Hands the PCM decoded so far to the player in pieces of at most 16,384 bytes.
    void deliver()
    {
        for (;;) {
            GstSample* sample = nullptr;
            {
                FidSystemScope system;
                g_signal_emit(sink_, tryPullSample_, 0, static_cast<GstClockTime>(0), &sample);
            }
            if (sample == nullptr)
                return;
            deliverSample(sample);
        }
    }

    // Hands one sample's PCM to the player and releases the sample.
    void deliverSample(GstSample* sample)
    {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const u32 length = static_cast<u32>(map.size) & ~1u;
            for (u32 at = 0; at < length; at += Mp3SinkMaxPieceBytes) {
                const u32 piece = std::min(Mp3SinkMaxPieceBytes, length - at);
                PoTbuf* out = NewTbuf();
                PiTbufBlock* tbufBlock = NewTbufBlock(piece, TBUF_HERE);
                std::copy(map.data + at, map.data + at + piece, tbufBlock->rwData());
                out->addTail(tbufBlock);
                if (player_ != nullptr)
                    player_->write(out);
                out->deleteMe(TBUF_HERE);
            }
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }

    PiStreamingSoundPlayer* player_;
    PoTbufChain* input_ = nullptr;
    bool preBuffering_ = true;
    bool hasDecoder_ = false;
    bool ended_ = false;
    bool finished_ = false;
    GstElement* pipeline_ = nullptr;
    GstElement* source_ = nullptr;
    GstElement* sink_ = nullptr;
    GstBus* bus_ = nullptr;
    std::string text_;
    // The pipeline reported an error or did not end when asked: it is not kept for another sink.
    bool faulty_ = false;
    guint pushBuffer_ = 0;
    guint endOfStream_ = 0;
    guint tryPullSample_ = 0;
};
}  // namespace

Mp3Sink* NewMp3Sink(PiStreamingSoundPlayer* player)
{
    return new Mp3SinkImpl(player);
}

void SetMp3SinkPipelineForTest(const char* pipeline)
{
    std::lock_guard<std::mutex> hold(PipelineLock());
    PipelineOverride() = pipeline != nullptr ? pipeline : "";
}
