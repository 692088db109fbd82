#include "ReplaceDescription.h"

#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "template/TemplateJson.h"

namespace OrvanePlayer {

bool isReplaceDescription(const std::string& json) {
    rapidjson::Document document;
    return Orvane::Core::TemplateJson::parse(document, json.data(), json.size()) ==
               Orvane::Core::TemplateJson::kParsed &&
           document.IsArray();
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
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/orvane-text-XXXXXX";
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
