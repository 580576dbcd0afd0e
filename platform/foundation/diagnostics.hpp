// Diagnostics: single lines about failures that nothing else reports (a library that would not
// start, an exception stopped at a C entry point). Every layer writes them to one sink for the
// whole process. By default a line goes to the system log and to standard error, as NSLog's lines
// do; tests put a sink of their own in place to read them.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

using DiagnosticSink = std::function<void(std::string_view line)>;

// Writes one line (without its line end) to the current sink. Safe from any thread; never throws.
void writeDiagnostic(std::string_view line) noexcept;

// Puts a sink in place and returns the one it replaces; an empty sink restores the default.
DiagnosticSink setDiagnosticSink(DiagnosticSink sink);

}  // namespace platform
