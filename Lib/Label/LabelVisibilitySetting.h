// The pilot's name-tag visibility mode kept in the pilot's "LabelManager.conf" customisation store
// under "labelVisibility": written when the mode changes (never before the store has loaded), and
// the stored mode selected when the store loads.
//
//     LabelVisibilitySetting setting([&](int mode) { layout.setVisibility(mode); });
//     setting.open(avCustInterfaces, layout.visibility());   // at every pilot change
//     if (layout.setVisibility(mode)) setting.store(mode);
#pragma once

#include "AvCustResourceApi/AvCustManagerFaces.h"

#include <functional>

class PixRequest;

class LabelVisibilitySetting final : public PixAvCustResource1User
{
public:
    explicit LabelVisibilitySetting(std::function<void(int)> select);
    ~LabelVisibilitySetting();
    LabelVisibilitySetting(const LabelVisibilitySetting&) = delete;
    LabelVisibilitySetting& operator=(const LabelVisibilitySetting&) = delete;

    // Drops the store held so far; null interfaces leave none. The current mode is what the store
    // receives when it loads without one.
    void open(PixAvCustInterfaces* interfaces, int currentMode);
    void store(int mode);
    bool loaded() const;

    void onAvCustResourceReady(PixAvCustResource1* resource) override;
    void onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1* resource) override;
    void onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1* resource) override;

private:
    void close();

    std::function<void(int)> select_;
    PixAvCustResource1* resource_ = nullptr;
    PixRequest* save_ = nullptr;
    int current_ = 0;
};
