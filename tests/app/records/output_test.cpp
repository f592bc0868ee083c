// The record windows' frame and outputs: the toolbar rows and captions in both languages, the
// views' Excel export read back with openpyxl and their print read back from PDF, and the main
// window's entries and shortcuts opening the registered windows.

#include "app/core/grid_output.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/records/register_windows.h"
#include "app/records/ta_jiaban.h"
#include "app/records/ta_qianka.h"
#include "app/records/ta_qing_dengji.h"
#include "app/records/ta_record.h"
#include "records_test_support.h"
#include "tessaly/grid/grid_print.h"
#include "tests/platform/grid/grid_test_support.h"

#include <QDialog>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace tessaly;
using namespace tessaly::records;
using tessaly::testing::RecordsTest;

namespace {

class OutputTest : public RecordsTest {
protected:
    void SetUp() override
    {
        // Has to come first: the connection and Ann's ID used below are the base's.
        RecordsTest::SetUp();
        core::state().Login_Name = "Admin";
        c().execute("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time, R_Qian, R_Qian_Type, In_Out) "
                    "VALUES (0, ?, 1234, '2024-01-05 08:00:00', 1, 1, 1)",
                    {ann});
    }
    void TearDown() override
    {
        // The main window goes while the registry and the base's set-up still stand; left to the
        // member's destructor, it would outlive both. The registry is shared by the whole program,
        // so the names are taken out before the next test.
        main.reset();
        for (const QString& name : core::Registered_Windows()) core::Unregister_Window(name);
        RecordsTest::TearDown();
    }
    static QString shownButtons(const core::Indexed_Toolbar& bar)
    {
        QStringList out;
        for (int i = 1; i <= 13; ++i)
            if (bar.isButtonVisible(i)) out << QString("%1 %2").arg(i).arg(bar.caption(i));
        return out.join(", ");
    }
    std::unique_ptr<core::Sys_Main> main;
};

// SQLite alone, so a test added here says nothing about PostgreSQL until that engine is listed
// too.
INSTANTIATE_TEST_SUITE_P(Engines, OutputTest, ::testing::Values(db::Engine::Sqlite), tessaly::testing::engineName);

} // namespace

TEST_P(OutputTest, EachWindowAndViewShowsOnlyItsButtonsInTheCurrentLanguage)
{
    TA_QianKa q;
    EXPECT_EQ(q.windowTitle(), "Forget to C-In/Out");
    EXPECT_EQ(shownButtons(*q.Toolbar1), "2 Append, 3 Search/Del, 6 Search Staff, 11 All, 12 Cancel");
    tick(q, {"Ann"});
    // The view takes its employees from the ticks of the window it is given, so the tick has to
    // come before it is built.
    TA_QianKa_View qv(q);
    EXPECT_EQ(shownButtons(*qv.Toolbar1), "4 Delete C-In/C-Out, 8 Export to Excel, 9 Print, 11 All, 12 Cancel");
    EXPECT_EQ(qv.Toolbar1->button(1), nullptr); // a separator
    TA_Record r;
    EXPECT_EQ(shownButtons(*r.Toolbar1), "2 Search TA log, 6 Search staff, 11 All, 12 Cancel");

    // The find asks with the window's own prompt and title.
    prompts.answerInput(std::nullopt);
    r.Toolbar1_ButtonClick(6);
    EXPECT_EQ(prompts.last().text, "Pls input Name or Staff No. for searching:");
    EXPECT_EQ(prompts.last().title, "Pls input Name or Staff No. for searching:");
    // Tick all and none on the window's grid.
    r.Toolbar1_ButtonClick(11);
    EXPECT_EQ(r.Count_Ticks(), 3);
    r.Toolbar1_ButtonClick(12);
    EXPECT_EQ(r.Count_Ticks(), 0);

    chinese();
    TA_JiaBan j;
    EXPECT_EQ(j.windowTitle(), u8"员工加班登记");
    EXPECT_EQ(shownButtons(*j.Toolbar1), u8"2 添加加班, 3 查看删除加班, 6 查找员工, 11 全选, 12 取消");
    TA_Qing_DengJi l;
    EXPECT_EQ(shownButtons(*l.Toolbar1), u8"2 添加公出/请假, 3 查看公出/请假, 4 删除公出/请假, 6 查找员工, 11 全选, 12 取消");
    tick(l, {"Ann"});
    TA_Qing_View lv(l);
    EXPECT_EQ(shownButtons(*lv.Toolbar1), u8"8 导出Excel, 9 打印");
    EXPECT_EQ(lv.Print_Header(), u8"Acme Works    ------    员工公出/请假情况");
}

