/*
 * Picks the connection text from the first source that has one, and says in words why a file
 * cannot be used. connectionText() asks whyUnreadable() first and whyNotPrivate() next, and reads
 * the line only when both answer with an empty string. A named file that fails ends in an
 * exception, not in a fall back to the environment.
 */
#include "cli/InputFiles.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/files/Utf8Path.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cli {
namespace {

// What makes `file` unfit to hold a password; empty when it is fit.
std::string whyNotPrivate([[maybe_unused]] const std::filesystem::path& file) {
#ifndef _WIN32
    struct stat status {};
    // stat() follows symbolic links, so the owner and mode judged are those of the target.
    if (::stat(file.c_str(), &status) != 0) return "cannot be examined";
    if (status.st_uid != ::geteuid()) return "belongs to another user";
    // Mode 0640 leaves 040 under this mask and is refused; 0600 leaves 0.
    if ((status.st_mode & 077) != 0)
        return "may be read or changed by other users (chmod 600 makes it private)";
#endif
    return "";
}

}  // namespace

std::string fileName(const std::filesystem::path& file) {
    const std::u8string name = file.u8string();
    return {reinterpret_cast<const char*>(name.data()), name.size()};
}

std::string whyUnreadable(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // Tested before `error`, which may be set for a missing file too.
    if (status.type() == std::filesystem::file_type::not_found) return "no such file";
    if (status.type() == std::filesystem::file_type::directory) return "is a folder, not a file";
    if (error) return error.message();
    // A FIFO would block here until written to; its reader finds out soon enough.
    if (status.type() == std::filesystem::file_type::fifo) return "";
    if (!std::ifstream(file, std::ios::binary)) return "no permission to read it";
    return "";
}

std::string connectionText(const std::optional<std::string>& option,
                           const std::optional<std::string>& file, std::string_view builtIn) {
    // Only presence counts: an option given with empty text still wins.
    if (option) return *option;
    if (file) {
        const std::filesystem::path path = files::pathFromUtf8(*file);
        std::string why = whyUnreadable(path);
        if (why.empty()) why = whyNotPrivate(path);
        std::ifstream in(path, std::ios::binary);
        std::string text;
        // Binary mode keeps the "\r" of a CRLF line end, which would otherwise become part of the
        // connection text.
        if (why.empty() && std::getline(in, text) && text.ends_with('\r')) text.pop_back();
        if (why.empty() && text.empty()) why = "holds no connection text";
        if (!why.empty()) throw std::runtime_error("the connection file " + *file + ": " + why);
        return text;
    }
    const char* variable = std::getenv(std::string(kConnectionVariable).c_str());
    if (variable != nullptr && *variable != '\0') return variable;
    return std::string(builtIn);
}

}  // namespace cli
