// What a path given to a command holds when it is not the kind of input the
// command takes (a template folder where a project document is expected, a
// project's folder or a template's config.json), and what to give instead.
#pragma once

#include <string>

#include <rapidjson/document.h>

#include "edit/model/ProjectDocumentChecks.h"

namespace OrvanePlayer {

// A template's config.json where a project document is expected
// (edit/model/ProjectDocumentChecks.h).
using QZEdit::isTemplateConfig;
using QZEdit::templateConfigInsteadOfProject;
// Whether the file at `path` is a project document (a JSON object with
// "options" and "base" objects).
bool isProjectDocumentFile(const std::string& path);
// A project document directly in `folder` (a .json file with "options" and
// "base" objects), as a path under `folder`; empty when there is none.
std::string projectDocumentIn(const std::string& folder);
// For a folder given to a command that takes project documents: what the
// folder is and what to give instead ("DIR is a template folder: render it
// with `orvane-player render DIR -o out.mp4`", "DIR is a folder: give the
// project document in it, DIR/p.json").
std::string folderInsteadOfProject(const std::string& folder);

} // namespace OrvanePlayer
