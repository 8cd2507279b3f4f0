// The stb decoder and scaler compiled into the preview fuzzer itself (not
// taken from the shared library), so that libFuzzer sees their branches.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_resize.h>
