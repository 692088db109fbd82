#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/Shell.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestVideo.h"

using Orvane::Test::runShell;
using Orvane::Test::ScopedTempDir;
using Orvane::Test::shellQuote;

namespace {

bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The engine installed into a temporary prefix, as `cmake --install` does it
// for a user.
class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(mDir.path().empty());
        ASSERT_EQ(runShell(shellQuote(ORVANE_CMAKE_COMMAND) + " --install " + shellQuote(ORVANE_BUILD_DIR) +
                           " --prefix " + shellQuote(prefix())),
                  0);
    }

    std::string prefix() const { return mDir.file("prefix"); }
    std::string libDir() const { return prefix() + "/" + ORVANE_INSTALL_LIBDIR; }
    std::string includeDir() const { return prefix() + "/" + ORVANE_INSTALL_INCLUDEDIR + "/orvane"; }

    // Configures and builds examples/host-edit against the prefix with
    // find_package; the program's path, empty when it did not build.
    std::string buildExample() {
        const std::string build = mDir.file("host-edit-build");
        const std::string configure =
            shellQuote(ORVANE_CMAKE_COMMAND) + " -S " +
            shellQuote(std::string(ORVANE_SOURCE_DIR) + "/examples/host-edit") + " -B " + shellQuote(build) +
            " -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=" + shellQuote(prefix()) +
            " -DCMAKE_CXX_COMPILER=" + shellQuote(ORVANE_CXX_COMPILER);
        if (runShell(configure) != 0 ||
            runShell(shellQuote(ORVANE_CMAKE_COMMAND) + " --build " + shellQuote(build)) != 0) {
            return std::string();
        }
        return build + "/host-edit";
    }

    // A user's copy of examples/edit-basic with its assets made.
    std::string editBasic() {
        const std::string examples = mDir.file("examples");
        const std::string source = std::string(ORVANE_SOURCE_DIR) + "/examples";
        const std::string folder = examples + "/edit-basic";
        const int made = runShell(
            "mkdir -p " + shellQuote(folder) + " && cp " + shellQuote(source + "/make-assets.py") + " " +
            shellQuote(examples) + " && cp " + shellQuote(source + "/edit-basic/project.json") + " " +
            shellQuote(folder) + " && python3 " + shellQuote(examples + "/make-assets.py"));
        return made == 0 ? folder : std::string();
    }

    ScopedTempDir mDir{"orvane-package"};
};

} // namespace

// The prefix holds the library, the host's headers at their include paths,
// the CMake package and the pkg-config file; a program compiled and linked
// with nothing but pkg-config's flags reaches the engine.
TEST_F(PackageTest, InstallGivesLibraryHeadersCMakePackageAndPkgConfig) {
    for (const std::string& file :
         {libDir() + "/liborvane.so", includeDir() + "/host/QZEditManager.h",
          includeDir() + "/host/QZTrackGroup.h", includeDir() + "/postprocess/QZVideoCompositor.h",
          includeDir() + "/postprocess/QZReverseVideo.h", includeDir() + "/platform/MainQueue.h",
          libDir() + "/cmake/Orvane/OrvaneConfig.cmake", libDir() + "/cmake/Orvane/OrvaneConfigVersion.cmake",
          libDir() + "/cmake/Orvane/OrvaneTargets.cmake", libDir() + "/pkgconfig/orvane.pc"}) {
        EXPECT_TRUE(exists(file)) << file;
    }

    const std::string pkgConfig = "PKG_CONFIG_PATH=" + shellQuote(libDir() + "/pkgconfig") + " pkg-config ";
    std::string flags;
    ASSERT_EQ(runShell(pkgConfig + "--cflags --libs orvane", &flags), 0);
    EXPECT_EQ(flags, "-I" + includeDir() + " -L" + libDir() + " -lorvane \n");
    std::string version;
    ASSERT_EQ(runShell(pkgConfig + "--modversion orvane", &version), 0);
    EXPECT_FALSE(version.empty());

    // Every installed host header (the compositor and the reverse video
    // too), each included first in a unit of its own, so a header that needs
    // one the package lacks fails to compile.
    std::string headers;
    ASSERT_EQ(runShell("cd " + shellQuote(includeDir()) +
                           " && ls host/*.h postprocess/QZVideoCompositor.h postprocess/QZReverseVideo.h",
                       &headers),
              0);
    std::string units;
    size_t index = 0;
    for (size_t start = 0; start < headers.size();) {
        const size_t end = headers.find('\n', start);
        const std::string header = headers.substr(start, end - start);
        start = end == std::string::npos ? headers.size() : end + 1;
        const std::string unit = mDir.file("unit" + std::to_string(index++) + ".cpp");
        ASSERT_TRUE(Orvane::Test::writeFileText(unit, "#include \"" + header + "\"\n"));
        units += " " + shellQuote(unit);
    }
    ASSERT_GT(index, 10u);
    const std::string program = mDir.file("host-calls");
    // The program calls into the edit options, the compositor and the
    // reverse video, so their code must be in the library, not only their
    // declarations in the headers.
    ASSERT_TRUE(Orvane::Test::writeFileText(
        mDir.file("main.cpp"),
        "#include \"host/QZEditOptions.h\"\n"
        "#include \"postprocess/QZReverseVideo.h\"\n"
        "#include \"postprocess/QZVideoCompositor.h\"\n"
        "int main() {\n"
        "    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a'};\n"
        "    const bool options = QZEditOptions::create()->fps() == 20;\n"
        "    const bool compositor = QZVideoCompositor::contentTypeWithImageData(gif, sizeof(gif)) == "
        "\"gif\" &&\n"
        "                            QZVideoCompositor::create(\"missing.mp4\", \"out.mp4\") == nullptr;\n"
        "    const bool reverse = QZReverseVideo::create(\"\", \"out.mp4\") == nullptr;\n"
        "    return options && compositor && reverse ? 0 : 1;\n"
        "}\n"));
    ASSERT_EQ(runShell(shellQuote(ORVANE_CXX_COMPILER) + " -std=c++17 -o " + shellQuote(program) + " " +
                       shellQuote(mDir.file("main.cpp")) + units + " $(" + pkgConfig +
                       "--cflags --libs orvane) -Wl,-rpath," + shellQuote(libDir())),
              0);
    EXPECT_EQ(runShell("cd " + shellQuote(mDir.path()) + " && " + shellQuote(program) + " 2>/dev/null"), 0);
}

