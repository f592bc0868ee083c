/*
 * Works out one employee's attendance for a range of days in a month and returns the rows of the
 * result grids. FenXi_Month starts a MonthRun, whose run() builds the day table, places the
 * punches in it, turns each day of the call into rows and lets partial leave correct those rows.
 * The order is fixed, as each step reads what the earlier ones left in days_ or out_. MonthEngine
 * holds the tables of the run, which a call only reads. A CalcError or an invalid argument ends
 * the call without a result.
 */
#include "month.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tessaly::calc {

namespace {

constexpr int kSlots = 5;
constexpr DateTime kMinute = 60;

using OptTime = std::optional<DateTime>;

// One period slot of a day: the period, its bounds on real dates and the punches taken.
struct Slot {
  std::optional<int> bdId;
  const MonthEngine::Period* p = nullptr;
  std::string_view name;
  OptTime sbBeginAt, sbAt, chiDaoAt, xbAt, zaoTuiAt, xbEndAt, jiaBeginAt;
  // Minutes, hundredths of an hour and hundredths of a workday.
  std::optional<int> wtm, wth, wtd;
  OptTime inP, lateP, earlyP, outP;

  int beJiaBan() const { return p ? p->row.Be_JiaBan : -1; }
  int beJiaBanXian() const { return p ? p->row.Be_JiaBan_Xian : -1; }
};

struct Day {
  Date date = 0;
  DayType type;
  std::array<Slot, kSlots> slots;
  // buildTable copies a holiday's name into all five slots, with or without a period, so the last
  // slot's name serves as the mark.
  bool holiday() const { return !slots[kSlots - 1].name.empty(); }
};

// The per-day totals of Grid_Sum columns 9..15 and the row-written mark.
struct DaySum {
  bool marked = false;
  Figure due, actual, absent, late, early, overtime, freeOvertime;
};

// A blank f still makes the total a number: blank plus blank is 0, which prints as "0" and not as
// an empty cell.
void addTo(Figure& total, const Figure& f) { total = figureValue(total) + figureValue(f); }

enum class Kind { Regular, Forced, Optional };
enum class Member { InOut, NoCard, InNone, NoneEarly, LateNone, NoneOut, LateOut, InEarly, LateEarly };

// The order of the tests ranks the punches. In and out together win over a late or early punch
// beside them, and a late punch without any off-duty punch wins over an in. The last line is left
// with late and early alone.
Member chooseMember(bool i, bool l, bool e, bool o) {
  if (i && o) return Member::InOut;
  if (!i && !l && !e && !o) return Member::NoCard;
  if (!i && !l && e) return Member::NoneEarly;
  if (!i && !l && o) return Member::NoneOut;
  if (l && !e && !o) return Member::LateNone;
  if (i && !e && !o) return Member::InNone;
  if (!i && l && o) return Member::LateOut;
  if (i && e && !o) return Member::InEarly;
  return Member::LateEarly;
}

bool isMissingMember(Member m) {
  return m == Member::NoCard || m == Member::InNone || m == Member::NoneEarly || m == Member::LateNone ||
         m == Member::NoneOut;
}

// Per-call state: the day table, the rows appended so far and the totals of the day in hand.
class MonthRun {
 public:
  MonthRun(const MonthEngine& engine, const MonthCall& call, const EmployeeRows& rows)
      : e_(engine), call_(call), rows_(rows), set_(engine.sumSet()) {}

  MonthResult run();

 private:
  void buildTable();
  void placePunches();
  bool tryWindows(Slot& s, DateTime t, int& cls, Slot*& pendingSlot, bool& pendingOut, int& pendingCls);
  void calculateDays();
  bool wholeDayLeave(Day& day);
  void dispatch(Day& day);
  void calcSlot(Day& day, int k);
  void dayJieRi(Day& day, int k);
  void dayFunKey(Day& day);
  void partialLeave();

  // Any day of the table, the two neighbours of the call included.
  Day* dayAt(Date d) {
    return d >= firstDate_ - 1 && d <= lastDate_ + 1 ? &days_[static_cast<std::size_t>(d - firstDate_ + 1)] : nullptr;
  }
  bool isOwn(const Day* day) const { return day && day->date >= firstDate_ && day->date <= lastDate_; }
  std::optional<std::size_t> leaveColumn(const TA_Qing_DengJi& reg) const;
  int rate(const Day& day) const {
    const auto& r = e_.rules();
    if (day.type == -2) return r.TA_Jia_Jie;
    if (day.type == -1) return r.TA_Jia_Xiu;
    return r.TA_Jia_Ping;
  }
  Figure fig(int item, std::int64_t minutes, const Slot& s) const {
    return Sum_Unit_Str(set_, item, minutes, s.wtm.value_or(0), s.wtd.value_or(0));
  }
  CqRow& newCq(const Day& day, const Slot* s);
  QqRow& newQq(const Day& day, const Slot* s, OptTime in, OptTime out);
  void newJb(const Day& day, std::string_view period, OptTime in, OptTime out, Figure f, int type);
  void mergeOrOwn(Day& day, int k, const Slot& s, OptTime in, OptTime out, bool counts, const Figure& o);

