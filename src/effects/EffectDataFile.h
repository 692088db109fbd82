#pragma once

#include <cstdint>
#include <string>

#include <rapidjson/document.h>

namespace Orvane {
namespace Core {

class Config;

// How effects read their "data": a data file of the template's "datas/"
// folder, plain or packed, parsed as JSON; and JSON numbers taken as the
// integers the formats hold.
class EffectDataFile {
public:
    EffectDataFile() = delete;

    // Reads and parses the named data file into `document`. False (nothing
    // logged) without a configuration, for a file that cannot be read, a
    // parse error or nesting deeper than templates may go.
    static bool read(Config* config, const std::string& name, rapidjson::Document& document);

    // A JSON number as an integer: whole numbers as they are, others cut
    // towards zero and held within the type's range (NaN gives 0). False for
    // anything that is not a number.
    static bool toInt(const rapidjson::Value& value, int32_t& out);
    static bool toInt64(const rapidjson::Value& value, int64_t& out);
};

} // namespace Core
} // namespace Orvane
