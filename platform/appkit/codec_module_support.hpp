// What the codec modules share (codec_module.hpp): their view of the pixels they read or fill, the
// caller's limit, and the guard that keeps exceptions on their side of the boundary. Only the
// modules' own sources (<format>_codec.cpp) include it. A module links no library of ours, so it
// uses only what bitmap.hpp defines inline: the pixel arithmetic and the size check.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/appkit/bitmap.hpp"
#include "platform/appkit/codec_module.hpp"

namespace platform::codec {

// Pixels laid out as a Bitmap holds them, borrowed from the caller.
template <typename Word>
struct PixelView {
    int width = 0;
    int height = 0;
    std::span<Word> pixels;

    Word& at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};
using Pixels = PixelView<std::uint32_t>;
using SourcePixels = PixelView<const std::uint32_t>;

// The picture an encoder is given; the caller hands over a whole bitmap, never an empty one.
inline SourcePixels sourcePixels(YFPixels p) {
    return {p.width, p.height, {p.pixels, std::size_t(p.width) * std::size_t(p.height)}};
}

inline std::string_view bytesOf(YFBytes b) { return {b.data, b.size}; }

// The caller's side of a decode: its pixel cap, the threads it lends, and where the picture goes.
class DecodeTarget {
public:
    DecodeTarget(std::uint64_t maxPixels, unsigned threads, YFPixelSink sink)
        : maxPixels_(maxPixels), threads_(threads), sink_(sink) {}

    std::uint64_t maxPixels() const { return maxPixels_; }
    unsigned threads() const { return threads_; }
    bool allows(std::int64_t width, std::int64_t height) const { return bitmapSizeWithin(width, height, maxPixels_); }

    // The caller's transparent pixels for a picture of that size; none when it is beyond the limits
    // or the caller refuses it. At most once a decode.
    std::optional<Pixels> make(int width, int height) {
        if (made_ || !allows(width, height)) return std::nullopt;
        made_ = true;
        std::uint32_t* p = sink_.allocate(sink_.context, width, height);
        if (!p) return std::nullopt;
        return Pixels{width, height, {p, std::size_t(width) * std::size_t(height)}};
    }

private:
    std::uint64_t maxPixels_;
    unsigned threads_;
    YFPixelSink sink_;
    bool made_ = false;
};

inline bool append(YFByteSink sink, std::string_view bytes) {
    return sink.append(sink.context, bytes.data(), bytes.size());
}

// A picture of at least this many bytes of pixels is coded in bands side by side, each band on a
// thread of its own as far as the caller lends threads: coding a page is most of what a preview's
// pictures cost, while a smaller one would spend more on starting threads than it saves.
constexpr std::uint64_t kBandedBytes = std::uint64_t{1} << 20;

// How many bands a picture of `bytes` bytes of pixels is coded in, when it is made of `units` pieces
// (rows or strips) that code apart and the caller lends `threads` threads (its own included): one
// a thread, at most kYFCodecMostThreads, and one for a small picture. The caller's count, not the
// processor count: a caller that codes several pictures at once has already spread its threads.
inline unsigned bandCount(std::uint64_t bytes, std::uint32_t units, unsigned threads) {
    if (bytes < kBandedBytes) return 1;
    return std::max(1u, std::min({threads, kYFCodecMostThreads, unsigned(units)}));
}

// Splits `units` pieces into `bands` runs of near-equal length (the first ones a piece longer) and
// runs band(b, first, count) for each, side by side on at most `threads` threads: the first bands
// on threads of their own, the rest (the last one at least) on this thread, one after another. A
// band whose thread cannot start (a process limit on threads, no memory for its stack) runs on this
// thread too, as do the bands after it: each band codes the same pieces wherever it runs, so the
// result is the one of a full start, only slower. A band that throws (a failed allocation) has
// failed. True when every band succeeded.
template <typename Band>
bool runInBands(std::uint32_t units, unsigned bands, unsigned threads, Band band) {
    std::vector<char> succeeded(bands, 0);
    auto run = [&](unsigned b, std::uint32_t first, std::uint32_t count) {
        try {
            succeeded[b] = band(b, first, count);
        } catch (...) {
            succeeded[b] = false;
        }
    };
    struct Piece {
        unsigned band;
        std::uint32_t first, count;
    };
    std::vector<Piece> here;  // the bands this thread runs, in order
    here.reserve(bands);
    {
        std::vector<std::jthread> workers;  // joined as they go out of scope, however it is left
        workers.reserve(bands);
        bool starting = true;
        std::uint32_t first = 0;
        for (unsigned b = 0; b < bands; ++b) {
            const std::uint32_t count = units / bands + (b < units % bands ? 1 : 0);
            bool started = false;
            if (starting && b + 1 < bands && workers.size() + 1 < threads) {
                try {
                    workers.emplace_back(run, b, first, count);
                    started = true;
                } catch (...) {
                    starting = false;  // the next start would most likely fail alike
                }
            }
            if (!started) here.push_back({b, first, count});
            first += count;
        }
        for (const Piece& p : here) run(p.band, p.first, p.count);
    }
    return std::all_of(succeeded.begin(), succeeded.end(), [](char ok) { return ok != 0; });
}

// Runs one of the module's functions: an exception (a failed allocation) is a failure, since
// nothing may be thrown across the boundary.
template <typename Function>
bool guarded(Function&& function) noexcept {
    try {
        return function();
    } catch (...) {
        return false;
    }
}

// A module's table over its three functions:
//   bool probe(std::string_view bytes, std::uint64_t maxPixels, int* width, int* height);
//   bool decode(std::string_view bytes, DecodeTarget& target);
//   std::optional<std::string> encode(const SourcePixels& pixels, YFEncodeOptions options);
template <auto Probe, auto Decode, auto Encode>
constexpr YFCodecModule codecModule() {
    return {
        kYFCodecModuleABIVersion,
        [](YFBytes bytes, std::uint64_t maxPixels, int* width, int* height) {
            return guarded([&] { return Probe(bytesOf(bytes), maxPixels, width, height); });
        },
        [](YFBytes bytes, std::uint64_t maxPixels, unsigned threads, YFPixelSink out) {
            return guarded([&] {
                DecodeTarget target(maxPixels, threads, out);
                return Decode(bytesOf(bytes), target);
            });
        },
        [](YFPixels pixels, YFEncodeOptions options, YFByteSink out) {
            return guarded([&] {
                const std::optional<std::string> bytes = Encode(sourcePixels(pixels), options);
                return bytes && append(out, *bytes);
            });
        },
    };
}

}  // namespace platform::codec
