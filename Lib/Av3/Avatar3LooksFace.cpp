// The avatar's looks face.
#include "Av3/Avatar3LooksFace.h"

#include "Av3/Avatar3.h"
#include "Av3/Avatar3Looks.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/SkuteAggregateSkinConfig.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <string>

static LogFacilityHandle sLog(u"Avatar3");

// Rows in the order of Av3SkinShadeFeatures, columns shades 1 to 10.
static const u32 sPalette[5][10] = {
    {0xdebfa7, 0xecc191, 0xcda07b, 0xcb9770, 0xb88757, 0xb0805a, 0x997050, 0x885f46, 0x6f5039, 0x584131},
    {0xbfa691, 0xbb9a73, 0xa88065, 0xa27c5b, 0x94724b, 0x8e684b, 0x7c5f43, 0x70513a, 0x5a4430, 0x473728},
    {0xccb29b, 0xd0ac80, 0xbb8e70, 0xb58a65, 0xa57e54, 0x9e7454, 0x8a6a4b, 0x7d5a41, 0x644c35, 0x4f3d2d},
    {0xc69d8b, 0xcf9b6f, 0xbc8268, 0xaf7e62, 0xa7754a, 0x9d6d52, 0x895f42, 0x7e5441, 0x664637, 0x51392c},
    {0xbb9785, 0xc4956b, 0xb27d64, 0xa7795e, 0x9d6f47, 0x95684f, 0x835b40, 0x764e3d, 0x604334, 0x4d362a},
};

// Shades count from 1 and rows from 0: row 0, shade 6 gives 0xb0805a. Any other row or shade gives
// 0, which is black.
u32 Av3SkinShadeColor(int featureRow, int shade)
{
    if (featureRow < 0 || featureRow >= 5 || shade < 1 || shade > 10)
        return 0;
    return sPalette[featureRow][shade - 1];
}

// Only shades 2, 3, 6 and 9 have a face texture, and only for the two skeletons named here. Any
// other pair gives an empty text, which applyFeatureColor takes as leaving the face unchanged.
const WChar* Av3ShadeFaceTexture(const WChar* skeleton, int shade)
{
    struct Entry
    {
        int shade;
        const WChar* female;
        const WChar* male;
    };
    static const Entry entries[] = {
        {2, u"ffc_v18_van.dds", u"mfc_v18_van.dds"},
        {3, u"ffc_v18_latte.dds", u"mfc_v18_latte.dds"},
        {6, u"ffc_v18_crml.dds", u"mfc_v18_crml.dds"},
        {9, u"ffc_v18_choc.dds", u"mfc_v18_choc.dds"},
    };
    // Held as a string so that the comparisons below go by text and not by pointer.
    const std::u16string name = skeleton != nullptr ? skeleton : u"";
    for (const Entry& e : entries)
        if (e.shade == shade) {
            if (name == u"ft0")
                return e.female;
            if (name == u"mt0")
                return e.male;
        }
    return u"";
}

