// HTTP over libcurl, built as a module of its own and never into the platform library (see
// url_transfer_module.hpp for why).
//
// Every transfer is bounded: a connect and a total time limit, a cap on the answer's size that
// holds whether or not the server announces a length, and redirects that may lead only to other
// http or https addresses (never to file:, ftp: or any other scheme libcurl knows).
#include <mutex>

#include <curl/curl.h>

#include "platform/foundation/url_transfer_module.hpp"

namespace {

struct Sink {
    const YFURLTransferRequest* request;
    std::size_t received = 0;
    bool overflowed = false;
};

std::size_t write(char* bytes, std::size_t size, std::size_t count, void* userdata) {
    auto* sink = static_cast<Sink*>(userdata);
    const std::size_t length = size * count;
    const std::size_t cap = sink->request->maximumBytes;
    if (length > cap - sink->received) {
        sink->overflowed = true;
        return 0;  // anything short of length makes libcurl stop with an error
    }
    sink->received += length;
    if (!sink->request->append(sink->request->context, bytes, length)) return 0;
    return length;
}

bool globalInit() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int YFURLTransferGet(const YFURLTransferRequest* request) {
    if (!request || request->abiVersion != kYFURLTransferABIVersion || !request->url || !request->append) return 0;
    if (!globalInit()) return 0;
    CURL* curl = curl_easy_init();
    if (!curl) return 0;

    Sink sink{request};
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(curl, option, value) == CURLE_OK; };
    set(CURLOPT_URL, request->url);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, request->maximumRedirects);
    set(CURLOPT_CONNECTTIMEOUT_MS, request->connectTimeoutMilliseconds);
    set(CURLOPT_TIMEOUT_MS, request->totalTimeoutMilliseconds);
    // Announced lengths are refused up front; the write callback holds the cap for the rest.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request->maximumBytes));
    // Time-outs without SIGALRM: the caller's signal handling stays its own.
    set(CURLOPT_NOSIGNAL, 1L);
    // An error page is not an answer.
    set(CURLOPT_FAILONERROR, 1L);
    set(CURLOPT_WRITEFUNCTION, write);
    set(CURLOPT_WRITEDATA, &sink);
    int result = 0;
    if (ok && curl_easy_perform(curl) == CURLE_OK && !sink.overflowed) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        result = status >= 200 && status < 300;
    }
    curl_easy_cleanup(curl);
    return result;
}
