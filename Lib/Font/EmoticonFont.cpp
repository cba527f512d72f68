/*
 * Fills a set of emoticons from a list file and looks up their images by name. loadEmoticons first
 * empties the set, then reads the count and the entries and loads one image per entry. Names and
 * images sit in two parallel vectors, so an index found in one is valid in the other. freeSet is
 * the one place that gives the images back, also on destruction.
 */
#include "Font/EmoticonFont.h"

#include "Gra/GraImageFile.h"
#include "LogApi/Log.h"
#include "ZamtaProcessApi/LocalFile.h"

#include <cstring>
#include <memory>
#include <sstream>

namespace {

LogFacilityHandle sLog(u"Font");

std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace

PoxEmoticonFont::PoxEmoticonFont() { setRunMode(RunModeFrozen); }

PoxEmoticonFont::~PoxEmoticonFont() { freeSet(); }

void PoxEmoticonFont::freeSet()
{
    for (PoGraster* image : images_)
        image->deleteMe();
    images_.clear();
    names_.clear();
}

void PoxEmoticonFont::loadEmoticons(const char* setName, const WChar* listPath)
{
    // Runs before the list is read, so a list that can't be read leaves an empty set under the new
    // name.
    freeSet();
    setName_ = setName ? setName : "";
    if (setName_.size() > 255)
        setName_.resize(255);
    u64 length = 0;
    std::unique_ptr<u8[]> bytes(LocalFileBloadAsPathName(listPath, &length));
    if (!bytes) {
        ZLOG(sLog, 2, u"Emoticon list %ls could not be read\n", listPath);
        return;
    }
    std::istringstream list(std::string(reinterpret_cast<const char*>(bytes.get()), length));
    std::string line;
    int count = 0;
    if (!std::getline(list, line) || std::sscanf(line.c_str(), "%d", &count) != 1 || count < 0)
        return;
    for (int i = 0; i < count && std::getline(list, line); ++i) {
        if (line.size() > 511)
            line.resize(511);
        std::istringstream words(line);
        std::string name, file;
        if (!(words >> name >> file))
            break;
        // An entry "smile smile.bmp" loads Resources/smile.bmp and is found as "smile".
        const std::u16string path = u"Resources/" + Widen(file);
        u64 size = 0;
        std::unique_ptr<u8[]> data(LocalFileBloadAsObjectName(path.c_str(), &size));
        GraLoadRequest request;
        request.fileName = path.c_str();
        request.data = data.get();
        request.dataSize = static_cast<size_t>(size);
        request.targetFormat = GraFormat5551;
        request.alphaThreshold = 255;
        request.tag = StringId(path.c_str());
        PoGraster* image = data ? LoadGraster(request) : nullptr;
        if (!image) {
            ZLOG(sLog, 2, u"Emoticon image %ls could not be loaded\n", path.c_str());
            break;
        }
        // Both vectors grow only once the image is loaded, which keeps their indices equal.
        names_.push_back(Widen(name));
        images_.push_back(image);
    }
}

const GrasterDesc* PoxEmoticonFont::emoticonRaster(const WChar* name) const
{
    if (!name)
        return nullptr;
    // The result points into an image the set owns, so it must not be kept across a reload.
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name)
            return &images_[i]->desc();
    return nullptr;
}

PoxEmoticonFont* NewEmoticonFont() { return new PoxEmoticonFont; }
