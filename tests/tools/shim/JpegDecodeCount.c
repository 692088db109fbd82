/* Preloaded into the player by the picture tests: counts the JPEG decodes
 * the process starts (libjpeg's jpeg_start_decompress, whoever calls it;
 * headers read alone do not start one) and writes the count so far into
 * the file $ORVANE_TEST_JPEG_DECODES after each. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

typedef boolean (*StartDecompress)(j_decompress_ptr);

boolean jpeg_start_decompress(j_decompress_ptr info) {
    static StartDecompress real = NULL;
    static long count = 0;
    if (real == NULL) {
        real = (StartDecompress)dlsym(RTLD_NEXT, "jpeg_start_decompress");
    }
    const char* path = getenv("ORVANE_TEST_JPEG_DECODES");
    if (path != NULL) {
        FILE* out = fopen(path, "w");
        if (out != NULL) {
            fprintf(out, "%ld\n", __atomic_add_fetch(&count, 1, __ATOMIC_SEQ_CST));
            fclose(out);
        }
    }
    return real(info);
}
