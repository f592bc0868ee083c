/*
 * Turns the bytes of a spreadsheet file into a bounded grid of cells. Workbook::open() and
 * fromBytes() both end in readBytes(), which picks a reader by the leading bytes: readXls() lets
 * FreeXL and Biff work in a forked child and decodes the records it sends back, while readXlsx()
 * walks the ZIP parts as streamed XML. Both hand their cells to a Builder, which drops those
 * outside the kept window and gives up the Workbook at the end. Failures found on the way are
 * thrown as Error with a text from say(), so the caller gets no half-filled book. The language
 * source is the only mutable state shared between calls.
 */
#include "tessaly/workbook/workbook.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <freexl.h>
#include <minizip/unzip.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::workbook {

namespace {

// Guards languageSource, which setMessageLanguage() may replace on one thread while say() copies
// it on another.
std::mutex languageLock;
std::function<int()> languageSource;

// A reason in the message language.
QString say(const char* chineseText, const char* englishText)
{
    // Copied under the lock but called after its release, so a source that itself calls
    // setMessageLanguage() does not deadlock and a slow one holds nobody up.
    std::function<int()> source;
    {
        std::lock_guard lock(languageLock);
        source = languageSource;
    }
    // Calling an empty std::function throws, so it is tested first; without a source the English
    // text is used.
    return QString::fromUtf8(source && source() == 0 ? chineseText : englishText);
}

} // namespace

void setMessageLanguage(std::function<int()> languageNo)
{
    std::lock_guard lock(languageLock);
    languageSource = std::move(languageNo);
}

// ---------------------------------------------------------------- cell texts

QString Number_Text(double value)
{
    // NaN and infinity have no digits to write. Zero is caught here too, so that negative zero
    // gives "0" and not "-0".
    if (!std::isfinite(value) || value == 0) return QStringLiteral("0");
    // Whole numbers below 1e15 have at most 15 digits and print exactly: 1200.0 gives "1200". The
    // bound also keeps the cast within qint64, beyond which it would be undefined.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) return QString::number(static_cast<qint64>(value));
    // The shortest digits that read back as the same number; more than 15 are cut to 15.
    char buf[64];
    // One byte is held back for the terminator, because to_chars() writes none.
    const auto shortest = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific);
    *shortest.ptr = '\0';
    const char* e = std::strchr(buf, 'e');
    // Counts the digits of the mantissa: in "-1.25e-03" five characters stand before the 'e', and
    // less the sign and the point that leaves 3.
    const long digits = (e ? e - buf : 0) - (value < 0 ? 1 : 0) - (std::strchr(buf, '.') ? 1 : 0);
    // "%.14e" prints one digit before the point and 14 after it. The sum 0.1 + 0.2 is
    // 3.0000000000000004e-01 with 17 digits; it becomes 3.00000000000000e-01, and once the zeros
    // are chopped below the result is "0.3".
    if (digits > 15) std::snprintf(buf, sizeof buf, "%.14e", value);
    // buf: [-]d[.ddd]e[+-]xx -> the digits and the decimal exponent, written out without exponent.
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative) ++p;
    QString mantissa;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') mantissa += QLatin1Char(*p);
    // p stands on the 'e' here, and atoi() takes the sign along with the digits: "e-03" gives -3.
    const int exponent = std::atoi(p + 1);
    while (mantissa.size() > 1 && mantissa.endsWith(QLatin1Char('0'))) mantissa.chop(1);
    QString out;
    // With mantissa "125", exponent -3 gives point -2 and "0.00125", exponent 1 gives point 2 and
    // "12.5", and exponent 20 gives point 21 and 18 zeros after the digits.
    const int point = exponent + 1; // digits before the decimal point
    if (point <= 0)
        out = QStringLiteral("0.") + QString(-point, QLatin1Char('0')) + mantissa;
    else if (point >= mantissa.size())
        out = mantissa + QString(point - mantissa.size(), QLatin1Char('0'));
    else
        out = mantissa.left(point) + QLatin1Char('.') + mantissa.mid(point);
    return negative ? QLatin1Char('-') + out : out;
}

QString Cell::text() const
{
    switch (kind) {
    case CellKind::Empty: return {};
    case CellKind::Number: return Number_Text(number);
    case CellKind::Boolean: return number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellKind::Error:
    case CellKind::Text: return value;
    }
    // Reached only by a kind outside the enumeration.
    return {};
}

// ---------------------------------------------------------------- the sheet being filled

class Builder {
public:
    // Allocates the whole grid up front, 1000 x 23 = 23000 cells with the default limits, so that
    // set() can place cells in any order. A negative limit counts as 0 and gives a book that keeps
    // nothing.
    explicit Builder(const Limits& limits) : limits_(limits)
    {
        book_.keptRows_ = std::max(0, limits.maxRows);
        book_.keptCols_ = std::max(0, limits.maxCols);
        book_.cells_.resize(static_cast<size_t>(book_.keptRows_) * static_cast<size_t>(book_.keptCols_));
    }
    // Takes qint64, so that numbers straight from a file are compared before anything is narrowed
    // to int.
    bool keeps(qint64 row, qint64 col) const { return row >= 1 && col >= 1 && row <= book_.keptRows_ && col <= book_.keptCols_; }
    // Cells outside the window and empty ones are dropped without an error. A later cell at the
    // same place replaces the earlier one; readXls() depends on that, because the records from
    // Biff come after those from FreeXL and have to win.
    void set(qint64 row, qint64 col, Cell cell)
    {
        if (!keeps(row, col) || cell.kind == CellKind::Empty) return;
        if (cell.value.size() > limits_.maxStringLength)
            throw Error(say("工作簿中有单元格的文本超过 %1 个字符。", "A cell of the workbook holds a text longer than %1 characters.").arg(limits_.maxStringLength));
        // keeps() has passed, so the index is in range: with 23 columns, row 2, column 3 lands at
        // 1 * 23 + 2 = 25.
        book_.cells_[static_cast<size_t>((row - 1) * book_.keptCols_ + (col - 1))] = std::move(cell);
        // rows_ and cols_ grow to the furthest filled cell, while keptRows_ and keptCols_ stay the
        // size of the storage and are what cell() computes its index with.
        book_.rows_ = std::max(book_.rows_, static_cast<int>(row));
        book_.cols_ = std::max(book_.cols_, static_cast<int>(col));
    }
    // Moves the book out, so the Builder is spent afterwards.
    Workbook take() { return std::move(book_); }
    const Limits& limits() const { return limits_; }

private:
    Limits limits_;
    Workbook book_;
};

const Cell& Workbook::cell(int row, int col) const
{
    // One shared empty cell, so that the reference returned for a place outside the grid stays
    // valid.
    static const Cell empty;
    if (row < 1 || col < 1 || row > keptRows_ || col > keptCols_) return empty;
    return cells_[static_cast<size_t>((row - 1) * keptCols_ + (col - 1))];
}

