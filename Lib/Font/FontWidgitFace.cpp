/*
 * Adapts the widgits' text interface to the font functions by reordering the arguments and turning
 * the scale or option value into an alignment. Mark-up that arrives as text is parsed into a tree
 * that lives for one call, while the element methods work on the caller's tree. Wrapping leaves
 * its line breaks in the tree, so mark-up text is wrapped and then drawn from the same tree, and a
 * caller's element must be measured before it is drawn if it is to appear wrapped.
 */
#include "Font/FontWidgitFace.h"

#include "Font/FontFunctions.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Wig/WidgitFont.h"

namespace {

// The widgits' last argument is the alignment; none given means top left.
int Alignment(int value) { return value < 1 ? FontAlignmentTopLeft : value; }

// A mark-up text parsed into a tree, owned while it lives; null root for text that does not parse.
class ParsedXml
{
public:
    // Null or empty text creates no document at all; text that fails to parse leaves a document
    // without a root.
    explicit ParsedXml(const WChar* text)
    {
        if (!text || !*text)
            return;
        PoPrintableTbufChain chain(TBUF_HERE);
        chain.appendString(text);
        document_ = NewXmlDocument(__FILE__, __LINE__);
        if (!document_->readFromTbufChain(chain.getTbufChain()))
            return;
        root_ = document_->rootElement();
    }
    // Tests the document and not the root, because a failed parse still has a document to release.
    // Pointers into the tree end here.
    ~ParsedXml()
    {
        if (document_)
            document_->release();
    }
    PoXmlElement* root() const { return root_; }

private:
    PoXmlDocument* document_ = nullptr;
    PoXmlElement* root_ = nullptr;
};

class FontWidgitFace final : public PiWidgitFont
{
public:
    void stringWidthHeight(const WChar* text, bool antiAlias, const char* fontName, int attributes, int pointSize,
                           int scale, int* width, int* height) override
    {
        FontStringWidthHeight(text, antiAlias, fontName, attributes, pointSize, Alignment(scale), width, height);
    }
    // Without a root the call still reports width 0 and height pointSize, so empty or unparsable
    // text takes up one line. The wrapped tree is dropped on return.
    void xmlWidthHeightBounded(const WChar* text, bool antiAlias, const char* fontName, int attributes, int pointSize,
                               int scale, int widthLimit, int* width, int* height) override
    {
        ParsedXml xml(text);
        FontXmlWidthHeightBounded(xml.root(), antiAlias, nullptr, fontName, attributes, pointSize, Alignment(scale),
                                  widthLimit, width, height);
    }
    void drawUnAntialiasedString(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text,
                                 int color, const char* fontName, int attributes, int pointSize, int,
                                 int scale) override
    {
        FontDrawUnAntialiasedString(raster, text, x, y, width, height, color, 0, fontName, attributes, pointSize,
                                    Alignment(scale));
    }
    void drawString(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text, int color,
                    const char* fontName, int attributes, int pointSize, int scale) override
    {
        FontDrawString(raster, text, x, y, width, height, color, fontName, attributes, pointSize, Alignment(scale));
    }
    void drawXml(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text, int color,
                 const char* fontName, int attributes, int pointSize, int scale) override
    {
        ParsedXml xml(text);
        if (!xml.root())
            return;
        int w = 0, h = 0;
        // Called for the line breaks it inserts; the extent is not used. It measures without
        // anti-aliasing because FontDrawXml draws and advances that way, and other widths would
        // break the lines elsewhere.
        FontXmlWidthHeightBounded(xml.root(), false, nullptr, fontName, attributes, pointSize, Alignment(scale), width,
                                  &w, &h);
        FontDrawXml(raster, xml.root(), x, y, width, height, color, nullptr, fontName, attributes, pointSize,
                    Alignment(scale));
    }
    void stringWidthHeightBounded(const WChar* text, bool antiAlias, const char* fontName, int attributes,
                                  int pointSize, int option, int widthLimit, WChar* display, int displaySize,
                                  int* width, int* height) override
    {
        // The null is the count of cut words, which this interface does not report.
        FontStringWidthHeightBounded(text, antiAlias, fontName, attributes, pointSize, Alignment(option), widthLimit,
                                     width, height, displaySize, display, nullptr);
    }
    // Breaks from an earlier call stay in the tree and count as ordinary ones, so a tree wrapped
    // at a narrow width is not joined again by measuring it at a wider one.
    void elementWidthHeightBounded(const PoXmlElement* element, bool antiAlias, const char* style,
                                   const char* fontName, int attributes, int pointSize, int option, int widthLimit,
                                   int* width, int* height) override
    {
        // The wrapping inserts its line breaks into the tree, which the widgit then draws.
        FontXmlWidthHeightBounded(const_cast<PoXmlElement*>(element), antiAlias, style, fontName, attributes,
                                  pointSize, Alignment(option), widthLimit, width, height);
    }
    // Draws the tree as it stands: width does not wrap here, it is handed on as the box of the
    // texts.
    void drawElement(GrasterDesc* raster, int x, int y, int width, int height, const PoXmlElement* element, int color,
                     const char* fontName, int attributes, int pointSize, int option) override
    {
        FontDrawXml(raster, element, x, y, width, height, color, nullptr, fontName, attributes, pointSize,
                    Alignment(option));
    }
};

} // namespace

// The face is a function static, so the pointer given to the widgits stays valid after the return,
// and repeated calls install the same object.
PiWidgitFont* FontInstallWidgitFont()
{
    static FontWidgitFace face;
    return WidgitSetFont(&face);
}
