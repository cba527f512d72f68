// The factory's diagnostic service "material": the index, the material list (with one material
// expanded), the cross-check page and unknown commands.
#include "Fid/Fid.h"
#include "Material/PixMaterialFactory.h"

#include "AvManAnswerRecorder.h"
#include "RecordingTextureFactory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Drives the factory's diagnostic service as a host would and compares the pages it answers with.
// Host stands in for the server and records the name and session factory that the service
// registers. The test then creates one material, updates it, steps the factory and asks for the
// index, the material list, the cross-check page and an unknown command, each answer going into
// its own recorder. The material is released before the factory is destroyed, and the texture
// factory, a local, outlives both.
class Host final : public PixAvManServiceHost
{
public:
    void registerAvManService(const WChar* name, PixAvManSessionFactory* factory) override
    {
        // The parameters hide the fields of the same names, hence this->. The name is copied into
        // a string, while the factory is kept as a bare pointer that Host does not own.
        this->name = name;
        this->factory = factory;
    }
    std::u16string name;
    PixAvManSessionFactory* factory = nullptr;
};

TEST(MaterialServiceTest, Pages)
{
    FidEnableFidsInThread();
    RecordingTextureFactory textures;
    PoxMaterialFactory* pox = NewImpMaterialFactory1();
    pox->setRenTextureFactory(&textures);
    pox->start();
    PixAvManSessionFactory* service = pox->serviceProvider();
    Host host;
    service->registerWithHost(&host);
    EXPECT_EQ(host.name, u"material");
    EXPECT_EQ(host.factory, service);
    EXPECT_EQ(std::u16string(service->description()), u"Materials Statistics");

    WideAvManAnswers index;
    // An empty command asks for the index page. Comparing rfind at position 0 with 0 checks that
    // the page begins with this text.
    AskAvManSession(*service, u"", u"", 1, index);
    EXPECT_EQ(index.page.rfind(u"<HTML><head><title>material</title></head><body><table cellpadding=1 "
                               u"cellspacing=1 border=1>\n",
                               0),
              0u);
    EXPECT_NE(index.page.find(u"<tr ><td><A HREF=/material/listMaterials>listMaterials</A></td><td>Display materials "
                              u"currently in use</td></tr>\n"),
              std::u16string::npos);
    // The second row has a background colour and the first has none.
    EXPECT_NE(index.page.find(u"<tr bgcolor=#e8e8e8><td><A HREF=/material/checkMaterials>"), std::u16string::npos);

    PixMaterial* m = pox->factory()->newMaterial(u"brick", GetStringId(u"house"));
    m->setMapProp(MaterialColorMap, u"#ff102030");
    m->setMapProp(MaterialDetailMap, u"missing");
    m->updateMaterial();
    // The step follows updateMaterial and comes before the list is requested, so the rows checked
    // below describe a material that has been through both.
    pox->step();
    char handle[16];
    // Builds the handle by which the pages refer to a material: the low 32 bits of its address as
    // "0x" and eight digits. An address of 0x7f0012345678 gives 0x12345678. That is 10 characters,
    // so handle + 10 leaves out the terminator.
    std::snprintf(handle, sizeof handle, "0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m)));
    const std::u16string h(handle, handle + 10);
    WideAvManAnswers list;
    AskAvManSession(*service, u"listMaterials", u"expand=" + h, 1, list);
    EXPECT_NE(list.page.find(u"<h1>Materials by map</h1>"), std::u16string::npos);
    // The row's own link must carry the same handle that was passed in expand.
    EXPECT_NE(list.page.find(u"<td>4 x 4</td><td>0.1 kB</td><td>CD</td><td><A HREF=?expand=" + h + u">"),
              std::u16string::npos);
    EXPECT_NE(list.page.find(u"<td>name=brick model=house </td>"), std::u16string::npos);
    // The expanded material is printed as a table with script keys, its quotes escaped for HTML.
    EXPECT_NE(list.page.find(u"<pre>{\n  colormap = &quot;#ff102030&quot;,\n"), std::u16string::npos);
    EXPECT_NE(list.page.find(u"#materials: 1 in 1 fids"), std::u16string::npos);

    WideAvManAnswers check;
    AskAvManSession(*service, u"checkMaterials", u"", 1, check);
    EXPECT_NE(check.page.find(u"Cross-check materials status"), std::u16string::npos);
    WideAvManAnswers unknown;
    AskAvManSession(*service, u"dump", u"", 1, unknown);
    // An unknown command gets a short XML answer with result 0 instead of an HTML page; the whole
    // text is compared.
    EXPECT_EQ(unknown.page, u"<Answer>\n<Result>0</Result>\n<Error>Unknown command</Error>\n</Answer>\n");
    m->releaseMaterial();
    pox->factory()->destroy();
}

} // namespace
