// The layers of the source tree, checked on the includes themselves: every arrow points down.
//
//   shell/app/          the composition root: the main window, the program entry, the panel
//   shell/<subsystem>/  access, websites, activities, programs, timer, lockdown, updates, snapshot,
//                       model, …: plain C++ logic; the subsystem's Qt widgets live in its qt/ folder
//   shell/core/         the ground every subsystem stands on
//   platform/linux/, platform/doubles/, platform/<library>/   implementations and small libraries
//   platform/*.h        the interfaces of the platform stand-ins
//   common/             what both programs link (the shell and the updater): includes nothing else
//
// Subsystems may use one another; nothing includes a folder above its own. The logic library (the
// sources tn_logic is built from, and their headers) includes no Qt and no platform implementation;
// only the program entry names the real Linux platform; the platform knows nothing of the shell; the
// updater links nothing of the shell, and the shell nothing of the updater: what they share lives in
// common/. An include names its folder unless the file sits next to the includer, so no program
// reaches into another's folder by a bare name through an include path. The Linux platform library
// does not link the logic library.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = TN_SOURCE_DIR;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Include {
    std::string target;  // as written between the quotes or angle brackets
    bool angled;
};

std::vector<Include> includesOf(const fs::path& file) {
    static const std::regex line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> out;
    std::istringstream in(readText(file));
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_search(text, m, line)) out.push_back({m[2].str(), m[1].str() == "<"});
    }
    return out;
}

std::vector<fs::path> sourcesUnder(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / folder)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) out.push_back(entry.path());
    }
    return out;
}

std::string inTree(const fs::path& file) {
    return fs::relative(file, kRoot).generic_string();
}

std::string firstSegment(const std::string& path) {
    return path.substr(0, path.find('/'));
}

// The programs, each in a folder of its own; a file of one never includes a file of another.
const char* const kPrograms[] = {"shell", "updater", "session"};

// The file an include written as target in file resolves to (in the tree), searched as the compiler
// would: next to the includer first, then in each include path of the tree (the root, which holds
// platform/ and common/, and each program's folder). Empty when nothing in the tree matches.
std::string resolved(const fs::path& file, const std::string& target) {
    if (fs::exists(file.parent_path() / target)) return inTree(file.parent_path() / target);
    if (fs::exists(kRoot / target)) return inTree(kRoot / target);
    for (const char* program : kPrograms) {
        if (fs::exists(kRoot / program / target)) return inTree(kRoot / program / target);
    }
    return "";
}

std::set<std::string> shellFolders() {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(kRoot / "shell")) {
        if (entry.is_directory()) out.insert(entry.path().filename().string());
    }
    return out;
}

int rankOf(const std::string& shell_folder) {
    if (shell_folder == "core") return 0;
    if (shell_folder == "app") return 2;
    return 1;
}

// The sources listed in an add_library(<name> …) block of a CMake file, with their headers.
std::set<std::string> librarySources(const fs::path& cmake_file, const std::string& name) {
    const std::string text = readText(cmake_file);
    const auto start = text.find("add_library(" + name + " ");
    std::set<std::string> out;
    if (start == std::string::npos) return out;
    const auto end = text.find(')', start);
    std::istringstream words(text.substr(start, end - start));
    for (std::string word; words >> word;) {
        if (word.size() > 4 && word.substr(word.size() - 4) == ".cpp") {
            const std::string file = inTree(cmake_file.parent_path() / word);
            out.insert(file);
            out.insert(file.substr(0, file.size() - 4) + ".h");
        }
    }
    return out;
}

