#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

/// A script that leaves a line in a marker file each time anything runs it, and passes its
/// standard input through (so as a filter it changes nothing).
class Tripwire {
public:
    Tripwire()
    {
        m_marker = m_dir.filePath("ran.log");
        m_script = m_dir.filePath("run-me");
        QFile file(m_script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho \"$0 $*\" >> '" + m_marker.toUtf8() + "'\ncat\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString script() const { return m_script; }
    bool ran() const { return QFileInfo::exists(m_marker); }
    QString log() const
    {
        QFile file(m_marker);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void reset() { QFile::remove(m_marker); }

private:
    QTemporaryDir m_dir;
    QString m_marker;
    QString m_script;
};
