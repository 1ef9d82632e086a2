// Reads what the release test checks in a Windows program, from its bytes alone (no Windows, no
// outside tool): the COFF and optional headers, the imported DLLs, the resources. Every read is
// bounds-checked; a malformed file gives an error text instead of a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vestrano::testing {

inline constexpr std::uint16_t PeMachineI386 = 0x014C;
inline constexpr std::uint16_t PeMagic32 = 0x010B;  // PE32, as opposed to PE32+ (64-bit)
inline constexpr std::uint16_t PeSubsystemGui = 2;
inline constexpr std::uint16_t PeSubsystemConsole = 3;

inline constexpr std::uint32_t ResourceIcon = 3;
inline constexpr std::uint32_t ResourceGroupIcon = 14;
inline constexpr std::uint32_t ResourceVersion = 16;
inline constexpr std::uint32_t ResourceManifest = 24;  // RT_MANIFEST
// The manifest Windows reads when it starts a program (CREATEPROCESS_MANIFEST_RESOURCE_ID).
inline constexpr std::uint32_t ProcessManifestId = 1;

struct PeResource {
  std::uint32_t id = 0;  // the numeric name; named resources are not read
  std::vector<std::uint8_t> data;
};

struct PeIconEntry {
  int width = 0;  // 256 for a stored 0
  int height = 0;
  int bit_count = 0;
  std::uint32_t bytes = 0;
  std::uint16_t icon_id = 0;
};

struct PeFile {
  std::uint16_t machine = 0;
  std::uint32_t time_stamp = 0;  // COFF header
  std::uint16_t magic = 0;
  std::uint16_t subsystem = 0;
  std::uint32_t resource_time_stamp = 0;  // root of the resource directory
  std::vector<std::string> imported_dlls;
  // Resource type -> its resources, first language of each.
  std::vector<std::pair<std::uint32_t, std::vector<PeResource>>> resources;

  const std::vector<PeResource>* Resources(std::uint32_t type) const;
};

// The whole file's bytes; on a malformed file returns nothing and says why in error.
std::optional<PeFile> ReadPeFile(std::span<const std::uint8_t> bytes, std::string& error);

// The entries of a group-icon resource.
std::optional<std::vector<PeIconEntry>> ReadIconGroup(std::span<const std::uint8_t> data);

// The fixed part of a version resource: file and product version as four 16-bit numbers each.
struct FixedVersion {
  std::uint16_t file[4] = {};
  std::uint16_t product[4] = {};
};
std::optional<FixedVersion> ReadFixedVersion(std::span<const std::uint8_t> data);

// The "StringFileInfo" values of a version resource, as (key, value) pairs, in ASCII.
std::vector<std::pair<std::string, std::string>> ReadVersionStrings(
    std::span<const std::uint8_t> data);

}  // namespace vestrano::testing
