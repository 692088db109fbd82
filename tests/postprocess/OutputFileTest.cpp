// An output is renamed over its name only when that name is free or a
// regular file: a FIFO, a device or a folder under the name is never
// replaced, whether it was there before the job or came while it ran.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <dirent.h>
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

} // namespace
