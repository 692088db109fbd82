// Template folders and sound files a project document names that can be
// read but not used where they stand: a folder of another kind than its
// track or effect takes, a "pack" of another type, a config.json that is
// cut short or past the document size limit, a data file of the wrong
// kind for its effect, an audio track's "pack" in the media tracks' object
// form. Drawn without them, the project lost its sticker, filter or sound
// while every command exited 0; now info lists each and render, export and
// preview refuse with one line saying what the folder is and what the
// track needs, writing nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/ScopedEnv.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedEnv;
using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

// A 16 x 16 template of one empty composition declaring `modType`.
std::string emptyTemplate(int modType) {
    return R"({"type":513,"mod_type":)" + std::to_string(modType) +
           R"(,"fps":10,"main":"main","size":[16,16],
        "comps":[{"name":"main","size":[16,16],"duration":2,"layers":[]}]})";
}

const char* const kEffectBase = R"("base":{"uuid":"e0","start":0.0,"dur":0.1,"fo_type":3,"ext_type":2,"speed":1.0})";

// A track object that names template folder "folder" by a "pack" of `type`,
// as each kind of holder writes it.
struct Holder {
    const char* name;
    // The "type" the folder's "pack" must have, and its "mod_type".
    int type;
    int modType;
    // What the line says the track needs.
    const char* needs;
    std::string (*track)(int type);
};

std::string folderMediaTrack(const std::string& base, const std::string& media) {
    return R"({"type":0,"base":{"id":"t0","t_sta":0.0,"t_dur":0.1,"mat":[8,8,1,1,0,1])" + base +
           R"(},"media":{"pack":{"type":4,"w":16,"h":16,"path":"pic.png"})" + media + "}}";
}

std::string textTrack(const std::string& text) {
    return R"({"type":2,"base":{"id":"t0","t_sta":0.0,"t_dur":0.1,"mat":[8,8,1,1,0,1]},
        "text_o":{"t_attr":{"cont":"A","f_size":8.0},)" +
           text + "}}";
}

std::string packOf(int type) {
    return R"({"type":)" + std::to_string(type) + R"(,"w":16,"h":16,"path":"folder","ext":{}})";
}

const Holder kHolders[] = {
    {"sticker", 5, 66, "a sticker track needs a sticker template",
     [](int type) {
         return R"({"type":1,"base":{"id":"t0","t_sta":0.0,"t_dur":0.1,"mat":[8,8,1,1,0,1]},"sticker":{"pack":)" +
                packOf(type) + "}}";
     }},
    {"filter", 9, 2, "a track filter needs a filter template",
     [](int type) {
         return folderMediaTrack(R"(,"f_eff":{"filters":[{)" + std::string(kEffectBase) +
                               R"(,"filter":{"alpha":1.0,"pack":)" + packOf(type) + "}}]}",
                           "");
     }},
    {"transition", 10, 1, "a transition needs a transition template",
     [](int type) {
         return folderMediaTrack("", R"(,"tran":{)" + std::string(kEffectBase) + R"(,"tran":{"pack":)" + packOf(type) + "}}");
     }},
    {"animation", 11, 4, "an in or out animation needs an animation template",
     [](int type) {
         return folderMediaTrack(R"(,"va_eff":{"anims":[{)" + std::string(kEffectBase) + R"(,"anim":{"pack":)" +
                               packOf(type) + "}}]}",
                           "");
     }},
    {"style", 6, 7, "a text track's \"style_p\" needs a text style template",
     [](int type) { return textTrack(R"("style_p":)" + packOf(type)); }},
    {"bubble", 7, 6, "a text track's \"bubble\" needs a text bubble template",
     [](int type) { return textTrack(R"("t_anims":{"bubble":)" + packOf(type) + R"(,"t_anims":[]})"); }},
};

void PrintTo(const Holder& holder, std::ostream* os) { *os << holder.name; }

