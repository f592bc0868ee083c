#pragma once
// A station of the multi-station tests seen from the test: a tessaly_test_station process with a
// settings database of its own, running one work on the shared main database.
//
//   tessaly::testing::Station_Process one(db->connectionText(), {"add-dept", "Assembly", "Welding"});
//   ASSERT_TRUE(one.saw("waiting"));
//   EXPECT_EQ(one.result(), "done");

#include "tests/support/db/test_database.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <memory>

#ifndef TESSALY_STATION
#error "TESSALY_STATION names the station program"
#endif

namespace tessaly::testing {

class Station_Process {
public:
    static constexpr int kPatienceMs = 60000;

    Station_Process(const QString& mainText, const QStringList& work)
        : settings_(TestDatabase::create(db::Engine::Sqlite, db::settingsTables()))
    {
        QStringList args{mainText, settings_->connectionText()};
        args << work;
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral(TESSALY_STATION), args);
    }
    ~Station_Process()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Station_Process(const Station_Process&) = delete;
    Station_Process& operator=(const Station_Process&) = delete;

    // Waits until the station printed `line`; false when it ended or the patience ran out first.
    bool saw(const QString& line)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (process_.canReadLine()) {
                const QString got = QString::fromUtf8(process_.readLine()).trimmed();
                lines_ << got;
                if (got == line) return true;
            }
            if (process_.state() == QProcess::NotRunning || t.elapsed() > kPatienceMs) return false;
            process_.waitForReadyRead(200);
        }
    }
    // The station's last line once it ended ("done" or "failed: ...").
    QString result()
    {
        process_.waitForFinished(kPatienceMs);
        while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        const QString err = QString::fromUtf8(process_.readAllStandardError()).trimmed();
        if (lines_.isEmpty()) return "no output; " + err;
        return lines_.last();
    }
    // Every line the station printed so far.
    QString said() const { return lines_.join(" / "); }
    const QStringList& lines() const { return lines_; }

private:
    std::unique_ptr<TestDatabase> settings_;
    QProcess process_;
    QStringList lines_;
};

} // namespace tessaly::testing
