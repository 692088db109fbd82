// The files under a template's "datas/" that its description names, and
// how each is read. The layer, text and effect loaders read their files
// through readTemplateDataFile, and a caller that checks a template before
// a render (templateDataFiles, templateDataFileProblem) reads them the same
// way, so what passes the check loads.
#pragma once

#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace Orvane {
namespace Core {

class Config;
class FileCodec;

// Decodes a template file (config.json or a data file, any pack form) into
// `codec`. Empty when it was read; else why not, "no such file", "not a
// regular file", "unreadable or a broken pack" or "larger than the 64 MiB
// allowed for a document", also logged as "Template <what> could not be read
// (<why>): <path>".
std::string decodeTemplateFile(FileCodec& codec, const std::string& path, const char* what);

// Reads and parses a data file (plain or packed; without recursion, held to
// the template nesting limit). Empty when parsed; else why not: a reason of
// decodeTemplateFile ("named outside the template folder" for an empty
// path), or TemplateJson's syntax or depth problem, which is logged with the
// path.
std::string readTemplateDataFile(const std::string& path, rapidjson::Document& document);

// A JSON value's kind in words, for messages: "an object", "an array", "a
// string", "a number", "a boolean" or "null".
const char* jsonKindName(const rapidjson::Value& value);

// What the loader of a data file takes at the top of it.
enum class TemplateDataKind { kArray, kObject, kArrayOrObject };

struct TemplateDataFile {
    // What names it, for messages: '"transform" of layer "L"', '"text_anim"
    // of asset "K"', '"data" of effect "E" of layer "L"'.
    std::string key;
    // As the description wrote it.
    std::string name;
    // Where it is read; empty when the name is refused (outside the folder).
    std::string path;
    TemplateDataKind kind = TemplateDataKind::kArrayOrObject;
};

// Every data file the description names, each once, in the order of the
// description: the layers' "transform", "mask", "remap" and "focal" files
// and their effects' and layer styles' "data" files (and a look-up effect's
// "intensity" file) in every composition, then the text assets'
// "text_anim" files.
std::vector<TemplateDataFile> templateDataFiles(const Config& config);

// Why the file cannot be used as its loader reads it (readTemplateDataFile's
// reason, or "it holds an object, not an array"); empty when it can.
std::string templateDataFileProblem(const TemplateDataFile& file);

} // namespace Core
} // namespace Orvane
