#pragma once
// Names both terminal windows show: models, connection kinds, terminal types.

#include <QString>

namespace tessaly::terminals {

// "Vireo-A", "Vireo-B&24Bell", "Vireo-C"; the empty text for another model.
QString Model_Name(qint32 model);
// "485/232", "U盘"/"U-Disk", "TCP/IP", "电话"/"Modem" by Language_No.
QString Connent_Name(qint32 kind);
// "考勤机"/"T&A", "门禁机"/"Access Control".
QString Type_Name(qint32 type);
// The text of the language: Chinese for Language_No 0, English otherwise.
QString Lang(const char* chinese, const char* english);

} // namespace tessaly::terminals
