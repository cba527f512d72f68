// Image files read and decoded for the import.
#include "TerrainEditor/TerrainImport.h"

#include "Gra/GraImageFile.h"
#include "ZamtaProcessApi/LocalFile.h"

// Both early returns come before there is anything to free. Once the bytes are loaded, success and
// refusal take the same path to the end, where raster and bytes are released.
const char16_t* TerrainImportFile(TerrainEditTree* tree, PixTerrainSampleSource* source, const char16_t* path,
                                  TerrainImportMode mode, int32_t lowHeight, int32_t highHeight,
                                  const TerrainBlockAddr& first, int columns, int rows)
{
    if (!LocalFileExistsAsPathName(path))
        return TerrainImportNotFound;
    u64 length = 0;
    u8* bytes = LocalFileBloadAsPathName(path, &length);
    if (bytes == nullptr)
        return TerrainImportUnreadable;
    GraLoadRequest request;
    request.fileName = path;
    request.data = bytes;
    request.dataSize = size_t(length);
    // Gives the four bytes per pixel that TerrainImportImage insists on.
    request.targetFormat = 5;
    request.alphaThreshold = 0;
    PoGraster* image = LoadGraster(request);
    const char16_t* message = image == nullptr ? TerrainImportUnreadable
                                               : TerrainImportImage(tree, source, image->desc(), mode, lowHeight,
                                                                    highHeight, first, columns, rows);
    // The message is null or one of the constant texts, so it stays valid after the raster and the
    // bytes are gone.
    if (image != nullptr)
        image->deleteMe();
    delete[] bytes;
    return message;
}
