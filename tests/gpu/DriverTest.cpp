// The GL function table, the version probe and the GL error utilities.

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <string>

#include "gpu/Driver.h"
#include "gpu/GLBase.h"
#include "gpu/GLContextPool.h"
#include "support/gl/GLTestContext.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using Orvane::Test::ScopedGLContext;
using Orvane::Test::ScopedGLRecording;

namespace {

TEST(Driver, TableHoldsEveryEntryAsTheSystemFunction) {
    // One vtable pointer, the library handle and 247 entries, nothing else.
    static_assert(ORVANE_GL_FUNCTION_COUNT == 247, "142 ES 2.0 + 104 ES 3.0 + 1 ES 3.1 entries");
    // The slot reads below step through the object one pointer at a time, which works only if
    // nothing but pointers of this size lies between the entries.
    static_assert(sizeof(OpenGLSuite) == (2 + 247) * sizeof(void*), "no hidden fields");
    OpenGLSuite* gl = Driver::GL();
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(gl->mLibraryHandle, nullptr);
    // Counts the names the list macro really expands to, so the list and the constant asserted
    // above cannot drift apart.
    int count = 0;
#define CHECK_ENTRY(name)                                   \
    EXPECT_EQ(gl->name, &::name) << #name;                  \
    ++count;
    ORVANE_GL_FUNCTIONS(CHECK_ENTRY)
#undef CHECK_ENTRY
    EXPECT_EQ(count, 247);

    // Table order: the ES 2.0 block begins with glActiveTexture and ends with
    // glViewport, the ES 3.0 block runs from glReadBuffer to glGetInternalformativ,
    // and the ES 3.1 entry comes last.
    auto slot = [gl](size_t index) {
        void* entry = nullptr;
        // Offsets start at the library handle, so index 0 is the handle and index n is the nth
        // table entry. The 142 entries of ES 2.0 fill slots 1 to 142, and the 104 of ES 3.0 fill
        // 143 to 246. memcpy reads the stored pointer without treating the field as another type.
        std::memcpy(&entry, reinterpret_cast<const char*>(&gl->mLibraryHandle) + index * sizeof(void*), sizeof(entry));
        return entry;
    };
    EXPECT_EQ(slot(1), reinterpret_cast<void*>(&::glActiveTexture));
    EXPECT_EQ(slot(142), reinterpret_cast<void*>(&::glViewport));
    EXPECT_EQ(slot(143), reinterpret_cast<void*>(&::glReadBuffer));
    EXPECT_EQ(slot(246), reinterpret_cast<void*>(&::glGetInternalformativ));
    EXPECT_EQ(slot(247), reinterpret_cast<void*>(&::glGetTexLevelParameteriv));
}

TEST(Driver, SingletonAndDevices) {
    Driver* driver = Driver::CurrentDriver();
    EXPECT_EQ(driver, Driver::CurrentDriver());
    // Asking for an unsupported device must not create another driver, and Device() must still
    // report GLDeviceOpenGLES afterwards.
    Driver::SetDriverDevice(GLDeviceUnsupported);
    EXPECT_EQ(driver, Driver::CurrentDriver());
    EXPECT_EQ(Driver::Device(), GLDeviceOpenGLES);
    EXPECT_NE(Driver::EGL(), nullptr);
    EXPECT_TRUE(Driver::IsDeviceSupported(GLDeviceOpenGLES));
    EXPECT_FALSE(Driver::IsDeviceSupported(GLDeviceUnsupported));
    EXPECT_EQ(Driver::DefaultOpenGLLibraryPath(GLDeviceOpenGLES), "");
    EXPECT_EQ(Driver::DefaultEGLLibraryPath(GLDeviceOpenGLES), "");

    // A named library is never loaded: the table falls back on the system's.
    OpenGLSuite named("/no/such/libGLESv2.so");
    EXPECT_EQ(named.mLibraryHandle, nullptr);
    EXPECT_EQ(named.glClear, &::glClear);
}

TEST(Driver, ReplaceGLForTestingSwapsAndRestoresTheTable) {
    OpenGLSuite* real = Driver::GL();
    // The copy lives on this test's stack, so the real table has to be back in place before the
    // test ends. Each swap returns the table that was active until then, and null selects the real
    // one again.
    OpenGLSuite copy(*real);
    EXPECT_EQ(Driver::ReplaceGLForTesting(&copy), real);
    EXPECT_EQ(Driver::GL(), &copy);
    EXPECT_EQ(Driver::ReplaceGLForTesting(nullptr), &copy);
    EXPECT_EQ(Driver::GL(), real);
}

// The fake has to be a plain function to fit the table's pointer type and cannot capture anything,
// so the test hands it the string through this global.
const char* gInjectedVersion = nullptr;
const GLubyte* injectedGetString(GLenum name) {
    return name == GL_VERSION ? reinterpret_cast<const GLubyte*>(gInjectedVersion) : nullptr;
}

TEST(GLBase, VersionCodeFromVersionString) {
    struct Case {
        const char* version;
        int code;
    };
    // ES strings map to the low codes and desktop strings to 20 and up. Each family has its own
    // fallback for text that matches nothing: 5 for ES and 34 for the rest. A missing minor digit
    // shows the difference: "OpenGL ES 2." still gives 2, while "2." falls through to 34.
    const Case cases[] = {
        {nullptr, 0},
        {"OpenGL ES 3.2 Mesa 22.3.6", 5},
        {"OpenGL ES 3.1 Vendor 1.0", 4},
        {"OpenGL ES 3.0 Apple A7 GPU - 75.9.3", 3},
        {"OpenGL ES 2.0 Apple A5", 2},
        {"OpenGL ES 2.", 2},
        {"OpenGL ES 1.1", 1},
        // The common-profile form of ES 1.1 matches none of the substrings.
        {"OpenGL ES-CM 1.1", 5},
        {"OpenGL ES 4.0 future", 5},
        {"1.0", 20}, {"1.1 x", 21}, {"1.2", 22}, {"1.3", 23}, {"1.4", 24}, {"1.5", 25},
        {"2.0 NVIDIA", 26}, {"2.1 Metal - 76.3", 27}, {"3.0", 28}, {"3.1", 29}, {"3.2", 30},
        {"3.3 (Core Profile) Mesa 22.3.6", 31}, {"4.0", 32}, {"4.1 INTEL-18.2.12", 33},
        {"4.6 (Compatibility Profile) Mesa 22.3.6", 34},
        {"2.", 34},
        {"", 34},
    };
    OpenGLSuite fake(*Driver::GL());
    // Only this entry is replaced, and it never touches GL, so the probe can be tested without a
    // current context.
    fake.glGetString = &injectedGetString;
    // Declared after fake, so it is destroyed before the table it was given.
    ScopedGLRecording recording(&fake);
    for (const Case& c : cases) {
        gInjectedVersion = c.version;
        EXPECT_EQ(GLBase::getOpenGLVersion(), c.code) << (c.version ? c.version : "(null)");
    }
    // One glGetString(GL_VERSION) per probe.
    EXPECT_EQ(recording->count("glGetString"), sizeof(cases) / sizeof(cases[0]));
    EXPECT_EQ(recording->callsTo("glGetString").front().i(0), GL_VERSION);
}

TEST(GLBase, VersionIsZeroWithoutContextAndFiveOnMesa) {
    // A context left current by another test would make the zero expected below meaningless, so
    // the test stops here in that case.
    ASSERT_EQ(GLContextGetCurrentContext(), nullptr);
    EXPECT_EQ(GLBase::getOpenGLVersion(), 0);
    ScopedGLContext context;
    ASSERT_TRUE(context.isValid());
    const char* version = reinterpret_cast<const char*>(Driver::GL()->glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // The exact code is checked only for a driver that reports ES 3.2. Elsewhere a lower bound is
    // enough, which keeps the test independent of the installed driver.
    if (std::string(version).find("OpenGL ES 3.2") != std::string::npos) {
        EXPECT_EQ(GLBase::getOpenGLVersion(), 5) << version;
    } else {
        EXPECT_GE(GLBase::getOpenGLVersion(), 2) << version;
    }
}

TEST(GLErrors, ErrorNames) {
    struct Case {
        unsigned int code;
        const char* name;
    };
    // The codes 0x0503 and 0x0504 lie between named ones and still get the fallback text, as do
    // values past the end of the range.
    const Case cases[] = {
        {0, "GL_NO_ERROR"},
        {0x0500, "GL_INVALID_ENUM"},
        {0x0501, "GL_INVALID_VALUE"},
        {0x0502, "GL_INVALID_OPERATION"},
        {0x0503, "Unknown GL Error"},
        {0x0504, "Unknown GL Error"},
        {0x0505, "GL_OUT_OF_MEMORY"},
        {0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION"},
        {0x0507, "Unknown GL Error"},
        {0xFFFFFFFFu, "Unknown GL Error"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(glErrorString(c.code), c.name) << std::hex << c.code;
    }
}

GLenum gInjectedError = GL_NO_ERROR;
// Unlike the real glGetError, this does not clear the error once it is read. A caller that looped
// until GL_NO_ERROR would never return while an error is injected.
GLenum injectedGetError() {
    return gInjectedError;
}

TEST(GLErrors, QZGetGlErrorLogsLabelAndNameEveryTime) {
    OpenGLSuite fake(*Driver::GL());
    fake.glGetError = &injectedGetError;
    ScopedGLRecording recording(&fake);

    testing::internal::CaptureStderr();
    // The call without an error is part of the test: its line must be logged as well.
    gInjectedError = GL_NO_ERROR;
    QZGetGlError("after clear");
    gInjectedError = GL_INVALID_VALUE;
    QZGetGlError("after upload");
    std::cout.flush();
    // Ends the capture begun above, so both logging calls have to come before it.
    const std::string out = testing::internal::GetCapturedStderr();

    // Two calls with one read each: the error is fetched once per log line and not drained in a
    // loop.
    EXPECT_EQ(recording->count("glGetError"), 2u);
    EXPECT_NE(out.find("after clear-->GL_NO_ERROR"), std::string::npos) << out;
    EXPECT_NE(out.find("after upload-->GL_INVALID_VALUE"), std::string::npos) << out;
    EXPECT_NE(out.find("INFO"), std::string::npos) << out;
}

} // namespace
