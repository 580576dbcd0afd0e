// The binary form ("bplist00"): a header, the objects, a table of their offsets and a 32-byte
// trailer that says where the table is and how wide its entries and the object references are.
//
// The reader trusts nothing in the file: every offset and count is checked against the bytes that
// are there, reference cycles are refused, and objects referenced many times are decoded once and
// shared (arrays and dictionaries are reference types), with budgets on copied texts and on the
// size of the record as walked, so that a small file cannot expand into a huge record.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/foundation/property_list_formats.hpp"
#include "platform/foundation/utf.hpp"

namespace platform::plist_detail {

namespace {

constexpr std::size_t kTrailerSize = 32;
// Decoded text may exceed the file by this factor (plus a constant) before the file counts as
// hostile: texts are values, so a text referenced from many places is copied each time.
constexpr std::size_t kTextExpansionFactor = 16;
constexpr std::size_t kTextExpansionSlack = 1 << 20;
// Shared containers are decoded once, but whoever walks the record (writers, comparisons) visits
// every path through them: a chain of arrays each holding the next twice is tiny on disk and
// astronomically large when walked. A record may have at most this many values, counted as walked.
constexpr std::uint64_t kMaxWalkedValues = std::uint64_t{1} << 22;

std::uint64_t readBE(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

class Reader {
public:
    explicit Reader(std::string_view bytes)
        : p_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()),
          textBudget_(bytes.size() * kTextExpansionFactor + kTextExpansionSlack) {}

    std::optional<Value> read() {
        if (size_ < kBinaryMagic.size() + kTrailerSize) return std::nullopt;
        const unsigned char* t = p_ + size_ - kTrailerSize;
        offsetSize_ = t[6];
        refSize_ = t[7];
        const std::uint64_t count = readBE(t + 8, 8), top = readBE(t + 16, 8), table = readBE(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return std::nullopt;
        const std::size_t tableEnd = size_ - kTrailerSize;
        if (table < kBinaryMagic.size() || table > tableEnd) return std::nullopt;
        if (count == 0 || count > (tableEnd - table) / offsetSize_ || top >= count) return std::nullopt;
        table_ = p_ + table;
        count_ = static_cast<std::size_t>(count);
        tableOffset_ = static_cast<std::size_t>(table);
        cache_.assign(count_, std::nullopt);
        walked_.assign(count_, 0);
        state_.assign(count_, State::Unread);
        return object(static_cast<std::size_t>(top), 0);
    }

private:
    enum class State : std::uint8_t { Unread, Reading, Read };

    // Bytes at [pos, pos + n) inside the object area (before the offset table).
    bool fits(std::size_t pos, std::uint64_t n) const { return pos <= tableOffset_ && n <= tableOffset_ - pos; }

    // A marker's count: the low nibble, or a following integer object when the nibble is 15.
    bool count(std::size_t& pos, unsigned nibble, std::uint64_t& out) const {
        if (nibble != 15) {
            out = nibble;
            return true;
        }
        if (!fits(pos, 1)) return false;
        const unsigned char m = p_[pos++];
        if ((m >> 4) != 0x1 || (m & 0xF) > 3) return false;
        const std::size_t n = std::size_t{1} << (m & 0xF);
        if (!fits(pos, n)) return false;
        out = readBE(p_ + pos, n);
        pos += n;
        return true;
    }

    std::optional<Value> object(std::size_t index, int depth) {
        if (index >= count_ || depth > kMaxDepth) return std::nullopt;
        if (state_[index] == State::Reading) return std::nullopt;  // a cycle
        if (state_[index] == State::Unread) {
            state_[index] = State::Reading;
            std::uint64_t walked = 1;
            cache_[index] = decode(index, depth, walked);
            if (!cache_[index] || walked > kMaxWalkedValues) return std::nullopt;
            walked_[index] = walked;
            state_[index] = State::Read;
        }
        // Texts are copied wherever they are referenced; count every copy.
        if (auto s = cache_[index]->string(); s && !spendText(s->size())) return std::nullopt;
        return cache_[index];
    }

    bool ref(std::size_t pos, std::uint64_t i, std::size_t& out) const {
        const std::uint64_t r = readBE(p_ + pos + i * refSize_, refSize_);
        if (r >= count_) return false;
        out = static_cast<std::size_t>(r);
        return true;
    }

    bool spendText(std::size_t n) {
        if (n > textBudget_) return false;
        textBudget_ -= n;
        return true;
    }

    std::optional<Value> decode(std::size_t index, int depth, std::uint64_t& walked) {
        const std::uint64_t offset = readBE(table_ + index * offsetSize_, offsetSize_);
        if (offset < kBinaryMagic.size() || offset >= tableOffset_) return std::nullopt;
        std::size_t pos = static_cast<std::size_t>(offset);
        const unsigned char marker = p_[pos++];
        const unsigned kind = marker >> 4, nibble = marker & 0xF;
        switch (kind) {
            case 0x0:
                if (marker == 0x08) return Value(false);
                if (marker == 0x09) return Value(true);
                return std::nullopt;  // null and fill have no place in a record
            case 0x1: return integer(pos, nibble);
            case 0x2:
                if (nibble == 2 && fits(pos, 4)) {
                    const auto bits = static_cast<std::uint32_t>(readBE(p_ + pos, 4));
                    float f;
                    std::memcpy(&f, &bits, 4);
                    return Value(f);
                }
                if (nibble == 3 && fits(pos, 8)) return Value(realAt(pos));
                return std::nullopt;
            case 0x3:
                if (marker != 0x33 || !fits(pos, 8)) return std::nullopt;
                return Value(Date{realAt(pos)});
            case 0x4: {
                std::uint64_t n;
                if (!count(pos, nibble, n) || !fits(pos, n)) return std::nullopt;
                return Value(Data(p_ + pos, p_ + pos + n));
            }
            case 0x5: {
                // Single-byte text; bytes above ASCII are read as Latin-1 so that nothing is lost.
                std::uint64_t n;
                if (!count(pos, nibble, n) || !fits(pos, n)) return std::nullopt;
                std::string s;
                s.reserve(n);
                for (std::uint64_t i = 0; i < n; ++i) appendUTF8(s, p_[pos + i]);
                return Value(std::move(s));
            }
            case 0x6: {
                std::uint64_t n;
                if (!count(pos, nibble, n) || n > std::numeric_limits<std::uint64_t>::max() / 2 || !fits(pos, n * 2))
                    return std::nullopt;
                return Value(utf16(pos, static_cast<std::size_t>(n)));
            }
            case 0x8: {
                // Keyed-archive references; shown as the XML form shows them.
                if (!fits(pos, nibble + 1u)) return std::nullopt;
                Dictionary d;
                d.set("CF$UID", Value(static_cast<std::int64_t>(readBE(p_ + pos, nibble + 1u))));
                return Value(std::move(d));
            }
            case 0xA:
            case 0xC: {  // sets have no type of their own here; they read as arrays
                std::uint64_t n;
                if (!count(pos, nibble, n) || n > tableOffset_ / refSize_ || !fits(pos, n * refSize_)) return std::nullopt;
                Array out;
                out.reserve(static_cast<std::size_t>(n));
                for (std::uint64_t i = 0; i < n; ++i) {
                    std::size_t r;
                    if (!ref(pos, i, r)) return std::nullopt;
                    auto v = object(r, depth + 1);
                    if (!v || (walked += walked_[r]) > kMaxWalkedValues) return std::nullopt;
                    out.push_back(std::move(*v));
                }
                return Value(std::move(out));
            }
            case 0xD: {
                std::uint64_t n;
                if (!count(pos, nibble, n) || n > kMaxDictionaryEntries || !fits(pos, n * 2 * refSize_))
                    return std::nullopt;
                Dictionary out;
                for (std::uint64_t i = 0; i < n; ++i) {
                    std::size_t kr, vr;
                    if (!ref(pos, i, kr) || !ref(pos, n + i, vr)) return std::nullopt;
                    auto k = object(kr, depth + 1);
                    if (!k || !k->string()) return std::nullopt;
                    auto v = object(vr, depth + 1);
                    if (!v || (walked += walked_[vr]) > kMaxWalkedValues) return std::nullopt;
                    out.set(*k->string(), std::move(*v));
                }
                return Value(std::move(out));
            }
            default: return std::nullopt;
        }
    }

    double realAt(std::size_t pos) const {
        const std::uint64_t bits = readBE(p_ + pos, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

    // 1, 2 and 4-byte integers are unsigned, 8-byte ones signed; 16-byte ones carry the unsigned
    // values above the signed range (high half zero), or a sign-extended negative from older writers.
    std::optional<Value> integer(std::size_t pos, unsigned nibble) const {
        if (nibble > 4) return std::nullopt;
        const std::size_t n = std::size_t{1} << nibble;
        if (!fits(pos, n)) return std::nullopt;
        if (n < 16) return Value(static_cast<std::int64_t>(readBE(p_ + pos, n)));
        const std::uint64_t high = readBE(p_ + pos, 8), low = readBE(p_ + pos + 8, 8);
        if (high == 0) {
            if (low > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return Value(low);
            return Value(static_cast<std::int64_t>(low));
        }
        if (high == ~std::uint64_t{0} && (low >> 63)) return Value(static_cast<std::int64_t>(low));
        return std::nullopt;
    }

    // UTF-16BE to UTF-8; a lone surrogate becomes U+FFFD, as UTF-8 cannot carry it.
    std::string utf16(std::size_t pos, std::size_t units) const {
        return utf8FromUTF16(units, [&](std::size_t i) { return readBE(p_ + pos + 2 * i, 2); });
    }

    const unsigned char* p_;
    std::size_t size_;
    std::size_t textBudget_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    const unsigned char* table_ = nullptr;
    std::size_t tableOffset_ = 0, count_ = 0;
    std::vector<std::optional<Value>> cache_;
    std::vector<State> state_;
    std::vector<std::uint64_t> walked_;  // values met when walking each decoded object
};

// ---- Writing ------------------------------------------------------------------------------

class Writer {
public:
    std::optional<std::string> write(const Value& root) {
        std::size_t objects = 0, payload = 0;
        if (!countObjects(root, 0, objects, payload)) return std::nullopt;
        refSize_ = objects <= 0xFF ? 1 : objects <= 0xFFFF ? 2 : objects <= 0xFFFFFFFFu ? 4 : 8;
        // Room for everything at once: a large answer (a preview's pictures) is then copied once.
        out_.reserve(kBinaryMagic.size() + payload + objects * (16 + 2 * refSize_) + 32);
        out_ = kBinaryMagic;
        offsets_.reserve(objects);
        if (!writeObject(root)) return std::nullopt;
        const std::uint64_t table = out_.size();
        const std::uint64_t last = offsets_.empty() ? 0 : offsets_.back();
        const unsigned offsetSize = last <= 0xFF ? 1 : last <= 0xFFFF ? 2 : last <= 0xFFFFFFFFu ? 4 : 8;
        for (std::uint64_t o : offsets_) putBE(o, offsetSize);
        out_.append(6, '\0');
        out_ += static_cast<char>(offsetSize);
        out_ += static_cast<char>(refSize_);
        putBE(offsets_.size(), 8);
        putBE(0, 8);  // the root is written first
        putBE(table, 8);
        return std::move(out_);
    }

private:
    // Objects are numbered depth first, a container before its contents, a dictionary's keys before
    // its values: the order writeObject emits them in.
    // Also sums the bytes of texts and data, which make up nearly all of a large list.
    bool countObjects(const Value& v, int depth, std::size_t& n, std::size_t& payload) {
        if (depth > kMaxDepth) return false;
        ++n;
        if (auto a = v.array()) {
            for (const Value& e : *a)
                if (!countObjects(e, depth + 1, n, payload)) return false;
        } else if (auto d = v.dictionary()) {
            n += d->size();
            for (const auto& e : *d) {
                payload += e.first.size();
                if (!countObjects(e.second, depth + 1, n, payload)) return false;
            }
        } else if (auto data = v.data()) {
            payload += data->size();
        } else if (auto text = v.string()) {
            payload += text->size();
        }
        return true;
    }

    void putBE(std::uint64_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    }

    void marker(unsigned kind, std::uint64_t count) {
        if (count < 15) {
            out_ += static_cast<char>((kind << 4) | count);
            return;
        }
        out_ += static_cast<char>((kind << 4) | 0xF);
        putUnsigned(count);
    }

    void putUnsigned(std::uint64_t v) {
        if (v <= 0xFF) out_ += '\x10', putBE(v, 1);
        else if (v <= 0xFFFF) out_ += '\x11', putBE(v, 2);
        else if (v <= 0xFFFFFFFFu) out_ += '\x12', putBE(v, 4);
        else if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) out_ += '\x13', putBE(v, 8);
        else out_ += '\x14', putBE(0, 8), putBE(v, 8);
    }

    void putSigned(std::int64_t v) {
        if (v < 0) out_ += '\x13', putBE(static_cast<std::uint64_t>(v), 8);
        else putUnsigned(static_cast<std::uint64_t>(v));
    }

    void putDouble(unsigned char m, double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        out_ += static_cast<char>(m);
        putBE(bits, 8);
    }

    bool putString(std::string_view s) {
        bool ascii = true;
        for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            marker(0x5, s.size());
            out_ += s;
            return true;
        }
        std::vector<std::uint16_t> units;
        if (!appendUTF16FromUTF8(s, units)) return false;
        marker(0x6, units.size());
        for (std::uint16_t u : units) putBE(u, 2);
        return true;
    }

    // Reserves the references of a container, to be filled in as its children are numbered.
    std::size_t reserveRefs(std::size_t n) {
        const std::size_t at = out_.size();
        out_.append(n * refSize_, '\0');
        return at;
    }

    void setRef(std::size_t at, std::size_t i, std::uint64_t index) {
        for (unsigned k = 0; k < refSize_; ++k)
            out_[at + i * refSize_ + k] = static_cast<char>((index >> (8 * (refSize_ - 1 - k))) & 0xFF);
    }

    bool writeObject(const Value& v) {
        offsets_.push_back(out_.size());
        switch (v.kind()) {
            case Value::Kind::Bool: out_ += *v.as<bool>() ? '\x09' : '\x08'; return true;
            case Value::Kind::Int32: putSigned(*v.as<std::int32_t>()); return true;
            case Value::Kind::Int64: putSigned(*v.as<std::int64_t>()); return true;
            case Value::Kind::UInt16: putUnsigned(*v.as<std::uint16_t>()); return true;
            case Value::Kind::UInt64: putUnsigned(*v.as<std::uint64_t>()); return true;
            case Value::Kind::Float: {
                std::uint32_t bits;
                const float f = *v.as<float>();
                std::memcpy(&bits, &f, 4);
                out_ += '\x22';
                putBE(bits, 4);
                return true;
            }
            case Value::Kind::Double: putDouble(0x23, *v.as<double>()); return true;
            case Value::Kind::Date: putDouble(0x33, v.date()->secondsSinceReferenceDate); return true;
            case Value::Kind::String: return putString(*v.string());
            case Value::Kind::Data:
                marker(0x4, v.data()->size());
                out_.append(reinterpret_cast<const char*>(v.data()->data()), v.data()->size());
                return true;
            case Value::Kind::Array: {
                const Array& a = *v.array();
                marker(0xA, a.size());
                const std::size_t at = reserveRefs(a.size());
                for (std::size_t i = 0; i < a.size(); ++i) {
                    setRef(at, i, offsets_.size());
                    if (!writeObject(a[i])) return false;
                }
                return true;
            }
            case Value::Kind::Dictionary: {
                const Dictionary& d = *v.dictionary();
                marker(0xD, d.size());
                const std::size_t at = reserveRefs(d.size() * 2);
                std::size_t i = 0;
                for (const auto& e : d) {
                    setRef(at, i++, offsets_.size());
                    offsets_.push_back(out_.size());
                    if (!putString(e.first)) return false;
                }
                i = 0;
                for (const auto& e : d) {
                    setRef(at, d.size() + i++, offsets_.size());
                    if (!writeObject(e.second)) return false;
                }
                return true;
            }
            case Value::Kind::URL:
            case Value::Kind::Image:
            case Value::Kind::Color: return false;
        }
        return false;
    }

    std::string out_;
    unsigned refSize_ = 1;
    std::vector<std::uint64_t> offsets_;
};

}  // namespace

std::optional<Value> readBinary(std::string_view bytes) { return Reader(bytes).read(); }

std::optional<std::string> writeBinary(const Value& root) { return Writer().write(root); }

}  // namespace platform::plist_detail
