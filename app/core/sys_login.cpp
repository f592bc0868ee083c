/*
 * Lets an operator in by name and password. The constructor builds the window and loads it at
 * once: captions by language, the clock and the names from Sys_Operator. The drawn button and
 * Enter in the password box lead to the same check, which on success fills the login fields of the
 * shared state, opens the main window and closes this one. A database error, at load or at login,
 * ends the program. loginPending_ tells closeEvent whether a close means giving up, so it must be
 * false before a close that should leave the program running.
 */
#include "app/core/sys_login.h"
#include "app/core/helpers.h"
#include "app/core/password.h"
#include "app/core/startup.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/core/windows.h"
#include "platform/ui/prompts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace tessaly::core {
namespace {

QPointer<Sys_Login> openLogin;

struct Texts {
    const char* caption;
    const char* user;
    const char* password;
    const char* noName;
    const char* noOperator; // %1: the name typed
    const char* wrongPassword;
    const char* button;     // drawn on the background picture
};
const Texts kTexts[2] = {
    {"欢迎", "登陆名称:", "登陆密码:", "请输入登陆名称!", "没有登陆名称为 [ %1 ] 的管理员!", "登陆密码错误!", "登 录"},
    {"WELCOME", "USER:", "PASSWORD:", "Please input user name!", "No [ %1 ] of administrator/operator!",
     "Wrong password!", "LOGIN"},
};

// Language_No 0 picks the Chinese row and every other value the English one, so an unknown number
// never reads past the table.
const Texts& texts() { return kTexts[state().Language_No == 0 ? 0 : 1]; }
QString tr8(const char* s) { return QString::fromUtf8(s); }

// The transparent click area over the login button of the background picture.
class ClickArea : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        if (onClick) onClick();
    }
};

} // namespace

Sys_Login::Sys_Login(QWidget* parent) : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint |
                                                            Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Sys_Login"));
    setFixedSize(5670 / 15, 3330 / 15);
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPointSizeF(10.5);
    setFont(f);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setGeometry(20, 62, 100, 24);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setGeometry(126, 60, 140, 26);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2->setGeometry(20, 102, 100, 24);
    PassTxt = new QLineEdit(this);
    PassTxt->setObjectName(QStringLiteral("PassTxt"));
    PassTxt->setEchoMode(QLineEdit::Password);
    PassTxt->setMaxLength(20);
    QFont pf = PassTxt->font();
    pf.setPointSize(12);
    PassTxt->setFont(pf);
    PassTxt->setStyleSheet(QStringLiteral("color: #000080;"));
    PassTxt->setGeometry(126, 100, 140, 28);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The width is already fixed at 5670 / 15 = 378, so the clock starts at 378 - 259 - 12 = 107
    // and ends 12 pixels short of the right edge; setFixedSize must stay ahead of this.
    Label3->setGeometry(width() - 3885 / 15 - 12, height() - 34, 3885 / 15, 22);
    auto* area = new ClickArea(this);
    area->setObjectName(QStringLiteral("Label4"));
    area->setGeometry(272, 50, 1395 / 15, 1260 / 15);
    area->setCursor(Qt::PointingHandCursor);
    area->onClick = [this] { Label4_Click(); };
    Label4 = area;
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    // activated comes from the operator's own choice, not from clear() or setCurrentIndex() in
    // Form_Load, so filling the list does not touch the password box.
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int) { Combo1_Click(); });
    Combo1->installEventFilter(this);
    if (Combo1->lineEdit()) Combo1->lineEdit()->installEventFilter(this);
    PassTxt->installEventFilter(this);

    // A constructor cannot pass the result on; loadFailed_ keeps it for Show_Login_Window.
    Form_Load();
}

bool Sys_Login::Form_Load()
{
    setWindowTitle(tr8(texts().caption));
    Label1->setText(tr8(texts().user));
    Label2->setText(tr8(texts().password));
    Timer1_Timer();
    Timer1->start();
    loginPending_ = true;
    Combo1->clear();
    try {
        const db::Recordset rs = state().Cn_Main->query(
            QStringLiteral("SELECT Op_Name FROM Sys_Operator WHERE Be_Delete = 0 ORDER BY ID"));
        for (int r = 0; r < rs.recordCount(); ++r)
            if (!rs.row(r).at(0).isNull()) Combo1->addItem(rs.row(r).at(0).toString());
    } catch (const db::DbError& e) {
        databaseFailure(e.description());
        return false;
    }
    if (Combo1->count() > 0) Combo1->setCurrentIndex(0);
    return true;
}

void Sys_Login::Timer1_Timer()
{
    const QDateTime now = Now();
    Label3->setText(Clock_Line(now));
    Label3->repaint();
}

// Reports the error, then ends the program. loginPending_ is cleared first, so a close event that
// reaches this window during the shutdown does not call End_Program a second time.
void Sys_Login::databaseFailure(const QString& description)
{
    loadFailed_ = true;
    ui::prompts().message(description, ui::Icon::Critical, ui::Buttons::Ok, this);
    loginPending_ = false;
    End_Program();
}

