/*
 * Six border classes measure and paint the frame around a widgit, and the factories at the end
 * create them. The owner sets size, thickness and colours, reads insets and inner size to place
 * content, then calls draw with a raster and a damage rectangle. Every draw builds a Painter,
 * stops if nothing is visible, paints the straight bands and then touches up the corners, so the
 * order of fills decides the final pixels. BevelBorder holds what the four fixed bevels share,
 * while the outline and the bevel of any thickness keep their own state and run mode.
 */
#include "Wig/WidgitBorders.h"

#include "Gra/GraColor.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Wig");

// These values index enabled_ and BevelThickness::side and are also the numbers callers pass to
// disableSide, enableSide and setNotch, so the order cannot change in one place only.
enum Side
{
    Top = 0,
    Bottom = 1,
    Left = 2,
    Right = 3,
};

// Fills in widgit coordinates, clipped to the damaged area.
class Painter
{
public:
    // Cuts the damage rectangle to the raster and makes view_ cover just that part, so (x_, y_) is
    // the widgit position of the view's first pixel. With a null argument or an empty intersection
    // valid_ stays false and later fills do nothing.
    Painter(GrasterDesc* raster, WidgitRect* clip)
    {
        if (raster == nullptr || clip == nullptr)
            return;
        WidgitRect c;
        GraRectClip(*clip, raster->width, raster->height, c);
        if (c.width <= 0 || c.height <= 0)
            return;
        GraSubDesc(*raster, view_, c.x, c.y, c.width, c.height);
        x_ = c.x;
        y_ = c.y;
        valid_ = true;
    }
    // Shifts widgit coordinates into the view: with a clip starting at x 30, a fill at x 32 lands
    // at view x 2 and one at x 10 at view x -20. Nothing is cut here; that is left to GraFillRect.
    // The mask keeps the low 24 bits, so an unset colour of -1 paints as 0xFFFFFF.
    void fill(int x, int y, int w, int h, int rgb)
    {
        if (valid_)
            GraFillRect(view_, x - x_, y - y_, w, h, static_cast<u32>(rgb) & 0xFFFFFF);
    }
    // Takes values already in pixel form, so the RGB mask of fill is not applied.
    void fillRaw(int x, int y, int w, int h, int pixel)
    {
        if (valid_)
            GraFillRectRaw(view_, x - x_, y - y_, w, h, static_cast<u32>(pixel));
    }
    void pixel(int x, int y, int rgb) { fill(x, y, 1, 1, rgb); }
    bool valid() const { return valid_; }

private:
    GrasterDesc view_;
    int x_ = 0;
    int y_ = 0;
    bool valid_ = false;
};

// Bad side numbers from scripts are logged once per border and ignored.
bool SideInRange(int side, bool& complained, const WChar* border)
{
    // Callers index arrays of four entries with side right after this check, so WidgitNumSides
    // must not exceed four.
    if (side >= 0 && side < WidgitNumSides)
        return true;
    // The flag belongs to the calling border object, so a script repeating a bad call in every
    // frame adds one log line for that border, not a flood.
    if (!complained) {
        complained = true;
        ZLOG(sLog, 4, u"%ls: side %d out of range, ignored\n", border, side);
    }
    return false;
}

// --- Outline ------------------------------------------------------------------------------------

constexpr int OutlineLight = 0xE0A080;
// The defaults count as pixel values: reset copies them into colors_ without the conversion that
// setColors applies.
constexpr int OutlineMid = 0xD05030;
constexpr int OutlineDark = 0x801010;

// Holds three pixel values for each widgit state and picks a set when drawing. There are no enable
// flags; a side whose thickness is zero or less simply gets no band.
class OutlineWidgitBorder final : public PoOutlineWidgitBorder, public PiWidgitBorder
{
public:
    OutlineWidgitBorder() { reset(); }

