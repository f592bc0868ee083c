// Shared helpers, the one open text file, the installation settings, stored passwords and the
// second-instance lock.

#include "app/core/helpers.h"
#include "app/core/qt_language.h"
#include "app/core/install_settings.h"
#include "app/core/password.h"
#include "app/core/single_instance.h"
#include "app/core/state.h"
#include "links/wire/serial_channel.h"
#include "platform/winapi/profile.h"
#include "platform/ui/scripted_prompts.h"
#include "tests/support/odd_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tessaly::core;
using tessaly::ui::ScopedPrompts;
using tessaly::ui::ScriptedPrompts;

namespace {

// The marker keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Permissions default to owner only because Read_Install_Settings refuses a file that others can
// read. A failed ASSERT_TRUE ends this helper but not the calling test, which goes on and fails at
// its own checks.
void writeBytes(const QString& path, const QByteArray& bytes, QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    f.setPermissions(perms);
}

// The core state is process-wide, so it is reset before and after each test; otherwise an open
// text file or a language would carry over. Clearing the clock in TearDown also covers tests that
// stop at a failed assertion.
class HelpersTest : public ::testing::Test {
protected:
    void SetUp() override { Reset_State(); }
    void TearDown() override
    {
        Reset_State();
        setNowForTests({});
    }
    QTemporaryDir dir;
};

} // namespace

