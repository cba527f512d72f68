// The folder code's key/value view of one of the pilot's customisation stores.
#pragma once

class PixAvCustResource;
class PixAvCustResource1;

// Takes the store over: releasing the view deletes it.
PixAvCustResource* NewAvCustFolderResource(PixAvCustResource1* store);
