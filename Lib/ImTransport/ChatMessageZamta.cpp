/*
 * Allocates chat messages on the heap and deletes them through release.
 */
#include "ImTransport/ChatMessageZamta.h"

#include "ZamtaCore/Heap.h"

void ChatMessageZamta::release()
{
    delete this;
}

PixImChatMessage* NewChatMessageZamta()
{
    return ZAMTA_NEW(ChatMessageZamta)();
}
