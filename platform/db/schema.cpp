/*
 * Builds the table layouts of the main and settings databases in memory and turns them into CREATE
 * statements for SQLite or PostgreSQL. buildMain and buildSettings each run once, on first use,
 * and their results stay in static storage, so pointers to their tables and columns remain valid.
 * The constraint names written into the statements follow a fixed pattern; describeConstraint
 * looks such a name up again to find the column and word a message for the operator. Only the
 * caption function is changeable shared state, and a mutex guards it.
 */
#include "schema.h"
#include "write_lock.h"

#include <QHash>

#include <mutex>

namespace tessaly::db {

namespace {

Column id() { return {"ID", ColumnType::Identity, 0}; }
Column i(const QString& n) { return {n, ColumnType::Int, 0}; }
Column si(const QString& n) { return {n, ColumnType::SmallInt, 0}; }
Column ti(const QString& n) { return {n, ColumnType::TinyInt, 0}; }
Column nv(const QString& n, int w) { return {n, ColumnType::NVarChar, w}; }
Column img(const QString& n) { return {n, ColumnType::Image, 0}; }

// Appends prefix + n for each n from `from` to `to`, both ends included: 0 to 9 gives ten columns,
// and nothing is added when from exceeds to.
void addNumbered(std::vector<Column>& cols, const QString& prefix, int from, int to,
                 ColumnType type, int width = 0)
{
    for (int n = from; n <= to; ++n)
        cols.push_back({prefix + QString::number(n), type, width});
}

Table spareTable(const QString& name)
{
    Table t{name, {id()}};
    addNumbered(t.columns, "BY_", 0, 9, ColumnType::NVarChar, 50);
    addNumbered(t.columns, "BY_Lng_", 0, 9, ColumnType::Int);
    return t;
}

// Used by both databases, so a column added here appears in TA_Day_End of each. It has 31 columns,
// 16 listed and 15 numbered.
Table dayEndTable()
{
    Table t{"TA_Day_End",
            {id(), nv("Per_Name", 30), i("Per_Code"), nv("Dept_Name", 100), nv("QJ_Date", 10),
             nv("Sum_Type", 20), i("Sum_GZ"), i("Sum_Xiu"), i("Sum_Jie"), i("Sum_YD"), i("Sum_SD"),
             i("Sum_Kuang"), i("Sum_Chi"), i("Sum_Tui"), i("Sum_Jia"), i("Sum_ZY_Jia")}};
    addNumbered(t.columns, "Sum_JiaLei_", 1, 15, ColumnType::Int);
    return t;
}

std::vector<Table> buildMain()
{
    std::vector<Table> ts;
    for (int n = 1; n <= 5; ++n) ts.push_back(spareTable("AC_BY_" + QString::number(n)));

    ts.push_back({"HR_Custom_Main",
                  {id(), i("Custom_No"), nv("Custom_Name", 50), i("Sort_HR"), i("Sort_TA"),
                   i("Sort_AC"), i("Sort_Pay"), i("Be_Open")}});
    ts.push_back({"HR_Dept",
                  {id(), nv("Dept_Name", 30), i("One_No"), i("Two_No"), i("Three_No"), i("Four_No"),
                   i("Dept_Level"), i("Be_Power")}});
    ts.push_back({"Mach_Info",
                  {id(), i("Mach_Name"), i("Mach_Type"), i("Mach_Model"), i("Mach_Connent"),
                   nv("Com_Num", 20), nv("Com_Bo", 20), nv("Com_TX", 20), nv("Com_Password", 20),
                   nv("Com_IP", 30), nv("Com_Telephone", 50), nv("Mach_Wait", 20),
                   nv("Mach_Remark", 200), i("Be_Power")}});
    for (int n = 1; n <= 5; ++n) ts.push_back(spareTable("Pay_BY_" + QString::number(n)));
    ts.push_back({"Pay_Custom_Main",
                  {id(), i("Custom_No"), nv("Custom_Name", 50), i("Sort_Pay"), i("Be_Open")}});
    ts.push_back({"Sys_Info", {id(), nv("Unit_Name", 50), i("Pay_Decimal"), i("TA_Repeat")}});
    ts.push_back({"Sys_OP_Department", {id(), i("OP_ID"), i("Department_ID"), i("Be_Power")}});
    ts.push_back({"Sys_OP_Mach", {id(), i("OP_ID"), i("Mach_ID"), i("Be_Power")}});
    ts.push_back({"Sys_OP_Menu", {id(), i("OP_ID"), nv("Menu_Name", 50), i("Be_Power")}});
    ts.push_back({"Sys_Operator",
                  {id(), nv("Op_Name", 50), nv("Op_PassWord", 50), i("Op_Grade"), i("Be_Delete")}});
    {
        Table t{"Sys_Parameter", {id()}};
        addNumbered(t.columns, "Parameter_", 1, 10, ColumnType::NVarChar, 50);
        ts.push_back(t);
    }
    ts.push_back(dayEndTable());
    ts.push_back({"TA_JiaBan", {id(), i("User_ID"), i("Time_ID"), nv("Date_Time", 10)}});
    {
        Table t{"TA_PaiBan", {id(), i("User_ID"), i("PB_Nian"), i("PB_Yue")}};
        addNumbered(t.columns, "PB_", 1, 31, ColumnType::Int);
        ts.push_back(t);
    }
    ts.push_back({"TA_Pub_JieRi", {id(), nv("Pub_JieRi_Name", 50), nv("Pub_JieRi_Date", 50)}});
    ts.push_back({"TA_QJ_End",
                  {id(), nv("Dept_Name", 100), nv("Per_Name", 30), i("Per_Code"), nv("QJ_Date", 10),
                   nv("QJ_Type", 50), nv("QJ_Unit", 20), nv("Time_B", 15), nv("Time_E", 15),
                   nv("ZH_Time", 10)}});
    ts.push_back({"TA_QJ_Type", {id(), nv("QJ_Name", 50), nv("QJ_Code", 50), nv("QJ_Color", 50)}});
    ts.push_back({"TA_Qing_DengJi",
                  {id(), i("User_ID"), i("Type_Main"), nv("Type_Zi", 50), i("Type_JS"),
                   nv("Date_B", 10), nv("Time_B", 10), nv("Time_E", 10), i("Sum_XS_M"),
                   i("Sum_XS_H"), i("Sum_XS_D"), nv("Type_Say", 200), i("CaoZuoYuan"),
                   nv("DJ_Date", 20)}});
    // The punch store tests every new punch for a stored one of the same staff number and
    // second; without this index that test scans the whole table.
    ts.push_back({"TA_Record_Info",
                  {id(), si("Mach_Name"), i("Per_ID"), i("Per_Code"), ti("Per_Finger"),
                   nv("Date_Time", 20), ti("R_State"), ti("In_Out"), ti("R_Qian"),
                   ti("R_Qian_Type"), i("Qian_Op"), ti("TA_OR_AT"), i("FP_Mode")},
                  true,
                  {{"IX_TA_Record_Info_Code_Time", {"Per_Code", "Date_Time"}}}});
    {
        Table t{"TA_Shift", {id(), nv("BC_Name", 50)}};
        addNumbered(t.columns, "BD_", 1, 5, ColumnType::Int);
        t.columns.push_back(i("BC_Minute"));
        t.columns.push_back(i("Be_Del"));
        ts.push_back(t);
    }
    ts.push_back({"TA_Sys",
                  {id(), i("TA_Record"), i("TA_ChiDao"), i("TA_ChiDao_Num"), i("TA_ZaoTui"),
                   i("TA_ZaoTui_Num"), i("TA_Jia_Ping"), i("TA_Jia_Xiu"), i("TA_Jia_Jie")}});
    ts.push_back({"TA_Sys_Sum",
                  {id(), nv("Sum_Type", 50), i("Sum_Unit"), i("Sum_Min"), i("Sum_Ctrl")}});
    ts.push_back({"TA_TimeTable",
                  {{"BD_ID", ColumnType::Identity, 0}, nv("BD_Name", 50), i("BD_KuaTian_S"),
                   i("BD_KuaTian"), nv("SB_Time", 10), nv("XB_Time", 10), i("SB_ShuaKa"),
                   i("XB_ShuaKa"), nv("SB_Begin", 50), nv("XB_End", 50), nv("ChiDao_K", 50),
                   nv("ZaoTui_K", 50), i("BD_ZD_Jia"), i("Jia_Time"), nv("Jia_Begin", 10),
                   i("Work_Time_M"), i("Work_Time_H"), i("Work_Time_D"), i("Be_JiaBan"),
                   i("Be_JiaBan_Xian"), i("Be_Del")}});
    {
        Table t{"Temp_1", {id()}};
        addNumbered(t.columns, "T_", 1, 10, ColumnType::NVarChar, 50);
        ts.push_back(t);
    }

    // Created last by the server script, without a collation clause on their text columns.
    {
        // The false sets collatedText. Neither create function below reads it: text columns
        // compare without regard to case on both engines, in these tables too.
        Table t{"AC_Group", {id(), i("Mach_No"), i("Group_No"), nv("Group_Say", 50)}, false};
        addNumbered(t.columns, "Time_", 1, 5, ColumnType::Int);
        ts.push_back(t);
    }
    {
        Table t{"AC_Ren", {id(), i("Mach_No"), i("Ren_ID"), i("Mach_Code"), i("Group_No")}, false};
        addNumbered(t.columns, "Time_", 1, 5, ColumnType::Int);
        ts.push_back(t);
    }
    {
        Table t{"AC_Time_Duan", {id(), i("Mach_No"), i("TD_No"), nv("TD_Say", 50)}, false};
        // The column names come from these spellings, so a query has to say Tur_B and Wes_B. Two
        // texts per entry make 14 columns after the first four.
        for (const char* day : {"Sun", "Mon", "Tur", "Wes", "Thu", "Fri", "Sat"}) {
            t.columns.push_back(nv(QString(day) + "_B", 10));
            t.columns.push_back(nv(QString(day) + "_E", 10));
        }
        ts.push_back(t);
    }
    {
        Table t{"HR_Personnel",
                {id(), i("Dept_ID"), nv("Dept_No", 60), nv("Dept_Name", 100), nv("Per_Name", 30),
                 i("Per_Code"), img("Per_Photo")},
                false};
        // Adds three columns per slot: for "1" they are FP_1, FP_Privilige_1 and FP_Data_1, the
        // last in the type given.
        auto slot = [&](const QString& n, ColumnType dataType) {
            t.columns.push_back(si("FP_" + n));
            t.columns.push_back(i("FP_Privilige_" + n));
            t.columns.push_back({"FP_Data_" + n, dataType, 0});
        };
        for (int n = 1; n <= 9; ++n) slot(QString::number(n), ColumnType::Image);
        // Slot 100 sits between 9 and 10, and slots 10 and 11 keep their data as integers while
        // the others use byte strings. Code that walks the slots by number or position has to
        // allow for both.
        slot("100", ColumnType::Image);
        slot("10", ColumnType::Int);
        slot("11", ColumnType::Int);
        t.columns.push_back(i("Be_Power"));
        t.columns.push_back(i("Base_Pay"));
        t.columns.push_back(i("Pay_Type"));
        addNumbered(t.columns, "Pay_", 1, 20, ColumnType::Int);
        addNumbered(t.columns, "Custom_", 1, 20, ColumnType::NVarChar, 50);
        ts.push_back(t);
    }
    return ts;
}

std::vector<Table> buildSettings()
{
    // Connect_Tabel, Collect_Time and Temp_2 have no Identity column and so are created without a
    // primary key; of these four tables only TA_Day_End gets one.
    std::vector<Table> ts;
    ts.push_back({"Connect_Tabel",
                  {nv("DB_Name", 50), nv("DB_Type", 50), nv("Acc_Path", 255), nv("Acc_Name", 255),
                   nv("Acc_Password", 50), nv("SQL_Server", 50), nv("SQL_Name", 50),
                   nv("SQL_Login", 50), nv("SQL_User", 50), nv("SQL_Password", 50),
                   i("Run_Language")}});
    ts.push_back({"Collect_Time", {i("Collect_No"), nv("Collect_Time", 50)}});
    {
        Table t{"Temp_2", {}};
        addNumbered(t.columns, "T_", 1, 16, ColumnType::NVarChar, 100);
        ts.push_back(t);
    }
    ts.push_back(dayEndTable());
    return ts;
}

// The text is used twice: after BETWEEN in the SQLite checks, and split at " AND " by
// describeConstraint into its two limits. Types without a range give nullptr, which checkedColumns
// takes as a sign to skip the column.
const char* intRange(ColumnType type)
{
    switch (type) {
    case ColumnType::Int: return "-2147483648 AND 2147483647";
    case ColumnType::SmallInt: return "-32768 AND 32767";
    case ColumnType::TinyInt: return "0 AND 255";
    default: return nullptr;
    }
}

// The column a check constraint guards.
struct Checked {
    const Table* table;
    const Column* column;
};

const QHash<QString, Checked>& checkedColumns()
{
    static const QHash<QString, Checked> map = [] {
        QHash<QString, Checked> m;
        // TA_Day_End stands in both lists and gives the same constraint names twice; the later
        // insert replaces the earlier, which changes nothing because dayEndTable makes both.
        for (const auto* list : {&mainTables(), &settingsTables()})
            for (const Table& t : *list)
                for (const Column& c : t.columns) {
                    // Lower case on both sides of the look-up, because PostgreSQL folds unquoted
                    // names: width_HR_Dept_Dept_Name comes back as width_hr_dept_dept_name.
                    if (c.type == ColumnType::NVarChar)
                        m.insert(widthConstraintName(t, c).toLower(), {&t, &c});
                    else if (intRange(c.type))
                        m.insert(rangeConstraintName(t, c).toLower(), {&t, &c});
                }
        return m;
    }();
    return map;
}

std::mutex captionsLock;
ColumnCaption captionSource;

QString captionOf(const Checked& k, bool chinese)
{
    ColumnCaption source;
    {
        // The function is copied under the lock and called after its release, so a slow caption
        // function holds nobody up and one that calls setColumnCaptions does not block itself.
        std::lock_guard lock(captionsLock);
        source = captionSource;
    }
    return source ? source(k.table->name, k.column->name, chinese) : QString();
}

} // namespace

// Passing an empty function takes the captions away again. Other threads may be describing
// constraints meanwhile; a look-up already under way finishes with the copy it took.
void setColumnCaptions(ColumnCaption captions)
{
    std::lock_guard lock(captionsLock);
    captionSource = std::move(captions);
}

QString describeConstraint(const QString& constraintName)
{
    const auto found = checkedColumns().constFind(constraintName.toLower());
    // Names that belong to no width or range check, such as PK_HR_Dept, end here with an empty
    // text.
    if (found == checkedColumns().constEnd()) return {};
    const bool chinese = chineseMessages();
    const QString caption = captionOf(*found, chinese);
    const Column& c = *found->column;
    if (c.type == ColumnType::NVarChar) {
        // The width is turned into text first so that caption and number go in through one arg()
        // call; filled one after the other, a marker inside the caption could be replaced.
        const QString width = QString::number(c.width);
        if (caption.isEmpty())
            return messageText("输入的内容超出了长度限制(最多 %1 个字符)。",
                               "A text is longer than its place allows (at most %1 characters).")
                .arg(width);
        return messageText("%1最多 %2 个字符。", "The %1 may hold at most %2 characters.").arg(caption, width);
    }
    // For a TinyInt column "0 AND 255" splits into "0" and "255". intRange cannot give nullptr
    // here, since checkedColumns stores only text columns and columns with a range.
    const QStringList range = QString::fromLatin1(intRange(c.type)).split(QStringLiteral(" AND "));
    if (caption.isEmpty())
        return messageText("输入的数字超出了允许的范围(%1 到 %2)。",
                           "A number is outside the range its place allows (%1 to %2).")
            .arg(range[0], range[1]);
    return messageText("%1须在 %2 到 %3 之间。", "The %1 must lie between %2 and %3.").arg(caption, range[0], range[1]);
}

// The pointer refers into this table's vector and may dangle once columns are added. nullptr means
// there is no such column.
const Column* Table::column(const QString& n) const
{
    int idx = columnIndex(n);
    return idx < 0 ? nullptr : &columns[static_cast<size_t>(idx)];
}

int Table::columnIndex(const QString& n) const
{
    for (size_t k = 0; k < columns.size(); ++k)
        if (columns[k].name.compare(n, Qt::CaseInsensitive) == 0) return static_cast<int>(k);
    return -1;
}

const std::vector<Table>& mainTables()
{
    static const std::vector<Table> tables = buildMain();
    return tables;
}

const std::vector<Table>& settingsTables()
{
    static const std::vector<Table> tables = buildSettings();
    return tables;
}

// The result points into the vector passed in, which must outlive it; a temporary vector will not
// do.
const Table* findTable(const std::vector<Table>& tables, const QString& name)
{
    for (const Table& t : tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// Existing databases keep the names they were created with, so changing this pattern would leave
// describeConstraint without an answer for them.
QString widthConstraintName(const Table& table, const Column& column)
{
    return "width_" + table.name + "_" + column.name;
}

QString rangeConstraintName(const Table& table, const Column& column)
{
    return "range_" + table.name + "_" + column.name;
}

QString sqliteCreateTable(const Table& t)
{
    QStringList cols;
    for (const Column& c : t.columns) {
        switch (c.type) {
        case ColumnType::Identity:
            // AUTOINCREMENT: a deleted highest key is never handed out again.
            cols << QStringLiteral("%1 INTEGER CONSTRAINT PK_%2 PRIMARY KEY AUTOINCREMENT").arg(c.name, t.name);
            break;
        case ColumnType::Int:
        case ColumnType::SmallInt:
        case ColumnType::TinyInt:
            // Per_Finger of TA_Record_Info gets CONSTRAINT range_TA_Record_Info_Per_Finger CHECK
            // (Per_Finger BETWEEN 0 AND 255). SQLite integers hold up to eight bytes, so only the
            // check sets the limit. A NULL passes, since SQL refuses a row only when the check is
            // false.
            cols << QStringLiteral("%1 INTEGER DEFAULT 0 CONSTRAINT %2 CHECK (%1 BETWEEN %3)")
                        .arg(c.name, rangeConstraintName(t, c), intRange(c.type));
            break;
        case ColumnType::NVarChar:
            // SQLite does not enforce declared text lengths, so length() has to. The first arg()
            // fills %1 and %2, and the second then fills the %3 left over.
            cols << QStringLiteral("%1 TEXT COLLATE NOCASE CONSTRAINT %2 CHECK (length(%1) <= %3)")
                        .arg(c.name, widthConstraintName(t, c))
                        .arg(c.width);
            break;
        case ColumnType::Image:
            cols << QStringLiteral("%1 BLOB").arg(c.name);
            break;
        }
    }
    // STRICT makes SQLite refuse a value that cannot be converted to the column's declared type
    // instead of storing it as it is.
    return QStringLiteral("CREATE TABLE %1 (%2) STRICT").arg(t.name, cols.join(", "));
}

QString postgresCreateTable(const Table& t)
{
    QStringList cols;
    for (const Column& c : t.columns) {
        switch (c.type) {
        case ColumnType::Identity:
            // BY DEFAULT accepts an ID given in the INSERT, but such a value does not move the
            // sequence on, so IDs generated later may collide with it until the sequence is reset.
            cols << QStringLiteral("%1 integer GENERATED BY DEFAULT AS IDENTITY CONSTRAINT PK_%2 PRIMARY KEY")
                        .arg(c.name, t.name);
            break;
        case ColumnType::Int:
            // No CHECK here: PostgreSQL's integer rejects values outside four bytes by itself, so
            // such a failure carries no range_ name for describeConstraint.
            cols << QStringLiteral("%1 integer DEFAULT 0").arg(c.name);
            break;
        case ColumnType::SmallInt:
            cols << QStringLiteral("%1 smallint DEFAULT 0").arg(c.name);
            break;
        case ColumnType::TinyInt:
            // PostgreSQL has no one-byte integer, so the column is a smallint and the check
            // narrows it to 0 to 255.
            cols << QStringLiteral("%1 smallint DEFAULT 0 CONSTRAINT %2 CHECK (%1 BETWEEN 0 AND 255)")
                        .arg(c.name, rangeConstraintName(t, c));
            break;
        case ColumnType::NVarChar:
            // citext: equality and LIKE ignore case, as the original engines did.
            cols << QStringLiteral("%1 citext CONSTRAINT %2 CHECK (char_length(%1) <= %3)")
                        .arg(c.name, widthConstraintName(t, c))
                        .arg(c.width);
            break;
        case ColumnType::Image:
            cols << QStringLiteral("%1 bytea").arg(c.name);
            break;
        }
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, cols.join(", "));
}

QStringList createStatements(Engine engine, const std::vector<Table>& tables)
{
    QStringList out;
    // The extension has to come before the tables, whose text columns are declared citext.
    if (engine == Engine::Postgres) out << QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext");
    for (const Table& t : tables)
        out << (engine == Engine::Sqlite ? sqliteCreateTable(t) : postgresCreateTable(t));
    for (const Table& t : tables) out << createIndexStatements(t);
    return out;
}

QStringList createIndexStatements(const Table& t)
{
    QStringList out;
    for (const Index& ix : t.indexes)
        out << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(ix.name, t.name, ix.columns.join(", "));
    return out;
}

} // namespace tessaly::db
