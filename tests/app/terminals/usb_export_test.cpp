// The USB-disk export reader on its own: which lines the export can have written, what each
// gives, and a whole file's decoding, line ends and first bad line.

#include "app/terminals/usb_export.h"

#include <gtest/gtest.h>

using namespace tessaly::terminals;

namespace {

// Checks the export reader at two levels: one line with a given layout, then a whole file as raw
// bytes. Single lines go through read, which flattens the result into one text, so a table row can
// state the complete expected record or just "bad". Whole files go to Read_Usb_Export, where the
// header decides the layout and the first unreadable line ends the reading. The tests need no
// database, terminal or window and share only constants.
const char* const kLayout1 = "No\tMchn\tEnNo\tName\t\tMode\tIOMd\tDateTime\t";

// Mach_Name|Per_Code|Verify|In_Out|Date_Time, or "bad".
std::string read(int layout, const QString& line)
{
    const auto r = Read_Usb_Export_Line(layout, line);
    if (!r) return "bad";
    // Chained arg calls fill the lowest marker first, so the order of the calls is the order of
    // the output. Numbers are printed without padding, so a field typed 005 is expected as 5.
    return QString("%1|%2|%3|%4|%5").arg(r->Mach_Name).arg(r->Per_Code).arg(r->Verify).arg(r->In_Out).arg(r->Date_Time).toStdString();
}

TEST(UsbExportLine, OnlyLinesTheExportWritesAreRead)
{
    struct Case {
        const char* name;
        int layout;
        const char* line;
        const char* expected;
    };
    // A line needs seven fields; the empty column after Name in the header has no counterpart in
    // the data. Layout 1 gives verify then in/out, layout 2 the reverse, so 1 then 2 is expected
    // there as Verify 2 and In_Out 1. The numeric limits are 32767 for the terminal, 2147483647
    // for the staff number and 255 for in/out; a value beyond them spoils the line instead of
    // being cut to fit.
    const Case cases[] = {
        {"dashes", 1, "1\t5\t101\tAnn\t2\t1\t2024-05-17 07:55:30", "5|101|2|1|2024-05-17 07:55:30"},
        {"slashes", 1, "1\t5\t101\tAnn\t2\t1\t2024/05/17 07:55:30", "5|101|2|1|2024-05-17 07:55:30"},
        {"layout 2 swaps the modes", 2, "1\t6\t101\tAnn\t1\t2\t2024-05-17 08:10:00", "6|101|2|1|2024-05-17 08:10:00"},
        {"layout 3", 3, "1\t8\t101\tAnn\t1\t3\t2024-05-17 18:00:00", "8|101|1|3|2024-05-17 18:00:00"},
        {"blanks around line and fields", 1, "  1\t 5 \t 101\tAnn\t2\t1\t 2024-05-17 07:55:30  ", "5|101|2|1|2024-05-17 07:55:30"},
        {"empty name", 1, "1\t5\t101\t\t2\t1\t2024-05-17 07:55:30", "5|101|2|1|2024-05-17 07:55:30"},
        {"the time after the last tab", 1, "1\t5\t101\tAnn\t2\t1\tx\t2024-05-17 07:55:30", "5|101|2|1|2024-05-17 07:55:30"},
        {"leading zeros", 1, "1\t005\t0000000101\tAnn\t2\t1\t2024-05-17 07:55:30", "5|101|2|1|2024-05-17 07:55:30"},
        {"largest numbers", 1, "1\t32767\t2147483647\tAnn\t2\t255\t2024-12-31 23:59:59", "32767|2147483647|2|255|2024-12-31 23:59:59"},
        {"leap day", 1, "1\t5\t101\tAnn\t2\t1\t2024-02-29 00:00:00", "5|101|2|1|2024-02-29 00:00:00"},
        // Bad: the time
        {"cut-off time", 1, "1\t5\t101\tAnn\t2\t1\t2009-03-07 07:5", "bad"},
        {"no seconds", 1, "1\t5\t101\tAnn\t2\t1\t2009-03-07 07:50", "bad"},
        {"date only", 1, "1\t5\t101\tAnn\t2\t1\t2009-03-07", "bad"},
        {"one-digit date fields", 1, "1\t5\t101\tAnn\t2\t1\t2009-3-7 07:50:00", "bad"},
        {"one-digit hour", 1, "1\t5\t101\tAnn\t2\t1\t2009-03-07 7:50:00", "bad"},
        {"mixed separators", 1, "1\t5\t101\tAnn\t2\t1\t2009-03/07 07:50:00", "bad"},
        {"T between date and time", 1, "1\t5\t101\tAnn\t2\t1\t2009-03-07T07:50:00", "bad"},
        {"two blanks inside", 1, "1\t5\t101\tAnn\t2\t1\t2009-03-07  07:50:00", "bad"},
        {"no such day", 1, "1\t5\t101\tAnn\t2\t1\t2009-02-29 08:00:00", "bad"},
        {"hour 24", 1, "1\t5\t101\tAnn\t2\t1\t2009-03-07 24:00:00", "bad"},
        {"other digits in the time", 1, "1\t5\t101\tAnn\t2\t1\t２００９-03-07 07:50:00", "bad"},
        // Bad: the staff number
        {"letter O for zero", 1, "1\t5\t1O5\tAnn\t2\t1\t2009-03-07 07:50:00", "bad"},
        {"letters", 1, "1\t5\tabc\tAnn\t2\t1\t2009-03-07 07:50:00", "bad"},
        {"beyond 32 bits", 1, "1\t5\t99999999999\tAnn\t2\t1\t2009-03-07 07:50:00", "bad"},
        {"one past the int column", 1, "1\t5\t2147483648\tAnn\t2\t1\t2009-03-07 07:50:00", "bad"},
        {"signed", 1, "1\t5\t-5\tAnn\t2\t1\t2009-03-07 07:50:00", "bad"},
        {"plus sign", 1, "1\t5\t+5\tAnn\t2\t1\t2009-03-07 07:50:00", "bad"},
        {"decimal", 1, "1\t5\t10.5\tAnn\t2\t1\t2009-03-07 07:50:00", "bad"},
        {"blank inside", 1, "1\t5\t10 5\tAnn\t2\t1\t2009-03-07 07:50:00", "bad"},
        {"empty staff number", 1, "1\t5\t\tAnn\t2\t1\t2009-03-07 07:50:00", "bad"},
        {"full-width digits", 1, "1\t5\t１０５\tAnn\t2\t1\t2009-03-07 07:50:00", "bad"},
        // Bad: the terminal, the in/out mode, the shape
        {"terminal beyond smallint", 1, "1\t40000\t101\tAnn\t2\t1\t2009-03-07 07:50:00", "bad"},
        {"terminal with a letter", 1, "1\t5x\t101\tAnn\t2\t1\t2009-03-07 07:50:00", "bad"},
        {"in/out beyond tinyint", 1, "1\t5\t101\tAnn\t2\t300\t2009-03-07 07:50:00", "bad"},
        {"too few fields", 1, "1\t5\t101\t2\t1\t2009-03-07 07:50:00", "bad"},
        {"no layout", 0, "1\t5\t101\tAnn\t2\t1\t2009-03-07 07:50:00", "bad"},
    };
    for (const Case& k : cases) EXPECT_EQ(read(k.layout, QString::fromUtf8(k.line)), k.expected) << k.name;
}

// An empty mode and "x" both give 0, and 2.0 gives 2, while a staff number of 10.5 makes the line
// bad. The tolerance covers the form only: an in/out value of 300 is still refused.
TEST(UsbExportLine, TheModesKeepTheTolerantNumberReading)
{
    // The modes are not stored as typed: a mode without a number is 0, as the window has always
    // read them.
    EXPECT_EQ(read(1, "1\t5\t101\tAnn\t\tx\t2024-05-17 07:55:30"), "5|101|0|0|2024-05-17 07:55:30");
    EXPECT_EQ(read(1, "1\t5\t101\tAnn\t2.0\t1\t2024-05-17 07:55:30"), "5|101|2|1|2024-05-17 07:55:30");
}

TEST(UsbExportFile, HeaderDecodingLineEndsAndTheFirstBadLine)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int layout;
        int lines;
        int badLine;
    };
    const QByteArray header = kLayout1;
    const QByteArray good = "1\t5\t101\tAnn\t2\t1\t2024-05-17 07:55:30";
    // "张三" in GB18030: a file written by the terminal's own software.
    const QByteArray gbName = "\xD5\xC5\xC8\xFD";
    const Case cases[] = {
        {"CR LF", header + "\r\n" + good + "\r\n" + good + "\r\n", 1, 2, 0},
        {"LF, no end on the last line", header + "\n" + good + "\n" + good, 1, 2, 0},
        {"CR alone", header + "\r" + good + "\r", 1, 1, 0},
        {"byte-order mark", "\xEF\xBB\xBF" + header + "\r\n" + good + "\r\n", 1, 1, 0},
        {"GB18030 name", header + "\r\n1\t5\t101\t" + gbName + "\t2\t1\t2024-05-17 07:55:30\r\n", 1, 1, 0},
        {"blank lines are skipped but counted", header + "\r\n\r\n" + good + "\r\n  \r\n1\t5\t1O5\tX\t2\t1\t2024-05-17 07:55:30\r\n" + good,
         1, 1, 5},
        {"cut-off last line", header + "\r\n" + good + "\r\n1\t5\t101\tAnn\t2\t1\t2009-03-07 07:5", 1, 1, 3},
        {"no header", good + "\r\n" + good + "\r\n", 0, 0, 0},
        {"header with a blank changed", QByteArray(kLayout1).replace("Name", "Nam ") + "\r\n" + good, 0, 0, 0},
        {"empty", QByteArray(), 0, 0, 0},
    };
    for (const Case& k : cases) {
        const Usb_Export_File f = Read_Usb_Export(k.bytes);
        EXPECT_EQ(f.layout, k.layout) << k.name;
        EXPECT_EQ(static_cast<int>(f.lines.size()), k.lines) << k.name;
        EXPECT_EQ(f.badLine, k.badLine) << k.name;
        // badText and badLine must agree: the text is empty exactly when the number is 0.
        EXPECT_EQ(f.badText.isEmpty(), k.badLine == 0) << k.name;
    }
    // The bad line comes back as it stands in the file, without a line end, so that a message can
    // quote it.
    const Usb_Export_File cut = Read_Usb_Export(header + "\r\n" + good + "\r\n1\t5\t101\tAnn\t2\t1\t2009-03-07 07:5");
    EXPECT_EQ(cut.badText, "1\t5\t101\tAnn\t2\t1\t2009-03-07 07:5");
}

} // namespace