    PiWidgitBorder* widgitBorder() override { return this; }
    void setWidth(int width) override { width_ = width; }
    void setHeight(int height) override { height_ = height; }
    void setColors(int light, int mid, int dark, int state) override
    {
        // Converting when the colours are set lets draw hand the stored values straight to
        // fillRaw.
        setPixelColors(WidgitPixelFromRgb(light), WidgitPixelFromRgb(mid), WidgitPixelFromRgb(dark), state);
    }
    void setPixelColors(int light, int mid, int dark, int state) override
    {
        // state indexes colors_, so a bad number has to stop here. The rest of the palette stays
        // as it was.
        if (state < 0 || state >= WidgitNumStateSlots) {
            if (!complained_) {
                complained_ = true;
                ZLOG(sLog, 4, u"OutlineWidgitBorder: state %d out of range, ignored\n", state);
            }
            return;
        }
        colors_[state][0] = light;
        colors_[state][1] = mid;
        colors_[state][2] = dark;
    }
    void setTopThickness(int t) override { top_ = t; }
    void setLeftThickness(int t) override { left_ = t; }
    void setRightThickness(int t) override { right_ = t; }
    void setBottomThickness(int t) override { bottom_ = t; }
    void setRunMode(RunMode mode) override
    {
        // Any change away from RunModeReboot ends in RunModeOperating, whichever mode was asked
        // for. Any change after that goes through reset, which drops colours and thicknesses and
        // returns to RunModeReboot.
        if (mode == runMode_)
            return;
        if (runMode_ == RunModeReboot)
            runMode_ = RunModeOperating;
        else
            reset();
    }
    // The interface's destructor is protected, so holders of that pointer end the object here and
    // must not use it afterwards.
    void deleteMe() override { delete this; }
    RunMode runMode() override { return runMode_; }
    int leftThickness() override { return left_; }
    int topThickness() override { return top_; }

    void draw(PiWidgit* widgit, GrasterDesc* raster, WidgitRect* clip, int) override
    {
        // A null widgit becomes state -1, which the range test below turns into drawing nothing.
        const int state = widgit != nullptr ? widgit->state() : -1;
        Painter p(raster, clip);
        if (state < 0 || state >= WidgitNumStateSlots || !p.valid())
            return;
        const int L = colors_[state][0], M = colors_[state][1], D = colors_[state][2];
        const int W = width_, H = height_, T = top_, B = bottom_, Lt = left_, R = right_;
        // Paints a band t rows high from the top down. One row uses first alone, two rows use
        // first and mid, and from three on the middle t - 2 rows are mid: t = 5 gives first, mid,
        // mid, mid, last.
        auto hband = [&](int y, int x, int len, int t, int first, int mid, int last) {
            if (t <= 0)
                return;
            p.fillRaw(x, y, len, 1, first);
            if (t == 2)
                p.fillRaw(x, y + 1, len, 1, mid);
            if (t >= 3) {
                p.fillRaw(x, y + 1, len, t - 2, mid);
                p.fillRaw(x, y + t - 1, len, 1, last);
            }
        };
        // The same scheme turned on its side, with columns from left to right.
        auto vband = [&](int x, int y, int len, int t, int first, int mid, int last) {
            if (t <= 0)
                return;
            p.fillRaw(x, y, 1, len, first);
            if (t == 2)
                p.fillRaw(x + 1, y, 1, len, mid);
            if (t >= 3) {
                p.fillRaw(x + 1, y, t - 2, len, mid);
                p.fillRaw(x + t - 1, y, 1, len, last);
            }
        };
        // A top band of one pixel is drawn dark instead of light; the left band below follows the
        // same rule, while bottom and right start with light at any thickness.
        hband(0, 0, W, T, T == 1 ? D : L, M, D);
        hband(H - B, 0, W, B, L, M, D);
        // The side bands overlap the innermost row of the top and bottom bands so that the inner
        // lines join. With H = 20 and T = B = 3, y0 is 2 and m is 20 - 2 - 2 = 16, so the sides
        // cover rows 2 to 17. A band of one pixel or none is covered entirely.
        const int y0 = T < 2 ? 0 : T - 1;
        const int m = H - (B < 2 ? 0 : B - 1) - y0;
        if (m > 0) {
            vband(0, y0, m, Lt, Lt == 1 ? D : L, M, D);
            vband(W - R, y0, m, R, L, M, D);
        }
        // The horizontal bands ran across the full width, so the light outer column is carried
        // through both left corners afterwards.
        if (Lt > 1) {
            p.fillRaw(0, 0, 1, T, L);
            p.fillRaw(0, H - B, 1, B, L);
        }
        // Likewise the dark outer column runs through both right corners. It has to follow the
        // horizontal bands, or their light first row would reach the right edge.
        if (R >= 2) {
            p.fillRaw(W - 1, 0, 1, T, D);
            p.fillRaw(W - 1, H - B, 1, B, D);
        }
    }
    int innerWidth() override { return width_ - left_ - right_; }
    int innerHeight() override { return height_ - top_ - bottom_; }
    int leftInset() override { return left_; }
    int rightInset() override { return right_; }
    int topInset() override { return top_; }
    int bottomInset() override { return bottom_; }

private:
    // Width, height and complained_ are not touched, so the size survives a reset and a bad state
    // number is not logged a second time.
    void reset()
    {
        runMode_ = RunModeReboot;
        for (auto& c : colors_) {
            c[0] = OutlineLight;
            c[1] = OutlineMid;
            c[2] = OutlineDark;
        }
        // hband and vband skip anything not above zero, so no band appears until a thickness is
        // set.
        top_ = left_ = right_ = bottom_ = -1;
    }

