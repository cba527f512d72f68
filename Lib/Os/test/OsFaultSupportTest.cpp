// The operating-system side of the fault path: mappings, raw files, dialogs, stack bounds.
#include "Os/OsDialog.h"
#include "Os/OsMappings.h"
#include "Os/OsRawFile.h"
#include "Os/OsSignal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// Code of the test program (file-backed, unlike the tail of its zeroed data).
__attribute__((noinline)) int MarkerFunction()
{
    return 1;
}

TEST(OsMappings, ListsTheProgramAndItsLibraries)
{
    static OsMapping mappings[4096];
    const int n = OsReadMappings(mappings, 4096);
    ASSERT_GT(n, 0);
    // The address of a library function serves as a probe: the mapping that holds it must be
    // executable and carry the library's path.
    const uintptr_t code = reinterpret_cast<uintptr_t>(&OsReadMappings);
    bool codeFound = false;
    for (int i = 0; i < n; ++i) {
        // Begin may equal the previous end, since mappings can touch but must not overlap.
        if (i > 0) {
            ASSERT_GE(mappings[i].begin, mappings[i - 1].end);  // address order
        }
        if (code >= mappings[i].begin && code < mappings[i].end) {
            codeFound = true;
            EXPECT_TRUE(mappings[i].executable);
            EXPECT_NE(std::strstr(mappings[i].path, "libZamtaKernel.so"), nullptr);
        }
    }
    EXPECT_TRUE(codeFound);

    static OsModule modules[512];
    const int m = OsReadModules(modules, 512);
    ASSERT_GT(m, 0);
    // An address in the test program itself, to be looked up among the modules rather than the
    // single mappings.
    const uintptr_t data = reinterpret_cast<uintptr_t>(&MarkerFunction);
    int holding = 0;
    for (int i = 0; i < m; ++i) {
        EXPECT_EQ(modules[i].path[0], '/');
        if (data >= modules[i].base && data < modules[i].end)
            ++holding;
    }
    EXPECT_EQ(holding, 1);  // one module spans all mappings of the test program
    // With room for one module the list is cut to one and still counts as a success.
    EXPECT_EQ(OsReadModules(modules, 1), 1);
}

TEST(OsRawFile, CreatesPrivateFilesAndCopiesStreamTails)
{
    const auto dir = std::filesystem::temp_directory_path() / "zamta-os-rawfile";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "out.bin").string();
    {
        std::ofstream old(path);
        old << "old contents that must go";
    }
    // The wider mode is set on purpose, so that 0600 at the end proves that creating over an
    // existing file also narrows its permissions.
    chmod(path.c_str(), 0644);
    const int fd = OsRawCreate(path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(OsRawWrite(fd, "head|", 5));
    FILE* stream = std::tmpfile();
    for (int i = 0; i < 100; ++i)
        std::fprintf(stream, "%02d", i);  // 200 bytes
    // The last 10 bytes are 9596979899. Two reads of 4 bring 95969798, and the closing 99 is left
    // out by the limit on reads.
    OsRawCopyStreamTail(stream, fd, 10, 4, 2);  // the last 10 bytes, at most 2 reads of 4
    // Writing one byte at offset 0 turns "head|" into "Head|" and leaves the rest as it was.
    EXPECT_TRUE(OsRawWriteAt(fd, "H", 1, 0));
    OsRawClose(fd);
    std::fclose(stream);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Head|95969798");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::filesystem::remove_all(dir);
}

TEST(OsRawFile, UtcStampsAndSystemFacts)
{
    char stamp[64];
    ASSERT_TRUE(OsFormatUtcNow(stamp, sizeof stamp, "crashdump_%Y%m%d_%H%M%S"));
    // The stamp changes with the clock, so just its length is compared: 10 characters of prefix, 8
    // of date, an underscore and 6 of time make 25.
    EXPECT_EQ(std::strlen(stamp), std::strlen("crashdump_20260101_000000"));
    // Eight digits and the terminator do not fit in 4 bytes, and that must be reported as false.
    EXPECT_FALSE(OsFormatUtcNow(stamp, 4, "%Y%m%d"));
    OsSystemFacts facts;
    OsReadSystemFacts(&facts);
    EXPECT_GE(facts.processorCount, 1u);
    EXPECT_GE(facts.majorVersion, 3u);
    EXPECT_NE(facts.release[0], 0);
}

TEST(OsDialog, HeadlessDefaultAnswersAtOnce)
{
    const char* ci = std::getenv("CI");
    // Copied before setenv, which may invalidate the string that getenv returned.
    const std::string saved = ci != nullptr ? ci : "";
    setenv("CI", "true", 1);
    PixOsDialogProvider* provider = OsDialogProvider();
    EXPECT_EQ(provider->show("caption", "text", OsDialogButtons::OkCancel), OsDialogAnswer::Ok);
    EXPECT_EQ(provider->show("caption", "text", OsDialogButtons::AbortRetryIgnore), OsDialogAnswer::Abort);
    EXPECT_FALSE(provider->controlKeyDown());
    // The environment is shared by the tests of the process, so CI is put back, or removed when it
    // was not set before.
    if (ci != nullptr)
        setenv("CI", saved.c_str(), 1);
    else
        unsetenv("CI");
}

TEST(OsDialog, ProviderCanBeReplaced)
{
    struct Always final : PixOsDialogProvider
    {
        OsDialogAnswer show(const char*, const char*, OsDialogButtons) override { return OsDialogAnswer::Retry; }
        bool controlKeyDown() override { return true; }
    } always;
    // The replacement lives on this test's stack, so it has to be taken out again before the test
    // returns.
    OsSetDialogProvider(&always);
    EXPECT_EQ(OsDialogProvider(), &always);
    EXPECT_EQ(OsDialogProvider()->show("c", "t", OsDialogButtons::AbortRetryIgnore), OsDialogAnswer::Retry);
    // Setting null hands back the provider that was in place and brings the default one back.
    EXPECT_EQ(OsSetDialogProvider(nullptr), &always);
    EXPECT_NE(OsDialogProvider(), &always);
}

TEST(OsSignal, StackBoundsHoldTheCallersFrame)
{
    uintptr_t low = 0;
    uintptr_t high = 0;
    ASSERT_TRUE(OsThreadStackBounds(&low, &high));
    // The address of a local lies in the current frame, so it must fall within the bounds, with
    // low included and high excluded.
    const uintptr_t here = reinterpret_cast<uintptr_t>(&low);
    EXPECT_LE(low, here);
    EXPECT_LT(here, high);
    OsRegisters r;
    OsCaptureRegisters(&r);
    EXPECT_NE(r.rip, 0u);
    // Allows the captured stack pointer to lie at most 65536 + 4096 = 69632 bytes below r, because
    // its exact distance depends on the frame layout.
    EXPECT_GE(r.rsp + 4096, reinterpret_cast<uintptr_t>(&r) - 65536);
    EXPECT_FALSE(OsDebuggerAttached());
}

}  // namespace
