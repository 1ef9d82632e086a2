/*
 * Takes a 32-bit Windows program apart from a byte span. ReadPeFile checks the headers, builds the
 * section list, and hands an Image to ReadImports and ReadResources, which fill the PeFile.
 * Addresses in those two directories are those of the loaded program, so they pass through
 * Image::Offset before Reader touches a byte. ReadIconGroup and ReadVersionStrings work
 * separately, on the data of a single resource that the caller picks out of the PeFile, and
 * offsets there count from the start of that data.
 */
#include "tests/release/pe_file.h"

#include <algorithm>

namespace vestrano::testing {
namespace {

constexpr std::uint32_t kResourceSubdirectory = 0x80000000;
constexpr std::uint32_t kVersionSignature = 0xFEEF04BD;

// Little-endian reads that fail instead of reading past the end.
class Reader {
 public:
  // Holds a view, not a copy: the bytes must outlive the Reader and an Image built on it.
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool Has(std::size_t at, std::size_t size) const {
    // Written as a subtraction because at + size could wrap around. With 10 bytes, at 8 and size 4
    // compare 4 with 2 and fail.
    return at <= bytes_.size() && size <= bytes_.size() - at;
  }
  std::uint16_t U16(std::size_t at) const {
    // Out of range gives 0, the same as a stored 0, so callers that must tell them apart ask Has
    // first.
    return Has(at, 2) ? static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8) : 0;
  }
  std::uint32_t U32(std::size_t at) const {
    return Has(at, 4) ? static_cast<std::uint32_t>(U16(at) | std::uint32_t{U16(at + 2)} << 16) : 0;
  }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// ReadPeFile fills this by position, so the order of the fields matters there.
struct Section {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;  // in memory
  std::uint32_t file_offset = 0;
  std::uint32_t file_size = 0;
};

class Image {
 public:
  Image(Reader reader, std::vector<Section> sections)
      : reader_(reader), sections_(std::move(sections)) {}

