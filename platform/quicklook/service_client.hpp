// Running Quick Look requests out of process. Each request runs in its own `ql-service` process:
// the generator bundle is loaded there, never in the caller, so a generator that crashes, hangs or
// writes to its standard output costs the caller nothing but the result. The result comes back on
// a channel of its own; the service's standard output and error go to the caller's standard error.
//
// None of these calls throws; every failure (no generator for the type, no service program, a
// crash, the deadline, a malformed answer, a generator that set nothing) gives none, and says
// which to a caller that asks (RequestFailure).
//
// One deadline covers a whole request: the service's work, the answer's way back, and whatever the
// caller does with the result. The service gets what is left of it when the request is sent (the
// programs it starts less still, so that it can answer and the caller has time for its part), and
// an answer that is not complete by then is none. A caller that does more with the result
// (decoding, scaling, writing files) checks the same deadline around each of its steps and gives
// no result once it has passed, taking back what it wrote.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/appkit/bitmap.hpp"
#include "platform/foundation/geometry.hpp"
#include "platform/foundation/value.hpp"

namespace platform {

using RequestClock = std::chrono::steady_clock;

// The deadline of a request that starts now: serviceTimeout() from now.
RequestClock::time_point requestDeadline();

// Which generator answers and for which type. By default the file's content type comes from its
// name extension and the generator is the first discovered bundle that handles that type.
struct RequestTarget {
    std::optional<std::string> contentType;                // forces the content type
    std::optional<std::filesystem::path> generatorBundle;  // a ".qlgenerator" folder to use
};

// What a generator handed to QLThumbnailRequestSetImageWithData: the picture of the image data it
// gave (TIFF from our generator, or PNG), read by the service, and the properties it gave. Data the
// service cannot read as either is no result.
struct ThumbnailResult {
    Bitmap picture;
    Dictionary properties;
};

// What a generator handed to QLPreviewRequestSetDataRepresentation.
struct PreviewResult {
    std::string data;
    std::string contentType;  // e.g. kUTTypeHTML
    Dictionary properties;    // kQLPreviewPropertyAttachmentsKey, ...WidthKey, ...HeightKey
};

// Why a request gave no result, for a caller that tells its user.
struct RequestFailure {
    enum class Reason {
        MissingFile,     // nothing is at the file's path
        UnreadableFile,  // the file is there, but this process may not read it
        NoGenerator,     // no generator in the search path handles the file's content type
        TimedOut,        // the deadline came first
        NoResult,        // the generator set no result, or one the service could not read
        ServiceFailed,   // the service could not be started, or it failed (a generator that crashed)
    };
    Reason reason = Reason::ServiceFailed;
    // UnreadableFile: the system's text for the error; NoGenerator: the content type; ServiceFailed:
    // what went wrong, as a phrase ("the service ended on signal 11 (Segmentation fault)").
    std::string detail;
};

// Runs GenerateThumbnailForURL for the file with the given maximum size (points) and options
// (e.g. kQLThumbnailOptionIconModeKey). The picture is returned as the generator made it: callers
// scale it to fit. Without a result, *failure (when given) says why. A file this process may not
// read is refused before a service is started, as a missing one is: the service, running as this
// user, could not read it either.
std::optional<ThumbnailResult> runThumbnailRequest(const std::filesystem::path& file, Size maximumSize,
                                                   const Dictionary& options = {}, const RequestTarget& target = {},
                                                   RequestClock::time_point deadline = requestDeadline(),
                                                   RequestFailure* failure = nullptr);

// Runs GeneratePreviewForURL for the file.
std::optional<PreviewResult> runPreviewRequest(const std::filesystem::path& file, const Dictionary& options = {},
                                               const RequestTarget& target = {},
                                               RequestClock::time_point deadline = requestDeadline(),
                                               RequestFailure* failure = nullptr);

// The service program: beside the running executable, else the path in QL_SERVICE. None when
// neither is an executable file. No build folder is written into the library: an installed
// program must never run a service left in a build tree.
std::optional<std::filesystem::path> serviceProgramPath();

// How long one request may take, from its start to the caller's last use of its result:
// QL_SERVICE_TIMEOUT seconds (fractions allowed), default 30.
std::chrono::milliseconds serviceTimeout();

}  // namespace platform
