// Column bindings between the members of a struct and the sub-elements of an XML row. Each column
// names its element, the kind of its member and where the member is, and may be left out of
// writing (BindSkipWrite) or reading (BindSkipRead). Elements are found anywhere inside a row.
//
//     static const BindStructToXml<Entry> binding{{
//         {u"DDSHASH", BindKind::Unsigned, 0, [](Entry& e) -> void* { return &e.portableId; }},
//     }};
//     binding.read(entry, row);
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <initializer_list>
#include <vector>

class PoXmlElement;

enum class BindKind : u8
{
    Unsigned,  // u32
    Int,       // s32
    Double,    // double
    Bool,      // bool
    String,    // StringId
    Text,      // const WChar*, pointing into the row while it is read
};

constexpr int BindSkipWrite = 1;
constexpr int BindSkipRead = 2;

// Non-template halves: write one member as a sub-element, read it from a row. member points at a
// value of the kind.
ZAMTA_NETCLIENT_API void BindWriteMember(const WChar* element, BindKind kind, const void* member, PoXmlElement* parent);
ZAMTA_NETCLIENT_API void BindReadMember(const WChar* element, BindKind kind, void* member, const PoXmlElement* row);

template <class Entry>
class BindStructToXml
{
public:
    struct Column
    {
        const WChar* element;
        BindKind kind;
        int flags;
        void* (*member)(Entry& entry);
    };

    BindStructToXml(std::initializer_list<Column> columns) : columns_(columns) {}

    void write(const Entry& entry, PoXmlElement* parent) const
    {
        for (const Column& c : columns_) {
            if ((c.flags & BindSkipWrite) == 0)
                BindWriteMember(c.element, c.kind, c.member(const_cast<Entry&>(entry)), parent);
        }
    }
    void read(Entry& entry, const PoXmlElement* row) const
    {
        for (const Column& c : columns_) {
            if ((c.flags & BindSkipRead) == 0)
                BindReadMember(c.element, c.kind, c.member(entry), row);
        }
    }

private:
    std::vector<Column> columns_;
};
