// A collection whose server connection breaks while it stores a terminal's punches: the
// operator reads the loss in his language, the terminal's punches are rolled back and stay
// written down as not stored, and the next collection, in the same program, connects again and
// reads the terminal whole, so no punch is lost. The breaks: the session terminated by an
// administrator, a server restart, and a network path that stops passing bytes on. They need a
// server of the test's own (a restart would disturb the tests that share the other server).

#include "app/terminals/fg_record.h"
#include "app/terminals/pending_collection.h"
#include "terminals_test_support.h"
#include "tests/app/core/input_events.h"
#include "tests/support/db/latency_relay.h"
#include "tests/support/db/private_server.h"
#include "tests/support/message_shot.h"

#include <QLabel>

using namespace tessaly;
using namespace tessaly::terminals;
using namespace tessaly::testing;
using namespace std::chrono_literals;

namespace {

constexpr int kReadNew = 0xA1, kReadAll = 0xA4;
constexpr int kPunches = 100; // more than 64: the walk lets events through inside its transaction

class CollectionLossTest : public On_Private_Server<TerminalsTest> {
public:
    void SetUp() override
    {
        On_Private_Server::SetUp();
        if (IsSkipped()) return;
        c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name) VALUES ('Ann', 101, 'Works')");
        tcpMach(1);
        terminals.with(1, [](sim::tq710b::Model& m) {
            for (int k = 0; k < kPunches; ++k)
                m.generalLogs.push_back(Punch_Log(101, 1, 1 + k % 2, comp::LogDate{2024, 5, 1 + k / 8, 7 + k % 8, 5}));
            m.generalRead = 0;
        });
    }
    void TearDown() override
    {
        db::setWaitLimits({});
        if (main) TerminalsTest::TearDown();
    }
    int stored() { return number("SELECT COUNT(*) AS N FROM TA_Record_Info WHERE Mach_Name = 1"); }
    // The reads of punches the terminal was asked for since request number `from`.
    std::vector<int> readsSince(std::size_t from) const
    {
        std::vector<int> out;
        const auto all = simulator.requests();
        for (std::size_t k = from; k < all.size(); ++k)
            if (all[k].command == kReadNew || all[k].command == kReadAll) out.push_back(all[k].command);
        return out;
    }
    PgServer serverSettings() const { return server().settings(); }
    static void restartServer() { server().restart(); }

    std::unique_ptr<Latency_Relay> relay;
};

INSTANTIATE_TEST_SUITE_P(Engines, CollectionLossTest, ::testing::Values(db::Engine::Postgres), engineName);

struct LossCase {
    const char* name;
    const char* shot; // the picture of its message, with TESSALY_SHOT_DIR
    int language;
    std::function<void(CollectionLossTest&)> arrange; // before the collection
    std::function<void(CollectionLossTest&)> cut;     // inside the storing transaction
    std::function<void(CollectionLossTest&)> heal;    // before the next collection
    std::function<QString(CollectionLossTest&)> said;
};

TEST_P(CollectionLossTest, ABrokenConnectionFailsTheTerminalAndTheNextCollectionStoresEveryPunch)
{
    qint64 pid = 0;
    const auto lost = [](CollectionLossTest& t) {
        const PgServer s = t.serverSettings();
        return QString("The connection to the database server \"%1:%2\" (database \"%3\") was lost. The work under way "
                       "was not stored: please try again.")
            .arg(s.host)
            .arg(s.port)
            .arg(t.db->location());
    };
    const std::vector<LossCase> cases = {
        {"the session terminated", "terminated_zh", 0, [&](CollectionLossTest& t) { pid = sessionProcess(*core::state().Cn_Main); },
         [&](CollectionLossTest& t) { terminateSession(t.c(), pid, *core::state().Cn_Main); }, {},
         [](CollectionLossTest& t) {
             const PgServer s = t.serverSettings();
             return QString::fromUtf8("与数据库服务器 \"%1:%2\" (数据库 \"%3\") 的连接已中断,正在进行的工作未保存,请重试!")
                 .arg(s.host)
                 .arg(s.port)
                 .arg(t.db->location());
         }},
        {"the server restarted", "restarted", 1, {}, [](CollectionLossTest&) { CollectionLossTest::restartServer(); }, {}, lost},
        // The kernel acknowledges every byte on this machine, so only the answer watch finds it.
        {"the path stalled", "unanswered", 1,
         [](CollectionLossTest& t) {
             db::Wait_Limits limits;
             limits.answer = 1500ms;
             db::setWaitLimits(limits);
             const PgServer s = t.serverSettings();
             t.relay = std::make_unique<Latency_Relay>(s.host.toStdString(), s.port, 0);
             PgServer through = s;
             through.port = t.relay->port();
             core::state().Cn_Main->open(through.connectionText(t.db->location()));
         },
         [](CollectionLossTest& t) { t.relay->stall(); },
         // The server's end of the dead path goes, as its keep-alives would end it.
         [](CollectionLossTest& t) { t.relay->cut(); },
         [](CollectionLossTest& t) {
             return QString("The database server \"127.0.0.1:%1\" (database \"%2\") did not answer within 2 s, so the "
                            "connection was closed. The work under way was not stored: please try again.")
                 .arg(t.relay->port())
                 .arg(t.db->location());
         }},
    };
    for (const LossCase& k : cases) {
        SCOPED_TRACE(k.name);
        core::state().Language_No = k.language;
        c().execute("DELETE FROM TA_Record_Info");
        terminals.with(1, [](sim::tq710b::Model& m) { m.generalRead = 0; });
        const std::size_t before = simulator.requests().size();
        if (k.arrange) k.arrange(*this);
        bool cut = false;
        onPause = [&](int ms) {
            // Inside the terminal's storing transaction, at the walk's 64th punch.
            if (ms != 0 || cut || !core::state().Cn_Main->inTransaction()) return;
            cut = true;
            k.cut(*this);
        };
        auto w = std::make_unique<Fg_Record>(*main);
        w->show();
        prompts.clear();
        clickButton(*w->Toolbar1, 12);
        clickButton(*w->Toolbar1, 2);
        onPause = nullptr;
        ASSERT_TRUE(cut);
        const QStringList failed = k.language == 0
                                       ? QStringList{QString::fromUtf8("有 [ 1 ] 台考勤机上传新记录失败!"), QString::fromUtf8("上传考勤机新记录完成!")}
                                       : QStringList{"terminal [ 1 ] is/are failed!", "Upload done!"};
        EXPECT_EQ(prompts.messages(), QStringList{k.said(*this)} + failed);
        Message_Shot(k.said(*this), ui::Icon::Critical, ui::Buttons::Ok, QString("lost_connection_%1").arg(k.shot));
        EXPECT_EQ(stored(), 0);
        // Written down with the reason, by the same program's next statement on a new session.
        const auto pending = Pending_Collections(c()).List();
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0].Fail_Reason, k.said(*this));
        EXPECT_TRUE(w->Lab_Pending->isVisible());

        if (k.heal) k.heal(*this);
        prompts.clear();
        clickButton(*w->Toolbar1, 12);
        clickButton(*w->Toolbar1, 2);
        EXPECT_EQ(prompts.messages(), QStringList{failed.back()});
        EXPECT_EQ(stored(), kPunches);
        EXPECT_EQ(readsSince(before), (std::vector<int>{kReadNew, kReadAll}));
        EXPECT_TRUE(Pending_Collections(c()).List().empty());
        db::setWaitLimits({});
    }
}

} // namespace