namespace {

// Being noreturn, it may end a switch case without a break; the status switch in readXls() relies
// on that.
[[noreturn]] void fail(const QString& text) { throw Error(text); }

// The array also holds a terminating zero, which is why readBytes() passes the length 8 with it.
const char kOle2[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// ---------------------------------------------------------------- .xls through FreeXL

// FreeXL is not safe on every damaged file (crafted strings can make it overrun its buffers), so
// it runs in a child process of its own with a cap on memory and time: the child sends the cells
// back through a pipe, and whatever becomes of it, the program gets cells or a clear error.
#if defined(__SANITIZE_ADDRESS__)
[[maybe_unused]] constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// readXls() leaves out the cap on address space when this is true.
[[maybe_unused]] constexpr bool kAddressSanitizer = true;
#else
[[maybe_unused]] constexpr bool kAddressSanitizer = false;
#endif
#else
[[maybe_unused]] constexpr bool kAddressSanitizer = false;
#endif

// The first byte of the child's answer. After Ok come cell records up to the end; after any other
// status come two qint32 values, which hold FreeXL's code for Open, the row and column for Cell,
// and 0 for the rest.
enum class XlsStatus : char { Ok = 'K', Open = 'O', Password = 'P', NoSheet = 'S', Sheet = 'R', Cell = 'C' };

// The answer being built. A cell record is row and column as quint32 from 1, a kind letter, and
// then a double for 'N', one byte for 'B' or 'E', or a quint32 length and UTF-8 bytes for 'T'.
// Values go in as raw memory without padding, which works because both ends are the same program;
// the types put here must match those taken out through WireReader.
struct Wire {
    std::string bytes;
    void put(const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); }
    template <typename T>
    void put(T v) { put(&v, sizeof v); }
};

// FreeXL passes over formula results, booleans and errors (it reads a boolean as the number 1
// or 0). One walk of the first worksheet's records in the file's "Workbook" stream finds them.
class Biff {
public:
    // Keeps a reference, so the file's bytes must outlive this object.
    explicit Biff(const QByteArray& file) : f_(file) {}

