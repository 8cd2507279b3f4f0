// stb's writer, for the shared readers' tests in this build, which has no
// library of it for its machine.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
