// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary files of unfinished outputs as a signal handler finds them: every one
// still there is removed, a file already renamed into place never is, also when the
// signal comes in the middle of a rename on the thread the handler runs on or on
// another. Each case runs in a child process of its own, since the removal ends the
// writing of outputs for good.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "io/atomic_file.h"
#include "io/temp_files.h"
#include "support/folder_files.h"

using namespace veltrim::detail;

namespace fs = std::filesystem;

namespace {

class TempFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("veltrim_temp_files_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The child's exit status, -1 if it did not exit.
    template <class Body>
    static int InChild(Body body)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            body();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
};

TEST_F(TempFiles, TheRemovalTakesWhatIsUnfinishedAndLeavesWhatIsInPlace)
{
    const int code = InChild([&] {
        TempFile open, renamed, removed, failed;
        if (open.Make((dir / "open.XXXXXX").string()) < 0 || renamed.Make((dir / "renamed.XXXXXX").string()) < 0 ||
            removed.Make((dir / "removed.XXXXXX").string()) < 0)
            ::_exit(3);
        if (renamed.RenameTo((dir / "renamed").string()) != 0)
            ::_exit(4);
        removed.Remove();
        // A rename that fails keeps its file known, to be removed with the others.
        if (failed.Make((dir / "failed.XXXXXX").string()) < 0 ||
            failed.RenameTo((dir / "no folder" / "failed").string()) != ENOENT)
            ::_exit(5);
        if (WriteOutputFile((dir / "whole").string(), {"whole"}) != 0)
            ::_exit(6);
        OutputTarget target;
        FindOutputTarget((dir / "replacing").string(), target);
        ReplacingFile replacing;
        if (replacing.Open(target) != 0)
            ::_exit(7);
        RemoveTemporaryFiles();
        // What the handler removed is not missed by the owners that still hold it.
        ::_exit(Names(dir) == std::vector<std::string>{"renamed", "whole"} ? 0 : 8);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"renamed", "whole"}));
}

// Outputs replaced over and over while a signal comes at some moment; its handler removes
// the temporary files and ends the child. Every output is then there, whole: the old
// text or a complete new one, never half of one and never gone, and no temporary file is
// left. The writers run on the thread the handler interrupts, or on others while the
// handler runs on the main thread.
TEST_F(TempFiles, ASignalDuringRenamesLeavesEveryFileWholeAndNoTemporaryOne)
{
    const int kOutputs = 4;
    const std::string fresh(1 << 16, 'n');
    for (bool bOtherThreads : {false, true})
        for (int attempt = 0; attempt < 24; ++attempt) {
            for (int i = 0; i < kOutputs; ++i)
                std::ofstream(dir / ("out" + std::to_string(i))) << "old";
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t pid = ::fork();
            if (pid == 0) {
                std::signal(SIGTERM, [](int) {
                    RemoveTemporaryFiles();
                    ::_exit(9);
                });
                (void)!::write(ready[1], "", 1);
                const auto writer = [&](int first) {
                    for (int n = first;; n += 2)
                        (void)WriteOutputFile((dir / ("out" + std::to_string(n % kOutputs))).string(), {fresh});
                };
                if (bOtherThreads) {
                    std::thread(writer, 0).detach();
                    std::thread(writer, 1).detach();
                    for (;;)
                        ::pause();
                }
                writer(0);
            }
            // The signal only once the handler is in place.
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ::close(ready[0]);
            ::close(ready[1]);
            ::usleep(useconds_t(2000 + 1500 * attempt));
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
            std::vector<std::string> expected;
            for (int i = 0; i < kOutputs; ++i)
                expected.push_back("out" + std::to_string(i));
            ASSERT_EQ(Names(dir), expected) << "attempt " << attempt << (bOtherThreads ? ", other threads" : "");
            for (int i = 0; i < kOutputs; ++i) {
                const std::string text = ReadAll(dir / ("out" + std::to_string(i)));
                EXPECT_TRUE(text == "old" || text == fresh) << "out" << i << ": " << text.size() << " bytes";
            }
        }
}

} // namespace
