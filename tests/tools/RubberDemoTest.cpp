/*
 * Runs the demo as a child process through the shell and judges it by its exit status, the PNG
 * files it leaves and their pixels. Each test works in a temporary folder of its own and builds
 * its command from quoted paths; exitCode runs it, and loadPng decodes the frames to compare. The
 * tests exist only where the build defines ORVANE_RUBBER_DEMO_PATH.
 */
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include "support/media/ScopedTempDir.h"

#if defined(ORVANE_RUBBER_DEMO_PATH)

using Orvane::Test::ScopedTempDir;

namespace {

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it closes
// the string, adds an escaped quote and opens it again. it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

int exitCode(const std::string& line) {
    const int status = std::system(line.c_str());
    // system() returns a wait status, not the exit code. -1 matches none of the expected codes, so
    // a shell that did not exit normally fails the test.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The RGBA pixels of a PNG file, top row first; empty when unreadable.
std::vector<unsigned char> loadPng(const std::string& path, int& width, int& height) {
    std::vector<unsigned char> out;
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, path.c_str(), PNG_DEFAULT);
    if (loaded == nullptr) {
        // Width and height keep the caller's values here.
        return out;
    }
    FIBITMAP* rgba = FreeImage_ConvertTo32Bits(loaded);
    FreeImage_Unload(loaded);
    width = static_cast<int>(FreeImage_GetWidth(rgba));
    height = static_cast<int>(FreeImage_GetHeight(rgba));
    // FreeImage keeps the bottom row first, so counting down puts the top row first.
    for (int y = height - 1; y >= 0; --y) {
        const BYTE* row = FreeImage_GetScanLine(rgba, y);
        for (int x = 0; x < width; ++x) {
            out.insert(out.end(), {row[x * 4 + FI_RGBA_RED], row[x * 4 + FI_RGBA_GREEN], row[x * 4 + FI_RGBA_BLUE],
                                   row[x * 4 + FI_RGBA_ALPHA]});
        }
    }
    FreeImage_Unload(rgba);
    return out;
}

} // namespace

// A new user's steps: make the example assets, then run the demo on the
// "rubber" example.
TEST(RubberDemo, DragsThePuppetAndWritesEveryFrame) {
    ScopedTempDir dir("orvane-rubber-demo");
    const std::string examples = dir.file("examples");
    const std::string source = ORVANE_EXAMPLES_DIR;
    // Joined by &&, the first step that fails gives the status.
    ASSERT_EQ(exitCode("mkdir -p " + quote(examples + "/rubber") + " && cp " + quote(source + "/make-assets.py") +
                       " " + quote(examples) + " && cp " + quote(source + "/rubber/config.json") + " " +
                       quote(examples + "/rubber") + " && python3 " + quote(examples + "/make-assets.py")),
              0);
    const std::string log = dir.file("log.txt");
    const std::string out = dir.file("out%04d.png");
    ASSERT_EQ(exitCode(quote(ORVANE_RUBBER_DEMO_PATH) + " " + quote(examples + "/rubber") + " -o " + quote(out) +
                       " >" + quote(log) + " 2>&1"),
              0)
        << Orvane::Test::readFileBytes(log);

    struct stat info;
    // Frames count from 0, so the last is 59.
    EXPECT_EQ(::stat(dir.file("out0059.png").c_str(), &info), 0);
    EXPECT_NE(::stat(dir.file("out0060.png").c_str(), &info), 0);
    int w0 = 0, h0 = 0, w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<unsigned char> first = loadPng(dir.file("out0000.png"), w0, h0);
    const std::vector<unsigned char> before = loadPng(dir.file("out0009.png"), w1, h1);
    const std::vector<unsigned char> dragged = loadPng(dir.file("out0020.png"), w2, h2);
    ASSERT_EQ(w0, 320);
    ASSERT_EQ(h0, 240);
    // An unreadable frame 20 would be empty and pass the last check as "different"; equal sizes
    // rule that out.
    ASSERT_EQ(first.size(), dragged.size());
    // The figure covers the centre; the background shows in the corner.
    const size_t centre = (static_cast<size_t>(120) * 320 + 160) * 4;
    // Byte 154240 against byte 0: only the red values are compared.
    EXPECT_NE(first[centre], first[0]);
    // Nothing moves before the drag; the drag bends the picture.
    EXPECT_EQ(first, before);
    EXPECT_NE(first, dragged);
}

TEST(RubberDemo, RefusesBadArgumentsAndTemplates) {
    ScopedTempDir dir("orvane-rubber-demo");
    const std::string demo = quote(ORVANE_RUBBER_DEMO_PATH);
    const std::string quiet = " >/dev/null 2>&1";
    EXPECT_EQ(exitCode(demo + quiet), 2);
    // This output name has no field for the frame number. Bad arguments exit with 2, an unusable
    // template with 1.
    EXPECT_EQ(exitCode(demo + " " + quote(dir.path()) + " -o out.png" + quiet), 2);
    // A folder without a template, and a template without a "puppet" layer.
    EXPECT_EQ(exitCode(demo + " " + quote(dir.file("none")) + " -o " + quote(dir.file("a%d.png")) + quiet), 1);
    // Written only now, with an empty layer list, so the folder has a template but no puppet.
    Orvane::Test::writeFileText(dir.file("config.json"),
                                R"({"type":1,"version":"2.0.0","fps":30,"main":"main","comps":[{"name":"main",)"
                                R"("size":[32,32],"duration":2,"layers":[]}]})");
    EXPECT_EQ(exitCode(demo + " " + quote(dir.path()) + " -o " + quote(dir.file("a%d.png")) + quiet), 1);
}

#endif
