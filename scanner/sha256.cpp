/*
 * Turns bytes into the hexadecimal text of their SHA-256 digest through OpenSSL's EVP calls,
 * either in one call or part by part. A call that reports failure becomes a std::runtime_error,
 * and both ways end in hex_text, which refuses a digest that is not 32 bytes long.
 */
#include "scanner/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kernwell {

namespace {

std::string hex_text(const unsigned char* digest, unsigned int length) {
    if (length != 32) throw std::runtime_error("SHA-256 digest failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(64, '0');
    for (unsigned int i = 0; i < 32; ++i) {
        // High half first: 0xA5 becomes "a5".
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 0x0F];
    }
    return out;
}

}  // namespace

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 digest failed");
    return hex_text(digest, length);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        // A constructor that throws never reaches the destructor, so the context is freed here;
        // EVP_MD_CTX_free accepts null.
        EVP_MD_CTX_free(context_);
        throw std::runtime_error("SHA-256 digest failed");
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("SHA-256 digest failed");
}

std::string Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_, digest, &length) != 1) throw std::runtime_error("SHA-256 digest failed");
    return hex_text(digest, length);
}

}  // namespace kernwell
