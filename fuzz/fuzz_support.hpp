// What several targets share: a private folder for input written as files, a file over bytes in
// memory, PostScript switched off, fonts made ready, and value comparison that counts NaN equal
// to itself.
// A target that cannot set itself up aborts: running on would test nothing.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/appkit/color.hpp"
#include "platform/coretext/font.hpp"
#include "platform/foundation/file_handle.hpp"
#include "platform/foundation/leak_checking.hpp"
#include "platform/foundation/value.hpp"

#if YF_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace fuzzing {

// The target's own folder, made on first use and removed at exit (the path is never destroyed, so
// the exit handler can still read it). It lies in shared memory (tmpfs) where the machine has it,
// else in the temporary folder: the input files are made anew for every run, and on a disk file
// system making a file whose name was just removed costs more than many runs do.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path* folder = [] {
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::is_directory("/dev/shm", ec)
                                                 ? std::filesystem::path("/dev/shm")
                                                 : std::filesystem::temp_directory_path();
        std::string pattern = (parent / "yf-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchFolder(), ec);
        });
        return new std::filesystem::path(pattern);
    }();
    return *folder;
}

// Writes the bytes to a file of that name in the scratch folder and answers its path. The file is
// removed and written anew: truncating a file in place makes ext4 flush it, which is slow.
inline std::filesystem::path writeScratchFile(std::string_view name, std::string_view bytes) {
    const std::filesystem::path path = scratchFolder() / name;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) std::abort();
    return path;
}

// A path that reads as a file holding the bytes: an in-memory file that every call refills, so
// that readers which seek and read through a handle see what they would on disk, without the disk.
inline std::filesystem::path memoryFile(std::string_view bytes) {
    static const int fd = [] {
        const int f = memfd_create("fuzz-input", 0);
        if (f < 0) std::abort();
        return f;
    }();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
}

// A new handle on that path; every reader gets its own, standing at the start.
inline platform::FileHandle openHandle(const std::filesystem::path& path) {
    auto handle = platform::FileHandle::fileHandleForReadingAtPath(path);
    if (!handle) std::abort();
    return std::move(*handle);
}

// Takes gs off the program search path (and points HOME at the scratch folder, so no user's
// settings take part): PostScript then ends where the converter would start the interpreter. The
// interpreter is a program of its own with its own fuzzing; here it would only make every run
// slow. The converter's own folder for the drawing, made before it looks for the program, goes
// into the scratch folder too (TMPDIR), so that each attempt costs no disk work.
inline void switchOffGhostscript() {
    const std::filesystem::path none = scratchFolder() / "no-programs";
    std::filesystem::create_directory(none);
    if (setenv("PATH", none.c_str(), 1) != 0 || setenv("HOME", scratchFolder().c_str(), 1) != 0 ||
        setenv("TMPDIR", scratchFolder().c_str(), 1) != 0)
        std::abort();
}

// Loads fontconfig's configuration now, out of the leak checker's sight: fontconfig loses a few
// hundred bytes of it once per process, which libFuzzer's leak check would otherwise blame on the
// first input that needs a font (a PDF's text, through poppler).
inline void loadFontConfiguration() {
#if YF_LEAK_CHECKED
    __lsan_disable();
#endif
    (void)platform::Font::createWithName("Helvetica");
#if YF_LEAK_CHECKED
    __lsan_enable();
#endif
}

inline bool sameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Equality of values as the records' own, except that NaN equals NaN, and colours are compared
// by what they hold rather than by identity.
inline bool sameValue(const platform::Value& a, const platform::Value& b) {
    if (a.kind() != b.kind()) return false;
    if (auto x = a.as<double>()) return sameNumber(*x, *b.as<double>());
    if (auto x = a.as<float>()) return sameNumber(*x, *b.as<float>());
    if (auto x = a.date()) return sameNumber(x->secondsSinceReferenceDate, b.date()->secondsSinceReferenceDate);
    if (auto x = a.color()) {
        auto y = b.color();
        return x->colorSpace() == y->colorSpace() && sameNumber(x->redComponent(), y->redComponent()) &&
               sameNumber(x->greenComponent(), y->greenComponent()) &&
               sameNumber(x->blueComponent(), y->blueComponent()) &&
               sameNumber(x->alphaComponent(), y->alphaComponent());
    }
    if (auto x = a.array()) {
        const platform::Array& y = *b.array();
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!sameValue((*x)[i], y[i])) return false;
        return true;
    }
    if (auto x = a.dictionary()) {
        const platform::Dictionary& y = *b.dictionary();
        if (x->size() != y.size()) return false;
        for (const auto& [key, value] : *x) {
            const platform::Value* other = y.get(key);
            if (!other || !sameValue(value, *other)) return false;
        }
        return true;
    }
    return a == b;
}

}  // namespace fuzzing
