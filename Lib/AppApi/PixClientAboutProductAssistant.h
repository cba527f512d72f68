// The client's about-product assistant as its callers see it: it opens information pages about
// what the user points at (an owned item, a world object, an editable object, a product or a
// help topic) in the client's help window. Published in the environment with
// SetClientAboutProductAssistant while the client runs.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEditableObject;

// An owned item as the assistant asks it.
class PixClientAboutItem
{
public:
    virtual u64 poid() = 0;

protected:
    ~PixClientAboutItem() = default;
};

class PixClientAboutProductAssistant
{
public:
    virtual void displayInfoAboutPoid(u64 poid) = 0;
    virtual void displayInfoAboutDoid(u64 doid) = 0;
    virtual void displayInfoAboutEditable(PixEditableObject* object) = 0;
    virtual void displayInfoAboutItem(PixClientAboutItem* item) = 0;
    // Asks the product service for the product's help topic, then shows it.
    virtual void displayHelpForProduct(u64 productId) = 0;
    virtual void displayHelpTopic(u64 topicId) = 0;

protected:
    ~PixClientAboutProductAssistant() = default;
};
