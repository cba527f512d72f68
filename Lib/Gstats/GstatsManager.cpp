#include "Gstats/GstatsManager.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/PixEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Gstats");

constexpr u32 kMaxPairs = 10;
constexpr size_t kNameUnits = 128;
constexpr size_t kPairsTextUnits = 1024;
// A query's answer never holds more rows than this many.
constexpr u64 kMaxRows = 100000;

const WChar* const kCommands[] = {u"insert", u"update", u"delete", u"query"};
const WChar* const kColumns[] = {u"avatars_avoid", u"avatarname", u"games_gameid",
                                 u"time",          u"attributename", u"attributevalue"};

void CopyName(WChar* out, const WChar* text)
{
    size_t n = 0;
    if (text != nullptr)
        for (; n + 1 < kNameUnits && text[n] != 0; ++n)
            out[n] = text[n];
    out[n] = 0;
}

class GstatsManagerRequest final : public PixGstatsRequest,
                                   public PixGstatsInsertRequest,
                                   public PixGstatsDeleteRequest,
                                   public PixGstatsQueryRequest,
                                   public PixGstatsUpdateRequest,
                                   public PixAvManClientXmlUser
{
public:
    GstatsManagerRequest(int kind, PoxAvManClientFactory* factory, u8 hostAuth, PixEnvironment* environment)
        : kind_(kind), hostAuth_(hostAuth), environment_(environment)
    {
        client_ = factory != nullptr ? factory->newAvManClient(__FILE__, __LINE__) : nullptr;
    }

    PixGstatsRequest* request() override { return this; }
    void setRequester(PixGstatsRequester* requester) override { requester_ = requester; }

    // --- the setters: each writes its value into the query at once ---
    void setAvatarDoid(u64 doid) override { number(u"avatarDoid", doid); }
    void setAvatarName(const WChar* name) override
    {
        if (query() != nullptr)
            query()->setValue(u"avatarName", name != nullptr ? name : u"", true);
    }
    void setGameDoid(u64 doid) override { number(u"gameDoid", doid); }
    void setTime(double time) override { real(u"time", time); }
    void setTimeMin(double time) override { real(u"timeMin", time); }
    void setTimeMax(double time) override { real(u"timeMax", time); }
    void setAttributeName(const WChar* name) override
    {
        if (query() != nullptr)
            query()->setValue(u"attributeName", name != nullptr ? name : u"", true);
    }
    void setAttributeValue(double value) override { real(u"attributeValue", value); }
    void setAttributeValueMin(double value) override { real(u"attributeValueMin", value); }
    void setAttributeValueMax(double value) override { real(u"attributeValueMax", value); }
    void setAttributeValueModification(double value) override { real(u"attributeValueModification", value); }
    void addAttributeValue(const WChar* name, double value) override
    {
        if (pairCount_ >= kMaxPairs)
            return;
        CopyName(pairNames_[pairCount_], name);
        pairValues_[pairCount_] = value;
        ++pairCount_;
    }
    void setOrder(u32 maximumRows, u32 column, bool ascending) override
    {
        if (query() == nullptr)
            return;
        query()->setNumericValue(u"maxSize", maximumRows, true);
        if (column < sizeof kColumns / sizeof kColumns[0])
            query()->setValue(ascending ? u"ascendingOrder" : u"descendingOrder", kColumns[column], true);
    }

    void startRequest() override
    {
        if (client_ == nullptr) {
            fail(u"no service-request client");
            return;
        }
        if (kind_ == GstatsInsert) {
            std::u16string pairs;
            for (u32 i = 0; i < pairCount_; ++i) {
                WChar piece[kNameUnits + 40];
                SnprintfU(piece, sizeof piece / sizeof piece[0], i == 0 ? u"( %s %d )" : u", ( %s %d )",
                          pairNames_[i], static_cast<int>(pairValues_[i]));
                pairs += piece;
            }
            if (pairs.size() > kPairsTextUnits - 1)
                pairs.resize(kPairsTextUnits - 1);
            query()->setValue(u"attributeValuePairs", pairs.c_str(), true);
        }
        const u64 home = requester_ != nullptr ? requester_->gstatsHomeDoid() : 0;
        if (hostAuth_ != 0) {
            client_->setAuthDoid(1);
            client_->setAvManDoid(home);
        } else {
            const u64* pilot = environment_ != nullptr
                ? static_cast<const u64*>(environment_->variable(GetStringId(u"pilotDoid")))
                : nullptr;
            client_->setAuthDoid(pilot != nullptr ? *pilot : 0);
            query()->setNumericValue(u"homedoid", home, true);
        }
        client_->setService(u"gstats");
        client_->setCommand(kCommands[kind_]);
        query()->setValue(u"tableName", u"Gstats", true);
        client_->setXmlUser(this);
        started_ = true;
        client_->avManClientRequest()->startRequest();
    }
    void deleteMe() override
    {
        if (started_)
            return; // a started request deletes itself when its answer has been handled
        delete this;
    }

    // --- PixAvManClientXmlUser ---
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        const WChar* error = root != nullptr ? root->searchTreeForStringValue(u"Error", -1) : nullptr;
        if (error != nullptr) {
            report(error);
        } else if (kind_ == GstatsQuery) {
            readRows(root);
        } else if (requester_ != nullptr) {
            if (kind_ == GstatsInsert)
                requester_->onGstatsInsertComplete();
            else if (kind_ == GstatsUpdate)
                requester_->onGstatsUpdateComplete();
            else
                requester_->onGstatsDeleteComplete();
        }
        delete this;
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        ZLOG(sLog, 3, u"GstatsManagerRequest::onAvManClientXmlUserError - error: '%s'\n", text != nullptr ? text : u"");
        report(text != nullptr ? text : u"");
        delete this;
    }

