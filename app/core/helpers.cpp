/*
 * Converts keys, dates and numbers between text and values, and runs text files through numbered
 * handles. The file functions share a map of open files and the number in Txt_File_No: an open
 * stores its file under a free number and selects it, and reading, writing and closing act on the
 * selected file. A file opened for reading is loaded and decoded whole, so the line calls only
 * walk a list in memory, while each written line goes to the file at once.
 */
#include "app/core/helpers.h"
#include "app/core/state.h"
#include "platform/ui/prompts.h"
#include "app/core/file_refusal.h"
#include "platform/winapi/private_files.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTime>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <filesystem>
#include <iconv.h>
#include <map>
#include <memory>

namespace tessaly::core {

QString Key_Filter(qint16 keyAscii, const QString& allowed, bool allowBackspace)
{
    const QChar ch(static_cast<char16_t>(static_cast<quint16>(keyAscii)));
    QString set = allowed;
    if (allowBackspace) set += QChar(8);
    // Code 0 is refused first because "0" is also the answer for a rejected key. With "0123456789"
    // allowed, the key '5' (code 53) gives "53", while 'a' beeps and gives "0".
    if (keyAscii != 0 && set.contains(ch, Qt::CaseInsensitive)) return QString::number(keyAscii);
    ui::prompts().beep();
    return QStringLiteral("0");
}

QString Week_Name(const QDate& date)
{
    static const char* const zh[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    static const char* const en[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Needed before the table lookup: an invalid date has day of week 0, which would otherwise
    // come out as Sunday.
    if (!date.isValid()) return {};
    // Qt counts Monday as 1 up to Sunday as 7; the remainder turns 7 into 0 and leaves the other
    // days as they are, matching the order of both tables.
    const int day = date.dayOfWeek() % 7; // 0 Sunday .. 6 Saturday
    switch (state().Language_No) {
    case 0: return QString::fromUtf8(zh[day]);
    case 1: return QString::fromUtf8(en[day]);
    default: return {};
    }
}

QString Clock_Line(const QDateTime& when)
{
    return Week_Name(when.date()) + QStringLiteral("  ") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

QDateTime parseDateTime(const QString& text)
{
    const QString t = text.trimmed();
    // The first form that fits the whole text wins; the later ones admit months and days without a
    // leading zero.
    for (const char* form : {"yyyy-MM-dd H:mm:ss", "yyyy-MM-dd H:mm", "yyyy-M-d H:mm:ss", "yyyy-M-d H:mm"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(form));
        if (dt.isValid()) return dt;
    }
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy-M-d"));
    // A date without a time counts as midnight of that day.
    if (d.isValid()) return QDateTime(d, QTime(0, 0));
    return {};
}

} // namespace

QTime Parse_Time(const QString& text)
{
    const QString t = text.trimmed();
    // The forms with AP read a 12-hour clock, so "8:30 PM" becomes 20:30. Both spellings are
    // listed, with and without a blank before the marker.
    for (const char* form : {"H:mm:ss", "H:mm", "HH:mm:ss", "HH:mm", "h:mm:ss AP", "h:mm AP", "h:mm:ssAP", "h:mmAP"}) {
        const QTime time = QTime::fromString(t, QLatin1String(form));
        if (time.isValid()) return time;
    }
    return {};
}

QString Time_HM(const QString& dateTimeText)
{
    // The time is taken from the last 8 characters, as the stored form puts it there.
    if (parseDateTime(dateTimeText).isValid()) {
        // For "2009-03-02 08:30:00" the last 8 characters are "08:30:00", which gives "08:30".
        // When they do not form a time, the current time is used below.
        const QTime t = Parse_Time(dateTimeText.right(8));
        if (t.isValid()) return t.toString(QStringLiteral("HH:mm"));
    }
    return Now().time().toString(QStringLiteral("HH:mm"));
}

bool Parse_Number(const QString& text, double& value)
{
    static const QRegularExpression numeric(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    if (!numeric.match(text).hasMatch()) return false;
    bool ok = false;
    value = text.trimmed().toDouble(&ok); // C locale: '.' is the decimal point
    // "1e999" passes the pattern but is too large for a double, so it is refused here.
    return ok && std::isfinite(value);
}

namespace {

// A USB export of a full terminal is a few megabytes; anything far larger is no text of ours.
constexpr std::size_t kTextFileLimit = std::size_t{256} << 20;


qint32 roundToLong(double v)
{
    if (!std::isfinite(v)) return 0;
    // Halves to the even neighbour, as the nearest-integer rounding mode does.
    const int old = std::fegetround();
    // The rounding mode belongs to the whole thread, so the previous one is put back right after
    // the single rounding.
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(old);
    // The range is tested after rounding: 2147483647.4 still fits, while 2147483647.5 rounds up to
    // 2147483648 and gives 0. Without the test the cast would be undefined for such values.
    if (r < -2147483648.0 || r > 2147483647.0) return 0;
    return static_cast<qint32>(r);
}

} // namespace

qint32 To_Lng(const QString& text)
{
    double v = 0;
    if (Parse_Number(text, v)) return roundToLong(v);
    static const QRegularExpression leading(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    // Reached when the text is not wholly a number: "-3.5kg" yields "-3.5", and rounding the half
    // to even makes that -4.
    const auto m = leading.match(text);
    if (!m.hasMatch()) return 0;
    bool ok = false;
    v = m.captured(0).trimmed().toDouble(&ok);
    return ok ? roundToLong(v) : 0;
}

bool Kill_File(const QString& path)
{
    if (path.isEmpty()) return false;
    QFile f(path);
    return f.exists() && f.remove();
}

QString Get_Err_Name(qint32 code)
{
    static const char* const names[] = {"ERR_SUCCESS",       "ERR_COMPORT_ERROR", "ERR_WRITE_FAIL", "ERR_READ_FAIL",
                                        "ERR_INVALID_PARAM", "ERR_NON_CARRYOUT",  "ERR_LOG_END"};
    // The bounds keep the index inside the table; a name added to the table needs the 6 raised
    // with it.
    if (code < 0 || code > 6) return {};
    return QString::fromLatin1(names[code]);
}

// ---- the one open text file ----

namespace {

// One open text file. Writing uses file; reading uses lines and next, the index of the line to be
// handed out next.
struct TxtFile {
    QFile file;
    bool reading = false;
    QStringList lines;
    qsizetype next = 0;
};

std::map<qint16, std::unique_ptr<TxtFile>>& txtFiles()
{
    static std::map<qint16, std::unique_ptr<TxtFile>> files;
    return files;
}

// Gives the lowest number not in use: with 1 and 3 taken it is 2. Counting starts at 1 because 0
// in Txt_File_No means that no file is selected.
qint16 freeFileNumber()
{
    qint16 n = 1;
    while (txtFiles().count(n)) ++n;
    return n;
}

QString fromGb18030(const QByteArray& bytes)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    // Without a GB18030 converter each byte becomes one Latin-1 character, so the text may be
    // unreadable but the line ends survive.
    if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(bytes);
    QByteArray out;
    // Four output bytes for each input byte cover the worst case here, a run of bad bytes that
    // each become a 3-byte replacement character.
    out.resize(bytes.size() * 4 + 4);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* o = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    // iconv moves the pointers and the remaining counts up to the place where it stopped, so each
    // round resumes there. Success ends the loop.
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1)) break;
        // Only an invalid sequence (EILSEQ) or one cut off at the end (EINVAL) is skipped over;
        // another error ends the conversion with what has been decoded so far.
        if (errno != EILSEQ && errno != EINVAL) break;
        // A byte that is not GB18030 either: keep going with a replacement character.
        ++in;
        --inLeft;
        if (outLeft < 3) break;
        *o++ = '\xEF';
        *o++ = '\xBF';
        *o++ = '\xBD';
        outLeft -= 3;
    }
    iconv_close(cd);
    // outLeft is the unused tail of the buffer; without this cut it would be decoded as part of
    // the text.
    out.resize(out.size() - static_cast<qsizetype>(outLeft));
    return QString::fromUtf8(out);
}

QString decodeText(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call, so such bytes go to the GB18030 reading too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // The conversion takes place when the result is assigned to text, so the error flag may be
    // read only after that line.
    if (!utf8.hasError()) return text;
    return fromGb18030(bytes);
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
        lines << text.mid(start, i - start);
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line after each
        // real one.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    // Only text after the last line end is added: "a\n" gives one line and "a\n\n" gives "a" and
    // an empty line.
    if (start < text.size()) lines << text.mid(start);
    return lines;
}

TxtFile* openFile()
{
    // Number 0, or one no longer in the map, gives null, which the callers test for.
    auto it = txtFiles().find(state().Txt_File_No);
    return it == txtFiles().end() ? nullptr : it->second.get();
}

// Opens for writing in the mode asked; when that fails, creates the file empty and opens it.
bool openForWriting(const QString& path, QIODevice::OpenMode mode)
{
    auto f = std::make_unique<TxtFile>();
    f->file.setFileName(path);
    bool first = true;
    if (!f->file.open(mode)) {
        first = false;
        if (!f->file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(Own_Text("无法打开文件 \"%1\"(%2)。", "Cannot open file \"%1\": %2").arg(path, f->file.errorString()));
    }
    // The file enters the map only once it is open, so an exception above leaves the map and
    // Txt_File_No as they were.
    const qint16 n = freeFileNumber();
    txtFiles()[n] = std::move(f);
    state().Txt_File_No = n;
    return first;
}

} // namespace

bool Open_Txt_Read(const QString& path)
{
    auto f = std::make_unique<TxtFile>();
    f->file.setFileName(path);
    f->reading = true;
    bool first = true;
    // Read only a regular file, opened without blocking: a named pipe or a device put where
    // "Language.dat" or a USB export is expected would otherwise stall the program.
    const winapi::SettingsFile read =
        winapi::readSettingsFile(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                 winapi::FinalLink::Follow, kTextFileLimit);
    if (read.status == winapi::SettingsFile::Status::Refused)
        throw AppError(Own_Text("无法打开文件 \"%1\"(%2)。", "Cannot open file \"%1\": %2").arg(path, File_Refusal_Text(read)));
    if (read.status == winapi::SettingsFile::Status::Missing) {
        first = false;
        // Only a missing file is created; an existing file that cannot be read is not emptied.
        if (f->file.exists() || !f->file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw AppError(Own_Text("无法打开文件 \"%1\"(%2)。", "Cannot open file \"%1\": %2").arg(path, f->file.errorString()));
        // The file only had to come into being. No bytes were read, so lines stays empty and
        // Txt_EOF is true at once.
        f->file.close();
    }
    f->lines = Decode_Text_Lines(QByteArray::fromStdString(read.bytes));
    const qint16 n = freeFileNumber();
    txtFiles()[n] = std::move(f);
    state().Txt_File_No = n;
    return first;
}

bool Open_Txt_Append(const QString& path) { return openForWriting(path, QIODevice::WriteOnly | QIODevice::Append); }

bool Open_Txt_Write(const QString& path) { return openForWriting(path, QIODevice::WriteOnly | QIODevice::Truncate); }

bool Write_Txt_Line(const QString& text)
{
    TxtFile* f = openFile();
    if (!f || f->reading) return false;
    const QByteArray bytes = text.toUtf8() + "\r\n";
    // The length comparison catches a partial write, and the flush makes a failure show on this
    // line's call rather than at closing.
    return f->file.write(bytes) == bytes.size() && f->file.flush();
}

void Close_Txt()
{
    State& s = state();
    // Erasing the entry destroys its QFile, which closes the file.
    if (s.Txt_File_No > 0) txtFiles().erase(s.Txt_File_No);
    s.Txt_File_No = 0;
}

bool Txt_EOF()
{
    TxtFile* f = openFile();
    return !f || !f->reading || f->next >= f->lines.size();
}

QString Read_Txt_Line()
{
    // Covers a missing file, one open for writing and the end of the lines, so the access below
    // needs no test of its own.
    if (Txt_EOF()) return {};
    TxtFile* f = openFile();
    return f->lines.at(f->next++);
}

QStringList Decode_Text_Lines(const QByteArray& bytes) { return splitLines(decodeText(bytes)); }

} // namespace tessaly::core
