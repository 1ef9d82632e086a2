// The release zip as a Windows user gets it: unpacked, its programs read as Windows would load
// them, its README.txt read as Notepad shows it. Run by scripts/test-release, which makes the
// zip and names it in VESTRANO_RELEASE_ZIP, and the i686 build it came from in
// VESTRANO_RELEASE_BUILD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/gauge_state.h"
#include "core/version.h"
#include "settings/settings_text.h"
#include "tests/release/manifest_xml.h"
#include "tests/release/pe_file.h"
#include "tools/simpeer/peer_state.h"

namespace vestrano::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  // A missing file gives an empty result here instead of an exception; ReadPeFile then reports it
  // as having no MZ header.
  if (error) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short read counts as failure too, so no caller works on a file padded with zeros.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return {};
  return bytes;
}

std::string ReadText(const fs::path& path) {
  // The bytes are taken over unchanged, so the tests on line ends see each CR and LF as stored.
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// For the shell commands below: single quotes keep spaces and dollar signs literal. The path
// itself must hold no single quote, as none is escaped.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Lines of a CR LF text, without their line ends.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // A closing CR LF does not produce an empty last line: "a", CR LF, "b", CR LF gives two lines. A
  // lone LF stays inside its line.
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The zip unpacked once into a private folder, for every test.
class ReleaseZip : public ::testing::Test {
 protected:
  // googletest calls this once before the first test of the suite, so the zip is unpacked a single
  // time and the tests must leave the folder as they find it.
  static void SetUpTestSuite() {
    const char* zip = std::getenv("VESTRANO_RELEASE_ZIP");
    const char* build = std::getenv("VESTRANO_RELEASE_BUILD");
    ASSERT_TRUE(zip && build) << "run through scripts/test-release";
    zip_ = zip;
    build_ = build;
    std::random_device random;
    // The random number keeps runs at the same time out of each other's folders.
    unpacked_ = fs::temp_directory_path() / ("vestrano-release-test-" + std::to_string(random()));
    fs::create_directories(unpacked_);
    const fs::path list = unpacked_ / "entries.txt";
    // Lists one entry name per line in the archive's order, folders included with their closing
    // slash.
    ASSERT_EQ(std::system(("unzip -Z1 " + Quoted(zip_) + " > " + Quoted(list)).c_str()), 0);
    std::istringstream entries(ReadText(list));
    for (std::string line; std::getline(entries, line);) entries_.push_back(line);
    // Removed before unpacking, so that the folder ends up with nothing but the contents of the
    // zip.
    fs::remove(list);
    ASSERT_EQ(std::system(("unzip -q " + Quoted(zip_) + " -d " + Quoted(unpacked_)).c_str()), 0);
  }
  static void TearDownTestSuite() {
    // With an error code, a folder that cannot be removed neither throws nor fails the run.
    std::error_code ignored;
    fs::remove_all(unpacked_, ignored);
  }

  static fs::path InFolder(const char* name) { return unpacked_ / "Vestrano" / name; }

  static PeFile Program(const char* name) {
    std::string error;
    // The temporary bytes live until the end of this statement, and PeFile keeps copies, so
    // nothing in the result refers to them.
    const auto pe = ReadPeFile(ReadBytes(InFolder(name)), error);
    EXPECT_TRUE(pe.has_value()) << name << ": " << error;
    // A program that cannot be read has already failed the test; the caller goes on with an empty
    // PeFile, whose Resources returns null for any type.
    return pe.value_or(PeFile{});
  }

  // Static because googletest makes a new fixture object for each test, while these values are set
  // once for all of them.
  static inline fs::path zip_;
  static inline fs::path build_;
  static inline fs::path unpacked_;
  static inline std::vector<std::string> entries_;
};

TEST_F(ReleaseZip, IsNamedForTheVersionAndHoldsOneFolder) {
  EXPECT_EQ(zip_.filename().string(), std::string("vestrano-") + VersionText + "-windows-x86.zip");
  const std::vector<std::string> expected = {"Vestrano/", "Vestrano/vestrano.exe",
                                             "Vestrano/simpeer.exe", "Vestrano/README.txt",
                                             "Vestrano/LICENSE"};
  // Compares order as well as names: an extra, missing or moved entry fails.
  EXPECT_EQ(entries_, expected);
}

TEST_F(ReleaseZip, ShipsExactlyTheProgramsOfTheI686Build) {
  const struct {
    const char* name;
    fs::path built;
  } programs[] = {{"vestrano.exe", build_ / "app" / "vestrano.exe"},
                  {"simpeer.exe", build_ / "tools" / "simpeer" / "simpeer.exe"}};
  for (const auto& p : programs) {
    // Compared inside EXPECT_TRUE so that a failure names the two files and does not print their
    // bytes.
    EXPECT_TRUE(ReadBytes(InFolder(p.name)) == ReadBytes(p.built)) << p.name << " vs " << p.built;
  }
}

// DLLs that every 32-bit Windows has; anything else would have to be shipped beside the programs.
bool IsSystemDll(const std::string& name) {
  // Entries must be in lower case, since the name looked up is lowered first: "KERNEL32.dll" is
  // found as "kernel32.dll".
  static const std::set<std::string> kSystem = {
      "kernel32.dll", "user32.dll",   "gdi32.dll",    "advapi32.dll", "shell32.dll",
      "ole32.dll",    "oleaut32.dll", "imm32.dll",    "version.dll",  "winmm.dll",
      "setupapi.dll", "msvcrt.dll",   "comdlg32.dll", "shlwapi.dll",  "cfgmgr32.dll"};
  return kSystem.contains(Lower(name));
}

TEST_F(ReleaseZip, ProgramsAre32BitWindowsProgramsNeedingOnlySystemDlls) {
  const struct {
    const char* name;
    std::uint16_t subsystem;
  } programs[] = {{"vestrano.exe", PeSubsystemGui}, {"simpeer.exe", PeSubsystemConsole}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    const PeFile pe = Program(p.name);
    EXPECT_EQ(pe.machine, PeMachineI386);
    EXPECT_EQ(pe.magic, PeMagic32);
    EXPECT_EQ(pe.subsystem, p.subsystem);
    // Without this check an empty import list would pass, as the loop below would have nothing to
    // test.
    EXPECT_FALSE(pe.imported_dlls.empty());
    for (const std::string& dll : pe.imported_dlls) EXPECT_TRUE(IsSystemDll(dll)) << dll;
  }
}

// The same sources give the same bytes: no link time, no path of the folder they were built in.
TEST_F(ReleaseZip, ProgramsCarryNoBuildTimeOrBuildFolder) {
  // canonical makes the build path absolute and resolves links and dots, giving the form to search
  // for; it throws if the folder does not exist.
  const std::string folders[] = {VESTRANO_SOURCE_DIR, fs::canonical(build_).string()};
  for (const char* name : {"vestrano.exe", "simpeer.exe"}) {
    SCOPED_TRACE(name);
    const PeFile pe = Program(name);
    EXPECT_EQ(pe.time_stamp, 0u);
    EXPECT_EQ(pe.resource_time_stamp, 0u);
    // The whole file is searched as raw bytes, so a path counts wherever it stands, not only in a
    // known header or resource.
    const std::string bytes = ReadText(InFolder(name));
    for (const std::string& folder : folders)
      EXPECT_EQ(bytes.find(folder), std::string::npos) << folder;
  }
}

TEST_F(ReleaseZip, VestranoCarriesTheVersion) {
  const PeFile pe = Program("vestrano.exe");
  const auto* versions = pe.Resources(ResourceVersion);
  // The null test must come first. ASSERT ends the test here, because front() below needs an
  // element.
  ASSERT_TRUE(versions && versions->size() == 1);
  const auto fixed = ReadFixedVersion(versions->front().data);
  ASSERT_TRUE(fixed.has_value());
  // Windows versions have four parts and the project uses two, so version 1.2 must be stored as
  // 1.2.0.0.
  const std::uint16_t numbers[4] = {VESTRANO_VERSION_MAJOR, VESTRANO_VERSION_MINOR, 0, 0};
  EXPECT_TRUE(std::equal(numbers, numbers + 4, fixed->file));
  EXPECT_TRUE(std::equal(numbers, numbers + 4, fixed->product));
  // The version is stored twice, as numbers and as text, and the two are read separately; a
  // program could have one right and the other wrong.
  const auto strings = ReadVersionStrings(versions->front().data);
  for (const char* key : {"FileVersion", "ProductVersion"}) {
    const auto found = std::find_if(strings.begin(), strings.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    // Has to stop the test, since the next line looks into the entry found.
    ASSERT_NE(found, strings.end()) << key;
    EXPECT_EQ(found->second, VersionText) << key;
  }
}

TEST_F(ReleaseZip, VestranoCarriesItsIconIn48_32And16Pixels) {
  const PeFile pe = Program("vestrano.exe");
  const auto* groups = pe.Resources(ResourceGroupIcon);
  const auto* icons = pe.Resources(ResourceIcon);
  ASSERT_TRUE(groups && !groups->empty() && icons);
  // The first group is the program's icon in Explorer and in the title bar.
  const auto entries = ReadIconGroup(groups->front().data);
  ASSERT_TRUE(entries.has_value());
  // A multiset, so that a second image of the same size is noticed; a set would merge the two.
  std::multiset<int> sizes;
  for (const PeIconEntry& entry : *entries) {
    EXPECT_EQ(entry.width, entry.height);
    sizes.insert(entry.width);
    // The group only describes its images. The pixels are icon resources of their own, joined to
    // the group by id.
    const auto image = std::find_if(icons->begin(), icons->end(),
                                    [&](const PeResource& r) { return r.id == entry.icon_id; });
    ASSERT_NE(image, icons->end()) << "icon " << entry.icon_id << " is missing";
    // The size the group declares must be that of the resource it names.
    EXPECT_EQ(image->data.size(), entry.bytes);
  }
  EXPECT_EQ(sizes, (std::multiset<int>{16, 32, 48}));
}

// The namespaces the manifest's settings count in; in any other, Windows passes over them.
constexpr const char* kAsmV1 = "urn:schemas-microsoft-com:asm.v1";
constexpr const char* kAsmV3 = "urn:schemas-microsoft-com:asm.v3";
constexpr const char* kCompatibility = "urn:schemas-microsoft-com:compatibility.v1";
// dpiAware belongs to the 2005 namespace and dpiAwareness to the 2016 one. Namespaces are compared
// as plain strings, so these must match the manifest to the letter.
constexpr const char* kSettings2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings";
constexpr const char* kSettings2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";

// The element at the end of a path of (name, namespace) steps below `from`; null unless each
// step names exactly one element.
const XmlElement* Only(const XmlElement& from,
                       std::initializer_list<std::pair<const char*, const char*>> path) {
  // The result points into the tree below `from`, which must stay alive while it is used. An empty
  // path gives `from` itself.
  const XmlElement* at = &from;
  for (const auto& [name, ns] : path) {
    const auto found = at->Children(name, ns);
    // Two elements of the same name are refused like none, as it would be unclear which one
    // counts.
    if (found.size() != 1) return nullptr;
    at = found.front();
  }
  return at;
}

std::string Trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t\r\n");
  // Text of nothing but space has no first character to start from, and substr would throw on
  // npos.
  if (begin == std::string::npos) return {};
  // For two spaces, "ab" and a line end, begin is 2 and the last position is 3, so 3 - 2 + 1 = 2
  // characters are kept.
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// The manifest Windows starts each program by: per-monitor DPI awareness (so the clock stays
// 438 x 438 physical pixels, unscaled, on every monitor), no elevation and no file
// virtualisation, and every Windows from Vista on named as supported.
TEST_F(ReleaseZip, ProgramsCarryTheManifestWindowsStartsThemBy) {
  std::vector<std::string> texts;
  for (const char* name : {"vestrano.exe", "simpeer.exe"}) {
    SCOPED_TRACE(name);
    const PeFile pe = Program(name);
    const auto* manifests = pe.Resources(ResourceManifest);
    // A failed ASSERT in this loop ends the whole test, so the second program is then not looked
    // at.
    ASSERT_TRUE(manifests && manifests->size() == 1) << "no manifest, or more than one";
    EXPECT_EQ(manifests->front().id, ProcessManifestId);
    const std::string text(manifests->front().data.begin(), manifests->front().data.end());
    texts.push_back(text);
    std::string error;
    const std::optional<XmlElement> root = ParseXml(text, error);
    ASSERT_TRUE(root.has_value()) << "Windows would not start it: " << error;
    EXPECT_EQ(root->name, "assembly");
    EXPECT_EQ(root->ns, kAsmV1);
    EXPECT_EQ(root->Attribute("manifestVersion"), "1.0");

    // The root is in the v1 namespace and these elements in v3, so the manifest must declare v3 on
    // trustInfo for the steps below it to inherit it. Having this element at all is what turns
    // file virtualisation off.
    const XmlElement* level = Only(*root, {{"trustInfo", kAsmV3},
                                           {"security", kAsmV3},
                                           {"requestedPrivileges", kAsmV3},
                                           {"requestedExecutionLevel", kAsmV3}});
    ASSERT_NE(level, nullptr) << "no requestedExecutionLevel";
    EXPECT_EQ(level->Attribute("level"), "asInvoker");
    EXPECT_EQ(level->Attribute("uiAccess"), "false");

    const XmlElement* settings =
        Only(*root, {{"application", kAsmV3}, {"windowsSettings", kAsmV3}});
    ASSERT_NE(settings, nullptr) << "no windowsSettings";
    const XmlElement* awareness = Only(*settings, {{"dpiAwareness", kSettings2016}});
    ASSERT_NE(awareness, nullptr) << "no dpiAwareness in the 2016 namespace";
    // Trimmed because ParseXml keeps the spaces and line breaks around the value. The order inside
    // it counts: Windows takes the first entry it knows, so PerMonitorV2 stands before PerMonitor.
    EXPECT_EQ(Trimmed(awareness->text), "PerMonitorV2, PerMonitor");
    // The older setting, for versions of Windows that do not know dpiAwareness; those that do
    // prefer the newer one.
    const XmlElement* aware = Only(*settings, {{"dpiAware", kSettings2005}});
    ASSERT_NE(aware, nullptr) << "no dpiAware in the 2005 namespace";
    EXPECT_EQ(Trimmed(aware->text), "true/pm");

    const XmlElement* compatibility =
        Only(*root, {{"compatibility", kCompatibility}, {"application", kCompatibility}});
    ASSERT_NE(compatibility, nullptr) << "no compatibility section";
    // A set in lower case: neither the order of the ids nor the case of their letters matters.
    std::set<std::string> supported;
    for (const XmlElement* os : compatibility->Children("supportedOS", kCompatibility))
      supported.insert(Lower(os->Attribute("Id")));
    const std::set<std::string> every_windows_since_vista = {
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
    };
    // Equality works both ways, so an id missing from the manifest fails and so does one not
    // listed above.
    EXPECT_EQ(supported, every_windows_since_vista);
  }
  ASSERT_EQ(texts.size(), 2u);
  // Compared as raw text, so even a difference in spacing between the two manifests shows.
  EXPECT_EQ(texts[0], texts[1]) << "the two programs carry different manifests";
}

TEST_F(ReleaseZip, ReadmeIsPlainCrLfText) {
  for (const char* name : {"README.txt", "LICENSE"}) {
    SCOPED_TRACE(name);
    const std::string text = ReadText(InFolder(name));
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text.ends_with("\r\n"));
    for (std::size_t i = 0; i < text.size(); ++i) {
      // As a plain char, a byte such as 0xE9 could be negative; unsigned it is 233 and is reported
      // by that number.
      const unsigned char c = static_cast<unsigned char>(text[i]);
      // CR and LF count only as a pair: each looks at its neighbour, and the index checks keep
      // that within the text. A lone LF fails, and so does a tab, which lies below 0x20.
      const bool line_end = (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ||
                            (c == '\n' && i > 0 && text[i - 1] == '\r');
      // Stops at the first wrong byte, as a file with the wrong line ends would otherwise report
      // each of its lines.
      ASSERT_TRUE(line_end || (c >= 0x20 && c < 0x7F))
          << "byte " << static_cast<int>(c) << " at " << i << " is not plain text or CR LF";
    }
  }
}

TEST_F(ReleaseZip, LicenseIsTheProjectsOwn) {
  std::string source = ReadText(fs::path(VESTRANO_SOURCE_DIR) / "LICENSE");
  std::string crlf;
  // Expects the source file to end its lines with LF alone: each LF becomes CR LF, and any other
  // byte is copied.
  for (const char c : source) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(ReadText(InFolder("LICENSE")), crlf);
  // Looks into the source text itself, because two empty files would pass the comparison above.
  EXPECT_NE(source.find("MIT License"), std::string::npos);
  EXPECT_NE(source.find("Vestrano developers"), std::string::npos);
}

// Every key of the file the clock writes, with its default, as the clock writes it: in the list
// of keys, and the four that are always written also in the sample file.
TEST_F(ReleaseZip, ReadmeNamesEverySettingsKeyWithItsDefault) {
  const std::vector<std::string> readme = CrLfLines(ReadText(InFolder("README.txt")));
  auto has_line = [&](const std::string& line) {
    // Matches whole lines, indentation included, so a line that merely contains the text does not
    // count.
    return std::find(readme.begin(), readme.end(), line) != readme.end();
  };
  // FormatSettings is given a value for each of the four optional keys so that the list of keys is
  // complete.
  GaugeSettings every_key;  // the optional keys at their defaults
  every_key.WindowSide = InstrumentSide;
  every_key.WindowFrame = 1;
  every_key.UtcTime = 0;
  every_key.SimTime = 0;
  const std::vector<std::string> written = CrLfLines(FormatSettings(every_key));
  // One opening line, four keys that are always written and the four optional ones set above.
  // Stopping here also protects the indexing below, and a change in the number of lines written
  // shows up at once.
  ASSERT_EQ(written.size(), 9u);
  constexpr std::size_t kAlwaysWritten = 5;
  EXPECT_TRUE(has_line("  " + written[0])) << written[0];
  for (std::size_t i = 1; i < written.size(); ++i) {
    const std::string& line = written[i];
    const std::size_t equals = line.find(" = ");
    ASSERT_NE(equals, std::string::npos) << line;
    const std::string key = line.substr(0, equals);
    // Skips the three characters of the separator: in "Key = 5" it is found at 3 and the value
    // starts at 6.
    const std::string value = line.substr(equals + 3);
    if (i < kAlwaysWritten) {
      EXPECT_TRUE(has_line("  " + line)) << "the sample file lacks " << line;
    }
    const bool described = std::any_of(readme.begin(), readme.end(), [&](const std::string& l) {
      // The space behind the key keeps a longer key with the same beginning from matching, and the
      // one before the value keeps "default 10" from passing for 0.
      return l.starts_with("  " + key + " ") && l.ends_with(" default " + value);
    });
    EXPECT_TRUE(described) << "no line \"  " << key << " ... default " << value << "\"";
  }
}

// What README.txt quotes of the programs is what they show.
TEST_F(ReleaseZip, ReadmeQuotesTheVersionAndSimpeersScreen) {
  const std::string readme = ReadText(InFolder("README.txt"));
  // The closing space makes the version end there; otherwise 1.1 would also match a README.txt for
  // 1.10.
  EXPECT_TRUE(readme.starts_with(std::string("Vestrano ") + VersionText + " "));
  EXPECT_NE(readme.find(std::string("\"Vestrano ") + VersionText + "\""), std::string::npos)
      << "the window title";
  // The banner comes from simpeer's own code, so changing it there without changing README.txt
  // fails here.
  EXPECT_NE(readme.find("\"" + PeerBanner() + "\""), std::string::npos) << PeerBanner();
  const PeerState peer{PeerOptions{}};
  // Built from default options, so the README.txt has to show the line simpeer gives for 49 with
  // nothing else set.
  const std::string status = peer.StatusLine(49);
  // The line ends on both sides require the status to stand alone on its line, indented by two
  // spaces.
  EXPECT_NE(readme.find("\r\n  " + status + "\r\n"), std::string::npos) << status;
}

}  // namespace
}  // namespace vestrano::testing
