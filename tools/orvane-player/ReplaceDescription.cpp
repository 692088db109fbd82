#include "ReplaceDescription.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/TempFolder.h"
#include "template/TemplateJson.h"

namespace OrvanePlayer {

std::string replaceDescriptionProblem(const std::string& json) {
    using Orvane::Core::TemplateJson;
    rapidjson::Document document;
    std::string problem;
    const TemplateJson::ParseResult parsed = TemplateJson::parse(document, json.data(), json.size(), problem);
    if (parsed != TemplateJson::kParsed) {
        return (parsed == TemplateJson::kSyntaxError ? "has " : "is ") + problem;
    }
    return document.IsArray() ? std::string() : "is not a JSON array";
}

std::string fittedMediaDescription(const std::vector<std::string>& paths) {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> json(text);
    json.StartArray();
    for (const std::string& path : paths) {
        json.StartObject();
        if (!path.empty()) {
            json.Key("main_file");
            json.String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
            json.Key("attr");
            json.StartObject();
            json.Key("adapt_type");
            json.Int(1);
            json.EndObject();
        }
        json.EndObject();
    }
    json.EndArray();
    return std::string(text.GetString(), text.GetSize());
}

TextImageFolder::TextImageFolder() {
    // Inside the process's private folder, which goes with the program
    // even when it ends at once on a signal.
    const std::string& base = Orvane::Platform::TempFolder::path();
    if (base.empty()) {
        return;
    }
    std::string pattern = base + "/text-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder readable by its owner only.
    if (::mkdtemp(name.data()) != nullptr) {
        mFolder = name.data();
    }
}

TextImageFolder::~TextImageFolder() {
    if (mFolder.empty()) {
        return;
    }
    // Only files the engine wrote lie here; no subfolders.
    if (DIR* dir = ::opendir(mFolder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                ::unlink((mFolder + "/" + name).c_str());
            }
        }
        ::closedir(dir);
    }
    ::rmdir(mFolder.c_str());
}

std::pair<std::string, bool> TextImageFolder::nextImage(const rapidjson::Value&) {
    if (mFolder.empty()) {
        return {std::string(), false};
    }
    return {mFolder + "/text" + std::to_string(mCount++) + ".png", false};
}

} // namespace OrvanePlayer
