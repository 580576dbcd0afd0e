#include "platform/quicklook/service_client.hpp"
#include "platform/system/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/paths.hpp"
#include "platform/quicklook/discovery.hpp"
#include "platform/quicklook/service_protocol.hpp"
#include "platform/uti/type_identifiers.hpp"

namespace platform {

namespace fs = std::filesystem;
using Clock = RequestClock;

namespace {

constexpr std::chrono::milliseconds kDefaultTimeout{30'000};

bool isExecutableFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

bool sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        pollfd p{fd, POLLOUT, 0};
        int left = millisecondsUntil(deadline);
        if (left == 0) return false;
        int n = ::poll(&p, 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        ssize_t w = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (w <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(w));
    }
    return true;
}

enum class Received { More, End, Refused };

// Appends what the channel holds (all of it with MSG_DONTWAIT, else one read). Refused on an error
// or when the service sends more than a message may hold.
Received receiveSome(int fd, std::string& bytes, int flags) {
    char buffer[65536];
    for (;;) {
        ssize_t r = ::recv(fd, buffer, sizeof buffer, flags);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Received::More;
        if (r < 0) return Received::Refused;
        if (r == 0) return Received::End;
        if (bytes.size() + static_cast<std::size_t>(r) > service::kMaxMessageBytes) return Received::Refused;
        bytes.append(buffer, static_cast<std::size_t>(r));
        if (!(flags & MSG_DONTWAIT)) return Received::More;
    }
}

// The service's answer and its wait status (none when it was killed or lost). The answer is
// complete when the service has ended: the channel may stay open after that (a process the
// generator forked holds a copy), so the end of the service, not the end of the stream, closes the
// answer. Whatever is left of the service's process group is ended either way: a generator may have
// started helpers (a PostScript converter) that must not outlive the request.
std::pair<std::string, std::optional<int>> receiveAnswer(int fd, ChildWatch& service, Clock::time_point deadline) {
    std::string bytes;
    bool streamOpen = true;
    for (;;) {
        pollfd p[2] = {{service.endDescriptor(), POLLIN, 0}, {streamOpen ? fd : -1, POLLIN, 0}};
        const int n = ::poll(p, 2, millisecondsUntil(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (n == 0 && Clock::now() >= deadline)) {
            service.killGroup();
            return {std::move(bytes), std::nullopt};
        }
        if (p[0].revents) {
            auto status = service.wait(deadline);
            const bool complete = !streamOpen || receiveSome(fd, bytes, MSG_DONTWAIT) != Received::Refused;
            service.killGroup();
            return {std::move(bytes), complete ? status : std::nullopt};
        }
        if (p[1].revents) {
            switch (receiveSome(fd, bytes, 0)) {
            case Received::More: break;
            case Received::End: streamOpen = false; break;
            case Received::Refused: service.killGroup(); return {std::move(bytes), std::nullopt};
            }
        }
    }
}

// Why a service that ended so gave no result: none when it was killed or its answer refused.
RequestFailure serviceEnd(std::optional<int> status) {
    using Reason = RequestFailure::Reason;
    if (!status) return {Reason::ServiceFailed, "the service's answer could not be read"};
    if (WIFSIGNALED(*status)) {
        const int signal = WTERMSIG(*status);
        return {Reason::ServiceFailed,
                "the service ended on signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")"};
    }
    switch (WEXITSTATUS(*status)) {
    case 1: return {Reason::NoResult, {}};
    case 3: return {Reason::ServiceFailed, "the generator could not be loaded"};
    default: return {Reason::ServiceFailed, "the service ended with status " + std::to_string(WEXITSTATUS(*status))};
    }
}

std::optional<service::Result> runInService(service::Request request, Clock::time_point deadline,
                                            RequestFailure& failure) {
    auto program = serviceProgramPath();
    request.timeLeft = std::chrono::floor<std::chrono::milliseconds>(deadline - Clock::now());
    if (!program) {
        failure = {RequestFailure::Reason::ServiceFailed,
                   "no service program (ql-service beside this one, or QL_SERVICE)"};
        return std::nullopt;
    }
    if (request.timeLeft <= std::chrono::milliseconds(0)) {
        failure = {RequestFailure::Reason::TimedOut, {}};
        return std::nullopt;
    }
    failure = {RequestFailure::Reason::ServiceFailed, "the service could not be started"};  // until it has answered
    auto encoded = service::encodeRequest(request);
    if (!encoded) return std::nullopt;

    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return std::nullopt;
    FileDescriptor ours(sv[0]);
    FileDescriptor theirs(sv[1]);

    // A folder of the request's own for temporary files: the service's TMPDIR, and so that of every
    // program it starts. It goes when the request ends, however it ends: a service killed at the
    // deadline cannot clean up after itself, so we remove it once the service has been reaped
    // (declared before the watch for that); a service whose client was killed removes it itself;
    // and one left behind when both were killed is removed here by a later request, once nothing
    // holds it. Without it (no writable temporary folder) the service keeps the caller's.
    removeAbandonedTemporaryFolders(service::kRequestFolderPrefix);
    const TemporaryFolder temporary(service::kRequestFolderPrefix);
    std::vector<ChildProgram::Handed> handed = {{theirs.get(), service::kChannelFd}};
    // The service holds the folder as we do, so it stays held while either runs.
    if (temporary.isOpen()) handed.push_back({temporary.descriptor(), service::kRequestFolderFd});
    // What the generator prints goes to our standard error, never to our standard output.
    const int ourError = ::fcntl(2, F_GETFD) >= 0 ? 2 : -1;
    // Not tied to us: a service whose client has been killed lives on to end what the request
    // started and to remove its folder. A group of its own, so a time-out can end all of it.
    const pid_t pid = spawnChild({.program = program->string(),
                                  .arguments = {program->string()},
                                  .environment = environmentWithTemporaryFolder(temporary.path()),
                                  .tied = false,
                                  .standardOutput = ourError,
                                  .standardError = ourError,
                                  .handed = std::move(handed)});
    theirs.reset();
    if (pid < 0) return std::nullopt;

    ChildWatch service(pid);
    if (!sendAll(ours.get(), *encoded, deadline)) {  // the watch ends the service
        if (Clock::now() >= deadline) failure = {RequestFailure::Reason::TimedOut, {}};
        return std::nullopt;
    }
    ::shutdown(ours.get(), SHUT_WR);
    auto [answer, status] = receiveAnswer(ours.get(), service, deadline);
    // An answer complete only after the deadline (we were held up while the service finished) is
    // as late as none.
    if (Clock::now() >= deadline) {
        failure = {RequestFailure::Reason::TimedOut, {}};
        return std::nullopt;
    }
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        failure = serviceEnd(status);
        return std::nullopt;
    }
    auto result = service::decodeResult(answer);
    if (!result) failure = serviceEnd(std::nullopt);
    return result;
}

std::optional<service::Request> describe(service::RequestKind kind, const fs::path& file, const Dictionary& options,
                                         const RequestTarget& target, RequestFailure& failure) {
    using Reason = RequestFailure::Reason;
    if (::faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) != 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        failure = {missing ? Reason::MissingFile : Reason::UnreadableFile,
                   missing ? std::string() : std::error_code(errno, std::generic_category()).message()};
        return std::nullopt;
    }
    failure = {Reason::ServiceFailed, "its path cannot be made absolute"};
    std::error_code ec;
    service::Request request;
    request.kind = kind;
    request.file = fs::absolute(file, ec);
    if (ec) return std::nullopt;
    request.options = options;
    if (target.generatorBundle) {
        request.bundle = fs::absolute(*target.generatorBundle, ec);
        if (ec) return std::nullopt;
        request.contentType = target.contentType ? target.contentType : contentTypeOfFile(request.file, request.bundle);
    } else {
        request.contentType = target.contentType ? target.contentType : contentTypeOfFile(request.file);
        auto generator = request.contentType ? generatorForContentType(*request.contentType) : std::nullopt;
        if (!generator) {
            failure = {Reason::NoGenerator, request.contentType.value_or(std::string())};
            return std::nullopt;
        }
        request.bundle = generator->bundlePath;
    }
    return request;
}

}  // namespace

