// A JSON file with a syntax error, whichever file the player reads it as (a
// project document, a template's config.json, a template's data file), is
// reported with the file, the line and column of the error and the reason;
// a folder without config.json says so.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "tools/PlayerTestSupport.h"

namespace {

using Orvane::Test::ScopedTempDir;
using Orvane::Test::Player::CommandRun;
using Orvane::Test::Player::runCommand;
using Orvane::Test::Player::templateFolder;

// A valid template of one solid layer, 64 x 48 at 25 fps, spread over lines.
const std::string kTemplate = "{\"type\": 1, \"fps\": 25, \"main\": \"main\",\n"
                              " \"comps\": [{\"name\": \"main\", \"size\": [64, 48], \"duration\": 5,\n"
                              "   \"layers\": [{\"type\": 1, \"source\": \"red\", \"range\": [0, 5]}]}],\n"
                              " \"assets\": [{\"key\": \"red\", \"type\": 4, \"name\": \"#FF0000\", "
                              "\"size\": [64, 48]}]}\n";

// "line L, column C" of a byte offset, counted from 1 (columns in bytes).
std::string place(const std::string& text, size_t offset) {
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

TEST(PlayerJsonSyntaxTest, ASyntaxErrorIsToldWithItsFileLineColumnAndReason) {
    ScopedTempDir dir("orvane-json-syntax");
    // A document whose second line lacks a comma before "height".
    const std::string document = "{\n  \"options\": {\"width\": 64 \"height\": 48, \"fps\": 25},\n"
                                 "  \"base\": {\"dur_f\": 5, \"tracks\": []}\n}\n";
    const std::string documentPath = dir.file("project.json");
    Orvane::Test::writeFileText(documentPath, document);
    const std::string documentPlace = place(document, document.find("\"height\""));
    // config.json cut short after its second line: the text ends inside the
    // composition list.
    const std::string cut = kTemplate.substr(0, kTemplate.find("\"layers\""));
    const std::string cutFolder = templateFolder(dir, "cut", cut);
    const std::string cutPlace = place(cut, cut.size());
    // A valid template whose text layer's file is cut short.
    const std::string textFolder = templateFolder(
        dir, "text",
        R"({"type": 1, "fps": 25, "main": "main", "comps": [{"name": "main", "size": [64, 48], "duration": 5,
             "layers": [{"type": 1, "source": "text", "range": [0, 5]}]}],
             "assets": [{"key": "text", "type": 6, "text_anim": "text.json", "size": [64, 48]}]})");
    ::mkdir((textFolder + "/datas").c_str(), 0755);
    const std::string textFile = "{\"description\": \"t\", \"fps\": 25,\n \"text_property\": {\"default\": ";
    Orvane::Test::writeFileText(textFolder + "/datas/text.json", textFile);
    const std::string textPlace = place(textFile, textFile.size());
    const std::string emptyFolder = dir.file("empty");
    ::mkdir(emptyFolder.c_str(), 0755);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        // What the failure (or the engine's error line) says.
        std::vector<std::string> says;
        // The exit code; -1 for either (a text layer without its text may
        // still draw the rest).
        int code = 1;
    };
    const std::vector<Case> cases = {
        {"info of a document", {"info", documentPath},
         {documentPath, "a JSON syntax error at " + documentPlace + " (Missing a comma or '}' after an object member)"}},
        {"render of a document", {"render", documentPath, "--frame", "0", "-o", dir.file("d.png")},
         {documentPath, "a JSON syntax error at " + documentPlace + " (Missing a comma"}},
        {"export of a document", {"export", documentPath, "-o", dir.file("d.mp4")},
         {documentPath, "a JSON syntax error at " + documentPlace + " (Missing a comma"}},
        {"info of a cut config.json", {"info", cutFolder},
         {cutFolder, "config.json has a JSON syntax error at " + cutPlace + " ("}},
        {"render of a cut config.json", {"render", cutFolder, "--frame", "0", "-o", dir.file("c.png")},
         {cutFolder, "config.json has a JSON syntax error at " + cutPlace + " ("}},
        {"render of a cut text file", {"render", textFolder, "--frame", "0", "-o", dir.file("t.png")},
         {textFolder + "/datas/text.json: a JSON syntax error at " + textPlace + " (",
          "named by \"text_anim\" of asset \"text\""}},
        {"info of an empty folder", {"info", emptyFolder}, {emptyFolder, "no config.json in the folder"}},
        {"render of an empty folder", {"render", emptyFolder, "--frame", "0", "-o", dir.file("e.png")},
         {emptyFolder, "no config.json in the folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun run = runCommand(ORVANE_PLAYER_PATH, c.args, dir);
        for (const std::string& text : c.says) {
            EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
        }
        if (c.code >= 0) {
            EXPECT_EQ(run.code, c.code) << run.err;
        }
    }
}

} // namespace
