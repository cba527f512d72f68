// The knob page asked with curl through a local service host that registers it as the full client
// does: on this machine only, for its user's local key.
#include "Perf/PerfKnobManager.h"

#include "Env/PoxHashingEnvironment.h"
#include "LocalOnlyServiceHost.h"
#include "PrivateRuntimeDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

struct Listener final : PixPerfKnobListener
{
    void onPerfKnobChanged(PixPerfKnobManager*) override { ++calls; }
    int calls = 0;
};

class PerfKnobHostTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        runtime_ = std::make_unique<PrivateRuntimeDir>("perfknobhost");
        folder = std::filesystem::temp_directory_path() / ("zamta-perfknob-host-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        store = NewHashingEnvironment();
        store->setRunMode(RunModeOperating);
        knobs = NewPerfKnobManager();
        knobs->setEnvironment(store->environment());
        knobs->setFileFolder(folder.string());
        knobs->setMachine(u64(512) << 20, 1500);
        knobs->setRunMode(RunModeOperating);
        knobs->perfKnobManager()->addPerfKnobListener(&listener);
        host.start(stack, u"PerfKnobHost", u"PerfKnobManager", knobs->avManSessionFactory());
    }
    void TearDown() override
    {
        host.stop();
        pollFor(0.02);
        knobs->deleteMe();
        store->deleteMe();
        std::filesystem::remove_all(folder);
        runtime_.reset();
        HttpStackFixture::TearDown();
    }
    std::string get(const std::string& path, bool withKey, int* status)
    {
        return host.get(path, withKey, status, [&](auto done) { return pollUntil(done, 20.0); });
    }

    std::filesystem::path folder;
    Listener listener;
    PoxHashingEnvironment* store = nullptr;
    PoxPerfKnobManager* knobs = nullptr;
    LocalOnlyServiceHost host;

private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

TEST_F(PerfKnobHostTest, PageAnswersOnlyTheLocalUserAndSetsOnce)
{
    ASSERT_FALSE(host.key.empty());
    int status = 0;
    // Without the local key the page changes nothing.
    get("/PerfKnobManager/set?gammaValue=1.35", false, &status);
    EXPECT_EQ(status, 403);
    EXPECT_FLOAT_EQ(knobs->perfKnobManager()->gammaValue(), 1.2f);
    EXPECT_EQ(listener.calls, 1);

    const std::string set = get("/PerfKnobManager/set?gammaValue=1.35&viewScale=0.8", true, &status);
    EXPECT_EQ(status, 200);
    EXPECT_NE(set.find("<h3>Set Performance settings</h3><BR>\n<bold><font color=red>Changes accepted!</font></bold>\n"),
              std::string::npos)
        << set;
    EXPECT_NE(set.find("<tr><td>Gamma Value<td><input name=gammaValue value=1.3500>\n"), std::string::npos) << set;
    EXPECT_FLOAT_EQ(knobs->perfKnobManager()->gammaValue(), 1.35f);
    EXPECT_EQ(listener.calls, 2) << "one notice for the two changes";

    const std::string again = get("/PerfKnobManager/set?gammaValue=1.35", true, &status);
    EXPECT_NE(again.find("<bold><font color=red>No change of substance found.  Last request is ignored!</font></bold>\n"),
              std::string::npos)
        << again;
    EXPECT_EQ(listener.calls, 2);

    const std::string show = get("/PerfKnobManager/show", true, &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(show.rfind("<HTML>\n<h3>Performance settings</h3>\n<table border=\"1\">\n<tr><td>Shadows visible<td>Yes\n"
                         "<tr><td>Terrain resolution<td>High\n<tr><td>View Scale<td>0.8000\n",
                         0),
              0u)
        << show;
    EXPECT_NE(show.find("<tr><td>Gamma Value<td>1.3500\n"), std::string::npos) << show;
}

}  // namespace
