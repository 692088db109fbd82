/*
 * Tells project documents from other JSON by their content and builds the message for a folder
 * given in a project document's place. The message tries a readable config.json first, then
 * searches the folder, testing each candidate with the same check that serves single files.
 */
#include "InputKind.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "PlayerCommon.h"
#include "foundation/JsonRead.h"
#include "template/TemplateJson.h"

namespace OrvanePlayer {

namespace {

// Documents read while looking for a project document in a folder: enough
// for a project's folder, bounded for one full of other JSON files.
constexpr size_t kMaxDocumentsLooked = 16;

bool isObjectMember(const rapidjson::Value& document, const char* name) {
    const rapidjson::Value* member = Orvane::Core::Json::member(document, name);
    return member != nullptr && member->IsObject();
}

// An empty folder gives the bare name, not "/name", which would point at the root; "a" and "a/"
// both give "a/p.json".
std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

bool isProjectDocumentFile(const std::string& path) {
    std::string text;
    rapidjson::Document document;
    // An empty string from readDocument means success, so a failed read stops here and nothing is
    // parsed.
    return readDocument(path, text).empty() &&
           Orvane::Core::TemplateJson::parse(document, text.data(), text.size()) ==
               Orvane::Core::TemplateJson::kParsed &&
           isObjectMember(document, "options") && isObjectMember(document, "base");
}

std::string projectDocumentIn(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return std::string();
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Left out before the limit is applied, so config.json does not use up one of the 16
        // reads.
        if (endsWith(name, ".json") && name != "config.json") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    // readdir promises no order: sorting makes the answer repeatable, a.json winning over b.json,
    // and decides which 16 names are read.
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i < names.size() && i < kMaxDocumentsLooked; ++i) {
        const std::string path = joined(folder, names[i]);
        if (isProjectDocumentFile(path)) {
            return path;
        }
    }
    return std::string();
}

std::string folderInsteadOfProject(const std::string& folder) {
    // Empty means readable. Tested first, so a folder holding both config.json and a project
    // document is called a template folder.
    if (unreadableFile(joined(folder, "config.json")).empty()) {
        return folder + " is a template folder: render it with `orvane-player render " + folder + " -o out.mp4`";
    }
    const std::string document = projectDocumentIn(folder);
    if (!document.empty()) {
        return folder + " is a folder: give the project document in it, " + document;
    }
    return folder + " is a folder, not a project document";
}

} // namespace OrvanePlayer
