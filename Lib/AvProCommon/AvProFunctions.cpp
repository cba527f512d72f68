/*
 * Asks the "AvPro" service for an avatar's name or doid while a fiber waits, and converts id lists
 * to and from delimited text. Both lookups follow one path: build a question, add the query value,
 * wait, then search the answer element. A failed wait is returned as it is, while an answer
 * without the wanted value posts an error to the fiber. The two list functions are independent of
 * the service.
 */
#include "AvProCommon/AvProFunctions.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

namespace {

// One question to "AvPro"; the answer element lives as long as the object.
class AvProQuestion
{
public:
    AvProQuestion(PoxAvManClientFactory* factory, const WChar* command)
        : answer_(NewXmlElement()), client_(factory->newAvManClient(__FILE__, __LINE__))
    {
        client_->setService(u"AvPro");
        client_->setCommand(command);
        client_->setAuthDoid(1);
        client_->bindXmlElement(answer_);
    }
    ~AvProQuestion() { answer_->deleteMe(); }
    // A copy would call deleteMe on the same answer element a second time.
    AvProQuestion(const AvProQuestion&) = delete;
    AvProQuestion& operator=(const AvProQuestion&) = delete;

    PixAvManClient* client() const { return client_; }
    PoXmlElement* answer() const { return answer_; }
    WaitResult wait(PixFiber* fiber) { return fiber->wait(client_->avManClientTaskRequest()); }

private:
    PoXmlElement* answer_;
    PixAvManClient* client_;
};

WaitResult Fail(PixFiber* fiber, const Name& text)
{
    fiber->postError(text.text(), -1);
    return WaitResultFailed;
}

}  // namespace

WaitResult AvProSyncGetAvatarName(PixFiber* fiber, PoxAvManClientFactory* factory, u64 avatarDoid, StringId* name)
{
    AvProQuestion q(factory, u"doidtoname");
    q.client()->setAvManDoid(avatarDoid);
    // The doid goes both to the client and into the query. The reverse lookup has only a name, so
    // it sets the query value alone.
    q.client()->httpQuery()->setNumericValue(u"AvatarDoid", avatarDoid, true);
    const WaitResult waited = q.wait(fiber);
    if (waited != WaitResultCompleted)
        return waited;
    const WChar* text = q.answer()->searchTreeForStringValue(u"AvatarName", -1);
    // An empty name counts as unresolved, just like a missing one. *name is written only on
    // success, and before q leaves scope and deletes the answer.
    if (text == nullptr || *text == 0) {
        Name error;
        error.sprintf(u"Could not resolve name to doid for %llu", static_cast<unsigned long long>(avatarDoid));
        return Fail(fiber, error);
    }
    *name = StringId(text);
    return WaitResultCompleted;
}

WaitResult AvProSyncGetAvatarDoid(PixFiber* fiber, PoxAvManClientFactory* factory, const StringId& name, u64* doid)
{
    AvProQuestion q(factory, u"nametodoid");
    q.client()->httpQuery()->setValue(u"AvatarName", name.chars() != nullptr ? name.chars() : u"", true);
    const WaitResult waited = q.wait(fiber);
    if (waited != WaitResultCompleted)
        return waited;
    if (!q.answer()->searchTreeForNumericValue(u"AvatarDoid", doid, -1)) {
        Name error;
        error.sprintf(u"Could not resolve doid for avatar named %s", name);
        return Fail(fiber, error);
    }
    return WaitResultCompleted;
}

Result DelimitedStringToToidVector(ToidVector& toids, const WChar* text, WChar delimiter)
{
    if (text == nullptr)
        return Error;
    const WChar* p = text;
    while (*p == u' ')
        ++p;
    for (;;) {
        u64 value = 0;
        bool digits = false;
        bool overflow = false;
        while (*p >= u'0' && *p <= u'9') {
            const u64 digit = static_cast<u64>(*p - u'0');
            // Tests before multiplying, so the check itself cannot wrap. With value
            // 1844674407370955161 a next digit 5 still fits, giving the largest u64, while 6 sets
            // the flag.
            if (value > (~0ull - digit) / 10)
                overflow = true;
            value = value * 10 + digit;
            digits = true;
            ++p;
        }
        // No digits covers empty text, a doubled delimiter and a trailing one: "5," appends 5,
        // steps past the comma and fails here. Leading zeros are accepted, so "007" gives 7.
        if (!digits || value == 0 || overflow)
            return Error;
        toids.append(value);
        // Spaces are skipped before the delimiter is compared, so the delimiter itself must not be
        // a space.
        while (*p == u' ')
            ++p;
        if (*p == 0)
            return Ok;
        if (*p != delimiter)
            return Error;
        ++p;
        while (*p == u' ')
            ++p;
    }
}

Result ToidVectorToDelimitedString(const ToidVector& toids, WChar** text, WChar delimiter)
{
    *text = nullptr;
    if (toids.count() == 0)
        return Error;
    // A signed 64-bit decimal takes at most 20 characters and its delimiter one more, so 25 for
    // each id is enough; the final 1 is for the terminator.
    const size_t size = 25 * static_cast<size_t>(toids.count()) + 1;
    WChar* out = static_cast<WChar*>(opnew(size * sizeof(WChar)));
    size_t n = 0;
    for (unsigned i = 0; i < toids.count(); ++i) {
        // n counts the characters written so far, and the delimiter overwrites the terminator of
        // the last print. For ids 1 and 2, n goes 1, 2, 3.
        n += static_cast<size_t>(SnprintfU(out + n, size - n, u"%lld", static_cast<long long>(toids[i])));
        if (i + 1 < toids.count())
            out[n++] = delimiter;
    }
    out[n] = 0;
    *text = out;
    return Ok;
}
