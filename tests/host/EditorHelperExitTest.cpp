#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// The editor's web view runs in a helper process that the plug-in starts (a
// temporary copy of JUCE's subprocess helper, which calls juce_gtkWebkitMain in
// the plug-in binary), and WebKit starts its own processes below that. When a
// host dies with the editor open, all of them must end with it.

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

struct ProcessInfo
{
    pid_t parent = 0;
    char state = '?';
    std::string commandLine;
};

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** Every process on the machine, read from /proc. */
std::map<pid_t, ProcessInfo> processTable()
{
    std::map<pid_t, ProcessInfo> table;
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (comm) state ppid ...": the command name may hold spaces and parentheses.
        const auto stat = readFile(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        ProcessInfo info;
        std::istringstream rest(stat.substr(close + 1));
        rest >> info.state >> info.parent;
        info.commandLine = readFile(entry.path() / "cmdline");
        std::replace(info.commandLine.begin(), info.commandLine.end(), '\0', ' ');
        table[static_cast<pid_t>(std::stol(name))] = info;
    }
    return table;
}

std::set<pid_t> descendantsOf(pid_t root, const std::map<pid_t, ProcessInfo>& table)
{
    std::set<pid_t> found{root};
    for (bool grew = true; grew;)
    {
        grew = false;
        for (const auto& [pid, info] : table)
            if (found.count(info.parent) != 0 && found.insert(pid).second)
                grew = true;
    }
    found.erase(root);
    return found;
}

/** The descendants of `root` still running: a zombie has ended. */
std::set<pid_t> living(const std::set<pid_t>& pids)
{
    const auto table = processTable();
    std::set<pid_t> alive;
    for (auto pid : pids)
        if (auto it = table.find(pid); it != table.end() && it->second.state != 'Z')
            alive.insert(pid);
    return alive;
}

void reapChildren()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0)
    {
    }
}

pid_t startHost(const std::string& format, const std::string& bundle, const std::string& home)
{
    std::vector<std::string> environment{"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config"};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("HOME=", 0) != 0 && std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0)
            environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> args{VANTOR_EDITOR_HOST, format, bundle};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : 0;
}

class EditorHelperExit : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // Orphans of the killed host become our children, so they can be reaped and, if
        // the test fails, ended rather than left running.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        home = std::filesystem::temp_directory_path() / ("vantor-editor-host-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
    }

    void TearDown() override
    {
        for (auto pid : living(started))
            kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        reapChildren();
        // A killed host cannot delete the helper's temporary copy of itself.
        std::error_code ec;
        if (!helperFile.empty())
            std::filesystem::remove(helperFile, ec);
        std::filesystem::remove_all(home, ec);
    }

    std::filesystem::path home, helperFile;
    std::set<pid_t> started;
};

TEST_P(EditorHelperExit, KillingTheHostLeavesNoProcessBehind)
{
    const std::string format = GetParam();
    const pid_t host =
        startHost(format, format == "VST3" ? VANTOR_VST3_BUNDLE : VANTOR_LV2_BUNDLE, home.string());
    ASSERT_GT(host, 0);
    started.insert(host);

    // Wait for the web view helper, then give WebKit a moment to start its own processes.
    bool helperRunning = false;
    for (auto deadline = Clock::now() + std::chrono::seconds(60); !helperRunning && Clock::now() < deadline;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto table = processTable();
        for (auto pid : descendantsOf(host, table))
        {
            const auto& commandLine = table.at(pid).commandLine;
            if (commandLine.find("juce_gtkWebkitMain") == std::string::npos)
                continue;
            helperRunning = true;
            helperFile = commandLine.substr(0, commandLine.find(' '));
        }
        ASSERT_EQ(waitpid(host, nullptr, WNOHANG), 0) << "the host ended by itself";
    }
    ASSERT_TRUE(helperRunning) << "no web view helper started";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto helpers = descendantsOf(host, processTable());
    started.insert(helpers.begin(), helpers.end());

    ASSERT_EQ(kill(host, SIGKILL), 0);
    ASSERT_EQ(waitpid(host, nullptr, 0), host);

    auto survivors = living(helpers);
    for (auto deadline = Clock::now() + std::chrono::seconds(10);
         !survivors.empty() && Clock::now() < deadline;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        reapChildren();
        survivors = living(helpers);
    }
    const auto table = processTable();
    for (auto pid : survivors)
        if (auto it = table.find(pid); it != table.end())
            ADD_FAILURE() << "still running 10 s after the host died: " << pid << " "
                          << it->second.commandLine;
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorHelperExit, testing::Values("VST3", "LV2"),
                         [](const auto& testInfo) { return std::string(testInfo.param); });
} // namespace