    // The cells of the first worksheet's FORMULA and BOOLERR records, as wire records; nothing
    // when the file is not laid out as expected (FreeXL has read what it could).
    void cells(Wire& w, const Limits& limits)
    {
        // The stream's sectors may lie scattered over the file. They are joined first, so that the
        // walk below can use plain offsets into one string.
        const std::string book = workbookStream();
        if (book.size() < 8) return;
        // The first worksheet's BOF offset from the first BOUNDSHEET of type worksheet.
        size_t pos = 0;
        qint64 sheet = -1;
        while (pos + 4 <= book.size() && sheet < 0) {
            // A record is a 16-bit type, a 16-bit length and then that many bytes, so the next one
            // starts 4 + len further on. A length that runs past the stream ends the walk.
            const unsigned type = u16(book, pos), len = u16(book, pos + 2);
            if (pos + 4 + len > book.size()) return;
            if (type == 0x0A) break; // end of the workbook globals
            // A BOUNDSHEET record starts with the stream offset of its sheet, and the low half of
            // its byte 5 is the kind of sheet, 0 for a worksheet. Chart and macro sheets are
            // passed over this way.
            if (type == 0x85 && len >= 6 && (static_cast<unsigned char>(book[pos + 4 + 5]) & 0x0F) == 0) sheet = u32(book, pos + 4);
            pos += 4 + len;
        }
        // The offset comes from the file, so it is checked before the record header there is read.
        if (sheet < 0 || static_cast<size_t>(sheet) + 4 > book.size()) return;
        pos = static_cast<size_t>(sheet);
        if (u16(book, pos) != 0x809) return;
        int pendingRow = 0, pendingCol = 0; // a formula whose text follows in a STRING record
        while (pos + 4 <= book.size()) {
            const unsigned type = u16(book, pos), len = u16(book, pos + 2);
            const size_t d = pos + 4;
            if (d + len > book.size()) return;
            // Moved on before the record is looked at, so that each continue below goes to the
            // next record and cannot repeat this one.
            pos = d + len;
            if (type == 0x0A) return;
            if ((type == 0x06 || type == 0x205) && len >= 8) {
                // FORMULA and BOOLERR records both begin with row and column counted from 0; the
                // wire counts from 1.
                const int row = u16(book, d) + 1, col = u16(book, d + 2) + 1;
                // A formula still waiting for its text is forgotten at the next cell, so that a
                // later STRING record is not credited to it. A formula outside the window also
                // leaves 0 here, and its text is then ignored.
                pendingRow = 0;
                if (row > limits.maxRows || col > limits.maxCols) continue;
                auto head = [&](char kind) {
                    w.put(static_cast<quint32>(row));
                    w.put(static_cast<quint32>(col));
                    w.put(kind);
                };
                if (type == 0x205) {
                    // Byte 6 of a BOOLERR record is the value, and byte 7 tells whether it is an
                    // error code or a boolean.
                    head(book[d + 7] ? 'E' : 'B');
                    w.put(static_cast<quint8>(book[d + 6]));
                    continue;
                }
                if (len < 14) continue;
                // The result of a formula fills 8 bytes from offset 6. If the last two are 0xFFFF
                // it is no number and its first byte names the kind; otherwise the 8 bytes are a
                // double.
                if (u16(book, d + 12) != 0xFFFF) {
                    double v = 0;
                    std::memcpy(&v, book.data() + d + 6, sizeof v);
                    head('N');
                    w.put(v);
                    continue;
                }
                switch (book[d + 6]) {
                case 0: pendingRow = row, pendingCol = col; break; // the text follows
                case 1: head('B'); w.put(static_cast<quint8>(book[d + 8])); break;
                case 2: head('E'); w.put(static_cast<quint8>(book[d + 8])); break;
                // An empty text has no STRING record to wait for, so a text of length 0 is sent at
                // once.
                case 3: head('T'); w.put(quint32{0}); break;
                default: break;
                }
            } else if (type == 0x207 && pendingRow && len >= 3) {
                const unsigned count = u16(book, d);
                // The lowest bit of the flag byte tells 16-bit characters from 8-bit ones.
                const bool wide = book[d + 2] & 1;
                std::string utf8;
                for (unsigned k = 0; k < count; ++k) {
                    const size_t at = d + 3 + (wide ? 2 * k : k);
                    // The count may promise more characters than the record holds; the text then
                    // ends with the record.
                    if (at + (wide ? 2 : 1) > d + len) break;
                    appendUtf8(utf8, wide ? u16(book, at) : static_cast<unsigned char>(book[at]));
                }
                w.put(static_cast<quint32>(pendingRow));
                w.put(static_cast<quint32>(pendingCol));
                w.put('T');
                w.put(static_cast<quint32>(utf8.size()));
                w.put(utf8.data(), utf8.size());
                pendingRow = 0;
            }
        }
    }

private:
    // Puts the value together from little-endian bytes and checks no bounds: the callers have
    // tested the length before.
    static unsigned u16(const std::string& b, size_t at)
    {
        return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
    }
    static quint32 u32(const std::string& b, size_t at) { return u16(b, at) | static_cast<quint32>(u16(b, at + 2)) << 16; }
    // A place outside the file reads as the end-of-chain mark, so a damaged offset ends a walk and
    // does not read past the bytes.
    quint32 fileU32(qint64 at) const
    {
        if (at < 0 || at + 4 > f_.size()) return 0xFFFFFFFE;
        quint32 v = 0;
        std::memcpy(&v, f_.constData() + at, 4);
        return v;
    }
    // c is one 16-bit unit at most, so three bytes are enough: 0x20AC becomes E2 82 AC.
    static void appendUtf8(std::string& out, unsigned c)
    {
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD; // half of a pair: not worth joining here
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // A chain of sectors (big or mini) read into one string, at most limit bytes.
    std::string chain(quint32 start, const std::vector<quint32>& table, qint64 sectorSize,
                      const std::function<qint64(quint32)>& offset, qint64 limit) const
    {
        std::string out;
        // Ends a chain that loops back on itself, as a damaged table may have it. The marks for
        // end and free sectors need no test of their own, since they lie beyond the table's size.
        std::vector<bool> seen(table.size(), false);
        for (quint32 s = start; s < table.size() && !seen[s] && static_cast<qint64>(out.size()) < limit; s = table[s]) {
            seen[s] = true;
            const qint64 at = offset(s);
            if (at < 0 || at + sectorSize > f_.size()) break;
            out.append(f_.constData() + at, static_cast<size_t>(sectorSize));
        }
        // Whole sectors were appended, so the rest of the last one is cut off: a limit of 700 with
        // 512-byte sectors reads 1024 bytes and keeps 700.
        if (static_cast<qint64>(out.size()) > limit) out.resize(static_cast<size_t>(limit));
        return out;
    }
    std::string workbookStream() const
    {
        // From here on the fixed offsets inside the 512-byte header can be read directly.
        if (f_.size() < 512) return {};
        const unsigned shift = static_cast<unsigned char>(f_[0x1E]) | static_cast<unsigned char>(f_[0x1F]) << 8;
        // The sector size is a power of two, 512 bytes for 9 and 4096 for 12; with any other value
        // the stream is not looked for.
        if (shift != 9 && shift != 12) return {};
        const qint64 sector = qint64{1} << shift;
        // The header takes the place of one sector, so sector 0 starts after it: with 512-byte
        // sectors, sector 3 lies at (3 + 1) * 512 = 2048.
        auto at = [&](quint32 s) { return (static_cast<qint64>(s) + 1) * sector; };
        // The allocation table: its sectors are listed in the header, then in DIFAT sectors.
        std::vector<quint32> fatSectors;
        const quint32 fatCount = fileU32(0x2C);
        // The header has room for 109 numbers: 0x4C + 109 * 4 = 512, where it ends.
        for (int k = 0; k < 109 && fatSectors.size() < fatCount; ++k) fatSectors.push_back(fileU32(0x4C + 4 * k));
        quint32 difat = fileU32(0x44);
        // A DIFAT sector holds sector / 4 - 1 table sector numbers, 127 for 512 bytes, and the
        // number of the next DIFAT sector in its last four bytes. The count of hops bounds a chain
        // that does not end by itself.
        for (int hops = 0; difat < 0xFFFFFFFA && fatSectors.size() < fatCount && hops < 1 << 16; ++hops) {
            const qint64 base = at(difat);
            for (qint64 k = 0; k < sector / 4 - 1 && fatSectors.size() < fatCount; ++k) fatSectors.push_back(fileU32(base + 4 * k));
            difat = fileU32(base + sector - 4);
        }
        std::vector<quint32> fat;
        for (quint32 s : fatSectors) {
            // The table is part of the file, so one larger than the file must repeat sectors or
            // point outside it. Stopping here keeps a false sector count from filling memory.
            if (static_cast<qint64>(fat.size()) * 4 > f_.size()) break;
            for (qint64 k = 0; k < sector / 4; ++k) fat.push_back(fileU32(at(s) + 4 * k));
        }
        // The directory's length is not read from the header, so the file size serves as its
        // limit.
        const std::string dir = chain(fileU32(0x30), fat, sector, at, f_.size());
        quint32 rootStart = 0xFFFFFFFE;
        qint64 rootSize = 0;
        // Directory entries are 128 bytes each: the name in UTF-16, its length in bytes at 0x40,
        // the kind at 0x42, the first sector at 0x74 and the size at 0x78.
        for (size_t e = 0; e + 128 <= dir.size(); e += 128) {
            const unsigned nameBytes = u16(dir, e + 0x40);
            const int kind = dir[e + 0x42];
            const quint32 start = u32(dir, e + 0x74);
            const qint64 size = u32(dir, e + 0x78);
            // Kind 5 is the root entry. It stands first in the directory, so its chain is known by
            // the time a small stream needs it.
            if (kind == 5) {
                rootStart = start;
                rootSize = size;
            }
            // Kind 2 is a stream. The length counts the terminating zero, and 64 is the size of
            // the name field, so the loop below stays inside it.
            if (kind != 2 || nameBytes < 2 || nameBytes > 64) continue;
            std::string name;
            // Takes the low byte of each UTF-16 unit and leaves out the terminator: "Workbook" has
            // nameBytes 18, and k runs from 0 to 14.
            for (unsigned k = 0; k + 2 < nameBytes; k += 2) name += static_cast<char>(dir[e + k]);
            if (name != "Workbook" && name != "Book") continue;
            // The header field at 0x38 is the size from which a stream lies in ordinary sectors;
            // smaller ones go the way below.
            if (size >= static_cast<qint64>(u32(std::string(f_.constData() + 0x38, 4), 0)))
                return chain(start, fat, sector, at, size);
            // A small stream lives in the mini stream, 64-byte sectors inside the root's chain.
            const std::string mini = chain(rootStart, fat, sector, at, rootSize);
            const std::string miniFatBytes = chain(fileU32(0x3C), fat, sector, at, f_.size());
            std::vector<quint32> miniFat;
            for (size_t k = 0; k + 4 <= miniFatBytes.size(); k += 4) miniFat.push_back(u32(miniFatBytes, k));
            std::string out;
            std::vector<bool> seen(miniFat.size(), false);
            // The same walk as chain(), with the same guard against loops, but its sectors are cut
            // from the mini stream just joined and not from the file.
            for (quint32 s = start; s < miniFat.size() && !seen[s] && static_cast<qint64>(out.size()) < size; s = miniFat[s]) {
                seen[s] = true;
                if ((s + 1) * qint64{64} > static_cast<qint64>(mini.size())) break;
                out.append(mini, s * size_t{64}, 64);
            }
            if (static_cast<qint64>(out.size()) > size) out.resize(static_cast<size_t>(size));
            return out;
        }
        return {};
    }

    const QByteArray& f_;
};

// In the child: reads the memory file with FreeXL and encodes the result.
Wire xlsChild(int fd, const QByteArray& bytes, const Limits& limits)
{
    // Cells gather here and leave the child only after the whole sheet has been read. status()
    // answers with a fresh Wire, so a failure half way sends no cells.
    Wire w;
#ifdef TESSALY_FUZZING
    // The fuzz target walks the records only: FreeXL's own faults stay in its child process.
    w.put(XlsStatus::Ok);
    Biff(bytes).cells(w, limits);
    return w;
#endif
    char path[64];
    // FreeXL opens a workbook by path, and this gives the memory file one without a copy on disk.
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const void* handle = nullptr;
    auto status = [&](XlsStatus st, qint32 a = 0, qint32 b = 0) {
        if (handle) freexl_close(handle);
        Wire e;
        e.put(st);
        e.put(a);
        e.put(b);
        return e;
    };
    const int rc = freexl_open(path, &handle);
    if (rc != FREEXL_OK) return status(XlsStatus::Open, rc);
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return status(XlsStatus::Password);
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) return status(XlsStatus::NoSheet);
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK || freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
        return status(XlsStatus::Sheet);
    // max() comes before the cast, since a negative limit would turn into a huge unsigned number.
    const unsigned int lastRow = std::min<unsigned int>(rows, static_cast<unsigned int>(std::max(0, limits.maxRows)));
    const unsigned int lastCol = std::min<unsigned int>(cols, static_cast<unsigned int>(std::max(0, limits.maxCols)));
    w.put(XlsStatus::Ok);
    for (unsigned int r = 0; r < lastRow; ++r) {
        for (unsigned int c = 0; c < lastCol; ++c) {
            FreeXL_CellValue v{};
            if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &v) != FREEXL_OK)
                return status(XlsStatus::Cell, static_cast<qint32>(r + 1), static_cast<qint32>(c + 1));
            double number = 0;
            const char* text = nullptr;
            switch (v.type) {
            case FREEXL_CELL_INT: number = v.value.int_value; break;
            case FREEXL_CELL_DOUBLE: number = v.value.double_value; break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // FreeXL hands dates and times over as text, so they arrive as Text cells and not as
            // numbers.
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: text = v.value.text_value ? v.value.text_value : ""; break;
            // Cells of any other type send nothing here; formula results, booleans and errors
            // follow from Biff.
            default: continue;
            }
            w.put(static_cast<quint32>(r + 1));
            w.put(static_cast<quint32>(c + 1));
            if (text) {
                // Four bytes a character at most; anything longer is refused by the reader anyway.
                const auto n = static_cast<quint32>(strnlen(text, static_cast<size_t>(limits.maxStringLength) * 4 + 1));
                w.put('T');
                w.put(n);
                w.put(text, n);
            } else {
                w.put('N');
                w.put(number);
            }
        }
    }
    freexl_close(handle);
    // Has to come after FreeXL's cells, because the later record wins in Builder::set(): a boolean
    // that FreeXL gave as the number 1 becomes TRUE.
    Biff(bytes).cells(w, limits);
    return w;
}

