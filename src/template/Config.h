#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "foundation/Color.h"
#include "template/AssetConfig.h"
#include "template/AudioTrackInfo.h"
#include "template/CameraTemplateData.h"
#include "template/JwReplaceableAssetInfo.h"
#include "template/StickerData.h"

namespace Orvane {
namespace Core {

class ConfigUtils;
class FileCodec;
class RenderSettings;

// Kinds of template, ORed together in Config::templateType().
enum TemplateType : int {
    kTemplateTypeNormal = 0x1,
    kTemplateTypeDynamic = 0x2,
    kTemplateTypeFilter = 0x4,
    kTemplateTypeEdit = 0x8,
    kTemplateTypeSticker = 0x80,
    kTemplateTypeCamera = 0x100,
    kTemplateTypeOldText = 0x200,
};

// A template's frame rate ("fps") lies within these, as an edit's does:
// below, a frame would last so long that frame numbers and times overflow
// each other's ranges.
constexpr double kMinTemplateFrameRate = 1.0;
constexpr double kMaxTemplateFrameRate = 1000.0;

// One template's configuration: what the engine knows about a template folder
// (config.json, assets/, datas/, default music) before any composition is
// built, plus the replacement media, music and audio tracks a host sets.
class Config {
public:
    // Loads a template folder.
    explicit Config(std::string folder);
    // The host supplies the configuration text; the folder only has to exist.
    Config(const std::string& json, std::string folder);
    // An in-memory configuration (the edit model's compositions).
    Config(int width, int height, double fps, unsigned long frames, std::string mainCompName,
           TemplateType type);
    // Deep copy; the planner is not copied (the copy builds its own).
    Config(const Config& other);
    Config& operator=(const Config&) = delete;
    virtual ~Config();

    bool isValid() const { return mValid; }
    // Why the template is not valid, when its config.json says it ("no
    // config.json in the folder", "config.json has a JSON syntax error at
    // line 3, column 7 (...)"); empty otherwise.
    const std::string& invalidReason() const { return mInvalidReason; }
    // Why a valid ordinary template's main composition draws nothing, in
    // config.json's terms ('composition "main" has no "layers"', '"duration"
    // of composition "main" is 25.5, not a whole number of frames from 1');
    // empty when it has layers and a length.
    const std::string& emptyReason() const { return mEmptyReason; }
    std::string folder() const { return mFolder; }
    const std::string& version() const { return mVersion; }
    const std::string& uiVersion() const { return mUiVersion; }
    const std::string& description() const { return mDescription; }
    const std::string& prefix() const { return mPrefix; }
    const std::string& mainCompName() const { return mMainCompName; }
    // The normalised text; a caller may swap it out to release it.
    const std::string& configContent() const { return mConfigContent; }
    std::string& configContent() { return mConfigContent; }
    const std::string& replaceJson() const { return mReplaceJson; }
    const std::string& musicFile() const { return mMusicFile; }
    int templateType() const { return mTemplateType; }
    int moduleType() const { return mModuleType; }
    int attrSettings() const { return mAttrSettings; }
    // "expand": the fill type of each media composition of a dynamic template.
    int expand() const { return mExpand; }
    int mainCompWidth() const { return mWidth; }
    int mainCompHeight() const { return mHeight; }
    double frameRate() const { return mFrameRate; }
    const Color& backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const Color& color) { mBackgroundColor = color; }
    bool isRandomSegment() const { return mRandomSegment; }
    void setRandomSegment(bool random) { mRandomSegment = random; }
    void setDuration(unsigned long frames) { mDuration = frames; }
    std::vector<AssetConfig*> getAssets() const;
    StickerData* stickerData() const { return mStickerData.get(); }
    CameraTemplateData* cameraTemplateData() const { return mCameraTemplateData.get(); }

    // Frames; a dynamic template plans its length for the current files.
    uint64_t duration();
    RenderSettings* getSettings();
    int outputWidth();
    int outputHeight();
    ConfigUtils* getConfigUtils();

