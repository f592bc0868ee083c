/*
 * Keeps control registrations in a sectioned text file and creates controls from them. Registering
 * and unregistering load the whole file, change it in memory and save it after each step. Creation
 * follows the links in the file from ProgID to CLSID, then asks the process-wide table of
 * creators, and only if that has no entry loads the registered component library. The creator
 * table is shared under a mutex; the file has no lock here.
 */
#include "tessaly/automation/registry.h"

#include "platform/winapi/private_files.h"

#include <dlfcn.h>
#include <cctype>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace tessaly::automation {

namespace fs = std::filesystem;

namespace {

std::string classSection(const std::string& clsid) { return "CLSID\\" + clsid; }
std::string progIdSection(const std::string& progId) { return "ProgID\\" + progId; }
// The version is part of the section name, so several versions of one library can be registered
// side by side.
std::string typeLibSection(const TypeLibRegistration& t) { return "TypeLib\\" + t.libid + "\\" + t.version; }

// Accepts the braced form of 38 characters: 32 hex digits, four dashes and two braces. With the
// brace at index 0, the first eight digits fill 1 to 8 and the first dash falls on 9. Letters of
// either case pass, but later lookups compare the text exactly.
bool validGuid(const std::string& g) {
  if (g.size() != 38 || g.front() != '{' || g.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const char c = g[i];
    const bool dash = (i == 9 || i == 14 || i == 19 || i == 24);
    if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

struct ClassTable {
  std::mutex mutex;
  std::map<std::string, Creator> creators;
};

// A function-local static is built on first use, so a component that registers its creator from a
// static initializer finds the table ready whatever the initialization order.
ClassTable& classTable() {
  static ClassTable table;
  return table;
}

// Callers answer only a code or nothing, so why the registry is unusable goes to stderr.
bool loadOrSay(RegistryFile& file) {
  if (file.load()) return true;
  std::fprintf(stderr, "%s\n", file.problem().c_str());
  return false;
}

}  // namespace

fs::path RegistryFile::defaultPath() {
  const fs::path base = winapi::userConfigBase();
  if (base.empty()) return {};
  return base / "tessaly" / "controls.reg";
}

bool RegistryFile::load() {
  // Cleared before reading, so a refused load leaves no sections from an earlier one.
  sections_.clear();
  problem_.clear();
  // Only ever written by rename, so a link in its place is not ours to follow.
  const auto file = winapi::readSettingsFile(path_, winapi::FinalLink::Refuse);
  // Counts as success with no sections, which lets the first registration create the file.
  if (file.status == winapi::SettingsFile::Status::Missing) return true;
  if (file.status == winapi::SettingsFile::Status::Refused) {
    problem_ = "The controls registry \"" + path_.string() + "\" " + file.reason + ".";
    return false;
  }
  std::istringstream in(file.bytes);
  std::string line, current;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
      // Creates the section even if no keys follow, so hasSection finds it and save writes it
      // back.
      sections_[current];
      continue;
    }
    // Only the first '=' separates, so a value may contain more of them: "Library=/a=b" gives the
    // value "/a=b". Lines skipped here, like comments, are not kept and disappear at the next
    // save.
    const auto eq = line.find('=');
    if (eq == std::string::npos || current.empty()) continue;
    sections_[current][line.substr(0, eq)] = line.substr(eq + 1);
  }
  return true;
}

bool RegistryFile::save() const {
  std::error_code ec;
  // The error code is not examined; whether saving worked is decided by the write below.
  fs::create_directories(path_.parent_path(), ec);
  std::ostringstream out;
  for (const auto& [name, keys] : sections_) {
    out << '[' << name << "]\n";
    for (const auto& [k, v] : keys) out << k << '=' << v << '\n';
    out << '\n';
  }
  return winapi::replaceFilePrivately(path_, out.str());
}

std::optional<std::string> RegistryFile::get(const std::string& section, const std::string& key) const {
  auto s = sections_.find(section);
  if (s == sections_.end()) return std::nullopt;
  auto k = s->second.find(key);
  if (k == s->second.end()) return std::nullopt;
  return k->second;
}

void RegistryFile::set(const std::string& section, const std::string& key, const std::string& value) {
  sections_[section][key] = value;
}

