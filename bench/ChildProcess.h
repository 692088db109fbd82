#pragma once

// Runs a program as a child process, its outputs thrown away, as a user
// runs it: whole-process benchmarks time these.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Orvane {
namespace Bench {

// What a finished child used: its processor seconds (user and system) and
// its peak resident memory.
struct ChildRun {
    bool ok = false; // it ran and exited with 0
    double cpuSeconds = 0.0;
    long peakKiB = 0;
};

// Runs the program with `env` ("NAME=value" lines) added to its environment.
inline ChildRun runChildMeasured(const std::vector<std::string>& args,
                                 const std::vector<std::string>& env = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        for (const std::string& line : env) {
            const size_t at = line.find('=');
            ::setenv(line.substr(0, at).c_str(), line.substr(at + 1).c_str(), 1);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ChildRun run;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.ok = true;
        run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        run.peakKiB = usage.ru_maxrss;
    }
    return run;
}

// Whether the program ran and exited with 0.
inline bool runChild(const std::vector<std::string>& args) {
    return runChildMeasured(args).ok;
}

} // namespace Bench
} // namespace Orvane