  const MonthEngine& e_;
  const MonthCall& call_;
  const EmployeeRows& rows_;
  const SumSet& set_;
  Date firstDate_ = 0, lastDate_ = 0;
  std::vector<Day> days_;
  MonthResult out_;
  DaySum ds_;
  std::size_t dayCqStart_ = 0;
};

MonthResult MonthRun::run() {
  // A month outside 1..12 gets length 0, so the check below rejects any range for it.
  const int len = call_.month >= 1 && call_.month <= 12 ? daysInMonth(call_.year, call_.month) : 0;
  if (call_.firstDay < 1 || call_.firstDay > call_.lastDay || call_.lastDay > len)
    throw std::invalid_argument("day range outside the month");
  firstDate_ = makeDate(call_.year, call_.month, call_.firstDay);
  lastDate_ = firstDate_ + (call_.lastDay - call_.firstDay);
  // The day before and the day after the call take part in the punch matching only, so that
  // both parts of a two-month run place the punches around their boundary alike.
  days_.resize(static_cast<std::size_t>(lastDate_ - firstDate_ + 3));
  buildTable();
  placePunches();
  calculateDays();
  partialLeave();
  return std::move(out_);
}

// Fills the table in layers that build on each other: schedule to day type, shift to period ids,
// overtime registrations, then period bounds and worths. Keys days and holidays come last because
// they overwrite the worths and names set before.
void MonthRun::buildTable() {
  for (std::size_t i = 0; i < days_.size(); ++i) days_[i].date = firstDate_ - 1 + static_cast<Date>(i);

  const TA_PaiBan* schedule = nullptr;
  int scheduleYear = 0, scheduleMonth = 0;
  for (auto& day : days_) {
    int y, m, d;
    splitDate(day.date, y, m, d);
    if (y != scheduleYear || m != scheduleMonth) {
      scheduleYear = y;
      scheduleMonth = m;
      schedule = nullptr;
      for (const auto& s : rows_.schedules) {
        if (s.User_ID == call_.userId && s.PB_Nian == y && s.PB_Yue == m) {
          schedule = &s;
          break;
        }
      }
    }
    if (schedule) day.type = schedule->PB[static_cast<std::size_t>(d - 1)];
  }

  // Shifts fill slots from the first without gaps.
  for (auto& day : days_) {
    if (!day.type) continue;
    const TA_Shift* shift = e_.shift(*day.type);
    if (!shift) continue;
    int k = 0;
    for (int bd : shift->BD)
      if (bd != 0) day.slots[static_cast<std::size_t>(k++)].bdId = bd;
  }

  // Overtime registrations take the first free slot unless the day already has the period.
  for (const auto& ot : rows_.overtime) {
    if (ot.User_ID != call_.userId) continue;
    const auto d = parseDate(ot.Date_Time);
    if (!d) continue;
    Day* day = dayAt(*d);
    if (!day) continue;
    // Ids sit without gaps, so the scan ends at the same period or at the first free slot. With
    // five other periods in place the registration is not entered.
    for (auto& s : day->slots) {
      if (s.bdId == ot.Time_ID) break;
      if (!s.bdId) {
        s.bdId = ot.Time_ID;
        break;
      }
    }
  }

  for (auto& day : days_) {
    for (auto& s : day.slots) {
      if (!s.bdId) break;
      const MonthEngine::Period* p = *s.bdId > 0 ? e_.period(*s.bdId) : nullptr;
      if (!p) continue;
      s.p = p;
      s.name = p->row.BD_Name;
      const DatedBounds b = dateBounds(day.date, p->times);
      // The window start and the on-duty mark are kept one minute late, as the windows use them.
      s.sbBeginAt = b.sbBegin ? OptTime(*b.sbBegin + kMinute) : std::nullopt;
      // An on-duty time of 08:00 is held as 08:01; later steps take the minute off again where
      // they need the planned time.
      s.sbAt = b.sb ? OptTime(*b.sb + kMinute) : std::nullopt;
      s.chiDaoAt = b.chiDao;
      s.xbAt = b.xb;
      s.zaoTuiAt = b.zaoTui;
      s.xbEndAt = b.xbEnd;
      s.jiaBeginAt = b.jiaBegin;
      s.wtm = p->row.Work_Time_M;
      s.wth = p->row.Work_Time_H;
      s.wtd = p->row.Work_Time_D;
    }
  }

  const int keysMinutes = e_.rules().TA_ChiDao_Num;
  for (auto& day : days_) {
    if (day.type == -5) {
      for (auto& s : day.slots) {
        s.wtm = keysMinutes;
        s.wth = static_cast<int>(roundHalfEven(__int128(keysMinutes) * 100, 60));
        s.wtd = 100;
      }
    }
    if (day.type != -2) {
      if (const std::string* name = e_.holiday(day.date))
        for (auto& s : day.slots) s.name = *name;
    }
  }
}

// Tries one slot's windows in the order of the day. True means the punch was stored and cls set;
// false may still leave a pending note, which the caller uses if no other slot stores the punch.
// cls is the number reported for the punch, with its own set for overtime periods.
bool MonthRun::tryWindows(Slot& s, DateTime t, int& cls, Slot*& pendingSlot, bool& pendingOut, int& pendingCls) {
  const bool ot = s.beJiaBan() == 1;
  // With a window from 07:00 and duty at 08:00 the fields hold 07:01 and 08:01, so this takes
  // punches after 06:59:00 up to and including 08:00:00.
  if (s.sbBeginAt && s.sbAt && *s.sbBeginAt - 2 * kMinute < t && t <= *s.sbAt - kMinute) {
    if (!s.inP) {
      s.inP = t;
      cls = ot ? 3 : 1;
      return true;
    }
  }
  // Starts right after the on-duty time, so 08:00:01 is already here. Once an in or late punch is
  // stored, another one falls through to the windows below.
  if (s.sbAt && s.chiDaoAt && *s.sbAt - kMinute < t && t < *s.chiDaoAt + 2 * kMinute) {
    if (!s.lateP && !s.inP) {
      s.lateP = t;
      cls = ot ? 9 : 7;
      return true;
    }
  }
  if (s.zaoTuiAt && s.xbAt && *s.zaoTuiAt - 2 * kMinute < t && t <= *s.xbAt) {
    const int c = ot ? 10 : 8;
    // The first early punch is stored; a later one is just noted, as another slot or day may claim
    // it as its own on-duty punch. If none does, it can replace the stored one.
    if (!s.earlyP) {
      s.earlyP = t;
      cls = c;
      return true;
    }
    pendingSlot = &s;
    pendingOut = false;
    pendingCls = c;
  }
  if (s.xbAt && s.xbEndAt && *s.xbAt < t && t < *s.xbEndAt + 2 * kMinute) {
    const int c = ot ? 4 : 2;
    // A punch after off-duty time is stored at once only when no out and no early punch is there.
    // Otherwise it is noted, and if placed later it becomes the out time beside the early one,
    // which chooseMember prefers when an in or late punch exists.
    if (!s.outP && !s.earlyP) {
      s.outP = t;
      cls = c;
      return true;
    }
    pendingSlot = &s;
    pendingOut = true;
    pendingCls = c;
  }
  return false;
}

// Needs the punches in time order. One that comes fewer than TA_Record minutes after the
// employee's previous punch is not placed, and previous moves on all the same: with 5 minutes, of
// 08:00, 08:03 and 08:06 just the first is placed. Class 0 is reported for a punch placed nowhere
// and also for one placed on a keys day or a holiday.
void MonthRun::placePunches() {
  const DateTime start = atMidnight(makeDate(2000, 1, 1)) + 61;
  DateTime previous = start;
  const int repeatWindow = e_.rules().TA_Record;
  for (const auto& punch : rows_.punches) {
    if (punch.Per_ID != call_.userId) continue;
    const auto parsed = parseDateTime(punch.Date_Time);
    if (!parsed) throw CalcError(CalcError::Kind::PunchTime, punch.ID, punch.Date_Time);
    const DateTime t = *parsed;
    const std::int64_t gap = minutesBetween(previous, t);
    previous = t;
    const Date date = dateOf(t);
    Day* D = dayAt(date);
    int cls = 0;
    const Day* placedIn = nullptr;

    if (gap >= repeatWindow) {
      if (D && D->type == -5) {
        Slot& s1 = D->slots[0];
        if (punch.In_Out == 1 && !s1.inP) {
          s1.inP = t;
          placedIn = D;
        } else if (punch.In_Out == 2 && s1.inP) {
          s1.outP = t;
          placedIn = D;
        } else if (punch.In_Out == 2) {
          // An out without an in today closes yesterday's open in, as after a night shift.
          Day* P = dayAt(date - 1);
          if (P && P->slots[0].inP && !P->slots[0].outP) {
            P->slots[0].outP = t;
            placedIn = P;
          }
        }
      } else if (D && D->holiday()) {
        Slot& s1 = D->slots[0];
        (s1.inP ? s1.outP : s1.inP) = t;
        placedIn = D;
      } else {
        // Neighbouring days are found by their real dates and tried whenever they hold periods,
        // so a night period keeps its punches across a change of shift, a rest day or the end
        // of the call; the order previous -> own -> next decides, and the first window wins.
        Slot* pendingSlot = nullptr;
        const Day* pendingDay = nullptr;
        bool pendingOut = false;
        int pendingCls = 0;
        for (Date dd : {date - 1, date, date + 1}) {
          Day* day = dayAt(dd);
          if (!day) continue;
          for (auto& s : day->slots) {
            if (!s.bdId) break;
            Slot* before = pendingSlot;
            if (tryWindows(s, t, cls, pendingSlot, pendingOut, pendingCls)) {
              placedIn = day;
              break;
            }
            // The note changed while this day was tried, so it belongs to this day; isOwn needs
            // that below.
            if (pendingSlot != before) pendingDay = day;
          }
          if (placedIn) break;
        }
        // Used only after all three days declined; the latest note wins and overwrites what the
        // slot held.
        if (!placedIn && pendingSlot) {
          (pendingOut ? pendingSlot->outP : pendingSlot->earlyP) = t;
          cls = pendingCls;
          placedIn = pendingDay;
        }
      }
    }
    // Each call reports the punches it placed on its own days and the unplaced punches of its
    // own days; a punch placed on a neighbour day belongs to the neighbouring call.
    if (placedIn ? isOwn(placedIn) : isOwn(D)) out_.states.push_back({punch.ID, cls});
  }
}

std::optional<std::size_t> MonthRun::leaveColumn(const TA_Qing_DengJi& reg) const {
  // Business trips are told by their kind, not by a caption; leave types by their own columns.
  if (reg.Type_Main == 2) return 0;
  const auto& types = e_.leaveTypes();
  // Searched from the end, so the last of two equal captions gives the column. Column 0 is the
  // business trip, hence j + 1.
  for (std::size_t j = types.size(); j-- > 0;)
    if (types[j] == reg.Type_Zi) return j + 1;
  return std::nullopt;
}

void MonthRun::calculateDays() {
  // Leaves out the first and last entry, the neighbour days. Each other day gets exactly one
  // SumRow, from wholeDayLeave or from dispatch.
  for (std::size_t i = 1; i + 1 < days_.size(); ++i) {
    Day& day = days_[i];
    if (wholeDayLeave(day)) continue;
    dispatch(day);
  }
}

// With no slot the row has neither period nor duty marks, and partialLeave passes it over. sbAt
// keeps its extra minute in the row.
CqRow& MonthRun::newCq(const Day& day, const Slot* s) {
  CqRow& r = out_.cq.emplace_back();
  r.staff = call_.staff;
  r.date = day.date;
  r.dayType = day.type;
  if (s) {
    r.period = std::string(s->name);
    if (s->p) r.periodKey = s->p->row.BD_ID;
    r.sbAt = s->sbAt;
    r.xbAt = s->xbAt;
  }
  return r;
}

QqRow& MonthRun::newQq(const Day& day, const Slot* s, OptTime in, OptTime out) {
  QqRow& r = out_.qq.emplace_back();
  r.staff = call_.staff;
  r.date = day.date;
  r.dayType = day.type;
  if (s) {
    r.period = std::string(s->name);
    if (s->p) r.periodKey = s->p->row.BD_ID;
    r.sbAt = s->sbAt;
    r.xbAt = s->xbAt;
  }
  r.in = in;
  r.out = out;
  return r;
}

void MonthRun::newJb(const Day& day, std::string_view period, OptTime in, OptTime out, Figure f, int type) {
  JbRow& r = out_.jb.emplace_back();
  r.staff = call_.staff;
  r.date = day.date;
  r.dayType = day.type;
  r.period = std::string(period);
  r.otIn = in;
  r.otOut = out;
  r.overtime = f;
  r.otType = type;
}

void MonthRun::mergeOrOwn(Day& day, int k, const Slot& s, OptTime in, OptTime out, bool counts, const Figure& o) {
  ds_.marked = true;
  // Only a row of an earlier slot of this same day takes the merge; without one the period
  // gets a row of its own.
  if (k > 0 && out_.cq.size() > dayCqStart_) {
    CqRow& last = out_.cq.back();
    // Periods A and B become "A+B". The row keeps the key and duty marks of the first period, so
    // partial leave is measured against that one; the overtime times are those of the latest.
    last.period += "+";
    last.period += s.name;
    last.otIn = in;
    last.otOut = out;
    if (counts) addTo(last.overtime, o);
    return;
  }
  CqRow& r = newCq(day, &s);
  r.otIn = in;
  r.otOut = out;
  if (counts) r.overtime = o;
}

// Handles one period: fills in punches that are not required, names the combination of punches,
// then writes rows by kind. Regular periods count towards due time, forced overtime towards due
// time and overtime, optional overtime towards overtime alone. dispatch calls this only for slots
// whose bdId is set.
void MonthRun::calcSlot(Day& day, int k) {
  Slot& s = day.slots[static_cast<std::size_t>(k)];
  if (!s.p) throw CalcError(CalcError::Kind::PeriodMissing, *s.bdId);
  if (!s.sbAt || !s.xbAt) throw CalcError(CalcError::Kind::PeriodTimes, *s.bdId);

  // Punches the period does not require count as made at the planned times.
  if (!s.inP && !s.lateP && s.p->row.SB_ShuaKa == 0) s.inP = *s.sbAt - kMinute;
  if (!s.outP && !s.earlyP && s.p->row.XB_ShuaKa == 0) s.outP = *s.xbAt;

  const Member m = chooseMember(bool(s.inP), bool(s.lateP), bool(s.earlyP), bool(s.outP));
  const Kind kind = s.beJiaBan() == 1 ? (s.beJiaBanXian() == 1 ? Kind::Forced : Kind::Optional) : Kind::Regular;

  OptTime IN, OUT;
  switch (m) {
    case Member::InOut: IN = s.inP; OUT = s.outP; break;
    case Member::LateOut: IN = s.lateP; OUT = s.outP; break;
    case Member::InEarly: IN = s.inP; OUT = s.earlyP; break;
    case Member::LateEarly: IN = s.lateP; OUT = s.earlyP; break;
    default:
      IN = s.inP ? s.inP : s.lateP;
      OUT = s.outP ? s.outP : s.earlyP;
  }
  const std::int64_t W = *s.wtm;
  // sbAt is a minute late, so the minute is added back: duty at 08:00 and a punch at 08:10 give 9
  // + 1 = 10. A punch at 08:00:30 gives -1 + 1 = 0.
  const std::int64_t L = s.lateP ? minutesBetween(*s.sbAt, *s.lateP) + 1 : 0;
  const std::int64_t E = s.earlyP ? minutesBetween(*s.earlyP, *s.xbAt) : 0;
  const DateTime onDuty = *s.sbAt - kMinute;

  const bool spanMember = m == Member::LateOut || m == Member::InEarly || m == Member::LateEarly;
  // Follows the member and not the punch: with InOut a late punch in the slot plays no part.
  const bool hasLate = m == Member::LateNone || m == Member::LateOut || m == Member::LateEarly;
  const bool hasEarly = m == Member::NoneEarly || m == Member::InEarly || m == Member::LateEarly;

  // Overtime of an overtime period: the planned worth when fully punched, else the worked span.
  std::int64_t span = 0;
  if (m == Member::InOut) span = W;
  // Time after the planned end is not counted: a punch at 19:10 with an end at 21:00 gives 110
  // minutes however long after it the employee leaves, and at a rate of 150 percent 165.
  if (m == Member::LateOut) span = minutesBetween(*s.lateP, *s.xbAt);
  if (m == Member::InEarly) span = minutesBetween(onDuty, *s.earlyP);
  if (m == Member::LateEarly) span = minutesBetween(*s.lateP, *s.earlyP);
  const Figure O = fig(JiaBan, weighOvertime(rate(day), span), s);

  if (kind == Kind::Regular) {
    ds_.marked = true;
    CqRow& r = newCq(day, &s);
    r.in = IN;
    r.out = OUT;
    addTo(ds_.due, fig(Normal, W, s));
    // One missing side makes the whole period absent, so all of W is short and no work is entered,
    // even when late or early minutes are shown beside it.
    if (isMissingMember(m)) {
      r.shortTime = fig(Normal, W, s);
      r.absent = fig(KuanGong, W, s);
      if (hasLate) r.late = fig(ChiDao, L, s);
      if (hasEarly) r.early = fig(ZaoTui, E, s);
      QqRow& q = newQq(day, &s, IN, OUT);
      q.absent = r.absent;
      q.late = r.late;
      q.early = r.early;
      addTo(ds_.absent, r.absent);
      if (hasLate) addTo(ds_.late, r.late);
      if (hasEarly) addTo(ds_.early, r.early);
    } else {
      const std::int64_t lost = (hasLate ? L : 0) + (hasEarly ? E : 0);
      r.work = fig(Normal, W - lost, s);
      if (m != Member::InOut) r.shortTime = fig(Normal, lost, s);
      if (hasLate) r.late = fig(ChiDao, L, s);
      if (hasEarly) r.early = fig(ZaoTui, E, s);
      addTo(ds_.actual, r.work);
      if (m == Member::LateOut) {
        if (L > 0) {
          QqRow& q = newQq(day, &s, IN, OUT);
          q.late = r.late;
          addTo(ds_.late, r.late);
        }
      } else if (m != Member::InOut) {
        QqRow& q = newQq(day, &s, IN, OUT);
        q.late = r.late;
        q.early = r.early;
        if (hasLate) addTo(ds_.late, r.late);
        if (hasEarly) addTo(ds_.early, r.early);
      }
    }
    const bool freeOvertime = m == Member::InOut || m == Member::NoneOut || m == Member::LateOut;
    // The limit is measured from the off-duty time but the overtime from jiaBeginAt. Take off duty
    // at 18:00, Jia_Time 60, a start at 18:30 and a punch at 19:30: 90 minutes pass the limit and
    // 60 are weighed.
    if (freeOvertime && s.p->row.BD_ZD_Jia == 1 && s.outP &&
        minutesBetween(*s.xbAt, *s.outP) >= s.p->row.Jia_Time) {
      if (!s.jiaBeginAt) throw CalcError(CalcError::Kind::PeriodFreeOvertime, *s.bdId);
      const Figure F = fig(ZY_JiaBan, weighOvertime(rate(day), minutesBetween(*s.jiaBeginAt, *s.outP)), s);
      out_.cq.back().overtime = F;
      addTo(ds_.freeOvertime, F);
      newJb(day, s.name, s.jiaBeginAt, OUT, F, 0);
    }
    return;
  }

  if (kind == Kind::Forced) {
    if (m == Member::InOut) {
      mergeOrOwn(day, k, s, IN, OUT, true, O);
      newJb(day, s.name, IN, OUT, O, 1);
      addTo(ds_.due, fig(Normal, W, s));
      addTo(ds_.actual, fig(Normal, W, s));
      addTo(ds_.overtime, O);
      return;
    }
    ds_.marked = true;
    CqRow& r = newCq(day, &s);
    r.otIn = IN;
    r.otOut = OUT;
    addTo(ds_.due, fig(Normal, W, s));
    if (hasLate) r.late = fig(ChiDao, L, s);
    if (hasEarly) r.early = fig(ZaoTui, E, s);
    QqRow& q = spanMember ? newQq(day, &s, IN, OUT) : newQq(day, &s, std::nullopt, std::nullopt);
    q.late = r.late;
    q.early = r.early;
    if (hasLate) addTo(ds_.late, r.late);
    if (hasEarly) addTo(ds_.early, r.early);
    if (isMissingMember(m)) {
      r.shortTime = fig(Normal, W, s);
      r.absent = fig(KuanGong, W, s);
      q.absent = r.absent;
      addTo(ds_.absent, r.absent);
    } else {
      r.overtime = O;
      const std::int64_t lost = (hasLate ? L : 0) + (hasEarly ? E : 0);
      addTo(ds_.actual, fig(Normal, W - lost, s));
      addTo(ds_.overtime, O);
      newJb(day, s.name, IN, OUT, O, 1);
    }
    return;
  }

  // Optional overtime counts only when worked; a missed one leaves no trace.
  if (m == Member::NoCard) return;
  // With one side missing the punches show in the row, but no overtime is entered.
  const bool counts = m == Member::InOut || spanMember;
  mergeOrOwn(day, k, s, IN, OUT, counts, O);
  if (counts) {
    newJb(day, s.name, IN, OUT, O, 1);
    addTo(ds_.overtime, O);
  }
}

// Writes the holiday's one row, even without punches. Overtime needs both punches, which
// placePunches stores in the first slot on holidays; 240 minutes at a rate of 300 give 720.
void MonthRun::dayJieRi(Day& day, int k) {
  const Slot& s1 = day.slots[0];
  const Slot& s = day.slots[static_cast<std::size_t>(k)];
  std::int64_t minutes = 0;
  const bool both = s1.inP && s1.outP;
  if (both) minutes = weighOvertime(e_.rules().TA_Jia_Jie, minutesBetween(*s1.inP, *s1.outP));
  const Figure O = fig(JiaBan, minutes, s);
  CqRow& r = newCq(day, &s);
  r.periodKey.reset();  // the row names the holiday, not a period
  r.otIn = s1.inP;
  r.otOut = s1.outP;
  r.overtime = O;
  if (both) {
    newJb(day, s.name, s1.inP, s1.outP, O, 1);
    addTo(ds_.overtime, O);
  }
  ds_.marked = true;
}

// Splits the time between the two punches against W. With W = 480, 540 worked minutes give 480 of
// work and 60 of overtime before the rate; 400 give 80 absent. A missing punch makes M 0 and so
// all of W absent.
void MonthRun::dayFunKey(Day& day) {
  const Slot& s1 = day.slots[0];
  const std::int64_t W = s1.wtm.value_or(0);
  std::int64_t M = s1.inP && s1.outP ? minutesBetween(*s1.inP, *s1.outP) : 0;
  std::int64_t F = 0, A = 0;
  if (M > W) {
    F = weighOvertime(e_.rules().TA_Jia_Ping, M - W);
    M = W;
  } else if (M < W) {
    A = W - M;
  }
  CqRow& r = out_.cq.emplace_back();
  r.staff = call_.staff;
  r.date = day.date;
  r.dayType = day.type;
  r.period = std::string(s1.name);
  r.in = s1.inP;
  r.out = s1.outP;
  r.work = fig(Normal, M, s1);
  r.overtime = fig(ZY_JiaBan, F, s1);
  r.shortTime = fig(Normal, A, s1);
  r.absent = fig(KuanGong, A, s1);
  ds_.marked = true;
  addTo(ds_.due, fig(Normal, W, s1));
  addTo(ds_.actual, r.work);
  if (F > 0) {
    newJb(day, {}, s1.inP, s1.outP, r.overtime, 0);
    addTo(ds_.freeOvertime, r.overtime);
  }
  if (A >= 1) {
    QqRow& q = newQq(day, nullptr, s1.inP, s1.outP);
    q.absent = r.absent;
    addTo(ds_.absent, r.absent);
  }
}

void MonthRun::dispatch(Day& day) {
  ds_ = DaySum{};
  dayCqStart_ = out_.cq.size();
  if (day.type == -5) {
    if (day.holiday()) {
      // Set before the rows are written, so they and the SumRow carry the holiday type.
      day.type = -2;
      dayJieRi(day, 0);
    } else {
      dayFunKey(day);
    }
  } else {
    for (int k = 0; k < kSlots; ++k) {
      if (!day.slots[static_cast<std::size_t>(k)].bdId) continue;
      if (day.holiday()) {
        day.type = -2;
        dayJieRi(day, k);
        break;
      }
      calcSlot(day, k);
    }
  }
  SumRow& sum = out_.sum.emplace_back();
  sum.staff = call_.staff;
  sum.date = day.date;
  sum.dayType = day.type;
  sum.due = ds_.due;
  sum.actual = ds_.actual;
  sum.absent = ds_.absent;
  sum.late = ds_.late;
  sum.early = ds_.early;
  sum.overtime = ds_.overtime;
  sum.freeOvertime = ds_.freeOvertime;
  sum.leave.resize(e_.leaveTypes().size() + 1);
  // A day that wrote nothing still gets a bare row with its date and type.
  if (!ds_.marked) newCq(day, nullptr);
}

// Takes over the whole day, punches or not, when a registration with Type_JS 0 names its date; the
// first one wins. dispatch has not yet turned holidays to -2 at this point, so a holiday known by
// name only is still open to leave.
bool MonthRun::wholeDayLeave(Day& day) {
  if (day.type == -1 || day.type == -2) return false;
  const TA_Qing_DengJi* reg = nullptr;
  for (const auto& l : rows_.leave) {
    if (l.User_ID == call_.userId && l.Type_JS == 0 && parseDate(l.Date_B) == day.date) {
      reg = &l;
      break;
    }
  }
  if (!reg) return false;

  // Due time as a raw sum in the unit of "Normal": no step, decimals or rounding.
  Figure due;
  const int dueUnit = set_.item(Normal).unit;
  for (const auto& s : day.slots) {
    // Optional overtime is not due. In units 2 and 3 the day counts as one, 100 hundredths,
    // however many periods it has.
    if (!s.p || !(s.beJiaBan() == 0 || s.beJiaBanXian() == 1)) continue;
    if (dueUnit == 0) addTo(due, Figure(std::int64_t(*s.wtm) * 100));
    else if (dueUnit == 1) addTo(due, Figure(std::int64_t(*s.wth)));
    else if (dueUnit == 2 || dueUnit == 3) due = 100;
  }
  SumRow& sum = out_.sum.emplace_back();
  sum.staff = call_.staff;
  sum.date = day.date;
  sum.dayType = day.type;
  sum.due = due;
  sum.leave.resize(e_.leaveTypes().size() + 1);

  // The amount counts every slot with a work time, overtime included; a keys day only slot 1.
  Figure amount;
  if (const auto col = leaveColumn(*reg)) {
    const int unit = set_.item(QingJia).unit;
    if (unit == 2 || unit == 3) {
      amount = 100;
    } else if (unit == 0 || unit == 1) {
      const int slots = day.type == -5 ? 1 : kSlots;
      for (int k = 0; k < slots; ++k) {
        const Slot& s = day.slots[static_cast<std::size_t>(k)];
        if (!s.wtm) continue;
        addTo(amount, Figure(unit == 0 ? std::int64_t(*s.wtm) * 100 : std::int64_t(s.wth.value_or(0))));
      }
    }
    sum.leave[*col] = amount;
  }

  CqRow& r = newCq(day, nullptr);
  r.period = reg->Type_Zi;
  r.leave = amount;

  QjRow& q = out_.qj.emplace_back();
  q.staff = call_.staff;
  q.date = day.date;
  q.leaveType = reg->Type_Zi;
  q.wholeDay = true;
  q.amount = amount;
  q.reason = reg->Type_Say;
  q.registered = reg->DJ_Date;
  return true;
}

// Applies each registration with Type_JS 1 to the period rows it overlaps, and corrects the sums,
// the out_.qq rows and the period row itself. It has to run after calculateDays, whose rows it
// searches. A registration across two periods can give a QjRow for each.
void MonthRun::partialLeave() {
  for (const auto& reg : rows_.leave) {
    if (reg.User_ID != call_.userId || reg.Type_JS != 1) continue;
    const auto d = parseDate(reg.Date_B);
    // A day on either side is let in because a period may reach past midnight and the leave carry
    // the neighbouring date.
    if (!d || *d < firstDate_ - 1 || *d > lastDate_ + 1) continue;
    const auto tb = parseTimeOfDay(reg.Time_B), te = parseTimeOfDay(reg.Time_E);
    if (!tb || !te) throw CalcError(CalcError::Kind::LeaveTimes, reg.ID);
    const DateTime LB = atMidnight(*d) + *tb, LE = atMidnight(*d) + *te;
    const auto col = leaveColumn(reg);
    if (!col) continue;

    for (std::size_t i = out_.cq.size(); i-- > 0;) {
      CqRow& row = out_.cq[i];
      if (!row.sbAt || !row.xbAt) continue;
      const DateTime SB = *row.sbAt, XB = *row.xbAt;
      if (LE <= SB || LB >= XB) continue;
      // A covers the whole period, B its start, C its end, and D lies inside. For a period from
      // 08:00 to 18:00, leave from 08:00 to 10:00 is B, from 16:00 to 18:00 C and from 10:00 to
      // 12:00 D.
      char kase;
      if (LB <= SB) kase = LE >= XB ? 'A' : 'B';
      else kase = LE >= XB ? 'C' : 'D';

      // The row's period is found by its key: a deleted period may share its name.
      const MonthEngine::Period* p = row.periodKey ? e_.period(*row.periodKey) : nullptr;
      if (!p) continue;
      // Leave for part of a period does not excuse an absence; such a row is left as it is.
      if (kase != 'A' && row.absent) continue;

      std::int64_t minutes = 0;
      OptTime begin, end;
      switch (kase) {
        // Full cover takes the planned worth, not the clock span. In B the extra minute of SB
        // comes off: 08:00 to 10:00 gives 120.
        case 'A': minutes = p->row.Work_Time_M; begin = SB - kMinute; end = XB; break;
        case 'B': minutes = minutesBetween(SB - kMinute, LE); begin = SB - kMinute; end = LE; break;
        case 'C': minutes = minutesBetween(LB, XB); begin = LB; end = XB; break;
        default: minutes = minutesBetween(LB, LE); begin = LB; end = LE; break;
      }
      const Figure amount = Sum_Unit_Str(set_, QingJia, minutes, p->row.Work_Time_M, p->row.Work_Time_D);
      // Unlike addTo, a blank amount leaves a blank cell blank.
      auto addAmount = [&](Figure& cell) {
        if (cell) *cell += figureValue(amount);
        else cell = amount;
      };
      auto subtract = [](Figure& total, const Figure& f) {
        if (f) total = figureValue(total) - *f;
      };

      for (std::size_t j = out_.sum.size(); j-- > 0;) {
        SumRow& s = out_.sum[j];
        if (s.date != row.date) continue;
        // Leave over the start excuses being late, over the end leaving early, and only full cover
        // the absence; D excuses nothing.
        if (kase == 'A' || kase == 'B') subtract(s.late, row.late);
        if (kase == 'A' || kase == 'C') subtract(s.early, row.early);
        if (kase == 'A') subtract(s.absent, row.absent);
        addAmount(s.leave[*col]);
        break;
      }

      for (std::size_t j = out_.qq.size(); j-- > 0;) {
        QqRow& q = out_.qq[j];
        if (q.date != row.date || q.periodKey != row.periodKey) continue;
        bool remove = false;
        // The row goes once nothing is left to report; when the other side still has a figure,
        // just the excused one is cleared.
        if (kase == 'A') remove = true;
        else if (kase == 'B') { if (!q.early) remove = true; else q.late.reset(); }
        else if (kase == 'C') { if (!q.late) remove = true; else q.early.reset(); }
        if (remove) out_.qq.erase(out_.qq.begin() + static_cast<std::ptrdiff_t>(j));
        break;
      }

      // Cleared after the sums took them off, so a second registration over the same period finds
      // nothing to subtract again.
      if (kase == 'A') { row.late.reset(); row.early.reset(); row.absent.reset(); }
      if (kase == 'B') row.late.reset();
      if (kase == 'C') row.early.reset();
      addAmount(row.leave);

      QjRow& q = out_.qj.emplace_back();
      q.staff = call_.staff;
      q.date = row.date;
      q.leaveType = reg.Type_Zi;
      q.wholeDay = false;
      q.begin = begin;
      q.end = end;
      q.amount = amount;
      q.reason = reg.Type_Say;
      q.registered = reg.DJ_Date;
    }
  }
}

// The developer's account; windows tell the operator by kind().
std::string describe(CalcError::Kind kind, std::int64_t id, const std::string& value) {
  const std::string n = std::to_string(id);
  switch (kind) {
    case CalcError::Kind::PunchTime: return "punch " + n + " has no date-time: " + value;
    case CalcError::Kind::PeriodMissing: return "period " + n + " has no TA_TimeTable row";
    case CalcError::Kind::PeriodTimes: return "period " + n + " has an on- or off-duty time that is no time";
    case CalcError::Kind::PeriodFreeOvertime: return "period " + n + " has a Jia_Begin that is no time";
    case CalcError::Kind::LeaveTimes: return "leave " + n + " has a begin or end that is no time";
  }
  return "unusable data";
}

}  // namespace

