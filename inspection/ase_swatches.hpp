// Adobe Swatch Exchange (ASE) files read into the swatch info: the file's versions, its swatches
// grouped as the file groups them, and for each swatch its name, colour model, components, type
// and a ready-made preview colour. Only reads; the file is outside input.
//
// File layout (big-endian): "ASEF", major and minor version (u16), block count (u32), then blocks
// of type (u16), body length (u32) and body. Colour entry (0x0001): name (u16 unit count including
// the terminating zero, then UTF-16BE units), model ("RGB ", "CMYK", "LAB ", "GRAY"), one f32 per
// component, swatch type (u16). Group start (0xC001): the group's name. Group end: 0xC002.
//
// A group start closes a group still open, which is kept as if it had been closed.
//
// Bad input: every read is bounded by the file and by the body length of its block. A file that
// ends early ends the reading with what was gathered (a group still open then is kept); a colour
// entry whose fields run past its block is dropped and a group start whose name does so has no
// name; the next block is always read where the body length says, and a count larger than the
// blocks present ends at the end of the file.
#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/byte_reader.hpp"
#include "platform/foundation/value.hpp"

// Swatch info.
extern const std::string_view BKASEMajorVersionProperty;       // uint16, always
extern const std::string_view BKASEMinorVersionProperty;       // uint16, always
extern const std::string_view BKASEUngroupedSwatchesProperty;  // list of swatch records, when not empty
extern const std::string_view BKASEGroupsProperty;             // list of group records, when not empty
extern const std::string_view BKASETotalNumberOfSwatches;      // uint64, colour entries read, always
// Group record.
extern const std::string_view BKASEGroupNameProperty;      // text (ends in U+0000), when named
extern const std::string_view BKASEGroupSwatchesProperty;  // list of swatch records, always
// Swatch record.
extern const std::string_view BKASESwatchNameProperty;        // text (ends in U+0000), when named
extern const std::string_view BKASESwatchColorModelProperty;  // the four model characters as stored
extern const std::string_view BKASESwatchComponentRedProperty;  // float, model RGB
extern const std::string_view BKASESwatchComponentGreenProperty;
extern const std::string_view BKASESwatchComponentBlueProperty;
extern const std::string_view BKASESwatchComponentCyanProperty;  // float, model CMYK
extern const std::string_view BKASESwatchComponentMagentaProperty;
extern const std::string_view BKASESwatchComponentYellowProperty;
extern const std::string_view BKASESwatchComponentBlackProperty;
extern const std::string_view BKASESwatchComponentLProperty;     // float, model LAB, as read
extern const std::string_view BKASESwatchComponentAProperty;     // float, model LAB, (a + 128) / 255
extern const std::string_view BKASESwatchComponentBProperty;     // float, model LAB, (b + 128) / 255
extern const std::string_view BKASESwatchComponentGrayProperty;  // float, model GRAY
extern const std::string_view BKASESwatchPreviewColorProperty;     // device-RGB colour
extern const std::string_view BKASESwatchPreviewColorHexProperty;  // six lower-case hex digits
extern const std::string_view BKASESwatchTypeProperty;             // uint16 as stored
extern const std::string_view BKASESwatchCMColorProperty;          // declared; never written

namespace platform {
class FileHandle;
}

// The swatch info read from the start of the file; none without a handle, when the file does not
// begin with "ASEF", or when its header is cut short. Afterwards the handle stands at the end of
// what was read (where the last seek put it).
std::optional<platform::Dictionary> BKASESwatchInfoFromFileHandle(platform::FileHandle* handle);

// The same reading over bytes in memory or a file, from offset 0.
std::optional<platform::Dictionary> BKASESwatchInfoFromByteReader(platform::ByteReader& reader);

// Every swatch record: the ungrouped ones first, then each group's, group by group. Never none.
platform::Array BKASEAllSwatchesIgnoringGroupsFromInfo(const platform::Dictionary* info);
