#pragma once
// Self-registration of controls in a registry file, and creation of a control by ProgID.
// The file mirrors the keys a control writes: "ProgID\<progid>", "CLSID\<clsid>" and
// "TypeLib\<libid>\<version>" sections of name=value lines.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessaly/automation/dispatch.h"

namespace tessaly::automation {

constexpr int32_t S_OK_CODE = 0;
constexpr int32_t SELFREG_E_TYPELIB = static_cast<int32_t>(0x80040200u);
constexpr int32_t SELFREG_E_CLASS = static_cast<int32_t>(0x80040201u);

// Miscellaneous status bits a control registers.
enum MiscStatus : uint32_t {
  OLEMISC_RECOMPOSEONRESIZE = 0x1,
  OLEMISC_CANTLINKINSIDE = 0x10,
  OLEMISC_INSIDEOUT = 0x80,
  OLEMISC_ACTIVATEWHENVISIBLE = 0x100,
  OLEMISC_INVISIBLEATRUNTIME = 0x400,
  OLEMISC_SETCLIENTSITEFIRST = 0x20000,
};

struct TypeLibRegistration {
  std::string libid;     // "{...}"
  std::string name;      // e.g. "TQ710BLib"
  std::string version = "1.0";
  std::string library;   // path of the component file
};

struct ClassRegistration {
  std::string clsid;
  std::string progId;
  std::string typeName;
  std::string library;
  std::string threadingModel = "Apartment";
  uint32_t miscStatus = 0;
  bool isControl = true;  // false for a property page
};

struct ServerRegistration {
  TypeLibRegistration typeLib;
  std::vector<ClassRegistration> classes;  // the control class first, then its property page
};

// Name=value sections in one file, rewritten atomically (temporary file + rename).
class RegistryFile {
 public:
  explicit RegistryFile(std::filesystem::path path) : path_(std::move(path)) {}
  // ${XDG_CONFIG_HOME:-$HOME/.config}/tessaly/controls.reg
  static std::filesystem::path defaultPath();

  // A missing file loads as empty. False when the file is not a regular file or cannot be read;
  // problem() then says why, naming the file.
  bool load();
  bool save() const;
  const std::string& problem() const { return problem_; }
  const std::filesystem::path& path() const { return path_; }

  std::optional<std::string> get(const std::string& section, const std::string& key) const;
  void set(const std::string& section, const std::string& key, const std::string& value);
  bool hasSection(const std::string& section) const { return sections_.count(section) != 0; }
  void removeSection(const std::string& section) { sections_.erase(section); }

 private:
  std::filesystem::path path_;
  std::map<std::string, std::map<std::string, std::string>> sections_;
  std::string problem_;
};

// What DllRegisterServer / DllUnregisterServer do: type library first, then the classes
// (unregistering in reverse). Unregistering leaves an entry that another control holds by now
// (a ProgID naming another class, a class or type library registered under another name).
// 0, SELFREG_E_TYPELIB or SELFREG_E_CLASS.
int32_t registerServer(const ServerRegistration& server, const std::filesystem::path& registry);
int32_t unregisterServer(const ServerRegistration& server, const std::filesystem::path& registry);

// The registration of progId; nullopt when there is none. A registry file that cannot be
// read is said on stderr, naming the file (so are registerServer's and unregisterServer's).
std::optional<ClassRegistration> lookupProgId(const std::filesystem::path& registry,
                                              const std::string& progId);

// Class objects of the process. A component library registers its creators at load time or
// exports `extern "C" tessaly::automation::Dispatch* TessalyCreateObject(const char* clsid)`,
// which the factory looks up after loading the registered library.
using Creator = std::function<std::unique_ptr<Dispatch>()>;
void registerClassObject(const std::string& clsid, Creator creator);
void revokeClassObject(const std::string& clsid);

// Creates a registered control: nullptr when the ProgID is not registered or its class cannot
// be created.
std::unique_ptr<Dispatch> createObject(const std::string& progId,
                                       const std::filesystem::path& registry = RegistryFile::defaultPath());

}  // namespace tessaly::automation
