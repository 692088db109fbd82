// JSON helpers of the template readers: depth bound, compact writing whose
// numbers read back unchanged, and the check of template-supplied names.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "template/TemplateJson.h"
#include "support/LogCapture.h"

using namespace Orvane::Core;

TEST(TemplateJsonTest, DoublesReadBackBitForBit) {
    // The fixed seed repeats the same numbers on every run with a given standard library, so a
    // failing index can be reproduced.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> decimals(0, 8);
    std::uniform_real_distribution<double> range(-5000.0, 5000.0);
    rapidjson::Document document(rapidjson::kArrayType);
    auto& allocator = document.GetAllocator();
    // The edges of the format: negative zero, the largest double, the smallest subnormal, and a
    // literal between two doubles, since 9007199254740993 is 2^53 + 1 and is stored as
    // 9007199254740992. The first eight values are compared as text at the end of the test, so
    // their order counts.
    const double fixed[] = {0.0,
                            -0.0,
                            0.1,
                            0.95,
                            1.0,
                            -2.5,
                            100.5,
                            1e-7,
                            123456.789012,
                            1e15,
                            9007199254740993.0,
                            1.7976931348623157e308,
                            4.9e-324,
                            0.30000000000000004,
                            33.333333333333336};
    for (double v : fixed)
        document.PushBack(v, allocator);
    for (int i = 0; i < 20000; ++i) {
        const double scale = std::pow(10.0, decimals(random));
        // Rounding to 0 to 8 decimals makes values with a short decimal form: with two decimals
        // 12.3456 becomes 1235 / 100 = 12.35. The next line adds one with all its digits.
        document.PushBack(std::round(range(random) * scale) / scale, allocator);
        document.PushBack(range(random), allocator);
    }
    // Read back, the short form gives exactly what RapidJSON's own writer
    // gives (which is the value itself wherever the reader is exact).
    const std::string text = TemplateJson::toString(document);
    rapidjson::StringBuffer plainBuffer;
    rapidjson::Writer<rapidjson::StringBuffer> plainWriter(plainBuffer);
    document.Accept(plainWriter);
    rapidjson::Document back;
    rapidjson::Document plain;
    back.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
    plain.Parse<rapidjson::kParseIterativeFlag>(plainBuffer.GetString());
    ASSERT_FALSE(back.HasParseError());
    ASSERT_EQ(back.Size(), document.Size());
    size_t exact = 0;
    for (rapidjson::SizeType i = 0; i < document.Size(); ++i) {
        const double a = plain[i].GetDouble();
        const double b = back[i].GetDouble();
        // Bytes are compared because 0.0 == -0.0 holds, so a lost sign would otherwise go unseen.
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i << ": " << a << " came back as " << b;
        const double v = document[i].GetDouble();
        exact += std::memcmp(&v, &b, sizeof v) == 0 ? 1 : 0;
    }
    // The reader is not exact for every number in its default mode, so full equality with the
    // originals is not demanded. Of 40015 values more than 36013 must match, which keeps the
    // comparison above from passing on two equally wrong texts.
    EXPECT_GT(exact, document.Size() * 9 / 10);
    EXPECT_EQ(TemplateJson::toString(back).substr(0, 30), text.substr(0, 30));
    EXPECT_EQ(text.substr(0, 38), "[0.0,-0.0,0.1,0.95,1.0,-2.5,100.5,1e-7");
}

TEST(TemplateJsonTest, DepthAndParse) {
    rapidjson::Document document;
    EXPECT_EQ(TemplateJson::parse(document, "[[[1]]]", 7), TemplateJson::kParsed);
    // Each array counts as one level, so [[[1]]] needs a depth of 3, and a bare number needs 0.
    EXPECT_TRUE(TemplateJson::withinDepth(document, 3));
    EXPECT_FALSE(TemplateJson::withinDepth(document, 2));
    EXPECT_TRUE(TemplateJson::withinDepth(document[0][0][0], 0));
    EXPECT_EQ(TemplateJson::parse(document, "{\"a\":", 5), TemplateJson::kSyntaxError);
    // A null pointer with length zero is reported as a syntax error, like any other text without a
    // value.
    EXPECT_EQ(TemplateJson::parse(document, nullptr, 0), TemplateJson::kSyntaxError);
    // The brackets are balanced, so depth alone is the reason for refusal, and it has a result of
    // its own.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_EQ(TemplateJson::parse(document, deep.data(), deep.size()), TemplateJson::kTooDeep);
}

TEST(TemplateJsonTest, SafeRelativeNames) {
    struct Case {
        std::string name;
        bool safe;
    } cases[] = {{"a.png", true}, {"sub/a.png", true}, {"a..b", true},    {"..a/b", true},
                 {"", true},      {"../a", false},     {"a/../b", false}, {"a/..", false},
                 {"..", false},   {"/abs", false},     {"//x", false},    {std::string("a\0b", 3), false}};
    for (const Case& c : cases)
        EXPECT_EQ(TemplateJson::isSafeRelativeName(c.name), c.safe) << c.name;
}

// A member given twice in one object: every reader sees the last one, and
// one line names the member and where its object lies.
TEST(TemplateJsonTest, RepeatedMembersKeepTheLast) {
    struct Case {
        const char* text;
        const char* expected; // compact text after reading
        const char* line;     // "" when nothing is said
    };
    // The surviving member also keeps the position of its last occurrence: a, b, a, c, a comes out
    // as b, c, a. Array elements in the reported path count from 0, so /layers/1 is the second
    // layer. Names are compared over their full length, including what follows a zero byte.
    const Case cases[] = {
        {R"({"fps": 25, "fps": 50})", R"({"fps":50})", R"(JSON object at / gives the member "fps" more than once)"},
        {R"({"a": 1, "b": 2, "a": 3, "c": 4, "a": 5})", R"({"b":2,"c":4,"a":5})", R"(the member "a")"},
        {R"({"layers": [{}, {"ks": 1, "ks": {"o": 2}}]})", R"({"layers":[{},{"ks":{"o":2}}]})",
         R"(JSON object at /layers/1 gives the member "ks")"},
        // Past the pairwise size: the sorted path, names differing in length only.
        {R"({"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k":0,"k2":9,"k22":1})",
         R"({"k1":1,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k":0,"k2":9,"k22":1})", R"(the member "k2")"},
        {R"({"a": 1, "A": 2, "a\u0000b": 3, "a\u0000c": 4})", R"({"a":1,"A":2,"a\u0000b":3,"a\u0000c":4})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        rapidjson::Document document;
        // The warning is given while parsing, so the capture has to be in place before the call.
        Orvane::Test::LogCapture capture;
        ASSERT_EQ(TemplateJson::parse(document, c.text, std::strlen(c.text)), TemplateJson::kParsed);
        const std::string log = capture.stop();
        EXPECT_EQ(TemplateJson::toString(document), c.expected);
        if (*c.line == '\0') {
            EXPECT_EQ(log.find("more than once"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        }
    }
}
