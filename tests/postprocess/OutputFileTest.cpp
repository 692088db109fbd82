// An output is renamed over its name only when that name is free or a
// regular file: a FIFO, a device or a folder under the name is never
// replaced, whether it was there before the job or came while it ran. Its
// content, written, copied or moved in from another file system, fails
// with the system's reason when the file cannot take it all.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "postprocess/OutputFile.h"
#include "support/media/ScopedTempDir.h"

namespace {

using Orvane::Test::ScopedTempDir;

int entries(const std::string& folder) {
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            count += name != "." && name != ".." ? 1 : 0;
        }
        closedir(dir);
    }
    return count;
}

TEST(OutputFile, NamesThatAreNotRegularFilesAreNeverReplaced) {
    ScopedTempDir dir("orvane-output-file");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ::mkdir(dir.file("folder").c_str(), 0755);
    const std::string refused[] = {dir.file("fifo"), dir.file("folder"), "/dev/null"};
    for (const std::string& path : refused) {
        OutputFile out(path);
        std::string error;
        EXPECT_FALSE(out.reserve(error)) << path;
        EXPECT_EQ(error, "not a regular file") << path;
        EXPECT_TRUE(out.partPath().empty()) << path;
    }
    EXPECT_EQ(entries(dir.path()), 2);

    // A regular file is replaced; a name that became a FIFO meanwhile is not.
    Orvane::Test::writeFileText(dir.file("earlier"), "earlier");
    {
        OutputFile out(dir.file("earlier"));
        std::string error;
        ASSERT_TRUE(out.reserve(error)) << error;
        Orvane::Test::writeFileText(out.partPath(), "new");
        EXPECT_TRUE(out.commit(error)) << error;
    }
    EXPECT_EQ(Orvane::Test::readFileBytes(dir.file("earlier")), "new");
    {
        OutputFile out(dir.file("later"));
        std::string error;
        ASSERT_TRUE(out.reserve(error)) << error;
        ASSERT_EQ(::mkfifo(dir.file("later").c_str(), 0644), 0);
        EXPECT_FALSE(out.commit(error));
        EXPECT_EQ(error, "not a regular file");
    }
    struct stat info {};
    EXPECT_TRUE(::stat(dir.file("later").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_EQ(entries(dir.path()), 4) << "no part file left";
}

// Bytes that do not tell their position apart from a cut or a shift.
std::string countingBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

TEST(OutputFile, ContentIsWrittenWholeOrFailsWithTheReason) {
    ScopedTempDir dir("orvane-output-content");
    const std::string bytes = countingBytes(300000);
    Orvane::Test::writeFileText(dir.file("source"), bytes);
    // Another file system than the output's, when the machine has one at
    // hand: the move is then a copy.
    std::string otherSource;
    struct stat here {};
    struct stat shm {};
    if (::stat(dir.path().c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && shm.st_dev != here.st_dev &&
        ::access("/dev/shm", W_OK) == 0) {
        otherSource = "/dev/shm/orvane-output-file-" + std::to_string(::getpid());
    }

    // Whole: each way gives the same bytes; a move removes its source.
    {
        OutputFile written(dir.file("written"));
        OutputFile copied(dir.file("copied"));
        OutputFile moved(dir.file("moved"));
        std::string error;
        ASSERT_TRUE(written.reserve(error) && copied.reserve(error) && moved.reserve(error)) << error;
        EXPECT_TRUE(written.write(bytes.data(), bytes.size(), error)) << error;
        EXPECT_TRUE(copied.copyFrom(dir.file("source"), error)) << error;
        const std::string from = otherSource.empty() ? dir.file("moving") : otherSource;
        Orvane::Test::writeFileText(from, bytes);
        EXPECT_TRUE(moved.moveFrom(from, error)) << error;
        EXPECT_NE(::access(from.c_str(), F_OK), 0);
        EXPECT_TRUE(written.commit(error) && copied.commit(error) && moved.commit(error)) << error;
    }
    for (const char* name : {"written", "copied", "moved"}) {
        EXPECT_EQ(Orvane::Test::readFileBytes(dir.file(name)), bytes) << name;
    }

    // A device that takes nothing: the copy says why.
    std::string error;
    if (::access("/dev/full", W_OK) == 0) {
        EXPECT_FALSE(OutputFile::copyFile(dir.file("source"), "/dev/full", error));
        EXPECT_EQ(error, std::strerror(ENOSPC));
    }

    // Files that cannot grow past 64 KiB (the signal ignored, each write past
    // it fails as on a full disk): every way fails with the reason, and the
    // part file goes with the output object.
    if (!otherSource.empty()) {
        Orvane::Test::writeFileText(otherSource, bytes);
    }
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const rlimit limited{65536, previous.rlim_max};
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool wrote = false;
    bool copied = false;
    bool moved = false;
    std::string writeError;
    std::string copyError;
    std::string moveError;
    {
        OutputFile out(dir.file("limited"));
        if (out.reserve(error)) {
            wrote = out.write(bytes.data(), bytes.size(), writeError);
            copied = out.copyFrom(dir.file("source"), copyError);
            moved = !otherSource.empty() && out.moveFrom(otherSource, moveError);
        }
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(writeError, std::strerror(EFBIG));
    EXPECT_FALSE(copied);
    EXPECT_EQ(copyError, std::strerror(EFBIG));
    if (!otherSource.empty()) {
        EXPECT_FALSE(moved);
        EXPECT_EQ(moveError, std::strerror(EFBIG));
        // Kept for the caller, who knows whether it is still wanted.
        EXPECT_EQ(::access(otherSource.c_str(), F_OK), 0);
        ::unlink(otherSource.c_str());
    }
    EXPECT_EQ(entries(dir.path()), 4) << "the source and the three outputs, no part file";
}

} // namespace

// Names up to the longest a folder takes: the part file's name (the output's
// name and some 30 bytes) was longer than that, and the output could not be
// written. The part file is now hidden in the same folder under a shortened
// name, cut at a character's start, and the output comes out whole.
TEST(OutputFile, NamesUpToTheLongestAreWritten) {
    ScopedTempDir dir("orvane-output-long-names");
    const std::string accent = "\xC3\xA9"; // a two-byte character
    std::string accented;
    while (accented.size() + accent.size() <= 255) {
        accented += accent;
    }
    for (const std::string& name :
         {std::string(255, 'n'), std::string(240, 'n') + ".mp4", accented, std::string("short")}) {
        SCOPED_TRACE(name.size());
        OutputFile out(dir.file(name));
        std::string error;
        ASSERT_TRUE(out.reserve(error)) << error;
        const std::string part = out.partPath();
        const std::string partName = part.substr(part.find_last_of('/') + 1);
        EXPECT_EQ(part.substr(0, part.size() - partName.size()), dir.path() + "/");
        EXPECT_EQ(partName[0], '.');
        EXPECT_LE(partName.size(), 255u);
        // The name's beginning, with no character cut in two.
        const std::string kept = partName.substr(1, partName.find('.', 1) - 1);
        EXPECT_EQ(name.rfind(kept, 0), 0u) << kept;
        if (name == accented) {
            EXPECT_EQ(kept.size() % accent.size(), 0u) << kept;
        }
        EXPECT_TRUE(out.write("data", 4, error)) << error;
        EXPECT_TRUE(out.commit(error)) << error;
        EXPECT_EQ(Orvane::Test::readFileBytes(dir.file(name)), "data");
        EXPECT_EQ(entries(dir.path()), 1);
        ::unlink(dir.file(name).c_str());
    }
}
