// The workbook reader over files written by real writers (LibreOffice, openpyxl, xlwt), read
// back as tables; hostile and damaged files, each a clear error; a long sheet read as a stream.

#include "tessaly/workbook/workbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <map>

using namespace tessaly::workbook;

namespace {

QString fixture(const char* name) { return QStringLiteral(WORKBOOK_FIXTURES "/") + QLatin1String(name); }

const char* kindName(CellKind k)
{
    switch (k) {
    case CellKind::Empty: return "empty";
    case CellKind::Number: return "number";
    case CellKind::Text: return "text";
    case CellKind::Boolean: return "boolean";
    case CellKind::Error: return "error";
    }
    return "?";
}

// Every non-empty cell as "row,col kind text", row by row.
std::vector<std::string> table(const Workbook& b)
{
    std::vector<std::string> out;
    for (int r = 1; r <= b.rows(); ++r)
        for (int c = 1; c <= b.cols(); ++c) {
            const Cell& x = b.cell(r, c);
            if (x.kind == CellKind::Empty) continue;
            out.push_back(QStringLiteral("%1,%2 %3 %4").arg(r).arg(c).arg(QLatin1String(kindName(x.kind)), x.text()).toStdString());
        }
    return out;
}

struct FixtureCase {
    const char* file;
    int rows;
    int cols;
    std::vector<std::string> cells;
};

// LibreOffice writes its boolean of the flat document as a number with a boolean format. In
// .xls files booleans, errors and formula results come from the reader's own walk of the sheet's
// records (FreeXL passes them over).
const FixtureCase kFixtures[] = {
    {"kinds.xlsx", 2, 23,
     {"1,1 text Name", "1,2 number 12.5", "1,3 boolean TRUE", "1,4 error #N/A", "1,6 text 00123", "1,7 boolean FALSE",
      "1,17 text Q-col", "1,23 text W-col", "2,1 number 999999999.5", "2,2 number 1000000000000000000000"}},
    {"libre.xlsx", 1000, 23,
     {"1,1 text Name", "1,2 number 12.5", "1,3 number 1", "1,4 error #N/A", "1,6 text 00123", "1,7 text BoldPart",
      "1,8 text 0.1", "1,23 text W-col", "2,1 text 张三", "2,2 number -0.000123", "2,3 number 0", "2,4 error #DIV/0!",
      "2,6 text  42 ", "2,7 number 123456789012346000", "2,8 number 0.00000000000000000001", "1000,1 text row1000"}},
    {"libre.xls", 1000, 23,
     {"1,1 text Name", "1,2 number 12.5", "1,3 number 1", "1,4 error #N/A", "1,6 text 00123", "1,7 text BoldPart",
      "1,8 text 0.1", "1,23 text W-col", "2,1 text 张三", "2,2 number -0.000123", "2,3 number 0", "2,4 error #DIV/0!",
      "2,6 text  42 ",
      "2,7 number 123456789012346000", "2,8 number 0.00000000000000000001", "1000,1 text row1000"}},
    {"xlwt.xls", 2, 23,
     {"1,1 text Name", "1,2 number 12.5", "1,3 boolean TRUE", "1,4 text 00123", "1,5 number 7", "1,6 text 李四",
      "2,1 text two", "2,23 text W-col"}},
    {"formulas.xls", 1, 4, {"1,1 number 2", "1,2 text abc", "1,3 boolean TRUE", "1,4 error #DIV/0!"}},
};

class FixtureTable : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureTable, ReadsTheFirstSheetRowsToAThousandColumnsToW)
{
    const FixtureCase& c = GetParam();
    const Workbook b = Workbook::open(fixture(c.file));
    EXPECT_EQ(table(b), c.cells);
    EXPECT_EQ(b.rows(), c.rows);
    EXPECT_EQ(b.cols(), c.cols);
    // Column X, row 1001 and the second sheet are never kept.
    EXPECT_EQ(b.cell(1, 24).kind, CellKind::Empty);
    EXPECT_EQ(b.cell(1001, 1).kind, CellKind::Empty);
}

