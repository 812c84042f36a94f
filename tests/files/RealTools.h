#pragma once
// Running real outside programs (Ghostscript, the cairo EPS writer) from the
// file tests, and reading the boxes Ghostscript's bbox device prints.

#include "common/MString.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

struct ToolRun
{
    bool started = false;
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

inline ToolRun RunTool(const QString& program, const QStringList& arguments)
{
    ToolRun r;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return r;
    r.started = true;
    p.waitForFinished(60000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = p.readAll().toStdString();
    return r;
}

// Ghostscript's bbox device on one EPS file.
inline ToolRun RunGhostscriptBox(const std::string& path)
{
    return RunTool("gs", {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", QString::fromStdString(path)});
}

// The four numbers after key (e.g. "%%HiResBoundingBox:") in text.
inline bool FindBox(const std::string& text, const std::string& key, double box[4])
{
    size_t at = text.find(key);
    if (at == std::string::npos)
        return false;
    std::string_view rest = std::string_view(text).substr(at + key.size());
    for (int i = 0; i < 4; ++i) {
        size_t used = ScanReal(rest, box[i]);
        if (used == 0)
            return false;
        rest.remove_prefix(used);
    }
    return true;
}
