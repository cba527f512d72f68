#include "DobRepositoryCommon/DobRepositoryEdprops.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Editor/EdpropFunctions.h"
#include "Editor/EdpropXmlLists.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"

static LogFacilityHandle sLog(u"DobRepository");

PixTaskRequest* DobRepositorySetEdpropsForDoid(PixAvManClient* client, u64 doid, u32 count, const WChar* const paths[],
                                               const EdpropValue values[])
{
    client->setAuthDoid(1);
    client->setAvManDoid(doid);
    client->setService(u"dobRepository");
    client->setCommand(u"setEdprops");
    client->httpQuery()->setNumericValue(u"doid", doid, true);

    PoXmlElement* edprops = NewXmlElement();
    edprops->setTag(u"edprops");
    for (u32 i = 0; i < count; ++i)
        WriteAttributeValuePairAsChildOfXmlElement(edprops, paths[i], values[i], 0);
    ZLOG(sLog, 6, u"DobRepositorySetEdpropsCommandName marshalled edpropValue as XML: %X\n", edprops);

    PoPrintableTbufChain printed(TBUF_HERE);
    edprops->printToTbufChain(&printed, true, true, false);
    edprops->deleteMe();
    PoTbufChain* body = printed.getTbufChain();
    client->setTbufChain(body != nullptr ? ConvertUcs2ToUtf8(body) : nullptr);
    return client->avManClientTaskRequest();
}

PixTaskRequest* DobRepositorySetSingleEdpropForDoid(PixAvManClient* client, u64 doid, const WChar* path,
                                                    const EdpropValue& value)
{
    const WChar* paths[] = {path};
    return DobRepositorySetEdpropsForDoid(client, doid, 1, paths, &value);
}

bool SingleNamedEdpropFromDobRepositoryXmlResponse(PoXmlElement* answer, const WChar* path, EdpropValue* out)
{
    if (answer == nullptr)
        return false;
    const PoXmlElement* edprops = answer->nthTagElement(u"edprops", 0);
    return edprops != nullptr && SingleNamedEdpropFromXmlEncoding(edprops, path, out);
}
