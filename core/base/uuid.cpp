/*
 * Fills an identifier from a random engine and prints it as uppercase hex in groups of 8-4-4-4-12
 * digits.
 */
#include "base/uuid.h"

#include <random>

namespace vellumark {

UUID UUID::random() {
    // One engine per thread, seeded on first use, so calls need no lock.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    UUID id;
    for (std::size_t i = 0; i < id.bytes.size(); i += 8) {
        std::uint64_t word = engine();
        for (std::size_t j = 0; j < 8; ++j)
            id.bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    // Overwrites the top four bits with version 4; the next line sets the two variant bits to 10.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

std::string UUID::text() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

} // namespace vellumark