    RunMode runMode_ = RunModeReboot;
    int width_ = 0;
    int height_ = 0;
    int colors_[WidgitNumStateSlots][3];
    int top_ = -1;
    int left_ = -1;
    int right_ = -1;
    int bottom_ = -1;
    bool complained_ = false;
};

// --- The four bevels of fixed thickness ---------------------------------------------------------

// Thickness of an enabled side: top, bottom, left, right.
struct BevelThickness
{
    int side[4];
};

// Common part of the fixed bevels: size, shades, enabled sides, notch settings and the insets
// derived from them. Face is the outward interface, which lets one bevel add setNotch while the
// others do without. Derived classes supply the thickness and draw.
template <class Face>
class BevelBorder : public Face, public PiWidgitBorder
{
public:
    BevelBorder(const WChar* name, BevelThickness thickness) : name_(name), thickness_(thickness)
    {
        clearConfiguredState();
    }

    // Also run from the constructor. It restores the sides and the notch but leaves size and
    // shades alone, so those keep their last values.
    void clearConfiguredState() override
    {
        for (bool& f : enabled_)
            f = true;
        notch_ = false;
        notchSide_ = Left;
        notchStart_ = notchEnd_ = 0;
    }
    PiWidgitBorder* widgitBorder() override { return this; }
    void setWidth(int width) override { width_ = width; }
    void setHeight(int height) override { height_ = height; }
    void disableSide(int side) override
    {
        if (SideInRange(side, complained_, name_))
            enabled_[side] = false;
    }
    void enableSide(int side) override
    {
        if (SideInRange(side, complained_, name_))
            enabled_[side] = true;
    }
    void setShades(const int shades[6]) override
    {
        // The six values are copied, so the caller's array need not outlive the call.
        for (int i = 0; i < 6; ++i)
            s_[i] = shades[i];
    }
    // The left and top insets are declared by Face as well as by PiWidgitBorder; one override
    // answers both.
    int leftInset() override { return inset(Left); }
    int topInset() override { return inset(Top); }
    int rightInset() override { return inset(Right); }
    int bottomInset() override { return inset(Bottom); }
    int innerWidth() override { return width_ - inset(Left) - inset(Right); }
    int innerHeight() override { return height_ - inset(Top) - inset(Bottom); }
    int width() const { return width_; }
    int height() const { return height_; }
    bool on(int side) const { return enabled_[side]; }

protected:
    // A disabled side takes no room, so the content grows into it: with width 100 and four pixels
    // a side, innerWidth is 92, or 96 once the left side is off.
    int inset(int side) const { return enabled_[side] ? thickness_.side[side] : 0; }

    const WChar* name_;
    BevelThickness thickness_;
    int width_ = 0;
    int height_ = 0;
    bool enabled_[4] = {true, true, true, true};
    int s_[6] = {};
    bool notch_ = false;
    int notchSide_ = Left;
    int notchStart_ = 0;
    int notchEnd_ = 0;
    bool complained_ = false;
};

