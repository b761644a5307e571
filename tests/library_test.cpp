// The shared library itself: its exported symbol set, and the integrity
// self-test run by the loader in a fresh process.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/export_names.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> read_lines_of(const std::string& command) {
    std::set<std::string> out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (!s.empty()) out.insert(s);
    }
    pclose(p);
    return out;
}

// Loads the library at `path` in a child process and returns NUX_GetState
// as the child's exit status (or 100+ on a loading failure).
int state_in_child(const std::string& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr) _exit(100);
        auto get_state = reinterpret_cast<int32_t (*)()>(dlsym(h, "NUX_GetState"));
        if (get_state == nullptr) _exit(101);
        _exit(get_state());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

}  // namespace

TEST(Library, HeaderDeclaresThe87Functions) { EXPECT_EQ(nux_test::declared_functions().size(), 87u); }

TEST(Library, ExportsExactlyTheBuiltFunctions) {
    const auto exported = read_lines_of(std::string("nm -D --defined-only ") + NUX_LIBRARY_FILE +
                                        " | awk '{print $3}'");
    ASSERT_FALSE(exported.empty()) << "nm produced no symbols";
    const auto defined = nux_test::defined_functions();
    const auto declared = nux_test::declared_functions();
    EXPECT_EQ(exported, defined);
    for (const auto& name : defined) EXPECT_TRUE(declared.count(name)) << name << " is not in the header";
    // Every declared function is built: all 87.
    EXPECT_EQ(declared.size(), 87u);
    EXPECT_EQ(defined, declared);
}

TEST(Library, IntegrityTestRunsInTheLoader) {
    const fs::path lib = fs::canonical(NUX_LIBRARY_FILE);
    const fs::path dir = fs::temp_directory_path() / ("nux-integrity-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path copy = dir / lib.filename();
    const fs::path digest = dir / (lib.filename().string() + ".sha256");

    fs::copy_file(lib, copy, fs::copy_options::overwrite_existing);
    fs::copy_file(lib.string() + ".sha256", digest, fs::copy_options::overwrite_existing);
    EXPECT_EQ(state_in_child(copy.string()), 5) << "intact copy";

    // Flip one byte of a part of the file the loader never maps (the
    // compiler's note), so the library still loads but differs.
    std::string image = nux_test::read_text_file(copy);
    const size_t at = image.rfind("GCC: (");
    ASSERT_NE(at, std::string::npos);
    image[at + 1] ^= 0x20;
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << image;
    EXPECT_EQ(state_in_child(copy.string()), 9) << "modified copy";

    // Intact library, missing digest file: error state as well.
    fs::copy_file(lib, copy, fs::copy_options::overwrite_existing);
    fs::remove(digest);
    EXPECT_EQ(state_in_child(copy.string()), 9) << "digest file missing";
    fs::remove_all(dir);
}