  // The file offset of an address of the loaded image, if the file holds size bytes there.
  std::optional<std::size_t> Offset(std::uint32_t rva, std::size_t size) const {
    for (const Section& s : sections_) {
      // Either size may be the larger: memory can extend past the stored bytes, and stored bytes
      // are padded to the file's alignment.
      if (rva >= s.rva && rva - s.rva < std::max(s.size, s.file_size)) {
        const std::size_t within = rva - s.rva;
        // An address can lie in the section yet have no bytes in the file. With rva 0x1000, size
        // 0x300, file_offset 0x400 and file_size 0x200, address 0x1010 gives 0x410, but 0x1250
        // gives nothing.
        if (within > s.file_size || size > s.file_size - within) return std::nullopt;
        const std::size_t at = s.file_offset + within;
        if (!reader_.Has(at, size)) return std::nullopt;
        return at;
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> CString(std::uint32_t rva) const {
    std::string text;
    // The closing zero must come within 256 bytes, so a name has at most 255 characters and a
    // damaged one cannot run on through the file.
    for (std::uint32_t i = 0; i < 256; ++i) {
      const auto at = Offset(rva + i, 1);
      if (!at) return std::nullopt;
      const char c = static_cast<char>(reader_.bytes()[*at]);
      if (c == '\0') return text;
      text += c;
    }
    return std::nullopt;
  }

  const Reader& reader() const { return reader_; }

 private:
  Reader reader_;
  std::vector<Section> sections_;
};

bool ReadImports(const Image& image, std::uint32_t rva, std::uint32_t size, PeFile& pe,
                 std::string& error) {
  constexpr std::uint32_t kDescriptorBytes = 20;
  // A directory of size 0 is no error and leaves the list empty. The loop also ends quietly when
  // the size is used up without a closing descriptor.
  for (std::uint32_t at = 0; size != 0 && at + kDescriptorBytes <= size; at += kDescriptorBytes) {
    const auto offset = image.Offset(rva + at, kDescriptorBytes);
    if (!offset) {
      error = "import directory outside the file";
      return false;
    }
    // The address of the DLL's name is the fourth 32-bit word of a descriptor, hence 12.
    const std::uint32_t name_rva = image.reader().U32(*offset + 12);
    if (name_rva == 0) return true;  // the closing all-zero descriptor
    const auto name = image.CString(name_rva);
    if (!name) {
      error = "import name outside the file";
      return false;
    }
    pe.imported_dlls.push_back(*name);
  }
  return true;
}

// Walks type -> name -> language; keeps the first language of every numbered resource.
bool ReadResources(const Image& image, std::uint32_t root_rva, PeFile& pe, std::string& error) {
  const Reader& r = image.reader();
  const auto root = image.Offset(root_rva, 16);
  if (!root) {
    error = "resource directory outside the file";
    return false;
  }
  pe.resource_time_stamp = r.U32(*root + 4);
  // Entries of the directory at dir_rva: (name word, offset word), the offset from the root
  // with its top bit set for a subdirectory.
  auto entries = [&](std::uint32_t dir_rva) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
    const auto dir = image.Offset(dir_rva, 16);
    if (!dir) return list;
    // The 16-byte header ends with two counts, of named and of numbered entries. Both kinds follow
    // in one table of 8-byte entries, so the counts are added.
    const std::uint32_t count = std::uint32_t{r.U16(*dir + 12)} + r.U16(*dir + 14);
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto entry = image.Offset(dir_rva + 16 + 8 * i, 8);
      // A table that runs out of the file gives the entries read so far, and an unreadable
      // directory gives none; neither sets the error.
      if (!entry) break;
      list.emplace_back(r.U32(*entry), r.U32(*entry + 4));
    }
    return list;
  };
  for (const auto& [type, type_to] : entries(root_rva)) {
    // The top bit of the first word marks an entry with a text name, which is skipped; at this
    // level the second word must lead to a subdirectory.
    if ((type & kResourceSubdirectory) != 0 || (type_to & kResourceSubdirectory) == 0) continue;
    std::vector<PeResource> list;
    // With the root at 0x3000, an offset word of 0x80000018 loses its top bit and leads to the
    // directory at 0x3018.
    for (const auto& [id, id_to] : entries(root_rva + (type_to & ~kResourceSubdirectory))) {
      if ((id & kResourceSubdirectory) != 0 || (id_to & kResourceSubdirectory) == 0) continue;
      const auto languages = entries(root_rva + (id_to & ~kResourceSubdirectory));
      // The third level is the last, so its entry must point to data and not to one more
      // directory.
      if (languages.empty() || (languages.front().second & kResourceSubdirectory) != 0) continue;
      const auto data_entry = image.Offset(root_rva + languages.front().second, 16);
      if (!data_entry) continue;
      // Unlike the offsets above, this is an address in the loaded image and is not added to
      // root_rva.
      const std::uint32_t data_rva = r.U32(*data_entry);
      const std::uint32_t data_size = r.U32(*data_entry + 4);
      const auto data = image.Offset(data_rva, data_size);
      if (!data) {
        error = "resource data outside the file";
        return false;
      }
      const auto bytes = r.bytes().subspan(*data, data_size);
      list.push_back({id, {bytes.begin(), bytes.end()}});
    }
    pe.resources.emplace_back(type, std::move(list));
  }
  return true;
}

// One node of a version resource: wLength, wValueLength, wType, a UTF-16 key, then its value
// and its children, each aligned to 4 bytes.
struct VersionNode {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string key;
  std::size_t value = 0;  // offset of the value
  std::size_t value_length = 0;
  std::size_t children = 0;
};

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
std::size_t Align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

std::optional<VersionNode> ReadVersionNode(const Reader& r, std::size_t at, std::size_t limit) {
  if (!r.Has(at, 6)) return std::nullopt;
  VersionNode node;
  node.begin = at;
  node.end = at + r.U16(at);
  // A node must lie within its parent and cover at least its own 6-byte header. The second
  // condition keeps the callers' loops moving, as a length of 0 would bring them back to the same
  // node.
  if (node.end > limit || node.end < at + 6) return std::nullopt;
  node.value_length = r.U16(at + 2);
  const bool text = r.U16(at + 4) == 1;
  std::size_t p = at + 6;
  // Keeps the low byte of each UTF-16 unit, which is exact for ASCII.
  for (; p + 1 < node.end && r.U16(p) != 0; p += 2) node.key += static_cast<char>(r.U16(p));
  // For "VS_VERSION_INFO" at offset 0, the 15 letters end at 36, the zero at 38, and the value
  // starts at 40.
  node.value = Align4(p + 2);
  // Text values give their length in UTF-16 units, binary ones in bytes.
  const std::size_t value_bytes = text ? node.value_length * 2 : node.value_length;
  // Limited to the node's end, so a node without children gives its caller an empty loop.
  node.children = std::min(Align4(node.value + value_bytes), node.end);
  return node;
}

// The strings of one language block of "StringFileInfo".
void ReadStringTable(const Reader& r, const VersionNode& table,
                     std::vector<std::pair<std::string, std::string>>& out) {
  for (std::size_t at = table.children; at < table.end;) {
    const auto node = ReadVersionNode(r, at, table.end);
    if (!node) return;
    std::string value;
    // Reads up to the terminating zero or the node's end; the stored value length is not
    // consulted.
    for (std::size_t p = node->value; p + 1 < node->end && r.U16(p) != 0; p += 2)
      value += static_cast<char>(r.U16(p));
    out.emplace_back(node->key, value);
    at = Align4(node->end);
  }
}

}  // namespace

// Null when the program has no such type. The pointer leads into this PeFile, so the PeFile must
// be kept in a variable while it is used.
const std::vector<PeResource>* PeFile::Resources(std::uint32_t type) const {
  for (const auto& [t, list] : resources)
    if (t == type) return &list;
  return nullptr;
}

std::optional<PeFile> ReadPeFile(std::span<const std::uint8_t> bytes, std::string& error) {
  const Reader r(bytes);
  // An empty or one-byte input also ends here, because U16 then gives 0.
  if (r.U16(0) != 0x5A4D) {
    error = "no MZ header";
    return std::nullopt;
  }
  const std::size_t pe_at = r.U32(0x3C);
  if (!r.Has(pe_at, 24) || r.U32(pe_at) != 0x00004550) {
    error = "no PE signature";
    return std::nullopt;
  }
  PeFile pe;
  pe.machine = r.U16(pe_at + 4);
  const std::uint16_t section_count = r.U16(pe_at + 6);
  pe.time_stamp = r.U32(pe_at + 8);
  const std::uint16_t optional_size = r.U16(pe_at + 20);
  const std::size_t optional_at = pe_at + 24;
  pe.magic = r.U16(optional_at);
  // The offsets below hold for PE32 only. Its fixed part takes 96 bytes, and the data directories
  // follow.
  if (pe.magic != PeMagic32 || !r.Has(optional_at, optional_size) || optional_size < 96) {
    error = "not a PE32 optional header";
    return std::nullopt;
  }
  pe.subsystem = r.U16(optional_at + 68);
  const std::uint32_t directory_count = r.U32(optional_at + 92);
  auto directory = [&](std::uint32_t index) -> std::pair<std::uint32_t, std::uint32_t> {
    const std::size_t at = optional_at + 96 + 8 * index;
    // A directory beyond the declared count or the header's end reads as address 0 and size 0,
    // which both users below take as absent.
    if (index >= directory_count || at + 8 > optional_at + optional_size) return {0, 0};
    return {r.U32(at), r.U32(at + 4)};
  };
  std::vector<Section> sections;
  // The section table follows the optional header, whose length the COFF header states; it is not
  // a fixed distance.
  const std::size_t sections_at = optional_at + optional_size;
  for (std::uint16_t i = 0; i < section_count; ++i) {
    const std::size_t at = sections_at + 40 * std::size_t{i};
    if (!r.Has(at, 40)) {
      error = "section table outside the file";
      return std::nullopt;
    }
    // A section header stores memory size, address, file size and file offset from byte 8 on;
    // Section wants address first and file offset before file size, hence 12, 8, 20, 16.
    sections.push_back({r.U32(at + 12), r.U32(at + 8), r.U32(at + 20), r.U32(at + 16)});
  }
  const Image image(r, std::move(sections));
  // Entry 1 of the data directories is the import table, entry 2 the resources.
  const auto [import_rva, import_size] = directory(1);
  if (!ReadImports(image, import_rva, import_size, pe, error)) return std::nullopt;
  const auto [resource_rva, resource_size] = directory(2);
  if (resource_size != 0 && !ReadResources(image, resource_rva, pe, error)) return std::nullopt;
  return pe;
}

std::optional<std::vector<PeIconEntry>> ReadIconGroup(std::span<const std::uint8_t> data) {
  const Reader r(data);
  // The second word is 1 for icons; cursor groups carry 2 and are refused.
  if (r.U16(0) != 0 || r.U16(2) != 1) return std::nullopt;
  std::vector<PeIconEntry> entries;
  const std::uint16_t count = r.U16(4);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 14 * std::size_t{i};
    // A count larger than the data holds rejects the whole group, not just the entries that are
    // cut off.
    if (!r.Has(at, 14)) return std::nullopt;
    const auto pixels = [](std::uint8_t stored) { return stored == 0 ? 256 : int{stored}; };
    entries.push_back(
        {pixels(data[at]), pixels(data[at + 1]), r.U16(at + 6), r.U32(at + 8), r.U16(at + 12)});
  }
  return entries;
}

std::optional<FixedVersion> ReadFixedVersion(std::span<const std::uint8_t> data) {
  const Reader r(data);
  const auto root = ReadVersionNode(r, 0, data.size());
  // The fixed block is 52 bytes long and opens with its signature; both are checked before its
  // numbers are used.
  if (!root || root->key != "VS_VERSION_INFO" || root->value_length < 52 ||
      r.U32(root->value) != kVersionSignature)
    return std::nullopt;
  FixedVersion version;
  const std::size_t v = root->value;
  // Each 32-bit word holds two numbers, the higher one first in reading order.
  version.file[0] = r.U16(v + 10);
  // Version 1.2 is the word 0x00010002, stored as 02 00 01 00: the 2 is read at offset 8, the 1 at
  // offset 10.
  version.file[1] = r.U16(v + 8);
  version.file[2] = r.U16(v + 14);
  version.file[3] = r.U16(v + 12);
  version.product[0] = r.U16(v + 18);
  version.product[1] = r.U16(v + 16);
  version.product[2] = r.U16(v + 22);
  version.product[3] = r.U16(v + 20);
  return version;
}

std::vector<std::pair<std::string, std::string>> ReadVersionStrings(
    std::span<const std::uint8_t> data) {
  // An unreadable node ends only the level it is on, and the strings gathered until then are
  // returned.
  std::vector<std::pair<std::string, std::string>> strings;
  const Reader r(data);
  const auto root = ReadVersionNode(r, 0, data.size());
  if (!root || root->key != "VS_VERSION_INFO") return strings;
  // Children of the root: "StringFileInfo" (language blocks of strings) and "VarFileInfo".
  for (std::size_t at = root->children; at < root->end;) {
    const auto block = ReadVersionNode(r, at, root->end);
    if (!block) break;
    if (block->key == "StringFileInfo") {
      for (std::size_t lang_at = block->children; lang_at < block->end;) {
        const auto language = ReadVersionNode(r, lang_at, block->end);
        if (!language) break;
        ReadStringTable(r, *language, strings);
        // Siblings start on 4-byte boundaries, but a node's length leaves out the padding behind
        // it.
        lang_at = Align4(language->end);
      }
    }
    at = Align4(block->end);
  }
  return strings;
}

}  // namespace vestrano::testing
