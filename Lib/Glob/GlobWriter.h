// Glob files in memory: the writer builds one block by block (and can save it below the root
// folder), the reader hands a file's blocks to a glob's layout operation. One process-wide
// instance of each.
#pragma once

#include "Glob/GlobDasp.h"
#include "Glob/GlobLayout.h"
#include "Math/Mat4Float.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

struct GlobCustomMaterialDesc;

constexpr u32 GlobFileType = 0x474C4F42;
constexpr u32 GlobFileVersion = 5;
constexpr u32 GlobWriterBufferSize = 79792;
constexpr u32 GlobFileBublNames = 16;
constexpr u32 GlobFileMaxBlocks = 255;
constexpr u8 GlobFileFlagWithoutModel = 1;
constexpr u8 GlobFileFlagDefault = 2;
constexpr u8 GlobFileFlag3 = 4;
constexpr u8 GlobFileFlag4 = 8;
// Description flag bits carried by the file's flag values 4 and 8.
constexpr u32 GlobBlockFlag3 = 1u << 3;
constexpr u32 GlobBlockFlag4 = 1u << 4;

inline constexpr const WChar* GlobWriterNoError = u"No error.";
inline constexpr const WChar* GlobWriterNoRoom = u"The glob file does not fit in its buffer.";
inline constexpr const WChar* GlobWriterOutOfRange = u"A glob file value is out of range.";
inline constexpr const WChar* GlobWriterNotSaved = u"The glob file could not be saved.";

class PixGlobBlockWriter
{
public:
    virtual void setNumJoints(u32 n) = 0;
    virtual void setJoint(u32 index, const Mat4Float& matrix) = 0;
    virtual void setBublIndex(u32 index) = 0;
    virtual void setId(u32 id) = 0;
    virtual void setAttribute(u32 index, u32 value) = 0;
    virtual void setBlockFamilyIndex(u32 index) = 0;
    virtual void setMaterialSubstitution(u32 lod, u32 slot, u8 material) = 0;
    virtual void setGroup(u32 index, u32 id) = 0;
    virtual void setGroupAttribute(u32 index, u32 value) = 0;
    virtual void setWithoutModel(bool on) = 0;
    virtual void setFlag3(bool on) = 0;
    virtual void setFlag4(bool on) = 0;

protected:
    ~PixGlobBlockWriter() = default;
};

class PixGlobWriter
{
public:
    // Writes into the caller's buffer; the file size goes to sizeOut (may be none) at the end.
    virtual void begin(u8* buffer, u32 length, u32* sizeOut) = 0;
    // Writes into the writer's own buffer and saves to the file name at the end.
    virtual void beginToFile() = 0;
    virtual const WChar* errorText() = 0;
    // 0 done; 1 when a record did not fit, a value was out of range or saving failed (errorText).
    virtual Result finishGlob() = 0;
    virtual void abortGlob() = 0;
    // A name below the root folder.
    virtual void setFileName(const StringId& name) = 0;
    virtual void setNumCustomMaterials(u32 n) = 0;
    virtual void setCustomMaterial(u32 index, const GlobCustomMaterialDesc& material) = 0;
    virtual void setNumBubls(u32 n) = 0;
    virtual void setBublName(u32 index, const StringId& name) = 0;
    virtual PixGlobBlockWriter* beginBlock() = 0;
    virtual Result endBlock() = 0;
    virtual void setLodRanges(const double ranges[4]) = 0;

protected:
    ~PixGlobWriter() = default;
};

// Sees each block's description before the layout operation adds it.
class PixGlobReadObserver
{
public:
    virtual void seeBlock(const GlobBlockDesc& desc) = 0;

protected:
    ~PixGlobReadObserver() = default;
};

class PixGlobReader
{
public:
    virtual void setData(const u8* data) = 0;
    virtual void setLength(u32 length) = 0;
    virtual void setLayout(PixGlobLayout* layout) = 0;
    // 0 done; 1 when the file is not a glob file of versions 1 to 5, a record does not decode
    // within the data or the layout cannot grant the file's group ids; else the add's answer.
    virtual u32 readGlob(PixGlobLayout* layout, PixGlobLayoutOperation* operation, const u8* data, u32 length,
                            bool ignoreLodRanges, PixGlobReadObserver* observer) = 0;
    // Reads within one operation of the stored layout: committed on 0, cancelled otherwise.
    virtual u32 read(bool ignoreLodRanges, PixGlobReadObserver* observer) = 0;

protected:
    ~PixGlobReader() = default;
};

PixGlobReader* GetGlobReader();
PixGlobWriter* GetGlobWriter();
// Makes both instances (the reader first); answers the writer.
PixGlobWriter* GlobMakeInstances();
