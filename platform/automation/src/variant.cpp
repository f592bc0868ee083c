/*
 * Converts between calendar times, OLE day numbers and text, and builds and coerces the Variant
 * values that carry them. Dates pass through a count of whole days from 1970-01-01, which
 * kOleEpoch shifts so that day 0 is 1899-12-30. A Variant either holds its value or points at
 * storage kept elsewhere; toI4, toBool, toBStr and toDate first resolve that through value() and
 * then switch on the resulting type. A conversion that has no answer is reported as nullopt, while
 * formatOleDate reports it as an empty string.
 */
#include "tessaly/automation/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tessaly::automation {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is taken to start in March, so a leap day falls at its end and the month lengths
  // before it never shift.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are moved down first: year -1 gives (-1 -
  // 399) / 400 = -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March becomes month 0 and February month 11; adding -3 to an unsigned month wraps round to the
  // right result. For 1970-01-01 the month is 10 and doy is (1530 + 2) / 5 + 1 - 1 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, using the same March-based year and 400-year eras of 146097 days.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next civil year, so m must already hold its final value
  // here.
  y = static_cast<int>(yy + (m <= 2));
}

// The month indexes the table directly, so it must lie in 1 to 12; toOleDate checks that before
// calling.
int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return days[m - 1];
}

const int64_t kOleEpoch = daysFromCivil(1899, 12, 30);
// The range an OLE date may hold: 0100-01-01 to 9999-12-31 23:59:59.
constexpr double kOleMin = -657434.0;
// Midnight after the last valid day, so this bound is exclusive, while kOleMin is itself valid.
constexpr double kOleMax = 2958466.0;

// Strips spaces and tabs only, without copying: the result points into the caller's characters and
// must not outlive them.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, independent of the locale; other bytes must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

SafeArray SafeArray::i4(std::vector<int32_t> values) {
  SafeArray a;
  a.elementType = ElementType::I4;
  // The size has to be read before the next statement moves the vector away.
  a.bounds.push_back({static_cast<uint32_t>(values.size()), 0});
  a.elements = std::move(values);
  return a;
}

std::optional<double> toOleDate(const CivilTime& t) {
  if (t.year < 100 || t.year > 9999 || t.month < 1 || t.month > 12) return std::nullopt;
  if (t.day < 1 || t.day > daysInMonth(t.year, t.month)) return std::nullopt;
  if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
    return std::nullopt;
  // For example, 1899-12-29 06:00 is day -1 with fraction 0.25, which gives -1.25 and not -0.75.
  const double days = static_cast<double>(daysFromCivil(t.year, t.month, t.day) - kOleEpoch);
  const double frac = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
  // Before the epoch the whole part counts back while the fraction still counts forward.
  return days >= 0 ? days + frac : days - frac;
}

std::optional<CivilTime> fromOleDate(double date) {
  if (!std::isfinite(date) || date < kOleMin || date >= kOleMax) return std::nullopt;
  const double whole = std::trunc(date);
  // The fraction is a time of day whatever the sign: -1.25 splits into day -1 and 0.25, which is
  // 06:00 on 1899-12-29.
  const double frac = std::fabs(date - whole);
  int64_t day = static_cast<int64_t>(whole);
  int64_t seconds = std::llround(frac * 86400.0);
  // Rounding to the nearest second can fill the day: 0.999999 is 86399.91 seconds, rounds to 86400
  // and becomes 00:00:00 of the next day.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  CivilTime t;
  civilFromDays(day + kOleEpoch, t.year, t.month, t.day);
  t.hour = static_cast<int>(seconds / 3600);
  t.minute = static_cast<int>(seconds / 60 % 60);
  t.second = static_cast<int>(seconds % 60);
  // That carry can push the last moments of 9999-12-31 into year 10000, which the range check
  // above cannot catch.
  if (t.year > 9999) return std::nullopt;
  return t;
}

