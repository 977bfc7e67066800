// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch stopped by a signal in each long phase of a run: factorising (seen in
// the progress line a terminal is shown), writing --vectors slice by slice, and writing
// --frames-npy frame by frame (seen as their temporary files appear), and the window's
// passes. It ends within a
// few seconds, by that very signal, with one line; the output folder then holds the files
// that were there before, as they were, and nothing else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/batch_run.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A run of veltrim-batch started here, its standard error a terminal (the master side
// kept to read it) or a file, and its signals as a shell leaves them: none held back,
// each at its default action but those given as ignored.
class Started {
public:
    Started(const std::vector<std::string>& args, const fs::path& out, const fs::path& err, bool bTerminal,
            const std::vector<int>& ignored = {})
    {
        int errFd = -1;
        if (bTerminal) {
            m_terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (m_terminal < 0 || ::grantpt(m_terminal) != 0 || ::unlockpt(m_terminal) != 0)
                return;
            errFd = ::open(::ptsname(m_terminal), O_RDWR | O_NOCTTY);
        } else {
            errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, outFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&files, errFd, STDERR_FILENO);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, stops;
        sigemptyset(&none);
        sigemptyset(&stops);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaddset(&stops, s);
        for (int s : ignored)
            sigdelset(&stops, s);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &stops);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<char*> argv = {const_cast<char*>(VELTRIM_BATCH)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // An ignored signal is inherited as ignored, as nohup leaves SIGHUP.
        std::vector<struct sigaction> was(ignored.size());
        for (std::size_t i = 0; i < ignored.size(); ++i) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(ignored[i], &ignore, &was[i]);
        }
        if (::posix_spawn(&m_pid, VELTRIM_BATCH, &files, &attr, argv.data(), environ) != 0)
            m_pid = -1;
        for (std::size_t i = 0; i < ignored.size(); ++i)
            ::sigaction(ignored[i], &was[i], nullptr);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&files);
        ::close(outFd);
        ::close(errFd);
    }
    ~Started()
    {
        if (m_pid > 0 && !m_bReaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_terminal >= 0)
            ::close(m_terminal);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    bool Running() const { return m_pid > 0 && !m_bReaped; }
    void Send(int sig) const { ::kill(m_pid, sig); }

    // What the terminal has shown so far, read for up to ms milliseconds.
    void ReadTerminal(int ms)
    {
        pollfd p{m_terminal, POLLIN, 0};
        char buf[4096];
        while (::poll(&p, 1, ms) == 1 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(m_terminal, buf, sizeof buf);
            if (n <= 0)
                break;
            m_shown.append(buf, std::size_t(n));
            ms = 0;
        }
    }
    const std::string& Shown() const { return m_shown; }

    // Its wait status once it has ended, waiting up to seconds; false if it has not.
    bool Ended(double seconds, int& status)
    {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            if (m_terminal >= 0)
                ReadTerminal(10);
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_bReaped = true;
                if (m_terminal >= 0)
                    ReadTerminal(0);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    pid_t m_pid = -1;
    bool m_bReaped = false;
    int m_terminal = -1;
    std::string m_shown;
};

class BatchSignals : public BatchRun {
protected:
    BatchSignals() : BatchRun("veltrim_batch_signals_") {}
    void SetUp() override
    {
        BatchRun::SetUp();
        fs::create_directories(outputs);
    }

    // Outputs from an earlier run, which a stopped run must leave as they are.
    void PutEarlierOutputs()
    {
        for (const char* name : {"v.npy", "f.npy", "run.json"})
            std::ofstream(outputs / name) << "earlier " << name;
    }
    void ExpectEarlierOutputs(const std::string& what)
    {
        EXPECT_EQ(Names(outputs), (std::vector<std::string>{"f.npy", "run.json", "v.npy"})) << what;
        for (const char* name : {"v.npy", "f.npy", "run.json"})
            EXPECT_EQ(ReadAll(outputs / name), std::string("earlier ") + name) << what;
    }

    // Waits up to a minute for a file beside name, name.XXXXXX, to appear.
    bool TemporaryFileAppears(const std::string& name, const Started& run)
    {
        const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < until && run.Running()) {
            for (const std::string& n : Names(outputs))
                if (n.size() == name.size() + 7 && n.rfind(name + ".", 0) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    const fs::path outputs = dir / "outputs";
};

const char* SignalName(int sig)
{
    return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
}

TEST_F(BatchSignals, AStoppedRunLeavesOnlyTheFilesThatWereThere)
{
    const std::string v = (dir / "outputs/v.npy").string();
    const std::string f = (dir / "outputs/f.npy").string();
    const std::string json = (dir / "outputs/run.json").string();
    enum Phase { Factorising, Vectors, Frames, Passes };
    const struct {
        Phase phase;
        std::vector<std::string> args;
    } runs[] = {
        // A factorisation of some seconds (the progress line shows after one).
        {Factorising, {"--exact", "--side", "1200", "--eigen", "1", "--threads", "2", "--vectors", v, "--json", json}},
        // Sliced: the .npy is opened once the counts are known and filled slice by slice.
        {Vectors, {"--exact", "--side", "500", "--eigen", "300", "--threads", "2", "--vectors", v, "--json", json}},
        // The frames' room is taken before the first frame.
        {Frames,
         {"--evolve", "--side", "300", "--packet", "0.25,0.5,12,0,0.08", "--time", "5", "--frames", "100", "--threads",
          "2", "--frames-npy", f, "--json", json}},
        // The window's iteration, whose outputs are written once its passes are done.
        {Passes, {"--side", "71", "--eigen", "10", "--passes", "3000", "--threads", "2", "--vectors", v, "--json", json}},
    };
    for (const auto& run : runs)
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            if ((sig == SIGHUP && run.phase != Vectors) || (sig != SIGTERM && run.phase == Passes))
                continue; // one phase is enough for the third signal, one signal for the passes
            const char* const phases[] = {"factorising", "writing --vectors", "writing --frames-npy", "iterating"};
            const std::string what = std::string(SignalName(sig)) + " while " + phases[run.phase];
            PutEarlierOutputs();
            Started batch(run.args, dir / "out", dir / "err", run.phase == Factorising);
            ASSERT_TRUE(batch.Running()) << what;
            if (run.phase == Factorising) {
                const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
                while (batch.Shown().find("factorising") == std::string::npos && Clock::now() < until &&
                       batch.Running())
                    batch.ReadTerminal(100);
                ASSERT_NE(batch.Shown().find("veltrim-batch: factorising"), std::string::npos) << what;
            } else if (run.phase == Passes) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500)); // inverted, passing
            } else {
                ASSERT_TRUE(TemporaryFileAppears(run.phase == Vectors ? "v.npy" : "f.npy", batch)) << what;
                std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a few pieces in
            }
            batch.Send(sig);
            int status = 0;
            ASSERT_TRUE(batch.Ended(5.0, status)) << what << ": still running 5 s after the signal";
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << what << ": wait status " << status;
            const std::string said = "veltrim-batch: stopped by " + std::string(SignalName(sig)) +
                                     "; unfinished outputs removed, finished ones kept";
            if (run.phase == Factorising) {
                // The terminal's progress line is cleared first.
                EXPECT_NE(batch.Shown().find("\r\033[K" + said + "\r\n"), std::string::npos) << what << batch.Shown();
            } else {
                EXPECT_EQ(ReadAll(dir / "err"), said + "\n") << what;
            }
            ExpectEarlierOutputs(what);
        }
}

// A signal ignored when the run starts (SIGHUP under nohup) stays ignored: the run goes on
// through it, and the next signal still stops it cleanly.
TEST_F(BatchSignals, ASignalIgnoredAtTheStartStaysIgnored)
{
    PutEarlierOutputs();
    Started batch({"--exact", "--side", "500", "--eigen", "300", "--threads", "2", "--vectors",
                   (outputs / "v.npy").string()},
                  dir / "out", dir / "err", false, {SIGHUP});
    ASSERT_TRUE(TemporaryFileAppears("v.npy", batch));
    batch.Send(SIGHUP);
    int status = 0;
    EXPECT_FALSE(batch.Ended(0.5, status)) << "ended by an ignored SIGHUP: " << status;
    batch.Send(SIGTERM);
    ASSERT_TRUE(batch.Ended(5.0, status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    ExpectEarlierOutputs("SIGHUP ignored, then SIGTERM");
}

} // namespace