// write() may take only part of the bytes, so the loop goes on from there. It is marked
// maybe_unused because the fuzzing build has no child to write from.
[[maybe_unused]] void writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Decodes what the child sent.
class WireReader {
public:
    // Values must be taken in the order and with the types they were put in, because nothing in
    // the bytes marks where a field begins.
    explicit WireReader(const QByteArray& b) : b_(b) {}
    template <typename T>
    T get()
    {
        T v{};
        need(sizeof v);
        // Fields are packed, so a value may lie unaligned; memcpy() can read it there where a cast
        // pointer could not.
        std::memcpy(&v, b_.constData() + pos_, sizeof v);
        pos_ += sizeof v;
        return v;
    }
    QString text(quint32 n)
    {
        need(n);
        const QString s = QString::fromUtf8(b_.constData() + pos_, static_cast<qsizetype>(n));
        pos_ += n;
        return s;
    }
    bool atEnd() const { return pos_ >= b_.size(); }

private:
    // Takes qint64, so that a quint32 length from the wire is added and compared without wrapping.
    // An answer that stops inside a record ends here.
    void need(qint64 n)
    {
        if (n < 0 || pos_ + n > b_.size()) fail(say("该文件不是可读取的 Excel 工作簿(读取中途停止)。", "The file is no readable .xls workbook (its reader stopped half way)."));
    }
    const QByteArray& b_;
    qint64 pos_ = 0;
};

// A code that is not listed also reads as "#N/A", so the cell stays an error and does not turn
// empty.
QString errorCode(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#N/A");
    }
}

// Copies the bytes into a memory file, lets a forked child parse it and collects the answer from a
// pipe. Nothing is decoded before the time, the size and the child's exit status have been
// checked.
void readXls(const QByteArray& bytes, Builder& out)
{
    const QString cannot = say("无法读取工作簿(%1)。", "The workbook cannot be read: %1.");
    const int fd = memfd_create("tessaly-xls", MFD_CLOEXEC);
    if (fd < 0) fail(cannot.arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Closes what is open on each way out, the throws below included; -1 marks a slot with nothing
    // in it.
    struct Fds {
        int a = -1, b = -1, c = -1;
        ~Fds()
        {
            for (int f : {a, b, c})
                if (f >= 0) ::close(f);
        }
    } fds{fd};
    qint64 written = 0;
    while (written < bytes.size()) {
        // pwrite() may store only part of the bytes, so the offset moves on by what it reports.
        const ssize_t n = ::pwrite(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written), written);
        if (n <= 0) fail(cannot.arg(QString::fromLocal8Bit(std::strerror(errno))));
        written += n;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) fail(cannot.arg(QString::fromLocal8Bit(std::strerror(errno))));
    fds.b = pipeFds[0];
    fds.c = pipeFds[1];
    const Limits limits = out.limits();
#ifdef TESSALY_FUZZING
    // Encoding and decoding run in one process here, and the constants below pass the tests that
    // otherwise judge the child.
    const QByteArray reply = QByteArray::fromStdString(xlsChild(fd, bytes, limits).bytes);
    const bool late = false, overrun = false;
    const int wstatus = 0;
#else
    const pid_t child = ::fork();
    if (child < 0) fail(cannot.arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (child == 0) {
        ::close(pipeFds[0]);
        // A gigabyte beyond what the process already maps (not under the address sanitizer,
        // which maps far more than it uses).
        if (!kAddressSanitizer) {
            unsigned long pages = 0;
            if (FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
                std::fclose(f);
            }
            // Counted on top of what the fork inherited: a program that maps 300 MB gives its
            // child 300 MB and 1 GB more. A fixed cap below the inherited size would make the
            // child's next mapping fail.
            const rlim_t memory = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
            const struct rlimit as{memory, memory};
            ::setrlimit(RLIMIT_AS, &as);
        }
        // 20 seconds of processor time, after which the kernel ends the child with a signal and
        // the exit status test below reports it.
        const struct rlimit cpu{20, 20};
        ::setrlimit(RLIMIT_CPU, &cpu);
        // The _exit() after this leaves out the exit handlers and the buffered output that the
        // child inherited from the program.
        writeAll(pipeFds[1], xlsChild(fd, bytes, limits).bytes);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // The parent's copy of the write end had to be closed, or read() would not see the end of the
    // answer when the child exits. The -1 keeps Fds from closing the same number again.
    fds.c = -1;
    // Read what the child sends, within a cap and a time limit.
    QByteArray reply;
    // One limit for the whole answer: poll() gets what is left of it, not a fresh 30 seconds each
    // round.
    QDeadlineTimer deadline(30000);
    bool overrun = false, late = false;
    char buf[65536];
    for (;;) {
        struct pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR) continue;
        // Time running out and a failing poll() are treated alike.
        if (ready <= 0) {
            late = true;
            break;
        }
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buf, n);
        if (reply.size() > limits.maxPartBytes) {
            overrun = true;
            break;
        }
    }
    // Before waitpid(), because a child that still writes may be blocked on the full pipe and
    // would not end by itself.
    if (late || overrun) ::kill(child, SIGKILL);
    int wstatus = 0;
    // Collects the child so that it does not remain as a zombie; the loop repeats only when a
    // signal interrupts the wait.
    while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
    }
