/*
 * Edits one terminal of Mach_Info, new or existing. The caller puts "add" or "update" into the
 * hidden Text_Add_Up before showing the dialog, and for an update calls Load first, which keeps a
 * copy of the row in loaded_ and fills the boxes. The connection kind in Combo_Connent steers the
 * rest: which fields placeFields shows, which ones Check demands and which texts write stores.
 * Save runs Check and then write, which compares with loaded_, tests the number for a duplicate
 * and stores, all in one transaction. The dialog is accepted after a successful store, while a
 * refused input leaves it open.
 */
#include "app/terminals/fg_mach_a_u.h"

#include "app/core/helpers.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/core/window_helpers.h"
#include "app/terminals/mach_link.h"
#include "app/terminals/texts.h"
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace tessaly::terminals {

using core::u8;

namespace {

// The position in a row is the index into Label and the label number used in placeFields, so a new
// caption has to be added to both languages and in both places.
const char* const kLabels[2][11] = {
    {"机器编号", "机器型号", "通讯方式", "通讯端口", "波特率", "TCP/IP端口", "TCP/IP通讯密码", "IP地址", "电话号码", "拨号时间(秒)", "备注"},
    {"Dev. No", "Dev.Type", "Comm.Mode", "COM", "Baud Rate", "TCP/IP Port", "Comm.Passowrd", "IP Address", "Tel. No",
     "Dial Time(Sec)", "Remark"}};

int lang() { return core::state().Language_No == 0 ? 0 : 1; }

// The focus is set once the message is closed, so the cursor lands in the box to correct. A null
// focus leaves it where it was.
void refuse(QWidget* parent, const QString& text, QWidget* focus)
{
    ui::prompts().message(text, ui::Icon::Warning, ui::Buttons::Ok, parent);
    if (focus) focus->setFocus();
}

// The columns a save writes but Be_Power: the row as loaded holds these, and must still be live.
db::Loaded_Row loadedMach(qint32 id)
{
    // This list has to cover the columns the UPDATE in write sets: a column missing here could be
    // changed at another station and then overwritten unnoticed.
    return db::Loaded_Row::read(core::Main_Connection(), QStringLiteral("Mach_Info"), QStringLiteral("ID"), id,
                                {QStringLiteral("Mach_Name"), QStringLiteral("Mach_Type"), QStringLiteral("Mach_Model"),
                                 QStringLiteral("Mach_Connent"), QStringLiteral("Com_Num"), QStringLiteral("Com_Bo"),
                                 QStringLiteral("Com_TX"), QStringLiteral("Com_Password"), QStringLiteral("Com_IP"),
                                 QStringLiteral("Com_Telephone"), QStringLiteral("Mach_Wait"), QStringLiteral("Mach_Remark")},
                                QStringLiteral("Be_Power = 0"));
}

} // namespace

Fg_Mach_A_U::Fg_Mach_A_U(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Fg_Mach_A_U"));
    setFixedSize(420, 420);
    Toolbar1 = new core::Indexed_Toolbar(3, {1}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Toolbar1->setGeometry(0, 0, width(), 40);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Toolbar1->setButtonIcon(2, QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton));
    Toolbar1->setButtonIcon(3, QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton));
    // Text_Add_Up and Text_ID are never shown; they carry the mode and the row's ID from the
    // caller and Load to Save and write.
    Text_Add_Up = new QLineEdit(this);
    Text_Add_Up->hide();
    Text_ID = new QLineEdit(this);
    Text_ID->hide();
    for (QLabel*& l : Label) l = new QLabel(this);
    Combo_No = new QComboBox(this);
    Combo_Model = new QComboBox(this);
    Combo_Connent = new QComboBox(this);
    Combo_Com = new QComboBox(this);
    Combo_Bo = new QComboBox(this);
    Text_TX = new QLineEdit(this);
    Text_Password = new QLineEdit(this);
    Text_IP = new QLineEdit(this);
    Text_Tel = new QLineEdit(this);
    Text_Wait = new QLineEdit(this);
    Text_Remark = new QLineEdit(this);
    Combo_No->setObjectName(QStringLiteral("Combo_No"));
    Combo_Model->setObjectName(QStringLiteral("Combo_Model"));
    Combo_Connent->setObjectName(QStringLiteral("Combo_Connent"));
    Text_TX->setMaxLength(10);
    Text_Password->setMaxLength(20);
    Text_Password->setEchoMode(QLineEdit::Password);
    Text_IP->setMaxLength(30);
    Text_Tel->setMaxLength(50);
    Text_Wait->setMaxLength(10);
    Text_Remark->setMaxLength(200); // the column's width
    // These four boxes take restricted characters, checked in eventFilter. The telephone and the
    // remark accept any text.
    for (QLineEdit* box : {Text_TX, Text_Password, Text_IP, Text_Wait}) box->installEventFilter(this);
    // activated fires for a choice by the user alone, so code that sets the model must call
    // Combo_Model_Click itself, as Fill does. currentIndexChanged below also fires when code
    // changes the kind, so the layout follows by itself.
    connect(Combo_Model, qOverload<int>(&QComboBox::activated), this, [this](int) { Combo_Model_Click(); });
    connect(Combo_Connent, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { Combo_Connent_Click(); });
    Form_Load();
}