// Returns 0 for Sunday to 6 for Saturday. Adding 7 keeps the remainder positive before the epoch:
// day 0 is -25569, whose remainder is -5, and (-5 + 7 + 4) % 7 = 6, a Saturday. The date is cast
// without a range check, so it must be finite.
int oleWeekday(double date) {
  const int64_t day = static_cast<int64_t>(std::trunc(date)) + kOleEpoch;  // days from 1970-01-01
  // 1970-01-01 was a Thursday.
  return static_cast<int>(((day % 7) + 7 + 4) % 7);
}

std::optional<int32_t> parseI4(std::string_view text) {
  text = trim(text);
  // from_chars does not accept a leading plus sign, so it is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be used up, so "12x" is refused, as is "3000000000", which overflows.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::string formatOleDate(double date) {
  auto t = fromOleDate(date);
  if (!t) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t->year, t->month, t->day, t->hour,
                t->minute, t->second);
  return buf;
}

std::optional<double> parseOleDate(std::string_view text) {
  text = trim(text);
  CivilTime t;
  int n = 0;
  std::string s(text);
  char tail = 0;
  // %n stores how many characters were read and does not add to the returned count, so success is
  // 3.
  const int got = std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &t.year, &t.month, &t.day, &n);
  if (got != 3) return std::nullopt;
  std::string_view rest = trim(std::string_view(s).substr(static_cast<size_t>(n)));
  if (!rest.empty()) {
    std::string r(rest);
    int m = 0;
    // The second %n must reach the end of the text, so anything after the seconds is refused.
    if (std::sscanf(r.c_str(), "%2d:%2d:%2d%n", &t.hour, &t.minute, &t.second, &m) != 3 ||
        static_cast<size_t>(m) != r.size())
      return std::nullopt;
  }
  (void)tail;
  // The scan checks only the shape; "2023-02-30" gets this far and is turned down by toOleDate.
  return toOleDate(t);
}

Variant Variant::i4(int32_t v) {
  Variant r;
  r.type_ = VarType::I4;
  r.i4_ = v;
  return r;
}
Variant Variant::boolean(bool v) {
  Variant r;
  r.type_ = VarType::Bool;
  // Kept as 0 or 1 in the integer field, which lets toBool treat I4 and Bool alike.
  r.i4_ = v ? 1 : 0;
  return r;
}
Variant Variant::bstr(std::string v) {
  Variant r;
  r.type_ = VarType::BStr;
  r.text_ = std::move(v);
  return r;
}
Variant Variant::date(double v) {
  Variant r;
  r.type_ = VarType::Date;
  r.date_ = v;
  return r;
}
Variant Variant::array(SafeArray a) {
  Variant r;
  r.type_ = VarType::Array;
  r.array_ = std::make_shared<SafeArray>(std::move(a));
  return r;
}
// Stores the address without taking ownership, so the target must live as long as the reference is
// read. A null pointer is accepted, and value() then yields a default Variant.
Variant Variant::refI4(int32_t* p) {
  Variant r;
  r.ref_ = RefKind::I4;
  r.type_ = VarType::I4;
  r.refI4_ = p;
  return r;
}
// The target is a 32-bit integer rather than a bool; value() reads anything but zero as true.
Variant Variant::refBool(int32_t* p) {
  Variant r;
  r.ref_ = RefKind::Bool;
  r.type_ = VarType::Bool;
  r.refI4_ = p;
  return r;
}
Variant Variant::refBStr(std::string* p) {
  Variant r;
  r.ref_ = RefKind::BStr;
  r.type_ = VarType::BStr;
  r.refText_ = p;
  return r;
}
Variant Variant::refDate(double* p) {
  Variant r;
  r.ref_ = RefKind::Date;
  r.type_ = VarType::Date;
  r.refDate_ = p;
  return r;
}
Variant Variant::refVariant(Variant* p) {
  Variant r;
  r.ref_ = RefKind::Variant;
  r.refVariant_ = p;
  return r;
}
Variant Variant::callerArray(I4ArrayRef a) {
  Variant r;
  r.ref_ = RefKind::CallerArray;
  r.callerArray_ = a;
  return r;
}