#endif
    // These two are told first, because the child was killed in both cases and its exit status
    // would read as a damaged file.
    if (late) fail(say("读取该 Excel 工作簿用时太长,未读取。", "The .xls workbook took too long to read and is not read."));
    if (overrun) fail(say("该 Excel 工作簿的单元格超过 %1 MB,未读取。", "The .xls workbook holds more than %1 MB of cells and is not read.").arg(limits.maxPartBytes >> 20));
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0)
        fail(say("该文件不是可读取的 Excel 工作簿(内容已损坏)。", "The file is no readable .xls workbook (its contents are damaged)."));

    WireReader in(reply);
    const auto st = static_cast<XlsStatus>(in.get<char>());
    if (st != XlsStatus::Ok) {
        const qint32 a = in.get<qint32>(), b = in.get<qint32>();
        switch (st) {
        case XlsStatus::Open: fail(say("该文件不是可读取的 Excel 工作簿(已损坏或格式未知,代码 %1)。", "The file is no readable .xls workbook (damaged or of an unknown kind, code %1).").arg(a));
        case XlsStatus::Password: fail(say("该工作簿有密码保护,无法读取。", "The workbook is protected by a password and cannot be read."));
        case XlsStatus::NoSheet: fail(say("该工作簿中没有工作表。", "The workbook holds no worksheet."));
        case XlsStatus::Cell: fail(say("第 %1 行第 %2 列的单元格无法读取。", "The cell in row %1, column %2 cannot be read.").arg(a).arg(b));
        default: fail(say("无法读取第一个工作表。", "The first worksheet cannot be read."));
        }
    }
    // The answer has neither a count nor an end mark, so records are read until the bytes run out.
    while (!in.atEnd()) {
        const quint32 row = in.get<quint32>(), col = in.get<quint32>();
        Cell cell;
        switch (in.get<char>()) {
        case 'T':
            cell.kind = CellKind::Text;
            cell.value = in.text(in.get<quint32>());
            break;
        case 'B':
            cell.kind = CellKind::Boolean;
            cell.number = in.get<quint8>() ? 1 : 0;
            break;
        case 'E':
            cell.kind = CellKind::Error;
            cell.value = errorCode(in.get<quint8>());
            break;
        // 'N', the one kind left, is a double.
        default:
            cell.kind = CellKind::Number;
            cell.number = in.get<double>();
            if (!std::isfinite(cell.number)) fail(say("工作簿已损坏:第 %1 行有单元格的数字无效。", "The workbook is damaged: the cell in row %1 holds no number.").arg(row));
        }
        out.set(row, col, std::move(cell));
    }
}

// ---------------------------------------------------------------- .xlsx through minizip

struct MemoryFile {
    // What minizip sees as an open file. pos does not pass the size, since memSeek() refuses to go
    // further and memRead() stops there.
    const QByteArray* bytes = nullptr;
    ZPOS64_T pos = 0;
};

// minizip hands in io.opaque and passes what is returned here to the other callbacks as their
// stream, so the MemoryFile itself serves as the handle and the file name is ignored.
voidpf ZCALLBACK memOpen(voidpf opaque, const void*, int) { return opaque; }
uLong ZCALLBACK memRead(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* f = static_cast<MemoryFile*>(stream);
    const auto total = static_cast<ZPOS64_T>(f->bytes->size());
    if (f->pos >= total) return 0;
    // At most what is left of the file, so a read near the end comes back short.
    const uLong n = static_cast<uLong>(std::min<ZPOS64_T>(size, total - f->pos));
    std::memcpy(buf, f->bytes->constData() + f->pos, n);
    f->pos += n;
    return n;
}
// Reports that nothing was written; the archive is only read.
uLong ZCALLBACK memWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK memTell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->pos; }
long ZCALLBACK memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* f = static_cast<MemoryFile*>(stream);
    const auto total = static_cast<ZPOS64_T>(f->bytes->size());
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = f->pos;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = total;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    // Written as a subtraction, so that base + offset cannot wrap: with 100 bytes, base 90 and
    // offset 20, 90 is more than 80 and the seek is refused.
    if (offset > total || base > total - offset) return -1;
    f->pos = base + offset;
    return 0;
}
// The bytes belong to the caller, so there is nothing to release.
int ZCALLBACK memClose(voidpf, voidpf) { return 0; }
int ZCALLBACK memError(voidpf, voidpf) { return 0; }

