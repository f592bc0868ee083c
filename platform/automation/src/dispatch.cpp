/*
 * Binds late calls to the members a control has put in its tables. The name-based entry points
 * turn a name into a dispid and hand over to invoke, which looks the dispid up again in the table
 * its kind selects, checks and coerces the arguments, and only then runs the member. Dispids
 * should therefore be unique within a table, since the first match wins. Failures come back as a
 * DispResult, exceptions included.
 */
#include "tessaly/automation/dispatch.h"

#include <cctype>
#include <exception>

namespace tessaly::automation {

namespace {

// Folds one byte at a time, so names of different length can be rejected at once. The casts are
// needed because std::tolower is undefined for a negative char.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

const char* dispResultName(DispResult r) {
  switch (r) {
    case DispResult::Ok: return "Ok";
    case DispResult::UnknownName: return "UnknownName";
    case DispResult::MemberNotFound: return "MemberNotFound";
    case DispResult::BadParamCount: return "BadParamCount";
    case DispResult::TypeMismatch: return "TypeMismatch";
    case DispResult::ReadOnly: return "ReadOnly";
    case DispResult::Exception: return "Exception";
  }
  return "?";
}

std::optional<Variant> coerceTo(ParamType type, const Variant& value) {
  switch (type) {
    case ParamType::I4:
      if (auto v = value.toI4()) return Variant::i4(*v);
      return std::nullopt;
    case ParamType::Bool:
      // Any nonzero value reaches the member as TRUE = 1.
      if (auto v = value.toBool()) return Variant::boolean(*v);
      return std::nullopt;
    case ParamType::BStr:
      if (auto v = value.toBStr()) return Variant::bstr(std::move(*v));
      return std::nullopt;
    case ParamType::Date:
      if (auto v = value.toDate()) return Variant::date(*v);
      return std::nullopt;
    // A variant reference is passed on intact so the member can still reach the caller's variant;
    // everything else is reduced to its value. This case always yields a variant, which invoke
    // relies on when it dereferences the result unchecked.
    case ParamType::Variant: return value.isVariantRef() ? value : value.value();
    // By-reference and array types have no by-value form; invoke binds those itself.
    default: return std::nullopt;
  }
}

// Methods are searched before properties, so a method hides a property of the same name from every
// by-name call.
std::optional<int32_t> Dispatch::idOfName(std::string_view name) const {
  for (const auto& m : methods_)
    if (sameName(m.name, name)) return m.dispid;
  for (const auto& p : properties_)
    if (sameName(p.name, name)) return p.dispid;
  return std::nullopt;
}

// The pointer leads into methods_, so adding a method may invalidate it.
const MethodInfo* Dispatch::findMethod(int32_t dispid) const {
  for (const auto& m : methods_)
    if (m.dispid == dispid) return &m;
  return nullptr;
}

const PropertyInfo* Dispatch::findProperty(int32_t dispid) const {
  for (const auto& p : properties_)
    if (p.dispid == dispid) return &p;
  return nullptr;
}

// *result is assigned only on success; on any other outcome it keeps what the caller had in it.
DispResult Dispatch::invoke(int32_t dispid, InvokeKind kind, std::vector<Variant> args, Variant* result) {
  try {
    if (kind == InvokeKind::Method) {
      const MethodInfo* m = findMethod(dispid);
      if (!m) return DispResult::MemberNotFound;
      if (args.size() != m->params.size()) return DispResult::BadParamCount;
      DispArgs bound;
      // One default Item per parameter: its pointers start as nullptr, which is how an absent
      // output reaches the member.
      bound.items_.resize(args.size());
      for (size_t i = 0; i < args.size(); ++i) {
        DispArgs::Item& item = bound.items_[i];
        const Variant& a = args[i];
        const ParamType t = m->params[i];
        switch (t) {
          case ParamType::I4:
          case ParamType::Bool:
          case ParamType::BStr:
          case ParamType::Date: {
            auto c = coerceTo(t, a);
            if (!c) return DispResult::TypeMismatch;
            // All three fields are copied whatever the type, but only the one belonging to t means
            // anything. A Bool travels in i4: an argument of 5 coerces to TRUE and arrives as 1.
            item.i4 = c->asI4();
            item.text = c->asBStr();
            item.date = c->asDate();
            break;
          }
          case ParamType::Variant: item.var = *coerceTo(t, a); break;
          // A by-reference parameter takes a reference of its own type; Empty means absent.
          case ParamType::I4Ref:
            if (a.i4Target()) item.i4Ptr = a.i4Target();
            else if (!a.isEmpty()) return DispResult::TypeMismatch;
            break;
          case ParamType::BoolRef:
            // BOOL and I4 storage are both int32_t, so an I4 reference will do here. The reverse
            // does not hold: I4Ref above refuses a Boolean reference.
            if (a.boolTarget()) item.i4Ptr = a.boolTarget();
            else if (a.i4Target()) item.i4Ptr = a.i4Target();
            else if (!a.isEmpty()) return DispResult::TypeMismatch;
            break;
          case ParamType::BStrRef:
            if (a.bstrTarget()) item.textPtr = a.bstrTarget();
            else if (!a.isEmpty()) return DispResult::TypeMismatch;
            break;
          case ParamType::DateRef:
            if (a.dateTarget()) item.datePtr = a.dateTarget();
            else if (!a.isEmpty()) return DispResult::TypeMismatch;
            break;
          case ParamType::VariantRef:
            if (a.variantTarget()) item.varPtr = a.variantTarget();
            else if (!a.isEmpty()) return DispResult::TypeMismatch;
            break;
          case ParamType::I4Array:
            // A plain I4 reference counts as an array of length 1, so a member asking for the span
            // sees exactly one element. Empty leaves a null pointer with length 0.
            if (a.isCallerArray()) item.array = a.callerArrayRef();
            else if (a.i4Target()) item.array = I4ArrayRef{a.i4Target(), 1};
            else if (!a.isEmpty()) return DispResult::TypeMismatch;
            break;
        }
      }
      // Every argument has been bound by now, so a mismatch in the last one means the body never
      // started.
      Variant r = m->body(bound);
      if (result) *result = std::move(r);
      return DispResult::Ok;
    }
    const PropertyInfo* p = findProperty(dispid);
    if (!p) return DispResult::MemberNotFound;
    if (kind == InvokeKind::PropertyGet) {
      if (!args.empty()) return DispResult::BadParamCount;
      Variant v = p->get();
      if (result) *result = std::move(v);
      return DispResult::Ok;
    }
    if (args.size() != 1) return DispResult::BadParamCount;
    // Checked before coercion, so a read-only property answers ReadOnly even when the value has
    // the wrong type.
    if (!p->put) return DispResult::ReadOnly;
    auto c = coerceTo(p->type, args[0]);
    if (!c) return DispResult::TypeMismatch;
    p->put(*c);
    return DispResult::Ok;
  } catch (const std::exception&) {
    return DispResult::Exception;
  } catch (...) {
    return DispResult::Exception;
  }
}

DispResult Dispatch::call(std::string_view name, std::vector<Variant> args, Variant* result) {
  auto id = idOfName(name);
  if (!id) return DispResult::UnknownName;
  return invoke(*id, InvokeKind::Method, std::move(args), result);
}

DispResult Dispatch::getProperty(std::string_view name, Variant& out) {
  auto id = idOfName(name);
  if (!id) return DispResult::UnknownName;
  return invoke(*id, InvokeKind::PropertyGet, {}, &out);
}

DispResult Dispatch::putProperty(std::string_view name, const Variant& value) {
  auto id = idOfName(name);
  if (!id) return DispResult::UnknownName;
  return invoke(*id, InvokeKind::PropertyPut, {value}, nullptr);
}

}  // namespace tessaly::automation