// Writes text and then n in decimal at out; returns the end (not terminated). The fact keys of a
// looks change are formed once per change, without the general formatter.
static WChar* PutKeyPart(WChar* out, const char16_t* text, u32 n)
{
    while (*text != 0)
        *out++ = *text++;
    // Ten digits hold the largest u32, 4294967295.
    WChar digits[10];
    int count = 0;
    // Runs at least once, so 0 is written as "0". Digits come out lowest first: 14 is stored as 4,
    // 1 and turned round by the loop after this one.
    do {
        digits[count++] = static_cast<WChar>(u'0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

static int ChannelSum(u32 rgb)
{
    return static_cast<int>(((rgb >> 16) & 0xff) + ((rgb >> 8) & 0xff) + (rgb & 0xff));
}

// Compares only the channel sums, so hue plays no part. 0x8e684b sums to 321; shade 7 has 345 and
// shade 8 has 301, so shade 8 wins by 20 against 24. Black gives shade 10 and white shade 1.
int Av3NearestSkinShade(u32 color)
{
    // Larger than any possible square, about 8.9 for a full difference of 765, so the first shade
    // always replaces it.
    double best = 100000.0;
    int shade = 1;
    for (int k = 1; k <= 10; ++k) {
        const double d = (ChannelSum(color) - ChannelSum(sPalette[0][k - 1])) / 256.0;
        // The strict comparison leaves a tie with the lower shade.
        if (d * d < best) {
            best = d * d;
            shade = k;
        }
    }
    return shade;
}

// Accepts relative names only: no leading slash or backslash, no colon as second character, and no
// ".." between separators. Null is accepted, as setSkeletonName treats it as empty.
bool Av3AssetNameUsable(const WChar* name)
{
    if (name == nullptr)
        return true;
    const std::u16string text = name;
    if (!text.empty() && (text[0] == u'/' || text[0] == u'\\'))
        return false;
    if (text.size() >= 2 && text[1] == u':')
        return false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"/\\", start);
        if (end == std::u16string::npos)
            end = text.size();
        // The whole piece is compared, so "a/../b" is refused while "a..b" passes.
        if (text.compare(start, end - start, u"..") == 0)
            return false;
        // After the last piece start becomes size + 1, which ends the loop; the <= above still
        // lets an empty piece after a trailing separator be looked at.
        start = end + 1;
    }
    return true;
}

// --- Requests ------------------------------------------------------------------------------------

constexpr u32 MaxPhenoChanges = 7;
// These limits serve both ends: the setters skip changes beyond them, and receiveLooksEvent cuts
// the received counts to them before indexing.
constexpr u32 MaxSibChanges = 3;
constexpr u32 MaxColorChanges = 7;
// Number of weight slots an index may address; the 31 phenomorph slots equal the largest count in
// Avatar3PhenomorphWeightCount, that of the head.
constexpr u32 SiblingSlots = 15;
constexpr u32 PhenomorphSlots = 31;

// One looks change being put together. The face's list owns it until commit or cancelRequest
// deletes it, so a caller must not use the pointer after either; requests that get neither are
// freed by the face.
struct Avatar3LooksFace::Work final : PixRequest
{
    void startRequest() override
    {
        // Looking itself up first makes a request that is no longer listed do nothing. commit
        // deletes this object, so nothing may follow the call.
        if (face->find(this) != nullptr)
            face->commit(this);
    }
    void cancelRequest() override
    {
        if (face->find(this) == nullptr)
            return;
        // Taken off the list before the delete, or the list would keep a pointer to freed memory.
        face->unlink(this);
        delete this;
    }

    Avatar3LooksFace* face = nullptr;
    u32 id = 0;
    Work* next = nullptr;
    Av3LooksDeve body{};
};

// Ties a listener to its lifetime: when the watched listener terminates, the node takes it off the
// list.
struct Avatar3LooksFace::ListenerNode final : FidTerminationWatch::Context
{
    // The removal deletes this very node, so no member may be touched after the call.
    void onWatchedFidTerminated() override { owner->removeAvatarLooksListener(listener); }

    Avatar3LooksFace* owner = nullptr;
    PixAvatarLooksListener* listener = nullptr;
    ListenerNode* next = nullptr;
    FidTerminationWatch watch;
};

// The document is unregistered first, so that the service no longer holds this face while its
// lists are taken down.
Avatar3LooksFace::~Avatar3LooksFace()
{
    unregisterLooksDocument();
    while (work_ != nullptr) {
        Work* w = work_;
        work_ = w->next;
        delete w;
    }
    // Each call unlinks the head, whose listener is certain to be found, so the loop ends.
    while (listeners_ != nullptr)
        removeAvatarLooksListener(listeners_->listener);
}

// Turns a caller's request into the face's own entry. Only addresses are compared, so an unlisted
// pointer is not followed; it yields null and the setters then do nothing.
Avatar3LooksFace::Work* Avatar3LooksFace::find(PixRequest* request)
{
    for (Work* w = work_; w != nullptr; w = w->next)
        if (static_cast<PixRequest*>(w) == request)
            return w->id <= counter_ ? w : nullptr;
    return nullptr;
}

// Walks the links rather than the nodes, so the head needs no special case. It does not delete;
// that is left to commit and cancelRequest.
void Avatar3LooksFace::unlink(Work* work)
{
    for (Work** link = &work_; *link != nullptr; link = &(*link)->next)
        if (*link == work) {
            *link = work->next;
            return;
        }
}

u32 Avatar3LooksFace::outstandingRequests() const
{
    u32 n = 0;
    for (const Work* w = work_; w != nullptr; w = w->next)
        ++n;
    return n;
}

// Unlike reset, this keeps the counter, the spa number and the pending focus.
void Avatar3LooksFace::freeLeftOverRequests()
{
    while (work_ != nullptr) {
        Work* w = work_;
        work_ = w->next;
        ZLOG(sLog, 4, u"Deallocating left-over looksWork_ id %d\n", static_cast<int>(w->id));
        delete w;
    }
}

void Avatar3LooksFace::reset()
{
    while (work_ != nullptr) {
        Work* w = work_;
        work_ = w->next;
        delete w;
    }
    // Restarted only after the list is empty, because find rejects an entry whose id is above the
    // counter.
    counter_ = 0;
    spaDoid_ = 0;
    pendingFocus_ = 0;
}

PixRequest* Avatar3LooksFace::newAvatarLooksChangeRequest()
{
    FidInnerScope inside(&a_);
    auto* w = new Work();
    w->face = this;
    w->id = ++counter_;
    // The spa number is fixed when the request is made. If it changes before the event is handled,
    // receiveLooksEvent refuses the change as not matching.
    w->body.spaDoid = spaDoid_;
    w->next = work_;
    work_ = w;
    return w;
}

void Avatar3LooksFace::setSkeletonName(PixRequest* request, const WChar* name)
{
    FidInnerScope inside(&a_);
    Work* w = find(request);
    if (w == nullptr)
        return;
    if (!Av3AssetNameUsable(name)) {
        ZLOG(sLog, 3, u"Avatar %lld refuses skeleton name %s\n", static_cast<long long>(a_.doid_), name);
        return;
    }
    // An empty name is stored too, but commit and receiveLooksEvent both read it as no skeleton
    // change.
    w->body.skeletonChange = StringIdToStringIdLeaky(GetStringId(name != nullptr ? name : u""));
}

// Shows the header's weights on the skin at hand without posting anything.
void Avatar3LooksFace::previewSiblings()
{
    const Avatar3DaspSkinHeader& h = a_.table_.skinHeader;
    if (a_.skin_ != nullptr)
        a_.skin_->setSiblingWeights(h.siblingWeights, std::min<u32>(h.numSiblingWeights, SiblingSlots));
}

// Notes the change in the request and, when a skin exists, also previews it in the local table at
// once. The table is not posted here; that follows when receiveLooksEvent accepts the committed
// event.
void Avatar3LooksFace::setSiblingWeight(PixRequest* request, const WChar* name, double weight)
{
    FidInnerScope inside(&a_);
    Work* w = find(request);
    if (w == nullptr)
        return;
    if (a_.skinConfig_ == nullptr) {
        ZLOG(sLog, 3, u"Avatar %lld skin config not yet loaded, sorry!\n", static_cast<long long>(a_.doid_));
        return;
    }
    const int index = AggregateSkinConfigSiblingIndex(a_.skinConfig_, name);
    if (index < 0) {
        ZLOG(sLog, 3, u"unknown sibling: %s (weight %f)\n", name != nullptr ? name : u"", weight);
        return;
    }
    // The limit is tested before the count is raised below, so a fourth change is logged and
    // dropped instead of written past the array.
    if (static_cast<u32>(index) >= SiblingSlots || w->body.numSibChanges >= MaxSibChanges) {
        ZLOG(sLog, 3, u"Avatar %lld sibling change %d skipped\n", static_cast<long long>(a_.doid_), index);
        return;
    }
    Av3LooksSibChange& c = w->body.sibChanges[w->body.numSibChanges++];
    c.sib = static_cast<u32>(index);
    c.weight = static_cast<float>(weight);
    Avatar3DaspSkinHeader& h = a_.table_.skinHeader;
    if (a_.skin_ != nullptr) {
        h.siblingWeights[index] = c.weight;
        previewSiblings();
    }
}

// One name may belong to several skins. Each match takes its own entry, so a name known to three
// skins uses three of the seven.
void Avatar3LooksFace::setPhenomorphWeight(PixRequest* request, const WChar* name, double weight)
{
    FidInnerScope inside(&a_);
    Work* w = find(request);
    if (w == nullptr)
        return;
    const long long doid = static_cast<long long>(a_.doid_);
    if (a_.skinConfig_ == nullptr) {
        ZLOG(sLog, 3, u"Avatar %lld skin config not yet loaded, sorry!\n", doid);
        return;
    }
    Avatar3DaspTable& t = a_.table_;
    bool found = false;
    for (u32 s = 0; s < std::min<u32>(t.skinHeader.numSkins, Avatar3Skins); ++s) {
        const int p = AggregateSkinConfigPhenomorphIndex(a_.skinConfig_, s, name);
        if (p < 0)
            continue;
        // Set before the limits are tested, so the listing at the end is logged only for a name
        // that no skin knows, not for one that was skipped.
        found = true;
        if (static_cast<u32>(p) >= PhenomorphSlots || w->body.numPhenoChanges >= MaxPhenoChanges) {
            ZLOG(sLog, 3, u"Avatar %lld phenomorph change %d:%d skipped\n", doid, static_cast<int>(s), p);
            continue;
        }
        Av3LooksPhenoChange& c = w->body.phenoChanges[w->body.numPhenoChanges++];
        c.skin = s;
        c.pheno = static_cast<u32>(p);
        c.weight = static_cast<float>(weight);
        if (a_.skin_ != nullptr) {
            t.skin[s].phenomorphWeights[p] = c.weight;
            a_.skin_->setPhenomorphWeights(s, t.skin[s].phenomorphWeights);
        }
    }
    if (!found) {
        ZLOG(sLog, 3, u"Avatar Doid=%lld skeleton=%s pheno=%s not found!\n", doid, skeletonName().chars(),
             name != nullptr ? name : u"");
        const auto skute = [&](int s) {
            // The format below needs a text for %s, so a null name is turned into an empty one.
            const WChar* n = t.skin[s].skuteName.filename.chars();
            return n != nullptr ? n : u"";
        };
        ZLOG(sLog, 3, u"Avatar Doid=%lld Skutes: 0=%s 1=%s 2=%s 3=%s 4=%s\n", doid, skute(0), skute(1), skute(2),
             skute(3), skute(4));
    }
}

void Avatar3LooksFace::setSkinShade(PixRequest* request, int shade)
{
    FidInnerScope inside(&a_);
    Work* w = find(request);
    if (w == nullptr)
        return;
    if (shade < 1 || shade > 10) {
        ZLOG(sLog, 4, u"setSkinShade(%d): bad index (doid %llu)\n", shade, static_cast<unsigned long long>(a_.doid_));
        return;
    }
    // This index is what receiveLooksEvent colours from; there the list of colour changes only
    // signals, by its count, that a colour was chosen.
    w->body.factColorIndex = static_cast<u32>(shade);
    for (int row = 0; row < 5; ++row) {
        const u32 feature = static_cast<u32>(Av3SkinShadeFeatures[row]);
        const u32 colour = Av3SkinShadeColor(row, shade);
        // A shade takes five of the seven entries, so a second shade on the same request finds
        // room for two. The preview below still applies all five rows.
        if (w->body.numColorChanges < MaxColorChanges) {
            Av3LooksColorChange& c = w->body.colorChanges[w->body.numColorChanges++];
            c.color = feature;
            c.value.color = colour;
        }
        applyFeatureColor(feature, colour, true);
    }
    // One post after all five rows instead of one for each colour.
    a_.table_.postSkinHeader(a_.tableUser_, 1);
}

// A code of 0, the value of a new request, means that no fact is sent for the change.
void Avatar3LooksFace::setFactCode(PixRequest* request, int code)
{
    FidInnerScope inside(&a_);
    if (Work* w = find(request))
        w->body.factCode = static_cast<u32>(code);
}

// Ends the request: its body travels as an event with code 127, and the table takes the change in
// receiveLooksEvent.
void Avatar3LooksFace::commit(Work* work)
{
    FidInnerScope inside(&a_);
    unlink(work);
    Avatar3Deve e{};
    e.code = 127;
    e.looks = work->body;
    // Must be worked out before the delete below, as it reads the request's body.
    const bool newSkeleton = work->body.skeletonChange.chars() != nullptr && work->body.skeletonChange.chars()[0] != 0;
    delete work;
    a_.sendDeve(e);
    // A new skeleton starts the cover-up and leaves the pending focus waiting; any other change
    // applies that focus straight away.
    if (newSkeleton)
        a_.drawState_.startCoverUp(a_.drawState_.coverUpForced());
    else
        applyPendingBodyFocus();
}

// --- Colours -------------------------------------------------------------------------------------

void Avatar3LooksFace::applyFeatureColor(u32 feature, u32 color, bool store)
{
    if (feature >= Avatar3FeatureColors)
        return;
    Avatar3DaspTable& t = a_.table_;
    // For example 0x1f1f1f sums to 93 and becomes white. This runs before anything is stored, so
    // the header, the scheme, the copies in 14 and 15 and the skin on show all get the replaced
    // colour.
    if (feature <= 1 && ChannelSum(color) < 96) {
        ZLOG(sLog, 2, u"tag=6c1d342d @@@ COLOR: applyFeatureColor(%d,0x%x): color is wrong! Avatar doid %llu\n",
             static_cast<int>(feature), color, static_cast<unsigned long long>(a_.doid_));
        color = 0xffffff;
    }
    // The counts grow to take in the slot written: setting 14 with a count of 3 raises it to 15.
    // With store false the colour scheme stays as it was, while the header and the skin still
    // change.
    const auto set = [&](u32 f) {
        t.skinHeader.featureColors[f].color = color;
        if (t.skinHeader.numFeatureColors <= f)
            t.skinHeader.numFeatureColors = f + 1;
        if (store) {
            t.colorScheme.colorSchemeArray[f].color = color;
            if (t.colorScheme.colorSchemeSize <= f)
                t.colorScheme.colorSchemeSize = f + 1;
        }
        if (a_.skin_ != nullptr)
            a_.skin_->setFeatureColor(f, color);
    };
    set(feature);
    // Slots 14 and 15 repeat 0 and 1, the same pairing as in the completed skin header.
    if (feature == 0)
        set(14);
    else if (feature == 1)
        set(15);
    // Only feature 1 chooses a face texture, and only for an avatar whose skin 7 already has one.
    if (feature != 1 || Avatar3NameEmpty(t.skin[7].textureNames[0]))
        return;
    for (int k = 1; k <= 10; ++k)
        if (sPalette[1][k - 1] == color) {
            ZLOG(sLog, 4, u"Wearing feature color index %lu\n", static_cast<unsigned long long>(k - 1));
            const WChar* face = Av3ShadeFaceTexture(skeletonName().chars(), k);
            if (face[0] != 0) {
                ZLOG(sLog, 4, u"Changing face texture to %s\n", face);
                Avatar3SetName(t.skin[7].textureNames[0], face);
                t.postSkin(a_.tableUser_, 7, 1);
            }
            break;
        }
}

// Replaces black skin only, and only in the operating run mode; other features and colours come
// back as given. The result is returned, not stored.
u32 Avatar3LooksFace::forceLegalFeatureColor(u32 feature, u32 color)
{
    if (feature != 0 || color != 0 || a_.runMode_ != RunModeOperating)
        return color;
    // The 0 asks for the shade nearest to the worn colour. If that is black or absent too, the
    // darkest shade is chosen and the result is 0x584131.
    const u32 legal = sPalette[0][nearestSkinShade(0) - 1];
    ZLOG(sLog, 3, u"ForceLegalFeatureColor changing skin color from 0x%x to 0x%x\n", color, legal);
    return legal;
}

// --- Reading -------------------------------------------------------------------------------------

StringId Avatar3LooksFace::skeletonName()
{
    const StringIdLeaky& name = a_.table_.skinHeader.skeletonName.filename;
    // A null name is read as empty, so the lookup is given a text in either case.
    return name.chars() != nullptr ? GetStringId(name.chars()) : GetStringId(u"");
}

double Avatar3LooksFace::siblingWeight(const WChar* name)
{
    FidInnerScope inside(&a_);
    const int index = AggregateSkinConfigSiblingIndex(a_.skinConfig_, name);
    const Avatar3DaspSkinHeader& h = a_.table_.skinHeader;
    // Limited by both the header's count and the 15 slots; an unknown name weighs 0.0.
    if (a_.skinConfig_ == nullptr || index < 0 || static_cast<u32>(index) >= std::min<u32>(h.numSiblingWeights, SiblingSlots))
        return 0.0;
    return h.siblingWeights[index];
}

// Colour 0 stands for the worn colour of feature 0 when the header has one; without it, black is
// looked up as it is and gives shade 10.
int Avatar3LooksFace::nearestSkinShade(u32 color)
{
    if (color == 0 && a_.table_.skinHeaderPresent && a_.table_.skinHeader.numFeatureColors > 0)
        color = a_.table_.skinHeader.featureColors[0].color;
    return Av3NearestSkinShade(color);
}

double Avatar3LooksFace::phenomorphWeight(const WChar* name)
{
    FidInnerScope inside(&a_);
    if (a_.skinConfig_ == nullptr)
        return 0.0;
    const Avatar3DaspTable& t = a_.table_;
    for (u32 s = 0; s < std::min<u32>(t.skinHeader.numSkins, Avatar3Skins); ++s) {
        const int p = AggregateSkinConfigPhenomorphIndex(a_.skinConfig_, s, name);
        // The first skin that knows the name answers, even when its index is out of range and the
        // result is 0.0; later skins are not asked.
        if (p >= 0)
            return static_cast<u32>(p) < PhenomorphSlots ? t.skin[s].phenomorphWeights[p] : 0.0;
    }
    return 0.0;
}

// Writes the looks as text and parses that into a document, which the caller then owns and must
// release. Null means that the skin config is not loaded or the text did not parse.
PoXmlDocument* Avatar3LooksFace::looksAsXml()
{
    FidInnerScope inside(&a_);
    const SkuteAggregateSkinConfig* config = a_.skinConfig_;
    if (config == nullptr)
        return nullptr;
    WChar line[256];
    std::u16string text = u"<AvatarLooks>\n";
    // The one buffer is reused for each element, so every piece must be appended to the text
    // before the next is formatted.
    SnprintfU(line, std::size(line), u"<Doid>%llu</Doid>\n", static_cast<unsigned long long>(a_.doid_));
    text += line;
    SnprintfU(line, std::size(line), u"<Skeleton>%s</Skeleton>\n", skeletonName().chars());
    text += line;
    SnprintfU(line, std::size(line), u"<FeatureColorIndex>%d</FeatureColorIndex>\n", nearestSkinShade(0));
    text += line;
    const Avatar3DaspSkinHeader& h = a_.table_.skinHeader;
    for (u32 c = 0; c < config->numComponents; ++c) {
        const SkuteAggregateSkinComponentDesc& d = config->components[c];
        for (u32 i = 0; i < d.numSiblingNames; ++i) {
            const double v = i < SiblingSlots ? h.siblingWeights[i] : 0.0;
            SnprintfU(line, std::size(line), u"<Sibling><Name>%s</Name><Value>%g</Value></Sibling>\n",
                      d.siblingNames[i].name, v);
            text += line;
        }
        for (u32 i = 0; i < d.numPhenomorphNames; ++i) {
            SnprintfU(line, std::size(line), u"<Phenomorph><Name>%s</Name><Value>%g</Value></Phenomorph>\n",
                      d.phenomorphNames[i].name, phenomorphWeight(d.phenomorphNames[i].name));
            text += line;
        }
    }
    text += u"</AvatarLooks>\n";
    PoPrintableTbufChain out(TBUF_HERE);
    out.appendString(text.c_str());
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    if (!document->readFromTbufChain(out.getTbufChain())) {
        // The failed document is released here, since the caller receives only null.
        document->release();
        return nullptr;
    }
    return document;
}

// --- The looks document --------------------------------------------------------------------------

void Avatar3LooksFace::registerLooksDocument()
{
    // Registers at most once, and only for pilot mode 2 or dira type 1. A later call may try again
    // if the service was not there.
    if (document_ != nullptr || a_.environment_ == nullptr || (a_.pilotMode_ != 2 && a_.diraType_ != 1))
        return;
    documents_ = GetVersionedXmlServiceMan(a_.environment_);
    if (documents_ == nullptr)
        return;
    static const StringId name(u"avatarLooks");
    document_ = documents_->registerCommand(this, true, name, a_.doid_);
}

// The service is called while both pointers are still set, then everything is cleared, so a second
// call finds nulls and does nothing. The last answered document is released here as well.
void Avatar3LooksFace::unregisterLooksDocument()
{
    if (document_ != nullptr && documents_ != nullptr)
        documents_->unregisterCommand(document_);
    document_ = nullptr;
    documents_ = nullptr;
    if (answered_ != nullptr) {
        answered_->release();
        answered_ = nullptr;
    }
}

// Announces only that new data exists; the document is built when the service asks through
// requestXmlData.
void Avatar3LooksFace::looksChanged()
{
    if (document_ != nullptr && documents_ != nullptr)
        documents_->onNewXmlDataAvailable(document_);
}

void Avatar3LooksFace::requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand*,
                                      VersionedXmlOpenRequest* request, u64, PoxHttpQuery*)
{
    PoXmlDocument* document = looksAsXml();
    if (document == nullptr) {
        manager->onRequestedXmlDataUnavailable(request);
        return;
    }
    // The face keeps its own hold on the latest answer until the next one or the unregistering.
    // The earlier document is let go only once a new one exists, so a failed build leaves it held.
    if (answered_ != nullptr)
        answered_->release();
    answered_ = document;
    manager->onRequestedXmlDataReady(request, document);
}

