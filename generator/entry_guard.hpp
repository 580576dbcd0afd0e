// The generator's C entry points are reached through plain function pointers from the Quick Look
// service: an exception that crossed one would end the service without a word. Every entry runs
// its body through YFGuardedEntry, which stops any exception there, answers the entry's "no
// result" and writes one diagnostic line naming the entry and what was thrown.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

// Writes "<entry>: <what>" (or "<entry>: an unknown exception") to the platform's diagnostics.
void YFReportEntryException(std::string_view entry, const char* what) noexcept;

template <class Result, class Body>
Result YFGuardedEntry(std::string_view entry, Result noResult, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& e) {
        YFReportEntryException(entry, e.what());
    } catch (...) {
        YFReportEntryException(entry, nullptr);
    }
    return noResult;
}

template <class Body>
void YFGuardedEntry(std::string_view entry, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        YFReportEntryException(entry, e.what());
    } catch (...) {
        YFReportEntryException(entry, nullptr);
    }
}
