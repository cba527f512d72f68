// An HTTP client factory on a stack and queue, and the AvMan client factory that sends through it,
// as tests that call hosts over loopback make them. The caller frees both, the AvMan one first.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "Http/PoxHttpClientFactory.h"

inline PoxAvManClientFactory* NewAvManClientsOverHttp(PiInetStack* stack, PiEventQueue* queue,
                                                      PoxHttpClientFactory** http)
{
    *http = NewHttpClientFactory();
    (*http)->setInetStack(stack);
    (*http)->setEventQueue(queue);
    PoxAvManClientFactory* clients = NewAvManClientFactory();
    clients->setEventQueue(queue);
    clients->setHttpClientFactory((*http)->httpClientFactory());
    return clients;
}
