// The boundary between the platform library and the module that talks HTTP. The module links
// libcurl; the platform library loads it with dlopen the first time an address is read, so that
// the many requests that never read one do not pay for loading libcurl and its dependencies.
// The boundary is plain C so that nothing but these declarations must agree on both sides.
#pragma once

#include <cstddef>

extern "C" {

// Bumped whenever the request's layout changes; the loader refuses a module of another version.
inline constexpr int kYFURLTransferABIVersion = 1;

struct YFURLTransferRequest {
    int abiVersion;
    const char* url;                // only http and https addresses are fetched, redirects included
    long connectTimeoutMilliseconds;
    long totalTimeoutMilliseconds;  // the whole transfer, redirects included
    std::size_t maximumBytes;       // an answer longer than this fails the transfer
    long maximumRedirects;
    void* context;
    // Receives the answer's bytes in order; returns 0 to stop the transfer (it then fails).
    int (*append)(void* context, const char* bytes, std::size_t length);
};

// 1 when a whole answer with a success status (2xx) arrived within the limits, else 0.
using YFURLTransferGetFunction = int (*)(const YFURLTransferRequest*);
inline constexpr const char* kYFURLTransferGetSymbol = "YFURLTransferGet";
inline constexpr const char* kYFURLTransferModuleName = "libplatform-http.so";

}  // extern "C"
