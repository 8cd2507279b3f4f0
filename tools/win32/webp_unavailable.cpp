// Animated WebP on Windows: libwebp is not in the MinGW build's reach, so
// this output is refused when it is asked for, before anything is rendered.
#include <stdexcept>

#include "platform_words.h"
#include "webp.h"

namespace tools::desktop {

std::unique_ptr<FrameSink> MakeWebPSink(const std::string &path, Size /*screen*/,
                                        const OutputOptions & /*options*/) {
  throw std::invalid_argument(path + ": " + Words().withoutWebP);
}

}  // namespace tools::desktop
