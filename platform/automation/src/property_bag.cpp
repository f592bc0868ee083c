/*
 * Keeps named property values, converts them to and from tab-separated text, and moves a control's
 * fields in or out of them. PropExchange uses the same calls for both directions: its loading flag
 * decides whether a field is filled from the bag or written to it. Loading a single property falls
 * back to a default, whereas parsing is strict and rejects the whole text at the first malformed
 * line.
 */
#include "tessaly/automation/property_bag.h"

#include <sstream>

namespace tessaly::automation {

namespace {

// The backslash must be doubled too: otherwise a text holding a backslash followed by the letter t
// would come back from unescape as a tab.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // A backslash at the very end has nothing to escape, so the text is malformed.
    if (++i >= s.size()) return std::nullopt;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace

// Stores what a reference points to rather than the reference, so the bag does not depend on the
// caller's storage. Writing a name again replaces its value.
void PropertyBag::write(const std::string& name, const Variant& value) { values_[name] = value.value(); }

std::optional<Variant> PropertyBag::read(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string PropertyBag::serialize() const {
  std::ostringstream out;
  for (const auto& [name, v] : values_) {
    switch (v.type()) {
      case VarType::I4: out << escape(name) << "\tI4\t" << v.asI4() << '\n'; break;
      case VarType::Bool: out << escape(name) << "\tBOOL\t" << (v.asBool() ? 1 : 0) << '\n'; break;
      case VarType::BStr: out << escape(name) << "\tBSTR\t" << escape(v.asBStr()) << '\n'; break;
      case VarType::Date: out << escape(name) << "\tDATE\t" << formatOleDate(v.asDate()) << '\n'; break;
      default: break;  // only scalar properties persist
    }
  }
  return out.str();
}

std::optional<PropertyBag> PropertyBag::parse(const std::string& text) {
  PropertyBag bag;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const auto t1 = line.find('\t');
    // A missing first tab carries npos into t2, so one check covers both separators. For "ab",
    // tab, "I4", tab, "7", t1 is 2 and t2 is 5, which gives a type of 5 - 2 - 1 = 2 characters.
    const auto t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string::npos) return std::nullopt;
    auto name = unescape(line.substr(0, t1));
    const std::string type = line.substr(t1 + 1, t2 - t1 - 1);
    auto value = unescape(line.substr(t2 + 1));
    if (!name || !value) return std::nullopt;
    if (type == "I4" || type == "BOOL") {
      auto n = parseI4(*value);
      if (!n) return std::nullopt;
      bag.write(*name, type == "I4" ? Variant::i4(*n) : Variant::boolean(*n != 0));
    } else if (type == "BSTR") {
      bag.write(*name, Variant::bstr(*value));
    } else if (type == "DATE") {
      auto d = parseOleDate(*value);
      if (!d) return std::nullopt;
      bag.write(*name, Variant::date(*d));
    } else {
      return std::nullopt;
    }
  }
  return bag;
}

// The current version doubles as the default, so loading from a bag without "_Version" reports the
// current version.
int32_t PropExchange::version(int32_t current) {
  int32_t v = current;
  i4("_Version", v, current);
  return v;
}

void PropExchange::i4(const std::string& name, int32_t& value, int32_t defaultValue) {
  if (!loading_) {
    bag_.write(name, Variant::i4(value));
    return;
  }
  auto v = bag_.read(name);
  // A missing property and one that cannot be coerced both end up as nullopt here, and so as the
  // default.
  auto n = v ? v->toI4() : std::nullopt;
  value = n.value_or(defaultValue);
}

void PropExchange::boolean(const std::string& name, int32_t& value, int32_t defaultValue) {
  if (!loading_) {
    bag_.write(name, Variant::boolean(value != 0));
    return;
  }
  auto v = bag_.read(name);
  auto b = v ? v->toBool() : std::nullopt;
  // A loaded value is normalized to 1 or 0, but the default is handed over exactly as given.
  value = b ? (*b ? 1 : 0) : defaultValue;
}

void PropExchange::bstr(const std::string& name, std::string& value, const std::string& defaultValue) {
  if (!loading_) {
    bag_.write(name, Variant::bstr(value));
    return;
  }
  auto v = bag_.read(name);
  auto s = v ? v->toBStr() : std::nullopt;
  value = s.value_or(defaultValue);
}

}  // namespace tessaly::automation
