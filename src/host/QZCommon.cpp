#include "host/QZCommon.h"

#include <sys/stat.h>

#include "media/HostLog.h"
#include "platform/TempFolder.h"

void QZCommon::setLogLevel(int level) {
    Orvane::Core::HostLogSetLevel(level);
}

void QZCommon::printLog(const std::string& message, int level) {
    Orvane::Core::HostPrintLog(message, level);
}

std::string QZCommon::getTempPath() {
    const std::string path = Orvane::Platform::TempFolder::file("qzjw_tmp");
    if (path.empty()) {
        return path;
    }
    // The private folder is ours alone, so the name cannot be taken first;
    // a failure leaves the path for the caller to find unusable.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        ::mkdir(path.c_str(), 0700);
    }
    return path;
}