TEST(IncludeGraph, EveryIncludePointsDown) {
    const std::set<std::string> shell = shellFolders();
    ASSERT_TRUE(shell.count("core") && shell.count("app")) << kRoot;
    std::vector<std::string> wrong;
    const auto refuse = [&](const fs::path& file, const Include& inc, const char* why) {
        wrong.push_back(inTree(file) + " includes " + inc.target + ": " + why);
    };

    for (const fs::path& file : sourcesUnder("shell")) {
        const std::string own = firstSegment(inTree(file).substr(6));  // after "shell/"
        const bool entry = inTree(file) == "shell/app/shell_app.cpp";
        for (const Include& inc : includesOf(file)) {
            if (inc.angled) continue;
            const std::string folder = firstSegment(inc.target);
            if (shell.count(folder) && rankOf(folder) > rankOf(own))
                refuse(file, inc, "a folder above its own");
            if (folder == "platform" && !entry &&
                (inc.target.rfind("platform/linux/", 0) == 0 ||
                 inc.target.rfind("platform/doubles/", 0) == 0)) {
                refuse(file, inc, "only the program entry names a platform implementation");
            }
        }
    }
    for (const fs::path& file : sourcesUnder("platform")) {
        const std::string own = inTree(file);
        const bool interface = fs::path(own).parent_path() == "platform";
        for (const Include& inc : includesOf(file)) {
            if (inc.angled) continue;
            if (shell.count(firstSegment(inc.target)))
                refuse(file, inc, "the platform knows nothing of the shell");
            if (interface && inc.target.rfind("platform/", 0) == 0 &&
                fs::path(inc.target).parent_path() != "platform") {
                refuse(file, inc, "an interface includes an implementation");
            }
            if (own.rfind("platform/doubles/", 0) == 0 && inc.target.rfind("platform/linux/", 0) == 0) {
                refuse(file, inc, "a double includes the real implementation");
            }
        }
    }
    for (const fs::path& file : sourcesUnder("updater")) {
        for (const Include& inc : includesOf(file)) {
            if (!inc.angled && shell.count(firstSegment(inc.target)))
                refuse(file, inc, "the updater uses no shell code");
        }
    }
    for (const fs::path& file : sourcesUnder("common")) {
        for (const Include& inc : includesOf(file)) {
            if (!inc.angled && firstSegment(inc.target) != "common")
                refuse(file, inc, "common/ stands below everything and includes only itself");
        }
    }
    for (const char* program : kPrograms) {
        for (const fs::path& file : sourcesUnder(program)) {
            for (const Include& inc : includesOf(file)) {
                if (inc.angled) continue;
                const std::string top = firstSegment(resolved(file, inc.target));
                const bool other_program =
                    top != program &&
                    std::find(std::begin(kPrograms), std::end(kPrograms), top) != std::end(kPrograms);
                if (!other_program) continue;
                // The probe may use the shell's logic library through its include path
                // ("lockdown/…"); what it may not do is reach a file of another program by its bare
                // name, and the shell never uses the updater's sources at all.
                if (top == "updater" && std::string(program) == "shell")
                    refuse(file, inc, "the shell includes the updater's sources");
                else if (fs::path(inc.target).parent_path().empty())
                    refuse(file, inc, "a bare include resolved from another program's folder");
            }
        }
    }
    EXPECT_TRUE(wrong.empty()) << [&] {
        std::string all;
        for (const auto& w : wrong)
            all += w + "\n";
        return all;
    }();
}

