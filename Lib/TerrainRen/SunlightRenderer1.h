// The sun and its lens flare as screen-aligned textured squares from a sunlight file read through
// the resources file system: the sun elements drawn with the sky, the flare elements in a later
// pass, faded by how much of the sun the presences in front of it leave visible.
#pragma once

#include "TerrainRen/SunlightFile.h"
#include "TerrainRen/SunlightTracker.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <vector>

class PiTfsFileSystem;
class PixEnvironment;
class PixMaterial;
class PixRenderer;
class PixRenMutableBbuf;
class PixRenUpdatableIbuf;
class PixRenUpdatableVbuf;
class PixRenVbufFactory;
class PixRequest;
class PixWobPresenceDirectory;

class SunlightRenderer1 final : public PiXmlDocumentUser, public PixSunOcclusion
{
public:
    ~SunlightRenderer1();

    // Operating (3) starts reading the file; leaving it stops.
    void setRunMode(int mode);
    int runMode() const { return runMode_; }
    void setEnvironment(PixEnvironment* env) { env_ = env; }
    void setFileSystem(PiTfsFileSystem* fs) { fs_ = fs; }
    void setFileName(const StringId& name) { fileName_ = name; }
    // The direction the light travels.
    void setSunDirection(double x, double y, double z) { tracker_.setSunDirection(x, y, z); }
    void update(const SunlightViewInput& view);
    // The sun's screen position; answers whether it is on screen.
    bool screenPosition(float* x, float* y) const;
    void drawSunElements(PixRenderer* renderer);
    void drawFlareElements(PixRenderer* renderer);

    const SunlightTracker& tracker() const { return tracker_; }
    PixMaterial* material() const { return material_; }
    bool built() const { return sun_.binding != nullptr || flare_.binding != nullptr; }

    void onParseComplete(PoXmlDocument* document, PoXmlElement* root) override;
    void onXmlDocumentReadError(const WChar* text) override;
    void onParseError(const WChar* text, u32 line) override;
    bool hidesSegment(const Triple& from, const Triple& to) override;

private:
    struct Geometry
    {
        std::vector<SunlightElement> elements;
        std::vector<float> texCoords;  // eight per element
        PixRenUpdatableVbuf* vertices = nullptr;
        PixRenUpdatableIbuf* indexes = nullptr;
        PixRenMutableBbuf* binding = nullptr;
    };
    void startOperating();
    void stopOperating();
    void dropRequest();
    void build(Geometry* g, const std::vector<SunlightElement>& elements, int xslices, int yslices);
    static void release(Geometry* g);
    void draw(Geometry* g, PixRenderer* renderer, u32 alpha, double scale);

    int runMode_ = RunModeFrozen;
    PixEnvironment* env_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    StringId fileName_;
    PixWobPresenceDirectory* presences_ = nullptr;
    PoXmlDocument* document_ = nullptr;
    PixRequest* request_ = nullptr;
    PixRenVbufFactory* factory_ = nullptr;
    PixMaterial* material_ = nullptr;
    float opacity_ = 0.4f;
    Geometry sun_;
    Geometry flare_;
    SunlightTracker tracker_;
    Triple eye_{0, 0, 0};
    FastOri orientation_ = FastOri::identity();
};
