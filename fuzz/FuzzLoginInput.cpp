// The login manager's outside inputs: a login answer of any XML text, a login-data file and the
// login cache file.
//
// Input: byte 0 picks the input (0 answer, 1 login-data file, 2 cache file), the rest is its text
// (UTF-8; the answer and the login-data file are handed on as UTF-16).
//
// Must keep: each login ends in exactly one report (success or failure) and a failed one leaves no
// logged-in avatar; the cache file never stops a login, and the cache written afterwards starts
// with that login's line.
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Http/HttpText.h"
#include "LoginManager/LoginManager1.h"
#include "LoginManager/test/LoginTestDoubles.h"
#include "MemFs/MemFileSystem.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "VirtualQueue.h"
#include "ZamtaCore/StringId.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

const std::u16string GoodAnswer =
    u"<Answer><success>1</success><avname>ann</avname><sessionkey>AAECAwQFBgcICQoLDA0ODw==</sessionkey>"
    u"<dobhome>10.0.0.5:7000</dobhome><ticket>t</ticket><sslticket>s</sslticket><domain>d</domain>"
    u"<sessionnumber>3</sessionnumber><avdoid>7</avdoid></Answer>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int kind = data[0] % 3;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    VirtualQueue vq;
    MemFileSystem fs;
    ScriptedRequests requests;
    RecordingSessionUser user;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    store->environment()->setVariable(GetStringId(u"avManClientFactory"), static_cast<PoxAvManClientFactory*>(&requests));
    store->environment()->setVariable(GetStringId(u"eventQueue"), vq.queue());
    if (kind == 2)
        fs.putFile(u"/loginCache.txt", bytes);
    PoxLoginManager1* manager = NewLoginManager1();
    manager->setEnvironment(store->environment());
    manager->setTfsFileSystem(&fs);
    manager->setRunMode(RunModeOperating);

    PixLoginManagerSession* session = manager->loginManager()->newLoginManagerSession();
    session->setLoginManagerSessionType(kind == 1 ? LoginManagerSessionTypeLoginData : LoginManagerSessionTypeAvatarLogin);
    session->setLoginManagerSessionUser(&user);
    if (kind == 1) {
        PoPrintableTbufChain chain(__FILE__, __LINE__);
        chain.appendString(HttpFromUtf8(bytes).c_str());
        session->setLoginFileData(chain.getTbufChain());
    }
    session->request()->startRequest();
    if (ScriptedRequest* request = requests.last()) {
        if (kind == 0)
            request->answer(HttpFromUtf8(bytes));
        else if (kind == 1)
            request->answer(u"<Answer><success>1</success></Answer>");
        else
            request->answer(GoodAnswer);
    }
    Require(user.successes.size() + user.failures.size() == 1);
    if (!user.failures.empty())
        Require(manager->loginManager()->numLoggedInAvatars() == 0);
    if (kind == 2) {
        Require(user.successes.size() == 1);
        Require(fs.fileBytes(u"/loginCache.txt").rfind("10.0.0.5:7000 7 \"ann\"\n", 0) == 0);
    }
    manager->deleteMe();
    store->deleteMe();
    return 0;
}