private:
    ~GstatsManagerRequest()
    {
        // A started client ends itself after its report; one never started is cancelled.
        if (client_ != nullptr && !started_)
            client_->avManClientRequest()->cancelRequest();
    }

    PoxHttpQuery* query() { return client_ != nullptr ? client_->httpQuery() : nullptr; }
    void number(const WChar* key, u64 value)
    {
        if (query() != nullptr)
            query()->setNumericValue(key, value, true);
    }
    void real(const WChar* key, double value)
    {
        if (query() == nullptr)
            return;
        WChar text[64];
        SnprintfU(text, 64, u"%f", value);
        query()->setValue(key, text, true);
    }
    void report(const WChar* text)
    {
        if (requester_ != nullptr)
            requester_->onGstatsError(kind_, text);
    }
    void fail(const WChar* message)
    {
        WChar text[256];
        SnprintfU(text, 256, u"%s: %s", u"GstatsError", message);
        report(text);
    }

    void readRows(const PoXmlElement* root)
    {
        u64 count = 0;
        if (root == nullptr || !root->searchTreeForNumericValue(u"numrows", &count, -1)) {
            fail(u"Poorly formed xml answer.");
            return;
        }
        if (count == 0) {
            if (requester_ != nullptr)
                requester_->onGstatsQueryComplete(0, nullptr);
            return;
        }
        const PoXmlElement* table = root->searchTreeForXmlElement(u"query", -1);
        if (table == nullptr) {
            fail(u"Can't find query element of xml document.");
            return;
        }
        // The count comes from the answer: only as many rows as the answer holds are made.
        if (count > kMaxRows || count > table->numChildren(u"row")) {
            fail(u"Can't find row expected in xml document.");
            return;
        }
        std::vector<GstatsQueryResult> results(static_cast<size_t>(count));
        for (u32 i = 0; i < count; ++i) {
            const PoXmlElement* row = table->nthTagElement(u"row", i);
            if (row == nullptr) {
                fail(u"Can't find row expected in xml document.");
                return;
            }
            GstatsQueryResult& r = results[i];
            const WChar* name = nullptr;
            const WChar* attribute = nullptr;
            if (!row->searchTreeForNumericValue(u"avatars_avoid", &r.avatarDoid, 1)) {
                fail(u"Can't avatar doid expected in xml document.");
                return;
            }
            if ((name = row->searchTreeForStringValue(u"avatarname", 1)) == nullptr) {
                fail(u"Can't avatar name expected in xml document.");
                return;
            }
            if (!row->searchTreeForNumericValue(u"games_gameid", &r.gameDoid, 1)) {
                fail(u"Can't game doid expected in xml document.");
                return;
            }
            if (!row->searchTreeForDoubleNumericValue(u"time", &r.time, 1)) {
                fail(u"Can't game time expected in xml document.");
                return;
            }
            if ((attribute = row->searchTreeForStringValue(u"attributename", 1)) == nullptr) {
                fail(u"Can't attribute name expected in xml document.");
                return;
            }
            if (!row->searchTreeForDoubleNumericValue(u"attributevalue", &r.attributeValue, 1)) {
                fail(u"Can't attribute value expected in xml document.");
                return;
            }
            CopyName(r.avatarName, name);
            CopyName(r.attributeName, attribute);
        }
        if (requester_ != nullptr)
            requester_->onGstatsQueryComplete(static_cast<u32>(count), results.data());
    }

    int kind_;
    PixAvManClient* client_ = nullptr;
    PixGstatsRequester* requester_ = nullptr;
    WChar pairNames_[kMaxPairs][kNameUnits] = {};
    double pairValues_[kMaxPairs] = {};
    u32 pairCount_ = 0;
    u8 hostAuth_;
    PixEnvironment* environment_;
    bool started_ = false;
};

class GstatsManager final : public PoxGstatsManager
{
public:
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { factory_ = factory; }
    void setHostAuthFlag(u8 flag) override { hostAuth_ = flag; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void deleteMe() override { delete this; }
    void setRunMode(int mode) override
    {
        if (mode == 3) {
            runMode_ = 3;
            return;
        }
        runMode_ = 1;
        factory_ = nullptr;
        environment_ = nullptr;
    }
    int runMode() override { return runMode_; }
    PixGstatsInsertRequest* newInsertRequest() override { return make(GstatsInsert); }
    PixGstatsDeleteRequest* newDeleteRequest() override { return make(GstatsDelete); }
    PixGstatsUpdateRequest* newUpdateRequest() override { return make(GstatsUpdate); }
    PixGstatsQueryRequest* newQueryRequest() override { return make(GstatsQuery); }

private:
    GstatsManagerRequest* make(int kind)
    {
        return ZAMTA_NEW_TAG("GstatsManagerRequest", SystemNew, false)
            GstatsManagerRequest(kind, factory_, hostAuth_, environment_);
    }

    int runMode_ = 1;
    PoxAvManClientFactory* factory_ = nullptr;
    u8 hostAuth_ = 0;
    PixEnvironment* environment_ = nullptr;
};

} // namespace

PoxGstatsManager* NewGstatsManager()
{
    return ZAMTA_NEW_TAG("GstatsManager", SystemNew, false) GstatsManager();
}
