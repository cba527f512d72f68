// The places manager's reading of a favourites answer: the input (bytes widened to UTF-16 units;
// after an even first byte wrapped in an "Answer" element) parsed and handed to the manager as the
// answer to its "listFavorites" request, then every favourite read back.
#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "FuzzXmlInput.h"
#include "MapAvCustStore.h"
#include "Places/PlacesManager.h"
#include "RecordingAvManClient.h"
#include "RecordingAvManClientFactory.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    static const bool enabled = (FidEnableFidsInThread(), true);
    (void)enabled;
    PoXmlDocument* doc = FuzzXmlDocument(data, size, u"<Answer>", u"</Answer>");
    if (doc != nullptr) {
        PoxHashingEnvironment* env = NewHashingEnvironment();
        RecordingAvManClientFactory<RecordingClient> clients;
        MapAvCustStore store;
        SetAvManClientFactory(env->environment(), &clients);
        env->environment()->setVariable(StringId(u"avCustManager"), static_cast<PixAvCustManager*>(&store));
        PoxPlacesManager* manager = NewPlacesManager();
        manager->setEnvironment(env->environment());
        manager->setRunMode(RunModeOperating);
        manager->setPilotDoid(7);
        if (RecordingClient* asked = clients.last(); asked != nullptr && asked->user != nullptr)
            asked->user->onAvManClientXmlUserResult(asked, doc->rootElement());
        PixPlacesManager* places = manager->placesManager();
        for (int i = 0; i < places->numFavoritePlaces(); ++i)
            places->favoritePlaceCreator(places->nthFavoritePlace(i));
        manager->deleteMe();
        env->deleteMe();
        doc->release();
    }
    return 0;
}
