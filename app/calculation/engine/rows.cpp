/*
 * Turns the typed result rows into the texts of their grids, one string per column starting at
 * column 1. Each cells() begins with the same four employee and date columns and then appends its
 * own in a fixed order, so the position of a push_back decides the column number. Day codes,
 * overtime types and unit words are left raw here, because later steps compare them before putting
 * display words in their place.
 */
#include "rows.h"

namespace tessaly::calc {

namespace {

// A missing time gives an empty cell instead of a skipped one, so the columns after it keep their
// numbers.
std::string hm(const std::optional<DateTime>& t) { return t ? Time_HM(*t) : std::string(); }
std::string full(const std::optional<DateTime>& t) { return t ? formatDateTime(*t) : std::string(); }

void head(std::vector<std::string>& c, const Staff& s, Date date, const CellStyle& style) {
  c.push_back(s.name);
  c.push_back(s.staffNo);
  c.push_back(s.deptName);
  c.push_back(style.dateText(date));
}

}  // namespace

// Empty text means no schedule row and gets its own word later, so it must stay distinct from "0".
std::string dayTypeText(const DayType& t) { return t ? std::to_string(*t) : std::string(); }

std::vector<std::string> CqRow::cells(const CellStyle& style) const {
  std::vector<std::string> c;
  c.reserve(20);
  head(c, staff, date, style);
  c.push_back(Week_Name(date, style.languageNo));
  c.push_back(dayTypeText(dayType));
  c.push_back(period);
  c.push_back(full(sbAt));
  c.push_back(hm(in));
  c.push_back(full(xbAt));
  c.push_back(hm(out));
  c.push_back(hm(otIn));
  c.push_back(hm(otOut));
  for (const Figure* f : {&work, &overtime, &shortTime, &late, &early, &absent, &leave}) c.push_back(figureText(*f));
  return c;
}

std::vector<std::string> QqRow::cells(const CellStyle& style) const {
  std::vector<std::string> c;
  c.reserve(14);
  head(c, staff, date, style);
  c.push_back(Week_Name(date, style.languageNo));
  c.push_back(dayTypeText(dayType));
  c.push_back(period);
  c.push_back(full(sbAt));
  c.push_back(hm(in));
  c.push_back(full(xbAt));
  c.push_back(hm(out));
  for (const Figure* f : {&late, &early, &absent}) c.push_back(figureText(*f));
  return c;
}

std::vector<std::string> JbRow::cells(const CellStyle& style) const {
  std::vector<std::string> c;
  c.reserve(11);
  head(c, staff, date, style);
  c.push_back(Week_Name(date, style.languageNo));
  c.push_back(dayTypeText(dayType));
  c.push_back(period);
  c.push_back(hm(otIn));
  c.push_back(hm(otOut));
  c.push_back(figureText(overtime));
  c.push_back(std::to_string(otType));
  return c;
}

std::vector<std::string> QjRow::cells(const CellStyle& style) const {
  std::vector<std::string> c;
  c.reserve(14);
  head(c, staff, date, style);
  c.push_back(Week_Name(date, style.languageNo));
  c.push_back(leaveType);
  // Finish_Calculated_Grids compares with exactly these two words when languageNo is 0, so change
  // them together.
  c.push_back(wholeDay ? "Day" : "Hour");
  c.push_back(hm(begin));
  c.push_back(hm(end));
  const std::string a = figureText(amount);
  c.push_back(a);
  c.push_back(a);
  c.push_back(a);
  c.push_back(reason);
  c.push_back(registered);
  return c;
}

std::vector<std::string> SumRow::cells(const CellStyle& style) const {
  std::vector<std::string> c;
  // Fifteen fixed columns come first, so leave[0] lands in column 16 and leave[2] in column 18.
  c.reserve(15 + leave.size());
  head(c, staff, date, style);
  c.push_back(dayTypeText(dayType));
  for (const Figure* f : {&work, &rest, &holiday, &due, &actual, &absent, &late, &early, &overtime, &freeOvertime})
    c.push_back(figureText(*f));
  for (const Figure& f : leave) c.push_back(figureText(f));
  return c;
}

}  // namespace tessaly::calc
