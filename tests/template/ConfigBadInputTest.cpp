// A corpus of broken templates: each must give an invalid Config with a log
// line telling why, and never crash (also under the sanitizers).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <sys/stat.h>

#include "TemplateTestUtil.h"
#include "template/Config.h"
#include "template/FileCodec.h"

using namespace Orvane::Core;
using TemplateTest::TempDir;

namespace {

// Feeds deliberately broken template folders to Config and checks that each is refused with a
// specific log line. Entries of kCorpus build a folder inside a fresh TempDir, and one
// parameterised test loads that folder while capturing the log and looks for the expected text in
// it. The plain tests at the end cover data files read through loadDataFile and nesting on both
// sides of the depth limit. Many entries reuse this small body, which is valid as it stands, so
// that a refusal comes from the one thing the entry spoils.
const std::string kValidBody = R"({"type":1,"fps":25,"main":"m","comps":[{"name":"m","size":[64,64]}]})";

// The body of kValidBody plus a "deep" member holding `depth` nested arrays; nested(2) ends in
// "deep":[[]]}. The brackets always balance, so only the depth can make the text fail. Depth must
// be at least 1: with 0 the member would have no value and the text would be malformed.
std::string nested(size_t depth) {
    return R"({"type":1,"fps":25,"main":"m","comps":[{"name":"m","size":[64,64]}],"deep":)" +
           std::string(depth, '[') + std::string(depth, ']') + "}";
}

// One corpus entry. The folder is built lazily, inside the running test, because the TempDir it
// lives in exists only then.
struct BadTemplate {
    // Also becomes the suffix of the test's name, so it must be unique in the corpus and made of
    // letters, digits and underscores only.
    const char* name;
    // Builds the template under the folder and answers the folder to load.
    std::function<std::string(const TempDir&)> build;
    // Looked up as a substring of everything logged while loading, so a fragment such as "out of
    // range" is enough.
    const char* expectedLog;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadTemplate. Without it a failing case would be shown as a dump of the struct's raw bytes.
void PrintTo(const BadTemplate& bad, std::ostream* out) {
    *out << bad.name;
}

// Writes the content as t/config.json and answers the folder, not the file, since that is what
// Config is given. The content is a std::string, so bytes after an embedded NUL are kept.
std::string withConfig(const TempDir& dir, const std::string& content) {
    TemplateTest::writeFile(dir.file("t/config.json"), content);
    return dir.file("t");
}

// Expected lines separate two stages: "could not be read" for files refused before parsing, "parse
// error" for text that was read but is not a usable document. TruncatedJson keeps 30 characters,
// up to the comma after "main":"m", so the object never closes. NulInsideText passes its length,
// 12, because a plain literal would end at the NUL after 10 characters and lose the brace.
const BadTemplate kCorpus[] = {
    {"TruncatedJson", [](const TempDir& d) { return withConfig(d, kValidBody.substr(0, 30)); },
     "Template config.json parse error"},
    {"EmptyFile", [](const TempDir& d) { return withConfig(d, ""); }, "Template config.json parse error"},
    {"RootIsAnArray", [](const TempDir& d) { return withConfig(d, "[1,2,3]"); },
     "Template config.json parse error"},
    {"NulInsideText", [](const TempDir& d) { return withConfig(d, std::string("{\"type\":1,\0}", 12)); },
     "Template config.json parse error"},
    {"WrongMemberTypes",
     [](const TempDir& d) {
         // Several members have the wrong type at once. The expected line names both "fps" and
         // "main", so checking must go on after the first complaint and join the findings with ";
         // ".
         return withConfig(d,
                           R"({"type":1,"fps":"25","main":7,"comps":{"name":"m"},"assets":5,"sticker":[]})");
     },
     R"(Template invalid: "fps" is "25", not a number from 1 to 1000; "main" is 7, not a composition's name)"},
    {"SizeOfWrongType",
     [](const TempDir& d) {
         return withConfig(d, R"({"type":1,"fps":25,"main":"m","comps":[{"name":"m","size":["64",64.5]}]})");
     },
     R"(Template invalid: "size" of composition "m" is ["64",64.5], not [width, height] in whole pixels)"},
    {"MissingType", [](const TempDir& d) { return withConfig(d, R"({"fps":25,"size":[64,64]})"); },
     R"(Template invalid: no "type")"},
    {"NegativeSize",
     [](const TempDir& d) {
         return withConfig(d, R"({"type":1,"fps":25,"main":"m","comps":[{"name":"m","size":[-64,64]}]})");
     },
     "out of range"},
    {"HugeMainSize",
     [](const TempDir& d) {
         // Both numbers fit a signed 32-bit int, so the message can quote them unchanged, but
         // their product, 2e14, does not; the range has to be checked before any multiplication in
         // 32 bits.
         return withConfig(
             d, R"({"type":1,"fps":25,"main":"m","comps":[{"name":"m","size":[100000,2000000000]}]})");
     },
     "Template size 100000x2000000000 out of range"},
    {"HugeDynamicSize",
     [](const TempDir& d) { return withConfig(d, R"({"type":2,"fps":25,"size":[16385,64]})"); },
     "out of range"},
    {"HugeAssetSize",
     [](const TempDir& d) {
         // The composition is valid here, so only the asset's size can cause the refusal.
         return withConfig(d, R"({"type":1,"fps":25,"main":"m","comps":[{"name":"m","size":[64,64]}],
                                  "assets":[{"key":"s","type":4,"name":"#FFFFFF","size":[70000,70000]}]})");
     },
     "Template asset"},
    {"HugeAssetCount",
     [](const TempDir& d) {
         return withConfig(d, R"({"type":1,"fps":25,"main":"m","comps":[{"name":"m","size":[64,64]}],
                                  "assets":[{"key":"q","type":1,"name":"f.png","num":2000000000}]})");
     },
     "Template asset"},
    {"DeepNesting", [](const TempDir& d) { return withConfig(d, nested(100000)); }, "nested deeper than"},
    {"MissingFolder", [](const TempDir& d) { return d.file("no/such/folder"); }, "Template invalid"},
    {"FolderWithoutConfig",
     [](const TempDir& d) {
         // Creates t as well as t/assets: the folder exists and only its config.json is missing.
         std::filesystem::create_directories(d.file("t/assets"));
         return d.file("t");
     },
     "Template invalid"},
    {"FolderNamedConfigJson",
     [](const TempDir& d) {
         // A directory takes the name of the file, so a test for mere existence would pass and the
         // failure has to come from reading.
         std::filesystem::create_directories(d.file("t/config.json"));
         return d.file("t");
     },
     "Template config.json could not be read"},
    {"PackCutShort",
     [](const TempDir& d) {
         // The start of the pack stays intact and only its last 20 bytes go. The expected line is
         // a read failure, not a parse error: a damaged pack must not fall back to being parsed as
         // plain text.
         const std::string pack = TemplateTest::scrambledPack(kValidBody, 1, 3, 77);
         return withConfig(d, pack.substr(0, pack.size() - 20));
     },
     "Template config.json could not be read"},
    {"PackHeaderOnly",
     [](const TempDir& d) {
         return withConfig(d, TemplateTest::scrambledPack(kValidBody, 0, 1, 1).substr(0, 16));
     },
     "Template config.json could not be read"},
    {"AESPackedConfig",
     [](const TempDir& d) {
         // Form 2 is never detected: with a negative "entry count" in its key
         // material the pack is read as plain bytes and fails to parse.
         std::string pack("QZATA\0\1", 7);
         pack += std::string("\x11\x22\x33\x44\x80\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
         // The explicit lengths here and above keep the zero bytes; without one, this literal
         // would end after its second byte.
         pack += std::string("\x07\x02\0\0\0", 5);
         pack += std::string(32, '\x5a');
         return withConfig(d, pack);
     },
     "Template config.json parse error"},
    // Opened as files, a FIFO would wait for a writer for ever and a device
    // never end; a sparse 2 GB file is refused from its size, not read.
    {"ConfigIsAFifo",
     [](const TempDir& d) {
         // mkfifo creates only the last path component, so the folder has to exist first.
         std::filesystem::create_directories(d.file("t"));
         ::mkfifo(d.file("t/config.json").c_str(), 0644);
         return d.file("t");
     },
     "Template config.json could not be read (not a regular file)"},
    {"ConfigIsADevice",
     [](const TempDir& d) {
         std::filesystem::create_directories(d.file("t"));
         std::filesystem::create_symlink("/dev/zero", d.file("t/config.json"));
         return d.file("t");
     },
     "Template config.json could not be read (not a regular file)"},
    {"ConfigOf2GiB",
     [](const TempDir& d) {
         const std::string folder = withConfig(d, "");
         // Growing the file leaves a hole, so the test takes up hardly any disk space on file
         // systems with sparse files. The shift is done in uintmax_t because 2 << 30 is
         // 2147483648, one more than a signed 32-bit int can hold.
         std::filesystem::resize_file(folder + "/config.json", std::uintmax_t{2} << 30);
         return folder;
     },
     "Template config.json could not be read (larger than the 64 MiB allowed for a document)"},
    {"PackOf2GiB",
     [](const TempDir& d) {
         // Unlike the entry above, the file begins with a well-formed pack, so the size limit must
         // hold for packs too.
         const std::string folder = withConfig(d, TemplateTest::scrambledPack(kValidBody, 1, 3, 77));
         std::filesystem::resize_file(folder + "/config.json", std::uintmax_t{2} << 30);
         return folder;
     },
     "Template config.json could not be read (larger than the 64 MiB allowed for a document)"},
    {"PackWithZeroPeriod",
     [](const TempDir& d) {
         // Overwrites the single byte at offset 6 with zero; the pack keeps its length, so the
         // refusal cannot come from a short file.
         return withConfig(d, TemplateTest::scrambledPack(kValidBody, 1, 1, 5).replace(6, 1, 1, '\0'));
     },
     "Template config.json could not be read"},
};

class ConfigBadInputTest : public testing::TestWithParam<BadTemplate> {};

} // namespace

