// Tells the host's delegate which clip files a video-sequence track uses.
#pragma once

#include <string>

#include "edit/resources/QZJWResource.h"

namespace QZEdit {

class QZVideoSequenceDelegate : public Orvane::Core::VideoSequenceDelegate {
public:
    explicit QZVideoSequenceDelegate(QZJWVideoSequenceDelegate* host) : mHost(host) {}

    bool fileUsed(const std::string& path, double seconds) override { return mHost->fileUsed(path, seconds); }
    void fileUnused(const std::string& path) override { mHost->fileUnused(path); }
    void unusedAll() override { mHost->unusedAll(); }

private:
    QZJWVideoSequenceDelegate* mHost;
};

} // namespace QZEdit
