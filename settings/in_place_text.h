// The texts an in-place write of the settings file puts down, kept apart from the platform's
// file operations so that both platforms write alike. A file written in place passes through
// these states only, each read by the reader with every key at its old or its new value: the old
// text followed by line breaks, the new text followed by line breaks, the new text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vestrano {

// Bytes the reader skips wherever they are added to the file: every run of line breaks is one
// break, and a blank line is no line.
inline std::string LineBreaks(std::size_t count) { return std::string(count, '\n'); }

// `text` followed by line breaks up to `size` bytes (at least `text` whole): written from the
// start in one call, it covers every byte of a file of that size.
inline std::string Covering(std::string_view text, std::size_t size) {
  std::string covering(text);
  if (size > covering.size()) covering += LineBreaks(size - covering.size());
  return covering;
}

}  // namespace vestrano
