// The change-me service's factory: it holds what the sessions use, reads the product
// configuration "/ChangeMe/avmanconfig.xml" and one product definition per configured product,
// registers with the service host as "ChangeMe" and makes one session per request.
//
//     ChangeMeServiceFactory* f = NewChangeMeServiceFactory();
//     f->setActivityLog(log); f->setAvManClientFactory(clients); f->registerWithAvMan(host);
//     f->setFileSystem(fs); f->setDataWarehouseFactSender(facts);   // may be null
//     f->startOperating();                                         // reads the configuration
#pragma once

#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>
#include <vector>

class PixDataWarehouseFactSender;
class PoXmlElement;

// Where the sessions record the activities that buy or create items.
class PixChangeMeActivityLog
{
public:
    virtual void beginActivity(const WChar* name) = 0;
    virtual void reportActivityFailure(const WChar* text) = 0;

protected:
    ~PixChangeMeActivityLog() = default;
};

// The products, by slot.
enum ChangeMeProduct : int
{
    ChangeMeLooksetMale = 0,
    ChangeMeLooksetFemale = 1,
    ChangeMeLooksetRefresh = 2,
    ChangeMeOutfitMale = 3,
    ChangeMeOutfitFemale = 4,
    ChangeMeProductCount = 5,
};

// Reads one whole file of the file system and parses it as UTF-8 XML.
class ZAMTA_NETCLIENT_API ChangeMeXmlFileReader : public PiTfsFileUser
{
public:
    // Starts reading; the result comes to onXmlFile or onXmlFileError (perhaps before this returns).
    void readXmlFile(PiTfsFileSystem* fs, const WChar* name);
    // Stops a read still running.
    void releaseXmlFile();
    bool readingXmlFile() const { return file_ != nullptr; }

    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

protected:
    ChangeMeXmlFileReader() = default;
    ~ChangeMeXmlFileReader();
    // root is what parsed (null when nothing did), owned by the reader; parsed is false when the
    // text did not parse whole.
    virtual void onXmlFile(PoXmlElement* root, bool parsed) = 0;
    virtual void onXmlFileError(const WChar* details) = 0;
    const WChar* xmlFileName() const { return name_.c_str(); }

private:
    PiTfsFile* file_ = nullptr;
    std::u16string name_;
};

// One purchasable product: its id, price and the edprop names it covers. Usable once both its
// edprop-name file and its catalogue record have arrived.
class ZAMTA_NETCLIENT_API ChangeMeProductDef final : public ChangeMeXmlFileReader, public PixAvManClientXmlUser
{
public:
    // Takes the configuration element's values and its "characteristics" child.
    explicit ChangeMeProductDef(PoXmlElement* element);
    ~ChangeMeProductDef();
    ChangeMeProductDef(const ChangeMeProductDef&) = delete;
    ChangeMeProductDef& operator=(const ChangeMeProductDef&) = delete;

    // Reads the edprop-name file and asks the catalogue for the product.
    void start(PiTfsFileSystem* fs, PoxAvManClientFactory* clients);

    bool ready() const { return readyCount_ == 2; }
    u8 readyCount() const { return readyCount_; }
    u64 productId() const { return productId_; }
    u64 price() const { return price_; }
    const std::vector<StringId>& edpropNames() const { return edpropNames_; }

    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

private:
    void onXmlFile(PoXmlElement* root, bool parsed) override;
    void onXmlFileError(const WChar* details) override;
    void dropCharacteristics();

    u8 readyCount_ = 0;
    u64 productId_ = 0;
    u64 price_ = 0;
    std::vector<StringId> edpropNames_;
    std::u16string edpropFile_;
    PoXmlElement* characteristics_ = nullptr;
    PixRequest* productRequest_ = nullptr;
};

class PoxAvMan;

class ZAMTA_NETCLIENT_API ChangeMeServiceFactory final : public PixAvManSessionFactory, private ChangeMeXmlFileReader
{
public:
    void setActivityLog(PixChangeMeActivityLog* log) { activityLog_ = log; }
    void setAvManClientFactory(PoxAvManClientFactory* clients) { clients_ = clients; }
    void setFileSystem(PiTfsFileSystem* fs) { fs_ = fs; }
    void setDataWarehouseFactSender(PixDataWarehouseFactSender* sender) { factSender_ = sender; }

    // Reads the configuration and starts the definitions it names.
    void startOperating();
    // Stops a configuration read still running.
    void stopOperating();
    // Forgets the collaborators, the definitions and the file.
    void reinitialize();
    void deleteMe();

    // Registers with the service host under "ChangeMe", open to callers other than the root
    // identity: users ask for their own avatars' looksets and outfits.
    void registerWithAvMan(PoxAvMan* host);

    // --- Session-factory face ---
    // Only registers: the host's defaults keep the service to the root identity.
    void registerWithHost(PixAvManServiceHost* host) override;
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"ChangeMeServiceFactory"; }

    // --- What sessions use ---
    PixChangeMeActivityLog* activityLog() const { return activityLog_; }
    PoxAvManClientFactory* clientFactory() const { return clients_; }
    PixDataWarehouseFactSender* factSender() const { return factSender_; }
    // The product's definition, or null when the configuration named none.
    ChangeMeProductDef* product(int n) const
    {
        return n >= 0 && n < ChangeMeProductCount ? products_[n].get() : nullptr;
    }
    // Slot of a configuration tag (exact case), or -1.
    static int ProductSlot(const WChar* tag);

private:
    friend ChangeMeServiceFactory* NewChangeMeServiceFactory();
    ChangeMeServiceFactory() = default;
    ~ChangeMeServiceFactory();
    void onXmlFile(PoXmlElement* root, bool parsed) override;
    void onXmlFileError(const WChar* details) override;
    void defineProducts(PoXmlElement* element);

    PixAvManServiceHost* host_ = nullptr;
    PixChangeMeActivityLog* activityLog_ = nullptr;
    PoxAvManClientFactory* clients_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    PixDataWarehouseFactSender* factSender_ = nullptr;
    std::unique_ptr<ChangeMeProductDef> products_[ChangeMeProductCount];
};

ZAMTA_NETCLIENT_API ChangeMeServiceFactory* NewChangeMeServiceFactory();