TEST(ToLng, RoundsHalvesToEvenAndReadsTheLeadingNumber)
{
    struct Case {
        const char* text;
        qint32 want;
    };
    // Reading stops at the first character that cannot continue the number, so "1,5" gives 1,
    // while an exponent is still part of it. Rounding comes after that: "12.5kg" reads 12.5 and
    // goes to the even 12. A value outside 32 bits gives 0 and is not clamped, as 2147483648
    // shows. The smallest value is written as a subtraction because 2147483648 does not fit an int
    // literal.
    const Case cases[] = {
        {"7.5", 8},        {"2.5", 2},        {"3.5", 4},       {"-2.5", -2},        {"12abc", 12},
        {"abc", 0},        {"", 0},           {"  42  ", 42},   {"-17", -17},        {"1e3", 1000},
        {"0.49", 0},       {"12.5kg", 12},    {".5", 0},        {"+9", 9},           {"2147483647", 2147483647},
        {"2147483648", 0}, {"-2147483648", -2147483647 - 1}, {"99999999999x", 0}, {"1,5", 1}, {"-", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(To_Lng(QString::fromUtf8(c.text)), c.want) << c.text;
}

TEST(KeyFilter, KeepsAllowedKeysAndBackspaceAndBeepsOtherwise)
{
    ScriptedPrompts p;
    ScopedPrompts use(p);
    struct Case {
        qint16 key;
        const char* allowed;
        bool backspace;
        const char* want;
    };
    // The result is the key code as decimal text, "0" for a refused key: '5' gives "53". Letters
    // match without regard to case but keep their own code, so 'a' passes "ABC" as 97. Key 8 is
    // the backspace, which passes by the flag and not by the allowed list.
    const Case cases[] = {
        {'5', "0123456789", true, "53"},   {'.', "0123456789", true, "0"},   {'.', "0123456789.", true, "46"},
        {8, "0123456789", true, "8"},      {8, "0123456789", false, "0"},    {'a', "ABC", true, "97"},
        {'x', "0123456789", true, "0"},    {0, "0123456789", true, "0"},
    };
    int refused = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(Key_Filter(c.key, QString::fromLatin1(c.allowed), c.backspace), QString::fromLatin1(c.want)) << c.key;
        if (QByteArray(c.want) == "0") ++refused;
    }
    // One beep for each refusal: the table has four, the zero key among them.
    EXPECT_EQ(p.beeps, refused);
}

TEST_F(HelpersTest, WeekNameFollowsTheLanguage)
{
    struct Case {
        QDate date;
        qint32 language;
        const char* want;
    };
    // 1 March 2009 is a Sunday and 7 March the Saturday after it, so both ends of the week are
    // covered in both languages. A language number other than 0 or 1 gives an empty name.
    const Case cases[] = {
        {QDate(2009, 3, 1), 0, "星期日"},  {QDate(2009, 3, 1), 1, "Sunday"},   {QDate(2009, 3, 7), 0, "星期六"},
        {QDate(2009, 3, 7), 1, "Saturday"}, {QDate(2009, 3, 2), 1, "Monday"},  {QDate(2009, 3, 4), 0, "星期三"},
        {QDate(2009, 3, 1), 2, ""},         {QDate(2009, 3, 1), -1, ""},
    };
    for (const Case& c : cases) {
        state().Language_No = c.language;
        EXPECT_EQ(Week_Name(c.date), QString::fromUtf8(c.want)) << c.language;
    }
}

TEST_F(HelpersTest, TimeHmGivesHoursAndMinutesOrTheCurrentTime)
{
    setNowForTests([] { return QDateTime(QDate(2020, 5, 6), QTime(21, 7, 45)); });
    struct Case {
        const char* text;
        const char* want;
    };
    // Seconds are dropped and never rounded up, so 23:59:59 stays 23:59, and a one-digit hour is
    // padded. Text that is no valid date and time as a whole falls back to the clock: month 13
    // spoils the entry although its time part is fine.
    const Case cases[] = {
        {"2009-03-02 08:30:00", "08:30"}, {"2009-03-02 23:59:59", "23:59"}, {"2009-03-02 8:05:00", "08:05"},
        {"not a time", "21:07"},          {"", "21:07"},                    {"2009-13-02 08:30:00", "21:07"},
    };
    for (const Case& c : cases) EXPECT_EQ(Time_HM(QString::fromLatin1(c.text)), QString::fromLatin1(c.want)) << c.text;
}

TEST(GetErrName, NamesTheSevenCodes)
{
    const char* names[] = {"ERR_SUCCESS",       "ERR_COMPORT_ERROR", "ERR_WRITE_FAIL", "ERR_READ_FAIL",
                           "ERR_INVALID_PARAM", "ERR_NON_CARRYOUT",  "ERR_LOG_END"};
    // A name's position in the array is its code, so the order of the array is part of the check.
    // Codes on either side of the range give an empty text.
    for (int k = 0; k < 7; ++k) EXPECT_EQ(Get_Err_Name(k), QString::fromLatin1(names[k]));
    EXPECT_EQ(Get_Err_Name(7), "");
    EXPECT_EQ(Get_Err_Name(-1), "");
}

TEST_F(HelpersTest, OpenTxtReadOfAMissingFileCreatesItEmpty)
{
    const QString path = dir.filePath("Language.dat");
    // False means that there was nothing to read, not that the open failed: the new empty file
    // stays open under number 1 and the caller still has to close it.
    EXPECT_FALSE(Open_Txt_Read(path));
    EXPECT_EQ(state().Txt_File_No, 1);
    EXPECT_TRUE(Txt_EOF());
    Close_Txt();
    EXPECT_EQ(state().Txt_File_No, 0);
    EXPECT_EQ(readBytes(path), QByteArray());
    // A path that cannot be created reaches the caller as an error.
    EXPECT_THROW(Open_Txt_Read(dir.filePath("no/such/folder/x.txt")), AppError);
    // A failed open must not use up a file number.
    EXPECT_EQ(state().Txt_File_No, 0);
}

TEST_F(HelpersTest, OpenTxtReadRefusesWhatIsNoRegularFileWithoutWaiting)
{
    using tessaly::testing::OddFile;
    // Opening a named pipe for reading normally waits until a writer appears, so the kind of file
    // has to be settled without such a wait. Links are followed: a link to a pipe or device is
    // refused just like its target.
    const OddFile kinds[] = {OddFile::NamedPipe, OddFile::Folder, OddFile::LinkToNamedPipe, OddFile::LinkToDevice};
    int k = 0;
    for (const OddFile kind : kinds) {
        const QString path = dir.filePath(QStringLiteral("odd%1.dat").arg(k++));
        const std::filesystem::path where(QFile::encodeName(path).toStdString());
        tessaly::testing::plantOddFile(where, kind);
        // Shared with the lambda and not captured by reference, so the flag stays valid for as
        // long as the lambda holds it.
        auto threw = std::make_shared<bool>(false);
        // Limits the time, so an open that blocks fails this check instead of hanging the whole
        // run.
        EXPECT_TRUE(tessaly::testing::endsInTime(
            [path, threw] {
                try {
                    Open_Txt_Read(path);
                    Close_Txt();
                } catch (const AppError&) {
                    *threw = true;
                }
            },
            where))
            << path.toStdString();
        EXPECT_TRUE(*threw) << path.toStdString();
        EXPECT_EQ(state().Txt_File_No, 0);
    }
    // A link to a regular file is read as that file.
    const QString linked = dir.filePath(QStringLiteral("linked.dat"));
    tessaly::testing::plantOddFile(std::filesystem::path(QFile::encodeName(linked).toStdString()),
                                   OddFile::LinkToRegularFile);
    EXPECT_TRUE(Open_Txt_Read(linked));
    Close_Txt();
}

TEST_F(HelpersTest, ReadingAcceptsUtf8AndFallsBackToGb18030)
{
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    // CR, LF and CR LF each end a line, a last line without an ending still counts, and a final
    // ending adds no empty line. The byte order mark is dropped. The fifth case starts with D5 C5,
    // which is not valid UTF-8, and so is read as GB18030. The mark's literal is split before "1"
    // because a hex escape would otherwise take that digit in.
    const Case cases[] = {
        {"first\r\nsecond\r\n", {"first", "second"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"\xEF\xBB\xBF" "1\r\n", {"1"}},
        {"\xE5\xBC\xA0\xE4\xB8\x89\r\n", {QString::fromUtf8("张三")}},
        {"\xD5\xC5\xC8\xFD\r\nx", {QString::fromUtf8("张三"), "x"}}, // GB18030
        {"\r\n\r\n", {"", ""}},
    };
    const QString path = dir.filePath("in.txt");
    for (const Case& c : cases) {
        writeBytes(path, c.bytes);
        EXPECT_TRUE(Open_Txt_Read(path));
        QStringList got;
        while (!Txt_EOF()) got << Read_Txt_Line();
        Close_Txt();
        EXPECT_EQ(got, c.lines) << c.bytes.toHex().constData();
    }
}

TEST_F(HelpersTest, WritingUsesUtf8WithCrLfAndAppendKeepsWhatWasThere)
{
    const QString path = dir.filePath("out.txt");
    // With no file open, writing answers false and does not throw.
    EXPECT_FALSE(Write_Txt_Line("nothing open"));
    EXPECT_TRUE(Open_Txt_Append(path)); // created
    EXPECT_TRUE(Write_Txt_Line(QString::fromUtf8("张三\t08:30")));
    Close_Txt();
    EXPECT_TRUE(Open_Txt_Append(path));
    EXPECT_TRUE(Write_Txt_Line("two"));
    Close_Txt();
    EXPECT_EQ(readBytes(path), QByteArray("\xE5\xBC\xA0\xE4\xB8\x89\t08:30\r\ntwo\r\n"));
    // Unlike the append, this open empties the file: the two earlier lines are gone and only the
    // CR LF of one empty line remains.
    EXPECT_TRUE(Open_Txt_Write(path));
    EXPECT_TRUE(Write_Txt_Line(""));
    Close_Txt();
    EXPECT_EQ(readBytes(path), QByteArray("\r\n"));
    // A file opened for reading is not written.
    Open_Txt_Read(path);
    EXPECT_FALSE(Write_Txt_Line("x"));
    Close_Txt();
}

TEST_F(HelpersTest, AnOpenTakesTheNextFreeNumberWithoutClosingTheFirst)
{
    Open_Txt_Write(dir.filePath("a.txt"));
    EXPECT_EQ(state().Txt_File_No, 1);
    // The first file is still open under 1, so the second gets 2. Txt_File_No now names the second
    // file, and that is where Write_Txt_Line and Close_Txt go.
    Open_Txt_Write(dir.filePath("b.txt"));
    EXPECT_EQ(state().Txt_File_No, 2);
    EXPECT_TRUE(Write_Txt_Line("to b"));
    Close_Txt();
    EXPECT_EQ(readBytes(dir.filePath("b.txt")), QByteArray("to b\r\n"));
}

TEST_F(HelpersTest, KillFileAnswersWhetherTheFileWasDeleted)
{
    const QString path = dir.filePath("k.txt");
    writeBytes(path, "x");
    EXPECT_TRUE(Kill_File(path));
    EXPECT_FALSE(QFile::exists(path));
    // The second call finds nothing to delete and answers false without an error; an empty path
    // does the same.
    EXPECT_FALSE(Kill_File(path));
    EXPECT_FALSE(Kill_File(""));
    EXPECT_FALSE(Kill_File(dir.path())); // a folder is not a file
}

TEST_F(HelpersTest, InstallSettingsDefaultReadAndRefusal)
{
    const QString appDir = dir.path() + "/";
    // No settings file exists yet, so these are the built-in defaults.
    Install_Settings s = Read_Install_Settings(appDir);
    EXPECT_EQ(s.Settings_DB_Password, "brisklane");
    EXPECT_EQ(s.Main_DB_Password, "copperfield");
    EXPECT_EQ(s.Init_System_Password, "907815");
    EXPECT_EQ(s.Initial_Admin_Password, "");

    const QString path = appDir + kInstallFileName;
    // Blanks around name and value are cut off while those inside a value stay. A name with
    // nothing after the equals sign replaces the default with an empty text, whereas a name that
    // is absent keeps its default. Comment and section lines are passed over.
    writeBytes(path, "# installation\r\n[Install]\r\nInitial_Admin_Password = S3cret pw\r\nMain_DB_Password=\r\n");
    s = Read_Install_Settings(appDir);
    EXPECT_EQ(s.Initial_Admin_Password, "S3cret pw");
    EXPECT_EQ(s.Main_DB_Password, "");
    EXPECT_EQ(s.Settings_DB_Password, "brisklane");

    struct Bad {
        QByteArray bytes;
        QFile::Permissions perms;
        const char* says;
        const char* saysChinese;
    };
    // A misspelt name is refused and not ignored, since the setting would otherwise silently keep
    // its default. A line without an equals sign is refused as well.
    const Bad bads[] = {
        {"Initial_Admin_Password=x\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, "chmod 600", "只允许其所有者读写"},
        {"Initial_Admin_Password=x\n", QFile::ReadOwner | QFile::ReadOther, "chmod 600", "只允许其所有者读写"},
        {"Initial_Admin_Pasword=x\n", QFile::ReadOwner | QFile::WriteOwner, "unknown setting", "无法识别"},
        {"Initial_Admin_Password\n", QFile::ReadOwner | QFile::WriteOwner, "key=value", "名称=值"},
    };
    for (const Bad& b : bads) {
        // The message text is chosen by Language_No at the time of the refusal, so each bad file
        // is read once in English and once in Chinese.
        for (const int language : {1, 0}) {
            state().Language_No = language;
            writeBytes(path, b.bytes, b.perms);
            try {
                Read_Install_Settings(appDir);
                // Reached only if the file was accepted, which would otherwise pass unnoticed.
                ADD_FAILURE() << b.says;
            } catch (const AppError& e) {
                EXPECT_TRUE(e.description().contains(QString::fromUtf8(language ? b.says : b.saysChinese)))
                    << e.description().toStdString();
            }
        }
    }
}

TEST(Password, StoredFormIsASaltedHashThatFitsTheColumn)
{
    const QString a = Password_Store_Form("secret");
    const QString b = Password_Store_Form("secret");
    EXPECT_NE(a, "secret");
    // The same password gives a different stored text each time, so two stored forms cannot be
    // compared with each other; only Password_Matches can tell whether a password fits.
    EXPECT_NE(a, b); // salted
    EXPECT_LE(a.size(), 50);
    EXPECT_TRUE(Password_Is_Hash(a));
    EXPECT_TRUE(Password_Matches(a, "secret"));
    EXPECT_TRUE(Password_Matches(b, "secret"));
    EXPECT_FALSE(Password_Matches(a, "SECRET"));
    EXPECT_FALSE(Password_Matches(a, " secret"));
    EXPECT_FALSE(Password_Matches(a, ""));
    // Twenty characters outside ASCII take 60 bytes in UTF-8, more than the 50 characters allowed,
    // so the stored length must not grow with the password.
    const QString longest = Password_Store_Form(QString(20, QChar(0x5F20)));
    EXPECT_LE(longest.size(), 50);
    EXPECT_TRUE(Password_Matches(longest, QString(20, QChar(0x5F20))));
    // Blank stays "no password".
    EXPECT_EQ(Password_Store_Form(""), "");
    EXPECT_EQ(Password_Store_Form("   "), "");
    EXPECT_TRUE(Password_Is_None(""));
    EXPECT_TRUE(Password_Is_None("  "));
    EXPECT_FALSE(Password_Is_None(a));
    // An older clear-text value is compared exactly.
    EXPECT_FALSE(Password_Is_Hash("abc"));
    EXPECT_TRUE(Password_Matches("abc", "abc"));
    EXPECT_FALSE(Password_Matches("abc", "ABC"));
    // A damaged hash matches nothing but its own text.
    QString damaged = a;
    // Puts 'B' where an 'A' stands and 'A' anywhere else, so the character changes whatever the
    // random salt produced.
    damaged[10] = damaged[10] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_FALSE(Password_Matches(damaged, "secret"));
}

TEST(SingleInstance, AHeldLockRefusesTheSecondStart)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("tessaly");
    const QString lock = Instance_Lock_Path(program);
    ASSERT_FALSE(lock.isEmpty());
    // The lock path comes from the normalised program path, so another spelling of the same path
    // cannot start a second instance.
    EXPECT_EQ(lock, Instance_Lock_Path(dir.path() + "/./tessaly"));
    EXPECT_NE(lock, Instance_Lock_Path(dir.filePath("other")));

    // Another instance (another open file description) holds the lock.
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // flock locks belong to the open file description, so a second open in this same process
    // conflicts just as another process would. LOCK_NB makes a held lock fail at once instead of
    // waiting.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(Take_Instance_Lock(program));
    ::close(fd);
    // Closing the only descriptor dropped the other holder's lock, so the file left behind does
    // not block a new start.
    EXPECT_TRUE(Take_Instance_Lock(program));
    EXPECT_TRUE(Take_Instance_Lock(program)); // held by us already
    const int other = ::open(QFile::encodeName(lock).constData(), O_RDWR);
    // Confirms from outside that the lock is really held, and not merely reported as taken.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    Release_Instance_Lock();
    // The same descriptor that was refused before now gets the lock, so the release took effect at
    // once.
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

TEST(SetComPort, WritesThePortsEntryAndPassesOverFailures)
{
    QTemporaryDir dir;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    // Sends the profile to a temporary folder so that the user's own port settings stay untouched.
    // The former value is put back at the end, and an empty one is treated as unset.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    const QString ini = dir.filePath("tessaly/ports.ini");
    QDir().mkpath(dir.filePath("tessaly"));
    // An entry in another section, written beforehand, must survive the writes to [Ports].
    writeBytes(ini, "[Devices]\r\nCOM3=/dev/pts/7\r\n");
    EXPECT_EQ(Set_Com_Port(1, 9600), 0);
    EXPECT_EQ(Set_Com_Port(3, 115200), 0);
    EXPECT_EQ(Set_Com_Port(1, 19200), 0); // rewrites the same entry
    const QString text = QString::fromUtf8(readBytes(ini));
    EXPECT_TRUE(text.contains("COM3=/dev/pts/7")) << text.toStdString();
    EXPECT_TRUE(text.contains("[Ports]"));
    EXPECT_TRUE(text.contains("COM1:=19200,n,8,1")) << text.toStdString();
    EXPECT_TRUE(text.contains("COM3:=115200,n,8,1"));
    // Neither 19200,n nor 115200,n contains this text, so finding it would mean that the first
    // COM1 entry was left behind.
    EXPECT_FALSE(text.contains("9600,n"));
    EXPECT_EQ(text.count("COM1:"), 1);

    // A profile folder that cannot be written: nothing changes, the result is still 0.
    qputenv("XDG_CONFIG_HOME", "/proc/no-such-place");
    EXPECT_EQ(Set_Com_Port(2, 9600), 0);
    if (old.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

TEST(SetComPort, StoresThirteenCharactersThatTheLinkLibrariesRead)
{
    QTemporaryDir dir;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    struct Case {
        int port;
        int baud;
        const char* line; // the whole line of the profile file
    };
    // The setting is followed by two blanks and a closing zero, and at most 13 characters are
    // stored. "9600,n,8,1" has 10, so blanks and zero fit exactly; "19200,n,8,1" has 11 and loses
    // the zero; "115200,n,8,1" has 12 and keeps one blank. The zero itself does not show up in the
    // file.
    const Case cases[] = {
        {1, 9600, "COM1:=9600,n,8,1  "},    // 12 characters and the zero
        {2, 19200, "COM2:=19200,n,8,1  "},  // 13 characters, no zero
        {3, 115200, "COM3:=115200,n,8,1 "}, // cut after 13 characters
        {4, 300, "COM4:=300,n,8,1  "},
    };
    for (const Case& k : cases) Set_Com_Port(k.port, k.baud);
    // Split at line feeds and compared as whole lines, so a missing or extra trailing blank makes
    // the check fail.
    const QStringList lines = QString::fromUtf8(readBytes(dir.filePath("tessaly/ports.ini"))).split('\n');
    const std::uint32_t rates[] = {300, 9600, 19200, 115200};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        EXPECT_TRUE(lines.contains(QString::fromLatin1(k.line)));
        // What the link libraries read back: the entry without its blanks, a line they accept.
        const auto entry = tessaly::winapi::readPortSetting(k.port);
        ASSERT_TRUE(entry);
        EXPECT_EQ(*entry, std::to_string(k.baud) + ",n,8,1");
        // The parser must take both forms: the entry with its blanks removed and the raw value as
        // stored. mid(6) cuts off the name and equals sign, "COM1:=".
        for (const std::optional<std::string>& text : {entry, std::optional<std::string>(QString::fromLatin1(k.line).mid(6).toStdString())}) {
            const auto line = tessaly::wire::parseLineEntry(text, rates);
            ASSERT_TRUE(line);
            EXPECT_EQ(line->baud, static_cast<std::uint32_t>(k.baud));
            EXPECT_EQ(line->parity, tessaly::winapi::Parity::None);
            EXPECT_EQ(line->stopBits, 1);
        }
    }
    if (old.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

TEST(QtTranslation, ChineseModeGivesQtsOwnTextsInChineseAndEnglishTakesThemAway)
{
    // Taken before a translation is loaded, so the last check can show that switching to English
    // brings back exactly this text.
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    ASSERT_TRUE(tessaly::core::Load_Qt_Translation(0)) << "the Qt translations package is missing";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("取消"));
    EXPECT_EQ(QCoreApplication::translate("QPrintPreviewDialog", "Print Preview"), QString::fromUtf8("打印预览"));
    // Translators apply to the whole application, so this call also keeps Chinese texts out of
    // tests that run later.
    EXPECT_TRUE(tessaly::core::Load_Qt_Translation(1));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
}
