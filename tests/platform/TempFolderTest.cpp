/*
 * Checks the process's temporary folder: path() keeps giving one directory open to its owner
 * alone, and createFile makes a file there under a plain name that is not yet taken. Both tests
 * work in that same folder, so the first unlinks what it put there.
 */
#include <gtest/gtest.h>

#include <string>

#include <cstdlib>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/TempFolder.h"

using Orvane::Platform::TempFolder;

TEST(TempFolder, PrivateFolderAndExclusiveFiles) {
    const std::string folder = TempFolder::path();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(TempFolder::path(), folder) << "one folder per process";
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::string error;
    const std::string file = TempFolder::createFile("temp_video.mp4", &error);
    EXPECT_EQ(file, folder + "/temp_video.mp4") << error;
    EXPECT_EQ(::access(file.c_str(), F_OK), 0);
    // The same name again is refused rather than reused.
    EXPECT_TRUE(TempFolder::createFile("temp_video.mp4", &error).empty());
    EXPECT_FALSE(error.empty());
    // So is a link planted under a name.
    ASSERT_EQ(::symlink("/etc/passwd", (folder + "/planted").c_str()), 0);
    EXPECT_TRUE(TempFolder::createFile("planted", &error).empty());

    for (const char* bad : {"", ".", "..", "a/b", "../escape"}) {
        EXPECT_TRUE(TempFolder::file(bad).empty()) << bad;
        EXPECT_TRUE(TempFolder::createFile(bad, &error).empty()) << bad;
    }
    ::unlink(file.c_str());
    ::unlink((folder + "/planted").c_str());
}

// The child inherits the parent's exit handlers through fork; if they removed the folder there,
// the parent would lose files it still uses.
TEST(TempFolder, AForkedChildLeavesTheFolderAtExit) {
    const std::string folder = TempFolder::path();
    ASSERT_FALSE(folder.empty());
    const pid_t child = fork();
    if (child == 0) {
        std::exit(0); // runs the exit handlers
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(::access(folder.c_str(), F_OK), 0);
}
