// Tidying the image cache directory: `clear` removes every image, compiler-id
// file and temporary; `gc` removes temporaries and the images that are short,
// foreign or older than the given age.
#pragma once

#include <cstddef>

namespace ombrix {

size_t cacheClear();
size_t cacheGc(double maxAgeSeconds);

}  // namespace ombrix
