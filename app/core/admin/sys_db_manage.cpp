/*
 * Shows and changes the settings row that says whether the main database is a local file or on a
 * server, and can create the server database. The constructor builds the controls and runs
 * Form_Load, which fills them from the row. The option buttons only show and hide controls;
 * nothing is stored until Command1_Click checks the chosen side and runs one UPDATE. Loading and
 * saving share Cn_Set in the program state, opened by openSettings and dropped by closeSettings.
 * Command5_Click works on connections of its own and leaves row and boxes unchanged.
 */
#include "app/core/admin/sys_db_manage.h"
#include "app/core/pause_pump.h"
#include "app/core/startup.h"
#include "app/core/state.h"
#include "app/core/input_rules.h"
#include "app/core/window_helpers.h"
#include "platform/db/connection.h"
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <functional>

namespace tessaly::admin {

using core::AppError;
using core::u8;
using ui::prompts;

namespace {

// kTexts fills these fields by position, including the nested pairs for the option buttons, so the
// order here and in both language blocks must stay the same.
struct Texts {
    const char* caption;
    const char* option1[2];
    const char* label2;
    const char* label3;
    const char* label6;
    const char* option2[2];
    const char* label4;
    const char* label5;
    const char* command5;
    const char* command1;
    const char* command2;
    const char* dialogTitle;
    const char* dialogFilter;
    const char* noFile;
    const char* noServer;
    const char* noName;
    const char* noUser;
    const char* noPassword;
    const char* saved;
    const char* createAsk;
    const char* created;
    // Our own: a save that stored nothing.
    const char* saveFailed;
    const char* noRow;
};

const Texts kTexts[2] = {
    {"设置数据库连接",
     {"ACCESS 数据库", "SQL2000 数据库"},
     "数据库路径:",
     "SQL2000服务器名称:",
     "SQL2000数据库名称:",
     {"使用Windows NT集成安全设置", "使用用户名称和密码登陆"},
     "SQL2000数据库登陆名称:",
     "SQL2000数据库登陆密码:",
     "在本计算机创建SQL2000数据库",
     "确定",
     "退出",
     "请选择ACCESS数据库",
     "ACCESS数据库文件(*.mdb)",
     "请选择ACCESS数据库文件!",
     "请输入SQL2000服务器名称!",
     "请输入SQL2000数据库名称!",
     "请输入SQL2000数据库登陆名称!",
     "请输入SQL2000数据库登陆密码!",
     "操作完成,程序将自动关闭.请重新运行程序.",
     "确定在本计算机创建SQL2000数据库?",
     "数据库创建完成.数据库名称为 [ Main_Data ] .",
     "保存失败:",
     "设置数据库中没有 [ Main_Data ] 的连接设置,什么也没有保存!"},
    {"Set Database Connection",
     {"ACCESS Database", "SQL2000 Database"},
     "Database Path:",
     "SQL2000 Server Name:",
     "SQL2000 Database Name:",
     {"Use Windows NT Integration Security Set", "Use user name and password for login"},
     "SQL2000 Database Login Name:",
     "SQL2000 Database Login Password:",
     "Establish SQL2000 database in the PC",
     "Save",
     "Cancel",
     "Please select ACCESS database",
     "ACCESS database file(*mdb)",
     "Please select ACCESS database file!",
     "Please input SQL2000 server name!",
     "Please input SQL2000 database name!",
     "Please input SQL2000 database login name!",
     "Please input SQL2000 database login password!",
     "Operation done,system will be opened, pls run system again.",
     "Are you sure to establish SQL2000 database in the PC?",
     "Database foundation done, name is [ Main_Data ] .",
     "Save failed: ",
     "the settings database holds no connection setting [ Main_Data ]; nothing was saved!"},
};
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }

// Serves as the default server database name, the key of the settings row in DB_Name and the name
// proposed in the file dialog. Command5_Click also connects to the new database by it, while its
// CREATE and DROP statements spell the name out, so a change here has to be made there too.
const QString kInitialName = QStringLiteral("Main_Data");

// Can be called in any state: without a connection it does nothing, and an error while closing is
// swallowed so that the object is released anyway. Callers therefore use it on success and failure
// paths alike.
void closeSettings()
{
    auto& cn = core::state().Cn_Set;
    if (!cn) return;
    try {
        cn->close();
    } catch (...) {
    }
    cn.reset();
}

// Starts from a new connection each time. The reference is valid only until closeSettings resets
// Cn_Set. If open throws, the unopened object stays in Cn_Set, which is why callers run
// closeSettings after a failure too.
db::Connection& openSettings()
{
    auto& s = core::state();
    closeSettings();
    s.Cn_Set = std::make_unique<db::Connection>();
    s.Cn_Set->open(s.Conn_Set);
    return *s.Cn_Set;
}

QLabel* label(QWidget* parent, const char* name, int x, int y, int w)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, 26);
    return l;
}

