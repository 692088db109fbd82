/*
 * Checks how resources turn into packages, packages into JSON, and JSON back into resources. A
 * resource starts from a texture number, a composite, a file path or a sequence's JSON text;
 * createPackageFromResource wraps it, packJson writes it and resourceFromText rebuilds it, falling
 * back to texture 0 when the entry can't be used. Other tests generate small images, videos and
 * sounds and compare the probed size, duration and file type with what was generated. Composites
 * are found through a live edit manager, so those tests keep one, with a GL context, for as long
 * as they run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "edit/model/QZJWEditManager.h"
#include "edit/resources/QZAudioFilePackage.h"
#include "edit/resources/QZCompositePackage.h"
#include "edit/resources/QZMediaFilePackage.h"
#include "edit/resources/QZPackage.h"
#include "edit/resources/QZTexturePackage.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "PackageJson.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestGif.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"

using namespace QZEdit;
using Orvane::Test::ScopedTempDir;
using Orvane::Test::packJson;
using Orvane::Test::resourceFromText;

// The constructor takes texture number, width, height and flip, and the JSON must repeat them in
// exactly this order of members. A texture has no length of its own, so it reports 3 seconds, and
// no file, so its file type is 0.
TEST(QZPackageTest, TexturePackageWritesItsExactJson) {
    QZJWResource texture(7u, 64, 32, true);
    ASSERT_TRUE(texture.isValid());
    EXPECT_EQ(texture.resourceType(), QZJWResourceTypeTexture);
    EXPECT_DOUBLE_EQ(texture.duration(), 3.0);
    EXPECT_EQ(texture.fileType(), 0);
    std::unique_ptr<QZPackage> package(QZPackage::createPackageFromResource(texture, nullptr));
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(packJson(*package), R"({"type":1,"w":64,"h":32,"tex":7,"flip":true,"ext":{}})");

    // Texture 0 without a size counts as valid; the placeholder for unusable entries relies on
    // this.
    EXPECT_TRUE(QZTexturePackage(0, 0, 0, false).isValid());
}

TEST(QZPackageTest, DefaultAndUnbuildableResourcesAreInvalid) {
    QZJWResource none;
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.resourceType(), QZJWResourceTypeNone);
    // flip() starts out true even when there is no texture behind the resource.
    EXPECT_TRUE(none.flip());
    EXPECT_TRUE(none.fields().empty());
    // A resource without a type yields a null pointer, not an invalid package, so callers have to
    // check for null first.
    EXPECT_EQ(QZPackage::createPackageFromResource(none, nullptr), nullptr);

    // A composite can't be named by a path: the type falls back to none. A null composite pointer,
    // tried next, keeps the composite type and is merely invalid.
    QZJWResource compositeByPath(QZJWResourceTypeComposite, "/tmp");
    EXPECT_FALSE(compositeByPath.isValid());
    EXPECT_EQ(compositeByPath.resourceType(), QZJWResourceTypeNone);

    // The cast selects the constructor that takes a composite pointer.
    QZJWResource nullComposite(static_cast<QZJWComposite*>(nullptr));
    EXPECT_FALSE(nullComposite.isValid());
    EXPECT_EQ(nullComposite.resourceType(), QZJWResourceTypeComposite);
    QZCompositePackage nullPackage(nullptr);
    EXPECT_FALSE(nullPackage.isValid());
    EXPECT_EQ(nullPackage.resourceData().width, 0);
    EXPECT_EQ(nullPackage.resourceData().compositeId, "");

    // A folder without config.json makes no template resource.
    QZJWResource sticker(QZJWResourceTypeSticker, "/tmp");
    EXPECT_FALSE(sticker.isValid());
}

// Covers the fields a host attaches to a resource: lookups, copies, and the trip through the "ext"
// member of the JSON.
TEST(QZPackageTest, FieldsAreKeptPerCopyAndRoundTripUnderExt) {
    QZJWResource texture(3u, 8, 8, false);
    EXPECT_TRUE(texture.getField("absent").isNull());
    EXPECT_TRUE(texture.fields().empty());
    // Neither reading nor removing an absent name may create an entry or fail.
    texture.removeField("absent");
    texture.setField("n", QZJWVariant(5));
    texture.setField("f", QZJWVariant(1.5f));
    texture.setField("s", QZJWVariant("hi"));
    texture.setField("v", QZJWVariant(QZJWVec2{1.0f, 2.0f}));
    texture.setField("c", QZJWVariant(QZJWColor{0.25f, 0.5f, 0.75f, 1.0f}));

    QZJWResource copy = texture;
    copy.setField("only", QZJWVariant(1));
    // The copy has its own record: it now holds six fields while the original keeps five.
    EXPECT_EQ(texture.fields().count("only"), 0u);
    copy = copy; // self-assignment keeps the record
    EXPECT_EQ(copy.fields().size(), 6u);

    std::unique_ptr<QZPackage> package(QZPackage::createPackageFromResource(texture, nullptr));
    ASSERT_NE(package, nullptr);
    package->resource().setField("host", QZJWVariant(9));
    QZJWResource back = resourceFromText(packJson(*package));
    // Five fields came with the texture and "host" was added through package->resource(), so six
    // show that resource() gives access to the record the package writes out.
    ASSERT_EQ(back.fields().size(), 6u);
    EXPECT_EQ(back.getField("n").getInt(), 5); // integers come back as int64
    // "n" is left out here because its type changes on the way; these four must come back with
    // both value and type intact.
    for (const auto& key : {"f", "s", "v", "c"}) {
        EXPECT_EQ(back.getField(key), texture.getField(key)) << key;
        EXPECT_EQ(back.getField(key).type(), texture.getField(key).type()) << key;
    }
    EXPECT_EQ(back.getField("host").getInt(), 9);

    // A member that is not a string is skipped.
    QZJWResource skipped = resourceFromText(R"({"type":1,"w":2,"h":2,"tex":1,"ext":{"a":5,"b":"{\"type\":4,\"value\":3}"}})");
    // A field is stored as a string that itself holds JSON with "type" and "value". "a" is a bare
    // number and is dropped, "b" unpacks to 3, so one field remains.
    EXPECT_EQ(skipped.fields().size(), 1u);
    EXPECT_EQ(skipped.getField("b").getInt(), 3);

    texture.clearFields();
    EXPECT_TRUE(texture.fields().empty());
}

// An entry that can't be rebuilt must not break the loading of a document: it becomes a valid
// texture 0 of the stored size, and the warning names the type it had.
TEST(QZPackageTest, UnusableEntriesBecomeTextureZeroWithAWarning) {
    struct Case {
        const char* json;
        // The type number expected in the warning: the one read from the JSON, or 0 when it is
        // absent or not a number.
        int type;
        int w;
        int h;
    };
    const Case cases[] = {
        {R"({"type":4,"w":30,"h":20,"path":"/no/such/file.mp4"})", 4, 30, 20},
        {R"({"type":3,"w":1,"h":2,"path":"/no/such/file.wav"})", 3, 1, 2},
        {R"({"type":4,"w":5,"h":6,"path":"http://example.invalid/a.mp4"})", 4, 5, 6},
        {R"({"type":2,"w":40,"h":50,"comp":"gone"})", 2, 40, 50},
        {R"({"w":7,"h":8})", 0, 7, 8},
        {R"({"type":"4","w":"9","h":[],"path":5})", 0, 0, 0},
        {R"({"type":99,"w":1,"h":1,"path":"/tmp"})", 99, 1, 1},
        {R"([1,2])", 0, 0, 0},
    };
    // Wrongly typed members count as absent, not converted: "type":"4" logs type 0 and "w":"9"
    // gives width 0. An unknown number such as 99 is logged as it stands.
    for (const Case& c : cases) {
        // A new capture for each entry, stopped before the checks, so a warning from an earlier
        // entry can't satisfy a later one.
        Orvane::Test::LogCapture log;
        QZJWResource resource = resourceFromText(c.json);
        const std::string text = log.stop();
        EXPECT_TRUE(resource.isValid()) << c.json;
        EXPECT_EQ(resource.resourceType(), QZJWResourceTypeTexture) << c.json;
        EXPECT_EQ(resource.textureId(), 0u) << c.json;
        // The placeholder is unflipped, in contrast to a default resource, whose flip() is true.
        EXPECT_FALSE(resource.flip()) << c.json;
        EXPECT_EQ(resource.width(), c.w) << c.json;
        EXPECT_EQ(resource.height(), c.h) << c.json;
        // Searches for the message inside the captured text, so other log output around it doesn't
        // matter.
        EXPECT_NE(text.find("Resource unavailable: type:" + std::to_string(c.type) + ", will replace with texture 0"),
                  std::string::npos)
            << c.json << " logged " << text;
    }
}

TEST(QZPackageTest, CompositeResourcesFollowTheEdit) {
    // Declared before the edit manager and therefore destroyed after it, which keeps the context
    // alive while the manager is torn down.
    Orvane::Test::ScopedGLContext gl;
    QZJWEditManager edit(QZJWOptions(64, 64, 30), false, 0, -1);
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    QZJWComposite* sub = edit.createComposite(32, 16, 60, &error);
    ASSERT_NE(sub, nullptr);
    QZJWResource resource(sub);
    ASSERT_TRUE(resource.isValid());
    EXPECT_EQ(resource.width(), 32);
    EXPECT_EQ(resource.height(), 16);
    // 60 frames at the edit's 30 frames a second make 2 seconds.
    EXPECT_DOUBLE_EQ(resource.duration(), 2.0);
    EXPECT_EQ(resource.compositeId(), sub->uuid());

    std::unique_ptr<QZPackage> package(QZPackage::createPackageFromResource(resource, edit.internal()));
    ASSERT_NE(package, nullptr);
    const std::string json = packJson(*package);
    // The JSON carries the composite's uuid and size, not its content, so reading it back needs
    // the manager that holds the composite.
    EXPECT_EQ(json, R"({"type":2,"w":32,"h":16,"comp":")" + sub->uuid() + R"(","ext":{}})");
    QZJWResource back = resourceFromText(json, edit.internal());
    EXPECT_EQ(back.resourceType(), QZJWResourceTypeComposite);
    EXPECT_EQ(back.compositeId(), sub->uuid());

    edit.internal()->deleteComposite(sub->uuid());
    std::unique_ptr<QZPackage> orphan(QZPackage::createPackageFromResource(resource, edit.internal()));
    // For a deleted composite the factory still returns a package, but an invalid one. Callers
    // therefore need isValid() as well as the null check.
    ASSERT_NE(orphan, nullptr);
    EXPECT_FALSE(orphan->isValid());
    EXPECT_FALSE(orphan->resource().isValid());
}

TEST(QZPackageTest, MediaFilesAreProbedByKind) {
    ScopedTempDir dir;
    const std::string png = dir.file("still.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(png, Orvane::Test::TestImageFormat::PNG32, 40, 24,
                                             [](int, int) { return Orvane::Test::Rgba8{1, 2, 3, 255}; }));
    QZJWResource image(QZJWResourceTypeMedia, png);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.fileType(), 4);
    EXPECT_EQ(image.width(), 40);
    EXPECT_EQ(image.height(), 24);
    // A still image has no length of its own and gets the same 3 seconds as a texture.
    EXPECT_DOUBLE_EQ(image.duration(), 3.0);
    EXPECT_EQ(image.description(), "still.png");

    const std::string gif = dir.file("anim.gif");
    Orvane::Test::TestGifParams animation;
    animation.width = 20;
    animation.height = 10;
    animation.globalColors = {{0, 0, 0}, {255, 255, 255}};
    animation.frames.resize(3);
    ASSERT_TRUE(Orvane::Test::writeTestGif(gif, animation));
    QZJWResource animated(QZJWResourceTypeMedia, gif);
    ASSERT_TRUE(animated.isValid());
    EXPECT_EQ(animated.fileType(), 5);
    EXPECT_EQ(animated.width(), 20);
    EXPECT_EQ(animated.height(), 10);
    // Three frames add up to 0.3 seconds, 0.1 each; the tolerance absorbs rounding in the sum.
    EXPECT_NEAR(animated.duration(), 0.3, 1e-6);

    // For a missing file not even the description is set, although the path contains a name.
    QZJWResource missing(QZJWResourceTypeMedia, dir.file("missing.mp4"));
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ(missing.fileType(), 0);
    EXPECT_EQ(missing.description(), "");

    // The .mp4 ending isn't enough: the content has to open as media, or the file type stays 0.
    const std::string text = dir.file("notes.mp4");
    ASSERT_TRUE(Orvane::Test::writeFileText(text, "not a video"));
    QZJWResource garbage(QZJWResourceTypeMedia, text);
    EXPECT_FALSE(garbage.isValid());
    EXPECT_EQ(garbage.fileType(), 0);
    EXPECT_FALSE(QZJWResource(QZJWResourceTypeMedia, dir.path()).isValid());
}

// The angle is taken to the nearest quarter turn, and an odd quarter swaps width and height. 45
// still counts as 0 and keeps 64 by 32; 46 counts as 90 and gives 32 by 64; 180 is two quarters
// and swaps nothing.
TEST(QZPackageTest, VideoRotationSwapsTheSizeOnOddQuarters) {
    ScopedTempDir dir;
    const struct {
        int rotation;
        bool swapped;
    } cases[] = {{0, false}, {45, false}, {46, true}, {90, true}, {-90, true}, {180, false}};
    for (const auto& c : cases) {
        // Adding 360 keeps the minus sign out of the file name and the names distinct: -90 becomes
        // r270, 90 becomes r450.
        const std::string path = dir.file("r" + std::to_string(c.rotation + 360) + ".mp4");
        Orvane::Test::TestVideoParams params;
        params.width = 64;
        params.height = 32;
        params.frames = 15;
        params.rotation = c.rotation;
        ASSERT_TRUE(Orvane::Test::writeTestVideo(path, params));
        QZJWResource video(QZJWResourceTypeMedia, path);
        ASSERT_TRUE(video.isValid()) << c.rotation;
        EXPECT_EQ(video.fileType(), 3);
        EXPECT_EQ(video.width(), c.swapped ? 32 : 64) << c.rotation;
        EXPECT_EQ(video.height(), c.swapped ? 64 : 32) << c.rotation;
        // 15 frames in half a second is 30 a second; the 0.05 allows for about one frame of 0.033
        // seconds.
        EXPECT_NEAR(video.duration(), 0.5, 0.05) << c.rotation;
    }
}

// A sequence is passed as JSON text in place of a path. The clips named in it don't exist, so the
// sequence can be valid only if its figures come from the text alone.
TEST(QZPackageTest, SequenceTextIsParsedWithoutOpeningClips) {
    const std::string text =
        R"({"width":720,"height":1280,"fps":30,"sample_rate":44100,"channels":2,)"
        R"("list":[{"duration":2.5,"path":"/no/clip1.mp4"},{"duration":1.5,"path":"/no/clip2.mp4"}]})";
    QZJWResource sequence(QZJWResourceTypeMedia, text);
    ASSERT_TRUE(sequence.isValid());
    EXPECT_EQ(sequence.fileType(), 6);
    EXPECT_EQ(sequence.width(), 720);
    EXPECT_EQ(sequence.height(), 1280);
    // The clip durations are summed: 2.5 + 1.5 = 4.
    EXPECT_DOUBLE_EQ(sequence.duration(), 4.0);
    EXPECT_DOUBLE_EQ(sequence.sampleRate(), 44100.0);
    EXPECT_EQ(sequence.channels(), 2);
    EXPECT_EQ(sequence.resourcePath(), text);

    QZMediaFilePackage package(text);
    auto* data = package.videoSequenceData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->mVideos.size(), 2u);
    EXPECT_EQ(data->mVideos[1].mPath, "/no/clip2.mp4");
    // Asking again returns the same object, so the sequence data isn't rebuilt per call.
    EXPECT_EQ(package.videoSequenceData(), data);

    // Broken text is still classed as a sequence, file type 6, unlike a missing file, which has
    // type 0. The last text is well-formed JSON, but "720" is a string and "list" a number, so
    // neither is used.
    for (const char* broken : {"abc}", "", "{", R"({"width":"720","list":5})"}) {
        QZMediaFilePackage bad(broken);
        EXPECT_FALSE(bad.isValid()) << broken;
        EXPECT_EQ(bad.resourceData().fileType, 6) << broken;
        EXPECT_EQ(bad.resourceData().width, 0) << broken;
    }
}

TEST(QZPackageTest, AudioPackagesReadTheSoundStream) {
    ScopedTempDir dir;
    const std::string wav = dir.file("index.wav");
    // 22050 sample frames at 44100 a second last half a second. Frames are counted once, not per
    // channel, so the two channels don't double the duration.
    ASSERT_TRUE(Orvane::Test::writeIndexWav(wav, 22050, 2, 44100));
    QZJWResource audio(QZJWResourceTypeAudio, wav);
    ASSERT_TRUE(audio.isValid());
    EXPECT_EQ(audio.fileType(), 2);
    EXPECT_DOUBLE_EQ(audio.duration(), 22050.0 / 44100.0);
    EXPECT_DOUBLE_EQ(audio.sampleRate(), 44100.0);
    EXPECT_EQ(audio.channels(), 2);
    EXPECT_EQ(audio.description(), "index.wav");
    QZAudioFilePackage package(wav);
    EXPECT_EQ(package.sampleRate(), 44100u);
    EXPECT_EQ(package.audioFile(), wav);

    const std::string silentVideo = dir.file("silent.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(silentVideo, 32, 32, 30.0, 10));
    // The file opens as a video but has no sound stream, so the audio package is invalid and gives
    // no audio path.
    QZAudioFilePackage silent(silentVideo);
    EXPECT_FALSE(silent.isValid());
    EXPECT_EQ(silent.audioFile(), "");

    const std::string withSound = dir.file("sound.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(withSound, 32, 32, 30.0, 30, "libx264", true));
    EXPECT_TRUE(QZAudioFilePackage(withSound).isValid());

    const std::string truncated = dir.file("cut.wav");
    ASSERT_TRUE(Orvane::Test::writeIndexWav(truncated, 44100));
    // A plain WAV header takes 44 bytes, so cutting at 30 leaves an incomplete header and no
    // samples.
    ASSERT_TRUE(Orvane::Test::truncateFile(truncated, 30));
    const std::string textWav = dir.file("text.wav");
    ASSERT_TRUE(Orvane::Test::writeFileText(textWav, "RIFF? no"));
    // "pipe:0" is FFmpeg's name for standard input; it must be refused like the directory and the
    // missing file, not read from.
    for (const std::string& bad : {truncated, textWav, dir.path(), std::string("pipe:0"), dir.file("none.wav")}) {
        Orvane::Test::LogCapture log;
        EXPECT_FALSE(QZJWResource(QZJWResourceTypeAudio, bad).isValid()) << bad;
    }
}

// Tracks of one document that show the same file share its probe, but only
// within that load: a file changed between loads is read afresh.
TEST(QZPackageTest, ALoadProbesEachFileOnceAndTheNextLoadAfresh) {
    Orvane::Test::ScopedGLContext gl;
    ScopedTempDir dir;
    const std::string png = dir.file("shared.png");
    // Rewrites the same path at another size, and the size is what later tells a new probe from an
    // old one.
    auto writeImage = [&png](int width, int height) {
        return Orvane::Test::writeTestImage(png, Orvane::Test::TestImageFormat::PNG32, width, height,
                                            [](int, int) { return Orvane::Test::Rgba8{9, 8, 7, 255}; });
    };
    ASSERT_TRUE(writeImage(40, 24));
    QZJWEditManager edit(QZJWOptions(64, 64, 30), false, 0, -1);
    edit.addGroupAtIndex(-1);
    const QZJWResource picture(QZJWResourceTypeMedia, png);
    for (int i = 0; i < 2; ++i) {
        QZJWTrack* track = edit.createMediaTrack(picture, 1.0, nullptr);
        ASSERT_NE(track, nullptr);
        edit.groupAtIndex(0)->addTrack(track, static_cast<double>(i));
    }
    // The text is taken once, while the file is 40 by 24, and both loads parse it. Any difference
    // in their sizes must come from the file.
    const std::string text = edit.internal()->toJsonString();

    // Loads the saved text into the same manager and collects one size per media track, so
    // comparing the result also checks that both tracks came back.
    auto loadedSizes = [&edit, &text]() {
        rapidjson::Document document;
        document.Parse(text.c_str());
        edit.internal()->loadFromJson(document);
        std::vector<std::pair<int, int>> sizes;
        for (const auto& entry : edit.internal()->tracks()) {
            auto* media = dynamic_cast<QZMediaTrackImpl*>(entry.second);
            if (media != nullptr) {
                const QZJWResource resource = media->resource();
                // EXPECT and not ASSERT: the lambda returns a value, and a fatal assertion needs a
                // function returning void.
                EXPECT_EQ(resource.fileType(), QZJWFileTypeImage);
                sizes.emplace_back(resource.width(), resource.height());
            }
        }
        return sizes;
    };
    const std::vector<std::pair<int, int>> first{{40, 24}, {40, 24}};
    EXPECT_EQ(loadedSizes(), first);

    ASSERT_TRUE(writeImage(20, 12));
    const std::vector<std::pair<int, int>> second{{20, 12}, {20, 12}};
    EXPECT_EQ(loadedSizes(), second);
    // A direct request after the loads must also report the present width, not the 40 seen by the
    // first load.
    EXPECT_EQ(edit.internal()->loadFileResource(QZJWResourceTypeMedia, png).width(), 20);
}
