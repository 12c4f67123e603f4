#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kernwell {

// 64 lower-case hexadecimal digits of the SHA-256 digest of the bytes.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace kernwell
