#include "platform/xlsx/Zip.h"

#include <array>
#include <fstream>

#include "platform/xlsx/Workbook.h"

namespace xlsx::detail {
namespace {

struct FileCloser {
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, FileCloser>;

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

// Opens an archive over `source` (which it then owns), or throws with `describe` naming what the
// bytes were instead.
zip_t* openSource(zip_source_t* source, zip_error_t& error,
                  const std::function<std::string()>& describe) {
    if (source == nullptr) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw WorkbookError("cannot read the workbook: " + text);
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(source);  // not taken over when the open fails
        throw WorkbookError(describe() + " (" + text + ")");
    }
    zip_error_fini(&error);
    return archive;
}

}  // namespace

ZipArchive ZipArchive::openFile(const std::filesystem::path& file, ZipLimits limits) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw WorkbookError("workbook file not found: " + file.string());
    zip_error_t error;
    zip_error_init(&error);
#ifdef _WIN32
    zip_source_t* source = zip_source_win32w_create(file.c_str(), 0, -1, &error);
#else
    zip_source_t* source = zip_source_file_create(file.c_str(), 0, -1, &error);
#endif
    return ZipArchive(
        openSource(source, error,
                   [&] { return file.string() + ": " + describeNonZip(readHead(file)); }),
        limits);
}

ZipArchive ZipArchive::openBytes(std::string_view bytes, ZipLimits limits) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    return ZipArchive(
        openSource(source, error, [&] { return describeNonZip(bytes.substr(0, 64)); }), limits);
}

bool ZipArchive::contains(std::string_view name) const {
    return zip_name_locate(archive_.get(), std::string(name).c_str(), ZIP_FL_NOCASE) >= 0;
}

std::string ZipArchive::readPart(std::string_view name) const {
    std::string bytes;
    inflate(name, limits_.maxHeldPartSize, [&](std::string_view chunk) { bytes.append(chunk); });
    return bytes;
}

void ZipArchive::streamPart(std::string_view name,
                            const std::function<void(std::string_view chunk)>& sink) const {
    inflate(name, limits_.maxPartSize, sink);
}

void ZipArchive::inflate(std::string_view name, std::uint64_t maxSize,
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
    std::array<char, 1 << 16> buffer;
    std::uint64_t total = 0;
    for (;;) {
        zip_int64_t read = zip_fread(file.get(), buffer.data(), buffer.size());
        if (read < 0) throw WorkbookError(part + ": " + zip_file_strerror(file.get()));
        if (read == 0) break;
        total += static_cast<std::uint64_t>(read);
        // The announced size is checked above; the stream itself may still lie about it.
        if (total > stat.size || total > maxSize)
            throw WorkbookError(part + ": the part inflates beyond its announced size");
        sink(std::string_view(buffer.data(), static_cast<std::size_t>(read)));
    }
    if (total != stat.size) throw WorkbookError(part + ": the part is cut short");
}

}  // namespace xlsx::detail
