#pragma once
// Runs the readers we did not write (openpyxl, poppler) on what the grid wrote.

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace grid_test {

inline QString sourceDir()
{
    const QByteArray dir = qgetenv("TESSALY_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(TESSALY_GRID_TEST_SOURCE_DIR) : QString::fromLocal8Bit(dir);
}

// Output of a program, or an empty text with `ok` false when it could not run or failed.
inline QString run(const QString& program, const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool fine = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = fine;
    return fine ? QString::fromUtf8(p.readAllStandardOutput()) : QString::fromUtf8(p.readAllStandardError());
}

// The system's python, which carries openpyxl, may sit behind another one on the PATH.
inline QString pythonWithOpenpyxl()
{
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        bool ok = false;
        run(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")}, &ok);
        if (ok)
            return candidate;
    }
    return {};
}

inline QJsonObject readWorkbook(const QString& path, QString* failure)
{
    const QString python = pythonWithOpenpyxl();
    if (python.isEmpty()) {
        *failure = QStringLiteral("no python3 with openpyxl");
        return {};
    }
    bool ok = false;
    const QString out = run(python, {sourceDir() + QStringLiteral("/tests/platform/grid/read_xlsx.py"), path}, &ok);
    if (!ok) {
        *failure = out;
        return {};
    }
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

} // namespace grid_test
