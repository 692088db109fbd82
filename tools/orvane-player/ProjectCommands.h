// "info" and "render" of a project document (a regular file) instead of a
// template folder.
#pragma once

#include <string>
#include <vector>

#include "MediaCheck.h"
#include "PlayerOptions.h"
#include "edit/model/ProjectDocumentChecks.h"

namespace OrvanePlayer {

// Whether the path names a regular file, so a project document.
bool isProjectDocument(const std::string& path);
int runProjectCommand(const Options& options);

// The document checks every edit shares (edit/model/ProjectDocumentChecks.h).
using QZEdit::DocumentFiles;
using QZEdit::documentFiles;
using QZEdit::documentSettings;
using QZEdit::documentSettingsReason;
using QZEdit::missingFiles;
using QZEdit::missingFilesReason;
using QZEdit::namesText;
using QZEdit::undecodableFiles;
using QZEdit::unknownComposites;
using QZEdit::unknownCompositesReason;
using QZEdit::unusableFilesReason;

// Texts as a JSON array of strings.
std::string jsonStrings(const std::vector<std::string>& texts);

// A path as an absolute one, so that it still names the same file once the
// command works in the document's folder.
std::string absoluteOutput(const std::string& output);

} // namespace OrvanePlayer