// Bands between the perpendicular bands: rows of the top and bottom, columns of the sides.
template <class B>
void DrawBetween(B& b, Painter& p, const int* top, int topRows, const int* bottom, int bottomRows, const int* left,
                 int leftCols, const int* right, int rightCols)
{
    const int W = b.width(), H = b.height();
    // Using the insets keeps the bands out of corners where two enabled sides meet; draw fills
    // those later. Next to a disabled side the inset is zero, so the band runs right to the edge.
    // The row and column counts must equal the thickness of their side, or gaps or overlaps
    // appear.
    const int x = b.leftInset(), w = b.innerWidth(), y = b.topInset(), h = b.innerHeight();
    if (b.on(Top))
        for (int i = 0; i < topRows; ++i)
            p.fill(x, i, w, 1, top[i]);
    // The array is read downwards, so its last entry is the outer edge: with H = 30 and four rows,
    // entries 0 to 3 land on rows 26 to 29. The right side works the same way from left to right.
    if (b.on(Bottom))
        for (int i = 0; i < bottomRows; ++i)
            p.fill(x, H - bottomRows + i, w, 1, bottom[i]);
    if (b.on(Left))
        for (int i = 0; i < leftCols; ++i)
            p.fill(i, y, 1, h, left[i]);
    if (b.on(Right))
        for (int i = 0; i < rightCols; ++i)
            p.fill(W - rightCols + i, y, 1, h, right[i]);
}

// Four pixels on each side, plus an optional notch that recolours part of the outermost column on
// the left or right.
class WidgitRaisedBorder2 final : public BevelBorder<PoWidgitRaisedBorder2>
{
public:
    WidgitRaisedBorder2() : BevelBorder(u"WidgitRaisedBorder2", {{4, 4, 4, 4}}) {}
    void setNotch(bool enabled, int side, int start, int end) override
    {
        // A bad side drops the whole call, even one that would turn the notch off. This keeps
        // notchSide_ a valid index for on() in draw.
        if (!SideInRange(side, complained_, name_))
            return;
        notch_ = enabled;
        notchSide_ = side;
        notchStart_ = start;
        notchEnd_ = end;
    }
    void draw(PiWidgit*, GrasterDesc* raster, WidgitRect* clip, int) override
    {
        Painter p(raster, clip);
        if (!p.valid())
            return;
        const int* s = s_;
        const int W = width_, H = height_;
        // One array serves all four sides. Since top and left read it from the outside in and
        // bottom and right from the inside out, s[4] is outermost at the top left and s[0]
        // outermost at the bottom right.
        const int band[4] = {s[4], s[3], s[2], s[0]};
        DrawBetween(*this, p, band, 4, band, 4, band, 4, band, 4);
        // Later fills overwrite earlier ones. By shade index the rows come out as 4 4 4 2, 3 3 2
        // 0, 2 2 2 0 and 2 2 2 0, so the light top edge turns into the dark right edge through one
        // s[2] pixel at the tip.
        if (on(Top) && on(Right)) {
            p.fill(W - 4, 0, 4, 4, s[2]);
            p.fill(W - 4, 0, 3, 1, s[4]);
            p.fill(W - 1, 1, 1, 3, s[0]);
            p.fill(W - 4, 1, 2, 1, s[3]);
        }
        // The top right corner mirrored across the diagonal: light runs down column 0, dark along
        // the last row, and s[2] stays at the tip.
        if (on(Bottom) && on(Left)) {
            p.fill(0, H - 4, 4, 4, s[2]);
            p.fill(0, H - 4, 1, 3, s[4]);
            p.fill(1, H - 1, 3, 1, s[0]);
            p.fill(1, H - 4, 1, 2, s[3]);
        }
        // Shrinking squares that share their top left pixel leave L-shaped steps, which continue
        // the columns of the right band and the rows of the bottom band without a break.
        if (on(Bottom) && on(Right)) {
            p.fill(W - 4, H - 4, 4, 4, s[0]);
            p.fill(W - 4, H - 4, 3, 3, s[2]);
            p.fill(W - 4, H - 4, 2, 2, s[3]);
            p.pixel(W - 4, H - 4, s[4]);
        }
        // The same nesting, but anchored at the inner pixel (3, 3), so s[4] stays on the outside.
        if (on(Top) && on(Left)) {
            p.fill(0, 0, 4, 4, s[4]);
            p.fill(1, 1, 3, 3, s[3]);
            p.fill(2, 2, 2, 2, s[2]);
            p.pixel(3, 3, s[0]);
        }
        // start and end bound a half-open range, and the painted part begins one pixel inside it.
        // With start 10 and end 20 on the left, s[4] covers rows 11 to 18 and s[3] then covers 12
        // to 17, leaving s[4] at both tips. A notch on the top or bottom draws nothing here.
        if (notch_ && on(notchSide_)) {
            const int a = notchStart_, b = notchEnd_;
            if (notchSide_ == Left) {
                p.fill(0, a + 1, 1, b - a - 2, s[4]);
                p.fill(0, a + 2, 1, b - a - 4, s[3]);
            } else if (notchSide_ == Right) {
                p.fill(W - 1, a + 1, 1, b - a - 2, s[1]);
                p.fill(W - 1, a + 2, 1, b - a - 4, s[2]);
            }
        }
    }
};

