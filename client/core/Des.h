#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Single-block DES (FIPS 46) with the standard tables; parity bits of the key are ignored.
class Des {
public:
    explicit Des(const std::array<uint8_t, 8>& key);
    std::array<uint8_t, 8> encryptBlock(const std::array<uint8_t, 8>& in) const;
    std::array<uint8_t, 8> decryptBlock(const std::array<uint8_t, 8>& in) const;

private:
    uint64_t crypt(uint64_t block, bool decrypt) const;
    std::array<uint64_t, 16> m_subkeys{};
};