// Reads the target at the time of the call, so later changes to the referenced storage show up in
// the next conversion.
Variant Variant::value() const {
  switch (ref_) {
    case RefKind::None: return *this;
    case RefKind::I4: return refI4_ ? i4(*refI4_) : Variant();
    case RefKind::Bool: return refI4_ ? boolean(*refI4_ != 0) : Variant();
    case RefKind::BStr: return refText_ ? bstr(*refText_) : Variant();
    case RefKind::Date: return refDate_ ? date(*refDate_) : Variant();
    case RefKind::Variant:
      // One level only: a reference to a reference is not followed further.
      return refVariant_ && !refVariant_->isRef() ? *refVariant_ : Variant();
    case RefKind::CallerArray: return Variant();
  }
  return Variant();
}

std::optional<int32_t> Variant::toI4() const {
  const Variant v = value();
  switch (v.type_) {
    case VarType::I4: return v.i4_;
    case VarType::Bool: return v.i4_ != 0 ? 1 : 0;
    case VarType::BStr: return parseI4(v.text_);
    case VarType::Date: {
      // Whole days, a half rounded to the even neighbour as the runtime does.
      const double r = std::nearbyint(v.date_);
      // The range is tested before the cast, because casting a double that does not fit is
      // undefined.
      if (!std::isfinite(r) || r < std::numeric_limits<int32_t>::min() ||
          r > std::numeric_limits<int32_t>::max())
        return std::nullopt;
      return static_cast<int32_t>(r);
    }
    case VarType::Empty:
      // A plain empty value converts to 0, but one reached through a reference has no answer,
      // whether the pointer was null or the target was itself empty.
      return v.isRef() || isRef() ? std::nullopt : std::optional<int32_t>(0);
    case VarType::Array: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<bool> Variant::toBool() const {
  const Variant v = value();
  switch (v.type_) {
    case VarType::I4:
    case VarType::Bool: return v.i4_ != 0;
    case VarType::Date: return v.date_ != 0.0;
    case VarType::BStr: {
      std::string_view t = trim(v.text_);
      if (equalsNoCase(t, "true")) return true;
      if (equalsNoCase(t, "false")) return false;
      // Text that is neither word may still be a number: "2" is true, "0" is false and "yes" gives
      // nullopt.
      if (auto n = parseI4(t)) return *n != 0;
      return std::nullopt;
    }
    case VarType::Empty: return isRef() ? std::nullopt : std::optional<bool>(false);
    case VarType::Array: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> Variant::toBStr() const {
  const Variant v = value();
  switch (v.type_) {
    case VarType::I4: return std::to_string(v.i4_);
    case VarType::Bool: return std::string(v.i4_ != 0 ? "True" : "False");
    case VarType::BStr: return v.text_;
    case VarType::Date: {
      // An empty string here means the date was out of range, since a valid one always prints its
      // digits.
      std::string s = formatOleDate(v.date_);
      if (s.empty()) return std::nullopt;
      return s;
    }
    case VarType::Empty: return isRef() ? std::nullopt : std::optional<std::string>(std::string());
    case VarType::Array: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<double> Variant::toDate() const {
  const Variant v = value();
  switch (v.type_) {
    // The integer is taken as a day number, so 2 means 1900-01-01; no range check happens here.
    case VarType::I4: return static_cast<double>(v.i4_);
    case VarType::Bool: return v.i4_ != 0 ? 1.0 : 0.0;
    case VarType::Date: return v.date_;
    case VarType::BStr: return parseOleDate(v.text_);
    case VarType::Empty: return isRef() ? std::nullopt : std::optional<double>(0.0);
    case VarType::Array: return std::nullopt;
  }
  return std::nullopt;
}

// Follows the stored pointers instead of calling value(), so the result points at the array a
// Variant holds and not into a temporary. The caller does not own it, and it is valid only while
// that array is kept alive.
const SafeArray* Variant::i4VectorOrNull() const {
  const Variant* v = this;
  if (ref_ == RefKind::Variant) {
    if (!refVariant_ || refVariant_->isRef()) return nullptr;
    v = refVariant_;
  } else if (ref_ != RefKind::None) {
    return nullptr;
  }
  if (v->type_ != VarType::Array || !v->array_ || !v->array_->isI4Vector()) return nullptr;
  return v->array_.get();
}

}  // namespace tessaly::automation