// Two pixels a side: an s[1] line runs round the outside, with s[5] just inside it at the top and
// left and s[3] just inside it at the bottom and right.
class WidgitRaisedBorder3 final : public BevelBorder<PoWidgitBevelBorder>
{
public:
    WidgitRaisedBorder3() : BevelBorder(u"WidgitRaisedBorder3", {{2, 2, 2, 2}}) {}
    void draw(PiWidgit*, GrasterDesc* raster, WidgitRect* clip, int) override
    {
        Painter p(raster, clip);
        if (!p.valid())
            return;
        const int* s = s_;
        const int W = width_, H = height_;
        const int top[2] = {s[1], s[5]}, bottom[2] = {s[3], s[1]};
        DrawBetween(*this, p, top, 2, bottom, 2, top, 2, bottom, 2);
        // In all four corners an s[1] square comes first and then only its innermost pixel
        // changes. The two top corners take s[5] and the two bottom ones s[3], so the horizontal
        // inner lines run through to the corners.
        if (on(Top) && on(Left)) {
            p.fill(0, 0, 2, 2, s[1]);
            p.pixel(1, 1, s[5]);
        }
        if (on(Top) && on(Right)) {
            p.fill(W - 2, 0, 2, 2, s[1]);
            p.pixel(W - 2, 1, s[5]);
        }
        if (on(Bottom) && on(Left)) {
            p.fill(0, H - 2, 2, 2, s[1]);
            p.pixel(1, H - 2, s[3]);
        }
        if (on(Bottom) && on(Right)) {
            p.fill(W - 2, H - 2, 2, 2, s[1]);
            p.pixel(W - 2, H - 2, s[3]);
        }
    }
};

// A ridge five pixels wide, except for the top, which has four rows. The literals 4 and 5 in draw
// repeat the thickness given to the constructor and must change together with it, or the insets
// will no longer match the painting.
class WidgitRidgeBorder final : public BevelBorder<PoWidgitBevelBorder>
{
public:
    WidgitRidgeBorder() : BevelBorder(u"WidgitRidgeBorder", {{4, 5, 5, 5}}) {}

