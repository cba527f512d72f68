/*
 * Hosts one Flash movie inside a Win32-style UI, standing between the runtime that plays it and
 * the window, event distributor, environment and services around it. loadMovie starts the runtime
 * and sets activated_, the flag that gates painting, input and variables. UI events enter through
 * onUiEvent, which filters keys, keeps the mouse capture and forwards what is left to the runtime.
 * Pixels leave through repaint, and the runtime's callbacks go on to the movie's user or to
 * commands_. Requests to the outside prefer an object found in the environment and mostly fall
 * back on services_. Timers run on the event queue against one time base shared by the process.
 */
#include "UiWin32/Win32UiFlashMovie.h"

#include "Env/EnvAccessors.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "SoundDriver/PixSoundManager3.h"
#include "LogApi/Log.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"
#include "TimeApi/PiTimeClock.h"
#include "Ui/UiKeyCode.h"
#include "UiWin32/Win32Messages.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

static LogFacilityHandle sLog(u"UiWin32");

namespace {

constexpr u32 WmCancelMode = 0x001F;
constexpr u32 WmHelp = 0x0053;
constexpr u32 WmDeadChar = 0x0103;
constexpr u32 WmSysChar = 0x0106;
constexpr u32 WmSysDeadChar = 0x0107;

// A pixel from its drawings over black and over white (0xRRGGBB each), as red, green, blue, alpha
// from the lowest byte up: the colour the average of the two, rounded down; alpha 255 less a
// third of the difference of their channel sums, rounded (a third never ends in a half), at most
// 255. Plain arithmetic, so that rows of pixels vectorise.
inline u32 ComposedPixel(u32 black, u32 white)
{
    const u32 blackSum = (black & 0xff) + ((black >> 8) & 0xff) + ((black >> 16) & 0xff);
    const u32 whiteSum = (white & 0xff) + ((white >> 8) & 0xff) + ((white >> 16) & 0xff);
    // 256 more than the rounded third of whiteSum - blackSum (from -765 to 765).
    const u32 third = (whiteSum + 769 - blackSum) / 3;
    // Equal drawings give third = 256 and alpha 255. Black 0 against white 0xffffff gives (765 +
    // 769) / 3 = 511 and alpha 0. The cap matters when the white drawing is darker than the black
    // one: third drops below 256 and the result would overflow the alpha byte.
    const u32 alpha = std::min(511 - third, 255u);
    // Averages three channels in one word: the shared bits plus half of the differing bits. The
    // mask clears each channel's lowest bit first, so the shift cannot push it into the channel
    // below.
    const u32 average = (black & white) + (((black ^ white) & 0xfefefeu) >> 1);
    return ((average >> 16) & 0xff) | (average & 0xff00) | ((average & 0xff) << 16) | (alpha << 24);
}

// The same from drawings whose words hold the colour's bytes in memory order (0xBBGGRR), giving
// red, green, blue, alpha.
inline u32 ComposedPixelInOrder(u32 black, u32 white)
{
    const u32 blackSum = (black & 0xff) + ((black >> 8) & 0xff) + ((black >> 16) & 0xff);
    const u32 whiteSum = (white & 0xff) + ((white >> 8) & 0xff) + ((white >> 16) & 0xff);
    const u32 third = (whiteSum + 769 - blackSum) / 3;
    const u32 alpha = std::min(511 - third, 255u);
    const u32 average = (black & white) + (((black ^ white) & 0xfefefeu) >> 1);
    // Red is already in the lowest byte here, so the average needs no swap of red and blue, unlike
    // in ComposedPixel.
    return (average & 0xffffffu) | (alpha << 24);
}

inline void StorePixel(u8* out, u32 value)
{
    // The copy goes byte by byte in effect because out is a plain byte pointer: it need not be
    // aligned for a u32, and the compiler may assume nothing about aliasing.
    std::memcpy(out, &value, 4);
}

// Columns from..to of a row from premultiplied 0xAARRGGBB pixels (line[col + dx]), drawn over
// black and over white in registers.
void ComposeRow(const u32* line, int dx, int from, int to, u8* out)
{
    // The caller must pick from and to so that col + dx stays inside the frame's row; nothing is
    // checked here. Worked pixel: 0x80800000 is 0x800000 over black and 0xff7f7f over white, the
    // channel sums are 128 and 509, and the bytes stored are 191, 63, 63, 128.
    for (int col = from; col < to; ++col) {
        const u32 p = line[col + dx];
        const u32 black = p & 0xffffffu;
        StorePixel(out + static_cast<size_t>(col) * 4,
                   ComposedPixel(black, FlashAddBytes(black, (255 - (p >> 24)) * 0x010101u)));
    }
}

// The same from pixels whose bytes are red, green, blue, alpha.
void ComposeRowRgba(const u32* line, int dx, int from, int to, u8* out)
{
    for (int col = from; col < to; ++col) {
        u32 p;
        std::memcpy(&p, line + col + dx, 4);
        // The arithmetic below needs red in the lowest byte and alpha in the highest, which a
        // plain load gives only on a little-endian machine.
        if constexpr (std::endian::native != std::endian::little)
            p = __builtin_bswap32(p);
        const u32 black = p & 0xffffffu;
        StorePixel(out + static_cast<size_t>(col) * 4,
                   ComposedPixelInOrder(black, FlashAddBytes(black, (255 - (p >> 24)) * 0x010101u)));
    }
}

// Columns from..to of a row off the frame: transparent.
void ComposeTransparent(int from, int to, u8* out)
{
    // Comes to 127, 127, 127 with alpha 0, the same bytes that a fully transparent frame pixel
    // composes to, so the frame's edge leaves no difference.
    const u32 transparent = ComposedPixel(0, 0xffffffu);
    for (int col = from; col < to; ++col)
        StorePixel(out + static_cast<size_t>(col) * 4, transparent);
}

// The time base and the last timer time, one of each for the process.
bool sTimeBaseSet = false;
double sTimeBase = 0;
// Zero means that no timer has fired since the base was set, and onEvent then skips its jump
// check.
double sLastTimerTime = 0;

// Seconds since the first call. That call fixes the base and returns 0, so anything that reads
// sTimeBase directly has to call this first.
double Now(PiEventQueue* queue)
{
    const double clock = queue->timeClock()->time();
    if (!sTimeBaseSet) {
        sTimeBase = clock;
        sTimeBaseSet = true;
    }
    return clock - sTimeBase;
}

// The virtual key of a key message's scan code (lParam bits 16 to 23).
u32 VirtualKeyOfScanCode(u32 lParam)
{
    UiKeyTranslation key;
    // The scan code is looked up as an evdev code. A code without a translation gives 0, which
    // matches none of the keys tested for.
    return UiVirtualKeyFromEvdev((lParam >> 16) & 0xff, &key) ? key.virtualKey : 0;
}

bool IsControlKey(u32 vk)
{
    return vk == Vk::Control || vk == Win32VkLControl || vk == Win32VkRControl;
}

UiNativeRect Intersect(const UiNativeRect& a, const UiNativeRect& b)
{
    UiNativeRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet become empty instead of negative: 0..10 against 20..30 gives
    // left 20 and right 10, and right is raised to 20. Callers can then test the width and height
    // for 0.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

}  // namespace

bool Win32UiFlashMovieKeyboardFocusTrampoline::holder() const
{
    return distributor_ != nullptr && face_ != nullptr && distributor_->keyboardSink() == face_;
}

bool Win32UiFlashMovieKeyboardFocusTrampoline::hasFocus()
{
    // Loss of the focus is noticed lazily: if this object had made its face the keyboard sink and
    // another sink is there now, the focus is gone. Focus taken without holding the sink has no
    // such test and lasts until dropFocus.
    if (holding_ && !holder()) {
        holding_ = false;
        focus_ = false;
    }
    return focus_;
}

void Win32UiFlashMovieKeyboardFocusTrampoline::leave()
{
    // The sink is cleared only while it is still ours; otherwise this would take the keyboard from
    // whoever claimed it since. focus_ is left to the callers.
    if (holding_ && holder())
        distributor_->setKeyboardSink(nullptr);
    holding_ = false;
}

// Returns true only when the focus changes, which lets setKeyboardFocus tell the movie once per
// change. With hold false the focus is noted but the distributor's sink is left alone.
bool Win32UiFlashMovieKeyboardFocusTrampoline::takeFocus(bool hold)
{
    if (hasFocus())
        return false;
    focus_ = true;
    if (hold && distributor_ != nullptr && face_ != nullptr) {
        if (!holder())
            distributor_->setKeyboardSink(face_);
        holding_ = true;
    }
    return true;
}

bool Win32UiFlashMovieKeyboardFocusTrampoline::dropFocus()
{
    if (!hasFocus())
        return false;
    focus_ = false;
    leave();
    return true;
}

void Win32UiFlashMovieKeyboardFocusTrampoline::setDistributor(PoUiDistributor* distributor, PiUiEventSink* face,
                                                               bool hold)
{
    // Read before leave(), which clears holding_ and with it the means to see that the sink has
    // been taken. leave() in turn has to run while distributor_ and face_ still name the old pair.
    const bool focus = hasFocus();
    leave();
    distributor_ = distributor;
    face_ = face;
    if (focus) {
        // takeFocus returns early when the focus is already held, so the flag is lowered first to
        // make it claim the sink of the new distributor.
        focus_ = false;
        takeFocus(hold);
    }
}

Win32UiFlashMovie::Win32UiFlashMovie(PiFlashRuntime* runtime, PiUiNativeDesktop* desktop, PiEventQueue* queue,
                                     PiFlashCommandTarget* services)
    : runtime_(runtime), desktop_(desktop), queue_(queue), services_(services),
      focus_(ZAMTA_NEW_TAG("Win32UiFlashMovieKeyboardFocusTrampoline", SystemNew, false)
                 Win32UiFlashMovieKeyboardFocusTrampoline(nullptr, nullptr))
{
    // Escape, 162 and the separate arrow keys go to the client, not to the movie.
    for (int code : {27, 162, 165, 166, 167, 168})
        released_[code] = 1;
    // Not activated yet, so this only fills in clip_ and position_ and does not touch the runtime,
    // which may be null.
    updateRects();
}

Win32UiFlashMovie::~Win32UiFlashMovie()
{
    // Everything that holds a pointer to this movie has to let go before the members die: the GUI
    // service, the distributor, the property manager, pending system messages and the timer
    // events. The service and the helper are reached through environment_.
    leaveGuiService();
    setCapture(false);
    focus_->dropFocus();
    if (propMan_ != nullptr)
        propMan_->removeFlashPropListener(this);
    if (PixGuiManFlashHelper* helper = environment_ != nullptr ? GetGuiManFlashHelper(environment_) : nullptr)
        helper->cancelFlashSystemMessages(this);
    delete focus_;
    for (const TimerNode& node : timers_)
        queue_->removeEvent(node.currentEvent);
    if (runtime_ != nullptr)
        runtime_->releaseRuntime();
}

void Win32UiFlashMovie::setUiFlashMovieUser(PixUiFlashMovieUser* user)
{
    user_ = user;
    if (user_ == nullptr)
        return;
    // A new user has seen none of the movie, so the whole clip rectangle is invalidated after it
    // is activated.
    user_->activate();
    onRuntimeInvalidate(&clip_);
}

void Win32UiFlashMovie::setUiEventDistributor(PoUiDistributor* distributor, PiUiEventSink* face)
{
    // The capture is given back to the old distributor before the pointer is replaced. capture_
    // itself stays set, so a capture in progress carries over to the new distributor below.
    if (distributor_ != nullptr && distributor_->captureHolder() == this)
        distributor_->setCaptureHolder(nullptr);
    distributor_ = distributor;
    face_ = face;
    focus_->setDistributor(distributor, face, activated_);
    if (capture_ && distributor_ != nullptr)
        distributor_->setCaptureHolder(this);
}

namespace {

std::u16string Text(const StringId& id)
{
    return id.chars() != nullptr ? std::u16string(id.chars()) : std::u16string();
}

}  // namespace

void Win32UiFlashMovie::setEnvironment(PixEnvironment* environment)
{
    // The old environment's registrations are undone first, while environment_ and propMan_ still
    // point at it. After a null environment the method stops with those links cleared, and
    // initial_ keeps its earlier values.
    leaveGuiService();
    if (propMan_ != nullptr)
        propMan_->removeFlashPropListener(this);
    if (PixGuiManFlashHelper* helper = environment_ != nullptr ? GetGuiManFlashHelper(environment_) : nullptr)
        helper->cancelFlashSystemMessages(this);
    environment_ = environment;
    spawner_ = nullptr;
    urlGenerator_ = nullptr;
    propMan_ = nullptr;
    if (environment == nullptr)
        return;
    spawner_ = static_cast<PixOutZamtaWindowSpawner*>(environment->variable(OutZamtaWindowSpawnerEnvName));
    urlGenerator_ = static_cast<PixUrlGenerate*>(environment->variable(StringId(u"urlGenerator")));
    // Has no effect if the environment names no queue or while timers_ is not empty; see
    // setEventQueue.
    setEventQueue(static_cast<PiEventQueue*>(environment->variable(EventQueueEnvName)));
    propMan_ = GetGuiManFlashPropMan(environment);
    initial_.pilotDoid = EnvIntegerVariable(environment, StringId(u"pilotDoid"), 0);
    initial_.homeAvMan = Text(EnvStringVariable(environment, StringId(u"avManAddrStringId"), StringId()));
    initial_.derArevRoot.clear();
    initial_.localResourcesHostAndPortRoot.clear();
    // Needs urlGenerator_ from above; without one urlGenEntry asks services_. The values gathered
    // in initial_ reach the movie only through loadMovie, so the environment should be set before
    // the load.
    initial_.hasDerArevRoot = urlGenEntry(u"DerArevRoot", &initial_.derArevRoot);
    initial_.hasLocalResourcesHostAndPortRoot =
        urlGenEntry(u"LocalResourcesHostAndPortRoot", &initial_.localResourcesHostAndPortRoot);
}

void Win32UiFlashMovie::listWithGuiService()
{
    // Listing happens once: later loads find guiService_ set and return. If the service was
    // absent, the next loadMovie looks again.
    if (guiService_ != nullptr || environment_ == nullptr)
        return;
    guiService_ = static_cast<PixGuiService*>(environment_->variable(StringId(GuiServiceMoviesEnvName)));
    if (guiService_ != nullptr)
        guiService_->addFlashMovie(&serviceEntry_);
}

void Win32UiFlashMovie::leaveGuiService()
{
    if (guiService_ == nullptr)
        return;
    // The service may have gone from the environment before the movie.
    if (environment_ != nullptr &&
        environment_->variable(StringId(GuiServiceMoviesEnvName)) == static_cast<void*>(guiService_))
        guiService_->removeFlashMovie(&serviceEntry_);
    guiService_ = nullptr;
}

StringId Win32UiFlashMovie::ServiceEntry::movieName()
{
    return StringId(host->name_.c_str());
}

void Win32UiFlashMovie::ServiceEntry::onFsCommand(const StringId& command, const WChar* args)
{
    // The service may pass null for either string; both become empty text before they reach the
    // command handler.
    host->onFsCommand(command.chars() != nullptr ? command.chars() : u"", args != nullptr ? args : u"");
}

void Win32UiFlashMovie::onFlashPropChanged(GuiManFlashPropEntry* entry, const StringId& value)
{
    setFlashVariable(Text(entry->name), Text(value));
}

void Win32UiFlashMovie::onFlashSystemMessageAnswer(const StringId& tag, const StringId& button)
{
    // The tag is the Flash variable that showSysMesg was given for the answer. A null tag means
    // the movie asked for none, and the button is not reported to it.
    if (!tag.isNull())
        setFlashVariable(Text(tag), Text(button));
}

void Win32UiFlashMovie::loadMovie(const std::u16string& url)
{
    url_ = url;
    // The name is set before the movie is listed, because the service entry answers movieName()
    // from it.
    name_ = url;
    listWithGuiService();
    // The runtime and the log get at most the first 191 characters; url_ and name_ keep the full
    // text.
    const std::u16string shown = url.substr(0, 191);
    ZLOG(sLog, 4, u"Win32UiFlashMovie ::CreateShockwave ready to load movie from url %s\n", shown.c_str());
    const PiFlashRuntime::Variables variables = Win32UiFlashCommands::initialVariables(initial_);
    if (runtime_ == nullptr || !runtime_->load(shown, variables, this))
        return;
    // Has to come before updateRects, which passes the rectangles to the runtime only when the
    // movie is activated. Sizes set before the load reach the runtime here.
    activated_ = true;
    updateRects();
    for (const auto& [key, value] : variables)
        ZLOG(sLog, 4, u"Win32UiFlashMovie(%s) ::setFlashVariable( %s, %s )\n", name_.c_str(), key.c_str(), value.c_str());
}

void Win32UiFlashMovie::setFlashVariable(const std::u16string& key, const std::u16string& value)
{
    ZLOG(sLog, 4, u"Win32UiFlashMovie(%s) ::setFlashVariable( %s, %s )\n", name_.c_str(), key.c_str(), value.c_str());
    // Before activation the value is logged and dropped, not queued; values needed from the start
    // belong in initial_.
    if (activated_) {
        runtime_->setVariable(key, value);
        return;
    }
    ZLOG(sLog, 4, u"tag=17c9f832 Attempt to set variable [key=%s, value=%s] on a non-activated flash control (%s)\n",
         key.c_str(), value.c_str(), name_.c_str());
    ZLOG(sLog, 4, u"Perhaps the user has disabled windowless flash using windows/system32/mms.cfg");
}

void Win32UiFlashMovie::callFunction(const std::u16string& xml)
{
    if (activated_)
        runtime_->callFunction(xml);
}

void Win32UiFlashMovie::setEventQueue(PiEventQueue* queue)
{
    // The event ids in timers_ belong to the current queue, so it cannot be exchanged while a
    // timer is listed: removeEvent would then go to the wrong queue.
    if (queue != nullptr && timers_.empty())
        queue_ = queue;
}

void Win32UiFlashMovie::setKeyboardFocus(bool on)
{
    // Key-ups may go elsewhere while the focus is away, so keys remembered as held are forgotten
    // on each call, even one that changes nothing.
    clearHeldKeys();
    // An unactivated movie only notes the focus and does not claim the keyboard sink. The movie's
    // variable is written only when the focus really changed.
    if (on ? focus_->takeFocus(activated_) : focus_->dropFocus())
        setFlashVariable(u"Zamta_KeyboardFocusEnabled", on ? u"1" : u"0");
}

void Win32UiFlashMovie::setPosition(int x, int y)
{
    x_ = x;
    y_ = y;
    updateRects();
}

void Win32UiFlashMovie::setWidth(int width)
{
    width_ = width;
    // The stage grows with the clip but does not shrink with it: a width of 300 and then 200
    // leaves a stage 300 wide.
    stageWidth_ = std::max(stageWidth_, width);
    updateRects();
}

void Win32UiFlashMovie::setHeight(int height)
{
    height_ = height;
    stageHeight_ = std::max(stageHeight_, height);
    updateRects();
}

void Win32UiFlashMovie::setStageWidthHeight(int width, int height)
{
    // The stage never shrinks below the size the owner set.
    stageWidth_ = std::max(width, width_);
    stageHeight_ = std::max(height, height_);
    updateRects();
}

void Win32UiFlashMovie::updateRects()
{
    const UiNativeRect clip{x_, y_, x_ + width_, y_ + height_};
    const UiNativeRect position{x_, y_, x_ + stageWidth_, y_ + stageHeight_};
    // clip_ and position_ change only if the runtime accepts them, so painting and invalidation go
    // on using the rectangles it really has. Before activation they are simply recorded.
    if (!activated_ || runtime_->setRects(position, clip)) {
        clip_ = clip;
        position_ = position;
    }
}

bool Win32UiFlashMovie::hitTest(int x, int y)
{
    return activated_ && runtime_->hitTest(x, y);
}

bool Win32UiFlashMovie::repaintFailed()
{
    ZLOG(sLog, 2, u"Win32UiFlashWindow(%s)::repaint() error detected during repaint.  Aborting.", name_.c_str());
    return true;
}

// Returns true on failure and false when painted or when there was nothing to paint. rect is
// relative to the movie's corner; asked and r are in the coordinates of clip_, and m is r moved
// back to index the raster.
bool Win32UiFlashMovie::repaint(GrasterDesc& raster, const GraPointRect& rect)
{
    if (!activated_)
        return repaintFailed();
    const UiNativeRect asked{rect.x + clip_.left, rect.y + clip_.top, rect.x + clip_.left + rect.width,
                             rect.y + clip_.top + rect.height};
    const UiNativeRect r = Intersect(asked, clip_);
    const UiNativeRect m{r.left - clip_.left, r.top - clip_.top, r.right - clip_.left, r.bottom - clip_.top};
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (w == 0 || h == 0)
        return false;
    // The raster must hold the movie rectangle.
    if (raster.data == nullptr || raster.bytesPerPixel != 4 || m.right > raster.width || m.bottom > raster.height ||
        raster.stride < raster.width * 4)
        return repaintFailed();
    FlashFrame frame;
    if (runtime_->frame(&frame)) {
        ZLOG(sLog, 5, u"Draw movie - %s\n", url_.c_str());
        // dx turns a column of the output into a column of the frame. With r.left 10, frame.left
        // 14, width 20 and w 30, dx is -4, from is 4 and to is 24: columns 0 to 3 and 24 to 29
        // become transparent and the rest come from the frame.
        const int dx = r.left - frame.left;
        const int from = std::clamp(-dx, 0, w);
        const int to = std::clamp(frame.width - dx, from, w);
        for (int t = 0; t < h; ++t) {
            u8* out = raster.data + static_cast<ptrdiff_t>(m.top + t) * raster.stride + static_cast<ptrdiff_t>(m.left) * 4;
            const int y = r.top + t - frame.top;
            if (y < 0 || y >= frame.height) {
                ComposeTransparent(0, w, out);
                continue;
            }
            // The frame's stride counts pixels, while the raster's counts bytes.
            const u32* line = frame.pixels + static_cast<ptrdiff_t>(y) * frame.stride;
            ComposeTransparent(0, from, out);
            if (frame.rgba)
                ComposeRowRgba(line, dx, from, to, out);
            else
                ComposeRow(line, dx, from, to, out);
            ComposeTransparent(to, w, out);
        }
        return false;
    }
    // Without a frame to read, the movie is drawn twice and its alpha recovered from the
    // difference between the two. The buffers are members, so repaints of a similar size reuse
    // their memory.
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    overBlack_.resize(bytes);
    overWhite_.resize(bytes);
    if (!runtime_->draw(r, 0x000000, overBlack_.data()))
        return repaintFailed();
    ZLOG(sLog, 5, u"Draw movie - %s\n", url_.c_str());
    if (!runtime_->draw(r, 0xffffff, overWhite_.data()))
        return repaintFailed();
    // Rows run bottom-up in both drawings.
    const u8* b = overBlack_.data();
    const u8* wp = overWhite_.data();
    // The sources are read forwards while the output row counts down from the bottom. Their bytes
    // are blue, green, red and one that is ignored.
    for (int i = m.bottom - 1; i >= m.top; --i) {
        u8* out = raster.data + static_cast<ptrdiff_t>(i) * raster.stride + static_cast<ptrdiff_t>(m.left) * 4;
        for (int j = 0; j < w; ++j, b += 4, wp += 4, out += 4) {
            const u32 black = b[0] | (u32{b[1]} << 8) | (u32{b[2]} << 16);
            const u32 white = wp[0] | (u32{wp[1]} << 8) | (u32{wp[2]} << 16);
            StorePixel(out, ComposedPixel(black, white));
        }
    }
    return false;
}

void Win32UiFlashMovie::clearHeldKeys()
{
    held_[0] = held_[1] = held_[2] = 0;
}

// Decides whether a key message may reach the movie. Control keys may not, and characters may. A
// key-up passes only if its key-down did, so the movie sees matched pairs.
bool Win32UiFlashMovie::heldKeyAllows(u32 message, u32 wParam, u32 lParam)
{
    if (IsControlKey(VirtualKeyOfScanCode(lParam)))
        return false;
    if (message == Win32Msg::Char)
        return true;
    u32* slot = std::find(std::begin(held_), std::end(held_), wParam);
    // 0 marks a free slot in held_, so a wParam of 0 must not count as a held key.
    const bool held = wParam != 0 && slot != std::end(held_);
    if (message == Win32Msg::KeyDown) {
        // An auto-repeat passes only if the first press was accepted here. A key already down when
        // the movie got the focus is therefore refused until it is released and pressed again.
        if ((lParam & Win32KeyPreviousStateBit) != 0 || held)
            return held;
        u32* free = std::find(std::begin(held_), std::end(held_), 0u);
        // There are three slots, so a fourth key pressed while three are held is refused, and its
        // key-up is refused too.
        if (free == std::end(held_))
            return false;
        *free = wParam;
        return true;
    }
    if (message == Win32Msg::KeyUp) {
        if (!held)
            return false;
        *slot = 0;
        return true;
    }
    return true;
}

Win32UiFlashMovie::Input Win32UiFlashMovie::forward(UiEvent& event, u32 message, bool consumeAlways)
{
    const bool taken = runtime_->forwardMessage(message, event.nativeWParam, static_cast<s32>(event.nativeLParam));
    // The result is 0 only when the runtime took the message. consumeAlways changes what the
    // caller is told, not this value.
    event.result = taken ? 0 : 1;
    return taken || consumeAlways ? Input::Consumed : Input::PassOn;
}

void Win32UiFlashMovie::forwardCommand(u64 wParam, s64 lParam)
{
    if (activated_)
        runtime_->forwardMessage(Win32Msg::Command, wParam, lParam);
}

Win32UiFlashMovie::Input Win32UiFlashMovie::onUiEvent(UiEvent& event)
{
    if (!activated_)
        return Input::Dropped;
    u32 message = event.nativeMessage;
    const bool keyEvent = event.type == UiEventTypeKeyDown || event.type == UiEventTypeKeyUp;
    // Backspace reaches the movie as the key-down made from its character message.
    if (!keyEvent && lastKeyCode_ == UiCharacterBackspace && message == Win32Msg::Char)
        message = Win32Msg::KeyDown;
    if (keyEvent) {
        lastKeyCode_ = event.value0;
        // The real key-down is swallowed because the character message that follows is turned into
        // one above; passing both would delete twice. Win32 uses 8 both as the character and as
        // the virtual key of Backspace, so wParam fits either message.
        if (event.value0 == UiCharacterBackspace && message == Win32Msg::KeyDown)
            return Input::Consumed;
    }
    if (message == 0)
        return Input::PassOn;

    bool allowed = true;
    if (message == Win32Msg::KeyDown || message == Win32Msg::KeyUp || message == Win32Msg::Char) {
        // Runs before the shortcut test so that held_ follows the C, V and X keys too: if Control
        // is let go first, the key-up still finds and frees its slot.
        allowed = heldKeyAllows(message, event.nativeWParam, event.nativeLParam);
        // The scan code is used because with Control down a character message carries a control
        // code, such as 3 for Control+C, and not the letter.
        const u32 vk = VirtualKeyOfScanCode(event.nativeLParam);
        const bool control = desktop_ != nullptr && (desktop_->keyHeld(Vk::Control) ||
                                                     desktop_->keyHeld(Win32VkLControl) ||
                                                     desktop_->keyHeld(Win32VkRControl));
        if (control && (vk == 'C' || vk == 'V' || vk == 'X')) {
            // Key-down, key-up and character are all consumed, but only the character sends the
            // message, so one press gives one copy, cut or paste.
            if (message == Win32Msg::Char)
                onFlashMessage(vk == 'C' ? u"copyText" : vk == 'V' ? u"pasteText" : u"cutText", u"");
            return Input::Consumed;
        }
    }
    switch (message) {
    case Win32Msg::KeyDown:
    case Win32Msg::KeyUp:
    case Win32Msg::Char:
    case WmDeadChar:
    case Win32Msg::SysKeyDown:
    case Win32Msg::SysKeyUp:
    case WmSysDeadChar: {
        // Keys marked as released belong to the client and pass on untouched. The range test
        // guards the index, and character messages are not looked up because keyEvent is false for
        // them.
        if (keyEvent && event.value0 >= 0 && event.value0 < 256 && released_[event.value0] != 0)
            return Input::PassOn;
        if (!allowed)
            return Input::PassOn;
        // These three are reported as consumed even if the runtime declines them, so a focused
        // movie's typing does not also act on the client. Dead and system keys pass on unless
        // taken.
        const bool always = message == Win32Msg::KeyDown || message == Win32Msg::KeyUp || message == Win32Msg::Char;
        return forward(event, message, always);
    }
    case WmSysChar:
        return Input::PassOn;
    case WmCancelMode:
    case WmHelp:
        return forward(event, message, false);
    case Win32Msg::MouseMove:
        dragMove();
        return forward(event, message, false);
    case Win32Msg::LButtonDown: {
        setCapture(true);
        const Input result = forward(event, message, false);
        // Only a click that the runtime took activates the user.
        if (result == Input::Consumed && user_ != nullptr)
            user_->activate();
        return result;
    }
    case Win32Msg::LButtonUp:
        setCapture(false);
        return forward(event, message, false);
    case Win32Msg::LButtonDblClk:
    case Win32Msg::SetCursor:
        return forward(event, message, false);
    default:
        return Input::PassOn;
    }
}

void Win32UiFlashMovie::setCapture(bool on)
{
    capture_ = on;
    if (on) {
        // The holder is changed only when needed, and below it is cleared only if it is this
        // movie, so another holder's capture is left alone. capture_ is recorded even without a
        // distributor, for setUiEventDistributor to act on later.
        if (distributor_ != nullptr && distributor_->captureHolder() != this)
            distributor_->setCaptureHolder(this);
        return;
    }
    if (distributor_ != nullptr && distributor_->captureHolder() == this)
        distributor_->setCaptureHolder(nullptr);
    // Giving up the capture ends a drag, so a button-up stops one even if endDrag is never called.
    dragging_ = false;
}

void Win32UiFlashMovie::onCaptureLost()
{
    clearHeldKeys();
    // Without the capture no drag can go on.
    capture_ = false;
    dragging_ = false;
}

void Win32UiFlashMovie::beginDrag()
{
    dragging_ = true;
    // The starting point for the first step of dragMove.
    if (desktop_ != nullptr)
        desktop_->getCursorPos(&lastCursorX_, &lastCursorY_);
    setCapture(true);
}

void Win32UiFlashMovie::dragMove()
{
    if (!dragging_ || desktop_ == nullptr)
        return;
    int x = 0;
    int y = 0;
    if (!desktop_->getCursorPos(&x, &y))
        return;
    // Moves by the step since the last call: from 100, 100 to 103, 98 is a move by 3, -2. The
    // position is stored afterwards even without a user, so steps do not pile up.
    if (user_ != nullptr)
        user_->moveWindowBy(x - lastCursorX_, y - lastCursorY_);
    lastCursorX_ = x;
    lastCursorY_ = y;
}

void Win32UiFlashMovie::endDrag()
{
    dragging_ = false;
    setCapture(false);
}

// minMs is a moment on the timerGetTime scale, not a delay: with the base at 40.0, 2500 fires at
// clock time 42.5. Now is called for its side effect of setting the base.
unsigned Win32UiFlashMovie::timerAdvise(int minMs, int periodMs, PiFlashTimerSink* sink)
{
    timerSink_ = sink;
    Now(queue_);
    const unsigned cookie = queue_->addEvent(this, sTimeBase + minMs / 1000.0);
    // The first field is the cookie the runtime knows, which stays fixed; the second is the queue
    // event, replaced at each firing.
    if (periodMs != 0)
        timers_.push_back({cookie, cookie, periodMs / 1000.0});
    return cookie;
}

void Win32UiFlashMovie::timerUnadvise(unsigned cookie)
{
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->cookie == cookie) {
            // The event to cancel is the current one; after the first firing the cookie no longer
            // names it.
            queue_->removeEvent(it->currentEvent);
            timers_.erase(it);
            return;
        }
    }
}

