#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Orvane {
namespace Core {

// The engine-side microphone recorder: it asks for microphone permission
// first and makes its QZAudioRecorder for the path only when permission is
// granted. Start and stop do nothing until then, and for good when permission
// was refused.
class AudioRecord {
public:
    // Answers a permission request, on any thread and at any time; the
    // AudioRecord may be gone by then.
    using PermissionAnswer = std::function<void(bool granted)>;
    // Asks for microphone permission and calls the answer once.
    using PermissionHook = std::function<void(PermissionAnswer answer)>;

    // Process-wide; an empty hook (the default) grants at once.
    static void setPermissionHook(PermissionHook hook);

    explicit AudioRecord(const std::string& path);
    virtual ~AudioRecord();
    AudioRecord(const AudioRecord&) = delete;
    AudioRecord& operator=(const AudioRecord&) = delete;

    void startRecord();
    void stopRecord();
    // Whether permission was granted and the recorder made.
    bool hasRecorder() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace Core
} // namespace Orvane
