// What travels between a client and `ql-service` on the service's channel (fd 3, a stream socket):
// the client writes one request record and shuts down its sending side; the service answers with
// one result record, or with nothing when there is no result. Both are binary property lists, so
// the decoder is the property-list reader, which refuses malformed bytes. The client closes its end
// only once the service has ended, so a channel closed at the far end while the service runs means
// that the client has gone.
//
// A thumbnail travels as pixels, not as an image file: the service has the codecs loaded to read
// what the generator gave, and a client that gets pixels decodes nothing and loads only the codec
// of the file it writes.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/appkit/bitmap.hpp"
#include "platform/foundation/geometry.hpp"
#include "platform/foundation/value.hpp"

namespace platform::service {

// The descriptor the service finds its channel on.
inline constexpr int kChannelFd = 3;
// The descriptor the service finds the request's folder on, when the client made one: the folder
// that is also the service's TMPDIR, held by the client's lock (see TemporaryFolder), which the
// service holds too by inheriting the descriptor.
inline constexpr int kRequestFolderFd = 4;
// The prefix of the request folders' names in the temporary folder. Not the "ql-request-" of the
// folders that no lock held: those of an older client still running must not look abandoned.
inline constexpr std::string_view kRequestFolderPrefix = "yf-request-";
// Neither side reads more than this from the other: a generator's page with its attachments fits
// easily, a runaway writer does not exhaust the caller's memory.
inline constexpr std::size_t kMaxMessageBytes = std::size_t(512) << 20;

enum class RequestKind { Thumbnail, Preview };

struct Request {
    RequestKind kind = RequestKind::Thumbnail;
    std::filesystem::path bundle;
    std::filesystem::path file;
    std::optional<std::string> contentType;
    Dictionary options;
    Size maximumSize;  // thumbnails only
    // What is left of the request's time when it is sent: the service's share of the one deadline
    // that covers the whole request, the client's work with the result included. Decoded, it lies
    // between 0 and kLongestTimeLimit.
    std::chrono::milliseconds timeLeft{0};
};

struct Result {
    std::string data;         // previews: the page
    std::string contentType;  // previews only
    Dictionary properties;
    // Thumbnails: the picture the generator gave. It travels as the bitmap's pixel words, which
    // both ends of the channel, on one machine, read alike; a record whose pixel bytes are not
    // width x height x 4, or whose size is beyond the bitmap limits, is refused.
    std::optional<Bitmap> picture;
};

std::optional<std::string> encodeRequest(const Request& request);
std::optional<Request> decodeRequest(std::string_view bytes);
std::optional<std::string> encodeResult(const Result& result);
std::optional<Result> decodeResult(std::string_view bytes);

}  // namespace platform::service
