/*
 * Walks the SDL output and capture backends through their set-up steps, with callbacks that do
 * nothing, and checks the status each step answers: 0 for success, anything else for failure. The
 * output test takes one object from before enableOutput to after uninitialize. The capture test
 * then names a driver SDL does not have and puts the dummy driver back at its end, because the
 * variable belongs to the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Sdl2AudioCaptureBackend.h"
#include "platform/Sdl2AudioOutputBackend.h"

using namespace Orvane::Platform;

namespace {

int silentRender(void*, int16_t*, int) {
    return 0;
}

void ignoreCapture(void*, const int16_t*, int) {}

// The steps answer 0 in order on the dummy driver and a failure out of order
// or with a format SDL cannot take.
TEST(Sdl2AudioBackendTest, OutputStepsAnswerStatusesInAndOutOfOrder) {
    Sdl2AudioOutputBackend output;
    EXPECT_NE(output.initialize(), 0) << "no enable, no format";
    EXPECT_NE(output.start(), 0) << "not open";
    EXPECT_EQ(output.enableOutput(), 0);
    EXPECT_NE(output.setFormat(44100, 0), 0);
    EXPECT_NE(output.setFormat(0, 2), 0);
    EXPECT_NE(output.setFormat(44100, 9), 0);
    EXPECT_EQ(output.setFormat(44100, 2), 0);
    EXPECT_EQ(output.setRenderCallback(&silentRender, nullptr), 0);
    EXPECT_EQ(output.initialize(), 0);
    EXPECT_NE(output.setFormat(22050, 1), 0) << "the device is open";
    EXPECT_EQ(output.start(), 0);
    EXPECT_EQ(output.stop(), 0);
    EXPECT_EQ(output.uninitialize(), 0);
    EXPECT_NE(output.start(), 0);
}

TEST(Sdl2AudioBackendTest, CaptureNeedsStartUpAndAnUnknownDriverFailsIt) {
    {
        // The inner scope destroys this backend before the variable changes, since SDL reads the
        // driver name when its audio subsystem starts.
        Sdl2AudioCaptureBackend capture;
        EXPECT_NE(capture.open(22050, 2, &ignoreCapture, nullptr), 0);
        EXPECT_EQ(capture.startup(), 0);
        EXPECT_NE(capture.open(22050, 0, &ignoreCapture, nullptr), 0);
        EXPECT_EQ(capture.open(22050, 2, &ignoreCapture, nullptr), 0);
        EXPECT_EQ(capture.start(), 0);
        EXPECT_EQ(capture.stop(), 0);
        EXPECT_EQ(capture.close(), 0);
    }
    // The last backend shut the subsystem down, so the driver is chosen anew.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Sdl2AudioCaptureBackend capture;
    EXPECT_NE(capture.startup(), 0);
    EXPECT_FALSE(capture.lastError().empty());
    Sdl2AudioOutputBackend output;
    EXPECT_NE(output.enableOutput(), 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

} // namespace
