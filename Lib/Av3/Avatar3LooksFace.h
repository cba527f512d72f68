// The avatar's looks face: reading the looks, change requests previewed on the pilot's copy and
// applied by the source of truth alone, after checking who sent them and that the avatar is in a
// spa; listeners of the spa doid and the accoutrements; the body focus of a change.
#pragma once

#include "Av3/PixAvatarLooks.h"
#include "Av3/Avatar3Dasp.h"
#include "VersionedXmlService/VersionedXmlService.h"

class Avatar3;

// The skin-shade palette: five features (0, 1, 2, 12, 11), ten shades each.
constexpr int Av3SkinShadeFeatures[5] = {0, 1, 2, 12, 11};
u32 Av3SkinShadeColor(int featureRow, int shade);
// The face texture of a skeleton ("ft0", "mt0") at a shade of feature 1; empty when none.
const WChar* Av3ShadeFaceTexture(const WChar* skeleton, int shade);
// The nearest shade (1 to 10) to the colour by the sum of its channels; ties keep the lower shade.
int Av3NearestSkinShade(u32 color);
// Whether a file name from data, a script or the network may name an asset below "Resources/":
// not absolute, no drive, no ".." component.
bool Av3AssetNameUsable(const WChar* name);

class Avatar3LooksFace final : public PixAvatarLooks, public PixZsPilotAvatarInfo, private PixVersionedXmlUser
{
public:
    explicit Avatar3LooksFace(Avatar3& avatar) : a_(avatar) {}
    ~Avatar3LooksFace();
    Avatar3LooksFace(const Avatar3LooksFace&) = delete;
    Avatar3LooksFace& operator=(const Avatar3LooksFace&) = delete;

    // The pilot information's face: this avatar's looks.
    PixAvatarLooks* avatarLooks() override { return this; }

    StringId skeletonName() override;
    double siblingWeight(const WChar* name) override;
    int nearestSkinShade(u32 color = 0) override;
    double phenomorphWeight(const WChar* name) override;
    PoXmlDocument* looksAsXml() override;
    void addAvatarLooksListener(PixAvatarLooksListener* listener) override;
    void removeAvatarLooksListener(PixAvatarLooksListener* listener) override;
    PixRequest* newAvatarLooksChangeRequest() override;
    void setSkeletonName(PixRequest* request, const WChar* name) override;
    void setSiblingWeight(PixRequest* request, const WChar* name, double weight) override;
    void setPhenomorphWeight(PixRequest* request, const WChar* name, double weight) override;
    void setSkinShade(PixRequest* request, int shade) override;
    void setFactCode(PixRequest* request, int code) override;
    u64 spaDoid() override { return spaDoid_; }
    void setSpaDoid(u64 doid) override;
    void setBodyFocus(u32 focus) override;

    // The worn feature colour f (and its stored scheme colour when store is set).
    void applyFeatureColor(u32 feature, u32 color, bool store);
    // A feature colour set through the editable properties: a feature 0 colour of 0 on an
    // operating avatar becomes the palette's shade nearest the current one.
    u32 forceLegalFeatureColor(u32 feature, u32 color);
    // The source of truth's handling of a received looks event from the authenticated sender.
    void receiveLooksEvent(u64 sender, const Av3LooksDeve& body);
    // A pending body focus is applied unless the cover-up is forced.
    void applyPendingBodyFocus();
    u32 pendingBodyFocus() const { return pendingFocus_; }
    // The focus last handed on (0 before any).
    u32 appliedBodyFocus() const { return appliedFocus_; }
    // Every listener hears that the accoutrements member changed.
    void accoutrementsChanged();
    void setSafeLookset(PixAv3SafeLookset* safe) { safe_ = safe; }
    // The end of an operating period frees the requests still outstanding; a reset also forgets the
    // counter, so that older requests fail the id check.
    void freeLeftOverRequests();
    void reset();
    u32 changeCounter() const { return counter_; }
    // The looks document "avatarLooks" of the pilot's own avatar and of a source of truth:
    // registered once with the versioned-XML service, told of each change, dropped at the stop.
    void registerLooksDocument();
    void unregisterLooksDocument();
    void looksChanged();
    bool looksDocumentRegistered() const { return document_ != nullptr; }
    u32 outstandingRequests() const;
    int listenerCount() const;

private:
    struct Work;
    struct ListenerNode;
    friend struct Work;

    Work* find(PixRequest* request);
    void unlink(Work* work);
    void commit(Work* work);
    void previewSiblings();
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand* command,
                        VersionedXmlOpenRequest* request, u64 doid, PoxHttpQuery* query) override;

    Avatar3& a_;
    u32 counter_ = 0;
    Work* work_ = nullptr;
    ListenerNode* listeners_ = nullptr;
    u64 spaDoid_ = 0;
    u32 pendingFocus_ = 0;
    u32 appliedFocus_ = 0;
    PixAv3SafeLookset* safe_ = nullptr;
    PixVersionedXmlServiceMan* documents_ = nullptr;
    VersionedXmlCommand* document_ = nullptr;
    // The last document answered, kept until the next answer or the stop.
    PoXmlDocument* answered_ = nullptr;
};
