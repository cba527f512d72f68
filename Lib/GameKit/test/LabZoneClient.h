// The lab zone's client as the override windows' tests set it up: the program's root folder, the
// lab zone's class script in a memory file system, and the clone's file system, message bar and
// control panel in its environment. A base of the fixtures, so that it outlives the kits.
#pragma once

#include "GameKitPiecesFixture.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "GameKitApi/PixGameKitControlPanel.h"
#include "MemFs/MemFileSystem.h"
#include "RecordingMessageBar.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <string>

struct LabZoneClient
{
    static constexpr const char16_t* Script = u"../Resources/gamekit/LabZoneGameKit.zs";
    static constexpr const char16_t* Root = u"/opt/zamta";

    void attach(PixEnvironment* env, PixGameKitControlPanel* panel, const std::string& script)
    {
        env_ = env;
        previousRoot_ = ZamtaRootPath();
        SetZamtaRootPath(Root);
        fs.putFile(Script, script);
        SetLocalUserDataFileSystem(env, &fs);
        SetGuiManMessageManager(env, &bar);
        env->setVariable(StringId(GameKitControlPanelEnvName), panel);
    }
    void detach()
    {
        env_->setVariable(StringId(GameKitControlPanelEnvName), nullptr);
        SetGuiManMessageManager(env_, nullptr);
        SetLocalUserDataFileSystem(env_, nullptr);
        SetZamtaRootPath(previousRoot_.c_str());
    }

    MemFileSystem fs;
    RecordingMessageBar bar;

private:
    PixEnvironment* env_ = nullptr;
    std::u16string previousRoot_;
};

// The clone of the fixture kit in the lab zone with a table in its first slot, whose model shows
// the given materials. Client is the environment's side (a LabZoneClient).
template <class Client>
class GameKitLabZoneTest : protected Client, public GameKitPiecesTest
{
protected:
    void setUpLab(PixGameKitControlPanel* panel, const std::string& script, std::vector<std::string> materials)
    {
        GameKitPiecesTest::SetUp();
        this->attach(kits.clone.env, panel, script);
        scriptLoaded();
        place(0, u"table", Triple(1, 0, 2));
        steps(3);
        piece = PieceOf(clone(), 0);
        ASSERT_NE(piece, nullptr);
        piece->model = "old/table.model";
        piece->materials = std::move(materials);
    }
    void tearDownLab()
    {
        clone()->setRunMode(RunModeFrozen);
        this->detach();
        GameKitPiecesTest::TearDown();
    }

    RecordingPiece* piece = nullptr;
};
