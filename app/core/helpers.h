#pragma once
// Small procedures that windows all over the program call. They read only Language_No and keep
// no state but the one open text file (Txt_File_No).

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QString>
#include <QStringList>

namespace tessaly::core {

// Key filter of number boxes: the key code as decimal text when its character is one of
// `allowed` (case ignored) or a backspace (8) with allowBackspace; otherwise "0" and a beep.
// Callers put the result back as the key code, so "0" swallows the key.
QString Key_Filter(qint16 keyAscii, const QString& allowed, bool allowBackspace);

// The weekday name in the current language ("星期日".."星期六" / "Sunday".."Saturday");
// "" for any other Language_No.
QString Week_Name(const QDate& date);
// The clock line of the login and main windows: weekday by Language_No, two blanks, then the
// date and time as digits ("2009-03-02 08:30:05"), the same in both languages.
QString Clock_Line(const QDateTime& when);

// The time of day of a stored date-time text ("2009-03-02 08:30:00" -> "08:30"), 24-hour
// "HH:mm"; a text that is no date-time gives the current time "HH:mm".
QString Time_HM(const QString& dateTimeText);

// Tolerant text to 32-bit integer, without locale: a numeric text is rounded to the nearest
// integer with halves to even ("7.5" -> 8, "2.5" -> 2); otherwise the leading number of the
// text ("12abc" -> 12, "abc" -> 0). Overflow and anything else give 0.
qint32 To_Lng(const QString& text);

// Writes the default line settings of serial port COMn ("baud,n,8,1") into the [Ports] section
// of the profile file the link libraries read. Always 0; every failure is passed over.
qint32 Set_Com_Port(qint32 port, qint32 baud);

// Deletes the file: true when it was deleted, false on any error.
bool Kill_File(const QString& path);

// One text file open at a time, its number in state().Txt_File_No. Files are written in UTF-8
// with CR LF line ends; reading accepts UTF-8 (with or without a byte-order mark) and falls back
// to GB18030 for files made elsewhere. Every open takes the next free file number without
// closing a file still open, so pair every open with Close_Txt.
//
// Opens for reading; a missing file is created empty first and false is answered (the caller
// then finds it empty). Throws AppError when even that fails.
bool Open_Txt_Read(const QString& path);
// Opens for writing at the end, creating a missing file: true; false after the fallback of
// creating the file empty. Throws AppError when even that fails.
bool Open_Txt_Append(const QString& path);
// Opens for writing from the start (an existing file is emptied); same results.
bool Open_Txt_Write(const QString& path);
// Writes the text and CR LF to the open file: true; false on any error or when none is open.
bool Write_Txt_Line(const QString& text);
// Closes the open file when there is one and sets Txt_File_No to 0.
void Close_Txt();
// Reading the open file line by line (CR LF, LF or CR end a line): true at the end (also when
// no file is open for reading).
bool Txt_EOF();
// The next line without its line end; the empty text at the end.
QString Read_Txt_Line();
// The lines of a text file's bytes as Open_Txt_Read gives them (same decoding, same line ends).
QStringList Decode_Text_Lines(const QByteArray& bytes);

// The name of a terminal component's result code ("ERR_SUCCESS" .. "ERR_LOG_END"), "" for
// any other code.
QString Get_Err_Name(qint32 code);

// A time of day as stored or typed: "8:30", "08:30", "08:30:15", "8:30 PM". Invalid when not.
QTime Parse_Time(const QString& text);

// The same conversion as To_Lng's numeric test: the value of a text that is wholly a number
// (surrounding blanks, sign, digits, one decimal point, an exponent). False when it is not.
bool Parse_Number(const QString& text, double& value);

} // namespace tessaly::core
