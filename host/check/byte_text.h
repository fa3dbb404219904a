// Results carry byte strings (a plug-in's or Windows' text is not UTF-8);
// JSON and XML carry Unicode. Each byte stands for the character of that
// code (Latin-1), so every byte survives the trip and reads back the same.
#pragma once

#include <string>

namespace rbcheck {

std::string Utf8FromBytes(const std::string& bytes);
// The inverse; a character beyond U+00FF (which no report of ours writes)
// becomes '?'.
std::string BytesFromUtf8(const std::string& text);

}  // namespace rbcheck
