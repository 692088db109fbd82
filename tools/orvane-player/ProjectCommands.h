// "info" and "render" of a project document (a regular file) instead of a
// template folder.
#pragma once

#include <string>

#include <rapidjson/document.h>

#include "PlayerOptions.h"

namespace OrvanePlayer {

// Whether the path names a regular file, so a project document.
bool isProjectDocument(const std::string& path);
int runProjectCommand(const Options& options);

// The size and rate a parsed document's "options" name, each inside what an
// edit can play.
bool documentSettings(const rapidjson::Document& document, int& width, int& height, int& fps);
// A path as an absolute one, so that it still names the same file once the
// command works in the document's folder.
std::string absoluteOutput(const std::string& output);

} // namespace OrvanePlayer
