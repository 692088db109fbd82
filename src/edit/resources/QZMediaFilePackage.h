// A media file (video, still image, GIF) or a sequence of video clips given
// as inline JSON text, probed once for its size and length.
#pragma once

#include <memory>
#include <string>

#include "edit/resources/QZPackage.h"

namespace QZEdit {

class QZMediaFilePackage : public QZPackage {
public:
    // Text whose first character is "{" or last is "}" (or that is empty) is
    // sequence JSON; anything else a file path.
    explicit QZMediaFilePackage(const std::string& pathOrSequence);
    QZMediaFilePackage(const std::string& sequenceJson, QZJWVideoSequenceDelegate* delegate);
    // Takes over what an earlier probe of the same media found, so that a
    // resource becomes a track's package without opening its file again.
    explicit QZMediaFilePackage(const QZResourceData& probed);
    ~QZMediaFilePackage() override;

    bool isValid() const override;
    std::string mediaFile() const { return resourceData().resourcePath; }
    // Parsed on first use and kept; null while the text is not a JSON object.
    Orvane::Core::VideoSequenceData* videoSequenceData();

    static bool isSequenceText(const std::string& text);

private:
    void probeFile(const std::string& path);
    void probeSequence(const std::string& text);

    std::unique_ptr<Orvane::Core::VideoSequenceData> mSequence;
};

} // namespace QZEdit
