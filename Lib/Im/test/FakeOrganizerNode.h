// An organizer node for the buddy window tests: a folder or buddy with explicit links, appended
// to its parent's children when made with one.
#pragma once

#include "ImBuddy/PixImOrganizerNode.h"

#include <string>

// Answers the PixImOrganizerNode calls from raw links that the constructor sets and no method here
// changes later. Nodes don't own one another, so each must stay at its address while the tree is
// walked.
struct FakeOrganizerNode final : PixImOrganizerNode
{
    FakeOrganizerNode(int kind, u64 id, std::string name, int status = StatusOffline, FakeOrganizerNode* parent = nullptr)
        : kindValue(kind), id(id), text(std::move(name)), statusValue(status), parent(parent)
    {
        if (parent != nullptr) {
            // Points at the pointer to fill, so an empty list needs no special case: with A
            // already there, B steps past parent->first and lands in A's null next.
            FakeOrganizerNode** link = &parent->first;
            while (*link != nullptr)
                link = &(*link)->next;
            *link = this;
        }
    }
    void deleteMe() override {}
    const char* name() override { return text.c_str(); }
    int kind() override { return kindValue; }
    u64 nodeId() override { return id; }
    PixImOrganizerNode* nextSibling() override { return next; }
    // Null even for a second child, so siblings can be walked forwards only.
    PixImOrganizerNode* previousSibling() override { return nullptr; }
    PixImOrganizerNode* parentFolder() override { return parent; }
    void detach() override {}
    void insertBefore(PixImOrganizerNode*) override {}
    void insertAfter(PixImOrganizerNode*) override {}
    PixImOrganizerNode* firstChild() override { return first; }
    void appendChild(PixImOrganizerNode*) override {}
    const char* secondText() override { return nullptr; }
    void setStatus(int status) override { statusValue = status; }
    int status() override { return statusValue; }
    u64 doid() override { return id; }

    int kindValue;
    u64 id;
    std::string text;
    int statusValue;
    FakeOrganizerNode* parent;
    // Must start null, as the constructor's walk for a later sibling stops here.
    FakeOrganizerNode* next = nullptr;
    FakeOrganizerNode* first = nullptr;
};