// --- Listeners, spa and focus --------------------------------------------------------------------

void Avatar3LooksFace::addAvatarLooksListener(PixAvatarLooksListener* listener)
{
    FidInnerScope inside(&a_);
    if (listener == nullptr)
        return;
    // A listener already on the list is neither added again nor told again.
    for (ListenerNode* n = listeners_; n != nullptr; n = n->next)
        if (n->listener == listener)
            return;
    auto* node = new ListenerNode();
    node->owner = this;
    node->listener = listener;
    // The context is set before the watch starts, so a termination has a node to report to.
    node->watch.setContext(node);
    node->watch.watch(listener);
    node->next = listeners_;
    listeners_ = node;
    const u64 avatar = a_.doid_;
    const u64 spa = spaDoid_;
    // A new listener learns the current spa number at once, even when it is 0. The node is linked
    // before this, so a listener that removes itself during the call is found.
    FidGuardedCall(listener, [&] { listener->avatarSpaDoidChanged(avatar, spa); });
}

void Avatar3LooksFace::removeAvatarLooksListener(PixAvatarLooksListener* listener)
{
    FidInnerScope inside(&a_);
    for (ListenerNode** link = &listeners_; *link != nullptr;) {
        ListenerNode* n = *link;
        if (n->listener == listener) {
            *link = n->next;
            // The watch is ended before the node goes, as the node is its context.
            n->watch.watch(nullptr);
            delete n;
        } else {
            // Moves on only when nothing was removed; after a removal the link already leads to
            // the following node.
            link = &n->next;
        }
    }
}

