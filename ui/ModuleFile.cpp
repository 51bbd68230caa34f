/*
 * Loads a shared library with QLibrary, checks that it exports the version function and entry
 * symbol a TSpec names, and accepts it only when the version function returns the expected
 * interface version. Candidates builds the ordered list of paths to try. Find reuses the entry
 * held in a TLoaded while its file is still among those paths; otherwise it tries each path in
 * turn through Load and records the first success in that TLoaded.
 */
#include "ui/ModuleFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace ModuleFile {

namespace {

QFunctionPointer Load(const QString& file, const TSpec& spec, QString* why)
{
    QLibrary library(file);
    if (!library.load()) {
        *why = library.errorString();
        return nullptr;
    }
    // Only the entry is returned; the version function is called here and then dropped.
    const auto version = reinterpret_cast<int (*)()>(library.resolve(spec.VersionSymbol));
    const QFunctionPointer entry = library.resolve(spec.EntrySymbol);
    const QString kind = QString::fromLatin1(spec.Kind);
    if (!version || !entry) {
        *why = file + QStringLiteral(": geen ") + kind + QStringLiteral(" (") + library.errorString() + QLatin1Char(')');
        // A library missing either symbol, or built for another version, is unloaded before the
        // next candidate is tried. On success the local QLibrary goes out of scope, and the
        // library stays loaded because QLibrary's destructor does not unload.
        library.unload();
        return nullptr;
    }
    if (version() != spec.InterfaceVersion) {
        *why = file + QStringLiteral(": %1 van een andere versie (%2, verwacht %3)")
                          .arg(kind)
                          .arg(version())
                          .arg(spec.InterfaceVersion);
        library.unload();
        return nullptr;
    }
    return entry;
}

} // namespace

QStringList Candidates(const QString& fileName, const QString& testFolder)
{
    QStringList files{QDir(QCoreApplication::applicationDirPath()).filePath(fileName)};
    if (!testFolder.isEmpty()) {
        const QString built = QDir(testFolder).filePath(fileName);
        // Comparing absolute paths keeps a test folder that is the program's own folder from being
        // tried twice.
        if (QFileInfo(built).absoluteFilePath() != QFileInfo(files.first()).absoluteFilePath())
            files << built;
    }
    return files;
}

QFunctionPointer Find(TLoaded& loaded, const QStringList& files, const TSpec& spec, QString* why)
{
    // Once loaded, the module is used from where it was found without looking anywhere else.
    if (loaded.Entry && files.contains(loaded.File))
        return loaded.Entry;
    QStringList reasons;
    for (const QString& file : files) {
        QString reason;
        if (const QFunctionPointer entry = Load(file, spec, &reason)) {
            loaded = {file, entry};
            return entry;
        }
        // Reasons keep the order the files were tried in, so `why` lists the failures in that
        // order.
        reasons << reason;
    }
    if (why)
        *why = reasons.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace ModuleFile
