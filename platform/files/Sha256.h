// SHA-256 (FIPS 180-4) of a file, for naming the exact workbook a run read.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace files {

class Sha256 {
  public:
    Sha256() noexcept;
    void add(std::string_view bytes) noexcept;
    // The digest in lower-case hexadecimal; the object is spent afterwards.
    std::string hex() noexcept;

  private:
    void compress() noexcept;

    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> block_{};
    std::size_t used_ = 0;      // bytes in block_
    std::uint64_t length_ = 0;  // bytes added in all
};

struct FileDigest {
    std::int64_t size = 0;
    std::string sha256;
};

// The size and SHA-256 of `file`'s bytes. Throws std::runtime_error when it cannot be read.
FileDigest digestFile(const std::filesystem::path& file);

}  // namespace files