// The length limit holds for typed text and for text set by code.
QLineEdit* box(QWidget* parent, const char* name, int x, int y, int w, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, w, 26);
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

// Cuts after the last slash or backslash, whichever comes later, and leaves the separator with the
// folder. "D:\Data\Main_Data.mdb" gives "D:\Data\" and "Main_Data.mdb". A bare file name returns
// false with the outputs untouched; a path ending in a separator returns false after they were
// set.
bool Sys_DB_Manage::Split_Path(const QString& path, QString& folder, QString& file)
{
    const qsizetype at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (at < 0) return false;
    folder = path.left(at + 1);
    file = path.mid(at + 1);
    return !folder.trimmed().isEmpty() && !file.trimmed().isEmpty();
}

Sys_DB_Manage::Sys_DB_Manage(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Sys_DB_Manage"));
    // 8250 x 5970 twips.
    setFixedSize(550, 398);
    // One group per pair makes the choice of database kind independent of the choice of login.
    auto* group1 = new QButtonGroup(this);
    auto* group2 = new QButtonGroup(this);
    for (int k = 0; k < 2; ++k) {
        Option1[k] = new QRadioButton(this);
        Option1[k]->setObjectName(QStringLiteral("Option1_%1").arg(k));
        group1->addButton(Option1[k], k);
        // Connected to clicked, which Qt emits for user clicks but not for setChecked. Code that
        // checks a button itself must also call showFrames or applyLogin, as Form_Load does.
        connect(Option1[k], &QRadioButton::clicked, this, [this, k] { Option1_Click(k); });
    }
    // The two choices stand above their frames, so both stay visible when a frame is hidden.
    Option1[0]->setGeometry(20, 6, 400, 26);
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(12, 32, 526, 60);
    Label2 = label(Frame1, "Label2", 12, 18, 120);
    Text1 = box(Frame1, "Text1", 136, 18, 336, 200);
    Command3 = new QPushButton(Frame1);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setGeometry(478, 17, 36, 28);
    Command3->setIcon(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });

    Option1[1]->setGeometry(20, 98, 400, 26);
    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(12, 124, 526, 226);
    Label3 = label(Frame2, "Label3", 12, 14, 236);
    Text2 = box(Frame2, "Text2", 252, 14, 262, 50);
    Label6 = label(Frame2, "Label6", 12, 44, 236);
    Text3 = box(Frame2, "Text3", 252, 44, 262, 50);
    for (int k = 0; k < 2; ++k) {
        Option2[k] = new QRadioButton(Frame2);
        Option2[k]->setObjectName(QStringLiteral("Option2_%1").arg(k));
        Option2[k]->setGeometry(12, 74 + 26 * k, 500, 26);
        group2->addButton(Option2[k], k);
        connect(Option2[k], &QRadioButton::clicked, this, [this, k] { Option2_Click(k); });
    }
    Label4 = label(Frame2, "Label4", 12, 128, 236);
    Text4 = box(Frame2, "Text4", 252, 128, 262, 50);
    Label5 = label(Frame2, "Label5", 12, 158, 236);
    Text5 = box(Frame2, "Text5", 252, 158, 262, 50);
    Text5->setEchoMode(QLineEdit::Password);
    Command5 = new QPushButton(Frame2);
    Command5->setObjectName(QStringLiteral("Command5"));
    Command5->setGeometry(12, 190, 340, 28);
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });

    Command1 = new QPushButton(this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(316, 358, 100, 32);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    Command2 = new QPushButton(this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(428, 358, 100, 32);
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    // Has to come after all controls exist, because it writes to nearly every one of them.
    Form_Load();
    core::No_Default_Buttons(*this);
}

void Sys_DB_Manage::showFrames(bool access, bool server)
{
    Frame1->setVisible(access);
    Frame2->setVisible(server);
}

// Shows the name and password fields only for a login by name. It reads the button state, so it
// must run after the button was changed.
void Sys_DB_Manage::applyLogin()
{
    const bool named = !Option2[0]->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(Label4), static_cast<QWidget*>(Text4), static_cast<QWidget*>(Label5),
                       static_cast<QWidget*>(Text5)})
        w->setVisible(named);
}

