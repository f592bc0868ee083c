#pragma once
// Persisted properties of a control, as its host keeps them with the window.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tessaly/automation/variant.h"

namespace tessaly::automation {

class PropertyBag {
 public:
  void write(const std::string& name, const Variant& value);
  std::optional<Variant> read(const std::string& name) const;
  bool empty() const { return values_.empty(); }

  // One property per line: name, type (I4, BOOL, BSTR, DATE) and value separated by tabs;
  // backslash, tab and line breaks in names and texts are escaped.
  std::string serialize() const;
  static std::optional<PropertyBag> parse(const std::string& text);

 private:
  std::map<std::string, Variant> values_;
};

// Property exchange: loads from or saves to a bag; a missing or unreadable property loads
// its default.
class PropExchange {
 public:
  PropExchange(PropertyBag& bag, bool loading) : bag_(bag), loading_(loading) {}
  bool isLoading() const { return loading_; }

  // The control version, exchanged first; returns the version the bag holds when loading.
  int32_t version(int32_t current);
  void i4(const std::string& name, int32_t& value, int32_t defaultValue);
  void boolean(const std::string& name, int32_t& value, int32_t defaultValue);  // BOOL as 1/0
  void bstr(const std::string& name, std::string& value, const std::string& defaultValue);

 private:
  PropertyBag& bag_;
  bool loading_;
};

}  // namespace tessaly::automation
