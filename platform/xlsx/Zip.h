// The zip layer of the workbook reader: a read-only package whose parts are handed up as bytes.
#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace xlsx::detail {

// Caps that keep a hostile package from exhausting memory or time.
struct ZipLimits {
    std::uint64_t maxPartSize = std::uint64_t{512} << 20;      // inflated bytes of a streamed part
    std::uint64_t maxHeldPartSize = std::uint64_t{256} << 20;  // of a part read whole
    double maxRatio = 250;                                     // inflated bytes per compressed byte
    std::uint64_t ratioFloor = std::uint64_t{1} << 20;  // smaller parts are not held to the ratio
};

class ZipArchive {
  public:
    // Throws WorkbookError when the file is not a readable zip package.
    static ZipArchive openFile(const std::filesystem::path& file, ZipLimits limits = {});
    // `bytes` must outlive the archive.
    static ZipArchive openBytes(std::string_view bytes, ZipLimits limits = {});

    // Part names are compared without regard to case and carry no leading slash.
    bool contains(std::string_view name) const;
    // The whole inflated part; throws WorkbookError when it is missing or breaks a limit.
    std::string readPart(std::string_view name) const;
    // Hands the inflated part to `sink` in chunks, so that large parts are never held whole.
    void streamPart(std::string_view name,
                    const std::function<void(std::string_view chunk)>& sink) const;

  private:
    struct ArchiveCloser {
        void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
    };
    ZipArchive(zip_t* archive, ZipLimits limits) : archive_(archive), limits_(limits) {}
    void inflate(std::string_view name, std::uint64_t maxSize,
                 const std::function<void(std::string_view chunk)>& sink) const;

    std::unique_ptr<zip_t, ArchiveCloser> archive_;
    ZipLimits limits_;
};

}  // namespace xlsx::detail