    void draw(PiWidgit*, GrasterDesc* raster, WidgitRect* clip, int) override
    {
        Painter p(raster, clip);
        if (!p.valid())
            return;
        const int* s = s_;
        const int W = width_, H = height_;
        // Held as 0 or 1 so that they can scale the offsets below.
        const int ft = on(Top), fb = on(Bottom), fl = on(Left), fr = on(Right);
        const int hx = 5 * fl, hw = W - 5 * (fl + fr);
        // With H = 40 and all sides on, the side bands start at row 4 and are 40 - 5 - 4 = 31 rows
        // high. A missing top or bottom gives its rows back to them.
        const int vy = 4 * ft, vh = H - 5 * fb - 4 * ft;
        if (ft) {
            const int rows[4] = {s[4], s[3], s[2], s[1]};
            for (int i = 0; i < 4; ++i)
                p.fill(hx, i, hw, 1, rows[i]);
        }
        if (fb) {
            const int rows[5] = {s[4], s[3], s[3], s[2], s[1]};
            for (int i = 0; i < 5; ++i)
                p.fill(hx, H - 5 + i, hw, 1, rows[i]);
        }
        // Nested fills give the columns s[1], s[2], s[3], s[2], s[1], the same for left and right,
        // so x0 is the only difference.
        auto side = [&](int x0) {
            p.fill(x0, vy, 5, vh, s[1]);
            p.fill(x0 + 1, vy, 3, vh, s[2]);
            p.fill(x0 + 2, vy, 1, vh, s[3]);
        };
        if (fl)
            side(0);
        if (fr)
            side(W - 5);
        // By shade index the four rows become 1 4 4 4 3, 1 2 3 3 3, 1 2 3 2 2 and 1 2 3 2 1. The
        // last row equals the side band's profile, so the left ridge goes on below without a seam.
        if (ft && fl) {
            p.fill(0, 0, 1, 4, s[1]);
            p.fill(1, 0, 4, 4, s[3]);
            p.fill(1, 0, 3, 1, s[4]);
            p.fill(1, 1, 1, 3, s[2]);
            p.fill(3, 2, 2, 2, s[2]);
            p.pixel(4, 3, s[1]);
        }
        if (ft && fr) {
            p.fill(W - 1, 0, 1, 4, s[1]);
            p.fill(W - 5, 0, 4, 4, s[3]);
            p.fill(W - 5, 0, 3, 1, s[4]);
            p.fill(W - 2, 1, 1, 3, s[2]);
            p.fill(W - 5, 2, 2, 2, s[2]);
            p.pixel(W - 5, 3, s[1]);
        }
        // Here the first row has to match the side band above. The nested squares leave it as 1 2
        // 3 3 3, and the two single pixels turn it into 1 2 3 2 1.
        if (fb && fl) {
            p.fill(0, H - 5, 5, 5, s[1]);
            p.fill(1, H - 5, 4, 4, s[2]);
            p.fill(2, H - 5, 3, 3, s[3]);
            p.pixel(3, H - 5, s[2]);
            p.pixel(4, H - 5, s[1]);
        }
        if (fb && fr) {
            p.fill(W - 5, H - 5, 5, 5, s[1]);
            p.fill(W - 5, H - 5, 4, 4, s[2]);
            p.fill(W - 5, H - 5, 3, 3, s[3]);
            p.pixel(W - 4, H - 5, s[2]);
            p.pixel(W - 5, H - 5, s[1]);
        }
    }
};

// Two pixels a side, shaded the opposite way to a raised border: dark inside the top and left,
// lightest on the outside at the bottom and right.
class WidgitSunkenBorder final : public BevelBorder<PoWidgitBevelBorder>
{
public:
    WidgitSunkenBorder() : BevelBorder(u"WidgitSunkenBorder", {{2, 2, 2, 2}}) {}
    void draw(PiWidgit*, GrasterDesc* raster, WidgitRect* clip, int) override
    {
        Painter p(raster, clip);
        if (!p.valid())
            return;
        const int* s = s_;
        const int W = width_, H = height_;
        const int top[2] = {s[3], s[1]}, bottom[2] = {s[3], s[5]};
        DrawBetween(*this, p, top, 2, bottom, 2, top, 2, bottom, 2);
        if (on(Top) && on(Left)) {
            p.fill(0, 0, 2, 2, s[3]);
            p.pixel(1, 1, s[1]);
        }
        // The s[3] top line reaches the right edge, so the s[5] column of the right band starts
        // one row lower.
        if (on(Top) && on(Right)) {
            p.fill(W - 2, 0, 2, 1, s[3]);
            p.pixel(W - 2, 1, s[1]);
            p.pixel(W - 1, 1, s[5]);
        }
        if (on(Bottom) && on(Left)) {
            p.fill(0, H - 2, 1, 2, s[3]);
            p.fill(1, H - 2, 1, 2, s[1]);
        }
        if (on(Bottom) && on(Right)) {
            p.fill(W - 2, H - 2, 2, 2, s[5]);
            p.pixel(W - 2, H - 2, s[3]);
        }
    }
};

// --- Raised bevel of any thickness ---------------------------------------------------------------

class RaisedWidgitBorder final : public PoRaisedWidgitBorder, public PiWidgitBorder
{
public:
    RaisedWidgitBorder() { reset(); }

