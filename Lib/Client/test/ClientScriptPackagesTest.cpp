// The client's script packages of the platform UI, client login, distributed objects, materials,
// permissions and owned items: each filed at its level with its close at four, and the closes,
// run after every open, leave none of their globals.
#include "Script/test/ScriptEngineTestSupport.h"

namespace {

TEST(ClientScriptPackages, FiledAtTheirLevelsAndClosedWithoutTrace)
{
    const struct
    {
        const char* package;
        int level;
    } rows[] = {{"Ui", 0},
                {"Dob", 0},
                {"PiDobDupSource", 1},
                {"Perm", 0},
                {"PiPermAvatarHelper", 1},
                {"PiMaterial", 1},
                {"PiMaterialAnimation", 1},
                {"PiMaterialReferenceResolver", 1},
                {"PiClientLoginManager", 1},
                {"PiClientLoginNotify", 1},
                {"LuaTrampForPiClientLoginNotify", 2},
                {"PoClientLoginGui", 1},
                {"Pob", 1}};
    for (const auto& row : rows) ExpectPackageFiled(row.package, row.level);
    // Opened the way the engine opens them, by level, then closed.
    ExpectClosesRemove({"Ui", "Dob", "Perm", "PiDobDupSource", "PiPermAvatarHelper", "PiMaterial", "PiMaterialAnimation",
                        "PiMaterialReferenceResolver", "PiClientLoginManager", "PiClientLoginNotify", "PoClientLoginGui",
                        "Pob", "LuaTrampForPiClientLoginNotify"},
                       {"UiUserIdMax", "UiKeyCodeNumPadSlash", "PlatformNoDisplayFrequencyCap", "IsMouseRelatedUiEventType",
                        "PlatformEventLoop", "MakeUiGraViewer", "DobDupTypeDasp", "DobOptionValueAvatarSpeaking",
                        "DobSetOriByDobRefFrame", "PixDobDupSource", "castToPixDobDupSource", "PermResultInvalid",
                        "PermissionBinding", "newPermissionBinding", "deletePermissionBinding", "PermKeyCanUseGun",
                        "PermKeyCanChat", "PixPermAvatarHelper", "PixMaterial", "castToPixMaterial", "PixMaterialAnimation",
                        "castToPixMaterialAnimation", "PixClientLoginManager", "castToPixClientLoginManager",
                        "PiClientLoginNotify", "castToPiClientLoginNotify", "DeriveFromPiClientLoginNotify",
                        "DeleteTrampPiClientLoginNotify", "PoxClientLoginGui", "castToPoxClientLoginGui",
                        "NewClientLoginGui", "PoidNull", "PobManRevLookupType", "NewPobBriefcase", "GetOrMakePobFactory"});
}

}  // namespace