TEST(IncludeGraph, TheLogicLibraryHasNoQtAndNoPlatformImplementation) {
    const std::set<std::string> logic = librarySources(kRoot / "shell" / "CMakeLists.txt", "tn_logic");
    ASSERT_GT(logic.size(), 20u);
    std::vector<std::string> wrong;
    for (const std::string& file : logic) {
        if (!fs::exists(kRoot / file)) continue;  // a source without a header of its own name
        for (const Include& inc : includesOf(kRoot / file)) {
            const bool qt = inc.angled && inc.target.size() > 1 && inc.target[0] == 'Q' &&
                            (inc.target[1] >= 'A' && inc.target[1] <= 'Z');
            const bool implementation = !inc.angled && (inc.target.rfind("platform/linux/", 0) == 0 ||
                                                        inc.target.rfind("platform/doubles/", 0) == 0);
            if (qt || implementation) wrong.push_back(file + " includes " + inc.target);
        }
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " includes, the first: " << (wrong.empty() ? "" : wrong[0]);
}

// The path says whether Qt is allowed: shell/app/ and every subsystem's qt/ folder; nowhere else in
// the shell. Sources of the two libraries sit on their own side of that line.
TEST(IncludeGraph, QtOnlyWherePathsSaySo) {
    const auto qtPath = [](const std::string& file) {
        return file.rfind("shell/app/", 0) == 0 || file.find("/qt/") != std::string::npos;
    };
    std::vector<std::string> wrong;
    for (const fs::path& file : sourcesUnder("shell")) {
        if (qtPath(inTree(file))) continue;
        for (const Include& inc : includesOf(file)) {
            if (inc.angled && inc.target.size() > 1 && inc.target[0] == 'Q' && inc.target[1] >= 'A' &&
                inc.target[1] <= 'Z')
                wrong.push_back(inTree(file) + " includes " + inc.target);
        }
    }
    for (const std::string& file : librarySources(kRoot / "shell" / "CMakeLists.txt", "tn_logic")) {
        if (qtPath(file)) wrong.push_back(file + " is logic in a Qt path");
    }
    for (const std::string& file : librarySources(kRoot / "shell" / "CMakeLists.txt", "tn_forms")) {
        if (!qtPath(file)) wrong.push_back(file + " is a form outside a Qt path");
    }
    EXPECT_TRUE(wrong.empty()) << [&] {
        std::string all;
        for (const auto& w : wrong)
            all += w + "\n";
        return all;
    }();
}

// Each library of a program links only what lies below it and what the programs share: the shell's
// libraries name none of the updater's, which would bring its include path along.
TEST(IncludeGraph, TheShellLinksNothingOfTheUpdater) {
    const std::string text = readText(kRoot / "shell" / "CMakeLists.txt");
    EXPECT_EQ(text.find("tn_updater_logic"), std::string::npos);
    EXPECT_EQ(text.find("updater/"), std::string::npos);
}

// A class or struct name is defined once in the headers of the tree: two definitions of tn::Rect in
// one library are a violation of the one-definition rule that no compiler reports.
TEST(IncludeGraph, EachTypeIsDefinedOnce) {
    static const std::regex definition(R"(^(?:struct|class)\s+(\w+)(?:\s+final)?\s*(?::[^;{]*)?\{)");
    std::map<std::string, std::string> first;
    std::vector<std::string> twice;
    for (const char* folder : {"shell", "platform", "common"}) {
        for (const fs::path& file : sourcesUnder(folder)) {
            if (file.extension() != ".h") continue;
            std::istringstream in(readText(file));
            for (std::string line; std::getline(in, line);) {
                std::smatch m;
                if (!std::regex_search(line, m, definition)) continue;
                const auto [at, fresh] = first.emplace(m[1].str(), inTree(file));
                if (!fresh) twice.push_back(m[1].str() + ": " + at->second + " and " + inTree(file));
            }
        }
    }
    EXPECT_TRUE(twice.empty()) << [&] {
        std::string all;
        for (const auto& t : twice)
            all += t + "\n";
        return all;
    }();
}

TEST(IncludeGraph, TheLinuxPlatformDoesNotLinkTheLogic) {
    const std::string text = readText(kRoot / "platform" / "CMakeLists.txt");
    static const std::regex links(R"(target_link_libraries\s*\(\s*tn_platform_linux\b([^)]*)\))");
    bool found = false;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), links); it != std::sregex_iterator();
         ++it) {
        found = true;
        EXPECT_EQ((*it)[1].str().find("tn_logic"), std::string::npos) << (*it)[0].str();
        EXPECT_EQ((*it)[1].str().find("tn_forms"), std::string::npos) << (*it)[0].str();
    }
    EXPECT_TRUE(found);
}

}  // namespace
