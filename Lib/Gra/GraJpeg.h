// libjpeg glue shared by the JPEG reader, the time-sliced JPEG creator and the JPEG writer: the
// error manager that logs and jumps back instead of ending the process, and the memory source.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

struct GraJpegError
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// Installs the logging error manager; a fatal error longjmps to error.jump.
jpeg_error_mgr* GraJpegErrorManager(GraJpegError& error);

// Reads the whole of data; a source that ends early gets an end-of-image marker and a warning.
void GraJpegMemorySource(j_decompress_ptr cinfo, const u8* data, size_t size);

// Reads the header and starts decompressing (one or three components, bounded size); false when
// the image is refused. With rgba, colour images come out as R, G, B, 255 (four components) where
// the library can. Must run under the caller's setjmp.
bool GraJpegStart(j_decompress_ptr cinfo, bool rgba = false);

// Writes one scanline of components bytes per pixel into a row of the target format (5 to 8).
void GraJpegStoreRow(const u8* scanline, int components, int width, int format, u8* row);