int Win32UiFlashMovie::timerGetTime()
{
    return static_cast<int>(Now(queue_) * 1000);
}

void Win32UiFlashMovie::resetTimeBase()
{
    // The base is shared, so this restarts the time of every movie in the process: the next Now
    // returns 0.
    sTimeBaseSet = false;
    sTimeBase = 0;
    sLastTimerTime = 0;
}

void Win32UiFlashMovie::onEvent(unsigned id)
{
    const double now = Now(queue_);
    if (std::fabs(now - sLastTimerTime) > 10000 && sLastTimerTime != 0)
        ZLOG(sLog, 4, u"tag=3e07274f Large jump in time detected: from %.1f to %.1f\n", sLastTimerTime, now);
    sLastTimerTime = now;
    // The sink runs before the timer is armed again. If it calls timerUnadvise, the entry is gone
    // and the loop below finds nothing to arm; the loop also starts only after such changes to
    // timers_.
    if (timerSink_ != nullptr)
        timerSink_->onTimer(static_cast<int>(now * 1000));
    for (TimerNode& node : timers_) {
        if (node.currentEvent == id) {
            // The next firing is a delay counted from here, so time spent in the sink pushes later
            // firings back.
            node.currentEvent = queue_->addEventWithDelay(this, node.period);
            break;
        }
    }
}