INSTANTIATE_TEST_SUITE_P(Writers, FixtureTable, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return QString::fromLatin1(info.param.file).replace('.', '_').toStdString(); });

TEST(WorkbookNumbers, ShortestDecimalWithoutExponentAtMostFifteenDigits)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {-0.0, "0"}, {12.5, "12.5"}, {0.1, "0.1"}, {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"},
        {999999999.5, "999999999.5"}, {1e21, "1000000000000000000000"}, {1e-7, "0.0000001"}, {-1234.5, "-1234.5"},
        {123456789012345678.0, "123456789012346000"}, {2.5e-3, "0.0025"}, {100, "100"}, {-7, "-7"},
        {999999999999999.0, "999999999999999"}, {1e15, "1000000000000000"}, {0.1 + 0.7, "0.8"},
        {123456.7890123456789, "123456.789012346"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Number_Text(value), QString::fromLatin1(text)) << value;
}

// ---------------------------------------------------------------- damaged and hostile files

std::map<std::string, QByteArray> unzipAll(const QString& path)
{
    std::map<std::string, QByteArray> parts;
    unzFile z = unzOpen64(QFile::encodeName(path).constData());
    for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        char name[512];
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        QByteArray data(static_cast<qsizetype>(info.uncompressed_size), '\0');
        unzOpenCurrentFile(z);
        unzReadCurrentFile(z, data.data(), static_cast<unsigned>(data.size()));
        unzCloseCurrentFile(z);
        parts[name] = data;
    }
    unzClose(z);
    return parts;
}

