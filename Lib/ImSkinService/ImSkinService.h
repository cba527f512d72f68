// The messenger's skins and faces as its optional expression service (the skute factory, the
// morph asset manager and the expression asset manager) and its aggregate skin configuration
// service, published in the environment.
#pragma once

class PixImService;

PixImService* NewImSkinService();
PixImService* NewImAggregateSkinConfigService();
