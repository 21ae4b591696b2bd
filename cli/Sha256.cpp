/*
 * Computes SHA-256 with Nettle over bytes held in memory or over a file streamed in 64 KiB chunks,
 * and both paths turn the 32-byte digest into text through one shared hex helper. Each call sets
 * up its own context, so calls share no state.
 */
#include "cli/Sha256.h"

#include <nettle/sha2.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace Cli {

namespace {

std::string hex(const std::array<std::uint8_t, SHA256_DIGEST_SIZE>& digest) {
    std::string out;
    char buf[3];
    for (const auto b : digest) {
        // Two hex digits and the terminator fill buf exactly, so a 32-byte digest becomes 64
        // characters; the cast matches the unsigned argument that %02x expects.
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(b));
        out += buf;
    }
    return out;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&ctx, digest.size(), digest.data());
    return hex(digest);
}

std::string fileSha256(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + file.string());
    sha256_ctx ctx;
    sha256_init(&ctx);
    std::array<char, 65536> buf{};
    while (in) {
        in.read(buf.data(), buf.size());
        // The last read usually fills only part of the buffer and sets eofbit and failbit, which
        // ends the loop, so gcount rather than buf.size() gives the bytes to hash; an empty file
        // hashes nothing and yields the digest of empty input.
        const auto n = in.gcount();
        if (n > 0)
            sha256_update(&ctx, static_cast<std::size_t>(n),
                          reinterpret_cast<const std::uint8_t*>(buf.data()));
    }
    // Reaching end of file also ends the loop but sets only eof and fail; bad() tells a real read
    // error apart from that normal end.
    if (in.bad()) throw std::runtime_error("cannot read " + file.string());
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&ctx, digest.size(), digest.data());
    return hex(digest);
}

}  // namespace Cli
