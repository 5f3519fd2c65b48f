#include "fileio/File.h"

#include "TestFiles.h"
#include "fileio/InOutError.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

namespace pagewright {
namespace {

// A write that takes no byte and names no reason (as some FUSE and network file systems answer)
// is an I/O error, not a reason to try again for ever.
TEST(FileTest, AWriteThatTakesNothingIsAnIoError) {
    testing::TempDir dir;
    const std::string outcome = testing::InChild(
        [&]() -> std::string {
            File file = File::CreateForWriting(dir / "page");
            const auto fd = static_cast<std::uint32_t>(file.Descriptor());
            if (const std::string why = testing::FailCalls({{SYS_write, 0, 0, ~0u, fd}});
                !why.empty()) {
                return "skip: " + why;
            }
            try {
                file.Write("<body>\r\n", 8);
            } catch (const InOutError& error) {
                return "code " + std::to_string(error.code());
            }
            return "written";
        },
        false, 5);
    if (outcome.rfind("skip: ", 0) == 0) {
        GTEST_SKIP() << outcome;
    }
    EXPECT_EQ(outcome, "code 1117");
}

} // namespace
} // namespace pagewright
