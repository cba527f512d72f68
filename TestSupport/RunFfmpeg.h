// Makes a media file with the ffmpeg command (tests and benchmarks make their movie fixtures so).
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

// Runs ffmpeg with the arguments, writing out; true when it made a non-empty file.
inline bool RunFfmpeg(const std::vector<std::string>& arguments, const std::string& out)
{
    std::vector<std::string> all = {"ffmpeg", "-v", "error", "-nostdin"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.insert(all.end(), {"-y", out});
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    std::error_code error;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::file_size(out, error) > 0 && !error;
}
