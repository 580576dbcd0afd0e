// What loading our libraries costs a fresh process, one that has loaded nothing of ours (the build
// links this program to none of them): `client` loads the client programs' thin library with the
// libraries it needs, as a client does; `service` loads the platform library with the libraries it
// needs, then the bundle with those it adds, as the service does. Prints the milliseconds of each
// step on one line, or nothing, failing, when a load fails. A process can time only its first
// load: bench_goals runs this many times for its medians.
//
//   bench_library_loading client|service
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using Clock = std::chrono::steady_clock;
    const std::string_view what = argc == 2 ? argv[1] : "";
    if (what != "client" && what != "service") {
        std::fprintf(stderr, "usage: bench_library_loading client|service\n");
        return 2;
    }
    const bool client = what == "client";
    const fs::path folder = fs::path(YF_BUILD_DIR) / "lib/yarrowfen";
    const std::string platform = (folder / (client ? "libyfplatformclient.so.6" : "libyfplatform.so.6")).string();
    const std::string bundle = (fs::path(YF_BUNDLE_DIR) / "Contents" / "MacOS" / "Yarrowfen Pro").string();
    if (dlopen(platform.c_str(), RTLD_LAZY | RTLD_NOLOAD)) return 1;  // loaded before the clock could start
    const auto start = Clock::now();
    void* loaded = dlopen(platform.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    const auto mid = Clock::now();
    if (loaded && !client) loaded = dlopen(bundle.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto end = Clock::now();
    if (!loaded) return 1;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    if (client)
        std::printf("%.3f\n", ms(mid - start));
    else
        std::printf("%.3f %.3f\n", ms(mid - start), ms(end - mid));
    return 0;
}
