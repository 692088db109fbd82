#pragma once

#include <cstdint>
#include <map>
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
    // The same for an effect's "data" naming its file: false unless `data`
    // is a string and the file holds an object.
    static bool readObject(const rapidjson::Value& data, Config* config, rapidjson::Document& document);

    // A JSON number as an integer: whole numbers as they are, others cut
    // towards zero and held within the type's range (NaN gives 0). False for
    // anything that is not a number.
    static bool toInt(const rapidjson::Value& value, int32_t& out);
    static bool toInt64(const rapidjson::Value& value, int64_t& out);

    // Integer keyframes of kinds (types, modes) held until the next key:
    // {"value": [{"index": frame, "value": n}, ...]}. Meeting the array
    // clears `keys`; an entry whose index is missing or not a number is
    // skipped, or with `inheritIndex` takes the frame of the entry before it
    // (0 for the first). Entries without a number value are skipped. Returns
    // the first key's value through `first` when there is one.
    static void readHeldKeys(const rapidjson::Value& object, std::map<int32_t, int32_t>& keys,
                             bool inheritIndex, int32_t* first);
    // The value of the last key at or before `frame`, the first key's before
    // them all; `keys` must not be empty.
    static int32_t heldKey(const std::map<int32_t, int32_t>& keys, long long frame);
};

} // namespace Core
} // namespace Orvane