int Avatar3LooksFace::listenerCount() const
{
    int n = 0;
    for (const ListenerNode* l = listeners_; l != nullptr; l = l->next)
        ++n;
    return n;
}

void Avatar3LooksFace::accoutrementsChanged()
{
    for (ListenerNode* n = listeners_; n != nullptr;) {
        // Read before the call, because a listener that removes itself there has its node deleted.
        ListenerNode* next = n->next;
        PixAvatarLooksListener* l = n->listener;
        FidGuardedCall(l, [&] { l->avatarAccoutrementsChanged(); });
        n = next;
    }
}

void Avatar3LooksFace::setSpaDoid(u64 doid)
{
    FidInnerScope inside(&a_);
    // Runs only when leaving a spa, and before the number is overwritten, so a looks request made
    // during the call still carries the old spa number and not 0.
    if (spaDoid_ != 0 && doid == 0 && safe_ != nullptr)
        safe_->putOnSafeLookset();
    spaDoid_ = doid;
    const u64 avatar = a_.doid_;
    for (ListenerNode* n = listeners_; n != nullptr;) {
        ListenerNode* next = n->next;
        PixAvatarLooksListener* l = n->listener;
        // Listeners are told on every call, even if the number is the same as before.
        FidGuardedCall(l, [&] { l->avatarSpaDoidChanged(avatar, doid); });
        n = next;
    }
}

