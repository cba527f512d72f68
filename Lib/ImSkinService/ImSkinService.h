// The messenger's skins and faces as its optional expression service: the skute factory, the
// morph asset manager and the expression asset manager, published in the environment.
#pragma once

class PixImService;

PixImService* NewImSkinService();
