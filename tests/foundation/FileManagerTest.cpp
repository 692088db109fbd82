/*
 * Checks the file helpers against a real folder tree under /tmp that is built before each fixture
 * test and removed after it, so a test may add files of its own. The path, reading and listing
 * tests take their paths from that tree and from a few /dev and /proc entries, so they need a
 * system that has these. The name tests at the end work on plain strings and touch no disk.
 * Buffers handed out through a pointer belong to the caller and are released with free.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileManager.h"

using namespace Orvane::Core;

namespace {

// A scratch folder with a text file, an empty file, a hidden file, a
// subfolder with a file, a FIFO and a dotted folder name.
class FileManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orvane_fm_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        write(mRoot + "/a.ttf", "font-bytes");
        write(mRoot + "/empty.txt", "");
        write(mRoot + "/.hidden", "secret");
        ASSERT_EQ(mkdir((mRoot + "/sub").c_str(), 0755), 0);
        write(mRoot + "/sub/b.ttf", "b");
        ASSERT_EQ(mkfifo((mRoot + "/pipe").c_str(), 0644), 0);
        ASSERT_EQ(mkdir((mRoot + "/x.d").c_str(), 0755), 0);
    }

    void TearDown() override {
        std::error_code error;
        // The error_code form reports failure without throwing. Links are removed as links, so the
        // one a test points back at the root is not followed.
        std::filesystem::remove_all(mRoot, error);
        ASSERT_FALSE(error) << error.message();
    }

    static void write(const std::string& path, const std::string& text) {
        // The stream closes when the function returns, so the bytes are in the file before a test
        // reads it.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    std::string mRoot;
};

TEST_F(FileManagerTest, PathQueriesOnEveryKindOfPath) {
    struct Case {
        std::string path;
        bool exist, isFile, isDirectory;
        std::string directory;
    };
    // The last column is the parent for a regular file, the path itself for a folder, and empty
    // for everything else. FIFOs and devices exist but count as neither file nor folder.
    const Case cases[] = {
        {mRoot + "/a.ttf", true, true, false, mRoot},
        {mRoot + "/empty.txt", true, true, false, mRoot},
        {mRoot, true, false, true, mRoot},
        {mRoot + "/sub", true, false, true, mRoot + "/sub"},
        {mRoot + "/missing", false, false, false, ""},
        {mRoot + "/pipe", true, false, false, ""},
        {"/dev/zero", true, false, false, ""},
        {"/dev/null", true, false, false, ""},
        {"", false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileManager::exist(c.path), c.exist);
        EXPECT_EQ(FileManager::isFile(c.path), c.isFile);
        EXPECT_EQ(FileManager::isDirectory(c.path), c.isDirectory);
        EXPECT_EQ(FileManager::getDirectory(c.path), c.directory);
        struct stat info;
        EXPECT_EQ(GetFileStat(c.path.c_str(), info), c.exist);
    }
    struct stat info;
    // A null path must be answered with false, not crash.
    EXPECT_FALSE(GetFileStat(nullptr, info));
}

TEST_F(FileManagerTest, ReadFileReadsRegularFilesOnly) {
    char* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(FileManager::readFile(mRoot + "/a.ttf", &data, &length));
    // The terminator is not part of the length: 10 characters are reported, though the buffer
    // holds an eleventh byte.
    EXPECT_EQ(length, 10u);
    EXPECT_STREQ(data, "font-bytes"); // zero-terminated
    free(data);

    data = nullptr;
    // Starts at a wrong value, so the 0 below proves that the length was written.
    length = 99;
    ASSERT_TRUE(FileManager::readFile(mRoot + "/empty.txt", &data, &length));
    EXPECT_EQ(length, 0u);
    // An empty file is a success with a real buffer holding just the terminator, which still has
    // to be freed.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], '\0');
    free(data);

    // Devices, FIFOs (no writer: opening would block), folders and missing
    // paths answer false at once and leave the outputs untouched.
    const std::string refused[] = {"/dev/zero", "/dev/null", "/dev/urandom", mRoot + "/pipe", mRoot,
                                   mRoot + "/missing", ""};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        // Its address marks the pointer as untouched. It is a local, so it must not be freed.
        char sentinel = 'x';
        data = &sentinel;
        length = 1234;
        EXPECT_FALSE(FileManager::readFile(path, &data, &length));
        EXPECT_EQ(data, &sentinel);
        EXPECT_EQ(length, 1234u);
    }
    // Both outputs are required: a null for either one refuses even a readable file.
    EXPECT_FALSE(FileManager::readFile(mRoot + "/a.ttf", nullptr, &length));
    EXPECT_FALSE(FileManager::readFile(mRoot + "/a.ttf", &data, nullptr));
}

TEST_F(FileManagerTest, ReadsAreHeldToTheirSizeLimit) {
    // Sparse: it costs no disk, and is never read.
    const std::string huge = mRoot + "/huge.json";
    write(huge, "");
    // The braces make the shift happen in off_t. 2 << 30 is 2147483648, one more than a 32-bit int
    // can hold.
    ASSERT_EQ(::truncate(huge.c_str(), off_t{2} << 30), 0);
    // Files under /proc give their size as 0: only the bytes read tell.
    const struct {
        std::string path;
        // The limit is inclusive: the 10 bytes of a.ttf pass at 10 and fail at 9.
        size_t maxBytes;
        bool read;
    } cases[] = {
        {mRoot + "/a.ttf", 10, true},
        {mRoot + "/a.ttf", 9, false},
        {huge, FileManager::kMaxDocumentBytes, false},
        {"/proc/self/maps", 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.maxBytes));
        std::string text = "old";
        // Successful calls do not reset errno, so a value left by the previous case would spoil
        // the check for EFBIG.
        errno = 0;
        EXPECT_EQ(FileManager::readFile(c.path, text, c.maxBytes), c.read);
        EXPECT_EQ(errno == EFBIG, !c.read);
        // Unlike the pointer form, a refused read empties the target: "old" does not survive.
        EXPECT_EQ(text, c.read ? "font-bytes" : "");
    }

    // From a descriptor's position, only what remains counts.
    const int fd = FileManager::openRegular(mRoot + "/a.ttf");
    ASSERT_GE(fd, 0);
    // Skips "font-", leaving 5 of the 10 bytes. They fit the limit of 5, which the whole file
    // would exceed.
    ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
    std::string rest;
    EXPECT_TRUE(FileManager::readRest(fd, rest, 5));
    EXPECT_EQ(rest, "bytes");
    ::close(fd);
}

TEST_F(FileManagerTest, ListDirSkipsHiddenAndHonoursDepth) {
    std::vector<std::string> deep;
    EXPECT_TRUE(FileManager::listDir(mRoot, 3, deep));
    // Folder entries come in no fixed order, so both sides are compared sorted.
    std::sort(deep.begin(), deep.end());
    const std::vector<std::string> expectedDeep = {mRoot + "/a.ttf", mRoot + "/empty.txt", mRoot + "/pipe",
                                                   mRoot + "/sub", mRoot + "/sub/b.ttf", mRoot + "/x.d"};
    EXPECT_EQ(deep, expectedDeep);

    std::vector<std::string> shallow;
    // Depth 1 gives the direct entries: sub itself is listed, sub/b.ttf is not.
    EXPECT_TRUE(FileManager::listDir(mRoot, 1, shallow));
    std::sort(shallow.begin(), shallow.end());
    const std::vector<std::string> expectedShallow = {mRoot + "/a.ttf", mRoot + "/empty.txt", mRoot + "/pipe",
                                                      mRoot + "/sub", mRoot + "/x.d"};
    EXPECT_EQ(shallow, expectedShallow);

    // A folder comes before its own entries.
    std::vector<std::string> ordered;
    FileManager::listDir(mRoot, 2, ordered);
    const auto sub = std::find(ordered.begin(), ordered.end(), mRoot + "/sub");
    const auto inner = std::find(ordered.begin(), ordered.end(), mRoot + "/sub/b.ttf");
    // Both must be found before their positions are compared, since end() would make the order
    // check meaningless.
    ASSERT_NE(sub, ordered.end());
    ASSERT_NE(inner, ordered.end());
    EXPECT_LT(sub, inner);

    // A file lists its own folder; paths that are neither file nor folder list nothing.
    std::vector<std::string> fromFile;
    EXPECT_TRUE(FileManager::listDir(mRoot + "/sub/b.ttf", 1, fromFile));
    EXPECT_EQ(fromFile, std::vector<std::string>{mRoot + "/sub/b.ttf"});
    for (const std::string& path : {mRoot + "/missing", mRoot + "/pipe", std::string("/dev/zero")}) {
        std::vector<std::string> none;
        // Having nothing to list is not a failure: the answer is true with an empty result.
        EXPECT_TRUE(FileManager::listDir(path, 3, none)) << path;
        EXPECT_TRUE(none.empty()) << path;
    }
}

TEST_F(FileManagerTest, ListDirDoesNotFollowLinkedFolders) {
    // The link leads back to the root, so following it would repeat the tree inside itself until
    // the depth of 50 ran out.
    ASSERT_EQ(symlink(mRoot.c_str(), (mRoot + "/sub/loop").c_str()), 0);
    std::vector<std::string> out;
    EXPECT_TRUE(FileManager::listDir(mRoot, 50, out));
    EXPECT_EQ(std::count(out.begin(), out.end(), mRoot + "/sub/loop"), 1);
    // Six visible entries and the link make 7. One pass through the link would add at least six
    // more and break the bound.
    EXPECT_LT(out.size(), 10u);
}

TEST(FileManagerNameTest, FileNamesAndSuffixes) {
    struct NameCase {
        const char* path;
        const char* withExtension;
        const char* withoutExtension;
    };
    // Trailing slashes are dropped before the last part is taken. Its last dot splits off the
    // extension, so archive.tar.gz leaves archive.tar and .hidden leaves nothing.
    const NameCase names[] = {
        {"/a/b/clip.mov", "clip.mov", "clip"},
        {"/a/b/", "b", "b"},
        {"/a/b//", "b", "b"},
        {"a", "", ""},
        {"/", "", ""},
        {"", "", ""},
        {"archive.tar.gz", "archive.tar.gz", "archive.tar"},
        {"/x/.hidden", ".hidden", ""},
        {"/a.b/clip", "clip", "clip"},
        {"dir/", "dir", "dir"},
        {"//", "", ""},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileManager::getFileName(c.path, true), c.withExtension);
        EXPECT_EQ(FileManager::getFileName(c.path, false), c.withoutExtension);
    }

    struct SuffixCase {
        const char* path;
        const char* suffix;
    };
    // The suffix is whatever follows the last dot of the whole path, even a dot in a folder name:
    // /a.b/clip gives b/clip. Without a dot the whole path comes back, and case is kept.
    const SuffixCase suffixes[] = {
        {"/a/b/clip.MOV", "MOV"}, {"/a.b/clip", "b/clip"}, {"clip", "clip"}, {"x.", ""}, {"", ""},
    };
    for (const SuffixCase& c : suffixes) {
        EXPECT_EQ(FileManager::suffix(c.path), c.suffix) << c.path;
    }
    EXPECT_EQ(FileManager::getOsSeparator(), '/');
    EXPECT_EQ(FileManager::getOsSeprator(), '/');
}

} // namespace