// Works in two stages: first texts and defaults that need no database, then the stored row on top
// of them. If the settings database can't be read or has no row, the window still opens with the
// defaults.
void Sys_DB_Manage::Form_Load()
{
    const Texts& t = texts();
    core::Apply_Main_Icon(*this);
    setWindowTitle(u8(t.caption));
    for (int k = 0; k < 2; ++k) {
        Option1[k]->setText(u8(t.option1[k]));
        Option2[k]->setText(u8(t.option2[k]));
    }
    Label2->setText(u8(t.label2));
    Label3->setText(u8(t.label3));
    Label6->setText(u8(t.label6));
    Label4->setText(u8(t.label4));
    Label5->setText(u8(t.label5));
    Command5->setText(u8(t.command5));
    Command1->setText(u8(t.command1));
    Command2->setText(u8(t.command2));
    // The initial state, which a missing settings row leaves as it is.
    Option1[0]->setChecked(true);
    Option2[1]->setChecked(true);
    Text1->clear();
    Text2->clear();
    Text3->setText(kInitialName);
    Text4->clear();
    Text5->clear();
    // Cleared before the row is read, so after a failed load a login by name needs a typed
    // password.
    storedPassword_ = false;
    showFrames(true, true);
    applyLogin();

    // Every step that fails is skipped and the next one runs.
    db::Recordset row;
    try {
        row = openSettings().query(QStringLiteral("SELECT * FROM Connect_Tabel ORDER BY rowid"));
    } catch (...) {
        closeSettings();
        return;
    }
    if (row.isEmpty()) {
        closeSettings();
        return;
    }
    // Runs one group of fields and drops its exception, so a column that can't be read costs only
    // the rest of its own group.
    auto stepOf = [](const std::function<void()>& f) {
        try {
            f();
        } catch (...) {
        }
    };
    // Joined without a separator, because Split_Path leaves the separator at the end of the folder
    // part when saving.
    stepOf([&] { Text1->setText(row.text(QStringLiteral("Acc_Path")) + row.text(QStringLiteral("Acc_Name"))); });
    stepOf([&] {
        // Only the text "1" means login by name. Anything else selects the integrated login, the
        // counterpart of the "1" or "0" that Command1_Click writes.
        const bool named = row.text(QStringLiteral("SQL_Login")) == QLatin1String("1");
        Option2[named ? 1 : 0]->setChecked(true);
        applyLogin();
    });
    stepOf([&] {
        Text2->setText(row.text(QStringLiteral("SQL_Server")).trimmed());
        Text3->setText(row.text(QStringLiteral("SQL_Name")).trimmed());
        Text4->setText(row.text(QStringLiteral("SQL_User")).trimmed());
        // The stored password is never shown back; an empty box at save keeps it.
        storedPassword_ = !row.text(QStringLiteral("SQL_Password")).trimmed().isEmpty();
        // A blank stored name falls back to the default, so the box isn't left empty by the load.
        if (Text3->text().isEmpty()) Text3->setText(kInitialName);
    });
    stepOf([&] {
        // Compared exactly after trimming. Any other value leaves the defaults standing: both
        // frames visible and the file option checked.
        const QString type = row.text(QStringLiteral("DB_Type")).trimmed();
        if (type == QLatin1String("access")) {
            Option1[0]->setChecked(true);
            showFrames(true, false);
        } else if (type == QLatin1String("sql")) {
            showFrames(false, true);
            Option1[1]->setChecked(true);
        }
    });
    closeSettings();
}

