/*
 * Changes the password of the logged-in operator. The constructor builds four rows of label and
 * box under a two-button toolbar, then Form_Load fills in the captions and the name and fits the
 * width. Saving tests the old password, then that both new entries agree, and reads the row once
 * more under the Setup lock before it writes. A refusal or an error leaves the window open for
 * another try; only a committed change closes it as accepted.
 */
#include "app/core/sys_op_password.h"
#include "app/core/password.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "platform/db/loaded_row.h"
#include "platform/ui/prompts.h"

#include <algorithm>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

namespace tessaly::core {
namespace {

struct Texts {
    const char* caption;
    // In the order of the boxes: entry k captions Text1 to Text4 for k = 0 to 3.
    const char* labels[4];
    const char* save;
    const char* cancel;
    const char* oldWrong;
    const char* different;
    const char* done;
};
const Texts kTexts[2] = {
    {"管理员密码修改",
     {"当前管理员:", "旧密码:", "新密码:", "新密码确认:"},
     "          确定          ",
     "          退出          ",
     "修改密码失败:旧密码错误!",
     "修改密码失败:新密码和密码确认不一致!",
     "操作完成!"},
    {"Modify Administrator Password",
     {"Current Administrator", "Old Password", "New Password", "New Password Confirmation"},
     "         Save         ",
     "        Cancel        ",
     "Modify password unsuccessfully: Old password is wrong!",
     "Modify password unsuccessfully: Different password!",
     "Operation done!"},
};
const Texts& texts() { return kTexts[state().Language_No == 0 ? 0 : 1]; }
QString tr8(const char* s) { return QString::fromUtf8(s); }

} // namespace

Sys_Op_PassWord::Sys_Op_PassWord(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                                                       Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Sys_Op_PassWord"));
    setFixedSize(5460 / 15, 2745 / 15);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xEB, 0xEC, 0xE5));
    setPalette(pal);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setGeometry(0, 0, width(), 30);
    // The two actions start without text; Form_Load finds them by position, 0 to save and 1 to
    // cancel, so their order here must match.
    Toolbar1->addAction(QString(), this, [this] { Toolbar1_ButtonClick(1); });
    Toolbar1->addAction(QString(), this, [this] { Toolbar1_ButtonClick(2); });
    QLineEdit** boxes[4] = {&Text1, &Text2, &Text3, &Text4};
    for (int k = 0; k < 4; ++k) {
        Label1[k] = new QLabel(this);
        Label1[k]->setObjectName(QStringLiteral("Label1_%1").arg(k));
        Label1[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Label1[k]->setGeometry(8, 40 + 34 * k, 160, 24);
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("Text%1").arg(k + 1));
        box->setGeometry(176, 40 + 34 * k, 170, 24);
        if (k > 0) {
            box->setEchoMode(QLineEdit::Password);
            // The login box takes 20 characters as well; a higher limit here alone would allow
            // passwords that cannot be typed there.
            box->setMaxLength(20);
            box->installEventFilter(this);
        }
        *boxes[k] = box;
    }
    // The name must stay as loaded, since savePassword compares this box with the row's Op_Name.
    Text1->setEnabled(false);
    Form_Load();
}

void Sys_Op_PassWord::Form_Load()
{
    const Texts& t = texts();
    setWindowTitle(tr8(t.caption));
    for (int k = 0; k < 4; ++k) Label1[k]->setText(tr8(t.labels[k]));
    // The labels take the width of the longest caption, so none is cut in either language;
    // the boxes follow them and the window widens when it must.
    int labelWidth = 160;
    for (QLabel* label : Label1)
        labelWidth = std::max(labelWidth, label->fontMetrics().horizontalAdvance(label->text()) + 6);
    QLineEdit* boxes[4] = {Text1, Text2, Text3, Text4};
    for (int k = 0; k < 4; ++k) {
        Label1[k]->setGeometry(8, 40 + 34 * k, labelWidth, 24);
        boxes[k]->setGeometry(8 + labelWidth + 8, 40 + 34 * k, 170, 24);
    }
    // With the least label width of 160 the sum is 8 + 160 + 8 + 170 + 18 = 364, just 5460 / 15; a
    // label of 200 widens the window to 404.
    setFixedSize(std::max(5460 / 15, 8 + labelWidth + 8 + 170 + 18), height());
    // No layout manages the toolbar, so it has to be stretched to the new width here.
    Toolbar1->setGeometry(0, 0, width(), 30);
    Toolbar1->actions().at(0)->setText(tr8(t.save));
    Toolbar1->actions().at(1)->setText(tr8(t.cancel));
    Text1->setText(state().Login_Name);
}

