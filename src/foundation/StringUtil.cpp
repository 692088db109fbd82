/*
 * Converts text between UTF-8, wide strings and the multibyte encoding of the current C locale,
 * and also normalises line ends, maps case and splits. UTF-8 and locale text reach each other
 * through a wide string. Conversions are all or nothing: the first bad character yields an empty
 * string, so the result alone does not tell failure from empty input. Only the UTF-8 converters
 * report errors, on stderr.
 */
#include "foundation/StringUtil.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <sstream>

namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;

bool isSurrogate(uint32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, since an empty one matches at every position and
// the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

void reportConversionError(const char* what) {
    std::fprintf(stderr, "%s\n", what);
}

} // namespace

std::string StringUtil::formatNewLine(const std::string& text) {
    std::string result = text;
    // Pairs go first; otherwise the second pass would turn each "\r\n" into two newlines.
    replaceAll(result, "\r\n", "\n");
    replaceAll(result, "\r", "\n");
    return result;
}

std::string StringUtil::strToLower(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        // tolower is undefined for negative values other than EOF, hence the unsigned cast.
        // Mapping is per byte and follows the C locale.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

std::string StringUtil::strToUpper(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

std::string StringUtil::UnicodeToUTF8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc);
        // A negative wchar_t becomes a huge unsigned value and fails the range test here.
        if (c > kMaxCodePoint || isSurrogate(c)) {
            reportConversionError("UnicodeToUTF8: invalid code point");
            return std::string();
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // For example, 0x20AC splits into 2, 0x02 and 0x2C, giving the bytes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::wstring StringUtil::UTF8ToUnicode(const std::string& text) {
    static_assert(sizeof(wchar_t) >= 4, "wide strings hold whole code points");
    std::wstring out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t c;
        size_t extra;
        // Smallest code point that needs this sequence length. It rejects overlong forms: C0 80
        // decodes to 0, below 0x80.
        uint32_t minimum;
        if (lead < 0x80) {
            c = lead;
            extra = 0;
            minimum = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            extra = 1;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            extra = 2;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07;
            extra = 3;
            minimum = 0x10000;
        } else {
            reportConversionError("UTF8ToUnicode: invalid lead byte");
            return std::wstring();
        }
        // The lead byte counts in n - i, so two bytes left with extra 2 is already too short. This
        // check keeps the reads at i + k inside the text.
        if (n - i <= extra) {
            reportConversionError("UTF8ToUnicode: truncated sequence");
            return std::wstring();
        }
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                reportConversionError("UTF8ToUnicode: invalid continuation byte");
                return std::wstring();
            }
            c = (c << 6) | (next & 0x3F);
        }
        if (c < minimum || c > kMaxCodePoint || isSurrogate(c)) {
            reportConversionError("UTF8ToUnicode: invalid code point");
            return std::wstring();
        }
        out.push_back(static_cast<wchar_t>(c));
        i += extra + 1;
    }
    return out;
}

std::string StringUtil::UnicodeToANSI(const std::wstring& text) {
    std::string out;
    // The conversion state must persist across the loop, because locale encodings may have shift
    // states.
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    for (wchar_t wc : text) {
        const size_t written = std::wcrtomb(buffer, wc, &state);
        if (written == static_cast<size_t>(-1)) {
            return std::string();
        }
        out.append(buffer, written);
    }
    return out;
}

std::wstring StringUtil::ANSIToUnicode(const std::string& text) {
    std::wstring out;
    std::mbstate_t state{};
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        wchar_t wc = 0;
        size_t used = std::mbrtowc(&wc, p, left, &state);
        // The call sees all remaining bytes, so -2 (incomplete) means that the text ends inside a
        // character.
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
            return std::wstring();
        }
        // mbrtowc returns 0 for a null character; without a step of 1 the loop would never
        // advance.
        if (used == 0) {
            used = 1; // an embedded zero
        }
        out.push_back(wc);
        p += used;
        left -= used;
    }
    return out;
}

std::string StringUtil::UTF8ToANSI(const std::string& text) {
    return UnicodeToANSI(UTF8ToUnicode(text));
}

std::string StringUtil::ANSIToUTF8(const std::string& text) {
    return UnicodeToUTF8(ANSIToUnicode(text));
}

// Inner empty pieces are kept but a trailing delimiter adds none: with a comma, "a,,b" gives "a",
// "", "b", and "a," gives just "a". Empty text gives an empty vector.
std::vector<std::string> StringUtil::split(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, delimiter)) {
        pieces.push_back(piece);
    }
    return pieces;
}