// A user's click has already checked the button; checking it again makes a direct call from code
// behave the same. The frames then follow the button state.
void Sys_DB_Manage::Option1_Click(int index)
{
    Option1[index]->setChecked(true);
    const bool access = Option1[0]->isChecked();
    showFrames(access, !access);
}

void Sys_DB_Manage::Option2_Click(int index)
{
    Option2[index]->setChecked(true);
    applyLogin();
}

void Sys_DB_Manage::Command3_Click()
{
    const Texts& t = texts();
    const std::optional<QString> chosen = prompts().openFile(u8(t.dialogFilter), kInitialName, this, u8(t.dialogTitle));
    // A cancelled dialog, an empty result or the proposed name returned unchanged counts as no
    // choice, and the path box keeps its text.
    if (chosen && *chosen != kInitialName && !chosen->isEmpty()) Text1->setText(*chosen);
}

// Checks the fields of the chosen side from top to bottom and stops at the first one that fails,
// with the focus placed there. Then it builds one UPDATE that touches only that side's columns and
// DB_Type, so the settings of the other side survive a switch.
void Sys_DB_Manage::Command1_Click()
{
    const Texts& t = texts();
    auto refuse = [&](const char* text, QLineEdit* focus) {
        prompts().warning(u8(text), this);
        focus->setFocus();
    };
    QString sql;
    QVariantList values;
    if (Option1[0]->isChecked()) {
        QString folder, file;
        // The blank test comes first, but a path without a folder or without a file name gets the
        // same message.
        if (Text1->text().trimmed().isEmpty() || !Split_Path(Text1->text(), folder, file))
            return refuse(t.noFile, Text1);
        // The file's password stays out of the settings file, as start-up writes the row.
        sql = QStringLiteral("UPDATE Connect_Tabel SET DB_Type = ?, Acc_Path = ?, Acc_Name = ?, Acc_Password = ? "
                             "WHERE DB_Name = ?");
        values = {QStringLiteral("access"), folder, file, QString(""), kInitialName};
    } else {
        // User name and password are demanded only for a login by name, since their boxes are
        // hidden otherwise.
        const bool named = Option2[1]->isChecked();
        if (Text2->text().trimmed().isEmpty()) return refuse(t.noServer, Text2);
        if (Text3->text().trimmed().isEmpty()) return refuse(t.noName, Text3);
        if (named && Text4->text().trimmed().isEmpty()) return refuse(t.noUser, Text4);
        // An empty password box is accepted if the row already held a password, because the
        // statement below then leaves that column alone.
        if (named && Text5->text().isEmpty() && !storedPassword_) return refuse(t.noPassword, Text5);
        sql = QStringLiteral("UPDATE Connect_Tabel SET DB_Type = ?, SQL_Server = ?, SQL_Name = ?, SQL_Login = ?, "
                             "SQL_User = ?");
        // Values must stand in the order of the placeholders. With an empty password box there are
        // six of each; a typed password adds a seventh, placed before the DB_Name key, which has
        // to come last.
        values = {QStringLiteral("sql"), Text2->text(), Text3->text(), named ? QStringLiteral("1") : QStringLiteral("0"),
                  Text4->text()};
        if (!Text5->text().isEmpty()) {
            sql += QStringLiteral(", SQL_Password = ?");
            values << Text5->text();
        }
        sql += QStringLiteral(" WHERE DB_Name = ?");
        values << kInitialName;
    }
    // The program ends only after a stored change; a failure keeps the window open.
    QString failure;
    try {
        db::Connection& cn = openSettings();
        core::Pause_Pump(1000);
        const int changed = cn.execute(sql, values);
        core::Pause_Pump(500);
        closeSettings();
        // An UPDATE that matches no row is no database error, so the count has to be tested. The
        // thrown text joins the common failure path and is shown after the "Save failed: " prefix.
        if (changed <= 0) throw AppError(u8(t.noRow));
    } catch (const db::DbError& e) {
        failure = e.description();
    } catch (const AppError& e) {
        failure = e.description();
    }
    // Needed when opening or the UPDATE threw, as the call inside the try was then skipped. After
    // a normal run it finds nothing to close.
    closeSettings();
    if (!failure.isEmpty()) {
        prompts().critical(u8(t.saveFailed) + failure, this);
        return;
    }
    prompts().information(u8(t.saved), this);
    core::End_Program();
}

