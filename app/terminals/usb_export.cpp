#include "app/terminals/usb_export.h"

#include "app/core/helpers.h"

#include <QDate>
#include <QStringList>
#include <QTime>

namespace tessaly::terminals {

namespace {

// The export headers and the layout each selects.
const std::pair<const char*, int> kHeaders[] = {
    {"No\tMchn\tEnNo\tName\t\tMode\tIOMd\tDateTime\t", 1},
    {"No\tTMNo\tEnNo\tName\t\tGMNo\tMode\tDateTime\t", 2},
    {"No\tTMNo\tEnNo\tName\t\tI/O \tMode\tDateTime\t", 2},
    {"No\tMchn\tEnNo\t\tName\t\tMode\tIOMd\tDateTime\t", 3},
};

// Fields 1 to 6 and the punch time: a shorter line has lost something on the way.
constexpr int kFieldsAtLeast = 7;

// A number written as ASCII digits only (no sign, no blank, no other script's digits), at most
// `max`; leading zeros allowed.
std::optional<qint64> digitsUpTo(const QString& text, qint64 max)
{
    if (text.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        if (value > max) return std::nullopt;
    }
    return value;
}

// ASCII digits at [from, from + n) of the text.
std::optional<int> fixedDigits(const QString& text, int from, int n)
{
    const auto v = digitsUpTo(text.mid(from, n), 9999);
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

// "yyyy-mm-dd hh:mm:ss" or "yyyy/mm/dd hh:mm:ss", one separator throughout the date, every
// field at full width: a line cut off inside the time ("2009-03-07 07:5") is no time.
QString punchTime(const QString& text)
{
    if (text.size() != 19) return {};
    const QChar sep = text.at(4);
    if ((sep != QLatin1Char('-') && sep != QLatin1Char('/')) || text.at(7) != sep || text.at(10) != QLatin1Char(' ') ||
        text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return {};
    const auto y = fixedDigits(text, 0, 4), mo = fixedDigits(text, 5, 2), d = fixedDigits(text, 8, 2), h = fixedDigits(text, 11, 2),
               mi = fixedDigits(text, 14, 2), s = fixedDigits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return {};
    const QDate date(*y, *mo, *d);
    const QTime time(*h, *mi, *s);
    if (!date.isValid() || !time.isValid()) return {};
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

int Usb_Export_Layout(const QString& header)
{
    for (const auto& [text, layout] : kHeaders)
        if (header == QLatin1String(text)) return layout;
    return 0;
}

std::optional<Usb_Export_Line> Read_Usb_Export_Line(int layout, const QString& text)
{
    if (layout < 1 || layout > 3) return std::nullopt;
    const QString line = text.trimmed();
    QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.size() < kFieldsAtLeast) return std::nullopt;
    for (QString& f : fields) f = f.trimmed();
    Usb_Export_Line out;
    // The terminal number goes into a smallint column, the staff number into an int one.
    const auto machine = digitsUpTo(fields.at(1), 32767);
    const auto staff = digitsUpTo(fields.at(2), 2147483647);
    if (!machine || !staff) return std::nullopt;
    out.Mach_Name = static_cast<qint32>(*machine);
    out.Per_Code = static_cast<qint32>(*staff);
    // The mode fields keep the tolerant number reading; only a value the column cannot hold
    // makes the line bad.
    const qint32 mode5 = core::To_Lng(fields.at(4)), mode6 = core::To_Lng(fields.at(5));
    out.Verify = layout == 2 ? mode6 : mode5;
    out.In_Out = layout == 2 ? mode5 : mode6;
    if (out.In_Out < 0 || out.In_Out > 255) return std::nullopt;
    out.Date_Time = punchTime(line.mid(line.lastIndexOf(QLatin1Char('\t')) + 1).trimmed());
    if (out.Date_Time.isEmpty()) return std::nullopt;
    return out;
}

Usb_Export_File Read_Usb_Export(const QByteArray& bytes)
{
    Usb_Export_File file;
    const QStringList lines = core::Decode_Text_Lines(bytes);
    if (lines.isEmpty()) return file;
    file.layout = Usb_Export_Layout(lines.first());
    if (file.layout == 0) return file;
    for (int k = 1; k < lines.size(); ++k) {
        const QString line = lines.at(k).trimmed();
        if (line.isEmpty()) continue;
        auto read = Read_Usb_Export_Line(file.layout, line);
        if (!read) {
            file.badLine = k + 1;
            file.badText = line;
            break;
        }
        file.lines.push_back(std::move(*read));
    }
    return file;
}

} // namespace tessaly::terminals