void Fg_Mach_A_U::Form_Load()
{
    core::Apply_Main_Icon(*this);
    // Both captions are padded with blanks, as the toolbar's buttons are wide.
    Toolbar1->setCaption(2, Lang("  确定  ", "  Save  "));
    Toolbar1->setCaption(3, Lang("  取消  ", "  Cancel  "));
    for (int k = 0; k < 11; ++k) Label[k]->setText(u8(kLabels[lang()][k]));
    // Clearing and filling the list would emit currentIndexChanged and lay the fields out for
    // half-filled lists. The blocker lasts to the end of the method, which is why placeFields is
    // called there directly.
    QSignalBlocker b1(Combo_Connent);
    Combo_No->clear();
    Combo_Com->clear();
    // Entry n sits at index n - 1, so number 5 is index 4. Fill subtracts the 1 and write adds it
    // back.
    for (int n = 1; n <= 255; ++n) {
        Combo_No->addItem(QString::number(n));
        Combo_Com->addItem(QStringLiteral("Com ") + QString::number(n));
    }
    Combo_Bo->clear();
    Combo_Bo->addItems(Baud_List());
    // The same entry that Combo_Model_Click picks for model 0, the model preselected below.
    Combo_Bo->setCurrentIndex(2);
    Combo_Model->clear();
    // The index in this list is the stored model value, and in the next list the stored kind, so
    // the entries must be added in this order without gaps.
    for (int m = 0; m <= 2; ++m) Combo_Model->addItem(Model_Name(m));
    Combo_Model->setCurrentIndex(0);
    Combo_Connent->clear();
    for (int k = 0; k <= 3; ++k) Combo_Connent->addItem(Connent_Name(k));
    Combo_Connent->setCurrentIndex(2);
    Combo_No->setCurrentIndex(0);
    Combo_Com->setCurrentIndex(0);
    placeFields();
}

void Fg_Mach_A_U::placeFields()
{
    // Only the fields of the chosen connection kind show; the remark always does.
    const int kind = Combo_Connent->currentIndex();
    // Kinds 0 and 3 share the port and the baud rate, kind 3 adds the telephone and the dial time,
    // and kind 2 has the TCP/IP fields. Kind 1, or no selection at all (-1), shows none of them.
    const bool serialOrModem = kind == 0 || kind == 3;
    struct Field {
        int label;
        QWidget* box;
        bool shown;
    };
    const Field fields[] = {
        {0, Combo_No, true},       {1, Combo_Model, true},  {2, Combo_Connent, true},
        {3, Combo_Com, serialOrModem}, {4, Combo_Bo, serialOrModem}, {5, Text_TX, kind == 2},
        {6, Text_Password, kind == 2}, {7, Text_IP, kind == 2},  {8, Text_Tel, kind == 3},
        {9, Text_Wait, kind == 3}, {10, Text_Remark, true},
    };
    // Shown fields are stacked without gaps, 32 pixels apart, starting below the toolbar of height
    // 40. For kind 2 seven fields show, at 52, 84, 116, 148, 180, 212 and 244, the last being the
    // remark; for kind 1 the remark moves up to 148.
    int y = 52;
    for (const Field& f : fields) {
        Label[f.label]->setVisible(f.shown);
        f.box->setVisible(f.shown);
        if (!f.shown) continue;
        Label[f.label]->setGeometry(16, y, 130, 24);
        f.box->setGeometry(150, y, width() - 170, 24);
        y += 32;
    }
}

