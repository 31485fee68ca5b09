#include "support/host.h"

namespace test {
namespace {

using Crc32 = Host;

TEST_F(Crc32, BuffersOfEveryLengthAndAlignment) {
    EXPECT_EQ(engine->GetBufferCrc("123456789", 9), 0xCBF43926);
    EXPECT_EQ(engine->GetBufferCrc(nullptr, 0), 0U);
    const std::string bytes = Noise(400);
    for (unsigned start = 0; start < 8; ++start) {
        for (unsigned length = 0; start + length <= bytes.size(); ++length) {
            ASSERT_EQ(engine->GetBufferCrc(bytes.data() + start, length), Crc(bytes.substr(start, length)))
                << length;
        }
    }
}

TEST_F(Crc32, FilesOfOneBlockOrMany) {
    for (const unsigned length : {0U, 1U, 262144U, 1000003U}) {
        const std::string bytes = Noise(length);
        Write("文件", bytes);
        unsigned size = 7;
        EXPECT_EQ(engine->GetFileCrc(Narrow(Text(At("文件"))).c_str(), &size), Crc(bytes));
        EXPECT_EQ(size, length);
    }
    for (const char* const noFile : {"missing", ".", ""}) {
        unsigned size = 7;
        EXPECT_EQ(engine->GetFileCrc(noFile, &size), 0U);
        EXPECT_EQ(size, 7U);
    }
    EXPECT_THAT(Events(), IsEmpty());
}

}  // namespace
}  // namespace test
