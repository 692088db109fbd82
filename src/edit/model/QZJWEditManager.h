// The host's handle on one edit: a composite (the edit's base timeline) plus
// the edit-wide operations. A thin front: everything is forwarded to the
// internal manager it owns, each call under the edit's draw lock (see
// QZEditManagerInternal::drawMutex), as the host's thread and the task
// thread both call here.
#pragma once

#include <memory>

#include "edit/model/QZEditManagerInternal.h"

namespace QZEdit {

class QZJWEditManager : public QZJWComposite {
public:
    // The host passes its view frame buffer as the last argument.
    QZJWEditManager(const QZJWOptions& options, bool forceFlip, unsigned int outputTexture,
                    int outputFrameBuffer);
    ~QZJWEditManager() override;

    QZJWEditManager* editManager() override { return this; }
    int width() override;
    int height() override;
    int fps() override;
    int64_t frames() override;
    double duration() override;
    double contentMaxTime(bool withoutAudio) override;
    std::string uuid() override;
    QZJWTrackGroup* addGroupAtIndex(int index) override;
    QZJWTrackGroup* group(const std::string& id) override;
    QZJWTrackGroup* groupAtIndex(int index) override;
    void moveGroupTo(const std::string& id, int index) override;
    void deleteGroup(const std::string& id) override;
    std::list<QZJWTrackGroup*> groups() override;
    void setDurationInFrame(int64_t frames) override;
    void setDuration(double seconds) override;
    bool setCurrentTime(double seconds) override;
    bool setCurrentFrame(int64_t frame) override;
    bool isComeToEnd() override;
    bool stepForward() override;
    int64_t currentFrame() override;
    void draw() override;
    unsigned int outputTexture() override;
    void deleteTrack(const std::string& id) override;
    QZJWTrack* cloneTrack(const std::string& id) override;
    QZJWTrack* cloneTrack(QZJWTrack* source) override;
    QZJWAudioTrack* createAudioTrack(const QZJWResource& resource, double duration,
                                     QZJW_ERROR_CODE* error) override;
    QZJWTrack* createMediaTrack(const QZJWResource& resource, double duration,
                                QZJW_ERROR_CODE* error) override;
    QZJWTrack* createStickerTrack(const QZJWResource& resource, double duration,
                                  QZJW_ERROR_CODE* error) override;
    QZJWTrack* createTextTrack(double duration, QZJW_ERROR_CODE* error) override;
    QZJWTrack* track(const std::string& id) override;
    std::map<std::string, QZJWTrack*> tracks() override;
    QZJWTrack* hitTest(float x, float y) override;
    QZJWTrack* hitTest(float x, float y, QZJWTrackType type) override;
    std::vector<QZJWTrack*> hitTestEx(float x, float y) override;
    std::vector<QZJWTrack*> hitTestEx(float x, float y, QZJWTrackType type) override;

    QZAudioManagerImpl* audioManager();
    void setBackgroundColor(const QZJWColor& color);
    bool resetEditSize(int width, int height, bool force);
    const QZJWOptions& options() const;
    void beginReadContent();
    void endReadContent();
    void waitDrawLock();
    void signalDrawLock();
    void setOutputTexture(int texture);
    void setDrawToTextureFirst(bool first);
    // Frames kept in the output texture only (see QZEditManagerInternal).
    void setDrawToTextureOnly(bool only);
    void setGLContext(void* context);
    void* getGLContext();
    bool exportVideo(const std::string& path, float quality);
    void setExportVideoCallback(QZEditManagerInternal::ExportCallback callback);
    QZJWComposite* createComposite(int width, int height, int64_t frames, QZJW_ERROR_CODE* error);
    QZJWComposite* createComposite(int64_t frames, QZJW_ERROR_CODE* error);
    QZJWComposite* composite(const std::string& id);
    void deleteComposite(const std::string& id);

    // The engine side, for the edit model's own parts and hosts that save
    // and restore project documents.
    QZEditManagerInternal* internal() const { return mInternal.get(); }

private:
    std::unique_ptr<QZEditManagerInternal> mInternal;
};

} // namespace QZEdit
