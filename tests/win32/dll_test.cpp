// nux.dll itself: the names its export table holds, the DLLs it imports, its
// version resource, process attach through DllMain, and the integrity
// self-test on copies of the DLL.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/screen_strips.h"
#include "support/export_names.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// A minimal reader of a PE32 image's export and import directories.
class PeImage {
public:
    explicit PeImage(std::string bytes) : b_(std::move(bytes)) {
        if (u16(0) != 0x5a4d) return;  // "MZ"
        const uint32_t pe = u32(0x3c);
        if (pe + 24 > b_.size() || std::memcmp(&b_[pe], "PE\0\0", 4) != 0) return;
        const uint32_t sections = u16(pe + 6), optional_size = u16(pe + 20), opt = pe + 24;
        if (u16(opt) != 0x10b) return;  // PE32: a 32-bit image
        for (uint32_t i = 0; i < sections; ++i) {
            const uint32_t s = opt + optional_size + 40 * i;
            sections_.push_back({u32(s + 12), u32(s + 8), u32(s + 20), u32(s + 16)});
        }
        export_dir_ = u32(opt + 96);
        import_dir_ = u32(opt + 104);
        ok_ = true;
    }
    bool ok() const { return ok_; }
    uint16_t machine() const { return u16(u32(0x3c) + 4); }

    std::string export_module_name() const { return cstr(u32(offset(export_dir_) + 12)); }
    std::set<std::string> exported_names() const {
        std::set<std::string> out;
        if (export_dir_ == 0) return out;
        const uint32_t dir = offset(export_dir_);
        const uint32_t count = u32(dir + 24), names = offset(u32(dir + 32));
        for (uint32_t i = 0; i < count; ++i) out.insert(cstr(u32(names + 4 * i)));
        return out;
    }
    std::set<std::string> imported_modules() const {
        std::set<std::string> out;
        if (import_dir_ == 0) return out;
        for (uint32_t d = offset(import_dir_); u32(d + 12) != 0; d += 20) {
            std::string name = cstr(u32(d + 12));
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out.insert(name);
        }
        return out;
    }

private:
    struct Section {
        uint32_t rva, vsize, raw, rsize;
    };
    uint32_t u16(size_t at) const {
        return at + 2 <= b_.size() ? static_cast<uint8_t>(b_[at]) | static_cast<uint8_t>(b_[at + 1]) << 8 : 0;
    }
    uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
    uint32_t offset(uint32_t rva) const {
        for (const auto& s : sections_)
            if (rva >= s.rva && rva < s.rva + std::max(s.vsize, s.rsize)) return rva - s.rva + s.raw;
        return 0;
    }
    std::string cstr(uint32_t rva) const {
        const uint32_t at = offset(rva);
        if (at == 0 || at >= b_.size()) return "";
        return std::string(b_.c_str() + at);
    }
    std::string b_;
    std::vector<Section> sections_;
    uint32_t export_dir_ = 0, import_dir_ = 0;
    bool ok_ = false;
};

const std::set<std::string> kSystemDlls = {"kernel32.dll", "user32.dll", "gdi32.dll", "bcrypt.dll",
                                           "msvcrt.dll"};

// Loads a DLL and reads NUX_GetState straight after process attach.
int state_after_load(const fs::path& dll) {
    HMODULE h = LoadLibraryA(dll.string().c_str());
    if (h == nullptr) return 100;
    auto get_state = reinterpret_cast<int32_t (*)()>(reinterpret_cast<void*>(GetProcAddress(h, "NUX_GetState")));
    const int state = get_state != nullptr ? get_state() : 101;
    FreeLibrary(h);
    return state;
}

struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& tag)
        : path(fs::temp_directory_path() / ("nux-" + tag + "-" + std::to_string(GetCurrentProcessId()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

TEST(Dll, ExportsExactlyTheDefinedFunctionsUndecorated) {
    const PeImage dll(nux_test::read_text_file(NUX_LIBRARY_FILE));
    ASSERT_TRUE(dll.ok());
    EXPECT_EQ(dll.machine(), 0x14cu);  // IMAGE_FILE_MACHINE_I386
    EXPECT_EQ(dll.export_module_name(), "nux.dll");
    const auto defined = nux_test::defined_functions();
    ASSERT_FALSE(defined.empty());
    // Plain names: no leading underscore, no @n stdcall suffix.
    EXPECT_EQ(dll.exported_names(), defined);
    const auto declared = nux_test::declared_functions();
    EXPECT_EQ(declared.size(), 87u);
    for (const auto& name : defined) EXPECT_TRUE(declared.count(name)) << name << " is not in the header";
    // Every declared function is built: all 87.
    EXPECT_EQ(defined, declared);

    // GetProcAddress finds exactly the defined ones among the header's names.
    HMODULE h = LoadLibraryA(NUX_LIBRARY_FILE);
    ASSERT_NE(h, nullptr);
    for (const auto& name : declared)
        EXPECT_EQ(GetProcAddress(h, name.c_str()) != nullptr, defined.count(name) == 1) << name;
    FreeLibrary(h);
}

TEST(Dll, ImportsOnlySystemDlls) {
    for (const char* file : {NUX_LIBRARY_FILE, NUX_TOOL_FILE}) {
        SCOPED_TRACE(file);
        const PeImage image(nux_test::read_text_file(file));
        ASSERT_TRUE(image.ok());
        const auto imports = image.imported_modules();
        EXPECT_TRUE(imports.count("kernel32.dll"));
        for (const auto& name : imports)
            EXPECT_TRUE(kSystemDlls.count(name) || (name == "nux.dll" && file != std::string(NUX_LIBRARY_FILE)))
                << name << " is not a system DLL (runtime not linked statically?)";
    }
}

TEST(Dll, VersionResourceMatchesGetVersion) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(NUX_LIBRARY_FILE, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(NUX_LIBRARY_FILE, 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    ASSERT_EQ(fixed->dwSignature, 0xfeef04bdu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);  // 2.0
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00010001u);  // .1.1
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00020000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00010001u);
    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904b0\\FileVersion",
                               reinterpret_cast<void**>(&text), &len));

    HMODULE h = LoadLibraryA(NUX_LIBRARY_FILE);
    ASSERT_NE(h, nullptr);
    auto get_version = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(h, "NUX_GetVersion")));
    ASSERT_NE(get_version, nullptr);
    EXPECT_STREQ(text, get_version());
    EXPECT_STREQ(get_version(), "2.0.1.1");
    FreeLibrary(h);
}

