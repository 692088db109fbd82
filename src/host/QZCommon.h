#pragma once

#include <string>

// The host layer's log and temporary folder.
//
// Log lines go to standard error as "[LEVEL] [QZJWSdk] message" (levels 1
// trace to 6 fatal; any other level has no tag). A line is written when its
// level reaches the threshold; a threshold of 0, the start, counts as 1.
// The engine's own lines go to standard error too, judged against the same
// threshold: standard output carries only what the host writes.
class QZCommon {
public:
    QZCommon() = delete;

    // Sets the host threshold and the engine's log threshold together, so
    // 5 keeps only errors and fatal lines everywhere.
    static void setLogLevel(int level);
    static void printLog(const std::string& message, int level);

    // "qzjw_tmp" in the process's private temporary folder, made when
    // missing; empty when no temporary folder can be had.
    static std::string getTempPath();
};
