#include "platform/xlsx/Zip.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <thread>
#include <unordered_set>

#include "platform/files/Utf8Path.h"
#include "platform/text/Ascii.h"
#include "platform/xlsx/InflateAhead.h"
#include "platform/xlsx/Workbook.h"

namespace xlsx::detail {
namespace {

struct FileCloser {
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, FileCloser>;

// A part inflates on a thread of its own from this size: it then takes a millisecond or more.
constexpr std::uint64_t kInflateAheadFrom = std::uint64_t{1} << 20;

// Names what the bytes are when they are not a zip package, for a message that helps.
std::string describeNonZip(std::string_view head) {
    static constexpr std::string_view oleMagic{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
    if (head.starts_with(oleMagic))
        return "an encrypted or old-format (.xls) workbook, not an .xlsx package";
    auto first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first != std::string_view::npos && head[first] == '<')
        return "a text or HTML page, not a workbook";
    if (head.empty()) return "an empty file, not a workbook";
    return "not a workbook (no readable zip package)";
}

std::string readHead(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<char, 64> buffer{};
    in.read(buffer.data(), buffer.size());
    return std::string(buffer.data(), static_cast<std::size_t>(in.gcount()));
}

// The end record (22 bytes and a comment of up to 65,535) lies in the last bytes of a package.
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kTailSize = kEndRecordSize + 0xFFFF;
constexpr std::string_view kEndSignature{"PK\x05\x06", 4};

std::string readTail(const std::filesystem::path& file, std::uint64_t size) {
    std::ifstream in(file, std::ios::binary);
    const std::uint64_t start = size > kTailSize ? size - kTailSize : 0;
    in.seekg(static_cast<std::streamoff>(start));
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    tail.resize(static_cast<std::size_t>(in.gcount()));
    return tail;
}

// A second end record inside the comment of the first makes two packages of one file: which one
// a reader takes is its own choice, so the package is refused rather than read one way here and
// another elsewhere. The end record is the first whose comment runs to the end of the file.
void checkOneEndRecord(std::string_view tail) {
    for (std::size_t at = tail.find(kEndSignature); at != std::string_view::npos;
         at = tail.find(kEndSignature, at + 1)) {
        if (at + kEndRecordSize > tail.size()) return;
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(tail[at + i]); };
        const std::size_t commentLength = byte(20) | (std::size_t{byte(21)} << 8);
        if (at + kEndRecordSize + commentLength != tail.size()) continue;
        if (tail.find(kEndSignature, at + 1) != std::string_view::npos)
            throw WorkbookError("the package's comment holds a second end record");
        return;
    }
}

using SourceMaker = std::function<zip_source_t*(zip_error_t&)>;

// Opens an archive over a source from `makeSource`, or throws with `describe` naming what the
// bytes were instead.
zip_t* openSource(const SourceMaker& makeSource, int flags,
                  const std::function<std::string(const std::string&)>& describe) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = makeSource(error);
    if (source == nullptr) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw WorkbookError("cannot read the workbook: " + text);
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | flags, &error);
    if (archive == nullptr) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(source);  // not taken over when the open fails
        throw WorkbookError(describe(text));
    }
    zip_error_fini(&error);
    return archive;
}

// libzip's consistency checks compare each entry's local header with the central directory: a
// local header that names another part is read by some readers and not by others. They run on a
// second opening, after the first has named any entries of one name.
void checkConsistent(const SourceMaker& makeSource) {
    zip_discard(openSource(makeSource, ZIP_CHECKCONS, [](const std::string& text) {
        return "the package is ambiguous: a local header differs from the central directory "
               "(another name, method, date or size) or entries overlap (" +
               text + ")";
    }));
}

}  // namespace

ZipArchive::ZipArchive(zip_t* archive, std::uint64_t fileSize, const ReadLimits& limits)
    : archive_(archive),
      limits_(limits),
      maxInflated_(
          std::max(limits.ratioFloor,
                   static_cast<std::uint64_t>(limits.maxRatio * static_cast<double>(fileSize)))) {
    checkEntries();
}

ZipArchive ZipArchive::openFile(const std::filesystem::path& file, const ReadLimits& limits) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw WorkbookError("workbook file not found: " + files::utf8Text(file));
    const std::uint64_t size = std::filesystem::file_size(file, ec);
    if (!ec) checkOneEndRecord(readTail(file, size));
    const SourceMaker makeSource = [&](zip_error_t& error) {
#ifdef _WIN32
        return zip_source_win32w_create(file.c_str(), 0, -1, &error);
#else
        return zip_source_file_create(file.c_str(), 0, -1, &error);
#endif
    };
    ZipArchive archive(openSource(makeSource, 0,
                                  [&](const std::string& text) {
                                      return files::utf8Text(file) + ": " +
                                             describeNonZip(readHead(file)) + " (" + text + ")";
                                  }),
                       ec ? 0 : size, limits);
    checkConsistent(makeSource);
    return archive;
}

