#include "Client/ClientLocalSettings.h"

#include "LogApi/Log.h"
#include "Os/OsRegistry.h"
#include "UnicodeApi/StdlibU.h"

#include <cstring>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Client");

constexpr size_t kMaxNameChars = 255;
constexpr u32 kTypeQword = 11;

// The value name as 8-bit text; false for names too long to store.
bool ValueName(const WChar* name, std::string& out)
{
    out.clear();
    if (name == nullptr)
        return false;
    for (const WChar* p = name; *p != 0; ++p) {
        if (out.size() == kMaxNameChars)
            return false;
        out.push_back(*p < 256 ? static_cast<char>(*p) : '_');
    }
    return true;
}

}  // namespace

void ClientLocalSettings::open()
{
    // The local machine is read-only here: the key ends under the current user.
    if (OsRegistryOpenKey(OsRegistryRoot::LocalMachine, kKey) == OsRegistryOk)
        root_ = static_cast<int>(OsRegistryRoot::LocalMachine);
    else
        root_ = static_cast<int>(OsRegistryRoot::CurrentUser);
}

#define SETTINGS_ROOT static_cast<OsRegistryRoot>(root_)

bool ClientLocalSettings::readBinary(const WChar* name, void* data, u32 size) const
{
    std::string n;
    u32 type = 0;
    u32 read = size;
    return ValueName(name, n) && OsRegistryQueryValue(SETTINGS_ROOT, kKey, n.c_str(), &type, data, &read) == OsRegistryOk &&
           type == OsRegistryTypeBinary && read == size;
}

int ClientLocalSettings::getBoolValue(const WChar* name, bool* value, bool defaultValue)
{
    *value = defaultValue;
    u8 byte = 0;
    if (!isOpen())
        return 1;
    if (!readBinary(name, &byte, 1)) {
        ZLOG(sLog, 4, u"ClientApp::getBoolValue( %s ) returns error (this could be OK)\n", name);
        return 1;
    }
    *value = byte != 0;
    return 0;
}

int ClientLocalSettings::setBoolValue(const WChar* name, bool value)
{
    if (!isOpen())
        return 1;
    std::string n;
    const u8 byte = value ? 1 : 0;
    const int result = ValueName(name, n)
                           ? OsRegistrySetValue(SETTINGS_ROOT, kKey, n.c_str(), OsRegistryTypeBinary, &byte, 1)
                           : OsRegistryInvalidParameter;
    if (result != OsRegistryOk)
        ZLOG(sLog, 2, u"ClientApp::setBoolValue( %s ) returns error (this can't be good)\n", name);
    return result;
}

int ClientLocalSettings::getInt64Value(const WChar* name, s64* value, s64 defaultValue)
{
    *value = defaultValue;
    if (!isOpen())
        return 1;
    std::string n;
    u8 data[8] = {};
    u32 type = 0;
    u32 size = sizeof data;
    const bool read = ValueName(name, n) &&
                      OsRegistryQueryValue(SETTINGS_ROOT, kKey, n.c_str(), &type, data, &size) == OsRegistryOk;
    if (read && type == kTypeQword && size == 8) {
        u64 v;
        std::memcpy(&v, data, 8);
        *value = static_cast<s64>(v);
        return 0;
    }
    if (read && type == OsRegistryTypeDword && size == 4) {
        u32 v;
        std::memcpy(&v, data, 4);
        *value = static_cast<s64>(v);
        return 0;
    }
    ZLOG(sLog, 4, u"ClientApp::getInt64Value( %s ) returns error (this could be OK)\n", name);
    return 1;
}

int ClientLocalSettings::setInt64Value(const WChar* name, s64 value)
{
    if (!isOpen())
        return 1;
    std::string n;
    const u64 v = static_cast<u64>(value);
    const int result = ValueName(name, n) ? OsRegistrySetValue(SETTINGS_ROOT, kKey, n.c_str(), kTypeQword, &v, 8)
                                          : OsRegistryInvalidParameter;
    if (result != OsRegistryOk)
        ZLOG(sLog, 2, u"ClientApp::setInt64Value( %s ) returns error (this can't be good)\n", name);
    return result;
}

