// The change-me service's reading of a request and building of its answer over random commands,
// queries and peer answers.
//
// Input: byte 0 picks the caller's identity (root, avatar 42 or none); the rest holds, separated
// by line feeds, the command, the query string and the answers of "pobman", "dobRepository",
// "Commerce" and "Product" (bytes widened one to one).
//
// The session must keep: exactly one answer per request; an XML answer that parses, whose root
// is "ChangeMe"; an HTML page only for the index and the forms; and no request to a peer when the
// query has no keys.
#include "ChangeMe/ChangeMeServiceFactory.h"
#include "ChangeMe/ChangeMeSession.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include "AvManAnswerRecorder.h"
#include "LocalServices.h"
#include "MemFs/MemFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool ParsesAsChangeMe(const std::string& text)
{
    PoPrintableTbufChain chain(TBUF_HERE);
    const std::u16string wide(text.begin(), text.end());
    chain.appendString(wide.c_str());
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    const bool ok = doc->readFromTbufChain(chain.getTbufChain()) && doc->rootElement() != nullptr &&
                    std::u16string(doc->rootElement()->tag()) == u"ChangeMe";
    doc->release();
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<std::u16string> parts(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == '\n' && parts.size() < 6)
            parts.emplace_back();
        else if (data[i] != 0)
            parts.back().push_back(static_cast<char16_t>(data[i]));
    }
    parts.resize(6);
    const u64 identities[] = {1, 42, 0};
    const u64 auth = identities[data[0] % 3];

    LocalServices local;
    local.factory->setNullHostAddrIsLocal(true);
    local.homeHere({42, 6001, 7, 9});
    FakeAvManService pobman{u"pobman"}, dob{u"dobRepository"}, commerce{u"Commerce"}, product{u"Product"};
    FakeAvManService* peers[] = {&pobman, &dob, &commerce, &product};
    for (int i = 0; i < 4; ++i) {
        peers[i]->answer = parts[2 + i];
        local.serve(peers[i]);
    }
    MemFileSystem fs;
    fs.putFile(u"/ChangeMe/avmanconfig.xml",
               "<c><outfit-male><edpropnames>o.xml</edpropnames><productid>4</productid></outfit-male>"
               "<lookset-male><edpropnames>o.xml</edpropnames><productid>3</productid></lookset-male></c>");
    fs.putFile(u"/ChangeMe/o.xml", "<n><name>hatPoid</name></n>");
    ChangeMeServiceFactory* service = NewChangeMeServiceFactory();
    service->setAvManClientFactory(local.factory);
    service->registerWithHost(&local.avMan);
    service->setFileSystem(&fs);
    service->startOperating();
    local.settle();
    for (FakeAvManService* p : peers)
        p->calls.clear();

    PoxHttpQuery query;
    query.setQueryString(parts[1].c_str());
    AvManAnswerRecorder answer;
    PixAvManSession* s = service->newAvManSession();
    s->setAuthDoid(auth);
    s->setCommand(parts[0].c_str());
    s->setQuery(&query);
    s->setRequester(&answer);
    s->request()->startRequest();
    for (int i = 0; i < 4; ++i)
        local.settle();

    Require(answer.answers == 1);
    if (answer.type == AvManResultXml)
        Require(ParsesAsChangeMe(answer.text));
    else
        Require(answer.type == AvManResultText && answer.text.rfind("<HTML><BODY>", 0) == 0);
    if (query.numKeys() == 0)
        for (FakeAvManService* p : peers)
            Require(p->calls.empty() || parts[0].empty());
    service->deleteMe();
    local.settle();
    return 0;
}
