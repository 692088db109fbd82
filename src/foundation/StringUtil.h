#pragma once

#include <string>
#include <vector>

// String conversions: line ends, case and text encodings.
class StringUtil {
public:
    static std::string formatNewLine(const std::string& text);
    static std::string strToLower(const std::string& text);
    static std::string strToUpper(const std::string& text);

    // Wide strings hold code points. Empty on malformed input.
    static std::string UnicodeToUTF8(const std::wstring& text);
    static std::wstring UTF8ToUnicode(const std::string& text);

    // Conversions through the multibyte encoding of the current C locale.
    static std::string UnicodeToANSI(const std::wstring& text);
    static std::wstring ANSIToUnicode(const std::string& text);
    static std::string UTF8ToANSI(const std::string& text);
    static std::string ANSIToUTF8(const std::string& text);

    // Pieces between delimiters; a trailing delimiter adds no empty piece.
    static std::vector<std::string> split(const std::string& text, char delimiter);
};