Name Win32UiFlashMovie::name()
{
    return Name(u"Flash!");
}

void Win32UiFlashMovie::onRuntimeInvalidate(const UiNativeRect* rect)
{
    if (user_ == nullptr)
        return;
    if (rect == nullptr) {
        user_->invalidate({0, 0, width_, height_});
        return;
    }
    // Clipped and then made relative to the movie: with clip_ at 100, 50 to 300, 150, a rectangle
    // 90, 60 to 120, 80 becomes x 0, y 10, width 20, height 20.
    const UiNativeRect r = Intersect(*rect, clip_);
    user_->invalidate({r.left - clip_.left, r.top - clip_.top, r.right - r.left, r.bottom - r.top});
}

void Win32UiFlashMovie::onRuntimeReadyState(int state)
{
    ZLOG(sLog, 4, u"Win32UiFlashMovie(%s,0x%x) ::OnReadyStateChanged(%d)\n", name_.c_str(),
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), state);
    readyState_ = state;
}

void Win32UiFlashMovie::onRuntimeFsCommand(const std::u16string& command, const std::u16string& args)
{
    commands_.onFsCommandEvent(command, args);
}

void Win32UiFlashMovie::onRuntimeCallResult(const std::u16string& xml)
{
    onFlashMessage(u"callResult", xml);
}