void Sys_DB_Manage::Command2_Click() { reject(); }

// Creates the database and then its tables from the given list. A PostgreSQL connection belongs to
// one database, so the first connection goes to "postgres" to issue CREATE DATABASE, and a second
// one to the new database builds the tables. Success only reports the name; to use the database,
// the user still has to save the server settings.
void Sys_DB_Manage::Command5_Click(const std::vector<db::Table>& tables)
{
    const Texts& t = texts();
    if (!prompts().confirm(u8(t.createAsk), ui::Icon::Question, this)) return;
    // Paints at once, since the calls below block the event loop that would otherwise redraw the
    // area under the closed question.
    repaint();
    QString failure;
    try {
        // The local server, as the operating-system user; the boxes are not used.
        db::Connection admin;
        admin.open(core::Sql_Connection_Text(false, QString(), QString(), QStringLiteral("postgres"),
                                             QStringLiteral("(local)")));
        // Quoted so the name keeps its case; C collation so date texts compare in byte order.
        admin.execute(QStringLiteral("CREATE DATABASE \"Main_Data\" TEMPLATE template0 ENCODING 'UTF8' "
                                     "LC_COLLATE 'C' LC_CTYPE 'C'"));
        // Entered only once CREATE DATABASE has succeeded. If Main_Data already exists, that
        // statement throws to the outer catch and the DROP below isn't reached, so the existing
        // database is kept. The inner connection is local to this block and is destroyed before
        // the handler runs.
        try {
            db::Connection cn;
            cn.open(core::Sql_Connection_Text(false, QString(), QString(), kInitialName, QStringLiteral("(local)")));
            db::createTables(cn, tables);
            cn.close();
        } catch (...) {
            // Only the database this creation made goes again. Our connection to it is closed by
            // now; a plain drop also waits for the server's own maintenance workers to leave it.
            try {
                admin.execute(QStringLiteral("DROP DATABASE IF EXISTS \"Main_Data\""));
            } catch (...) {
            }
            // Passes on the original error, so the user sees why the tables failed even if the
            // DROP failed as well.
            throw;
        }
        admin.close();
    } catch (const db::DbError& e) {
        failure = e.description();
    }
    if (!failure.isEmpty()) {
        prompts().message(failure, ui::Icon::Critical, ui::Buttons::Ok, this, kCreateErrorTitle);
        return;
    }
    prompts().information(u8(t.created), this);
}

} // namespace tessaly::admin
