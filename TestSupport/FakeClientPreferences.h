// The user's preferences as a map of texts, loaded or not; changes are recorded in order.
#pragma once

#include "NarrowText.h"
#include "Settings/ClientPreferencesManager.h"

#include <map>
#include <string>
#include <vector>

// Answers preference reads from a map of set values, then from a map of defaults, then with an
// empty text. The setters log to writes but tell no listener, while change() plays an outside
// update: it tells the listeners and stays out of writes. The loaded flag is merely reported;
// reads and writes work the same when it is false.
struct FakeClientPreferences final : PixClientPreferencesManager
{
    void setPreference(const StringId& name, const StringId& value) override
    {
        // A null value is stored as an empty text, which from then on hides the default.
        const std::string n = NarrowText(name.chars()), v = value.chars() ? NarrowText(value.chars()) : "";
        values[n] = v;
        writes.push_back(n + "=" + v);
    }
    void setIntegerPreference(const StringId& name, int value) override
    {
        setPreference(name, Id(std::to_string(value)));
    }
    u32 integerPreference(const StringId& name) override
    {
        const std::string v = text(NarrowText(name.chars()));
        size_t digits = 0;
        // Only leading digits count: "12px" gives 12, while "-5" and an empty text give 0.
        while (digits < v.size() && v[digits] >= '0' && v[digits] <= '9')
            ++digits;
        return digits == 0 ? 0 : static_cast<u32>(std::stoul(v.substr(0, digits)));
    }
    StringId preference(const StringId& name) override
    {
        const std::string v = text(NarrowText(name.chars()));
        return Id(v);
    }
    void setPreferenceDefault(const StringId& name, const StringId& value) override
    {
        defaults[NarrowText(name.chars())] = value.chars() ? NarrowText(value.chars()) : "";
    }
    void setIntegerPreferenceDefault(const StringId& name, int value) override
    {
        defaults[NarrowText(name.chars())] = std::to_string(value);
    }
    void addClientPreferencesNotify(PixClientPreferencesNotify* n) override { notifies.push_back(n); }
    // Removes every entry of the listener, so one call undoes repeated adds.
    void removeClientPreferencesNotify(PixClientPreferencesNotify* n) override { std::erase(notifies, n); }
    bool preferencesLoaded() override { return loaded; }

    // Sets a value as the service would and tells the listeners (reason 2).
    void change(const std::string& name, const std::string& value)
    {
        values[name] = value;
        // The loop runs over a copy, so a listener may add or remove listeners while being told;
        // one removed in mid-loop still hears of this change. The value is already stored by then.
        for (PixClientPreferencesNotify* n : std::vector<PixClientPreferencesNotify*>(notifies))
            n->onPreferenceChanged(Id(name), Id(value), 2);
    }
    static StringId Id(const std::string& text) { return StringId(std::u16string(text.begin(), text.end()).c_str()); }
    std::string text(const std::string& name) const
    {
        auto it = values.find(name);
        if (it != values.end())
            return it->second;
        auto d = defaults.find(name);
        return d == defaults.end() ? std::string() : d->second;
    }
    void setIntegers(const std::map<std::string, int>& integers)
    {
        // Replaces all set values at once, with no event in writes and no call to listeners;
        // defaults remain.
        values.clear();
        for (const auto& [n, v] : integers)
            values[n] = std::to_string(v);
    }

    std::map<std::string, std::string> values;
    std::map<std::string, std::string> defaults;
    std::vector<std::string> writes;
    std::vector<PixClientPreferencesNotify*> notifies;
    bool loaded = true;
};
