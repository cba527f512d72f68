// A saved layout file as anyone may hand it over: the input is the XML text, one code unit a
// byte; a parsed document's header and every piece element the loader would try (at most 111)
// are read with a kit turned a quarter round.
#include "GameKit/GameKitLayoutFile.h"

#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::u16string text(data, data + size);
    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendString(text.c_str());
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    if (document->readFromTbufChain(chain.getTbufChain()) && document->rootElement()) {
        PoXmlElement* root = document->rootElement();
        GameKitLayoutHeader header;
        ReadGameKitLayoutHeader(root, &header);
        FastOri quarter = FastOri::identity();
        quarter.setHpr(90.0, 0.0, 0.0);
        for (u32 k = 0; k < 111; ++k) {
            GameKitLayoutPiece piece;
            std::u16string why;
            const GameKitLayoutPieceRead read = ReadGameKitLayoutPiece(root, k, quarter, &piece, &why);
            if (read == GameKitLayoutPieceRead::End)
                break;
            if (read == GameKitLayoutPieceRead::Piece &&
                (piece.classId.size() > GameKitLayoutClassIdMax || piece.scriptId.size() > GameKitLayoutTextMax ||
                 (piece.id != 255 && (piece.id < 16 || piece.id > 126))))
                __builtin_trap();
        }
    }
    document->release();
    return 0;
}