    PiWidgitBorder* widgitBorder() override { return this; }
    void setWidth(int width) override { width_ = width; }
    void setHeight(int height) override { height_ = height; }
    void setThickness(int thickness) override { thickness_ = thickness; }
    void setColor(int rgb) override
    {
        // light2 and dark2 get twice the blend weight of light1 and dark1, making the outermost
        // line the strongest. All five colours are replaced, so of setColor and setColors the last
        // call wins.
        const u32 c = static_cast<u32>(rgb) & 0xFFFFFF;
        base_ = static_cast<int>(c);
        light1_ = static_cast<int>(GraBlendRgb(0xFFFFFF, c, 96));
        light2_ = static_cast<int>(GraBlendRgb(0xFFFFFF, c, 192));
        dark1_ = static_cast<int>(GraBlendRgb(0x000000, c, 48));
        dark2_ = static_cast<int>(GraBlendRgb(0x000000, c, 96));
    }
    void setColors(int base, int light1, int light2, int dark1, int dark2) override
    {
        base_ = base;
        light1_ = light1;
        light2_ = light2;
        dark1_ = dark1;
        dark2_ = dark2;
    }
    void disableSide(int side) override
    {
        if (SideInRange(side, complained_, u"RaisedWidgitBorder"))
            enabled_[side] = false;
    }
    void enableSide(int side) override
    {
        if (SideInRange(side, complained_, u"RaisedWidgitBorder"))
            enabled_[side] = true;
    }
    void setNotch(bool enabled, int side, int start, int end) override
    {
        // An invalid side leaves the previous notch unchanged, and draw can index enabled_ with
        // notchSide_ unchecked.
        if (!SideInRange(side, complained_, u"RaisedWidgitBorder"))
            return;
        notch_ = enabled;
        notchSide_ = side;
        notchStart_ = start;
        notchEnd_ = end;
    }
    void setRunMode(RunMode mode) override
    {
        if (mode == runMode_)
            return;
        if (runMode_ == RunModeReboot)
            runMode_ = RunModeOperating;
        else
            reset();
    }
    void deleteMe() override { delete this; }
    RunMode runMode() override { return runMode_; }