class Zip {
public:
    // Lists the entries once and refuses too many or encrypted ones before any part is inflated.
    // openPart() then finds a part by the position stored here.
    Zip(const QByteArray& bytes, const Limits& limits) : limits_(limits)
    {
        // Only the address is kept, so the caller's bytes must outlive the Zip. minizip in turn
        // gets the address of file_, which is why a Zip cannot be copied.
        file_.bytes = &bytes;
        zlib_filefunc64_def io{};
        io.zopen64_file = memOpen;
        io.zread_file = memRead;
        io.zwrite_file = memWrite;
        io.ztell64_file = memTell;
        io.zseek64_file = memSeek;
        io.zclose_file = memClose;
        io.zerror_file = memError;
        io.opaque = &file_;
        zip_.reset(unzOpen2_64("", &io));
        if (!zip_.get()) fail(say("工作簿已损坏:无法读取其内容目录(文件不完整或不是 Excel 工作簿)。", "The workbook is damaged: its contents list cannot be read (truncated or no .xlsx file)."));
        int count = 0;
        for (int rc = unzGoToFirstFile(zip_.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip_.get())) {
            // Counts entries as they are listed, not by entries_.size(), which would miss repeated
            // names.
            if (++count > limits_.maxEntries) fail(say("工作簿包含的部分太多。", "The workbook holds too many parts."));
            char name[1024];
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(zip_.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
                fail(say("工作簿已损坏:有一部分无法列出。", "The workbook is damaged: a part cannot be listed."));
            if (info.flag & 1) fail(say("工作簿含有加密的部分,无法读取。", "The workbook holds an encrypted part and cannot be read."));
            Entry e;
            if (unzGetFilePos64(zip_.get(), &e.pos) != UNZ_OK) fail(say("工作簿已损坏:有一部分无法列出。", "The workbook is damaged: a part cannot be listed."));
            e.compressed = info.compressed_size;
            // Kept in lower case, because a reference may differ from the entry's name in case. Of
            // two entries with the same name emplace() keeps the first.
            entries_.emplace(QString::fromUtf8(name).toLower(), e);
        }
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool has(const QString& name) const { return entries_.count(name.toLower()) > 0; }

    // Opens a part for reading; read() then gives its inflated bytes chunk by chunk.
    void openPart(const QString& name)
    {
        // The archive handle has one current part, so opening another ends the one before.
        closePart();
        const auto it = entries_.find(name.toLower());
        if (it == entries_.end()) fail(say("工作簿已损坏:缺少部分 \"%1\"。", "The workbook is damaged: the part \"%1\" is missing.").arg(name));
        unz64_file_pos pos = it->second.pos;
        if (unzGoToFilePos64(zip_.get(), &pos) != UNZ_OK || unzOpenCurrentFile(zip_.get()) != UNZ_OK)
            fail(say("工作簿已损坏:部分 \"%1\" 无法打开。", "The workbook is damaged: the part \"%1\" cannot be opened.").arg(name));
        open_ = true;
        part_ = name;
        compressed_ = it->second.compressed;
        inflated_ = 0;
    }
    // The next bytes of the open part; empty at its end. Throws past the caps or on damage.
    QByteArray read()
    {
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        const int n = unzReadCurrentFile(zip_.get(), chunk.data(), static_cast<unsigned>(chunk.size()));
        if (n < 0) fail(say("工作簿已损坏:部分 \"%1\" 无法解压。", "The workbook is damaged: the part \"%1\" cannot be unpacked.").arg(part_));
        chunk.truncate(n);
        // The caps below work on the bytes really inflated, not on the size the archive states.
        inflated_ += n;
        if (inflated_ > limits_.maxPartBytes)
            fail(say("工作簿的部分 \"%1\" 解压后超过 %2 MB,未读取。", "The workbook part \"%1\" unpacks to more than %2 MB and is not read.").arg(part_).arg(limits_.maxPartBytes >> 20));
        // With the default limits a part of 10000 packed bytes is refused once it reaches 2010000,
        // where the quotient is 201; small parts pass whatever their ratio. The divisor is at
        // least 1, since an entry may state a packed size of 0.
        if (inflated_ > limits_.ratioFloor && inflated_ / std::max<ZPOS64_T>(compressed_, 1) > static_cast<ZPOS64_T>(limits_.maxRatio))
            fail(say("工作簿的部分 \"%1\" 解压后远大于压缩前,未读取。", "The workbook part \"%1\" unpacks far beyond its packed size and is not read.").arg(part_));
        if (n == 0) {
            // Cleared before the close, so that closePart() does not close again when the next
            // line throws. minizip compares the check sum on closing a part read to its end, so a
            // caller that stops early goes without that test.
            open_ = false;
            if (unzCloseCurrentFile(zip_.get()) != UNZ_OK)
                fail(say("工作簿已损坏:部分 \"%1\" 的校验和不符。", "The workbook is damaged: the part \"%1\" fails its check sum.").arg(part_));
        }
        return chunk;
    }
    void closePart()
    {
        if (open_) unzCloseCurrentFile(zip_.get());
        open_ = false;
    }

private:
    struct Entry {
        unz64_file_pos pos{};
        ZPOS64_T compressed = 0;
    };
    Limits limits_;
    // Declared before zip_ and so destroyed after it: the handle's callbacks still find it while
    // the archive is being closed.
    MemoryFile file_;
    // Closed also when the constructor throws half way.
    struct Closer {
        void operator()(void* z) const { unzClose(z); }
    };
    std::unique_ptr<void, Closer> zip_;
    std::map<QString, Entry> entries_;
    bool open_ = false;
    QString part_;
    ZPOS64_T compressed_ = 0;
    qint64 inflated_ = 0;
};

// Reads one part as XML, fed to the reader as it inflates, so a long sheet is never held whole.
class XmlPart {
public:
    // Holds the part open for its own lifetime and closes it in the destructor, also after a throw
    // or an early return. Two of these on the same Zip must not overlap, because opening the
    // second ends the first.
    XmlPart(Zip& zip, const QString& name) : zip_(zip), name_(name) { zip_.openPart(name); }
    ~XmlPart() { zip_.closePart(); }

    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const QXmlStreamReader::TokenType t = xml_.readNext();
            // Entities are declared inside a document type declaration, so refusing it also keeps
            // a small part from expanding into a huge text.
            if (t == QXmlStreamReader::DTD)
                fail(say("工作簿的部分 \"%1\" 含有文档类型声明,未读取。", "The workbook part \"%1\" holds a document type declaration and is not read.").arg(name_));
            if (t != QXmlStreamReader::Invalid) return t;
            // Running out of input is the one error that is no damage. The reader starts without
            // data, so the first call already comes through here, gets a chunk and tries again.
            if (xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError || ended_)
                fail(say("工作簿的部分 \"%1\" 已损坏(%2)。", "The workbook part \"%1\" is damaged: %2.").arg(name_, xml_.errorString()));
            const QByteArray more = zip_.read();
            if (more.isEmpty()) {
                ended_ = true;
                fail(say("工作簿的部分 \"%1\" 已损坏:内容不完整。", "The workbook part \"%1\" is damaged: it ends too early.").arg(name_));
            }
            xml_.addData(more);
        }
    }
    QXmlStreamReader& xml() { return xml_; }
    // Compares the local name only, whatever the namespace; an attribute that is absent gives an
    // empty string.
    QString attribute(const char* localName) const
    {
        for (const QXmlStreamAttribute& a : xml_.attributes())
            if (a.name() == QLatin1String(localName)) return a.value().toString();
        return {};
    }

private:
    Zip& zip_;
    QString name_;
    QXmlStreamReader xml_;
    bool ended_ = false;
};

bool isStart(const QXmlStreamReader& x, const char* name)
{
    return x.tokenType() == QXmlStreamReader::StartElement && x.name() == QLatin1String(name);
}
bool isEnd(const QXmlStreamReader& x, const char* name)
{
    return x.tokenType() == QXmlStreamReader::EndElement && x.name() == QLatin1String(name);
}

// Follows the runs of a string item: its text is the <t> of the runs, phonetic runs left out.
struct RunText {
    // Open phonetic runs. An item whose text is "東京" with the reading "とうきょう" in a phonetic run
    // yields only "東京", since takes() wants this to be 0.
    int phonetic = 0;
    bool inText = false;
    // True when the token opened or closed a run element.
    bool follow(const QXmlStreamReader& r)
    {
        if (isStart(r, "rPh"))
            ++phonetic;
        else if (isEnd(r, "rPh"))
            --phonetic;
        else if (isStart(r, "t"))
            inText = true;
        else if (isEnd(r, "t"))
            inText = false;
        else
            return false;
        return true;
    }
    bool takes() const { return inText && phonetic == 0; }
};