// The example host builds the edit-basic project through the host classes of
// the installed library; its movie shows what the player's export of the
// project document shows, frame by frame, and carries the music.
TEST_F(PackageTest, ExampleHostExportsWhatThePlayerExportsOfTheDocument) {
    const std::string hostEdit = buildExample();
    ASSERT_FALSE(hostEdit.empty());
    const std::string folder = editBasic();
    ASSERT_FALSE(folder.empty());

    ASSERT_EQ(runShell("cd " + shellQuote(folder) + " && " + shellQuote(hostEdit) + " host.mp4 2>/dev/null"),
              0);
    ASSERT_EQ(runShell("cd " + shellQuote(folder) + " && " + shellQuote(ORVANE_PLAYER_PATH) +
                       " export project.json -o player.mp4 2>/dev/null"),
              0);

    std::vector<std::string> host;
    std::vector<std::string> player;
    Orvane::Test::decodeRgbFrames(folder + "/host.mp4", folder + "/host.rgb", 160, 90, host);
    Orvane::Test::decodeRgbFrames(folder + "/player.mp4", folder + "/player.rgb", 160, 90, player);
    // 3.5 s at 30 fps.
    ASSERT_EQ(player.size(), 105u);
    ASSERT_EQ(host.size(), player.size());
    for (size_t k = 0; k < host.size(); ++k) {
        EXPECT_GE(Orvane::Test::psnrRgb(host[k], player[k]), 40.0) << "frame " << k;
    }
    // The music, at its volume and with its fade-out: the same mix, within
    // what the AAC encoder makes of it.
    EXPECT_EQ(Orvane::Test::probeAudioEntry(folder + "/host.mp4", "stream", "codec_name"), "aac");
    const std::vector<float> hostSound = Orvane::Test::decodeWithFfmpeg(folder + "/host.mp4");
    const std::vector<float> playerSound = Orvane::Test::decodeWithFfmpeg(folder + "/player.mp4");
    ASSERT_GT(playerSound.size(), 44100u * 2 * 3);
    ASSERT_EQ(hostSound.size(), playerSound.size());
    double signal = 0.0;
    double noise = 0.0;
    for (size_t i = 0; i < playerSound.size(); ++i) {
        signal += static_cast<double>(playerSound[i]) * playerSound[i];
        noise += static_cast<double>(hostSound[i] - playerSound[i]) * (hostSound[i] - playerSound[i]);
    }
    ASSERT_GT(signal, 0.0);
    EXPECT_TRUE(noise == 0.0 || 10.0 * std::log10(signal / noise) >= 40.0) << signal << " / " << noise;
}

// Without its argument the example shows its use; without the assets it
// says so, and writes nothing.
TEST_F(PackageTest, ExampleHostRefusesAMissingArgumentAndMissingAssets) {
    const std::string hostEdit = buildExample();
    ASSERT_FALSE(hostEdit.empty());
    const std::string empty = mDir.file("empty");
    ASSERT_EQ(runShell("mkdir -p " + shellQuote(empty)), 0);

    std::string said;
    EXPECT_EQ(runShell("cd " + shellQuote(empty) + " && " + shellQuote(hostEdit) + " 2>&1", &said), 2);
    EXPECT_NE(said.find("usage: host-edit OUT.mp4"), std::string::npos) << said;
    said.clear();
    EXPECT_EQ(runShell("cd " + shellQuote(empty) + " && " + shellQuote(hostEdit) + " out.mp4 2>&1", &said),
              1);
    EXPECT_NE(said.find("make-assets.py"), std::string::npos) << said;
    EXPECT_FALSE(exists(empty + "/out.mp4"));
}