TEST_P(ConfigBadInputTest, GivesAnInvalidConfigWithItsLogLine) {
    const BadTemplate& bad = GetParam();
    TempDir dir;
    const std::string folder = bad.build(dir);
    // Starts after the folder is built and stops before the checks, so the text holds only what
    // loading logged.
    TemplateTest::LogCapture log;
    Config config(folder);
    const std::string text = log.stop();
    EXPECT_FALSE(config.isValid());
    EXPECT_NE(text.find(bad.expectedLog), std::string::npos) << text;
}

// The lambda names each case after its entry, as in
// Corpus/ConfigBadInputTest.GivesAnInvalidConfigWithItsLogLine/EmptyFile; by default the cases
// would be numbered, and filters would shift when an entry is inserted.
INSTANTIATE_TEST_SUITE_P(Corpus, ConfigBadInputTest, testing::ValuesIn(kCorpus),
                         [](const testing::TestParamInfo<BadTemplate>& info) {
                             return std::string(info.param.name);
                         });

TEST(ConfigBadInputTextTest, DataFilesThatAreNotRegularOrTooLargeAreNotRead) {
    TempDir dir;
    const std::string folder = withConfig(dir, kValidBody);
    std::filesystem::create_directories(folder + "/datas");
    ::mkfifo((folder + "/datas/pipe.json").c_str(), 0644);
    std::filesystem::create_symlink("/dev/zero", folder + "/datas/zero.json");
    // resize_file needs an existing file, hence the empty one first.
    TemplateTest::writeFile(folder + "/datas/huge.json", "");
    std::filesystem::resize_file(folder + "/datas/huge.json", std::uintmax_t{2} << 30);
    TemplateTest::writeFile(folder + "/datas/good.json", "[1]");
    Config config(folder);
    // The unusable data files are already in place, so this also shows that their presence does
    // not invalidate the config.
    ASSERT_TRUE(config.isValid());
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"pipe.json", "not a regular file"},
        {"zero.json", "not a regular file"},
        {"huge.json", "larger than the 64 MiB allowed for a document"},
    };
    for (const auto& c : cases) {
        // A new capture for each file, so that a message about one cannot satisfy the check for
        // the next.
        TemplateTest::LogCapture log;
        // The caller owns the codec that loadDataFile returns; null means the file was refused.
        std::unique_ptr<FileCodec> codec(config.loadDataFile(c.name));
        EXPECT_EQ(codec, nullptr) << c.name;
        EXPECT_NE(log.stop().find(std::string("Template data file could not be read (") + c.why + "): " + folder +
                                  "/datas/" + c.name),
                  std::string::npos)
            << c.name;
    }
    // Three refusals before it must not keep a good file from loading.
    std::unique_ptr<FileCodec> good(config.loadDataFile("good.json"));
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->mContent, "[1]");
}

TEST(ConfigBadInputTextTest, NestingFarBeyondTheLimitIsRefusedWithoutRecursion) {
    TempDir dir;
    TemplateTest::LogCapture log;
    // This constructor takes the JSON text itself and the folder separately. A parser using one
    // stack frame per level would risk overflowing the stack at 300000 levels.
    Config config(nested(300000), dir.path());
    EXPECT_FALSE(config.isValid());
    EXPECT_NE(log.stop().find("nested deeper than"), std::string::npos);
    // Refused text is not kept as the config's content.
    EXPECT_TRUE(config.configContent().empty());
}

// Guards the other side of the limit: 100 arrays inside the root object are still accepted.
TEST(ConfigBadInputTextTest, NestingWithinTheLimitLoads) {
    TempDir dir;
    Config config(nested(100), dir.path());
    EXPECT_TRUE(config.isValid());
}
