// The fixed cost of one Quick Look request: a ql-service process that loads the generator bundle,
// makes an instance and calls its thumbnail callback, against starting a process that does
// nothing (/bin/true), the least any out-of-process design pays.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/program_run.hpp"
#include "platform/quicklook/service_client.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 20;

double millisecondsPer(int rounds, Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() / rounds;
}

double spawnTrue() {
    auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i)
        if (!bench::runProgram({"/bin/true"}).started) return -1;
    return millisecondsPer(kRounds, Clock::now() - start);
}

double thumbnailRequests(const std::filesystem::path& document) {
    platform::RequestTarget target{std::nullopt, std::filesystem::path(YF_BUNDLE_DIR)};
    auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) platform::runThumbnailRequest(document, {128, 128}, {}, target);
    return millisecondsPer(kRounds, Clock::now() - start);
}

}  // namespace

int main() {
    std::filesystem::path document = std::filesystem::path(YF_CORPUS_DIR) / "ai";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(document, ec)) {
        document = entry.path();
        break;
    }
    if (ec || std::filesystem::is_directory(document)) {
        std::fprintf(stderr, "no Illustrator file in %s\n", YF_CORPUS_DIR);
        return 1;
    }
    double baseline = spawnTrue();
    double request = thumbnailRequests(document);
    std::printf("per request, %d rounds, %s\n", kRounds, document.filename().c_str());
    std::printf("  /bin/true process:             %8.2f ms\n", baseline);
    std::printf("  ql-service + bundle + callback: %8.2f ms  (%.1fx)\n", request, request / baseline);
    return 0;
}