// The focus is only remembered here, and also sent as an event with code 70 in pilot mode 2; the
// body turns to it in applyPendingBodyFocus.
void Avatar3LooksFace::setBodyFocus(u32 focus)
{
    FidInnerScope inside(&a_);
    pendingFocus_ = focus;
    if (a_.pilotMode_ == 2) {
        Avatar3Deve e{};
        e.code = 70;
        e.looksChangeFocus = focus;
        a_.sendDeve(e);
    }
}

void Avatar3LooksFace::applyPendingBodyFocus()
{
    // 0 means nothing is pending. During a forced cover-up the focus is kept for a later call.
    if (a_.drawState_.coverUpForced() || pendingFocus_ == 0)
        return;
    appliedFocus_ = pendingFocus_;
    pendingFocus_ = 0;
    // The range is tested before the cast to the enum. A larger value has been taken off the
    // pending state by now and has no other effect than being noted as applied.
    if (appliedFocus_ <= AccBodyFocusFeet)
        a_.accHelper_->avatarHelper()->setBodyFocus(static_cast<AccBodyFocus>(appliedFocus_));
}

// --- The source of truth -------------------------------------------------------------------------

void Avatar3LooksFace::receiveLooksEvent(u64 sender, const Av3LooksDeve& b)
{
    const long long doid = static_cast<long long>(a_.doid_);
    // A change is accepted only from the avatar itself and, by the next test, only for the spa it
    // is in. Both tests come before anything is written.
    if (sender != a_.doid_) {
        ZLOG(sLog, 3, u"Av3LooksDeve forgery: authDoid %lld != doid %lld\n", static_cast<long long>(sender), doid);
        return;
    }
    // A request made in spa 5 is refused once the avatar is in spa 7, and a number of 0 is refused
    // even if both are 0: outside a spa no looks change is taken.
    if (b.spaDoid != spaDoid_ || b.spaDoid == 0) {
        ZLOG(sLog, 3, u"Av3LooksDeve forgery: deve.spaDoid = %lld; spaDoid_ = %lld\n", static_cast<long long>(b.spaDoid),
             static_cast<long long>(spaDoid_));
        return;
    }
    Avatar3DaspTable& t = a_.table_;
    // Each changed member is posted once, after the whole change is written.
    bool header = false;
    bool scheme = false;
    // One bit for each skin changed: changes to skins 0 and 2 give 5, and each of the two is
    // posted once however many weights it got.
    u32 skins = 0;
    // The fact's query is filled only when a fact is sent.
    const bool fact = b.factCode != 0 && a_.factSender_ != nullptr;
    PoxHttpQuery query;
    const WChar* skeleton = b.skeletonChange.chars();
    if (skeleton != nullptr && skeleton[0] != 0) {
        // The name is tested again here because the event brings its own data. A refused name
        // skips only the skeleton; the other changes still go through.
        if (Av3AssetNameUsable(skeleton)) {
            ZLOG(sLog, 5, u"Avatar Doid %lld skeletonChange: %s\n", doid, skeleton);
            if (fact)
                query.setValue(u"NewSkeletonName", skeleton, true);
            Avatar3SetName(t.skinHeader.skeletonName, skeleton);
            header = true;
        } else {
            ZLOG(sLog, 4, u"Avatar Doid %lld skeletonChange refused: %s\n", doid, skeleton);
        }
    }
    // Long enough for the longest key formed, "Skin7Pheno30", as the slot tests run before a key
    // is written.
    WChar key[32];
    for (u32 i = 0; i < std::min<u32>(b.numSibChanges, MaxSibChanges); ++i) {
        const Av3LooksSibChange& c = b.sibChanges[i];
        // The slot number comes from the event, so it is tested before it indexes the weights. One
        // bad entry is skipped without dropping the rest.
        if (c.sib >= SiblingSlots) {
            ZLOG(sLog, 3, u"Avatar Doid %lld sibChange %d skipped\n", doid, static_cast<int>(c.sib));
            continue;
        }
        ZLOG(sLog, 4, u"Avatar Doid %lld sibChange: %d = %.2f\n", doid, static_cast<int>(c.sib), static_cast<double>(c.weight));
        if (fact) {
            *PutKeyPart(key, u"Sib", c.sib) = 0;
            query.setDoubleNumericValue(key, c.weight, true);
        }
        t.skinHeader.siblingWeights[c.sib] = c.weight;
        header = true;
    }
    if (b.numColorChanges != 0) {
        if (b.factColorIndex < 1 || b.factColorIndex > 10) {
            ZLOG(sLog, 3, u"Av3LooksDeve forgery! color scheme index is %d; doid = %llu\n",
                 static_cast<int>(b.factColorIndex), static_cast<unsigned long long>(a_.doid_));
        } else {
            for (int row = 0; row < 5; ++row)
                applyFeatureColor(static_cast<u32>(Av3SkinShadeFeatures[row]),
                                  Av3SkinShadeColor(row, static_cast<int>(b.factColorIndex)), true);
            header = true;
            // With store true the rows were written to both the header and the scheme, so both
            // need a post.
            scheme = true;
            if (fact)
                query.setSignedNumericValue(u"ColorChoice", static_cast<int>(b.factColorIndex), true);
        }
    }
    const u32 phenos = std::min<u32>(b.numPhenoChanges, MaxPhenoChanges);
    for (u32 i = 0; i < phenos; ++i) {
        const Av3LooksPhenoChange& c = b.phenoChanges[i];
        if (c.skin >= Avatar3Skins || c.pheno >= PhenomorphSlots) {
            ZLOG(sLog, 3, u"Avatar Doid %lld phenoChange %d:%d skipped\n", doid, static_cast<int>(c.skin),
                 static_cast<int>(c.pheno));
            continue;
        }
        ZLOG(sLog, 4, u"Avatar Doid %lld phenoChange: %d:%d = %.2f\n", doid, static_cast<int>(c.skin),
             static_cast<int>(c.pheno), static_cast<double>(c.weight));
        // Code 60 reports one chosen face change further down instead of a key for every weight.
        if (fact && b.factCode != 60) {
            *PutKeyPart(PutKeyPart(key, u"Skin", c.skin), u"Pheno", c.pheno) = 0;
            query.setDoubleNumericValue(key, c.weight, true);
        }
        Avatar3DaspSkin& skin = t.skin[c.skin];
        skin.phenomorphWeights[c.pheno] = c.weight;
        skins |= 1u << c.skin;
    }
    if (b.factCode == 60) {
        const WChar* face = t.skin[0].skuteName.filename.chars();
        if (fact)
            query.setValue(u"FaceSkuteName", face != nullptr ? face : u"", true);
        // The first change of skin 0 is wanted; failing that, the first change of any skin. Skin 2
        // with phenomorph 1 would then be reported as 201.
        const Av3LooksPhenoChange* chosen = nullptr;
        for (u32 i = 0; i < phenos && chosen == nullptr; ++i)
            if (b.phenoChanges[i].skin == 0)
                chosen = &b.phenoChanges[i];
        if (chosen == nullptr)
            ZLOG(sLog, 3, u"Avatar Doid %lld Couldn't find a facial pheno change for skin 0; making something up...\n",
                 doid);
        if (chosen == nullptr && phenos > 0)
            chosen = &b.phenoChanges[0];
        if (fact && chosen != nullptr) {
            // A change of skin 0 gives its own index (100 * 0 + pheno).
            query.setNumericValue(u"FacePhenoIndex", 100 * chosen->skin + chosen->pheno, true);
            query.setDoubleNumericValue(u"FacePhenoValue", chosen->weight, true);
        }
    }
    if (fact)
        query.setNumericValue(u"SpaDoid", b.spaDoid, true);
    if (header)
        t.postSkinHeader(a_.tableUser_, 1);
    if (scheme)
        t.postColorScheme(a_.tableUser_, 1);
    // Posts only the skins marked above, after their weights are written.
    for (u32 s = 0; s < Avatar3Skins; ++s)
        if ((skins >> s) & 1)
            t.postSkin(a_.tableUser_, s, 1);
    if (fact) {
        Triple position(0, 0, 0);
        Triple velocity(0, 0, 0);
        // The fact carries the place of the body at the current physics step; the velocity is
        // filled in by the same call and not used.
        a_.bodyAt(static_cast<s64>(a_.physicsStep()), &position, &velocity);
        const float where[3] = {static_cast<float>(position.x()), static_cast<float>(position.y()),
                                static_cast<float>(position.z())};
        a_.factSender_->sendDataWarehouseFact(b.factCode, a_.doid_, where, PlatformDefaultTimeClock()->time(), &query);
    } else if (b.factCode == 0) {
        ZLOG(sLog, 3, u"Avatar Doid %lld received AvLooksDeve with no factCode!\n", doid);
    }
    // Reached by every accepted event, even one whose changes were all skipped.
    a_.scheduleSkinRebuild();
}
