// The render manager's template content besides the compositions: one source
// per asset entry, watermark overlay layers, and the records of the
// template's sound.

#include <cmath>
#include <memory>

#include "audio/AudioFFmpegReader.h"
#include "audio/AudioTrackManager.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "foundation/DeclaredSizeBudget.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/TimeData.h"
#include "foundation/Unique.h"
#include "template/AssetConfig.h"
#include "template/AssetFiles.h"
#include "template/Config.h"

namespace Orvane {
namespace Core {

namespace {

// An entry of two or more files becomes an image sequence, and any smaller mNum makes a source
// from the first file alone. The single-file path therefore needs mediaAssetFiles to give at least
// one entry, since front() of an empty vector is undefined. The manager's key is passed on as it
// is, and the caller reads an empty one as no source made.
std::string createMediaAsset(RenderManager* manager, Config* config, const AssetConfig& asset) {
    const std::vector<AssetFile> files = mediaAssetFiles(*config, asset);
    if (asset.mNum >= 2) {
        std::vector<std::string> paths;
        paths.reserve(files.size());
        for (const AssetFile& file : files) {
            paths.push_back(file.path);
        }
        return manager->createImageSequenceSource(paths, asset.mKey, asset.mJson, asset.mFps);
    }
    const std::string key =
        manager->createAVFileSource(files.front().path, asset.mKey, asset.mJson, asset.mFps);
    // Both conditions must hold to go on: the entry has no preset and its file was replaced. Any
    // other single file keeps the attributes its source was created with.
    if (!asset.mPreset.empty() || !asset.mFileReplaced) {
        return key;
    }
    // A file the host put into the entry: a full path, whose sound is mixed.
    AVSource* created = manager->source(key);
    if (created != nullptr && created->isValid() && created->fileType() == kAVFileTypeVideo) {
        // The attribute is copied, changed in one field and set back whole, so the source's other
        // replaceable settings survive.
        JwReplaceableAssetInfo attribute = *created->sourceExtraAttribute();
        attribute.volume = 1.0f;
        created->setSourceExtraAttribute(attribute);
    }
    return key;
}

// A precomposition draws at its declared size whatever it covers on the
// output, so one past the declared-size budget of the main composition is
// refused: the layers showing it draw nothing.
bool precompWithinBudget(const RenderComp* comp, const Config& config) {
    // A missing composition has no size to judge, so it passes and the caller hands the same null
    // on to createCompSource.
    if (comp == nullptr) {
        return true;
    }
    const int w = comp->width(false);
    const int h = comp->height(false);
    const int outputWidth = config.mainCompWidth();
    const int outputHeight = config.mainCompHeight();
    if (withinDeclaredPixelBudget(w, h, outputWidth, outputHeight)) {
        return true;
    }
    // Each side is widened before the multiplication, because the refused sizes are the ones
    // likely to overflow: 50000x50000 is 2,500,000,000 pixels, more than a 32-bit int holds.
    JWLogError(
        "Precomposition %s of %dx%d refused, %lld pixels is past the budget of %lld for a %dx%d output",
        comp->writtenName().c_str(), w, h, static_cast<long long>(w) * static_cast<long long>(h),
        static_cast<long long>(declaredPixelBudget(outputWidth, outputHeight)), outputWidth, outputHeight);
    return false;
}

} // namespace

// Makes one source for each asset entry that calls for one and returns the keys made here, in the
// order of the config's assets. Sources registered beforehand are not in the list, so a caller
// can't take it for all the sources the template uses.
std::vector<std::string> RenderManager::loadTemplateAsset(RenderManager* manager, Config* config) {
    std::vector<std::string> keys;
    if (manager == nullptr || config == nullptr) {
        return keys;
    }
    const std::vector<AssetConfig*> assets = config->getAssets();
    // A source the caller registered under an asset's key before the load
    // stands for that asset (a text bubble's text, laid out by the edit):
    // no second source is tried. Two assets of one key still meet the
    // taken key's warning.
    std::vector<bool> madeBefore(assets.size(), false);
    // The whole list is checked before the first source is made. Tested inside the loop below, the
    // second of two assets sharing a key would find the first one's source and be passed over in
    // silence.
    for (size_t i = 0; i < assets.size(); ++i) {
        madeBefore[i] = assets[i] != nullptr && manager->source(assets[i]->mKey) != nullptr;
    }
    for (size_t i = 0; i < assets.size(); ++i) {
        AssetConfig* asset = assets[i];
        if (asset == nullptr || madeBefore[i]) {
            continue;
        }
        std::string key;
        // The key starts empty, and a case that refuses its asset leaves it so. The check after
        // the switch then skips the asset without stopping the load of the rest.
        switch (asset->mAssetType) {
        case 1:
            key = createMediaAsset(manager, config, *asset);
            break;
        case 3:
            if (precompWithinBudget(manager->comp(asset->mName), *config)) {
                key = manager->createCompSource(manager->comp(asset->mName), asset->mKey, asset->mJson);
            }
            break;
        case 4:
            // A solid of no area shows nothing (its load named it); drawn, it
            // would leave the frame without what lay below it.
            if (asset->mWidth <= 0 || asset->mHeight <= 0) {
                break;
            }
            // The meaning of mName depends on the asset type: here it is the text a colour is
            // built from, while a precomposition uses it to look up its composition.
            key = manager->createSolidSource(Color(asset->mName), asset->mWidth, asset->mHeight, asset->mKey,
                                             asset->mJson);
            break;
        case 6:
            // The template type is a set of bits, so the old text flag is masked out instead of
            // compared, and other bits may be set beside it.
            key = manager->createTextSource(config->dataFile(asset->mTextAnim),
                                            (config->templateType() & kTemplateTypeOldText) != 0, asset->mKey,
                                            asset->mJson);
            break;
        default:
            break; // 2, 5 and unknown kinds make no source
        }
        if (key.empty()) {
            continue;
        }
        keys.push_back(key);
        AVSource* created = manager->source(key);
        // A source missing either side takes both from the entry, so the two stay a matching pair:
        // one reporting 640x0 under an entry of 1280x720 becomes 1280x720, not 640x720.
        if (created != nullptr && (created->width(false) == 0 || created->height(false) == 0)) {
            created->setWidth(asset->mWidth);
            created->setHeight(asset->mHeight);
        }
    }
    return keys;
}

// ---- Watermarks ----

std::string RenderManager::addWatermark(const std::string& file, Vec2 position, Vec2 time, Vec2 scale) {
    return addWatermark(std::vector<std::string>{file}, position, time, scale);
}

// Builds a source and a layer showing it, and returns the source's key, which is what
// removeWatermark needs later. The time pair is a start and a length in seconds, not a start and
// an end. An empty key means nothing was added.
std::string RenderManager::addWatermark(const std::vector<std::string>& files, Vec2 position, Vec2 time,
                                        Vec2 scale) {
    if (files.empty() || !mValid) {
        return std::string();
    }
    // A generated key lets the same file be added several times, each mark with its own source and
    // removable by itself.
    const std::string key = files.size() == 1
                                ? createAVFileSource(files.front(), Unique::GenerateID(), std::string(), 0.0)
                                : createImageSequenceSource(files, Unique::GenerateID(), std::string(), 0.0);
    if (key.empty()) {
        return key;
    }
    auto made = std::make_unique<RenderAVLayer>(this);
    // The plain pointer stays usable after the unique_ptr has given the layer up to the group, for
    // the contentLoaded call at the end.
    RenderAVLayer* layer = made.get();
    layer->setSourceID(key, true);

    const double fps = frameRate();
    // A length of a thousandth of a second or less stands for the whole duration, and time.x is
    // then ignored.
    if (time.y <= 0.001f) {
        layer->setLayerInPoint(TimeUnit(0LL, fps));
        layer->setLayerDuration(TimeUnit(static_cast<long long>(durationFrame()), fps));
    } else {
        // A negative start counts as 0. Start and length are both rounded up to whole frames: at
        // 30 fps, a start of 1.01 s is 30.3 and becomes frame 31, and a length of 0.01 s is 0.3
        // and still gives one frame, so a short mark can't vanish.
        const double start = std::max(0.0, static_cast<double>(time.x));
        layer->setLayerInPoint(TimeUnit(static_cast<long long>(std::ceil(start * fps)), fps));
        layer->setLayerDuration(
            TimeUnit(static_cast<long long>(std::ceil(static_cast<double>(time.y) * fps)), fps));
    }
    layer->setTransformAtTime(Vec3(0.0f, 0.0f, 0.0f), Vec3(position.x, position.y, 0.0f), Vec3(0.0f, 0.0f, 0.0f),
                              Vec3(scale.x, scale.y, 1.0f), 0);
    // The overlay group owns it from here on.
    addLayer(made.release(), false, kLayerGroupOverlay);
    layer->contentLoaded();
    return key;
}

// Looks the layer up by the key of its source, since addWatermark hands out no other handle. An
// unknown or empty key changes nothing.
void RenderManager::removeWatermark(const std::string& key) {
    if (key.empty()) {
        return;
    }
    for (RenderLayer* candidate : layers()) {
        if ((candidate->layerType() & kLayerTypeAV) == 0) {
            continue;
        }
        auto* layer = dynamic_cast<RenderAVLayer*>(candidate);
        if (layer == nullptr || layer->sourceID() != key) {
            continue;
        }
        // A successful removeLayer gives the layer back to this function, and the unique_ptr
        // deletes it at the end of the block. The source is removed before that, while the layer
        // still exists. When the layer can't be removed, its source stays too.
        if (removeLayer(layer)) {
            const std::unique_ptr<RenderAVLayer> removed(layer);
            removeSource(key, true);
        }
        // Ends the search at the first match, so the loop doesn't step on through layers after one
        // of them was removed.
        return;
    }
}

// ---- Template audio ----

Orvane::Audio::AudioTrackManager* RenderManager::audioManager() {
    // The track manager is made on the first call that finds audio enabled, and stays from then on
    // even if the setting changes. Until then callers get null and must check for it.
    if (mAudioManager == nullptr && mSettings.isAudioEnabled()) {
        mAudioManager = std::make_unique<Orvane::Audio::AudioTrackManager>();
    }
    return mAudioManager.get();
}

void RenderManager::pushAudioTrackToAudioManager() {
    // Besides testing for null, this call is what creates mAudioManager, which the loop below uses
    // directly.
    if (mConfig == nullptr || audioManager() == nullptr) {
        return;
    }
    for (const Public::AudioTrackInfo& track : mConfig->audioTracks()) {
        // The file is opened here to find a bad one early. Such a track is logged and skipped, its
        // reader freed by the unique_ptr, and the remaining tracks are still added.
        auto reader = std::make_unique<Orvane::Audio::AudioFFmpegReader>(track.mPath.c_str());
        if (!reader->valid()) {
            JWLogError("Invalid audio track file : %s", track.mPath.c_str());
            continue;
        }
        Orvane::Audio::AudioTrackInfo record;
        record.id = track.mId;
        record.path = track.mPath;
        record.start = track.mStart;
        record.inPoint = track.mStart;
        // The config gives a length, the mixer wants an end: start 2 with duration 5 ends at 7. A
        // duration of 0 means no out point and must stay 0, because adding the start would make
        // the track end where it begins.
        record.outPoint = track.mDuration == 0.0f ? 0.0f : track.mStart + track.mDuration;
        record.clipStart = track.mClipStart;
        record.clipEnd = track.mClipEnd;
        record.volume = track.mVolume;
        record.fadeIn = track.mFadeIn;
        record.fadeOut = track.mFadeOut;
        record.loop = track.mLoop;
        // The track manager takes the reader, also when it refuses the track.
        const std::string id = mAudioManager->addTrack(record, reader.release());
        JWLogInfo("Add audio track %s, id: %s, path : %s, inPoint: %f, outPoint: %f, start: %f, clipStart: %f, "
                  "clipEnd: %f, volume: %f, loop : %d, fadeIn: %f, fadeout: %f",
                  id.empty() ? "FAIL" : "OK", id.c_str(), record.path.c_str(), static_cast<double>(record.inPoint),
                  static_cast<double>(record.outPoint), static_cast<double>(record.start),
                  static_cast<double>(record.clipStart), static_cast<double>(record.clipEnd),
                  static_cast<double>(record.volume), record.loop ? 1 : 0, static_cast<double>(record.fadeIn),
                  static_cast<double>(record.fadeOut));
    }
}

// Asks for the time ranges of the sources over the whole duration and turns the sounding ranges of
// video files into mixer tracks. New ids are appended to trackIds, and what it already holds is
// kept.
void RenderManager::addAudiosOfVideo(std::vector<std::string>& trackIds) {
    if (!mValid || audioManager() == nullptr) {
        return;
    }
    std::map<std::string, std::vector<TimeData>> ranges;
    sourceTimeRange(ranges, TimeData(0.0, duration(), 0.0));
    for (const auto& entry : ranges) {
        AVSource* video = source(entry.first);
        if (video == nullptr || video->fileType() != kAVFileTypeVideo) {
            continue;
        }
        std::vector<TimeData> handled;
        for (const TimeData& record : entry.second) {
            if (!JwSecondsGreaterThan(static_cast<double>(record.volume), 0.0, true)) {
                continue;
            }
            float seconds = 0.0f;
            if (!Orvane::Audio::AudioTrackManager::isAudioValid(video->mainFile(), &seconds)) {
                continue;
            }
            bool seen = false;
            // Equal records of one source give one track, otherwise the same sound would be mixed
            // twice at the same moment and come out louder. The list starts afresh for each
            // source, so two sources of one file both sound.
            for (const TimeData& earlier : handled) {
                seen = seen || earlier == record;
            }
            if (seen) {
                continue;
            }
            handled.push_back(record);
            Orvane::Audio::AudioTrackInfo track;
            track.path = video->mainFile();
            track.loop = record.loop;
            track.volume = record.volume;
            // The start lies before the in point by the source's offset: with an in point of 5 and
            // an offset of 2 the track starts at 3 and is heard from 5, two seconds into its run.
            track.start = static_cast<float>(record.inPoint - record.sourceOffset);
            track.inPoint = static_cast<float>(record.inPoint);
            track.outPoint = static_cast<float>(record.outPoint);
            track.clipStart = static_cast<float>(record.clipStart);
            track.clipEnd = static_cast<float>(record.clipEnd);
            JWLogInfo("Add audio of Video:  %s, inPoint: %f, outPoint: %f, start: %f, clipStart: %f, clipEnd: %f, "
                      "volume: %f",
                      track.path.c_str(), static_cast<double>(track.inPoint), static_cast<double>(track.outPoint),
                      static_cast<double>(track.start), static_cast<double>(track.clipStart),
                      static_cast<double>(track.clipEnd), static_cast<double>(track.volume));
            // No reader is handed over here, so the mixer has only the path to go by. A refused
            // track returns an empty id and is left out of the result.
            const std::string id = mAudioManager->addTrack(track, nullptr);
            if (!id.empty()) {
                trackIds.push_back(id);
            }
        }
    }
}

} // namespace Core
} // namespace Orvane
