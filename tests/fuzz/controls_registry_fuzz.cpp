// Fuzz entry for the controls registry file: the input is the file as found on disk. It always
// loads (it is a regular file), look-ups of the controls the program creates end cleanly, and
// registering a control and a property page into it, whatever else it holds, gives back exactly
// that registration; unregistering takes it away again.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tessaly/automation/registry.h"

using namespace tessaly::automation;
namespace fs = std::filesystem;

namespace {

const fs::path& registryPath() {
  static const fs::path path = [] {
    // In memory where there is a memory file system: every input is written and rewritten.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path dir = base / ("tessaly-fuzz-registry-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / "controls.reg";
  }();
  return path;
}

ServerRegistration sample() {
  ServerRegistration s;
  s.typeLib = {"{11111111-2222-3333-4444-555555555555}", "SampleLib", "1.0", "/opt/sample/libSample.so"};
  ClassRegistration control;
  control.clsid = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
  control.progId = "Sample.SampleCtrl.1";
  control.typeName = "Sample Control";
  control.library = s.typeLib.library;
  control.miscStatus = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INVISIBLEATRUNTIME;
  ClassRegistration page = control;
  page.clsid = "{AAAAAAAA-BBBB-CCCC-DDDD-000000000001}";
  page.progId = "Sample.SamplePropPage.1";
  page.typeName = "Sample Property Page";
  page.miscStatus = 0;
  page.isControl = false;
  s.classes = {control, page};
  return s;
}

bool same(const ClassRegistration& a, const ClassRegistration& b) {
  return a.clsid == b.clsid && a.progId == b.progId && a.typeName == b.typeName && a.library == b.library &&
         a.threadingModel == b.threadingModel && a.miscStatus == b.miscStatus && a.isControl == b.isControl;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& path = registryPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  RegistryFile file(path);
  if (!file.load()) std::abort();
  for (const char* progId : {"TQ710B.TQ710BCtrl.1", "TQ710S.TQ710SCtrl.1", "FONTFORTQ.FontForTQCtrl.1"})
    (void)lookupProgId(path, progId);

  const auto server = sample();
  if (registerServer(server, path) != S_OK_CODE) std::abort();
  for (const auto& c : server.classes) {
    const auto found = lookupProgId(path, c.progId);
    if (!found || !same(*found, c)) std::abort();
  }
  if (unregisterServer(server, path) != S_OK_CODE) std::abort();
  for (const auto& c : server.classes)
    if (lookupProgId(path, c.progId)) std::abort();
  return 0;
}
