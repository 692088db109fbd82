// Text entries of a replace description: texts drawn into images and power
// texts.

#include <memory>

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "replace/ReplaceSourceManager2.h"
#include "template/TemplateJson.h"
#include "text/TextBuilder.h"
#include "text/TextSourceProvider.h"
#include "text/UserTextData.h"

namespace Orvane {
namespace Core {

namespace {

// The largest text box drawn into an image.
constexpr int kMaxTextImageSide = 4096;

// Checks type and bounds before indexing, because RapidJSON asserts on both. A missing index
// leaves `out` as the caller set it.
bool intAt(const rapidjson::Value& array, rapidjson::SizeType index, int& out) {
    return array.IsArray() && index < array.Size() && TemplateJson::getInt(array[index], out);
}

// Set creates missing parents and pads arrays with null: "/area/2" on a ui without "area" gives
// [null, null, value].
void setInt(rapidjson::Value& ui, const char* pointer, int value, rapidjson::Document::AllocatorType& allocator) {
    rapidjson::Pointer(pointer).Set(ui, value, allocator);
}

// The characters are copied into the document's allocator, so temporaries such as the colour
// strings may be passed.
void setString(rapidjson::Value& ui, const char* pointer, const std::string& text,
               rapidjson::Document::AllocatorType& allocator) {
    rapidjson::Value value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
    rapidjson::Pointer(pointer).Set(ui, value, allocator);
}

} // namespace

// Works in three steps: find the box size, write the given attributes over "ui", then obtain the
// image. `asset` is changed in place so that the callback and the local drawing both see the final
// text. Every failure returns an empty path.
std::string ReplaceSourceManager2::drawTextImage(rapidjson::Document& asset, const TextAttr& attr,
                                                 const TextImageCallback& callback) {
    if (!asset.IsObject()) {
        return std::string();
    }
    auto uiMember = asset.FindMember("ui");
    if (uiMember == asset.MemberEnd() || !uiMember->value.IsObject()) {
        return std::string();
    }
    rapidjson::Value& ui = uiMember->value;
    // Values added to "ui" must come from the owning document's allocator, or they would not live
    // as long as the tree.
    auto& allocator = asset.GetAllocator();
    int w = 0;
    int h = 0;
    auto editSize = ui.FindMember("editSize");
    // A two-element "editSize" decides alone; "area" and "size" are then not consulted, even if
    // its numbers turn out unusable.
    if (editSize != ui.MemberEnd() && editSize->value.IsArray() && editSize->value.Size() == 2) {
        intAt(editSize->value, 0, w);
        intAt(editSize->value, 1, h);
    } else {
        auto area = ui.FindMember("area");
        if (area != ui.MemberEnd() && area->value.IsArray() && area->value.Size() > 3) {
            intAt(area->value, 2, w);
            intAt(area->value, 3, h);
        }
        auto size = asset.FindMember("size");
        int sw = 0;
        int sh = 0;
        if (size != asset.MemberEnd() && intAt(size->value, 0, sw) && intAt(size->value, 1, sh)) {
            setInt(ui, "/canvas/0", sw, allocator);
            setInt(ui, "/canvas/1", sh, allocator);
            // The asset's size stands in only when the area lacks a side. With area [10, 20, 300,
            // 0] and size [640, 360], the canvas and the box both become 640 x 360; with area [10,
            // 20, 300, 80] the box stays 300 x 80 and only the canvas is written.
            if (w == 0 || h == 0) {
                setInt(ui, "/area/2", sw, allocator);
                setInt(ui, "/area/3", sh, allocator);
                w = sw;
                h = sh;
            }
        }
    }
    // Bounds the image before any drawing: a side of 4096 passes, 4097 does not. Zero also covers
    // the case where no size was found.
    if (w <= 0 || h <= 0 || w > kMaxTextImageSide || h > kMaxTextImageSide) {
        return std::string();
    }

    // From here on only attributes that were given are written, so the template's own values
    // survive for the rest. The size default of -1 fails the test below in the same way.
    if (!attr.fontFamily.empty()) {
        setString(ui, "/font_family", attr.fontFamily, allocator);
    }
    if (!attr.fontFile.empty()) {
        setString(ui, "/font_file", attr.fontFile, allocator);
    }
    if (attr.size > 0) {
        setInt(ui, "/size", attr.size, allocator);
    }
    if (attr.adaptSet) {
        rapidjson::Pointer("/adapt").Set(ui, attr.adapt, allocator);
    }
    if (attr.textSet) {
        setString(ui, "/default", attr.text, allocator);
    }
    if (!attr.fill.isNil()) {
        setString(ui, "/fill", attr.fill.toHexString(false), allocator);
    }
    if (!attr.stroke.isNil()) {
        setString(ui, "/stroke", attr.stroke.toHexString(false), allocator);
    }
    if (attr.strokeWidthSet) {
        rapidjson::Pointer("/width").Set(ui, attr.strokeWidth, allocator);
    }
    if (attr.strokeOverFillSet) {
        rapidjson::Pointer("/strokeOverFill").Set(ui, attr.strokeOverFill, allocator);
    }

    // Without a callback there is no path to draw to.
    const std::pair<std::string, bool> answer = callback ? callback(asset) : std::make_pair(std::string(), false);
    // True means the host has drawn the image itself. Its path is returned unchecked, and
    // replaceTextImage tests that the file exists.
    if (answer.second) {
        return answer.first;
    }
    // The host declined to draw and named no path, so there is nowhere to save an image.
    if (answer.first.empty()) {
        return std::string();
    }
    std::unique_ptr<TextBuilder::ImageDataS> image(TextBuilder::drawImage(ui, attr.fontFile, nullptr, false));
    if (!image || !image->isValid()) {
        return std::string();
    }
    // A path whose save failed may still hold an older file: never show that.
    if (!TextBuilder::writeImageFile(*image, answer.first)) {
        JWLogWarn("save image to '%s' failed!", answer.first.c_str());
        return std::string();
    }
    return answer.first;
}

// Edits a parsed copy of the source's description; the source keeps its own text, and a failure
// leaves the placeholder as it was.
void ReplaceSourceManager2::replaceTextImage(AVSource* source, const TextAttr& attr) {
    const std::string config = source->getConfigJson();
    rapidjson::Document asset;
    if (TemplateJson::parse(asset, config.data(), config.size()) != TemplateJson::kParsed || !asset.IsObject()) {
        return;
    }
    auto ui = asset.FindMember("ui");
    int uiType = 0;
    std::string path;
    // The member tests must precede the lookup, because operator[] on a missing member asserts in
    // RapidJSON. A "ui" of another type leaves `path` empty, so a mismatch logs both error lines.
    if (ui != asset.MemberEnd() && ui->value.IsObject() && asset.HasMember("type") && ui->value.HasMember("type") &&
        TemplateJson::getInt(ui->value["type"], uiType) && uiType == 2) {
        path = drawTextImage(asset, attr, mTextImageCallback);
    } else {
        JWLogError("asset type not match");
    }
    if (path.empty() || !FileManager::exist(path)) {
        JWLogError("draw text failed!");
        return;
    }
    showImage(source, path);
}

// The image source is opened with the placeholder's own description, so it still carries the "ui"
// and "size" that a later replacement reads.
bool ReplaceSourceManager2::showImage(AVSource* oldSource, const std::string& path) {
    AVSource* image = openMediaSource(path, oldSource->getConfigJson());
    if (image == nullptr) {
        return false;
    }
    mManager->replaceAVSource(oldSource, image, nullptr);
    return true;
}

// The text data belongs to the source, so text, font and colours change for every layer that shows
// it, even when `layer` is given; `layer` narrows only the positioning. Sources without text data
// are left alone.
void ReplaceSourceManager2::replacePowerText(AVSource* source, const TextAttr& attr, RenderAVLayer* layer) {
    UserTextData* data = source != nullptr ? source->getUserTextData() : nullptr;
    if (data == nullptr) {
        return;
    }
    if (attr.textSet) {
        data->setContent(attr.text);
    }
    // A font file wins over a family name; the family is resolved to a file only when no file was
    // given.
    if (!attr.fontFile.empty()) {
        data->setFontFile(attr.fontFile);
    } else if (!attr.fontFamily.empty()) {
        data->setFontFile(
            TextBuilder::resolveFontFile(std::string(), attr.fontFamily, std::string(), attr.fontFamily));
    }
    if (!attr.fill.isNil()) {
        data->setFillColor(attr.fill);
    }
    if (!attr.stroke.isNil()) {
        data->setStrokeColor(attr.stroke);
    }
    if (attr.strokeWidthSet) {
        data->setStrokeWidth(attr.strokeWidth);
    }
    if (attr.strokeOverFillSet) {
        data->setStrokeOverFill(attr.strokeOverFill);
    }
    if (attr.size > 0) {
        data->setFontSize(attr.size);
    }
    if (attr.adaptSet) {
        data->setAdapt(attr.adapt ? 1 : 0);
    }
    if (!attr.positionSet) {
        return;
    }
    // Where the text box begins inside the layer. Passing it as the local origin puts the box,
    // rather than the layer's corner, on the position: a box starting at (12, 8) placed at (100,
    // 50) has its start at (100, 50). Without a text builder the layer's own origin is used.
    Vec2 boxStart(0.0f, 0.0f);
    TextSourceProvider* provider = source->getTextProvider();
    if (provider != nullptr && provider->getTextBuilder() != nullptr) {
        boxStart = Vec2(static_cast<float>(provider->getTextBuilder()->textBoxStartX()),
                        static_cast<float>(provider->getTextBuilder()->textBoxStartY()));
    }
    std::vector<RenderAVLayer*> layers;
    if (layer != nullptr) {
        layers.push_back(layer);
    } else {
        const auto users = source->passesUseThisSource();
        // Copied into a list of its own, so that one layer and all users go through the same loop.
        layers.assign(users.begin(), users.end());
    }
    for (RenderAVLayer* placed : layers) {
        placeLayer(placed, attr.position, boxStart);
    }
}

} // namespace Core
} // namespace Orvane
