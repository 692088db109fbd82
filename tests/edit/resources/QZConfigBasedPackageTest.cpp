/*
 * Checks packages built from template folders, where config.json supplies the kind, the sizes and
 * the extras of a text style, text animation or track animation. The tests write folders into a
 * temporary directory, build packages or QZJWResource objects on them and compare what was read
 * with the text written. Reading a folder and being of the requested kind are separate conditions:
 * a readable folder can still give an invalid package. The filter test also sends a resource
 * through JSON and back, for which it changes the working directory of the process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "edit/resources/QZConfigBasedPackage.h"
#include "edit/resources/QZPackage.h"
#include "edit/resources/QZTemplateKindPackage.h"
#include "edit/resources/QZTextAnimationPackage.h"
#include "edit/resources/QZTextStylePackage.h"
#include "edit/resources/QZTrackAnimationPackage.h"
#include "PackageJson.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"
#include "template/FileCodec.h"
#include "TemplateFolder.h"

using namespace QZEdit;
using Orvane::Test::ScopedTempDir;
using Orvane::Test::packJson;
using Orvane::Test::resourceFromText;
using Orvane::Test::templateConfig;
using Orvane::Test::writeTemplateFolder;

namespace {


// Channels run from 0 to 1. EXPECT_FLOAT_EQ leaves room for rounding, which a value such as
// 128/255 needs. A failure is reported at these lines, not at the calling test's.
void expectColor(const Orvane::Core::Color& c, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(c.r(), r);
    EXPECT_FLOAT_EQ(c.g(), g);
    EXPECT_FLOAT_EQ(c.b(), b);
    EXPECT_FLOAT_EQ(c.a(), a);
}

} // namespace

// Crosses ten folders with nine resource types, so a declared module type meets both the right
// type and the wrong ones. The order of the modules list is the mapping itself: index 0 holds 66
// for type 5, index 4 holds 2 for type 9, index 8 holds 5 for type 13. Reordering it breaks the
// test.
TEST(QZConfigBasedPackageTest, OnlyTheDeclaredModuleTypeMakesAResourceOfAType) {
    ScopedTempDir dir;
    // Folder i declares the module type of resource type 5 + i; the last one
    // has no config.json.
    const std::vector<int> modules = {66, 7, 6, 8, 2, 1, 4, 3, 5};
    std::vector<std::string> folders;
    for (int module : modules) {
        folders.push_back(writeTemplateFolder(dir, "m" + std::to_string(module), templateConfig(module)));
    }
    const std::string bare = dir.file("bare");
    ::mkdir(bare.c_str(), 0755);
    // Has to be added last: its index 9 equals modules.size(), which is how the loop below tells
    // the unreadable folder from the others.
    folders.push_back(bare);

    for (size_t f = 0; f < folders.size(); ++f) {
        for (int type = 5; type <= 13; ++type) {
            SCOPED_TRACE("folder " + folders[f] + ", type " + std::to_string(type));
            QZJWResource resource(static_cast<QZJWResourceType>(type), folders[f]);
            const bool readable = f < modules.size();
            // With f = 2 the folder declares module 6 and matches type 7 alone, since 7 - 5 = 2.
            EXPECT_EQ(resource.isValid(), readable && static_cast<int>(f) == type - 5);
            EXPECT_EQ(resource.resourceType(), type);
            EXPECT_EQ(resource.resourcePath(), folders[f]);
            // A wrong kind doesn't undo the read: file type and width are still filled in. Without
            // a config.json they stay at none and 0.
            EXPECT_EQ(resource.fileType(), readable ? QZJWFileTypeTemplate : QZJWFileTypeNone);
            EXPECT_EQ(resource.width(), readable ? 64 : 0);
            if (resource.isValid()) {
                EXPECT_DOUBLE_EQ(resource.duration(), 1.0);
                EXPECT_EQ(resource.description(), "made by a test");
                EXPECT_EQ(resource.packageUUid(), "tpl-" + std::to_string(modules[f]));
                std::unique_ptr<QZPackage> package(QZPackage::createPackageFromResource(resource, nullptr));
                ASSERT_NE(package, nullptr);
                EXPECT_TRUE(package->isValid());
                EXPECT_EQ(package->resourceData().resourceType, type);
                // Unchecked cast: it holds as long as types 5 to 13 build packages derived from
                // QZConfigBasedPackage.
                EXPECT_EQ(static_cast<QZConfigBasedPackage*>(package.get())->moduleType(), modules[f]);
            }
        }
        for (int type : {0, 1, 14}) {
            EXPECT_FALSE(QZJWResource(static_cast<QZJWResourceType>(type), folders[f]).isValid());
        }
    }

    // A readable folder of another kind: the package reads it but is not of
    // the kind asked for.
    QZStickerPackage sticker(folders[4]);
    // folders[4] declares module 2, the filter kind, so one folder fails as a sticker and passes
    // as a filter.
    EXPECT_FALSE(sticker.isValid());
    EXPECT_EQ(sticker.resourceData().fileType, QZJWFileTypeTemplate);
    EXPECT_FALSE(sticker.resource().isValid());
    EXPECT_TRUE(QZFilterPackage(folders[4]).isValid());
}

// "size" replaces the 64 by 64 of the main composition, while "trackanim" carries the asset size
// separately, so neither pair may leak into the other.
TEST(QZConfigBasedPackageTest, TrackAnimationSizesComeFromTheirOwnKeys) {
    ScopedTempDir dir;
    const std::string folder = writeTemplateFolder(
        dir, "ta", templateConfig(5, R"("size":[720,1280],"trackanim":{"asset_size":[300,300]})"));
    QZTrackAnimationPackage package(folder);
    EXPECT_TRUE(package.isValid());
    EXPECT_EQ(package.resourceData().width, 720);
    EXPECT_EQ(package.resourceData().height, 1280);
    EXPECT_EQ(package.assetWidth(), 300);
    EXPECT_EQ(package.assetHeight(), 300);
    EXPECT_NE(package.configContent().find("asset_size"), std::string::npos);

    // Unusable sizes leave the main composition's size and no asset size.
    for (const char* extra : {R"("size":[720],"trackanim":{"asset_size":["a",1]})",
                              R"("size":["a",1],"trackanim":[300,300])", R"("size":{"w":1})"}) {
        // In the first text one number is too few for a size and "a" is no number. In the second a
        // string sits inside "size", and "trackanim" is an array instead of an object. In the
        // third "size" is an object and "trackanim" is absent.
        SCOPED_TRACE(extra);
        QZTrackAnimationPackage odd(writeTemplateFolder(dir, "odd", templateConfig(5, extra)));
        EXPECT_TRUE(odd.isValid());
        EXPECT_EQ(odd.resourceData().width, 64);
        EXPECT_EQ(odd.resourceData().height, 64);
        EXPECT_EQ(odd.assetWidth(), 0);
        EXPECT_EQ(odd.assetHeight(), 0);
    }
}

TEST(QZConfigBasedPackageTest, TextStyleDefaultsAndStyleKeys) {
    ScopedTempDir dir;
    QZTextStylePackage plain(writeTemplateFolder(dir, "plain", templateConfig(7)));
    EXPECT_TRUE(plain.isValid());
    expectColor(plain.getFillColor(), 1, 1, 1, 1);
    expectColor(plain.getStrokeColor(), 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(plain.getStrokeWidth(), 0.0f);
    EXPECT_EQ(plain.getStrokeStyle(), 1);

    QZTextStylePackage styled(writeTemplateFolder(
        dir, "styled",
        templateConfig(7, R"("style":{"fill":"#ff0000","stroke":"#8000ff00","width":2.5,"strokeOverFill":true})")));
    expectColor(styled.getFillColor(), 1, 0, 0, 1);
    // Eight digits put alpha first: #8000ff00 is alpha 0x80 = 128, red 0, green 255, blue 0. Six
    // digits, as in the fill, mean alpha 1.
    expectColor(styled.getStrokeColor(), 0, 1, 0, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(styled.getStrokeWidth(), 2.5f);
    // strokeOverFill set to true moves the stroke style from its default 1 to 0.
    EXPECT_EQ(styled.getStrokeStyle(), 0);

    // Wrong types change nothing.
    QZTextStylePackage odd(writeTemplateFolder(
        dir, "odd", templateConfig(7, R"("style":{"fill":1,"width":"2","strokeOverFill":0})")));
    expectColor(odd.getFillColor(), 1, 1, 1, 1);
    // The string "2" isn't converted to a width, so the default 0 stays.
    EXPECT_FLOAT_EQ(odd.getStrokeWidth(), 0.0f);
    EXPECT_EQ(odd.getStrokeStyle(), 1);
}

TEST(QZConfigBasedPackageTest, TextAnimationGroupFramesAndValidity) {
    ScopedTempDir dir;
    const std::string animator =
        R"({"mod_type":8,"fps":25,"duration":50,"description":"wave",)"
        R"("text_anim":{"text_property":{"size":40},"animator":[{"properties":{}}]}})";
    QZTextAnimationPackage package(writeTemplateFolder(dir, "wave", animator));
    EXPECT_TRUE(package.isValid());
    ASSERT_NE(package.animation(), nullptr);
    EXPECT_TRUE(package.animation()->isValid());
    // "duration" counts frames, not seconds: 50 gives frame() 50, which at 25 frames a second
    // lasts 2 seconds.
    EXPECT_EQ(package.animation()->frame(), 50);
    EXPECT_FLOAT_EQ(package.animation()->frameRate(), 25.0f);
    EXPECT_EQ(package.animation()->name(), "wave");
    EXPECT_EQ(package.animation()->textSize(), 40);
    // An animator entry with empty "properties" still counts as one animation, enough for a valid
    // group.
    EXPECT_EQ(package.animation()->animations().size(), 1u);

    // An empty animator list: the group is unusable, the template still is.
    QZTextAnimationPackage empty(writeTemplateFolder(
        dir, "empty", R"({"mod_type":8,"duration":50,"text_anim":{"animator":[]}})"));
    EXPECT_TRUE(empty.isValid());
    ASSERT_NE(empty.animation(), nullptr);
    EXPECT_FALSE(empty.animation()->isValid());
    EXPECT_EQ(empty.animation()->frame(), 50);

    // Without a config.json there is no group object at all, unlike the empty list above, so
    // callers must test animation() for null before asking isValid().
    const std::string none = dir.file("none");
    ::mkdir(none.c_str(), 0755);
    QZTextAnimationPackage missing(none);
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ(missing.animation(), nullptr);
}

TEST(QZConfigBasedPackageTest, ConfigObjectIsBuiltOnceAndPackedFoldersReadAsPlain) {
    ScopedTempDir dir;
    const std::string text = templateConfig(2);
    const std::string folder = writeTemplateFolder(dir, "plain", text);
    QZFilterPackage package(folder);
    Orvane::Core::Config* config = package.configObject();
    ASSERT_NE(config, nullptr);
    // Equal pointers show that the second call hands back the first call's object.
    EXPECT_EQ(package.configObject(), config);
    EXPECT_EQ(config->moduleType(), 2);

    // The same config.json packed by the template codec.
    const std::string packed = dir.file("packed");
    ::mkdir(packed.c_str(), 0755);
    Orvane::Core::FileCodec codec(Orvane::Core::kFileCodecScrambled);
    ASSERT_TRUE(codec.createPack(folder, "config.json", packed + "/config.json"));
    // Makes sure the file really is scrambled before it is read; a plain copy would pass the
    // checks below just as well.
    ASSERT_EQ(Orvane::Core::FileCodec::getFileCodecVersion(packed + "/config.json"),
              Orvane::Core::kFileCodecScrambled);
    QZJWResource resource(QZJWResourceTypeFilter, packed);
    EXPECT_TRUE(resource.isValid());
    EXPECT_EQ(resource.width(), 64);
    EXPECT_EQ(resource.packageUUid(), "tpl-2");
}

TEST(QZConfigBasedPackageTest, FilterFolderPacksAndComesBackAsPlaceholderWhenGone) {
    ScopedTempDir dir;
    const std::string folder = writeTemplateFolder(dir, "f", templateConfig(2));
    // A relative path keeps the temporary directory's name out of the expected JSON. Lookups of
    // "f" below depend on the process staying in this directory.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    QZJWResource resource(QZJWResourceTypeFilter, "f");
    ASSERT_TRUE(resource.isValid());
    std::unique_ptr<QZPackage> package(QZPackage::createPackageFromResource(resource, nullptr));
    ASSERT_NE(package, nullptr);
    const std::string json = packJson(*package);
    EXPECT_EQ(json, R"({"type":9,"w":64,"h":64,"path":"f","ext":{}})");
    EXPECT_TRUE(resourceFromText(json).isValid());
    EXPECT_EQ(resourceFromText(json).resourceType(), QZJWResourceTypeFilter);

    // The folder itself stays, so "f" still exists but no longer reads as a template.
    std::remove((folder + "/config.json").c_str());
    Orvane::Test::LogCapture log;
    const QZJWResource placeholder = resourceFromText(json);
    EXPECT_NE(log.stop().find("Resource unavailable: type:9, will replace with texture 0"), std::string::npos);
    EXPECT_TRUE(placeholder.isValid());
    EXPECT_EQ(placeholder.resourceType(), QZJWResourceTypeTexture);
    EXPECT_EQ(placeholder.textureId(), 0u);
    // The folder can't supply a size any more; 64 by 64 comes from "w" and "h" in the JSON.
    EXPECT_EQ(placeholder.width(), 64);
    EXPECT_EQ(placeholder.height(), 64);
    // Steps out before dir goes out of scope, so that the process isn't left standing in a
    // finished test's directory.
    ASSERT_EQ(::chdir("/"), 0);
}

TEST(QZConfigBasedPackageTest, UnreadableFoldersGiveInvalidPackagesOfEveryKind) {
    ScopedTempDir dir;
    const std::string file = dir.file("file.txt");
    Orvane::Test::writeFileText(file, "not a folder");
    const std::vector<std::string> paths = {
        writeTemplateFolder(dir, "text", "this is not JSON"),
        writeTemplateFolder(dir, "array", "[1,2,3]"),
        writeTemplateFolder(dir, "string", R"({"mod_type":"5","comps":[]})"),
        writeTemplateFolder(dir, "cut", templateConfig(5).substr(0, 30)),
        file,
        "",
        "http://example.invalid/template",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        QZTrackAnimationPackage package(path);
        EXPECT_FALSE(package.isValid());
        EXPECT_EQ(package.moduleType(), 0);
        EXPECT_EQ(package.resourceData().width, 0);
        for (int type = 5; type <= 13; ++type) {
            EXPECT_FALSE(QZJWResource(static_cast<QZJWResourceType>(type), path).isValid());
        }
    }
    // "mod_type" as a string: the folder reads, but declares no kind.
    QZConfigBasedPackage probe(QZJWResourceTypeTrackAnimation, paths[2]);
    // The base class is content with a folder it can read. QZTrackAnimationPackage refused this
    // same path above because it also needs the matching module type.
    EXPECT_TRUE(probe.isValid());
    EXPECT_EQ(probe.moduleType(), 0);
}