void Win32UiFlashMovie::onFsCommand(const std::u16string& command, const std::u16string& args)
{
    commands_.onFsCommand(command, args);
}

void Win32UiFlashMovie::closeWindow(const std::u16string& args)
{
    if (user_ != nullptr)
        user_->closeWindow(args);
}

void Win32UiFlashMovie::onFlashMessage(const std::u16string& command, const std::u16string& args)
{
    if (user_ != nullptr)
        user_->onFlashMessage(command, args);
}

bool Win32UiFlashMovie::urlGenEntry(const std::u16string& name, std::u16string* url)
{
    // services_ is asked only when there is no generator; a name the generator does not know is a
    // failure, and *url is then left as it was.
    if (urlGenerator_ == nullptr)
        return services_ != nullptr && services_->urlGenEntry(name, url);
    // A URL of the generator's templates without arguments, else one of its variables.
    StringId found;
    if (urlGenerator_->getUrl(&found, name.c_str()) != Ok && urlGenerator_->getUrlVar(&found, name.c_str()) != Ok)
        return false;
    *url = Text(found);
    return true;
}

void Win32UiFlashMovie::createOrReuseWindow(const std::u16string& target, const std::u16string& url, bool bar)
{
    if (spawner_ != nullptr)
        spawner_->createOrReuseOutZamtaWindow(target.c_str(), url.c_str(), bar);
    else if (services_ != nullptr)
        services_->createOrReuseWindow(target, url, bar);
}

