// The avatar directory used when the real one is absent: names are "[Av<doid>]" and doids are read
// back from such names. The directory is itself the one request it hands out; a second lookup
// before the first is started replaces it.
#pragma once

#include "Naming/PixAvatarDirectory.h"
#include "ZamtaRequestApi/Request.h"

#include <string>

class StubAvatarDirectory final : public PixAvatarDirectory, public PixRequest
{
public:
    PixRequest* asynchronousGetName(u64 doid, PixAvatarDirectoryUser* user) override;
    PixRequest* asynchronousGetDoid(const WChar* name, PixAvatarDirectoryUser* user) override;
    const WChar* nameOfDoid(u64 doid) override;

    // Answers the pending lookup at once and forgets its user.
    void startRequest() override;
    void cancelRequest() override;

private:
    std::u16string name_;
    u64 doid_ = 0;
    PixAvatarDirectoryUser* user_ = nullptr;
    std::u16string nameBuffer_;
};

StubAvatarDirectory* NewStubAvatarDirectory();