// Every step is saved on its own. If the second class fails, the result is SELFREG_E_CLASS while
// the type library and the first class stay registered.
int32_t registerServer(const ServerRegistration& server, const fs::path& registry) {
  RegistryFile file(registry);
  const TypeLibRegistration& tl = server.typeLib;
  if (!validGuid(tl.libid) || tl.name.empty() || !loadOrSay(file)) return SELFREG_E_TYPELIB;
  file.set(typeLibSection(tl), "(default)", tl.name);
  file.set(typeLibSection(tl), "Library", tl.library);
  if (!file.save()) return SELFREG_E_TYPELIB;

  for (const ClassRegistration& c : server.classes) {
    if (!validGuid(c.clsid) || c.progId.empty()) return SELFREG_E_CLASS;
    const std::string cs = classSection(c.clsid);
    // The class's keys are written afresh: a "Control" or "MiscStatus" left from an earlier
    // registration would describe it as something it no longer is.
    file.removeSection(cs);
    file.set(cs, "(default)", c.typeName);
    file.set(cs, "ProgID", c.progId);
    file.set(cs, "InprocServer32", c.library);
    file.set(cs, "ThreadingModel", c.threadingModel);
    // A property page gets none of these keys; lookupProgId takes a missing "Control" to mean
    // isControl is false.
    if (c.isControl) {
      file.set(cs, "Control", "1");
      // Written in decimal, as lookupProgId reads it: 0x80 | 0x100 is stored as 384.
      file.set(cs, "MiscStatus", std::to_string(c.miscStatus));
      file.set(cs, "TypeLib", tl.libid);
      file.set(cs, "Version", tl.version);
    }
    file.set(progIdSection(c.progId), "(default)", c.typeName);
    file.set(progIdSection(c.progId), "CLSID", c.clsid);
    if (!file.save()) return SELFREG_E_CLASS;
  }
  return S_OK_CODE;
}

int32_t unregisterServer(const ServerRegistration& server, const fs::path& registry) {
  RegistryFile file(registry);
  // Reported as a class failure because the classes are the first thing to be unregistered.
  if (!loadOrSay(file)) return SELFREG_E_CLASS;
  // An entry goes only while it is still this server's: another control may have taken over an
  // identifier or a ProgID since (a newer build, or an older file that shared identifiers).
  const auto holds = [&](const std::string& section, const std::string& key, const std::string& mine) {
    // A missing key counts as ours, so a section without its owner key is removed too; if the
    // section itself is absent, removing it does nothing.
    const auto value = file.get(section, key);
    return !value || *value == mine;
  };
  for (auto it = server.classes.rbegin(); it != server.classes.rend(); ++it) {
    // The two directions are checked separately: a ProgID that now names another class stays, even
    // when this class's own section goes.
    if (holds(classSection(it->clsid), "ProgID", it->progId)) file.removeSection(classSection(it->clsid));
    if (holds(progIdSection(it->progId), "CLSID", it->clsid)) file.removeSection(progIdSection(it->progId));
    if (!file.save()) return SELFREG_E_CLASS;
  }
  if (holds(typeLibSection(server.typeLib), "(default)", server.typeLib.name))
    file.removeSection(typeLibSection(server.typeLib));
  if (!file.save()) return SELFREG_E_TYPELIB;
  return S_OK_CODE;
}

std::optional<ClassRegistration> lookupProgId(const fs::path& registry, const std::string& progId) {
  RegistryFile file(registry);
  if (!loadOrSay(file)) return std::nullopt;
  auto clsid = file.get(progIdSection(progId), "CLSID");
  // A ProgID whose class section is gone is treated as not registered.
  if (!clsid || !file.hasSection(classSection(*clsid))) return std::nullopt;
  const std::string cs = classSection(*clsid);
  ClassRegistration c;
  c.clsid = *clsid;
  c.progId = progId;
  c.typeName = file.get(cs, "(default)").value_or("");
  c.library = file.get(cs, "InprocServer32").value_or("");
  c.threadingModel = file.get(cs, "ThreadingModel").value_or("");
  c.isControl = file.get(cs, "Control").has_value();
  // A missing or non-numeric status becomes 0.
  c.miscStatus = static_cast<uint32_t>(std::strtoul(file.get(cs, "MiscStatus").value_or("0").c_str(), nullptr, 10));
  return c;
}

void registerClassObject(const std::string& clsid, Creator creator) {
  ClassTable& t = classTable();
  std::lock_guard lock(t.mutex);
  // Registering the same clsid again replaces the earlier creator.
  t.creators[clsid] = std::move(creator);
}

void revokeClassObject(const std::string& clsid) {
  ClassTable& t = classTable();
  std::lock_guard lock(t.mutex);
  t.creators.erase(clsid);
}

std::unique_ptr<Dispatch> createObject(const std::string& progId, const fs::path& registry) {
  auto reg = lookupProgId(registry, progId);
  if (!reg) return nullptr;
  {
    ClassTable& t = classTable();
    std::lock_guard lock(t.mutex);
    // A creator in the process takes precedence over the registered library. It runs while the
    // table is locked, and std::mutex is not recursive, so a creator must not register, revoke or
    // create objects through these functions.
    if (auto it = t.creators.find(reg->clsid); it != t.creators.end()) return it->second();
  }
  if (reg->library.empty()) return nullptr;
  // The library stays loaded for the rest of the process, as an in-process server does.
  void* handle = ::dlopen(reg->library.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves the library's symbols during loading, so an unresolved function makes the
  // load fail here instead of surfacing in a later call.
  if (!handle) return nullptr;
  using CreateFn = Dispatch* (*)(const char*);
  auto create = reinterpret_cast<CreateFn>(::dlsym(handle, "TessalyCreateObject"));
  if (!create) return nullptr;
  // Ownership of the raw pointer passes to the caller, who destroys it with delete through the
  // virtual destructor, so the export must return an object made with new, or null.
  return std::unique_ptr<Dispatch>(create(reg->clsid.c_str()));
}

}  // namespace tessaly::automation