void Sys_Op_PassWord::Toolbar1_ButtonClick(int index)
{
    if (index == 1)
        savePassword();
    else if (index == 2)
        reject();
}

void Sys_Op_PassWord::savePassword()
{
    const Texts& t = texts();
    State& s = state();
    try {
        // A missing connection is turned into a DbError, so it ends in the same message as other
        // database errors.
        if (!s.Cn_Main) throw db::DbError(db::notOpenText());
        db::Connection& cn = *s.Cn_Main;
        // The operator's password, while the operator is still live under the name this window
        // shows; another station deleted or renamed it otherwise, and nothing is stored.
        const auto readStored = [&] {
            // Runs twice, before the lock and under it. The name comparison is exact, so even a
            // change of case counts as a rename.
            const db::Recordset rs = cn.query(
                QStringLiteral("SELECT Op_Name, Op_PassWord, Be_Delete FROM Sys_Operator WHERE ID = ?"), {s.Login_ID});
            if (rs.isEmpty() || rs.number(QStringLiteral("Be_Delete")) != 0 || rs.text(QStringLiteral("Op_Name")) != Text1->text())
                db::throwChanged();
            return rs.text(QStringLiteral("Op_PassWord"));
        };
        // No password (Null or empty) is matched only by an empty box; otherwise the box must
        // be the password exactly.
        const auto opens = [&](const QString& stored) {
            return stored.isEmpty() ? Text2->text().isEmpty() : Password_Matches(stored, Text2->text());
        };
        const auto refuseOld = [&] {
            ui::prompts().message(tr8(t.oldWrong), ui::Icon::Warning, ui::Buttons::Ok, this);
            Text2->setFocus();
        };
        // This first test runs outside the lock, so a mistyped old password is refused without
        // waiting for another station.
        const QString stored = readStored();
        if (!opens(stored)) return refuseOld();
        if (Text3->text() != Text4->text()) {
            ui::prompts().message(tr8(t.different), ui::Icon::Warning, ui::Buttons::Ok, this);
            Text3->setFocus();
            return;
        }
        const QString newForm = Password_Store_Form(Text3->text());
        // Carries the result out of the block, so the refusal is shown after the transaction has
        // ended and no lock is held while the operator reads it.
        bool stillMatches = false;
        {
            // Tested again under the lock: after another station changed this password, the
            // old one typed here opens it no longer; a deleted or renamed operator is refused.
            db::Transaction tx(cn, db::WriteLock::Setup, Station_Wait_Notice(this));
            const QString now = readStored();
            // An unchanged row needs no second test. A changed one may still fit: a login at
            // another station can replace a clear password with its hash in between, so the text
            // differs while the old password typed here still opens it.
            stillMatches = now == stored || opens(now);
            if (stillMatches) {
                cn.execute(QStringLiteral("UPDATE Sys_Operator SET Op_PassWord = ? WHERE ID = ?"), {newForm, s.Login_ID});
                tx.commit();
            }
        }
        if (!stillMatches) return refuseOld();
    } catch (const db::DbError& e) {
        ui::prompts().message(e.description(), ui::Icon::Critical, ui::Buttons::Ok, this);
        return;
    } catch (const AppError& e) {
        ui::prompts().message(e.description(), ui::Icon::Critical, ui::Buttons::Ok, this);
        return;
    }
    ui::prompts().message(tr8(t.done), ui::Icon::Information, ui::Buttons::Ok, this);
    accept();
}

void Sys_Op_PassWord::Text2_KeyPress(int keyAscii)
{
    if (keyAscii == 13) Text3->setFocus();
}

void Sys_Op_PassWord::Text3_KeyPress(int keyAscii)
{
    if (keyAscii == 13) Text4->setFocus();
}

bool Sys_Op_PassWord::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter in Text4 matches neither test and is swallowed, so saving takes the toolbar
            // button.
            if (watched == Text2) Text2_KeyPress(13);
            if (watched == Text3) Text3_KeyPress(13);
            return true; // Enter never presses a default button here
        }
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace tessaly::core
