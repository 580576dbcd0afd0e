/*
 * Checks that each exported entry point of the bundle is declared noexcept. It also checks that
 * YFGuardedEntry turns any exception into its fallback value plus one diagnostic line.
 * CapturedDiagnostics swaps in a sink that collects lines and puts the previous sink back when it
 * ends, so each test sees only its own lines.
 */
#include "generator/entry_guard.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/plugin_frame.hpp"
#include "platform/foundation/diagnostics.hpp"

using namespace platform;

namespace {

// No entry point of the bundle may let an exception reach the service.
static_assert(noexcept(QuickLookGeneratorPluginFactory(nullptr, nullptr)));
static_assert(noexcept(AllocQuickLookGeneratorPluginType(nullptr)));
static_assert(noexcept(DeallocQuickLookGeneratorPluginType(nullptr)));
static_assert(noexcept(QuickLookGeneratorQueryInterface(nullptr, {}, nullptr)));
static_assert(noexcept(QuickLookGeneratorPluginAddRef(nullptr)));
static_assert(noexcept(QuickLookGeneratorPluginRelease(nullptr)));
static_assert(noexcept(GenerateThumbnailForURL(nullptr, nullptr, nullptr, nullptr, nullptr, {})));
static_assert(noexcept(CancelThumbnailGeneration(nullptr, nullptr)));
static_assert(noexcept(GeneratePreviewForURL(nullptr, nullptr, nullptr, nullptr, nullptr)));
static_assert(noexcept(CancelPreviewGeneration(nullptr, nullptr)));

// Reads the diagnostics written while it lives, then puts the previous sink back.
class CapturedDiagnostics {
public:
    // setDiagnosticSink returns the sink it replaces, which is kept here for the destructor.
    CapturedDiagnostics() : previous_(setDiagnosticSink([this](std::string_view l) { lines.emplace_back(l); })) {}
    ~CapturedDiagnostics() { setDiagnosticSink(std::move(previous_)); }
    std::vector<std::string> lines;

private:
    DiagnosticSink previous_;
};

TEST(EntryGuard, StopsEveryExceptionWithOneDiagnosticLine) {
    CapturedDiagnostics diagnostics;
    // A std::exception gives the entry name and its what() text, and any other thrown value gives
    // an unknown exception line; the void form just swallows the exception after the line is
    // written.
    EXPECT_EQ(YFGuardedEntry("Entry", -1, [] { return 5; }), 5);
    EXPECT_EQ(YFGuardedEntry("Entry", -1, []() -> int { throw std::runtime_error("boom"); }), -1);
    EXPECT_EQ(YFGuardedEntry("Entry", -1, []() -> int { throw 42; }), -1);
    bool ran = false;
    YFGuardedEntry("Void", [&] {
        ran = true;
        throw std::bad_alloc();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(diagnostics.lines,
              (std::vector<std::string>{"Entry: boom", "Entry: an unknown exception", "Void: std::bad_alloc"}));
}

TEST(EntryGuard, AnEntryThatDoesNotThrowWritesNothing) {
    CapturedDiagnostics diagnostics;
    // Creating one instance and releasing it, with the count reaching 0, must write no line.
    void* instance = QuickLookGeneratorPluginFactory(kCFAllocatorDefault, kQLGeneratorTypeID);
    ASSERT_TRUE(instance);
    EXPECT_EQ(QuickLookGeneratorPluginRelease(instance), 0u);
    EXPECT_TRUE(diagnostics.lines.empty());
}

}  // namespace