void Win32UiFlashMovie::spawnBrowser(const std::u16string& url)
{
    if (spawner_ != nullptr)
        spawner_->spawnBrowser(url.c_str());
    else if (services_ != nullptr)
        services_->spawnBrowser(url);
}

void Win32UiFlashMovie::playSound(const std::u16string& description, bool uiSound)
{
    PixSoundManager3* sounds = environment_ != nullptr ? GetSoundManager3(environment_) : nullptr;
    if (sounds == nullptr) {
        if (services_ != nullptr)
            services_->playSound(description, uiSound);
        return;
    }
    PoxHttpQuery* query = NewHttpQuery();
    query->setQueryString(description.c_str());
    if (!uiSound)
        sounds->playOneShotDirectQuery(query);
    else if (PixUISoundPlayer* player = sounds->uiSoundPlayer())
        player->playFromQuery(query);
    // The query is made and freed here on every path, including the one where no UI sound player
    // exists and nothing is played.
    query->deleteMe();
}

void Win32UiFlashMovie::registerFlashProp(const std::u16string& name, const std::u16string& value)
{
    // Changes come back through onFlashPropChanged, which writes them into the movie as variables.
    // The destructor and setEnvironment end the registration.
    if (propMan_ != nullptr)
        propMan_->addFlashPropListener(this, StringId(name.c_str()), StringId(value.c_str()));
    else if (services_ != nullptr)
        services_->registerFlashProp(name, value);
}

