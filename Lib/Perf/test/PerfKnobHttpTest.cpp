// The knob page served over loopback HTTP and fetched with curl: a change through "set" and the
// values it shows afterwards.
#include "Perf/PerfKnobManager.h"

#include "Env/PoxHashingEnvironment.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaRequestApi/Request.h"

#include "ServiceHttpServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

// Fetches the knob page the way a browser would, so that the query parsing, the page text and the
// listener calls are checked together. The fixture starts a manager over a fresh environment and
// an empty knob folder, then registers its session factory with the HTTP host of the base fixture,
// which get() asks. The listener's count shows whether a request really told anyone.
struct Listener final : PixPerfKnobListener
{
    void onPerfKnobChanged(PixPerfKnobManager*) override { ++calls; }
    int calls = 0;
};

class PerfKnobHttpTest : public ServiceHttpFixture
{
protected:
    void SetUp() override
    {
        ServiceHttpFixture::SetUp();
        // The process id keeps test processes running side by side out of each other's knob file.
        folder = std::filesystem::temp_directory_path() / ("zamta-perf-http-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        env = NewHashingEnvironment();
        env->setRunMode(RunModeOperating);
        manager = NewPerfKnobManager();
        manager->setEnvironment(env->environment());
        manager->setFileFolder(folder.string());
        manager->setMachine(u64(512) << 20, 1500);
        manager->setRunMode(RunModeOperating);
        manager->avManSessionFactory()->registerWithHost(&services());
        manager->perfKnobManager()->addPerfKnobListener(&listener);
    }
    void TearDown() override
    {
        // The manager goes before the environment it was given.
        manager->deleteMe();
        env->deleteMe();
        std::filesystem::remove_all(folder);
        ServiceHttpFixture::TearDown();
    }

    std::filesystem::path folder;
    Listener listener;
    PoxHashingEnvironment* env = nullptr;
    PoxPerfKnobManager* manager = nullptr;
};

TEST_F(PerfKnobHttpTest, SetThenShowThroughCurl)
{
    const CurlAnswer set = get("/PerfKnobManager/set?gammaValue=1.5&viewScale=0.8");
    ASSERT_TRUE(set.finished);
    EXPECT_EQ(set.status, 200);
    EXPECT_NE(set.body.find("<bold><font color=red>Changes accepted!</font></bold>"), std::string::npos) << set.body;
    EXPECT_NE(set.body.find("<input name=gammaValue value=1.5000>"), std::string::npos);
    // One call came from registration and one from the request, although the request changed two
    // knobs.
    EXPECT_EQ(listener.calls, 2);

    const CurlAnswer show = get("/PerfKnobManager/show");
    ASSERT_TRUE(show.finished);
    EXPECT_NE(show.body.find("<tr><td>View Scale<td>0.8000\n"), std::string::npos) << show.body;
    EXPECT_NE(show.body.find("<tr><td>Gamma Value<td>1.5000\n"), std::string::npos);

    // Gamma is already 1.5 from the first request, so this one is ignored and the count stays at
    // 2.
    const CurlAnswer again = get("/PerfKnobManager/set?gammaValue=1.5");
    EXPECT_NE(again.body.find("No change of substance found.  Last request is ignored!"), std::string::npos);
    EXPECT_EQ(listener.calls, 2);
}

} // namespace
