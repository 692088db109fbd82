#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "text/TextBuilder.h"
#include "text/TextTestFonts.h"

using namespace Orvane::Core;

namespace {

// Pixels of one text rendered by a builder of its own, which loads and
// releases its face on every call.
std::string render(const std::string& content) {
    TextBuilder builder(content, TextBuilder::LoadPerUse);
    builder.setFontSize(30.0f);
    builder.setStrokeWidth(1.5f);
    builder.setFontFromFile(Orvane::Test::kDejaVuSans, "", "");
    std::unique_ptr<TextBuilder::ImageDataS> image(builder.drawToData(nullptr, false));
    std::vector<TextBuilder::LayoutData> records;
    std::unique_ptr<TextBuilder::ImageDataS> atlas(builder.cacheTextureAndLayout(records));
    if (!image || !atlas) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(image->mData), image->mWidth * image->mHeight * 4) +
           std::string(reinterpret_cast<const char*>(atlas->mData), atlas->mWidth * atlas->mHeight * 4);
}

} // namespace

TEST(TextBuilderConcurrency, BuildersOnSeveralThreadsShareTheFontLibrarySafely) {
    const std::vector<std::string> texts{"Hello", "world", "text\nlines", "0123"};
    std::vector<std::string> expected;
    for (const std::string& t : texts) {
        expected.push_back(render(t));
        ASSERT_FALSE(expected.back().empty());
    }
    std::vector<std::vector<std::string>> results(texts.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < texts.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                results[i].push_back(render(texts[i]));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        for (const std::string& r : results[i]) {
            EXPECT_TRUE(r == expected[i]) << texts[i];
        }
    }
}
