#include "string_functions.h"

#include <cctype>

namespace basic {

namespace {

// A byte as tolower folds it: ASCII inline, for every byte InStr and
// Replace compare; the rest as the C runtime's locale has it.
inline int Folded(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u < 0x80) return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
  return std::tolower(u);
}

bool SameByte(char a, char b) { return Folded(a) == Folded(b); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

size_t FindText(const std::string& text, const std::string& find, size_t start) {
  if (find.empty() || start < 1 || start > text.size()) return 0;
  int first = Folded(find[0]);
  for (size_t i = start - 1; i + find.size() <= text.size(); ++i) {
    if (Folded(text[i]) != first) continue;
    size_t j = 1;
    while (j < find.size() && SameByte(text[i + j], find[j])) ++j;
    if (j == find.size()) return i + 1;
  }
  return 0;
}

size_t FindBytes(const std::string& text, const std::string& find, size_t start) {
  if (find.empty() || start < 1 || start > text.size()) return 0;
  size_t at = text.find(find, start - 1);
  return at == std::string::npos ? 0 : at + 1;
}

std::string ReplaceText(const std::string& text, const std::string& find, const std::string& with, bool all,
                        size_t limit, bool* tooLong) {
  *tooLong = false;
  if (find.empty()) return text;
  std::string out;
  size_t from = 1;
  for (;;) {
    size_t at = FindText(text, find, from);
    if (at == 0) break;
    if (out.size() + (at - from) + with.size() > limit) {
      *tooLong = true;
      return std::string();
    }
    out.append(text, from - 1, at - from);
    out += with;
    from = at + find.size();
    if (!all) break;
  }
  if (out.size() + (text.size() + 1 - from) > limit) {
    *tooLong = true;
    return std::string();
  }
  out.append(text, from - 1, std::string::npos);
  return out;
}

bool SplitText(const std::string& text, const std::string& delimiter, size_t limit, std::vector<std::string>* parts) {
  parts->clear();
  if (text.empty()) return true;
  if (delimiter.empty()) {
    if (text.size() > limit) return false;
    for (char c : text) parts->emplace_back(1, c);
    return true;
  }
  size_t from = 1;
  for (;;) {
    size_t at = FindText(text, delimiter, from);
    if (at == 0) break;
    if (parts->size() + 1 >= limit) return false;
    parts->push_back(text.substr(from - 1, at - from));
    from = at + delimiter.size();
  }
  parts->push_back(text.substr(from - 1));
  return true;
}

std::string TrimText(const std::string& text, bool left, bool right) {
  size_t begin = 0, end = text.size();
  while (left && begin < end && IsSpace(text[begin])) ++begin;
  while (right && end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string CaseOf(std::string text, bool upper) {
  for (char& c : text)
    c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
  return text;
}

int CompareText(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int x = std::tolower(static_cast<unsigned char>(a[i]));
    int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareBytes(const std::string& a, const std::string& b) {
  int order = a.compare(b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace basic