int ClientLocalSettings::getDoubleValue(const WChar* name, double* value, double defaultValue)
{
    *value = defaultValue;
    double v = 0;
    if (!isOpen())
        return 1;
    if (!readBinary(name, &v, sizeof v)) {
        ZLOG(sLog, 4, u"ClientApp::getDoubleValue( %s ) returns error (this could be OK)\n", name);
        return 1;
    }
    *value = v;
    return 0;
}

int ClientLocalSettings::setDoubleValue(const WChar* name, double value)
{
    if (!isOpen())
        return 1;
    std::string n;
    const int result =
        ValueName(name, n)
            ? OsRegistrySetValue(SETTINGS_ROOT, kKey, n.c_str(), OsRegistryTypeBinary, &value, sizeof value)
            : OsRegistryInvalidParameter;
    if (result != OsRegistryOk)
        ZLOG(sLog, 2, u"ClientApp::setDoubleValue( %s ) returns error (this can't be good)\n", name);
    return result;
}

int ClientLocalSettings::getStringValue(const WChar* name, WChar* value, size_t chars, const WChar* defaultValue)
{
    if (chars > 0) {
        size_t i = 0;
        for (; defaultValue != nullptr && defaultValue[i] != 0 && i + 1 < chars; ++i)
            value[i] = defaultValue[i];
        value[i] = 0;
    }
    if (!isOpen())
        return 1;
    std::string n;
    u32 type = 0;
    u32 size = 0;
    if (!ValueName(name, n) ||
        OsRegistryQueryValue(SETTINGS_ROOT, kKey, n.c_str(), &type, nullptr, &size) != OsRegistryOk ||
        type != OsRegistryTypeString) {
        ZLOG(sLog, 4, u"ClientApp::getStringValue( %s ) returns error (this could be OK)\n", name);
        return 1;
    }
    std::vector<char> text(size + 1, '\0');
    if (OsRegistryQueryValue(SETTINGS_ROOT, kKey, n.c_str(), &type, text.data(), &size) != OsRegistryOk) {
        ZLOG(sLog, 2, u"ClientApp::getStringValue( %s ) returns error (this is not OK)\n", name);
        return 1;
    }
    const size_t length = std::strlen(text.data());
    if (length + 1 > chars) {
        ZLOG(sLog, 2, u"ClientApp::getStringValue( %s ) returns error (this is not OK)\n", name);
        return 3;
    }
    MbstowcsU(value, text.data(), chars);
    return 0;
}

int ClientLocalSettings::setStringValue(const WChar* name, const WChar* value)
{
    if (!isOpen())
        return 1;
    std::string n;
    const WChar* v = value != nullptr ? value : u"";
    const size_t length = WcstombsU(nullptr, v, 0);
    int result = OsRegistryInvalidParameter;
    if (ValueName(name, n) && length != static_cast<size_t>(-1)) {
        std::string text(length + 1, '\0');
        WcstombsU(text.data(), v, text.size());
        result = OsRegistrySetValue(SETTINGS_ROOT, kKey, n.c_str(), OsRegistryTypeString, text.data(),
                                    static_cast<u32>(text.size()));
    }
    if (result != OsRegistryOk)
        ZLOG(sLog, 2, u"ClientApp::setStringValue( %s ) returns error (this can't be good)\n", name);
    return result;
}

int ClientLocalSettings::unsetValue(const WChar* name)
{
    if (!isOpen())
        return 1;
    std::string n;
    const int result =
        ValueName(name, n) ? OsRegistryDeleteValue(SETTINGS_ROOT, kKey, n.c_str()) : OsRegistryInvalidParameter;
    if (result != OsRegistryOk)
        ZLOG(sLog, 4, u"ClientApp::unsetValue( %s ) returns error (this might be OK)\n", name);
    return result;
}

int ClientLocalSettings::flush()
{
    // The store writes through on every change.
    return isOpen() ? 0 : 1;
}

bool ClientLocalSettings::getInt64Value(const WChar* name, s64& value, s64 defaultValue)
{
    return getInt64Value(name, &value, defaultValue) == 0;
}

bool ClientLocalSettings::getStringValue(const WChar* name, std::u16string& value, size_t maxChars,
                                         const WChar* defaultValue)
{
    std::vector<WChar> buffer(maxChars + 1, 0);
    const int result = getStringValue(name, buffer.data(), buffer.size(), defaultValue);
    value = buffer.data();
    return result == 0;
}
