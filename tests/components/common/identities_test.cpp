// Every class, type-library and interface identifier is one control's own: a host that creates a
// control by ProgID must get that control whatever order the files were registered in.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "components/fontfortq/CFontForTQCtrl.h"
#include "tessaly/components/identities.h"

using namespace tessaly;
using namespace tessaly::components;
namespace fs = std::filesystem;

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Every braced GUID written in the product's sources (not the tests', whose fixtures make up
// identifiers of their own), with the places that write it.
std::map<std::string, std::vector<std::string>> guidsInSources() {
  static const std::regex guid(
      R"(\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\})");
  static const std::set<std::string> sourceExt = {".cpp", ".h", ".c", ".hpp", ".cc"};
  std::map<std::string, std::vector<std::string>> found;
  for (const char* top : {"components", "platform", "links", "app", "tools"}) {
    const fs::path root = fs::path(TESSALY_SOURCE_DIR) / top;
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || !sourceExt.count(entry.path().extension().string())) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n)
        for (std::sregex_iterator m(line.begin(), line.end(), guid), end; m != end; ++m)
          found[upper(m->str())].push_back(fs::relative(entry.path(), TESSALY_SOURCE_DIR).string() + ":" +
                                           std::to_string(n));
    }
  }
  return found;
}

// What each control file writes when it registers.
std::vector<automation::ServerRegistration> everyRegistration() {
  std::vector<automation::ServerRegistration> all;
  for (ControlKind k :
       {ControlKind::TQ710B, ControlKind::TQ706C, ControlKind::TRW830C, ControlKind::TQ710S, ControlKind::TQ742E})
    all.push_back(serverRegistration(k, "/x/lib.so"));
  all.push_back(CFontForTQCtrl::registration("/x/libFontForTQ.so"));
  return all;
}

TEST(Identities, EveryIdentifierWrittenInTheSourcesIsWrittenOnce) {
  const auto found = guidsInSources();
  for (const auto& [id, places] : found) {
    std::ostringstream where;
    for (const auto& p : places) where << ' ' << p;
    EXPECT_EQ(places.size(), 1u) << id << " is written at" << where.str();
  }
  // The scan sees what the controls register, so it cannot pass by finding nothing.
  for (const auto& s : everyRegistration()) {
    EXPECT_TRUE(found.count(upper(s.typeLib.libid))) << s.typeLib.name;
    for (const auto& c : s.classes) EXPECT_TRUE(found.count(upper(c.clsid))) << c.progId;
  }
}

TEST(Identities, RegisteredClassesTypeLibrariesAndInterfacesAreDistinct) {
  std::map<std::string, std::string> owner;  // identifier -> what carries it
  std::set<std::string> progIds;
  const auto claim = [&](const std::string& id, const std::string& what) {
    const auto [it, fresh] = owner.emplace(upper(id), what);
    EXPECT_TRUE(fresh) << what << " carries " << id << ", already carried by " << it->second;
  };
  for (const auto& s : everyRegistration()) {
    claim(s.typeLib.libid, s.typeLib.name);
    for (const auto& c : s.classes) {
      claim(c.clsid, c.progId);
      EXPECT_TRUE(progIds.insert(c.progId).second) << c.progId;
    }
  }
  for (ControlKind k :
       {ControlKind::TQ710B, ControlKind::TQ706C, ControlKind::TRW830C, ControlKind::TQ710S, ControlKind::TQ742E}) {
    const ControlIdentity& id = identityOf(k);
    claim(id.dispatchIid, id.dispatchInterface);
    claim(id.eventIid, id.eventInterface);
  }
  EXPECT_EQ(progIds.size(), 9u);  // six controls and three property pages
}

}  // namespace
