/*
 * Supplies the libjpeg parts used by the image file code: an error manager that logs and jumps, a
 * source that reads from memory, the header checks and the row conversion. For decoding, the error
 * manager goes in before the libjpeg object is created; then the source is attached and
 * GraJpegStart called. Rows of one or three components can then go through GraJpegStoreRow.
 */
#include "Gra/GraJpeg.h"

#include "Gra/GraImageFile.h"
#include "Gra/GraPixels.h"
#include "LogApi/Log.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Graphics");

void LogMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    text[0] = 0;
    cinfo->err->format_message(cinfo, text);
    ZLOG(sLog, 3, u"Gra::JPEG Library Error: %a\n", text);
}

// libjpeg must not get control back after a fatal error. The cast holds only while manager is the
// first member of GraJpegError.
void ErrorExit(j_common_ptr cinfo)
{
    cinfo->err->output_message(cinfo);
    GraJpegError* error = reinterpret_cast<GraJpegError*>(cinfo->err);
    std::longjmp(error->jump, 1);
}

void InitSource(j_decompress_ptr) {}

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    // Nothing further: an end-of-image marker ends the image.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    // Each refill supplies two bytes, so the loop ends: skipping 100 with 30 left goes to 70, then
    // down by twos to 2.
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

} // namespace

jpeg_error_mgr* GraJpegErrorManager(GraJpegError& error)
{
    jpeg_error_mgr* manager = jpeg_std_error(&error.manager);
    manager->error_exit = ErrorExit;
    manager->output_message = LogMessage;
    return manager;
}

// The bytes are not copied, so data must outlive the decode. The source manager sits in the
// permanent pool and goes when cinfo is destroyed.
void GraJpegMemorySource(j_decompress_ptr cinfo, const u8* data, size_t size)
{
    if (cinfo->src == nullptr)
        cinfo->src = static_cast<jpeg_source_mgr*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    jpeg_source_mgr* src = cinfo->src;
    src->init_source = InitSource;
    src->fill_input_buffer = FillInputBuffer;
    src->skip_input_data = SkipInputData;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = TermSource;
    src->next_input_byte = data;
    src->bytes_in_buffer = size;
}

bool GraJpegStart(j_decompress_ptr cinfo, bool rgba)
{
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->num_components == 1)
        cinfo->out_color_space = JCS_GRAYSCALE;
    else if (cinfo->num_components == 3)
        cinfo->out_color_space = JCS_RGB;
    else
        return false;
#ifdef JCS_EXTENSIONS
    // The output colour space must be chosen between reading the header and starting
    // decompression. Gray images keep one component even when rgba is set.
    if (rgba && cinfo->num_components == 3)
        cinfo->out_color_space = JCS_EXT_RGBA;
#else
    (void)rgba;
#endif
    const s64 w = cinfo->image_width, h = cinfo->image_height;
    if (w <= 0 || h <= 0 || w > GraMaxImageSide || h > GraMaxImageSide || w * h > GraMaxImagePixels) {
        ZLOG(sLog, 3, u"JPEG image of %lldx%lld refused\n", static_cast<long long>(w), static_cast<long long>(h));
        return false;
    }
    jpeg_start_decompress(cinfo);
    return cinfo->output_components == 1 || cinfo->output_components == 3 ||
           (rgba && cinfo->output_components == 4);
}

void GraJpegStoreRow(const u8* s, int components, int width, int format, u8* row)
{
    for (int x = 0; x < width; ++x, s += components) {
        // Gray rows repeat their single byte in all three colours.
        const u8 r = s[0], g = components == 3 ? s[1] : s[0], b = components == 3 ? s[2] : s[0];
        // R sits in the lowest byte: 0x11, 0x22, 0x33 give 0xFF332211, and format 6 stores
        // 0x00112233.
        const u32 rgba = 0xFF000000u | (u32(b) << 16) | (u32(g) << 8) | r;
        switch (format) {
        case 5: GraStore32(row + 4 * x, rgba); break;
        case 6: GraStore32(row + 4 * x, (u32(r) << 16) | (u32(g) << 8) | b); break;
        case 7: GraStore16(row + 2 * x, GraRgbaTo5551(rgba, true)); break;
        case 8: GraStore16(row + 2 * x, GraRgbaTo1555(rgba)); break;
        default: break;
        }
    }
}
