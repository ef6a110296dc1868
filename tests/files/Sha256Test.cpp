// The digest that names a workbook: the standard's vectors, one of them longer than a block.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/files/Sha256.h"
#include "tests/support/Files.h"

namespace {

struct DigestCase {
    std::string name;
    std::string bytes;
    std::string sha256;
};

class Sha256Digest : public testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Digest, IsTheStandardOne) {
    test_support::TemporaryFolder folder;
    test_support::writeFile(folder / "file", GetParam().bytes);
    const files::FileDigest digest = files::digestFile(folder / "file");
    EXPECT_EQ(digest.sha256, GetParam().sha256);
    EXPECT_EQ(digest.size, static_cast<std::int64_t>(GetParam().bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256Digest,
    testing::Values(
        DigestCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"Abc", "abc",
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"FiftyFiveBytes", std::string(55, 'a'),
                   "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        DigestCase{"ManyBlocks", std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
