// An about-product assistant that records which pages it was asked for, in order.
#pragma once

#include "AppApi/PixClientAboutProductAssistant.h"

#include <string>
#include <vector>

class RecordingAboutProductAssistant final : public PixClientAboutProductAssistant
{
public:
    struct Page
    {
        std::string kind;  // "poid", "doid", "editable", "item", "product" or "topic"
        u64 id = 0;        // the item's poid for "item"; 0 for "editable"
        bool operator==(const Page&) const = default;
    };
    std::vector<Page> pages;

    void displayInfoAboutPoid(u64 poid) override { pages.push_back({"poid", poid}); }
    void displayInfoAboutDoid(u64 doid) override { pages.push_back({"doid", doid}); }
    void displayInfoAboutEditable(PixEditableObject*) override { pages.push_back({"editable", 0}); }
    void displayInfoAboutItem(PixClientAboutItem* item) override
    {
        pages.push_back({"item", item != nullptr ? item->poid() : 0});
    }
    void displayHelpForProduct(u64 productId) override { pages.push_back({"product", productId}); }
    void displayHelpTopic(u64 topicId) override { pages.push_back({"topic", topicId}); }
};
