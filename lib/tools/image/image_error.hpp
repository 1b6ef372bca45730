// The failures of reading a program image: ImageCacheError and its kinds for
// a malformed or foreign file, beside the standard range, overflow and
// field-access errors that value checks raise. The image cache turns every
// one of them into a logged miss.
#pragma once

#include <stdexcept>
#include <string>

namespace ombrix {

class ImageCacheError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};
class ImageMagicError : public ImageCacheError {
 public:
  using ImageCacheError::ImageCacheError;
};
class ImageVersionError : public ImageCacheError {
 public:
  using ImageCacheError::ImageCacheError;
};
class ImageHashError : public ImageCacheError {
 public:
  using ImageCacheError::ImageCacheError;
};

// A CBOR item read as a kind it does not have (a parameter mode that is not
// an integer).
class CborFieldError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// "value out of range"
[[noreturn]] void throwValueOutOfRange();
// "value out of range: V notin LO .. HI"
[[noreturn]] void throwNotIn(int64_t value, int64_t lo, int64_t hi);

}  // namespace ombrix