void Win32UiFlashMovie::setFlashProp(const std::u16string& name, const std::u16string& value)
{
    if (propMan_ != nullptr)
        propMan_->setFlashProp(StringId(name.c_str()), StringId(value.c_str()));
    else if (services_ != nullptr)
        services_->setFlashProp(name, value);
}

void Win32UiFlashMovie::sendFact(int factType, const std::u16string& query)
{
    if (services_ != nullptr)
        services_->sendFact(factType, query);
}

bool Win32UiFlashMovie::keyReleased(int keyCode)
{
    // Codes outside 0 to 255 count as not released, and setKeyReleased ignores them.
    return keyCode >= 0 && keyCode < 256 && released_[keyCode] != 0;
}

void Win32UiFlashMovie::setKeyReleased(int keyCode, bool released)
{
    if (keyCode >= 0 && keyCode < 256)
        released_[keyCode] = released ? 1 : 0;
}

void Win32UiFlashMovie::grabKey(int keyCode)
{
    if (services_ != nullptr)
        services_->grabKey(keyCode);
}

void Win32UiFlashMovie::showSysMesg(const std::u16string& format,
                                    const std::vector<std::pair<std::u16string, std::u16string>>& arguments,
                                    const std::u16string& button1, const std::u16string& button2,
                                    const std::u16string& flashVar)
{
    PixGuiManFlashHelper* helper = environment_ != nullptr ? GetGuiManFlashHelper(environment_) : nullptr;
    if (helper == nullptr) {
        if (services_ != nullptr)
            services_->showSysMesg(format, arguments, button1, button2, flashVar);
        return;
    }
    // An empty flashVar becomes a null tag, which onFlashSystemMessageAnswer reads as no variable
    // to set. The helper keeps this movie as the receiver until the answer, hence the cancelling
    // in the destructor and setEnvironment.
    helper->showFlashSystemMessage(this, Win32UiFlashCommands::sysMesgText(format, arguments), button1, button2,
                                   flashVar.empty() ? StringId() : StringId(flashVar.c_str()));
}
