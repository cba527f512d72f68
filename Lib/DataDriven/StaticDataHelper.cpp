#include "DataDriven/StaticDataHelper.h"

#include "FiberApi/PixFiber.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PixXmlSource.h"
#include "TxmlSources/PoXmlElement.h"

#include <string_view>

StaticDataHelperServiceFactory::StaticDataHelperServiceFactory(const WChar* serviceName, const WChar* listedTag)
    : AvManSynchronousMixInBase(serviceName, serviceName, false), listedTag_(listedTag)
{
    addSyncCommand(u"listStaticData", u"listStaticData", &StaticDataHelperServiceFactory::listStaticData);
    // Offered from the start so that a service without a source answers why it cannot reload.
    addSyncCommand(u"reloadStaticData", u"reloadStaticData", &StaticDataHelperServiceFactory::reloadStaticData);
}

StaticDataHelperServiceFactory::~StaticDataHelperServiceFactory() = default;

void StaticDataHelperServiceFactory::setXmlSource(PixXmlSource* source)
{
    source_ = source;
}

void StaticDataHelperServiceFactory::onRequestError(int code, const WChar* text)
{
    ZLOG(gStaticDataHelperLog, 3, u"StaticDataHelperServiceFactory::onRequestError: code: %d message: %s\n", code, text);
    ended_ = true;
}

void StaticDataHelperServiceFactory::loadStaticData()
{
    if (source_ == nullptr)
        return;
    PoXmlElement* element = NewXmlElement();
    PixTaskRequest* request = source_->configure(sourceName_, element);
    if (request != nullptr) {
        request->setRequester(this);
        ended_ = false;
        succeeded_ = false;
        request->startRequest();
        if (!ended_)
            request->cancelRequest();
        else if (succeeded_)
            readRows(element);
    }
    element->deleteMe();
}

void StaticDataHelperServiceFactory::readRows(const PoXmlElement* root)
{
    ZLOG(gStaticDataHelperLog, 5, u"StaticDataHelper loaded XML data: %X\n", root);
    if (documentIsOneRow) {
        readRow(root);
    } else {
        for (const PoXmlElement* child = root->firstChild(); child != nullptr; child = child->nextSibling()) {
            const WChar* tag = child->tag();
            if (tag != nullptr && std::u16string_view(tag) == u"Row")
                readRow(child);
        }
    }
    afterLoad();
}

void StaticDataHelperServiceFactory::listStaticData(PixFiber*, PixAvManSyncSession* session)
{
    PoXmlElement* out = session->outputXml(AvManResultXml);
    out->setTag(u"RegisteredData");
    listRows(out);
}

void StaticDataHelperServiceFactory::reloadStaticData(PixFiber* fiber, PixAvManSyncSession* session)
{
    if (source_ == nullptr) {
        fiber->postError(u"This service does not support the reload command.", -1);
        return;
    }
    PoXmlElement* element = NewXmlElement();
    PixTaskRequest* request = source_->configure(sourceName_, element);
    if (request != nullptr && fiber->wait(request) == WaitResultCompleted) {
        readRows(element);
        if (session != nullptr) {
            PoPrintableTbufChain* out = session->outputText();
            out->appendString(u"<StaticData>");
            element->setTag(u"LoadedStaticData");
            element->printToTbufChain(out, true, true, false);
            out->appendString(u"</StaticData>");
        }
    }
    element->deleteMe();
}

void StaticDataHelperServiceFactory::reload(PixFiber* fiber)
{
    reloadStaticData(fiber, nullptr);
}