class PlayerProjectFoldersTest : public ::testing::TestWithParam<Holder> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Orvane::Test::writeTestImage(dir.file("pic.png"), Orvane::Test::TestImageFormat::PNG32, 16, 16,
                                                 [](int, int) { return Orvane::Test::Rgba8(0, 200, 0, 255); }));
    }

    CommandRun player(const std::vector<std::string>& args) { return runPlayerWithin(60, args, io); }

    // The project of one track, named by the one group.
    std::string project(const std::string& track) {
        const std::string path = dir.file("project.json");
        Orvane::Test::writeFileText(path, R"({"options":{"width":16,"height":16,"fps":10},"composite":[],
            "base":{"dur_f":1,"tracks":[)" + track + R"(],"groups":[{"id":"g","tracks":["t0","a0"]}]}})");
        return path;
    }

    // Info lists `listed` alone; render refuses with one line holding each
    // of `named` and writes nothing.
    void expectListedAndRefused(const std::string& document, const std::string& listed,
                                const std::vector<std::string>& named) {
        const CommandRun info = player({"info", document});
        EXPECT_EQ(info.code, 0) << info.err;
        EXPECT_NE(info.out.find("\"valid\": false"), std::string::npos) << info.out;
        EXPECT_EQ(missingOf(info.out), std::vector<std::string>{listed}) << info.out;
        const CommandRun run = player({"render", document, "--frame", "0", "-o", out.file("f.png")});
        EXPECT_EQ(run.code, 1) << run.err;
        expectOneLineNaming(run, named);
        EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{});
    }

    ScopedTempDir dir{"orvane-player-folders"};
    ScopedTempDir io{"orvane-player-folders-io"};
    ScopedTempDir out{"orvane-player-folders-out"};
};

} // namespace

// Each holder with a folder of its own kind draws; with a folder of another
// kind, a "pack" of another type or a config.json cut short, it is listed
// and refused, the line saying what the folder is and what the track needs.
TEST_P(PlayerProjectFoldersTest, FoldersOfAnotherKindOrBrokenAreListedAndRefused) {
    const Holder& holder = GetParam();
    // Another kind's "mod_type": a sticker's, or a filter's for a sticker.
    const int otherModule = holder.modType == 66 ? 2 : 66;
    const char* otherKind = holder.modType == 66 ? "a filter" : "a sticker";
    const std::string folder = templateFolder(dir, "folder", emptyTemplate(holder.modType));
    const std::string document = project(holder.track(holder.type));
    const CommandRun good = player({"render", document, "--frame", "0", "-o", out.file("f.png")});
    EXPECT_EQ(good.code, 0) << good.err;
    std::filesystem::remove(out.file("f.png"));

    Orvane::Test::writeFileText(folder + "/config.json", emptyTemplate(otherModule));
    expectListedAndRefused(document, "folder",
                           {"folder: its \"mod_type\" " + std::to_string(otherModule) + " is " + otherKind + "; " +
                            holder.needs});

    Orvane::Test::writeFileText(folder + "/config.json", R"({"type":513,"mod_type":)");
    expectListedAndRefused(document, "folder", {"folder: config.json is not JSON", holder.needs});

    // The right folder under a "pack" of another type.
    Orvane::Test::writeFileText(folder + "/config.json", emptyTemplate(holder.modType));
    const int otherType = holder.type == 5 ? 6 : 5;
    expectListedAndRefused(project(holder.track(otherType)), "folder",
                           {"folder: its \"pack\" of \"type\" " + std::to_string(otherType),
                            "needs \"type\" " + std::to_string(holder.type)});
}

INSTANTIATE_TEST_SUITE_P(Holders, PlayerProjectFoldersTest, ::testing::ValuesIn(kHolders),
                         [](const ::testing::TestParamInfo<Holder>& info) { return std::string(info.param.name); });

namespace {

class PlayerProjectFilesTest : public PlayerProjectFoldersTest {};

const Holder& stickerHolder() { return kHolders[0]; }

} // namespace

// A config.json past the 64 MiB a document may have, plain (sparse, so the
// test writes nothing): the line says so, not only that it cannot be read;
// export and preview refuse as render does; "info" on the folder itself
// says it too.
TEST_F(PlayerProjectFilesTest, ConfigPastTheDocumentLimitIsNamedWithTheLimit) {
    const std::string folder = templateFolder(dir, "folder", emptyTemplate(66));
    ASSERT_EQ(::truncate((folder + "/config.json").c_str(), (64 << 20) + 1), 0);
    const std::string document = project(stickerHolder().track(5));
    expectListedAndRefused(document, "folder", {"folder: config.json is larger than the 64 MiB allowed"});
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", document, "-o", out.file("e.mp4")},
          std::vector<std::string>{"preview", document}}) {
        const CommandRun run = player(args);
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find("config.json is larger than the 64 MiB allowed"), std::string::npos) << run.err;
    }
    EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{});
    const CommandRun info = player({"info", folder});
    EXPECT_EQ(info.code, 1) << info.err;
    EXPECT_NE(info.err.find("larger than the 64 MiB allowed"), std::string::npos) << info.err;
}

