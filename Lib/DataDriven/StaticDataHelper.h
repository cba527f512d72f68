// Registered tables whose entries take their texts and settings from XML rows, served as an
// in-process service with the commands "listStaticData" and "reloadStaticData".
//
// A table's service derives from StaticDataHelperServiceFactory and says how one row is read
// (usually StaticDataReadRow) and how the entries are listed. The application makes the service,
// configures it with a scheduler, gives it an XML source and the name of the document, registers
// its session factory and calls loadStaticData.
#pragma once

#include "AvManSession/AvManSynchronous.h"
#include "DataDriven/BindStructToXml.h"
#include "DataDriven/RegisteredDataTable.h"
#include "LogApi/Log.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixXmlSource;
class PoXmlElement;

// The public face of a static-data service.
class ZAMTA_NETCLIENT_API PixStaticDataServiceFactory
{
public:
    virtual PixAvManSessionFactory* staticDataSessionFactory() = 0;
    virtual void configureStaticData(PixScheduler* scheduler) = 0;
    // Sets the source of the rows; until one is set the reload command answers an error.
    virtual void setXmlSource(PixXmlSource* source) = 0;
    // The name of the document the source is asked for.
    virtual void setXmlSourceName(const WChar* name) = 0;
    // Reloads on the caller's fiber, without an answer.
    virtual void reload(PixFiber* fiber) = 0;
    // Loads the rows now (the source must complete at once); nothing without a source.
    virtual void loadStaticData() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixStaticDataServiceFactory() = default;
};

class ZAMTA_NETCLIENT_API StaticDataHelperServiceFactory : public AvManSynchronousMixInBase,
                                                           public PixStaticDataServiceFactory,
                                                           private PixRequester
{
public:
    StaticDataHelperServiceFactory(const WChar* serviceName, const WChar* listedTag);
    ~StaticDataHelperServiceFactory() override;

    PixAvManSessionFactory* staticDataSessionFactory() override { return sessionFactory(); }
    void configureStaticData(PixScheduler* scheduler) override { configure(scheduler); }
    void setXmlSource(PixXmlSource* source) override;
    void setXmlSourceName(const WChar* name) override { sourceName_ = StringId(name); }
    void reload(PixFiber* fiber) override;
    void loadStaticData() override;
    void deleteMe() override { delete this; }

    // Reads every row of a loaded document.
    void readRows(const PoXmlElement* root);

    // Rows with an unregistered key are rejected (set), or added (clear).
    bool onlyRegisteredRows = true;
    // The document's root is the only row (set), or its children tagged "Row" are (clear).
    bool documentIsOneRow = false;

protected:
    virtual void readRow(const PoXmlElement* row) = 0;
    // Appends one element per entry, tagged listedTag().
    virtual void listRows(PoXmlElement* parent) = 0;
    virtual void afterLoad() {}
    const WChar* listedTag() const { return listedTag_.chars(); }

private:
    void listStaticData(PixFiber* fiber, PixAvManSyncSession* session);
    void reloadStaticData(PixFiber* fiber, PixAvManSyncSession* session);
    void onRequestComplete() override { ended_ = succeeded_ = true; }
    void onRequestError(int code, const WChar* text) override;

    PixXmlSource* source_ = nullptr;
    StringId sourceName_;
    StringId listedTag_;
    bool ended_ = false;
    bool succeeded_ = false;
};

ZAMTA_NETCLIENT_API extern LogFacilityHandle gStaticDataHelperLog;

// Reads one row: into a fresh entry first; when the table holds the same entry the row is read
// again into it, else the fresh entry is added (or, with onlyRegisteredRows, the row rejected). finish(entry, row) completes an entry after the columns (e.g. child elements).
template <class Entry, class Traits, class Finish>
void StaticDataReadRow(RegisteredDataTable<Entry, Traits>& table, const BindStructToXml<Entry>& binding,
                       const PoXmlElement* row, bool onlyRegisteredRows, Finish finish)
{
    Entry fresh{};
    binding.read(fresh, row);
    if (Entry* registered = table.find(fresh)) {
        binding.read(*registered, row);
        finish(*registered, row);
    } else if (!onlyRegisteredRows) {
        finish(fresh, row);
        table.add(fresh);
    } else {
        ZLOG(gStaticDataHelperLog, 5, u"Invalid xml data (no such registered item: %u): %X\n", Traits::key(fresh), row);
    }
}
