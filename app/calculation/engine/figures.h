#pragma once
// Figures of the result grids: quantities counted in whole minutes, converted per statistic
// item into the unit, precision and rounding of its settings. A figure is held as a whole
// number of hundredths so that totals of rounded figures are exact.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaly::calc {

// Hundredths of the figure's unit; empty is a blank cell.
using Figure = std::optional<std::int64_t>;

// Text of a number held in hundredths: plain digits when whole, else decimal text with a
// point, at most 15 significant digits, no trailing zeros, never an exponent.
std::string numberText(std::int64_t hundredths);
// Text of a figure cell: empty stays empty, a number (zero included) is its number text.
inline std::string figureText(const Figure& f) { return f ? numberText(*f) : std::string(); }
// Numeric value of a cell's text, as the totals read it: a blank counts as 0.
inline std::int64_t figureValue(const Figure& f) { return f.value_or(0); }
// Reads a cell text that is a number ("12", "-0.5", "7.25"); extra decimals round half to even.
std::optional<std::int64_t> parseNumber(std::string_view text);

// Rounds num / den to a whole number, a half going to the even neighbour.
std::int64_t roundHalfEven(__int128 num, __int128 den);

// Statistic items, numbered as the rows of TA_Sys_Sum in ID order.
enum Item : int {
  Normal = 1, ChiDao = 2, ZaoTui = 3, GongChu = 4, QingJia = 5,
  KuanGong = 6, WaiChu = 7, JiaBan = 8, ZY_JiaBan = 9,
};

// One row of TA_Sys_Sum.
struct TA_Sys_Sum {
  int ID = 0;
  std::string Sum_Type;
  int Sum_Unit = 0;
  int Sum_Min = 0;
  int Sum_Ctrl = 0;
};

struct SumSetting {
  int unit = 0;       // 0 minutes, 1 hours, 2 count of minutes, 3 workdays
  int precision = 1;  // step in minutes (units 0, 2) or decimals (units 1, 3)
  int rounding = 0;   // 0 nearest, 1 down, 2 up
};

// The run's copy of the nine statistic settings. Rows are given to items by position.
struct SumSet {
  std::array<SumSetting, 9> items{};

  SumSet();
  // rows in ascending ID order; a missing row leaves whole minutes for its item.
  static SumSet fromRows(std::span<const TA_Sys_Sum> rows);
  const SumSetting& item(int i) const { return items[static_cast<std::size_t>(i - 1)]; }
};

// Figure of `minutes` for statistic item 1..9. workTimeM and workTimeD are the worth of the
// period the figure belongs to (only the workday unit uses them). A result of 0 is blank.
Figure Sum_Unit_Str(const SumSet& set, int item, std::int64_t minutes, std::int64_t workTimeM,
                    std::int64_t workTimeD);
inline std::string Sum_Unit_Text(const SumSet& set, int item, std::int64_t minutes, std::int64_t workTimeM,
                                 std::int64_t workTimeD) {
  return figureText(Sum_Unit_Str(set, item, minutes, workTimeM, workTimeD));
}

// Minutes as hours and minutes: "08:05" below 1440, "25:05" from there on.
std::string Get_Time(std::int64_t minutes);
// The same from the text of a whole number; a text that is no number gives the empty text.
std::string Get_Time(std::string_view minutesText);

// Overtime weighted by a rate in percent: rate x minutes x 0.01, a half to the even neighbour.
std::int64_t weighOvertime(std::int64_t ratePercent, std::int64_t minutes);

// A result cell after the run when its statistic is shown as hours:minutes: a cell whose text
// is a number becomes Get_Time of it rounded to whole minutes; any other text stays.
std::string minutesCellAsTime(std::string_view cell);

// Columns that the hours:minutes pass rewrites, per statistic key, grid by grid.
struct TimeColumns {
  const char* sumType;
  std::array<int, 2> gridSum;   // {first, last}; last -1 = to the last column; {0, 0} none
  std::array<int, 2> gridCq;    // columns, 0 = unused
  std::array<int, 1> gridQq;
  std::array<int, 1> gridJb;
  std::array<int, 2> gridDay;
};
extern const std::array<TimeColumns, 6> kTimeColumns;

}  // namespace tessaly::calc