// "_x000D_" and the like stand for characters XML cannot carry.
QString unescape(const QString& s)
{
    if (!s.contains(QLatin1String("_x"))) return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // The pattern is seven characters long, so its last one is at i + 6. In "a_x000D_b" the
        // seven become one carriage return, and i += 6 together with the loop's own step moves to
        // "b".
        if (s[i] == QLatin1Char('_') && i + 6 < s.size() && s[i + 1] == QLatin1Char('x') && s[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = s.mid(i + 2, 4).toUShort(&ok, 16);
            // Four characters that are no hexadecimal number, as in "_xyz12_", leave the text as
            // it stands.
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

struct Relationship {
    QString type;
    QString target;
};

// A target relative to the folder of the part whose relationships name it.
QString resolve(const QString& base, const QString& target)
{
    // From "xl/workbook.xml", the target "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml".
    // A target with a leading slash counts from the root of the archive, and the slash goes
    // because the entry names are without one.
    QStringList parts;
    QString path = target;
    if (path.startsWith(QLatin1Char('/')))
        path = path.mid(1);
    else {
        parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!parts.isEmpty()) parts.removeLast(); // the part's own name
    }
    for (const QString& p : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".")) continue;
        if (p == QLatin1String("..")) {
            // A ".." at the root is dropped, so the result does not climb out of the archive's own
            // names.
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts << p;
    }
    return parts.join(QLatin1Char('/'));
}

QString relsOf(const QString& part)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". For the empty name, which stands for
    // the package itself, slash is -1 and the result is "_rels/.rels".
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QHash<QString, Relationship> readRelationships(Zip& zip, const QString& part)
{
    QHash<QString, Relationship> out;
    const QString rels = relsOf(part);
    // A part without relations is no error here; the caller decides whether one it needs is
    // missing.
    if (!zip.has(rels)) return out;
    XmlPart x(zip, rels);
    for (auto t = x.next(); t != QXmlStreamReader::EndDocument; t = x.next()) {
        if (!isStart(x.xml(), "Relationship")) continue;
        // An external target names something outside the archive, so it must not be looked up as a
        // part.
        if (x.attribute("TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0) continue;
        if (out.size() > 10000) fail(say("工作簿的部分 \"%1\" 列出的关联太多。", "The workbook part \"%1\" lists too many relations.").arg(rels));
        out.insert(x.attribute("Id"), {x.attribute("Type"), resolve(part, x.attribute("Target"))});
    }
    return out;
}

// Compares only the end of the type, since the same relation is written with different leading
// addresses. QHash has no fixed order, so this is meant for types that occur once.
QString targetOfType(const QHash<QString, Relationship>& rels, const char* typeEnd)
{
    for (auto it = rels.cbegin(); it != rels.cend(); ++it)
        if (it->type.endsWith(QLatin1String(typeEnd))) return it->target;
    return {};
}

// The place in the result is the number by which cells refer to a text, so an empty item is pushed
// as well; leaving it out would shift all that follow.
std::vector<QString> readSharedStrings(Zip& zip, const QString& part, const Limits& limits)
{
    std::vector<QString> out;
    XmlPart x(zip, part);
    QString current;
    bool inItem = false;
    RunText run;
    for (auto t = x.next(); t != QXmlStreamReader::EndDocument; t = x.next()) {
        QXmlStreamReader& r = x.xml();
        // Consumes the tokens that open and close text and phonetic runs, so the branches below
        // see only the rest.
        if (run.follow(r)) continue;
        if (isStart(r, "si")) {
            inItem = true;
            current.clear();
        } else if (isEnd(r, "si")) {
            if (static_cast<qint64>(out.size()) >= limits.maxStrings)
                fail(say("工作簿中的文本超过 %1 个,未读取。", "The workbook holds more than %1 texts and is not read.").arg(limits.maxStrings));
            out.push_back(unescape(current));
            inItem = false;
        } else if (t == QXmlStreamReader::Characters && inItem && run.takes()) {
            current += r.text();
            // Tested while the text grows, so an overlong one ends the reading before it is held
            // whole.
            if (current.size() > limits.maxStringLength)
                fail(say("工作簿中有单元格的文本超过 %1 个字符。", "A cell of the workbook holds a text longer than %1 characters.").arg(limits.maxStringLength));
        }
    }
    return out;
}

// "BC12" -> column 55; 0 when the reference has no letters.
qint64 columnOf(const QString& ref)
{
    qint64 col = 0;
    for (QChar ch : ref) {
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z') break;
        // Base 26 with digits from 1 to 26: in "BC", B is 2 and C makes it 2 * 26 + 3 = 55. "Z" is
        // 26 and "AA" is 27.
        col = col * 26 + (u - u'A' + 1);
        // Leaving here also keeps a long run of letters from overflowing col.
        if (col > 1 << 20) return col; // far beyond any sheet: never kept
    }
    return col;
}

// Follows the tokens with a few flags: a row or cell start sets the position and clears what was
// collected, the value elements steer where characters go, and the cell's end turns the text into
// a Cell by its type. Reading stops at the first row past maxRows or at the end of the sheet data,
// so the rest of the part is not inflated.
void readSheet(Zip& zip, const QString& part, const std::vector<QString>& strings, Builder& out)
{
    XmlPart x(zip, part);
    const Limits& limits = out.limits();
    qint64 row = 0, col = 0;
    QString type, value, inline_;
    bool inCell = false, inValue = false, inInline = false;
    RunText run;
    for (auto t = x.next(); t != QXmlStreamReader::EndDocument; t = x.next()) {
        QXmlStreamReader& r = x.xml();
        if (run.follow(r)) continue;
        if (isStart(r, "row")) {
            bool ok = false;
            const qint64 n = x.attribute("r").toLongLong(&ok);
            // The row number is optional; a row without one follows the row before.
            row = ok ? n : row + 1;
            col = 0;
            if (row > limits.maxRows) return; // rows come in order: nothing further is kept
        } else if (isStart(r, "c")) {
            const QString ref = x.attribute("r");
            const qint64 c = columnOf(ref);
            // A cell without a reference sits to the right of the one before; col starts each row
            // at 0, so the first such cell gets column 1.
            col = c > 0 ? c : col + 1;
            type = x.attribute("t");
            value.clear();
            inline_.clear();
            inCell = true;
        } else if (inCell && isStart(r, "v")) {
            inValue = true;
        } else if (isEnd(r, "v")) {
            inValue = false;
        } else if (inCell && isStart(r, "is")) {
            inInline = true;
        } else if (isEnd(r, "is")) {
            inInline = false;
        } else if (t == QXmlStreamReader::Characters && inCell && out.keeps(row, col)) {
            const bool inlineText = inInline && run.takes();
            // Characters inside a cell may also belong to its formula, which is neither value nor
            // inline text and is passed over.
            if (!inValue && !inlineText) continue;
            QString& into = inValue ? value : inline_;
            into += r.text();
            if (into.size() > limits.maxStringLength)
                fail(say("工作簿中有单元格的文本超过 %1 个字符。", "A cell of the workbook holds a text longer than %1 characters.").arg(limits.maxStringLength));
        } else if (isEnd(r, "c")) {
            inCell = false;
            // Left before any conversion, so a bad value outside the window does not make the
            // workbook fail.
            if (!out.keeps(row, col)) continue;
            Cell cell;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const qint64 i = value.trimmed().toLongLong(&ok);
                // Without a shared strings part the list is empty, and any reference into it ends
                // here.
                if (!ok || i < 0 || i >= static_cast<qint64>(strings.size()))
                    fail(say("工作簿已损坏:第 %1 行有单元格指向不存在的文本。", "The workbook is damaged: the cell in row %1 names a text it does not hold.").arg(row));
                cell.kind = CellKind::Text;
                cell.value = strings[static_cast<size_t>(i)];
            } else if (type == QLatin1String("inlineStr")) {
                cell.kind = CellKind::Text;
                cell.value = unescape(inline_);
            } else if (type == QLatin1String("str") || type == QLatin1String("d")) {
                cell.kind = CellKind::Text;
                // Type "str" is the text result of a formula, and "d" a date written as text; both
                // are kept as they are written.
                cell.value = unescape(value);
            } else if (type == QLatin1String("b")) {
                cell.kind = CellKind::Boolean;
                cell.number = value.trimmed() == QLatin1String("1") ? 1 : 0;
            } else if (type == QLatin1String("e")) {
                cell.kind = CellKind::Error;
                cell.value = value.trimmed();
            } else if (!value.trimmed().isEmpty()) {
                // A cell without a type, or with one not named above, is read as a number. With a
                // blank value it stays Empty, and set() drops it.
                bool ok = false;
                const double d = value.trimmed().toDouble(&ok);
                if (!ok || !std::isfinite(d))
                    fail(say("工作簿已损坏:第 %1 行有单元格的数字无效。", "The workbook is damaged: the cell in row %1 holds no number.").arg(row));
                cell.kind = CellKind::Number;
                cell.number = d;
            }
            out.set(row, col, std::move(cell));
        } else if (isEnd(r, "sheetData")) {
            return;
        }
    }
}

// Follows the links inside the package instead of fixed part names: the package's relations name
// the workbook part, its first sheet entry gives a relation id, and the workbook's relations lead
// from that id to the sheet. The shared strings are read before the sheet, which refers to them by
// number.
void readXlsx(const QByteArray& bytes, Builder& out)
{
    Zip zip(bytes, out.limits());
    QString book = targetOfType(readRelationships(zip, QString()), "/officeDocument");
    if (book.isEmpty()) fail(say("该文件不是 Excel 工作簿:其中没有工作簿部分。", "The file is no .xlsx workbook: it names no workbook part."));

    QString firstSheetId;
    {
        // Lives only in this block, so the workbook part is closed before readRelationships()
        // opens the next one on the same Zip.
        XmlPart x(zip, book);
        for (auto t = x.next(); t != QXmlStreamReader::EndDocument && firstSheetId.isEmpty(); t = x.next()) {
            if (!isStart(x.xml(), "sheet")) continue;
            // The relation id is the "id" attribute that carries a namespace; a plain one without
            // it is not taken.
            for (const QXmlStreamAttribute& a : x.xml().attributes())
                if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty()) firstSheetId = a.value().toString();
            if (firstSheetId.isEmpty()) fail(say("工作簿已损坏:第一个工作表没有内容部分。", "The workbook is damaged: its first worksheet has no part."));
        }
    }
    if (firstSheetId.isEmpty()) fail(say("该工作簿中没有工作表。", "The workbook holds no worksheet."));
    const QHash<QString, Relationship> rels = readRelationships(zip, book);
    const auto sheet = rels.constFind(firstSheetId);
    // The first sheet may be a chart sheet, for example. It is refused, and no later sheet is
    // tried in its place.
    if (sheet == rels.cend() || !sheet->type.endsWith(QLatin1String("/worksheet")))
        fail(say("工作簿的第一张表不是工作表。", "The first sheet of the workbook is no worksheet."));
    std::vector<QString> strings;
    const QString shared = targetOfType(rels, "/sharedStrings");
    // A workbook without shared texts may lack this part; strings then stays empty.
    if (!shared.isEmpty() && zip.has(shared)) strings = readSharedStrings(zip, shared, out.limits());
    readSheet(zip, sheet->target, strings, out);
}

Workbook readBytes(const QByteArray& bytes, const Limits& limits, const QString& what)
{
    // open() has its own size tests, but fromBytes() comes here directly.
    if (bytes.size() > limits.maxFileBytes)
        fail(say("%1大于 %2 MB,未读取。", "%1 is larger than %2 MB and is not read.").arg(what).arg(limits.maxFileBytes >> 20));
    Builder out(limits);
    if (bytes.startsWith(QByteArray(kOle2, 8)))
        readXls(bytes, out);
    else if (bytes.startsWith("PK\x03\x04"))
        readXlsx(bytes, out);
    else
        fail(say("%1不是 Excel 工作簿。", "%1 is no workbook (.xls or .xlsx).").arg(what));
    return out.take();
}

} // namespace

