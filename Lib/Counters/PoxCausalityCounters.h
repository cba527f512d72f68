// Counters that follow causalities. Each causality with a context gets one line in the counters
// file when it ends: the context, its ancestors' contexts, every counter and the ambient values.
//
//     PixCounters* counters = NewCausalityCounters(causalities, fileSystem, u"/logs/counters.txt");
//     counters->setEnabled(true);
//     counters->setContext(u"login");      // inside the causality to be counted
//     counters->add(u"queries", 1);
#pragma once

#include "Counters/PixCounters.h"
#include "ZamtaCore/PixDisposable.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;
class PixCausalityFactory;
class PixOidpropManager;

// The file (appended to through the file system) may be null: counters then write nothing.
ZAMTA_NETCLIENT_API PixCounters* NewCausalityCounters(PixCausalityFactory* factory, PiTfsFileSystem* fileSystem,
                                                      const WChar* fileName);
// Adapted requests add 1 to the counter when they complete.
ZAMTA_NETCLIENT_API PixTaskRequestAdapter* NewIncrementCountersTaskRequestAdapter(PixCounters* counters,
                                                                                 const StringId& counter);
// Adapted requests set the context before they start ("/name" appends to it).
ZAMTA_NETCLIENT_API PixTaskRequestAdapter* NewSetCountersContextTaskRequestAdapter(PixCounters* counters,
                                                                                  const StringId& context);
// Switches the counters with the property "perf/counters/enabled" of the cluster's properties.
ZAMTA_NETCLIENT_API PixDisposable* NewCountersClusterprops(PixCounters* counters, PixOidpropManager* manager,
                                                           PixCausalityFactory* factory, PiEventQueue* queue);
