#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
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

namespace {

// A thread that draws text with a fallback face (kept by the thread) and
// ends only when the process exits, as a released render thread does.
struct LateThread {
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    std::thread thread;
};

LateThread* gLate = nullptr;

void releaseLateThread() {
    {
        std::lock_guard<std::mutex> lock(gLate->mutex);
        gLate->released = true;
    }
    gLate->wake.notify_all();
    gLate->thread.join();
}

} // namespace

TEST(TextBuilderConcurrencyDeathTest, AThreadEndingWhileTheProcessExitsFreesItsFacesSafely) {
    // The thread's faces (CJK characters come from another face than DejaVu
    // Sans, kept per thread) were freed with the FreeType library among the
    // exit handlers, then again as the thread ended: "free(): double free".
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            gLate = new LateThread();
            // Runs after every static made from here on is destroyed.
            std::atexit(releaseLateThread);
            std::promise<bool> drawn;
            std::future<bool> done = drawn.get_future();
            gLate->thread = std::thread([&drawn] {
                drawn.set_value(!render("\xE6\x96\x87\xE5\xAD\x97").empty());
                std::unique_lock<std::mutex> lock(gLate->mutex);
                gLate->wake.wait(lock, [] { return gLate->released; });
            });
            std::exit(done.get() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}
