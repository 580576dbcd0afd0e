/*
 * Routes every diagnostic line to one process-wide sink under one mutex: writeDiagnostic calls the
 * sink that is set, or the default that writes to syslog and standard error when none is set, and
 * setDiagnosticSink swaps the sink under the same lock.
 */
#include "platform/foundation/diagnostics.hpp"

#include <syslog.h>

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex& sinkLock() {
    static std::mutex lock;
    return lock;
}

DiagnosticSink& currentSink() {
    static DiagnosticSink sink;
    return sink;
}

void defaultSink(std::string_view line) {
    // The precision that "%.*s" takes is an int, so the length is capped at 1 MiB.
    const int length = static_cast<int>(std::min<std::size_t>(line.size(), 1 << 20));
    ::syslog(LOG_ERR, "%.*s", length, line.data());
    std::fprintf(stderr, "%.*s\n", length, line.data());
    std::fflush(stderr);
}

}  // namespace

void writeDiagnostic(std::string_view line) noexcept {
    try {
        std::lock_guard guard(sinkLock());
        if (currentSink()) currentSink()(line);
        else defaultSink(line);
    } catch (...) {
        // A diagnostic that cannot be written is dropped: it must never become a failure itself.
    }
}

DiagnosticSink setDiagnosticSink(DiagnosticSink sink) {
    std::lock_guard guard(sinkLock());
    return std::exchange(currentSink(), std::move(sink));
}

}  // namespace platform
