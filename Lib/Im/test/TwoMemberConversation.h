// The plugin's conversation 3 between "Me", who opened it, and "Bob".
#pragma once

#include "ImBuddy/ImHubFaces.h"

struct TwoMemberConversation final : ImPluginConversation
{
    // The listener is dropped, so no member is announced through it; code under test has to read
    // the two names with memberCount() and member().
    void setListener(PixImConversationListener*) override {}
    ImPluginSession* session() override { return nullptr; }
    ImCpid cpid() override { return 3; }
    const char* originatorName() override { return "Me"; }
    int memberCount() override { return 2; }
    // Any index other than 0 or 1, negative ones included, gives null.
    const char* member(int n) override { return n == 0 ? "Me" : n == 1 ? "Bob" : nullptr; }
    void destroy() override {}
};