bool Fg_Mach_A_U::Load(qint32 id)
{
    // Kept before the boxes are read: a change in between makes the save refuse, never overwrite.
    loaded_ = loadedMach(id);
    // The row is read separately from the copy in loaded_. When it is not found the boxes stay
    // untouched and the caller must not show the dialog.
    const std::optional<Mach_Row> row = Read_Mach_By_ID(id, false);
    if (!row) return false;
    // write takes the ID from here for its UPDATE and for leaving this terminal out of the
    // duplicate test.
    Text_ID->setText(QString::number(id));
    Fill(*row);
    return true;
}

void Fg_Mach_A_U::Fill(const Mach_Row& row)
{
    // After Load the IDs agree and the earlier copy is kept. Called with another row, Fill takes
    // the copy itself, so that a later save has something to compare with.
    if (loaded_.id().toInt() != row.ID) loaded_ = loadedMach(row.ID);
    // Number 7 selects index 6. A number outside 1 to 255 has no entry and leaves the selection as
    // it is.
    if (row.Mach_Name >= 1 && row.Mach_Name <= 255) Combo_No->setCurrentIndex(row.Mach_Name - 1);
    if (row.Mach_Model >= 0 && row.Mach_Model <= 2) {
        Combo_Model->setCurrentIndex(row.Mach_Model);
        // Must run before the kind and the baud rate are set: it adds or removes kind 3 and resets
        // the baud rate to the model's default, which would otherwise replace the stored values.
        Combo_Model_Click();
    }
    // Tested against the current length and not a fixed 4: for model 1 the list has three entries,
    // so a stored kind 3 is passed over.
    if (row.Mach_Connent >= 0 && row.Mach_Connent < Combo_Connent->count()) Combo_Connent->setCurrentIndex(row.Mach_Connent);
    if (!row.Com_Num.trimmed().isEmpty()) {
        const int port = core::To_Lng(row.Com_Num);
        if (port >= 1 && port <= 255) Combo_Com->setCurrentIndex(port - 1);
    }
    if (!row.Com_Bo.trimmed().isEmpty()) {
        // The baud rate is stored as text and searched as text; one that is not in the list leaves
        // the model's default selected.
        const int k = Combo_Bo->findText(row.Com_Bo.trimmed());
        if (k >= 0) Combo_Bo->setCurrentIndex(k);
    }
    Text_TX->setText(row.Com_TX.trimmed());
    Text_Password->setText(row.Com_Password.trimmed());
    Text_IP->setText(row.Com_IP.trimmed());
    Text_Tel->setText(row.Com_Telephone.trimmed());
    Text_Wait->setText(row.Mach_Wait.trimmed());
    Text_Remark->setText(row.Mach_Remark.trimmed());
    // Setting an index that is already current emits no signal, so the layout is not left to the
    // signal alone.
    placeFields();
}

// Fits the kinds and the baud rate to the model: model 1 has three kinds, the others four. The
// length of the list tells which state it is in, so repeated calls neither remove nor add an entry
// twice.
void Fg_Mach_A_U::Combo_Model_Click()
{
    const int model = Combo_Model->currentIndex();
    if (model == 1) {
        // Model 1 has no modem; a selected modem kind falls back to the serial kind, so a save
        // never finds no kind selected.
        if (Combo_Connent->count() == 4) {
            const bool modemSelected = Combo_Connent->currentIndex() == 3;
            if (modemSelected) Combo_Connent->setCurrentIndex(0);
            Combo_Connent->removeItem(3);
        }
        // Choosing a model replaces a baud rate picked before: models 1 and 2 go to the first
        // entry, model 0 to the third.
        Combo_Bo->setCurrentIndex(0);
    } else {
        // Appended at the end, where it gets index 3 again, the value stored for this kind.
        if (Combo_Connent->count() == 3) Combo_Connent->addItem(Connent_Name(3));
        Combo_Bo->setCurrentIndex(model == 0 ? 2 : 0);
    }
    placeFields();
}

void Fg_Mach_A_U::Combo_Connent_Click() { placeFields(); }

void Fg_Mach_A_U::Toolbar1_ButtonClick(int index)
{
    if (index == 2) Save();
    if (index == 3) reject();
}

