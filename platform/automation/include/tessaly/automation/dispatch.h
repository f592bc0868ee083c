#pragma once
// Late binding: members called by dispatch id or by name, with the arguments checked and
// coerced against each member's declared parameter list before the member runs.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessaly/automation/variant.h"

namespace tessaly::automation {

enum class ParamType {
  I4, Bool, BStr, Date, Variant,                  // by value
  I4Ref, BoolRef, BStrRef, DateRef, VariantRef,   // by reference (may be absent: pass Empty)
  I4Array,                                        // caller-owned I4 array with its length
};

enum class InvokeKind { Method, PropertyGet, PropertyPut };

enum class DispResult {
  Ok,
  UnknownName,     // no member of that name
  MemberNotFound,  // no member with that dispid, or not of the invoked kind
  BadParamCount,
  TypeMismatch,
  ReadOnly,
  Exception,       // the member failed unexpectedly; no exception leaves the dispatch layer
};

const char* dispResultName(DispResult r);

// The arguments of one call after binding. Inputs are already coerced; a Boolean arrives as 1 or
// 0 whatever nonzero value the caller gave. Outputs are pointers into the caller's storage;
// an absent output is nullptr.
class DispArgs {
 public:
  size_t size() const { return items_.size(); }
  int32_t i4(size_t i) const { return items_.at(i).i4; }
  int32_t boolean(size_t i) const { return items_.at(i).i4; }
  const std::string& bstr(size_t i) const { return items_.at(i).text; }
  double date(size_t i) const { return items_.at(i).date; }
  const Variant& variant(size_t i) const { return items_.at(i).var; }
  int32_t* i4Out(size_t i) const { return items_.at(i).i4Ptr; }
  int32_t* boolOut(size_t i) const { return items_.at(i).i4Ptr; }
  std::string* bstrOut(size_t i) const { return items_.at(i).textPtr; }
  double* dateOut(size_t i) const { return items_.at(i).datePtr; }
  Variant* variantOut(size_t i) const { return items_.at(i).varPtr; }
  I4ArrayRef array(size_t i) const { return items_.at(i).array; }

 private:
  friend class Dispatch;
  struct Item {
    int32_t i4 = 0;
    std::string text;
    double date = 0;
    Variant var;
    int32_t* i4Ptr = nullptr;
    std::string* textPtr = nullptr;
    double* datePtr = nullptr;
    Variant* varPtr = nullptr;
    I4ArrayRef array;
  };
  std::vector<Item> items_;
};

using MethodBody = std::function<Variant(DispArgs&)>;

struct MethodInfo {
  int32_t dispid = 0;
  std::string name;
  std::vector<ParamType> params;
  MethodBody body;  // returns the result (Empty for members without one)
};

struct PropertyInfo {
  int32_t dispid = 0;
  std::string name;
  ParamType type = ParamType::I4;  // I4, Bool, BStr or Date
  std::function<Variant()> get;
  std::function<void(const Variant&)> put;  // receives the coerced value; empty = read-only
};

// A dispatch interface: the control fills the table in its constructor.
class Dispatch {
 public:
  Dispatch() = default;
  Dispatch(const Dispatch&) = delete;
  Dispatch& operator=(const Dispatch&) = delete;
  virtual ~Dispatch() = default;

  // Names compare without regard to case, as late binding does.
  std::optional<int32_t> idOfName(std::string_view name) const;

  // args in the order of the member's parameter list.
  DispResult invoke(int32_t dispid, InvokeKind kind, std::vector<Variant> args,
                    Variant* result = nullptr);
  DispResult call(std::string_view name, std::vector<Variant> args, Variant* result = nullptr);
  DispResult getProperty(std::string_view name, Variant& out);
  DispResult putProperty(std::string_view name, const Variant& value);

  const std::vector<MethodInfo>& methods() const { return methods_; }
  const std::vector<PropertyInfo>& properties() const { return properties_; }

 protected:
  void addMethod(MethodInfo m) { methods_.push_back(std::move(m)); }
  void addProperty(PropertyInfo p) { properties_.push_back(std::move(p)); }

 private:
  const MethodInfo* findMethod(int32_t dispid) const;
  const PropertyInfo* findProperty(int32_t dispid) const;

  std::vector<MethodInfo> methods_;
  std::vector<PropertyInfo> properties_;
};

// Coerces a value to a by-value parameter type; nullopt on a type mismatch.
std::optional<Variant> coerceTo(ParamType type, const Variant& value);

}  // namespace tessaly::automation
