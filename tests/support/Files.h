// Files for tests: a temporary folder that goes with its owner, and whole files read and written
// as bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A new, empty folder under the system's temporary folder, removed with everything in it when
// the object goes. `prefix` starts the folder's name, so that a folder left behind tells whose
// it was.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(std::string_view prefix = "price-updater-test");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// The bytes of `file`; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);
// Writes `bytes` as the whole of `file`, replacing what was there.
void writeFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace test_support
