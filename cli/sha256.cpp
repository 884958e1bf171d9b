/*
 * Hashes the bytes in one pass with Nettle and writes the 32-byte digest as hex text.
 */
#include "sha256.h"

#include <nettle/sha2.h>

namespace vellumark::cli {

std::string sha256Hex(ByteView bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, SHA256_DIGEST_SIZE, digest);

    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * SHA256_DIGEST_SIZE);
    for (std::uint8_t byte : digest) {
        // The high four bits come first: 0xA7 becomes a, then 7.
        text += hex[byte >> 4];
        text += hex[byte & 0x0F];
    }
    return text;
}

} // namespace vellumark::cli
