// The sector map edit service's pictures: sector and terrain images, their forms and framesets,
// the palette and the map's statistics.
#include "SecEdit/SectorMapEditService.h"

namespace sec_edit {

// Answers requests for map pictures either with raw PNG bytes or with HTML that links back to the
// same commands. cmdImage is the centre: without a valid extent it hands over to the frameset,
// whose form frame calls the command again with form=1 and so reaches this form. Submitting the
// form sends the extent to the frame named image. Everything is written to out_ first, and reply()
// then sends it with the kind that tells PNG from HTML.
void SectorMapEditService::imageForm(const WChar* command)
{
    page(u"Sector Map Image");
    out_.print(u"<form action=/sectormapeditservice/%s method=get target=image>\n"
               u"left: <input type=text name=left value=65200><br>\ntop: <input type=text name=top value=65200><br>\n"
               u"right: <input type=text name=right value=65800><br>\n"
               u"bottom: <input type=text name=bottom value=65800><br>\n"
               u"<input type=submit value=Submit></form>\n",
               command);
    pageEnd();
    reply(ReplyHtml);
}

void SectorMapEditService::imageFrameset(const WChar* command)
{
    // The print format needs the doubled percent signs to give 70% and 30%. The image frame shows
    // coordmath until the form is submitted into it.
    out_.print(u"<html><frameset cols=\"70%%,30%%\">\n<frame name=image src=/sectormapeditservice/coordmath>\n"
               u"<frame name=form src=/sectormapeditservice/%s?form=1>\n</frameset></html>\n",
               command);
    reply(ReplyHtml);
}

// Serves both getimage and terrainimage. A terrain request with a valid extent always gets the
// picture, while getimage gives an HTML page unless maponly is set.
void SectorMapEditService::cmdImage(bool terrain)
{
    const WChar* command = terrain ? u"terrainimage" : u"getimage";
    u64 v[4] = {};
    // The extent must be non-empty and lie within the face. It is tested as u64, so the casts to
    // u32 below lose nothing; right and bottom may equal 131072, the far edge.
    bool valid = number(u"left", &v[0]) && number(u"top", &v[1]) && number(u"right", &v[2]) &&
                 number(u"bottom", &v[3]) && v[0] < v[2] && v[1] < v[3] && v[2] <= FaceCells && v[3] <= FaceCells;
    if (!valid) {
        if (flag(u"form"))
            imageForm(command);
        else
            imageFrameset(command);
        return;
    }
    u32 left = static_cast<u32>(v[0]), top = static_cast<u32>(v[1]), right = static_cast<u32>(v[2]),
        bottom = static_cast<u32>(v[3]);
    // The page built below fetches its picture from this same command, so maponly must lead to the
    // PNG here or the img tag would receive another HTML page.
    if (terrain || flag(u"maponly")) {
        if (terrain)
            edit()->terrainPicture(17, &left, &top, &right, &bottom, &out_);
        else
            edit()->sectorPicture(17, &left, &top, &right, &bottom, &out_);
        reply(ReplyPng);
        return;
    }
    page(u"Sector Map Image");
    out_.print(u"<p>Units are level-17 cells: a face is 131072 cells across, 0,0 is its upper-left corner and "
               u"65536,65536 its centre.</p>\n");
    out_.print(u"<p>extent: (%d,%d) through (%d,%d)</p>\n", static_cast<int>(left), static_cast<int>(top),
               static_cast<int>(right), static_cast<int>(bottom));
    // Clips a requested extent to the face. The arguments are signed, so a pan past the left or
    // top edge arrives negative and becomes 0 instead of wrapping.
    auto link = [&](const WChar* text, int64_t l, int64_t t, int64_t r, int64_t b) {
        l = std::max<int64_t>(0, l), t = std::max<int64_t>(0, t);
        r = std::min<int64_t>(FaceCells, r), b = std::min<int64_t>(FaceCells, b);
        out_.print(u"<a href=/sectormapeditservice/getimage?left=%d&top=%d&right=%d&bottom=%d>%s</a>\n",
                   static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b), text);
    };
    // Steps are a quarter of the extent but at least 1, so panning a tiny extent still moves. For
    // 65200 to 65800, w is 600 and qw 150: zoom out gives 64900 to 66100, zoom in 65350 to 65650.
    const int64_t w = int64_t(right) - left, h = int64_t(bottom) - top, qw = std::max<int64_t>(1, w / 4),
                  qh = std::max<int64_t>(1, h / 4);
    link(u"Reload Image", left, top, right, bottom);
    out_.print(u"<br>\n");
    link(u"zoom out", left - w / 2, top - h / 2, right + w / 2, bottom + h / 2);
    // Below 4 cells the link is left out: with a width of 2 the step is 1, and left and right
    // would meet in an empty extent.
    if (w >= 4 && h >= 4)
        link(u"zoom in", left + qw, top + qh, right - qw, bottom - qh);
    link(u"up", left, top - qh, right, bottom - qh);
    link(u"down", left, top + qh, right, bottom + qh);
    link(u"left", left - qw, top, right - qw, bottom);
    link(u"right", left + qw, top, right + qw, bottom);
    out_.print(u"<br><img src=/sectormapeditservice/getimage?left=%d&top=%d&right=%d&bottom=%d&maponly=1><br>\n",
               static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom));
    if (edit()->hasTerrainDatabase())
        out_.print(u"<a href=/sectormapeditservice/terrainimage?left=%d&top=%d&right=%d&bottom=%d>Terrain</a>\n",
                   static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom));
    else
        out_.print(u"<p>Go to an ihost for the terrain picture.</p>\n");
    out_.print(u"<p>0 <img src=/sectormapeditservice/getpalette> 15 240 255</p>\n");
    pageEnd();
    reply(ReplyHtml);
}

void SectorMapEditService::cmdGetPalette()
{
    // The picture goes into out_ without page(), since any HTML around it would spoil the PNG.
    SectorMapPaletteTestPicture(&out_);
    reply(ReplyPng);
}

void SectorMapEditService::cmdPrintStats()
{
    page(u"Print Sectormap Stats");
    edit()->printStatistics(&out_);
    pageEnd();
    reply(ReplyHtml);
}

}  // namespace sec_edit
