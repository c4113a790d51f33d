// The self test runs every round and prints exactly its fixed transcript.
#include "kvd/KVDSelfTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The transcript of a passing run on a little-endian host.
std::string expected_transcript()
{
    // The version printed for each stream round, and whether the stream and bstream lines appear.
    struct Config {
        int version;
        bool streamCheck;
        bool bstreamCheck;
    };
    const Config configs[] = {{3, false, false}, {3, true, false}, {3, false, false}, {4, true, true}, {4, false, true}};
    std::string text;
    // Each of the five stream rounds runs flags 0 to 3.
    for (int c = 0; c < 5; ++c) {
        text += "test stream: " + std::to_string(c) + "\n";
        for (int flags = 0; flags < 4; ++flags) {
            text += "test flags: " + std::to_string(flags) + "\n";
            text += "kvd version: " + std::to_string(configs[c].version) + "\n";
            text += "kvd endian: little\n";
            text += "bool test ok!\nlongint test ok!\nfloat test ok!\ndouble test ok!\n"
                    "array test1 ok!\narray test2 ok!\nstring test ok!\nobject test ok!\n";
            if (configs[c].streamCheck) {
                // The stream check prints its three lines ten times.
                for (int i = 0; i < 10; ++i) {
                    text += "hoge\nmoge\nsoge\n";
                }
                text += "stream test ok!\n";
            }
            if (configs[c].bstreamCheck) {
                text += "bstream test ok!\n";
            }
        }
    }
    return text + "full test complete!\n";
}

} // namespace

TEST(SelfTestTranscript, RunsAllRoundsAndPrintsTheFixedTranscript)
{
    ASSERT_FALSE(is_big_endian());
    testing::internal::CaptureStdout();
    kvd_test();
    // Flushing pushes buffered output into the capture before it is read.
    std::fflush(stdout);
    std::string transcript = testing::internal::GetCapturedStdout();

    // These searches give a readable failure before the full comparison.
    EXPECT_EQ(transcript.find("failed"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("image dump"), std::string::npos);
    const std::string last = "full test complete!\n";
    ASSERT_GE(transcript.size(), last.size());
    EXPECT_EQ(transcript.substr(transcript.size() - last.size()), last);
    EXPECT_EQ(transcript, expected_transcript());
}

TEST(SelfTestTranscript, DumpImagePrintsSixteenBytesALine)
{
    std::vector<unsigned char> image(17);
    for (unsigned i = 0; i < image.size(); ++i) {
        // Bytes 0x01, 0x11, ... 0xf1. At i = 16 the value 257 wraps to 0x01, which starts the
        // second line.
        image[i] = (unsigned char)(i * 16 + 1);
    }
    testing::internal::CaptureStdout();
    dump_image(image);
    std::fflush(stdout);
    // A header with the count, then two-digit lowercase hex, each followed by a comma, sixteen to
    // a line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "image dump: 17\n"
              "01,11,21,31,41,51,61,71,81,91,a1,b1,c1,d1,e1,f1,\n"
              "01,\n");
}