// A data file of the wrong kind for its effect: JW_Gamma reads one number
// per frame from an array, so an object loads nothing and the sticker was
// drawn without its effect.
TEST_F(PlayerProjectFilesTest, EffectDataFileOfTheWrongKindIsListedAndRefused) {
    const std::string folder = templateFolder(dir, "folder", R"({"type":513,"mod_type":66,"fps":10,"main":"main",
        "size":[16,16],"comps":[{"name":"main","size":[16,16],"duration":2,"layers":[
            {"type":1,"uuid":"toned","source":"solid","range":[0,2],
             "effects":[{"name":"JW_Gamma","data":"gamma.json"}]}]}],
        "assets":[{"key":"solid","type":4,"name":"#FF808080","size":[16,16]}]})");
    ::mkdir((folder + "/datas").c_str(), 0755);
    Orvane::Test::writeFileText(folder + "/datas/gamma.json", "[2.0]");
    const std::string document = project(stickerHolder().track(5));
    const CommandRun good = player({"render", document, "--frame", "0", "-o", out.file("f.png")});
    EXPECT_EQ(good.code, 0) << good.err;
    std::filesystem::remove(out.file("f.png"));

    Orvane::Test::writeFileText(folder + "/datas/gamma.json", R"({"gamma":2.0})");
    expectListedAndRefused(document, "folder/datas/gamma.json",
                           {"folder/datas/gamma.json: it holds an object, not an array",
                            "\"data\" of effect \"JW_Gamma\""});
}

// An audio track's "pack" in the media tracks' form is read as its path:
// the MP4 has the sound the document asks for. One whose object names no
// sound file is refused, naming the track, instead of a silent MP4.
TEST_F(PlayerProjectFilesTest, AudioTrackPackAsAnObjectIsHeardOrRefused) {
    ASSERT_TRUE(Orvane::Test::writeIndexWav(dir.file("tone.wav"), 4410, 2, 44100));
    const std::string audio = R"({"type":3,"id":"a0","start":0.0,"offset":0.0,"dur":0.1,"pack":)";
    std::string document = project(audio + R"({"type":4,"path":"tone.wav"}})");
    const CommandRun run = player({"render", document, "-o", out.file("r.mp4")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(probe(out.file("r.mp4"), "a:0", "stream=codec_type"), "audio\n");
    std::filesystem::remove(out.file("r.mp4"));

    document = project(audio + R"({"type":3,"file":"tone.wav"}})");
    expectListedAndRefused(document, "audio track a0", {"audio track a0: its \"pack\" names no sound file"});
}

// A "composite" list written as one object, or holding a track, used to be
// refused as showing composites the document does not have (or taken as
// valid, the track lost): the cause is named.
TEST_F(PlayerProjectFilesTest, CompositeListsOfAnotherFormAreNamedByTheirCause) {
    const std::string sub = R"({"name":"sub1","width":16,"height":16,"dur_f":1,"fps":10,"tracks":[],"groups":[]})";
    const std::string showing =
        R"({"type":0,"base":{"id":"t0","t_sta":0.0,"t_dur":0.1},"media":{"pack":{"type":2,"comp":"sub1"}}})";
    const struct {
        const char* name;
        std::string list;
        std::string tracks;
        std::string cause;
    } cases[] = {
        {"object", sub, showing, R"("composite" is an object, not an array of composite objects)"},
        {"track", "[" + sub + R"(,{"type":0,"base":{"id":"lost"},"media":{}}])", showing,
         R"("composite" entry 1 is a track (it has a "type" and no "tracks"), not a composite)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string document = dir.file("project.json");
        Orvane::Test::writeFileText(document, R"({"options":{"width":16,"height":16,"fps":10},"composite":)" +
                                                  c.list + R"(,"base":{"dur_f":1,"tracks":[)" + c.tracks +
                                                  R"(],"groups":[{"id":"g","tracks":["t0"]}]}})");
        const CommandRun info = player({"info", document});
        EXPECT_EQ(info.code, 0) << info.err;
        const std::vector<std::string> missing = missingOf(info.out);
        ASSERT_FALSE(missing.empty()) << info.out;
        EXPECT_EQ(missing.front().rfind(c.cause, 0), 0u) << info.out;
        if (std::string(c.name) == "object") {
            const CommandRun run = player({"render", document, "--frame", "0", "-o", out.file("f.png")});
            EXPECT_EQ(run.code, 1) << run.err;
            EXPECT_NE(run.err.find("the project's \"composite\" list cannot be read as written: " + c.cause),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(namesIn(out.path()), std::vector<std::string>{});
        }
    }
}
