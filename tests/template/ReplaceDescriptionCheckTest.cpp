// Slips in a replace description (an unknown key, a value of the wrong type,
// an adapt type past the known ones) are each told in one line naming the
// entry, the element and the key; a description without slips says nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <rapidjson/document.h>

#include "support/LogCapture.h"
#include "template/ReplaceDescriptionCheck.h"
#include "template/TemplateJson.h"

using namespace Orvane::Core;
using Orvane::Test::LogCapture;
using Orvane::Test::occurrences;

namespace {

// Returns only what warnSkipped logs: the capture starts after parsing, so messages of the JSON
// reader cannot be mistaken for replies of the check.
std::string warningsOf(const char* description) {
    rapidjson::Document document;
    // EXPECT is used because ASSERT needs a function returning void.
    EXPECT_EQ(TemplateJson::parse(document, description, std::strlen(description)), TemplateJson::kParsed);
    LogCapture capture;
    ReplaceDescriptionCheck::warnSkipped(document);
    return capture.stop();
}

} // namespace

TEST(ReplaceDescriptionCheckTest, EachSlipIsNamedOnce) {
    struct Case {
        const char* description;
        const char* line; // "" when nothing is said
    };
    // Places are counted from 1, both for entries and within "replaces": in the third case the
    // empty object is entry 1, so the slip is reported for entry 2. The expected lines are matched
    // as substrings and may stop before the end of the message, as the one for "big" does.
    const Case cases[] = {
        {R"([{"main_file":"a.png","attr":{"adapt_type":1,"volume":0.5,"clip_start":1}},
             {"type":2,"attr":{"text":"Hi","fill":"#FFF","size":32,"adapt":true}},
             {"type":3,"power_text":{"text":"T","stroke_over_fill":false,"position":[1,2]}},
             {"replaces":[{"type":1,"d_key":"k","key_mode":0,"file":"b.png","attr":{"transform":[1,0,0,0,1,0]}},
                          {"type":2,"d_key":"t","text":"x","attr":{"font_family":"Sans"}}]}])",
         ""},
        {R"([{"mainFile":"a.png"}])", R"(Replace: entry 1: unknown key "mainFile" skipped)"},
        {R"([{}, {"main_file":"a.png","attr":{"adapt_type":5}}])",
         R"(Replace: entry 2 "attr": "adapt_type" 5 refused, not 0 to 4; the file is shown at its own size)"},
        {R"([{"main_file":"a.png","volume":"loud"}])",
         R"(Replace: entry 1: "volume" is "loud", not a number; skipped)"},
        {R"([{"type":2,"attr":{"colour":"#FFF"}}])", R"(Replace: entry 1 "attr": unknown key "colour" skipped)"},
        {R"([{"power_text":{"size":"big"}}])", R"(Replace: entry 1 "power_text": "size" is "big", not a number)"},
        {R"([{"replaces":[{"d_key":"k"},{"type":1,"dkey":"k","attr":{"size":[10]}}]}])",
         R"(Replace: entry 1 "replaces" 2: unknown key "dkey" skipped)"},
        {R"([{"replaces":[{"type":1,"d_key":"k","attr":{"size":[10]}}]}])",
         R"(Replace: entry 1 "replaces" 1 "attr": "size" is [10], not [w, h] whole numbers; skipped)"},
        {R"([3])", "Replace: entry 1 is not an object; skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const std::string log = warningsOf(c.description);
        // A clean description may still cause unrelated log output, so only the prefix of this
        // check is looked for.
        if (*c.line == '\0') {
            EXPECT_EQ(log.find("Replace:"), std::string::npos) << log;
        } else {
            // Counting instead of finding makes a warning that is given twice fail the test too.
            EXPECT_EQ(occurrences(log, c.line), 1u) << log;
        }
    }
}