// DllMain's process attach ran the power-up suite before the first call:
// NUX_GetState reads the state without initialising. A changed byte (in the
// DOS stub, which the loader never runs) or a missing digest file leaves the
// DLL loadable, in the error state.
TEST(Dll, IntegrityTestRunsInDllMain) {
    const fs::path lib = fs::path(NUX_LIBRARY_FILE);
    const std::string image = nux_test::read_text_file(lib);
    const size_t stub = image.find("This program cannot be run");
    ASSERT_NE(stub, std::string::npos);
    std::string flipped = image;
    flipped[stub + 5] ^= 0x20;

    const struct {
        const char* name;
        const std::string* dll;
        bool digest;
        int state;
    } cases[] = {
        {"intact", &image, true, 5},
        {"flipped", &flipped, true, 9},
        {"nodigest", &image, false, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir(c.name);
        std::ofstream(dir.path / "nux.dll", std::ios::binary) << *c.dll;
        if (c.digest) fs::copy_file(lib.string() + ".sha256", dir.path / "nux.dll.sha256");
        EXPECT_EQ(state_after_load(dir.path / "nux.dll"), c.state);
    }
}

TEST(Dll, SiblingDefaultNamesAndLoaderCalls) {
    EXPECT_STREQ(nux::platform::neat_default_file(), "TavrinNEAT.dll");
    EXPECT_STREQ(nux::platform::nes_default_file(), "TavrinNES.dll");
    EXPECT_EQ(nux::platform::library_open("nux-no-such-module.dll"), nullptr);
    void* lib = nux::platform::library_open(NUX_LIBRARY_FILE);
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(nux::platform::library_symbol(lib, "NUX_GetVersion"), nullptr);
    EXPECT_EQ(nux::platform::library_symbol(lib, "_NUX_GetVersion"), nullptr);
    EXPECT_EQ(nux::platform::library_symbol(lib, "NoSuchEntry"), nullptr);
    nux::platform::library_close(lib);
    nux::platform::library_close(nullptr);
}

// A path names the file as written: no ".dll" is appended to a name without
// an extension (LoadLibraryA's habit), and either slash separates.
TEST(Dll, LibraryPathIsTheFileName) {
    TempDir dir("names");
    fs::copy_file(NUX_LIBRARY_FILE, dir.path / "plain");
    const std::string plain = (dir.path / "plain").string();
    std::string forward = plain;
    for (char& c : forward)
        if (c == '\\') c = '/';
    for (const std::string& name : {plain, forward}) {
        SCOPED_TRACE(name);
        void* lib = nux::platform::library_open(name.c_str());
        ASSERT_NE(lib, nullptr);
        EXPECT_NE(nux::platform::library_symbol(lib, "NUX_GetState"), nullptr);
        nux::platform::library_close(lib);
    }
    // "nux" is not nux.dll, though that sits beside this program.
    EXPECT_EQ(nux::platform::library_open("nux"), nullptr);
    EXPECT_EQ(nux::platform::library_open((dir.path / "plain.dll").string().c_str()), nullptr);
    EXPECT_EQ(nux::platform::library_open(""), nullptr);
}

// The module file of a program that embeds the module is the program.
TEST(Dll, ModuleFileOfAnEmbeddingProgram) {
    char path[MAX_PATH];
    ASSERT_TRUE(nux::platform::module_file_path(path, sizeof path));
    char exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, exe, sizeof exe), 0u);
    EXPECT_STREQ(path, exe);
    // Too small a buffer is a failure, not a cut name.
    EXPECT_FALSE(nux::platform::module_file_path(path, std::strlen(exe)));
    EXPECT_TRUE(nux::platform::module_file_path(path, std::strlen(exe) + 1));
}

// The screen strips follow the display's geometry; without a display
// (wine with no X server) there is none.
TEST(Dll, ScreenSamplesFollowTheDisplay) {
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    std::vector<int32_t> rows;
    size_t size = 0;
    if (screen != nullptr) {
        const int width = GetDeviceCaps(screen, HORZRES), height = GetDeviceCaps(screen, VERTRES);
        HBITMAP bmp = CreateCompatibleBitmap(screen, width, 16);
        BITMAP info{};
        GetObjectA(bmp, sizeof info, &info);
        size = nux::platform::screen_sample_size(info.bmPlanes, info.bmWidthBytes);
        DeleteObject(bmp);
        DeleteDC(screen);
        nux::platform::screen_strip_rows(height, [&](int32_t y) { rows.push_back(y); });
        std::printf("display %dx%d, %d bits per pixel: %zu strips of %zu bytes\n", width, height,
                    info.bmBitsPixel, rows.size(), size);
    } else {
        std::printf("no display: no strips\n");
    }
    struct Seen {
        std::vector<size_t> lengths;
    } seen;
    nux::platform::entropy_screen_samples(
        [](void* context, uint8_t*, size_t length) noexcept {
            static_cast<Seen*>(context)->lengths.push_back(length);
        },
        &seen);
    EXPECT_EQ(seen.lengths, std::vector<size_t>(rows.size(), size));
}

TEST(Dll, SystemRandomSource) {
    uint8_t a[512] = {}, b[512] = {};
    ASSERT_TRUE(nux::platform::kernel_random(a, sizeof a));
    ASSERT_TRUE(nux::platform::kernel_random(b, sizeof b));
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_TRUE(nux::platform::kernel_random(a, 0));
}