std::optional<fs::path> serviceProgramPath() {
    if (auto folder = executableFolder()) {
        if (fs::path beside = *folder / "ql-service"; isExecutableFile(beside)) return beside;
    }
    if (const char* env = std::getenv("QL_SERVICE"); env && *env && isExecutableFile(env)) return fs::path(env);
    return std::nullopt;
}

std::chrono::milliseconds serviceTimeout() { return timeLimitFromEnvironment("QL_SERVICE_TIMEOUT", kDefaultTimeout); }

RequestClock::time_point requestDeadline() { return RequestClock::now() + serviceTimeout(); }

std::optional<ThumbnailResult> runThumbnailRequest(const fs::path& file, Size maximumSize, const Dictionary& options,
                                                   const RequestTarget& target, Clock::time_point deadline,
                                                   RequestFailure* failure) {
    RequestFailure why;
    RequestFailure& said = failure ? *failure : why;
    auto request = describe(service::RequestKind::Thumbnail, file, options, target, said);
    if (!request) return std::nullopt;
    request->maximumSize = maximumSize;
    auto result = runInService(std::move(*request), deadline, said);
    if (result && !result->picture) said = {RequestFailure::Reason::NoResult, {}};
    if (!result || !result->picture) return std::nullopt;
    return ThumbnailResult{std::move(*result->picture), std::move(result->properties)};
}

std::optional<PreviewResult> runPreviewRequest(const fs::path& file, const Dictionary& options,
                                               const RequestTarget& target, Clock::time_point deadline,
                                               RequestFailure* failure) {
    RequestFailure why;
    RequestFailure& said = failure ? *failure : why;
    auto request = describe(service::RequestKind::Preview, file, options, target, said);
    if (!request) return std::nullopt;
    auto result = runInService(std::move(*request), deadline, said);
    if (!result) return std::nullopt;
    return PreviewResult{std::move(result->data), std::move(result->contentType), std::move(result->properties)};
}

}  // namespace platform
