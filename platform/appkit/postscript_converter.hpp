// PostScript and EPS to PDF through the `gs` program. The interpreter runs as a child process,
// never in ours: the input is untrusted and the interpreter is large. It runs with -dSAFER,
// without a shell, with no terminal input, its output discarded, and under a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// How long one gs run may take before it is killed. The Quick Look service allows a whole
// request 30 s, so a conversion gets well under that. The environment variable overrides it (read
// as platform::timeLimitFromEnvironment reads it), which tests use to reach the time-out quickly.
inline constexpr std::chrono::milliseconds kPostScriptTimeLimit{20000};
inline constexpr const char* kPostScriptTimeLimitVariable = "YF_POSTSCRIPT_TIMEOUT";
std::chrono::milliseconds postScriptTimeLimit();

// The PostScript section of a DOS EPS file (the binary header that Windows applications put
// before the PostScript and a TIFF or WMF preview). None when the header is not one or its section
// lies outside the bytes.
std::optional<std::string_view> dosEPSPostScript(std::string_view bytes);

// PDF bytes converted from a PostScript or EPS file (a DOS EPS file is reduced to its PostScript
// first). The conversion crops to the EPS bounding box; when that fails (a "%%BoundingBox: 0 0 0
// 0" makes it fail) it is tried once more without cropping. None when both fail, gs is missing or
// the time runs out. Temporary files are removed whatever happens.
std::optional<std::string> convertPostScriptFileToPDF(const std::filesystem::path& path);
std::optional<std::string> convertPostScriptToPDF(std::string_view bytes);

}  // namespace platform
