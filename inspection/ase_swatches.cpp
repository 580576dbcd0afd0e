#include "inspection/ase_swatches.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>

#include "inspection/carrowby_ql_extensions.hpp"
#include "platform/appkit/color.hpp"
#include "platform/foundation/file_handle.hpp"
#include "platform/foundation/utf.hpp"

using platform::Array;
using platform::ByteReader;
using platform::Color;
using platform::Dictionary;
using platform::Value;

const std::string_view BKASEMajorVersionProperty = "Major Version";
const std::string_view BKASEMinorVersionProperty = "Minor Version";
const std::string_view BKASEUngroupedSwatchesProperty = "Ungrouped Swatches";
const std::string_view BKASEGroupsProperty = "Groups";
const std::string_view BKASETotalNumberOfSwatches = "Total Number of Swatches";
const std::string_view BKASEGroupNameProperty = "Group Name";
const std::string_view BKASEGroupSwatchesProperty = "Group Colors";
const std::string_view BKASESwatchNameProperty = "Swatch Name";
const std::string_view BKASESwatchColorModelProperty = "Swatch Model";
const std::string_view BKASESwatchComponentRedProperty = "Red";
const std::string_view BKASESwatchComponentGreenProperty = "Green";
const std::string_view BKASESwatchComponentBlueProperty = "Blue";
const std::string_view BKASESwatchComponentCyanProperty = "Cyan";
const std::string_view BKASESwatchComponentMagentaProperty = "Magenta";
const std::string_view BKASESwatchComponentYellowProperty = "Yellow";
const std::string_view BKASESwatchComponentBlackProperty = "Black";
const std::string_view BKASESwatchComponentLProperty = "L";
const std::string_view BKASESwatchComponentAProperty = "a";
const std::string_view BKASESwatchComponentBProperty = "b";
const std::string_view BKASESwatchComponentGrayProperty = "Gray";
const std::string_view BKASESwatchPreviewColorProperty = "Preview Color";
const std::string_view BKASESwatchPreviewColorHexProperty = "Preview Hex Color";
const std::string_view BKASESwatchTypeProperty = "Swatch Type";
const std::string_view BKASESwatchCMColorProperty = "Swatch CM Color";

namespace {

constexpr std::uint16_t kColorEntry = 0x0001;
constexpr std::uint16_t kGroupStart = 0xC001;
constexpr std::uint16_t kGroupEnd = 0xC002;

// A field that runs past the end of its block's body. Unlike platform::ReadError (the end of the
// file), it ends only the block being read.
struct BlockOverrun {};

// Reads the fields of one block, never past its body nor past the end of the file.
class BlockReader {
public:
    BlockReader(ByteReader& reader, std::uint64_t end) : r_(reader), end_(end) {}

    std::uint16_t readUShort() {
        need(2);
        return r_.u16be();
    }
    float readFloat() {
        need(4);
        return r_.f32be();
    }
    // Bytes that are all ASCII, else no text.
    std::optional<std::string> readString(std::size_t length) {
        need(length);
        std::string s = r_.bytes(length);
        for (unsigned char c : s)
            if (c > 0x7F) return std::nullopt;
        return s;
    }
    // A unit count, then that many UTF-16BE units, the terminating zero unit included in the text.
    std::optional<std::string> readDoubleByteString() {
        std::uint16_t units = readUShort();
        if (units == 0) return std::nullopt;
        need(std::uint64_t(units) * 2);
        return utf8FromUTF16BE(r_.bytes(std::size_t(units) * 2));
    }

private:
    void need(std::uint64_t count) {
        std::uint64_t pos = r_.position();
        if (pos > end_ || count > end_ - pos) throw BlockOverrun{};
    }

    // A surrogate without its partner becomes U+FFFD, so the text is always valid UTF-8.
    static std::string utf8FromUTF16BE(const std::string& bytes) {
        return platform::utf8FromUTF16(bytes.size() / 2, [&](std::size_t i) {
            return char16_t((std::uint8_t(bytes[2 * i]) << 8) | std::uint8_t(bytes[2 * i + 1]));
        });
    }