// kinds.xlsx again, with parts replaced; a password encrypts the named part.
void rezip(const QString& out, std::map<std::string, QByteArray> replace, const std::string& encrypted = {})
{
    auto parts = unzipAll(fixture("kinds.xlsx"));
    for (auto& [name, data] : replace) parts[name] = data;
    zipFile z = zipOpen64(QFile::encodeName(out).constData(), APPEND_STATUS_CREATE);
    for (const auto& [name, data] : parts) {
        const bool secret = name == encrypted;
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size()));
        zipOpenNewFileInZip3_64(z, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0, -MAX_WBITS,
                                DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, secret ? "secret" : nullptr, secret ? crc : 0, 0);
        zipWriteInFileInZip(z, data.constData(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The description of the error opening the path; "read" when it opened.
QString openError(const QString& path, const Limits& limits = {})
{
    try {
        Workbook::open(path, limits);
        return QStringLiteral("read");
    } catch (const Error& e) {
        return e.description();
    }
}

TEST(WorkbookHostile, EachGivesAClearError)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    const QByteArray good = readFile(fixture("kinds.xlsx"));

    writeFile(d + "truncated.xlsx", good.left(good.size() * 2 / 3));
    const QByteArray sheet = unzipAll(fixture("kinds.xlsx"))["xl/worksheets/sheet1.xml"];
    // A sheet padded with 40 MB of blanks inside a cell's text: it packs to almost nothing.
    QByteArray bomb = sheet;
    bomb.replace("<t>Name</t>", "<t>Name" + QByteArray(40 << 20, ' ') + "</t>");
    rezip(d + "bomb.xlsx", {{"xl/worksheets/sheet1.xml", bomb}});
    rezip(d + "dtd.xlsx", {{"xl/workbook.xml", "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\">"
                                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><workbook>&b;</workbook>"}});
    rezip(d + "encrypted.xlsx", {}, "xl/worksheets/sheet1.xml");
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    writeFile(d + "noise.xls", noise);
    writeFile(d + "ole2noise.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + noise);
    writeFile(d + "empty.xls", {});
    QDir(d).mkdir("folder.xlsx");
    ASSERT_EQ(mkfifo(QFile::encodeName(d + "pipe.xlsx").constData(), 0600), 0);

    const std::pair<const char*, const char*> cases[] = {
        {"truncated.xlsx", "damaged"},
        {"bomb.xlsx", "unpacks"},
        {"dtd.xlsx", "document type declaration"},
        {"encrypted.xlsx", "encrypted"},
        {"noise.xls", "is no workbook"},
        {"ole2noise.xls", "no readable .xls"},
        {"empty.xls", "is no workbook"},
        {"folder.xlsx", "no regular file"},
        {"pipe.xlsx", "no regular file"},
        {"missing.xlsx", "cannot be opened"},
        // Found by the fuzzer: FreeXL overruns a buffer on it, inside its own process.
        {WORKBOOK_FIXTURES "/freexl_overrun.xls", "no readable .xls"},
    };
    for (const auto& [file, words] : cases) {
        const QString path = QString::fromUtf8(file).startsWith('/') ? QString::fromUtf8(file) : d + file;
        const QString error = openError(path);
        EXPECT_TRUE(error.contains(QLatin1String(words))) << file << ": " << error.toStdString();
    }
    // The bomb is caught by its ratio long before it is inflated whole, and by the size cap
    // when the ratio test is off.
    Limits noRatio;
    noRatio.maxRatio = 1 << 30;
    noRatio.maxPartBytes = 8 << 20;
    EXPECT_TRUE(openError(d + "bomb.xlsx", noRatio).contains(QLatin1String("more than 8 MB")));
}

TEST(WorkbookHostile, KindComesFromTheContentAndSizesAreCapped)
{
    QTemporaryDir dir;
    const QString renamed = dir.path() + "/staff.xls";
    QFile::copy(fixture("kinds.xlsx"), renamed);
    EXPECT_EQ(Workbook::open(renamed).cell(1, 1).text(), QStringLiteral("Name"));
    const QString asXlsx = dir.path() + "/staff.xlsx";
    QFile::copy(fixture("xlwt.xls"), asXlsx);
    EXPECT_EQ(Workbook::open(asXlsx).cell(1, 6).text(), QStringLiteral("李四"));

    Limits small;
    small.maxFileBytes = 1000;
    EXPECT_TRUE(openError(renamed, small).contains(QLatin1String("larger than")));
    Limits shortTexts;
    shortTexts.maxStringLength = 4;
    EXPECT_TRUE(openError(renamed, shortTexts).contains(QLatin1String("longer than 4 characters")));
    Limits fewStrings;
    fewStrings.maxStrings = 5;
    EXPECT_TRUE(openError(fixture("libre.xlsx"), fewStrings).contains(QLatin1String("more than 5 texts")));
}

// A sheet of 100,000 rows written by libxlsxwriter (inline strings, as its streaming mode writes
// them): the reader keeps rows 1..1000 and stops, so a part cap far below the sheet's size holds.
TEST(WorkbookStream, LongSheetStopsAfterRowOneThousand)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/long.xlsx";
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int r = 0; r < 100000; ++r) {
        worksheet_write_string(sheet, r, 0, QByteArray("Staff ").append(QByteArray::number(r + 1)).constData(), nullptr);
        worksheet_write_number(sheet, r, 1, r + 1, nullptr);
        worksheet_write_string(sheet, r, 2, "Works", nullptr);
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    const qint64 sheetBytes = unzipAll(path)["xl/worksheets/sheet1.xml"].size();
    ASSERT_GT(sheetBytes, 8 << 20);

    Limits limits;
    limits.maxPartBytes = 1 << 20; // an eighth of the sheet
    const Workbook b = Workbook::open(path, limits);
    EXPECT_EQ(b.rows(), 1000);
    EXPECT_EQ(b.cell(1000, 1).text(), QStringLiteral("Staff 1000"));
    EXPECT_EQ(b.cell(1000, 2).text(), QStringLiteral("1000"));
    EXPECT_EQ(b.cell(1001, 1).kind, CellKind::Empty);
}

} // namespace
