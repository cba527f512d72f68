/*
 * Builds the shared lookup table of property names and uses such a table to cut an
 * edited-properties element down to the listed ones. The filter gathers accepted children in a
 * fresh element and swaps it with the caller's only after every child has been read, so a failure
 * midway changes nothing for the caller.
 */
#include "ImCommon/ImEdprops.h"

#include "Editor/EdpropFunctions.h"
#include "Edprop/EdpropValue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/Heap.h"

#include <string>

static LogFacilityHandle sLog(u"ImCommon");

static const WChar* const sModifiableNames[] = {
    u"HeadSkuteName",       u"HeadTextureNames0",     u"IntrinsicHairSkuteName", u"IntrinsicHairTextureNames0",
    u"HairSkuteName",       u"HairTextureNames0",     u"GlassesSkuteName",       u"GlassesTextureNames0",
    u"EarringsSkuteName",   u"EarringsTextureNames0", u"UpperBodySkuteName",     u"UpperBodyTextureNames0",
    u"LowerBodySkuteName",  u"LowerBodyTextureNames0", u"ShoesSkuteName",        u"ShoesTextureNames0",
    u"hairPoid",            u"lipstickPoid",          u"eyebrowPencilPoid",      u"glassesPoid",
    u"earringsPoid",        u"contactsPoid",          u"upperBodyPoid",          u"lowerBodyPoid",
    u"shoesPoid",           u"lastAppliedOutfit",     u"featureColor7",          u"featureColor11",
    u"featureColor12",      u"lastAppliedLookset",
};

ModifiableImEdpropsTable* GetModifiableImEdpropsTable()
{
    static ModifiableImEdpropsTable* table = [] {
        FidSystemScope system;
        // Doubles from 1 until it reaches at least 60, which gives 64.
        unsigned buckets = 1;
        while (buckets < 60)
            buckets *= 2;
        auto* t = ZAMTA_NEW_LEAKY(ModifiableImEdpropsTable)(buckets, true);
        for (const WChar* name : sModifiableNames)
            t->add(UniString(name), 1);
        return t;
    }();
    return table;
}

Result FilterEdpropsXml(const ModifiableImEdpropsTable* table, PoXmlElement* edprops, int* removed)
{
    PoXmlElement* kept = NewXmlElement();
    kept->setTag(edprops->stringIdTag());
    bool failed = false;
    int dropped = 0;
    PoXmlIterator* it = NewXmlIterator(edprops, u"WAVP");
    for (PoXmlElement* wavp = it->next(); wavp; wavp = it->next()) {
        const WChar* path = wavp->searchTreeForStringValue(u"WA", -1);
        EdpropValue value;
        u64 flags = 0;
        // An unreadable child settles the result, but the loop goes on, so later unlisted children
        // are still logged.
        if (!path || !ReadEdpropValueFromXmlElement(wavp, &value, &flags)) {
            failed = true;
            continue;
        }
        // The table's names have no slash: "/hairPoid" is looked up as "hairPoid", while
        // "//hairPoid" becomes "/hairPoid" and is dropped.
        if (path[0] == u'/')
            ++path;
        // With a null table every readable child is dropped.
        if (table && table->lookup(UniString(path))) {
            const std::u16string full = std::u16string(u"/") + path;
            WriteAttributeValuePairAsChildOfXmlElement(kept, full.c_str(), value, flags);
        } else {
            ZLOG(sLog, 5, u"FilterEdpropsXml: removing edprop /%s\n", path);
            ++dropped;
        }
    }
    it->deleteMe();
    if (failed) {
        kept->deleteMe();
        return Error;
    }
    edprops->swap(kept);
    // After the swap kept holds the caller's former content, which goes here.
    kept->deleteMe();
    if (removed)
        *removed = dropped;
    return Ok;
}
