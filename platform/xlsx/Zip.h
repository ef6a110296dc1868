// The zip layer of the workbook reader: a read-only package whose parts are handed up as bytes.
#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/xlsx/Limits.h"

namespace xlsx::detail {

// A package read within the load's budget: its entries counted and their names unique without
// regard to case at opening; the bytes it inflates counted as they come, against the part's cap
// and, all parts together, against the file's own size times the ratio.
class ZipArchive {
  public:
    // Throws WorkbookError when the file is not a readable zip package, holds more entries than
    // the budget's records or two entries of one name.
    static ZipArchive openFile(const std::filesystem::path& file, const ReadLimits& limits = {});
    // `bytes` must outlive the archive.
    static ZipArchive openBytes(std::string_view bytes, const ReadLimits& limits = {});

    // Part names are compared without regard to case and carry no leading slash.
    bool contains(std::string_view name) const;
    // The whole inflated part, within maxPartBytes; throws WorkbookError when it is missing or
    // breaks a limit.
    std::string readPart(std::string_view name) const;
    // Hands the inflated part to `sink` in chunks, so that large parts are never held whole;
    // within `maxSize` inflated bytes. A part of a megabyte or more is inflated on a thread of
    // its own, a few chunks ahead (InflateAhead); `sink` runs on the calling thread, and the
    // archive is used by one thread at a time.
    void streamPart(std::string_view name, std::uint64_t maxSize,
                    const std::function<void(std::string_view chunk)>& sink) const;

  private:
    struct ArchiveCloser {
        void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
    };
    ZipArchive(zip_t* archive, std::uint64_t fileSize, const ReadLimits& limits);
    void checkEntries() const;
    void checkInflated(const std::string& part, std::uint64_t partTotal,
                       std::uint64_t maxSize) const;

    std::unique_ptr<zip_t, ArchiveCloser> archive_;
    ReadLimits limits_;
    std::uint64_t maxInflated_;  // for the whole load: from the file's size, not its claims
    mutable std::uint64_t inflated_ = 0;
};

}  // namespace xlsx::detail
