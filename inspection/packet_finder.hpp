// Finding a document's XMP packet in its raw bytes, without the XMP Toolkit: the `x:xmpmeta`
// element taken from the first or last 512 KB of the file, read one character per byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/file_handle.hpp"
#include "platform/foundation/scanner.hpp"

// The bytes searched at each end of a file. At most two windows are read per call, whatever the
// size of the file.
inline constexpr std::uint64_t kPacketWindowSize = 0x80000;

// The packet text ("<x:xmpmeta" body "</x:xmpmeta>"), or none. InDesign documents and templates
// search their last window first, then their first; InDesign documents and interchange files take
// only a packet behind a header with the standard packet id; every other type searches only the
// first window. NUL bytes are dropped first, so a packet stored in 16-bit units reads as text.
// The handle is left at the end of the last window read: the caller reads on from there.
std::optional<std::string> AuxilaryStringFromFileHandle(platform::FileHandle* handle,
                                                        std::optional<std::string_view> uti);

// A scanner (platform rules, at position 0) over that packet text, or none.
std::optional<platform::Scanner> AuxilaryScannerFromFileHandle(platform::FileHandle* handle,
                                                               std::optional<std::string_view> uti);

// Every distinct packet text of the last window in the order found, or of the first window when
// the last has none; none when there is none. The type is not used.
std::optional<std::vector<std::string>> AuxilaryStringsFromFileHandle(platform::FileHandle* handle,
                                                                      std::optional<std::string_view> uti);

// True when the scanner's text holds "<dc:format>application/pdf</dc:format>" (case ignored,
// spacing not). Moves the scanner.
bool PDFCompatibleFromAuxiliaryScanner(platform::Scanner* scanner);

// The number after "/CreatorVersion" in the first "<<" ... ">>" dictionary that has one, else 0.
// Dictionaries are not nested: a body ends at the first ">>". Moves the scanner.
std::int32_t CreatorVersionFromScanner(platform::Scanner* scanner);