    ByteReader& r_;
    std::uint64_t end_;
};

std::string upperCased(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The fields of a colour entry, in file order. Throws BlockOverrun or platform::ReadError.
Dictionary readColorEntry(BlockReader& in) {
    Dictionary swatch;
    if (auto name = in.readDoubleByteString()) swatch.set(BKASESwatchNameProperty, *name);
    auto model = in.readString(4);
    if (model) swatch.set(BKASESwatchColorModelProperty, *model);

    std::optional<Color> color;
    const std::string upper = model ? upperCased(*model) : std::string();
    if (upper == "RGB ") {
        float r = in.readFloat(), g = in.readFloat(), b = in.readFloat();
        swatch.set(BKASESwatchComponentRedProperty, r);
        swatch.set(BKASESwatchComponentGreenProperty, g);
        swatch.set(BKASESwatchComponentBlueProperty, b);
        color = Color::colorWithCalibratedRed(r, g, b, 1.0);
    } else if (upper == "CMYK") {
        float c = in.readFloat(), m = in.readFloat(), y = in.readFloat(), k = in.readFloat();
        swatch.set(BKASESwatchComponentCyanProperty, c);
        swatch.set(BKASESwatchComponentMagentaProperty, m);
        swatch.set(BKASESwatchComponentYellowProperty, y);
        swatch.set(BKASESwatchComponentBlackProperty, k);
        color = Color::colorWithDeviceCyan(c, m, y, k, 1.0);
    } else if (upper == "LAB ") {
        float L = in.readFloat(), a = in.readFloat(), b = in.readFloat();
        // The Lab conversion takes a and b in 0..1; L (0..1 in these files) goes on as read.
        double a01 = (double(a) + 128.0) / 255.0;
        double b01 = (double(b) + 128.0) / 255.0;
        swatch.set(BKASESwatchComponentLProperty, L);
        swatch.set(BKASESwatchComponentAProperty, static_cast<float>(a01));
        swatch.set(BKASESwatchComponentBProperty, static_cast<float>(b01));
        color = CarrowbyQLExtensions::colorAsDeviceRGBWithLabComponents(L, a01, b01, 1.0);
    } else if (upper == "GRAY") {
        float gray = in.readFloat();
        swatch.set(BKASESwatchComponentGrayProperty, gray);
        color = Color::colorWithCalibratedWhite(1.0 - double(gray), 1.0);
    }

    if (color) {
        if (auto preview = CarrowbyQLExtensions::previewColor(*color)) {
            swatch.set(BKASESwatchPreviewColorProperty, std::make_shared<Color>(*preview));
            if (auto hex = CarrowbyQLExtensions::previewColorAsHexString(*color))
                swatch.set(BKASESwatchPreviewColorHexProperty, *hex);
        }
    }
    swatch.set(BKASESwatchTypeProperty, in.readUShort());
    return swatch;
}

// The caller's handle as the reader's bytes: each read seeks the handle and takes exactly what
// was asked for, or fails. The size is taken once, when reading starts.
class FileHandleSource final : public platform::ByteSource {
public:
    FileHandleSource(platform::FileHandle& handle, std::uint64_t size) : handle_(handle), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, void* out, std::size_t n) override {
        if (offset > size_ || n > size_ - offset || !handle_.seekToFileOffset(offset)) return false;
        platform::Data bytes = handle_.readDataOfLength(n);
        if (bytes.size() != n) return false;
        std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(out));
        return true;
    }

private:
    platform::FileHandle& handle_;
    std::uint64_t size_;
};

Dictionary newGroup() {
    Dictionary group;
    group.set(BKASEGroupSwatchesProperty, Array{});
    return group;
}

}  // namespace

std::optional<Dictionary> BKASESwatchInfoFromByteReader(ByteReader& r) {
    Dictionary info;
    std::uint32_t count = 0;
    try {
        r.seek(0);
        if (r.bytes(4) != "ASEF") return std::nullopt;
        info.set(BKASEMajorVersionProperty, r.u16be());
        info.set(BKASEMinorVersionProperty, r.u16be());
        count = r.u32be();
    } catch (const platform::ReadError&) {
        return std::nullopt;
    }

    Array ungrouped;
    Array groups;
    std::optional<Dictionary> open;
    std::uint64_t total = 0;

    // Every block takes at least its six header bytes, so a count far beyond the file's blocks
    // ends at the end of the file.
    try {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint16_t type = r.u16be();
            const std::uint32_t length = r.u32be();
            const std::uint64_t body = r.position();
            BlockReader in(r, body + length);

            if (type == kColorEntry) {
                std::optional<Dictionary> swatch;
                try {
                    swatch = readColorEntry(in);
                } catch (const BlockOverrun&) {
                }
                if (swatch) {
                    ++total;
                    if (open)
                        open->get(BKASEGroupSwatchesProperty)->mutableArray()->push_back(std::move(*swatch));
                    else
                        ungrouped.push_back(std::move(*swatch));
                }
            }
            if (type == kGroupStart) {
                // Files that never close their groups exist (one start per group, no end): a new
                // start closes the open group and keeps its swatches.
                if (open) groups.push_back(std::move(*open));
                open = newGroup();
                try {
                    if (auto name = in.readDoubleByteString()) open->set(BKASEGroupNameProperty, *name);
                } catch (const BlockOverrun&) {
                }
            } else if (type == kGroupEnd || (open && i == count - 1)) {
                if (open) groups.push_back(std::move(*open));
                open.reset();
            }
            r.seek(body + length);
        }
    } catch (const platform::ReadError&) {
        // The file ended before its blocks did: keep what was gathered, the open group included.
        if (open) groups.push_back(std::move(*open));
    }

    if (!groups.empty()) info.set(BKASEGroupsProperty, std::move(groups));
    if (!ungrouped.empty()) info.set(BKASEUngroupedSwatchesProperty, std::move(ungrouped));
    info.set(BKASETotalNumberOfSwatches, total);
    return info;
}

std::optional<Dictionary> BKASESwatchInfoFromFileHandle(platform::FileHandle* handle) {
    if (!handle) return std::nullopt;
    auto size = handle->fileSize();
    if (!size) return std::nullopt;
    FileHandleSource source(*handle, *size);
    ByteReader reader(source);
    auto info = BKASESwatchInfoFromByteReader(reader);
    handle->seekToFileOffset(reader.position());
    return info;
}

Array BKASEAllSwatchesIgnoringGroupsFromInfo(const Dictionary* info) {
    Array all;
    if (!info) return all;
    if (const Array* ungrouped = info->array(BKASEUngroupedSwatchesProperty)) all = *ungrouped;
    if (const Array* groups = info->array(BKASEGroupsProperty))
        for (const Value& g : *groups)
            if (const Dictionary* group = g.dictionary())
                if (const Array* swatches = group->array(BKASEGroupSwatchesProperty))
                    all.insert(all.end(), swatches->begin(), swatches->end());
    return all;
}