// Checks the name, the operator's row and the password in that order; each refusal shows its
// message, puts the focus in the box to correct and returns false with the window still open.
bool Sys_Login::Label4_Click()
{
    const QString name = Combo1->currentText();
    // Blanks are trimmed for this test only; the query below gets the name exactly as typed.
    if (name.trimmed().isEmpty()) {
        ui::prompts().message(tr8(texts().noName), ui::Icon::Warning, ui::Buttons::Ok, this);
        Combo1->setFocus();
        return false;
    }
    State& s = state();
    try {
        const db::Recordset rs = s.Cn_Main->query(
            QStringLiteral("SELECT ID, Op_Name, Op_PassWord, Op_Grade FROM Sys_Operator "
                           "WHERE Op_Name = ? AND Be_Delete = 0 ORDER BY ID"),
            {name});
        if (rs.isEmpty()) {
            ui::prompts().message(tr8(texts().noOperator).arg(name), ui::Icon::Warning, ui::Buttons::Ok, this);
            Combo1->setFocus();
            return false;
        }
        const QString stored = rs.text(QStringLiteral("Op_PassWord"));
        const QString typed = PassTxt->text();
        // An operator without a password gets in with an empty box or one of blanks only. With a
        // password stored, such a box is refused before Password_Matches is asked: three spaces
        // trim to nothing, so ok is false.
        const bool ok = Password_Is_None(stored) ? typed.trimmed().isEmpty()
                                                 : !typed.trimmed().isEmpty() && Password_Matches(stored, typed);
        if (!ok) {
            ui::prompts().message(tr8(texts().wrongPassword), ui::Icon::Warning, ui::Buttons::Ok, this);
            PassTxt->setFocus();
            return false;
        }
        const qint64 id = rs.number(QStringLiteral("ID"));
        // A password kept in clear by an older database is stored hashed from now on.
        if (!Password_Is_None(stored) && !Password_Is_Hash(stored)) {
            // Hashed before the transaction begins, so the lock is not held during that work.
            const QString hashed = Password_Store_Form(typed);
            // While the lock is awaited, the notice lets timers run but holds back clicks and
            // keys, so a second press of the login button cannot start another login inside this
            // one.
            db::Transaction tx(*s.Cn_Main, db::WriteLock::Setup, Station_Wait_Notice(this));
            // Only the clear text read above is replaced, never a password another station set
            // since; compared here, as the column ignores case.
            const db::Recordset now =
                s.Cn_Main->query(QStringLiteral("SELECT Op_PassWord FROM Sys_Operator WHERE ID = ?"), {id});
            if (!now.isEmpty() && now.text(QStringLiteral("Op_PassWord")) == stored) {
                s.Cn_Main->execute(QStringLiteral("UPDATE Sys_Operator SET Op_PassWord = ? WHERE ID = ?"), {hashed, id});
                tx.commit();
            }
        }
        s.Login_ID = static_cast<qint32>(id);
        // The name as stored, not as typed: the password window later compares it exactly with
        // Op_Name and refuses to save when they differ.
        s.Login_Name = rs.text(QStringLiteral("Op_Name"));
        s.Login_Grade = static_cast<qint32>(rs.number(QStringLiteral("Op_Grade")));
    } catch (const db::DbError& e) {
        databaseFailure(e.description());
        return false;
    } catch (const AppError& e) {
        databaseFailure(e.description());
        return false;
    }
    // Cleared before close(), as closeEvent would otherwise take this for giving up and end the
    // program.
    loginPending_ = false;
    Timer1->stop();
    // The main window comes first: by default Qt quits when the last visible window closes.
    Show_Main_Window();
    close();
    return true;
}

void Sys_Login::Combo1_Click() { PassTxt->clear(); }

void Sys_Login::Combo1_KeyPress(int keyAscii)
{
    if (keyAscii == 13) PassTxt->setFocus();
}

void Sys_Login::PassTxt_KeyPress(int keyAscii)
{
    if (keyAscii == 13) Label4_Click();
}

bool Sys_Login::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // The filter also sits on the line edit inside Combo1, so whatever is not the password
            // box counts as the name box.
            if (watched == PassTxt)
                PassTxt_KeyPress(13);
            else
                Combo1_KeyPress(13);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void Sys_Login::closeEvent(QCloseEvent* e)
{
    e->accept();
    if (loginPending_) {
        loginPending_ = false;
        Timer1->stop();
        End_Program();
    }
}

void Sys_Login::paintEvent(QPaintEvent*)
{
    // The background picture: a soft gradient with the login button drawn under Label4.
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xE8, 0xF0, 0xFA));
    g.setColorAt(1, QColor(0xB8, 0xCC, 0xE8));
    p.fillRect(rect(), g);
    p.setPen(QColor(0x30, 0x50, 0x80));
    QFont tf = font();
    tf.setPointSize(14);
    tf.setBold(true);
    p.setFont(tf);
    p.drawText(QRect(0, 8, width(), 36), Qt::AlignCenter, QStringLiteral("Tessaly"));
    // Label4 covers 93 by 84 pixels from (272, 50); the button is drawn inside it, 73 by 52 from
    // (282, 66), so clicks a little beside it count too.
    const QRect button = Label4->geometry().adjusted(10, 16, -10, -16);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(button.topLeft(), button.bottomLeft());
    bg.setColorAt(0, QColor(0x5A, 0x8F, 0xD8));
    bg.setColorAt(1, QColor(0x2D, 0x5F, 0xA8));
    p.setBrush(bg);
    p.setPen(QColor(0x1F, 0x44, 0x7A));
    p.drawRoundedRect(button, 8, 8);
    p.setPen(Qt::white);
    QFont bf = font();
    bf.setBold(true);
    p.setFont(bf);
    p.drawText(button, Qt::AlignCenter, tr8(texts().button));
}

Sys_Login* Show_Login_Window()
{
    auto* w = new Sys_Login;
    // The constructor has already reported the error; the window was never shown and is deleted
    // without a close event.
    if (w->Load_Failed()) {
        delete w;
        return nullptr;
    }
    w->setAttribute(Qt::WA_DeleteOnClose);
    openLogin = w;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        w->move(screen->availableGeometry().center() - w->rect().center());
    w->show();
    return w;
}

Sys_Login* loginWindow() { return openLogin.data(); }

} // namespace tessaly::core