// Answers 0 for a key to be dropped and otherwise the code to accept. The address takes digits and
// the point, the port, password and dial time digits alone; other boxes get their key back
// unchanged.
int Fg_Mach_A_U::Filter_Key(QLineEdit* box, int keyAscii)
{
    if (box == Text_IP) return core::Key_Filter(static_cast<qint16>(keyAscii), QStringLiteral("0123456789."), true).toInt();
    if (box == Text_TX || box == Text_Password || box == Text_Wait)
        return core::Key_Filter(static_cast<qint16>(keyAscii), QStringLiteral("0123456789"), true).toInt();
    return keyAscii;
}

bool Fg_Mach_A_U::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    int key = 0;
    // Backspace carries no printable text and would end in the last branch, so it is given its
    // character code 8 and goes through the filter like a letter.
    if (k->key() == Qt::Key_Backspace)
        key = 8;
    else if (k->text().size() == 1 && k->text().at(0).isPrint())
        key = k->text().at(0).unicode();
    else
        return QDialog::eventFilter(watched, e);
    // Returning true swallows the key, so the box never sees it. The cast holds because the filter
    // is installed on line edits alone.
    if (Filter_Key(static_cast<QLineEdit*>(watched), key) == 0) return true;
    return QDialog::eventFilter(watched, e);
}

// Tests the texts the chosen kind needs, stops at the first bad one and puts the focus there.
// Kinds 0 and 1 have no required text and pass at once; a missing kind is left for write to
// refuse.
bool Fg_Mach_A_U::Check()
{
    const int kind = Combo_Connent->currentIndex();
    if (kind == 2) {
        if (Text_TX->text().trimmed().isEmpty()) {
            refuse(this, Lang("TCP/IP端口不能为空!", "Please input value of TCP/IP Port!"), Text_TX);
            return false;
        }
        if (Text_Password->text().trimmed().isEmpty()) {
            refuse(this, Lang("TCP/IP通讯密码不能为空!", "Please input value of Comm. Password!"), Text_Password);
            return false;
        }
        if (Text_IP->text().trimmed().isEmpty()) {
            refuse(this, Lang("IP地址不能为空!", "Please input IP Address!"), Text_IP);
            return false;
        }
    }
    if (kind == 3) {
        if (Text_Tel->text().trimmed().isEmpty()) {
            refuse(this, Lang("电话号码不能为空!", "Please input Tel. No!"), Text_Tel);
            return false;
        }
        const QString wait = Text_Wait->text().trimmed();
        if (wait.isEmpty()) {
            refuse(this, Lang("拨号时间(秒)不能为空!", "Please input Dial Time(Second)!"), Text_Wait);
            return false;
        }
        double value = 0;
        // Both limits are allowed: 10 and 200 pass, 9 and 201 are refused. The parse comes first,
        // so value is compared only when the text was a number.
        if (!core::Parse_Number(wait, value) || value < 10 || value > 200) {
            refuse(this, Lang("拨号时间(秒)应为10~200之间的数字!", "Should be 10~200!"), Text_Wait);
            return false;
        }
    }
    return true;
}

// A mode other than the two known texts stores nothing and leaves the dialog open.
void Fg_Mach_A_U::Save()
{
    if (!Check()) return;
    if (Text_Add_Up->text() == QLatin1String("add"))
        Add_Mach();
    else if (Text_Add_Up->text() == QLatin1String("update"))
        Update_Mach();
}

void Fg_Mach_A_U::Add_Mach() { write(true); }
void Fg_Mach_A_U::Update_Mach() { write(false); }

