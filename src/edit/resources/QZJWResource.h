// The description of one resource a track or effect is made from: a media or
// audio file, a GL texture, a composite of the edit or a template folder. A
// constructor lets the matching package probe the input once and keeps what
// it found; the holder later builds its own package from it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "edit/values/QZJWVariant.h"
#include "media/VideoSequenceData.h"

namespace QZEdit {

class QZJWComposite;

// Told which clip files a video sequence uses; held, never owned.
using QZJWVideoSequenceDelegate = Orvane::Core::VideoSequenceDelegate;

enum QZJWResourceType : int32_t {
    QZJWResourceTypeNone = 0,
    QZJWResourceTypeTexture = 1,
    QZJWResourceTypeComposite = 2,
    QZJWResourceTypeAudio = 3,
    QZJWResourceTypeMedia = 4,
    QZJWResourceTypeSticker = 5,
    QZJWResourceTypeTextStyle = 6,
    QZJWResourceTypeTextBubble = 7,
    QZJWResourceTypeTextAnimation = 8,
    QZJWResourceTypeFilter = 9,
    QZJWResourceTypeTransition = 10,
    QZJWResourceTypeAnimation = 11,
    QZJWResourceTypeVideoEffect = 12,
    QZJWResourceTypeTrackAnimation = 13,
};

// Values of QZResourceData::fileType.
enum QZJWResourceFileType : int32_t {
    QZJWFileTypeNone = 0,
    QZJWFileTypeTemplate = 1,
    QZJWFileTypeAudio = 2,
    QZJWFileTypeVideo = 3,
    QZJWFileTypeImage = 4,
    QZJWFileTypeGif = 5,
    QZJWFileTypeVideoSequence = 6,
};

// What a package probed; also the record every package fills.
struct QZResourceData {
    int32_t width = 0;
    int32_t height = 0;
    double duration = 0.0;
    int32_t fileType = 0;
    std::string resourcePath;
    std::string packageUUid;
    std::string description;
    QZJWResourceType resourceType = QZJWResourceTypeNone;
    uint32_t textureId = 0;
    bool flip = true;
    double sampleRate = 0.0;
    int32_t channels = 0;
    std::string compositeId;
    QZJWVideoSequenceDelegate* videoSequenceDelegate = nullptr;
    // The host's own attributes, kept and saved but never read by the engine.
    std::map<std::string, QZJWVariant> fields;
};

class QZJWResource {
public:
    QZJWResource();
    QZJWResource(QZJWResourceType type, const std::string& path);
    explicit QZJWResource(QZJWComposite* composite);
    QZJWResource(unsigned int textureId, int width, int height, bool flip);
    QZJWResource(const std::string& sequenceJson, QZJWVideoSequenceDelegate* delegate);
    QZJWResource(const QZJWResource& other);
    QZJWResource& operator=(const QZJWResource& other);
    ~QZJWResource();

    bool isValid() const { return mValid; }
    QZJWResourceType resourceType() const { return mData->resourceType; }
    int fileType() const { return mData->fileType; }
    int width() const { return mData->width; }
    int height() const { return mData->height; }
    double duration() const { return mData->duration; }
    std::string resourcePath() const { return mData->resourcePath; }
    std::string packageUUid() const { return mData->packageUUid; }
    std::string description() const { return mData->description; }
    unsigned int textureId() const { return mData->textureId; }
    bool flip() const { return mData->flip; }
    std::string compositeId() const { return mData->compositeId; }
    double sampleRate() const { return mData->sampleRate; }
    int channels() const { return mData->channels; }
    QZJWVideoSequenceDelegate* videoSequenceDelegate() const { return mData->videoSequenceDelegate; }

    void setField(const std::string& key, const QZJWVariant& value);
    // A null variant for a key that is not there.
    QZJWVariant getField(const std::string& key);
    void removeField(const std::string& key);
    void clearFields();
    std::map<std::string, QZJWVariant>& fields() { return mData->fields; }

private:
    friend class QZPackage;

    bool mValid = false;
    std::unique_ptr<QZResourceData> mData;
};

} // namespace QZEdit
