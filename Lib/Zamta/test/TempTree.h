// A temporary folder tree for file tests, removed at the end of the test.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ZamtaBase/ZamtaBase.h"

class TempTree
{
public:
    TempTree()
    {
        // The two random draws in the name keep test processes that run at once in separate
        // folders.
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() /
                ("zamta-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(root_);
        // Resolves symbolic links in the temp path, and has to follow the creation because
        // canonical fails on a path that does not exist.
        root_ = std::filesystem::canonical(root_);
    }
    ~TempTree()
    {
        // The error_code overload reports failure instead of throwing, which a destructor must not
        // do.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    const std::filesystem::path& root() const { return root_; }
    std::string str() const { return root_.string(); }
    std::u16string wide() const { return Wide(str()); }

    void dir(const std::string& rel) const { std::filesystem::create_directories(root_ / rel); }
    void file(const std::string& rel, const std::string& content) const
    {
        std::filesystem::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel, std::ios::binary) << content;
    }
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::string read(const std::string& rel) const
    {
        std::ifstream in(root_ / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

private:
    std::filesystem::path root_;
};
