/*
 * Parses template JSON, cleans repeated names out of the tree, writes values back as compact text,
 * and checks names and numbers a template supplies. The longer parse forms and parseFile all end
 * in the three-argument parse, which fixes the order: syntax, then depth, then repeated members.
 * The walks over a tree keep their pending containers in a vector, so deep nesting costs heap and
 * not thread stack. Writing goes from Accept through CompactWriter into StringOutput and does
 * recurse, which is what the depth limit is for. Functions that refuse a value say so in their
 * result, and callers must test it before using the output.
 */
#include "template/TemplateJson.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/writer.h>

#include "foundation/JsonRead.h"
#include "foundation/Log.h"

namespace Orvane {
namespace Core {

TemplateJson::ParseResult TemplateJson::parse(rapidjson::Document& document, const char* data,
                                              size_t length) {
    // A null pointer is treated as empty text, which the parser refuses as an empty document, so
    // the caller gets kSyntaxError.
    if (data == nullptr) {
        data = "";
        length = 0;
    }
    // No flag for comments or trailing commas is given, so both are syntax errors, as is text
    // after the root value.
    document.Parse<rapidjson::kParseIterativeFlag>(data, length);
    if (document.HasParseError()) {
        return kSyntaxError;
    }
    // On kTooDeep the document still holds the whole parsed tree, repeated members included, so
    // callers must go by the result and not by whether the document has content.
    if (!withinDepth(document, kMaxTemplateJsonDepth)) {
        return kTooDeep;
    }
    dropRepeatedMembers(document);
    return kParsed;
}

namespace {

// Where a member lies, as a JSON pointer ("/layers/3/ks"), from the walk's
// stack of containers and the positions being visited in each.
std::string jsonPointerOf(const std::vector<std::pair<rapidjson::Value*, rapidjson::SizeType>>& stack) {
    std::string where;
    // The last stack entry is the container being described, not a step on the way to it, so the
    // loop stops before it. If "layers" is the root's first member, positions 1 and 4 above the
    // last entry give "/layers/3".
    for (size_t i = 0; i + 1 < stack.size(); ++i) {
        const rapidjson::Value& container = *stack[i].first;
        // The walk advances a position before it pushes the child, so the value here is at least 1
        // and the subtraction cannot wrap.
        const rapidjson::SizeType at = stack[i].second - 1; // the child being visited
        where += '/';
        where += container.IsObject() ? Json::stringOf((container.MemberBegin() + at)->name) : std::to_string(at);
    }
    return where.empty() ? "/" : where;
}

// A total order of member names: by length, then by bytes.
int compareNames(const rapidjson::Value& a, const rapidjson::Value& b) {
    // Comparing lengths first means the byte comparison below gets two names of one length. The
    // order is not alphabetical ("b" comes before "aa"), but it only has to bring equal names
    // together.
    if (a.GetStringLength() != b.GetStringLength()) {
        return a.GetStringLength() < b.GetStringLength() ? -1 : 1;
    }
    // memcmp with an explicit length also tells apart names that contain a NUL byte, where strcmp
    // would stop early.
    return std::memcmp(a.GetString(), b.GetString(), a.GetStringLength());
}

// Positions of the members of `object` whose name comes again later in it.
std::vector<rapidjson::SizeType> earlierRepeats(const rapidjson::Value& object) {
    std::vector<rapidjson::SizeType> repeats;
    const rapidjson::SizeType count = object.MemberCount();
    const auto name = [&object](rapidjson::SizeType i) -> const rapidjson::Value& {
        return (object.MemberBegin() + i)->name;
    };
    // Eight members make at most 28 pairs, which needs no index vector and no sort.
    if (count <= 8) { // most objects: pairs compared without sorting
        for (rapidjson::SizeType i = 0; i + 1 < count; ++i) {
            for (rapidjson::SizeType j = i + 1; j < count; ++j) {
                if (compareNames(name(i), name(j)) == 0) {
                    repeats.push_back(i);
                    // One later match is enough. Without the break, a name given three times would
                    // list its first position twice, and the caller would erase a wrong member the
                    // second time.
                    break;
                }
            }
        }
        return repeats;
    }
    std::vector<rapidjson::SizeType> order(count);
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        order[i] = i;
    }
    // Sorted by name, then position: a run of one name ends with its last.
    std::sort(order.begin(), order.end(), [&name](rapidjson::SizeType a, rapidjson::SizeType b) {
        const int c = compareNames(name(a), name(b));
        return c != 0 ? c < 0 : a < b;
    });
    // A name at positions 0, 5 and 9 forms the run 0, 5, 9: 0 and 5 are each followed by the same
    // name and are listed, 9 is kept.
    for (rapidjson::SizeType i = 0; i + 1 < count; ++i) {
        if (compareNames(name(order[i]), name(order[i + 1])) == 0) {
            repeats.push_back(order[i]);
        }
    }
    // Back to ascending positions, which the pair loop above yields by itself and the caller needs
    // for erasing from the end.
    std::sort(repeats.begin(), repeats.end());
    return repeats;
}

} // namespace

void TemplateJson::dropRepeatedMembers(rapidjson::Value& root) {
    if (!root.IsObject() && !root.IsArray()) {
        return;
    }
    // Depth-first with an explicit stack (the depth is already bounded, but
    // the walk need not use the thread's stack for it).
    std::vector<std::pair<rapidjson::Value*, rapidjson::SizeType>> stack;
    stack.emplace_back(&root, 0);
    // True while the container on top of the stack has not been looked at yet. Repeats are thus
    // removed once, before a pointer to one of its children is taken; erasing later would shift
    // members under such pointers.
    bool fresh = true;
    while (!stack.empty()) {
        rapidjson::Value& container = *stack.back().first;
        if (fresh && container.IsObject() && container.MemberCount() > 1) {
            const std::vector<rapidjson::SizeType> repeats = earlierRepeats(container);
            // Goes from the highest position down, because an erase moves only the members behind
            // it. With repeats at 0 and 5, erasing 5 first leaves 0 where it was.
            for (auto it = repeats.rbegin(); it != repeats.rend(); ++it) {
                const std::string name = Json::stringOf((container.MemberBegin() + *it)->name);
                JWLogWarn("JSON object at %s gives the member \"%s\" more than once; the last one is kept",
                          jsonPointerOf(stack).c_str(), name.c_str());
                // EraseMember keeps the order of the remaining members, whereas RemoveMember would
                // move the last one into the gap and spoil both the order and the positions still
                // to be erased.
                container.EraseMember(container.MemberBegin() + *it);
            }
        }
        fresh = false;
        const rapidjson::SizeType size = container.IsObject() ? container.MemberCount() : container.Size();
        // A reference into the stack's storage. The emplace_back below may move that storage, so
        // the position is advanced before the push and not touched after it.
        rapidjson::SizeType& next = stack.back().second;
        while (next < size) {
            rapidjson::Value& child = container.IsObject() ? (container.MemberBegin() + next)->value : container[next];
            ++next;
            if (child.IsObject() || child.IsArray()) {
                stack.emplace_back(&child, 0);
                fresh = true;
                break;
            }
        }
        // Still false means that no further child container was found, so this one is finished;
        // otherwise the next round starts on the child just pushed.
        if (!fresh) {
            stack.pop_back();
        }
    }
}

TemplateJson::ParseResult TemplateJson::parse(rapidjson::Document& document, const char* data, size_t length,
                                              std::string& problem) {
    const ParseResult result = parse(document, data, length);
    problem.clear();
    if (result == kSyntaxError) {
        // The offset is kept within the text, and is 0 for null data, so the loop below does not
        // read outside the caller's bytes.
        const size_t offset = std::min(document.GetErrorOffset(), data == nullptr ? 0 : length);
        size_t line = 1;
        size_t lineStart = 0;
        for (size_t i = 0; i < offset; ++i) {
            if (data[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        std::string what = rapidjson::GetParseError_En(document.GetParseError());
        // The parser's message is placed inside parentheses, where its final full stop would be
        // out of place.
        if (!what.empty() && what.back() == '.') {
            what.pop_back();
        }
        problem = "a JSON syntax error at line " + std::to_string(line) + ", column " +
                  std::to_string(offset - lineStart + 1) + " (" + what + ")";
    } else if (result == kTooDeep) {
        problem = "nested deeper than " + std::to_string(kMaxTemplateJsonDepth) + " levels";
    }
    return result;
}

TemplateJson::ParseResult TemplateJson::parseFile(rapidjson::Document& document, const char* data, size_t length,
                                                  const std::string& path) {
    std::string problem;
    const ParseResult result = parse(document, data, length, problem);
    if (result != kParsed) {
        JWLogError("%s: %s", path.c_str(), problem.c_str());
    }
    return result;
}

bool TemplateJson::withinDepth(const rapidjson::Value& value, int maxDepth) {
    if (!value.IsObject() && !value.IsArray()) {
        return true;
    }
    std::vector<std::pair<const rapidjson::Value*, int>> pending;
    // The root container counts as level 1. With maxDepth 2, [[1]] passes, while the innermost
    // array of [[[]]] is taken up at depth 3 and fails.
    pending.emplace_back(&value, 1);
    while (!pending.empty()) {
        const rapidjson::Value* current = pending.back().first;
        const int depth = pending.back().second;
        pending.pop_back();
        if (depth > maxDepth) {
            return false;
        }
        if (current->IsObject()) {
            for (auto it = current->MemberBegin(); it != current->MemberEnd(); ++it) {
                // Only containers are queued, so the vector grows with the nested containers and
                // not with the long lists of numbers.
                if (it->value.IsObject() || it->value.IsArray()) {
                    pending.emplace_back(&it->value, depth + 1);
                }
            }
        } else {
            for (auto it = current->Begin(); it != current->End(); ++it) {
                if (it->IsObject() || it->IsArray()) {
                    pending.emplace_back(&*it, depth + 1);
                }
            }
        }
    }
    return true;
}

std::string TemplateJson::shortText(const rapidjson::Value& value) {
    constexpr size_t kShown = 40;
    // The whole value is written out before the cut, so the cost follows the size of the value and
    // not the 40 bytes shown.
    std::string text = toString(value, 64);
    if (text.size() > kShown) {
        size_t cut = kShown;
        // text[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte, the
        // cut moves back to the start of that character: a three-byte character at bytes 39 to 41
        // moves it from 40 to 39 and is left out whole.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        text = text.substr(0, cut) + "...";
    }
    return text;
}

namespace {

// Template data is full of short decimals (positions, scales, opacities).
// Writes |value| as integer digits and at most six decimals when that text
// reads back as exactly the same double (the reader divides the digits by an
// exact power of ten, which is correctly rounded); false otherwise, and the
// general shortest-form conversion is used instead.
bool writeShortDecimal(double value, char* out, size_t& length) {
    // The same powers twice: as doubles for the exactness test, as integers to split the digits
    // without rounding.
    static const double kPow10[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6};
    static const uint64_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (!std::isfinite(value)) {
        return false;
    }
    const double magnitude = std::fabs(value);
    for (int decimals = 0; decimals <= 6; ++decimals) {
        const double scaled = magnitude * kPow10[decimals];
        if (scaled >= 9007199254740992.0) { // 2^53: digits no longer exact
            return false;
        }
        const double digits = std::floor(scaled + 0.5);
        // Tries the fewest decimals first. For 0.35, no decimals give 0 and one gives 0.4, both
        // different; two give 35, and 35 / 100 is the same double, so "0.35" is written.
        if (digits / kPow10[decimals] != magnitude) {
            continue;
        }
        const uint64_t whole = static_cast<uint64_t>(digits);
        const uint64_t integerPart = whole / kPow10Int[decimals];
        uint64_t fraction = whole % kPow10Int[decimals];
        char* p = out;
        // signbit, unlike a test for less than zero, also keeps the sign of -0.0.
        if (std::signbit(value)) *p++ = '-';
        char reversed[24];
        int n = 0;
        uint64_t rest = integerPart;
        do {
            reversed[n++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        while (n > 0)
            *p++ = reversed[--n];
        *p++ = '.';
        // A whole value still gets ".0", so that 30.0 is read back as a double and not as an
        // integer.
        if (decimals == 0) {
            *p++ = '0';
        } else {
            // Filled from the right over a fixed width, which keeps leading zeros: 1.05 has the
            // digits 105, a whole part of 1 and a fraction of 5, written as "05".
            for (int i = decimals - 1; i >= 0; --i) {
                p[i] = static_cast<char>('0' + fraction % 10);
                fraction /= 10;
            }
            p += decimals;
        }
        length = static_cast<size_t>(p - out);
        return true;
    }
    return false;
}

// Output stream of the writer: the text goes straight into the result, with
// no intermediate buffer to copy (large templates are megabytes of text).
class StringOutput {
public:
    // RapidJSON's writer asks its output stream for this type name.
    typedef char Ch;
    explicit StringOutput(std::string& text) : mText(text) {}
    void Put(char c) { mText.push_back(c); }
    void Flush() {}

private:
    std::string& mText;
};

// The RapidJSON writer with the short-decimal form for doubles.
class CompactWriter : public rapidjson::Writer<StringOutput> {
public:
    explicit CompactWriter(StringOutput& output) : Writer(output) {}

    // Hides the base method rather than overriding it, since Writer's is not virtual. It takes
    // effect only when Accept is handed a CompactWriter as such.
    bool Double(double value) {
        // The short form needs at most 24 characters: a sign, 16 whole digits, the point and six
        // decimals.
        char text[48];
        size_t length = 0;
        if (writeShortDecimal(value, text, length)) {
            // RawValue puts the text out unquoted but still lets the writer place commas and
            // colons.
            return RawValue(text, length, rapidjson::kNumberType);
        }
        return Writer::Double(value);
    }
};

} // namespace

std::string TemplateJson::toString(const rapidjson::Value& value, size_t sizeHint) {
    std::string text;
    text.reserve(sizeHint > 0 ? sizeHint : 256);
    StringOutput output(text);
    CompactWriter writer(output);
    value.Accept(writer);
    return text;
}

bool TemplateJson::isSafeRelativeName(const std::string& name) {
    // C file functions stop at a NUL, so the name opened would not be the name examined here.
    if (name.find('\0') != std::string::npos) {
        return false;
    }
    if (!name.empty() && name[0] == '/') {
        return false;
    }
    size_t start = 0;
    // The bound includes name.size() so that the part after a final slash is looked at too; past
    // it, compare would throw. Only a whole part equal to ".." is refused: "a/../b" fails and
    // "a..b" passes. An empty name passes.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (name.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool TemplateJson::getInt(const rapidjson::Value& value, int& out) {
    return Json::whole(value, out);
}

bool TemplateJson::getFrameCount(const rapidjson::Value& value, const char* what, uint64_t& out) {
    uint64_t frames = 0;
    // A negative, fractional or non-numeric duration is refused, and `out` keeps its former value.
    if (!Json::whole(value, frames)) {
        return false;
    }
    // A duration of 3000000000 becomes 2147483647 and is logged; it still counts as read.
    out = std::min<uint64_t>(frames, kMaxCompositionFrames);
    if (out != frames) {
        JWLogWarn("%s: \"duration\" %llu held to %lld frames", what, static_cast<unsigned long long>(frames),
                  kMaxCompositionFrames);
    }
    return true;
}

} // namespace Core
} // namespace Orvane
