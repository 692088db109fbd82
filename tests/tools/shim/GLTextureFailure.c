/* Preloaded into the player by the tests of GL allocation failures: every
 * glTexImage2D of at least $ORVANE_TEST_FAIL_TEXTURE_PIXELS pixels is made
 * past the driver's size limit instead, so the GL refuses it with
 * GL_INVALID_VALUE and the texture gets no storage, as when the driver has
 * no memory for it. Smaller textures are made as asked. */
#define _GNU_SOURCE
#include <GLES3/gl3.h>
#include <dlfcn.h>
#include <stdlib.h>

typedef void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);

GL_APICALL void GL_APIENTRY glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width,
                                         GLsizei height, GLint border, GLenum format, GLenum type,
                                         const void* pixels) {
    static TexImage2D real = NULL;
    if (real == NULL) {
        real = (TexImage2D)dlsym(RTLD_NEXT, "glTexImage2D");
    }
    const char* limit = getenv("ORVANE_TEST_FAIL_TEXTURE_PIXELS");
    if (limit != NULL && (long long)width * height >= atoll(limit)) {
        width = 1 << 20;
    }
    real(target, level, internalformat, width, height, border, format, type, pixels);
}
