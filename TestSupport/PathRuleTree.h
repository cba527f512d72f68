// The names that every entry point turning a name into a file below a root must refuse, and the
// names it must still take, over one small tree:
//
//   <root>/inside/file.txt   Read = "inside"
//   <root>/Mixed/Case.txt    Read = "mixed"
//   <root>/near.txt          link to inside/file.txt (stays below the root)
//   <root>/far.txt           link to <outside>/secret.txt
//   <root>/out               link to <outside>
//   <outside>/secret.txt     Leaked = "secret"
// (the files are scripts too, so that script entry points show what they ran).
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

class PathRuleTree
{
public:
    static constexpr const char* Inside = "Read = \"inside\"\n";
    static constexpr const char* Mixed = "Read = \"mixed\"\n";
    static constexpr const char* Secret = "Leaked = \"secret\"\n";

    PathRuleTree()
    {
        std::random_device rd;
        const std::string tag = std::to_string(rd()) + "-" + std::to_string(rd());
        const auto temp = std::filesystem::canonical(std::filesystem::temp_directory_path());
        root_ = temp / ("path-rule-root-" + tag);
        outside_ = temp / ("path-rule-outside-" + tag);
        std::filesystem::create_directories(root_ / "inside");
        std::filesystem::create_directories(root_ / "Mixed");
        std::filesystem::create_directories(outside_);
        put(root_ / "inside" / "file.txt", Inside);
        put(root_ / "Mixed" / "Case.txt", Mixed);
        put(outside_ / "secret.txt", Secret);
        std::filesystem::create_symlink("inside/file.txt", root_ / "near.txt");
        std::filesystem::create_symlink(outside_ / "secret.txt", root_ / "far.txt");
        std::filesystem::create_directory_symlink(outside_, root_ / "out");
    }
    ~PathRuleTree()
    {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        std::filesystem::remove_all(outside_, ec);
    }
    PathRuleTree(const PathRuleTree&) = delete;
    PathRuleTree& operator=(const PathRuleTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& outside() const { return outside_; }
    std::u16string rootWide() const { return root_.u16string(); }

    // True while the outside folder holds only its secret, unchanged.
    bool outsideUntouched() const
    {
        int entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(outside_))
            ++entries;
        std::ifstream in(outside_ / "secret.txt", std::ios::binary);
        return entries == 1 && std::string(std::istreambuf_iterator<char>(in), {}) == Secret;
    }

    struct Name
    {
        std::u16string name;
        const char* what;
    };

    // Names that leave the root. A NUL is in the middle of a name that would be read below the
    // root if the rest were dropped; entry points that take zero-terminated names cannot be given
    // one and skip it (withNul false).
    std::vector<Name> refused(bool withNul = true) const
    {
        const std::u16string out = outside_.filename().u16string();
        std::vector<Name> names = {
            {u"../" + out + u"/secret.txt", "a .. component"},
            {u"inside/../../" + out + u"/secret.txt", "an inner .. component"},
            {u"inside\\..\\..\\" + out + u"\\secret.txt", "a .. component between backslashes"},
            {(outside_ / "secret.txt").u16string(), "an absolute name"},
            {u"far.txt", "a link to a file outside"},
            {u"out/secret.txt", "a link to a folder outside"},
            {u"OUT/secret.txt", "a link to a folder outside, named in other case"},
        };
        if (withNul)
            names.push_back({std::u16string(u"inside/file.txt\0/../../x", 24), "a NUL"});
        return names;
    }
    // Names of files to make that leave the root.
    std::vector<Name> refusedNew() const
    {
        const std::u16string out = outside_.filename().u16string();
        return {
            {u"../" + out + u"/made.txt", "a .. component"},
            {(outside_ / "made.txt").u16string(), "an absolute name"},
            {u"far.txt", "a link to a file outside"},
            {u"out/made.txt", "a link to a folder outside"},
        };
    }

    // Names below the root with what they hold: plain, a link that stays below, other case.
    struct Taken
    {
        std::u16string name;
        std::string bytes;
    };
    static std::vector<Taken> taken()
    {
        return {{u"inside/file.txt", Inside}, {u"near.txt", Inside}, {u"MIXED/case.TXT", Mixed},
                {u"inside\\file.txt", Inside}};
    }

    // A name (ASCII) as 8-bit text, NUL kept.
    static std::string Narrow(const std::u16string& name) { return std::string(name.begin(), name.end()); }
    // A name as a script's string literal, NUL written as an escape.
    static std::string ScriptLiteral(const std::u16string& name)
    {
        std::string out = "'";
        for (char16_t c : name) {
            if (c == u'\\' || c == u'\'')
                out += '\\';
            if (c == 0)
                out += "\\000";
            else
                out += static_cast<char>(c);
        }
        return out + "'";
    }

private:
    static void put(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::filesystem::path root_;
    std::filesystem::path outside_;
};
