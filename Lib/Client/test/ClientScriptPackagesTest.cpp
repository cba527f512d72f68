// The client's script packages of the platform UI, client login, distributed objects, materials,
// permissions and owned items: each filed at its level with its close at four, and the closes,
// run after every open, leave none of their globals.
#include "Script/test/ScriptEngineTestSupport.h"

#include <algorithm>
#include <vector>

namespace {

struct PackageRow
{
    const char* package;
    int level;
    std::vector<const char*> globals;
};

TEST(ClientScriptPackages, FiledAtTheirLevelsAndClosedWithoutTrace)
{
    const std::vector<PackageRow> rows = {
        {"Ui", 0, {"UiUserIdMax", "UiKeyCodeNumPadSlash", "PlatformNoDisplayFrequencyCap", "IsMouseRelatedUiEventType",
                   "PlatformEventLoop", "MakeUiGraViewer"}},
        {"Dob", 0, {"DobDupTypeDasp", "DobOptionValueAvatarSpeaking", "DobSetOriByDobRefFrame"}},
        {"PiDobDupSource", 1, {"PixDobDupSource", "castToPixDobDupSource"}},
        {"Perm", 0, {"PermResultInvalid", "PermissionBinding", "newPermissionBinding", "deletePermissionBinding"}},
        {"PiPermAvatarHelper", 1, {"PermKeyCanUseGun", "PermKeyCanChat", "PixPermAvatarHelper"}},
        {"PiMaterial", 1, {"PixMaterial", "castToPixMaterial"}},
        {"PiMaterialAnimation", 1, {"PixMaterialAnimation", "castToPixMaterialAnimation"}},
        {"PiMaterialReferenceResolver", 1, {}},
        {"PiClientLoginManager", 1, {"PixClientLoginManager", "castToPixClientLoginManager"}},
        {"PiClientLoginNotify", 1, {"PiClientLoginNotify", "castToPiClientLoginNotify"}},
        {"LuaTrampForPiClientLoginNotify", 2, {"DeriveFromPiClientLoginNotify", "DeleteTrampPiClientLoginNotify"}},
        {"PoClientLoginGui", 1, {"PoxClientLoginGui", "castToPoxClientLoginGui", "NewClientLoginGui"}},
        {"Pob", 1, {"PoidNull", "PobManRevLookupType", "NewPobBriefcase", "GetOrMakePobFactory"}},
    };
    std::vector<const PackageRow*> byLevel;
    for (const PackageRow& row : rows) {
        ExpectPackageFiled(row.package, row.level);
        byLevel.push_back(&row);
    }
    // Opened the way the engine opens them: by level.
    std::stable_sort(byLevel.begin(), byLevel.end(), [](const PackageRow* a, const PackageRow* b) { return a->level < b->level; });
    std::vector<const char*> packages, globals;
    for (const PackageRow* row : byLevel) {
        packages.push_back(row->package);
        globals.insert(globals.end(), row->globals.begin(), row->globals.end());
    }
    ExpectClosesRemove(packages, globals);
}

}  // namespace