    // Files inside the template folder. A name that would leave the folder
    // (absolute, a ".." part, a NUL byte) is refused with a log line and
    // gives an empty path.
    std::string assetFolder() const { return mFolder + "assets/"; }
    std::string assetFile(const std::string& name) const;
    std::string dataFile(const std::string& name) const;
    // A "preset" entry: an absolute path as it is, a relative one inside the
    // template folder (refused like assetFile when it would leave it).
    std::string presetFile(const std::string& entry) const;
    // The decoded data file under "datas/", or null; the caller owns it.
    FileCodec* loadDataFile(const std::string& name) const;

    // Reading config.json.
    void loadFromJson(const char* data, unsigned long length);
    void resolveConflict(rapidjson::Document& document, int type);
    void loadStickerData(const rapidjson::Value& object);
    void loadCameraTemplateData(const rapidjson::Value& object);

    // Replacement set by the host.
    void setReplaceableFilePaths(const std::vector<std::string>& paths, bool adaptVideo);
    bool setReplaceableConfig(const std::string& json, bool adaptVideo);
    void setAdaptVideo(bool adaptVideo) { mAdaptVideo = adaptVideo; }
    bool adaptVideo() const { return mAdaptVideo; }
    const std::vector<JwReplaceableAssetInfo>& replaceableFiles() const { return mReplaceableFiles; }
    bool setFileForAsset(const std::string& uiKey, const std::string& file);
    std::vector<AssetConfig*> getReplaceableAssets() const;
    std::string getAssetJsonForUIKey(const std::string& uiKey) const;
    std::string getExtraDataForUIKey(const std::string& uiKey) const;

    // Music.
    void setMusicFile(const std::string& path);
    void setMusicPath(const std::string& path);
    void setMusicLoop(bool loop) { mMusicLoop = loop; }
    bool musicLoop() const { return mMusicLoop; }
    void setMusicVolume(float volume) { mMusicVolume = volume; }
    float musicVolume() const { return mMusicVolume; }
    void setMusicFadeoutDuration(int duration) { mMusicFadeoutDuration = duration; }
    int musicFadeoutDuration() const { return mMusicFadeoutDuration; }

    // Audio tracks.
    std::string addAudioTrack(Public::AudioTrackInfo& info);
    const std::vector<Public::AudioTrackInfo>& audioTracks() const { return mAudioTracks; }

private:
    void prepareFolder(std::string folder);
    void findDefaultMusic();
    void checkLoaded();
    void dropConfigUtils();
    std::string insideFolder(const std::string& subFolder, const std::string& name) const;

    bool mValid = true;
    std::string mInvalidReason;
    std::string mEmptyReason;
    std::string mVersion = "1.0.0";
    std::string mUiVersion = "1.0";
    uint64_t mDuration = 0;
    double mFrameRate = 0.0;
    int mWidth = 0;
    int mHeight = 0;
    int mExpand = 0;
    Color mBackgroundColor;
    std::string mMusicFile;
    bool mMusicLoop = false;
    float mMusicVolume = 1.0f;
    int mMusicFadeoutDuration = 0;
    int mAttrSettings = 0;
    std::string mPrefix;
    std::string mMainCompName;
    std::string mDescription;
    std::string mFolder;
    std::string mConfigContent;
    int mTemplateType = kTemplateTypeNormal;
    int mModuleType = 0;
    bool mRandomSegment = false;
    std::vector<std::unique_ptr<AssetConfig>> mAssets;
    std::vector<JwReplaceableAssetInfo> mReplaceableFiles;
    std::string mReplaceJson;
    bool mAdaptVideo = false;
    std::vector<Public::AudioTrackInfo> mAudioTracks;
    std::unique_ptr<StickerData> mStickerData;
    std::unique_ptr<ConfigUtils> mConfigUtils;
    std::unique_ptr<RenderSettings> mSettings;
    std::unique_ptr<CameraTemplateData> mCameraTemplateData;
};

} // namespace Core
} // namespace Orvane
