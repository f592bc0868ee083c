#pragma once
// Automation values exchanged between a host and its controls: 32-bit integers, Booleans,
// UTF-8 texts (BSTR), OLE dates, one-dimensional I4 arrays and references to any of them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::automation {

enum class VarType { Empty, I4, Bool, BStr, Date, Array };

// A safe array: one bound per dimension, elements stored as 32-bit values.
// Element types other than I4 exist only so that a control can refuse them.
enum class ElementType { I4, UI1, BStr };

struct ArrayBound {
  uint32_t count = 0;
  int32_t lowerBound = 0;
};

struct SafeArray {
  ElementType elementType = ElementType::I4;
  std::vector<ArrayBound> bounds;
  std::vector<int32_t> elements;  // product of the counts

  static SafeArray i4(std::vector<int32_t> values);  // one dimension, lower bound 0
  size_t rank() const { return bounds.size(); }
  bool isI4Vector() const {
    return elementType == ElementType::I4 && bounds.size() == 1;
  }
};

// Calendar time as an OLE date counts it: days since 1899-12-30 and the fraction of a day.
struct CivilTime {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  bool operator==(const CivilTime&) const = default;
};

// OLE date from a calendar time; nullopt for a month/day/time out of range.
std::optional<double> toOleDate(const CivilTime& t);
// Calendar time of an OLE date, rounded to the nearest second; nullopt outside years 100..9999.
std::optional<CivilTime> fromOleDate(double date);
// Day of the week of an OLE date, 0 = Sunday.
int oleWeekday(double date);

// Caller-owned I4 array passed by its first element and its length; the callee never
// reaches beyond `length` elements.
struct I4ArrayRef {
  int32_t* data = nullptr;
  size_t length = 0;
  std::span<int32_t> span() const { return {data, data ? length : 0}; }
};

class Variant {
 public:
  Variant() = default;
  static Variant i4(int32_t v);
  static Variant boolean(bool v);
  static Variant bstr(std::string v);
  static Variant date(double v);
  static Variant array(SafeArray a);
  static Variant i4Array(std::vector<int32_t> values) { return array(SafeArray::i4(std::move(values))); }

  // References: the callee reads and writes the caller's storage.
  static Variant refI4(int32_t* p);
  static Variant refBool(int32_t* p);  // BOOL as the caller keeps it (any nonzero is TRUE)
  static Variant refBStr(std::string* p);
  static Variant refDate(double* p);
  static Variant refVariant(Variant* p);
  static Variant callerArray(I4ArrayRef a);

  VarType type() const { return type_; }
  bool isEmpty() const { return type_ == VarType::Empty && !isRef(); }
  bool isRef() const { return ref_ != RefKind::None; }
  bool isVariantRef() const { return ref_ == RefKind::Variant; }
  bool isCallerArray() const { return ref_ == RefKind::CallerArray; }

  // The value this variant stands for, following one reference; Empty for a caller array.
  Variant value() const;

  // Coercions in the manner of the automation runtime; nullopt where it would report a type
  // mismatch or an overflow.
  std::optional<int32_t> toI4() const;
  std::optional<bool> toBool() const;
  std::optional<std::string> toBStr() const;
  std::optional<double> toDate() const;

  // Direct access; only valid for the matching stored type.
  int32_t asI4() const { return i4_; }
  bool asBool() const { return i4_ != 0; }
  const std::string& asBStr() const { return text_; }
  double asDate() const { return date_; }
  const SafeArray& asArray() const { return *array_; }

  // Reference targets; nullptr when the variant is not that kind of reference.
  int32_t* i4Target() const { return ref_ == RefKind::I4 ? refI4_ : nullptr; }
  int32_t* boolTarget() const { return ref_ == RefKind::Bool ? refI4_ : nullptr; }
  std::string* bstrTarget() const { return ref_ == RefKind::BStr ? refText_ : nullptr; }
  double* dateTarget() const { return ref_ == RefKind::Date ? refDate_ : nullptr; }
  Variant* variantTarget() const { return ref_ == RefKind::Variant ? refVariant_ : nullptr; }
  I4ArrayRef callerArrayRef() const { return ref_ == RefKind::CallerArray ? callerArray_ : I4ArrayRef{}; }

  // The one-dimensional I4 array held directly or through a variant reference, else nullptr.
  const SafeArray* i4VectorOrNull() const;

  void clear() { *this = Variant(); }

 private:
  enum class RefKind { None, I4, Bool, BStr, Date, Variant, CallerArray };
  VarType type_ = VarType::Empty;
  RefKind ref_ = RefKind::None;
  int32_t i4_ = 0;
  double date_ = 0;
  std::string text_;
  std::shared_ptr<SafeArray> array_;
  int32_t* refI4_ = nullptr;
  std::string* refText_ = nullptr;
  double* refDate_ = nullptr;
  Variant* refVariant_ = nullptr;
  I4ArrayRef callerArray_;
};

// Text forms used by the BSTR coercions: decimal integers; dates as "yyyy-mm-dd hh:mm:ss"
// (the time part may be left out).
std::optional<int32_t> parseI4(std::string_view text);
std::string formatOleDate(double date);
std::optional<double> parseOleDate(std::string_view text);

}  // namespace tessaly::automation
