/*
 * Implements ByteReader's cursor over either borrowed memory or a ByteSource. Every typed read and
 * bytes() goes through fill, which checks the remaining length, then copies from memory, from the
 * cached source window, straight from the source, or after refilling the window; pos_ moves only
 * after a copy succeeds.
 */
#include "platform/foundation/byte_reader.hpp"

#include <bit>
#include <cstring>

namespace platform {

namespace {
// Reads over half this size bypass the window, so a refill always holds at least the bytes asked
// for.
constexpr std::size_t kSourceBufferSize = 8192;
}

ByteReader::ByteReader(std::span<const std::uint8_t> bytes) : memory_(bytes.data()), size_(bytes.size()) {}

ByteReader::ByteReader(std::string_view bytes)
    : memory_(reinterpret_cast<const std::uint8_t*>(bytes.data())), size_(bytes.size()) {}

ByteReader::ByteReader(ByteSource& source) : source_(&source), size_(source.size()) {}

void ByteReader::seek(std::uint64_t offset) {
    if (offset > size_) throw ReadError("seek past the end");
    pos_ = offset;
}

void ByteReader::skip(std::uint64_t count) {
    // pos_ never exceeds size_, so this subtraction cannot wrap.
    if (count > size_ - pos_) throw ReadError("skip past the end");
    pos_ += count;
}

void ByteReader::fill(void* out, std::size_t count) {
    if (count > size_ - pos_) throw ReadError("read past the end");
    if (count == 0) return;
    if (memory_) {
        std::memcpy(out, memory_ + pos_, count);
    } else if (pos_ >= bufferStart_ && count <= buffer_.size() && pos_ - bufferStart_ <= buffer_.size() - count) {
        std::memcpy(out, buffer_.data() + (pos_ - bufferStart_), count);
    } else if (count > kSourceBufferSize / 2) {
        if (!source_->readAt(pos_, out, count)) throw ReadError("source read failed");
    } else {
        // Never less than count: count is at most 4096 and at most what remains (e.g. 100 left,
        // count 4 gives n = 100).
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kSourceBufferSize, size_ - pos_));
        buffer_.resize(n);
        if (!source_->readAt(pos_, buffer_.data(), n)) {
            // An empty window can never be hit, so partly overwritten bytes under the old
            // bufferStart_ are not served later.
            buffer_.clear();
            throw ReadError("source read failed");
        }
        bufferStart_ = pos_;
        std::memcpy(out, buffer_.data(), count);
    }
    pos_ += count;
}

void ByteReader::read(void* out, std::size_t count) { fill(out, count); }

std::uint8_t ByteReader::u8() {
    std::uint8_t b;
    fill(&b, 1);
    return b;
}

std::uint16_t ByteReader::u16be() {
    std::uint8_t b[2];
    fill(b, 2);
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

std::uint32_t ByteReader::u32be() {
    std::uint8_t b[4];
    fill(b, 4);
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

float ByteReader::f32be() { return std::bit_cast<float>(u32be()); }

std::string ByteReader::bytes(std::size_t count) {
    if (count > size_ - pos_) throw ReadError("read past the end");
    std::string out(count, '\0');
    fill(out.data(), count);
    return out;
}

}  // namespace platform
