#pragma once
// What the media generators share: their one argument, the output folder
// (made when missing), and writing a file whole or not at all.

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <string>

// The folder named by the only argument, made when missing; empty (after
// saying why) when the arguments are wrong or the folder cannot be made.
inline QString OutputFolder(int argc, char** argv, const char* program, const char* what)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <%s folder>\n", program, what);
        return QString();
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "%s: cannot make %s\n", program, argv[1]);
        return QString();
    }
    return folder;
}

// A temporary file renamed over path once everything is written.
inline bool SaveBytes(const QString& path, const std::string& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes.data(), qint64(bytes.size()));
    return file.commit();
}

inline bool SavePng(const QImage& image, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG"))
        return false;
    return file.commit();
}
