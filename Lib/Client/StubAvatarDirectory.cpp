/*
 * Answers avatar name and doid lookups by computing one from the other. The two asynchronous calls
 * work out the answer at once, store it with its user and return this object as the request.
 * startRequest then delivers it, and cancelRequest drops the user so that nothing is delivered.
 */
#include "Client/StubAvatarDirectory.h"

namespace {

std::u16string StubName(u64 doid)
{
    std::string digits = std::to_string(static_cast<long long>(doid));
    std::u16string name = u"[Av";
    name.append(digits.begin(), digits.end());
    name += u']';
    return name;
}

// The decimal number after the first three characters, for names of at least 5 characters.
u64 StubDoid(const std::u16string& name)
{
    // "[Av42]" gives 42; "[Av4" has 4 characters and gives 0, as does a name without a digit at
    // the fourth place.
    if (name.size() < 5)
        return 0;
    u64 doid = 0;
    for (size_t i = 3; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i)
        doid = doid * 10 + static_cast<u64>(name[i] - u'0');
    return doid;
}

}  // namespace

PixRequest* StubAvatarDirectory::asynchronousGetName(u64 doid, PixAvatarDirectoryUser* user)
{
    doid_ = doid;
    name_ = StubName(doid);
    user_ = user;
    return this;
}

PixRequest* StubAvatarDirectory::asynchronousGetDoid(const WChar* name, PixAvatarDirectoryUser* user)
{
    name_ = name != nullptr ? name : u"";
    if (name_.size() > AvatarNameMaxLength)
        name_.resize(AvatarNameMaxLength);
    doid_ = StubDoid(name_);
    user_ = user;
    return this;
}

const WChar* StubAvatarDirectory::nameOfDoid(u64 doid)
{
    // A buffer of its own keeps the pending lookup's name_ intact; the pointer is good until the
    // next call.
    nameBuffer_ = StubName(doid);
    return nameBuffer_.c_str();
}

void StubAvatarDirectory::startRequest()
{
    PixAvatarDirectoryUser* user = user_;
    // Cleared before the answer, so a lookup the user begins inside the callback keeps its new
    // user.
    user_ = nullptr;
    if (user != nullptr)
        user->nameAndDoidResponse(this, name_.c_str(), doid_);
}

void StubAvatarDirectory::cancelRequest()
{
    user_ = nullptr;
}

StubAvatarDirectory* NewStubAvatarDirectory()
{
    return new StubAvatarDirectory();
}
