/*
 * Computes SHA-256 digests as 64 lower-case hex digits, either from a byte string or from a file
 * read in 64 KiB blocks. A Hasher holds one running hash, built on CNG on Windows and on Nettle
 * elsewhere. It is constructed, then given update any number of times, then asked for digest once.
 * Both public functions follow that order and pass the 32 digest bytes through hex.
 */
#include "service/Sha256.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>
#else
#include <nettle/sha2.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "text/Utf8Path.h"

namespace Service {

namespace {

constexpr std::size_t DIGEST_BYTES = 32;
using Digest = std::array<std::uint8_t, DIGEST_BYTES>;

#ifdef _WIN32

// One running hash from CNG (bcrypt.dll, part of every Windows since Vista),
// so that no crypto library has to be cross-built and shipped.
class Hasher {
public:
    Hasher() {
        check(::BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
              "BCryptOpenAlgorithmProvider");
        // No object buffer: CNG keeps the hash's state itself.
        const NTSTATUS status = ::BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0);
        // If creating the hash fails, the provider opened above is closed here, because the
        // destructor does not run for a constructor that throws.
        if (!BCRYPT_SUCCESS(status)) {
            ::BCryptCloseAlgorithmProvider(algorithm_, 0);
            check(status, "BCryptCreateHash");
        }
    }
    ~Hasher() {
        ::BCryptDestroyHash(hash_);
        ::BCryptCloseAlgorithmProvider(algorithm_, 0);
    }
    // Copies would share the CNG handles and destroy them twice.
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void update(const char* data, std::size_t size) {
        // CNG takes at most a ULONG's worth of bytes per call.
        while (size > 0) {
            // With a 32-bit ULONG, a 5 GiB buffer goes in as a chunk of 4294967295 bytes followed
            // by one of 1073741825.
            const auto chunk =
                static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<ULONG>::max()));
            // BCryptHashData takes a non-const PUCHAR, so the const_cast only satisfies that
            // signature and the data is only read.
            check(::BCryptHashData(hash_, reinterpret_cast<PUCHAR>(const_cast<char*>(data)), chunk, 0),
                  "BCryptHashData");
            data += chunk;
            size -= chunk;
        }
    }

    Digest digest() {
        Digest out{};
        // BCryptFinishHash ends the hash object's input, so digest is the last call on a Hasher.
        check(::BCryptFinishHash(hash_, out.data(), static_cast<ULONG>(out.size()), 0), "BCryptFinishHash");
        return out;
    }

private:
    static void check(NTSTATUS status, const char* call) {
        if (BCRYPT_SUCCESS(status)) return;
        char code[16];
        // The NTSTATUS becomes eight hex digits (status 1 prints as 0x00000001), so the message
        // names both the failing call and its code.
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
        throw std::runtime_error(std::string("SHA-256 failed: ") + call + " returned " + code);
    }

    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

#else

class Hasher {
public:
    Hasher() { sha256_init(&ctx_); }

    void update(const char* data, std::size_t size) {
        sha256_update(&ctx_, size, reinterpret_cast<const std::uint8_t*>(data));
    }

    Digest digest() {
        // Nettle's digest size must equal the 32 bytes of Digest, so the digest fills the array
        // exactly.
        static_assert(SHA256_DIGEST_SIZE == DIGEST_BYTES);
        Digest out{};
        sha256_digest(&ctx_, out.size(), out.data());
        return out;
    }

private:
    sha256_ctx ctx_;
};

#endif

std::string hex(const Digest& digest) {
    std::string out;
    // buf holds two lower-case digits plus the terminator snprintf writes, so 32 bytes give 64
    // characters.
    char buf[3];
    for (const auto b : digest) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(b));
        out += buf;
    }
    return out;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    Hasher hasher;
    hasher.update(bytes.data(), bytes.size());
    return hex(hasher.digest());
}

std::string fileSha256(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + Utf8Path::toText(file));
    Hasher hasher;
    std::array<char, 65536> buf{};
    // At end of file, read sets failbit even when it filled part of buf, so gcount is used before
    // the loop test. A 100000-byte file gives 65536 bytes, then 34464, and then the loop ends.
    while (in) {
        in.read(buf.data(), buf.size());
        const auto n = in.gcount();
        if (n > 0) hasher.update(buf.data(), static_cast<std::size_t>(n));
    }
    // Only bad() means a read error; eof and fail are the normal way out of the loop.
    if (in.bad()) throw std::runtime_error("cannot read " + Utf8Path::toText(file));
    return hex(hasher.digest());
}

}  // namespace Service
