#pragma once
// Input rows of the calculation, one struct per table, members named as the table's columns
// so that a loader copies record-set fields by name. Texts stay as stored.

#include <array>
#include <string>

#include "figures.h"

namespace tessaly::calc {

struct TA_TimeTable {
  int BD_ID = 0;
  std::string BD_Name;
  int BD_KuaTian = 0;
  std::string SB_Time, XB_Time;
  int SB_ShuaKa = 0, XB_ShuaKa = 0;
  std::string SB_Begin, XB_End, ChiDao_K, ZaoTui_K;
  int BD_ZD_Jia = 0, Jia_Time = 0;
  std::string Jia_Begin;
  int Work_Time_M = 0, Work_Time_H = 0, Work_Time_D = 0;
  int Be_JiaBan = 0, Be_JiaBan_Xian = 0;
  int Be_Del = 0;
};

struct TA_Shift {
  int ID = 0;
  std::string BC_Name;
  std::array<int, 5> BD{};  // BD_1 .. BD_5
  int Be_Del = 0;
};

struct TA_PaiBan {
  int ID = 0;
  int User_ID = 0;
  int PB_Nian = 0, PB_Yue = 0;
  std::array<int, 31> PB{};  // PB_1 .. PB_31
};

struct TA_Sys {
  int TA_Record = 1;
  int TA_ChiDao_Num = 480;
  int TA_Jia_Ping = 100, TA_Jia_Xiu = 100, TA_Jia_Jie = 100;
};

struct TA_Pub_JieRi {
  std::string Pub_JieRi_Name;
  std::string Pub_JieRi_Date;
};

struct TA_Qing_DengJi {
  int ID = 0;
  int User_ID = 0;
  int Type_Main = 1;  // 2 business trip, 1 leave
  std::string Type_Zi;
  int Type_JS = 0;  // 0 whole day, 1 span of hours
  std::string Date_B, Time_B, Time_E;
  std::string Type_Say;
  std::string DJ_Date;
};

struct TA_JiaBan {
  int ID = 0;
  int User_ID = 0;
  int Time_ID = 0;
  std::string Date_Time;
};

struct TA_Record_Info {
  int ID = 0;
  int Per_ID = 0;
  std::string Date_Time;
  int In_Out = 0;  // 0 none, 1 in key, 2 out key
};

}  // namespace tessaly::calc
