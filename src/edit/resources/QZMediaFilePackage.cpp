/*
 * Probes visual media into the package record, taking either a file path or inline JSON that lists
 * clips. Files are sorted by image type into video, GIF and still image, each with its own source
 * for size and length. Sequence text is stored as the resource path, and videoSequenceData parses
 * it from there on demand and caches the result. A probe that fails leaves either the file type or
 * the size unset, and isValid tests both.
 */
#include "edit/resources/QZMediaFilePackage.h"

#include <cmath>

#include <rapidjson/document.h>

#include "foundation/FileManager.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "media/GifSourceProvider.h"
#include "media/ImageLoader.h"
#include "media/VideoSourceProvider.h"
#include "template/TemplateJson.h"

namespace QZEdit {

using Orvane::Core::VideoSequenceData;

namespace {

// Length given to a still image, which has no duration of its own.
constexpr double kStillImageSeconds = 3.0;

// Quarter turns of a display rotation: 0-45 and 316-359 none, 46-135 one...
// The angle is read back from a fixed-point matrix, so 46 arrives as
// 45.9999...: snap to a thousandth of a degree before truncating.
int rotationQuarter(double degrees) {
    // Converting NaN or infinity to int is undefined, so such an angle counts as not turned.
    if (!std::isfinite(degrees)) {
        return 0;
    }
    // The remainder is taken while still a double, which keeps the value within int range for the
    // cast. An angle of 45.9999 rounds to 46.0 and truncates to 46, where plain truncation would
    // give 45 and miss the turn.
    const int truncated = static_cast<int>(std::fmod(std::round(degrees * 1000.0) / 1000.0, 360.0));
    // The remainder of a negative angle is negative in C++, so a full turn is added and reduced
    // again: -90 becomes 270.
    const int normalised = ((truncated % 360) + 360) % 360;
    if (normalised <= 45 || normalised >= 316) {
        return 0;
    }
    // Only 46 to 315 get here. 46 and 135 both give 1, 136 gives 2, and 270 gives 224 / 90 + 1 =
    // 3.
    return (normalised - 46) / 90 + 1;
}

} // namespace

QZMediaFilePackage::QZMediaFilePackage(const std::string& pathOrSequence) : QZPackage(QZJWResourceTypeMedia) {
    if (isSequenceText(pathOrSequence)) {
        probeSequence(pathOrSequence);
    } else {
        probeFile(pathOrSequence);
    }
}

QZMediaFilePackage::QZMediaFilePackage(const std::string& sequenceJson, QZJWVideoSequenceDelegate* delegate)
    : QZPackage(QZJWResourceTypeMedia) {
    data().videoSequenceDelegate = delegate;
    probeSequence(sequenceJson);
}

QZMediaFilePackage::QZMediaFilePackage(const QZResourceData& probed) : QZPackage(QZJWResourceTypeMedia) {
    // The assignment replaces the whole record, resource type included, so the type is set again
    // afterwards. The parsed sequence is not part of the record; videoSequenceData rebuilds it
    // from the text when asked.
    data() = probed;
    data().resourceType = QZJWResourceTypeMedia;
}

QZMediaFilePackage::~QZMediaFilePackage() = default;

// The empty test comes first because front() and back() are undefined on an empty string. One
// brace at either end is enough, so a file path that ends in "}" is also taken as sequence text.
bool QZMediaFilePackage::isSequenceText(const std::string& text) {
    return text.empty() || text.front() == '{' || text.back() == '}';
}

// The size test carries the weight for sequences: their file type is set before the text is
// parsed, so a description that fails is told apart only by its zero width and height.
bool QZMediaFilePackage::isValid() const {
    const QZResourceData& record = resourceData();
    return record.fileType != QZJWFileTypeNone && record.width != 0 && record.height != 0;
}

void QZMediaFilePackage::probeFile(const std::string& path) {
    QZResourceData& record = data();
    // Stored before the existence check, so a missing file still leaves its path in the record.
    record.resourcePath = path;
    if (!Orvane::Core::FileManager::exist(path)) {
        return;
    }
    record.description = Orvane::Core::FileManager::getFileName(path, true);
    const int imageType = Orvane::Core::ImageLoader::instance()->getImageType(path);
    if (imageType == Orvane::Core::ImageLoader::ImageTypeNone) {
        // Whatever the image loader does not recognise is tried as video, and the type is taken
        // back below when no video stream turns up.
        record.fileType = QZJWFileTypeVideo;
        Orvane::Core::VideoSourceProvider provider(path, nullptr);
        Orvane::Core::VideoSourceMetadata& metadata = provider.getMetadata();
        if (!metadata.mHasVideo) {
            record.fileType = QZJWFileTypeNone;
            return;
        }
        // An odd number of quarter turns swaps the sides, so the record holds the size as
        // displayed: 1920 by 1080 turned by 90 degrees is recorded as 1080 by 1920.
        const bool turned = rotationQuarter(metadata.mRotation) % 2 == 1;
        record.width = turned ? metadata.mHeight : metadata.mWidth;
        record.height = turned ? metadata.mWidth : metadata.mHeight;
        record.duration = metadata.getDurationInSeconds();
    } else if (imageType == Orvane::Core::ImageLoader::ImageTypeGIF) {
        // Only a decoding provider knows the frame delays, and so the length.
        Orvane::Core::GifSourceProvider provider(path, true);
        Orvane::Core::VideoSourceMetadata& metadata = provider.getMetadata();
        // Returning here leaves the file type at none, because for a GIF it is set only after the
        // metadata proved usable. The still image branch below keeps the same order.
        if (!metadata.hasMedia()) {
            return;
        }
        record.width = metadata.mWidth;
        record.height = metadata.mHeight;
        record.duration = metadata.getDurationInSeconds();
        record.fileType = QZJWFileTypeGif;
    } else {
        int width = 0;
        int height = 0;
        if (!Orvane::Core::ImageLoader::instance()->getImageInfo(path, width, height)) {
            return;
        }
        record.width = width;
        record.height = height;
        record.duration = kStillImageSeconds;
        record.fileType = QZJWFileTypeImage;
    }
}

void QZMediaFilePackage::probeSequence(const std::string& text) {
    QZResourceData& record = data();
    // Has to come before videoSequenceData(), which takes its text from the record and not from a
    // parameter.
    record.resourcePath = text;
    record.fileType = QZJWFileTypeVideoSequence;
    VideoSequenceData* sequence = videoSequenceData();
    if (sequence == nullptr || !sequence->isVideoValid()) {
        return;
    }
    record.width = sequence->mWidth;
    record.height = sequence->mHeight;
    record.sampleRate = static_cast<double>(sequence->mSampleRate);
    record.channels = sequence->mChannels;
    record.duration = sequence->duration();
}

// Only a successful parse is cached. After a failure mSequence stays empty, so each later call
// parses the text again and returns null again. The returned pointer belongs to the package.
VideoSequenceData* QZMediaFilePackage::videoSequenceData() {
    if (mSequence) {
        return mSequence.get();
    }
    rapidjson::Document document;
    const std::string& text = resourceData().resourcePath;
    const Orvane::Core::TemplateJson::ParseResult parsed =
        Orvane::Core::TemplateJson::parse(document, text.data(), text.size());
    if (parsed == Orvane::Core::TemplateJson::kTooDeep) {
        Orvane::Core::JWLogWarn("Video sequence description refused: nested deeper than %d levels",
                                Orvane::Core::kMaxTemplateJsonDepth);
    }
    if (parsed != Orvane::Core::TemplateJson::kParsed || !document.IsObject()) {
        return nullptr;
    }
    // Filled as a local object and moved into mSequence at the end, so the cache is set only once
    // the whole description has been read. Unknown keys are skipped, and absent ones keep the
    // defaults of VideoSequenceData.
    auto sequence = std::make_unique<VideoSequenceData>();
    for (const auto& member : document.GetObject()) {
        const std::string key = member.name.GetString();
        const rapidjson::Value& value = member.value;
        if (key == "width") {
            Orvane::Core::Json::whole(value, sequence->mWidth);
        } else if (key == "height") {
            Orvane::Core::Json::whole(value, sequence->mHeight);
        } else if (key == "fps" && value.IsNumber()) {
            sequence->mFps = static_cast<double>(value.GetFloat());
        } else if (key == "rotate") {
            Orvane::Core::Json::whole(value, sequence->mRotate);
        } else if (key == "channels") {
            Orvane::Core::Json::whole(value, sequence->mChannels);
        } else if (key == "sample_rate") {
            // Read into a local first, so the sequence's rate changes only when the value converts
            // as a whole number.
            int32_t rate = 0;
            if (Orvane::Core::Json::whole(value, rate)) {
                sequence->mSampleRate = rate;
            }
        } else if (key == "list" && value.IsArray()) {
            // JSON may repeat a key; clearing makes a later "list" replace an earlier one instead
            // of adding to it.
            sequence->mVideos.clear();
            for (const auto& item : value.GetArray()) {
                // An entry that is not an object names no clip.
                if (!item.IsObject()) {
                    continue;
                }
                // A clip without a usable duration or path is still added with the default for
                // that member, so the clips keep the order and count of the objects in the list.
                VideoSequenceData::VideoData clip;
                auto duration = item.FindMember("duration");
                if (duration != item.MemberEnd() && duration->value.IsNumber()) {
                    clip.mDuration = duration->value.GetDouble();
                }
                auto path = item.FindMember("path");
                if (path != item.MemberEnd() && path->value.IsString()) {
                    clip.mPath = path->value.GetString();
                }
                sequence->mVideos.push_back(clip);
            }
        }
    }
    mSequence = std::move(sequence);
    return mSequence.get();
}

} // namespace QZEdit
