#pragma once
// The terminal's tab-separated USB-disk export, read as plain data: no widgets, no database.
// The collection window stores what these functions give; the fuzz entry drives them with
// arbitrary bytes.
//
//   const int layout = Usb_Export_Layout(firstLine);          // 0: not an export
//   if (auto line = Read_Usb_Export_Line(layout, text)) store(*line); else stop("bad line");
//
//   Usb_Export_File f = Read_Usb_Export(bytes);                // the whole file at once
//
// A data line is read only in the form the export writes: the terminal number and the staff
// number are decimal digits within their columns' ranges, and the punch time is
// "yyyy-mm-dd hh:mm:ss" or "yyyy/mm/dd hh:mm:ss" with every field at full width.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace tessaly::terminals {

struct Usb_Export_Line {
    qint32 Mach_Name = 0; // field 2
    qint32 Per_Code = 0;  // field 3
    qint32 Verify = 0;    // the line's verify mode (field 5, layout 2: field 6), as the export numbers it
    qint32 In_Out = 0;    // the line's in/out mode (field 6, layout 2: field 5), 0..255
    QString Date_Time;    // "yyyy-mm-dd hh:mm:ss", seconds kept
};

// The layout a header line selects (1, 2 or 3); 0 when it is none of the export headers.
int Usb_Export_Layout(const QString& header);

// One data line of a layout, blanks around it allowed; none when the export cannot have written
// it (too few fields, a number that is not all digits or out of range, a cut-off or impossible
// date). An empty line is no data line: callers skip it.
std::optional<Usb_Export_Line> Read_Usb_Export_Line(int layout, const QString& line);

struct Usb_Export_File {
    int layout = 0;                     // 0: no export header, nothing else read
    std::vector<Usb_Export_Line> lines; // the data lines before the first bad one
    int badLine = 0;                    // number of the first bad line in the file (header = 1); 0 none
    QString badText;                    // that line, blanks trimmed
};

// A whole export file as its bytes, decoded as the program's text files are (UTF-8, else
// GB18030) and split at CR LF, LF or CR. Reading stops at the first bad line.
Usb_Export_File Read_Usb_Export(const QByteArray& bytes);

} // namespace tessaly::terminals
