// The JSON writer every edit object writes its members into.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace QZEdit {

using QZJsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

} // namespace QZEdit
