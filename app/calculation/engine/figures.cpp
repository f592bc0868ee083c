/*
 * Turns whole minutes into the hundredths shown in the result grids and moves such numbers to and
 * from text. Sum_Unit_Str looks up the item's setting and hands the minutes to the helper for its
 * unit; an answer that is empty or 0 ends as a blank cell. parseNumber reads text into hundredths
 * and numberText writes them back, while Get_Time shows minutes as hours and minutes. The
 * arithmetic is on integers throughout and no state is kept between calls.
 */
#include "figures.h"

#include <cstdlib>

namespace tessaly::calc {

namespace {

constexpr std::int64_t kPow10[] = {1, 10, 100};

// A figure of the result grids never needs more precision than the two decimals that the
// settings allow, so a setting asking for more is served with two.
int clampDecimals(int p) { return p > 2 ? 2 : p; }

std::int64_t truncDiv(__int128 num, __int128 den) { return static_cast<std::int64_t>(num / den); }

// p is the number of decimals and c the rounding mode; the result is in hundredths of an hour
// whatever p is. For 100 minutes and p = 1, nearest gives 1000 / 60 = 17 tenths, returned as 170,
// and down gives 16 tenths, returned as 160. Nearest clamps a large p, while down and up accept
// just 0, 1 and 2.
std::optional<std::int64_t> hoursFigure(std::int64_t m, int p, int c) {
  switch (c) {
    case 0:
      if (p < 0) return std::nullopt;
      p = clampDecimals(p);
      return roundHalfEven(__int128(m) * kPow10[p], 60) * kPow10[2 - p];
    case 1:
      if (p == 0) return m / 60 * 100;
      if (p == 1) return m / 6 * 10;
      if (p == 2) return 100 * m / 60;
      return std::nullopt;
    case 2:
      if (p == 0) return (m / 60 + (m % 60 != 0 ? 1 : 0)) * 100;
      if (p == 1) return (m / 6 + (m % 6 != 0 ? 1 : 0)) * 10;
      // 100 * m / 60 equals 5 * m / 3, which is whole exactly when m divides by 3; otherwise one
      // hundredth is added. 100 minutes give 166 + 1 = 167.
      if (p == 2) return 100 * m / 60 + (m % 3 != 0 ? 1 : 0);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// wtm and wtd are the period's worth in minutes and in hundredths of a workday. With m = 240, wtm
// = 480 and wtd = 100, g is 24000; at p = 1 it gives 240000 / 48000 = 5 tenths, returned as 50.
std::optional<std::int64_t> workdayFigure(std::int64_t m, std::int64_t wtm, std::int64_t wtd, int p, int c) {
  // Without a worth in minutes a period has no workday figure; the calculation carries on.
  if (wtm == 0) return std::nullopt;
  const __int128 g = __int128(m) * wtd;  // hundredths of a workday times wtm
  if (c == 0 || c == 2) {
    if (p < 0) return std::nullopt;
    p = clampDecimals(p);
    return roundHalfEven(g * kPow10[p], __int128(wtm) * 100) * kPow10[2 - p];
  }
  if (c == 1) {
    if (p == 0) return truncDiv(g, __int128(wtm) * 100) * 100;
    if (p == 1) return truncDiv(g, __int128(wtm) * 10) * 10;
    if (p == 2) return truncDiv(g, wtm);
  }
  return std::nullopt;
}

// Callers replace a step of 0 by 1 before the division here. Nearest moves up only when the rest
// is above step / 2 in whole minutes: with step 15, 52 minutes give 45 and 53 give 60; with step
// 30 a rest of 15 stays down.
std::int64_t stepFigure(std::int64_t m, std::int64_t step, bool nearest, bool up) {
  const std::int64_t q = m / step, r = m - q * step;
  if (nearest) return (r > step / 2 ? q + 1 : q) * step;
  if (up) return (r != 0 ? q + 1 : q) * step;
  return q * step;
}

}  // namespace

// den must not be 0. The quotient is floored first so that the rest is never negative and one test
// serves both signs: -5 / 2 becomes q = -3 with rest 1, an exact half on an odd q, and ends at -2.
std::int64_t roundHalfEven(__int128 num, __int128 den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  __int128 q = num / den, r = num % den;
  if (r < 0) {  // floor division
    q -= 1;
    r += den;
  }
  const __int128 twice = 2 * r;
  if (twice > den || (twice == den && (q % 2 != 0))) q += 1;
  return static_cast<std::int64_t>(q);
}

std::string numberText(std::int64_t hundredths) {
  const bool negative = hundredths < 0;
  unsigned __int128 v = negative ? static_cast<unsigned __int128>(-(__int128)hundredths)
                                 : static_cast<unsigned __int128>(hundredths);
  // Keep at most 15 significant digits, rounding the dropped ones half away from zero.
  std::string digits;
  for (unsigned __int128 t = v; t > 0; t /= 10) digits.insert(digits.begin(), char('0' + int(t % 10)));
  int scale = 0;  // powers of ten dropped below the hundredths
  if (digits.size() > 15) {
    scale = static_cast<int>(digits.size()) - 15;
    unsigned __int128 div = 1;
    for (int i = 0; i < scale; ++i) div *= 10;
    v = (v + div / 2) / div;
  }
  std::string whole, frac;
  if (scale >= 2) {
    unsigned __int128 w = v;
    whole = w == 0 ? "0" : "";
    for (; w > 0; w /= 10) whole.insert(whole.begin(), char('0' + int(w % 10)));
    if (whole != "0") whole.append(static_cast<std::size_t>(scale - 2), '0');
  } else {
    const unsigned __int128 unit = scale == 1 ? 10 : 100;
    unsigned __int128 w = v / unit, f = v % unit;
    whole = w == 0 ? "0" : "";
    for (; w > 0; w /= 10) whole.insert(whole.begin(), char('0' + int(w % 10)));
    if (scale == 1) {
      if (f) frac = std::string(1, char('0' + int(f)));
    } else if (f) {
      frac = {char('0' + int(f / 10)), char('0' + int(f % 10))};
      if (frac[1] == '0') frac.pop_back();
    }
  }
  std::string out;
  if (negative && (whole != "0" || !frac.empty())) out += '-';
  out += whole;
  if (!frac.empty()) {
    out += '.';
    out += frac;
  }
  return out;
}

std::optional<std::int64_t> parseNumber(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  __int128 whole = 0, frac = 0, fracDen = 1;
  int digits = 0;
  bool point = false;
  for (char ch : s) {
    if (ch == '.' && !point) {
      point = true;
      continue;
    }
    if (ch < '0' || ch > '9') return std::nullopt;
    ++digits;
    // The limit of 30 digits keeps whole * 100 and frac * 100 below 10^32, well inside 128 bits.
    if (digits > 30) return std::nullopt;
    if (point) {
      frac = frac * 10 + (ch - '0');
      fracDen *= 10;
    } else {
      whole = whole * 10 + (ch - '0');
    }
  }
  if (digits == 0) return std::nullopt;
  // The sign is applied after rounding, so both signs round alike: "0.125" gives 12500 / 1000 =
  // 12.5 and so 12, "-0.125" gives -12.
  std::int64_t v = static_cast<std::int64_t>(whole * 100) + roundHalfEven(frac * 100, fracDen);
  return negative ? -v : v;
}

SumSet::SumSet() {
  for (auto& s : items) s = SumSetting{0, 1, 0};
}

SumSet SumSet::fromRows(std::span<const TA_Sys_Sum> rows) {
  SumSet set;
  for (std::size_t i = 0; i < rows.size() && i < set.items.size(); ++i) {
    SumSetting s{rows[i].Sum_Unit, rows[i].Sum_Min, rows[i].Sum_Ctrl};
    // A step of 0 counts as 1 for the units that round to a step of minutes.
    if ((s.unit == 0 || s.unit == 2) && s.precision == 0) s.precision = 1;
    set.items[i] = s;
  }
  return set;
}

Figure Sum_Unit_Str(const SumSet& set, int item, std::int64_t m, std::int64_t workTimeM, std::int64_t workTimeD) {
  if (item < 1 || item > 9) return std::nullopt;
  const SumSetting& s = set.item(item);
  std::optional<std::int64_t> r;
  // r stays empty for a unit or a rounding mode without a rule. Unit 2 rounds to the nearest step
  // and does not look at the rounding setting.
  switch (s.unit) {
    case 0: {
      const std::int64_t step = s.precision == 0 ? 1 : s.precision;
      if (s.rounding >= 0 && s.rounding <= 2)
        r = stepFigure(m, step, s.rounding == 0, s.rounding == 2) * 100;
      break;
    }
    case 1:
      r = hoursFigure(m, s.precision, s.rounding);
      break;
    case 2: {
      const std::int64_t step = s.precision == 0 ? 1 : s.precision;
      r = stepFigure(m, step, true, false) * 100;
      break;
    }
    case 3:
      r = workdayFigure(m, workTimeM, workTimeD, s.precision, s.rounding);
      break;
    default:
      break;
  }
  if (!r || *r == 0) return std::nullopt;
  return r;
}

std::string Get_Time(std::int64_t m) {
  const std::int64_t mm = m % 60, hh = (m - mm) / 60;
  auto two = [](std::int64_t v) {
    std::string s = std::to_string(v < 0 ? -v : v);
    if (s.size() < 2) s.insert(s.begin(), '0');
    return v < 0 ? "-" + s : s;
  };
  if (m < 1440) return two(hh) + ":" + two(mm);
  return std::to_string(hh) + ":" + two(mm);
}

std::string Get_Time(std::string_view minutesText) {
  auto v = parseNumber(minutesText);
  if (!v) return {};
  return Get_Time(roundHalfEven(*v, 100));
}

std::int64_t weighOvertime(std::int64_t ratePercent, std::int64_t minutes) {
  return roundHalfEven(__int128(ratePercent) * minutes, 100);
}

std::string minutesCellAsTime(std::string_view cell) {
  if (!parseNumber(cell)) return std::string(cell);
  return Get_Time(cell);
}

const std::array<TimeColumns, 6> kTimeColumns = {{
    {"Normal", {9, 10}, {14, 16}, {0}, {0}, {8, 10}},
    {"ChiDao", {12, 12}, {17, 0}, {12}, {0}, {11, 0}},
    {"ZaoTui", {13, 13}, {18, 0}, {13}, {0}, {12, 0}},
    {"GongChu", {16, -1}, {20, 0}, {0}, {0}, {14, 0}},
    {"KuanGong", {11, 11}, {19, 0}, {14}, {0}, {13, 0}},
    {"JiaBan", {14, 15}, {15, 0}, {0}, {10}, {9, 0}},
}};

}  // namespace tessaly::calc