Workbook Workbook::fromBytes(const QByteArray& bytes, const Limits& limits)
{
    return readBytes(bytes, limits, say("该文件", "The file"));
}

Workbook Workbook::open(const QString& path, const Limits& limits)
{
    // The Chinese name brings its own blank: the reasons follow it directly, as they follow "该文件".
    const QString what = say("文件 \"%1\" ", "The file \"%1\"").arg(QFileInfo(path).fileName());
    // Non-blocking, so that a named pipe or a device cannot hold the program up before the test.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fail(say("%1无法打开(%2)。", "%1 cannot be opened: %2.").arg(what, QString::fromLocal8Bit(std::strerror(errno))));
    // Closes the descriptor on each way out, the throws below included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks the open descriptor and not the path, so the tests and the bytes read concern the same
    // file even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) fail(say("%1不是普通文件。", "%1 is no regular file.").arg(what));
    if (st.st_size > limits.maxFileBytes)
        fail(say("%1大于 %2 MB,未读取。", "%1 is larger than %2 MB and is not read.").arg(what).arg(limits.maxFileBytes >> 20));
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(say("%1无法读取(%2)。", "%1 cannot be read: %2.").arg(what, QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0) break;
        bytes.append(buf, n);
        // The file may grow after fstat(), so the limit is applied again to what was really read.
        if (bytes.size() > limits.maxFileBytes)
            fail(say("%1大于 %2 MB,未读取。", "%1 is larger than %2 MB and is not read.").arg(what).arg(limits.maxFileBytes >> 20));
    }
    return readBytes(bytes, limits, what);
}

} // namespace tessaly::workbook