TEST_P(OutputTest, ExcelExportReadsBackAndSaysSoInBothLanguages)
{
    QTemporaryDir dir;
    TA_QianKa w;
    tick(w, {"Ann"});
    TA_QianKa_View v(w);
    prompts.clear();
    prompts.answerFile(dir.filePath("manual.xlsx"));
    v.Toolbar1_ButtonClick(8);
    EXPECT_EQ(prompts.messages(), QStringList{"Export to Excel successfully"});
    EXPECT_EQ(lastIcon(), ui::Icon::Information);
    QString failure;
    // Reads the file back with a separate library, so the check doesn't rest on the code that
    // wrote it.
    const QJsonObject book = grid_test::readWorkbook(dir.filePath("manual.xlsx"), &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QJsonObject cells = book["cells"].toObject();
    // A cell missing from the sheet yields an empty string, so the comparison fails with readable
    // text.
    auto cell = [&](const char* ref) { return cells[ref].toObject()["v"].toVariant().toString(); };
    // Sheet columns follow the grid's, hidden ones included: D is grid column 3, the name, and J
    // is column 9, the state.
    EXPECT_EQ(cell("D1") + "|" + cell("F1") + "|" + cell("J1"), "Name|Dept|State");
    EXPECT_EQ(cell("D2") + "|" + cell("E2") + "|" + cell("G2") + "|" + cell("J2"), "Ann|1234|05/01/2024|Clock-In");

    prompts.clear();
    // A cancelled file dialog ends the export without a message, neither success nor failure.
    prompts.answerFile(std::nullopt);
    v.Toolbar1_ButtonClick(8);
    EXPECT_TRUE(prompts.messages().isEmpty());

    chinese();
    TA_QianKa_View zh(w);
    prompts.clear();
    // The folder "missing" is never created, so the file cannot be written.
    prompts.answerFile(dir.filePath("missing/manual.xlsx"));
    zh.Toolbar1_ButtonClick(8);
    EXPECT_EQ(prompts.messages(), QStringList{u8"输出Excel失败."});
    EXPECT_EQ(lastIcon(), ui::Icon::Warning);
    prompts.clear();
    prompts.answerFile(dir.filePath("zh.xlsx"));
    zh.Toolbar1_ButtonClick(8);
    EXPECT_EQ(prompts.messages(), QStringList{u8"输出Excel成功."});
    // v was built in English before the switch to Chinese; the language is set back so that its
    // failure text can be checked in English.
    core::state().Language_No = 1;
    prompts.clear();
    prompts.answerFile(dir.filePath("missing/manual.xlsx"));
    v.Toolbar1_ButtonClick(8);
    EXPECT_EQ(prompts.messages(), QStringList{"Export to Excel unsuccessfully."});
}

TEST_P(OutputTest, PrintCarriesTheViewsTitleAndTheFooter)
{
    TA_Record w;
    tick(w, {"Ann"});
    TA_Record_View v(w);
    const grid::PageSetup setup = core::Grid_Print_Setup(*v.Grid1, v.Print_Header(), core::Preview_Margins::Record_View);
    EXPECT_EQ(setup.header, "Acme Works  --  Staff attendance Record");
    EXPECT_DOUBLE_EQ(setup.marginsMm.left(), 25.4);
    EXPECT_DOUBLE_EQ(setup.marginsMm.right(), 25.4);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("punches.pdf");
    ASSERT_TRUE(grid::printToPdf(v.Grid1->data(), setup, pdf));
    // simplified() folds runs of spaces into one, which is why the header is looked for with
    // single spaces around the dashes although the set-up above has two.
    const QString text = grid_test::run("pdftotext", {"-layout", pdf, "-"}).simplified();
    EXPECT_TRUE(text.contains("Acme Works -- Staff attendance Record")) << text.toStdString();
    const QString today = QLocale().toString(QDate(2024, 1, 5), QLocale::ShortFormat); // the program's locale
    EXPECT_TRUE(text.contains("PRN staff:Admin Date : " + today)) << text.toStdString();
    EXPECT_TRUE(text.contains("1 Page; 1 Page")) << text.toStdString();
    EXPECT_TRUE(text.contains("PC-Sign")) << text.toStdString();

    QString previewed;
    prompts.onModal([&](QDialog& d) { previewed = d.objectName(); });
    v.Toolbar1_ButtonClick(9);
    EXPECT_EQ(previewed, "Print_Preview");
}

TEST_P(OutputTest, EntriesAndShortcutsOpenTheRecordWindowsAndTheirViews)
{
    // Fills the registry from which the main window's entries open windows by name.
    records::Register_Records_Windows();
    main = std::make_unique<core::Sys_Main>();
    main->setRights({[](const QString&) { return false; }, [](const QString&) { return 1; }});
    std::vector<QString> opened;
    // A handler serves one dialog, so six are queued for the four menu entries and two shortcuts.
    // Each must open a modal window.
    for (int k = 0; k < 6; ++k)
        prompts.onModal([&](QDialog& d) {
            opened.push_back(d.objectName());
            EXPECT_TRUE(d.isModal());
        });
    main->Menu_Click("Menu_Main_3", 1, {});
    main->Menu_Click("Menu_Main_3", 3, {});
    main->Menu_Click("Menu_Main_3", 5, {});
    main->Menu_Click("Menu_Main_2", 7, {});
    // Shortcuts 4 and 5 lead to the same windows as items 3 and 1 of Menu_Main_3, so those two
    // names appear twice.
    main->KJ_Lab_Click(4);
    main->KJ_Lab_Click(5);
    EXPECT_EQ(opened, (std::vector<QString>{"TA_Qing_DengJi", "TA_QianKa", "TA_JiaBan", "TA_Record", "TA_QianKa", "TA_Qing_DengJi"}));

    // A window opens its view over itself, the window staying loaded under it.
    TA_Record r;
    tick(r, {"Ann"});
    QString view;
    prompts.onModal([&](QDialog& d) { view = d.objectName() + " over " + d.parentWidget()->objectName(); });
    r.Toolbar1_ButtonClick(2);
    EXPECT_EQ(view, "TA_Record_View over TA_Record");
}
