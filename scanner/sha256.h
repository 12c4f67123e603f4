#pragma once

#include <cstdint>
#include <span>
#include <string>

struct evp_md_ctx_st;

namespace kernwell {

// 64 lower-case hexadecimal digits of the SHA-256 digest of the bytes.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// A SHA-256 digest fed part by part, so other work can run over each part while it is in the cache.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything fed, as 64 lower-case hexadecimal digits; ends the digest.
    std::string hex();

  private:
    evp_md_ctx_st* context_;
};

}  // namespace kernwell