    void draw(PiWidgit*, GrasterDesc* raster, WidgitRect* clip, int) override
    {
        Painter p(raster, clip);
        if (!p.valid())
            return;
        const int W = width_, H = height_, t = thickness_;
        // Flags of 0 or 1 act as offsets, so a line is shortened only at ends where the
        // neighbouring side exists.
        const int ft = enabled_[Top], fb = enabled_[Bottom], fl = enabled_[Left], fr = enabled_[Right];
        if (ft) {
            // Each step inwards starts one pixel later, which mitres the corner. With W = 50,
            // thickness 5 and all sides on, row 0 spans x 0 to 49, row 1 spans 1 to 48 and rows 2
            // to 4 span 2 to 47. The two edge lines ignore thickness_, so it needs to be at least
            // 2 for the insets to cover them.
            p.fill(0, 0, W, 1, light2_);
            p.fill(fl, 1, W - fl - fr, 1, light1_);
            p.fill(2 * fl, 2, W - 2 * (fl + fr), t - 2, base_);
        }
        if (fb) {
            p.fill(0, H - 1, W, 1, dark2_);
            p.fill(fl, H - 2, W - fl - fr, 1, dark1_);
            p.fill(2 * fl, H - t, W - 2 * (fl + fr), t - 2, base_);
        }
        // Left and right come after top and bottom and overwrite the shared corner pixels, so the
        // right side's dark2 column also takes the pixel at the top right.
        if (fl) {
            p.fill(0, 0, 1, H, light2_);
            p.fill(1, ft, 1, H - ft - fb, light1_);
            p.fill(2, 2 * ft, t - 2, H - 2 * (ft + fb), base_);
        }
        if (fr) {
            p.fill(W - 1, 0, 1, H, dark2_);
            p.fill(W - 2, ft, 1, H - ft - fb, dark1_);
            p.fill(W - t, 2 * ft, t - 2, H - 2 * (ft + fb), base_);
        }
        // Along this diagonal the light left edge meets the dark bottom edge; the base colour
        // separates them.
        if (fb && fl) {
            p.pixel(0, H - 1, base_);
            p.pixel(1, H - 2, base_);
        }
        if (ft && fl) {
            p.pixel(1, 1, light1_);
            p.pixel(2, 2, light1_);
        }
        // The notch goes last because it replaces edge lines already painted.
        if (notch_ && enabled_[notchSide_]) {
            const int a = notchStart_, b = notchEnd_;
            if (notchSide_ == Top || notchSide_ == Bottom) {
                // The base colour wipes out the two edge lines between the ends, which are then
                // shaded. With start 10 and end 30, base covers x 12 to 27, light2 and light1 sit
                // at 10 and 11, and dark1 and dark2 at 28 and 29.
                const int y = notchSide_ == Top ? 0 : H - 2, edge = notchSide_ == Top ? 0 : H - 1;
                p.fill(a + 2, y, b - a - 4, 2, base_);
                p.pixel(a, edge, light2_);
                p.fill(a + 1, y, 1, 2, light1_);
                p.pixel(b - 1, edge, dark2_);
                p.fill(b - 2, y, 1, 2, dark1_);
            } else {
                // The same pattern turned to run down the rows, with the light end at start and
                // the dark end at the bottom.
                const int x = notchSide_ == Left ? 0 : W - 2, edge = notchSide_ == Left ? 0 : W - 1;
                p.fill(x, a + 2, 2, b - a - 4, base_);
                p.pixel(edge, a, light2_);
                p.fill(x, a + 1, 2, 1, light1_);
                p.pixel(edge, b - 1, dark2_);
                p.fill(x, b - 2, 2, 1, dark1_);
            }
        }
    }
    int innerWidth() override { return width_ - leftInset() - rightInset(); }
    int innerHeight() override { return height_ - topInset() - bottomInset(); }
    // The flag is an int of 0 or 1, so a disabled side yields an inset of zero.
    int leftInset() override { return enabled_[Left] * thickness_; }
    int rightInset() override { return enabled_[Right] * thickness_; }
    int topInset() override { return enabled_[Top] * thickness_; }
    int bottomInset() override { return enabled_[Bottom] * thickness_; }

private:
    void reset()
    {
        runMode_ = RunModeReboot;
        for (int& f : enabled_)
            f = 1;
        thickness_ = -1;
        // Until colours are set, the mask in Painter::fill turns these into 0xFFFFFF, so the whole
        // bevel comes out white.
        base_ = light1_ = light2_ = dark1_ = dark2_ = -1;
        notch_ = false;
        notchSide_ = Left;
        notchStart_ = notchEnd_ = 0;
    }

    RunMode runMode_ = RunModeReboot;
    int width_ = 0;
    int height_ = 0;
    int enabled_[4] = {1, 1, 1, 1};
    int thickness_ = -1;
    int base_ = -1;
    int light1_ = -1;
    int light2_ = -1;
    int dark1_ = -1;
    int dark2_ = -1;
    bool notch_ = false;
    int notchSide_ = Left;
    int notchStart_ = 0;
    int notchEnd_ = 0;
    bool complained_ = false;
};

}  // namespace

// The outline and the raised bevel of any thickness start in RunModeReboot. Their setters do not
// look at the run mode, so they can be configured before setRunMode is called.
PoOutlineWidgitBorder* NewOutlineWidgitBorder() { return ZAMTA_NEW(OutlineWidgitBorder)(); }
PoWidgitRaisedBorder2* NewWidgitRaisedBorder2() { return ZAMTA_NEW(WidgitRaisedBorder2)(); }
PoWidgitBevelBorder* NewWidgitRaisedBorder3() { return ZAMTA_NEW(WidgitRaisedBorder3)(); }
PoWidgitBevelBorder* NewWidgitRidgeBorder() { return ZAMTA_NEW(WidgitRidgeBorder)(); }
PoWidgitBevelBorder* NewWidgitSunkenBorder() { return ZAMTA_NEW(WidgitSunkenBorder)(); }
PoRaisedWidgitBorder* NewRaisedWidgitBorder() { return ZAMTA_NEW(RaisedWidgitBorder)(); }