// id is that of the punch, period or leave named by kind. The base is built first, so describe
// reads value before it is moved.
CalcError::CalcError(Kind kind, std::int64_t id, std::string value)
    : std::runtime_error(describe(kind, id, value)), kind_(kind), id_(id), value_(std::move(value)) {}

MonthEngine::MonthEngine(RunTables t)
    : shifts_(std::move(t.shifts)), rules_(t.rules), sumSet_(SumSet::fromRows(t.sumRows)),
      leaveTypes_(std::move(t.leaveTypes)) {
  periods_.reserve(t.periods.size());
  for (auto& row : t.periods) {
    if (row.BD_ID <= 0) continue;
    // Read before the row is moved into periods_.
    PeriodTimes times = PeriodTimes::fromRow(row);
    periods_.push_back({std::move(row), times});
  }
  // emplace keeps the first entry for an id, so of duplicate ids the earliest row counts.
  for (std::size_t i = 0; i < periods_.size(); ++i) periodIndex_.emplace(periods_[i].row.BD_ID, i);
  for (std::size_t i = 0; i < shifts_.size(); ++i) shiftIndex_.emplace(shifts_[i].ID, i);
  for (const auto& h : t.holidays)
    if (auto d = parseDate(h.Pub_JieRi_Date)) holidays_.emplace(*d, h.Pub_JieRi_Name);
}

const MonthEngine::Period* MonthEngine::period(int bdId) const {
  auto it = periodIndex_.find(bdId);
  return it == periodIndex_.end() ? nullptr : &periods_[it->second];
}

const TA_Shift* MonthEngine::shift(int id) const {
  auto it = shiftIndex_.find(id);
  return it == shiftIndex_.end() ? nullptr : &shifts_[it->second];
}

const std::string* MonthEngine::holiday(Date d) const {
  auto it = holidays_.find(d);
  return it == holidays_.end() ? nullptr : &it->second;
}

MonthResult MonthEngine::FenXi_Month(const MonthCall& call, const EmployeeRows& rows) const {
  return MonthRun(*this, call, rows).run();
}

}  // namespace tessaly::calc
