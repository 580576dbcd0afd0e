/*
 * Locates XMP packets in a file's raw bytes by reading fixed-size windows from the file's start or
 * end and scanning each window's text for an x:xmpmeta element, optionally only after a packet
 * header carrying the standard id. The single-packet path drops NUL bytes before scanning, while
 * the multi-packet path scans the window as read and keeps each distinct packet once. Two helpers
 * then search a packet scanner from position 0: one for a PDF dc:format element, one for a
 * CreatorVersion number inside a dictionary.
 */
#include "inspection/packet_finder.hpp"

#include <algorithm>
#include <cstring>

#include "inspection/document_types.hpp"
#include "inspection/pdf_extensions.hpp"

namespace {

constexpr std::string_view kPacketOpen = "<x:xmpmeta";
constexpr std::string_view kPacketClose = "</x:xmpmeta>";
constexpr std::string_view kPacketHeader = "<?xpacket begin=";
constexpr std::string_view kEmptyBeginValues[] = {"\"\"", "''"};
constexpr std::string_view kStandardIds[] = {"id=\"W5M0MpCehiHzreSzNTczkc9d\"", "id='W5M0MpCehiHzreSzNTczkc9d'"};
// A begin value that is not empty is a quotation mark, a UTF-8 byte-order mark and a quotation mark.
constexpr std::size_t kBeginValueWithMark = 5;
constexpr std::string_view kPDFFormat = "<dc:format>application/pdf</dc:format>";
constexpr std::string_view kCreatorVersion = "/CreatorVersion";

struct Window {
    std::uint64_t start;
    std::string text;
};

// Reads the window at `start` through the handle, which is left after the bytes read.
std::optional<std::string> readWindow(platform::FileHandle& handle, std::uint64_t start) {
    // A failed seek yields none, so the caller treats that window as holding no packet.
    if (!handle.seekToFileOffset(start)) return std::nullopt;
    const platform::Data bytes = handle.readDataOfLength(kPacketWindowSize);
    // Each byte becomes one char, so the text is as long as whatever the read returned.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Drops every NUL byte, moving the runs between them down in one piece each: a window is large,
// often holds none, and compressed streams hold them scattered.
void eraseNULs(std::string& text) {
    char* const begin = text.data();
    const char* const end = begin + text.size();
    // Writing starts at the first NUL; a window without any returns untouched, with no copying.
    // Example: "ab\0c\0\0d" moves "c" to index 2, nothing for the empty run between the two
    // adjacent NULs, then "d" to index 3, and resizes to "abcd".
    char* out = static_cast<char*>(std::memchr(begin, '\0', text.size()));
    if (!out) return;
    for (const char* nul = out; nul != end;) {
        const char* const run = nul + 1;
        // The next NUL after this run, or the end of the text, bounds the run that is moved down.
        const void* next = std::memchr(run, '\0', static_cast<std::size_t>(end - run));
        nul = next ? static_cast<const char*>(next) : end;
        std::memmove(out, run, static_cast<std::size_t>(nul - run));
        out += nul - run;
    }
    text.resize(static_cast<std::size_t>(out - begin));
}

// A 600000-byte file gives 600000 - 524288 = 75712, so for files between one and two windows the
// two windows overlap; a file of at most one window starts at 0, and its last window is the whole
// file.
std::uint64_t lastWindowStart(std::uint64_t fileSize) {
    return fileSize > kPacketWindowSize ? fileSize - kPacketWindowSize : 0;
}

// The next packet between the scanner's position and the end, moving past it.
std::optional<std::string> nextPacket(platform::Scanner& scanner) {
    std::string body;
    if (!PDFExtensions::scanAfterString(scanner, kPacketOpen, kPacketClose, &body, false, false)) return std::nullopt;
    // The scanned body lacks the two tags, so they are put back to give the whole element.
    return std::string(kPacketOpen) + body + std::string(kPacketClose);
}

// Moves past the first packet header whose begin value is followed by the standard packet id, or
// to the end of the text when there is none.
void passStandardPacketHeader(platform::Scanner& scanner) {
    while (!scanner.isAtEnd()) {
        if (std::any_of(std::begin(kStandardIds), std::end(kStandardIds),
                        [&](std::string_view id) { return scanner.scanString(id); }))
            return;
        // Otherwise the scan moves just past the next header and then past its begin value: an
        // empty quoted value is scanned itself, and any other is skipped by the fixed marked
        // width. The id is then looked for where the scan stands at the top of the next pass.
        const std::size_t before = scanner.scanLocation();
        PDFExtensions::scanPastString(scanner, kPacketHeader, nullptr, false);
        if (!std::any_of(std::begin(kEmptyBeginValues), std::end(kEmptyBeginValues),
                         [&](std::string_view v) { return scanner.scanString(v); }))
            scanner.setScanLocation(scanner.scanLocation() + kBeginValueWithMark);
        if (scanner.scanLocation() == before) return;  // cannot happen; never loop in place
    }
}

std::optional<std::string> packetInWindow(std::string text, bool needsStandardId) {
    eraseNULs(text);
    platform::Scanner scanner = platform::Scanner::bytes(std::move(text));
    // Without the standard header the scanner is left at the end of the text, so the search that
    // follows finds nothing.
    if (needsStandardId) passStandardPacketHeader(scanner);
    return nextPacket(scanner);
}

void collectPackets(std::string text, std::vector<std::string>& packets) {
    platform::Scanner scanner = platform::Scanner::bytes(std::move(text));
    while (auto packet = nextPacket(scanner)) {
        // Each packet is compared as whole text against every packet kept so far, so a packet
        // repeated in one window is kept once; unlike the single-packet path, NUL bytes stay in
        // the text.
        if (std::find(packets.begin(), packets.end(), *packet) == packets.end()) packets.push_back(std::move(*packet));
    }
}

}  // namespace

std::optional<std::string> AuxilaryStringFromFileHandle(platform::FileHandle* handle,
                                                        std::optional<std::string_view> uti) {
    if (!handle) return std::nullopt;
    const auto size = handle->fileSize();
    // A size the handle cannot report gives none.
    if (!size) return std::nullopt;
    const bool inDesign = YFutiIsInDesign(uti);
    // Interchange files need the standard id too but, not being InDesign documents, skip the
    // last-window search and read only the first window.
    const bool needsStandardId = inDesign || YFutiIsInDesignINX(uti);

    if (inDesign) {
        const std::uint64_t start = lastWindowStart(*size);
        if (auto text = readWindow(*handle, start))
            if (auto packet = packetInWindow(std::move(*text), needsStandardId)) return packet;
        // A file of one window has been searched whole already.
        if (start == 0) return std::nullopt;
    }
    // Every type reaches here to search the first window; for an InDesign file larger than one
    // window this is the second read.
    if (auto text = readWindow(*handle, 0)) return packetInWindow(std::move(*text), needsStandardId);
    return std::nullopt;
}

std::optional<platform::Scanner> AuxilaryScannerFromFileHandle(platform::FileHandle* handle,
                                                               std::optional<std::string_view> uti) {
    auto packet = AuxilaryStringFromFileHandle(handle, uti);
    if (!packet) return std::nullopt;
    return platform::Scanner::bytes(std::move(*packet));
}

std::optional<std::vector<std::string>> AuxilaryStringsFromFileHandle(platform::FileHandle* handle,
                                                                      std::optional<std::string_view>) {
    if (!handle) return std::nullopt;
    const auto size = handle->fileSize();
    if (!size) return std::nullopt;
    std::vector<std::string> packets;
    // Unlike the single-packet path, the last window is searched first for every type. The first
    // window is searched only when nothing was found and the file is larger than one window, since
    // otherwise the last window already covered it.
    if (auto text = readWindow(*handle, lastWindowStart(*size))) collectPackets(std::move(*text), packets);
    if (packets.empty() && *size > kPacketWindowSize)
        if (auto text = readWindow(*handle, 0)) collectPackets(std::move(*text), packets);
    if (packets.empty()) return std::nullopt;
    return packets;
}

bool PDFCompatibleFromAuxiliaryScanner(platform::Scanner* scanner) {
    if (!scanner) return false;
    // Rewinds first, so the result does not depend on where earlier searches left the scanner.
    scanner->setScanLocation(0);
    return scanner->scanUpToString(kPDFFormat) && scanner->scanString(kPDFFormat);
}

std::int32_t CreatorVersionFromScanner(platform::Scanner* scanner) {
    if (!scanner) return 0;
    scanner->setScanLocation(0);
    std::string body;
    // Each dictionary body gets its own scanner in the outer scanner's encoding, so a body without
    // the key leaves the outer scan just past that body's closing ">>" to try the next.
    while (PDFExtensions::scanAfterString(*scanner, "<<", ">>", &body, false, false)) {
        platform::Scanner dictionary(body, scanner->encoding());
        std::int32_t version;
        if (PDFExtensions::scanPastString(dictionary, kCreatorVersion, nullptr, false) && dictionary.scanInt(&version))
            return version;
    }
    return 0;
}