ZipArchive ZipArchive::openBytes(std::string_view bytes, const ReadLimits& limits) {
    checkOneEndRecord(bytes.substr(bytes.size() > kTailSize ? bytes.size() - kTailSize : 0));
    const SourceMaker makeSource = [&](zip_error_t& error) {
        return zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    };
    ZipArchive archive(openSource(makeSource, 0,
                                  [&](const std::string& text) {
                                      return describeNonZip(bytes.substr(0, 64)) + " (" + text +
                                             ")";
                                  }),
                       bytes.size(), limits);
    checkConsistent(makeSource);
    return archive;
}

// Two entries of one name make the package ambiguous: which one a reader takes is its own
// choice, so the package is refused rather than read one way here and another elsewhere.
void ZipArchive::checkEntries() const {
    const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits_.maxRecords)
        throw WorkbookError("the package holds more entries than the limit");
    std::unordered_set<std::string> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_.get(), static_cast<zip_uint64_t>(i), 0);
        if (name == nullptr)
            throw WorkbookError(std::string("package entry: ") + zip_strerror(archive_.get()));
        if (!names.insert(text::asciiLower(name)).second)
            throw WorkbookError(std::string("the package holds two entries named ") + name);
    }
}

bool ZipArchive::contains(std::string_view name) const {
    return zip_name_locate(archive_.get(), std::string(name).c_str(), ZIP_FL_NOCASE) >= 0;
}

std::string ZipArchive::readPart(std::string_view name) const {
    std::string bytes;
    streamPart(name, limits_.maxPartBytes, [&](std::string_view chunk) { bytes.append(chunk); });
    return bytes;
}

// The sizes the archive announces can only refuse a part early; what is checked as the bytes
// come is what was really inflated.
void ZipArchive::checkInflated(const std::string& part, std::uint64_t partTotal,
                               std::uint64_t maxSize) const {
    if (partTotal > maxSize)
        throw WorkbookError(part + ": the part inflates beyond the size limit");
    if (inflated_ > maxInflated_)
        throw WorkbookError(part + ": the workbook inflates beyond the ratio limit (a zip bomb?)");
}

void ZipArchive::streamPart(std::string_view name, std::uint64_t maxSize,
                            const std::function<void(std::string_view chunk)>& sink) const {
    const std::string part(name);
    zip_int64_t index = zip_name_locate(archive_.get(), part.c_str(), ZIP_FL_NOCASE);
    if (index < 0) throw WorkbookError("the workbook has no part " + part);
    zip_stat_t stat;
    if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0)
        throw WorkbookError(part + ": " + zip_strerror(archive_.get()));
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw WorkbookError(part + ": the part is encrypted");
    if (!(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE))
        throw WorkbookError(part + ": the part's sizes are unknown");
    if (stat.size > maxSize)
        throw WorkbookError(part + ": the part inflates beyond the size limit");
    if (stat.size > limits_.ratioFloor &&
        static_cast<double>(stat.size) > limits_.maxRatio * static_cast<double>(stat.comp_size))
        throw WorkbookError(part + ": the part inflates beyond the ratio limit (a zip bomb?)");

    ZipFile file(zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0));
    if (!file) throw WorkbookError(part + ": " + zip_strerror(archive_.get()));
    std::uint64_t total = 0;
    const auto inflate = [&](char* buffer) -> std::size_t {
        const zip_int64_t read = zip_fread(file.get(), buffer, InflateAhead::kChunkSize);
        if (read < 0) throw WorkbookError(part + ": " + zip_file_strerror(file.get()));
        total += static_cast<std::uint64_t>(read);
        inflated_ += static_cast<std::uint64_t>(read);
        checkInflated(part, total, maxSize);
        if (total > stat.size)
            throw WorkbookError(part + ": the part inflates beyond its announced size");
        if (read == 0 && total != stat.size) throw WorkbookError(part + ": the part is cut short");
        return static_cast<std::size_t>(read);
    };
    // A small part is inflated here, where a thread's start would cost more than it saves, and so
    // is a part stored as it is, which has nothing to inflate; on a single processor the thread
    // would only take turns with the parse.
    const bool stored = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_STORE;
    if (stat.size < kInflateAheadFrom || stored || std::thread::hardware_concurrency() == 1) {
        std::array<char, InflateAhead::kChunkSize> buffer;
        while (const std::size_t read = inflate(buffer.data()))
            sink(std::string_view(buffer.data(), read));
        return;
    }
    InflateAhead ahead(inflate);
    for (std::string_view chunk = ahead.next(); !chunk.empty(); chunk = ahead.next()) sink(chunk);
}

}  // namespace xlsx::detail
