// A per-user settings store of the label managers: the pilot's avatar customisation resource opened
// by name, with at most one save pending (a new save cancels the pending one).
//
//     LabelPilotStore store(u"Settings.conf");
//     store.open(avCustManager, this);          // this: told when it has loaded and saved
//     if (store.loaded()) { store.values()->setIntValue(u"Key", 1); store.save(); }
#pragma once

#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "ZamtaBase/ZamtaBase.h"

class LabelPilotStore
{
public:
    explicit LabelPilotStore(const WChar* name) : name_(name) {}
    ~LabelPilotStore() { close(); }
    LabelPilotStore(const LabelPilotStore&) = delete;
    LabelPilotStore& operator=(const LabelPilotStore&) = delete;

    // Closes the open store and opens a new one (none without a manager).
    void open(PixAvCustManager* manager, PixAvCustResource1User* user);
    void close();
    bool loaded() const { return store_ != nullptr && store_->isLoaded(); }
    // Only while loaded.
    PixAvCustResourceValues* values() const { return store_->avCustResourceValues(); }
    void save();
    // Sets the key to the value and saves, unless not loaded or the value is already there.
    void writeInt(const WChar* key, s64 value);
    // A save ended (the user's success and failure calls); a failure is logged for owner.
    void saveEnded(PixRequest* save, bool succeeded, const WChar* owner);

private:
    const WChar* name_;
    PixAvCustResource1* store_ = nullptr;
    PixRequest* save_ = nullptr;
};
