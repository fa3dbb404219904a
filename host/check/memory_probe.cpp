#include "memory_probe.h"

#include <cstdint>

namespace rbcheck {

bool IsReadable(const void* address, size_t size) {
  if (!address) return false;
  auto p = reinterpret_cast<uintptr_t>(address);
  uintptr_t end = p + size;
  if (end < p) return false;
  while (p < end) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(reinterpret_cast<const void*>(p), &info, sizeof info) == 0) return false;
    if (info.State != MEM_COMMIT) return false;
    DWORD protect = info.Protect & 0xFF;
    if ((info.Protect & PAGE_GUARD) || protect == PAGE_NOACCESS || protect == 0) return false;
    uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    if (regionEnd <= p) return false;
    p = regionEnd;
  }
  return true;
}

bool ReadText(const char* text, std::string* out, size_t limit) {
  out->clear();
  for (size_t i = 0; i < limit; ++i) {
    // Check page by page: the first byte and each byte that starts a page.
    if (i == 0 || (reinterpret_cast<uintptr_t>(text + i) & 0xFFF) == 0) {
      if (!IsReadable(text + i, 1)) return false;
    }
    if (text[i] == '\0') return true;
    out->push_back(text[i]);
  }
  return false;
}

ModuleCode::ModuleCode(HMODULE module) {
  auto base = reinterpret_cast<const unsigned char*>(module);
  if (!module || !IsReadable(base, sizeof(IMAGE_DOS_HEADER))) return;
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (!IsReadable(nt, sizeof *nt) || nt->Signature != IMAGE_NT_SIGNATURE) return;
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections && count_ < 16; ++i, ++section) {
    if (!IsReadable(section, sizeof *section)) return;
    if (!(section->Characteristics & IMAGE_SCN_MEM_EXECUTE)) continue;
    uintptr_t begin = reinterpret_cast<uintptr_t>(base) + section->VirtualAddress;
    ranges_[count_++] = Range{begin, begin + section->Misc.VirtualSize};
  }
}

bool ModuleCode::Contains(const void* address) const {
  auto p = reinterpret_cast<uintptr_t>(address);
  for (int i = 0; i < count_; ++i) {
    if (p >= ranges_[i].begin && p < ranges_[i].end) return true;
  }
  return false;
}

}  // namespace rbcheck
