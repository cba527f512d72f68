// The messenger's emotion and emoticon asset managers as optional services of its registry.
#pragma once

class PixImService;

PixImService* NewImEmotionAssetService();
PixImService* NewImEmoticonAssetService();
