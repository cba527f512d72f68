// The editor service's "setedprops" body: the input (bytes widened to UTF-16 units, or pairs of
// bytes taken as units when the first byte is odd; wrapped in "<edprops>" when the first byte's
// second bit is clear) sent as the "edprops" value of a setedprops request from an administrator
// for an object that has one edprop of every type and a child. Every request ends with one answer.
#include "EditorService/HostObjectFaces.h"
#include "EditorService/PoxEditorAvManSessionFactory.h"
#include "EditorService/test/EditorTestHost.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "FuzzEditable.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class Answer final : public PixAvManRequester
{
public:
    void onAvManRequestResult(PoTbufChain* chain, int) override { take(chain); }
    void onAvManResult(PoTbufChain* chain, int) override { take(chain); }
    void onAvManRequestError(const WChar*, int, int) override { ++answers; }
    int answers = 0;

private:
    void take(PoTbufChain* chain)
    {
        ++answers;
        if (chain != nullptr)
            TbufChainDelete(chain, TBUF_HERE);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    static const bool enabled = (FidEnableFidsInThread(), true);
    (void)enabled;
    std::u16string body;
    if (data[0] & 1) {
        for (size_t i = 1; i + 1 < size; i += 2)
            body += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    } else {
        body.assign(data + 1, data + size);
    }
    body = std::u16string(body.c_str());
    if ((data[0] & 2) == 0)
        body = u"<edprops>" + body + u"</edprops>";

    FuzzEditable object;
    FuzzEditable child;
    object.childObject = &child;
    FakeEditorDiraAdmin admin;
    admin.object.editable = &object;
    FakeEditorHostMan host;
    host.admins[5001] = &admin;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    env->environment()->setVariable(StringId(HostManEnvName), &host);
    PoxEditorAvManSessionFactory* factory = NewEditorAvManSessionFactory();
    factory->setEnvironment(env->environment());
    factory->setRunMode(RunModeOperating);

    PoxHttpQuery query;
    query.setValue(u"doid", u"5001", false);
    query.setValue(u"edprops", body.c_str(), false);
    Answer answer;
    PixAvManSession* session = factory->newAvManSession();
    session->setAuthDoid(7);
    session->setMethod(1);
    session->setCommand(u"setedprops");
    session->setQuery(&query);
    session->setRequester(&answer);
    session->startRequest();
    if (answer.answers != 1)
        std::abort();

    factory->deleteMe();
    env->deleteMe();
    return 0;
}