void Fg_Mach_A_U::write(bool add)
{
    const int model = Combo_Model->currentIndex();
    const int kind = Combo_Connent->currentIndex();
    // Combo_Model_Click already removes kind 3 when the user picks model 1. This also catches the
    // pair when the model was set by code, where that handler does not run.
    if (model == 1 && kind == 3) {
        refuse(this, Lang("该型号机器没有 [ 电话 ] 通讯方式.", "The terminal has not Modem mode."), Combo_Model);
        return;
    }
    if (kind < 0) {
        refuse(this, Lang("请选择通讯方式!", "Please select Comm.Mode!"), Combo_Connent);
        return;
    }
    const qint32 number = Combo_No->currentIndex() + 1;
    const qint32 id = Text_ID->text().toInt();
    // A row holds only the link texts of its own kind.
    const bool serialOrModem = kind == 0 || kind == 3;
    // The order must match the columns of both the INSERT and the UPDATE below, thirteen values
    // each. The first 0 is Mach_Type, which the register's list filters on, and the last is
    // Be_Power, meaning live. A terminal changed from kind 2 to kind 0 gets empty TCP/IP texts, so
    // its old address and password do not stay behind.
    const QVariantList values{number,
                              0,
                              model,
                              kind,
                              serialOrModem ? QString::number(Combo_Com->currentIndex() + 1) : QString(),
                              serialOrModem ? Combo_Bo->currentText() : QString(),
                              kind == 2 ? Text_TX->text().trimmed() : QString(),
                              kind == 2 ? Text_Password->text().trimmed() : QString(),
                              kind == 2 ? Text_IP->text().trimmed() : QString(),
                              kind == 3 ? Text_Tel->text().trimmed() : QString(),
                              kind == 3 ? Text_Wait->text().trimmed() : QString(),
                              Text_Remark->text().trimmed(),
                              0};
    bool taken = false;
    const bool ok = core::Guarded(
        this,
        [&] {
            auto& cn = core::Main_Connection();
            // The number test and the write under one lock: another station's terminal of the
            // same number is either seen here or stored after this one and refused there.
            db::Transaction t(cn, db::WriteLock::Setup, core::Station_Wait_Notice(this));
            // Compared inside the transaction, so no other station can change the row between this
            // test and the UPDATE.
            if (!add) loaded_.checkUnchanged(cn);
            // An update leaves its own ID out of the search; otherwise saving a terminal under its
            // unchanged number would find itself and be refused.
            const db::Recordset rs =
                add ? cn.query(QStringLiteral("SELECT ID FROM Mach_Info WHERE Mach_Name = ? AND Be_Power = 0"), {number})
                    : cn.query(QStringLiteral("SELECT ID FROM Mach_Info WHERE Mach_Name = ? AND Be_Power = 0 AND ID <> ?"),
                               {number, id});
            taken = !rs.isEmpty();
            // Leaves without a commit, so nothing is stored. Guarded still answers true here,
            // which is why taken is looked at separately afterwards.
            if (taken) return;
            if (add) {
                // Rows marked as deleted that carry this number are removed for good before the
                // new one goes in, so a number used again does not pile up old rows.
                cn.execute(QStringLiteral("DELETE FROM Mach_Info WHERE Mach_Name = ? AND Be_Power = 1"), {number});
                cn.execute(QStringLiteral("INSERT INTO Mach_Info (Mach_Name, Mach_Type, Mach_Model, Mach_Connent, Com_Num, "
                                          "Com_Bo, Com_TX, Com_Password, Com_IP, Com_Telephone, Mach_Wait, Mach_Remark, "
                                          "Be_Power) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           values);
            } else {
                QVariantList v = values;
                // The ID goes last, for the fourteenth placeholder, the one in the WHERE clause.
                v << id;
                // Only a live row: one another station deleted is never revived.
                db::requireOneRow(cn.execute(
                    QStringLiteral("UPDATE Mach_Info SET Mach_Name = ?, Mach_Type = ?, Mach_Model = ?, Mach_Connent = ?, "
                                   "Com_Num = ?, Com_Bo = ?, Com_TX = ?, Com_Password = ?, Com_IP = ?, Com_Telephone = ?, "
                                   "Mach_Wait = ?, Mach_Remark = ?, Be_Power = ? WHERE ID = ? AND Be_Power = 0"),
                    v));
            }
            t.commit();
        },
        // The row shown is no longer there to save over: the register shows it as it is now.
        [this] { reject(); });
    // Must come before the test of taken, which says nothing when the body was cut short by an
    // error.
    if (!ok) return;
    if (taken) {
        // The dialog stays open with the input kept, so another number can be chosen.
        refuse(this, Lang("该机器编号已存在.", "The terminal is existent."), Combo_No);
        return;
    }
    ui::prompts().message(add ? Lang("添加成功!", "Append successfully!") : Lang("修改成功!", "Modify successfully!"),
                          ui::Icon::Information, ui::Buttons::Ok, this);
    accept();
}

} // namespace tessaly::terminals
