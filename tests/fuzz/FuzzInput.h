#pragma once
// Reads a fuzz input front to back: a few header bytes that pick the case,
// then the payload. Front to back (unlike FuzzedDataProvider) so that a seed
// can be written by hand as "header, frame".

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::int8_t signedByte() { return static_cast<std::int8_t>(byte()); }
    std::uint16_t u16() {
        const unsigned hi = byte();
        return static_cast<std::uint16_t>((hi << 8) | byte());
    }
    // Eight bytes as they lie in memory (any bit pattern: NaN, infinities).
    template <typename T>
    T raw() {
        unsigned char bytes[sizeof(T)] = {};
        for (auto& b : bytes) b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    std::span<const std::uint8_t> rest() {
        const auto out = std::span<const std::uint8_t>(data_ + at_, size_ - at_);
        at_ = size_;
        return out;
    }
    std::string restText() {
        const auto r = rest();
        return std::string(r.begin(), r.end());
    }
    std::size_t remaining() const { return size_ - at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A broken property is a finding: report it and abort, which libFuzzer
// records as a crash with the input that caused it.
[[noreturn]] inline void fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
    std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(cond) \
    do { \
        if (!(cond)) ::fuzz::fail(__FILE__, __LINE__, #cond); \
    } while (0)
