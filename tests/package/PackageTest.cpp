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

    // The frames of a 160x90 movie, compared with another's.
    static void expectSameFrames(const std::string& movie, const std::string& other) {
        std::vector<std::string> frames;
        std::vector<std::string> others;
        Orvane::Test::decodeRgbFrames(movie, movie + ".rgb", 160, 90, frames);
        Orvane::Test::decodeRgbFrames(other, other + ".rgb", 160, 90, others);
        // 3.5 s at 30 fps.
        ASSERT_EQ(frames.size(), 105u);
        ASSERT_EQ(others.size(), frames.size());
        for (size_t k = 0; k < frames.size(); ++k) {
            EXPECT_GE(Orvane::Test::psnrRgb(frames[k], others[k]), 40.0) << "frame " << k;
        }
    }

    // A user's copy of examples/edit-basic with its assets made.
    std::string editBasic() {
        const std::string examples = mDir.file("examples");
        const std::string source = std::string(ORVANE_SOURCE_DIR) + "/examples";
        const std::string folder = examples + "/edit-basic";
        const int made = runShell("mkdir -p " + shellQuote(folder) + " && cp " +
                                  shellQuote(source + "/make-assets.py") + " " + shellQuote(examples) +
                                  " && cp " + shellQuote(source + "/edit-basic/project.json") + " " +
                                  shellQuote(source + "/edit-basic/titled.json") + " " + shellQuote(folder) +
                                  " && python3 " + shellQuote(examples + "/make-assets.py"));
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

    expectSameFrames(folder + "/host.mp4", folder + "/player.mp4");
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

// The example host opens a project document through the installed headers,
// gives its title another text, saves the edit and exports it: the saved
// document holds the text and reopens, in the host and in the player, to
// the movie the host made. Its standard output is its own line alone (the
// engine's lines go to standard error). A document naming a missing file,
// or broken JSON, is refused with the player's reason and writes nothing.
TEST_F(PackageTest, ExampleHostOpensEditsSavesAndExportsADocument) {
    const std::string hostEdit = buildExample();
    ASSERT_FALSE(hostEdit.empty());
    const std::string folder = editBasic();
    ASSERT_FALSE(folder.empty());
    const std::string in = "cd " + shellQuote(folder) + " && ";

    std::string out;
    ASSERT_EQ(runShell(in + shellQuote(hostEdit) + " host.mp4 titled.json Hello saved.json 2>err.txt", &out),
              0)
        << Orvane::Test::readFileBytes(folder + "/err.txt");
    EXPECT_EQ(out, "host.mp4\n");
    // The engine did speak, on standard error.
    EXPECT_NE(Orvane::Test::readFileBytes(folder + "/err.txt").find("[INFO]"), std::string::npos);
    const std::string saved = Orvane::Test::readFileBytes(folder + "/saved.json");
    EXPECT_NE(saved.find("\"cont\":\"Hello\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\"cont\":\"Title\""), std::string::npos) << saved;

    out.clear();
    ASSERT_EQ(
        runShell(in + shellQuote(hostEdit) + " again.mp4 saved.json Hello resaved.json 2>/dev/null", &out),
        0);
    EXPECT_EQ(out, "again.mp4\n");
    EXPECT_EQ(Orvane::Test::readFileBytes(folder + "/resaved.json"), saved);
    ASSERT_EQ(runShell(in + shellQuote(ORVANE_PLAYER_PATH) + " export saved.json -o player.mp4 2>/dev/null"),
              0);
    expectSameFrames(folder + "/host.mp4", folder + "/player.mp4");
    expectSameFrames(folder + "/host.mp4", folder + "/again.mp4");

    std::string gone = Orvane::Test::readFileBytes(folder + "/titled.json");
    ASSERT_NE(gone.find("assets/photo.png"), std::string::npos);
    gone.replace(gone.find("assets/photo.png"), 16, "assets/gone.png");
    ASSERT_TRUE(Orvane::Test::writeFileText(folder + "/gone.json", gone));
    ASSERT_TRUE(Orvane::Test::writeFileText(folder + "/broken.json", "{\n  \"options\": {\"width\": 160,\n"));
    const struct {
        const char* document;
        const char* said;
    } refused[] = {
        {"gone.json",
         "host-edit: cannot open gone.json: the project names files or template folders that cannot "
         "be read: assets/gone.png\n"},
        {"broken.json",
         "host-edit: cannot open broken.json: not a usable project document (a JSON syntax error "
         "at line 3, column "},
    };
    for (const auto& c : refused) {
        std::string said;
        EXPECT_EQ(runShell(in + shellQuote(hostEdit) + " refused.mp4 " + c.document +
                               " Hello refused.json 2>&1 >/dev/null | grep '^host-edit'",
                           &said),
                  0);
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
        EXPECT_FALSE(exists(folder + "/refused.json"));
        EXPECT_FALSE(exists(folder + "/refused.mp4"));
    }
}
