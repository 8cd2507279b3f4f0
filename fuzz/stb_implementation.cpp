// The stb decoder and scaler compiled into the preview fuzzer itself (not
// taken from the shared library), so that libFuzzer sees their branches.
// Their blocks come zero-filled: on some malformed JPEGs the decoder reads
// state it never set, and garbage left by earlier inputs would make such
// runs crash at random, one input at a time impossible to replay.
#include <cstdlib>
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(block, size) std::realloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_resize.h>
