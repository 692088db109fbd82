// "info" and "render" of a project document (a regular file) instead of a
// template folder.
#pragma once

#include "PlayerOptions.h"

namespace OrvanePlayer {

// Whether the path names a regular file, so a project document.
bool isProjectDocument(const std::string& path);
int runProjectCommand(const Options& options);

} // namespace OrvanePlayer
