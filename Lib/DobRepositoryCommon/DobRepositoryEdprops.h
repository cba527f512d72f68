// Edprops of stored objects in the object repository ("dobRepository"): the request that sets
// edprops of one doid ("setEdprops", sent as doid 1 to the doid's home) and the reading of one
// edprop out of a repository answer.
#pragma once

#include "Edprop/EdpropValue.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAvManClient;
class PixTaskRequest;
class PoXmlElement;

// Prepares the client to write count edprops (paths[i] with values[i], in that order) of the doid
// and returns its task request, not started: the caller starts it and keeps owning the client.
ZAMTA_NETCLIENT_API PixTaskRequest* DobRepositorySetEdpropsForDoid(PixAvManClient* client, u64 doid, u32 count,
                                                                  const WChar* const paths[],
                                                                  const EdpropValue values[]);
// The same for one edprop.
ZAMTA_NETCLIENT_API PixTaskRequest* DobRepositorySetSingleEdpropForDoid(PixAvManClient* client, u64 doid,
                                                                       const WChar* path, const EdpropValue& value);
// The edprop with the path in the answer's "edprops" child; false when either is missing or the
// value does not read.
ZAMTA_NETCLIENT_API bool SingleNamedEdpropFromDobRepositoryXmlResponse(PoXmlElement* answer, const WChar* path,
                                                                      EdpropValue* out);
